#ifndef KLIB_WIN_H
#define KLIB_WIN_H

#include "klib/ktypes.h"

/* ==== Handles, links and file access ==== */

/* Opens an existing file for reading, shared for reading, writing and deleting; null when it
 * cannot be opened (a folder cannot). Close with win_close_handle. */
void *win_shared_handle_utf8(const char *path);
/* 0 on success, 1 on failure. */
int win_close_handle(void *handle);
/* Whether `path` itself is a symbolic link or junction: -1 it cannot be opened, 0 neither, 1 a
 * link. With a target buffer of `size` bytes, the target (at most size-1 bytes; a relative one
 * joined to the link's folder). *data_size, when given, receives the byte count of the link data
 * the platform reported (the reparse data; on POSIX the length of the link text). */
int win_symlink(const char *path, char *target, int32_t size, int32_t *data_size);
/* Replaces the access list of the object at `path` itself (a link is never followed) by one entry
 * granting the local Administrators group every right. 0, or -1 the group cannot be looked up,
 * -2 to -5 the list or descriptor cannot be built, -6 the object's security cannot be set. On
 * POSIX there are no access lists: it gives the owner read and write (0 or -6). */
int win_grant_full_file_access(const char *path);

/* ==== end: Handles, links and file access ==== */

/* ==== File times ==== */

/* UTC file time to local calendar time, with the daylight-saving correction for the volume of
 * `path`; every date the library reads from disk goes through here. */
void win_file_windate_to_tm(KTM *tm, const KFILETIME *ft, const char *path);

/* ==== end: File times ==== */

/* ==== Last system error ==== */

/* The system's message for the calling thread's last error (the Windows error code; errno on
 * POSIX), at most 254 characters, in a buffer that the next call overwrites. */
char *win_lasterror(void);

/* ==== end: Last system error ==== */

#endif
