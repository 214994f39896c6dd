/* The platform layer's system-call table: names, replacing and restoring entries, and that the
 * layer's operations reach the system only through it. */
#include "ktest.h"
#include "platform/kplat.h"
#include "platform/syscall.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

namespace {

/* Puts the whole table back when the test ends, however it ends. */
struct TableReset {
    // Runs on every exit path, including an ASSERT that returns early, so a replaced entry such as
    // "gate" or "step" cannot leak into later tests.
    ~TableReset() { kplat__syscall_reset(); }
};

// Stands in for the "gate" entry and returns 1 for any name; in the second test every gated
// operation is expected to fail while it is installed.
int fail_all(const char *) { return 1; }
// Folds both arguments into the result so the test can see that they reached the hook: step 2 and
// number 7 give 207.
int step_seen(int step, int number) { return step * 100 + number; }

/* Every call that can fail, behind the gate. */
void gate_all()
{
    // Walks the table by name: null asks for the first name, and each call returns the name after
    // the one passed, with null at the end. Each entry that has a gated variant gets that variant.
    for (const char *n = kplat__syscall_next(nullptr); n; n = kplat__syscall_next(n))
        if (kplat__syscall_gated(n)) kplat__syscall_set(n, kplat__syscall_gated(n));
}

} // namespace

TEST(PlatformSyscalls, EntriesAreNamedSetAndRestored)
{
    TableReset reset;
    std::set<std::string> names;
    // insert reports false for a name already seen, so a name listed twice fails here.
    for (const char *n = kplat__syscall_next(nullptr); n; n = kplat__syscall_next(n))
        EXPECT_TRUE(names.insert(n).second) << "twice: " << n;
    // A separator of '/' marks the POSIX build, whose file open is openat; otherwise it is
    // CreateFileW.
    const char *own = KPLAT_SEP == '/' ? "openat" : "CreateFileW";
    for (const char *n : {"malloc", "free", "gate", "step", own}) EXPECT_EQ(names.count(n), 1u) << n;

    // An unknown name is refused with -1 and has no entry, so a misspelled name cannot quietly
    // succeed.
    EXPECT_EQ(kplat__syscall_set("no such call", (kplat__syscall_ptr)fail_all), -1);
    EXPECT_EQ(kplat__syscall_get("no such call"), nullptr);
    kplat__syscall_ptr original = kplat__syscall_get(own);
    ASSERT_NE(original, nullptr);
    EXPECT_NE(kplat__syscall_gated(own), nullptr);
    EXPECT_EQ(kplat__syscall_gated("step"), nullptr);   /* a hook has no failure of its own */

    // Before any replacement, the step hook returns 0.
    EXPECT_EQ(kplat__step(2, 7), 0);
    ASSERT_EQ(kplat__syscall_set("step", (kplat__syscall_ptr)step_seen), 0);
    EXPECT_EQ(kplat__step(2, 7), 207);
    ASSERT_EQ(kplat__syscall_set(own, kplat__syscall_gated(own)), 0);
    EXPECT_EQ(kplat__syscall_get(own), kplat__syscall_gated(own));
    // A null pointer puts back this one entry's original, unlike reset, which restores the whole
    // table.
    ASSERT_EQ(kplat__syscall_set(own, nullptr), 0);
    EXPECT_EQ(kplat__syscall_get(own), original);
    // reset also restores "step", so the hook returns 0 again.
    kplat__syscall_reset();
    EXPECT_EQ(kplat__step(2, 7), 0);
}

/* With every call failing, each operation fails and changes nothing on disk; with the table put
 * back, the same operations succeed. A call that bypassed the table would succeed here. */
TEST(PlatformSyscalls, EveryOperationGoesThroughTheTable)
{
    TableReset reset;
    ktest::TempDir d("syscalls");
    const std::string dir = d.path(), file = d / "file", sub = d / "sub", made = d / "made";
    ktest::write_file(file, "0123456789");
    ktest::make_dirs(sub);
    KPLAT_STAT st;
    // The folder and file handles are opened before any gating and stay open through every case,
    // so the handle-based operations always have a valid target.
    kplat_fd folder = kplat_dir_open_path(dir.c_str(), &st);
    kplat_fd open = kplat_file_open(folder, "file", &st);
    ASSERT_NE(folder, KPLAT_NOFD);
    ASSERT_NE(open, KPLAT_NOFD);
    char buf[16];
    // Holds a handle a case may open; it is closed and cleared after each run so that no handle
    // carries into the next.
    kplat_fd got = KPLAT_NOFD;
    KPLAT_LIST list;
    KPLAT_ENTRY e;
    struct Case {
        const char *what;
        std::function<bool()> ok;  /* the operation succeeded */
    } cases[] = {
        {"dir_open", [&] { return (got = kplat_dir_open(folder, "sub")) != KPLAT_NOFD; }},
        {"dir_open_path", [&] { return (got = kplat_dir_open_path(sub.c_str(), &st)) != KPLAT_NOFD; }},
        {"file_open", [&] { return (got = kplat_file_open(folder, "file", &st)) != KPLAT_NOFD; }},
        {"dup", [&] { return (got = kplat_dup(open)) != KPLAT_NOFD; }},
        {"read_at", [&] { return kplat_read_at(open, buf, sizeof buf, 0) == 10; }},
        {"fstat", [&] { return kplat_fstat(open, &st) == 0; }},
        {"stat_at", [&] { return kplat_stat_at(folder, "file", &st) == 0; }},
        {"stat", [&] { return kplat_stat(file.c_str(), 1, &st) == 0; }},
        {"list", [&] {
             // Listing counts as a success only if one entry is actually read (1 from list_next).
             if (kplat_list_open(&list, folder) != 0) return false;
             int r = kplat_list_next(&list, &e);
             kplat_list_close(&list);
             return r == 1;
         }},
        {"fopen", [&] {
             FILE *f = kplat_fopen(file.c_str(), "rb");
             if (f) fclose(f);
             return f != nullptr;
         }},
        {"fsync_dir", [&] { return kplat_fsync_dir(folder) == 0; }},
        {"file_create", [&] {
             // The create case removes "made" again, so the check that it does not exist holds for
             // the next case.
             got = kplat_file_create(folder, "made");
             bool ok = got != KPLAT_NOFD && kplat_write_at(got, "ab", 2, 0) == 0 && kplat_truncate(got, 1) == 0 &&
                       kplat_fsync(got) == 0;
             kplat_close(got);
             got = KPLAT_NOFD;
             return ok && kplat_remove_at(folder, "made", 0) == 0;
         }},
        {"mkdir", [&] { return kplat_mkdir_at(folder, "made") == 0 && kplat_remove_at(folder, "made", 1) == 0; }},
        {"rename", [&] {
             // Renames the file away and back, leaving the disk as it was.
             return kplat_rename_at(folder, "file", folder, "made", 0) == 0 &&
                    kplat_rename(made.c_str(), file.c_str(), 1) == 0;
         }},
        {"remove", [&] { return kplat_rmdir(sub.c_str()) == 0 && kplat_mkdir(sub.c_str()) == 0; }},
    };
    // Each case runs twice: once with the table failing, where it must fail and leave the disk
    // alone, and once with the table restored, where it must succeed.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        gate_all();
        kplat__syscall_set("gate", (kplat__syscall_ptr)fail_all);
        EXPECT_FALSE(c.ok());
        // Restore before the close and the disk checks, so they run on the original entries.
        kplat__syscall_reset();
        kplat_close(got);
        got = KPLAT_NOFD;
        // A partly done write, rename, create or removal would show up in one of these three
        // checks.
        EXPECT_EQ(ktest::read_file(file), "0123456789");
        EXPECT_TRUE(ktest::is_dir(sub));
        EXPECT_FALSE(ktest::exists(made));
        // Success here proves the failure above came from the gate and not from the case itself.
        EXPECT_TRUE(c.ok());
        kplat_close(got);
        got = KPLAT_NOFD;
    }
    // Closed only after all cases, since every case uses them.
    kplat_close(open);
    kplat_close(folder);
}
