/* Whether a process runs, by id, on Windows. */
#include "klib/ksys.h"

#include <windows.h>

int ksys_wpid_status(uint32_t pid)
{
    if (pid == 0 || pid > INT32_MAX) return 0;   /* the same ids as on POSIX */
    HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, pid);
    if (!h) return 0;
    /* an ended process lives on as long as anyone holds it open */
    int running = WaitForSingleObject(h, 0) == WAIT_TIMEOUT;
    CloseHandle(h);
    return running;
}
