// List files: round trips (plain and gzip), the same bytes on every build, and the reader's
// checks of short and crafted files; the token reader of listing lines.
#include "klib/filelist.h"
#include "klib/kzfile.h"
#include "ktest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>
#include <zlib.h>

namespace {

// The folder holding the fixture files, supplied by the build.
const std::string data_dir = FILELIST_TEST_DATA;

// A list with names outside ASCII, dates, sizes beyond 32 bits and attribute bits, sorted by name.
void sample(FILELIST *fl)
{
    // init comes first, so sample can be handed an uninitialised FILELIST.
    filelist_init(fl);
    strcpy(fl->dir, "C:\\data\\scan");
    // Second 60, isdst values of -1, 0 and 1, a 5 GiB size and attribute combinations test that
    // every field survives a write and a read.
    struct { const char *name; int year, mon, mday, hour, min, sec, isdst; double size; int32_t attrib; } rows[] = {
        {"zeta.txt", 124, 5, 30, 23, 59, 60, 1, 12, KFILE_ARCHIVE},
        {"Alpha\\b\xC3\xA9ta.dat", 75, 0, 1, 0, 0, 0, 0, 5368709120.0, KFILE_READONLY | KFILE_HIDDEN},
        {"alpha\\sub", 136, 11, 31, 12, 30, 15, -1, 0, KFILE_DIR},
        {"mid dle.bin", 99, 1, 28, 6, 7, 8, 0, 0.5, KFILE_SYMLINK | KFILE_SYSTEM},
    };
    for (const auto &r : rows) {
        FLENTRY e = {};
        e.name = const_cast<char *>(r.name);
        e.date.tm_year = r.year; e.date.tm_mon = r.mon; e.date.tm_mday = r.mday;
        e.date.tm_hour = r.hour; e.date.tm_min = r.min; e.date.tm_sec = r.sec;
        // tm_wday and tm_yday get row-derived values only so the byte-wise date comparison covers
        // every tm field.
        e.date.tm_wday = r.mday % 7; e.date.tm_yday = r.mon * 30; e.date.tm_isdst = r.isdst;
        e.size = r.size;
        e.attrib = r.attrib;
        filelist_add_entry(fl, &e);
    }
    // After sorting, the list claims BY_NAME while the names stay in their insertion order inside
    // the block.
    filelist_sort_by_name(fl);
}

// Besides the entries, compares the counts, capacities and each name's offset in its block, so a
// read must rebuild the same layout as the list that was written.
void expect_same(const FILELIST &a, const FILELIST &b, const std::string &what)
{
    EXPECT_STREQ(a.dir, b.dir) << what;
    ASSERT_EQ(a.n, b.n) << what;
    EXPECT_EQ(a.nmax, b.nmax) << what;
    EXPECT_EQ(a.sorted, b.sorted) << what;
    EXPECT_EQ(a.bufsize, b.bufsize) << what;
    EXPECT_EQ(a.nchar, b.nchar) << what;
    EXPECT_EQ(a.ncharmax, b.ncharmax) << what;
    EXPECT_EQ((char *)b.entry, b.buf + b.ncharmax) << what;
    for (uint64_t i = 0; i < a.n; i++) {
        const FLENTRY &x = a.entry[i], &y = b.entry[i];
        EXPECT_STREQ(x.name, y.name) << what;
        EXPECT_EQ(x.name - a.buf, y.name - b.buf) << what;
        EXPECT_EQ(0, memcmp(&x.date, &y.date, sizeof x.date)) << what << " " << x.name;
        EXPECT_EQ(x.size, y.size) << what;
        EXPECT_EQ(x.attrib, y.attrib) << what;
    }
}

// The whole content through the streams (a gzip file decompressed).
std::string content(const std::string &path)
{
    // Returns an empty string when the file cannot be opened.
    KZFILE *h = kzopen(path.c_str(), "zrb");
    if (!h) return "";
    std::string s;
    char buf[65536];
    // Reads until kzread returns 0 or a negative count.
    for (int64_t got; (got = kzread(h, buf, sizeof buf)) > 0;) s.append(buf, (size_t)got);
    EXPECT_EQ(kzclose(h), 0);
    return s;
}

// Writes v least significant byte first. This is the byte order in which the readable crafted
// files below state their header fields.
void put64(std::string &b, size_t at, uint64_t v)
{
    for (int i = 0; i < 8; i++) b[at + i] = (char)(v >> (8 * i));
}

void put32(std::string &b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; i++) b[at + i] = (char)(v >> (8 * i));
}

} // namespace

TEST(ListFile, RoundTripKeepsEveryEntryAndTheSortState)
{
    ktest::TempDir dir("lstround");
    FILELIST fl;
    sample(&fl);
    struct { const char *written; const char *read; int compressed; } cases[] = {
        {"scan.lst", "scan.lst", 0},
        {"packed.lst.gz", "packed.lst.gz", 1},
        {"found.lst.gz", "found.lst", 1},   // the plain name finds the gzip partner
    };
    for (const auto &c : cases) {
        ASSERT_EQ(filelist_write_to_file(&fl, (dir / c.written).c_str()), 0) << c.written;
        // Only the compressed files start with the gzip magic bytes 1f 8b.
        EXPECT_EQ(ktest::read_file(dir / c.written).substr(0, 2) == "\x1f\x8b", c.compressed == 1) << c.written;
        FILELIST back;
        filelist_init(&back);
        ASSERT_EQ(filelist_read_from_file(&back, (dir / c.read).c_str()), 0) << c.read;
        expect_same(fl, back, c.read);
        EXPECT_EQ(back.sorted, FILELIST_BY_NAME);
        // The saved sort state lets the lookup search the loaded list by name at once.
        for (uint64_t i = 0; i < fl.n; i++) EXPECT_EQ(flentry_index(&back, &fl.entry[i]), (int32_t)i) << c.read;

        // A loaded list is an ordinary one: it grows, sorts and is released like any other.
        for (int i = 0; i < 600; i++) {
            // The entries are copies, and filelist_add_entry_ex supplies a new name for each. 604
            // entries exceed the 256 slots of the loaded block, so it has to grow.
            FLENTRY e = back.entry[i % 4];
            std::string name = "added\\" + std::to_string(i);
            filelist_add_entry_ex(&back, &e, name.c_str());
        }
        EXPECT_EQ(back.sorted, FILELIST_UNSORTED);
        filelist_sort_by_size(&back);
        EXPECT_EQ(back.n, 604u);
        // Size sorting puts the largest entry, 5 GiB, first.
        EXPECT_EQ(back.entry[0].size, 5368709120.0);
        filelist_free(&back);
    }
    // Writing leaves the list as it was.
    FILELIST again;
    // A freshly built sample equals the written one, so writing changed nothing in the list.
    sample(&again);
    expect_same(again, fl, "after writing");
    filelist_free(&again);
    filelist_free(&fl);
}

TEST(ListFile, SameBytesOnEveryBuild)
{
    // The sample's image is fixed: these figures hold for every build, and the fixture (the
    // sample written by one build, compressed by gzip) is read by every other.
    ktest::TempDir dir("lstbytes");
    FILELIST fl;
    sample(&fl);
    ASSERT_EQ(filelist_write_to_file(&fl, (dir / "s.lst").c_str()), 0);
    ASSERT_EQ(filelist_write_to_file(&fl, (dir / "s.lst.gz").c_str()), 0);
    std::string plain = ktest::read_file(dir / "s.lst");
    // The image is a 576-byte header, one 64-byte record for each of the 4 entries, then the whole
    // block of bufsize bytes, unused room included.
    EXPECT_EQ(plain.size(), 576u + 4 * 64 + fl.bufsize);
    // A fixed CRC-32 ties the image to exact bytes, not just to a readable layout.
    EXPECT_EQ(crc32(0, (const Bytef *)plain.data(), (uInt)plain.size()), 563774452u);
    EXPECT_TRUE(content(dir / "s.lst.gz") == plain);
    // The gzip fixture decompresses to exactly the bytes this build writes.
    EXPECT_TRUE(content(data_dir + "/sample.lst.gz") == plain);

    FILELIST fixture;
    filelist_init(&fixture);
    ASSERT_EQ(filelist_read_from_file(&fixture, (data_dir + "/sample.lst").c_str()), 0);
    expect_same(fl, fixture, "fixture");
    filelist_free(&fixture);
    filelist_free(&fl);
}

TEST(ListFile, EmptyListWithABlock)
{
    ktest::TempDir dir("lstempty");
    FILELIST fl, back;
    sample(&fl);
    filelist_clear(&fl);
    fl.sorted = FILELIST_BY_DATE;
    ASSERT_EQ(filelist_write_to_file(&fl, (dir / "e.lst").c_str()), 0);
    // With n at 0 there are no entry records, only the header and the block. The BY_DATE state
    // must still come back.
    EXPECT_EQ(ktest::read_file(dir / "e.lst").size(), 576u + fl.bufsize);
    filelist_init(&back);
    ASSERT_EQ(filelist_read_from_file(&back, (dir / "e.lst").c_str()), 0);
    expect_same(fl, back, "empty");
    filelist_free(&back);
    filelist_free(&fl);
}

TEST(ListFile, ShortAndCraftedFilesAreRefused)
{
    ktest::TempDir dir("lstbad");
    FILELIST fl;
    sample(&fl);
    ASSERT_EQ(filelist_write_to_file(&fl, (dir / "good.lst").c_str()), 0);
    const std::string good = ktest::read_file(dir / "good.lst");
    // e0 is where the first entry record starts. block is where the block starts after the 4
    // records.
    const size_t e0 = 576, block = 576 + 4 * 64;
    // Gives a copy of the good file with one change applied.
    auto with = [&](auto change) { std::string b = good; change(b); return b; };
    // Results follow the stage that fails: -2 for the header, -3 for the entry records, -4 for the
    // block and names. Header fields sit at 520 (n), 528 (nmax), 536 (32-bit sort state), 544
    // (bufsize), 560 (nchar) and 568 (ncharmax). Each record has its name offset at +0 and its
    // date from +8, with the hour 8 and the month 16 bytes into it.
    struct { const char *what; std::string bytes; int result; } cases[] = {
        {"empty file", "", -2},
        {"cut in header", good.substr(0, 300), -2},
        {"cut in entries", good.substr(0, e0 + 100), -3},
        {"cut in block", good.substr(0, block + 10), -4},
        {"one byte short", good.substr(0, good.size() - 1), -4},
        {"a byte too many", good + "x", -4},
        {"dir unterminated", with([](std::string &b) { memset(&b[0], 'd', 512); }), -2},
        {"n above nmax", with([](std::string &b) { put64(b, 520, 300); put64(b, 528, 299); }), -2},
        {"nchar above ncharmax", with([](std::string &b) { put64(b, 560, 40000); }), -2},
        {"slots beyond block", with([](std::string &b) { put64(b, 528, 1000); }), -2},
        {"sort state 4", with([](std::string &b) { put32(b, 536, 4); }), -2},
        {"sort state -1", with([](std::string &b) { put32(b, 536, 0xFFFFFFFFu); }), -2},
        {"block of 2 GiB", with([](std::string &b) { put64(b, 544, 0x80000000u); }), -2},
        {"block of 2^63", with([](std::string &b) { put64(b, 544, 1ull << 63); }), -2},
        {"entries misaligned", with([](std::string &b) { put64(b, 568, 32767); }), -2},
        {"claims a large block", with([](std::string &b) { put64(b, 544, 0x7FFFFF00u); }), -4},
        {"claims many entries", with([](std::string &b) { put64(b, 520, 256); }), -3},
        {"name beyond nchar", with([](std::string &b) { put64(b, e0 + 64, 10000); }), -3},
        {"month 12", with([](std::string &b) { put32(b, e0 + 8 + 16, 12); }), -3},
        {"hour -1", with([](std::string &b) { put32(b, e0 + 8 + 8, 0xFFFFFFFFu); }), -3},
        {"name unterminated", with([&](std::string &b) {
             put64(b, 560, 8);   // the name text ends inside the first name
             // All four offsets become 0, so every entry points at "zeta.txt", the first name
             // added. Its 8 characters fill the 8 counted bytes, so no terminator falls inside
             // them.
             for (int i = 0; i < 4; i++) put64(b, e0 + 64 * i, 0);
         }), -4},
    };
    for (const auto &c : cases) {
        ktest::write_file(dir / "bad.lst", c.bytes);
        FILELIST back;
        filelist_init(&back);
        EXPECT_EQ(filelist_read_from_file(&back, (dir / "bad.lst").c_str()), c.result) << c.what;
        EXPECT_EQ(back.buf, nullptr) << c.what;   // nothing to release after a failure
        EXPECT_EQ(back.n, 0u) << c.what;
    }

    // A gzip list cut anywhere is never taken as a whole list.
    ASSERT_EQ(filelist_write_to_file(&fl, (dir / "good.lst.gz").c_str()), 0);
    const std::string packed = ktest::read_file(dir / "good.lst.gz");
    // Cuts 9, 4 and 1 bytes from the end land in or just before gzip's 8-byte trailer of CRC and
    // length. Only the trailer is damaged, yet the read must still fail.
    for (size_t cut : {packed.size() / 3, packed.size() - 9, packed.size() - 4, packed.size() - 1}) {
        ktest::write_file(dir / "cut.lst.gz", packed.substr(0, cut));
        FILELIST back;
        filelist_init(&back);
        EXPECT_LT(filelist_read_from_file(&back, (dir / "cut.lst.gz").c_str()), 0) << cut;
        EXPECT_EQ(back.buf, nullptr);
    }
    FILELIST back;
    filelist_init(&back);
    // A file that does not exist gives -1.
    EXPECT_EQ(filelist_read_from_file(&back, (dir / "none.lst").c_str()), -1);
    filelist_free(&fl);
}

namespace {

// A list file made by hand: the name text as given (nchar its length), one entry per offset.
std::string crafted(const std::string &text, const std::vector<uint64_t> &offsets)
{
    // ncharmax is the next multiple of 8 above the text size, so 11 gives 16. nmax leaves one
    // spare slot, and every record takes 64 bytes.
    const uint64_t ncharmax = (text.size() + 8) & ~uint64_t(7), nmax = offsets.size() + 1;
    const uint64_t bufsize = ncharmax + 64 * nmax;
    std::string b(576, '\0');
    // Header bytes not written here stay zero, including dir and the sort state. Each record's
    // bytes after its offset also stay zero, so all date fields are 0.
    put64(b, 520, offsets.size());
    put64(b, 528, nmax);
    put64(b, 544, bufsize);
    put64(b, 560, text.size());
    put64(b, 568, ncharmax);
    for (uint64_t off : offsets) {
        std::string e(64, '\0');
        put64(e, 0, off);
        b += e;
    }
    // The block holds the text followed by zeros, up to exactly bufsize bytes.
    return b + text + std::string(bufsize - text.size(), '\0');
}

// The list holds exactly `names` in order, each inside the name text the list counts.
void expect_names(const FILELIST &fl, const std::vector<std::string> &names, const std::string &what)
{
    // Besides each name's text, checks that it lies inside nchar and is terminated there, as in
    // storage_ok.
    ASSERT_EQ(fl.n, names.size()) << what;
    for (uint64_t i = 0; i < fl.n; i++) {
        const char *p = fl.entry[i].name;
        ASSERT_TRUE(p >= fl.buf && p < fl.buf + fl.nchar) << what << " entry " << i;
        ASSERT_NE(memchr(p, 0, (size_t)(fl.buf + fl.nchar - p)), nullptr) << what << " entry " << i;
        EXPECT_EQ(p, names[i]) << what << " entry " << i;
    }
}

// kfile_wild_match returns nonzero on a match, so matching chooses whether matches are kept or
// dropped.
void keep_if(std::vector<std::string> &names, const char *pattern, bool matching)
{
    std::vector<std::string> kept;
    for (const std::string &s : names)
        if ((kfile_wild_match(pattern, s.c_str()) != 0) == matching) kept.push_back(s);
    names = kept;
}
void keep_matching(std::vector<std::string> &names, const char *pattern) { keep_if(names, pattern, true); }
void drop_matching(std::vector<std::string> &names, const char *pattern) { keep_if(names, pattern, false); }

} // namespace

// Names that overlap would make the removals that compact the name text move another entry's
// bytes (and, for a name starting inside another, reach outside the block): the reader refuses
// them. Whatever the reader decides, the calls that follow a load must keep every name intact.
TEST(ListFile, NamesMustBeTerminatedAndDisjoint)
{
    ktest::TempDir dir("lstnames");
    // Three names, "abc", "bxd" and "cy", at offsets 0, 4 and 8.
    const std::string abc("abc\0bxd\0cy\0", 11);
    // Disjoint names with terminators pass, whatever their order or the unused text between them.
    // Names that overlap or lack a terminator give -4, and offsets not inside the text give -3.
    struct { const char *what; std::string text; std::vector<uint64_t> offsets; int result; } cases[] = {
        {"packed", abc, {0, 4, 8}, 0},
        {"text order differs from entry order", abc, {8, 0, 4}, 0},
        {"unused text between and behind names", std::string("abc\0old\0bxd\0\0cy\0zz\0", 19), {0, 8, 13}, 0},
        {"empty names", std::string("\0\0a\0", 4), {0, 1, 2}, 0},
        {"last name ends at the end of the text", std::string("q\0", 2), {0}, 0},
        {"no names", std::string("left\0", 5), {}, 0},
        {"name starting inside another", abc, {0, 1, 4}, -4},
        {"name starting at another's terminator", abc, {0, 3, 8}, -4},
        {"two entries on one name", abc, {0, 4, 4}, -4},
        {"overlap found late", abc, {8, 4, 0, 9}, -4},
        {"unterminated last name", std::string("abc\0de", 6), {0, 4}, -4},
        {"no terminator at all", std::string("abcdef", 6), {0}, -4},
        {"offset at the end of the text", abc, {0, 11}, -3},
        {"offset past the block", abc, {0, 1u << 20}, -3},
        {"offset of 2^64 - 1", abc, {0, ~uint64_t(0)}, -3},
    };
    // Including "*" keeps every name, so only the "b*" exclusion removes anything.
    const char *const include[] = {"*", ""}, *const exclude[] = {"b*", ""};
    for (const auto &c : cases) {
        ktest::write_file(dir / "c.lst", crafted(c.text, c.offsets));
        FILELIST fl, out, none;
        filelist_init(&fl);
        filelist_init(&out);
        filelist_init(&none);
        ASSERT_EQ(filelist_read_from_file(&fl, (dir / "c.lst").c_str()), c.result) << c.what;
        std::vector<std::string> names;
        // After a successful read, each expected name is the text found at its offset.
        if (c.result == 0)
            for (uint64_t off : c.offsets) names.push_back(c.text.c_str() + off);
        else
            EXPECT_EQ(fl.buf, nullptr) << c.what;
        expect_names(fl, names, c.what);

        // The calls that come after a load, each checked against what the list must then hold.
        filelist_diff(&out, &fl, &none);
        expect_names(out, names, std::string(c.what) + ": difference");
        filelist_combine(&out, &none, &fl, 1);
        expect_names(out, names, std::string(c.what) + ": union");
        // Returns how many entries are left. In the packed case "bxd" goes and 2 remain.
        int64_t left = filelist_remove(&fl, "*x*");
        EXPECT_EQ(left, (int64_t)fl.n) << c.what;
        drop_matching(names, "*x*");
        expect_names(fl, names, std::string(c.what) + ": remove");
        filelist_filter(&fl, include, exclude);
        keep_matching(names, "*");
        drop_matching(names, "b*");
        expect_names(fl, names, std::string(c.what) + ": filter");
        filelist_sort_by_name(&fl);
        // Sorting with the library's own name comparison gives the order filelist_sort_by_name
        // must produce.
        std::sort(names.begin(), names.end(),
                  [](const std::string &x, const std::string &y) { return kfile_filename_compare(x.c_str(), y.c_str()) < 0; });
        expect_names(fl, names, std::string(c.what) + ": sort");
        while (fl.n) {
            // Deleting from the middle each time exercises removals that move later names down as
            // well as removals at the end.
            filelist_delete_entry(&fl, (int64_t)fl.n / 2);
            names.erase(names.begin() + (ptrdiff_t)names.size() / 2);
            expect_names(fl, names, std::string(c.what) + ": delete");
        }
        filelist_free(&fl);
        filelist_free(&out);
    }
}

TEST(ListFile, AFailedOpenWritesNothingElsewhere)
{
    ktest::TempDir dir("lstwrite");
    FILELIST fl;
    sample(&fl);
    // A folder at the target path makes opening it as a file fail.
    ktest::make_dirs(dir / "taken.lst");
    ktest::make_dirs(dir / "taken2.lst.gz");
    EXPECT_EQ(filelist_write_to_file(&fl, (dir / "taken.lst").c_str()), -1);
    EXPECT_EQ(filelist_write_to_file(&fl, (dir / "taken2.lst.gz").c_str()), -1);
    // Neither failed write may fall back to creating a file under the partner name, with or
    // without .gz.
    EXPECT_FALSE(ktest::exists(dir / "taken.lst.gz"));
    EXPECT_FALSE(ktest::exists(dir / "taken2.lst"));
    filelist_free(&fl);
}

TEST(NextToken, SplitsAtBlanks)
{
    // A found token returns -1 and leaves pos past the token and any blanks after it. For example,
    // "  ab\tcd  " yields "ab" with pos 5, just after the tab. The end of the line, or a start
    // outside it, returns 0 and leaves token untouched.
    struct { const char *line; int32_t start; std::vector<std::string> tokens; std::vector<int32_t> positions; } cases[] = {
        {"  ab\tcd  ", 0, {"ab", "cd"}, {5, 9}},
        {"one", 0, {"one"}, {3}},
        {"", 0, {}, {}},
        {" \t ", 0, {}, {}},
        {"x  y", 1, {"y"}, {4}},
        {"abc", 3, {}, {}},
        {"abc", 4, {}, {}},     // beyond the line
        {"abc", -2, {}, {}},    // before it
    };
    for (const auto &c : cases) {
        char token[64] = "untouched";
        int32_t pos = c.start;
        for (size_t i = 0; i < c.tokens.size(); i++) {
            ASSERT_EQ(nexttoken(token, c.line, &pos), -1) << c.line;
            EXPECT_EQ(token, c.tokens[i]) << c.line;
            EXPECT_EQ(pos, c.positions[i]) << c.line;
        }
        strcpy(token, "untouched");
        EXPECT_EQ(nexttoken(token, c.line, &pos), 0) << c.line;
        EXPECT_STREQ(token, "untouched") << c.line;
    }
    // After a token the rest of the line, without its leading blanks, is what follows.
    const char *line = "-rw-r--r--  12 name with  blanks";
    char token[64];
    int32_t pos = 0;
    // The first call skips "-rw-r--r--" and the second "12", so pos lands on the start of the
    // name.
    nexttoken(token, line, &pos);
    nexttoken(token, line, &pos);
    EXPECT_STREQ(line + pos, "name with  blanks");
}
