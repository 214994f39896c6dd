/*
 * Implements the POSIX side: run_prepared forks a child that may run a preparation step, points
 * its input at /dev/null and its output and error at temporary files, then executes the program,
 * while the parent waits and reads the files back. A close-on-exec pipe carries the preparation's
 * refusal: a successful exec closes it with nothing written, so any bytes read mean the program
 * never started. The rest wraps single platform calls.
 */
#include "ktest.h"
#include "ktest_internal.h"

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <sstream>

extern char **environ;

namespace ktest {

// Reads the whole file, then unlinks it; a file that cannot be opened gives "".
static std::string slurp_and_remove(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    std::ostringstream ss;
    ss << f.rdbuf();
    ::unlink(path.c_str());
    return ss.str();
}

RunResult run_prepared(const std::vector<std::string> &argv, const std::string &dir,
                       const std::vector<std::string> &env, const std::function<std::string()> &prepare)
{
    RunResult r;
    char outname[] = "/tmp/ktest_outXXXXXX", errname[] = "/tmp/ktest_errXXXXXX";
    // mkstemp fills in the XXXXXX in place, so outname and errname hold the real names afterwards.
    int out = mkstemp(outname), err = mkstemp(errname);
    // The child says here why it did not start the program; the pipe closes unread on exec.
    int why[2] = {-1, -1};
    // Without a pipe there is no fork at all, so a preparation never runs unheard; the status then
    // stays -1.
    if (prepare && pipe2(why, O_CLOEXEC) != 0) why[0] = why[1] = -1;
    pid_t pid = (!prepare || why[1] >= 0) ? fork() : -1;
    if (pid == 0) {
        if (why[0] >= 0) close(why[0]);
        if (prepare) {
            std::string failed = prepare();
            if (!failed.empty()) {
                if (write(why[1], failed.data(), failed.size()) < 0) {}
                _exit(127);
            }
        }
        int in = open("/dev/null", O_RDONLY);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        // chdir comes after the redirection, so a failure here shows only as status 127.
        if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(127);
        // putenv keeps the pointer it is given, so each entry is copied with strdup and stays
        // alive until exec replaces the image.
        for (const auto &e : env) putenv(strdup(e.c_str()));
        std::vector<char *> args;
        for (const auto &a : argv) args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        // argv[0] is used as a path, with no PATH search; if execv returns, status 127 follows.
        execv(args[0], args.data());
        _exit(127);
    }
    close(out);
    close(err);
    std::string failed;
    if (why[1] >= 0) {
        // Closing this write end first lets read see end of file once the child's copy closes, at
        // exec or exit.
        close(why[1]);
        char buf[512];
        ssize_t n;
        while ((n = read(why[0], buf, sizeof buf)) > 0) failed.append(buf, (size_t)n);
        close(why[0]);
    }
    int st = 0;
    if (pid > 0 && waitpid(pid, &st, 0) == pid)
        r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    r.out = slurp_and_remove(outname);
    r.err = slurp_and_remove(errname);
    // A refusal replaces the child's status 127 and whatever it wrote to standard error.
    if (!failed.empty()) {
        r.status = -1;
        r.err = "not run: " + failed + "\n";
    }
    return r;
}

RunResult run(const std::vector<std::string> &argv, const std::string &dir,
              const std::vector<std::string> &env)
{
    return run_prepared(argv, dir, env, nullptr);
}

void set_env(const std::string &name, const char *value)
{
    if (value) setenv(name.c_str(), value, 1);
    else unsetenv(name.c_str());
}

char path_list_separator()
{
    return ':';
}

std::string self_path()
{
    char buf[PATH_MAX];
    // readlink does not terminate the string, so one byte is kept for the 0 added below.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n < 0) return "";
    buf[n] = 0;
    return buf;
}

std::string folder_key(const std::string &path)
{
    // realpath needs the path to exist and resolves every link; given a null buffer it allocates
    // the result, freed below.
    char *real = realpath(path.c_str(), nullptr);
    if (!real) return "";
    std::string key = real;
    free(real);
    return key;
}

bool remove_all_native(const std::string &)
{
    return false;  // std::filesystem never follows links on POSIX
}

bool make_symlink(const std::string &target, const std::string &link)
{
    return ::symlink(target.c_str(), link.c_str()) == 0;
}

} // namespace ktest
