/* The tree removal against failing system calls: each call it makes fails in turn, at every count
 * it is reached, through the platform layer's table. */
#include "klib/kfile.h"
#include "ktest.h"
#include "ktest_sandbox.h"
#include "platform/kplat.h"
#include "platform/syscall.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string.h>

namespace {

/* The gates' state: a test seam, one test at a time. */
std::map<std::string, long> *counts;
const char *failing;
long fail_at, seen;

int count_call(const char *name)
{
    (*counts)[name]++;
    return 0;
}

int fail_nth(const char *name)
{
    return strcmp(name, failing) == 0 && ++seen == fail_at;
}

/* Puts every call that can fail behind `gate` until the end of the scope. */
struct Gated {
    explicit Gated(int (*gate)(const char *))
    {
        for (const char *n = kplat__syscall_next(nullptr); n; n = kplat__syscall_next(n))
            if (kplat__syscall_gated(n)) kplat__syscall_set(n, kplat__syscall_gated(n));
        kplat__syscall_set("gate", (kplat__syscall_ptr)gate);
    }
    ~Gated() { kplat__syscall_reset(); }
};

/* Files at three depths, an empty folder, and (POSIX) links into a folder beside the tree. */
void make_tree(const std::string &dir)
{
    ktest::write_file(dir + "/tree/top.txt", "t");
    ktest::write_file(dir + "/tree/sub/mid.txt", "m");
    ktest::write_file(dir + "/tree/sub/deep/low.txt", "l");
    ktest::make_dirs(dir + "/tree/empty");
    ktest::write_file(dir + "/outside/keep.txt", "k");
#ifndef _WIN32
    ASSERT_TRUE(ktest::make_symlink(dir + "/outside", dir + "/tree/sub/to-folder"));
    ASSERT_TRUE(ktest::make_symlink(dir + "/outside/keep.txt", dir + "/tree/to-file"));
#endif
}

} // namespace

/* A failure that leaves anything of the tree is reported (a failure with no effect, such as a close,
 * may still end in 0); nothing beside the tree is touched; once the call works again, a second
 * removal finishes the work. */
TEST(RemovalFaults, EveryFailingCallIsReportedAndASecondRemovalFinishes)
{
    std::map<std::string, long> calls;
    {
        ktest::TempDir d("count");
        make_tree(d.path());
        counts = &calls;
        Gated gated(count_call);
        ktest::in_temp_dir(d, [&] { EXPECT_EQ(kfile_remove_dir_file_by_file((d / "tree").c_str(), 1), 0); });
    }
    ASSERT_FALSE(calls.empty());
    for (const auto &c : calls)
        for (long n = 1; n <= c.second; n++) {
            std::string what = c.first + " #" + std::to_string(n);
            SCOPED_TRACE(what);
            ktest::TempDir d("fail");
            make_tree(d.path());
            const std::string tree = d / "tree";
            int r = 0;
            {
                failing = c.first.c_str();
                fail_at = n;
                seen = 0;
                Gated gated(fail_nth);
                ktest::in_temp_dir(d, [&] { r = kfile_remove_dir_file_by_file(tree.c_str(), 1); });
            }
            bool stayed = ktest::exists(tree);
            EXPECT_TRUE(r != 0 || !stayed) << "reported success, yet the tree stays";
            EXPECT_EQ(ktest::read_file(d / "outside/keep.txt"), "k");
            if (stayed) {
                ktest::in_temp_dir(d, [&] { EXPECT_EQ(kfile_remove_dir_file_by_file(tree.c_str(), 1), 0); });
                EXPECT_FALSE(ktest::exists(tree));
            }
            EXPECT_EQ(ktest::read_file(d / "outside/keep.txt"), "k");
        }
}
