/* The command's platform steps on Windows that the library's platform layer does not offer:
 * wide arguments, files that nobody may write while they are compared, positioned
 * reads and writes, and the folders above a folder. */
#include "twinlift_internal.h"

#include "klib/win.h"
#include "platform/kplat.h"

#include <windows.h>
#include <shellapi.h>

#include <stdio.h>
#include <string.h>
#include <wchar.h>

static DWORD lasterr;

void tl_note_error(void)
{
    lasterr = GetLastError();
}

const char *tl_error(void)
{
    SetLastError(lasterr);
    return win_lasterror();
}

static bool fail(void)
{
    lasterr = GetLastError();
    return false;
}

static std::string narrow(const wchar_t *text)
{
    int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1) return "";
    std::string s((size_t)n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, &s[0], n, nullptr, nullptr);
    s.resize((size_t)n - 1);
    return s;
}

std::vector<std::string> tl_arguments(int argc, char **argv)
{
    int n = 0;
    wchar_t **args = CommandLineToArgvW(GetCommandLineW(), &n);
    if (!args) return std::vector<std::string>(argv, argv + argc);
    std::vector<std::string> out;
    for (int i = 0; i < n; i++) out.push_back(narrow(args[i]));
    LocalFree(args);
    return out;
}

static const DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
static const DWORD DIR_ACCESS = FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE;

/* A folder by path, a link to a folder followed. */
static int open_folder(const wchar_t *w, TLHANDLE *dir, TLSTAT *st)
{
    HANDLE h = CreateFileW(w, DIR_ACCESS, SHARE_ALL, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        DWORD e = GetLastError();
        lasterr = e;
        return e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND ? 0 : -1;
    }
    if (!tl_stat((TLHANDLE)h, st) || st->kind != TL_DIR) {
        lasterr = ERROR_DIRECTORY;
        CloseHandle(h);
        return -1;
    }
    *dir = (TLHANDLE)h;
    return 1;
}

int tl_dir_open(const char *path, TLHANDLE *dir, TLSTAT *st)
{
    wchar_t w[KFILE_PATHMAX];
    if (kplat_utf16_path((wchar16 *)w, path, KFILE_PATHMAX) < 0) {
        lasterr = ERROR_INVALID_NAME;
        return -1;
    }
    return open_folder(w, dir, st);
}

TLHANDLE tl_dup(TLHANDLE h)
{
    HANDLE out;
    if (!DuplicateHandle(GetCurrentProcess(), (HANDLE)h, GetCurrentProcess(), &out, 0, FALSE, DUPLICATE_SAME_ACCESS))
        return fail() ? 0 : TL_NONE;
    return (TLHANDLE)out;
}

void tl_deny_writes(TLHANDLE *f)
{
    /* The same file again, shared for reading and deleting only: from now on nobody writes to it
     * until it is closed (and an open writer makes this fail, leaving the change-time check). */
    HANDLE h = ReOpenFile((HANDLE)*f, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, FILE_FLAG_SEQUENTIAL_SCAN);
    if (h == INVALID_HANDLE_VALUE) return;
    CloseHandle((HANDLE)*f);
    *f = (TLHANDLE)h;
}

bool tl_set_mode(TLHANDLE, uint32_t)
{
    return true;
}

int64_t tl_read_at(TLHANDLE f, void *buf, size_t n, uint64_t offset)
{
    OVERLAPPED o = {};
    o.Offset = (DWORD)offset;
    o.OffsetHigh = (DWORD)(offset >> 32);
    DWORD got = 0;
    if (n > 0x40000000) n = 0x40000000;
    if (!ReadFile((HANDLE)f, buf, (DWORD)n, &got, &o)) {
        if (GetLastError() == ERROR_HANDLE_EOF) return 0;
        fail();
        return -1;
    }
    return got;
}

bool tl_write_at(TLHANDLE f, const void *buf, size_t n, uint64_t offset)
{
    const char *p = (const char *)buf;
    while (n > 0) {
        OVERLAPPED o = {};
        o.Offset = (DWORD)offset;
        o.OffsetHigh = (DWORD)(offset >> 32);
        DWORD chunk = n > 0x40000000 ? 0x40000000 : (DWORD)n, done = 0;
        if (!WriteFile((HANDLE)f, p, chunk, &done, &o) || done == 0) return fail();
        p += done;
        n -= done;
        offset += done;
    }
    return true;
}

bool tl_copy(TLHANDLE to, TLHANDLE from, uint64_t size, std::vector<char> *buf)
{
    for (uint64_t at = 0; at < size;) {
        size_t want = (size_t)(size - at < buf->size() ? size - at : buf->size());
        int64_t got = tl_read_at(from, buf->data(), want, at);
        if (got <= 0) {
            if (got == 0) lasterr = ERROR_HANDLE_EOF;
            return false;
        }
        if (!tl_write_at(to, buf->data(), (size_t)got, at)) return false;
        at += (uint64_t)got;
    }
    return true;
}

bool tl_truncate(TLHANDLE f, uint64_t size)
{
    FILE_END_OF_FILE_INFO eof;
    eof.EndOfFile.QuadPart = (LONGLONG)size;
    return SetFileInformationByHandle((HANDLE)f, FileEndOfFileInfo, &eof, sizeof eof) || fail();
}

bool tl_sync_file(TLHANDLE f)
{
    return kplat_fsync(f) == 0 || fail();
}

bool tl_sync_volume(TLHANDLE h)
{
    /* The renames' folder entries; the file system journals them itself where it cannot. */
    return kplat_fsync_dir(h) == 0 || fail();
}

int tl_open_rw_at(TLHANDLE dir, const char *name, TLHANDLE *f, TLSTAT *st)
{
    kplat_fd r = kplat_file_open(dir, name);
    if (r == KPLAT_NOFD) {
        lasterr = GetLastError();
        return kplat_error() == KPLAT_E_NOENT ? 0 : -1;
    }
    HANDLE h = ReOpenFile((HANDLE)r, GENERIC_READ | GENERIC_WRITE, SHARE_ALL, 0);
    if (h == INVALID_HANDLE_VALUE) fail();
    kplat_close(r);
    if (h == INVALID_HANDLE_VALUE) return -1;
    if (!tl_stat((TLHANDLE)h, st)) {
        CloseHandle(h);
        return -1;
    }
    *f = (TLHANDLE)h;
    return 1;
}

bool tl_folder_chain(const char *path, std::vector<TLSTAT> *chain)
{
    TLHANDLE dir;
    TLSTAT st;
    if (tl_dir_open(path, &dir, &st) != 1) return false;
    chain->push_back(st);
    std::wstring full(32768, L'\0');
    DWORD n = GetFinalPathNameByHandleW((HANDLE)dir, &full[0], 32768, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    CloseHandle((HANDLE)dir);
    if (n == 0 || n >= 32768) return false;
    full.resize(n);
    /* Upwards by the final path: each folder that holds this one, by its identity. */
    for (;;) {
        while (!full.empty() && (full.back() == L'\\' || full.back() == L'/')) full.pop_back();
        size_t cut = full.find_last_of(L"\\/");
        if (cut == std::wstring::npos) return true;
        full.resize(cut + 1);
        TLHANDLE up;
        TLSTAT ust;
        if (open_folder(full.c_str(), &up, &ust) != 1) return true;
        CloseHandle((HANDLE)up);
        if (tl_same_id(ust, chain->back())) return true;
        chain->push_back(ust);
    }
}

uint64_t tl_run_nonce(void)
{
    FILETIME t;
    GetSystemTimeAsFileTime(&t);
    return (((uint64_t)t.dwHighDateTime << 32) | t.dwLowDateTime) ^ ((uint64_t)GetCurrentProcessId() << 40);
}
