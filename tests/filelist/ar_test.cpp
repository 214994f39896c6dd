// The ar reader: archives made by ar (with and without a symbol table, long names), and crafted
// files that break each rule of the format: every walk ends at the first bad header and keeps
// what it read before.
#include "klib/filelist.h"
#include "ktest.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

namespace {

// Folder of archives made by ar (nosym.a, sym.a and the object ar/f.o), set at build time; the
// first test skips when they are absent.
const std::string fixtures = FILELIST_ARCHIVE_FIXTURES;

// One listed entry as the tests compare it; size is printed through names() as a whole number.
struct Member {
    std::string name;
    double size;
};

// One 60-byte header: the fields padded with blanks to their widths.
std::string header(const std::string &name, const std::string &size, const std::string &date = "1551443696")
{
    // resize both cuts and pads, so an over-long value is truncated to its field instead of
    // shifting the later ones; the widths add up to 16+12+6+6+8+10 plus the two closing bytes, 60.
    auto pad = [](std::string s, size_t w) { s.resize(w, ' '); return s; };
    return pad(name, 16) + pad(date, 12) + pad("0", 6) + pad("0", 6) + pad("100644", 8) + pad(size, 10) + "`\n";
}

// A member: its header, its data, the padding byte after odd data.
std::string member(const std::string &name, const std::string &data)
{
    // The size field carries the real length while one '\n' follows odd data, so the next header
    // starts on an even offset; "abc" gives 60 + 3 + 1 = 64 bytes.
    return header(name, std::to_string(data.size())) + data + (data.size() % 2 ? "\n" : "");
}

// Fills a fresh list and copies each name and size out; with keep the list passes to the caller,
// who must filelist_free it, otherwise it is freed here. *result gets the reader's return code.
std::vector<Member> read_ar(const std::string &path, int *result, FILELIST *keep = nullptr)
{
    FILELIST fl;
    filelist_init(&fl);
    *result = filelist_fill_from_ar(&fl, path.c_str());
    std::vector<Member> v;
    for (uint64_t i = 0; i < fl.n; i++) v.push_back({fl.entry[i].name, fl.entry[i].size});
    if (keep) *keep = fl;
    else filelist_free(&fl);
    return v;
}

// Each entry becomes "name(size) " with a trailing blank, so an empty list gives an empty string
// and a size of 7 prints as "7(".
std::string names(const std::vector<Member> &v)
{
    std::string s;
    for (const Member &m : v) s += m.name + "(" + std::to_string((long long)m.size) + ") ";
    return s;
}

// Both checks read archives built by the real ar, so each half skips unless its fixture was made;
// members are listed in the order they sit in the archive.
TEST(ArchiveTools, ArArchivesMadeByAr)
{
    if (!ktest::exists(fixtures + "/nosym.a")) GTEST_SKIP() << "no ar fixtures: run through ctest with ar installed";
    int r;
    FILELIST fl;
    std::vector<Member> got = read_ar(fixtures + "/nosym.a", &r, &fl);
    EXPECT_EQ(r, 0);
    // The long name comes from the archive's long-name table; the two members keep archive order.
    EXPECT_EQ(names(got), "short.o(7) averyveryverylongname.o(10) ");
    // the header's seconds as local time
    time_t t = 1551443696;
    // The expected fields come from localtime on the same seconds, so the test holds in any time
    // zone.
    struct tm local = *localtime(&t);
    for (uint64_t i = 0; i < fl.n; i++) {
        const KTM &d = fl.entry[i].date;
        EXPECT_EQ(std::vector<int>({d.tm_year, d.tm_mon, d.tm_mday, d.tm_hour, d.tm_min, d.tm_sec, d.tm_wday}),
                  std::vector<int>({local.tm_year, local.tm_mon, local.tm_mday, local.tm_hour, local.tm_min,
                                    local.tm_sec, local.tm_wday}));
        EXPECT_EQ(fl.entry[i].attrib, 0);
    }
    filelist_free(&fl);

    if (!ktest::exists(fixtures + "/sym.a")) GTEST_SKIP() << "no C compiler for the archive with a symbol table";
    got = read_ar(fixtures + "/sym.a", &r);
    EXPECT_EQ(r, 0);
    std::string object = ktest::read_file(fixtures + "/ar/f.o");
    // The symbol table gives no entry, and f.o's size is taken from the object file on disk.
    EXPECT_EQ(names(got), "f.o(" + std::to_string(object.size()) + ") averyveryverylongname.o(10) short.o(7) ");
}

TEST(ArchiveAr, CraftedFiles)
{
    const std::string magic = "!<arch>\n";
    // The table's data is 25 bytes, so offset 0 names the long member and offset 25 points just
    // past its end; being odd it also gets a padding byte.
    const std::string table = member("//", "averyveryverylongname.o/\n");
    // Every row expects result 0: a bad header stops the walk but the read still succeeds with
    // what came before.
    struct {
        const char *what;
        std::string bytes;
        const char *want;
    } rows[] = {
        {"symbol table, long names, short and long member",
         magic + member("/", "\1\2\3\4") + table + member("short.o/", "abc") + member("/0", "0123456789"),
         "short.o(3) averyveryverylongname.o(10) "},
        {"64-bit symbol table", magic + member("/SYM64/", "12345678") + member("a.o/", "a"), "a.o(1) "},
        {"no symbol table: the first member counts, its padding byte skipped",
         magic + member("odd.o/", "abc") + member("b.o/", "bb"), "odd.o(3) b.o(2) "},
        {"long-name table first", magic + table + member("/0", "x"), "averyveryverylongname.o(1) "},
        {"a name without '/' keeps its blanks", magic + member("bsd.o", "x"), "bsd.o           (1) "},
        {"upper-case signature", "!<ARCH>\n" + member("a.o/", "a"), "a.o(1) "},
        {"the last padding byte missing", magic + member("a.o/", "a") + member("b.o/", "b").substr(0, 61), "a.o(1) b.o(1) "},
        {"a second long-name table replaces the first", magic + table + member("//", "other.o/\n") + member("/0", "x"),
         "other.o(1) "},
        {"a later symbol table gives no entry", magic + member("a.o/", "a") + member("/", "1234") + member("b.o/", "b"),
         "a.o(1) b.o(1) "},
        // each of these ends the walk after a.o
        {"size with a letter", magic + member("a.o/", "a") + header("b.o/", "12a") + "123456789012", "a.o(1) "},
        {"negative size", magic + member("a.o/", "a") + header("b.o/", "-2") + "bb", "a.o(1) "},
        {"size with a sign", magic + member("a.o/", "a") + header("b.o/", "+2") + "bb", "a.o(1) "},
        {"empty size", magic + member("a.o/", "a") + header("b.o/", "") + "bb", "a.o(1) "},
        {"size beyond the end", magic + member("a.o/", "a") + header("b.o/", "3") + "bb", "a.o(1) "},
        {"size far beyond the end", magic + member("a.o/", "a") + header("b.o/", "9999999999") + "bb", "a.o(1) "},
        {"header cut short", magic + member("a.o/", "a") + header("b.o/", "2").substr(0, 59), "a.o(1) "},
        {"long name without a table", magic + member("a.o/", "a") + member("/0", "b"), "a.o(1) "},
        {"long-name offset at the table's end", magic + table + member("a.o/", "a") + member("/25", "b"), "a.o(1) "},
        {"long-name offset far outside", magic + table + member("a.o/", "a") + member("/99999999999999", "b"), "a.o(1) "},
        {"long-name offset not a number", magic + table + member("a.o/", "a") + member("/1x", "b"), "a.o(1) "},
        {"zero byte in a name", magic + member("a.o/", "a") + member(std::string("b\0c.o/", 6), "b"), "a.o(1) "},
        {"zero byte in a long name", magic + member("//", std::string("ab\0cd/\n", 7)) + member("a.o/", "a") + member("/0", "b"),
         "a.o(1) "},
        // a long name that would have to be cut gives no entry; the walk goes on
        {"long name over 255 bytes", magic + member("//", std::string(256, 'n') + "/\n") + member("/0", "b") + member("c.o/", "c"),
         "c.o(1) "},
    };
    ktest::TempDir dir("ar");
    for (const auto &row : rows) {
        // Each row overwrites the same file, so rows do not depend on one another.
        std::string path = dir / "t.a";
        ktest::write_file(path, row.bytes);
        int r;
        std::vector<Member> got = read_ar(path, &r);
        EXPECT_EQ(r, 0) << row.what;
        EXPECT_EQ(names(got), row.want) << row.what;
    }
}

// Dates that do not parse still give an entry, with the fixed fields year 70, month 0, day 1, zero
// time and isdst 0, not a local-time conversion.
TEST(ArchiveAr, DatesThatCannotBeConverted)
{
    ktest::TempDir dir("ar");
    // Empty, letters, a sign, an inner blank, and twelve digits that fill the whole date field.
    for (const char *date : {"", "abc", "-1", "12 34", "999999999999"}) {
        ktest::write_file(dir / "t.a", "!<arch>\n" + header("a.o/", "1", date) + "a\n");
        FILELIST fl;
        filelist_init(&fl);
        EXPECT_EQ(filelist_fill_from_ar(&fl, (dir / "t.a").c_str()), 0);
        // ASSERT ends this run before entry[0] is read from an empty list.
        ASSERT_EQ(fl.n, 1u) << date;
        const KTM &d = fl.entry[0].date;
        EXPECT_EQ(std::vector<int>({d.tm_year, d.tm_mon, d.tm_mday, d.tm_hour, d.tm_min, d.tm_sec, d.tm_isdst}),
                  std::vector<int>({70, 0, 1, 0, 0, 0, 0})) << date;
        filelist_free(&fl);
    }
}

// Refusals give a negative code and no entries: -1 for a file that is only the signature, a
// missing path or a folder, -3 for a wrong signature, -4 for a file that ends inside the first
// size field.
TEST(ArchiveAr, Refusals)
{
    ktest::TempDir dir("ar");
    // The folder exists so the last check reads a directory named like an archive.
    ktest::make_dirs(dir / "folder.a");
    // The size field spans header bytes 48 to 57, so a header cut to 57 bytes lacks the field's
    // last byte.
    struct { const char *what; std::string bytes; int result; } rows[] = {
        {"8 bytes", "!<arch>\n", -1},
        {"not an ar file", "!<arch>X" + member("a.o/", "a"), -3},
        {"a text file", "hello, world\n", -3},
        {"too short for the first size field", "!<arch>\n" + header("a.o/", "1").substr(0, 57), -4},
    };
    for (const auto &row : rows) {
        ktest::write_file(dir / "t.a", row.bytes);
        int r;
        EXPECT_TRUE(read_ar(dir / "t.a", &r).empty()) << row.what;
        EXPECT_EQ(r, row.result) << row.what;
    }
    int r;
    read_ar(dir / "missing.a", &r);
    EXPECT_EQ(r, -1);
    read_ar(dir / "folder.a", &r);
    EXPECT_EQ(r, -1);
}

} // namespace
