/* The command's platform layer on Windows. */
#include "twinlift_internal.h"

#include <windows.h>
#include <shellapi.h>

#include <stdio.h>
#include <string.h>
#include <wchar.h>

static std::wstring wide(const char *text, size_t len)
{
    if (len == 0) return L"";
    int n = MultiByteToWideChar(CP_UTF8, 0, text, (int)len, nullptr, 0);
    std::wstring w((size_t)n, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text, (int)len, &w[0], n);
    return w;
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

void tl_write(const char *text, size_t len)
{
    /* The C library would pass UTF-8 bytes to the console in the ANSI code page: a console gets
     * the text as UTF-16. Anything else (a pipe, a file) gets the bytes unchanged. */
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode;
    if (out != INVALID_HANDLE_VALUE && out != nullptr && GetConsoleMode(out, &mode)) {
        fflush(stdout);
        std::wstring w = wide(text, len);
        DWORD done;
        if (w.empty() || WriteConsoleW(out, w.data(), (DWORD)w.size(), &done, nullptr)) return;
    }
    fwrite(text, 1, len, stdout);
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

static std::wstring wide_path(const char *path)
{
    return wide(path, strlen(path));
}

int tl_open_regular(const char *path, TLFILE *f)
{
    /* Opening a link's target or a device is refused: the handle must be a plain disk file. */
    HANDLE h = CreateFileW(wide_path(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE) return 0;
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
        CloseHandle(h);
        return 0;
    }
    f->handle = (intptr_t)h;
    f->size = ((uint64_t)info.nFileSizeHigh << 32) | info.nFileSizeLow;
    f->volume = info.dwVolumeSerialNumber;
    f->index = ((uint64_t)info.nFileIndexHigh << 32) | info.nFileIndexLow;
    return 1;
}

int64_t tl_read(TLFILE *f, void *buf, size_t n)
{
    DWORD got = 0;
    if (n > 0x40000000) n = 0x40000000;
    if (!ReadFile((HANDLE)f->handle, buf, (DWORD)n, &got, nullptr)) return -1;
    return got;
}

void tl_close(TLFILE *f)
{
    if (f->handle != (intptr_t)INVALID_HANDLE_VALUE && f->handle != 0) CloseHandle((HANDLE)f->handle);
    f->handle = (intptr_t)INVALID_HANDLE_VALUE;
}

int tl_create_new(const char *path)
{
    HANDLE h = CreateFileW(wide_path(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        DWORD e = GetLastError();
        return e == ERROR_FILE_EXISTS || e == ERROR_ALREADY_EXISTS ? 0 : -1;
    }
    return CloseHandle(h) ? 1 : -1;
}

bool tl_canonical_folder(const char *path, std::string *canonical)
{
    HANDLE h = CreateFileW(wide_path(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info;
    bool folder = GetFileInformationByHandle(h, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    wchar_t buf[32768];
    DWORD n = folder ? GetFinalPathNameByHandleW(h, buf, 32768, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS) : 0;
    CloseHandle(h);
    if (n == 0 || n >= 32768) return false;
    *canonical = narrow(buf);
    while (canonical->size() > 1 && (canonical->back() == '\\' || canonical->back() == '/'))
        canonical->pop_back();
    return true;
}

bool tl_path_within(const std::string &inner, const std::string &outer)
{
    std::wstring in = wide(inner.data(), inner.size()), out = wide(outer.data(), outer.size());
    if (in.size() < out.size()) return false;
    if (CompareStringOrdinal(in.data(), (int)out.size(), out.data(), (int)out.size(), TRUE) != CSTR_EQUAL)
        return false;
    if (in.size() == out.size()) return true;
    wchar_t last = out.back(), next = in[out.size()];
    return last == L'\\' || last == L'/' || next == L'\\' || next == L'/';
}
