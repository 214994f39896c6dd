// Processes by id: asking whether one runs, ending one, and the fully specified launch. Every
// process here is a child this test started.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "klib/kfile.h"
#include "klib/ksys.h"
#include "klib/win.h"
#include "ktest.h"

#ifdef _WIN32
#include <windows.h>
#define OWN_PID ((uint32_t)GetCurrentProcessId())
#else
#include <unistd.h>
#define OWN_PID ((uint32_t)getpid())
#endif

static const char *child = KSYS_CHILD_EXE;

#ifdef _WIN32
static const uint32_t killed_code = 99;
#else
static const uint32_t killed_code = 128 + 9;   // SIGKILL
#endif

/* A sleeping child of ours: its pid, and its ring slot in *slot. */
static uint32_t sleeper(int32_t *slot)
{
    const char *args[] = {"sleep", "30000", nullptr};
    uint32_t pid = process_launch_argv(child, args, 0, "", slot, "", "", "");
    EXPECT_NE(pid, 0u);
    return pid;
}

/* Waits until the process no longer counts as running (at most 20 s). */
static bool gone(uint32_t pid)
{
    for (int i = 0; i < 2000; i++) {
        if (!ksys_wpid_status(pid)) return true;
        win_sleep(10);
    }
    return false;
}

TEST(ProcessById, IdsThatNameNoProcess)
{
    // 0 and the ids above 2^31-1 would reach process groups or every process through kill(2).
    for (uint32_t pid : {0u, 0x7fffffffu, 0x80000000u, 0xfffffffeu, 0xffffffffu}) {
        EXPECT_EQ(ksys_wpid_status(pid), 0) << pid;
        EXPECT_EQ(win_kill_pid(pid), -3) << pid;
    }
    EXPECT_EQ(ksys_wpid_status(OWN_PID), 1);
}

TEST(ProcessById, StatusAndKillFollowAChildsLife)
{
    int32_t slot = -1;
    uint32_t pid = sleeper(&slot);
    ASSERT_GE(slot, 0);
    EXPECT_EQ(ksys_wpid_status(pid), 1);
    EXPECT_EQ(win_kill_pid(pid), 0);
    ASSERT_TRUE(gone(pid));
    // Ended but not yet collected by its launcher: nothing is left to end, and the launcher still
    // gets the exit code.
    EXPECT_EQ(win_kill_pid(pid), -2);
    uint32_t code = 0;
    EXPECT_EQ(process_wait(slot, 20000, &code), 1);
    EXPECT_EQ(code, killed_code);
    EXPECT_EQ(ksys_wpid_status(pid), 0);

    // A child that ends by itself.
    const char *args[] = {"exit", "4", nullptr};
    pid = process_launch_argv(child, args, 0, "", &slot, "", "", "");
    ASSERT_NE(pid, 0u);
    ASSERT_TRUE(gone(pid));
    EXPECT_EQ(process_wait(slot, 20000, &code), 1);
    EXPECT_EQ(code, 4u);
}

TEST(DetailedLaunch, RecordedInTheRingWithTheCallersSettings)
{
    ktest::TempDir dir("detail");
    ktest::make_dirs(dir / "ünï");
    const uint32_t show_window = 1;   // STARTF_USESHOWWINDOW
    struct {
        const char *name;
        std::string arguments, folder, marker;
        uint32_t startup_flags, creation_flags, code;
    } cases[] = {
        {"exit code", "exit 7", "", "", show_window, 0, 7},
        {"working folder", "handle 0 m1.txt", dir.path(), dir / "m1.txt", show_window, 0, 0},
        {"non-ASCII folder", "handle 0 m2.txt", dir / "ünï", dir / "ünï/m2.txt", 0, 0, 0},
        {"detached", "exit 3", "", "", show_window, 8 /* DETACHED_PROCESS */, 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(detail_process(child, c.arguments.c_str(), 0, 1, c.startup_flags, c.creation_flags,
                                 c.folder.c_str()),
                  0);
        uint32_t code = 12345;
        EXPECT_EQ(process_wait(-1, 20000, &code), 1);   // the most recent ring launch
        EXPECT_EQ(code, c.code);
        if (!c.marker.empty()) {
            EXPECT_TRUE(ktest::exists(c.marker));
        }
        uint32_t again = 0;
        EXPECT_EQ(process_done(&again), 1);
        EXPECT_EQ(again, c.code);
    }
    // What cannot start: a missing program, a line over 511 bytes, no program.
    EXPECT_EQ(detail_process((dir / "missing").c_str(), "", 0, 1, show_window, 0, ""), 0);
    EXPECT_EQ(detail_process(child, std::string(520, 'a').c_str(), 0, 1, show_window, 0, ""), 0);
    EXPECT_EQ(detail_process(nullptr, "exit 1", 0, 1, show_window, 0, ""), 0);
}

TEST(DetailedLaunch, TakesARingSlotEvenWhenTheStartFails)
{
    int32_t first = -1, next = -1;
    uint32_t pid = sleeper(&first);
    ASSERT_GE(first, 0);
    ktest::TempDir dir("slots");
    // The failed launch moves the ring on: the next launch lands two slots further.
    EXPECT_EQ(detail_process((dir / "missing").c_str(), "x", 0, 1, 1, 0, ""), 0);
    EXPECT_NE(sleeper(&next), 0u);
    EXPECT_EQ(next, (first + 2) % 32);
    for (int32_t s : {first, next}) {
        EXPECT_EQ(win_terminate_process(s), 0);
        EXPECT_EQ(process_wait(s, 20000, nullptr), 1);
    }
    EXPECT_EQ(ksys_wpid_status(pid), 0);
}
