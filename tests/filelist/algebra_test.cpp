/*
 * Tests the in-memory filelist operations: copying, difference and union (each in a copying and an
 * in-place form), renaming entries, pattern, size and hush filters, moving the list to another
 * folder, and date rounding. Lists are built with listcase::fill and read back through
 * listcase::names or shown, which prints "name@hh:mm:ss/size". A Rec gives name, hour, minute,
 * second and size, followed by further date fields; the defaults shown are 10:00:00, size 100 and
 * 2024-01-01. After each change to a list's name block, listcase::storage_ok is checked. The last
 * two tests make allocation fail through mem__test_fail and run this binary again as a child to
 * observe exit status 20.
 */
#include "listcase.h"
#include "klib/mem.h"
#include "mem/mem_internal.h"

#include "ktest.h"

#include <stdlib.h>

using listcase::List;
using listcase::Rec;
using listcase::shown;
using Names = std::vector<std::string>;

TEST(FilelistAlgebra, CopyTakesDirEntriesAndSortState)
{
    List src, out;
    listcase::fill(&src.fl, {{"b", 9}, {"a", 8}}, FILELIST_BY_DATE, "top");
    listcase::fill(&out.fl, {{"old1"}, {"old2"}, {"old3"}});
    // out's three old entries are replaced by src's two, and out also takes src's dir and sort
    // state.
    filelist_copy(&out.fl, &src.fl);
    EXPECT_EQ(shown(out.fl), (Names{"b@09:00:00/100", "a@08:00:00/100"}));
    EXPECT_STREQ(out.fl.dir, "top");
    EXPECT_EQ(out.fl.sorted, FILELIST_BY_DATE);
    // Different name pointers show that the copy owns its name text and does not share src's
    // block.
    EXPECT_NE(out.fl.entry[0].name, src.fl.entry[0].name);  /* names live in the copy's block */
    EXPECT_TRUE(listcase::storage_ok(out.fl));
    // Copying a list onto itself leaves both the entries and the sort state unchanged.
    filelist_copy(&out.fl, &out.fl);  /* onto itself: as it stands */
    EXPECT_EQ(shown(out.fl), (Names{"b@09:00:00/100", "a@08:00:00/100"}));
}

/* Difference and union over the same pairs of lists; each row shows the correspondence rule. */
TEST(FilelistAlgebra, DifferenceAndUnionTable)
{
    // Each case holds a, b and b's sort state, followed by the expected difference (a minus b) and
    // the expected union with newer set to 1 and to 0. The rows show that names correspond
    // whatever their case, and that a date or size change makes an entry differ. b's unmatched
    // entries are appended after all of a's.
    struct Case {
        const char *what;
        std::vector<Rec> a, b;
        int32_t bsorted;
        Names diff, newer, older;
    } cases[] = {
        {"b empty", {{"x"}, {"y"}}, {}, FILELIST_UNSORTED,
         {"x@10:00:00/100", "y@10:00:00/100"},
         {"x@10:00:00/100", "y@10:00:00/100"}, {"x@10:00:00/100", "y@10:00:00/100"}},
        {"a empty", {}, {{"x"}}, FILELIST_UNSORTED, {}, {"x@10:00:00/100"}, {"x@10:00:00/100"}},
        {"one second newer", {{"f", 10, 0, 1}}, {{"f"}}, FILELIST_UNSORTED,
         {"f@10:00:01/100"}, {"f@10:00:01/100"}, {"f@10:00:00/100"}},
        {"same date, other size", {{"f", 10, 0, 0, 5}}, {{"f"}}, FILELIST_BY_NAME,
         {"f@10:00:00/5"}, {"f@10:00:00/5"}, {"f@10:00:00/5"}},
        {"only the case differs", {{"Readme"}}, {{"README"}}, FILELIST_BY_NAME,
         {}, {"Readme@10:00:00/100"}, {"Readme@10:00:00/100"}},
        {"newer in b takes the name too", {{"x", 10}}, {{"X", 11}}, FILELIST_UNSORTED,
         {"x@10:00:00/100"}, {"X@11:00:00/100"}, {"x@10:00:00/100"}},
        {"b's extra entries come after all of a's", {{"m"}, {"a"}}, {{"z", 9}, {"M", 12}, {"b"}},
         FILELIST_UNSORTED, {"m@10:00:00/100", "a@10:00:00/100"},
         {"M@12:00:00/100", "a@10:00:00/100", "z@09:00:00/100", "b@10:00:00/100"},
         {"m@10:00:00/100", "a@10:00:00/100", "z@09:00:00/100", "b@10:00:00/100"}},
        /* the difference looks a's entries up in b, sorted by date: an entry of the same date
         * corresponds whatever its name; the union looks b's up in a, sorted by name */
        {"b by date pairs by date", {{"p", 9}, {"q", 10}}, {{"other", 9}, {"r", 11}}, FILELIST_BY_DATE,
         {"q@10:00:00/100"},
         {"p@09:00:00/100", "q@10:00:00/100", "other@09:00:00/100", "r@11:00:00/100"},
         {"p@09:00:00/100", "q@10:00:00/100", "other@09:00:00/100", "r@11:00:00/100"}},
    };
    // The lists are reused across cases; fill refills them each time. a is always sorted by name,
    // and only b's state varies.
    List a, b, out;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        listcase::fill(&a.fl, c.a, FILELIST_BY_NAME, "A");
        listcase::fill(&b.fl, c.b, c.bsorted, "B");
        filelist_diff(&out.fl, &a.fl, &b.fl);
        EXPECT_EQ(shown(out.fl), c.diff);
        EXPECT_STREQ(out.fl.dir, "A");
        if (!c.diff.empty()) {
            // The sort state is checked only for a nonempty difference; for an empty result it is
            // left open.
            EXPECT_EQ(out.fl.sorted, FILELIST_UNSORTED);
        }
        EXPECT_TRUE(listcase::storage_ok(out.fl));

        List work;
        listcase::fill(&work.fl, c.a, FILELIST_BY_NAME, "A");
        // The fast in-place difference keeps a's by-name state, unlike filelist_diff.
        filelist_diff_in_situ_fast(&work.fl, &b.fl);
        EXPECT_EQ(shown(work.fl), c.diff);
        EXPECT_EQ(work.fl.sorted, FILELIST_BY_NAME);

        for (int newer = 0; newer < 2; newer++) {
            const Names &expect = newer ? c.newer : c.older;
            // Worked on the by-date row: the difference finds p's date in b (other@9), so only q
            // stays. The union looks up "other" and "r" in a by name, finds neither and appends
            // both, whatever newer is.
            filelist_combine(&out.fl, &a.fl, &b.fl, newer);
            EXPECT_EQ(shown(out.fl), expect) << "combine, newer " << newer;
            EXPECT_EQ(out.fl.sorted, FILELIST_UNSORTED);
            EXPECT_TRUE(listcase::storage_ok(out.fl));

            listcase::fill(&work.fl, c.a, FILELIST_BY_NAME, "A");
            filelist_combine_in_situ(&work.fl, &b.fl, newer);
            EXPECT_EQ(shown(work.fl), expect) << "in situ, newer " << newer;
            /* into an empty list: the other list's dir and sort state */
            EXPECT_EQ(work.fl.sorted, c.a.empty() ? c.bsorted : FILELIST_UNSORTED);
            EXPECT_STREQ(work.fl.dir, c.a.empty() ? "B" : "A");
            EXPECT_TRUE(listcase::storage_ok(work.fl));
        }
    }
    /* a list against itself: nothing differs */
    listcase::fill(&a.fl, {{"x"}, {"y", 9}}, FILELIST_UNSORTED);
    // A list against itself gives an empty difference, whatever its sort state.
    filelist_diff(&out.fl, &a.fl, &a.fl);
    EXPECT_EQ(out.fl.n, 0u);
}

/* The union in place renames entries to longer names of the other list: the names after them
 * move, and an entry appended earlier in the same call keeps its name. */
TEST(FilelistAlgebra, UnionInPlaceRenamesWithinTheBlock)
{
    List l, other;
    std::vector<Rec> mine, theirs;
    // 300 own entries f0..f299 at hour 10. b holds 100 long names F0xxx.. at hour 11, then 100
    // short names F0, F3, .. at hour 12.
    for (int i = 0; i < 300; i++) mine.push_back({"f" + std::to_string(i), 10});
    for (int i = 0; i < 300; i += 3) theirs.push_back({"F" + std::to_string(i) + std::string(200, 'x'), 11});
    for (int i = 0; i < 300; i += 3) theirs.push_back({"F" + std::to_string(i), 12});
    listcase::fill(&l.fl, mine);
    listcase::fill(&other.fl, theirs);
    filelist_combine_in_situ(&l.fl, &other.fl, 1);
    EXPECT_TRUE(listcase::storage_ok(l.fl));
    // The 100 long names match nothing and are appended. Each short name matches fi of its own
    // number, whatever the case, and as the newer entry it renames that fi in place. 300 + 100
    // gives 400.
    ASSERT_EQ(l.fl.n, 400u);
    for (int i = 0; i < 300; i++) {
        std::string want = i % 3 ? "f" + std::to_string(i) : "F" + std::to_string(i);
        EXPECT_EQ(l.fl.entry[i].name, want);
        EXPECT_EQ(l.fl.entry[i].date.tm_hour, i % 3 ? 10 : 12);
    }
    // The first appended long name is still intact after the later renames moved name text around
    // it.
    EXPECT_EQ(std::string(l.fl.entry[300].name), "F0" + std::string(200, 'x'));
}

// A union takes the first list's name text whole when that text is mostly names, and copies name by
// name when fast removals left much more text behind than the names need: the output never holds
// a block full of text no entry uses.
TEST(FilelistAlgebra, UnionCopiesTheFirstListsNamesButNotItsLeftovers)
{
    // nchar counts name text with terminators. Each long name is 1 + 1 + 598 = 600 characters plus
    // a NUL, so 601. "S1" and "t2" take 3 each, which gives 2404 + 6 when nothing is removed.
    struct { const char *what; int removed; uint64_t nchar; } cases[] = {
        {"nothing removed", 0, 4 * 601 + 3 + 3},
        {"long names removed", 4, 3 + 3},
    };
    for (const auto &c : cases) {
        List a, b, out;
        std::vector<Rec> recs;
        for (int i = 0; i < 4; i++) recs.push_back({"L" + std::to_string(i) + std::string(598, 'x'), 10});
        recs.push_back({"s1", 10});
        listcase::fill(&a.fl, recs);
        listcase::fill(&b.fl, {{"S1", 11}, {"t2", 10}});
        // remove_fast drops the four long entries but leaves their 2404 characters in a's block.
        // The union must then copy name by name, so the output's nchar is only 3 + 3.
        if (c.removed) filelist_remove_fast(&a.fl, "L*");
        filelist_combine(&out.fl, &a.fl, &b.fl, 1);
        EXPECT_TRUE(listcase::storage_ok(out.fl)) << c.what;
        ASSERT_EQ(out.fl.n, 6u - (uint64_t)c.removed) << c.what;
        // a's "s1" at hour 10 is replaced by b's newer "S1" at hour 11, name included.
        EXPECT_STREQ(out.fl.entry[out.fl.n - 2].name, "S1") << c.what;   // b's newer entry replaced a's
        EXPECT_STREQ(out.fl.entry[out.fl.n - 1].name, "t2") << c.what;
        EXPECT_EQ(out.fl.nchar, c.nchar) << c.what;
    }
}

TEST(FilelistAlgebra, RenameMovesLaterNamesOnly)
{
    List l;
    listcase::fill(&l.fl, {{"aa"}, {"bb"}, {"cc"}});
    uint64_t nchar = l.fl.nchar;
    char *third = l.fl.entry[2].name;

    // "aa" becomes "longer-name", 9 characters longer. nchar grows by 9, and the third name's text
    // moves up by those 9.
    ASSERT_EQ(filelist_new_entry_name(&l.fl, 0, "longer-name"), 1);
    EXPECT_EQ(listcase::names(l.fl), (Names{"longer-name", "bb", "cc"}));
    EXPECT_EQ(l.fl.nchar, nchar + 9);
    EXPECT_EQ(l.fl.entry[2].name, third + 9);

    nchar = l.fl.nchar;
    // A shorter name changes neither nchar nor the position of later names.
    ASSERT_EQ(filelist_new_entry_name(&l.fl, 1, "b"), 1);
    EXPECT_EQ(listcase::names(l.fl), (Names{"longer-name", "b", "cc"}));
    EXPECT_EQ(l.fl.nchar, nchar);
    EXPECT_EQ(l.fl.entry[2].name, third + 9);

    /* a name taken from the list itself, lying after the renamed one */
    ASSERT_EQ(filelist_new_entry_name(&l.fl, 1, l.fl.entry[0].name), 1);
    EXPECT_EQ(listcase::names(l.fl), (Names{"longer-name", "longer-name", "cc"}));
    ASSERT_EQ(filelist_new_entry_name(&l.fl, 0, l.fl.entry[2].name), 1);
    ASSERT_EQ(filelist_new_entry_name(&l.fl, 2, "cc-and-more"), 1);
    ASSERT_EQ(filelist_new_entry_name(&l.fl, 0, l.fl.entry[2].name), 1);
    EXPECT_EQ(listcase::names(l.fl), (Names{"cc-and-more", "longer-name", "cc-and-more"}));
    EXPECT_TRUE(listcase::storage_ok(l.fl));

    /* out-of-range indices change nothing */
    EXPECT_EQ(filelist_new_entry_name(&l.fl, -1, "x"), 0);
    EXPECT_EQ(filelist_new_entry_name(&l.fl, 3, "x"), 0);
    EXPECT_EQ(listcase::names(l.fl), (Names{"cc-and-more", "longer-name", "cc-and-more"}));

    /* a rename that needs more name room than the block has grows it */
    l.fl.sorted = FILELIST_BY_NAME;
    std::string big(40000, 'n');
    // 40000 characters exceed the block's room, so the block grows; the other names must survive
    // the move.
    ASSERT_EQ(filelist_new_entry_name(&l.fl, 1, big.c_str()), 1);
    EXPECT_EQ(listcase::names(l.fl), (Names{"cc-and-more", big, "cc-and-more"}));
    EXPECT_EQ(l.fl.sorted, FILELIST_BY_NAME);
    EXPECT_TRUE(listcase::storage_ok(l.fl));
}

TEST(FilelistAlgebra, CopyEntryOverwritesOrAppends)
{
    List l;
    listcase::fill(&l.fl, {{"a", 1}, {"b", 2}}, FILELIST_BY_NAME);
    FLENTRY e = {};
    e.name = const_cast<char *>("new-name");
    e.date = listcase::date_of(Rec{"", 7});
    e.size = 3;
    // An index inside the list overwrites that entry and keeps the sort state.
    filelist_copy_entry(&l.fl, 0, &e);
    EXPECT_EQ(shown(l.fl), (Names{"new-name@07:00:00/3", "b@02:00:00/100"}));
    EXPECT_EQ(l.fl.sorted, FILELIST_BY_NAME);
    filelist_copy_entry(&l.fl, 1, &l.fl.entry[0]);  /* an entry of the list itself */
    EXPECT_EQ(shown(l.fl), (Names{"new-name@07:00:00/3", "new-name@07:00:00/3"}));
    // Index 2 (equal to n) and -1 both append, so n goes from 2 to 4 and the list becomes
    // unsorted.
    filelist_copy_entry(&l.fl, 2, &e);
    filelist_copy_entry(&l.fl, -1, &e);
    EXPECT_EQ(l.fl.n, 4u);
    EXPECT_EQ(l.fl.sorted, FILELIST_UNSORTED);
    EXPECT_TRUE(listcase::storage_ok(l.fl));
}

/* Every pattern removal, compacting and fast; the fast forms leave name text behind. */
TEST(FilelistFilters, PatternRemovalsTable)
{
    const std::vector<Rec> start = {{"main.csv"}, {"test1.csv"}, {"readme"}, {"sub\\data.csv"}};
    const char *inc[] = {"*.csv", ""};
    const char *exc[] = {"test*", ""};
    struct Case {
        const char *what;
        // compacting returns how many entries remain. fast returns nothing and is null where no
        // fast form exists.
        int64_t (*compacting)(FILELIST *);
        void (*fast)(FILELIST *);
        Names expect;
    } cases[] = {
        {"filter", [](FILELIST *fl) {
             const char *i[] = {"*.csv", ""}, *e[] = {"test*", ""};
             return filelist_filter(fl, i, e);
         }, nullptr, {"main.csv", "sub\\data.csv"}},
        {"filter, include only", [](FILELIST *fl) {
             const char *i[] = {"*.csv", ""};
             return filelist_filter(fl, i, nullptr);
         }, nullptr, {"main.csv", "test1.csv", "sub\\data.csv"}},
        {"filter, empty lists", [](FILELIST *fl) {
             const char *e[] = {""};
             return filelist_filter(fl, nullptr, e);
         }, nullptr, {"main.csv", "test1.csv", "readme", "sub\\data.csv"}},
        {"keep only", [](FILELIST *fl) { return filelist_keep_only(fl, "*.csv"); },
         [](FILELIST *fl) { filelist_keep_only_fast(fl, "*.csv"); },
         {"main.csv", "test1.csv", "sub\\data.csv"}},
        {"remove", [](FILELIST *fl) { return filelist_remove(fl, "*.csv"); },
         [](FILELIST *fl) { filelist_remove_fast(fl, "*.csv"); }, {"readme"}},
        {"remove all", [](FILELIST *fl) { return filelist_remove(fl, "*"); },
         [](FILELIST *fl) { filelist_remove_fast(fl, "*"); }, {}},
    };
    List l;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        listcase::fill(&l.fl, start, FILELIST_BY_DATE);
        uint64_t full = l.fl.nchar;
        EXPECT_EQ(c.compacting(&l.fl), (int64_t)c.expect.size());
        EXPECT_EQ(listcase::names(l.fl), c.expect);
        EXPECT_EQ(l.fl.sorted, FILELIST_BY_DATE);
        uint64_t used = 0;
        // Each kept name takes its length plus one terminator, e.g. "main.csv" and "sub\\data.csv"
        // give 9 + 13 = 22.
        for (const std::string &s : c.expect) used += s.size() + 1;
        EXPECT_EQ(l.fl.nchar, used);  /* the removed names left the block */
        EXPECT_TRUE(listcase::storage_ok(l.fl));
        if (!c.fast) continue;
        listcase::fill(&l.fl, start, FILELIST_BY_DATE);
        c.fast(&l.fl);
        EXPECT_EQ(listcase::names(l.fl), c.expect);
        EXPECT_EQ(l.fl.sorted, FILELIST_BY_DATE);
        EXPECT_EQ(l.fl.nchar, full);  /* the fast form leaves them */
        EXPECT_TRUE(listcase::storage_ok(l.fl));
    }
    listcase::fill(&l.fl, {});
    // Filtering an empty list returns 0.
    EXPECT_EQ(filelist_filter(&l.fl, inc, exc), 0);
}

TEST(FilelistFilters, SizeLimit)
{
    struct Case {
        double limit;
        Names expect;
    } cases[] = {
        {0, {"a", "b", "c"}},
        {-5, {"a", "b", "c"}},
        {100, {"a", "b"}},
        {99.5, {"a"}},
    };
    List l;
    for (const Case &c : cases) {
        // Sizes 1, 100 and 101.
        listcase::fill(&l.fl, {{"a", 10, 0, 0, 1}, {"b", 10, 0, 0, 100}, {"c", 10, 0, 0, 101}});
        // A limit of 0 or below removes nothing. Otherwise sizes above the limit go: 100 keeps "a"
        // and "b", and 99.5 keeps only "a".
        filelist_remove_files_larger_than(&l.fl, c.limit);
        EXPECT_EQ(listcase::names(l.fl), c.expect) << c.limit;
    }
}

TEST(FilelistFilters, HushMarkersRemoveTheirFolders)
{
    ktest::TempDir t("hush");
    // The marker sits in quiet, so both quiet\b.txt and quiet\deep\x leave the list. The
    // 600-character name stays.
    ktest::write_file(t / "quiet/.hush", "");
    ktest::write_file(t / "quiet/deep/x", "");
    std::vector<Rec> recs = {{"a.txt"}, {"quiet\\b.txt"}, {"quiet\\deep\\x"}, {"loud\\c.txt"},
                             {std::string(600, 'n')}};
    List l;
    listcase::fill(&l.fl, recs, FILELIST_BY_SIZE, t.path().c_str());
    // The return value is the number of entries left, 3 here.
    EXPECT_EQ(filelist_hushlist(&l.fl), 3);
    EXPECT_EQ(listcase::names(l.fl), (Names{"a.txt", "loud\\c.txt", std::string(600, 'n')}));
    listcase::fill(&l.fl, recs, FILELIST_BY_SIZE, t.path().c_str());
    filelist_hushlist_fast(&l.fl);
    EXPECT_EQ(listcase::names(l.fl), (Names{"a.txt", "loud\\c.txt", std::string(600, 'n')}));
    EXPECT_EQ(l.fl.sorted, FILELIST_BY_SIZE);
}

TEST(FilelistFilters, ChdirKeepsTheSubFolder)
{
    struct Case {
        const char *sub;
        Names expect;
    } cases[] = {
        {"sub", {"a.txt", "b\\c.txt"}},
        {"sub\\", {"a.txt", "b\\c.txt"}},
        {"SUB\\b", {"c.txt"}},
        {"subx", {"d.txt"}},
        {"nothing", {}},
    };
    List l;
    for (const Case &c : cases) {
        // The list holds two entries under "sub" spelt in different case, one under "subx", one
        // outside, and an entry named "sub" itself.
        listcase::fill(&l.fl, {{"sub\\a.txt"}, {"SUB\\b\\c.txt"}, {"subx\\d.txt"}, {"e.txt"}, {"sub"}},
                       FILELIST_BY_NAME, "top");
        // Entries under the folder are kept with the folder prefix removed, and case is ignored.
        // "subx\\d.txt" does not count as under "sub", and the entry "sub" itself goes. A trailing
        // '\\' makes no difference.
        EXPECT_EQ(filelist_chdir_fast(&l.fl, c.sub), 1);
        EXPECT_EQ(listcase::names(l.fl), c.expect) << c.sub;
        EXPECT_STREQ(l.fl.dir, c.sub);
        EXPECT_EQ(l.fl.sorted, FILELIST_BY_NAME);
        EXPECT_TRUE(listcase::storage_ok(l.fl));
    }
    /* a folder text that does not fit the dir is refused, not cut */
    listcase::fill(&l.fl, {{"a"}}, FILELIST_UNSORTED, "top");
    std::string longsub(600, 's');
    // 600 characters are refused with 0, leaving names and dir untouched; 511 characters are
    // accepted.
    EXPECT_EQ(filelist_chdir_fast(&l.fl, longsub.c_str()), 0);
    EXPECT_EQ(listcase::names(l.fl), (Names{"a"}));
    EXPECT_STREQ(l.fl.dir, "top");
    std::string fits(511, 's');
    EXPECT_EQ(filelist_chdir_fast(&l.fl, fits.c_str()), 1);
    EXPECT_EQ(l.fl.dir, fits);
}

TEST(FilelistFilters, RedirRenamesRelativeToTheNewFolder)
{
    struct Case {
        const char *dir, *name, *folder, *expect;
    } cases[] = {
        {"C:\\a", "b\\c.txt", "C:\\a\\b", "c.txt"},
        {"C:\\a", "c.txt", "C:\\a\\b", "..\\c.txt"},
        {"C:\\a\\b", "..\\x\\.\\y.txt", "C:\\a", "x\\y.txt"},
        {"C:\\a", "b/c.txt", "c:\\A", "b/c.txt"},  /* separators keep their kind */
    };
    List l;
    for (const Case &c : cases) {
        listcase::fill(&l.fl, {{c.name}}, FILELIST_BY_NAME, c.dir);
        // Names are rewritten relative to the new folder, with "." and ".." resolved, e.g. C:\\a +
        // c.txt seen from C:\\a\\b gives ..\\c.txt. Folder comparison ignores case, as the last
        // row shows.
        EXPECT_EQ(filelist_redir(&l.fl, c.folder), 0);
        EXPECT_EQ(listcase::names(l.fl), (Names{c.expect})) << c.dir << " + " << c.name;
        EXPECT_STREQ(l.fl.dir, c.folder);
    }

    /* names that would not fit 511 characters leave the list; the others are renamed */
    std::string deep = "C:";
    for (int i = 0; i < 254; i++) deep += "\\d";
    std::string fits(490, 'f');
    listcase::fill(&l.fl, {{"x\\one"}, {std::string(505, 'n')}, {fits}, {"x\\two"}},
                   FILELIST_UNSORTED, "C:\\top");
    // Only the 505-character name is dropped. The 490-character one becomes "..\\" plus 490
    // characters; in these cases the return matches the count of dropped entries.
    EXPECT_EQ(filelist_redir(&l.fl, "C:\\top\\x"), 1);
    EXPECT_EQ(listcase::names(l.fl), (Names{"one", "..\\" + fits, "two"}));
    EXPECT_TRUE(listcase::storage_ok(l.fl));
    listcase::fill(&l.fl, {{"x\\one"}, {fits}}, FILELIST_UNSORTED, "C:\\top");
    EXPECT_EQ(filelist_redir(&l.fl, deep.c_str()), 2);  /* a "..\" per level: too long */
    EXPECT_EQ(l.fl.n, 0u);
    listcase::fill(&l.fl, {{"a"}}, FILELIST_UNSORTED, "C:\\top");
    // A 600-character folder gives -1 and leaves names and dir as they were.
    EXPECT_EQ(filelist_redir(&l.fl, std::string(600, 'g').c_str()), -1);
    EXPECT_EQ(listcase::names(l.fl), (Names{"a"}));
    EXPECT_STREQ(l.fl.dir, "C:\\top");
}

TEST(FilelistFilters, ReslashTurnsEverySlash)
{
    List l;
    listcase::fill(&l.fl, {{"a/b/c"}, {"d\\e/f"}}, FILELIST_UNSORTED, "x/y");
    // Both names and the dir text have every '/' turned into '\\'.
    filelist_reslash(&l.fl);
    EXPECT_EQ(listcase::names(l.fl), (Names{"a\\b\\c", "d\\e\\f"}));
    EXPECT_STREQ(l.fl.dir, "x\\y");
}

TEST(FilelistDates, SecondsZeroedAndRounded)
{
    struct Case {
        Rec in;
        const char *rounded;  /* yyyy-mm-dd hh:mm:ss */
    } cases[] = {
        {{"a", 12, 59, 59}, "2024-01-01 13:00:00"},
        {{"b", 23, 59, 59, 0, 0, 123, 11, 31}, "2024-01-01 00:00:00"},
        {{"c", 23, 59, 59, 0, 0, 124, 1, 28}, "2024-02-29 00:00:00"},
        {{"d", 8, 30, 58}, "2024-01-01 08:30:58"},
        {{"e", 8, 30, 1}, "2024-01-01 08:30:02"},
    };
    List l;
    for (int zero = 0; zero < 2; zero++) {
        for (int32_t state : {FILELIST_BY_DATE, FILELIST_BY_NAME}) {
            std::vector<Rec> recs;
            for (const Case &c : cases) recs.push_back(c.in);
            listcase::fill(&l.fl, recs, state);
            if (zero) filelist_zero_seconds(&l.fl);
            else EXPECT_EQ(filelist_round_seconds(&l.fl), (int64_t)recs.size());
            // Changing dates drops a by-date sort state; other states are kept.
            EXPECT_EQ(l.fl.sorted, state == FILELIST_BY_DATE ? FILELIST_UNSORTED : state);
            for (size_t i = 0; i < recs.size(); i++) {
                const KTM &d = l.fl.entry[i].date;
                char got[40];
                snprintf(got, sizeof got, "%04d-%02d-%02d %02d:%02d:%02d", d.tm_year + 1900,
                         d.tm_mon + 1, d.tm_mday, d.tm_hour, d.tm_min, d.tm_sec);
                if (zero) EXPECT_EQ(d.tm_sec, 0) << recs[i].name;
                else EXPECT_STREQ(got, cases[i].rounded) << recs[i].name;
            }
        }
    }
}

TEST(FilelistDates, SpanInWholeDays)
{
    struct Case {
        std::vector<Rec> recs;
        int64_t days;
    } cases[] = {
        {{}, 0},
        {{{"one"}}, 0},
        {{{"a", 0}, {"b", 12, 0, 0, 1, 0, 124, 0, 2}}, 2},           /* 36 hours */
        {{{"a", 0}, {"b", 11, 59, 0, 1, 0, 124, 0, 2}}, 1},          /* 35 h 59 min */
        {{{"m", 6}, {"late", 6, 0, 0, 1, 0, 124, 0, 11}, {"early", 6, 0, 0, 1, 0, 123, 11, 31}, {"x", 6}}, 11},
    };
    List l;
    for (const Case &c : cases) {
        listcase::fill(&l.fl, c.recs);
        EXPECT_EQ(filelist_span_days(&l.fl), c.days) << c.recs.size() << " entries";
    }
}

/* The index array of difference and union: an empty list needs none, so a failing allocator does
 * not stop these; a list that needs one and cannot have it ends the program with status 20. */
TEST(FilelistAlgebra, IndexArrayOnlyWhenNeeded)
{
    List a, empty, out;
    listcase::fill(&a.fl, {{"x"}, {"y"}});
    listcase::fill(&out.fl, {{"room"}});  /* the output's block exists before memory runs out */
    // From here every allocation fails. Diff with an empty a gives 0 entries, and union with an
    // empty b copies a's 2, without allocating an index array.
    mem__test_fail(KLM_FAIL_ALLOC);
    filelist_diff(&out.fl, &empty.fl, &a.fl);
    size_t n_after_diff = out.fl.n;
    filelist_combine(&out.fl, &a.fl, &empty.fl, 1);
    size_t n_after_combine = out.fl.n;
    filelist_combine_in_situ(&a.fl, &empty.fl, 1);
    // Switched off before the checks so that nothing else in the test runs under failing
    // allocation.
    mem__test_fail(0);
    EXPECT_EQ(n_after_diff, 0u);
    EXPECT_EQ(n_after_combine, 2u);
    EXPECT_EQ(a.fl.n, 2u);
}

TEST(FilelistAlgebra, IndexArrayFailureEndsWithStatus20)
{
    for (const char *op : {"diff", "combine", "combine_in_situ"}) {
        // Runs this test binary again, filtered to FilelistChild.IndexArray, with FL_INDEX_OP
        // naming the operation to try.
        ktest::RunResult r = ktest::run({ktest::self_path(), "--gtest_filter=FilelistChild.IndexArray"},
                                        "", {std::string("FL_INDEX_OP=") + op});
        std::string err;
        for (char c : r.err)
            if (c != '\r') err += c;  /* Windows streams end lines with "\r\n" */
        EXPECT_EQ(r.status, 20) << op << "\n" << r.out;
        // The message names the operation and the count of 3, the size of each list the child
        // builds.
        EXPECT_NE(err.find(std::string("filelist_") + op + ": klm_mem_alloc fails, n=3\n"),
                  std::string::npos) << err;
    }
}

TEST(FilelistChild, IndexArray)
{
    const char *op = getenv("FL_INDEX_OP");
    // In a normal run the variable is unset, so this test only does its work as the child.
    if (!op) GTEST_SKIP() << "runs as the child of the status-20 test";
    List a, b, out;
    listcase::fill(&a.fl, {{"x"}, {"y"}, {"z"}});
    listcase::fill(&b.fl, {{"p"}, {"q"}, {"r"}});
    // out gets a block before allocation starts to fail, so only the index array is left to
    // allocate.
    listcase::fill(&out.fl, {{"room"}});
    mem__test_fail(KLM_FAIL_ALLOC);
    if (!strcmp(op, "diff")) filelist_diff(&out.fl, &a.fl, &b.fl);
    else if (!strcmp(op, "combine")) filelist_combine(&out.fl, &a.fl, &b.fl, 1);
    else filelist_combine_in_situ(&a.fl, &b.fl, 1);
    // Reached only if the operation did not end the process; the parent then sees a status other
    // than 20.
    mem__test_fail(0);
}
