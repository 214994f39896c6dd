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

/* ==== Registry, account, desktop and network shares ==== */

/* Registry hives, with the platform's own values (HKEY_CURRENT_USER and the rest may be passed
 * instead). Keys and value names are UTF-8 and found without regard to case; values come back as
 * UTF-8 text, ended at the length the registry reports or at their first zero, whatever their type.
 * The registry is Windows-only: on POSIX every registry operation returns its "key cannot be
 * opened" value (-1). */
#define WIN_HKEY_CURRENT_USER  ((void *)(intptr_t)-2147483647)   /* 0x80000001 */
#define WIN_HKEY_LOCAL_MACHINE ((void *)(intptr_t)-2147483646)   /* 0x80000002 */
#define WIN_HKEY_USERS         ((void *)(intptr_t)-2147483645)   /* 0x80000003 */

/* Searches `key` for the value `value_name`, in the current user's hive and then the machine's,
 * with `recursive` also in every subkey (depth first, the key's own value before its subkeys,
 * later subkeys before earlier ones). The text goes to `result` (at most size-1 bytes, cut on a
 * character boundary, always ended). 0 found, else the code of the last search: -1 the key cannot
 * be opened, -2 its information cannot be read, -3 not found. Windows-only. */
int win_registry_search(char *result, int32_t size, const char *value_name, const char *key,
                        int recursive);
/* The same within one hive. Windows-only. */
int win_registry_search1(char *result, int32_t size, void *hive, const char *key,
                         const char *value_name, int recursive);
/* The folder named by the value "desktop" of `key` under `hive` into `result` (size bytes; a name
 * that does not fit is not cut and counts as missing). 0 found, -1 the key cannot be opened, -2
 * its information cannot be read, -3 no such value. Windows-only. */
int get_desktop_directory_1(char *result, int32_t size, void *hive, const char *key);
/* The user's desktop folder into `result` (size bytes; empty when the name does not fit). Windows:
 * the shell's setting for the user, else for the default user, else Desktop (or a French Bureau)
 * in the user's profile (USERPROFILE, else the Windows folder). POSIX: XDG_DESKTOP_DIR from
 * user-dirs.dirs in XDG_CONFIG_HOME (else ~/.config), else $HOME/Desktop. */
void win_get_desktop_directory(char *result, int32_t size);
/* The PATH setting stored in the registry, the machine's (machine non-zero) or the user's, into
 * `result` (size bytes; a list that does not fit is not cut). 0 found, -1 the key cannot be opened,
 * -2 no such value or it does not fit. Windows-only. */
int win_get_path(char *result, int32_t size, int machine);
/* Stores `value` as the PATH setting, keeping the type already stored (an expandable PATH stays
 * expandable; a new one is expandable only when it holds a '%'), and tells running programs that
 * the environment changed. 0, -1 the key cannot be opened for writing, -2 the value cannot be
 * stored. Windows-only. */
int win_set_path(const char *value, int machine);
/* The account name and domain of the user the calling thread (without an impersonation token: the
 * process) runs as, each copied whole into its buffer or not at all. 1 on success, 0 on failure
 * (also when a name does not fit). POSIX: the effective user's name and the host name. */
int win_get_user_and_domain(char *user, int32_t user_size, char *domain, int32_t domain_size);
/* Makes sure the folder share\subpath is reachable, connecting the share (temporarily, with the
 * user and password when not null) when it is not: at most retries+1 attempts, one second apart.
 * 0 reachable; with negative retries no connection is tried: -1 nothing is there, -2 something
 * that is not a folder; else the platform's error of the last attempt, or 999 when the share was
 * connected but the folder is still not there. The password is handed to the platform only and
 * never printed or kept. POSIX has no share connections: 0, -1 or -2 as with negative retries. */
int win_share_test_and_connect(const char *share, const char *subpath, const char *user,
                               const char *password, int32_t retries);
/* For a path that starts with a drive letter and ':', the remote name (\\server\share) of the
 * network connection mapped to that drive into `result` (size bytes, whole or not at all). 0
 * found, -1 no drive letter, -2 the connections cannot be enumerated, -3 the enumeration fails,
 * -4 not a mapped network drive (or its name does not fit). Windows-only: POSIX paths have no
 * drive letters (-1). */
int win_getsharename(const char *path, char *result, int32_t size);
/* Writes the bytes of the file `source` to `destination` (a file, a device or a port; opened,
 * created when missing). A destination file ends where the copied bytes end. 0, -1 the
 * destination cannot be opened (also when it is the source), -2 the source cannot be opened
 * (the destination is then left alone), -3 a read came short, -4 a write came short. */
int win_copy_file(const char *destination, const char *source);

/* ==== end: Registry, account, desktop and network shares ==== */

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

#endif
