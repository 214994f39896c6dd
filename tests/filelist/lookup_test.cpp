#include "listcase.h"

#include <limits.h>

using listcase::List;
using listcase::Rec;

/* Which entry corresponds: the sort state picks the search, and its tie rule shows. */
TEST(FilelistLookup, SortStateChoosesTheSearch)
{
    struct Case {
        const char *what;
        std::vector<Rec> list;
        int32_t sorted;
        Rec probe;
        int32_t expect;
    } cases[] = {
        {"empty, by name", {}, FILELIST_BY_NAME, {"a"}, -1},
        {"empty, by date", {}, FILELIST_BY_DATE, {"a"}, -1},
        {"empty, no order", {}, FILELIST_UNSORTED, {"a"}, -1},
        {"by name, other case", {{"A.txt"}, {"b.txt"}, {"c.txt"}}, FILELIST_BY_NAME, {"a.TXT"}, 0},
        {"by name, last", {{"a"}, {"b"}, {"c"}, {"d"}, {"e"}}, FILELIST_BY_NAME, {"E"}, 4},
        {"by name, missing", {{"a"}, {"c"}, {"e"}}, FILELIST_BY_NAME, {"d"}, -1},
        /* the binary search meets index 1 first (mid of 0..3) */
        {"by name, repeated key", {{"x"}, {"X"}, {"x"}, {"y"}}, FILELIST_BY_NAME, {"x"}, 1},
        {"by date, other name", {{"p", 9}, {"q", 10}, {"r", 11}}, FILELIST_BY_DATE, {"zzz", 11}, 2},
        {"by date, seconds count", {{"p", 9}, {"q", 10, 0, 1}}, FILELIST_BY_DATE, {"q", 10}, -1},
        {"no order: first equal name", {{"b"}, {"x"}, {"X"}}, FILELIST_UNSORTED, {"x"}, 1},
        {"no order: the search is linear", {{"c"}, {"a"}, {"b"}}, FILELIST_UNSORTED, {"a"}, 1},
        /* a list sorted by size is searched like an unsorted one */
        {"by size", {{"c", 10, 0, 0, 9}, {"a", 10, 0, 0, 1}}, FILELIST_BY_SIZE, {"A"}, 1},
    };
    List l;
    for (const Case &c : cases) {
        listcase::fill(&l.fl, c.list, c.sorted);
        FLENTRY probe = {};
        probe.name = const_cast<char *>(c.probe.name.c_str());
        probe.date = listcase::date_of(c.probe);
        EXPECT_EQ(flentry_index(&l.fl, &probe), c.expect) << c.what;
    }
}

TEST(FilelistLookup, DifferentComparesDateToTheSecondAndSize)
{
    FLENTRY a = {}, b = {};
    a.date = listcase::date_of(Rec{"a"});
    a.date.tm_wday = 1;
    a.date.tm_yday = 0;
    a.date.tm_isdst = 0;
    a.size = 5;
    struct Case {
        const char *what;
        void (*change)(FLENTRY *);
        int expect;
    } cases[] = {
        {"same", [](FLENTRY *) {}, 0},
        {"daylight flag, weekday and day of year only",
         [](FLENTRY *e) { e->date.tm_isdst = 1; e->date.tm_wday = 4; e->date.tm_yday = 200; }, 0},
        {"one second", [](FLENTRY *e) { e->date.tm_sec++; }, 1},
        {"one year", [](FLENTRY *e) { e->date.tm_year++; }, 1},
        {"size", [](FLENTRY *e) { e->size = 6; }, 1},
    };
    for (const Case &c : cases) {
        b = a;
        c.change(&b);
        EXPECT_EQ(flentry_different(&a, &b), c.expect) << c.what;
        EXPECT_EQ(flentry_different(&b, &a), c.expect) << c.what;
    }
}

TEST(FilelistNameIndex, FirstNumberAndNumberBeforeTheDot)
{
    struct Case {
        const char *name;
        int32_t first, beforedot;
    } cases[] = {
        {"img0042.png", 42, 42},
        {"v2_final.txt", 2, 2},
        {"scan12_part3.tif", 12, 3},
        {"readme", -1, -1},
        {"dir7\\photo.jpg", -1, -1},
        {"dir7/photo.jpg", -1, -1},
        {"C:7photo.jpg", 7, 7},
        {"", -1, -1},
        {"a\\", -1, -1},
        {"12", 12, 12},
        {".5", 5, 5},          /* a dot in first place: the first number */
        {"7.", 7, 7},
        {"a\\x3.tar.gz", 3, 3}, /* the last dot follows 'r': the first number */
        {"run5\\b9.7z", 9, 9},  /* the digit before the last dot is the '9' of the final part */
        {"d3.1\\frame", -1, 3},  /* the last dot may lie in a folder part */
        {"d3.1\\frame4.png", 4, 4},
        /* digit runs beyond 32 bits saturate instead of wrapping */
        {"f2147483647.png", INT32_MAX, INT32_MAX},
        {"f2147483648.png", INT32_MAX, INT32_MAX},
        {"f99999999999999999999999.png", INT32_MAX, INT32_MAX},
        {"f00000000000000000000001.png", 1, 1},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(filelist_name_index1(c.name), c.first) << c.name;
        EXPECT_EQ(filelist_name_index2(c.name), c.beforedot) << c.name;
    }
}

TEST(FilelistNameIndex, SortsNumericallyAndLeavesNoKnownOrder)
{
    List l;
    void (*sorts[])(FILELIST *) = {filelist_sort_by_name_index1, filelist_sort_by_name_index2};
    for (auto sort : sorts) {
        listcase::fill(&l.fl, {{"frame10.png"}, {"frame9.png"}, {"readme"}, {"frame100.png"}},
                       FILELIST_BY_NAME);
        sort(&l.fl);
        EXPECT_EQ(listcase::names(l.fl),
                  (std::vector<std::string>{"readme", "frame9.png", "frame10.png", "frame100.png"}));
        EXPECT_EQ(l.fl.sorted, FILELIST_UNSORTED);

        /* fewer than two entries: untouched, sort state included */
        listcase::fill(&l.fl, {{"frame3.png"}}, FILELIST_BY_NAME);
        sort(&l.fl);
        EXPECT_EQ(l.fl.sorted, FILELIST_BY_NAME);
    }
    /* the two indexes order 'scan12_part3' differently against 'scan5_part7' */
    listcase::fill(&l.fl, {{"scan12_part3.tif"}, {"scan5_part7.tif"}});
    filelist_sort_by_name_index1(&l.fl);
    EXPECT_EQ(listcase::names(l.fl)[0], "scan5_part7.tif");
    filelist_sort_by_name_index2(&l.fl);
    EXPECT_EQ(listcase::names(l.fl)[0], "scan12_part3.tif");
}
