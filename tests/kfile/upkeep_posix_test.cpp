// Folder upkeep faults that only POSIX can stage: a read error, a full disk, a removal that
// fails even after the retry, and files that are not regular files; and the sandbox the removal
// tests run in.
#include "klib/kfile.h"
#include "ktest.h"
#include "ktest_sandbox.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string>

#ifndef _WIN32
#include <errno.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#endif

#ifndef _WIN32

TEST(UpkeepPosix, CopyReportsReadErrors)
{
    // A regular file whose every read fails (the process's own memory, read from address 0):
    // that is no success.
    ktest::TempDir t;
    testing::internal::CaptureStdout();
    int r = kfile_copy_file((t / "out").c_str(), "/proc/self/mem", 0);
    fflush(stdout);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(r, 0);
    EXPECT_EQ(out, "** \aWrite error copying /proc/self/mem to " + (t / "out") + " **\n");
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
    ktest::in_temp_dir(t, [&] {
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
    });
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


TEST(UpkeepPosix, FolderSwappedForALinkDuringRemovalChangesNothingOutside)
{
    // While the removal runs, another thread keeps turning a subfolder into a link to a folder
    // outside the tree and back. Whatever the removal meets, nothing outside may change.
    ktest::TempDir t;
    KTEST_IN_SANDBOX(t, [&] {
        std::string outside = t / "outside", tree = t / "tree";
        ktest::write_file(outside + "/keep.txt", "k");
        ktest::write_file(outside + "/inner/keep2.txt", "k2");
        std::string sub = tree + "/sub", real = tree + "/sub.real";
        for (int round = 0; round < 300; round++) {
            for (int i = 0; i < 8; i++) ktest::write_file(sub + "/f" + std::to_string(i), "x");
            ktest::write_file(sub + "/inner/g", "g");
            std::atomic<bool> stop{false};
            std::thread toggler([&] {
                while (!stop) {
                    if (rename(sub.c_str(), real.c_str()) != 0) continue;
                    symlink(outside.c_str(), sub.c_str());
                    unlink(sub.c_str());
                    rename(real.c_str(), sub.c_str());
                }
            });
            kfile_remove_dir(tree.c_str(), 1);
            stop = true;
            toggler.join();
            ASSERT_EQ(ktest::read_file(outside + "/keep.txt"), "k") << "round " << round;
            ASSERT_EQ(ktest::read_file(outside + "/inner/keep2.txt"), "k2") << "round " << round;
            ktest::remove_all(tree);
        }
    });
}

TEST(UpkeepPosix, RemovalStaysOnItsOwnMount)
{
    if (geteuid() != 0) GTEST_SKIP() << "bind mounts need root";
    ktest::TempDir t;
    KTEST_IN_SANDBOX(t, [&] {
        std::string other = t / "other", tree = t / "tree", mnt = tree + "/sub/mnt";
        ktest::write_file(other + "/keep.txt", "k");
        ktest::write_file(tree + "/sub/f", "f");
        ktest::make_dirs(mnt);
        if (mount(other.c_str(), mnt.c_str(), nullptr, MS_BIND, nullptr) != 0) GTEST_SKIP() << "cannot bind mount";
        int r = kfile_remove_dir_file_by_file(tree.c_str(), 1);
        bool kept = ktest::read_file(mnt + "/keep.txt") == "k";
        umount2(mnt.c_str(), MNT_DETACH);
        EXPECT_TRUE(kept);
        EXPECT_EQ(ktest::read_file(other + "/keep.txt"), "k");
        EXPECT_LT(r, 0);   // the mount point and the folders above it stay
        EXPECT_FALSE(ktest::exists(tree + "/sub/f"));
    });
}

TEST(UpkeepPosix, ReadOnlyFoldersAreRemovedByTheirOwner)
{
    // Run as an unprivileged owner (root ignores permissions): folders without write or search
    // permission are given them for the removal, as Windows clears the read-only attribute.
    ktest::TempDir t;
    ktest::in_temp_dir(t, [&] {
        std::string tree = t / "tree";
        ktest::write_file(tree + "/ro/f", "f");
        ktest::write_file(tree + "/ro/deeper/g", "g");
        ktest::write_file(tree + "/locked/h", "h");
        chmod((tree + "/ro/deeper").c_str(), 0555);
        chmod((tree + "/ro").c_str(), 0555);
        chmod((tree + "/locked").c_str(), 0);
        const uid_t nobody = 65534;
        bool as_other = geteuid() == 0;
        if (as_other) {
            ASSERT_EQ(chown(t.path().c_str(), nobody, nobody), 0);
            for (const char *p : {"", "/ro", "/ro/f", "/ro/deeper", "/ro/deeper/g", "/locked", "/locked/h"})
                ASSERT_EQ(lchown((tree + p).c_str(), nobody, nobody), 0) << p;
        }
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            if (as_other && (setgid(nobody) != 0 || setuid(nobody) != 0)) _exit(3);
            _exit(kfile_remove_dir_file_by_file(tree.c_str(), 1) == 0 ? 0 : 1);
        }
        int status = -1;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_FALSE(ktest::exists(tree));
    });
}

/* The sandbox itself: inside, the test's folder is writable and nothing above it is, /tmp is a
 * private one; what fails inside is a failure of the test outside. */
TEST(UpkeepPosix, SandboxLeavesOnlyTheTestsFolderWritable)
{
    ktest::TempDir t("sandbox");
    const std::string above = t.path().substr(0, t.path().rfind('/'));
    // /tmp is replaced only when the test's folder does not lie in it.
    const bool own_tmp = t.path().compare(0, 5, "/tmp/") != 0;
    const std::string tmp = "/tmp/ktest-sandbox-" + std::to_string(getpid());
    KTEST_IN_SANDBOX(t, [&] {
        ktest::write_file(t / "inside", "i");
        EXPECT_EQ(ktest::read_file(t / "inside"), "i");
        // Asked, not tried: a broken sandbox must not leave anything behind. (Without root the
        // permissions refuse first.)
        for (const std::string &dir : {above, std::string("/etc"), std::string("/")}) {
            SCOPED_TRACE(dir);
            EXPECT_EQ(access(dir.c_str(), W_OK), -1);
            EXPECT_TRUE(errno == EROFS || (errno == EACCES && getuid() != 0)) << errno;
        }
        if (own_tmp) {
            ktest::write_file(tmp, "t");
            EXPECT_EQ(ktest::read_file(tmp), "t");
        }
    });
    EXPECT_EQ(ktest::read_file(t / "inside"), "i");
    EXPECT_FALSE(ktest::exists(tmp));
    unlink(tmp.c_str());

    std::string why;
    EXPECT_NONFATAL_FAILURE(ktest::in_sandbox(t, [] { ADD_FAILURE() << "reported from the sandbox"; }, &why),
                            "reported from the sandbox");
    EXPECT_NONFATAL_FAILURE(ktest::in_sandbox(t, [] { abort(); }, &why), "did not finish");
}

#endif
