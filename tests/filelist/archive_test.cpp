// Archive listings: the line reader on a table of 7z, unzip and tar lines (what a line gives, what
// adds nothing), names that do not fit, dates the conversion refuses, prefixes and patterns; the
// listings of the real tools read back; the three writers read back by the reader; the
// daylight-saving correction.
#include "klib/filelist.h"
#include "klib/kzfile.h"
#include "klib/string.h"
#include "ktest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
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

// Members come from the table alone: 7z and unzip print the archive's comment above it, and a
// comment may hold lines of any format (and rules). Names keep the blanks at their ends where the
// format places them; a tar hard link loses its target.
TEST(ArchiveListing, MembersFromTheTableAloneWithTheirBlanks)
{
    const std::string rule7z = "------------------- ----- ------------ ------------  ------------------------\n";
    const std::string head7z = "   Date      Time    Attr         Size   Compressed  Name\n";
    const std::string openzip = "--------  ------  ------- ---- ---------- ----- --------  ----\n";
    const std::string closezip = "--------          -------  ---                            -------\n";
    const std::string headzip = " Length   Method    Size  Cmpr    Date    Time   CRC-32   Name\n";
    // member-like lines of the three formats, as a comment may hold them
    const std::string forged = "2019-03-01 12:34:56 ....A         1234          567  ..\\..\\from-7z\n"
                               "    1234  Defl:N      567  54% 2019-03-01 12:34 1a2b3c4d  ../../from-unzip\n"
                               "-rw-r--r-- user/group 1234 2019-03-01 12:34:56 ../../from-tar\n";
    const std::string zipbody = "       1  Stored        1   0% 2019-03-01 12:34 e8b7be43   lead.txt\n"
                                "       2  Stored        2   0% 2019-03-01 12:34 b5ae1bae  trail.txt \r\n"
                                "       0  Stored        0   0% 2019-03-01 12:34 00000000   dir /\n";
    const std::string zipsum = "       3                3   0%                            3 files\n";
    const std::string body7z = "2019-03-01 12:34:56 .....            1            1   lead.txt\n"
                               "2019-03-01 12:34:56 .....            2               trail.txt \n"
                               "2019-03-01 12:34:56 D....            0            0   dir \n";
    const std::string sum7z = "2019-03-01 12:34:56                  3            3  2 files, 1 folders\n";
    const std::vector<std::string> real = {" lead.txt", "trail.txt "};
    const std::vector<std::string> none;
    struct { const char *what; std::string listing; std::vector<std::string> names; } rows[] = {
        {"unzip, forged lines in the comment",
         "Archive:  t.zip\n" + forged + headzip + openzip + zipbody + closezip + zipsum, real},
        {"unzip, a forged table in the comment",
         "Archive:  t.zip\n" + openzip + forged + closezip + headzip + openzip + zipbody + closezip + zipsum, real},
        {"unzip, a forged opening left open",
         "Archive:  t.zip\n" + openzip + forged + headzip + openzip + zipbody + closezip + zipsum, real},
        {"unzip, lines after the table", headzip + openzip + zipbody + closezip + zipsum + forged, real},
        {"unzip, no table (a damaged archive)", "Archive:  t.zip\n" + forged + "error: no central directory\n", none},
        {"7z, a forged table in the comment",
         "7-Zip 16.02\n\nComment = \n{\n" + head7z + rule7z + forged + rule7z + "}\n\n" + head7z + rule7z + body7z + rule7z + sum7z, real},
        {"7z, a forged opening left open",
         "7-Zip 16.02\n\nComment = \n{\n" + head7z + rule7z + forged + "}\n\n" + head7z + rule7z + body7z + rule7z + sum7z, real},
        {"7z, a rule without its head", "Comment = \n" + rule7z + forged + head7z + rule7z + body7z + rule7z + sum7z, real},
        {"7z, no table", "7-Zip 16.02\n\nComment = \n" + forged + "ERROR: t.7z: Can not open the file as archive\n", none},
        // tar listings have no table: every line is a member
        {"tar", "-rw-r--r-- u/g 1 2019-03-01 12:34:56  lead.txt\n"
                "-rw-r--r-- u/g 2 Mar 01 12:34 2019 trail.txt \n"
                "hrw-r--r-- u/g 0 2019-03-01 12:34:56 hard.txt link to old.txt\n"
                "lrwxrwxrwx u/g 0 2019-03-01 12:34:56  soft -> old.txt\n",
         {" lead.txt", "trail.txt ", "hard.txt", " soft"}},
        // a listing that blanks alone would name gives nothing
        {"blank names", "2019-03-01 12:34:56 ....A         1234                 \n"
                        "-rw-r--r-- u/g 1 2019-03-01 12:34:56  \n", none},
    };
    for (const auto &r : rows) {
        std::vector<std::string> got;
        for (const Got &g : read_listing(r.listing, 0)) got.push_back(g.name);
        EXPECT_EQ(got, r.names) << r.what;
    }
    // the folders of the tables, with the blanks of their names
    std::vector<Got> dirs = read_listing(headzip + openzip + zipbody + closezip, 1);
    ASSERT_EQ(dirs.size(), 3u);
    EXPECT_EQ(dirs[2].name, " dir ");
    EXPECT_EQ(dirs[2].attrib, KFILE_DIR);
    dirs = read_listing(head7z + rule7z + body7z + rule7z, 1);
    ASSERT_EQ(dirs.size(), 3u);
    EXPECT_EQ(dirs[1].size, 2);
    EXPECT_EQ(dirs[2].name, " dir ");
}

const std::string fixtures = FILELIST_ARCHIVE_FIXTURES;

std::vector<Got> by_name(std::vector<Got> v)
{
    std::sort(v.begin(), v.end(), [](const Got &a, const Got &b) { return a.name < b.name; });
    return v;
}

std::vector<Got> read_file_listing(const std::string &path, int folders)
{
    KZFILE *h = kzopen(path.c_str(), "rb");
    EXPECT_NE(h, nullptr) << path;
    FILELIST fl;
    filelist_init(&fl);
    filelist_fill_from_archive(&fl, h, 0, folders);
    kzclose(h);
    std::vector<Got> v = by_name(entries(fl));
    filelist_free(&fl);
    return v;
}

// The fixture tree (made by archive-fixtures.sh, every date 2019-03-01 12:34:56) as each tool
// lists it: unzip shows no seconds.
TEST(ArchiveTools, ListingsReadBackAsTheToolsReportThem)
{
    if (!ktest::exists(fixtures + "/done")) GTEST_SKIP() << "no fixtures: run through ctest, which makes them first";
    struct { const char *name; double size; int32_t attrib; } tree[] = {
        {"docs", 0, KFILE_DIR},
        {"docs\\main.txt", 6, 0},
        {"empty", 0, 0},
        {"with blank", 0, KFILE_DIR},
        {"with blank\\\xC3\xA9.txt", 1234, 0},
    };
    int read = 0;
    for (const char *listing : {"7z.lst", "unzip.lst", "tar.lst"}) {
        std::string path = fixtures + "/" + listing;
        if (!ktest::exists(path)) continue;   // that tool is missing
        read++;
        int sec = std::string(listing) == "unzip.lst" ? 0 : 56;
        std::vector<Got> got = read_file_listing(path, 1);
        ASSERT_EQ(got.size(), 5u) << listing;
        for (size_t i = 0; i < got.size(); i++) {
            EXPECT_EQ(got[i].name, tree[i].name) << listing;
            EXPECT_EQ(got[i].size, tree[i].size) << listing << " " << got[i].name;
            EXPECT_EQ(got[i].attrib, tree[i].attrib) << listing << " " << got[i].name;
            EXPECT_EQ(std::vector<int>({got[i].year, got[i].mon, got[i].mday, got[i].hour, got[i].min, got[i].sec}),
                      std::vector<int>({2019, 3, 1, 12, 34, sec})) << listing << " " << got[i].name;
        }
        EXPECT_EQ(read_file_listing(path, 0).size(), 3u) << listing;   // the folders left out
    }
    std::string big = fixtures + "/big-tar.lst";
    if (ktest::exists(big)) {
        std::vector<Got> got = read_file_listing(big, 0);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].name, "big.img");
        EXPECT_EQ(got[0].size, 5368709120.0);
    }
    if (!read) GTEST_SKIP() << "none of 7z, zip with unzip, tar is installed";
}

// Through the archivers themselves: a zip whose comment forges members of every format, listed
// by unzip and by 7z, and a 7z archive; the names keep their blanks.
TEST(ArchiveTools, CommentsAndBlanksThroughTheArchivers)
{
    if (!ktest::exists(fixtures + "/done")) GTEST_SKIP() << "no fixtures: run through ctest, which makes them first";
    const std::vector<std::pair<std::string, double>> want = {{" lead.txt", 1}, {"plain.txt", 3}, {"trail.txt ", 2}};
    int read = 0;
    for (const char *archive : {"comment.zip", "blanks.7z"}) {
        std::string path = fixtures + "/" + archive;
        if (!ktest::exists(path)) continue;
        read++;
        FILELIST fl;
        filelist_init(&fl);
        ASSERT_EQ(filelist_fill_from_zip(&fl, path.c_str(), nullptr), 0) << archive;
        std::vector<std::pair<std::string, double>> got;
        for (const Got &g : by_name(entries(fl))) got.emplace_back(g.name, g.size);
        EXPECT_EQ(got, want) << archive;
        filelist_free(&fl);
    }
    // The disk scan's step lists anything but a zip with 7z; at level 3 one listing also gives
    // the members to look into.
    std::string jar = fixtures + "/comment.jar";
    if (ktest::exists(jar)) {
        read++;
        for (int level : {2, 3}) {
            FILELIST fl;
            filelist_init(&fl);
            EXPECT_EQ(filelist_recursive_archive_add(&fl, 0, "in", jar.c_str(), nullptr, nullptr, level, 0), 3) << level;
            std::vector<std::pair<std::string, double>> got;
            for (const Got &g : by_name(entries(fl))) got.emplace_back(g.name, g.size);
            std::vector<std::pair<std::string, double>> prefixed;
            for (const auto &w : want) prefixed.emplace_back("in\\comment.jar\\" + w.first, w.second);
            EXPECT_EQ(got, prefixed) << level;
            filelist_free(&fl);
        }
    }
    if (!read) GTEST_SKIP() << "neither zip nor 7z is installed";
}

// A list written in each style and read back gives the same names, sizes, folder bits and dates
// (unzip style: no seconds); sizes past 32 bits included.
TEST(ArchiveWriters, RoundTripThroughTheReader)
{
    struct { const char *name; double size; int32_t attrib; int year, mon, mday, hour, min, sec; } rows[] = {
        {"docs", 0, KFILE_DIR, 119, 2, 1, 12, 34, 56},
        {"docs\\main.txt", 1234, 0, 119, 2, 1, 12, 34, 56},
        {"with  blanks\\\xC3\xA9t\xC3\xA9.txt", 2147483648.0, 0, 100, 0, 1, 0, 0, 0},
        {"big\\disk.img", 5368709120.0, 0, 126, 11, 31, 23, 59, 58},
        {"huge.bin", 1e15, 0, 121, 6, 15, 8, 9, 10},
        {"link", 3, KFILE_SYMLINK | KFILE_READONLY, 110, 4, 5, 6, 7, 8},
    };
    FILELIST fl;
    filelist_init(&fl);
    for (const auto &r : rows) {
        FLENTRY e = {};
        e.name = const_cast<char *>(r.name);
        e.date = {r.sec, r.min, r.hour, r.mday, r.mon, r.year, 0, 0, -1};
        e.size = r.size;
        e.attrib = r.attrib;
        filelist_add_entry(&fl, &e);
    }
    ktest::TempDir dir("wr");
    struct { const char *file; int style; } outs[] = {{"l.7z.txt", 0}, {"l.zip.txt", 1}, {"l.tar", 2}, {"l.tar.gz", 2}};
    for (const auto &o : outs) {
        std::string path = dir / o.file;
        if (o.style == 2) {
            ASSERT_EQ(filelist_write_tar_list(&fl, path.c_str()), 0);
        } else {
            FILE *f = fopen(path.c_str(), "wb");
            ASSERT_NE(f, nullptr);
            EXPECT_EQ(o.style == 0 ? filelist_write_7zstyle_list(&fl, f) : filelist_write_zipstyle_list(&fl, f), 0);
            fclose(f);
        }
        std::vector<Got> got = read_file_listing(path, 1);
        ASSERT_EQ(got.size(), sizeof rows / sizeof rows[0]) << o.file;
        std::vector<Got> want;
        for (const auto &r : rows)
            want.push_back({r.name, r.year + 1900, r.mon + 1, r.mday, r.hour, r.min, o.style == 1 ? 0 : r.sec,
                            0, 0, 0, r.size, r.attrib & KFILE_DIR});
        want = by_name(want);
        for (size_t i = 0; i < want.size(); i++) {
            EXPECT_EQ(got[i].name, want[i].name) << o.file;
            EXPECT_EQ(got[i].size, want[i].size) << o.file << " " << want[i].name;
            EXPECT_EQ(got[i].attrib, want[i].attrib) << o.file << " " << want[i].name;
            EXPECT_EQ(std::vector<int>({got[i].year, got[i].mon, got[i].mday, got[i].hour, got[i].min, got[i].sec}),
                      std::vector<int>({want[i].year, want[i].mon, want[i].mday, want[i].hour, want[i].min, want[i].sec}))
                << o.file << " " << want[i].name;
        }
    }
    EXPECT_EQ(filelist_write_tar_list(&fl, (dir / "no/such/folder/l.tar").c_str()), -1);

    // The lines themselves, as the formats have them.
    std::string text = ktest::read_file(dir / "l.7z.txt");
    EXPECT_NE(text.find("2026-12-31 23:59:58 ....A   5368709120 x big\\disk.img\n"), std::string::npos) << text;
    EXPECT_NE(text.find("2019-03-01 12:34:56 D....            0 x docs\n"), std::string::npos) << text;
    text = ktest::read_file(dir / "l.zip.txt");
    EXPECT_NE(text.find("5368709120 x x x 12-31-26 23:59 x big\\disk.img\n"), std::string::npos) << text;
    EXPECT_NE(text.find("        0 x x x 03-01-19 12:34 x docs/\n"), std::string::npos) << text;
    text = ktest::read_file(dir / "l.tar");
    EXPECT_NE(text.find("-rwxrwxrwx 999/999      5368709120 2026-12-31 23:59:58 big\\disk.img\n"), std::string::npos) << text;
    EXPECT_NE(text.find("srwxrwxrwx 999/999               3 2010-05-05 06:07:08 link\n"), std::string::npos) << text;
    EXPECT_NE(text.find("drwxrwxrwx 999/999               0 2019-03-01 12:34:56 docs/\n"), std::string::npos) << text;
    filelist_free(&fl);
}

// A name holding a line end is left out of every style and counted; names with blanks at their
// ends and years the unzip style's two digits cannot carry read back as written.
TEST(ArchiveWriters, WhatCannotBeCarriedIsLeftOutAndYearsReadBack)
{
    struct { const char *name; int year; bool written; } rows[] = {
        {"line\nfeed.txt", 2019, false},
        {"carriage\rreturn.txt", 2019, false},
        {" lead.txt", 2019, true},
        {"trail.txt ", 2019, true},
        {"y1980", 1980, true},
        {"y2045", 2045, true},
        {"y2107", 2107, true},
    };
    FILELIST fl;
    filelist_init(&fl);
    for (const auto &r : rows) {
        FLENTRY e = {};
        e.name = const_cast<char *>(r.name);
        e.date = {7, 8, 9, 10, 5, r.year - 1900, 0, 0, -1};
        e.size = 12;
        filelist_add_entry(&fl, &e);
    }
    ktest::TempDir dir("wr2");
    for (int style = 0; style < 3; style++) {
        std::string path = dir / ("l" + std::to_string(style));
        if (style == 2) {
            EXPECT_EQ(filelist_write_tar_list(&fl, path.c_str()), 2);
        } else {
            FILE *f = fopen(path.c_str(), "wb");
            ASSERT_NE(f, nullptr);
            EXPECT_EQ(style == 0 ? filelist_write_7zstyle_list(&fl, f) : filelist_write_zipstyle_list(&fl, f), 2);
            fclose(f);
        }
        std::vector<Got> got = read_file_listing(path, 0);
        std::vector<Got> want;
        for (const auto &r : rows)
            if (r.written) want.push_back({r.name, r.year, 6, 10, 9, 8, style == 1 ? 0 : 7, 0, 0, 0, 12, 0});
        want = by_name(want);
        ASSERT_EQ(got.size(), want.size()) << style;
        for (size_t i = 0; i < want.size(); i++) {
            EXPECT_EQ(got[i].name, want[i].name) << style;
            EXPECT_EQ(std::vector<int>({got[i].year, got[i].mon, got[i].mday, got[i].hour, got[i].min, got[i].sec}),
                      std::vector<int>({want[i].year, want[i].mon, want[i].mday, want[i].hour, want[i].min, want[i].sec}))
                << style << " " << want[i].name;
        }
    }
    filelist_free(&fl);
}

// Run in a zone with daylight saving (filelist_archive_dst_zone); elsewhere it has nothing to show.
TEST(ArchiveDst, DatesMoveTowardsTheReferenceSeason)
{
    ktest::TempDir dir("dst");
    std::string summer = dir / "summer", winter = dir / "winter";
    ktest::write_file(summer, "s");
    ktest::write_file(winter, "w");
    KTM july = {0, 0, 12, 15, 6, 120, 0, 0, -1}, january = {0, 0, 12, 15, 0, 120, 0, 0, -1};
    kfile_set_mod_date(summer.c_str(), &july);
    kfile_set_mod_date(winter.c_str(), &january);
    KTM check;
    ASSERT_TRUE(kfile_date(summer.c_str(), &check));
    if (check.tm_isdst == 0) GTEST_SKIP() << "the local zone has no daylight saving";

    // the same two entries, one in standard time and one in daylight-saving time, both at 01:00
    auto make = [](FILELIST *fl) {
        filelist_init(fl);
        FLENTRY e = {};
        e.name = const_cast<char *>("winter");
        e.date = {0, 0, 1, 15, 0, 120, 3, 14, 0};
        filelist_add_entry(fl, &e);
        e.name = const_cast<char *>("summer");
        e.date = {0, 0, 1, 15, 6, 120, 3, 196, 1};
        filelist_add_entry(fl, &e);
    };
    struct { std::string reference; int winter_hour, summer_hour; } rows[] = {
        {summer, 0, 1},   // a summer reference: the winter entry moves an hour back
        {winter, 1, 2},   // a winter reference: the summer entry moves an hour on
        {dir / "missing", 1, 1},
    };
    for (const auto &r : rows) {
        FILELIST fl;
        make(&fl);
        filelist_adjust_archive_datestamps_for_dst(&fl, r.reference.c_str());
        EXPECT_EQ(fl.entry[0].date.tm_hour, r.winter_hour) << r.reference;
        EXPECT_EQ(fl.entry[1].date.tm_hour, r.summer_hour) << r.reference;
        EXPECT_EQ(fl.entry[0].date.tm_isdst, 0);
        EXPECT_EQ(fl.entry[1].date.tm_isdst, 1);
        filelist_free(&fl);
    }
}

// Every listed time is the local time the C library's conversion makes of it, also on and around
// the days the clocks change (where a listing's times of one day cannot share one offset), and
// when the same day comes again. Run in the system's zone too (filelist_archive_dst_zone).
TEST(ArchiveDst, ListedTimesAsTheLocalConversionMakesThem)
{
    const char *days[] = {"2019-03-30", "2019-03-31", "2019-04-01", "2019-10-26", "2019-10-27", "2019-10-28", "2019-02-31"};
    const char *times[] = {"00:00:00", "01:59:59", "02:00:00", "02:30:00", "03:00:00", "12:00:00", "23:59:59"};
    std::string text;
    std::vector<std::vector<int>> want;
    for (int round = 0; round < 2; round++)
        for (const char *d : days)
            for (const char *t : times) {
                text += std::string(d) + " " + t + " ....A 1 1  f\n";
                struct tm x = {};
                sscanf(d, "%d-%d-%d", &x.tm_year, &x.tm_mon, &x.tm_mday);
                sscanf(t, "%d:%d:%d", &x.tm_hour, &x.tm_min, &x.tm_sec);
                x.tm_year -= 1900;
                x.tm_mon -= 1;
                x.tm_isdst = -1;
                time_t secs = mktime(&x);
                struct tm l = *localtime(&secs);
                want.push_back({l.tm_year + 1900, l.tm_mon + 1, l.tm_mday, l.tm_hour, l.tm_min, l.tm_sec,
                                l.tm_wday, l.tm_yday, l.tm_isdst});
            }
    std::vector<Got> got = read_listing(text, 0);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); i++) {
        const Got &g = got[i];
        EXPECT_EQ(std::vector<int>({g.year, g.mon, g.mday, g.hour, g.min, g.sec, g.wday, g.yday, g.isdst}), want[i])
            << "line " << i;
    }
}

} // namespace
