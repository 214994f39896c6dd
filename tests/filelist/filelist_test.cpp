/*
 * Tests the in-memory file list, which keeps one block with the name text at its front and the
 * entry array right behind it, through growth, deletion, sorting, pattern tests and disk scans.
 * Entries go in through filelist_add_entry, which copies each name into the block, so the helpers
 * can pass names owned by short-lived strings. check_invariants states the layout rules, and each
 * storage test re-checks them after the operation under test. The scan tests build real trees in
 * temporary folders, including a symbolic link to a folder outside the scanned root, and compare
 * the resulting names, sizes, dates and order.
 */
#include "klib/filelist.h"
#include "klib/kfile.h"
#include "filelist/filelist_internal.h"

#include "ktest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

// Builds a stack entry whose name points at the caller's text. tm_mday counts from 1 in struct tm,
// so 1 gives a valid day, and the year counts from 1900, so the default of 100 is 2000.
FLENTRY entry(const char *name, double size = 0, int year = 100)
{
    FLENTRY e = {};
    // The name is only borrowed until the add has copied it into the list's block.
    e.name = const_cast<char *>(name);
    e.size = size;
    e.date.tm_year = year;
    e.date.tm_mday = 1;
    return e;
}

std::vector<std::string> names(const FILELIST &fl)
{
    std::vector<std::string> v;
    for (uint64_t i = 0; i < fl.n; i++) v.push_back(fl.entry[i].name);
    return v;
}

std::set<std::string> name_set(const FILELIST &fl)
{
    auto v = names(fl);
    return std::set<std::string>(v.begin(), v.end());
}

// Returns -1 when the name is absent, so callers can test the index with >= 0.
long index_of(const FILELIST &fl, const std::string &name)
{
    auto v = names(fl);
    auto it = std::find(v.begin(), v.end(), name);
    return it == v.end() ? -1 : (long)(it - v.begin());
}

/* The storage invariants every operation must keep. */
void check_invariants(const FILELIST &fl)
{
    // The entry array starts exactly ncharmax bytes into the block, right after the name room.
    ASSERT_EQ((char *)fl.entry, fl.buf + fl.ncharmax);
    ASSERT_LE(fl.n, fl.nmax);
    ASSERT_LE(fl.nchar, fl.ncharmax);
    // The name room plus every entry slot must fit inside the allocated block.
    ASSERT_LE(fl.ncharmax + fl.nmax * sizeof(FLENTRY), fl.bufsize);
    for (uint64_t i = 0; i < fl.n; i++) {
        ASSERT_GE(fl.entry[i].name, fl.buf);
        // Each name pointer must lie within the name text in use, not merely within the name room.
        ASSERT_LT(fl.entry[i].name, fl.buf + fl.nchar);
    }
}

// Gives the digits of i padded with 'x' to exactly len characters, so (20, 3) gives "3" followed
// by 19 'x'. len must be at least the number of digits.
std::string name_of_length(size_t len, int i)
{
    std::string s = std::to_string(i);
    return s + std::string(len - s.size(), 'x');
}

} // namespace

TEST(FilelistStorage, FirstBlockAndGrowthFigures)
{
    FILELIST fl;
    filelist_init(&fl);
    // A fresh list has no block, and freeing it before any add leaves it that way.
    EXPECT_EQ(fl.buf, nullptr);
    filelist_free(&fl);  /* nothing to release */
    EXPECT_EQ(fl.buf, nullptr);

    std::vector<std::string> v;
    // 257 names, one more than the 256 slots of the first block, so only the last add forces
    // growth.
    for (int i = 0; i < 257; i++) v.push_back(name_of_length(20, i));
    for (int i = 0; i < 256; i++) {
        FLENTRY e = entry(v[i].c_str(), i);
        filelist_add_entry(&fl, &e);
        if (i == 0) {
            // The first add allocates the block: 32768 bytes of name room plus 256 entry slots.
            EXPECT_EQ(fl.bufsize, 49152u);
            EXPECT_EQ(fl.nmax, 256u);
            EXPECT_EQ(fl.ncharmax, 32768u);
        }
    }
    EXPECT_EQ(fl.bufsize, 49152u);
    // The sort state is set by hand so the check after the next add shows that adding marks the
    // list unsorted.
    fl.sorted = FILELIST_BY_NAME;
    FLENTRY e = entry(v[256].c_str(), 256);
    filelist_add_entry(&fl, &e);
    // Growth doubles the block. Its new split gives more slots and less name room, since 257 names
    // of 21 bytes each, terminator included, use only 5397 bytes of text.
    EXPECT_EQ(fl.bufsize, 98304u);
    EXPECT_EQ(fl.nmax, 1116u);
    EXPECT_EQ(fl.ncharmax, 26784u);
    EXPECT_EQ(fl.sorted, FILELIST_UNSORTED);
    check_invariants(fl);
    ASSERT_EQ(fl.n, 257u);
    for (int i = 0; i < 257; i++) {
        EXPECT_EQ(v[i], fl.entry[i].name);
        EXPECT_EQ(fl.entry[i].size, i);
    }
    // The sizes 0 to 256 sum to 256 * 257 / 2 = 32896.
    EXPECT_EQ(filelist_total_bytes(&fl), 256.0 * 257 / 2);

    // Clearing drops the entries but keeps the block. Only filelist_free releases it and zeroes
    // the counts.
    filelist_clear(&fl);
    EXPECT_EQ(fl.n, 0u);
    EXPECT_EQ(fl.bufsize, 98304u);
    filelist_free(&fl);
    EXPECT_EQ(fl.buf, nullptr);
    EXPECT_EQ(fl.bufsize, 0u);
    EXPECT_EQ(fl.n, 0u);
}

/* Long names, names re-added from the list's own block while it moves, and name room left behind
 * by the entry-only removals: the block must always end up holding everything. */
TEST(FilelistStorage, GrowthKeepsEveryNameWhateverTheirLengths)
{
    FILELIST fl;
    filelist_init(&fl);
    std::vector<std::string> expect;
    for (int i = 0; i < 3000; i++) {
        // Name lengths run from 4 to 503 characters. For example, i = 1 gives 4 + 419 = 423,
        // because 7919 mod 500 is 419. The spread makes some adds run out of name room before they
        // run out of slots.
        std::string s = name_of_length(4 + (size_t)(i * 7919) % 500, i);
        FLENTRY e = entry(s.c_str(), i);
        filelist_add_entry(&fl, &e);
        expect.push_back(s);
        if (i % 5 == 4) {
            /* Re-add an earlier entry straight out of the list: entry and name live in the block. */
            filelist_add_entry(&fl, &fl.entry[i / 2]);
            // The expected list mirrors each re-added entry under the same name.
            expect.push_back(expect[i / 2]);
        }
        // ASSERT_NO_FATAL_FAILURE stops the test here, because a failed ASSERT inside the helper
        // only returns from the helper.
        ASSERT_NO_FATAL_FAILURE(check_invariants(fl));
    }
    EXPECT_EQ(names(fl), expect);

    /* Drop most entries without compacting names (as the fast removals do): a few short entries
     * then average long names, and the next growth must still find room for all the old text. */
    FILELIST few;
    filelist_init(&few);
    std::string longname(480, 'L');
    for (int i = 0; i < 255; i++) {
        FLENTRY e = entry(longname.c_str());
        filelist_add_entry(&few, &e);
    }
    // Cutting n to 1 leaves nchar counting all 255 names of 481 bytes, 122655 bytes of text. Later
    // growth has to carry that text, because the kept first name still points into it.
    few.n = 1;
    for (int i = 0; i < 40; i++) {
        std::string s = name_of_length(300, i);
        FLENTRY e = entry(s.c_str());
        filelist_add_entry(&few, &e);
        ASSERT_NO_FATAL_FAILURE(check_invariants(few));
        EXPECT_EQ(s, few.entry[few.n - 1].name);
    }
    // The one kept entry's long name must survive every growth that followed.
    EXPECT_EQ(longname, few.entry[0].name);
    filelist_free(&few);
    filelist_free(&fl);
}

TEST(FilelistStorage, DeleteMovesNamesAndPointers)
{
    FILELIST fl;
    filelist_init(&fl);
    const char *v[] = {"first", "second", "third", "fourth"};
    for (const char *s : v) {
        FLENTRY e = entry(s);
        filelist_add_entry(&fl, &e);
    }
    fl.sorted = FILELIST_BY_SIZE;
    uint64_t nchar = fl.nchar;
    // An index of -1 and the index n are both out of range, so the list and its name text stay
    // unchanged.
    filelist_delete_entry(&fl, -1);
    filelist_delete_entry(&fl, 4);
    EXPECT_EQ(fl.n, 4u);
    EXPECT_EQ(fl.nchar, nchar);

    filelist_delete_entry(&fl, 0);  /* the name stored first: all others move down */
    EXPECT_EQ(names(fl), (std::vector<std::string>{"second", "third", "fourth"}));
    // "first" took 6 bytes with its terminator, so nchar drops from 26 to 20 and the other names
    // shift to the front of the block.
    EXPECT_EQ(fl.nchar, nchar - 6);
    EXPECT_EQ(fl.entry[0].name, fl.buf);
    // Deleting keeps the sort state, because the remaining entries keep their relative order.
    EXPECT_EQ(fl.sorted, FILELIST_BY_SIZE);
    check_invariants(fl);

    filelist_delete_entry(&fl, 2);  /* the last name: nothing moves, its room is returned */
    EXPECT_EQ(names(fl), (std::vector<std::string>{"second", "third"}));
    // Removing "fourth" (7 bytes) from 20 leaves 13, just the text of "second" and "third".
    EXPECT_EQ(fl.nchar, 13u);
    FLENTRY e = entry("fifth");
    filelist_add_entry(&fl, &e);
    EXPECT_EQ(names(fl), (std::vector<std::string>{"second", "third", "fifth"}));

    while (fl.n) filelist_delete_entry(&fl, 0);
    // Deleting every entry from the front returns all of the name text.
    EXPECT_EQ(fl.nchar, 0u);
    filelist_free(&fl);
}

TEST(FilelistSort, TieOrderAndSortState)
{
    // Empty sizes or years fall back to entry's defaults of size 0 and year 100.
    struct Case {
        const char *what;
        std::vector<const char *> in;
        std::vector<double> sizes;
        std::vector<int> years;
        void (*sort)(FILELIST *);
        std::vector<std::string> out;
        int state;
    } cases[] = {
        {"name", {"b", "A", "a"}, {}, {}, filelist_sort_by_name, {"A", "a", "b"}, FILELIST_BY_NAME},
        {"name 4", {"a", "B", "b", "A"}, {}, {}, filelist_sort_by_name, {"a", "A", "b", "B"}, FILELIST_BY_NAME},
        {"size", {"five", "nine", "one"}, {5, 9, 1}, {}, filelist_sort_by_size, {"nine", "five", "one"}, FILELIST_BY_SIZE},
        {"basename", {"x\\b", "a"}, {}, {}, filelist_sort_by_basename, {"a", "x\\b"}, FILELIST_UNSORTED},
        {"basename tie", {"z\\f", "a\\f", "b\\e"}, {}, {}, filelist_sort_by_basename, {"b\\e", "a\\f", "z\\f"}, FILELIST_UNSORTED},
        {"date", {"new", "old", "mid"}, {}, {120, 90, 100}, filelist_sort_by_date, {"old", "mid", "new"}, FILELIST_BY_DATE},
        {"one entry", {"only"}, {}, {}, filelist_sort_by_name, {"only"}, FILELIST_UNSORTED},
        {"empty", {}, {}, {}, filelist_sort_by_size, {}, FILELIST_UNSORTED},
    };
    // Name sorting ignores case, and the table pins the exact order in which keys that differ only
    // in case come out, which is not always input order. Size sorts largest first and date oldest
    // first. Basename sorting leaves the state UNSORTED. Lists with fewer than two entries also
    // keep UNSORTED.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FILELIST fl;
        filelist_init(&fl);
        for (size_t i = 0; i < c.in.size(); i++) {
            FLENTRY e = entry(c.in[i], c.sizes.empty() ? 0 : c.sizes[i], c.years.empty() ? 100 : c.years[i]);
            filelist_add_entry(&fl, &e);
        }
        c.sort(&fl);
        EXPECT_EQ(names(fl), c.out);
        EXPECT_EQ(fl.sorted, c.state);
        filelist_free(&fl);
    }
}

/* The heap sort against a plain sort on many random keys: the order of unequal keys is right. */
TEST(FilelistSort, AgreesWithPlainSortOnDistinctKeys)
{
    FILELIST fl;
    filelist_init(&fl);
    std::vector<double> sizes;
    unsigned x = 12345;
    for (int i = 0; i < 1000; i++) {
        // Linear congruential steps in unsigned arithmetic wrap mod 2^32. Shifting right by 8
        // leaves 24-bit values, which a double holds exactly.
        x = x * 1103515245 + 12345;
        double s = (double)(x >> 8);
        FLENTRY e = entry("n", s);
        filelist_add_entry(&fl, &e);
        sizes.push_back(s);
    }
    filelist_sort_by_size(&fl);
    // Largest first, the order filelist_sort_by_size gives. Two equal sizes compare equal, so a
    // repeated key cannot fail the check.
    std::sort(sizes.begin(), sizes.end(), [](double a, double b) { return a > b; });
    for (size_t i = 0; i < sizes.size(); i++) ASSERT_EQ(fl.entry[i].size, sizes[i]) << i;
    filelist_free(&fl);
}

TEST(FilelistPatterns, PatternTestAndDescentExclusion)
{
    const char *inc_txt[] = {"*.txt", ""};
    const char *exc_tmp[] = {"*.tmp", ""};
    const char *empty[] = {""};
    // want is -1 for a name that is used and 0 for one that is skipped. A null or empty pattern
    // list lets every name through.
    struct { const char *name; const char *const *inc; const char *const *exc; int want; } use[] = {
        {"a.txt", nullptr, nullptr, -1},
        {"a.txt", empty, empty, -1},
        {"sub\\deep\\a.txt", inc_txt, nullptr, -1},  /* '*' spans folders */
        {"a.dat", inc_txt, nullptr, 0},
        {"x.tmp", nullptr, exc_tmp, 0},
        {"x.tmp", inc_txt, exc_tmp, 0},
    };
    for (auto &c : use) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(filelist_use_file(c.name, c.inc, c.exc), c.want);
    }

    // A pattern ending in a separator and '*' matches the folder it names, while a plain "obj"
    // does not. "obj*" matches both "obj" and "objects", and "*.tmp" does not match the folder
    // "x.tmp".
    struct { const char *pattern, *name; int want; } dir[] = {
        {"obj\\*", "obj", 1}, {"obj/*", "obj", 1}, {"obj*", "obj", 1}, {"obj*", "objects", 1},
        {"obj\\*", "objects", 0}, {"obj", "obj", 0}, {"*.tmp", "x.tmp", 0}, {"*", "any", 1},
        {"\\*", "x", 0},
    };
    for (auto &c : dir) {
        SCOPED_TRACE(std::string(c.pattern) + " / " + c.name);
        EXPECT_EQ(filelist_dir_name_match(c.pattern, c.name), c.want);
    }
    const char *exc[] = {"*.tmp", "obj\\*", ""};
    // Returns -1 when an exclude pattern matches the folder, and 0 when none matches or there is
    // no exclude list.
    EXPECT_EQ(filelist_dir_excluded("obj", nullptr, exc), -1);
    EXPECT_EQ(filelist_dir_excluded("src", nullptr, exc), 0);
    EXPECT_EQ(filelist_dir_excluded("obj", nullptr, nullptr), 0);
}

namespace {

/* a.txt, sub\b.txt, empty\, junk\x.tmp, link -> a folder outside (holding out.txt). */
struct Tree {
    ktest::TempDir dir{"scan"};
    std::string root = dir / "root";
    bool linked = false;
    Tree()
    {
        ktest::write_file(root + "/a.txt", "a");
        ktest::write_file(root + "/sub/b.txt", "bb");
        ktest::make_dirs(root + "/empty");
        ktest::write_file(root + "/junk/x.tmp", "x");
        ktest::write_file(dir / "outside/out.txt", "o");
        // Records whether the link could be created. The scan tests that rely on it assert this
        // first.
        linked = ktest::make_symlink(dir / "outside", root + "/link");
    }
};

} // namespace

TEST(FilelistScan, LevelsAndFolderModes)
{
    Tree t;
    ASSERT_TRUE(t.linked);
    const char *exc[] = {"*.tmp", ""};
    // At level 0 only the root is read, and level 1 also descends. Mode 0 lists no folders and
    // mode 1 lists every folder. At level 1, mode 2 lists folders that produced no entry, and mode
    // 3 lists only folders that are empty on disk. The link is listed in every case and never
    // followed, so out.txt never appears.
    struct Case {
        int level, mode;
        std::set<std::string> want;
    } cases[] = {
        {1, 0, {"a.txt", "link", "sub\\b.txt"}},
        {1, 1, {"a.txt", "link", "sub\\b.txt", "sub", "empty", "junk"}},
        {1, 2, {"a.txt", "link", "sub\\b.txt", "empty", "junk"}},  /* junk: nothing of it became an entry */
        {1, 3, {"a.txt", "link", "sub\\b.txt", "empty"}},          /* junk is not empty on disk */
        {0, 1, {"a.txt", "link", "sub", "empty", "junk"}},
        {0, 0, {"a.txt", "link"}},
        {0, 2, {"a.txt", "link"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("level " + std::to_string(c.level) + " mode " + std::to_string(c.mode));
        FILELIST fl;
        filelist_init(&fl);
        // The root is passed with a trailing slash, and the next check expects fl.dir to be stored
        // without it. Since the list starts empty, the returned count equals n.
        int64_t added = filelist_fill_from_disk(&fl, (t.root + "/").c_str(), nullptr, exc, c.level, c.mode);
        EXPECT_EQ(std::string(fl.dir), t.root);
        EXPECT_EQ(name_set(fl), c.want);
        EXPECT_EQ(added, (int64_t)fl.n);

        /* The folder's own matches come before any sub-folder's contents; a folder listed in
         * mode 1 comes right after its contents. */
        long link = index_of(fl, "link"), b = index_of(fl, "sub\\b.txt");
        if (b >= 0) {
            EXPECT_LT(index_of(fl, "a.txt"), b);
            EXPECT_LT(link, b);
        }
        // In mode 1, a folder comes immediately after its own contents.
        if (c.level == 1 && c.mode == 1) {
            EXPECT_EQ(index_of(fl, "sub"), b + 1);
        }

        ASSERT_GE(link, 0);
        const FLENTRY &l = fl.entry[link];
        // The link entry carries both the folder bit and the link bit, with size 0. a.txt's single
        // byte gives it size 1.
        EXPECT_EQ(l.attrib & (KFILE_DIR | KFILE_SYMLINK), KFILE_DIR | KFILE_SYMLINK);
        EXPECT_EQ(l.size, 0);
        EXPECT_EQ(fl.entry[index_of(fl, "a.txt")].size, 1);
        filelist_free(&fl);
    }
}

TEST(FilelistScan, ExcludedFolderIsNeitherEnteredNorListed)
{
    Tree t;
    const char *exc[] = {"sub\\*", ""};
    FILELIST fl;
    filelist_init(&fl);
    // The root is given here without a trailing slash, and excluding "sub\*" removes the folder
    // entry and its contents together.
    filelist_fill_from_disk(&fl, t.root.c_str(), nullptr, exc, 1, 1);
    std::set<std::string> got = name_set(fl);
    EXPECT_EQ(got.count("sub"), 0u);
    EXPECT_EQ(got.count("sub\\b.txt"), 0u);
    EXPECT_EQ(got.count("junk\\x.tmp"), 1u);
    filelist_free(&fl);
}

TEST(FilelistScan, WildcardsInTheFolderPart)
{
    ktest::TempDir d("wild");
    ktest::write_file(d / "data/runA/out/x.csv", "1");
    ktest::write_file(d / "data/runA/x.csv", "2");
    ktest::write_file(d / "data/runB/out/y.csv", "3");
    ktest::write_file(d / "data/other/out/z.csv", "4");
    // The pattern is written with backslashes, which the library takes as separators on every
    // platform.
    std::string base = d.path();
    for (char &c : base)
        if (c == '/') c = '\\';

    FILELIST fl;
    filelist_init(&fl);
    filelist_fill_from_disk_1(&fl, (base + "\\data\\run*\\out\\*.csv").c_str(), 1, 0);
    // fl.dir becomes the path before the first folder that holds a wildcard, and entry names are
    // relative to it.
    EXPECT_EQ(std::string(fl.dir), base + "\\data");
    EXPECT_EQ(name_set(fl), (std::set<std::string>{"runA\\out\\x.csv", "runB\\out\\y.csv"}));
    // Filling again replaces the earlier entries. At level 0 nothing matches, because every match
    // lies two folders down.
    filelist_fill_from_disk_1(&fl, (base + "\\data\\run*\\out\\*.csv").c_str(), 0, 0);
    EXPECT_EQ(fl.n, 0u);

    /* The moved parts join the pattern, whose '*' spans folders. */
    filelist_fill_from_disk_1(&fl, (base + "\\data\\*\\x.csv").c_str(), 1, 0);
    EXPECT_EQ(name_set(fl), (std::set<std::string>{"runA\\x.csv", "runA\\out\\x.csv"}));

    /* A folder that does not exist: an empty list named after it. */
    filelist_fill_from_disk_1(&fl, (base + "\\missing\\*").c_str(), 1, 1);
    EXPECT_EQ(fl.n, 0u);
    // A missing folder still sets fl.dir, so the empty list records where it looked.
    EXPECT_EQ(std::string(fl.dir), base + "\\missing");
    filelist_free(&fl);
}

TEST(FilelistScan, DotNamesAndNamesThatCannotBeNamed)
{
    ktest::TempDir d("dots");
    ktest::write_file(d / "t/..x", "1");
    ktest::write_file(d / "t/.hidden", "2");
    std::set<std::string> want = {"..x", ".hidden"};
#ifndef _WIN32
    /* A backslash is a separator to the library, so this name would address t/a/b: skipped. */
    ktest::write_file(d / "t/a\\b", "3");
    ktest::write_file(d / "t/a/b", "4");
    want.insert("a\\b");
    /* Paths beyond the 511-byte buffers are skipped, never cut. */
    std::string deep = d / "t" + "/" + std::string(200, 'd') + "/" + std::string(200, 'e');
    // Three 200-character folder levels push this path beyond the buffers, while the sibling
    // "short" may still fit.
    ktest::write_file(deep + "/" + std::string(200, 'f'), "5");
    ktest::write_file(deep + "/short", "6");
#endif
    FILELIST fl;
    filelist_init(&fl);
    filelist_fill_from_disk_1(&fl, (d / "t/*").c_str(), 1, 0);
    std::set<std::string> got = name_set(fl);
#ifndef _WIN32
    // "short" is expected only when its whole path fits within KFILE_PATHMAX. The substr call
    // drops the leading "<d>/t/", which is three characters longer than d's path.
    if (deep.size() + 6 < KFILE_PATHMAX) want.insert(deep.substr(d.path().size() + 3) + "/short");
    std::set<std::string> fixed;
    for (std::string s : want) {
        std::replace(s.begin(), s.end(), '/', '\\');
        fixed.insert(s);
    }
    want = fixed;
    for (uint64_t i = 0; i < fl.n; i++)
        if (std::string(fl.entry[i].name) == "a\\b") {
            EXPECT_EQ(fl.entry[i].size, 1) << "the real a/b";
        }
#endif
    EXPECT_EQ(got, want);
    filelist_free(&fl);
}

TEST(FilelistScan, FolderDatesFromContentsAndLinkTargets)
{
    namespace fs = std::filesystem;
    Tree t;
    ktest::write_file(t.root + "/deep/1/2/3/new.txt", "n");
    ktest::write_file(t.root + "/deep/1/old.txt", "o");
    ktest::make_dirs(t.root + "/hollow/inner");
    // Moves a file's modification time back by whole days.
    auto stamp = [](const std::string &p, int days_ago) {
        fs::last_write_time(fs::u8path(p), fs::file_time_type::clock::now() - std::chrono::hours(24 * days_ago));
    };
    stamp(t.root + "/deep/1/old.txt", 400);
    stamp(t.root + "/deep/1/2/3/new.txt", 30);

    FILELIST fl;
    filelist_init(&fl);
    // Mode 1 at level 0 lists the root's folders. Dating then gives each folder the date of the
    // newest file anywhere below it and drops folders without any file below them.
    filelist_fill_from_disk_1(&fl, (t.root + "/*").c_str(), 0, 1);
    filelist_date_recursively(&fl);
    std::set<std::string> got = name_set(fl);
    // hollow holds only an empty subfolder, so no file lies below it.
    EXPECT_EQ(got.count("hollow"), 0u) << "no file below it";
    EXPECT_EQ(got.count("empty"), 0u);
    EXPECT_EQ(got.count("link"), 1u) << "links are passed over";

    FILELIST files;
    filelist_init(&files);
    filelist_fill_from_disk_1(&files, (t.root + "/deep/1/2/3/*").c_str(), 0, 0);
    ASSERT_EQ(files.n, 1u);
    long deep = index_of(fl, "deep");
    ASSERT_GE(deep, 0);
    EXPECT_EQ(kfile_datecomp(&fl.entry[deep].date, &files.entry[0].date), 0);

    /* Link entries take what the link reports for its target; other entries stay as they are. */
    long link = index_of(fl, "link"), a = index_of(fl, "a.txt");
    ASSERT_GE(link, 0);
    FLENTRY before = fl.entry[a];
    std::string path = std::string(fl.dir) + "\\link";
    // The expected size and date come from the link helpers. A size that is not positive is
    // expected to end up as 0 in the entry.
    double size = kfile_symlink_size(path.c_str());
    KTM date = fl.entry[link].date;
    kfile_symlink_date(path.c_str(), &date);
    filelist_convert_symlink_sizes(&fl);
    EXPECT_EQ(fl.entry[link].size, size > 0 ? size : 0);
    EXPECT_EQ(kfile_datecomp(&fl.entry[link].date, &date), 0);
    EXPECT_EQ(fl.entry[a].size, before.size);
    EXPECT_EQ(kfile_datecomp(&fl.entry[a].date, &before.date), 0);
    filelist_free(&files);
    filelist_free(&fl);
}
