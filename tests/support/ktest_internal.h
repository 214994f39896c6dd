/* Between the test helpers' own files; tests use ktest.h and ktest_sandbox.h. */
#ifndef KTEST_INTERNAL_H
#define KTEST_INTERNAL_H

#include "ktest.h"

#include <functional>
#include <string>
#include <vector>

namespace ktest {

/* ktest::run, with `prepare` (when given) called in the child before anything else: it returns ""
 * to go on, or why the program must not start (then nothing runs: status -1, err says why). */
RunResult run_prepared(const std::vector<std::string> &argv, const std::string &dir,
                       const std::vector<std::string> &env, const std::function<std::string()> &prepare);

} // namespace ktest

#endif
