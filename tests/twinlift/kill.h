/* Starting a program and killing it part-way, for the interrupted-run tests. */
#ifndef TWINLIFT_TEST_KILL_H
#define TWINLIFT_TEST_KILL_H

#include <functional>
#include <string>
#include <vector>

/* Runs argv[0] in `cwd` with its output discarded; when it is still running after `delay_us`
 * microseconds, kills it at once. The exit status, or -1 when it was killed. */
int run_and_kill(const std::vector<std::string> &argv, const std::string &cwd, long delay_us);

#ifndef _WIN32
/* Runs argv[0] in `cwd` with its output discarded; after `delay_us` microseconds (or at its end, if
 * sooner) calls `act`, then waits for the program's end. The exit status, or -1 when it died of a
 * signal. */
int run_and_act(const std::vector<std::string> &argv, const std::string &cwd, long delay_us,
                const std::function<void()> &act);
/* Runs argv[0] in `cwd` as the user `uid` (and group `uid`), its output into *out. The status. */
int run_as(const std::vector<std::string> &argv, const std::string &cwd, unsigned uid, std::string *out);
#endif

#endif
