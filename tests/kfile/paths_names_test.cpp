// Path names as text: joining, splitting, extensions, separators, comparison and matching.
#include "klib/kfile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>

namespace {

// A destination as large as KFILE_PATHMAX, the room the library functions write into; the
// constructor uses strcpy, so v must fit together with its terminator.
struct Buf {
    char s[KFILE_PATHMAX];
    explicit Buf(const std::string &v = "") { strcpy(s, v.c_str()); }
};

} // namespace

TEST(PathNames, JoinAndSlashes)
{
    // A folder with no trailing separator, "C:" included, gets a backslash before the name; one
    // that already ends in '/' or '\\' keeps it; an empty folder gives the name alone.
    struct Case { const char *dir, *name, *want; } cases[] = {
        {"", "name", "name"},
        {"C:\\", "name", "C:\\name"},
        {"dir/", "name", "dir/name"},
        {"dir", "name", "dir\\name"},
        {"C:\\a\\b", "c.txt", "C:\\a\\b\\c.txt"},
        {"C:", "x", "C:\\x"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.dir) + " + " + c.name);
        Buf d;
        EXPECT_STREQ(kfile_fullname(d.s, c.dir, c.name), c.want);
        // In place: the folder already in the destination, given as itself and as null.
        Buf a(c.dir), b(c.dir);
        EXPECT_STREQ(kfile_fullname(a.s, a.s, c.name), c.want);
        EXPECT_STREQ(kfile_fullname(b.s, nullptr, c.name), c.want);
    }

    // goodpath adds a backslash unless the path is empty or already ends in a separator, and
    // addwild appends "*" to that result. noslash removes exactly one trailing separator but
    // leaves the roots "C:\\", "\\" and "/" whole, so "C:\\tmp\\\\" keeps one backslash.
    struct One { const char *in, *goodpath, *addwild, *noslash; } ones[] = {
        {"", "", "*", ""},
        {"C:\\", "C:\\", "C:\\*", "C:\\"},
        {"C:/", "C:/", "C:/*", "C:/"},
        {"\\", "\\", "\\*", "\\"},
        {"/", "/", "/*", "/"},
        {"C:\\tmp\\", "C:\\tmp\\", "C:\\tmp\\*", "C:\\tmp"},
        {"C:\\tmp\\\\", "C:\\tmp\\\\", "C:\\tmp\\\\*", "C:\\tmp\\"},
        {"a/b", "a/b\\", "a/b\\*", "a/b"},
        {"a/b/", "a/b/", "a/b/*", "a/b"},
    };
    for (const auto &c : ones) {
        SCOPED_TRACE(c.in);
        Buf d;
        EXPECT_STREQ(kfile_goodpath(d.s, c.in), c.goodpath);
        EXPECT_STREQ(kfile_addwild(d.s, c.in), c.addwild);
        EXPECT_STREQ(kfile_noslash(d.s, c.in), c.noslash);
        Buf inplace(c.in);
        EXPECT_STREQ(kfile_noslash(inplace.s, nullptr), c.noslash);
    }

    Buf p("a/b\\c/d");
    // reslash turns every separator into a backslash, while slash_this_way turns both kinds into
    // whichever one is given.
    EXPECT_STREQ(kfile_reslash(p.s), "a\\b\\c\\d");
    EXPECT_STREQ(kfile_slash_this_way(p.s, '/'), "a/b/c/d");
    EXPECT_STREQ(kfile_slash_this_way(p.s, '\\'), "a\\b\\c\\d");
    EXPECT_STREQ(kfile_addslash(p.s), "a\\b\\c\\d\\");
    // eitherslash accepts both '/' and '\\' but not ':', giving 2 in total; slash accepts only one
    // of the two, giving 1.
    EXPECT_EQ(kfile_eitherslash('/') + kfile_eitherslash('\\') + kfile_eitherslash(':'), 2);
    EXPECT_EQ(kfile_slash('\\') + kfile_slash('/'), 1);
}

TEST(PathNames, SplitAndUniquePart)
{
    // basepath keeps everything up to and including the last separator, and basespec keeps the
    // rest, or "*" when nothing follows. A drive colon is no split point: "C:name" has an empty
    // base path.
    struct Case { const char *in, *basepath, *basespec; } cases[] = {
        {"C:name", "", "C:name"},
        {"C:\\dir\\file.txt", "C:\\dir\\", "file.txt"},
        {"C:\\dir\\", "C:\\dir\\", "*"},
        {"file.txt", "", "file.txt"},
        {"", "", "*"},
        {"a/b\\c", "a/b\\", "c"},
        {"/x/y", "/x/", "y"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.in);
        Buf d;
        EXPECT_STREQ(kfile_basepath(d.s, c.in), c.basepath);
        EXPECT_STREQ(kfile_basespec(d.s, c.in), c.basespec);
        Buf own(c.in);
        EXPECT_STREQ(kfile_basespec(own.s, nullptr), c.basespec);
    }

    // The base is removed as a plain byte prefix, then one separator of either kind, so
    // "C:\\ab\\x" against "C:\\a" gives "b\\x". A path that does not start with the base comes
    // back whole.
    struct Unique { const char *path, *base, *want; } uniques[] = {
        {"C:\\a\\b\\c.txt", "C:\\a", "b\\c.txt"},
        {"C:\\ab\\x", "C:\\a", "b\\x"},
        {"C:\\a", "C:\\a", ""},
        {"C:\\a/b", "C:\\a", "b"},
        {"x", "C:\\", "x"},
        {"c:\\a\\b", "C:\\a", "c:\\a\\b"},   // exact comparison, case counts
    };
    for (const auto &c : uniques) {
        SCOPED_TRACE(c.path);
        Buf p(c.path);
        EXPECT_STREQ(kfile_unique_part(p.s, c.base), c.want);
    }
}

TEST(PathNames, Extensions)
{
    // The extension is the text after the last dot of the final part, without the dot. A dot in a
    // folder name does not count, and ".profile" is all extension, so stripping it leaves "".
    struct Case { const char *name, *ext, *stripped; } cases[] = {
        {"archive.tar.gz", "gz", "archive.tar"},
        {"C:\\dir.old\\readme", "", "C:\\dir.old\\readme"},
        {"dir.old/readme", "", "dir.old/readme"},
        {"C:x", "", "C:x"},
        {".profile", "profile", ""},
        {"report.", "", "report"},
        {"", "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(kfile_ext(c.name), c.ext);
        Buf d;
        EXPECT_STREQ(kfile_stripext(d.s, c.name), c.stripped);
    }

    // A leading dot on the new extension is not doubled, and an empty or null extension only
    // removes the old one.
    struct New { const char *name, *ext, *want; } news[] = {
        {"a.txt", "zip", "a.zip"},
        {"a", ".zip", "a.zip"},
        {"a.txt", "", "a"},
        {"a.txt", nullptr, "a"},
        {"a", nullptr, "a"},
        {"C:\\dir.old\\readme", "txt", "C:\\dir.old\\readme.txt"},
        {"report.", "txt", "report.txt"},
    };
    for (const auto &c : news) {
        SCOPED_TRACE(std::string(c.name) + " / " + (c.ext ? c.ext : "(null)"));
        Buf d;
        EXPECT_STREQ(kfile_newext(d.s, c.name, c.ext), c.want);
        Buf own(c.name);
        EXPECT_STREQ(kfile_newext(own.s, own.s, c.ext), c.want);
    }

    // The test is case-insensitive and looks only at the final part's extension: "7Z" counts as an
    // archive but not as a zip file, and "d.zip\\f" counts as neither.
    struct Arch { const char *name; int archive, zip; } archs[] = {
        {"X.ZIP", 1, 1}, {"x.7Z", 1, 0}, {"x.tar", 0, 0}, {"zip", 0, 0}, {"d.zip\\f", 0, 0}, {"x.", 0, 0},
    };
    for (const auto &c : archs) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(kfile_is_archive(c.name), c.archive);
        EXPECT_EQ(kfile_is_zipfile(c.name), c.zip);
    }
}

TEST(PathNames, CompareAndMatch)
{
    EXPECT_EQ(kfile_filename_compare("ABC.txt", "abc.TXT"), 0);
    EXPECT_LT(kfile_filename_compare("a", "B"), 0);
    EXPECT_LT(kfile_filename_compare("b_", "BA"), 0);   // compared in lower case: '_' before 'a'
    EXPECT_LT(kfile_filename_compare("ab", "abc"), 0);
    EXPECT_LT(kfile_filename_compare("x\xc3\xa9", "x\xc3\xa9z"), 0);
    // Final parts first, then the whole names.
    EXPECT_LT(kfile_filename_basename_compare("z\\a.txt", "a\\b.txt"), 0);
    // The final parts "A.txt" and "a.TXT" are equal ignoring case, so the whole names decide, and
    // "z" sorts after "a".
    EXPECT_GT(kfile_filename_basename_compare("z\\A.txt", "a/a.TXT"), 0);
    EXPECT_EQ(kfile_filename_basename_compare("D\\x", "d\\X"), 0);

    struct Case { const char *pattern, *name; int want; } cases[] = {
        {"*.TXT", "read.me.txt", 1},
        {"a?c", "ABC", 1},
        {"?", "", 0},
        {"*", "", 1},
        {"a*", "a", 1},
        {"a**", "a", 0},
        {"a**", "ab", 1},
        {"*x", "", 0},
        {"*.*", "readme", 0},
        {"*.*", "read.me", 1},
        {"*.*", ".", 1},
        {"", "", 1},
        {"", "a", 0},
        {"abc", "ab", 0},
        {"a*c", "abxc", 1},
        {"a*c", "abxcd", 0},
        {"*c*", "abc", 1},
        {"[a]", "a", 0},
        {"a/*", "a/b", 1},
        {"\xc3\xa9*", "\xc3\xa9t\xc3\xa9", 1},
        {"?t?", "\xc3\xa9t\xc3\xa9", 1},      // '?' is one character, not one byte
        {"*?", "\xf0\x9f\x98\x80", 1},
        {"??", "\xc3\xa9", 0},
        {"*\xc3\xa9", "x\xc3\xa9\xc3\xa9", 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " ~ " + c.name);
        EXPECT_EQ(kfile_unix_style_match(c.pattern, c.name), c.want);
        EXPECT_EQ(kfile_wild_match(c.pattern, c.name), c.want);
        EXPECT_EQ(kfile_wild_match_ignore_case(c.pattern, c.name), c.want);
    }

    // Many stars against a long name that almost matches: must not take exponential time.
    std::string pattern, name(400, 'a');
    // The name holds no 'b', so the match must fail; a matcher that retried every split of twenty
    // stars would take exponential time, hence the two-second limit.
    for (int i = 0; i < 20; i++) pattern += "*a";
    pattern += "*b";
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(kfile_unix_style_match(pattern.c_str(), name.c_str()), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
}

TEST(PathNames, ResultsThatDoNotFitAreRefusedNotCut)
{
    std::string dir(500, 'd'), name10(10, 'n'), name11(11, 'n');
    Buf d;
    // 500 + 1 + 10 = 511 characters fit; one more does not and leaves the destination empty.
    EXPECT_EQ(strlen(kfile_fullname(d.s, dir.c_str(), name10.c_str())), 511u);
    EXPECT_STREQ(kfile_fullname(d.s, dir.c_str(), name11.c_str()), "");

    std::string full511(511, 'x');
    Buf p(full511);
    // A trailing backslash would make 512 characters; likewise addwild on 510 needs a backslash
    // and '*', and newext on 508 needs ".zip", all refused, while 507 + 4 gives exactly 511.
    EXPECT_STREQ(kfile_addslash(p.s), "");
    Buf q(full511);
    EXPECT_STREQ(kfile_goodpath(q.s, nullptr), "");
    Buf w(std::string(510, 'x'));
    EXPECT_STREQ(kfile_addwild(w.s, nullptr), "");
    Buf e(std::string(508, 'x'));
    EXPECT_STREQ(kfile_newext(e.s, nullptr, "zip"), "");
    Buf e2(std::string(507, 'x'));
    EXPECT_EQ(strlen(kfile_newext(e2.s, nullptr, "zip")), 511u);

    // A source longer than a path buffer is refused too.
    std::string huge(600, 'h');
    EXPECT_STREQ(kfile_basepath(d.s, huge.c_str()), "");
    EXPECT_STREQ(kfile_noslash(d.s, huge.c_str()), "");
}

TEST(PathNames, AttributeWord)
{
    // Windows attribute bits map one to one onto archive, folder, system, hidden and read-only.
    // Other bits are dropped, and 0x37, the five bits together, gives all five flags, 0x1f.
    EXPECT_EQ(win_fileattr_to_kfile(0x20), KFILE_ARCHIVE);
    EXPECT_EQ(win_fileattr_to_kfile(0x10), KFILE_DIR);
    EXPECT_EQ(win_fileattr_to_kfile(0x04), KFILE_SYSTEM);
    EXPECT_EQ(win_fileattr_to_kfile(0x02), KFILE_HIDDEN);
    EXPECT_EQ(win_fileattr_to_kfile(0x01), KFILE_READONLY);
    EXPECT_EQ(win_fileattr_to_kfile(0x400 | 0x80 | 0x800), 0);   // never KFILE_SYMLINK
    EXPECT_EQ(win_fileattr_to_kfile(0x37), 0x1f);
}
