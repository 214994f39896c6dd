// Threads ended from inside and from outside, the process's priority, working folder and module.
#include "klib/kfile.h"
#include "klib/win.h"
#include "ktest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {
// Shared between the test thread and the worker. The test sets `code` before starting the thread;
// the worker sets the flags. `waiting` and `release` form a handshake in both directions, and the
// atomics keep reads across the two threads well defined.
struct ThreadProbe {
    uint32_t code = 0;
    std::atomic<int> unwound{0}, after{0}, waiting{0}, release{0};
};
// Its destructor raises the flag, so the flag shows whether the frame holding it was unwound when
// the thread ended.
struct Unwound {
    std::atomic<int> *flag;
    ~Unwound() { flag->store(1); }
};
}

// Ends the thread one frame below the thread function while an `Unwound` is alive, so the test can
// see whether destructors ran.
static void leave_from_deep_inside(ThreadProbe *p)
{
    Unwound u{&p->unwound};
    win_thread_exit(p->code);
}

static uint32_t exits_early(void *arg)
{
    ThreadProbe *p = (ThreadProbe *)arg;
    leave_from_deep_inside(p);
    // Reached only if `win_thread_exit` returns; the test requires `after` to stay 0.
    p->after = 1;
    // Had the exit returned, the join would report 12345 instead of the probe's code, so this
    // value also exposes a returning exit.
    return 12345;
}

static uint32_t waits_for_release(void *arg)
{
    ThreadProbe *p = (ThreadProbe *)arg;
    p->waiting = 1;
    while (!p->release) win_sleep(2);
    p->after = 1;
    return 3;
}

TEST(ThreadEnd, ExitGivesItsCodeToTheJoin)
{
    // Zero and a value above 2147483647 check that the whole unsigned 32-bit range reaches the
    // join unchanged.
    for (uint32_t code : {0u, 42u, 259u, 4000000000u}) {
        ThreadProbe p;
        p.code = code;
        void *h = win_thread_create(exits_early, &p);
        ASSERT_NE(h, nullptr);
        // Starts at 1, which none of the codes is, so a join that never writes `got` fails every
        // case.
        uint32_t got = 1;
        EXPECT_EQ(win_thread_join(h, &got), 1);
        EXPECT_EQ(got, code);
        EXPECT_EQ(p.after.load(), 0) << "win_thread_exit returned";
#ifdef _WIN32
        EXPECT_EQ(p.unwound.load(), 0);   // the platform ends the thread where it stands
#else
        EXPECT_EQ(p.unwound.load(), 1);   // the frames are unwound
#endif
    }
}

TEST(ThreadEnd, TerminateFromOutside)
{
    ThreadProbe p;
    void *h = win_thread_create(waits_for_release, &p);
    ASSERT_NE(h, nullptr);
    // Polls for up to 2000 × 5 ms, about 10 s, so the terminate lands while the worker is inside
    // its loop.
    for (int i = 0; i < 2000 && !p.waiting; i++) win_sleep(5);
    ASSERT_EQ(p.waiting.load(), 1);
#ifdef _WIN32
    EXPECT_EQ(win_thread_terminate(h, 5), 1);   // the handle is released with it
    // Lets the worker leave its loop if it still runs; after 100 ms it would have set `after`.
    p.release = 1;
    win_sleep(100);
    EXPECT_EQ(p.after.load(), 0);
#else
    // Refused: the thread runs on and its handle is still ours.
    EXPECT_EQ(win_thread_terminate(h, 5), 0);
    p.release = 1;
    uint32_t code = 0;
    // The handle was not consumed by the refused terminate, so it can still be joined. The code is
    // the worker's own return value, 3.
    EXPECT_EQ(win_thread_join(h, &code), 1);
    EXPECT_EQ(code, 3u);
    EXPECT_EQ(p.after.load(), 1);
#endif
}

TEST(Priority, LevelsRoundTripAndOthersChangeNothing)
{
#ifndef _WIN32
    // Raising a nice value back needs the privilege.
    if (geteuid() != 0) GTEST_SKIP() << "not privileged";
#endif
    /* The test may run niced (below normal): whatever it starts at is put back at the end. */
    const int start = win_get_priority();
    // Each level differs from the one before it, so every set is a real change.
    for (int level : {0, 2, 3, 1}) {
        EXPECT_EQ(win_set_priority(level), 1) << level;
        EXPECT_EQ(win_get_priority(), level);
    }
    // A known level, so the rejected values below can be shown to leave it as it was.
    EXPECT_EQ(win_set_priority(2), 1);
    for (int level : {4, -1, 1000, INT_MIN, INT_MAX}) {
        EXPECT_EQ(win_set_priority(level), 0) << level;
        EXPECT_EQ(win_get_priority(), 2) << level;
    }
    EXPECT_EQ(win_set_priority(1), 1);
    EXPECT_EQ(win_get_priority(), 1);
    // Restores the starting level only when it lies within 0..3.
    if (start >= 0 && start <= 3) win_set_priority(start);
}

TEST(WorkingFolder, SetByName)
{
    ktest::TempDir t("setdir");
    ktest::KeepCwd keep;
    ktest::make_dirs(t / "plain/sub");
    ktest::make_dirs(t / "ünï €");
    ktest::write_file(t / "file", "x");
    const std::string base = kfile_get_wd();
    struct { std::string folder; int result; std::string lands; } cases[] = {
        {t.path() + "/plain", 1, "plain"},
        {t.path() + "\\plain\\sub", 1, "sub"},   // either separator
        {"..", 1, "plain"},
        {t.path() + "/ünï €", 1, "ünï €"},
        {t.path() + "/missing", 0, ""},
        {t.path() + "/file", 0, ""},
        {"", 0, ""},
        {t.path() + "/" + std::string(600, 'a'), 0, ""},
    };
    // Tracks the folder last entered successfully. The relative ".." case climbs from "sub" to
    // "plain" because it follows that case, and every failing case must leave the folder at `now`.
    std::string now = base;
    for (const auto &c : cases) {
        EXPECT_EQ(win_setdir(c.folder.c_str()), c.result) << c.folder;
        std::string wd = kfile_get_wd();
        if (c.result) {
            ASSERT_GE(wd.size(), c.lands.size());
            // Only the tail is compared, because the full path depends on where the temporary
            // folder lives.
            EXPECT_EQ(wd.substr(wd.size() - c.lands.size()), c.lands);
            now = wd;
        } else {
            EXPECT_EQ(wd, now) << c.folder;
        }
    }
    EXPECT_EQ(win_setdir(nullptr), 0);
}

TEST(Module, HandleOfTheRunningProgram)
{
#ifdef _WIN32
    // The module that holds this very code.
    HMODULE m = nullptr;
    // Finds the module containing `exits_early`. The unchanged-refcount flag means no matching
    // free is needed.
    ASSERT_TRUE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS
                                       | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                   (LPCWSTR)(void *)&exits_early, &m));
    EXPECT_EQ(win_hinstance(), (void *)m);
#else
    EXPECT_EQ(win_hinstance(), nullptr);
#endif
}
