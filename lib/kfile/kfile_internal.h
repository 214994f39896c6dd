/* Internal interfaces of the kfile module: the bounded path copy, the platform helpers of the
 * search files and the test seams. Not a public header. */
#ifndef KFILE_KFILE_INTERNAL_H
#define KFILE_KFILE_INTERNAL_H

#include "klib/kfile.h"
#include "platform/kplat.h"

#include <stdio.h>
#include <string.h>

/* The bounded path copies of the platform layer (kplat_path_copy, kplat_path_append). */
static inline int kfile_path_copy(char *dst, const char *src) { return kplat_path_copy(dst, src); }
static inline int kfile_path_append(char *dst, const char *tail) { return kplat_path_append(dst, tail); }

/* ---- Platform helpers (defined in the platform's search file). ---- */

/* kfile_findfirst; with `dirs_only` the search passes over every match that is not a folder
 * (kfile_findnext keeps to that), without the cost of filling it. */
int kfile_findfirst_ex(const char *pattern, KFILE *f, int dirs_only);

/* POSIX: the path as the operating system takes it ('\\' turned into '/') in a KFILE_PATHMAX
 * buffer; 0 (errno ENAMETOOLONG) when it does not fit. As kplat_os_path. */
int kfile_os_path(char *out, const char *path);
/* Windows: the UTF-16 form of a UTF-8 path in a block from the memory functions (release it
 * with klm_mem_free), for the wide calls. */
wchar16 *kfile_wide_alloc(const char *path);
/* Windows: the attribute word of the path itself (GetFileAttributes by the path rule); the
 * invalid-attributes value when there is nothing or the path does not fit a path buffer. */
uint32_t kfile_os_attributes(const char *path);

/* Test seams: `hook` is called after each completed pass of kfile_secure_delete (null: nothing);
 * the dry-run removal log goes to `name` instead of "/rmdir.log" (null: back to that). */
void kfile_test_secure_delete_hook(void (*hook)(const char *path, int pass));
void kfile_test_rmdirlog_name(const char *name);

#endif
