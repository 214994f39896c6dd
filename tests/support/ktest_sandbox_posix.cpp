/* The sandbox on Linux: a mount namespace of the child's own (as root, or through a user namespace
 * otherwise) in which every mount is read-only except the test's folder, with a private /tmp. */
#include "ktest_internal.h"
#include "ktest_sandbox.h"

#include <gtest/gtest-spi.h>

#include <errno.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <exception>

namespace ktest {

static std::string failed(const char *what, int err)
{
    return std::string(what) + ": " + strerror(err);
}

static bool write_text(const char *path, const std::string &text)
{
    int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = write(fd, text.data(), text.size()) == (ssize_t)text.size();
    close(fd);
    return ok;
}

/* Turns the calling process (a fresh child with one thread) into the sandbox around `root`, an
 * existing folder given by its real path. "" on success, else why not; the caller then exits. */
static std::string enter_sandbox(const std::string &root)
{
    if (unshare(CLONE_NEWNS) != 0) {
        // Without the privilege a user namespace of our own gives it, for our own mounts only.
        int first = errno;
        uid_t uid = geteuid();
        gid_t gid = getegid();
        if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            return failed("no mount namespace", first) + "; " + failed("no user namespace", errno);
        if (!write_text("/proc/self/setgroups", "deny") ||
            !write_text("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1\n") ||
            !write_text("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1\n"))
            return failed("cannot map the user into the user namespace", errno);
    }
    // Nothing done here may reach the host's mounts.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return failed("cannot make / private", errno);
    struct mount_attr ro = {};
    ro.attr_set = MOUNT_ATTR_RDONLY;
    if (mount_setattr(AT_FDCWD, "/", AT_RECURSIVE, &ro, sizeof ro) != 0)
        return failed("cannot make every mount read-only", errno);
    // The test's folder, with whatever is mounted below it, once more on itself and writable.
    if (mount(root.c_str(), root.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0)
        return failed("cannot bind the test's folder", errno);
    struct mount_attr rw = {};
    rw.attr_clr = MOUNT_ATTR_RDONLY;
    if (mount_setattr(AT_FDCWD, root.c_str(), AT_RECURSIVE, &rw, sizeof rw) != 0)
        return failed("cannot make the test's folder writable", errno);
    // A fresh /tmp for scratch files (gtest's captured output goes there), unless the test's
    // folder itself lies in /tmp and would be hidden.
    if (root != "/tmp" && root.compare(0, 5, "/tmp/") != 0 &&
        mount("tmpfs", "/tmp", "tmpfs", MS_NOSUID | MS_NODEV, "size=64m,mode=1777") != 0)
        return failed("cannot mount a private /tmp", errno);
    // Check what was made: the folder writable, its parent not.
    std::string parent = root.substr(0, root.find_last_of('/'));
    if (parent.empty()) parent = "/";
    if (access(root.c_str(), W_OK) != 0) return failed("the test's folder is not writable", errno);
    if (access(parent.c_str(), W_OK) == 0 || errno != EROFS) return "the folder above the test's folder stays writable";
    return "";
}

std::string sandbox_unavailable(const TempDir &dir)
{
    std::string why;
    std::string root = temp_root_of(dir.path(), &why);
    if (root.empty()) return why;
    RunResult r = run_prepared({"/bin/true"}, dir.path(), {}, [&] { return enter_sandbox(root); });
    if (r.status == 0) return "";
    return r.err.empty() ? "the probe ended with status " + std::to_string(r.status) : r.err;
}

RunResult run_sandboxed(const std::vector<std::string> &argv, const std::string &cwd,
                        const std::vector<std::string> &env)
{
    if (!start_allowed(argv.empty() ? "" : argv[0], cwd)) {
        RunResult r;
        r.err = "not run: its working folder lies outside the test's folder\n";
        return r;
    }
    std::string root = temp_root_of(cwd, nullptr);
    return run_prepared(argv, cwd, env, [&] { return enter_sandbox(root); });
}

/* The child's report to the parent: 'S' and why no sandbox could be made, or 'R' and then, per test
 * result that `fn` produced, its type, line, file and message. */
static void put_u32(std::string &out, uint32_t v)
{
    out.append((const char *)&v, sizeof v);
}

static bool get_u32(const std::string &in, size_t &at, uint32_t *v)
{
    if (in.size() - at < sizeof *v) return false;
    memcpy(v, in.data() + at, sizeof *v);
    at += sizeof *v;
    return true;
}

static bool get_text(const std::string &in, size_t &at, std::string *s)
{
    uint32_t n;
    if (!get_u32(in, at, &n) || in.size() - at < n) return false;
    s->assign(in, at, n);
    at += n;
    return true;
}

static void write_all(int fd, const std::string &s)
{
    for (size_t done = 0; done < s.size();) {
        ssize_t n = write(fd, s.data() + done, s.size() - done);
        if (n <= 0) return;
        done += (size_t)n;
    }
}

[[noreturn]] static void run_child(int report, const std::string &root, const std::function<void()> &fn)
{
    std::string why = enter_sandbox(root);
    if (why.empty() && chdir(root.c_str()) != 0) why = failed("cannot enter the test's folder", errno);
    if (why.empty() && temp_root_of("", &why).empty()) why = "guard: " + why;
    if (!why.empty()) {
        write_all(report, "S" + why);
        _exit(1);
    }
    testing::TestPartResultArray results;
    std::string thrown;
    {
        // This thread's reporter first (a caller's EXPECT_NONFATAL_FAILURE installs one), then
        // every other thread's.
        testing::ScopedFakeTestPartResultReporter others(testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS,
                                                         &results);
        testing::ScopedFakeTestPartResultReporter mine(
            testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
        // Nothing may leave this frame: up the stack is the test runner, which must not go on here.
        try {
            fn();
        } catch (const std::exception &e) {
            thrown = std::string("C++ exception in the sandbox: ") + e.what();
        } catch (...) {
            thrown = "unknown C++ exception in the sandbox";
        }
    }
    std::string out = "R";
    for (int i = 0; i < results.size(); i++) {
        const testing::TestPartResult &t = results.GetTestPartResult(i);
        put_u32(out, (uint32_t)t.type());
        put_u32(out, (uint32_t)t.line_number());
        std::string file = t.file_name() ? t.file_name() : "";
        std::string message = t.message() ? t.message() : "";
        put_u32(out, (uint32_t)file.size());
        out += file;
        put_u32(out, (uint32_t)message.size());
        out += message;
    }
    if (!thrown.empty()) {
        put_u32(out, (uint32_t)testing::TestPartResult::kFatalFailure);
        put_u32(out, (uint32_t)-1);
        put_u32(out, 0);
        put_u32(out, (uint32_t)thrown.size());
        out += thrown;
    }
    write_all(report, out);
    fflush(nullptr);
    _exit(0);   // no destructors, no exit handlers: they belong to the parent
}

bool in_sandbox(const TempDir &dir, const std::function<void()> &fn, std::string *why)
{
    std::string root = temp_root_of(dir.path(), why);
    if (root.empty()) {
        ADD_FAILURE() << "refused to run outside the test's folder: " << *why;
        return true;   // a failure, not a skip
    }
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        *why = failed("no pipe", errno);
        return false;
    }
    fflush(nullptr);   // nothing buffered is written twice
    pid_t pid = fork();
    if (pid < 0) {
        *why = failed("no child process", errno);
        close(report[0]);
        close(report[1]);
        return false;
    }
    if (pid == 0) {
        close(report[0]);
        run_child(report[1], root, fn);
    }
    close(report[1]);
    std::string in;
    char buf[4096];
    ssize_t n;
    while ((n = read(report[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0) in.append(buf, (size_t)n);
    close(report[0]);
    int st = 0;
    while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {}

    if (!in.empty() && in[0] == 'S') {
        *why = in.substr(1);
        return false;
    }
    size_t at = 1;
    uint32_t type, line;
    std::string file, message;
    while (at < in.size() && get_u32(in, at, &type) && get_u32(in, at, &line) && get_text(in, at, &file) &&
           get_text(in, at, &message)) {
        testing::internal::AssertHelper((testing::TestPartResult::Type)type, file.empty() ? nullptr : file.c_str(),
                                        (int)line, message.c_str()) = testing::Message();
    }
    if (in.empty() || !WIFEXITED(st) || WEXITSTATUS(st) != 0) {
        ADD_FAILURE() << "the sandboxed case did not finish: "
                      << (WIFSIGNALED(st) ? "signal " + std::to_string(WTERMSIG(st))
                                          : "status " + std::to_string(WIFEXITED(st) ? WEXITSTATUS(st) : -1));
    }
    return true;
}

} // namespace ktest
