/* Windows allocator: the global-memory functions, fixed (pointer) blocks. */
#include "mem/mem_internal.h"

#include <windows.h>

const char mem_plat_resize_name[] = "GlobalReAlloc";

/* A 0-byte request gets a 1-byte block: GlobalReAlloc to 0 bytes with GMEM_MOVEABLE would hand
 * back a discarded moveable handle instead of a pointer. */
void *mem_plat_alloc(uint32_t size)
{
    return GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, size ? size : 1);
}

void *mem_plat_realloc(void *p, uint32_t size)
{
    return GlobalReAlloc(p, size ? size : 1, GMEM_MOVEABLE);
}

void mem_plat_free(void *p)
{
    GlobalFree(p);
}

uint64_t mem_plat_size(const void *p)
{
    return GlobalSize(const_cast<void *>(p));
}

void mem_plat_set_oom(void)
{
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
}
