#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <string>

#include "klib/kfile.h"
#include "ktest.h"

static std::string dots(const char *in)
{
    char p[KFILE_PATHMAX];
    strcpy(p, in);
    return kfile_remove_dots(p);
}

TEST(AbsPath, NameFormsAndDots)
{
    for (const char *abs : {"\\x", "/x", "C:", "C:x"}) EXPECT_EQ(kfile_absolute_path(abs), -1) << abs;
    for (const char *rel : {"", "x", ".."}) EXPECT_EQ(kfile_absolute_path(rel), 0) << rel;

    const char *cases[][2] = {
        {"a\\b\\..\\c", "a\\c"},   {".\\.\\a", "a"},           {"a\\..", ""},
        {"x\\..\\..\\y", "..\\y"}, {"a.b\\..\\c", "c"},        {"a\\..b\\c", "a\\..b\\c"},
        {"a\\.b\\c", "a\\.b\\c"},  {".", "."},                 {"..", ".."},
        {"\\\\srv\\sh\\..\\x", "\\\\srv\\x"},                  {"a\\.\\b", "a\\b"},
        {"a\\.", "a\\"},           {"C:\\a\\b\\..", "C:\\a\\"}, {"a\\..\\..\\b", "..\\b"},
        {"..\\a", "..\\a"},        {"...\\..\\a", "...\\..\\a"}, {"a\\\\..\\b", "a\\\\..\\b"},
        {"C:\\dir\\..\\..\\x", "x"}, {"a/b/../c", "a/c"},      {"", ""},
    };
    for (auto &c : cases) EXPECT_EQ(dots(c[0]), c[1]) << c[0];
}

TEST(AbsPath, RelativeAndUpOne)
{
    const char *cases[][3] = {
        {"C:\\a\\b\\c.txt", "C:\\a", "b\\c.txt"},
        {"C:\\a\\b\\c.txt", "C:\\x\\y", "..\\..\\a\\b\\c.txt"},
        {"C:\\a\\b\\c.txt", "C:\\a\\x", "..\\b\\c.txt"},
        {"C:\\a\\b\\c.txt", "C:\\A\\B", "c.txt"},
        {"C:\\ab\\c.txt", "C:\\a", "..\\ab\\c.txt"},
        {"C:\\a", "C:\\a\\b", "..\\..\\a"},
        {"C:\\a\\b", "C:\\a\\b", "..\\b"},
        {"\\a\\b", "\\x", "..\\a\\b"},
        {"C:\\a\\b", "D:\\a", "b"},
        {"C:/a/b/c.txt", "C:\\a", "b/c.txt"},
        {"C:/a/b/c.txt", "C:\\x", "..\\a\\b\\c.txt"},
        {"C:\\a\\b\\c.txt", "C:\\a\\", "b\\c.txt"},
    };
    for (auto &c : cases) {
        char r[KFILE_PATHMAX];
        EXPECT_STREQ(kfile_relative_basename(r, c[0], c[1]), c[2]) << c[0] << " to " << c[1];
    }

    const char *up[][2] = {
        {"C:\\x\\y\\file.txt", "C:\\x\\file.txt"}, {"dir\\file", "file"}, {"C:\\file", "C:file"},
        {"a\\b\\", "a\\"}, {"file", "file"}, {"a/b/c", "a/c"},
    };
    for (auto &c : up) {
        char p[KFILE_PATHMAX];
        strcpy(p, c[0]);
        EXPECT_STREQ(kfile_up_one(p), c[1]) << c[0];
    }
}

// Absolute forms against the working folder, which a name outside ASCII can be, entered
// through kfile_set_wd; a folder that cannot be entered changes nothing.
TEST(AbsPath, WorkingFolderForms)
{
    ktest::TempDir td;
    ktest::KeepCwd keep;
    std::string dir = td / "w\xc3\xb6rk";
    ktest::make_dirs(dir + "/sub");
    ASSERT_EQ(kfile_set_wd(dir.c_str()), 0);
    std::string wd = kfile_get_wd();
    ASSERT_NE(wd.find("w\xc3\xb6rk"), std::string::npos);
    EXPECT_EQ(kfile_set_wd((td / "missing").c_str()), 1);
    EXPECT_EQ(std::string(kfile_get_wd()), wd);
    EXPECT_EQ(kfile_set_wd("sub"), 0);
    EXPECT_EQ(kfile_set_wd(".."), 0);
    // The working folder goes in front as it stands (POSIX keeps its slashes).
    std::string parent = wd.substr(0, wd.find_last_of("\\/") + 1);
    struct {
        const char *in;
        std::string want;
    } abs[] = {
        {"sub/f.txt", wd + "\\sub\\f.txt"},
        {"..\\f.txt", parent + "f.txt"},
        {"", wd},
        {"C:\\x\\.\\y\\", "C:\\x\\y\\"},
    };
    for (auto &c : abs) {
        char p[KFILE_PATHMAX];
        strcpy(p, c.in);
        EXPECT_EQ(std::string(kfile_make_absolute(p)), c.want) << c.in;
    }

    std::string sep = wd.back() == '\\' || wd.back() == '/' ? "" : "\\";
    struct {
        const char *in;
        std::string want;
    } exp[] = {
        {"f.txt", wd + sep + "f.txt"}, {"\\f.txt", "\\f.txt"}, {"D:\\f.txt", "D:\\f.txt"},
        {"C:\\", "C:\\"},              {"C:f.txt", wd + sep + "C:f.txt"},
    };
    for (auto &c : exp) {
        char d[KFILE_PATHMAX], inplace[KFILE_PATHMAX];
        EXPECT_EQ(std::string(kfile_expandname(d, c.in)), c.want) << c.in;
        strcpy(inplace, c.in);
        kfile_expandname(nullptr, inplace);
        EXPECT_EQ(std::string(inplace), c.in[0] == '\\' ? std::string(c.in) : c.want) << c.in;
    }

    // A result that cannot fit is refused, never cut.
    std::string longname(505, 'n');
    char p[KFILE_PATHMAX];
    strcpy(p, longname.c_str());
    EXPECT_STREQ(kfile_make_absolute(p), "");
    char d[KFILE_PATHMAX];
    EXPECT_STREQ(kfile_expandname(d, longname.c_str()), "");
}

TEST(AbsPath, HushMarker)
{
    ktest::TempDir td;
    std::string a = td / "a", b = a + "/b";
    ktest::make_dirs(b);
    EXPECT_EQ(kfile_hushit(b.c_str()), 0);
    ktest::make_dirs(b + "/.hush"); // a folder of that name is no marker
    EXPECT_EQ(kfile_hushit(b.c_str()), 0);
    ktest::remove_all(b + "/.hush");
    ktest::write_file(b + "/.hush", "");
    EXPECT_EQ(kfile_hushit(b.c_str()), 1);
    EXPECT_EQ(kfile_hushit((b + "\\").c_str()), -1);
    ktest::write_file(a + "/.hush", "");
    EXPECT_EQ(kfile_hushit(b.c_str()), -1);
    EXPECT_EQ(kfile_hushit(std::string(600, 'x').c_str()), 0);
}

static void set_env(const char *name, const char *value)
{
#ifdef _WIN32
    _putenv_s(name, value ? value : "");
#else
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
#endif
}

// An over-long value is no value (never the previous variable's); the temporary folder comes
// from TEMP, then TMP, and the working folder only as the last resort.
TEST(AbsPath, EnvironmentAndTemporaryFolder)
{
    set_env("KT_SHORT", "short");
    set_env("KT_LONG", std::string(1500, 'v').c_str());
    EXPECT_STREQ(kfile_getenv("KT_SHORT"), "short");
    EXPECT_EQ(kfile_getenv("KT_LONG"), nullptr);
    EXPECT_EQ(kfile_getenv("KT_NOT_SET_AT_ALL"), nullptr);
#ifdef _WIN32
    _wputenv_s(L"KT_UNI", L"\u00e9t\u00e9"); // the narrow form would take the ANSI code page
#else
    set_env("KT_UNI", "\xc3\xa9t\xc3\xa9");
#endif
    EXPECT_STREQ(kfile_getenv("KT_UNI"), "\xc3\xa9t\xc3\xa9");

    char dst[KFILE_PATHMAX];
    set_env("TEMP", "tempdir");
    set_env("TMP", "tmpdir");
    kfile_temppath_from_env(dst);
    EXPECT_STREQ(dst, "tempdir");
    set_env("TEMP", nullptr);
    kfile_temppath_from_env(dst);
    EXPECT_STREQ(dst, "tmpdir");
    set_env("TMP", nullptr);
    set_env("TMPDIR", nullptr);
    kfile_temppath_from_env(dst);
    EXPECT_STRNE(dst, "");
    EXPECT_NE(kfile_status(dst), 0); // an existing folder: /tmp on POSIX, "." on Windows

    std::string tp = kfile_temppath(nullptr);
    ASSERT_FALSE(tp.empty());
    EXPECT_TRUE(tp.back() == '\\' || tp.back() == '/');
    EXPECT_STRNE(kfile_nullfile(), "");
}

TEST(AbsPath, VolumeQueries)
{
    char label[200], serial[16], fs[100];
    int32_t maxlen = 0;
    std::string wd = kfile_get_wd(); // a drive path on Windows, a folder on POSIX
    kfile_volumeinfo(wd.c_str(), label, serial, fs, &maxlen);
    if (kfile_get_wd()[1] == ':') {
        kfile_volumeinfo("C", label, serial, fs, &maxlen); // the drive of a letter alone
        EXPECT_STREQ(fs, "NTFS");
        char fs2[100];
        kfile_volumeinfo("C:\\anything", nullptr, nullptr, fs2, nullptr);
        EXPECT_STREQ(fs2, fs);
    }
    EXPECT_STRNE(fs, "unknown");
    EXPECT_GT(maxlen, 0);
    double total = 0;
    double freeb = kfile_freespace(wd.c_str(), &total);
    EXPECT_GT(total, 0);
    EXPECT_LE(freeb, total);

    kfile_volumeinfo("\\\\nohost-kt\\none", label, serial, fs, &maxlen);
    EXPECT_STREQ(label, "unknown");
    EXPECT_STREQ(fs, "unknown");
    EXPECT_STREQ(serial, "-1");
    EXPECT_EQ(maxlen, -1);
    EXPECT_EQ(kfile_freespace("\\\\nohost-kt\\none", &total), 0);
    EXPECT_EQ(total, 0);
}

// A ".." can climb no higher than the root of an absolute name: the drive, the share or the
// leading separator stays, and the name never turns into one in the working folder.
TEST(AbsPath, DotsStopAtTheRoot)
{
    const char *cases[][2] = {
        {"C:\\dir\\..\\..\\x", "C:\\x"},
        {"C:/a/../../../x/y", "C:\\x\\y"},
        {"C:\\..", "C:\\"},
        {"\\a\\..\\..\\x", "\\x"},
        {"/a/../../x", "\\x"},
        {"\\\\srv\\sh\\..\\x", "\\\\srv\\sh\\x"},
        {"//srv/sh/a/../../../x", "\\\\srv\\sh\\x"},
        {"\\\\srv\\sh\\..", "\\\\srv\\sh\\"},
        {"C:\\a\\..\\b\\..\\..\\c\\.\\d", "C:\\c\\d"},
    };
    for (auto &c : cases) {
        char p[KFILE_PATHMAX];
        strcpy(p, c[0]);
        EXPECT_STREQ(kfile_make_absolute(p), c[1]) << c[0];
    }

    // A relative name that climbs past the working folder's root stops there too.
    ktest::TempDir td;
    ktest::KeepCwd keep;
    ASSERT_EQ(kfile_set_wd(td.path().c_str()), 0);
    std::string wd = kfile_get_wd();
    std::string root = wd.size() > 2 && wd[1] == ':' ? wd.substr(0, 3) : wd.substr(0, 1);
    std::string climb;
    for (int i = 0; i < 40; i++) climb += "../";
    char p[KFILE_PATHMAX];
    strcpy(p, (climb + "x/y").c_str());
    EXPECT_EQ(std::string(kfile_make_absolute(p)), root + "x\\y");
}
