/* The memory module's allocator on POSIX: calloc/realloc with a header that keeps the block's
 * size, so the fall-back copy of a failed resize knows how many bytes the old block holds. */
#include "platform/kplat.h"

#include <errno.h>
#include <stddef.h>
#include <stdlib.h>

namespace {
/* The header is as large as the strictest alignment, so the caller's bytes stay aligned. */
union Header {
    uint64_t size;
    max_align_t align;
};
}

const char kplat_mem_resize_name[] = "realloc";

void *kplat_mem_alloc(uint32_t size)
{
    Header *h = static_cast<Header *>(calloc(1, sizeof(Header) + size));
    if (!h)
        return nullptr;
    h->size = size;
    return h + 1;
}

void *kplat_mem_realloc(void *p, uint32_t size)
{
    Header *h = static_cast<Header *>(realloc(static_cast<Header *>(p) - 1, sizeof(Header) + size));
    if (!h)
        return nullptr;
    h->size = size;
    return h + 1;
}

void kplat_mem_free(void *p)
{
    free(static_cast<Header *>(p) - 1);
}

uint64_t kplat_mem_size(const void *p)
{
    return (static_cast<const Header *>(p) - 1)->size;
}

void kplat_mem_set_oom(void)
{
    errno = ENOMEM;
}
