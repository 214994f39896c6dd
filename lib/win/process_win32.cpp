/* One process by id, the process's priority class and module on Windows; the fully specified
 * launch, recorded in the ring. */
#include "klib/win.h"
#include "win/launch_internal.h"

#include <windows.h>

int detail_process(const char *program, const char *arguments, int inherit_handles, int show_mode,
                   uint32_t startup_flags, uint32_t creation_flags, const char *working_folder)
{
    char line[LAUNCH_LINEMAX];
    if (!program || win__launch_format_line(line, program, arguments, 1) != 0) return 0;
    int32_t slot = win__launch_take_slot();
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    si.dwFlags = startup_flags;
    si.wShowWindow = (WORD)show_mode;
    PROCESS_INFORMATION pi = {};
    if (!win_createprocess_utf8(program, line, inherit_handles, creation_flags, working_folder, &si, &pi))
        return 0;
    win__launch_os_adopt(slot, &pi);
    return 1;
}

int win_kill_pid(uint32_t pid)
{
    if (pid == 0 || pid > INT32_MAX) return -3;   /* the same ids as on POSIX */
    /* The right to wait tells an ended process from a running one; some processes grant only
     * the right to end them. */
    HANDLE h = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid);
    if (!h) h = OpenProcess(PROCESS_TERMINATE, FALSE, pid);
    if (!h) return -3;
    int rc = WaitForSingleObject(h, 0) != WAIT_OBJECT_0 && TerminateProcess(h, 99) ? 0 : -2;
    CloseHandle(h);
    return rc;
}

/* The priority class of each level: idle, normal, high, real-time. */
static const DWORD wpri[4] = {IDLE_PRIORITY_CLASS, NORMAL_PRIORITY_CLASS, HIGH_PRIORITY_CLASS,
                              REALTIME_PRIORITY_CLASS};

int win_get_priority(void)
{
    DWORD cls = GetPriorityClass(GetCurrentProcess());
    for (int level = 0; level < 4; level++)
        if (cls == wpri[level]) return level;
    return (int)cls;   /* another class as it is; 0 when the query failed */
}

int win_set_priority(int level)
{
    if (level < 0 || level > 3) return 0;
    return SetPriorityClass(GetCurrentProcess(), wpri[level]) ? 1 : 0;
}

void *win_hinstance(void)
{
    return GetModuleHandleW(nullptr);
}
