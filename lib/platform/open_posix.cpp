/* The one opener on POSIX: every module's file open ends here, so links, FIFOs and devices are
 * treated one way everywhere. */
#include "platform/kplat.h"
#include "platform/syscall.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

static int openat_fixed(int dir, const char *name, int flags, mode_t mode) { return openat(dir, name, flags, mode); }
static int fcntl_fixed(int fd, int cmd, int arg) { return fcntl(fd, cmd, arg); }

/* This file's system calls (platform/syscall.h); the names are shared with the other files'. */
#define OPEN_CALLS(X)                                                                                        \
    X(openat, openat_fixed, int, (int d, const char *n, int f, mode_t m), (d, n, f, m), (errno = EIO, -1))   \
    X(close, close, int, (int fd), (fd), (close(fd), errno = EIO, -1))                                       \
    X(fstatat, fstatat, int, (int d, const char *n, struct stat *s, int f), (d, n, s, f), (errno = EIO, -1)) \
    X(ftruncate, ftruncate, int, (int fd, off_t n), (fd, n), (errno = EIO, -1))                              \
    X(fcntl, fcntl_fixed, int, (int fd, int c, int a), (fd, c, a), (errno = EIO, -1))                        \
    X(fdopen, fdopen, FILE *, (int fd, const char *m), (fd, m), (errno = EIO, nullptr))
KPLAT__SYSCALLS(kplat__sys_open, OPEN_CALLS)
#define OS(name) SYS(kplat__sys_open, name)

/* The errno of "not of the kind asked for", as the rest of the layer uses it. */
#define ETYPE EMEDIUMTYPE

static int os_flags(int flags)
{
    int f = (flags & KPLAT_O_WRITE) ? ((flags & KPLAT_O_READ) ? O_RDWR : O_WRONLY) : O_RDONLY;
    if (flags & KPLAT_O_CREATE) f |= O_CREAT;
    if ((flags & (KPLAT_O_CREATE | KPLAT_O_EXCL)) == (KPLAT_O_CREATE | KPLAT_O_EXCL)) f |= O_EXCL;
    if (flags & KPLAT_O_APPEND) f |= O_APPEND;
    if (!(flags & KPLAT_O_FOLLOW)) f |= O_NOFOLLOW;
    if (!(flags & KPLAT_O_INHERIT)) f |= O_CLOEXEC;
    /* Non-blocking, so that a FIFO or a device cannot hold the open; cleared again once the object
     * is known. O_TRUNC is never passed: only a file known to be regular is emptied. */
    return f | O_NOCTTY | O_NONBLOCK;
}

static int kind_allowed(uint32_t kind, int flags)
{
    if (flags & KPLAT_O_ANY) return kind != KPLAT_LINK;
    if (kind == KPLAT_DIR) return (flags & KPLAT_O_DIR) != 0;
    return kind == KPLAT_FILE;
}

kplat_fd kplat_open(kplat_fd dir, const char *path, int flags, uint32_t mode, KPLAT_STAT *st)
{
    KPLAT_STAT mine;
    if (!st) st = &mine;
    st->kind = 0;
    char os[KFILE_PATHMAX];
    if (!kplat_os_path(os, path)) return KPLAT_NOFD;
    if (dir != KPLAT_CWD && (!os[0] || strchr(os, '/'))) {
        errno = EINVAL;   /* relative to a folder handle: one component only */
        return KPLAT_NOFD;
    }
    int base = dir == KPLAT_CWD ? AT_FDCWD : (int)dir;
    int fd = OS(openat)(base, os, os_flags(flags), (mode_t)mode);
    if (fd < 0) {
        int e = errno;
        struct stat s;
        /* Say what refused the open: an unfollowed link (ELOOP) or a FIFO without a reader (ENXIO). */
        if ((e == ELOOP || e == ENXIO) && OS(fstatat)(base, os, &s, AT_SYMLINK_NOFOLLOW) == 0) {
            st->kind = S_ISLNK(s.st_mode) ? KPLAT_LINK : S_ISREG(s.st_mode) ? KPLAT_FILE
                       : S_ISDIR(s.st_mode) ? KPLAT_DIR : KPLAT_OTHER;
            if (st->kind == KPLAT_LINK || st->kind == KPLAT_OTHER) e = ETYPE;
        } else if (e == EISDIR) {
            st->kind = KPLAT_DIR;
            e = ETYPE;
        }
        errno = e;
        return KPLAT_NOFD;
    }
    if (kplat_fstat(fd, st) != 0 || !kind_allowed(st->kind, flags)) {
        int e = st->kind ? ETYPE : errno;
        OS(close)(fd);
        errno = e;
        return KPLAT_NOFD;
    }
    if (st->kind == KPLAT_FILE && (flags & KPLAT_O_TRUNC) && (flags & KPLAT_O_WRITE) && st->size != 0) {
        if (OS(ftruncate)(fd, 0) != 0) {
            int e = errno;
            OS(close)(fd);
            errno = e;
            return KPLAT_NOFD;
        }
        st->size = 0;
    }
    int fl = OS(fcntl)(fd, F_GETFL, 0);
    if (fl >= 0) OS(fcntl)(fd, F_SETFL, fl & ~O_NONBLOCK);
    return fd;
}

FILE *kplat_fdopen(kplat_fd fd, const char *mode)
{
    FILE *f = OS(fdopen)((int)fd, mode);
    if (!f) {
        int e = errno;
        OS(close)((int)fd);
        errno = e;
    }
    return f;
}

/* Opens a stream by path, following or not. */
static FILE *open_stream(const char *path, const char *mode, int follow)
{
    int flags = kplat_open_flags(mode);
    if (flags < 0) {
        errno = EINVAL;
        return nullptr;
    }
    kplat_fd fd = kplat_open(KPLAT_CWD, path, flags | follow, 0666, nullptr);
    if (fd == KPLAT_NOFD) return nullptr;
    /* fdopen must not see 'x' or 'e' (glibc would take 'e' but not every libc 'x'). */
    char plain[4] = {mode[0], 0, 0, 0};
    if (flags & KPLAT_O_READ && flags & KPLAT_O_WRITE) plain[1] = '+';
    return kplat_fdopen(fd, plain);
}

FILE *kplat_fopen(const char *path, const char *mode) { return open_stream(path, mode, 0); }

FILE *kplat_fopen_follow(const char *path, const char *mode) { return open_stream(path, mode, KPLAT_O_FOLLOW); }
