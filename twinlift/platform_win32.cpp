/* The command's console and arguments on Windows: UTF-16 to a console, and the wide command line
 * as UTF-8. */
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
