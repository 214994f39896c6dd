/* Starting a program and killing it part-way, for the interrupted-run tests. */
#ifndef TWINLIFT_TEST_KILL_H
#define TWINLIFT_TEST_KILL_H

#include <string>
#include <vector>

/* Runs argv[0] in `cwd` with its output discarded; when it is still running after `delay_us`
 * microseconds, kills it at once. The exit status, or -1 when it was killed. */
int run_and_kill(const std::vector<std::string> &argv, const std::string &cwd, long delay_us);

#endif
