// File utilities: size reports, touching, overwriting before removal, removals with retry,
// big-endian items, seeking to a text, the text test, log shortening and whole-file reading.
#include "klib/kfile.h"
#include "kfile/kfile_internal.h"
#include "ktest.h"
#include "ktest_sandbox.h"
#include "paths_links.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Lists the names directly inside dir in UTF-8, in whatever order the iterator gives. The one use
// compares against a single name, so the order does not matter.
std::vector<std::string> entries_of(const std::string &dir)
{
    std::vector<std::string> v;
    for (const auto &e : fs::directory_iterator(fs::u8path(dir))) v.push_back(e.path().filename().u8string());
    return v;
}

// A stream over a scratch file holding the bytes, positioned at the start.
FILE *stream_of(const std::string &path, const std::string &bytes)
{
    ktest::write_file(path, bytes);
    // Returns nullptr if the open fails. Otherwise the caller closes the stream.
    return kfile_fopen_utf8(path.c_str(), "rb");
}

} // namespace

TEST(FileUtils, SizeReport)
{
    ktest::TempDir dir("info");
    ktest::write_file(dir / "big.bin", std::string(1234567, 'b'));
    struct { std::string path; const char *text; } cases[] = {
        {dir / "big.bin", "1,234,567 bytes written to file %s.\n"},
        {dir / "missing.bin", "File %s not written!\n"},
        {dir.path(), "File %s not written!\n"},   // a folder has no size
    };
    for (const auto &c : cases) {
        FILE *out = kfile_fopen_utf8((dir / "out.txt").c_str(), "wb");
        ASSERT_NE(out, nullptr);
        // The byte count is printed with thousands separators.
        kfile_written_info(c.path.c_str(), out);
        // Because the null-stream call prints nothing, out.txt holds just one report.
        kfile_written_info(c.path.c_str(), nullptr);   // a null stream prints nothing
        fclose(out);
        char expect[1024];
        // The expected text is built from the same format with the path filled in.
        snprintf(expect, sizeof expect, c.text, c.path.c_str());
        EXPECT_EQ(ktest::read_file(dir / "out.txt"), expect);
    }
    EXPECT_EQ(kfile_check_file_64bit(), 0);
}

TEST(FileUtils, TouchRenewsTheDateAndKeepsTheBytes)
{
    ktest::TempDir dir("touch");
    KTM old = {};
    // tm_year counts from 1900. After a touch, a year above 101 shows the date was renewed.
    old.tm_year = 101; old.tm_mon = 5; old.tm_mday = 1; old.tm_hour = 12;
    struct { const char *name; std::string bytes; bool renewed; } cases[] = {
        {"one", "\xE5", true}, {"text", "hello\n", true}, {"empty", "", false},
    };
    for (const auto &c : cases) {
        std::string p = dir / c.name;
        ktest::write_file(p, c.bytes);
        kfile_set_mod_date(p.c_str(), &old);
        kfile_touch(p.c_str());
        EXPECT_EQ(ktest::read_file(p), c.bytes) << c.name;
        KTM now = {};
        ASSERT_EQ(kfile_date(p.c_str(), &now), 1);
        EXPECT_EQ(now.tm_year > 101, c.renewed) << c.name;
    }
    // Touching a missing file does not create it.
    kfile_touch((dir / "missing").c_str());
    EXPECT_FALSE(ktest::exists(dir / "missing"));
}

namespace {
// Holds the file's contents as seen by the hook at each pass. It is cleared before use.
std::vector<std::string> pass_contents;
void record_pass(const char *path, int)
{
    pass_contents.push_back(ktest::read_file(path));
}
} // namespace

TEST(FileUtils, SecureDeleteOverwritesInPlaceEachPassThenRemoves)
{
    ktest::TempDir dir("secure");
    const std::string payload(100000, 's');
    ktest::write_file(dir / "secret", payload);
    ktest::write_file(dir / "empty", "");
    pass_contents.clear();
    // The hook runs after each pass while the file still exists. It is removed right after the
    // call so other tests are not affected.
    kfile__test_secure_delete_hook(record_pass);
    EXPECT_EQ(kfile_secure_delete((dir / "secret").c_str()), 0);
    kfile__test_secure_delete_hook(nullptr);
    EXPECT_FALSE(ktest::exists(dir / "secret"));
    ASSERT_EQ(pass_contents.size(), 6u);
    for (size_t i = 0; i < 6; i++)   // every pass covers exactly the old bytes
        EXPECT_EQ(pass_contents[i], std::string(payload.size(), i % 2 ? '\xE5' : '\x5E')) << "pass " << i + 1;

    // An empty file still gives 0 and is removed. A missing one gives -5.
    struct { const char *name; int result; } cases[] = {{"empty", 0}, {"missing", -5}};
    for (const auto &c : cases) {
        EXPECT_EQ(kfile_secure_delete((dir / c.name).c_str()), c.result) << c.name;
        EXPECT_FALSE(ktest::exists(dir / c.name)) << c.name;
    }
}

// A link is removed as a link: the file it leads to, in another folder, keeps every byte.
TEST(FileUtils, SecureDeleteNeverOverwritesThroughALink)
{
    // Wine follows Unix links even when removing them (Windows links are reparse points).
    if (paths_test::under_wine()) GTEST_SKIP() << "links are followed by the removal here";
    // Two separate folders, so the link's target lies outside the folder that holds the link.
    ktest::TempDir outside("secure_target"), dir("secure_link");
    ktest::write_file(outside / "precious", "keep these bytes");
    if (!ktest::make_symlink(outside / "precious", dir / "link")) GTEST_SKIP() << "no links here";
    EXPECT_EQ(kfile_secure_delete((dir / "link").c_str()), 0);
    EXPECT_FALSE(ktest::exists(dir / "link"));
    EXPECT_EQ(ktest::read_file(outside / "precious"), "keep these bytes");
}

TEST(FileUtils, StrongRemovalsNeverGoThroughLinks)
{
    ktest::TempDir dir("strong");
    KTEST_IN_SANDBOX(dir, [&] {
        ktest::write_file(dir / "ro.txt", "r");
        // Leaves only owner_read, yet the strong removal still takes the file.
        fs::permissions(fs::u8path(dir / "ro.txt"), fs::perms::owner_read, fs::perm_options::replace);
        EXPECT_EQ(kfile_strong_remove((dir / "ro.txt").c_str()), 0);
        EXPECT_FALSE(ktest::exists(dir / "ro.txt"));
        EXPECT_NE(kfile_strong_remove((dir / "missing").c_str()), 0);

        ktest::write_file(dir / "target/keep.txt", "k");
        // Wine follows Unix links even when removing them (Windows links are reparse points).
        if (!paths_test::under_wine() && ktest::make_symlink(dir / "target/keep.txt", dir / "filelink") &&
            ktest::make_symlink(dir / "target", dir / "dirlink")) {
            EXPECT_EQ(kfile_strong_remove((dir / "filelink").c_str()), 0);
            EXPECT_FALSE(ktest::exists(dir / "filelink"));
            EXPECT_EQ(ktest::read_file(dir / "target/keep.txt"), "k");
            // The result is not checked. The test only requires that nothing inside target is
            // removed through the link.
            kfile_strong_rmdir((dir / "dirlink").c_str());
            EXPECT_EQ(ktest::read_file(dir / "target/keep.txt"), "k");
        }
        // A folder that still holds a file is refused, and the file stays.
        EXPECT_NE(kfile_strong_rmdir((dir / "target").c_str()), 0);   // not empty
        EXPECT_TRUE(ktest::exists(dir / "target/keep.txt"));
        ktest::make_dirs(dir / "empty");
        EXPECT_EQ(kfile_strong_rmdir((dir / "empty").c_str()), 0);
        EXPECT_FALSE(ktest::exists(dir / "empty"));

        // A file and its folder: the folder goes only when nothing else is left in it.
        ktest::write_file(dir / "one/f.txt", "1");
        ktest::write_file(dir / "two/f.txt", "2");
        ktest::write_file(dir / "two/other.txt", "3");
        kfile_remove_file_plus_parent_dir((dir / "one/f.txt").c_str());
        // A backslash path works too: f.txt goes, and two stays because other.txt is left in it.
        kfile_remove_file_plus_parent_dir((dir / "two\\f.txt").c_str());
        // An empty path removes nothing else in the folder.
        kfile_remove_file_plus_parent_dir("");
        EXPECT_FALSE(ktest::exists(dir / "one"));
        EXPECT_FALSE(ktest::exists(dir / "two/f.txt"));
        EXPECT_TRUE(ktest::exists(dir / "two/other.txt"));
    });
}

TEST(FileUtils, BigEndianItems)
{
    ktest::TempDir dir("be");
    FILE *f = stream_of(dir / "in.bin", std::string("\x00\x00\x01\x02\x07\x08\x09", 7));
    ASSERT_NE(f, nullptr);
    uint32_t v[2] = {};
    // Seven bytes hold one whole 4-byte item and three bytes of a second, so the count is 1. The
    // first item is read most significant byte first: 0x00000102 = 258.
    EXPECT_EQ(kfile_be_read(v, 4, 2, f), 1);   // the second item is short
    EXPECT_EQ(v[0], 258u);
    rewind(f);
    unsigned char raw[4] = {};
    // Items of one byte are not reordered and come back as stored.
    EXPECT_EQ(kfile_be_read(raw, 1, 4, f), 4);
    EXPECT_EQ(0, memcmp(raw, "\x00\x00\x01\x02", 4));
    fclose(f);

    FILE *out = kfile_fopen_utf8((dir / "out.bin").c_str(), "wb");
    ASSERT_NE(out, nullptr);
    const uint16_t a[2] = {0x0102, 0x0304};
    const uint64_t b = 0x1122334455667788ull;
    // Each 16-bit value is written high byte first: 0x0102 becomes 01 02.
    EXPECT_EQ(kfile_be_write(a, 2, 2, out), 2);
    EXPECT_EQ(kfile_be_write(&b, 8, 1, out), 1);
    EXPECT_EQ(kfile_be_write("xy", 1, 2, out), 2);
    // A count of 0 writes nothing and returns 0. The file is 4 + 8 + 2 = 14 bytes.
    EXPECT_EQ(kfile_be_write(&b, 8, 0, out), 0);
    fclose(out);
    EXPECT_EQ(ktest::read_file(dir / "out.bin"), std::string("\x01\x02\x03\x04\x11\x22\x33\x44\x55\x66\x77\x88xy", 14));
}

TEST(FileUtils, SeekToAText)
{
    ktest::TempDir dir("seek");
    struct { const char *bytes; const char *text; int64_t at; } cases[] = {
        {"xaabcd", "abc", 2}, {"xaabcd", "abd", -1}, {"aaab", "aab", 1}, {"abc", "abc", 0},
        {"ab", "abc", -1}, {"abcabc", "", -1}, {"ababac", "abac", 2},
    };
    for (const auto &c : cases) {
        FILE *f = stream_of(dir / "s.txt", c.bytes);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(kfile_seek_to(f, c.text), c.at) << c.bytes << " / " << c.text;
        if (c.at >= 0) {
            // On success the stream is left at the start of the match, so the next byte read is
            // the first one of the text.
            EXPECT_EQ(getc(f), c.text[0]) << c.bytes;   // the stream stands at the text
        }
        fclose(f);
    }
    // The search starts where the stream stands.
    FILE *f = stream_of(dir / "s.txt", "abcabc");
    fseek(f, 1, SEEK_SET);
    // From offset 1 the first "abc" is passed. The result 3 is the position in the file, not the
    // distance from the start of the search.
    EXPECT_EQ(kfile_seek_to(f, "abc"), 3);
    fclose(f);
}

TEST(FileUtils, TextTest)
{
    ktest::TempDir dir("ascii");
    struct { std::string bytes; int64_t count; int text; } cases[] = {
        {"tab\there\r\nline\n\a\b\v\f", 100, 1}, {std::string("a\0b", 3), 100, 0}, {"a\x80", 100, 0},
        {"a\x80", 1, 1}, {"\x01", 0, 1}, {"ok\x7f", 3, 1}, {"\x06", 1, 0}, {"\x0e", 1, 0}, {"", 10, 1},
    };
    for (const auto &c : cases) {
        ktest::write_file(dir / "t", c.bytes);
        EXPECT_EQ(kfile_ascii((dir / "t").c_str(), c.count), c.text) << c.bytes << " " << c.count;
    }
    // A file that cannot be read is reported as not text.
    EXPECT_EQ(kfile_ascii((dir / "missing").c_str(), 10), 0);
}

TEST(FileUtils, ShortenLogKeepsHeaderAndLastLines)
{
    ktest::TempDir dir("shorten");
    std::string body, tail3;
    for (int i = 1; i <= 50; i++) {
        char line[64];
        // 8 characters of "line NN ", 21 x's and LF: 50 lines give 1500 bytes.
        snprintf(line, sizeof line, "line %02d xxxxxxxxxxxxxxxxxxxxx\n", i);   // 30 bytes
        body += line;
        // The last three lines, 90 bytes. Keeping 100 bytes holds those three, since four would be
        // 120.
        if (i > 47) tail3 += line;
    }
    const std::string early = "Run one\nsome\nlines\n";
    struct { const char *what; std::string log; const char *marker; double limit, keep; std::string expect; } cases[] = {
        {"marker", early + "RUN two\n" + body, "run", 100, 100, "RUN two\n[... 47 lines deleted ...]\n" + tail3},
        {"no marker", early + body, nullptr, 100, 100, "[... 50 lines deleted ...]\n" + tail3},
        {"header last", "old\nRun 3\nend\n", "Run", 5, 4, "Run 3\nend\n"},
        {"not longer", early, "Run", 10000, 10, early},
    };
    for (const auto &c : cases) {
        std::string log = dir / "app.log";
        ktest::write_file(log, c.log);
        double r = kfile_shorten_ascii(log.c_str(), c.marker, c.limit, c.keep);
        EXPECT_EQ(ktest::read_file(log), c.expect) << c.what;
        // The result is the new size when the log was shortened, and -1 when it was no longer than
        // the limit and stayed as it was.
        EXPECT_EQ(r, c.limit >= (double)c.log.size() ? -1 : (double)c.expect.size()) << c.what;
        // The copy was made beside the log and took its place: nothing else is left there.
        EXPECT_EQ(entries_of(dir.path()), std::vector<std::string>{"app.log"}) << c.what;
    }
    // A missing log gives -2.
    EXPECT_EQ(kfile_shorten_ascii((dir / "missing.log").c_str(), nullptr, 0, 0), -2);
}

TEST(FileUtils, ReadWholeTextFile)
{
    ktest::TempDir dir("readbuf");
    ktest::write_file(dir / "t\xC3\xA9xt.txt", "first\nsecond\n");
    ktest::write_file(dir / "empty.txt", "");
    char *buf = nullptr;
    // Returns 0 with a NUL-terminated buffer that the caller frees with free().
    ASSERT_EQ(kfile_read_ascii_to_buf(&buf, (dir / "t\xC3\xA9xt.txt").c_str()), 0);
    EXPECT_STREQ(buf, "first\nsecond\n");
    free(buf);
    buf = nullptr;
    // An empty file gives -5, a missing one -1, and buf stays null after both.
    EXPECT_EQ(kfile_read_ascii_to_buf(&buf, (dir / "empty.txt").c_str()), -5);
    EXPECT_EQ(kfile_read_ascii_to_buf(&buf, (dir / "missing.txt").c_str()), -1);
    EXPECT_EQ(buf, nullptr);
}
