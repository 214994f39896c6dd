// Archive listings: the line reader on a table of 7z, unzip and tar lines (what a line gives, what
// adds nothing), names that do not fit, dates the conversion refuses, prefixes and patterns.
#include "klib/filelist.h"
#include "klib/kzfile.h"
#include "klib/string.h"
#include "ktest.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

struct Got {
    std::string name;
    int year, mon, mday, hour, min, sec, wday, yday, isdst;
    double size;
    int32_t attrib;
};

std::vector<Got> entries(const FILELIST &fl)
{
    std::vector<Got> v;
    for (uint64_t i = 0; i < fl.n; i++) {
        const FLENTRY &e = fl.entry[i];
        v.push_back({e.name, e.date.tm_year + 1900, e.date.tm_mon + 1, e.date.tm_mday, e.date.tm_hour,
                     e.date.tm_min, e.date.tm_sec, e.date.tm_wday, e.date.tm_yday, e.date.tm_isdst,
                     e.size, e.attrib});
    }
    return v;
}

// The listing text read through a file, as the archivers' listings are.
std::vector<Got> read_listing(const std::string &text, int folders, const char *prefix = nullptr,
                              const char *const *include = nullptr, const char *const *exclude = nullptr,
                              int64_t *count = nullptr)
{
    ktest::TempDir dir("lst");
    std::string path = dir / "listing.txt";
    ktest::write_file(path, text);
    KZFILE *h = kzopen(path.c_str(), "rb");
    EXPECT_NE(h, nullptr);
    FILELIST fl;
    filelist_init(&fl);
    int64_t c = filelist_fill_from_archive_ex(&fl, h, 0, folders, prefix, include, exclude);
    kzclose(h);
    if (count) *count = c;
    EXPECT_EQ((uint64_t)c, fl.n);
    std::vector<Got> v = entries(fl);
    filelist_free(&fl);
    return v;
}

const char *const none = "";

TEST(ArchiveListing, LinesOfEachFormat)
{
    const std::string noncompressed = "2019-03-01 12:34:56 ....A         1234               docs\\main.txt";
    ASSERT_EQ(noncompressed.find("docs"), 53u);
    struct {
        std::string line;
        int folders;
        const char *name;   // null: the line adds nothing
        double size;
        int year, mon, mday, hour, min, sec;
        int32_t attrib;
    } rows[] = {
        // 7z lines, with and without the compressed-size column
        {"2019-03-01 12:34:56 ....A 1234 567  docs\\main.txt", 0, "docs\\main.txt", 1234, 2019, 3, 1, 12, 34, 56, 0},
        {noncompressed, 0, "docs\\main.txt", 1234, 2019, 3, 1, 12, 34, 56, 0},
        {"2019-03-01 12:34:56 ....A 1234 567  with  two blanks.txt", 0, "with  two blanks.txt", 1234, 2019, 3, 1, 12, 34, 56, 0},
        {"2019-03-01 12:34:56 D....            0            0  docs", 0, nullptr, 0, 0, 0, 0, 0, 0, 0, 0},
        {"2019-03-01 12:34:56 D....            0            0  docs", 1, "docs", 0, 2019, 3, 1, 12, 34, 56, KFILE_DIR},
        {"2026-02-03 04:05:06 ....A 5368709120 5368709 big/disk.img", 0, "big\\disk.img", 5368709120.0, 2026, 2, 3, 4, 5, 6, 0},
        // the 7z summary line (total size where the attributes stand) and other non-members
        {"2019-03-01 12:34:56               1240           27  3 files, 2 folders", 1, nullptr, 0, 0, 0, 0, 0, 0, 0, 0},
        {"2019-03-01 12:34:56 1240 27  3 files", 1, nullptr, 0, 0, 0, 0, 0, 0, 0, 0},
        {"2019-03-01 12:34:56 ..H.AX 12 12  six.txt", 1, nullptr, 0, 0, 0, 0, 0, 0, 0, 0},
        {"------------------- ----- ------------ ------------  ------------------------", 1, nullptr, 0, 0, 0, 0, 0, 0, 0, 0},
        {"   Date      Time    Attr         Size   Compressed  Name", 1, nullptr, 0, 0, 0, 0, 0, 0, 0, 0},
        {"Physical Size = 252", 1, nullptr, 0, 0, 0, 0, 0, 0, 0, 0},
        {"2019-03-01 12:34:56 ....A 1234 567", 1, nullptr, 0, 0, 0, 0, 0, 0, 0, 0},
        // unzip -v lines
        {"  1234  Defl:N  567 54% 2019-03-01 12:34 1a2b3c4d  docs/readme.txt", 0, "docs\\readme.txt", 1234, 2019, 3, 1, 12, 34, 0, 0},
        {"  0  Stored  0 0% 2019-03-01 12:34 00000000  docs/", 0, nullptr, 0, 0, 0, 0, 0, 0, 0, 0},
        {"  0  Stored  0 0% 2019-03-01 12:34 00000000  docs/", 1, "docs", 0, 2019, 3, 1, 12, 34, 0, KFILE_DIR},
        {"5368709120  Defl:N  5210000 99% 2019-03-01 12:34 1a2b3c4d  big", 0, "big", 5368709120.0, 2019, 3, 1, 12, 34, 0, 0},
        {"    1240               18  99%                            5 files", 1, nullptr, 0, 0, 0, 0, 0, 0, 0, 0},
        {" Length   Method    Size  Cmpr    Date    Time   CRC-32   Name", 1, nullptr, 0, 0, 0, 0, 0, 0, 0, 0},
        {"  0  Stored  0 0% 2019-03-01 12:34 00000000  /", 1, nullptr, 0, 0, 0, 0, 0, 0, 0, 0},
        // tar lines: escapes, the library's own owner, form A dates, links, read-only
        {"-rw-r--r-- user/group 1234 2019-03-01 12:34:56 a\\040b.txt", 0, "a b.txt", 1234, 2019, 3, 1, 12, 34, 56, 0},
        {"-rw-r--r-- 999/999 1234 2019-03-01 12:34:56 a\\040b.txt", 0, "a\\040b.txt", 1234, 2019, 3, 1, 12, 34, 56, 0},
        {"-r--r--r-- user/group 5 Mar 01 12:34 2019 ro.txt", 0, "ro.txt", 5, 2019, 3, 1, 12, 34, 0, KFILE_READONLY},
        {"-r--r--r-- user/group 5 DEC 31 23:59 1999 z.txt", 0, "z.txt", 5, 1999, 12, 31, 23, 59, 0, KFILE_READONLY},
        {"lrwxrwxrwx user/group 0 2019-03-01 12:34:56 lnk -> target", 0, "lnk", 0, 2019, 3, 1, 12, 34, 56, KFILE_SYMLINK},
        {"-rw-r--r-- user/group 0 2019-03-01 12:34:56 not -> a link", 0, "not -> a link", 0, 2019, 3, 1, 12, 34, 56, 0},
        {"drwxr-xr-x user/group 0 2019-03-01 12:34:56 docs/", 1, "docs", 0, 2019, 3, 1, 12, 34, 56, KFILE_DIR},
        {"drwxr-xr-x user/group 0 2019-03-01 12:34:56 docs/", 0, nullptr, 0, 0, 0, 0, 0, 0, 0, 0},
        {"-rw-r--r-- user/group 5368709120 2019-03-01 12:34:56 ./big", 0, ".\\big", 5368709120.0, 2019, 3, 1, 12, 34, 56, 0},
        {"-rw-r--r-- user/group 1234 2019-03-01 12:34 no-seconds.txt", 0, nullptr, 0, 0, 0, 0, 0, 0, 0, 0},
        {"-rw-r--r-- user/group 1,3 2019-03-01 12:34:56 device", 0, nullptr, 0, 0, 0, 0, 0, 0, 0, 0},
        // escapes: octal, control letters, any other character, a final backslash; a produced
        // backslash is not read again; a zero byte would cut the name
        {"-rw-r--r-- u/g 1 2019-03-01 12:34:56 x\\303\\251\\\\y\\ z\\t\\Q\\", 0, "x\xC3\xA9\\y z\tQ", 1, 2019, 3, 1, 12, 34, 56, 0},
        {"-rw-r--r-- u/g 1 2019-03-01 12:34:56 a\\134040", 0, "a\\040", 1, 2019, 3, 1, 12, 34, 56, 0},
        {"-rw-r--r-- u/g 1 2019-03-01 12:34:56 a\\000b", 0, nullptr, 0, 0, 0, 0, 0, 0, 0, 0},
        // a year before 1970 keeps its month, day and time in 1970
        {"1965-07-04 10:20:30 ....A 1 1  old.txt", 0, "old.txt", 1, 1970, 7, 4, 10, 20, 30, 0},
    };
    for (const auto &r : rows) {
        std::vector<Got> got = read_listing(r.line + "\n", r.folders);
        if (!r.name) {
            EXPECT_TRUE(got.empty()) << r.line << " gave " << got[0].name;
            continue;
        }
        ASSERT_EQ(got.size(), 1u) << r.line;
        const Got &g = got[0];
        EXPECT_EQ(g.name, r.name) << r.line;
        EXPECT_EQ(g.size, r.size) << r.line;
        EXPECT_EQ(g.attrib, r.attrib) << r.line;
        EXPECT_EQ(std::vector<int>({g.year, g.mon, g.mday, g.hour, g.min, g.sec}),
                  std::vector<int>({r.year, r.mon, r.mday, r.hour, r.min, r.sec})) << r.line;
    }
}

// The date is normalised in the local zone: weekday and day of year are those of the date.
TEST(ArchiveListing, DatesNormalisedOrKeptWhenRefused)
{
    std::vector<Got> got = read_listing("2019-03-01 12:34:56 ....A 1 1  a\n"
                                        "-rw-r--r-- u/g 1 2019-02-29 25:00:00 b\n"
                                        "-rw-r--r-- u/g 1 3500-06-15 10:00:00 far\n"
                                        "-rw-r--r-- u/g 1 Jun 15 10:00 99999999999 huge\n", 0);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].wday, 5);   // a Friday
    EXPECT_EQ(got[0].yday, 59);
    // 29 February 2019 25:00 is 2 March 01:00
    EXPECT_EQ(std::vector<int>({got[1].mon, got[1].mday, got[1].hour, got[1].wday}), std::vector<int>({3, 2, 1, 6}));
    // beyond what the conversion takes: fields as read, weekday, day of year and flag 0
    EXPECT_EQ(std::vector<int>({got[2].year, got[2].mon, got[2].mday, got[2].hour}), std::vector<int>({3500, 6, 15, 10}));
    EXPECT_EQ(std::vector<int>({got[2].wday, got[2].yday, got[2].isdst}), std::vector<int>({0, 0, 0}));
    EXPECT_EQ(got[3].year, INT32_MAX);   // the year saturates, never overflows
    EXPECT_EQ(std::vector<int>({got[3].wday, got[3].yday, got[3].isdst}), std::vector<int>({0, 0, 0}));
}

TEST(ArchiveListing, PrefixPatternsAndNamesThatDoNotFit)
{
    const char *const exclude[] = {"*.tmp", none};
    std::vector<Got> got = read_listing("2019-03-01 12:34:56 ....A 1 1  x/y.tmp\n"
                                        "2019-03-01 12:34:56 ....A 1 1  x/y.txt\n", 0,
                                        "sub\\pack.zip", nullptr, exclude);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].name, "sub\\pack.zip\\x\\y.txt");

    const char *const include[] = {"*\\x\\*", none};
    got = read_listing("2019-03-01 12:34:56 ....A 1 1  x/y.tmp\n"
                       "2019-03-01 12:34:56 ....A 1 1  z/y.txt\n", 0, "sub/pack.zip", include);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].name, "sub\\pack.zip\\x\\y.tmp");

    // 511 bytes fit, 512 do not; with a prefix the whole name counts; a line longer than the
    // reader's buffer is passed over whole, and the next line is read as usual
    const std::string head = "2019-03-01 12:34:56 ....A 1 1  ";
    std::string fits(511, 'n'), over(512, 'n'), huge(5000, 'h');
    got = read_listing(head + fits + "\n" + head + over + "\n" + head + huge + "\n" + head + "after\n", 0);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].name, fits);
    EXPECT_EQ(got[1].name, "after");
    got = read_listing(head + std::string(501, 'n') + "\n" + head + "ok\n", 0, "0123456789");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].name, "0123456789\\ok");
    got = read_listing(head + "ok\n", 0, std::string(511, 'p').c_str());
    EXPECT_TRUE(got.empty());

    // a listing without line ends at all, and one with carriage returns
    got = read_listing(head + "last", 0);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].name, "last");
    got = read_listing(head + "a\r\n" + head + "b\r\n", 0);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].name, "b");
}

TEST(ArchiveListing, AppendKeepsWhatTheListHad)
{
    ktest::TempDir dir("lst");
    ktest::write_file(dir / "l.txt", "2019-03-01 12:34:56 ....A 1 1  a\n");
    FILELIST fl;
    filelist_init(&fl);
    const struct { int append; uint64_t n; } steps[] = {{0, 1}, {1, 2}, {1, 3}, {0, 1}};
    for (const auto &s : steps) {
        KZFILE *h = kzopen((dir / "l.txt").c_str(), "rb");
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(filelist_fill_from_archive(&fl, h, s.append, 0), 1);
        kzclose(h);
        EXPECT_EQ(fl.n, s.n);
    }
    filelist_free(&fl);
}

} // namespace
