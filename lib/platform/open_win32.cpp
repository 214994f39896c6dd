/* The one opener on Windows: every module's file open ends here, so reparse points, devices and
 * sharing are treated one way everywhere. The object itself is opened (a reparse point is never
 * followed unless asked) and checked through the handle before anything else happens to it. */
#include "platform/kplat.h"
#include "platform/syscall.h"

#include <windows.h>

#include <errno.h>
#include <fcntl.h>
#include <io.h>

/* A failing call's last error, as the system sets it for a failed transfer. */
#define IO_FAILS(value) (SetLastError(ERROR_IO_DEVICE), value)

/* This file's system calls (platform/syscall.h); the names are shared with the other files'. */
#define OPEN_CALLS(X)                                                                                      \
    X(CloseHandle, CloseHandle, WINBOOL, (HANDLE h), (h), (CloseHandle(h), IO_FAILS(FALSE)))               \
    X(SetFileInformationByHandle, SetFileInformationByHandle, WINBOOL,                                     \
      (HANDLE h, FILE_INFO_BY_HANDLE_CLASS c, LPVOID b, DWORD n), (h, c, b, n), IO_FAILS(FALSE))           \
    X(_open_osfhandle, _open_osfhandle, int, (intptr_t h, int f), (h, f), (errno = EIO, -1))               \
    X(_fdopen, _fdopen, FILE *, (int fd, const char *m), (fd, m), (errno = EIO, nullptr))
KPLAT__SYSCALLS(kplat__sys_open, OPEN_CALLS)
#define OS(name) SYS(kplat__sys_open, name)

static_assert(sizeof(wchar_t) == sizeof(wchar16), "wide calls take UTF-16 units");

static int kind_allowed(uint32_t kind, int flags)
{
    if (flags & KPLAT_O_ANY) return kind != KPLAT_LINK;
    if (kind == KPLAT_DIR) return (flags & KPLAT_O_DIR) != 0;
    return kind == KPLAT_FILE;
}

static DWORD access_of(int flags)
{
    DWORD a = FILE_READ_ATTRIBUTES | SYNCHRONIZE;
    if (flags & KPLAT_O_READ) a |= GENERIC_READ;
    /* Append-only access: the system itself puts every write at the end. */
    if (flags & KPLAT_O_WRITE) a |= (flags & KPLAT_O_APPEND) ? FILE_APPEND_DATA | FILE_WRITE_ATTRIBUTES : GENERIC_WRITE;
    return a;
}

kplat_fd kplat_open(kplat_fd dir, const char *path, int flags, uint32_t, KPLAT_STAT *st)
{
    KPLAT_STAT mine;
    if (!st) st = &mine;
    st->kind = 0;
    DWORD disposition = OPEN_EXISTING;
    if (flags & KPLAT_O_CREATE) disposition = (flags & KPLAT_O_EXCL) ? CREATE_NEW : OPEN_ALWAYS;
    DWORD share = FILE_SHARE_READ | FILE_SHARE_DELETE | ((flags & KPLAT_O_DENY_WRITE) ? 0 : FILE_SHARE_WRITE);
    /* The reparse point itself unless following was asked for; folders need backup semantics. */
    DWORD attrs = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS;
    if (!(flags & KPLAT_O_FOLLOW)) attrs |= FILE_FLAG_OPEN_REPARSE_POINT;
    HANDLE h = (HANDLE)kplat__open_object(dir, path, access_of(flags), share, disposition, attrs,
                                          (flags & KPLAT_O_INHERIT) != 0);
    if (h == INVALID_HANDLE_VALUE) return KPLAT_NOFD;
    if (kplat_fstat((kplat_fd)h, st) != 0 || !kind_allowed(st->kind, flags)) {
        DWORD e = st->kind ? ERROR_BAD_FILE_TYPE : GetLastError();
        OS(CloseHandle)(h);
        SetLastError(e);
        return KPLAT_NOFD;
    }
    if (st->kind == KPLAT_FILE && (flags & KPLAT_O_TRUNC) && (flags & KPLAT_O_WRITE) && st->size != 0) {
        FILE_END_OF_FILE_INFO eof;
        eof.EndOfFile.QuadPart = 0;
        if (!OS(SetFileInformationByHandle)(h, FileEndOfFileInfo, &eof, sizeof eof)) {
            DWORD e = GetLastError();
            OS(CloseHandle)(h);
            SetLastError(e);
            return KPLAT_NOFD;
        }
        st->size = 0;
    }
    return (kplat_fd)h;
}

FILE *kplat_fdopen(kplat_fd fd, const char *mode)
{
    int flags = kplat_open_flags(mode);
    /* Text mode unless "b" is asked for, as fopen gives it: readers of text rely on it. */
    bool binary = strchr(mode, 'b') != nullptr;
    int cflags = (binary ? _O_BINARY : _O_TEXT) | ((flags & KPLAT_O_APPEND) ? _O_APPEND : 0);
    if (flags >= 0 && !(flags & KPLAT_O_WRITE)) cflags |= _O_RDONLY;
    int cfd = flags < 0 ? -1 : OS(_open_osfhandle)((intptr_t)fd, cflags);
    if (cfd < 0) {
        OS(CloseHandle)((HANDLE)fd);
        return nullptr;
    }
    char plain[4] = {mode[0], 0, 0, 0};
    int n = 1;
    if (binary) plain[n++] = 'b';
    if ((flags & KPLAT_O_READ) && (flags & KPLAT_O_WRITE)) plain[n++] = '+';
    FILE *f = OS(_fdopen)(cfd, plain);
    if (!f) _close(cfd);   /* closes the handle too */
    return f;
}

/* Opens a stream by path, following or not. */
static FILE *open_stream(const char *path, const char *mode, int follow)
{
    int flags = kplat_open_flags(mode);
    if (flags < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        errno = EINVAL;
        return nullptr;
    }
    kplat_fd fd = kplat_open(KPLAT_CWD, path, flags | follow, 0666, nullptr);
    return fd == KPLAT_NOFD ? nullptr : kplat_fdopen(fd, mode);
}

FILE *kplat_fopen(const char *path, const char *mode) { return open_stream(path, mode, 0); }

FILE *kplat_fopen_follow(const char *path, const char *mode) { return open_stream(path, mode, KPLAT_O_FOLLOW); }
