/* Whether a process runs, by id, on Windows. */
#include "klib/ksys.h"

#include <windows.h>

int ksys_wpid_status(uint32_t pid)
{
    if (pid == 0 || pid > INT32_MAX) return 0;   /* the same ids as on POSIX */
    /* An ended process lives on as long as anyone holds it open: whether it runs is asked of it. */
    HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, pid);
    if (h) {
        int running = WaitForSingleObject(h, 0) == WAIT_TIMEOUT;
        CloseHandle(h);
        return running;
    }
    /* One that lets us query but not wait: its exit code says it still runs (a process that
     * ended with that very code counts as running). */
    h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!h) return 0;
    DWORD code = 0;
    int running = GetExitCodeProcess(h, &code) && code == STILL_ACTIVE;
    CloseHandle(h);
    return running;
}
