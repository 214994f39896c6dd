/* Internal to the memory module: the test seam. */
#ifndef KLIB_MEM_INTERNAL_H
#define KLIB_MEM_INTERNAL_H

#include <stdint.h>

/* Test seam: from now on the fresh allocations (KLM_FAIL_ALLOC) and/or the in-place resizes
 * (KLM_FAIL_RESIZE) of the platform allocator (kplat_mem_*) fail as if memory were exhausted;
 * 0 ends that. */
#define KLM_FAIL_ALLOC  1
#define KLM_FAIL_RESIZE 2
void mem__test_fail(int which);

#endif
