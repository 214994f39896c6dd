/*
 * Starts programs for the interrupted-run tests on POSIX. Each child puts /dev/null on its
 * standard streams, or a given descriptor on output and error, then changes folder and runs
 * argv[0] by path, exiting 127 when either fails. The parent polls waitpid on a monotonic clock
 * every 100 microseconds until the delay has passed. -2 means the start was refused or failed, and
 * -1 a death by signal.
 */
#include "kill.h"
#include "ktest_sandbox.h"

#include <fcntl.h>
#include <stdio.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

int run_and_kill(const std::vector<std::string> &argv, const std::string &cwd, long delay_us)
{
    // -2 keeps a refused start apart from -1, which means killed.
    if (!ktest::start_allowed(argv[0], cwd)) return -2;
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        if (chdir(cwd.c_str()) != 0) _exit(127);
        std::vector<char *> args;
        for (const auto &a : argv) args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        // execv does not search PATH, so argv[0] must be a path.
        execv(args[0], args.data());
        _exit(127);
    }
    if (pid < 0) return -2;
    timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    int st = 0;
    for (;;) {
        // A program that ends before the deadline reports its own status.
        if (waitpid(pid, &st, WNOHANG) == pid) return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        // Elapsed microseconds: 1 s plus 500000000 ns gives 1500000.
        long elapsed = (now.tv_sec - start.tv_sec) * 1000000L + (now.tv_nsec - start.tv_nsec) / 1000;
        if (elapsed >= delay_us) break;
        usleep(100);
    }
    // SIGKILL cannot be caught, so the blocking waitpid returns; a program that exited just before
    // is still reported by its exit status.
    kill(pid, SIGKILL);
    waitpid(pid, &st, 0);
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

static pid_t start(const std::vector<std::string> &argv, const std::string &cwd, int out, unsigned uid)
{
    if (!ktest::start_allowed(argv[0], cwd)) return -1;
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(out >= 0 ? out : null, 1);
        dup2(out >= 0 ? out : null, 2);
        // The group is set before the user, since after setuid the process may no longer change
        // its group; a uid of 0 keeps the current user.
        if (uid && (setgid(uid) != 0 || setuid(uid) != 0)) _exit(126);
        if (chdir(cwd.c_str()) != 0) _exit(127);
        std::vector<char *> args;
        for (const auto &a : argv) args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    return pid;
}

int run_and_act(const std::vector<std::string> &argv, const std::string &cwd, long delay_us,
                const std::function<void()> &act)
{
    pid_t pid = start(argv, cwd, -1, 0);
    if (pid < 0) return -2;
    timespec t0;
    clock_gettime(CLOCK_MONOTONIC, &t0);
    int st = 0;
    bool ended = false;
    for (;;) {
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        long elapsed = (now.tv_sec - t0.tv_sec) * 1000000L + (now.tv_nsec - t0.tv_nsec) / 1000;
        if (elapsed >= delay_us) break;
        // An early end is only reaped here; act still runs once the delay has passed.
        if (!ended && waitpid(pid, &st, WNOHANG) == pid) ended = true;
        usleep(100);
    }
    act();
    if (!ended) {
        /* A run cut off from its disk ends with errors; one that hangs is stopped. */
        for (int i = 0; i < 2000 && !ended; i++) {
            ended = waitpid(pid, &st, WNOHANG) == pid;
            if (!ended) usleep(10000);
        }
        if (!ended) {
            kill(pid, SIGKILL);
            waitpid(pid, &st, 0);
        }
    }
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

int run_as(const std::vector<std::string> &argv, const std::string &cwd, unsigned uid, std::string *out)
{
    FILE *tmp = tmpfile();
    if (!tmp) return -2;
    pid_t pid = start(argv, cwd, fileno(tmp), uid);
    int st = 0;
    if (pid < 0 || waitpid(pid, &st, 0) != pid) {
        fclose(tmp);
        return -2;
    }
    out->clear();
    // The child's writes moved the shared offset, so reading starts from the beginning.
    rewind(tmp);
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, tmp)) > 0) out->append(buf, n);
    fclose(tmp);
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}
