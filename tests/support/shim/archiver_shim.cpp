/* Test-only stand-in for 7z.exe, unzip.exe and zip.exe under Wine: the Windows build's tests start
 * it exactly as real Windows would start the real archiver (found on PATH, CreateProcessW, its
 * standard streams redirected, waited for, its exit code read), and it runs the Linux program of
 * its own name through Wine's spawn call. Under Wine a Linux program started directly cannot be
 * waited for and gets no redirected streams, so this program carries them: it copies its standard
 * input into a file, runs the program in its working folder (absolute path arguments turned into
 * Linux paths) with that file as input and files as output, relays the output and returns the
 * program's exit code. The Linux program runs in a session of its own (no terminal), as a
 * Windows program started without a console would. */
#include <windows.h>
#include <shellapi.h>

#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

typedef NTSTATUS(CDECL *spawn_fn)(char *const argv[], int wait);
typedef char *(CDECL *unix_name_fn)(LPCWSTR);

static unix_name_fn unix_name;

static std::string utf8(const std::wstring &w)
{
    int n = WideCharToMultiByte(CP_UTF8, 0, w.c_str(), (int)w.size(), nullptr, 0, nullptr, nullptr);
    std::string s((size_t)n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.c_str(), (int)w.size(), &s[0], n, nullptr, nullptr);
    return s;
}

/* The Linux path of a Windows path; "" when Wine cannot map it. */
static std::string linux_path(const std::wstring &w)
{
    char *u = unix_name(w.c_str());
    if (!u) return "";
    std::string s = u;
    HeapFree(GetProcessHeap(), 0, u);
    return s;
}

static bool absolute(const std::wstring &a)
{
    return (a.size() >= 3 && a[1] == L':' && (a[2] == L'\\' || a[2] == L'/'))
           || (a.size() >= 2 && a[0] == L'\\' && a[1] == L'\\');
}

static std::wstring temp_file(void)
{
    wchar_t dir[MAX_PATH], name[MAX_PATH];
    GetTempPathW(MAX_PATH, dir);
    GetTempFileNameW(dir, L"shm", 0, name);
    return name;
}

/* Copies the file's bytes to the handle and removes the file. */
static void relay(const std::wstring &file, HANDLE to)
{
    HANDLE h = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        char buf[65536];
        DWORD got, put;
        while (ReadFile(h, buf, sizeof buf, &got, nullptr) && got > 0)
            if (to && to != INVALID_HANDLE_VALUE) WriteFile(to, buf, got, &put, nullptr);
        CloseHandle(h);
    }
    DeleteFileW(file.c_str());
}

int main()
{
    spawn_fn spawn = (spawn_fn)(void *)GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "__wine_unix_spawnvp");
    unix_name = (unix_name_fn)(void *)GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name");
    if (!spawn || !unix_name) {
        fprintf(stderr, "archiver shim: not running under Wine\n");
        return 126;
    }
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring prog = self;
    prog = prog.substr(prog.find_last_of(L"\\/") + 1);
    if (prog.size() > 4) prog.resize(prog.size() - 4);   // "7z.exe" -> "7z"

    int argc = 0;
    wchar_t **argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    wchar_t cwd[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, cwd);
    std::wstring in = temp_file(), out = temp_file(), err = temp_file(), code = temp_file();

    // Standard input as a file (the null device gives an empty one).
    HANDLE stdin_h = GetStdHandle(STD_INPUT_HANDLE);
    HANDLE inf = CreateFileW(in.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (stdin_h && stdin_h != INVALID_HANDLE_VALUE) {
        char buf[65536];
        DWORD got, put;
        while (ReadFile(stdin_h, buf, sizeof buf, &got, nullptr) && got > 0) WriteFile(inf, buf, got, &put, nullptr);
    }
    CloseHandle(inf);

    std::vector<std::string> args = {
        "/bin/sh", "-c",
        "cd \"$1\" || exit 127; i=$2 o=$3 e=$4 c=$5; shift 5; "
        "setsid -w \"$@\" <\"$i\" >\"$o\" 2>\"$e\"; echo $? >\"$c\"",
        "shim", linux_path(cwd), linux_path(in), linux_path(out), linux_path(err), linux_path(code),
        utf8(prog)};
    for (int i = 1; i < argc; i++) {
        std::wstring a = argv[i];
        if (absolute(a)) {
            args.push_back(linux_path(a));
        } else {
            std::string s = utf8(a);
            for (char &c : s)
                if (c == '\\') c = '/';
            args.push_back(s);
        }
    }
    std::vector<char *> cargv;
    for (auto &a : args) cargv.push_back(&a[0]);
    cargv.push_back(nullptr);
    spawn(cargv.data(), 1);

    relay(out, GetStdHandle(STD_OUTPUT_HANDLE));
    relay(err, GetStdHandle(STD_ERROR_HANDLE));
    DeleteFileW(in.c_str());
    int status = 127;
    FILE *f = _wfopen(code.c_str(), L"r");
    if (f) {
        if (fscanf(f, "%d", &status) != 1) status = 127;
        fclose(f);
    }
    DeleteFileW(code.c_str());
    return status;
}
