/* Where a symbolic link or junction points: its reparse data, read from the link itself. */
#include "klib/kfile.h"
#include "klib/mem.h"
#include "kfile/kfile_internal.h"
#include "platform/kplat.h"
#include "kfile/reparse_internal.h"

#include <windows.h>
#include <winioctl.h>

#define REPARSE_BUFSIZE 16384

/* Reading another user's link needs the backup privilege. It is enabled only for the one open and
 * then put back as it was, so the process does not go on with a privilege nobody asked it to
 * hold. Returns the token (null when the privilege could not be touched; the open may still
 * work) with what has to be restored in *previous. */
static HANDLE enable_backup_privilege(TOKEN_PRIVILEGES *previous)
{
    HANDLE token;
    previous->PrivilegeCount = 0;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token))
        return nullptr;
    TOKEN_PRIVILEGES tp;
    tp.PrivilegeCount = 1;
    tp.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    DWORD len = 0;
    if (!LookupPrivilegeValueA(nullptr, "SeBackupPrivilege", &tp.Privileges[0].Luid) ||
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
    CloseHandle(token);
}

static HANDLE open_link(const char *path)
{
    const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT;
    wchar_t w[KPLAT_WPATHMAX];
    if (kplat_utf16_path((wchar16 *)w, path, KPLAT_WPATHMAX) < 0) return INVALID_HANDLE_VALUE;
    TOKEN_PRIVILEGES previous;
    HANDLE token = enable_backup_privilege(&previous);
    HANDLE h = CreateFileW(w, GENERIC_READ, 0, nullptr, OPEN_EXISTING, flags, nullptr);
    DWORD err = GetLastError();
    restore_privilege(token, &previous);
    SetLastError(err);
    return h;
}

int win_symlink(const char *path, char *target, int32_t size, int32_t *data_size)
{
    HANDLE h = open_link(path);
    if (h == INVALID_HANDLE_VALUE) return -1;

    unsigned char *buf = nullptr;
    klm_mem_alloc_warn(&buf, REPARSE_BUFSIZE, "win_symlink", 10);
    DWORD got = 0;
    BOOL ok = DeviceIoControl(h, FSCTL_GET_REPARSE_POINT, nullptr, 0, buf, REPARSE_BUFSIZE, &got, nullptr);
    CloseHandle(h);
    int result = 0;
    if (ok) {
        if (data_size) *data_size = (int32_t)got;
        if (!target || size <= 0) {
            result = win_reparse_target(buf, got, nullptr, 0);
        } else {
            char *name = nullptr;   /* the longest name the data can hold, as UTF-8 */
            const size_t namesize = REPARSE_BUFSIZE / 2 * 3 + 1;
            klm_mem_alloc_warn(&name, namesize, "win_symlink", 10);
            result = win_reparse_target(buf, got, name, namesize);
            char full[KFILE_PATHMAX];
            full[0] = 0;
            if (!result || !name[0]) {
                /* not a readable link, or a name too long for any path of ours */
            } else if ((name[0] && name[1] == ':' && name[2] == '\\') || name[0] == '\\') {
                kfile_path_copy(full, name);
            } else if (kfile_path_copy(full, path)) {
                /* Relative: beside the link. */
                kfile_make_absolute(full);
                kfile_basepath(full, nullptr);
                kfile_fullname(full, nullptr, name);
            }
            /* A target that does not fit is not cut: it would name another file. */
            target[0] = 0;
            if (strlen(full) < (size_t)size) strcpy(target, full);
            klm_mem_free(&name, "win_symlink");
        }
    }
    klm_mem_free(&buf, "win_symlink");
    return result;
}
