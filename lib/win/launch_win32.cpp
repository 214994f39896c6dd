/* The launchers on Windows: CreateProcessW with the UTF-16 form of every text. A redirected child
 * is handed inheritable duplicates of exactly its three stream handles, listed as the only ones
 * it inherits, so no other handle of ours (another launch's files, say) leaks into it. */
#include "klib/win.h"
#include "klib/kfile.h"
#include "platform/kplat.h"
#include "win/launch_internal.h"

#include <windows.h>

/* One remembered launch. The stream files are ours; the child got duplicates. */
struct Launch {
    // Zeroed, as in a fresh slot, this means no process: every query checks hProcess before using
    // it.
    PROCESS_INFORMATION pi;
    HANDLE files[3];   /* standard input, output, errors; null none (output and errors may share) */
};

static Launch ring[LAUNCH_SLOTS];

// Clears every entry equal to the handle before closing it, so a files[2] shared with files[1] is
// closed once; the process handles stay.
static void close_files(Launch *l)
{
    for (int i = 0; i < 3; i++) {
        HANDLE h = l->files[i];
        if (!h) continue;
        for (int j = i; j < 3; j++)
            if (l->files[j] == h) l->files[j] = nullptr;
        CloseHandle(h);
    }
}

// Closes what the slot holds without ending its process, then empties it, so later queries on the
// slot report nothing launched.
void win__launch_os_release(int32_t slot)
{
    Launch *l = &ring[slot];
    close_files(l);
    if (l->pi.hProcess) CloseHandle(l->pi.hProcess);
    if (l->pi.hThread) CloseHandle(l->pi.hThread);
    *l = Launch{};
}

// The slot gets no stream files, only the given process and thread handles, which a later release
// closes.
void win__launch_os_adopt(int32_t slot, const void *process)
{
    ring[slot] = Launch{};
    ring[slot].pi = *(const PROCESS_INFORMATION *)process;
}

/* UTF-16 copy of a UTF-8 text (a path, or a command line of paths); false when it is not
 * well-formed UTF-8. */
static bool wide(std::wstring &dst, const char *text)
{
    // One UTF-16 unit per UTF-8 byte is always enough, and the extra unit holds the terminator.
    std::vector<wchar16> w(strlen(text) + 1);
    int n = kplat_utf16_text(w.data(), text, (int)w.size());
    if (n < 0) return false;
    dst.assign((const wchar_t *)w.data(), (size_t)n);
    return true;
}

static HANDLE inheritable_copy(HANDLE h)
{
    HANDLE dup = nullptr;
    // A stream we lack gives null, so the child's stream stays unset rather than failing the
    // launch.
    if (!h || h == INVALID_HANDLE_VALUE) return nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), h, GetCurrentProcess(), &dup, 0, TRUE,
                         DUPLICATE_SAME_ACCESS))
        return nullptr;
    return dup;
}

uint32_t win__launch_os_start(const LaunchRequest *req, int32_t slot)
{
    std::wstring program, line, folder;
    if (!wide(program, req->program) || !wide(line, req->line)) return 0;
    if (line.size() >= 32768) return 0;   /* the longest command line Windows takes */
    int has_folder = req->folder && req->folder[0];
    if (has_folder && !wide(folder, req->folder)) return 0;
    std::vector<wchar_t> cmd(line.begin(), line.end());
    cmd.push_back(0);   /* CreateProcessW may write into the line */

    Launch l = {};
    STARTUPINFOEXW si = {};
    si.StartupInfo.cb = sizeof si.StartupInfo;
    si.StartupInfo.dwFlags = STARTF_USESHOWWINDOW;
    si.StartupInfo.wShowWindow = (WORD)req->show_mode;
    DWORD flags = req->creation_flags | (req->detached ? DETACHED_PROCESS : 0);
    BOOL inherit = req->inherit ? TRUE : FALSE;
    HANDLE child[3] = {};
    std::vector<HANDLE> list;
    std::vector<char> attrs;
    LPPROC_THREAD_ATTRIBUTE_LIST attr = nullptr;
    int ok = 1;
    if (req->redirect) {
        kplat_fd files[3];
        if (win__launch_open_streams(req, files) != 0) ok = 0;
        for (int i = 0; i < 3; i++) l.files[i] = files[i] == KPLAT_NOFD ? nullptr : (HANDLE)files[i];
        static const DWORD std_ids[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
        // Each stream comes from its redirection file or, when none is named, our own standard
        // handle; nothing is duplicated once opening failed.
        for (int i = 0; i < 3 && ok; i++) {
            HANDLE src = l.files[i] ? l.files[i] : GetStdHandle(std_ids[i]);
            // A source already seen reuses its copy: output and errors naming one file give
            // child[2] == child[1], and the handle list holds it once.
            for (int j = 0; j < i; j++)
                if (src && (l.files[j] ? l.files[j] : GetStdHandle(std_ids[j])) == src)
                    child[i] = child[j];
            if (!child[i]) {
                child[i] = inheritable_copy(src);
                if (child[i]) list.push_back(child[i]);
            }
        }
        si.StartupInfo.dwFlags |= STARTF_USESTDHANDLES;
        si.StartupInfo.hStdInput = child[0];
        si.StartupInfo.hStdOutput = child[1];
        si.StartupInfo.hStdError = child[2];
        // Under redirection the caller's inherit flag is set aside: inheritance is on exactly when
        // there are copies to pass.
        inherit = list.empty() ? FALSE : TRUE;
        SIZE_T size = 0;
        InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        if (inherit && size) {
            attrs.resize(size);
            attr = (LPPROC_THREAD_ATTRIBUTE_LIST)attrs.data();
            if (InitializeProcThreadAttributeList(attr, 1, 0, &size)
                && UpdateProcThreadAttribute(attr, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, list.data(),
                                             list.size() * sizeof(HANDLE), nullptr, nullptr)) {
                // Together with EXTENDED_STARTUPINFO_PRESENT, the full structure size makes
                // CreateProcessW read lpAttributeList.
                si.StartupInfo.cb = sizeof si;
                flags |= EXTENDED_STARTUPINFO_PRESENT;
            } else {
                // Without a list the child inherits every inheritable handle of ours, the copies
                // included.
                attr = nullptr;
            }
        }
        si.lpAttributeList = attr;
    }

    const wchar_t *wd = has_folder ? folder.c_str() : nullptr;
    if (ok && !CreateProcessW(program.c_str(), cmd.data(), nullptr, nullptr, inherit, flags, nullptr,
                              wd, &si.StartupInfo, &l.pi)) {
        ok = 0;
        /* Windows 7 refuses console handles in the list: then the duplicates, which exist only
         * for this call, are all the child can inherit beyond what others mark inheritable. */
        if (attr && GetLastError() == ERROR_INVALID_PARAMETER) {
            // The retry uses the plain structure size and drops the extended flag, so the list is
            // not read.
            si.StartupInfo.cb = sizeof si.StartupInfo;
            ok = CreateProcessW(program.c_str(), cmd.data(), nullptr, nullptr, inherit,
                                flags & ~(DWORD)EXTENDED_STARTUPINFO_PRESENT, nullptr, wd,
                                &si.StartupInfo, &l.pi) != 0;
        }
    }
    if (attr) DeleteProcThreadAttributeList(attr);
    // A started child holds its own copies; ours are closed whether or not it started.
    for (HANDLE h : list) CloseHandle(h);
    if (ok && req->wait_code) {
        // Stays 259, still active, when the wait or the exit-code query fails; ok then turns 0 and
        // the launch reports 0.
        DWORD code = LAUNCH_STILL_ACTIVE;
        if (WaitForSingleObject(l.pi.hProcess, INFINITE) != WAIT_OBJECT_0
            || !GetExitCodeProcess(l.pi.hProcess, &code))
            ok = 0;
        *req->wait_code = code;
    }
    // Unrecorded or failed launches keep nothing: a process started with slot -1 still returns its
    // id, with its handles closed.
    if (!ok || slot < 0) {
        close_files(&l);
        if (l.pi.hProcess) CloseHandle(l.pi.hProcess);
        if (l.pi.hThread) CloseHandle(l.pi.hThread);
        return ok ? l.pi.dwProcessId : 0;
    }
    // The slot now owns the stream files and the process handles until win__launch_os_release.
    ring[slot] = l;
    return l.pi.dwProcessId;
}

// startup must point at a STARTUPINFOA; only its position, size, flags, show mode and standard
// handles carry over. A null program lets CreateProcessW take it from the command line; process
// receives a PROCESS_INFORMATION.
int win_createprocess_utf8(const char *program, const char *command_line, int inherit_handles,
                           uint32_t creation_flags, const char *working_folder, void *startup,
                           void *process)
{
    const STARTUPINFOA *sa = (const STARTUPINFOA *)startup;
    std::wstring prog, line, folder;
    BOOL ok = FALSE;
    try {
        // A missing command line or any text that is not well-formed UTF-8 gives 0; an empty
        // working folder means ours.
        if ((program && !wide(prog, program)) || !command_line || !wide(line, command_line)
            || (working_folder && working_folder[0] && !wide(folder, working_folder)))
            return 0;
        std::vector<wchar_t> cmd(line.begin(), line.end());
        cmd.push_back(0);
        STARTUPINFOW sw = {};
        sw.cb = sizeof sw;
        sw.dwX = sa->dwX;
        sw.dwY = sa->dwY;
        sw.dwXSize = sa->dwXSize;
        sw.dwYSize = sa->dwYSize;
        sw.dwFlags = sa->dwFlags;
        sw.wShowWindow = sa->wShowWindow;
        sw.hStdInput = sa->hStdInput;
        sw.hStdOutput = sa->hStdOutput;
        sw.hStdError = sa->hStdError;
        ok = CreateProcessW(program ? prog.c_str() : nullptr, cmd.data(), nullptr, nullptr,
                            inherit_handles ? TRUE : FALSE, creation_flags, nullptr,
                            folder.empty() ? nullptr : folder.c_str(), &sw,
                            (PROCESS_INFORMATION *)process);
    } catch (const std::bad_alloc &) {
        win__launch_out_of_memory("win_createprocess_utf8");
    }
    return ok ? 1 : 0;
}

// Gives 1 when nothing was launched, the slot has no process or the query fails, leaving
// *exit_code unset; otherwise it stores the code, and 0 means still active.
int process_done_ex(int32_t slot, uint32_t *exit_code)
{
    int32_t s = win__launch_slot_of(slot);
    if (s < 0) return 1;
    DWORD code;
    if (!ring[s].pi.hProcess || !GetExitCodeProcess(ring[s].pi.hProcess, &code)) return 1;
    *exit_code = code;
    return code != STILL_ACTIVE;
}

int process_wait(int32_t slot, int32_t milliseconds, uint32_t *exit_code)
{
    int32_t s = win__launch_slot_of(slot);
    // Returns -1 for no process, 0 on timeout and 1 when ended; a negative wait is unlimited and 0
    // only polls.
    if (s < 0 || !ring[s].pi.hProcess) return -1;
    DWORD r = WaitForSingleObject(ring[s].pi.hProcess,
                                  milliseconds < 0 ? INFINITE : (DWORD)milliseconds);
    if (r == WAIT_TIMEOUT) return 0;
    DWORD code;
    if (r != WAIT_OBJECT_0 || !GetExitCodeProcess(ring[s].pi.hProcess, &code)) return -1;
    if (exit_code) *exit_code = code;
    return 1;
}

int win_terminate_process(int32_t slot)
{
    int32_t s = win__launch_slot_of(slot);
    DWORD code;
    if (s < 0 || !ring[s].pi.hProcess || !GetExitCodeProcess(ring[s].pi.hProcess, &code)
        || code != STILL_ACTIVE)
        return -1;
    // Only a running process is ended, with exit code 10; -2 when Windows refuses.
    return TerminateProcess(ring[s].pi.hProcess, 10) ? 0 : -2;
}

void *win_process_handle(void)
{
    int32_t s = win__launch_slot_of(-1);
    return s < 0 ? nullptr : ring[s].pi.hProcess;
}

void process_close_handles(int32_t slot)
{
    // Only the stream files close; the process handles stay, so status queries go on working.
    // Slots outside 0..31 are ignored, not wrapped.
    if (slot >= 0 && slot < LAUNCH_SLOTS) close_files(&ring[slot]);
}
