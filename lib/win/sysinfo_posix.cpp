/* The running program and the machine, on POSIX. */
#include "klib/win.h"
#include "platform/kplat.h"

#include <time.h>
#include <unistd.h>

static char exename[KFILE_PATHMAX];

void win_sleep(uint32_t milliseconds)
{
    struct timespec t = {(time_t)(milliseconds / 1000), (long)(milliseconds % 1000) * 1000000L};
    while (nanosleep(&t, &t) != 0) {}
}

int win_has_own_window(void)
{
    return 0;
}

char *win_full_exe_name(char *dst)
{
    char buf[KFILE_PATHMAX + 1];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf);
    exename[0] = 0;
    if (n > 0 && n < KFILE_PATHMAX) {   /* a longer name would come back cut */
        memcpy(exename, buf, (size_t)n);
        exename[n] = 0;
    }
    if (!dst) return exename;
    memcpy(dst, exename, strlen(exename) + 1);
    return dst;
}
