/* Folder upkeep on Windows: the primitives behind upkeep.cpp and the UTF-8 file calls. A pure
 * ASCII path goes to the narrow call as it is; any other path is converted for the wide call,
 * so names outside ASCII reach their files (folder removal and attribute changes included). */
#include "klib/kfile.h"
#include "klib/mem.h"
#include "klib/string.h"
#include "kfile/kfile_internal.h"
#include "win/access_internal.h"

#include <direct.h>
#include <errno.h>
#include <io.h>
#include <stdio.h>
#include <windows.h>

static int fits(const char *path) { return strlen(path) < KFILE_PATHMAX; }

int kfile_os_mkdir(const char *path)
{
    if (!fits(path)) return -1;
    if (utf8_is_ascii(path)) {
        if (CreateDirectoryA(path, nullptr)) return 0;
        return GetLastError() == ERROR_ALREADY_EXISTS ? 1 : -1;
    }
    wchar16 *w = kfile_wide_alloc(path);
    int r = _wmkdir((const wchar_t *)w);
    int e = errno;
    klm_mem_free(&w, "kfile_makedir");
    return r == 0 ? 0 : e == EEXIST ? 1 : -1;
}

int kfile_os_rmdir(const char *path)
{
    if (!fits(path)) return -1;
    if (utf8_is_ascii(path)) return _rmdir(path) == 0 ? 0 : -1;
    wchar16 *w = kfile_wide_alloc(path);
    int r = _wrmdir((const wchar_t *)w);
    klm_mem_free(&w, "kfile_remove_dir");
    return r == 0 ? 0 : -1;
}

void kfile_os_dir_attributes_reset(const char *path)
{
    if (!fits(path)) return;
    if (utf8_is_ascii(path)) {
        SetFileAttributesA(path, FILE_ATTRIBUTE_DIRECTORY);
        return;
    }
    wchar16 *w = kfile_wide_alloc(path);
    SetFileAttributesW((const wchar_t *)w, FILE_ATTRIBUTE_DIRECTORY);
    klm_mem_free(&w, "kfile_remove_dir");
}

int kfile_os_is_link(const char *path)
{
    DWORD a = kfile_os_attributes(path);
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT);
}

/* Removes a file, or a link as a link: a link to a folder is itself a folder entry and goes with
 * RemoveDirectory, which removes the link and never what it points to. */
static int remove_once(const char *path, DWORD attributes)
{
    BOOL dirlink = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
    BOOL ok;
    if (utf8_is_ascii(path)) {
        ok = dirlink ? RemoveDirectoryA(path) : DeleteFileA(path);
    } else {
        wchar16 *w = kfile_wide_alloc(path);
        ok = dirlink ? RemoveDirectoryW((const wchar_t *)w) : DeleteFileW((const wchar_t *)w);
        klm_mem_free(&w, "kfile_remove_dir");
    }
    return ok ? 0 : -1;
}

/* Reads and, with a non-zero `set`, writes the attribute word of the object itself (a link is
 * opened as a link). Returns the previous word, or INVALID_FILE_ATTRIBUTES. */
static DWORD object_attributes(const char *path, DWORD set)
{
    wchar16 *w = kfile_wide_alloc(path);
    HANDLE h = CreateFileW((const wchar_t *)w, FILE_READ_ATTRIBUTES | (set ? FILE_WRITE_ATTRIBUTES : 0),
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    klm_mem_free(&w, "kfile_remove_dir");
    if (h == INVALID_HANDLE_VALUE) return INVALID_FILE_ATTRIBUTES;
    BY_HANDLE_FILE_INFORMATION info;
    DWORD old = GetFileInformationByHandle(h, &info) ? info.dwFileAttributes : INVALID_FILE_ATTRIBUTES;
    if (set && old != INVALID_FILE_ATTRIBUTES) {
        FILE_BASIC_INFO basic = {};   /* zero times: left as they are */
        basic.FileAttributes = set;
        SetFileInformationByHandle(h, FileBasicInfo, &basic, sizeof basic);
    }
    CloseHandle(h);
    return old;
}

/* The bits a program may set; the others (folder, link, compression...) are the system's. */
#define SETTABLE (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | \
                  FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED | \
                  FILE_ATTRIBUTE_OFFLINE | FILE_ATTRIBUTE_TEMPORARY)

int kfile_os_remove_entry(const char *path)
{
    if (!fits(path)) return -1;
    DWORD attributes = kfile_os_attributes(path);
    if (remove_once(path, attributes) == 0) return 0;
    if (GetLastError() != ERROR_ACCESS_DENIED) return -1;

    /* Retry once: take over the access list and clear read-only, hidden and system, both on the
     * object itself. When that does not help either, both are put back, so a failed removal
     * leaves the object as it was. */
    void *saved = win_grant_full_file_access_saving(path);
    DWORD old = object_attributes(path, 0);
    int cleared = 0;
    if (old != INVALID_FILE_ATTRIBUTES && (old & 0x07)) {
        object_attributes(path, ((old & SETTABLE) & ~0x07u) | FILE_ATTRIBUTE_NORMAL);
        cleared = 1;
    }
    if (remove_once(path, attributes) == 0) {
        win_forget_file_access(saved);
        return 0;
    }
    if (cleared) object_attributes(path, (old & SETTABLE) ? (old & SETTABLE) : FILE_ATTRIBUTE_NORMAL);
    win_restore_file_access(path, saved);
    return -1;
}

int kfile_remove_utf8(const char *path)
{
    if (!fits(path)) return -1;
    if (utf8_is_ascii(path)) return remove(path);
    wchar16 *w = kfile_wide_alloc(path);
    int r = _wremove((const wchar_t *)w);
    klm_mem_free(&w, "kfile_remove_utf8");
    return r;
}

int kfile_rename_utf8(const char *oldpath, const char *newpath)
{
    if (!fits(oldpath) || !fits(newpath)) return -1;
    if (utf8_is_ascii(oldpath) && utf8_is_ascii(newpath)) return rename(oldpath, newpath);
    wchar16 *o = kfile_wide_alloc(oldpath), *n = kfile_wide_alloc(newpath);
    int r = _wrename((const wchar_t *)o, (const wchar_t *)n);
    klm_mem_free(&o, "kfile_rename_utf8");
    klm_mem_free(&n, "kfile_rename_utf8");
    return r;
}

FILE *kfile_fopen_utf8(const char *path, const char *mode)
{
    if (!fits(path)) return nullptr;
    if (utf8_is_ascii(path)) return fopen(path, mode);
    wchar16 *w = kfile_wide_alloc(path), wmode[32];
    utf8_to_utf16(wmode, mode, 32);
    FILE *f = _wfopen((const wchar_t *)w, (const wchar_t *)wmode);
    klm_mem_free(&w, "kfile_fopen_utf8");
    return f;
}

int kfile_os_same_file(FILE *open, const char *path)
{
    BY_HANDLE_FILE_INFORMATION a, b;
    HANDLE hs = (HANDLE)_get_osfhandle(_fileno(open));
    if (hs == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(hs, &a) || !fits(path)) return 0;
    wchar16 *w = kfile_wide_alloc(path);
    if (!w) return 0;
    HANDLE h = CreateFileW((const wchar_t *)w, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    klm_mem_free(&w, "kfile_os_same_file");
    if (h == INVALID_HANDLE_VALUE) return 0;
    int ok = GetFileInformationByHandle(h, &b);
    CloseHandle(h);
    return ok && a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
           a.nFileIndexLow == b.nFileIndexLow;
}
