/* Internal to the memory module: the platform allocator and the test seam. */
#ifndef KLIB_MEM_INTERNAL_H
#define KLIB_MEM_INTERNAL_H

#include <stdint.h>

/* Platform allocator (mem_win32.cpp, mem_posix.cpp). Sizes here are already known to be below
 * 2^32. A failing call leaves the platform's last-error value set for win_lasterror. */
void *mem_plat_alloc(uint32_t size);              /* zero-filled; 0 bytes gives a valid block */
void *mem_plat_realloc(void *p, uint32_t size);   /* may move; null on failure, p then intact */
void mem_plat_free(void *p);
uint64_t mem_plat_size(const void *p);            /* bytes the block holds */
void mem_plat_set_oom(void);                      /* sets the last error to "out of memory" */
extern const char mem_plat_resize_name[];         /* the resize call named in the diagnostics */

/* Test seam: from now on the fresh allocations (KLM_FAIL_ALLOC) and/or the in-place resizes
 * (KLM_FAIL_RESIZE) of the platform allocator fail as if memory were exhausted; 0 ends that. */
#define KLM_FAIL_ALLOC  1
#define KLM_FAIL_RESIZE 2
void klm_mem_test_fail(int which);

#endif
