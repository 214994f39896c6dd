/* A small program the process tests start: ksys_child <mode> ...
 *   args A B ...     prints each argument on a line of its own, as it arrived
 *   exit N           ends with status N
 *   sleep MS         sleeps, then ends with 0
 *   both OUT ERR     writes OUT to standard output, then ERR to standard errors
 *   cat              copies standard input to standard output
 *   cwd              prints the working folder
 *   handle N FILE    writes "open" or "closed" to FILE: whether handle (descriptor) N is usable
 *   relaunch FILE    restarts itself from a private copy; the copy writes what it saw to FILE
 *   window TITLE     shows a window with that title, prints "ready" and whether it owns a window,
 *                    and waits (Windows; a display is needed)
 * Arguments are read as UTF-8 on both builds (on Windows from the UTF-16 command line). */
#include "klib/win.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <shellapi.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

static std::vector<std::string> arguments(int argc, char **argv)
{
    std::vector<std::string> args;
#ifdef _WIN32
    (void)argc;
    (void)argv;
    int n = 0;
    wchar_t **w = CommandLineToArgvW(GetCommandLineW(), &n);
    for (int i = 0; i < n; i++) {
        int len = WideCharToMultiByte(CP_UTF8, 0, w[i], -1, nullptr, 0, nullptr, nullptr);
        std::string s(len > 0 ? len - 1 : 0, '\0');
        if (len > 1) WideCharToMultiByte(CP_UTF8, 0, w[i], -1, &s[0], len, nullptr, nullptr);
        args.push_back(s);
    }
    LocalFree(w);
#else
    for (int i = 0; i < argc; i++) args.push_back(argv[i]);
#endif
    return args;
}

static void write_text(const std::string &path, const std::string &text)
{
    FILE *f = nullptr;
#ifdef _WIN32
    std::wstring w(path.size() + 1, L'\0');
    w.resize(MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, &w[0], (int)w.size()) - 1);
    f = _wfopen(w.c_str(), L"wb");
#else
    f = fopen(path.c_str(), "wb");
#endif
    if (!f) return;
    fputs(text.c_str(), f);
    fclose(f);
}

static int handle_open(long long n)
{
#ifdef _WIN32
    DWORD flags;
    return GetHandleInformation((HANDLE)(intptr_t)n, &flags) != 0;
#else
    return fcntl((int)n, F_GETFD) != -1;
#endif
}

#ifdef _WIN32
static int show_window(const std::string &title)
{
    std::wstring w(title.size() + 1, L'\0');
    w.resize(MultiByteToWideChar(CP_UTF8, 0, title.c_str(), -1, &w[0], (int)w.size()) - 1);
    HWND h = CreateWindowExW(0, L"STATIC", w.c_str(), WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                             nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!h) return 3;
    printf("ready %d\n", win_has_own_window());
    fflush(stdout);
    DWORD end = GetTickCount() + 30000;
    while (GetTickCount() < end) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        Sleep(10);
    }
    return 0;
}
#endif

int main(int argc, char **argv)
{
#ifdef _WIN32
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stdin), _O_BINARY);
#endif
    std::vector<std::string> a = arguments(argc, argv);
    /* A relaunched copy: '"<copy>" "<original>" relaunch FILE'. */
    if (a.size() == 4 && a[2] == "relaunch") {
        int again = win_relaunch("", 0);
        char self[KFILE_PATHMAX];
        write_text(a[3], std::to_string(again) + "\n" + a[1] + "\n" + win_full_exe_name(self) + "\n");
        return 0;
    }
    if (a.size() < 2) return 2;
    const std::string &mode = a[1];
    if (mode == "args") {
        for (size_t i = 2; i < a.size(); i++) printf("%s\n", a[i].c_str());
        return 0;
    }
    if (mode == "exit" && a.size() == 3) return atoi(a[2].c_str());
    if (mode == "sleep" && a.size() == 3) {
        win_sleep((uint32_t)atoi(a[2].c_str()));
        return 0;
    }
    if (mode == "both" && a.size() == 4) {
        fputs(a[2].c_str(), stdout);
        fflush(stdout);
        fputs(a[3].c_str(), stderr);
        fflush(stderr);
        return 0;
    }
    if (mode == "cat") {
        int c;
        while ((c = getchar()) != EOF) putchar(c);
        return 0;
    }
    if (mode == "cwd") {
#ifdef _WIN32
        wchar_t w[1024];
        DWORD n = GetCurrentDirectoryW(1024, w);
        char s[4096];
        WideCharToMultiByte(CP_UTF8, 0, w, (int)n + 1, s, sizeof s, nullptr, nullptr);
#else
        char s[4096];
        if (!getcwd(s, sizeof s)) return 1;
#endif
        printf("%s\n", s);
        return 0;
    }
    if (mode == "handle" && a.size() == 4) {
        write_text(a[3], handle_open(atoll(a[2].c_str())) ? "open" : "closed");
        return 0;
    }
    if (mode == "relaunch" && a.size() == 3) {
        printf("%d\n", win_relaunch(("relaunch \"" + a[2] + "\"").c_str(), 0));
        return 0;
    }
#ifdef _WIN32
    if (mode == "window" && a.size() == 3) return show_window(a[2]);
#endif
    return 2;
}
