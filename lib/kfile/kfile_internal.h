/* Internal interfaces of the kfile module: the bounded path copy, the platform helpers of the
 * search files and the test seams. Not a public header. */
#ifndef KFILE_KFILE_INTERNAL_H
#define KFILE_KFILE_INTERNAL_H

#include "klib/kfile.h"

#include <stdio.h>
#include <string.h>

/* Copies `src` into the KFILE_PATHMAX-byte buffer `dst`; 1 when it fits, else 0 with `dst`
 * emptied (a cut path would name another file). `dst` may be `src`. */
static inline int kfile_path_copy(char *dst, const char *src)
{
    size_t n = strlen(src);
    if (n >= KFILE_PATHMAX) {
        dst[0] = 0;
        return 0;
    }
    if (dst != src) memmove(dst, src, n + 1);
    return 1;
}

/* Appends `tail` to the path in `dst` (KFILE_PATHMAX bytes); 1 when it fits, else 0 with `dst`
 * emptied. */
static inline int kfile_path_append(char *dst, const char *tail)
{
    size_t n = strlen(dst), m = strlen(tail);
    if (n + m >= KFILE_PATHMAX) {
        dst[0] = 0;
        return 0;
    }
    memcpy(dst + n, tail, m + 1);
    return 1;
}

/* ---- Platform helpers (defined in the platform's search file). ---- */

/* kfile_findfirst; with `dirs_only` the search passes over every match that is not a folder
 * (kfile_findnext keeps to that), without the cost of filling it. */
int kfile_findfirst_ex(const char *pattern, KFILE *f, int dirs_only);

/* POSIX: the path as the operating system takes it ('\\' turned into '/') in a KFILE_PATHMAX
 * buffer; 0 (errno ENAMETOOLONG) when it does not fit. */
int kfile_os_path(char *out, const char *path);
/* Windows: the UTF-16 form of a UTF-8 path in a block from the memory functions (release it
 * with klm_mem_free), for the wide calls. */
wchar16 *kfile_wide_alloc(const char *path);
/* Windows: the attribute word of the path itself (GetFileAttributes by the path rule); the
 * invalid-attributes value when there is nothing or the path does not fit a path buffer. */
uint32_t kfile_os_attributes(const char *path);

/* ---- Stream helpers (stream_win32.cpp / stream_posix.cpp). ---- */

/* 64-bit stream position and seek (0 or -1). */
int64_t kfile_os_ftell(FILE *f);
int kfile_os_fseek(FILE *f, int64_t offset, int whence);
/* Flushes the stream and then the system's buffers to the disk: 0, or -1 when either fails. */
int kfile_os_fsync(FILE *f);
/* A second descriptor on the stream's file (for zlib, which closes what it is given); -1. */
int kfile_os_dup(FILE *f);
void kfile_os_close_fd(int fd);

/* Test seam: called after each completed pass of kfile_secure_delete. */
extern void (*kfile_secure_delete_pass_hook)(const char *path, int pass);

/* The name of the dry-run removal log; "/rmdir.log" unless a test points it elsewhere. */
extern const char *kfile_rmdirlog_name;

#endif
