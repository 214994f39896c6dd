/*
 * Starts a program with all three standard streams on NUL, in cwd, and waits up to the delay. A
 * program still running then is terminated with code 255, and the result is -1. Otherwise the
 * result is its exit code, or -2 when the start is refused or fails.
 */
#include "kill.h"
#include "ktest_sandbox.h"

#include <windows.h>

static std::wstring wide(const std::string &s)
{
    if (s.empty()) return L"";
    int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), (int)s.size(), nullptr, 0);
    std::wstring w((size_t)n, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), (int)s.size(), &w[0], n);
    return w;
}

int run_and_kill(const std::vector<std::string> &argv, const std::string &cwd, long delay_us)
{
    if (!ktest::start_allowed(argv[0], cwd)) return -2;
    std::wstring cmd;
    // Each argument is wrapped in plain double quotes and joined with single spaces.
    for (const auto &a : argv) cmd += (cmd.empty() ? L"\"" : L" \"") + wide(a) + L"\"";
    SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
    HANDLE null = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                              OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = si.hStdOutput = si.hStdError = null;
    PROCESS_INFORMATION pi = {};
    std::wstring dir = wide(cwd);
    int status = -2;
    if (CreateProcessW(nullptr, &cmd[0], nullptr, nullptr, TRUE, 0, nullptr, dir.c_str(), &si, &pi)) {
        // The delay is rounded down to milliseconds: 1500 µs waits 1 ms, and under 1000 µs only
        // checks once.
        DWORD ms = (DWORD)(delay_us / 1000);
        if (WaitForSingleObject(pi.hProcess, ms) == WAIT_TIMEOUT) {
            TerminateProcess(pi.hProcess, 255);
            // Waiting for termination to finish means the program is gone before the function
            // returns.
            WaitForSingleObject(pi.hProcess, INFINITE);
            status = -1;
        } else {
            DWORD code = 0;
            GetExitCodeProcess(pi.hProcess, &code);
            status = (int)code;
        }
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
    CloseHandle(null);
    return status;
}
