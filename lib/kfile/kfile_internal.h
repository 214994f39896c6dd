/* Internal interfaces of the kfile module: the bounded path copy, the platform primitives of the
 * folder upkeep (upkeep_win32.cpp / upkeep_posix.cpp) and the test seams. Not a public header. */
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

/* POSIX: the path as the operating system takes it ('\\' turned into '/') in a KFILE_PATHMAX
 * buffer; 0 (errno ENAMETOOLONG) when it does not fit. */
int kfile_os_path(char *out, const char *path);
/* POSIX: seconds and nanoseconds since 1970 as a file time (100 ns since 1601). */
void kfile_timespec_to_filetime(KFILETIME *ft, int64_t sec, int64_t nsec);
/* Windows: the UTF-16 form of a UTF-8 path in a block from the memory functions (release it
 * with klm_mem_free), for the wide calls. */
wchar16 *kfile_wide_alloc(const char *path);
/* Windows: the attribute word of the path itself (GetFileAttributes by the path rule); the
 * invalid-attributes value when there is nothing or the path does not fit a path buffer. */
uint32_t kfile_os_attributes(const char *path);

/* ---- Platform primitives of the folder upkeep. Paths are UTF-8, either separator. ---- */

/* Creates one folder: 0 created, 1 something already exists under the path, -1 other failure. */
int kfile_os_mkdir(const char *path);
/* Removes an empty folder (the run-time library's _rmdir): 0 or -1. */
int kfile_os_rmdir(const char *path);
/* Gives a folder the bare directory attribute (clears read-only, hidden, system); nothing to do
 * on POSIX, where a folder's removal depends on its parent, not on its own mode. */
void kfile_os_dir_attributes_reset(const char *path);
/* 1 when the path itself (not followed) is a symbolic link, junction or other reparse point. */
int kfile_os_is_link(const char *path);
/* Removes one directory entry that is not a real folder: a file, or a link of any kind, which is
 * removed as a link (its target is never touched). When the removal fails for lack of access,
 * it is retried once after granting access and clearing read-only, hidden and system on the
 * object itself; when the retry fails too, the access list / mode and attributes are put back.
 * 0 on success, -1 on failure. */
int kfile_os_remove_entry(const char *path);

/* 1 when `path` names the very file that the open stream reads (a copy onto itself would
 * truncate its only source); 0 when it names another file or nothing. */
int kfile_os_same_file(FILE *open, const char *path);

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
