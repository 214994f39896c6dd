/* The sandbox on Windows is the test prefix of Wine itself: it maps no drive to the host's root
 * (cmake/wine-fixture makes it so), so every path a test can name ("\", "..", a missing folder)
 * stays on the tests' scratch drive or the build's own drives. Checked here before each sandboxed
 * case: every drive's Linux folder, links resolved, must differ from "/". Outside Wine there is no
 * such prefix and no sandbox. (Wine's own \\?\unix\ paths bypass the drives; nothing in the
 * product makes them.) */
#include "ktest_sandbox.h"

#include <windows.h>

namespace ktest {

typedef NTSTATUS(CDECL *spawn_fn)(char *const argv[], int wait);
typedef char *(CDECL *unix_name_fn)(LPCWSTR);

/* "" when no drive of the prefix leads to the host's root, else why not. */
static std::string drive_sandbox_broken()
{
    auto spawn = (spawn_fn)(void *)GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "__wine_unix_spawnvp");
    auto unix_name = (unix_name_fn)(void *)GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name");
    if (!spawn || !unix_name) return "no sandbox for destructive tests on Windows outside Wine's test prefix";
    std::vector<std::string> args = {"/bin/sh", "-c",
                                     "for d; do r=$(readlink -f -- \"$d\") || exit 2; [ \"$r\" != / ] || exit 1; done",
                                     "drives"};
    std::string letters;
    DWORD drives = GetLogicalDrives();
    for (int i = 0; i < 26; i++) {
        if (!(drives & (1u << i))) continue;
        wchar_t root[] = {(wchar_t)(L'A' + i), L':', L'\\', 0};
        char *u = unix_name(root);
        if (!u) continue;
        args.push_back(u);
        HeapFree(GetProcessHeap(), 0, u);
        letters += (char)('A' + i);
    }
    std::vector<char *> argv;
    for (auto &a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    if (spawn(argv.data(), 1) != 0)
        return "a drive of the Wine prefix (one of " + letters + ") maps the host's root; see cmake/wine-fixture";
    return "";
}

std::string sandbox_unavailable(const TempDir &)
{
    return drive_sandbox_broken();
}

RunResult run_sandboxed(const std::vector<std::string> &argv, const std::string &cwd,
                        const std::vector<std::string> &env)
{
    std::string why = drive_sandbox_broken();
    if (!why.empty()) {
        RunResult r;
        r.err = "not run: " + why + "\n";
        return r;
    }
    return run_in_temp(argv, cwd, env);
}

bool in_sandbox(const TempDir &dir, const std::function<void()> &fn, std::string *why)
{
    *why = drive_sandbox_broken();
    if (!why->empty()) return false;
    in_temp_dir(dir, fn);
    return true;
}

} // namespace ktest
