/* The memory module's allocator on Windows: the global-memory functions, fixed (pointer) blocks. */
#include "platform/kplat.h"

#include <windows.h>

const char kplat_mem_resize_name[] = "GlobalReAlloc";

/* A 0-byte request gets a 1-byte block: GlobalReAlloc to 0 bytes with GMEM_MOVEABLE would hand
 * back a discarded moveable handle instead of a pointer. */
void *kplat_mem_alloc(uint32_t size)
{
    return GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, size ? size : 1);
}

void *kplat_mem_realloc(void *p, uint32_t size)
{
    return GlobalReAlloc(p, size ? size : 1, GMEM_MOVEABLE);
}

void kplat_mem_free(void *p)
{
    GlobalFree(p);
}

uint64_t kplat_mem_size(const void *p)
{
    return GlobalSize(const_cast<void *>(p));
}

void kplat_mem_set_oom(void)
{
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
}
