/* The command's options: the command line as people write it (options anywhere before "--", short
 * and long, unknown ones, too few or too many folders, trees that are not there); a dry run changes
 * nothing and its plan names what a real run then does; help and version; a folder named like an
 * option. */
#include "ktest.h"
#include "lift_support.h"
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

using namespace lifttest;

namespace {

/* Everything below a folder, links not followed: kind, bytes, date and permissions of each. */
std::map<std::string, std::string> full_snapshot(const std::string &root)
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

    auto before = full_snapshot(d.path());
    ktest::RunResult dry = lift(d.path(), {"--dry-run", "x64", "x32"});
    EXPECT_EQ(dry.status, 0) << dry.out << dry.err;
    EXPECT_EQ(full_snapshot(d.path()), before);

    std::set<std::string> tree_folders;
    for (const auto &e : before)
        if (e.first.find('/') != std::string::npos && fs::is_directory(fs::u8path(d / e.first)))
            tree_folders.insert(e.first);

    ktest::RunResult real = lift(d.path(), {"x64", "x32"});
    EXPECT_EQ(real.status, 0) << real.out << real.err;
    /* The real run's texts come first in the dry run's, the plan after them. */
    EXPECT_EQ(dry.out.compare(0, real.out.size(), real.out), 0) << dry.out;

    std::set<std::string> moved, removed;
    for (const auto &e : full_snapshot(d.path()))
        if (!before.count(e.first) && fs::is_regular_file(fs::u8path(d / e.first))) moved.insert(e.first);
    for (const std::string &f : tree_folders)
        if (!ktest::exists(d / f)) removed.insert(f);
    EXPECT_EQ(plan_of(dry.out, "move"), (std::set<std::string>{"a.dll", "lib/deep/c.dll", "Sub/S.dll"}));
    EXPECT_EQ(moved, plan_of(dry.out, "move"));
    EXPECT_EQ(plan_of(dry.out, "remove"), (std::set<std::string>{"x64/lib", "x64/lib/deep", "x64/Sub", "x32/lib",
                                                                 "x32/lib/deep", "x32/sub", "x32/hollow",
                                                                 "x32/hollow/inner"}));
    EXPECT_EQ(removed, plan_of(dry.out, "remove"));
    /* The plan names paths as this system writes them. */
    char foreign = ktest::path_list_separator() == ';' ? '/' : '\\';
    EXPECT_EQ(dry.out.find(foreign), std::string::npos) << dry.out;
}

/* A dry run stops where the real run would, with the same status and message, and still changes
 * nothing; the plan then holds the moves before the stop. */
TEST(TwinliftOptions, DryRunStopsAtAnExistingDestination)
{
    ktest::TempDir d("drystop");
    write_tree(d / "x64", {{"a.dll", "A"}, {"m.dll", "M"}, {"z.dll", "Z"}});
    write_tree(d / "x32", {{"a.dll", "A"}, {"m.dll", "M"}, {"z.dll", "Z"}});
    ktest::write_file(d / "m.dll", "mine");
    auto before = full_snapshot(d.path());
    ktest::RunResult dry = lift(d.path(), {"--dry-run", "x64", "x32"});
    EXPECT_EQ(dry.status, 20);
    EXPECT_EQ(full_snapshot(d.path()), before);
    EXPECT_EQ(dry.err, "Yikes!  m.dll already exists!\n") << dry.out;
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
    EXPECT_EQ(shortline.err.compare(0, 8, "usage:  "), 0);
    EXPECT_EQ(shortline.out, "");
}

/* Every way of writing a command line, on one small pair of trees: the exit status, and whether
 * the pair was merged (and which) or nothing at all changed. Folders "-d" and "--dry-run" exist, so
 * taking either for a folder where it is an option (or the reverse) shows. */
TEST(TwinliftOptions, CommandLines)
{
    enum Says { RUN, HELP, VERSION };
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string merged;  /* the tree merged with x32; "" when nothing may change */
        Says says = RUN;
        bool quiet = false;  /* nothing on standard output but the plan */
    } cases[] = {
        {{"x64", "x32"}, 0, "x64"},
        {{"--dry-run", "x64", "x32"}, 0, ""},
        {{"x64", "x32", "--dry-run"}, 0, ""},
        {{"x64", "-n", "x32"}, 0, ""},
        {{"-nq", "x64", "x32"}, 0, "", RUN, true},
        {{"x64", "x32", "-q"}, 0, "x64", RUN, true},
        {{"--quiet", "--verbose", "x64", "x32"}, 0, "x64"},
        {{"-v", "x64", "x32"}, 0, "x64"},
        {{"x64", "x32", "--"}, 0, "x64"},
        {{"--", "-d", "x32"}, 0, "-d"},
        {{"-n", "--", "-d", "x32"}, 0, ""},
        {{"--", "--dry-run", "x32"}, 0, "--dry-run"},
        {{"x64", "x32", "--help"}, 0, "", HELP},
        {{"-h"}, 0, "", HELP},
        {{"-V"}, 0, "", VERSION},
        {{"x64", "x32", "--version"}, 0, "", VERSION},
        {{"x64", "x32", "--bogus"}, 10, ""},
        {{"-x", "x64", "x32"}, 10, ""},
        {{"x64", "x32", "-nx"}, 10, ""},
        {{"--dry-run=yes", "x64", "x32"}, 10, ""},
        {{"x64", "x32", "x16"}, 10, ""},
        {{"x64", "x32", "--", "-d"}, 10, ""},
        {{"--", "x64"}, 10, ""},
        {{"x64"}, 10, ""},
        {{}, 10, ""},
        {{"-n"}, 10, ""},
        {{"x46", "x32"}, 30, ""},                 /* a misspelt tree */
        {{"x64", "x46"}, 30, ""},
        {{"x64", "file.txt"}, 30, ""},            /* not a folder */
        {{"-n", "x46", "x32"}, 30, ""},
    };
    const std::vector<std::string> firsts = {"x64", "-d", "--dry-run"};
    for (const Case &c : cases) {
        std::string line;
        for (const auto &a : c.args) line += a + " ";
        SCOPED_TRACE(line);
        ktest::TempDir d("cmdline");
        for (const std::string &t : firsts) write_tree(d / t, {{"a.dll", "same"}, {"b.dll", "one"}});
        write_tree(d / "x32", {{"a.dll", "same"}, {"b.dll", "two"}});
        ktest::write_file(d / "file.txt", "not a folder");
        ktest::make_dirs(d / "x32/hollow");
        auto before = full_snapshot(d.path());

        ktest::RunResult r = lift(d.path(), c.args);
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        if (c.merged.empty()) {
            EXPECT_EQ(full_snapshot(d.path()), before);
        } else {
            EXPECT_EQ(ktest::read_file(d / "a.dll"), "same");
            EXPECT_FALSE(ktest::exists(d / "x32/a.dll"));
            EXPECT_FALSE(ktest::exists(d / "x32/hollow"));
            for (const std::string &t : firsts) EXPECT_EQ(ktest::exists(d / t + "/a.dll"), t != c.merged) << t;
        }
        if (c.says == HELP) {
            EXPECT_EQ(r.out.compare(0, 29, "usage:  twinlift <x64> <x32>\n"), 0) << r.out;
        }
        if (c.says == VERSION) {
            EXPECT_EQ(r.out, "twinlift " TWINLIFT_VERSION "\n");
        }
        if (c.status == 10) {
            /* The usage goes where errors go, and nothing else is said. */
            EXPECT_EQ(r.out, "");
            EXPECT_NE(r.err.find("usage:  twinlift"), std::string::npos) << r.err;
        }
        if (c.status == 30) {
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err.compare(0, 10, "twinlift: "), 0) << r.err;
        }
        if (c.quiet) {
            std::istringstream in(r.out);
            std::string l;
            while (std::getline(in, l)) EXPECT_TRUE(l.compare(0, 5, "move ") == 0 || l.compare(0, 7, "remove ") == 0) << l;
        }
        /* No progress line where standard error is not a terminal. */
        EXPECT_EQ(r.err.find('\r'), std::string::npos);
    }
}

/* What quiet, verbose and the summary add to a run, and where each goes. */
TEST(TwinliftOptions, QuietVerboseAndTheSummary)
{
    const std::string moved(3000, 'm');
    auto trees = [&](const ktest::TempDir &d) {
        write_tree(d / "x64", {{"lib/a.dll", moved}, {"b.dll", "one"}});
        write_tree(d / "x32", {{"lib/a.dll", moved}, {"b.dll", "two"}});
    };
    ktest::TempDir plain("summary");
    trees(plain);
    ktest::RunResult r = lift(plain.path(), {"x64", "x32"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Merging x64 and x32.\nTotal files in x32 = 2.\nTotal files in x64 = 2.\n"
                     "\n1 duplicate files, 1 differing files\nCleaning up empty folders...\n");
    EXPECT_EQ(r.err, "Moved 1 file (3,000 bytes); freed 3,000 bytes.\n");

    ktest::TempDir quiet("quiet");
    trees(quiet);
    r = lift(quiet.path(), {"-q", "x64", "x32"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out + r.err, "");
    EXPECT_EQ(ktest::read_file(quiet / "lib/a.dll"), moved);

    ktest::TempDir loud("verbose");
    trees(loud);
    r = lift(loud.path(), {"--verbose", "x64", "x32"});
    EXPECT_EQ(r.status, 0);
    char sep = ktest::path_list_separator() == ';' ? '\\' : '/';
    for (std::string line : {"moved lib/a.dll", "removed x64/lib", "removed x32/lib"}) {
        for (char &ch : line)
            if (ch == '/') ch = sep;
        EXPECT_NE(r.out.find(line + "\n"), std::string::npos) << line << "\n" << r.out;
    }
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
