/* The platform layer on Windows: every name goes to the wide calls after the one UTF-8 -> UTF-16
 * conversion. Objects are opened on themselves (a reparse point is opened, never followed), checked
 * through the handle, and removed or renamed by that handle; a name relative to an open folder is
 * opened through the native call that takes the folder handle as its root. */
#include "platform/kplat.h"
#include "platform/syscall.h"

#include <windows.h>
#include <winternl.h>

#include <errno.h>
#include <io.h>
#include <stdlib.h>
#include <string.h>

#include <string>

// The casts between wchar16 buffers and wchar_t pointers throughout rely on this check. A build
// where wchar_t has another width stops here instead of passing wrongly sized units to the wide
// calls.
static_assert(sizeof(wchar_t) == sizeof(wchar16), "wide calls take UTF-16 units");

/* Native status codes this file tells apart (ntstatus.h clashes with windows.h). */
#define KPLAT_STATUS_NO_MORE_FILES ((NTSTATUS)0x80000006L)
#ifndef FILE_OPEN
// These are fallback values for the native create disposition and options, defined only when the
// included headers lack them. open_object takes FILE_OPEN or FILE_CREATE as its disposition.
#define FILE_OPEN 0x00000001
#define FILE_CREATE 0x00000002
#endif
#ifndef FILE_NON_DIRECTORY_FILE
#define FILE_NON_DIRECTORY_FILE 0x00000040
#endif
#ifndef FILE_OPEN_FOR_BACKUP_INTENT
#define FILE_OPEN_FOR_BACKUP_INTENT 0x00004000
#endif

// Every open shares read, write and delete, so an object opened here does not stop other handles
// from reading, writing, removing or renaming it. kplat_deny_writes narrows this for one handle.
static const DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// Access for a folder handle: listing, traversal and attributes are enough for kplat_list_next,
// for kplat_fstat and for the folder to act as the root of a native open.
static const DWORD DIR_ACCESS = FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE;

/* Read-only, hidden and system: the attributes that stand in a removal's way. */
#define BLOCKING_ATTRIBUTES (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)

/* The bits a program may set; the others (folder, link, compression...) are the system's. */
#define SETTABLE_ATTRIBUTES (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | \
                             FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED | \
                             FILE_ATTRIBUTE_OFFLINE | FILE_ATTRIBUTE_TEMPORARY)

/* Every system call of this file (platform/syscall.h): a test may replace or fail any of them. A
 * failure is the device's I/O error, as the system reports it; a handle is closed before its close
 * is reported as failed. */
#define IO_FAILS(value) (SetLastError(ERROR_IO_DEVICE), value)
// A failed native call reports this status, and the callers map it through RtlNtStatusToDosError
// like any real status.
#define STATUS_IO_FAILS ((NTSTATUS)0xC0000185L)  /* STATUS_IO_DEVICE_ERROR */
// Each X entry gives the wrapper name, the real call, its return type, its typed parameters, the
// arguments passed on and the value returned on an injected failure. _wfopen reports its failure
// through errno, as the C runtime does.
#define WIN32_CALLS(X)                                                                                         \
    X(CreateFileW, CreateFileW, HANDLE, (LPCWSTR n, DWORD a, DWORD s, LPSECURITY_ATTRIBUTES sa, DWORD c,       \
      DWORD f, HANDLE t), (n, a, s, sa, c, f, t), IO_FAILS(INVALID_HANDLE_VALUE))                              \
    X(NtCreateFile, NtCreateFile, NTSTATUS, (PHANDLE h, ACCESS_MASK a, POBJECT_ATTRIBUTES oa,                  \
      PIO_STATUS_BLOCK io, PLARGE_INTEGER size, ULONG at, ULONG s, ULONG d, ULONG o, PVOID ea, ULONG eal),     \
      (h, a, oa, io, size, at, s, d, o, ea, eal), STATUS_IO_FAILS)                                             \
    X(ReOpenFile, ReOpenFile, HANDLE, (HANDLE h, DWORD a, DWORD s, DWORD f), (h, a, s, f),                     \
      IO_FAILS(INVALID_HANDLE_VALUE))                                                                          \
    X(DuplicateHandle, DuplicateHandle, WINBOOL, (HANDLE sp, HANDLE sh, HANDLE tp, LPHANDLE th, DWORD a,       \
      WINBOOL i, DWORD o), (sp, sh, tp, th, a, i, o), IO_FAILS(FALSE))                                         \
    X(CloseHandle, CloseHandle, WINBOOL, (HANDLE h), (h), (CloseHandle(h), IO_FAILS(FALSE)))                   \
    X(ReadFile, ReadFile, WINBOOL, (HANDLE h, LPVOID b, DWORD n, LPDWORD got, LPOVERLAPPED o),                 \
      (h, b, n, got, o), IO_FAILS(FALSE))                                                                      \
    X(WriteFile, WriteFile, WINBOOL, (HANDLE h, LPCVOID b, DWORD n, LPDWORD put, LPOVERLAPPED o),              \
      (h, b, n, put, o), IO_FAILS(FALSE))                                                                      \
    X(GetFileInformationByHandle, GetFileInformationByHandle, WINBOOL,                                         \
      (HANDLE h, LPBY_HANDLE_FILE_INFORMATION i), (h, i), IO_FAILS(FALSE))                                     \
    X(GetFileInformationByHandleEx, GetFileInformationByHandleEx, WINBOOL,                                     \
      (HANDLE h, FILE_INFO_BY_HANDLE_CLASS c, LPVOID b, DWORD n), (h, c, b, n), IO_FAILS(FALSE))               \
    X(GetFileType, GetFileType, DWORD, (HANDLE h), (h), IO_FAILS((DWORD)FILE_TYPE_UNKNOWN))                    \
    X(SetFileInformationByHandle, SetFileInformationByHandle, WINBOOL,                                         \
      (HANDLE h, FILE_INFO_BY_HANDLE_CLASS c, LPVOID b, DWORD n), (h, c, b, n), IO_FAILS(FALSE))               \
    X(NtSetInformationFile, NtSetInformationFile, NTSTATUS,                                                    \
      (HANDLE h, PIO_STATUS_BLOCK io, PVOID b, ULONG n, FILE_INFORMATION_CLASS c), (h, io, b, n, c),           \
      STATUS_IO_FAILS)                                                                                         \
    X(FlushFileBuffers, FlushFileBuffers, WINBOOL, (HANDLE h), (h), IO_FAILS(FALSE))                           \
    X(CreateDirectoryW, CreateDirectoryW, WINBOOL, (LPCWSTR n, LPSECURITY_ATTRIBUTES sa), (n, sa),             \
      IO_FAILS(FALSE))                                                                                         \
    X(DeleteFileW, DeleteFileW, WINBOOL, (LPCWSTR n), (n), IO_FAILS(FALSE))                                    \
    X(RemoveDirectoryW, RemoveDirectoryW, WINBOOL, (LPCWSTR n), (n), IO_FAILS(FALSE))                          \
    X(MoveFileExW, MoveFileExW, WINBOOL, (LPCWSTR o, LPCWSTR n, DWORD f), (o, n, f), IO_FAILS(FALSE))          \
    X(GetFinalPathNameByHandleW, GetFinalPathNameByHandleW, DWORD, (HANDLE h, LPWSTR b, DWORD n, DWORD f),     \
      (h, b, n, f), IO_FAILS((DWORD)0))                                                                        \
    X(_wfopen, _wfopen, FILE *, (const wchar_t *n, const wchar_t *m), (n, m), (errno = EIO, nullptr))
// Expands the table into the kplat__sys_os set; each call written OS(name) goes through it.
// GetLastError, GetFullPathNameW, FormatMessageW and the other direct calls are not in the table.
KPLAT__SYSCALLS(kplat__sys_os, WIN32_CALLS)
#define OS(name) SYS(kplat__sys_os, name)

int kplat_error(void)
{
    // Reads the calling thread's last error and maps it to the portable codes. Only the listed
    // errors are told apart; anything else, such as the ERROR_INVALID_NAME set by wide_name,
    // becomes KPLAT_E_OTHER.
    switch (GetLastError()) {
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return KPLAT_E_EXIST;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE: return KPLAT_E_NOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    // A sharing violation, a write-protected medium and a denied permission all give
    // KPLAT_E_ACCESS, so a caller cannot tell a file held open elsewhere from a refused
    // permission.
    case ERROR_WRITE_PROTECT: return KPLAT_E_ACCESS;
    // kplat_remove_at and open_folder_path set ERROR_DIRECTORY when a folder was wanted and
    // something else was found.
    case ERROR_DIRECTORY: return KPLAT_E_NOTDIR;
    case ERROR_DIR_NOT_EMPTY: return KPLAT_E_NOTEMPTY;
    case ERROR_BAD_FILE_TYPE:
    // open_checked sets ERROR_BAD_FILE_TYPE when the object opened is of the wrong kind.
    case ERROR_CANT_ACCESS_FILE: return KPLAT_E_TYPE;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return KPLAT_E_NOMEM;
    case ERROR_BUSY: return KPLAT_E_BUSY;
    case ERROR_NOT_SAME_DEVICE: return KPLAT_E_XDEV;
    default: return KPLAT_E_OTHER;
    }
}

/* The working folder a long relative path is made full from (kplat_utf16_path); a full path needs
 * none. */
const wchar16 *kplat_path_base(const char *path, wchar16 *buf, int capacity)
{
    // An empty result tells kplat_utf16_path that no base is needed. It also stands when the
    // lookups below fail or do not fit.
    buf[0] = 0;
    // OR-ing with 0x20 lowers an ASCII capital, so "D:" and "d:" both count as a drive. A byte
    // such as '@' becomes '`' and falls outside the range.
    int drive = ((path[0] | 0x20) >= 'a' && (path[0] | 0x20) <= 'z') && path[1] == ':';
    // Two leading separators (a network or device path) or a drive followed by a separator
    // ("C:\x") already make a full path. "C:x" and "x" fall through to the lookups below.
    if ((kplat_is_sep(path[0]) && kplat_is_sep(path[1])) || (drive && kplat_is_sep(path[2]))) return buf;
    /* "C:." is drive C's own working folder, which "C:x" starts from. */
    const wchar_t here[] = {(wchar_t)path[0], L':', L'.', 0};
    // For "D:x" this asks for the full form of "D:.", drive D's working folder. A bare relative
    // name takes the process working folder instead.
    DWORD n = drive ? GetFullPathNameW(here, (DWORD)capacity, (wchar_t *)buf, nullptr)
                    : GetCurrentDirectoryW((DWORD)capacity, (wchar_t *)buf);
    // Both calls return the size needed when the buffer is too small, so n at or past capacity
    // means no fit. An empty base then stands rather than a cut one.
    if (n == 0 || n >= (DWORD)capacity) buf[0] = 0;
    return buf;
}

/* The UTF-16 form of a path (KPLAT_CWD) or of one entry name of `dir`, never given the long form,
 * in a KPLAT_WPATHMAX buffer; 0 (with the error set) when it is not valid text, does not fit, or
 * (relative to a folder handle) is more than one component. */
static int wide_name(wchar_t *out, kplat_fd dir, const char *name)
{
    // A name under a folder handle is converted as plain text within the one-name limit
    // KFILE_PATHMAX, not as a path. A negative result from either conversion means invalid text or
    // no room.
    if ((dir == KPLAT_CWD ? kplat_utf16_path((wchar16 *)out, name, KPLAT_WPATHMAX)
                          : kplat_utf16_text((wchar16 *)out, name, KFILE_PATHMAX)) < 0) {
        SetLastError(ERROR_INVALID_NAME);
        return 0;
    }
    // An entry name must be exactly one non-empty component. A separator would reach past the
    // folder handle, and an empty name would name the root folder itself.
    if (dir != KPLAT_CWD && (!out[0] || wcschr(out, L'\\') || wcschr(out, L'/'))) {
        SetLastError(ERROR_INVALID_NAME);
        return 0;
    }
    return 1;
}

/* Opens `name` in `dir` on the object itself: through CreateFileW for a path, through the native
 * call with the folder handle as root for an entry name. `disposition` is FILE_OPEN or FILE_CREATE. */
static HANDLE open_object(kplat_fd dir, const char *name, DWORD access, ULONG disposition, ULONG options,
                          DWORD attributes)
{
    wchar_t w[KPLAT_WPATHMAX];
    if (!wide_name(w, dir, name)) return INVALID_HANDLE_VALUE;
    if (dir == KPLAT_CWD) {
        // The object itself is opened, not what a reparse point leads to. Backup semantics are
        // what let CreateFileW open a folder at all.
        DWORD flags = FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS | attributes;
        // FILE_CREATE becomes CREATE_NEW, which fails on any existing name, a link included. Any
        // other disposition opens only an existing object.
        return OS(CreateFileW)(w, access, SHARE_ALL, nullptr, disposition == FILE_CREATE ? CREATE_NEW : OPEN_EXISTING,
                           flags, nullptr);
    }
    UNICODE_STRING us;
    us.Buffer = w;
    // The length counts bytes and excludes the terminator, as UNICODE_STRING requires.
    us.Length = (USHORT)(wcslen(w) * sizeof(wchar_t));
    us.MaximumLength = us.Length;
    OBJECT_ATTRIBUTES oa;
    // The open folder handle becomes the root, so the name is looked up inside that folder
    // wherever the folder now sits. The lookup ignores case, like a CreateFileW lookup.
    InitializeObjectAttributes(&oa, &us, OBJ_CASE_INSENSITIVE, (HANDLE)dir, nullptr);
    IO_STATUS_BLOCK io;
    HANDLE h = INVALID_HANDLE_VALUE;
    // SYNCHRONIZE together with FILE_SYNCHRONOUS_IO_NONALERT gives a handle whose I/O waits for
    // completion, like one from CreateFileW. Backup intent is the native side of
    // FILE_FLAG_BACKUP_SEMANTICS.
    NTSTATUS s = OS(NtCreateFile)(&h, access | SYNCHRONIZE, &oa, &io, nullptr,
                              attributes ? attributes : FILE_ATTRIBUTE_NORMAL, SHARE_ALL, disposition,
                              options | FILE_OPEN_REPARSE_POINT | FILE_OPEN_FOR_BACKUP_INTENT |
                                  FILE_SYNCHRONOUS_IO_NONALERT,
                              nullptr, 0);
    // A failed NTSTATUS is negative. It becomes a Win32 error so that kplat_error sees the same
    // codes from both branches.
    if (s < 0) {
        SetLastError(RtlNtStatusToDosError(s));
        return INVALID_HANDLE_VALUE;
    }
    return h;
}

// Works like open_object, but takes the caller's CreateFileW access, share mode, disposition and
// flags, and can make the handle inheritable. A reparse point is opened as itself only when
// FILE_FLAG_OPEN_REPARSE_POINT is in flags.
intptr_t kplat__open_object(kplat_fd dir, const char *name, uint32_t access, uint32_t share, uint32_t disposition,
                            uint32_t flags, int inherit)
{
    wchar_t w[KPLAT_WPATHMAX];
    if (!wide_name(w, dir, name)) return (intptr_t)INVALID_HANDLE_VALUE;
    SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, inherit ? TRUE : FALSE};
    if (dir == KPLAT_CWD) return (intptr_t)OS(CreateFileW)(w, access, share, &sa, disposition, flags, nullptr);
    UNICODE_STRING us;
    us.Buffer = w;
    us.Length = (USHORT)(wcslen(w) * sizeof(wchar_t));
    us.MaximumLength = us.Length;
    OBJECT_ATTRIBUTES oa;
    InitializeObjectAttributes(&oa, &us, OBJ_CASE_INSENSITIVE | (inherit ? OBJ_INHERIT : 0), (HANDLE)dir, nullptr);
    // CREATE_NEW becomes FILE_CREATE and OPEN_ALWAYS becomes the native open-or-create. Any other
    // disposition opens an existing object only.
    ULONG nt_disposition = disposition == CREATE_NEW ? FILE_CREATE : disposition == OPEN_ALWAYS ? 3 /* FILE_OPEN_IF */
                                                                                                   : FILE_OPEN;
    ULONG options = FILE_OPEN_FOR_BACKUP_INTENT | FILE_SYNCHRONOUS_IO_NONALERT;
    if (flags & FILE_FLAG_OPEN_REPARSE_POINT) options |= FILE_OPEN_REPARSE_POINT;
    IO_STATUS_BLOCK io;
    HANDLE h = INVALID_HANDLE_VALUE;
    NTSTATUS s = OS(NtCreateFile)(&h, access | SYNCHRONIZE, &oa, &io, nullptr, FILE_ATTRIBUTE_NORMAL, share,
                              nt_disposition, options, nullptr, 0);
    if (s < 0) {
        SetLastError(RtlNtStatusToDosError(s));
        return (intptr_t)INVALID_HANDLE_VALUE;
    }
    return (intptr_t)h;
}

// A reparse point counts as a link whatever else it is. A folder junction is therefore KPLAT_LINK,
// and kplat_fstat's dir_link tells that it is a folder link.
static uint32_t kind_of(DWORD attributes)
{
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return KPLAT_LINK;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return KPLAT_DIR;
    if (attributes & FILE_ATTRIBUTE_DEVICE) return KPLAT_OTHER;
    return KPLAT_FILE;
}

// Joins the two FILETIME halves into one count of 100-nanosecond units, the same unit the
// FILE_BASIC_INFO times use.
static uint64_t ft64(FILETIME t)
{
    return ((uint64_t)t.dwHighDateTime << 32) | t.dwLowDateTime;
}

// Describes whatever the handle was opened on: a handle opened on a link describes the link, and
// one opened through it describes the target.
int kplat_fstat(kplat_fd fd, KPLAT_STAT *st)
{
    HANDLE h = (HANDLE)fd;
    BY_HANDLE_FILE_INFORMATION info;
    // Only when the file information cannot be read is the handle type checked. A disk object that
    // fails here keeps its error and returns -1.
    if (!OS(GetFileInformationByHandle)(h, &info)) {
        DWORD type = OS(GetFileType)(h);
        if (type != FILE_TYPE_CHAR && type != FILE_TYPE_PIPE) return -1;
        /* A device (NUL, a port, the console) or a pipe has no file information: only its kind. */
        memset(st, 0, sizeof *st);
        st->kind = KPLAT_OTHER;
        return 0;
    }
    // The volume serial number stands for both volume and mount. Volume plus the 64-bit index
    // identifies the object.
    st->volume = info.dwVolumeSerialNumber;
    st->mount = st->volume;
    st->index = ((uint64_t)info.nFileIndexHigh << 32) | info.nFileIndexLow;
    // A handle that has file information but is not of disk type is still reported as KPLAT_OTHER.
    st->kind = OS(GetFileType)(h) == FILE_TYPE_DISK ? kind_of(info.dwFileAttributes) : (uint32_t)KPLAT_OTHER;
    // A folder always reports size 0. For a file, high 1 and low 16 give 4294967312 bytes.
    st->size = st->kind == KPLAT_DIR ? 0 : ((uint64_t)info.nFileSizeHigh << 32) | info.nFileSizeLow;
    st->write_time = ft64(info.ftLastWriteTime);
    FILE_BASIC_INFO basic;
    // ChangeTime moves with metadata changes as well. When FileBasicInfo cannot be read, the write
    // time fills in so change_time is never left unset.
    st->change_time = OS(GetFileInformationByHandleEx)(h, FileBasicInfo, &basic, sizeof basic)
                          ? (uint64_t)basic.ChangeTime.QuadPart
                          : st->write_time;
    // True for a link that also carries the folder attribute, such as a junction.
    st->dir_link = st->kind == KPLAT_LINK && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    st->readonly = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
    // mode holds the raw attribute word, not POSIX permission bits.
    st->mode = info.dwFileAttributes;
    st->links = info.nNumberOfLinks;
    return 0;
}

/* Opens `name` in `dir` and keeps the handle only when the object is of `kind`; its status goes to
 * *st when given. */
static kplat_fd open_checked(kplat_fd dir, const char *name, DWORD access, ULONG options, uint32_t kind,
                             KPLAT_STAT *st)
{
    // Links are not followed here, so a link to a folder reports KPLAT_LINK and fails a KPLAT_DIR
    // check instead of opening its target.
    HANDLE h = open_object(dir, name, access, FILE_OPEN, options, 0);
    if (h == INVALID_HANDLE_VALUE) return KPLAT_NOFD;
    KPLAT_STAT mine;
    // The kind check always needs the status, so a local one is used when the caller passes none.
    if (!st) st = &mine;
    /* A status that cannot be read keeps its own error; a wrong kind is ERROR_BAD_FILE_TYPE. */
    int failed = kplat_fstat((kplat_fd)h, st) != 0;
    if (failed || st->kind != kind) {
        // The error is taken before CloseHandle, which may replace the last error, and set again
        // after it.
        DWORD e = failed ? GetLastError() : (DWORD)ERROR_BAD_FILE_TYPE;
        OS(CloseHandle)(h);
        SetLastError(e);
        return KPLAT_NOFD;
    }
    return (kplat_fd)h;
}

kplat_fd kplat_dir_open(kplat_fd dir, const char *name)
{
    // Handles from here act as roots for the *_at calls and as the folder for a listing.
    return open_checked(dir, name, DIR_ACCESS, 0, KPLAT_DIR, nullptr);
}

kplat_fd kplat_file_open(kplat_fd dir, const char *name, KPLAT_STAT *st)
{
    // Opens for reading only, with a sequential hint. A folder, a link or a device fails with
    // ERROR_BAD_FILE_TYPE (KPLAT_E_TYPE).
    return open_checked(dir, name, GENERIC_READ, FILE_SEQUENTIAL_ONLY, KPLAT_FILE, st);
}

kplat_fd kplat_file_create(kplat_fd dir, const char *name)
{
    // An existing name, a link included, fails with an already-exists error, so nothing existing
    // is truncated or written through. FILE_NON_DIRECTORY_FILE only reaches the native branch.
    HANDLE h = open_object(dir, name, GENERIC_READ | GENERIC_WRITE, FILE_CREATE, FILE_NON_DIRECTORY_FILE,
                           FILE_ATTRIBUTE_NORMAL);
    return h == INVALID_HANDLE_VALUE ? KPLAT_NOFD : (kplat_fd)h;
}

int kplat_close(kplat_fd fd)
{
    // Neither marker is a real handle, so closing one does nothing and succeeds.
    if (fd == KPLAT_NOFD || fd == KPLAT_CWD) return 0;
    return OS(CloseHandle)((HANDLE)fd) ? 0 : -1;
}

int64_t kplat_read(kplat_fd fd, void *buf, size_t n)
{
    DWORD got = 0;
    // Reads at most 0x40000000 bytes (1 GiB) per call, and a larger request returns a short count.
    // A result of 0 means end of file.
    if (n > 0x40000000) n = 0x40000000;   /* one call reads at most a DWORD's worth */
    if (!OS(ReadFile)((HANDLE)fd, buf, (DWORD)n, &got, nullptr)) return -1;
    return got;
}

int kplat_write(kplat_fd fd, const void *buf, size_t n)
{
    const char *p = (const char *)buf;
    while (n > 0) {
        DWORD chunk = n > 0x40000000 ? 0x40000000 : (DWORD)n, done = 0;
        // A successful write of 0 bytes would loop forever, so it counts as failure. A 3 GiB
        // buffer goes out as three 1 GiB calls, each advancing p and reducing n by what was
        // written.
        if (!OS(WriteFile)((HANDLE)fd, p, chunk, &done, nullptr) || done == 0) return -1;
        p += done;
        n -= done;
    }
    return 0;
}

int kplat_stat_at(kplat_fd dir, const char *name, KPLAT_STAT *st)
{
    // FILE_READ_ATTRIBUTES is enough for kplat_fstat. The handle lives only as long as reading the
    // status.
    HANDLE h = open_object(dir, name, FILE_READ_ATTRIBUTES, FILE_OPEN, 0, 0);
    if (h == INVALID_HANDLE_VALUE) return -1;
    int r = kplat_fstat((kplat_fd)h, st);
    OS(CloseHandle)(h);
    return r;
}

int kplat_fsync(kplat_fd fd)
{
    return OS(FlushFileBuffers)((HANDLE)fd) ? 0 : -1;
}

int kplat_fsync_dir(kplat_fd dir)
{
    // Some handles cannot be flushed. Access denied, invalid function and invalid handle count as
    // success; any other error is a failure.
    if (OS(FlushFileBuffers)((HANDLE)dir)) return 0;
    DWORD e = GetLastError();
    return e == ERROR_ACCESS_DENIED || e == ERROR_INVALID_FUNCTION || e == ERROR_INVALID_HANDLE ? 0 : -1;
}

int kplat_mkdir_at(kplat_fd dir, const char *name)
{
    if (dir == KPLAT_CWD) {
        wchar_t w[KPLAT_WPATHMAX];
        // A path goes to CreateDirectoryW. Under a folder handle, the native create with
        // FILE_DIRECTORY_FILE makes the folder, and its handle is closed at once.
        return wide_name(w, dir, name) && OS(CreateDirectoryW)(w, nullptr) ? 0 : -1;
    }
    HANDLE h = open_object(dir, name, FILE_LIST_DIRECTORY, FILE_CREATE, FILE_DIRECTORY_FILE, 0);
    if (h == INVALID_HANDLE_VALUE) return -1;
    OS(CloseHandle)(h);
    return 0;
}

/* Marks the open object for deletion when its last handle closes. */
static int delete_by_handle(HANDLE h)
{
    FILE_DISPOSITION_INFO d;
    d.DeleteFile = TRUE;
    // The name goes away only once every handle to the object is closed, including handles held by
    // other processes.
    return OS(SetFileInformationByHandle)(h, FileDispositionInfo, &d, sizeof d) ? 0 : -1;
}

int kplat_remove_at(kplat_fd dir, const char *name, int folder)
{
    // The object itself is opened, so removing a link never touches its target. A link to a folder
    // is KPLAT_LINK, so it is removed with folder 0.
    HANDLE h = open_object(dir, name, DELETE | FILE_READ_ATTRIBUTES, FILE_OPEN, 0, 0);
    if (h == INVALID_HANDLE_VALUE) return -1;
    KPLAT_STAT st;
    int r = -1;
    if (kplat_fstat((kplat_fd)h, &st) != 0) {
        /* error already set */
    } else if (folder ? st.kind != KPLAT_DIR : st.kind == KPLAT_DIR) {
        // Asked for a folder but found something else: ERROR_DIRECTORY (KPLAT_E_NOTDIR). Asked for
        // a non-folder but found a folder: ERROR_ACCESS_DENIED, the code DeleteFileW gives for a
        // folder.
        SetLastError(folder ? ERROR_DIRECTORY : ERROR_ACCESS_DENIED);
    } else if (st.readonly) {
        /* The system refuses it too; said here, as a read-only object never goes. */
        SetLastError(ERROR_ACCESS_DENIED);
    } else {
        // A folder that still has entries fails here with ERROR_DIR_NOT_EMPTY, which kplat_error
        // maps to KPLAT_E_NOTEMPTY.
        r = delete_by_handle(h);
    }
    // The error from the checks or the deletion is kept across CloseHandle, so the caller sees why
    // the removal failed.
    DWORD e = GetLastError();
    OS(CloseHandle)(h);
    SetLastError(e);
    return r;
}

int kplat_rename_at(kplat_fd olddir, const char *oldname, kplat_fd newdir, const char *newname, int replace)
{
    wchar_t n[KPLAT_WPATHMAX];
    // The new name is checked first, so an invalid target fails before anything is opened.
    if (!wide_name(n, newdir, newname)) return -1;
    if (olddir == KPLAT_CWD && newdir == KPLAT_CWD) {
        wchar_t o[KPLAT_WPATHMAX];
        if (!wide_name(o, olddir, oldname)) return -1;
        // When both names are paths, MoveFileExW runs without the copy flag, so a move to another
        // volume fails with ERROR_NOT_SAME_DEVICE (KPLAT_E_XDEV).
        return OS(MoveFileExW)(o, n, replace ? MOVEFILE_REPLACE_EXISTING : 0) ? 0 : -1;
    }
    // The source is opened on itself, so renaming a link moves the link, not its target.
    HANDLE h = open_object(olddir, oldname, DELETE | SYNCHRONIZE, FILE_OPEN, 0, 0);
    if (h == INVALID_HANDLE_VALUE) return -1;
    size_t bytes = wcslen(n) * sizeof(wchar_t);
    union {
        FILE_RENAME_INFO info;
        // FILE_RENAME_INFO ends in a one-unit name array. The union leaves room after it for a
        // name of up to KPLAT_WPATHMAX units, and the memset zeroes every field not set below.
        char room[sizeof(FILE_RENAME_INFO) + KPLAT_WPATHMAX * sizeof(wchar_t)];
    } u;
    memset(&u, 0, sizeof u);
    u.info.ReplaceIfExists = replace ? TRUE : FALSE;
    // With no root the new name is a full path. Otherwise it is one entry name inside newdir.
    u.info.RootDirectory = newdir == KPLAT_CWD ? nullptr : (HANDLE)newdir;
    u.info.FileNameLength = (DWORD)bytes;
    memcpy(u.info.FileName, n, bytes);
    /* The native call: it takes the destination folder as a handle on every version. */
    IO_STATUS_BLOCK io;
    // The length given is the structure plus the name bytes.
    NTSTATUS status = OS(NtSetInformationFile)(h, &io, &u.info, (ULONG)(sizeof u.info + bytes), FileRenameInformation);
    if (status < 0) SetLastError(RtlNtStatusToDosError(status));
    int r = status < 0 ? -1 : 0;
    DWORD e = GetLastError();
    OS(CloseHandle)(h);
    SetLastError(e);
    return r;
}

/* Reads the attribute word of the object itself and, with a non-zero `set`, writes it. The previous
 * word, or INVALID_FILE_ATTRIBUTES. */
static DWORD object_attributes(kplat_fd dir, const char *name, DWORD set)
{
    // Write access is asked for only when the word will be written.
    HANDLE h = open_object(dir, name, FILE_READ_ATTRIBUTES | (set ? FILE_WRITE_ATTRIBUTES : 0), FILE_OPEN, 0, 0);
    if (h == INVALID_HANDLE_VALUE) return INVALID_FILE_ATTRIBUTES;
    BY_HANDLE_FILE_INFORMATION info;
    DWORD old = OS(GetFileInformationByHandle)(h, &info) ? info.dwFileAttributes : INVALID_FILE_ATTRIBUTES;
    if (set && old != INVALID_FILE_ATTRIBUTES) {
        // Zeroed times, and zero attributes too, mean "leave unchanged". That is why callers pass
        // FILE_ATTRIBUTE_NORMAL, not 0, to clear every attribute.
        FILE_BASIC_INFO basic = {};   /* zero times: left as they are */
        basic.FileAttributes = set;
        // A failed write turns the result into INVALID_FILE_ATTRIBUTES, so it never reads as
        // success.
        if (!OS(SetFileInformationByHandle)(h, FileBasicInfo, &basic, sizeof basic)) old = INVALID_FILE_ATTRIBUTES;
    }
    OS(CloseHandle)(h);
    return old;
}

int kplat_make_writable_at(kplat_fd dir, const char *name, uint32_t *saved)
{
    DWORD old = object_attributes(dir, name, 0);
    // A -1 also comes back when no blocking attribute is set, so there is then nothing to restore.
    // *saved is written only past this point.
    if (old == INVALID_FILE_ATTRIBUTES || !(old & BLOCKING_ATTRIBUTES)) return -1;
    *saved = old & SETTABLE_ATTRIBUTES;
    // With old = read-only | archive | folder: saved = read-only | archive, and keep = archive.
    // With old = read-only alone, keep is 0 and FILE_ATTRIBUTE_NORMAL is written.
    DWORD keep = old & SETTABLE_ATTRIBUTES & ~(DWORD)BLOCKING_ATTRIBUTES;
    return object_attributes(dir, name, keep ? keep : FILE_ATTRIBUTE_NORMAL) == INVALID_FILE_ATTRIBUTES ? -1 : 0;
}

void kplat_restore_at(kplat_fd dir, const char *name, uint32_t saved)
{
    // The result is ignored. A saved word of 0 becomes FILE_ATTRIBUTE_NORMAL, because 0 would
    // leave the attributes unchanged.
    object_attributes(dir, name, saved ? saved : FILE_ATTRIBUTE_NORMAL);
}

/* A listing's buffer of directory records and the read position in it. */
struct ListState {
    size_t offset;  /* next record; `filled` when the buffer needs refilling */
    // Whether buf still holds undelivered records. It is cleared once the last record of a batch
    // is taken.
    int filled;
    // Set at open so that the first query starts the scan from the folder's beginning.
    int restart;
    // Set once the system reports no more entries or an error; every later call then returns 0.
    int done;
    size_t last;    /* the record of the entry delivered last (kplat__list_record) */
    // Each query fills up to 32 KiB of records. The 8-byte alignment allows the records and their
    // 64-bit fields to be read in place.
    alignas(8) char buf[32768];
};

int kplat_list_open(KPLAT_LIST *list, kplat_fd dir)
{
    list->dir = dir;
    // The state lives on the heap until kplat_list_close frees it. If allocation fails, state
    // stays null and kplat_list_next returns 0 at once.
    ListState *s = (ListState *)kplat__malloc(sizeof(ListState));
    list->state = s;
    if (!s) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return -1;
    }
    memset(s, 0, sizeof *s);
    s->restart = 1;
    return 0;
}

int kplat_list_next(KPLAT_LIST *list, KPLAT_ENTRY *e)
{
    ListState *s = (ListState *)list->state;
    if (!s) return 0;
    for (;;) {
        if (!s->filled) {
            if (s->done) return 0;
            // Only the first query restarts the scan. Later queries continue from the position the
            // handle keeps, so listings on the same handle share that position.
            FILE_INFO_BY_HANDLE_CLASS cls = s->restart ? FileIdBothDirectoryRestartInfo : FileIdBothDirectoryInfo;
            s->restart = 0;
            if (!OS(GetFileInformationByHandleEx)((HANDLE)list->dir, cls, s->buf, sizeof s->buf)) {
                s->done = 1;
                // The end of the folder returns 0. Any other failure returns -1 with the last
                // error left for kplat_error. Both cases set done.
                return GetLastError() == ERROR_NO_MORE_FILES ? 0 : -1;
            }
            s->filled = 1;
            s->offset = 0;
        }
        const FILE_ID_BOTH_DIR_INFO *d = (const FILE_ID_BOTH_DIR_INFO *)(s->buf + s->offset);
        // The offset is recorded before advancing, so kplat__list_record points at the entry
        // returned even when the batch has just run out.
        s->last = s->offset;
        // A NextEntryOffset of 0 marks the batch's last record, and the next call then queries
        // again.
        if (d->NextEntryOffset)
            s->offset += d->NextEntryOffset;
        else
            s->filled = 0;
        size_t units = d->FileNameLength / sizeof(wchar_t);
        // Names too long for the buffer, "." and "..", and names that fail conversion to UTF-8 are
        // skipped without ending the listing.
        if (units >= KFILE_PATHMAX) continue;
        wchar16 w[KFILE_PATHMAX];
        memcpy(w, d->FileName, units * sizeof(wchar_t));
        w[units] = 0;
        if ((units == 1 && w[0] == '.') || (units == 2 && w[0] == '.' && w[1] == '.')) continue;
        if (kplat_utf8_name(e->name, w, KFILE_PATHMAX) < 0) continue;
        // The kind comes from the record's attributes without opening the entry, so a link shows
        // as KPLAT_LINK.
        e->kind = kind_of(d->FileAttributes);
        return 1;
    }
}

const void *kplat__list_record(const KPLAT_LIST *list)
{
    const ListState *s = (const ListState *)list->state;
    // The raw FILE_ID_BOTH_DIR_INFO of the entry returned last. It stays valid only until a later
    // kplat_list_next refills buf.
    return s ? s->buf + s->last : nullptr;
}

void kplat_list_close(KPLAT_LIST *list)
{
    kplat__free(list->state);
    // With state null, a later kplat_list_next returns 0 and kplat__list_record returns null.
    list->state = nullptr;
}

int kplat_remove(const char *path)
{
    wchar_t w[KPLAT_WPATHMAX];
    // These path calls use the system's own name lookup instead of opening the object by handle
    // first.
    return wide_name(w, KPLAT_CWD, path) && OS(DeleteFileW)(w) ? 0 : -1;
}

int kplat_rmdir(const char *path)
{
    wchar_t w[KPLAT_WPATHMAX];
    return wide_name(w, KPLAT_CWD, path) && OS(RemoveDirectoryW)(w) ? 0 : -1;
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
    // Without follow, a link itself is described. With follow, CreateFileW opens whatever the link
    // leads to.
    if (!follow) return kplat_stat_at(KPLAT_CWD, path, st);
    wchar_t w[KPLAT_WPATHMAX];
    if (!wide_name(w, KPLAT_CWD, path)) return -1;
    HANDLE h = OS(CreateFileW)(w, FILE_READ_ATTRIBUTES, SHARE_ALL, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE) return -1;
    int r = kplat_fstat((kplat_fd)h, st);
    OS(CloseHandle)(h);
    return r;
}

int kplat_stream_stat(FILE *f, KPLAT_STAT *st)
{
    // Takes the system handle under the stream's descriptor. A stream with no handle gives -1.
    HANDLE h = (HANDLE)_get_osfhandle(_fileno(f));
    return h != INVALID_HANDLE_VALUE && kplat_fstat((kplat_fd)h, st) == 0 ? 0 : -1;
}

int kplat_same_file(FILE *f, const char *path)
{
    KPLAT_STAT a, b;
    // The path is followed, so a link that leads to the stream's file counts as the same file.
    return kplat_stream_stat(f, &a) == 0 && kplat_stat(path, 1, &b) == 0 && kplat_same(&a, &b);
}

/* A folder by path, a link to a folder followed. */
static kplat_fd open_folder_path(const wchar_t *w, KPLAT_STAT *st)
{
    // Without FILE_FLAG_OPEN_REPARSE_POINT, a link to a folder opens the folder it leads to,
    // unlike kplat_dir_open.
    HANDLE h = OS(CreateFileW)(w, DIR_ACCESS, SHARE_ALL, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return KPLAT_NOFD;
    int failed = kplat_fstat((kplat_fd)h, st) != 0;
    if (failed || st->kind != KPLAT_DIR) {
        DWORD e = failed ? GetLastError() : (DWORD)ERROR_DIRECTORY;
        OS(CloseHandle)(h);
        SetLastError(e);
        return KPLAT_NOFD;
    }
    return (kplat_fd)h;
}

kplat_fd kplat_dir_open_path(const char *path, KPLAT_STAT *st)
{
    wchar_t w[KPLAT_WPATHMAX];
    // Converted as a full path, so it may hold many components.
    if (kplat_utf16_path((wchar16 *)w, path, KPLAT_WPATHMAX) < 0) {
        SetLastError(ERROR_INVALID_NAME);
        return KPLAT_NOFD;
    }
    return open_folder_path(w, st);
}

kplat_fd kplat_dir_parent(kplat_fd dir)
{
    /* Windows has no ".." handle: the folder's final path, less its last component. */
    std::wstring full(32768, L'\0');
    // FILE_NAME_NORMALIZED gives the path with links resolved, and VOLUME_NAME_DOS gives the
    // drive-letter form. For example, "\\?\C:\a\b" becomes "\\?\C:\a\" below.
    DWORD n = OS(GetFinalPathNameByHandleW)((HANDLE)dir, &full[0], 32768, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    // A result of 0 is failure, and 32768 or more means the path did not fit, since the call then
    // returns the size it needs.
    if (n == 0 || n >= 32768) return KPLAT_NOFD;
    full.resize(n);
    while (!full.empty() && (full.back() == L'\\' || full.back() == L'/')) full.pop_back();
    // The trailing separators are already dropped, so "\\?\C:\a\" still loses "a".
    size_t cut = full.find_last_of(L"\\/");
    if (cut == std::wstring::npos) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return KPLAT_NOFD;
    }
    // The separator is kept, so the parent of "\\?\C:\a" is the drive's root "\\?\C:\".
    full.resize(cut + 1);
    /* What is left may be no folder at all ("\\?\" above a drive's root): the top. */
    KPLAT_STAT st;
    kplat_fd up = open_folder_path(full.c_str(), &st);
    // Every failure reports ERROR_PATH_NOT_FOUND, so the top of the tree reads as having no
    // parent.
    if (up == KPLAT_NOFD) SetLastError(ERROR_PATH_NOT_FOUND);
    return up;
}

kplat_fd kplat_dup(kplat_fd fd)
{
    HANDLE out;
    // A second, non-inheritable handle to the same open object with the same access. It shares the
    // original's file position.
    if (!OS(DuplicateHandle)(GetCurrentProcess(), (HANDLE)fd, GetCurrentProcess(), &out, 0, FALSE, DUPLICATE_SAME_ACCESS))
        return KPLAT_NOFD;
    return (kplat_fd)out;
}

int kplat_deny_writes(kplat_fd *fd)
{
    /* The same file again, shared for reading and deleting only; an open writer makes this fail. */
    HANDLE h = OS(ReOpenFile)((HANDLE)*fd, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, FILE_FLAG_SEQUENTIAL_SCAN);
    if (h == INVALID_HANDLE_VALUE) return -1;
    // The old handle is closed only after the new one opened. On failure *fd is still the
    // original, open handle.
    OS(CloseHandle)((HANDLE)*fd);
    *fd = (kplat_fd)h;
    return 0;
}

int64_t kplat_read_at(kplat_fd fd, void *buf, size_t n, uint64_t offset)
{
    // A synchronous read at an explicit offset. The file pointer also ends up after the bytes
    // read.
    OVERLAPPED o = {};
    o.Offset = (DWORD)offset;
    o.OffsetHigh = (DWORD)(offset >> 32);
    DWORD got = 0;
    if (n > 0x40000000) n = 0x40000000;   /* one call reads at most a DWORD's worth */
    // A read starting at or past the end fails with ERROR_HANDLE_EOF, which is returned as 0
    // bytes.
    if (!OS(ReadFile)((HANDLE)fd, buf, (DWORD)n, &got, &o)) return GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
    return got;
}

int kplat_write_at(kplat_fd fd, const void *buf, size_t n, uint64_t offset)
{
    const char *p = (const char *)buf;
    while (n > 0) {
        // The OVERLAPPED is rebuilt for each chunk because offset advances by what was written.
        OVERLAPPED o = {};
        o.Offset = (DWORD)offset;
        o.OffsetHigh = (DWORD)(offset >> 32);
        DWORD chunk = n > 0x40000000 ? 0x40000000 : (DWORD)n, done = 0;
        if (!OS(WriteFile)((HANDLE)fd, p, chunk, &done, &o) || done == 0) return -1;
        p += done;
        n -= done;
        offset += done;
    }
    return 0;
}

int kplat_truncate(kplat_fd fd, uint64_t size)
{
    FILE_END_OF_FILE_INFO eof;
    eof.EndOfFile.QuadPart = (LONGLONG)size;
    // Cuts the file to size or extends it to size.
    return OS(SetFileInformationByHandle)((HANDLE)fd, FileEndOfFileInfo, &eof, sizeof eof) ? 0 : -1;
}

int kplat_copy_data(kplat_fd to, kplat_fd from, uint64_t size, void *buf, size_t bufsize)
{
    for (uint64_t at = 0; at < size;) {
        // For size 100000 and bufsize 65536, this reads 65536 bytes at 0, then 34464 bytes at
        // 65536.
        size_t want = size - at < bufsize ? (size_t)(size - at) : bufsize;
        int64_t got = kplat_read_at(from, buf, want, at);
        // Reading 0 bytes before size is reached means the source got shorter.
        if (got <= 0) {
            if (got == 0) SetLastError(ERROR_HANDLE_EOF);  /* the file got shorter */
            return -1;
        }
        if (kplat_write_at(to, buf, (size_t)got, at) != 0) return -1;
        at += (uint64_t)got;
    }
    // The target ends at exactly size, so any longer earlier contents are dropped.
    return kplat_truncate(to, size);
}

int kplat_set_mode(kplat_fd, uint32_t)
{
    // There are no mode bits to set here, so this always succeeds.
    return 0;
}

int kplat_sync_later(kplat_fd fd)
{
    // Nothing is deferred here; the full flush runs at once.
    return kplat_fsync(fd);
}

int kplat_sync_volume(kplat_fd dir)
{
    // Flushes only through the given folder handle, with kplat_fsync_dir's rule for handles that
    // cannot be flushed.
    return kplat_fsync_dir(dir);
}

uint32_t kplat_error_code(void)
{
    // The raw system code, the form kplat_error_text takes.
    return GetLastError();
}

void kplat_error_text(uint32_t code, char *buf, size_t size)
{
    if (size == 0) return;
    wchar_t w[512];
    DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, w,
                             sizeof w / sizeof w[0], nullptr);
    while (n > 0 && (w[n - 1] == L'\r' || w[n - 1] == L'\n' || w[n - 1] == L' ')) n--;
    // System messages end in a line break, trimmed above. n stays below the 512-unit buffer
    // because FormatMessageW counts without the terminator.
    w[n] = 0;
    // Falls back to "error <code>" when the system has no text for the code or the text does not
    // fit.
    if (n == 0 || kplat_utf8_name(buf, (const wchar16 *)w, (int)size) < 0) snprintf(buf, size, "error %lu", (unsigned long)code);
}

uint64_t kplat_unique_number(void)
{
    FILETIME t;
    GetSystemTimeAsFileTime(&t);
    // Time in 100-nanosecond units, with the process id XORed in from bit 40 upward so that two
    // processes reading the same time still differ.
    return (((uint64_t)t.dwHighDateTime << 32) | t.dwLowDateTime) ^ ((uint64_t)GetCurrentProcessId() << 40);
}

uint32_t kplat_process_id(void)
{
    return GetCurrentProcessId();
}
