/* Holding files against writers, moving and removing them by what was opened, and making one
 * file's data durable: Windows, where all of it goes through the open handle. */
#include "platform/kplat.h"
#include "platform/syscall.h"

#include <windows.h>
#include <winternl.h>

#include <string.h>

#define IO_FAILS(value) (SetLastError(ERROR_IO_DEVICE), value)
#define STATUS_IO_FAILS ((NTSTATUS)0xC0000185L)  /* STATUS_IO_DEVICE_ERROR */
#define HOLD_CALLS(X)                                                                                          \
    X(ReOpenFile, ReOpenFile, HANDLE, (HANDLE h, DWORD a, DWORD s, DWORD f), (h, a, s, f),                     \
      IO_FAILS(INVALID_HANDLE_VALUE))                                                                          \
    X(CloseHandle, CloseHandle, WINBOOL, (HANDLE h), (h), (CloseHandle(h), IO_FAILS(FALSE)))                   \
    X(NtSetInformationFile, NtSetInformationFile, NTSTATUS,                                                    \
      (HANDLE h, PIO_STATUS_BLOCK io, PVOID b, ULONG n, FILE_INFORMATION_CLASS c), (h, io, b, n, c),           \
      STATUS_IO_FAILS)                                                                                         \
    X(SetFileInformationByHandle, SetFileInformationByHandle, WINBOOL,                                         \
      (HANDLE h, FILE_INFO_BY_HANDLE_CLASS c, LPVOID b, DWORD n), (h, c, b, n), IO_FAILS(FALSE))               \
    X(GetFileInformationByHandle, GetFileInformationByHandle, WINBOOL,                                         \
      (HANDLE h, LPBY_HANDLE_FILE_INFORMATION i), (h, i), IO_FAILS(FALSE))                                     \
    X(FlushFileBuffers, FlushFileBuffers, WINBOOL, (HANDLE h), (h), IO_FAILS(FALSE))
KPLAT__SYSCALLS(kplat__sys_hold, HOLD_CALLS)
#define OS(name) SYS(kplat__sys_hold, name)

int kplat_hold(kplat_fd *fd)
{
    /* The same file again, shared with readers only: from now on nobody else may open it for
     * writing, and an open writer makes this fail. The handle may also rename and delete the file
     * (the move and the removal go through it), write its attributes (a read-only copy is deleted
     * as the user asked) and, where the file allows, write, only to flush it. */
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_DELETE;
    const DWORD base = GENERIC_READ | DELETE | FILE_WRITE_ATTRIBUTES;
    HANDLE h = OS(ReOpenFile)((HANDLE)*fd, base | GENERIC_WRITE, share, FILE_FLAG_SEQUENTIAL_SCAN);
    if (h == INVALID_HANDLE_VALUE) h = OS(ReOpenFile)((HANDLE)*fd, base, share, FILE_FLAG_SEQUENTIAL_SCAN);
    if (h == INVALID_HANDLE_VALUE) h = OS(ReOpenFile)((HANDLE)*fd, GENERIC_READ, share, FILE_FLAG_SEQUENTIAL_SCAN);
    if (h == INVALID_HANDLE_VALUE) {
        if (GetLastError() == ERROR_SHARING_VIOLATION) SetLastError(ERROR_BUSY);
        return -1;
    }
    OS(CloseHandle)((HANDLE)*fd);
    *fd = (kplat_fd)h;
    return 1;
}

int kplat_held(kplat_fd)
{
    return 1;  /* sharing cannot be taken back while the handle is open */
}

int kplat_rename_fd(kplat_fd fd, kplat_fd, const char *, kplat_fd newdir, const char *newname)
{
    wchar_t n[KPLAT_WPATHMAX];
    if (kplat_utf16_text((wchar16 *)n, newname, KFILE_PATHMAX) <= 0 || wcschr(n, L'\\') || wcschr(n, L'/')) {
        SetLastError(ERROR_INVALID_NAME);
        return -1;
    }
    size_t bytes = wcslen(n) * sizeof(wchar_t);
    union {
        FILE_RENAME_INFO info;
        char room[sizeof(FILE_RENAME_INFO) + KPLAT_WPATHMAX * sizeof(wchar_t)];
    } u;
    memset(&u, 0, sizeof u);
    u.info.ReplaceIfExists = FALSE;
    u.info.RootDirectory = (HANDLE)newdir;
    u.info.FileNameLength = (DWORD)bytes;
    memcpy(u.info.FileName, n, bytes);
    IO_STATUS_BLOCK io;
    NTSTATUS status = OS(NtSetInformationFile)((HANDLE)fd, &io, &u.info, (ULONG)(sizeof u.info + bytes),
                                               FileRenameInformation);
    if (status >= 0) return 0;
    SetLastError(RtlNtStatusToDosError(status));
    return -1;
}

int kplat_remove_fd(kplat_fd fd, kplat_fd, const char *)
{
    BY_HANDLE_FILE_INFORMATION info;
    if (!OS(GetFileInformationByHandle)((HANDLE)fd, &info)) return -1;
    if (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) {
        /* The user asked for the copy to go; the attribute only stands in the way. */
        FILE_BASIC_INFO basic = {};
        basic.FileAttributes = (info.dwFileAttributes & ~FILE_ATTRIBUTE_READONLY) | FILE_ATTRIBUTE_NORMAL;
        basic.FileAttributes &= ~(DWORD)FILE_ATTRIBUTE_DIRECTORY;
        if (!OS(SetFileInformationByHandle)((HANDLE)fd, FileBasicInfo, &basic, sizeof basic)) return -1;
    }
    FILE_DISPOSITION_INFO d;
    d.DeleteFile = TRUE;
    return OS(SetFileInformationByHandle)((HANDLE)fd, FileDispositionInfo, &d, sizeof d) ? 0 : -1;
}

int kplat_sync_data(kplat_fd fd)
{
    /* A handle that may not write cannot be flushed: its data is as durable as the system's lazy
     * writer has made it. */
    if (OS(FlushFileBuffers)((HANDLE)fd)) return 0;
    DWORD e = GetLastError();
    return e == ERROR_ACCESS_DENIED || e == ERROR_INVALID_HANDLE ? 0 : -1;
}
