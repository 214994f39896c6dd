/* The command against failing system calls: the fault build fails the n-th call of one system call
 * of the platform layer's table (TWINLIFT_FAULT=call:<name>:<n>), for every call a merge makes. */
#include "ktest.h"
#include "ktest_sandbox.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;  /* relative path ('/') -> bytes, "<dir>" for a folder */

namespace {

ktest::RunResult lift_faulty(const std::string &cwd, const std::string &fault)
{
    return ktest::run_in_temp({TWINLIFT_FAULTS_EXE, "x64", "x32"}, cwd, {"TWINLIFT_FAULT=" + fault});
}

/* Long contents by size and hash, so that a failure prints short. */
std::string shown(const std::string &bytes)
{
    if (bytes.size() <= 32) return bytes;
    return "<" + std::to_string(bytes.size()) + " bytes, hash " + std::to_string(std::hash<std::string>()(bytes)) + ">";
}

Files snapshot(const std::string &root)
{
    Files s;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(fs::u8path(root), ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        auto rel = fs::relative(it->path(), fs::u8path(root)).generic_u8string();
        std::string name(rel.begin(), rel.end());
        s[name] = fs::is_directory(fs::symlink_status(it->path())) ? "<dir>" : shown(ktest::read_file(it->path().generic_u8string()));
    }
    return s;
}

/* Pairs in a folder and below, one too large to be kept from the comparison (copied file to file),
 * a differing pair and a file of one tree only. */
const Files x64 = {{"a.dll", "A"}, {"sub/b.dll", "BB"}, {"sub/deep/c.dll", "CCC"}, {"big.bin", std::string(100000, 'g')},
                   {"diff.dll", "one"}, {"only64.dll", "o"}};
const Files x32 = {{"a.dll", "A"}, {"sub/b.dll", "BB"}, {"sub/deep/c.dll", "CCC"}, {"big.bin", std::string(100000, 'g')},
                   {"diff.dll", "two"}, {"only32.dll", "t"}};

void write_trees(const std::string &dir)
{
    for (const auto &f : x64) ktest::write_file(dir + "/x64/" + f.first, f.second);
    for (const auto &f : x32) ktest::write_file(dir + "/x32/" + f.first, f.second);
}

/* The working folder once the merge is complete. */
Files merged()
{
    Files want = {{"x64", "<dir>"}, {"x32", "<dir>"}, {"sub", "<dir>"}, {"sub/deep", "<dir>"}};
    for (const auto &f : x64) {
        auto p = x32.find(f.first);
        if (p != x32.end() && p->second == f.second) want[f.first] = shown(f.second);
        else want["x64/" + f.first] = shown(f.second);
    }
    for (const auto &f : x32)
        if (!want.count(f.first)) want["x32/" + f.first] = shown(f.second);
    return want;
}

/* Every file's bytes are at its tree path or at its destination; a destination holds all of them. */
void expect_nothing_lost(const std::string &dir)
{
    for (const auto *tree : {&x64, &x32})
        for (const auto &f : *tree) {
            bool in_tree = false, at_dest = false;
            std::string t = ktest::read_file(dir + (tree == &x64 ? "/x64/" : "/x32/") + f.first, &in_tree);
            std::string d = ktest::read_file(dir + "/" + f.first, &at_dest);
            if (at_dest) {
                EXPECT_TRUE(merged().count(f.first) && d == f.second) << "wrong destination: " << f.first;
            }
            EXPECT_TRUE((in_tree && t == f.second) || (at_dest && d == f.second)) << "lost: " << f.first;
        }
}

/* The calls an uninterrupted merge makes, with their counts (the fault build's "count"). */
std::map<std::string, long> calls_of_a_merge()
{
    ktest::TempDir d("count");
    write_trees(d.path());
    ktest::RunResult r = lift_faulty(d.path(), "count");
    EXPECT_EQ(r.status, 0) << r.out;
    std::map<std::string, long> calls;
    std::istringstream in(r.err);
    std::string line;
    while (std::getline(in, line)) {   /* the run's own notes share standard error */
        std::istringstream l(line);
        std::string word, name;
        long n;
        if (l >> word >> name >> n && word == "call") calls[name] = n;
    }
    return calls;
}

} // namespace

/* Each system call failing at its first, second, middle and last call (Windows: first and last): the
 * run ends with 0 or 40 (10 for memory) and names what it could not do, loses nothing, and a rerun
 * completes the merge (a run that ended with 0 has completed it). */
TEST(TwinliftFaults, EveryFailingSystemCallIsReportedAndRepaired)
{
    std::map<std::string, long> calls = calls_of_a_merge();
    ASSERT_GE(calls.size(), 8u) << "the count found too few calls";
    for (const auto &c : calls) {
#ifdef _WIN32
        std::vector<long> nths = {1, c.second};  /* a run costs far more under Wine */
#else
        std::vector<long> nths = {1, 2, (c.second + 1) / 2, c.second};
#endif
        for (size_t i = 0; i < nths.size(); i++) {
            long n = nths[i];
            if (n > c.second || (i > 0 && n <= nths[i - 1])) continue;
            std::string fault = "call:" + c.first + ":" + std::to_string(n);
            SCOPED_TRACE(fault);
            ktest::TempDir d("call");
            write_trees(d.path());
            ktest::RunResult r = lift_faulty(d.path(), fault);
            bool memory = c.first == "malloc";
            /* 30: a tree that could not be opened at the start is refused, nothing done. */
            bool refused = r.status == 30 && r.err.find("nothing was done") != std::string::npos;
            EXPECT_TRUE(r.status == 0 || r.status == 40 || refused || (memory && r.status == 10)) << r.status << "\n" << r.err;
            if (r.status == 40) {
                EXPECT_TRUE(r.err.find("Cannot ") != std::string::npos || r.err.find("Left ") != std::string::npos) << r.err;
            }
            if (r.status == 10) {
                EXPECT_NE(r.err.find("Cannot allocate enough memory"), std::string::npos) << r.err;
            }
            expect_nothing_lost(d.path());

            if (r.status != 0) {
                r = ktest::run_in_temp({TWINLIFT_EXE, "x64", "x32"}, d.path());
                EXPECT_EQ(r.status, 0) << r.out;
            }
            EXPECT_EQ(snapshot(d.path()), merged());
        }
    }
}

/* A run killed while it created its next record leaves it empty, cut inside the header, or (after a
 * power cut) zeros: the next run replaces it as its own and merges. */
TEST(TwinliftFaults, NextRecordCutWhileCreatedIsReplaced)
{
    for (const std::string &cut : {std::string(), std::string("twinlift m"), std::string(16, '\0')}) {
        SCOPED_TRACE(cut.size());
        ktest::TempDir d("cutnext");
        write_trees(d.path());
        ktest::write_file(d / ".twinlift-moves.next", cut);
        ktest::RunResult r = ktest::run_in_temp({TWINLIFT_EXE, "x64", "x32"}, d.path());
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(snapshot(d.path()), merged());
    }
}
