/* The command's arguments on Windows: the wide command line as UTF-8. */
#include "twinlift_internal.h"

#include <windows.h>
#include <shellapi.h>

#include <stdio.h>
#include <string.h>
#include <wchar.h>

static std::string narrow(const wchar_t *text)
{
    // With a length of -1 the conversion counts the terminating null, so n is one more than the
    // text's bytes; 1 or less means empty text or a failed conversion.
    int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1) return "";
    std::string s((size_t)n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, &s[0], n, nullptr, nullptr);
    // Drops the null the second conversion wrote at the end.
    s.resize((size_t)n - 1);
    return s;
}

std::vector<std::string> tl_arguments(int argc, char **argv)
{
    int n = 0;
    wchar_t **args = CommandLineToArgvW(GetCommandLineW(), &n);
    // When the wide command line cannot be split, the narrow arguments are used as they come.
    if (!args) return std::vector<std::string>(argv, argv + argc);
    std::vector<std::string> out;
    for (int i = 0; i < n; i++) out.push_back(narrow(args[i]));
    LocalFree(args);
    return out;
}
