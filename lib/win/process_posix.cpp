/* One process by id, the process's priority and module on POSIX; the fully specified launch,
 * recorded in the ring. */
#include "klib/win.h"
#include "win/launch_internal.h"

#include <errno.h>
#include <signal.h>
#include <stdint.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <new>

/* DETACHED_PROCESS of the Windows creation flags. */
#define DETACHED_FLAG 0x8u

int detail_process(const char *program, const char *arguments, int inherit_handles, int show_mode,
                   uint32_t, uint32_t creation_flags, const char *working_folder)
{
    char line[LAUNCH_LINEMAX];
    if (!program || win__launch_format_line(line, program, arguments, 1) != 0) return 0;
    LaunchRequest req = {};
    req.program = program;
    req.line = line;
    req.inherit = inherit_handles;
    req.detached = (creation_flags & DETACHED_FLAG) != 0;
    req.folder = working_folder;
    req.show_mode = show_mode;
    uint32_t pid = 0;
    try {
        pid = win__launch_os_start(&req, win__launch_take_slot());
    } catch (const std::bad_alloc &) {
        win__launch_out_of_memory("detail_process");
    }
    return pid != 0;
}

/* 1 when pid is a child of ours that has ended and is not collected yet (it is left so). */
static int ended_child(pid_t pid)
{
    siginfo_t info;
    info.si_pid = 0;
    return waitid(P_PID, (id_t)pid, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

int win_kill_pid(uint32_t pid)
{
    /* kill(2) takes 0 and negative ids for process groups and -1 for every process we may signal */
    if (pid == 0 || pid > INT32_MAX) return -3;
    if (ended_child((pid_t)pid)) return -2;
    if (kill((pid_t)pid, SIGKILL) == 0) return 0;
    return errno == ESRCH || errno == EPERM ? -3 : -2;
}

/* The nice value of each level: idle, normal, high, real-time. */
static const int wpri[4] = {19, 0, -10, -20};

int win_get_priority(void)
{
    errno = 0;
    int nice = getpriority(PRIO_PROCESS, 0);
    if (nice == -1 && errno != 0) return 0;
    if (nice >= 19) return 0;
    if (nice > 0) return 16384;   /* BELOW_NORMAL_PRIORITY_CLASS */
    if (nice == 0) return 1;
    if (nice > -10) return 32768; /* ABOVE_NORMAL_PRIORITY_CLASS */
    return nice > -20 ? 2 : 3;
}

int win_set_priority(int level)
{
    if (level < 0 || level > 3) return 0;
    return setpriority(PRIO_PROCESS, 0, wpri[level]) == 0 ? 1 : 0;
}

void *win_hinstance(void)
{
    return nullptr;
}
