/* The guard shared by both platforms: destructive programs start only inside a live TempDir. */
#include "ktest_sandbox.h"

#include <filesystem>
#include <system_error>

namespace ktest {

// temp_root_of resolves cwd and matches it against the live roots; ADD_FAILURE records the refusal
// without ending the test.
bool start_allowed(const std::string &program, const std::string &cwd)
{
    std::string why;
    if (!temp_root_of(cwd, &why).empty()) return true;
    ADD_FAILURE() << "refused to start " << program << ": " << why;
    return false;
}

// argv[0] only names the program in a refused start.
RunResult run_in_temp(const std::vector<std::string> &argv, const std::string &cwd,
                      const std::vector<std::string> &env)
{
    if (!start_allowed(argv.empty() ? "" : argv[0], cwd)) {
        // The status stays -1, RunResult's default, so callers see that nothing ran.
        RunResult r;
        r.err = "not run: its working folder lies outside the test's folder\n";
        return r;
    }
    return run(argv, cwd, env);
}

void in_temp_dir(const TempDir &dir, const std::function<void()> &fn)
{
    // KeepCwd is made before the change, so the folder current on entry comes back even when the
    // guard refuses.
    KeepCwd keep;
    std::error_code ec;
    std::filesystem::current_path(std::filesystem::u8path(dir.path()), ec);
    std::string why;
    // The guard checks the folder actually entered, links resolved, not dir.path() as written.
    if (ec || temp_root_of("", &why).empty()) {
        ADD_FAILURE() << "refused to run outside the test's folder: " << (ec ? ec.message() : why);
        return;
    }
    fn();
}

} // namespace ktest
