#ifndef KLIB_WIN_H
#define KLIB_WIN_H

#include "klib/ktypes.h"

#ifdef __cplusplus
extern "C" {
#endif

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

/* File times are UTC unless a name says local. A date read from disk is shown as the wall-clock
 * time in force when the file was written, whichever half of the year it is now: on an NTFS volume
 * the conversion (which applies the bias in force now) is corrected by one hour when the date's
 * daylight-saving state differs from now's, and the correction is undone before a date is written.
 * Years before 1975 become 1975; years after 2036 become 2036 (with a warning while switched on). */

/* UTC file time to local calendar time, with the daylight-saving correction for the volume of
 * `path`; every date the library reads from disk goes through here. On POSIX the result is the
 * local time of the file's own moment, which is what the correction achieves on Windows. */
void win_file_windate_to_tm(KTM *tm, const KFILETIME *ft, const char *path);
/* The same for a file time that is already local (no bias conversion, the correction applied). */
void win_file_windate_to_tm_direct(KTM *tm, const KFILETIME *ft, const char *path);
/* A local file time broken down, repaired and normalised; no correction. */
void win_windate_to_tm_direct(KTM *tm, const KFILETIME *ft);
/* UTC to local with the bias in force now, then as win_windate_to_tm_direct; no correction. */
void win_windate_to_tm(KTM *tm, const KFILETIME *ft);
/* 1 when the path's volume holds NTFS, 0 another file system, -1 it cannot be asked. Windows asks
 * the path's drive (the working folder's for a path without one); POSIX asks the path or the
 * nearest existing folder above it. */
int win_file_is_ntfs(const char *path);
/* The forward correction alone (regardless of volume), and its reverse. */
void win_ntfs_date_to_proper_date(KTM *tm);
void win_proper_date_to_ntfs_date(KTM *tm);
/* Local calendar time to UTC file time with the bias in force now; non-zero on success. */
int win_tm_to_windate(KFILETIME *ft, const KTM *tm);
/* The same with the reverse correction for the path's volume (the inverse of
 * win_file_windate_to_tm); non-zero on success. */
int win_tm_to_file_windate(KFILETIME *ft, const KTM *tm, const char *path);
/* Opens the file (creating it, empty, when missing) and sets creation, access and write time:
 * -1 it cannot be opened, 0 the times could not be set, 1 success. */
int win_set_filetime(const char *path, const KTM *tm);
/* Sets the write time only (a missing file is created; a folder works too); failures are
 * reported on standard output. */
void win_set_mod_filetime(const char *path, const KTM *tm);
/* Switches the warning for dates beyond 2036 (initially on). */
void win_set_windate_warn(int on);
/* Plain UTC-to-local breakdown: no repair, no normalisation, no correction. */
void win_filetime2tm(KTM *tm, const KFILETIME *ft);
/* Plain local-to-UTC conversion (the weekday is passed on); non-zero on success. */
int win_tm2filetime(KFILETIME *ft, const KTM *tm);
/* Reads or writes the three times of an existing file (note the order: access, creation, write);
 * -1 on success, 0 on failure. POSIX cannot set a creation time and ignores it. */
int win_getfiletimes(KFILETIME *access, KFILETIME *creation, KFILETIME *write, const char *path);
int win_setfiletimes(const KFILETIME *access, const KFILETIME *creation, const KFILETIME *write,
                     const char *path);
/* A file time from seconds and nanoseconds since 1970 (UTC), such as a POSIX st_mtim. */
void win_filetime_from_unix(KFILETIME *ft, int64_t secs, int32_t nsec);

/* ==== end: File times ==== */

/* ==== Last system error ==== */

/* The system's message for the calling thread's last error (the Windows error code; errno on
 * POSIX), at most 254 characters, in a buffer that the next call overwrites. */
char *win_lasterror(void);

/* ==== end: Last system error ==== */

#ifdef __cplusplus
}
#endif

#endif
