/* What the command's tests share: starting it in a test's folder, writing trees and reading them
 * back. */
#ifndef TWINLIFT_TEST_LIFT_SUPPORT_H
#define TWINLIFT_TEST_LIFT_SUPPORT_H

#include "ktest.h"
#include "ktest_sandbox.h"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace lifttest {

using Files = std::map<std::string, std::string>;  /* relative path ('/') -> bytes, "<dir>" for a folder */

/* The console streams write "\r\n" on Windows. */
inline std::string text_mode(const std::string &s)
{
    std::string t;
    for (size_t i = 0; i < s.size(); i++)
        if (!(s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n')) t += s[i];
    return t;
}

/* The command, started only in a test's folder (ktest::run_in_temp). */
inline ktest::RunResult lift(const std::string &cwd, std::vector<std::string> args,
                             const std::vector<std::string> &env = {}, const char *exe = TWINLIFT_EXE)
{
    args.insert(args.begin(), exe);
    ktest::RunResult r = ktest::run_in_temp(args, cwd, env);
    r.out = text_mode(r.out);
    r.err = text_mode(r.err);
    return r;
}

inline void write_tree(const std::string &root, const Files &files)
{
    for (const auto &f : files) ktest::write_file(root + "/" + f.first, f.second);
}

/* Everything below a folder (links not followed): files with their bytes, folders as "<dir>". */
inline Files snapshot(const std::string &root)
{
    namespace fs = std::filesystem;
    Files s;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(fs::u8path(root), ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        auto rel = fs::relative(it->path(), fs::u8path(root)).generic_u8string();
        std::string name(rel.begin(), rel.end());
        if (fs::is_directory(fs::symlink_status(it->path()))) s[name] = "<dir>";
        else s[name] = ktest::read_file(it->path().generic_u8string());
    }
    return s;
}

} // namespace lifttest

#endif
