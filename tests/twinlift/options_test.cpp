/* The command's options: a dry run changes nothing and its plan names what a real run then does;
 * help and version; a folder named like an option. */
#include "ktest.h"
#include "ktest_sandbox.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

/* The command, started only in a test's folder (ktest::run_in_temp). */
ktest::RunResult lift(const std::string &cwd, std::vector<std::string> args)
{
    args.insert(args.begin(), TWINLIFT_EXE);
    ktest::RunResult r = ktest::run_in_temp(args, cwd);
    std::string t;
    for (size_t i = 0; i < r.out.size(); i++)  /* "\r\n" on Windows */
        if (!(r.out[i] == '\r' && i + 1 < r.out.size() && r.out[i + 1] == '\n')) t += r.out[i];
    r.out = t;
    return r;
}

/* Everything below a folder, links not followed: kind, bytes, date and permissions of each. */
std::map<std::string, std::string> snapshot(const std::string &root)
{
    std::map<std::string, std::string> s;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(fs::u8path(root), ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        auto rel = fs::relative(it->path(), fs::u8path(root)).generic_u8string();
        auto st = fs::symlink_status(it->path());
        std::ostringstream v;
        v << (int)st.type() << ' ' << (int)st.permissions() << ' ';
        if (!fs::is_symlink(st)) v << fs::last_write_time(it->path(), ec).time_since_epoch().count();
        if (fs::is_regular_file(st)) v << ' ' << ktest::read_file(it->path().generic_u8string());
        s[std::string(rel.begin(), rel.end())] = v.str();
    }
    return s;
}

/* The plan lines of a dry run's output, with the separators of this platform's paths. */
std::set<std::string> plan_of(const std::string &out, const char *kind)
{
    std::set<std::string> lines;
    std::istringstream in(out);
    std::string line, prefix = std::string(kind) + " ";
    while (std::getline(in, line))
        if (line.compare(0, prefix.size(), prefix) == 0) {
            std::string rest = line.substr(prefix.size());
            for (char &c : rest)
                if (c == '\\') c = '/';
            lines.insert(rest);
        }
    return lines;
}

void write_tree(const std::string &root, const std::map<std::string, std::string> &files)
{
    for (const auto &f : files) ktest::write_file(root + "/" + f.first, f.second);
}

} // namespace

/* The dry run leaves every byte, date and mode as it was, prints the real run's texts, and its plan
 * names exactly the files the real run then moves and the folders it then removes. */
TEST(TwinliftOptions, DryRunChangesNothingAndForetellsTheRun)
{
    ktest::TempDir d("dry");
    write_tree(d / "x64", {{"a.dll", "same"}, {"b.dll", "one"}, {"lib/deep/c.dll", "c"}, {"keep/k.dll", "64"},
                           {"Sub/S.dll", "case"}});
    write_tree(d / "x32", {{"a.dll", "same"}, {"b.dll", "two"}, {"lib/deep/c.dll", "c"}, {"keep/k.dll", "32"},
                           {"sub/s.dll", "case"}});
    ktest::make_dirs(d / "x32/hollow/inner");

    auto before = snapshot(d.path());
    ktest::RunResult dry = lift(d.path(), {"--dry-run", "x64", "x32"});
    EXPECT_EQ(dry.status, 0) << dry.out << dry.err;
    EXPECT_EQ(snapshot(d.path()), before);

    std::set<std::string> tree_folders;
    for (const auto &e : before)
        if (e.first.find('/') != std::string::npos && fs::is_directory(fs::u8path(d / e.first)))
            tree_folders.insert(e.first);

    ktest::RunResult real = lift(d.path(), {"x64", "x32"});
    EXPECT_EQ(real.status, 0) << real.out << real.err;
    /* The real run's texts come first in the dry run's, the plan after them. */
    EXPECT_EQ(dry.out.compare(0, real.out.size(), real.out), 0) << dry.out;

    std::set<std::string> moved, removed;
    for (const auto &e : snapshot(d.path()))
        if (!before.count(e.first) && fs::is_regular_file(fs::u8path(d / e.first))) moved.insert(e.first);
    for (const std::string &f : tree_folders)
        if (!ktest::exists(d / f)) removed.insert(f);
    EXPECT_EQ(plan_of(dry.out, "move"), (std::set<std::string>{"a.dll", "lib/deep/c.dll", "Sub/S.dll"}));
    EXPECT_EQ(moved, plan_of(dry.out, "move"));
    EXPECT_EQ(plan_of(dry.out, "remove"), (std::set<std::string>{"x64/lib", "x64/lib/deep", "x64/Sub", "x32/lib",
                                                                 "x32/lib/deep", "x32/sub", "x32/hollow",
                                                                 "x32/hollow/inner"}));
    EXPECT_EQ(removed, plan_of(dry.out, "remove"));
}

/* A dry run stops where the real run would, with the same status and message, and still changes
 * nothing; the plan then holds the moves before the stop. */
TEST(TwinliftOptions, DryRunStopsAtAnExistingDestination)
{
    ktest::TempDir d("drystop");
    write_tree(d / "x64", {{"a.dll", "A"}, {"m.dll", "M"}, {"z.dll", "Z"}});
    write_tree(d / "x32", {{"a.dll", "A"}, {"m.dll", "M"}, {"z.dll", "Z"}});
    ktest::write_file(d / "m.dll", "mine");
    auto before = snapshot(d.path());
    ktest::RunResult dry = lift(d.path(), {"--dry-run", "x64", "x32"});
    EXPECT_EQ(dry.status, 20);
    EXPECT_EQ(snapshot(d.path()), before);
    EXPECT_NE(dry.out.find("Yikes!  m.dll already exists!\n"), std::string::npos) << dry.out;
    EXPECT_EQ(plan_of(dry.out, "move"), std::set<std::string>{"a.dll"});
    EXPECT_TRUE(plan_of(dry.out, "remove").empty());
}

TEST(TwinliftOptions, HelpVersionAndAFolderNamedLikeAnOption)
{
    ktest::TempDir d("opts");
    ktest::RunResult help = lift(d.path(), {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.compare(0, 29, "usage:  twinlift <x64> <x32>\n"), 0) << help.out;
    for (const char *part : {"--dry-run", "EXIT STATUS", "./--dry-run"})
        EXPECT_NE(help.out.find(part), std::string::npos) << part;

    ktest::RunResult version = lift(d.path(), {"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "twinlift " TWINLIFT_VERSION "\n");

    /* Only the whole first argument is an option: anywhere else it is a folder name. */
    write_tree(d / "--dry-run", {{"a.dll", "same"}});
    write_tree(d / "x32", {{"a.dll", "same"}});
    ktest::RunResult r = lift(d.path(), {"./--dry-run", "x32"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(ktest::read_file(d / "a.dll"), "same");
    EXPECT_FALSE(ktest::exists(d / "x32/a.dll"));

    /* An option without its folders is a short command line: the usage text and 10. */
    ktest::RunResult shortline = lift(d.path(), {"--dry-run", "x32"});
    EXPECT_EQ(shortline.status, 10);
    EXPECT_EQ(shortline.out.compare(0, 8, "usage:  "), 0);
}

/* The tests' own guard: the command starts only in a folder inside a live test folder, links
 * resolved; anywhere else the start is a test failure and nothing runs. Probed with --version,
 * which changes nothing should the guard ever let it through. */
TEST(TwinliftOptions, TestsStartTheCommandOnlyInsideTheirFolder)
{
    ktest::TempDir d("guard");
    ktest::make_dirs(d / "in");
    EXPECT_EQ(lift(d / "in", {"--version"}).status, 0);
    std::vector<std::string> outside = {d / "..", ktest::cwd()};
    if (ktest::make_symlink(d / "..", d / "up")) outside.push_back(d / "up");
    for (const auto &cwd : outside) {
        SCOPED_TRACE(cwd);
        ktest::RunResult r;
        EXPECT_NONFATAL_FAILURE(r = lift(cwd, {"--version"}), "refused to start");
        EXPECT_EQ(r.status, -1);
        EXPECT_EQ(r.out, "");
    }
}
