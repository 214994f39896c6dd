/* The platform layer on POSIX: the *at calls on descriptors, never following a link in the last
 * component. Paths are UTF-8 already; only '\' turns into '/' on the way to the system. */
#include "platform/kplat.h"
#include "platform/syscall.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

/* The variadic calls in the fixed forms the table can hold. */
static int openat_fixed(int dir, const char *name, int flags, mode_t mode) { return openat(dir, name, flags, mode); }
static int open_fixed(const char *path, int flags, mode_t mode) { return open(path, flags, mode); }
static int fcntl_fixed(int fd, int cmd, int arg) { return fcntl(fd, cmd, arg); }

/* Every system call of this file (platform/syscall.h): a test may replace or fail any of them. A
 * close fails after closing, as the system's does. */
#define POSIX_CALLS(X)                                                                                          \
    X(openat, openat_fixed, int, (int d, const char *n, int f, mode_t m), (d, n, f, m), (errno = EIO, -1))      \
    X(open, open_fixed, int, (const char *p, int f, mode_t m), (p, f, m), (errno = EIO, -1))                    \
    X(close, close, int, (int fd), (fd), (close(fd), errno = EIO, -1))                                          \
    X(read, read, ssize_t, (int fd, void *b, size_t n), (fd, b, n), (errno = EIO, -1))                          \
    X(write, write, ssize_t, (int fd, const void *b, size_t n), (fd, b, n), (errno = EIO, -1))                  \
    X(pread, pread, ssize_t, (int fd, void *b, size_t n, off_t o), (fd, b, n, o), (errno = EIO, -1))            \
    X(pwrite, pwrite, ssize_t, (int fd, const void *b, size_t n, off_t o), (fd, b, n, o), (errno = EIO, -1))    \
    X(statx, statx, int, (int d, const char *n, int f, unsigned m, struct statx *x), (d, n, f, m, x),           \
      (errno = EIO, -1))                                                                                        \
    X(fstatat, fstatat, int, (int d, const char *n, struct stat *s, int f), (d, n, s, f), (errno = EIO, -1))    \
    X(stat, stat, int, (const char *p, struct stat *s), (p, s), (errno = EIO, -1))                              \
    X(fsync, fsync, int, (int fd), (fd), (errno = EIO, -1))                                                     \
    X(syncfs, syncfs, int, (int fd), (fd), (errno = EIO, -1))                                                   \
    X(mkdirat, mkdirat, int, (int d, const char *n, mode_t m), (d, n, m), (errno = EIO, -1))                    \
    X(unlinkat, unlinkat, int, (int d, const char *n, int f), (d, n, f), (errno = EIO, -1))                     \
    X(renameat, renameat, int, (int od, const char *o, int nd, const char *n), (od, o, nd, n), (errno = EIO, -1)) \
    X(renameat2, renameat2, int, (int od, const char *o, int nd, const char *n, unsigned f), (od, o, nd, n, f), \
      (errno = EIO, -1))                                                                                        \
    X(linkat, linkat, int, (int od, const char *o, int nd, const char *n, int f), (od, o, nd, n, f),            \
      (errno = EIO, -1))                                                                                        \
    X(fchmodat, fchmodat, int, (int d, const char *n, mode_t m, int f), (d, n, m, f), (errno = EIO, -1))        \
    X(fchmod, fchmod, int, (int fd, mode_t m), (fd, m), (errno = EIO, -1))                                      \
    X(ftruncate, ftruncate, int, (int fd, off_t n), (fd, n), (errno = EIO, -1))                                 \
    X(lseek, lseek, off_t, (int fd, off_t o, int w), (fd, o, w), (errno = EIO, (off_t)-1))                      \
    X(copy_file_range, copy_file_range, ssize_t, (int i, loff_t *io, int o, loff_t *oo, size_t n, unsigned f),  \
      (i, io, o, oo, n, f), (errno = EIO, -1))                                                                  \
    X(fcntl, fcntl_fixed, int, (int fd, int c, int a), (fd, c, a), (errno = EIO, -1))                           \
    X(fdopendir, fdopendir, DIR *, (int fd), (fd), (errno = EIO, nullptr))                                      \
    X(readdir, readdir, struct dirent *, (DIR * d), (d), (errno = EIO, nullptr))                                \
    X(closedir, closedir, int, (DIR * d), (d), (closedir(d), errno = EIO, -1))                                  \
    X(fopen, fopen, FILE *, (const char *p, const char *m), (p, m), (errno = EIO, nullptr))
KPLAT__SYSCALLS(kplat__sys_os, POSIX_CALLS)
#define OS(name) SYS(kplat__sys_os, name)

/* The errno of "not of the kind asked for" (a link, a folder, a device where a file was asked). */
#define ETYPE EMEDIUMTYPE

int kplat_error(void)
{
    switch (errno) {
    case EEXIST: return KPLAT_E_EXIST;
    case ENOENT: return KPLAT_E_NOENT;
    case EACCES:
    case EPERM:
    case EROFS: return KPLAT_E_ACCESS;
    case ENOTDIR: return KPLAT_E_NOTDIR;
    case ENOTEMPTY: return KPLAT_E_NOTEMPTY;
    case ELOOP:
    case EISDIR:
    case ENXIO:
    case ETYPE: return KPLAT_E_TYPE;
    case ENOMEM: return KPLAT_E_NOMEM;
    case ETXTBSY: return KPLAT_E_BUSY;
    case EXDEV: return KPLAT_E_XDEV;
    case ESTALE: return KPLAT_E_STALE;
    default: return KPLAT_E_OTHER;
    }
}

/* The path as the system takes it, in a KFILE_PATHMAX buffer; 0 (ENAMETOOLONG) when it does not
 * fit. A name relative to an open folder must be one component. */
static int os_name(char *out, kplat_fd dir, const char *path)
{
    size_t n = strlen(path);
    if (n >= KFILE_PATHMAX) {
        errno = ENAMETOOLONG;
        return 0;
    }
    for (size_t i = 0; i <= n; i++) {
        char c = path[i];
        if (c == '\\') c = '/';
        if (c == '/' && dir != KPLAT_CWD) {
            errno = EINVAL;
            return 0;
        }
        out[i] = c;
    }
    return 1;
}

static int at(kplat_fd dir) { return dir == KPLAT_CWD ? AT_FDCWD : (int)dir; }

static uint32_t kind_of(mode_t m)
{
    return S_ISREG(m) ? KPLAT_FILE : S_ISDIR(m) ? KPLAT_DIR : S_ISLNK(m) ? KPLAT_LINK : KPLAT_OTHER;
}

static void fill_stat(KPLAT_STAT *st, const struct stat *s)
{
    st->volume = (uint64_t)s->st_dev;
    st->mount = st->volume;
    st->index = (uint64_t)s->st_ino;
    st->size = S_ISDIR(s->st_mode) ? 0 : (uint64_t)s->st_size;
    st->write_time = kplat_filetime_from_unix((int64_t)s->st_mtim.tv_sec, (int64_t)s->st_mtim.tv_nsec);
    st->change_time = kplat_filetime_from_unix((int64_t)s->st_ctim.tv_sec, (int64_t)s->st_ctim.tv_nsec);
    st->kind = kind_of(s->st_mode);
    st->dir_link = 0;
    st->readonly = S_ISLNK(s->st_mode) ? 0 : !(s->st_mode & (S_IWUSR | S_IWGRP | S_IWOTH));
    st->mode = (uint32_t)(s->st_mode & 07777);
    st->links = (uint32_t)s->st_nlink;
}

/* One statx gives the status and the mount identity, which tells a bind mount of the same device
 * apart (one call per status: a merge asks for tens of thousands). Kernels without statx get
 * fstatat, and the device alone, which still tells other file systems apart. */
static int status_at(int dir, const char *name, int flags, KPLAT_STAT *st)
{
    struct statx x;
    if (OS(statx)(dir, name, flags | AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_MNT_ID, &x) == 0) {
        struct stat s = {};
        s.st_dev = makedev(x.stx_dev_major, x.stx_dev_minor);
        s.st_ino = (ino_t)x.stx_ino;
        s.st_mode = x.stx_mode;
        s.st_nlink = x.stx_nlink;
        s.st_size = (off_t)x.stx_size;
        s.st_mtim.tv_sec = x.stx_mtime.tv_sec;
        s.st_mtim.tv_nsec = x.stx_mtime.tv_nsec;
        s.st_ctim.tv_sec = x.stx_ctime.tv_sec;
        s.st_ctim.tv_nsec = x.stx_ctime.tv_nsec;
        fill_stat(st, &s);
        if (x.stx_mask & STATX_MNT_ID) st->mount = x.stx_mnt_id | (UINT64_C(1) << 63);
        return 0;
    }
    if (errno != ENOSYS) return -1;
    struct stat s;
    if (OS(fstatat)(dir, name, &s, flags | AT_SYMLINK_NOFOLLOW) != 0) return -1;
    fill_stat(st, &s);
    return 0;
}

kplat_fd kplat_dir_open(kplat_fd dir, const char *name)
{
    char os[KFILE_PATHMAX];
    if (!os_name(os, dir, name)) return KPLAT_NOFD;
    int fd = OS(openat)(at(dir), os, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0);
    if (fd >= 0) return fd;
    struct stat st;
    if ((errno == ELOOP || errno == ENOTDIR) && OS(fstatat)(at(dir), os, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(st.st_mode))
        errno = ETYPE;   /* the name is a link */
    return KPLAT_NOFD;
}

/* Opens a regular file with `flags` and its status into *st; anything else is refused unread. */
static kplat_fd open_regular(kplat_fd dir, const char *name, int flags, KPLAT_STAT *st)
{
    char os[KFILE_PATHMAX];
    if (!os_name(os, dir, name)) return KPLAT_NOFD;
    /* Non-blocking, so a FIFO cannot hold the call; the type is checked before any read, and on a
     * regular file the flag changes nothing, so it stays. */
    int fd = OS(openat)(at(dir), os, flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0);
    if (fd < 0) {
        if (errno == ELOOP) errno = ETYPE;
        return KPLAT_NOFD;
    }
    KPLAT_STAT mine;
    if (!st) st = &mine;
    /* A status that cannot be read keeps its own error; a wrong kind is ETYPE. */
    int failed = status_at(fd, "", AT_EMPTY_PATH, st) != 0;
    if (failed || st->kind != KPLAT_FILE) {
        int e = failed ? errno : ETYPE;
        OS(close)(fd);
        errno = e;
        return KPLAT_NOFD;
    }
    return fd;
}

kplat_fd kplat_file_open(kplat_fd dir, const char *name, KPLAT_STAT *st)
{
    return open_regular(dir, name, O_RDONLY, st);
}

kplat_fd kplat_file_create(kplat_fd dir, const char *name)
{
    char os[KFILE_PATHMAX];
    if (!os_name(os, dir, name)) return KPLAT_NOFD;
    int fd = OS(openat)(at(dir), os, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
    return fd < 0 ? KPLAT_NOFD : fd;
}

int kplat_close(kplat_fd fd)
{
    if (fd == KPLAT_NOFD || fd == KPLAT_CWD) return 0;
    return OS(close)((int)fd) == 0 ? 0 : -1;
}

int64_t kplat_read(kplat_fd fd, void *buf, size_t n)
{
    for (;;) {
        ssize_t r = OS(read)((int)fd, buf, n);
        if (r >= 0 || errno != EINTR) return r;
    }
}

int kplat_write(kplat_fd fd, const void *buf, size_t n)
{
    const char *p = (const char *)buf;
    while (n > 0) {
        ssize_t r = OS(write)((int)fd, p, n);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return -1;
        p += r;
        n -= (size_t)r;
    }
    return 0;
}

int kplat_fstat(kplat_fd fd, KPLAT_STAT *st)
{
    return status_at((int)fd, "", AT_EMPTY_PATH, st);
}

int kplat_stat_at(kplat_fd dir, const char *name, KPLAT_STAT *st)
{
    char os[KFILE_PATHMAX];
    struct stat t;
    if (!os_name(os, dir, name) || status_at(at(dir), os, 0, st) != 0) return -1;
    if (st->kind == KPLAT_LINK) st->dir_link = OS(fstatat)(at(dir), os, &t, 0) == 0 && S_ISDIR(t.st_mode);
    return 0;
}

int kplat_fsync(kplat_fd fd)
{
    return OS(fsync)((int)fd) == 0 ? 0 : -1;
}

int kplat_fsync_dir(kplat_fd dir)
{
    /* Some file systems cannot sync a folder and say so; their entries are as durable as they get. */
    if (OS(fsync)((int)dir) == 0 || errno == EINVAL || errno == ENOTSUP) return 0;
    return -1;
}

int kplat_mkdir_at(kplat_fd dir, const char *name)
{
    char os[KFILE_PATHMAX];
    return os_name(os, dir, name) && OS(mkdirat)(at(dir), os, 0777) == 0 ? 0 : -1;
}

int kplat_remove_at(kplat_fd dir, const char *name, int folder)
{
    char os[KFILE_PATHMAX];
    if (!os_name(os, dir, name)) return -1;
    /* unlinkat never follows a link; AT_REMOVEDIR refuses anything but a real folder. */
    return OS(unlinkat)(at(dir), os, folder ? AT_REMOVEDIR : 0) == 0 ? 0 : -1;
}

int kplat_rename_at(kplat_fd olddir, const char *oldname, kplat_fd newdir, const char *newname, int replace)
{
    char o[KFILE_PATHMAX], n[KFILE_PATHMAX];
    if (!os_name(o, olddir, oldname) || !os_name(n, newdir, newname)) return -1;
    if (replace) return OS(renameat)(at(olddir), o, at(newdir), n) == 0 ? 0 : -1;
    if (OS(renameat2)(at(olddir), o, at(newdir), n, RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return -1;
    /* The file system cannot rename without replacing: a hard link fails on an existing name just
     * as atomically. */
    if (OS(linkat)(at(olddir), o, at(newdir), n, 0) == 0) {
        if (OS(unlinkat)(at(olddir), o, 0) == 0) return 0;
        int e = errno;
        OS(unlinkat)(at(newdir), n, 0);
        errno = e;
        return -1;
    }
    if (errno == EEXIST || (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP)) return -1;
    /* No hard links either (a folder, or such a file system): the last resort is a plain rename
     * after a check; the window between the two is the file system's limit. */
    struct stat st;
    if (OS(fstatat)(at(newdir), n, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return -1;
    }
    return OS(renameat)(at(olddir), o, at(newdir), n) == 0 ? 0 : -1;
}

int kplat_make_writable_at(kplat_fd dir, const char *name, uint32_t *saved)
{
    char os[KFILE_PATHMAX];
    struct stat st;
    if (!os_name(os, dir, name) || OS(fstatat)(at(dir), os, &st, AT_SYMLINK_NOFOLLOW) != 0) return -1;
    /* A link has no mode of its own; fchmodat refuses links with AT_SYMLINK_NOFOLLOW. */
    if (S_ISLNK(st.st_mode)) return -1;
    mode_t add = S_IRUSR | S_IWUSR | (S_ISDIR(st.st_mode) ? S_IXUSR : 0);
    *saved = (uint32_t)(st.st_mode & 07777);
    return OS(fchmodat)(at(dir), os, (st.st_mode & 07777) | add, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : -1;
}

void kplat_restore_at(kplat_fd dir, const char *name, uint32_t saved)
{
    char os[KFILE_PATHMAX];
    if (os_name(os, dir, name)) OS(fchmodat)(at(dir), os, (mode_t)saved, AT_SYMLINK_NOFOLLOW);
}

int kplat_list_open(KPLAT_LIST *list, kplat_fd dir)
{
    /* The stream owns a duplicate, so the caller's descriptor stays the caller's. */
    list->dir = dir;
    list->state = nullptr;
    int fd = OS(fcntl)((int)dir, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return -1;
    DIR *d = OS(fdopendir)(fd);
    if (!d) {
        OS(close)(fd);
        return -1;
    }
    rewinddir(d);
    list->state = d;
    return 0;
}

int kplat_list_next(KPLAT_LIST *list, KPLAT_ENTRY *e)
{
    DIR *d = (DIR *)list->state;
    if (!d) return 0;
    struct dirent *de;
    for (;;) {
        errno = 0;
        if ((de = OS(readdir)(d)) == nullptr) return errno ? -1 : 0;
        const char *n = de->d_name;
        if (!strcmp(n, ".") || !strcmp(n, "..")) continue;
        size_t len = strlen(n);
        if (len >= KFILE_PATHMAX) continue;
        memcpy(e->name, n, len + 1);
        switch (de->d_type) {
        case DT_REG: e->kind = KPLAT_FILE; break;
        case DT_DIR: e->kind = KPLAT_DIR; break;
        case DT_LNK: e->kind = KPLAT_LINK; break;
        case DT_UNKNOWN: {
            struct stat st;
            if (OS(fstatat)(dirfd(d), n, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;   /* gone meanwhile */
            e->kind = kind_of(st.st_mode);
            break;
        }
        default: e->kind = KPLAT_OTHER; break;
        }
        return 1;
    }
}

void kplat_list_close(KPLAT_LIST *list)
{
    if (list->state) OS(closedir)((DIR *)list->state);
    list->state = nullptr;
}

int kplat_remove(const char *path)
{
    /* unlink, not remove: a folder is never removed by this call, as on Windows. */
    return kplat_remove_at(KPLAT_CWD, path, 0);
}

int kplat_rmdir(const char *path)
{
    return kplat_remove_at(KPLAT_CWD, path, 1);
}

int kplat_rename(const char *oldpath, const char *newpath, int replace)
{
    return kplat_rename_at(KPLAT_CWD, oldpath, KPLAT_CWD, newpath, replace);
}

int kplat_mkdir(const char *path)
{
    return kplat_mkdir_at(KPLAT_CWD, path);
}

int kplat_stat(const char *path, int follow, KPLAT_STAT *st)
{
    char os[KFILE_PATHMAX];
    struct stat s;
    if (!os_name(os, KPLAT_CWD, path)) return -1;
    if (!follow) return kplat_stat_at(KPLAT_CWD, os, st);
    if (OS(stat)(os, &s) != 0) return -1;
    fill_stat(st, &s);
    return 0;
}

int kplat_stream_stat(FILE *f, KPLAT_STAT *st)
{
    return kplat_fstat(fileno(f), st);
}

int kplat_same_file(FILE *f, const char *path)
{
    KPLAT_STAT a, b;
    return kplat_stream_stat(f, &a) == 0 && kplat_stat(path, 1, &b) == 0 && kplat_same(&a, &b);
}

kplat_fd kplat_dir_open_path(const char *path, KPLAT_STAT *st)
{
    char os[KFILE_PATHMAX];
    if (!os_name(os, KPLAT_CWD, path)) return KPLAT_NOFD;
    int fd = OS(open)(os, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0) return KPLAT_NOFD;
    if (status_at(fd, "", AT_EMPTY_PATH, st) != 0) {
        OS(close)(fd);
        return KPLAT_NOFD;
    }
    return fd;
}

kplat_fd kplat_dir_parent(kplat_fd dir)
{
    /* ".." of the open folder: the folder that holds it now, whatever path named it. */
    int fd = OS(openat)((int)dir, "..", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0);
    return fd < 0 ? KPLAT_NOFD : fd;
}

kplat_fd kplat_dup(kplat_fd fd)
{
    int d = OS(fcntl)((int)fd, F_DUPFD_CLOEXEC, 0);
    return d < 0 ? KPLAT_NOFD : d;
}

int kplat_deny_writes(kplat_fd *)
{
    return 0;
}

int64_t kplat_read_at(kplat_fd fd, void *buf, size_t n, uint64_t offset)
{
    for (;;) {
        ssize_t got = OS(pread)((int)fd, buf, n, (off_t)offset);
        if (got >= 0 || errno != EINTR) return got;
    }
}

int kplat_write_at(kplat_fd fd, const void *buf, size_t n, uint64_t offset)
{
    const char *p = (const char *)buf;
    while (n > 0) {
        ssize_t put = OS(pwrite)((int)fd, p, n, (off_t)offset);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return -1;
        p += put;
        n -= (size_t)put;
        offset += (uint64_t)put;
    }
    return 0;
}

int kplat_truncate(kplat_fd fd, uint64_t size)
{
    return OS(ftruncate)((int)fd, (off_t)size) == 0 ? 0 : -1;
}

/* Copies [start, end) inside the kernel; with reads and writes where it cannot. */
static int copy_range(int to, int from, uint64_t start, uint64_t end, char *buf, size_t bufsize)
{
    bool kernel = true;
    while (start < end) {
        if (kernel) {
            loff_t in = (loff_t)start, out = (loff_t)start;
            ssize_t n = OS(copy_file_range)(from, &in, to, &out, (size_t)(end - start), 0);
            if (n > 0) {
                start += (uint64_t)n;
                continue;
            }
            if (n == 0) return (errno = EIO, -1);  /* the file got shorter */
            if (errno == EINTR) continue;
            if (errno != EXDEV && errno != ENOSYS && errno != EOPNOTSUPP && errno != EINVAL) return -1;
            kernel = false;
        }
        size_t want = end - start < bufsize ? (size_t)(end - start) : bufsize;
        int64_t got = kplat_read_at(from, buf, want, start);
        if (got <= 0) return got == 0 ? (errno = EIO, -1) : -1;
        if (kplat_write_at(to, buf, (size_t)got, start) != 0) return -1;
        start += (uint64_t)got;
    }
    return 0;
}

int kplat_copy_data(kplat_fd to, kplat_fd from, uint64_t size, void *buf, size_t bufsize)
{
    /* Only the data parts are copied; the holes between them stay holes. */
    uint64_t pos = 0;
    while (pos < size) {
        off_t data = OS(lseek)((int)from, (off_t)pos, SEEK_DATA);
        if (data < 0) {
            if (errno == ENXIO) break;  /* a hole up to the end */
            data = (off_t)pos;          /* no hole support: all of it is data */
        }
        if ((uint64_t)data >= size) break;
        off_t hole = OS(lseek)((int)from, data, SEEK_HOLE);
        uint64_t end = hole < 0 || (uint64_t)hole > size ? size : (uint64_t)hole;
        if (copy_range((int)to, (int)from, (uint64_t)data, end, (char *)buf, bufsize) != 0) return -1;
        pos = end;
    }
    return kplat_truncate(to, size);
}

int kplat_set_mode(kplat_fd fd, uint32_t mode)
{
    /* The umask does not apply: a moved file keeps the bits it had. Set-id bits are dropped, as
     * any copy by another owner would. */
    static mode_t mask = (mode_t)-1;
    if (mask == (mode_t)-1) {
        mask = umask(0);
        umask(mask);
    }
    mode_t want = (mode_t)(mode & 01777);
    if (want == (0666 & ~mask)) return 0;  /* what the creation gave it already */
    return OS(fchmod)((int)fd, want) == 0 ? 0 : -1;
}

int kplat_sync_later(kplat_fd)
{
    return 0;  /* the volume sync covers it */
}

int kplat_sync_volume(kplat_fd dir)
{
    return OS(syncfs)((int)dir) == 0 ? 0 : -1;
}

uint32_t kplat_error_code(void)
{
    return (uint32_t)errno;
}

void kplat_error_text(uint32_t code, char *buf, size_t size)
{
    if (size == 0) return;
    snprintf(buf, size, "%s", strerror((int)code));
}

uint64_t kplat_unique_number(void)
{
    struct timespec t;
    clock_gettime(CLOCK_REALTIME, &t);
    return ((uint64_t)t.tv_sec * 1000000000u + (uint64_t)t.tv_nsec) ^ ((uint64_t)getpid() << 40);
}

uint32_t kplat_process_id(void)
{
    return (uint32_t)getpid();
}

/* POSIX takes paths as they are: no long form, so no working folder is needed for one. */
const wchar16 *kplat_path_base(const char *, wchar16 *, int)
{
    return nullptr;
}
