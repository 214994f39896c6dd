/* Where a symbolic link or junction points: its reparse data, read from the link itself. */
#include "klib/kfile.h"
#include "klib/mem.h"
#include "klib/string.h"
#include "klib/win.h"
#include "kfile/kfile_internal.h"
#include "platform/kplat.h"

#include <windows.h>
#include <winioctl.h>

#define REPARSE_BUFSIZE 16384
#define TAG_SYMLINK 0xA000000Cu
#define TAG_MOUNT_POINT 0xA0000003u

/* Reading another user's link needs the backup privilege; without it the open may still work. */
static void enable_backup_privilege(void)
{
    HANDLE token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES, &token)) return;
    TOKEN_PRIVILEGES tp;
    tp.PrivilegeCount = 1;
    tp.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    if (LookupPrivilegeValueA(nullptr, "SeBackupPrivilege", &tp.Privileges[0].Luid))
        AdjustTokenPrivileges(token, FALSE, &tp, 0, nullptr, nullptr);
    CloseHandle(token);
}

static uint16_t get16(const unsigned char *p) { return (uint16_t)(p[0] | p[1] << 8); }

int win_symlink(const char *path, char *target, int32_t size, int32_t *data_size)
{
    enable_backup_privilege();
    const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT;
    wchar16 w[KFILE_PATHMAX];
    if (kplat_utf16_path(w, path, KFILE_PATHMAX) < 0) return -1;
    HANDLE h = CreateFileW((const wchar_t *)w, GENERIC_READ, 0, nullptr, OPEN_EXISTING, flags, nullptr);
    if (h == INVALID_HANDLE_VALUE) return -1;

    unsigned char *buf = nullptr;
    klm_mem_alloc_warn(&buf, REPARSE_BUFSIZE, "win_symlink", 10);
    DWORD got = 0;
    BOOL ok = DeviceIoControl(h, FSCTL_GET_REPARSE_POINT, nullptr, 0, buf, REPARSE_BUFSIZE, &got, nullptr);
    CloseHandle(h);
    int result = 0;
    if (ok) {
        if (data_size) *data_size = (int32_t)got;
        uint32_t tag = (uint32_t)(buf[0] | buf[1] << 8 | buf[2] << 16 | (uint32_t)buf[3] << 24);
        if (tag == TAG_SYMLINK || tag == TAG_MOUNT_POINT) result = 1;
        if (result && target && size > 0 && got >= 16) {
            /* The path buffer follows the header, and for a symbolic link also its flags field;
             * the tag says which, whatever the name offsets are. */
            size_t pathbuf = tag == TAG_SYMLINK ? 20 : 16;
            size_t off = pathbuf + get16(buf + 8), len = get16(buf + 10) / 2;
            if (off + len * 2 > got) len = off < got ? (got - off) / 2 : 0;
            wchar16 name16[REPARSE_BUFSIZE / 2 + 1];
            size_t n = 0;
            for (; n < len; n++) {
                name16[n] = get16(buf + off + 2 * n);
                if (!name16[n]) break;
            }
            name16[n] = 0;
            /* UTF-8, not the low bytes of the units: those would name another file. */
            char name[KFILE_PATHMAX * 2];
            utf16_to_utf8(name, name16, (int)sizeof name);
            char *rest = name;
            for (char *p = name; p[0] && p[1] && p[2] && p[3]; p++)
                if (p[0] == '\\' && p[1] == '?' && p[2] == '?' && p[3] == '\\') {
                    rest = p + 4;
                    break;
                }
            char full[KFILE_PATHMAX];
            full[0] = 0;
            if ((rest[0] && rest[1] == ':' && rest[2] == '\\') || rest[0] == '\\') {
                kfile_path_copy(full, rest);
            } else if (kfile_path_copy(full, path)) {
                /* Relative: beside the link. */
                kfile_make_absolute(full);
                kfile_basepath(full, nullptr);
                kfile_fullname(full, nullptr, rest);
            }
            /* A target that does not fit is not cut: it would name another file. */
            target[0] = 0;
            if (strlen(full) < (size_t)size) strcpy(target, full);
        }
    }
    klm_mem_free(&buf, "win_symlink");
    return result;
}
