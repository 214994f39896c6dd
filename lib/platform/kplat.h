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
    KPLAT_E_TYPE = 6      /* the object is not of the kind asked for (a link, a device, a folder) */
};
/* The cause of the last failure of a kplat call on this thread. */
int kplat_error(void);

/* ---- Text ---- */

/* The UTF-16 form of a UTF-8 path into `dst` (`capacity` units with the terminator); the number of
 * units without the terminator, or -1 when the text is not well-formed UTF-8 (overlong forms,
 * surrogates, values above U+10FFFF, cut sequences: a replaced character would name another file)
 * or does not fit. A UTF-8 path of KFILE_PATHMAX bytes always fits KFILE_PATHMAX units. */
int kplat_utf16_path(wchar16 *dst, const char *path, int capacity);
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
/* Sets the times of the open object (file times; a null pointer leaves that time as it is). POSIX
 * has no settable creation time and ignores it. 0 or -1. */
int kplat_set_times(kplat_fd fd, const uint64_t *access, const uint64_t *creation, const uint64_t *write);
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
/* A second descriptor on the stream's file (for zlib, which closes what it is given); -1. */
int kplat_dup(FILE *f);
/* Closes a descriptor from kplat_dup. */
void kplat_close_fd(int fd);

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

#endif
