/* Whether a process runs, by id, on POSIX. */
#include "klib/ksys.h"

#include <errno.h>
#include <signal.h>
#include <sys/wait.h>

int ksys_wpid_status(uint32_t pid)
{
    /* 0 and negative ids stand for groups in kill(2) */
    if (pid == 0 || pid > INT32_MAX) return 0;
    /* A child of ours: asked without collecting it, so its launcher still gets its exit code. */
    siginfo_t info;
    info.si_pid = 0;
    if (waitid(P_PID, (id_t)pid, &info, WEXITED | WNOHANG | WNOWAIT) == 0) return info.si_pid == 0;
    /* Someone else's: signal 0 asks whether it exists; one we may not signal exists too. */
    return kill((pid_t)pid, 0) == 0 || errno == EPERM ? 1 : 0;
}
