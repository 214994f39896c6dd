/* The program's arguments on Windows: the wide command line split by the system's rules, as UTF-8
 * (the narrow argv holds them in the code page, which cannot name every file). Kept in a file of
 * its own: only a program that asks links the shell library. */
#include "platform/kplat.h"

#include <windows.h>
#include <shellapi.h>

#include <stdlib.h>

char **kplat_arguments_alloc(int *count)
{
    *count = 0;
    int n = 0;
    wchar_t **args = CommandLineToArgvW(GetCommandLineW(), &n);
    if (!args) return nullptr;
    /* One block: the pointers, then the texts (at most three bytes per unit, and the terminator). */
    size_t bytes = (size_t)(n + 1) * sizeof(char *);
    for (int i = 0; i < n; i++) bytes += wcslen(args[i]) * 3 + 1;
    char **out = (char **)malloc(bytes);
    if (!out) {
        LocalFree(args);
        return nullptr;
    }
    char *text = (char *)(out + n + 1);
    char *end = (char *)out + bytes;
    for (int i = 0; i < n; i++) {
        out[i] = text;
        int len = WideCharToMultiByte(CP_UTF8, 0, args[i], -1, text, (int)(end - text), nullptr, nullptr);
        if (len <= 0) text[0] = 0, len = 1;
        text += len;
    }
    out[n] = nullptr;
    LocalFree(args);
    *count = n;
    return out;
}
