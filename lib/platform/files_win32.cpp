/* What the file module needs of the system on Windows: file times, reparse data, listing status,
 * volumes, the working folder, the environment and the temporary folder. Every name goes through
 * the one UTF-8 -> UTF-16 conversion and every object is opened through the layer's opener. */
#include "platform/kplat.h"
#include "platform/syscall.h"

#include <windows.h>
#include <winioctl.h>

#include <string.h>

static_assert(sizeof(wchar_t) == sizeof(wchar16), "wide calls take UTF-16 units");

/* This file's system calls (platform/syscall.h); the names are shared with the other files'. */
#define IO_FAILS(value) (SetLastError(ERROR_IO_DEVICE), value)
#define FILES_CALLS(X)                                                                                         \
    X(CloseHandle, CloseHandle, WINBOOL, (HANDLE h), (h), (CloseHandle(h), IO_FAILS(FALSE)))                   \
    X(DeleteFileW, DeleteFileW, WINBOOL, (LPCWSTR n), (n), IO_FAILS(FALSE))                                    \
    X(SetFileTime, SetFileTime, WINBOOL, (HANDLE h, const FILETIME *c, const FILETIME *a, const FILETIME *w),  \
      (h, c, a, w), IO_FAILS(FALSE))                                                                           \
    X(GetFileTime, GetFileTime, WINBOOL, (HANDLE h, LPFILETIME c, LPFILETIME a, LPFILETIME w), (h, c, a, w),   \
      IO_FAILS(FALSE))                                                                                         \
    X(DeviceIoControl, DeviceIoControl, WINBOOL, (HANDLE h, DWORD c, LPVOID i, DWORD in, LPVOID o, DWORD on,   \
      LPDWORD got, LPOVERLAPPED ov), (h, c, i, in, o, on, got, ov), IO_FAILS(FALSE))                           \
    X(GetVolumeInformationW, GetVolumeInformationW, WINBOOL, (LPCWSTR r, LPWSTR l, DWORD ln, LPDWORD s,        \
      LPDWORD m, LPDWORD f, LPWSTR fs, DWORD fsn), (r, l, ln, s, m, f, fs, fsn), IO_FAILS(FALSE))              \
    X(GetDiskFreeSpaceW, GetDiskFreeSpaceW, WINBOOL, (LPCWSTR r, LPDWORD s, LPDWORD b, LPDWORD f, LPDWORD t),  \
      (r, s, b, f, t), IO_FAILS(FALSE))                                                                        \
    X(GetCurrentDirectoryW, GetCurrentDirectoryW, DWORD, (DWORD n, LPWSTR b), (n, b), IO_FAILS((DWORD)0))      \
    X(SetCurrentDirectoryW, SetCurrentDirectoryW, WINBOOL, (LPCWSTR p), (p), IO_FAILS(FALSE))                  \
    X(GetTempPathW, GetTempPathW, DWORD, (DWORD n, LPWSTR b), (n, b), IO_FAILS((DWORD)0))
KPLAT__SYSCALLS(kplat__sys_files, FILES_CALLS)
#define OS(name) SYS(kplat__sys_files, name)

static_assert(sizeof(uint64_t) == sizeof(FILETIME), "a file time is one number");

static const DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

static FILETIME ft_of(uint64_t v)
{
    FILETIME f;
    f.dwLowDateTime = (DWORD)v;
    f.dwHighDateTime = (DWORD)(v >> 32);
    return f;
}

static uint64_t ft_value(FILETIME f)
{
    return ((uint64_t)f.dwHighDateTime << 32) | f.dwLowDateTime;
}

/* ---- File times ---- */

int kplat_set_times(kplat_fd fd, const uint64_t *access, const uint64_t *creation, const uint64_t *write)
{
    FILETIME a = ft_of(access ? *access : 0), c = ft_of(creation ? *creation : 0), w = ft_of(write ? *write : 0);
    return OS(SetFileTime)((HANDLE)fd, creation ? &c : nullptr, access ? &a : nullptr, write ? &w : nullptr) ? 0 : -1;
}

int kplat_times(const char *path, int follow, uint64_t *access, uint64_t *creation, uint64_t *write)
{
    DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    HANDLE h = (HANDLE)kplat__open_object(KPLAT_CWD, path, FILE_READ_ATTRIBUTES, SHARE_ALL, OPEN_EXISTING, flags, 0);
    if (h == INVALID_HANDLE_VALUE) return -1;
    FILETIME a, c, w;
    int ok = OS(GetFileTime)(h, &c, &a, &w) != 0;
    DWORD e = GetLastError();
    OS(CloseHandle)(h);
    SetLastError(e);
    if (!ok) return -1;
    if (access) *access = ft_value(a);
    if (creation) *creation = ft_value(c);
    if (write) *write = ft_value(w);
    return 0;
}

int kplat_status(const char *path, KPLAT_STAT *st)
{
    if (path[0] && path[1] == ':' && !path[2]) {
        const char root[4] = {path[0], ':', '\\', 0};
        return kplat_stat(root, 0, st);
    }
    return kplat_stat(path, 0, st);
}

/* ---- Calendar ---- */

static_assert(sizeof(KPLAT_SYSTIME) == sizeof(SYSTEMTIME), "KPLAT_SYSTIME stands for SYSTEMTIME");

int kplat_ft_to_systime(uint64_t v, KPLAT_SYSTIME *st)
{
    FILETIME f = ft_of(v);
    return FileTimeToSystemTime(&f, (SYSTEMTIME *)st) ? 0 : -1;
}

int kplat_ft_from_systime(const KPLAT_SYSTIME *st, uint64_t *ft)
{
    FILETIME f;
    if (!SystemTimeToFileTime((const SYSTEMTIME *)st, &f)) return -1;
    *ft = ft_value(f);
    return 0;
}

int64_t kplat_local_bias(int64_t at)
{
    /* The zone's rules for that moment: UTC broken down, turned local, and back to a number. */
    FILETIME u = ft_of(kplat_filetime_from_unix(at, 0)), l;
    SYSTEMTIME su, sl;
    if (!FileTimeToSystemTime(&u, &su) || !SystemTimeToTzSpecificLocalTime(nullptr, &su, &sl) ||
        !SystemTimeToFileTime(&sl, &l))
        return 0;
    return (int64_t)(ft_value(l) - ft_value(u));
}

/* ---- Reparse data ---- */

/* Reading another user's link needs the backup privilege. It is enabled only for the one open and
 * then put back as it was, so the process does not go on with a privilege nobody asked it to
 * hold. Returns the token (null when the privilege could not be touched; the open may still
 * work) with what has to be restored in *previous. */
static HANDLE enable_backup_privilege(TOKEN_PRIVILEGES *previous)
{
    HANDLE token;
    previous->PrivilegeCount = 0;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) return nullptr;
    TOKEN_PRIVILEGES tp;
    tp.PrivilegeCount = 1;
    tp.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    DWORD len = 0;
    if (!LookupPrivilegeValueW(nullptr, L"SeBackupPrivilege", &tp.Privileges[0].Luid) ||
        !AdjustTokenPrivileges(token, FALSE, &tp, sizeof *previous, previous, &len)) {
        previous->PrivilegeCount = 0;
    }
    return token;
}

static void restore_privilege(HANDLE token, TOKEN_PRIVILEGES *previous)
{
    if (!token) return;
    /* Only what the enabling changed is listed; an unchanged privilege gives an empty list. */
    if (previous->PrivilegeCount > 0) AdjustTokenPrivileges(token, FALSE, previous, 0, nullptr, nullptr);
    OS(CloseHandle)(token);
}

int64_t kplat_link_data(const char *path, void *buf, size_t size)
{
    TOKEN_PRIVILEGES previous;
    HANDLE token = enable_backup_privilege(&previous);
    HANDLE h = (HANDLE)kplat__open_object(KPLAT_CWD, path, GENERIC_READ, 0, OPEN_EXISTING,
                                          FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, 0);
    DWORD err = GetLastError();
    restore_privilege(token, &previous);
    if (h == INVALID_HANDLE_VALUE) {
        SetLastError(err);
        return -1;
    }
    DWORD got = 0;
    BOOL ok = OS(DeviceIoControl)(h, FSCTL_GET_REPARSE_POINT, nullptr, 0, buf, (DWORD)size, &got, nullptr);
    OS(CloseHandle)(h);
    if (!ok) {
        SetLastError(ERROR_BAD_FILE_TYPE);   /* no reparse point, or one whose data cannot be read */
        return -1;
    }
    return got;
}

/* ---- Listings with status ---- */

static uint32_t kind_of(DWORD attributes)
{
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return KPLAT_LINK;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return KPLAT_DIR;
    if (attributes & FILE_ATTRIBUTE_DEVICE) return KPLAT_OTHER;
    return KPLAT_FILE;
}

int kplat_list_stat(KPLAT_LIST *list, const KPLAT_ENTRY *, KPLAT_STAT *st)
{
    /* The listing's record carries it all: no open per entry. */
    const FILE_ID_BOTH_DIR_INFO *d = (const FILE_ID_BOTH_DIR_INFO *)kplat__list_record(list);
    if (!d) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return -1;
    }
    DWORD a = d->FileAttributes;
    st->volume = 0;
    st->mount = 0;
    st->index = (uint64_t)d->FileId.QuadPart;
    st->kind = kind_of(a);
    st->size = st->kind == KPLAT_DIR ? 0 : (uint64_t)d->EndOfFile.QuadPart;
    st->write_time = (uint64_t)d->LastWriteTime.QuadPart;
    st->change_time = (uint64_t)d->ChangeTime.QuadPart;
    st->dir_link = st->kind == KPLAT_LINK && (a & FILE_ATTRIBUTE_DIRECTORY);
    st->readonly = (a & FILE_ATTRIBUTE_READONLY) != 0;
    st->mode = a;
    st->links = 0;
    return 0;
}

int kplat_dir_dots(kplat_fd dir, KPLAT_STAT *dot, KPLAT_STAT *dotdot)
{
    /* A root lists neither; the folder above is found by the folder's path. */
    if (kplat_fstat(dir, dot) != 0) return -1;
    kplat_fd up = kplat_dir_parent(dir);
    if (up == KPLAT_NOFD) return -1;
    int r = kplat_fstat(up, dotdot);
    kplat_close(up);
    return r;
}

uint32_t kplat_attributes(const KPLAT_STAT *st, const char *)
{
    return st->mode;
}

/* ---- Volumes ---- */

/* The root to ask: "X:\" for a drive letter or "X:..." argument, otherwise the argument itself
 * (at most 254 characters, a network root such as \\server\share included) with a backslash
 * added. 0 when the argument is too long or not valid text. */
static int volume_root(wchar_t *root, const char *arg)
{
    size_t n = strlen(arg);
    if ((n >= 2 && arg[1] == ':') || n == 1) {
        root[0] = (wchar_t)(unsigned char)arg[0];
        root[1] = L':';
        root[2] = L'\\';
        root[3] = 0;
        return 1;
    }
    if (n > 254) return 0;
    int units = kplat_utf16_path((wchar16 *)root, arg, KFILE_PATHMAX - 1);
    if (units < 0) return 0;
    if (units == 0 || root[units - 1] != L'\\') {
        root[units] = L'\\';
        root[units + 1] = 0;
    }
    return 1;
}

int kplat_volume_info(const char *volume, KPLAT_VOLUME *v)
{
    wchar_t root[KFILE_PATHMAX + 1], wlabel[200], wfs[100];
    DWORD serial = 0, maxlen = 0, flags = 0;
    if (!volume_root(root, volume)) {
        SetLastError(ERROR_INVALID_NAME);
        return -1;
    }
    if (!OS(GetVolumeInformationW)(root, wlabel, 200, &serial, &maxlen, &flags, wfs, 100)) return -1;
    if (kplat_utf8_name(v->label, (const wchar16 *)wlabel, (int)sizeof v->label) < 0) v->label[0] = 0;
    if (kplat_utf8_name(v->fsname, (const wchar16 *)wfs, (int)sizeof v->fsname) < 0) v->fsname[0] = 0;
    v->serial = serial;
    v->maxname = maxlen;
    return 0;
}

int kplat_volume_space(const char *volume, uint64_t *free_bytes, uint64_t *total_bytes)
{
    wchar_t root[KFILE_PATHMAX + 1];
    DWORD spc = 0, bps = 0, freec = 0, totalc = 0;
    if (!volume_root(root, volume)) {
        SetLastError(ERROR_INVALID_NAME);
        return -1;
    }
    if (!OS(GetDiskFreeSpaceW)(root, &spc, &bps, &freec, &totalc)) return -1;
    *free_bytes = (uint64_t)freec * spc * bps;
    *total_bytes = (uint64_t)totalc * spc * bps;
    return 0;
}

/* Each drive's answer, kept for the life of the process; a drive whose question failed is asked
 * again next time. 0 not asked yet; else the answer + 2. */
static signed char ntfs_answer[26];

int kplat_volume_is_ntfs(const char *path)
{
    wchar_t drive = 0;
    if (path && path[0] && path[1] == ':') {
        drive = (wchar_t)(unsigned char)path[0];
    } else {
        wchar_t wd[MAX_PATH + 1];
        DWORD n = OS(GetCurrentDirectoryW)(MAX_PATH + 1, wd);
        if (n > 0 && n <= MAX_PATH) drive = wd[0];
    }
    int slot = (drive >= L'a' && drive <= L'z') ? drive - L'a' : (drive >= L'A' && drive <= L'Z') ? drive - L'A' : -1;
    if (slot >= 0 && ntfs_answer[slot]) return ntfs_answer[slot] - 2;
    const wchar_t root[4] = {drive, L':', L'\\', 0};
    wchar_t label[64], fsname[64];
    if (!OS(GetVolumeInformationW)(root, label, 64, nullptr, nullptr, nullptr, fsname, 64)) return -1;
    int answer = _wcsicmp(fsname, L"ntfs") == 0;
    if (slot >= 0) ntfs_answer[slot] = (signed char)(answer + 2);
    return answer;
}

/* ---- The working folder, the environment, the temporary folder ---- */

int kplat_getcwd(char *buf, size_t size)
{
    wchar_t w[2048];
    DWORD n = OS(GetCurrentDirectoryW)(2048, w);
    if (n == 0 || n >= 2048) return -1;
    return kplat_utf8_name(buf, (const wchar16 *)w, size > 0x7fffffff ? 0x7fffffff : (int)size) < 0 ? -1 : 0;
}

int kplat_chdir(const char *path)
{
    wchar_t w[KPLAT_WPATHMAX];
    if (kplat_utf16_path((wchar16 *)w, path, KPLAT_WPATHMAX) < 0) {
        SetLastError(ERROR_INVALID_NAME);
        return -1;
    }
    return OS(SetCurrentDirectoryW)(w) ? 0 : -1;
}

int kplat_getenv(const char *name, char *buf, size_t size)
{
    wchar_t wname[KFILE_PATHMAX], value[1024];
    if (kplat_utf16_text((wchar16 *)wname, name, KFILE_PATHMAX) < 0) return -1;
    DWORD n = GetEnvironmentVariableW(wname, value, 1024);
    /* n >= 1024 is the size a longer value needs: nothing was copied, so there is no value to give */
    if (n == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return -1;
    if (n >= 1024) return -1;
    value[n] = 0;
    return kplat_utf8_name(buf, (const wchar16 *)value, size > 0x7fffffff ? 0x7fffffff : (int)size);
}

const char *kplat_null_device(void)
{
    return "nul";
}

int kplat_temp_dir(char *out, int env_only)
{
    if (env_only) {
        int n = kplat_getenv("TEMP", out, KFILE_PATHMAX);
        if (n <= 0) n = kplat_getenv("TMP", out, KFILE_PATHMAX);
        if (n <= 0) strcpy(out, ".");
        return 0;
    }
    wchar_t w[MAX_PATH + 1];
    DWORD n = OS(GetTempPathW)(MAX_PATH + 1, w);
    out[0] = 0;
    if (n == 0 || n > MAX_PATH) return -1;
    return kplat_utf8_name(out, (const wchar16 *)w, KFILE_PATHMAX) < 0 ? (out[0] = 0, -1) : 0;
}
