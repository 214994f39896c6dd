// The access grant acts on the object itself, never through a link.
#include "klib/kfile.h"
#include "klib/win.h"
#include "ktest.h"

#include <gtest/gtest.h>

#include <string>

#ifndef _WIN32
#include <sys/stat.h>
#endif

TEST(Access, GrantActsOnTheObjectItself)
{
    ktest::TempDir t;
    std::string f = t / "f", link = t / "link";
    ktest::write_file(f, "x");
#ifdef _WIN32
    int r = win_grant_full_file_access(f.c_str());
    if (r == -1) GTEST_SKIP() << "no Administrators group here";
    EXPECT_EQ(r, 0);
    EXPECT_EQ(win_grant_full_file_access((t / "missing").c_str()), -6);
#else
    // No access lists: the owner gets read and write, on the file and never through a link.
    ASSERT_EQ(chmod(f.c_str(), 0), 0);
    ASSERT_TRUE(ktest::make_symlink(f, link));
    EXPECT_EQ(win_grant_full_file_access(link.c_str()), -6);
    struct stat st;
    ASSERT_EQ(stat(f.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0u);

    EXPECT_EQ(win_grant_full_file_access(f.c_str()), 0);
    ASSERT_EQ(stat(f.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(win_grant_full_file_access((t / "missing").c_str()), -6);
#endif
}
