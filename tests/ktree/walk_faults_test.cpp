// The walk against failing system calls: each call it makes fails in turn, at every count it is
// reached, through the platform layer's table. A failure is reported, never taken for a folder
// reached or removed, and the walk stays a chain of the folders its text names.
#include "klib/ktree.h"
#include "ktest.h"
#include "platform/kplat.h"
#include "platform/syscall.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string.h>

namespace {

// The gates' state: a test seam, one test at a time.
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

struct Gated {
    explicit Gated(int (*gate)(const char *))
    {
        for (const char *n = kplat__syscall_next(nullptr); n; n = kplat__syscall_next(n))
            if (kplat__syscall_gated(n)) kplat__syscall_set(n, kplat__syscall_gated(n));
        kplat__syscall_set("gate", (kplat__syscall_ptr)gate);
    }
    ~Gated() { kplat__syscall_reset(); }
};

struct Outcome {
    int made = -2, gone = -2;
};

// Makes a\b\c below the root (a exists), then removes c and b again, deepest first.
Outcome make_and_remove(KTREE_WALK *w)
{
    Outcome o;
    kplat_fd h;
    o.made = ktree_walk_to(w, "a\\b\\c", nullptr, 1, &h);
    o.gone = ktree_remove_folder(w, "a\\b\\c", nullptr) == 1 && ktree_remove_folder(w, "a\\b", nullptr) == 1;
    return o;
}

// Every folder the walk holds open is the folder its text names below `top`.
void expect_chain(const KTREE_WALK &w, const std::string &top)
{
    std::string path = top;
    for (uint32_t k = 0; k < w.depth; k++) {
        size_t start = k ? w.ends[k - 1] + 1 : 0;
        path += "/" + std::string(w.path + start, w.path + w.ends[k]);
        KPLAT_STAT open, named;
        ASSERT_EQ(kplat_fstat(w.handles[k], &open), 0);
        ASSERT_EQ(kplat_stat(path.c_str(), 0, &named), 0) << path;
        EXPECT_TRUE(kplat_same(&open, &named)) << path;
    }
}

} // namespace

TEST(WalkFaults, EveryFailingCallIsReportedAndTheChainStaysTrue)
{
    std::map<std::string, long> calls;
    {
        ktest::TempDir d("count");
        ktest::make_dirs(d / "a");
        KPLAT_STAT st;
        kplat_fd root = kplat_dir_open_path(d.path().c_str(), &st);
        KTREE_WALK w;
        ktree_walk_init(&w, root);
        Outcome o;
        {
            counts = &calls;
            Gated gated(count_call);
            o = make_and_remove(&w);
        }
        EXPECT_EQ(o.made, 1);
        EXPECT_EQ(o.gone, 1);
        ktree_walk_close(&w);
        kplat_close(root);
    }
    ASSERT_FALSE(calls.empty());
    for (const auto &c : calls)
        for (long n = 1; n <= c.second; n++) {
            SCOPED_TRACE(c.first + " #" + std::to_string(n));
            ktest::TempDir d("fail");
            ktest::make_dirs(d / "a");
            KPLAT_STAT st;
            kplat_fd root = kplat_dir_open_path(d.path().c_str(), &st);
            ASSERT_NE(root, KPLAT_NOFD);
            KTREE_WALK w;
            ktree_walk_init(&w, root);
            Outcome o;
            {
                failing = c.first.c_str();
                fail_at = n;
                seen = 0;
                Gated gated(fail_nth);
                o = make_and_remove(&w);
            }
            expect_chain(w, d.path());
            if (o.gone == 1) {
                EXPECT_FALSE(ktest::exists(d / "a/b"));
            }
            // Once the call works again, the same work succeeds from where the walk stands.
            Outcome again = make_and_remove(&w);
            EXPECT_EQ(again.made, 1);
            EXPECT_EQ(again.gone, 1);
            EXPECT_FALSE(ktest::exists(d / "a/b"));
            EXPECT_TRUE(ktest::is_dir(d / "a"));
            ktree_walk_close(&w);
            kplat_close(root);
        }
}
