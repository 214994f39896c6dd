/* The command end to end: the built program run on generated trees, its console text byte for
 * byte, its exit status, and the files on disk afterwards. */
#include "kill.h"
#include "lift_support.h"
#include "ktest.h"
#include "ktest_sandbox.h"
#include "twinlift_steps.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <chrono>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;
using namespace lifttest;

namespace {

const char *const USAGE =
    "usage:  twinlift <x64> <x32>\n\nMoves matching files between <x64> and <x32> up one folder (and deletes the copy).\n";

/* TWINLIFT_FAULT for the fault build: after `step` of move `move`, `action` (fail, abort, pause). */
std::string fault_at(int step, const char *action, int move)
{
    return std::string("TWINLIFT_FAULT=") + TL_STEP_NAMES[step] + ":" + action + ":" + std::to_string(move);
}

/* The command handed paths that could lead outside the test's folder: inside the sandbox around
 * it (the test asks for one first, KTEST_NEED_SANDBOX). */
ktest::RunResult lift_sandboxed(const std::string &cwd, std::vector<std::string> args)
{
    args.insert(args.begin(), TWINLIFT_EXE);
    ktest::RunResult r = ktest::run_sandboxed(args, cwd);
    r.out = text_mode(r.out);
    r.err = text_mode(r.err);
    return r;
}

std::string header(const std::string &a, const std::string &b, int na, int nb)
{
    return "Merging " + a + " and " + b + ".\nTotal files in " + b + " = " + std::to_string(nb) +
           ".\nTotal files in " + a + " = " + std::to_string(na) + ".\n";
}

std::string footer(int dup, int diff)
{
    return "\n" + std::to_string(dup) + " duplicate files, " + std::to_string(diff) +
           " differing files\nCleaning up empty folders...\n";
}

} // namespace

TEST(TwinliftCommand, UsageNeedsTwoFolders)
{
    ktest::TempDir d("usage");
    for (auto args : {std::vector<std::string>{}, std::vector<std::string>{"x64"}}) {
        SCOPED_TRACE(args.size());
        ktest::RunResult r = lift(d.path(), args);
        EXPECT_EQ(r.status, 10);
        EXPECT_EQ(r.err, USAGE);
        EXPECT_EQ(r.out, "");
    }
}

/* The whole job on one pair of trees, with the arguments written three ways. */
TEST(TwinliftCommand, MergesIdenticalPairsAndCleansUp)
{
    const Files x64 = {
        {"a.dll", "same"}, {"b.dll", "one"}, {"Sub/A.dll", "case"}, {"lib/x.dll", "lib"},
        {"pre.dll", "abc"}, {"empty.dll", ""}, {"only64.dll", "o"}, {"keep/deep/d.dll", "64"},
        {"gone/deeper/e.dll", "e"},
    };
    const Files x32 = {
        {"a.dll", "same"}, {"b.dll", "two"}, {"sub/a.dll", "case"}, {"lib/x.dll", "lib"},
        {"pre.dll", "abcd"}, {"empty.dll", ""}, {"only32.dll", "t"}, {"keep/deep/d.dll", "32"},
        {"gone/deeper/e.dll", "e"},
    };
    const Files moved = {{"a.dll", "same"}, {"Sub/A.dll", "case"}, {"lib/x.dll", "lib"}, {"empty.dll", ""},
                         {"gone/deeper/e.dll", "e"}};
    struct { std::vector<std::string> args; } cases[] = {
        {{"x64", "x32"}},
#ifdef _WIN32
        {{"x64/", "x32\\"}},
#else
        {{"x64/", "x32//"}},
#endif
        {{"./x64", "x32/"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        ktest::TempDir d("merge");
        write_tree(d / "x64", x64);
        write_tree(d / "x32", x32);
        ktest::make_dirs(d / "x32/hollow/inner");

        ktest::RunResult r = lift(d.path(), c.args);
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(r.out, header(c.args[0], c.args[1], 9, 9) + footer(5, 3));

        Files after = snapshot(d.path());
        Files want = {
            {"x64", "<dir>"}, {"x64/b.dll", "one"}, {"x64/pre.dll", "abc"}, {"x64/only64.dll", "o"},
            {"x64/keep", "<dir>"}, {"x64/keep/deep", "<dir>"}, {"x64/keep/deep/d.dll", "64"},
            {"x32", "<dir>"}, {"x32/b.dll", "two"}, {"x32/pre.dll", "abcd"}, {"x32/only32.dll", "t"},
            {"x32/keep", "<dir>"}, {"x32/keep/deep", "<dir>"}, {"x32/keep/deep/d.dll", "32"},
            {"Sub", "<dir>"}, {"lib", "<dir>"}, {"gone", "<dir>"}, {"gone/deeper", "<dir>"},
        };
        for (const auto &m : moved) want[m.first] = m.second;
        EXPECT_EQ(after, want);
    }
}

/* An existing destination stops the run at that entry, in name order, even without a partner;
 * the name is printed as it is, whatever it holds. */
TEST(TwinliftCommand, ExistingDestinationStopsTheRun)
{
    ktest::TempDir d("yikes");
    const std::string odd = "m%s%n%d.dll";
    write_tree(d / "x64", {{"a.dll", "A"}, {odd, "mine"}, {"z.dll", "Z"}, {"e/f.dll", "F"}});
    write_tree(d / "x32", {{"a.dll", "A"}, {"z.dll", "Z"}, {"e/f.dll", "F"}});
    ktest::write_file(d / odd, "already here");
    ktest::RunResult r = lift(d.path(), {"x64", "x32"});
    EXPECT_EQ(r.status, 20);
    EXPECT_EQ(r.out, header("x64", "x32", 4, 3));
    EXPECT_EQ(r.err, "Yikes!  " + odd + " already exists!\n");
    /* 'a.dll' and 'e\f.dll' sort before it and were merged; 'z.dll' was not reached; nothing was
     * cleaned up, so the emptied 'e' folders stay. */
    EXPECT_EQ(ktest::read_file(d / "a.dll"), "A");
    EXPECT_EQ(ktest::read_file(d / "e/f.dll"), "F");
    EXPECT_FALSE(ktest::exists(d / "z.dll"));
    EXPECT_EQ(ktest::read_file(d / "x64/z.dll"), "Z");
    EXPECT_TRUE(ktest::is_dir(d / "x64/e"));
    EXPECT_TRUE(ktest::is_dir(d / "x32/e"));
    EXPECT_EQ(ktest::read_file(d / odd), "already here");
    EXPECT_EQ(ktest::read_file(d / ("x64/" + odd)), "mine");
}

/* A run cut short leaves its record of the batch under way: the rerun finishes those moves (the
 * copies still in the trees go) and carries on; a next record torn by the cut is its own to
 * remove. A destination with the same bytes that no run recorded is the user's own file, and the
 * run stops there. */
TEST(TwinliftCommand, RecordedDestinationFinishesTheMove)
{
    ktest::TempDir d("finish");
    write_tree(d / "x64", {{"a.dll", "A"}, {"b.dll", "B"}, {"sub/c.dll", "C"}, {"w.dll", "W"}});
    write_tree(d / "x32", {{"a.dll", "A"}, {"b.dll", "B"}, {"sub/c.dll", "C"}});
    /* Killed after the second copy of b.dll is deleted: a.dll and b.dll are done, and sub\c.dll
     * is at its destination with its second copy still there. */
    ktest::RunResult r = lift(d.path(), {"x64", "x32"}, {fault_at(TL_STEP_REMOVE_SECOND, "abort", 2)}, TWINLIFT_FAULTS_EXE);
    ASSERT_EQ(r.status, 86) << r.out;
    EXPECT_FALSE(ktest::exists(d / "x32/b.dll"));
    EXPECT_FALSE(ktest::exists(d / "x64/b.dll"));
    EXPECT_FALSE(ktest::exists(d / "x64/sub/c.dll"));
    EXPECT_TRUE(ktest::exists(d / "x32/sub/c.dll"));
    /* A cut while the next record was written leaves it torn beside the intact one. */
    ktest::write_file(d / ".twinlift-moves.next", std::string("twinlift moves\n\1torn", 20));
    ktest::write_file(d / "w.dll", "W");
    r = lift(d.path(), {"x64", "x32"});
    EXPECT_EQ(r.status, 20);
    EXPECT_EQ(r.out, header("x64", "x32", 1, 0));
    EXPECT_EQ(r.err, "Yikes!  w.dll already exists!\n");
    EXPECT_EQ(snapshot(d.path()), (Files{{"a.dll", "A"}, {"b.dll", "B"}, {"sub", "<dir>"}, {"sub/c.dll", "C"},
                                         {"w.dll", "W"}, {"x64", "<dir>"}, {"x64/w.dll", "W"}, {"x64/sub", "<dir>"},
                                         {"x32", "<dir>"}, {"x32/sub", "<dir>"}}));
}

TEST(TwinliftCommand, ProgressMarks)
{
    struct { int files; std::string marks; } cases[] = {
        {100, ""},
        {2500, "..........1000/2500..........2000/2500...."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.files);
        ktest::TempDir d("progress");
        ktest::make_dirs(d / "x32");
        for (int i = 0; i < c.files; i++) {
            char name[32];
            snprintf(name, sizeof name, "x64/f%04d", i);
            ktest::write_file(d / name, "");
        }
        ktest::RunResult r = lift(d.path(), {"x64", "x32"});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, header("x64", "x32", c.files, 0) + c.marks + footer(0, 0));
    }
}

TEST(TwinliftCommand, NamesOutsideAscii)
{
    ktest::TempDir d("utf8");
    const std::string a = "x64-\xc3\xa9t\xc3\xa9", b = "x32-\xe6\x97\xa5\xe6\x9c\xac";  /* été, 日本 */
    const Files same = {{"\xc3\xbc/\xc3\x9f.dll", "u"}, {"\xe4\xb8\xad.dll", "zh"}, {"\xf0\x9f\x98\x80.dll", "emoji"}};
    write_tree(d / a, same);
    write_tree(d / b, same);
    ktest::write_file(d / a + "/\xc3\xa4.dll", "1");
    ktest::write_file(d / b + "/\xc3\x84.dll", "2");  /* a pair (case ignored outside ASCII too), differing */
    ktest::RunResult r = lift(d.path(), {a, b});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, header(a, b, 4, 4) + footer(3, 1));
    for (const auto &f : same) {
        EXPECT_EQ(ktest::read_file(d / f.first), f.second) << f.first;
        EXPECT_FALSE(ktest::exists(d / a + "/" + f.first));
        EXPECT_FALSE(ktest::exists(d / b + "/" + f.first));
    }
    EXPECT_FALSE(ktest::exists(d / a + "/\xc3\xbc"));
    EXPECT_EQ(ktest::read_file(d / a + "/\xc3\xa4.dll"), "1");
}

/* Links are neither compared nor entered nor removed, and nothing behind them changes. */
TEST(TwinliftCommand, LinksOutsideTheTreesAreLeftAlone)
{
    ktest::TempDir d("links");
    ktest::write_file(d / "outside/keep.txt", "precious");
    ktest::make_dirs(d / "outside/empty/deeper");
    ktest::make_dirs(d / "void/inner");
    write_tree(d / "x64", {{"a.dll", "A"}});
    write_tree(d / "x32", {{"a.dll", "A"}});
    for (const char *t : {"x64", "x32"}) {
        ktest::make_dirs(d / t + "/only");
        ASSERT_TRUE(ktest::make_symlink(d / "outside", d / t + "/ln"));
        ASSERT_TRUE(ktest::make_symlink(d / "void", d / t + "/only/ln"));
    }
    Files outside = snapshot(d / "outside"), hollow = snapshot(d / "void");
    ktest::RunResult r = lift(d.path(), {"x64", "x32"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, header("x64", "x32", 3, 3) + footer(1, 2));
    EXPECT_EQ(snapshot(d / "outside"), outside);
    EXPECT_EQ(snapshot(d / "void"), hollow);
    for (const char *t : {"x64", "x32"}) {
        EXPECT_TRUE(ktest::exists(d / t + "/ln"));
        EXPECT_TRUE(ktest::exists(d / t + "/only/ln"));
    }
    EXPECT_EQ(ktest::read_file(d / "a.dll"), "A");
}

#ifndef _WIN32
/* Only regular files are read: a FIFO pair must neither block the run nor be moved (whether the
 * scan lists it or not), and a pair of links to one file is not moved (that would replace the
 * links by a copy). */
TEST(TwinliftCommand, OnlyRegularFilesAreCompared)
{
    ktest::TempDir d("special");
    ktest::write_file(d / "target.bin", "T");
    for (const char *t : {"x64", "x32"}) {
        ktest::make_dirs(d / t);
        ASSERT_EQ(mkfifo((d / t + "/pipe").c_str(), 0600), 0);
        ASSERT_TRUE(ktest::make_symlink(d / "target.bin", d / t + "/lnf"));
    }
    ktest::RunResult r = lift(d.path(), {"x64", "x32"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("\n0 duplicate files, "), std::string::npos) << r.out;
    EXPECT_FALSE(ktest::exists(d / "pipe"));
    EXPECT_FALSE(ktest::exists(d / "lnf"));
    for (const char *t : {"x64", "x32"}) {
        EXPECT_TRUE(ktest::exists(d / t + "/pipe"));
        EXPECT_TRUE(ktest::exists(d / t + "/lnf"));
    }
    EXPECT_EQ(ktest::read_file(d / "target.bin"), "T");
}
#endif

/* The same folder twice, or one tree inside the other, would make the merge delete files whose
 * only other copy is themselves: refused before anything is touched. */
TEST(TwinliftCommand, RefusesTheSameOrNestedFolders)
{
    ktest::TempDir d("nested");
    KTEST_NEED_SANDBOX(d);
    write_tree(d / "x", {{"a.dll", "A"}, {"sub/a.dll", "A"}, {"sub/deeper/b.dll", "B"}});
    std::vector<std::pair<std::string, std::string>> cases = {
        {"x", "x"}, {"x", "./x/"}, {"x", "x/sub"}, {"x/sub", "x"}, {"x/sub/deeper", "x"},
    };
    /* The same folder through a link. */
    ASSERT_TRUE(ktest::make_symlink(d / "x", d / "alias"));
    cases.push_back({"x", "alias"});
    cases.push_back({"alias/sub", "x"});
    Files before = snapshot(d / "x");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.first + " " + c.second);
        ktest::RunResult r = lift_sandboxed(d.path(), {c.first, c.second});
        EXPECT_EQ(r.status, 30);
        EXPECT_EQ(r.err, "twinlift: " + c.first + " and " + c.second +
                             " are the same folder, or one holds the other; nothing was done.\n");
        EXPECT_EQ(snapshot(d / "x"), before);
        EXPECT_FALSE(ktest::exists(d / "a.dll"));
    }
    /* Neighbours that merely share a prefix are not nested. */
    write_tree(d / "xx", {{"a.dll", "A"}});
    ktest::RunResult r = lift(d.path(), {"x", "xx"});
    EXPECT_EQ(r.status, 0) << r.out;
}

/* Names that are not folder names, folders that overlap (missing ones judged by their absolute,
 * dot-free form), and a working folder inside a tree: refused before anything is touched. */
TEST(TwinliftCommand, RefusesUnusableArguments)
{
    ktest::TempDir d("args");
    KTEST_NEED_SANDBOX(d);
    write_tree(d / "x", {{"a.dll", "A"}, {"in/b.dll", "B"}});
    write_tree(d / "y", {{"a.dll", "A"}, {"in/b.dll", "B"}});
    ktest::make_dirs(d / "x/empty");
    ktest::make_dirs(d / "y/empty");
    struct { std::string cwd, a, b; } cases[] = {
        {"", "", "y"}, {"", "x", ""}, {"", "x*", "y"}, {"", "x", "y?"},
#ifndef _WIN32
        {"", "x\\in", "y"},
#endif
        {"", "nosuch", "/"}, {"", "nosuch", "nosuch/deeper"}, {"", "nosuch/../x", "x"},
        {"x/in", "..", "../../y"}, {"x/in", "../../y", "../../x"},
    };
    Files before = snapshot(d.path());
    for (const auto &c : cases) {
        SCOPED_TRACE("[" + c.cwd + "] [" + c.a + "] [" + c.b + "]");
        ktest::RunResult r = lift_sandboxed(c.cwd.empty() ? d.path() : d / c.cwd, {c.a, c.b});
        EXPECT_EQ(r.status, 30) << r.out;
        EXPECT_EQ(r.err.compare(0, 10, "twinlift: "), 0) << r.err;
        EXPECT_EQ(r.out.find("Merging"), std::string::npos) << r.out;
        EXPECT_EQ(snapshot(d.path()), before);
    }
    /* Two missing folders that do not overlap: refused too (a misspelt tree is no empty tree). */
    ktest::RunResult r = lift_sandboxed(d.path(), {"nosuch", "none"});
    EXPECT_EQ(r.status, 30) << r.out;
    EXPECT_EQ(r.err, "twinlift: nosuch does not exist; nothing was done.\n");
    EXPECT_EQ(snapshot(d.path()), before);
#ifndef _WIN32
    /* One folder seen through a bind mount is still the same folder. */
    ktest::make_dirs(d / "bound");
    if (geteuid() == 0 && mount((d / "x").c_str(), (d / "bound").c_str(), nullptr, MS_BIND, nullptr) == 0) {
        for (auto pr : {std::make_pair("bound", "x/in"), std::make_pair("x", "bound")}) {
            r = lift_sandboxed(d.path(), {pr.first, pr.second});
            EXPECT_EQ(r.status, 30) << r.out;
        }
        umount2((d / "bound").c_str(), MNT_DETACH);
    }
#endif
}

/* Names of 255 bytes and relative names of about 500 characters move like any other. */
TEST(TwinliftCommand, LongNamesMove)
{
    ktest::TempDir d("long");
    std::string longest(251, 'n'), deep;
    longest += ".dll";
    for (int i = 0; i < 4; i++) deep += std::string(100, (char)('a' + i)) + "/";
    deep += std::string(96, 'f') + ".dll";
    const Files same = {{longest, "L"}, {deep, "D"}};
    write_tree(d / "x64", same);
    write_tree(d / "x32", same);
    ktest::RunResult r = lift(d.path(), {"x64", "x32"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, header("x64", "x32", 2, 2) + footer(2, 0));
    for (const auto &f : same) {
        EXPECT_EQ(ktest::read_file(d / f.first), f.second);
        EXPECT_FALSE(ktest::exists(d / "x64/" + f.first));
        EXPECT_FALSE(ktest::exists(d / "x32/" + f.first));
    }
    EXPECT_FALSE(ktest::exists(d / "x64/" + deep.substr(0, 100)));
}

#ifndef _WIN32
/* A moved file keeps its permission bits, and a sparse file stays sparse. */
TEST(TwinliftCommand, PermissionsAndHolesKept)
{
    ktest::TempDir d("modes");
    struct { const char *name; mode_t mode; } files[] = {{"run.sh", 0755}, {"secret", 0600}, {"shared", 0664}};
    for (const char *t : {"x64", "x32"})
        for (const auto &f : files) {
            ktest::write_file(d / t + "/" + f.name, f.name);
            ASSERT_EQ(chmod((d / t + "/" + f.name).c_str(), f.mode), 0);
        }
    const off_t sparse = 64 << 20;
    for (const char *t : {"x64", "x32"}) {
        int fd = open((d / t + "/sparse.bin").c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(pwrite(fd, "end", 3, sparse - 3), 3);
        close(fd);
    }
    ktest::RunResult r = lift(d.path(), {"x64", "x32"});
    EXPECT_EQ(r.status, 0) << r.out;
    for (const auto &f : files) {
        struct stat st;
        ASSERT_EQ(stat((d / f.name).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, f.mode) << f.name;
    }
    struct stat st;
    ASSERT_EQ(stat((d / "sparse.bin").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, sparse);
    EXPECT_LT(st.st_blocks * 512, 1 << 20) << "the holes were written out";
}
#endif

namespace {

/* A pair of trees and what must hold of them at any moment of a merge, interrupted or not. */
struct Scenario {
    Files x64, x32;

    bool pair(const std::string &name) const
    {
        auto a = x64.find(name), b = x32.find(name);
        return a != x64.end() && b != x32.end() && a->second == b->second;
    }

    /* Every original file's bytes exist at its tree path or at its destination; a destination
     * exists only for an identical pair and then holds all of its bytes; the rest is untouched.
     * `done`: the merge has completed. */
    void check(const std::string &dir, bool done) const
    {
        for (int t = 0; t < 2; t++) {
            const Files &files = t ? x32 : x64;
            const std::string tree = dir + (t ? "/x32/" : "/x64/");
            for (const auto &f : files) {
                SCOPED_TRACE(tree + f.first);
                bool ok_tree = false, ok_dest = false;
                std::string in_tree = ktest::read_file(tree + f.first, &ok_tree);
                std::string dest = ktest::read_file(dir + "/" + f.first, &ok_dest);
                if (ok_dest) {
                    EXPECT_EQ(dest, f.second) << "destination short or wrong";
                }
                if (!pair(f.first)) {
                    EXPECT_TRUE(ok_tree && in_tree == f.second) << "never a pair, yet touched";
                    EXPECT_FALSE(ok_dest);
                } else if (done) {
                    EXPECT_TRUE(ok_dest);
                    EXPECT_FALSE(ktest::exists(tree + f.first));
                } else {
                    EXPECT_TRUE((ok_tree && in_tree == f.second) || (ok_dest && dest == f.second)) << "lost";
                }
            }
        }
        if (!done) return;
        /* No litter: beside the trees, only the destinations and their folders. */
        for (const auto &f : snapshot(dir)) {
            const std::string &name = f.first;
            if (name.compare(0, 3, "x64") == 0 || name.compare(0, 3, "x32") == 0) continue;
            bool known = f.second == "<dir>" ? false : pair(name);
            for (const auto &g : x64)
                known = known || (f.second == "<dir>" && pair(g.first) && g.first.compare(0, name.size() + 1, name + "/") == 0);
            EXPECT_TRUE(known) << "left behind: " << name;
        }
    }
};

Scenario make_scenario(unsigned seed, int pairs, size_t maxsize)
{
    std::mt19937 rng(seed);
    Scenario s;
    auto bytes = [&](size_t n) {
        std::string b(n, '\0');
        for (auto &c : b) c = (char)(rng() & 0xFF);
        return b;
    };
    for (int i = 0; i < pairs; i++) {
        std::string name = "d" + std::to_string(i % 4) + "/s" + std::to_string(i % 3) + "/f" + std::to_string(i) + ".bin";
        std::string b = bytes(rng() % maxsize);
        s.x64[name] = b;
        switch (i % 6) {
        case 0: s.x32[name] = b + "x"; break;                      /* differs in size */
        case 1: if (!b.empty()) { b.back() ^= 1; } s.x32[name] = b; break;  /* differs in the last byte */
        case 2: break;                                             /* first tree only */
        default: s.x32[name] = b; break;                           /* identical */
        }
    }
    s.x32["only32.bin"] = bytes(100);
    return s;
}

void write_scenario(const std::string &dir, const Scenario &s)
{
    write_tree(dir + "/x64", s.x64);
    write_tree(dir + "/x32", s.x32);
}

} // namespace

/* Fault injection: after each step of a move the run fails that step or dies on the spot. The
 * state left must lose nothing, and a normal rerun must finish the merge. */
TEST(TwinliftSafety, FailureOrDeathAfterEveryStepOfAMove)
{
    Scenario s = make_scenario(7, 12, 4000);
    for (int step : {TL_STEP_COMPARED, TL_STEP_PREPDIR, TL_STEP_PLACE, TL_STEP_DURABLE, TL_STEP_REMOVE_SECOND})
        for (const char *action : {"fail", "abort"}) {
            std::string fault = fault_at(step, action, 2);
            SCOPED_TRACE(fault);
            ktest::TempDir d("fault");
            write_scenario(d.path(), s);
            ktest::RunResult r = lift(d.path(), {"x64", "x32"}, {fault}, TWINLIFT_FAULTS_EXE);
            bool abort = std::string(action) == "abort";
            EXPECT_EQ(r.status, abort ? 86 : 40) << r.out;
            s.check(d.path(), false);
            if (!abort && step <= TL_STEP_PLACE) {
                EXPECT_NE(r.err.find("; both copies stay.\n"), std::string::npos) << r.err;
            }

            r = lift(d.path(), {"x64", "x32"});
            EXPECT_EQ(r.status, 0) << r.out;
            s.check(d.path(), true);
        }
}

/* Runs killed at random moments, each followed by the check, then a run to the end. Repeatable
 * from the seed (the moments are fractions of a measured uninterrupted run). */
TEST(TwinliftSafety, RandomKillsLoseNothing)
{
    const unsigned seed = 20261216;
    std::mt19937 rng(seed);
#ifdef _WIN32
    const int pairs = 24, rounds = 6;  /* every scan costs far more under Wine */
#else
    const int pairs = 48, rounds = 8;
#endif
    Scenario s = make_scenario(seed, pairs, 300000);

    ktest::TempDir probe("killprobe");
    write_scenario(probe.path(), s);
    auto t0 = std::chrono::steady_clock::now();
    ASSERT_EQ(lift(probe.path(), {"x64", "x32"}).status, 0);
    long full_us = (long)std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0).count();

    ktest::TempDir d("kill");
    write_scenario(d.path(), s);
    int killed = 0;
    for (int round = 0; round < rounds; round++) {
        SCOPED_TRACE("round " + std::to_string(round));
        long delay = (long)(std::uniform_real_distribution<double>(0.0, 1.0)(rng) * (double)full_us);
        int status = run_and_kill({TWINLIFT_EXE, "x64", "x32"}, d.path(), delay);
        if (status == -1) killed++;
        else EXPECT_TRUE(status == 0) << status;
        s.check(d.path(), false);
    }
    ktest::RunResult r = lift(d.path(), {"x64", "x32"});
    EXPECT_EQ(r.status, 0) << r.out;
    s.check(d.path(), true);
    EXPECT_GT(killed, 0) << "no run was cut short";
}

#ifndef _WIN32
/* A destination volume too small for one of the files: that copy fails, its pair stays whole, no
 * short destination is left, and the other pairs still merge. */
TEST(TwinliftSafety, FullDiskDuringTheCopy)
{
    if (geteuid() != 0) GTEST_SKIP() << "needs root to mount a small tmpfs";
    ktest::TempDir d("full");
    std::string big(600 * 1024, 'B'), small = "small";
    write_tree(d / "trees/x64", {{"big.bin", big}, {"small.txt", small}});
    write_tree(d / "trees/x32", {{"big.bin", big}, {"small.txt", small}});
    ktest::make_dirs(d / "dest");
    if (mount("tmpfs", (d / "dest").c_str(), "tmpfs", 0, "size=256k") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here";
    std::string a = d / "trees/x64", b = d / "trees/x32";
    ktest::RunResult r = lift(d / "dest", {a, b});
    Files dest = snapshot(d / "dest");
    umount2((d / "dest").c_str(), MNT_DETACH);

    EXPECT_EQ(r.status, 40);
    EXPECT_NE(r.err.find("Cannot move " + a + "\\big.bin to big.bin: No space left on device; both copies stay.\n"),
              std::string::npos) << r.err;
    EXPECT_NE(r.out.find("\n2 duplicate files, 0 differing files\n"), std::string::npos) << r.out;
    EXPECT_EQ(dest, (Files{{"small.txt", small}}));
    EXPECT_EQ(ktest::read_file(a + "/big.bin"), big);
    EXPECT_EQ(ktest::read_file(b + "/big.bin"), big);
    EXPECT_FALSE(ktest::exists(a + "/small.txt"));
}
#endif

namespace {

/* Runs the fault build, which stops after `step` of move `move`; at that moment `change` alters
 * the trees, and the run goes on. */
ktest::RunResult lift_changing(const std::string &cwd, int step, const std::function<void()> &change, int move = 1)
{
    const std::string flag = cwd + "/../" + fs::u8path(cwd).filename().u8string() + ".pause";
    std::thread t([&] {
        for (int i = 0; i < 3000 && !ktest::exists(flag); i++) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        change();
        fs::remove(fs::u8path(flag));
    });
    ktest::RunResult r = lift(cwd, {"x64", "x32"}, {fault_at(step, "pause", move), "TWINLIFT_PAUSE=" + flag},
                              TWINLIFT_FAULTS_EXE);
    t.join();
    return r;
}

} // namespace

/* Between the comparison and the deletion both copies are held: a copy replaced under its name, or
 * (Linux) one that someone opens for writing, keeps the pair as it was, named, with status 40; on
 * Windows a writer cannot open it at all, and the pair moves. */
TEST(TwinliftSafety, ChangesAfterTheComparisonAreKept)
{
    struct Case {
        const char *what;
        bool kept;
        std::function<void(const std::string &)> change;
    } cases[] = {
#ifndef _WIN32
        {"replaced", true, [](const std::string &dir) {
             ktest::write_file(dir + "/x32/g.new", "G2");
             fs::rename(fs::u8path(dir + "/x32/g.new"), fs::u8path(dir + "/x32/g.dll"));
         }},
        /* The open fails at once (the lease holder has not let go) and the lease breaks. */
        {"opened for writing", true, [](const std::string &dir) {
             int fd = open((dir + "/x64/g.dll").c_str(), O_WRONLY | O_NONBLOCK);
             EXPECT_LT(fd, 0);
             if (fd >= 0) close(fd);
         }},
#else
        /* Nobody may write or replace a held copy: the pair moves as compared. */
        {"opened for writing", false, [](const std::string &dir) {
             FILE *f = fopen((dir + "/x32/g.dll").c_str(), "r+b");
             EXPECT_EQ(f, nullptr);
             if (f) fclose(f);
         }},
        {"replaced", false, [](const std::string &dir) {
             ktest::write_file(dir + "/x32/g.new", "G2");
             std::error_code ec;
             fs::rename(fs::u8path(dir + "/x32/g.new"), fs::u8path(dir + "/x32/g.dll"), ec);
             EXPECT_TRUE(ec);
             fs::remove(fs::u8path(dir + "/x32/g.new"), ec);
         }},
#endif
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ktest::TempDir d("change");
        write_tree(d / "x64", {{"a.dll", "A"}, {"g.dll", "G"}});
        write_tree(d / "x32", {{"a.dll", "A"}, {"g.dll", "G"}});
        bool replaced = std::string(c.what) == "replaced";
        ktest::RunResult r = lift_changing(d.path(), TL_STEP_COMPARED, [&] { c.change(d.path()); }, 2);
        EXPECT_EQ(ktest::read_file(d / "a.dll"), "A");
        EXPECT_FALSE(ktest::exists(d / "x64/a.dll"));
        if (!c.kept) {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(ktest::read_file(d / "g.dll"), "G");
            continue;
        }
        EXPECT_EQ(r.status, 40) << r.out;
        EXPECT_NE(r.err.find("Left x64\\g.dll and x32\\g.dll in place: a copy changed during the run.\n"), std::string::npos)
            << r.err;
        EXPECT_FALSE(ktest::exists(d / "g.dll"));
        EXPECT_EQ(ktest::read_file(d / "x64/g.dll"), "G");
        EXPECT_EQ(ktest::read_file(d / "x32/g.dll"), replaced ? "G2" : "G");
    }
}

#ifndef _WIN32
/* A folder or file of a tree that turns into a link to an outside folder during the run, after
 * the scan or while a batch is under way: nothing outside the trees is read, moved or deleted,
 * and nothing inside is lost. */
TEST(TwinliftSafety, TreeTurningIntoLinksDuringTheRun)
{
    /* After the scan, or once every pair is compared and held, before the batch moves them. */
    for (auto moment : {std::make_pair(TL_STEP_SCANNED, 1), std::make_pair(TL_STEP_COMPARED, 4)}) {
        SCOPED_TRACE(TL_STEP_NAMES[moment.first]);
        ktest::TempDir d("swap");
        const Files tree = {{"f.dll", "F"}, {"g.dll", "G"}, {"sub/a.dll", "A"}, {"sub/b.dll", "B"}};
        write_tree(d / "x64", tree);
        write_tree(d / "x32", tree);
        write_tree(d / "outside", {{"a.dll", "A"}, {"b.dll", "B"}, {"f.dll", "F"}, {"empty/", ""}});
        ktest::make_dirs(d / "outside/hollow");
        Files outside = snapshot(d / "outside");
        ktest::RunResult r = lift_changing(d.path(), moment.first, [&] {
            fs::rename(fs::u8path(d / "x64/sub"), fs::u8path(d / "x64/sub-old"));
            ktest::make_symlink(d / "outside", d / "x64/sub");
            fs::rename(fs::u8path(d / "x64/f.dll"), fs::u8path(d / "x64/f-old.dll"));
            ktest::make_symlink(d / "outside/f.dll", d / "x64/f.dll");
        }, moment.second);
        EXPECT_TRUE(r.status == 0 || r.status == 40) << r.out;
        EXPECT_EQ(snapshot(d / "outside"), outside);
        EXPECT_TRUE(fs::is_symlink(fs::u8path(d / "x64/sub")));
        EXPECT_TRUE(fs::is_symlink(fs::u8path(d / "x64/f.dll")));
        EXPECT_EQ(ktest::read_file(d / "g.dll"), "G");
        /* Every pair still has its bytes somewhere in the working folder. */
        for (const auto &f : {std::make_pair("f.dll", "x64/f-old.dll"), std::make_pair("sub/a.dll", "x64/sub-old/a.dll"),
                              std::make_pair("sub/b.dll", "x64/sub-old/b.dll")}) {
            bool ok1 = false, ok2 = false, ok3 = false;
            std::string want = tree.at(f.first);
            bool kept = ktest::read_file(d / f.first, &ok1) == want && ok1;
            kept = kept || (ktest::read_file(d / f.second, &ok2) == want && ok2);
            kept = kept || (ktest::read_file(d / "x32/" + f.first, &ok3) == want && ok3);
            EXPECT_TRUE(kept) << f.first;
        }
    }
}

/* A tree copy that cannot be deleted (a read-only folder for an unprivileged user) is named, the
 * run ends with 40, and its record stays; once the folder is writable a rerun finishes the move. */
TEST(TwinliftSafety, UndeletableCopyIsReportedAndFinishedLater)
{
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run as another user";
    const unsigned nobody = 65534;
    ktest::TempDir d("readonly");
    write_tree(d / "x64", {{"ro/a.dll", "A"}, {"b.dll", "B"}});
    write_tree(d / "x32", {{"ro/a.dll", "A"}, {"b.dll", "B"}});
    for (const char *p : {"", "/x64", "/x64/ro", "/x32", "/x32/ro"}) ASSERT_EQ(chmod((d.path() + p).c_str(), 0777), 0);
    ASSERT_EQ(chmod((d / "x32/ro").c_str(), 0555), 0);
    std::string out;
    int status = run_as({TWINLIFT_EXE, "x64", "x32"}, d.path(), nobody, &out);
    EXPECT_EQ(status, 40) << out;
    EXPECT_NE(out.find("Cannot delete x32\\ro\\a.dll: Permission denied\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\n2 duplicate files, 0 differing files\n"), std::string::npos) << out;
    EXPECT_EQ(ktest::read_file(d / "ro/a.dll"), "A");
    EXPECT_EQ(ktest::read_file(d / "x32/ro/a.dll"), "A");
    EXPECT_TRUE(ktest::exists(d / ".twinlift-moves"));

    ASSERT_EQ(chmod((d / "x32/ro").c_str(), 0777), 0);
    status = run_as({TWINLIFT_EXE, "x64", "x32"}, d.path(), nobody, &out);
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(snapshot(d.path()), (Files{{"ro", "<dir>"}, {"ro/a.dll", "A"}, {"b.dll", "B"}, {"x64", "<dir>"},
                                         {"x32", "<dir>"}}));
}
#else
/* A read-only tree copy is a file the user asked to move: it goes like any other. */
TEST(TwinliftSafety, ReadOnlyCopiesAreMoved)
{
    ktest::TempDir d("readonly");
    write_tree(d / "x64", {{"ro/a.dll", "A"}, {"b.dll", "B"}});
    write_tree(d / "x32", {{"ro/a.dll", "A"}, {"b.dll", "B"}});
    for (const char *p : {"x64/ro/a.dll", "x32/ro/a.dll", "x32/b.dll"}) {
        std::wstring w = fs::u8path(d / p).wstring();
        ASSERT_TRUE(SetFileAttributesW(w.c_str(), FILE_ATTRIBUTE_READONLY));
    }
    ktest::RunResult r = lift(d.path(), {"x64", "x32"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(ktest::read_file(d / "ro/a.dll"), "A");
    EXPECT_EQ(ktest::read_file(d / "b.dll"), "B");
    EXPECT_FALSE(ktest::exists(d / "x32/ro"));
    EXPECT_FALSE(ktest::exists(d / "x64/ro"));
}
#endif

/* Out of memory anywhere in the run is the memory report and status 10, never a crash; what was
 * under way is finished by a rerun. */
TEST(TwinliftSafety, OutOfMemoryEndsWithTheReport)
{
    Scenario s = make_scenario(11, 12, 3000);
    for (int n : {1, 10, 40, 120}) {
        SCOPED_TRACE(n);
        ktest::TempDir d("oom");
        write_scenario(d.path(), s);
        ktest::RunResult r = lift(d.path(), {"x64", "x32"}, {"TWINLIFT_FAULT=oom:" + std::to_string(n)}, TWINLIFT_FAULTS_EXE);
        EXPECT_EQ(r.status, 10) << r.out;
        EXPECT_NE(r.err.find("Cannot allocate enough memory"), std::string::npos) << r.err;
        s.check(d.path(), false);
        r = lift(d.path(), {"x64", "x32"});
        EXPECT_EQ(r.status, 0) << r.out;
        s.check(d.path(), true);
    }
}

#ifndef _WIN32
/* A power cut: an ext4 file system on a loop device is shut down as a power failure would leave
 * it (the journal committed, unwritten data dropped), during a merge at several moments and
 * after it; remounted, nothing is lost, and a rerun finishes the merge without litter. */
TEST(TwinliftSafety, PowerCutLosesNothing)
{
    if (geteuid() != 0) GTEST_SKIP() << "needs root for a loop device";
    ktest::TempDir d("powercut");
    const std::string image = d / "disk.img", mnt = d / "mnt", work = mnt + "/w";
    ktest::make_dirs(mnt);
    auto mount_image = [&] { return ktest::run({"/usr/bin/mount", "-o", "loop", image, mnt}).status == 0; };
    auto unmount = [&] { ktest::run({"/usr/bin/umount", mnt}); };
    auto cut = [&] {
        /* The file system's shutdown request: flush the journal, drop the unwritten data. */
        const unsigned long shutdown = _IOR('X', 125, uint32_t);
        uint32_t flags = 1;
        int fd = open(mnt.c_str(), O_RDONLY | O_DIRECTORY);
        if (fd >= 0) {
            ioctl(fd, shutdown, &flags);
            close(fd);
        }
    };
    Scenario s = make_scenario(2026, 120, 60000);
    long full_us = 0;
    for (double moment : {-1.0, 0.1, 0.3, 0.5, 0.7, 0.9, 1.0}) {
        SCOPED_TRACE(moment);
        ASSERT_EQ(ktest::run({"/usr/sbin/mkfs.ext4", "-q", "-F", image, "64M"}).status, 0);
        if (!mount_image()) GTEST_SKIP() << "cannot mount a loop device here";
        ktest::make_dirs(work);
        write_scenario(work, s);
        sync();
        if (moment < 0) {
            /* The first round measures an uninterrupted run. */
            auto t0 = std::chrono::steady_clock::now();
            ASSERT_EQ(lift(work, {"x64", "x32"}).status, 0);
            full_us = (long)std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0).count();
            s.check(work, true);
            unmount();
            continue;
        }
        /* 1.0: half a second after the end. */
        long delay = moment < 1.0 ? (long)(moment * (double)full_us) : full_us * 2 + 500000;
        run_and_act({TWINLIFT_EXE, "x64", "x32"}, work, delay, cut);
        unmount();
        ASSERT_TRUE(mount_image());
        s.check(work, false);
        ktest::RunResult r = lift(work, {"x64", "x32"});
        EXPECT_EQ(r.status, 0) << r.out;
        s.check(work, true);
        unmount();
    }
}

/* A power cut at every step of a batch, the record's writing included (the file system is shut
 * down while the run waits at that step), then a rerun: every byte is somewhere after the cut, and
 * the rerun ends the merge with nothing of the command's left behind. */
TEST(TwinliftSafety, PowerCutAtEveryStepLosesNothing)
{
    if (geteuid() != 0) GTEST_SKIP() << "needs root for a loop device";
    ktest::TempDir d("stepcut");
    const std::string image = d / "disk.img", mnt = d / "mnt", work = mnt + "/w", flag = d / "pause";
    ktest::make_dirs(mnt);
    Scenario s = make_scenario(17, 10, 200000);
    for (int step : {TL_STEP_COMPARED, TL_STEP_RECORDED, TL_STEP_PREPDIR, TL_STEP_PLACE, TL_STEP_DURABLE,
                     TL_STEP_REMOVE_SECOND}) {
        SCOPED_TRACE(TL_STEP_NAMES[step]);
        ASSERT_EQ(ktest::run({"/usr/sbin/mkfs.ext4", "-q", "-F", image, "32M"}).status, 0);
        if (ktest::run({"/usr/bin/mount", "-o", "loop", image, mnt}).status != 0) GTEST_SKIP() << "cannot mount a loop device";
        ktest::make_dirs(work);
        write_scenario(work, s);
        sync();
        std::string fault = std::string(TL_STEP_NAMES[step]) + ":pause:2";
        setenv("TWINLIFT_FAULT", fault.c_str(), 1);
        setenv("TWINLIFT_PAUSE", flag.c_str(), 1);
        run_and_act({TWINLIFT_FAULTS_EXE, "x64", "x32"}, work, 0, [&] {
            for (int i = 0; i < 2000 && !ktest::exists(flag); i++) usleep(10000);
            const unsigned long shutdown = _IOR('X', 125, uint32_t);
            uint32_t flags = 1;  /* the journal kept, the unwritten data dropped */
            int fd = open(mnt.c_str(), O_RDONLY | O_DIRECTORY);
            if (fd >= 0) {
                ioctl(fd, shutdown, &flags);
                close(fd);
            }
            fs::remove(fs::u8path(flag));
        });
        unsetenv("TWINLIFT_FAULT");
        unsetenv("TWINLIFT_PAUSE");
        ktest::run({"/usr/bin/umount", mnt});
        ASSERT_EQ(ktest::run({"/usr/bin/mount", "-o", "loop", image, mnt}).status, 0);
        s.check(work, false);
        ktest::RunResult r = lift(work, {"x64", "x32"});
        EXPECT_EQ(r.status, 0) << r.err;
        s.check(work, true);  /* no record or temporary file left either */
        ktest::run({"/usr/bin/umount", mnt});
    }
}
#endif
