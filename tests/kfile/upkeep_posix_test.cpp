// Folder upkeep faults that only POSIX can stage: a read error, a full disk, a removal that
// fails even after the retry, and files that are not regular files.
#include "klib/kfile.h"
#include "ktest.h"

#include <gtest/gtest.h>

#include <string>

#ifndef _WIN32
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#ifndef _WIN32

TEST(UpkeepPosix, CopyReportsReadErrors)
{
    // A folder opens as a stream on POSIX but every read fails: that is no success.
    ktest::TempDir t;
    ktest::make_dirs(t / "dir");
    testing::internal::CaptureStdout();
    int r = kfile_copy_file((t / "out").c_str(), (t / "dir").c_str(), 0);
    fflush(stdout);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(r, 0);
    EXPECT_EQ(out, "** \aWrite error copying " + (t / "dir") + " to " + (t / "out") + " **\n");
}

TEST(UpkeepPosix, CopyOntoFullDiskFails)
{
    if (geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
    ktest::TempDir t;
    std::string mnt = t / "small";
    ktest::make_dirs(mnt);
    if (mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=256k") != 0) GTEST_SKIP() << "cannot mount tmpfs";
    std::string src = t / "big.bin";
    ktest::write_file(src, std::string(1 << 20, 'x'));
    // One that fits, then one that does not.
    ktest::write_file(t / "small.bin", std::string(1000, 's'));
    EXPECT_EQ(kfile_copy_file((mnt + "/ok").c_str(), (t / "small.bin").c_str(), 0), 1);
    testing::internal::CaptureStdout();
    int r = kfile_copy_file((mnt + "/full").c_str(), src.c_str(), 0);
    fflush(stdout);
    std::string out = testing::internal::GetCapturedStdout();
    umount2(mnt.c_str(), MNT_DETACH);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(out, "** \aWrite error copying " + src + " to " + mnt + "/full **\n");
}

TEST(UpkeepPosix, FailedRemovalLeavesTheModeAsItWas)
{
    ktest::TempDir t;
    std::string f = t / "tree/stuck";
    ktest::write_file(f, "s");
    chmod(f.c_str(), 0444);
    int fd = open(f.c_str(), O_RDONLY);
    int flags = 0;
    ASSERT_GE(fd, 0);
    bool immutable = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                     (flags |= FS_IMMUTABLE_FL, ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
    close(fd);
    if (!immutable) GTEST_SKIP() << "no immutable files here";
    int r = kfile_remove_dir_file_by_file((t / "tree").c_str(), 1);
    struct stat st;
    ASSERT_EQ(stat(f.c_str(), &st), 0);
    fd = open(f.c_str(), O_RDONLY);
    flags &= ~FS_IMMUTABLE_FL;
    ioctl(fd, FS_IOC_SETFLAGS, &flags);
    close(fd);
    EXPECT_EQ(r, -2);   // the file, then its folder
    EXPECT_EQ(st.st_mode & 07777, 0444u);
}

TEST(UpkeepPosix, OnlyRegularFilesAreRegular)
{
    ktest::TempDir t;
    ktest::write_file(t / "file", "x");
    ASSERT_EQ(mkfifo((t / "fifo").c_str(), 0644), 0);
    ASSERT_TRUE(ktest::make_symlink(t / "file", t / "filelink"));
    ASSERT_TRUE(ktest::make_symlink(t / "fifo", t / "fifolink"));
    ASSERT_TRUE(ktest::make_symlink(t / "nowhere", t / "dangling"));
    struct Case { const char *name; int regular; int32_t attrib; } cases[] = {
        {"file", 1, KFILE_ARCHIVE},
        {"fifo", 0, KFILE_ARCHIVE | KFILE_SYSTEM},
        {"filelink", 1, KFILE_ARCHIVE | KFILE_SYMLINK},
        {"fifolink", 0, KFILE_ARCHIVE | KFILE_SYMLINK},
        {"dangling", 0, KFILE_ARCHIVE | KFILE_SYMLINK},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        KFILE f;
        ASSERT_EQ(kfile_findfirst((t / c.name).c_str(), &f), 1);
        EXPECT_EQ(kfile_is_regular_file(&f), c.regular);
        EXPECT_EQ(f.attrib, c.attrib);
        kfile_findclose(&f);
    }
    // The size query does not hang on a FIFO.
    EXPECT_EQ(kfile_size((t / "fifo").c_str()), 0.0);
}

#endif
