/* Ending a process by name: POSIX processes have no window titles, so the name the system keeps
 * for each process stands in for one. Only processes of our own user are considered. */
#include "klib/win.h"
#include "klib/string.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static char findtitle[256];

/* 1 when one of the process's names holds the fragment and none holds "killproc". */
static int matches(const char *dir)
{
    char path[64], names[2][KFILE_PATHMAX];
    snprintf(path, sizeof path, "/proc/%s/comm", dir);
    names[0][0] = names[1][0] = 0;
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ssize_t n = read(fd, names[0], sizeof names[0] - 1);
        names[0][n > 0 ? n : 0] = 0;
        names[0][strcspn(names[0], "\n")] = 0;
        close(fd);
    }
    snprintf(path, sizeof path, "/proc/%s/exe", dir);
    char exe[KFILE_PATHMAX];
    ssize_t n = readlink(path, exe, sizeof exe - 1);
    if (n > 0) {
        exe[n] = 0;
        const char *base = strrchr(exe, '/');
        snprintf(names[1], sizeof names[1], "%s", base ? base + 1 : exe);
    }
    int found = 0;
    for (const char *name : names) {
        if (in_string(name, "killproc") >= 0) return 0;
        if (in_string(name, findtitle) >= 0) found = 1;
    }
    return found;
}

/* 1 while the process runs; 0 once it has ended, though its parent has not yet waited for it
 * (a zombie keeps its name, and ending it would end nothing), or is gone. */
static int running(const char *dir)
{
    char path[300], text[1024];
    snprintf(path, sizeof path, "/proc/%s/stat", dir);
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    text[n > 0 ? n : 0] = 0;
    /* "pid (name) state ...": the name may hold anything, the last ')' ends it. */
    const char *end = strrchr(text, ')');
    if (!end || end[1] != ' ') return 0;
    return end[2] != 'Z' && end[2] != 'X' && end[2] != 'x';
}

int win_kill_by_name(const char *title_fragment)
{
    xstrncpy(findtitle, title_fragment ? title_fragment : "", 255);
    if (!findtitle[0]) return -1;
    DIR *d = opendir("/proc");
    if (!d) return -1;
    pid_t found = 0, self = getpid();
    uid_t uid = getuid();
    while (struct dirent *e = readdir(d)) {
        char *end;
        long pid = strtol(e->d_name, &end, 10);
        if (*end || pid <= 0 || pid == self) continue;
        struct stat st;
        if (fstatat(dirfd(d), e->d_name, &st, 0) != 0 || st.st_uid != uid) continue;
        if (matches(e->d_name) && running(e->d_name)) {
            found = (pid_t)pid;
            break;
        }
    }
    closedir(d);
    if (!found) return -1;
    if (kill(found, SIGKILL) == 0) return 0;
    return errno == EPERM ? -3 : -2;
}
