/* Keeping the destructive tests inside their own folder. The command (twinlift) and the tree
 * removal (kfile_remove_dir and its kin) are started only with a working folder inside a live
 * TempDir (the guard), and the cases that hand them a path that could lead outside that folder
 * ("/", "", "..", a missing folder, a path through a link) run in a sandbox, where a regression
 * can change nothing but the folder:
 *   POSIX    a child process in a mount namespace of its own, everything mounted read-only except
 *            the test's folder (and a private, empty /tmp); cases that run in this process are
 *            run in that child, their assertions reported here.
 *   Windows  under Wine, the test prefix maps no drive to the host's root: every path a test can
 *            name lies on the tests' scratch drive or the build's own drives (cmake/wine-fixture);
 *            checked before each sandboxed case. Outside Wine there is no sandbox.
 * Where no sandbox can be made the case is skipped, never run bare. */
#ifndef KTEST_SANDBOX_H
#define KTEST_SANDBOX_H

#include "ktest.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace ktest {

/* "" when a sandbox can be made around the folder, else why not. */
std::string sandbox_unavailable(const TempDir &dir);

/* The guard: true when `cwd` ("" = ours) lies inside a live TempDir; else a test failure naming
 * `program`, and false (the caller then starts nothing). */
bool start_allowed(const std::string &program, const std::string &cwd);

/* ktest::run for a destructive program: refused (a test failure, nothing run, status -1) unless
 * `cwd` lies inside a live TempDir. */
RunResult run_in_temp(const std::vector<std::string> &argv, const std::string &cwd,
                      const std::vector<std::string> &env = {});

/* run_in_temp inside the sandbox around the TempDir that holds `cwd`. Without a sandbox nothing
 * runs: status -1, err says why (KTEST_NEED_SANDBOX skips such a test beforehand). */
RunResult run_sandboxed(const std::vector<std::string> &argv, const std::string &cwd,
                        const std::vector<std::string> &env = {});

/* Runs `fn` with the working folder in `dir` (restored afterwards), once the guard agreed. */
void in_temp_dir(const TempDir &dir, const std::function<void()> &fn);

/* Runs `fn` inside the sandbox around `dir`, with the working folder in it. On POSIX it runs in a
 * child process and its failures and skips are reported here, as if it had run here (an ASSERT
 * ends `fn`, as in any helper). False, with nothing run and *why set, when no sandbox can be made. */
bool in_sandbox(const TempDir &dir, const std::function<void()> &fn, std::string *why);

} // namespace ktest

/* Skips the test when no sandbox can be made around the TempDir. */
#define KTEST_NEED_SANDBOX(dir)                                                    \
    do {                                                                           \
        std::string ktest_why_ = ::ktest::sandbox_unavailable(dir);               \
        if (!ktest_why_.empty()) GTEST_SKIP() << "no sandbox: " << ktest_why_;     \
    } while (0)

/* Runs the lambda inside the sandbox around the TempDir (ktest::in_sandbox); skips the test when
 * no sandbox can be made. */
#define KTEST_IN_SANDBOX(dir, ...)                                                 \
    do {                                                                           \
        std::string ktest_why_;                                                    \
        if (!::ktest::in_sandbox((dir), __VA_ARGS__, &ktest_why_))                 \
            GTEST_SKIP() << "no sandbox: " << ktest_why_;                          \
    } while (0)

#endif
