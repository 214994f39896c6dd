/* Memory with diagnostics: the one place where the library obtains, resizes and releases heap
 * blocks.
 *
 * A block is owned by a pointer variable of the caller; every operation takes the ADDRESS of that
 * variable (of any object pointer type: char **, FLENTRY **, ...) and writes the new block's
 * address, or null, back into it. Fresh blocks are zero-filled; bytes added by a resize are not.
 *
 * Results are 1 for success and 0 for failure. The `_warn` variants print a coloured report that
 * names the calling function (`name`) and the size asked for; with a non-zero `exitstatus` they
 * then end the program with that status (every caller in the library passes 10) and do not return.
 *
 * Sizes are byte counts below 2^32: a larger request is refused as an allocation failure, never
 * cut to a smaller block. A request of 0 bytes succeeds with a valid (empty) block. */
#ifndef KLIB_MEM_H
#define KLIB_MEM_H

#include "klib/ktypes.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Nothing to set up or tear down; kept so programs can bracket their use of the module. */
void klm_mem_init(void);
void klm_mem_close(void);

/* Prints the failure report for the function `name` and the `size` asked for, with the closing
 * "Program terminated." lines when `terminated` is non-zero (the program then ends). */
typedef void (*klm_mem_reporter)(const char *name, uint64_t size, int terminated);
/* Installs the printer of the failure report; null restores the plain one (standard output, no
 * colours). The console module installs its coloured report when it is
 * linked in: the memory module sits below it and does not call it directly. */
void klm_mem_set_reporter(klm_mem_reporter reporter);

/* A fresh zero-filled block of `size` bytes into *pblock (null on failure). The silent form does
 * not use `name`. */
int klm_mem_alloc(void *pblock, uint64_t size, const char *name);
int klm_mem_alloc_warn(void *pblock, uint64_t size, const char *name, int exitstatus);

/* Resize *pblock to `size` bytes; the block may move. A null *pblock means a fresh allocation.
 * When the in-place resize fails, three diagnostic lines are printed and a fresh block is tried:
 * on success the old contents are copied over (as many bytes as the old block held, at most
 * `size`), the old block is released and "!! DIRTY REALLOC in klm_mem_realloc !!" is printed.
 * When that fails too, *pblock still holds the old, intact block. */
int klm_mem_realloc(void *pblock, uint64_t size, const char *name);
int klm_mem_realloc_warn(void *pblock, uint64_t size, const char *name, int exitstatus);

/* Resize that trusts *pblock only when `validlen` is positive: with validlen <= 0 (or a null
 * *pblock) the old value is neither read nor released and a fresh zero-filled block is stored,
 * so a variable holding a stale value may be passed with validlen 0. When the in-place resize
 * fails, the first `validlen` bytes (at most `size`) are copied into a fresh block. No diagnostic
 * lines; the `_warn` form prints the failure report when everything fails. */
int klm_mem_realloc_robust(void *pblock, uint64_t size, int32_t validlen);
int klm_mem_realloc_robust_warn(void *pblock, uint64_t size, int32_t validlen, const char *name,
                                int exitstatus);

/* Releases *pblock when it is not null and sets it to null, so a second release does nothing. */
void klm_mem_free(void *pblock, const char *name);

#ifdef __cplusplus
}
#endif

#endif
