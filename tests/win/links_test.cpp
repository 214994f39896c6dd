// Link targets, link tests and shared read handles.
#include "klib/kfile.h"
#include "klib/win.h"
#include "ktest.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

// Wine shows Unix links but cannot read them as reparse points.
bool links_readable()
{
#ifdef _WIN32
    // ntdll exports wine_get_version only under Wine, so a found symbol makes this return false
    // and the reparse-point tests skip.
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") == nullptr;
#else
    return true;
#endif
}

bool ends_with(const std::string &s, const std::string &tail)
{
    // The size check comes first so that s.size() - tail.size() cannot wrap around; "ab" against
    // "f.txt" returns false without calling compare.
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

} // namespace

// Non-links give 0 whether or not a target buffer is passed (the folder call passes null with size
// 0), and a missing path gives -1. kfile_symlink_size reports -1.0 both for a plain file and for a
// missing one.
TEST(Links, PlainFilesAndMissingPaths)
{
    ktest::TempDir t;
    ktest::write_file(t / "f.txt", "x");
    char target[256] = "untouched";
    EXPECT_EQ(win_symlink((t / "f.txt").c_str(), target, sizeof target, nullptr), 0);
    EXPECT_EQ(win_symlink(t.path().c_str(), nullptr, 0, nullptr), 0);
    EXPECT_EQ(win_symlink((t / "missing").c_str(), target, sizeof target, nullptr), -1);
    EXPECT_EQ(kfile_is_symlink((t / "f.txt").c_str()), 0);
    EXPECT_EQ(kfile_is_symlink_ex((t / "f.txt").c_str(), target), 0);
    EXPECT_EQ(kfile_symlink_size((t / "f.txt").c_str()), -1.0);
    EXPECT_EQ(kfile_symlink_size((t / "missing").c_str()), -1.0);
}

TEST(Links, TargetsAbsoluteAndRelative)
{
    if (!links_readable()) GTEST_SKIP() << "links cannot be read as reparse points here";
    ktest::TempDir t;
    ktest::write_file(t / "sub/f.txt", "x");
    std::string abs_target = t / "sub/f.txt";
    ASSERT_TRUE(ktest::make_symlink(abs_target, t / "abs"));
    ASSERT_TRUE(ktest::make_symlink("sub/f.txt", t / "rel"));
    // A link to a folder, checked at the end to count as a link too.
    ASSERT_TRUE(ktest::make_symlink(t / "sub", t / "dirlink"));

    char target[256];
    int32_t n = -1;
    // For a link win_symlink returns 1 and stores the target length in n, which kfile_symlink_size
    // must report as a double.
    EXPECT_EQ(win_symlink((t / "abs").c_str(), target, sizeof target, &n), 1);
    // kfile_status of 1 shows the returned text names the existing file, not just a string that
    // ends in f.txt.
    EXPECT_EQ(kfile_status(target), 1) << target;
    EXPECT_TRUE(ends_with(target, "f.txt")) << target;
    EXPECT_GT(n, 0);
    EXPECT_EQ(kfile_is_symlink((t / "abs").c_str()), 1);
    EXPECT_EQ(kfile_symlink_size((t / "abs").c_str()), (double)n);

    // A relative target is joined to the link's own folder, which is made absolute.
    ASSERT_EQ(kfile_is_symlink_ex((t / "rel").c_str(), target), 1);
    // Either separator is accepted after "sub": the stored relative text used a forward slash, and
    // the joined folder part uses backslashes.
    EXPECT_TRUE(ends_with(target, "\\sub/f.txt") || ends_with(target, "\\sub\\f.txt")) << target;
    EXPECT_EQ(kfile_status(target), 1) << target;
    // A first letter 's' would mean the raw relative text "sub/f.txt" came back unjoined.
    EXPECT_NE(target[0], 's');

    EXPECT_EQ(kfile_is_symlink((t / "dirlink").c_str()), 1);

    // A target that does not fit the caller's buffer is not cut.
    char small[8] = "xxxxxxx";
    EXPECT_EQ(win_symlink((t / "abs").c_str(), small, sizeof small, nullptr), 1);
    // The call still reports a link (1), but the 8-byte buffer gets an empty string instead of a
    // truncated path.
    EXPECT_STREQ(small, "");
}

TEST(Links, SharedReadHandles)
{
    ktest::TempDir t;
    std::string f = t / "f \xc3\xa9.txt";
    ktest::write_file(f, "abc");
    void *h = win_shared_handle_utf8(f.c_str());
    ASSERT_NE(h, nullptr);
    // Others may still rename and delete the file while it is held open.
    EXPECT_EQ(kfile_rename_utf8(f.c_str(), (t / "g.txt").c_str()), 0);
    EXPECT_EQ(kfile_remove_utf8((t / "g.txt").c_str()), 0);
    EXPECT_EQ(win_close_handle(h), 0);

    // A folder and a missing path both give null, so the handle is only for existing files.
    EXPECT_EQ(win_shared_handle_utf8(t.path().c_str()), nullptr);
    EXPECT_EQ(win_shared_handle_utf8((t / "missing").c_str()), nullptr);
}

#ifdef _WIN32
namespace {

// The backup privilege's attributes in the process token; -1 when the token does not hold it.
long backup_privilege_state()
{
    HANDLE token;
    LUID luid;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return -1;
    long state = -1;
    DWORD n = 0;
    // The first query passes no buffer only to learn the needed size in n; the second fills a
    // buffer of that size.
    GetTokenInformation(token, TokenPrivileges, nullptr, 0, &n);
    std::string buf(n, '\0');
    if (LookupPrivilegeValueA(nullptr, "SeBackupPrivilege", &luid) &&
        GetTokenInformation(token, TokenPrivileges, &buf[0], n, &n)) {
        const TOKEN_PRIVILEGES *tp = (const TOKEN_PRIVILEGES *)buf.data();
        // LUIDs are structs, so both halves are compared. Only the enabled bit is kept, so a held
        // but disabled privilege gives 0 and an unlisted one stays -1.
        for (DWORD i = 0; i < tp->PrivilegeCount; i++)
            if (tp->Privileges[i].Luid.LowPart == luid.LowPart && tp->Privileges[i].Luid.HighPart == luid.HighPart)
                state = (long)(tp->Privileges[i].Attributes & SE_PRIVILEGE_ENABLED);
    }
    CloseHandle(token);
    return state;
}

void set_backup_privilege(bool on)
{
    HANDLE token;
    // ASSERT_TRUE in a void helper ends only the helper on failure, not the test.
    // AdjustTokenPrivileges is unchecked here; the caller verifies the outcome by reading the
    // state back.
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES, &token));
    TOKEN_PRIVILEGES tp;
    tp.PrivilegeCount = 1;
    tp.Privileges[0].Attributes = on ? SE_PRIVILEGE_ENABLED : 0;
    LookupPrivilegeValueA(nullptr, "SeBackupPrivilege", &tp.Privileges[0].Luid);
    AdjustTokenPrivileges(token, FALSE, &tp, 0, nullptr, nullptr);
    CloseHandle(token);
}

} // namespace

// Each round checks that win_symlink gives the same results with the privilege off or on and
// leaves the token's state exactly as it found it.
TEST(Links, BackupPrivilegeOnlyForTheOpen)
{
    if (backup_privilege_state() < 0) GTEST_SKIP() << "the token does not hold the backup privilege";
    ktest::TempDir t;
    ktest::write_file(t / "f", "x");
    char target[256];
    // The order off, on, off covers switching in both directions.
    for (bool on : {false, true, false}) {
        set_backup_privilege(on);
        const long before = backup_privilege_state();
        EXPECT_EQ(before != 0, on);
        EXPECT_EQ(win_symlink((t / "f").c_str(), target, sizeof target, nullptr), 0);
        EXPECT_EQ(win_symlink((t / "missing").c_str(), target, sizeof target, nullptr), -1);
        EXPECT_EQ(backup_privilege_state(), before) << "enabled before: " << on;
    }
}
#endif
