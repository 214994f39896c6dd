/* The platform layer: the one place where the library and the command reach the operating system
 * by name. Paths and names are UTF-8 on both builds (either separator); on Windows they are
 * converted once, here, to UTF-16 and always go to the wide calls. Not a public header.
 *
 * Two families of calls:
 * - by path (kplat_open, kplat_remove, kplat_rename, kplat_stat...), for callers that name a file;
 * - relative to an open folder handle (the *_at calls), for walks that must act on what they
 *   checked: the folder is opened once, without following a link, and every later call names
 *   one entry of it, never a path that the system would resolve again. The name given to an *_at
 *   call is one component (no separator); `dir` may be KPLAT_CWD, and the name is then a path.
 * No call follows a link in the last component unless it says so.
 *
 * Failures return -1 (or KPLAT_NOFD); kplat_error() then tells the few causes callers act on. */
#ifndef PLATFORM_KPLAT_H
#define PLATFORM_KPLAT_H

#include "klib/ktypes.h"

#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

/* An open file or folder: a descriptor on POSIX, a HANDLE on Windows. */
typedef intptr_t kplat_fd;
#define KPLAT_NOFD ((kplat_fd)-1)
/* The working folder as the `dir` of an *_at call: the name is then a path. */
#define KPLAT_CWD ((kplat_fd)-100)

/* The separator the system prefers, and the test for either separator. */
#ifdef _WIN32
#define KPLAT_SEP '\\'
#else
#define KPLAT_SEP '/'
#endif
static inline int kplat_is_sep(char c) { return c == '/' || c == '\\'; }

/* ---- Errors ---- */

enum {
    KPLAT_E_OTHER = 0,
    KPLAT_E_EXIST = 1,    /* something already has the name */
    KPLAT_E_NOENT = 2,    /* nothing has the name (or a folder on the way is missing) */
    KPLAT_E_ACCESS = 3,   /* refused for lack of permission, or the object is read-only */
    KPLAT_E_NOTDIR = 4,   /* a folder was asked for and something else has the name */
    KPLAT_E_NOTEMPTY = 5, /* a folder to remove still holds entries */
    KPLAT_E_TYPE = 6,     /* the object is not of the kind asked for (a link, a device, a folder) */
    KPLAT_E_NOMEM = 7,    /* no memory for the call (the system's or the layer's own buffers) */
    KPLAT_E_BUSY = 8,     /* someone has the file open for writing */
    KPLAT_E_XDEV = 9,     /* a rename between two volumes */
    KPLAT_E_STALE = 10    /* the name no longer leads to the object that was opened */
};
/* The cause of the last failure of a kplat call on this thread. */
int kplat_error(void);

/* ---- Text ---- */

/* Units of a wide buffer for a path: the longest path in its long form ("\\?\UNC\" in front). */
#define KPLAT_WPATHMAX (KFILE_PATHMAX + 16)
/* From this many UTF-16 units on (the full path), a path goes to Windows in its long form: the
 * calls refuse longer ones otherwise, CreateDirectoryW from MAX_PATH - 12 on. */
#define KPLAT_LONG_PATH 248

/* The UTF-16 form of UTF-8 text into `dst` (`capacity` units with the terminator); the number of
 * units without the terminator, or -1 when the text is not well-formed UTF-8 (overlong forms,
 * surrogates, values above U+10FFFF, cut sequences: a replaced character would name another file)
 * or does not fit. N bytes of UTF-8 always fit N units. For texts and for one name of a folder
 * entry; a path goes through kplat_utf16_path. */
int kplat_utf16_text(wchar16 *dst, const char *text, int capacity);
/* The one UTF-8 -> UTF-16 path converter: the text as kplat_utf16_text makes it; on Windows a path
 * whose full form has KPLAT_LONG_PATH units or more goes in its long form ("C:\a" -> "\\?\C:\a",
 * "\\srv\share\a" -> "\\?\UNC\srv\share\a", relative ones made full first from the working
 * folder, with '/' turned into '\', repeated separators folded and "." and ".." resolved, never
 * above the root). Shorter paths and those already in "\\?\" or "\\.\" form are left as they
 * are. -1 too for a path of KFILE_PATHMAX bytes or more. KPLAT_WPATHMAX units hold the long form
 * of every full path it takes; a relative one whose long form does not fit `capacity` is refused. */
int kplat_utf16_path(wchar16 *dst, const char *path, int capacity);
/* What kplat_utf16_path does, with the folder a relative path starts from given: `cwd` is a full
 * UTF-16 path ("" when unknown: a path that needs it is refused), or null where paths never take
 * the long form (POSIX). The same on both builds; kplat_utf16_path calls it with kplat_path_base. */
int kplat_utf16_path_from(wchar16 *dst, const char *path, int capacity, const wchar16 *cwd);
/* The `cwd` of kplat_utf16_path_from for `path`, in `buf` (`capacity` units): Windows' working
 * folder, for "C:x" drive C's own; "" when `path` is full or the folder cannot be had; null on
 * POSIX. */
const wchar16 *kplat_path_base(const char *path, wchar16 *buf, int capacity);
/* The UTF-8 form of a UTF-16 name into `dst` (`capacity` bytes); its length, or -1 when it does not
 * fit or holds an unpaired surrogate (a name no UTF-8 path can reach again). */
int kplat_utf8_name(char *dst, const wchar16 *name, int capacity);

/* ---- Paths in fixed buffers ---- */

/* Copies `src` into the KFILE_PATHMAX-byte buffer `dst`; 1 when it fits, else 0 with `dst`
 * emptied (a cut path would name another file). `dst` may be `src`. */
static inline int kplat_path_copy(char *dst, const char *src)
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
static inline int kplat_path_append(char *dst, const char *tail)
{
    size_t n = strlen(dst), m = strlen(tail);
    if (n + m >= KFILE_PATHMAX) {
        dst[0] = 0;
        return 0;
    }
    memcpy(dst + n, tail, m + 1);
    return 1;
}

/* The path as a POSIX system takes it ('\\' turned into '/') in the KFILE_PATHMAX-byte buffer
 * `out`; 1, or 0 (errno ENAMETOOLONG, `out` emptied) when it does not fit. */
static inline int kplat_os_path(char *out, const char *path)
{
    if (!kplat_path_copy(out, path)) {
        errno = ENAMETOOLONG;
        return 0;
    }
    for (char *p = out; *p; p++)
        if (*p == '\\') *p = '/';
    return 1;
}

/* ---- File times: 100-ns units since 1601-01-01 UTC (KFILETIME as one number) ---- */

/* The file time of a POSIX time (seconds and nanoseconds since 1970). */
uint64_t kplat_filetime_from_unix(int64_t sec, int64_t nsec);
/* The POSIX time of a file time: seconds since 1970 (floored), and the nanoseconds into *nsec. */
int64_t kplat_filetime_to_unix(uint64_t ft, int32_t *nsec);
/* KFILETIME and the plain number. */
static inline uint64_t kplat_ft_value(const KFILETIME *ft)
{
    return ((uint64_t)ft->dwHighDateTime << 32) | ft->dwLowDateTime;
}
static inline KFILETIME kplat_ft_make(uint64_t v)
{
    KFILETIME ft;
    ft.dwLowDateTime = (uint32_t)v;
    ft.dwHighDateTime = (uint32_t)(v >> 32);
    return ft;
}

/* ---- What an object is ---- */

enum {
    KPLAT_FILE = 1,  /* a regular file */
    KPLAT_DIR = 2,   /* a real folder (not a link to one) */
    KPLAT_LINK = 3,  /* a symbolic link, junction or other reparse point, never followed */
    KPLAT_OTHER = 4  /* a device, FIFO or socket */
};

/* The identity and status of one object. */
typedef struct KPLAT_STAT {
    uint64_t volume;     /* the device / volume serial number */
    uint64_t mount;      /* the mount the object was reached through (POSIX: a bind mount of the same
                          * device differs too; kplat_stat with `follow` gives the device); the
                          * volume on Windows */
    uint64_t index;      /* the inode / file index: with `volume`, the object's identity */
    uint64_t size;       /* bytes (0 for a folder) */
    uint64_t write_time; /* last content change, file time */
    uint64_t change_time;/* last change of content or status, file time */
    uint32_t kind;       /* KPLAT_FILE, KPLAT_DIR, KPLAT_LINK or KPLAT_OTHER */
    uint32_t dir_link;   /* a link (kind KPLAT_LINK) that is a folder entry (Windows) or leads to a folder */
    uint32_t readonly;   /* no write permission (POSIX: no write bit) / the read-only attribute */
    uint32_t mode;       /* POSIX permission bits / Windows attribute word */
    uint32_t links;      /* hard links to the object */
} KPLAT_STAT;

/* 1 when both records name the same object (same volume and index). */
static inline int kplat_same(const KPLAT_STAT *a, const KPLAT_STAT *b)
{
    return a->volume == b->volume && a->index == b->index;
}

/* ---- Handle operations ---- */

/* Opens the folder `name` in `dir` for listing and as the `dir` of further calls, never through a
 * link (a link or anything but a folder fails with KPLAT_E_TYPE / KPLAT_E_NOTDIR). */
kplat_fd kplat_dir_open(kplat_fd dir, const char *name);
/* Opens the regular file `name` in `dir` for reading; a link, folder, device or FIFO fails with
 * KPLAT_E_TYPE and is never opened for reading (a FIFO never blocks the call). `st`, when not
 * null, receives the status of the opened file (the check needs it anyway). */
kplat_fd kplat_file_open(kplat_fd dir, const char *name, KPLAT_STAT *st);
/* Creates the file `name` in `dir` for writing; fails (KPLAT_E_EXIST) when anything, a dangling
 * link included, already has the name. */
kplat_fd kplat_file_create(kplat_fd dir, const char *name);
/* Closes a handle from the calls above; KPLAT_NOFD is ignored. 0, or -1 when the close failed. */
int kplat_close(kplat_fd fd);
/* Reads up to `n` bytes; the count, 0 at the end, -1 on error. */
int64_t kplat_read(kplat_fd fd, void *buf, size_t n);
/* Writes all `n` bytes; 0, or -1 on error. */
int kplat_write(kplat_fd fd, const void *buf, size_t n);
/* The status of the open object. 0 or -1. */
int kplat_fstat(kplat_fd fd, KPLAT_STAT *st);
/* The status of `name` in `dir` itself (a link is described as a link). 0 or -1. */
int kplat_stat_at(kplat_fd dir, const char *name, KPLAT_STAT *st);
/* Forces the file's data and status to stable storage. 0 or -1. */
int kplat_fsync(kplat_fd fd);
/* Forces a folder's entries (creations, renames, removals in it) to stable storage. 0 or -1. On
 * Windows the file system journals folder changes itself; a folder handle that cannot be flushed
 * counts as done. */
int kplat_fsync_dir(kplat_fd dir);
/* Creates the folder `name` in `dir`: 0, or -1 (KPLAT_E_EXIST when the name is taken). */
int kplat_mkdir_at(kplat_fd dir, const char *name);
/* Removes the entry `name` of `dir`. With `folder` 1 only an empty real folder goes; with 0 anything
 * but a real folder (a file, or a link of any kind, removed as a link: its target is never
 * touched). A read-only object is not made writable here. 0 or -1. */
int kplat_remove_at(kplat_fd dir, const char *name, int folder);
/* Renames `oldname` in `olddir` to `newname` in `newdir` (the same volume). Without `replace` an
 * existing destination is never replaced, with no window between a check and the rename
 * (KPLAT_E_EXIST); with `replace` a file destination is replaced atomically. 0 or -1. */
int kplat_rename_at(kplat_fd olddir, const char *oldname, kplat_fd newdir, const char *newname, int replace);
/* Gives `name` in `dir` its owner's write permission (POSIX; folders also read and search) or clears
 * its read-only, hidden and system attributes (Windows), never through a link. The previous state
 * goes to *saved for kplat_restore_at. 0, or -1 when nothing was changed. */
int kplat_make_writable_at(kplat_fd dir, const char *name, uint32_t *saved);
/* Puts back the state kplat_make_writable_at saved. */
void kplat_restore_at(kplat_fd dir, const char *name, uint32_t saved);

/* ---- The one opener ---- */

/* How kplat_open opens: an access, and any of the rest. */
enum {
    KPLAT_O_READ = 0x001,       /* read */
    KPLAT_O_WRITE = 0x002,      /* write (with KPLAT_O_READ: both) */
    KPLAT_O_CREATE = 0x004,     /* create a regular file when nothing has the name */
    KPLAT_O_EXCL = 0x008,       /* with KPLAT_O_CREATE: fail (KPLAT_E_EXIST) when anything, a dangling
                                 * link included, has the name */
    KPLAT_O_TRUNC = 0x010,      /* empty the file, once it is known to be a regular file */
    KPLAT_O_APPEND = 0x020,     /* every write goes to the end */
    KPLAT_O_FOLLOW = 0x040,     /* follow a link in the last component; without it a link is refused */
    KPLAT_O_DIR = 0x080,        /* a folder is acceptable too (for its status, listing, times) */
    KPLAT_O_ANY = 0x100,        /* any kind is acceptable: devices, FIFOs (the open itself never blocks) */
    KPLAT_O_DENY_WRITE = 0x200, /* Windows: nobody else may write while it is open; POSIX: nothing */
    KPLAT_O_INHERIT = 0x400     /* programs started later inherit the handle (redirection) */
};

/* Opens `path` in `dir` (KPLAT_CWD: a path; otherwise one component) as `flags` say, and says what
 * it opened: the status of the open object goes to *st when `st` is not null, its `kind` telling a
 * regular file from a folder or something else. A link in the last component is never followed
 * unless KPLAT_O_FOLLOW asks for it: it fails with KPLAT_E_TYPE and st->kind KPLAT_LINK. Only a
 * regular file is kept unless KPLAT_O_DIR or KPLAT_O_ANY allows more: anything else fails with
 * KPLAT_E_TYPE (st->kind tells what it was) and is never read, written or truncated. A created
 * file gets the permission bits `mode` less the umask (POSIX). KPLAT_NOFD on failure. */
kplat_fd kplat_open(kplat_fd dir, const char *path, int flags, uint32_t mode, KPLAT_STAT *st);
/* Windows, inside the layer: CreateFileW's open of `name` in `dir` (relative to a folder handle
 * through the native call), the handle inheritable when `inherit`; INVALID_HANDLE_VALUE on failure. */
intptr_t kplat__open_object(kplat_fd dir, const char *name, uint32_t access, uint32_t share, uint32_t disposition,
                            uint32_t flags, int inherit);
/* The kplat_open flags of an fopen mode ("r", "w", "a", "r+", "w+", "a+", with "b", "x" (the name
 * must be new), "e" (close on exec: always so here)); -1 for a mode that is not one of these. */
int kplat_open_flags(const char *mode);
/* A stdio stream over the file open in `fd` (fopen's `mode`, matching how it was opened); the
 * stream owns the handle from then on, and on failure the handle is closed. nullptr on failure. */
FILE *kplat_fdopen(kplat_fd fd, const char *mode);

/* ---- Open files: positioned transfers, copies, durability ---- */

/* Opens the folder a user named by `path`, following links (the user's own name for it), with its
 * status into *st. KPLAT_NOFD on failure (KPLAT_E_NOTDIR when it is not a folder). */
kplat_fd kplat_dir_open_path(const char *path, KPLAT_STAT *st);
/* Opens the folder that holds the open folder `dir` (whatever path named `dir`); KPLAT_NOFD on
 * failure. On Windows, where the holder is found by the folder's path, KPLAT_E_NOENT says that no
 * folder above can be opened, as at the top of a volume; POSIX's top folder holds itself. */
kplat_fd kplat_dir_parent(kplat_fd dir);
/* A second handle on the same open object; KPLAT_NOFD on failure. */
kplat_fd kplat_dup(kplat_fd fd);
/* From now until it is closed, nobody may write to the file open in *fd (Windows: the handle is
 * replaced by one that denies writers, and an open writer makes it fail, leaving *fd as it was).
 * POSIX has no such lock: callers check the change time before acting. 0 or -1. */
int kplat_deny_writes(kplat_fd *fd);
/* ---- Acting on what was opened ---- */

/* Holds the regular file open (for reading) in *fd against writers until it is closed. Windows:
 * *fd is replaced by a handle that denies others writing and may rename and delete the file.
 * Linux: a read lease. 1 held; 0 the system cannot hold this file (not the owner, leases off, a
 * network file system): the caller must check it again before acting on it; -1 someone has it
 * open for writing (KPLAT_E_BUSY) or the call failed, *fd unchanged. */
int kplat_hold(kplat_fd *fd);
/* 1 while a hold of kplat_hold still stands: nobody has opened the file for writing since. */
int kplat_held(kplat_fd fd);
/* Moves the file open in `fd`, the entry `name` of `dir`, to `newname` in `newdir`, never
 * replacing anything (KPLAT_E_EXIST) and only on one volume (KPLAT_E_XDEV). Windows renames
 * through the handle (kplat_hold gives it the right); POSIX renames the name while it is still the
 * open file (KPLAT_E_STALE otherwise). 0 or -1. */
int kplat_rename_fd(kplat_fd fd, kplat_fd dir, const char *name, kplat_fd newdir, const char *newname);
/* Removes the file open in `fd`, the entry `name` of `dir`: Windows through the handle (a
 * read-only attribute cleared first); POSIX the name while it is still the open file
 * (KPLAT_E_STALE otherwise). 0 or -1. */
int kplat_remove_fd(kplat_fd fd, kplat_fd dir, const char *name);
/* Makes the data of the open file durable once the folders it is in are synced (kplat_fsync_dir):
 * on journalling file systems by writing its own pages, elsewhere by its own data sync; Windows
 * flushes a handle that may write. 0 or -1. */
int kplat_sync_data(kplat_fd fd);
/* Reads up to `n` bytes at `offset`; the count, 0 at the end, -1 on error. */
int64_t kplat_read_at(kplat_fd fd, void *buf, size_t n, uint64_t offset);
/* Writes all `n` bytes at `offset`. 0 or -1. */
int kplat_write_at(kplat_fd fd, const void *buf, size_t n, uint64_t offset);
/* Sets the file's length. 0 or -1. */
int kplat_truncate(kplat_fd fd, uint64_t size);
/* Copies the first `size` bytes of `from` into `to` (both open; `to` ends `size` bytes long): in
 * the kernel where it can, holes kept as holes; otherwise through `buf` (`bufsize` bytes). A file
 * that ends early fails. 0 or -1. */
int kplat_copy_data(kplat_fd to, kplat_fd from, uint64_t size, void *buf, size_t bufsize);
/* Gives a new file the permission bits `mode` (POSIX; set-id bits dropped, the umask not applied);
 * nothing on Windows. 0 or -1. */
int kplat_set_mode(kplat_fd fd, uint32_t mode);
/* Makes a written file's data part of the next kplat_sync_volume: Windows has no volume flush
 * without privileges, so the file is flushed now; POSIX waits for the volume sync. 0 or -1. */
int kplat_sync_later(kplat_fd fd);
/* Makes everything written to the volume of the open folder `dir` durable, and the folder's own
 * entries: POSIX syncfs; Windows flushes the folder (its files went through kplat_sync_later). */
int kplat_sync_volume(kplat_fd dir);

/* The system's code of the last failure (errno / GetLastError) and its text into `buf` (cut to
 * `size` bytes with its terminator). */
uint32_t kplat_error_code(void);
void kplat_error_text(uint32_t code, char *buf, size_t size);
/* A number that differs between runs and between processes (time and process id). */
uint64_t kplat_unique_number(void);
/* The calling process's id (a child made by fork has its own). */
uint32_t kplat_process_id(void);

/* One entry of a folder listing. */
typedef struct KPLAT_ENTRY {
    char name[KFILE_PATHMAX]; /* UTF-8; "." and ".." are never delivered */
    uint32_t kind;            /* KPLAT_FILE, KPLAT_DIR, KPLAT_LINK or KPLAT_OTHER, as the entry itself */
} KPLAT_ENTRY;

/* A listing in progress. Opaque; the platform's state lives in `state`. */
typedef struct KPLAT_LIST {
    kplat_fd dir;
    void *state;
} KPLAT_LIST;

/* Starts listing the open folder `dir` (which stays the caller's to close). 0 or -1. */
int kplat_list_open(KPLAT_LIST *list, kplat_fd dir);
/* The next entry into *e: 1; 0 at the end; -1 when the folder could not be read further (the
 * listing is then incomplete). Names that are not valid text or do not fit a path buffer are
 * skipped. */
int kplat_list_next(KPLAT_LIST *list, KPLAT_ENTRY *e);
/* Ends the listing. */
void kplat_list_close(KPLAT_LIST *list);

/* ---- Streams (stream_posix.cpp / stream_win32.cpp) ---- */

/* The 64-bit position of the stream; -1 on error. */
int64_t kplat_ftell(FILE *f);
/* Moves the stream to the 64-bit offset (fseek's `whence`); 0 or -1. */
int kplat_fseek(FILE *f, int64_t offset, int whence);
/* Flushes the stream and then the system's buffers to the disk: 0, or -1 when either fails. */
int kplat_stream_sync(FILE *f);
/* A second C run-time descriptor on the stream's file (for zlib, which closes what it is given);
 * -1 on failure. */
int kplat_stream_dup_fd(FILE *f);
/* Closes a descriptor from kplat_stream_dup_fd. */
void kplat_stream_close_fd(int fd);

/* ---- Calls by path ---- */

/* The stdio stream of a regular file by path (fopen's modes, kplat_open_flags), never through a
 * link in the last component; nullptr on failure. */
FILE *kplat_fopen(const char *path, const char *mode);
/* The same, following a link in the last component: for a file the user named, whatever it is. */
FILE *kplat_fopen_follow(const char *path, const char *mode);
/* Removes a file or a link (never a folder). 0 or -1. */
int kplat_remove(const char *path);
/* Removes an empty folder. 0 or -1. */
int kplat_rmdir(const char *path);
/* Renames as kplat_rename_at by path. 0 or -1. */
int kplat_rename(const char *oldpath, const char *newpath, int replace);
/* Creates one folder. 0 or -1 (KPLAT_E_EXIST when the name is taken). */
int kplat_mkdir(const char *path);
/* The status of the path; with `follow` 0 a link is described as the link. 0 or -1. */
int kplat_stat(const char *path, int follow, KPLAT_STAT *st);
/* The status of the object open in the stream `f`. 0 or -1. */
int kplat_stream_stat(FILE *f, KPLAT_STAT *st);
/* 1 when `path` (followed) is the object open in the stream `f`; 0 otherwise or on error. */
int kplat_same_file(FILE *f, const char *path);

/* ---- kfile's needs: file times, link data, listings with status, volumes, the working folder,
 * the environment and the temporary folder (files_posix.cpp / files_win32.cpp) ---- */

/* Sets the times of the open object (file times; a null pointer leaves that time as it is). POSIX
 * has no settable creation time and ignores it. 0 or -1. */
int kplat_set_times(kplat_fd fd, const uint64_t *access, const uint64_t *creation, const uint64_t *write);
/* The access, creation and write times of `path` (a null pointer: not wanted), following a link in
 * the last component only with `follow`. POSIX: the birth time where the file system keeps one,
 * else the change time. 0 or -1. */
int kplat_times(const char *path, int follow, uint64_t *access, uint64_t *creation, uint64_t *write);

/* The status of the path itself (a link described as the link, with dir_link) as a user names
 * it: Windows takes a bare drive ("X:") as that drive's root, as a listing does, not as the
 * drive's working folder; otherwise as kplat_stat without following. 0 or -1. */
int kplat_status(const char *path, KPLAT_STAT *st);

/* A file time broken down, laid out like the Windows SYSTEMTIME (month 1-12, weekday 0 = Sunday). */
typedef struct KPLAT_SYSTIME {
    uint16_t wYear, wMonth, wDayOfWeek, wDay, wHour, wMinute, wSecond, wMilliseconds;
} KPLAT_SYSTIME;
/* The breakdown of a file time (UTC or local alike; the proleptic Gregorian calendar from 1601).
 * 0, or -1 for a time the system refuses (2^63 and above). */
int kplat_ft_to_systime(uint64_t ft, KPLAT_SYSTIME *st);
/* The file time of a breakdown (the weekday is not looked at). 0, or -1 when the fields are no
 * date the system takes (out of range, a day its month does not have): both builds refuse the same. */
int kplat_ft_from_systime(const KPLAT_SYSTIME *st, uint64_t *ft);
/* Local time minus UTC in force at the moment `at` (seconds since 1970), in file-time units. */
int64_t kplat_local_bias(int64_t at);

/* What kplat_link_data gives: 1 the reparse data of the object (Windows), 0 the link's text. */
#ifdef _WIN32
#define KPLAT_LINK_REPARSE_DATA 1
#else
#define KPLAT_LINK_REPARSE_DATA 0
#endif
/* Reads the data of the link `path` itself, never what it leads to, into `buf` (`size` bytes):
 * POSIX the target text (not terminated; a count of `size` means it may be cut), Windows the
 * reparse data (read through a handle opened on the reparse point itself, the backup privilege
 * held for that open only, so that another user's link can be read). The byte count; -1 when
 * nothing can be opened under the path, or with KPLAT_E_TYPE when it is no link (or its data
 * cannot be read). */
int64_t kplat_link_data(const char *path, void *buf, size_t size);

/* The status of the entry kplat_list_next just delivered, as kplat_stat_at gives it (a link
 * described as the link, with dir_link): Windows takes it from the listing itself (volume, mount
 * and links are then 0), POSIX asks once, relative to the folder. 0, or -1 when it went meanwhile. */
int kplat_list_stat(KPLAT_LIST *list, const KPLAT_ENTRY *e, KPLAT_STAT *st);
/* Windows, inside the layer: the listing's record of the entry kplat_list_next just delivered. */
const void *kplat__list_record(const KPLAT_LIST *list);
/* For listings that show "." and "..": the status of the open folder `dir` into *dot and of the
 * folder that holds it into *dotdot. -1 when there is no folder above (a Windows root). */
int kplat_dir_dots(kplat_fd dir, KPLAT_STAT *dot, KPLAT_STAT *dotdot);

/* Attribute bits in the Windows layout. */
enum {
    KPLAT_A_READONLY = 0x01,
    KPLAT_A_HIDDEN = 0x02,
    KPLAT_A_SYSTEM = 0x04,
    KPLAT_A_DIRECTORY = 0x10,
    KPLAT_A_ARCHIVE = 0x20,
    KPLAT_A_REPARSE = 0x400
};
/* The attribute word of an entry called `name` with the status *st: Windows its own; POSIX made
 * from the status (a folder or a link to one is a directory, everything else archive; a device,
 * FIFO or socket system; no write bit read-only (never a link); a name starting with a dot
 * hidden; a link a reparse point). */
uint32_t kplat_attributes(const KPLAT_STAT *st, const char *name);

/* What a volume says of itself. */
typedef struct KPLAT_VOLUME {
    char label[200];   /* UTF-8; empty on POSIX, where volumes have none */
    char fsname[100];  /* the file system's name ("NTFS", "ext4"); empty when not known */
    uint32_t serial;   /* the serial number (POSIX: part of the file-system id) */
    uint32_t maxname;  /* the longest name it takes */
} KPLAT_VOLUME;
/* The volume as a user names one: Windows a drive letter, "X:..." (that drive's root) or a root
 * such as \\server\share (254 bytes at most); POSIX any path on it ("" the working folder). 0 or -1. */
int kplat_volume_info(const char *volume, KPLAT_VOLUME *v);
/* Free bytes (for this user) and total bytes of the volume named as for kplat_volume_info. 0 or -1. */
int kplat_volume_space(const char *volume, uint64_t *free_bytes, uint64_t *total_bytes);
/* 1 when the volume that holds `path` is NTFS, 0 another file system, -1 it cannot be asked.
 * Windows asks the path's drive (the working folder's for a path without one) and keeps each
 * drive's answer for the life of the process (asking costs milliseconds, and every date read from
 * disk asks); POSIX asks the path or the nearest existing folder above it. */
int kplat_volume_is_ntfs(const char *path);

/* The working folder as UTF-8 into `buf` (`size` bytes). 0, or -1 also when it does not fit. */
int kplat_getcwd(char *buf, size_t size);
/* Makes `path` the working folder. 0 or -1. */
int kplat_chdir(const char *path);
/* The value of the environment variable `name` as UTF-8 into `buf` (`size` bytes): its length, or
 * -1 when it is not set or does not fit (never a cut value). */
int kplat_getenv(const char *name, char *buf, size_t size);
/* The name of the null device. */
const char *kplat_null_device(void);
/* The temporary folder into `out` (KFILE_PATHMAX bytes). POSIX: TEMP, TMP, TMPDIR, /tmp, then ".";
 * Windows: the system's answer (ending in a separator), or with `env_only` TEMP, TMP, then ".".
 * 0, or -1 when none fits. */
int kplat_temp_dir(char *out, int env_only);

/* ---- services: what the modules ask of the system beyond files (system_*.cpp, console_*.cpp,
 * memory_*.cpp, arguments_*.cpp). 0 on success, -1 on failure with kplat_error_code() set, unless
 * a call says otherwise; the 1/0 questions answer 0 on failure. ---- */

/* The separator of the folders in PATH. */
#ifdef _WIN32
#define KPLAT_PATH_LIST_SEP ';'
#else
#define KPLAT_PATH_LIST_SEP ':'
#endif

/* The system's and the processor's names as the build knows them ("Win64", "Linux"; "x64"...). */
extern const char kplat_os_name[];
extern const char kplat_arch_name[];
/* The processors online, at least 1. */
int32_t kplat_cpu_count(void);
/* Waits `milliseconds`. */
void kplat_sleep(uint32_t milliseconds);
/* The running program's file name into `dst` (KFILE_PATHMAX bytes); -1 with `dst` emptied when it
 * is unknown or does not fit (never cut). */
int kplat_exe_name(char *dst);
/* The environment variable `name` as UTF-8 into *value, allocated with malloc (the caller frees).
 * -1 with *value null when it is unset, is not valid text or there was no memory (kplat_error_code()
 * is then ENOMEM / ERROR_NOT_ENOUGH_MEMORY). */
int kplat_getenv_alloc(const char *name, char **value);
/* 1 when `path`, followed (the user's own name for a program), is a regular file this process may
 * run; 0 otherwise. */
int kplat_is_program(const char *path);
/* Windows: the system's own folder ("C:\Windows") into `dst` (KFILE_PATHMAX bytes); POSIX has
 * none: -1. */
int kplat_windows_folder(char *dst);
/* The command interpreter, into `program` (KFILE_PATHMAX bytes), and the command line that runs
 * `command` through it, into *line (malloc'd; the caller frees). Windows: the interpreter COMSPEC
 * names, else cmd.exe of the system folder, and the line `"<program>" /d /s /c "<command>"`: /s
 * takes off the outer quotes alone, so a command whose program and arguments are both quoted
 * arrives whole, and /d runs no AutoRun command first. POSIX: /bin/sh, and the command itself as
 * the line (the one argument after -c). 0; -1 no interpreter is known; -2 no memory. */
int kplat_shell_line(const char *command, char *program, char **line);
/* 1 when this process shows a window of its own (the system's helper windows not counted). */
int kplat_has_own_window(void);
/* The account the calling thread runs as and its domain (POSIX: the host name), each whole in
 * its buffer or not at all. */
int kplat_account_names(char *user, int32_t user_size, char *domain, int32_t domain_size);
/* The computer's name (Windows: the NetBIOS name; POSIX: the host name) into `dst` (`size` bytes),
 * whole or not at all. 0 or -1 (`dst` emptied). (names_posix.cpp / names_win32.cpp) */
int kplat_computer_name(char *dst, int32_t size);
/* The short (8.3) form of the existing path into `dst` (`size` bytes), whole or not at all: its
 * length, or -1 (`dst` emptied). Windows asks the volume (components without a short name stay
 * long; a path given in its long form "\\?\" keeps it); POSIX has no short names: the path
 * itself, once it is known to exist. */
int32_t kplat_short_path(char *dst, const char *path, int32_t size);

/* Access rights by path, on the object itself, never through a link in the last component.
 * POSIX: the owner gets read and write permission (a link fails with KPLAT_E_TYPE). */
int kplat_grant_owner_access(const char *path);
/* Windows: the object opened for reading and changing its access list (a link is opened as the
 * link); KPLAT_NOFD on failure. */
kplat_fd kplat_open_access_list(const char *path);

/* The C runtime's descriptor number of an open handle, for APIs that hand out an `int`; it owns
 * the handle from then on (POSIX: the descriptor itself). -1 on failure, the handle then closed. */
int kplat_fd_number(kplat_fd fd);
/* Closes a descriptor number from kplat_fd_number or kplat_dup(FILE *). */
int kplat_close_number(int number);

/* The allocator of the memory module. Sizes below 2^32; a failure leaves the last error set. */
void *kplat_mem_alloc(uint32_t size);            /* zero-filled; 0 bytes gives a valid block */
void *kplat_mem_realloc(void *p, uint32_t size); /* may move; null on failure, p then intact */
void kplat_mem_free(void *p);
uint64_t kplat_mem_size(const void *p);          /* bytes the block holds */
void kplat_mem_set_oom(void);                    /* the last error becomes "out of memory" */
extern const char kplat_mem_resize_name[];       /* the resize call, as diagnostics name it */

/* The console behind standard output or standard error (`stream` one of them). */
/* Writes UTF-8 text: to a Windows console as UTF-16, to anything else as bytes. */
void kplat_console_text(FILE *stream, const char *text, size_t len);
/* Carries out an ANSI sequence (final character A, D, H, J, K, m, s or u, values v1 and v2, the
 * sequence's own text `seq`): console calls on Windows, the text itself to a POSIX terminal,
 * nothing to a file or pipe. */
void kplat_console_sequence(FILE *stream, char final, int v1, int v2, const char *seq, size_t seqlen);
/* The visible window's rows and columns. */
int kplat_console_size(FILE *stream, int32_t *rows, int32_t *columns);
/* The cursor's column and row (Windows); POSIX: -1. */
int kplat_console_cursor(FILE *stream, int32_t *column, int32_t *row);
int kplat_console_move(FILE *stream, int32_t column, int32_t row);
/* The user's keyboard for a password: the terminal (POSIX /dev/tty in raw mode without echo) or
 * the console; -1 when there is none. kplat_keys_next: the next key (Enter 13, Backspace 8),
 * -1 at the end of input. kplat_keys_close gives the terminal its settings back. */
int kplat_keys_open(void);
int kplat_keys_next(void);
void kplat_keys_close(void);

/* Windows: UTF-16 text drawn at x, y in the drawing context, and its extent. */
int kplat_text_out(void *context, int32_t x, int32_t y, const wchar16 *text, int units);
int kplat_text_extent(void *context, const wchar16 *text, int units, int32_t *width, int32_t *height);

/* The program's arguments as the system received them, in UTF-8: Windows splits its wide command
 * line; POSIX returns null (argv is the truth). One malloc'd block (free it), *count entries. */
char **kplat_arguments_alloc(int *count);

#endif
