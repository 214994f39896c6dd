// runstat: runs one command and prints what it cost, on one line:
//   wall=<s> rss_kib=<peak resident KiB> rchar=<bytes> wchar=<bytes> user=<s> sys=<s> status=<exit status>
// Peak memory is wait4's ru_maxrss: the largest resident set of the child or of any descendant it
// waited for (what /usr/bin/time reports as %M). Bytes read and written are the rchar/wchar counters
// of /proc/self/io taken before and after: the kernel adds the counters of every reaped child, and of
// the children those reaped, to their parent, so the difference is everything the command's process
// tree read or wrote through read/write calls, cache hits included (disk blocks alone would say 0 with
// a warm cache).
//
// usage: runstat [-l logfile] command [args...]   (the command's stdout and stderr go to the log file,
// /dev/null without one; its stdin is /dev/null)
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

static bool read_io(uint64_t* rchar, uint64_t* wchar)
{
    FILE* f = fopen("/proc/self/io", "r");
    if (!f) return false;
    char line[128];
    *rchar = *wchar = 0;
    while (fgets(line, sizeof line, f)) {
        unsigned long long v = 0;
        if (sscanf(line, "rchar: %llu", &v) == 1) *rchar = v;
        else if (sscanf(line, "wchar: %llu", &v) == 1) *wchar = v;
    }
    fclose(f);
    return true;
}

static double now()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

int main(int argc, char** argv)
{
    const char* log = "/dev/null";
    int a = 1;
    if (a + 1 < argc && strcmp(argv[a], "-l") == 0) { log = argv[a + 1]; a += 2; }
    if (a >= argc) {
        fprintf(stderr, "usage: runstat [-l logfile] command [args...]\n");
        return 2;
    }
    // Taken twice so that the cost of reading /proc itself cancels out of the difference.
    uint64_t r0, w0, r1, w1, rx, wx;
    if (!read_io(&rx, &wx) || !read_io(&r0, &w0)) { perror("runstat: /proc/self/io"); return 2; }
    uint64_t probe = r0 - rx;

    double t0 = now();
    pid_t pid = fork();
    if (pid < 0) { perror("runstat: fork"); return 2; }
    if (pid == 0) {
        int in = open("/dev/null", O_RDONLY);
        int out = open(log, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0) { perror("runstat: redirect"); _exit(127); }
        dup2(in, 0);
        dup2(out, 1);
        dup2(out, 2);
        execvp(argv[a], argv + a);
        fprintf(stderr, "runstat: cannot run %s: %s\n", argv[a], strerror(errno));
        _exit(127);
    }
    int status = 0;
    rusage ru;
    memset(&ru, 0, sizeof ru);
    while (wait4(pid, &status, 0, &ru) < 0) {
        if (errno != EINTR) { perror("runstat: wait4"); return 2; }
    }
    double t1 = now();
    if (!read_io(&r1, &w1)) { perror("runstat: /proc/self/io"); return 2; }

    int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    uint64_t rchar = r1 - r0 > probe ? r1 - r0 - probe : 0;
    printf("wall=%.6f rss_kib=%lld rchar=%llu wchar=%llu user=%.6f sys=%.6f status=%d\n", t1 - t0,
           (long long)ru.ru_maxrss, (unsigned long long)rchar, (unsigned long long)(w1 - w0),
           ru.ru_utime.tv_sec + ru.ru_utime.tv_usec / 1e6, ru.ru_stime.tv_sec + ru.ru_stime.tv_usec / 1e6,
           code);
    return 0;
}
