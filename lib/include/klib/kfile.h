#ifndef KLIB_KFILE_H
#define KLIB_KFILE_H

#include "klib/ktypes.h"

#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ==== Path names and directory search ==== */

/* Paths are UTF-8 texts in buffers of KFILE_PATHMAX bytes. Both '\\' and '/' separate; every
 * separator the library inserts is a backslash. Where a function takes a destination and a source,
 * the source is copied first unless it is null or the destination itself, so a null source works
 * on the destination as it stands. Destinations are KFILE_PATHMAX bytes: a result that would not
 * fit leaves the destination empty (a cut path would name another file). */

/* dst := dir, a backslash unless dst is empty or ends in a separator, then name; returns dst. */
char *kfile_fullname(char *dst, const char *dir, const char *name);
/* dst := src with a backslash added unless it is empty or ends in a separator; returns dst. */
char *kfile_goodpath(char *dst, const char *src);
/* Appends a backslash to path (KFILE_PATHMAX bytes), unconditionally; returns path. */
char *kfile_addslash(char *path);
/* As kfile_goodpath, then "*" appended; returns dst. */
char *kfile_addwild(char *dst, const char *src);
/* dst := src without one trailing separator (a root such as "\\" or "C:\\" keeps it); returns dst. */
char *kfile_noslash(char *dst, const char *src);
/* dst := src cut just after its last separator (empty when it has none); returns dst. */
char *kfile_basepath(char *dst, const char *src);
/* dst := the part of src after its last separator, "*" when that is empty; returns dst. */
char *kfile_basespec(char *dst, const char *src);
/* Removes from path the leading characters it shares with base (case counts), then one separator;
 * returns path. */
char *kfile_unique_part(char *path, const char *base);
/* Turns every slash of path into a backslash, in place; returns path. */
char *kfile_reslash(char *path);
/* With c '/' every backslash of path becomes a slash, otherwise every slash becomes c; returns path. */
char *kfile_slash_this_way(char *path, int c);
/* 1 for a backslash or a slash, else 0. */
int kfile_eitherslash(int c);
/* 1 for a backslash, else 0. */
int kfile_slash(int c);
/* A pointer into name just after the dot of its extension, or at its end when it has none. */
char *kfile_ext(const char *name);
/* dst := src with its extension replaced by ext (added when it has none; removed, dot included,
 * for a null or empty ext); returns dst. */
char *kfile_newext(char *dst, const char *src, const char *ext);
/* dst := src without its extension and the dot; returns dst. */
char *kfile_stripext(char *dst, const char *src);
/* 1 when name's extension is one of the archive extensions (case ignored), else 0. */
int kfile_is_archive(const char *name);
/* 1 when name's extension is "zip" (case ignored), else 0. */
int kfile_is_zipfile(const char *name);
/* Compares two names without regard to case: negative, zero or positive. */
int kfile_filename_compare(const char *a, const char *b);
/* Compares the final parts of two names (as kfile_basespec), then the whole names, case ignored. */
int kfile_filename_basename_compare(const char *a, const char *b);
/* 1 when name matches the wildcard pattern ('*' any run, '?' one character; case ignored), else
 * 0. The three names are one matcher. */
int kfile_wild_match(const char *pattern, const char *name);
int kfile_wild_match_ignore_case(const char *pattern, const char *name);
int kfile_unix_style_match(const char *pattern, const char *name);

/* Size of the platform's find record (WIN32_FIND_DATAW is 592 bytes; the POSIX emulation keeps
 * its pattern and a little state there). */
#define KFILE_FINDDATA_SIZE 600

/* One directory search. Owned by the caller; its only resource is the open search in `handle`. */
typedef struct KFILE {
    char fullname[KFILE_PATHMAX];   /* dir followed by name */
    char name[KFILE_PATHMAX];       /* the match's name, UTF-8 */
    char dir[KFILE_PATHMAX];        /* the pattern up to and including its last separator */
    int32_t attrib;                 /* KFILE_* bits */
    void *handle;                   /* the open platform search; closed: see kfile_findclose */
    union {
        unsigned char bytes[KFILE_FINDDATA_SIZE];
        uint64_t align_;
    } finddata;                     /* the platform's record of the current match */
    KTM date;                       /* last write, local calendar time */
    double size;                    /* bytes */
} KFILE;

/* 1 when a match was found and the record filled; 0 when nothing matches (record untouched). */
int kfile_findfirst(const char *pattern, KFILE *f);
/* 1 when a further match was found; 0 at the end, when the search is closed too. */
int kfile_findnext(KFILE *f);
/* Closes an open search; harmless on a closed one or after a failed kfile_findfirst. */
void kfile_findclose(KFILE *f);

/* 0 nothing under the path, 1 a file, 2 a folder (a link counts as what it is shown as). */
int kfile_status(const char *path);
/* 1 when the path itself is a symbolic link or junction, else 0. */
int kfile_is_symlink(const char *path);
/* As kfile_is_symlink; the target is written to `target` (at least 256 bytes, 255 used). */
int kfile_is_symlink_ex(const char *path, char *target);
/* The byte count of the link's own data (the reparse data; POSIX: the length of the link text), or
 * -1 when the path is not a link. */
double kfile_symlink_size(const char *path);
/* The date of what the link leads to, as kfile_date: into *tm, 1 on success, else 0. */
int kfile_symlink_date(const char *path, KTM *tm);
/* Whether a non-folder match may be opened and read as a file. */
int kfile_is_regular_file(const KFILE *f);
/* The KFILE_* bits of a Windows attribute word (archive, folder, system, hidden, read-only). */
int32_t win_fileattr_to_kfile(uint32_t attr);

/* ==== end: Path names and directory search ==== */

/* ==== Recursive search and directory queries ==== */

/* One folder level of a recursive search: a heap block owned by the search record. */
typedef struct KFILELEVEL {
    int32_t state;             /* 0 file pass not started, 1 in it, 2 folder pass not started, 3 in it */
    KFILE find;                /* this level's search; above the last level its match is the
                                * subfolder the next level walks */
    struct KFILELEVEL *next;   /* the next deeper level; null for the last */
    int32_t id_known;          /* the identity below has been read (only when a link is met) */
    uint64_t volume, index;    /* identity of the level's folder, for the link-loop check */
} KFILELEVEL;

/* A recursive search, owned by the caller; it owns the chain of levels while a search is open. */
typedef struct KFILEREC {
    char fullname[KFILE_PATHMAX];  /* the file last delivered */
    char name[KFILE_PATHMAX];      /* its name */
    char dir[KFILE_PATHMAX];       /* its folder, as the search of that level built it */
    char relname[KFILE_PATHMAX];   /* fullname without root and one separator after it */
    char root[KFILE_PATHMAX];      /* the pattern up to and including its last separator */
    char spec[KFILE_PATHMAX];      /* the pattern's last part ("*" when empty); matches files only */
    int32_t recurse;               /* non-zero: subfolders are walked too */
    KFILELEVEL *levels;            /* the starting folder's level; null when no search is open */
} KFILEREC;

/* Starts a recursive search and delivers its first matching file: 1 found (the record's texts
 * describe it), 0 none (the search is over), -1 a level could not be allocated (over too).
 * Within a folder its files come first, then each subfolder depth first; folders are never
 * delivered; a link to a folder is entered like a folder, except one that leads back to a folder
 * the walk is inside (a link loop ends there). A folder whose search pattern would not fit a path
 * buffer is passed over, so the walk stops cleanly at the path limit; names that do not fit are
 * skipped. The record's levels are taken as empty: close a search still open before reusing it. */
int kfile_recfindfirst(const char *pattern, KFILEREC *rec, int recurse);
/* The next file, with the results of kfile_recfindfirst. */
int kfile_recfindnext(KFILEREC *rec);
/* Ends a search early: closes every level's search and releases the levels. Harmless when over. */
void kfile_recfindclose(KFILEREC *rec);
/* As kfile_findfirst, passing over matches that are not folders ("." and ".." are folders):
 * 1 a folder was found; 0 none, the search then closed. */
int kfile_findfirstdir(const char *pattern, KFILE *f);
/* The next folder match; 0 at the end, the search then closed. */
int kfile_findnextdir(KFILE *f);
/* 1 when the folder holds nothing but "." and ".." (also when it cannot be listed), 0 when it holds
 * anything else or its pattern would not fit a path buffer, -1 when the path is not a folder. */
int kfile_dir_is_empty(const char *path);
/* Looks for the file `name` in each folder of the list (entries end at ';' or ':', a ':' after an
 * entry's first character belongs to it; an empty entry is the working folder). -1 when found,
 * `result` (KFILE_PATHMAX bytes) then holding the path; 0 when not, `result` holding the last
 * candidate tried ("" for one that did not fit). An absolute name is only tested as it is, and
 * `result` is not touched. */
int kfile_find_in_path(char *result, const char *name, const char *list);

/* ==== end: Recursive search and directory queries ==== */


/* ==== File utilities ==== */

#include <stdio.h>

/* The file's size in bytes; -1 when it cannot be opened (also for a folder). */
double kfile_size(const char *path);
/* Prints "<size with thousands separators> bytes written to file <path>.\n", or "File <path> not
 * written!\n" when it has no size, to the stream (nothing for a null stream). */
void kfile_written_info(const char *path, FILE *stream);
/* Rewrites the file's first byte with itself so that its write time is renewed; contents
 * unchanged. Nothing happens to a file that cannot be opened for update, or an empty one. */
void kfile_touch(const char *path);
/* Overwrites the file's bytes in place six times (0x5E, 0xE5, alternating; each pass flushed to
 * the disk), then removes it. 0; -1 the file could not be opened for a pass, -2 a pass was not
 * written or flushed whole, -3 a pass could not be closed, -4 the removal failed, -5 no size (a
 * missing file, or one of 2 GiB or more). */
int kfile_secure_delete(const char *path);
/* Removes a file or a link (as a link), retrying once after an access failure with access
 * granted and read-only, hidden and system cleared on the object itself (put back when the retry
 * fails too). 0, or -1. */
int kfile_strong_remove(const char *path);
/* Removes an empty folder, retrying once with the bare directory attribute (not on a link).
 * 0, or -1. */
int kfile_strong_rmdir(const char *dir);
/* Removes the file, then its folder when that is now empty. */
void kfile_remove_file_plus_parent_dir(const char *path);
/* Reads up to count items of `size` bytes into the buffer, each turned from big-endian into the
 * machine's order; the number of whole items read. Sizes below 2 are read as they are. */
int64_t kfile_be_read(void *buffer, int32_t size, int64_t count, FILE *stream);
/* Writes count items, each with its bytes reversed; the number of whole items written. */
int64_t kfile_be_write(const void *data, int32_t size, int64_t count, FILE *stream);
/* Positions the stream at the next occurrence of the (non-empty) text and returns that position;
 * -1 when the text does not occur before the end. */
int64_t kfile_seek_to(FILE *stream, const char *text);
/* 1 when the first count bytes of the file (all of it, if shorter) are text bytes (7-13 and
 * 32-127); 0 for another byte or a file that cannot be opened. */
int kfile_ascii(const char *path, int64_t count);
/* Always 0. */
int kfile_check_file_64bit(void);
/* When the file is longer than `limit` bytes, keeps its most recent line that begins with
 * `marker` (case ignored; null or "" for none), a line "[... N lines deleted ...]", and its last
 * lines that fit in `keep` bytes. The shortened copy replaces the file in one step; on failure
 * the file is left whole. Prints the copy's name. The new size; -1 not longer than the limit,
 * -2 the file cannot be read, -3 the copy cannot be created, -4 it could not be written or put in
 * place, -5 the result cannot be read; 0 when a negative keep removed the file. Lines are pieces
 * of at most 1022 bytes. */
double kfile_shorten_ascii(const char *path, const char *marker, double limit, double keep);
/* *pbuf := a new block (release it with free) with the whole text file, line ends as text-mode
 * reading gives them, and a terminating zero. 0; -1 cannot be opened, -5 empty, -6 no memory,
 * -7 a read failed. */
int kfile_read_ascii_to_buf(char **pbuf, const char *path);

/* ==== end: File utilities ==== */

/* ==== Folder upkeep ==== */



/* Creates the missing folders on the way to the path's last part (splits at backslashes only).
 * 0 success (also for ""), -1 a prefix exists as a file, -2 a folder could not be created. */
int kfile_prepdir(const char *path);
/* 0 created, -1 something exists under the path, -2 could not be created. */
int kfile_makedir(const char *path);
/* Copies the source's bytes to the destination (appends with a non-zero flag). 1 on success;
 * 0 with a message when anything was not read or written. */
int kfile_copy_file(const char *dst, const char *src, int append);
/* Mode 0 the empty folder, 1 the folder and all it holds, 2 a dry run that only appends to the
 * removal log "/rmdir.log". Links are removed as links, never followed. Always 0. */
int kfile_remove_dir(const char *dir, int mode);
/* The worker of kfile_remove_dir: 0 when everything went, negative otherwise; -1 not a folder. */
int kfile_remove_dir_file_by_file(const char *dir, int mode);
int kfile_remove_utf8(const char *path);                        /* 0 on success */
int kfile_rename_utf8(const char *oldpath, const char *newpath); /* 0 on success; never replaces */
/* The stdio stream of the UTF-8 path (fopen's modes); null on failure. */
FILE *kfile_fopen_utf8(const char *path, const char *mode);

/* ==== end: Folder upkeep ==== */

/* ==== File dates and daylight saving ==== */

/* Calendar arithmetic on local calendar times (no file access, no time-zone logic). Years count
 * from 1900, months 0-11. The weekday and the day of the year move with the date only while they
 * are known (not negative); a change of year always sets the day of the year. */
/* Moves *tm by one hour or one day forwards or back, or by `hours`, in place. */
void kfile_increment_hour(KTM *tm);
void kfile_decrement_hour(KTM *tm);
void kfile_increment_day(KTM *tm);
void kfile_decrement_day(KTM *tm);
void kfile_date_add_hours(KTM *tm, int hours);
/* Whole days and hours are stepped; the rest is rounded to the nearest second (halves away from
 * zero): 90061.4 moves by a day, an hour, a minute and a second; -0.4 does nothing. */
void kfile_date_add_seconds(KTM *tm, double secs);
/* The number of days of the month of *tm (February by the leap-year rule). */
int kfile_days_in_month(const KTM *tm);
int kfile_days_in_year(int year);   /* full year number, such as 2024 */
int kfile_leap_year(int year);      /* 1 or 0 */
/* Days from 1 January 1900 (day 0) to the date; 0 for a negative year field. */
int kfile_days_since_jan_1_1900(const KTM *tm);
/* -1, 0 or 1 comparing year, month, day, hour, minute and second only. */
int kfile_datecomp(const KTM *a, const KTM *b);
/* a minus b in seconds; both records are normalised in place by mktime. */
double kfile_date_diff(KTM *a, KTM *b);

/* The path's last-write date as local calendar time (the daylight-saving correction applied):
 * 1 on success, 0 when it cannot be read (tm untouched). A folder's date is the one its parent
 * folder lists for it; a root has none. */
int kfile_date(const char *path, KTM *tm);
/* 2 when a is later than b; 1 when a's date can be read and b's cannot; 0 otherwise. */
int kfile_newer(const char *a, const char *b);
/* Seconds from the file's date to now; 0 for a date in the future, -1 when it cannot be read. */
double kfile_file_age_secs(const char *path);
/* 1 when the file's date falls in daylight saving time; 0 otherwise (also when unreadable). */
int kfile_saved_during_daylight_savings(const char *path);
/* Sets the last-write time (win_set_mod_filetime). */
void kfile_set_mod_date(const char *path, const KTM *tm);

/* ==== end: File dates and daylight saving ==== */

/* ==== Absolute paths, working folder and temporary names ==== */

/* Results that live in module buffers stay valid until the next call of the same operation.
 * A result that would not fit its buffer makes the operation fail (an empty result), never a
 * cut path. */

/* The working folder as UTF-8, in a block that the next call overwrites ("" if unreadable). */
char *kfile_get_wd(void);
/* Makes the path the working folder: 0 on success, 1 on failure (nothing changed). */
int kfile_set_wd(const char *path);
/* The variable's value (at most 1023 bytes) in a module buffer; null when it is not set, empty,
 * or too long for the buffer. */
const char *kfile_getenv(const char *name);
/* -1 when the name starts with a separator or its second character is ':' ('C:x' counts), else 0. */
int kfile_absolute_path(const char *name);
/* In place: removes "." components and "component\.." pairs ('a\b\..\c' gives 'a\c'); a
 * component of dots only is never cancelled; kept separators keep their kind. */
char *kfile_remove_dots(char *path);
/* In place: slashes become backslashes, dots are removed, and a relative name gets the working
 * folder in front (without a trailing separator; "" gives the working folder). */
char *kfile_make_absolute(char *path);
/* dst := name with the working folder in front unless it starts with a separator or 'X:\';
 * dots are kept, 'C:x' counts as relative. A null dst expands the name in place (a name that
 * starts with a separator is then left alone). Returns the destination. */
char *kfile_expandname(char *dst, const char *name);
/* result := the path relative to the folder (letters without regard to case, either separator;
 * drive letters are not compared): 'C:\a\b\c.txt' to 'C:\x\y' gives '..\..\a\b\c.txt'. */
char *kfile_relative_basename(char *result, const char *path, const char *folder);
/* In place: the component before the last separator goes ('C:\x\y\f' gives 'C:\x\f'). */
char *kfile_up_one(char *path);
/* The temporary folder, ending in a separator, in a module buffer (also copied to dst when given);
 * "" when none fits. POSIX: TEMP, TMP, TMPDIR, /tmp, then ".". */
char *kfile_temppath(char *dst);
/* dst := TEMP, else TMP, else "." (POSIX: TEMP, TMP, TMPDIR, /tmp, "."). */
void kfile_temppath_from_env(char *dst);
/* A fresh name in the folder (null: the temporary folder from the environment; "": ".") with the
 * prefix ("tmp" when null or empty), in a module buffer; the folder is created when missing. No
 * file of that name exists when it returns, so another process may take it: to write to a
 * temporary name, create it with kfile_make_temp instead. */
char *kfile_tempname(const char *folder, const char *prefix);
/* dst := kfile_tempname(NULL, NULL); the _ex form then replaces the extension by `ext`. */
char *kfile_abstmpnam(char *dst);
char *kfile_abstmpnam_ex(char *dst, const char *ext);
/* -1 a parent folder holds the marker file ".hush" (or the folder itself, for a path ending in a
 * separator), 1 the folder itself holds it, 0 neither. */
int kfile_hushit(const char *path);
/* The null device: "nul" (POSIX: "/dev/null"). */
const char *kfile_nullfile(void);
/* Fills the outputs that are given (label 200 bytes, serial 16, fsname 100): the volume of a drive
 * ("C", "C:\anything") or root ("\\server\share"); POSIX: of any path, label empty. A volume that
 * cannot be asked gives "unknown" and -1. */
void kfile_volumeinfo(const char *drive, char *label, char *serial, char *fsname, int32_t *maxname);
/* Free bytes of the volume (total bytes into *total when given); 0 when it cannot be asked. */
double kfile_freespace(const char *drive, double *total);

/* Creates a fresh, empty file (folder 0) or a fresh folder (folder 1) with a unique name in `dir`
 * (the temporary folder when dir is null or empty), named prefix + random part (prefix "tmp" when
 * null or empty), exclusively: an existing name is never reused, another is tried. `result`
 * (KFILE_PATHMAX bytes) receives the full name. 1 on success; 0 when nothing could be created or
 * the name would not fit (result is then empty). */
int kfile_make_temp(char *result, const char *dir, const char *prefix, int folder);

/* ==== end: Absolute paths, working folder and temporary names ==== */

/* ==== Windows-style handles, links and file times ====
 * The file module's own platform pieces under their win_ names: the directory search and the
 * file dates are built on them. */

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

/* ==== end: Windows-style handles, links and file times ==== */

#ifdef __cplusplus
}
#endif

#endif
