// The one opener: what it opens, what it refuses, and that a refused object is left untouched.
#include "platform/kplat.h"
#include "ktest.h"

#include <gtest/gtest.h>

#include <string>

#ifdef _WIN32
// Under Wine a handle opened on a Unix link describes its target: links are tested natively.
static const bool file_links_show = false;
#else
#include <sys/stat.h>
static const bool file_links_show = true;
#endif

TEST(PlatformOpen, OpensOnlyWhatTheFlagsAllow)
{
    ktest::TempDir t("open");
    ktest::write_file(t / "file", "abc");
    ktest::make_dirs(t / "dir");
    // Links are made only where the platform shows them; rows naming a link that wasn't made are
    // skipped.
    bool links = file_links_show && ktest::make_symlink(t / "file", t / "link");
    bool dirlinks = file_links_show && ktest::make_symlink(t / "dir", t / "dirlink");
    // kind 0 means the status is not checked; otherwise st must hold that kind even when the open
    // is refused.
    struct Case {
        const char *name;
        int flags;
        bool opens;
        uint32_t kind;   // what the status says, opened or refused
    } cases[] = {
        {"file", KPLAT_O_READ, true, KPLAT_FILE},
        {"file", KPLAT_O_READ | KPLAT_O_WRITE, true, KPLAT_FILE},
        {"dir", KPLAT_O_READ, false, KPLAT_DIR},
        {"dir", KPLAT_O_READ | KPLAT_O_DIR, true, KPLAT_DIR},
        {"link", KPLAT_O_READ, false, KPLAT_LINK},
        {"link", KPLAT_O_READ | KPLAT_O_ANY, false, KPLAT_LINK},
        {"link", KPLAT_O_READ | KPLAT_O_FOLLOW, true, KPLAT_FILE},
        {"dirlink", KPLAT_O_READ | KPLAT_O_DIR, false, KPLAT_LINK},
        {"dirlink", KPLAT_O_READ | KPLAT_O_DIR | KPLAT_O_FOLLOW, true, KPLAT_DIR},
        {"file", KPLAT_O_WRITE | KPLAT_O_CREATE | KPLAT_O_EXCL, false, 0},
        {"missing", KPLAT_O_READ, false, 0},
    };
    // The rows hold these rules: plain opens take regular files only; KPLAT_O_DIR admits a folder;
    // KPLAT_O_ANY still refuses a link; KPLAT_O_FOLLOW opens the link's target and reports its
    // kind; an exclusive create fails on an existing name.
    for (const auto &c : cases) {
        if ((!links && std::string(c.name) == "link") || (!dirlinks && std::string(c.name) == "dirlink")) continue;
        SCOPED_TRACE(std::string(c.name) + " flags " + std::to_string(c.flags));
        KPLAT_STAT st;
        kplat_fd fd = kplat_open(KPLAT_CWD, (t / c.name).c_str(), c.flags, 0666, &st);
        EXPECT_EQ(fd != KPLAT_NOFD, c.opens);
        if (c.kind) {
            EXPECT_EQ(st.kind, c.kind);
        }
        if (fd != KPLAT_NOFD) {
            EXPECT_EQ(kplat_close(fd), 0);
        } else if (c.kind == KPLAT_LINK || c.kind == KPLAT_DIR) {
            // A refusal because of the object's kind reports KPLAT_E_TYPE.
            EXPECT_EQ(kplat_error(), KPLAT_E_TYPE);
        }
    }
    // No row changed the file, not even the refused exclusive create with write access.
    EXPECT_EQ(ktest::read_file(t / "file"), "abc");
}

TEST(PlatformOpen, TruncatesAndAppendsRegularFilesOnly)
{
    ktest::TempDir t("open");
    ktest::write_file(t / "target", "keep");
    ktest::write_file(t / "file", "old bytes");
    if (file_links_show && ktest::make_symlink(t / "target", t / "link")) {
        // Emptying through a link is refused before anything is truncated.
        EXPECT_EQ(kplat_open(KPLAT_CWD, (t / "link").c_str(), KPLAT_O_WRITE | KPLAT_O_TRUNC, 0, nullptr), KPLAT_NOFD);
        EXPECT_EQ(ktest::read_file(t / "target"), "keep");
        // fopen with "w" is refused through the link too, before any truncation.
        EXPECT_EQ(kplat_fopen((t / "link").c_str(), "w"), nullptr);
        EXPECT_EQ(ktest::read_file(t / "target"), "keep");
    }
    FILE *f = kplat_fopen((t / "file").c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs("new", f);
    fclose(f);
    f = kplat_fopen((t / "file").c_str(), "ab");
    ASSERT_NE(f, nullptr);
    fputs("+tail", f);
    fclose(f);
    // The "w" open emptied "old bytes", and the "ab" open added after "new", giving "new+tail".
    EXPECT_EQ(ktest::read_file(t / "file"), "new+tail");
    // "wx" refuses an existing file without emptying it, yet creates a new one.
    EXPECT_EQ(kplat_fopen((t / "file").c_str(), "wx"), nullptr);
    EXPECT_EQ(ktest::read_file(t / "file"), "new+tail");
    f = kplat_fopen((t / "fresh").c_str(), "wx");
    ASSERT_NE(f, nullptr);
    fclose(f);
    // An unknown mode letter is refused.
    EXPECT_EQ(kplat_fopen((t / "file").c_str(), "q"), nullptr);
}

TEST(PlatformOpen, RelativeToAFolderHandle)
{
    ktest::TempDir t("open");
    ktest::write_file(t / "d/f", "x");
    kplat_fd d = kplat_dir_open(KPLAT_CWD, (t / "d").c_str());
    ASSERT_NE(d, KPLAT_NOFD);
    KPLAT_STAT st;
    // The status filled by the open gives the 1-byte size of f.
    kplat_fd f = kplat_open(d, "f", KPLAT_O_READ, 0, &st);
    ASSERT_NE(f, KPLAT_NOFD);
    EXPECT_EQ(st.size, 1u);
    kplat_close(f);
    // CREATE with EXCL makes the name relative to d only if it is absent.
    f = kplat_open(d, "new", KPLAT_O_WRITE | KPLAT_O_CREATE | KPLAT_O_EXCL, 0666, &st);
    ASSERT_NE(f, KPLAT_NOFD);
    EXPECT_EQ(kplat_write(f, "yz", 2), 0);
    kplat_close(f);
    EXPECT_EQ(ktest::read_file(t / "d/new"), "yz");
    EXPECT_EQ(kplat_open(d, "../d/f", KPLAT_O_READ, 0, nullptr), KPLAT_NOFD);   // one component only
    kplat_close(d);
}

#ifndef _WIN32
TEST(PlatformOpen, AFifoNeverBlocksTheOpen)
{
    ktest::TempDir t("open");
    ASSERT_EQ(mkfifo((t / "fifo").c_str(), 0600), 0);
    KPLAT_STAT st;
    // Both read and write opens refuse the fifo at once, and st still reports KPLAT_OTHER; only
    // with KPLAT_O_ANY does it open.
    EXPECT_EQ(kplat_open(KPLAT_CWD, (t / "fifo").c_str(), KPLAT_O_READ, 0, &st), KPLAT_NOFD);
    EXPECT_EQ(st.kind, (uint32_t)KPLAT_OTHER);
    EXPECT_EQ(kplat_open(KPLAT_CWD, (t / "fifo").c_str(), KPLAT_O_WRITE, 0, &st), KPLAT_NOFD);
    kplat_fd fd = kplat_open(KPLAT_CWD, (t / "fifo").c_str(), KPLAT_O_READ | KPLAT_O_ANY, 0, &st);
    EXPECT_NE(fd, KPLAT_NOFD);
    kplat_close(fd);
}
#endif
