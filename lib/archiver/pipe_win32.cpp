/* The listing runs on Windows: CreateProcessW with the write end of a pipe as standard output.
 * The child inherits exactly its three stream handles (duplicates made for the start), so the
 * pipe's end of file comes when the archiver ends, whatever else runs. */
#include "archiver/pipe_internal.h"
#include "platform/kplat.h"

#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <string.h>

#include <windows.h>

/* Appends one argument as the C run-time splits it back: in double quotes when it is empty or
 * holds a blank or a quote, with the backslashes before a quote doubled and the quote escaped. */
static void append_arg(std::string &line, const std::string &arg)
{
    line.push_back(' ');
    if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) {
        line += arg;
        return;
    }
    line.push_back('"');
    size_t slashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            slashes++;
            continue;
        }
        line.append(c == '"' ? 2 * slashes + 1 : slashes, '\\');
        slashes = 0;
        line.push_back(c);
    }
    line.append(2 * slashes, '\\');
    line.push_back('"');
}

static bool wide(std::vector<wchar_t> &dst, const std::string &text)
{
    std::vector<wchar16> w(text.size() + 1);
    int n = kplat_utf16_text(w.data(), text.c_str(), (int)w.size());
    if (n < 0) return false;
    dst.assign(w.begin(), w.begin() + n);
    dst.push_back(0);
    return true;
}

static HANDLE inheritable(HANDLE h)
{
    HANDLE dup = nullptr;
    if (h && h != INVALID_HANDLE_VALUE)
        DuplicateHandle(GetCurrentProcess(), h, GetCurrentProcess(), &dup, 0, TRUE, DUPLICATE_SAME_ACCESS);
    return dup;
}

/* CreateProcessW with the handle list as the only handles inherited; where the list is refused
 * (Windows 7 with console handles), the duplicates alone are inheritable of ours anyway. */
static BOOL start(std::vector<wchar_t> &program, std::vector<wchar_t> &cmd, HANDLE child[3],
                  PROCESS_INFORMATION *pi)
{
    STARTUPINFOEXW si = {};
    si.StartupInfo.cb = sizeof si.StartupInfo;
    si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    si.StartupInfo.hStdInput = child[0];
    si.StartupInfo.hStdOutput = child[1];
    si.StartupInfo.hStdError = child[2];
    HANDLE list[3];
    DWORD n = 0;
    for (int i = 0; i < 3; i++)
        if (child[i]) list[n++] = child[i];
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::vector<char> attrs(size ? size : 1);
    LPPROC_THREAD_ATTRIBUTE_LIST attr = (LPPROC_THREAD_ATTRIBUTE_LIST)attrs.data();
    DWORD flags = DETACHED_PROCESS;   /* no console of ours: a password prompt reads end-of-file */
    BOOL listed = size && InitializeProcThreadAttributeList(attr, 1, 0, &size);
    if (listed && UpdateProcThreadAttribute(attr, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, list,
                                            n * sizeof(HANDLE), nullptr, nullptr)) {
        si.StartupInfo.cb = sizeof si;
        si.lpAttributeList = attr;
        if (CreateProcessW(program.data(), cmd.data(), nullptr, nullptr, TRUE,
                           flags | EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr, &si.StartupInfo, pi)) {
            DeleteProcThreadAttributeList(attr);
            return TRUE;
        }
        si.StartupInfo.cb = sizeof si.StartupInfo;
        si.lpAttributeList = nullptr;
    }
    if (listed) DeleteProcThreadAttributeList(attr);
    return CreateProcessW(program.data(), cmd.data(), nullptr, nullptr, TRUE, flags, nullptr,
                          nullptr, &si.StartupInfo, pi);
}

int archiver__pipe_start(ARCHIVER_LISTING *run, const char *program,
                         const std::vector<std::string> &args)
{
    std::string line = std::string("\"") + program + "\"";
    for (const std::string &a : args) append_arg(line, a);
    std::vector<wchar_t> prog, cmd;
    if (!wide(prog, program) || !wide(cmd, line) || cmd.size() > 32768) return 0;

    HANDLE rd = nullptr, wr = nullptr;
    if (!CreatePipe(&rd, &wr, nullptr, 0)) return 0;
    /* The child's input: the null device, opened as every file is, for it to inherit. */
    kplat_fd null = kplat_open(KPLAT_CWD, kplat_null_device(), KPLAT_O_READ | KPLAT_O_ANY | KPLAT_O_INHERIT, 0, nullptr);
    HANDLE child[3] = {null == KPLAT_NOFD ? nullptr : (HANDLE)null, inheritable(wr),
                       inheritable(GetStdHandle(STD_ERROR_HANDLE))};
    PROCESS_INFORMATION pi = {};
    BOOL ok = child[0] && child[1] && start(prog, cmd, child, &pi);
    for (HANDLE h : child)
        if (h) CloseHandle(h);
    CloseHandle(wr);   /* the child's copy alone keeps the pipe open */
    int fd = ok ? _open_osfhandle((intptr_t)rd, _O_RDONLY | _O_BINARY) : -1;
    FILE *f = fd >= 0 ? _fdopen(fd, "rb") : nullptr;
    if (!f) {
        if (fd >= 0) _close(fd);
        else CloseHandle(rd);
        if (ok) {
            WaitForSingleObject(pi.hProcess, INFINITE);
            CloseHandle(pi.hProcess);
            CloseHandle(pi.hThread);
        }
        return 0;
    }
    CloseHandle(pi.hThread);
    run->stream = f;
    run->process = (intptr_t)pi.hProcess;
    return 1;
}

void archiver__pipe_end(ARCHIVER_LISTING *run)
{
    if (run->stream) fclose(run->stream);
    if (run->process) {
        WaitForSingleObject((HANDLE)run->process, INFINITE);
        CloseHandle((HANDLE)run->process);
    }
    run->stream = nullptr;
    run->process = 0;
}
