// Directory search and the path tests on real trees.
#include "klib/kfile.h"
#include "ktest.h"
#include "paths_links.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <time.h>

#ifdef _WIN32
#include <windows.h>
#endif

namespace fs = std::filesystem;

namespace {

std::string bs(std::string s)   // the library's own separators
{
    for (auto &c : s) if (c == '/') c = '\\';
    return s;
}

struct Match { std::string fullname; int32_t attrib; double size; KTM date; };

// Every match of the pattern by name, with the record's invariants checked on the way.
std::map<std::string, Match> search(const std::string &pattern)
{
    std::map<std::string, Match> out;
    KFILE f;
    for (int more = kfile_findfirst(pattern.c_str(), &f); more; more = kfile_findnext(&f)) {
        EXPECT_EQ(out.count(f.name), 0u) << f.name;
        out[f.name] = Match{f.fullname, f.attrib, f.size, f.date};
    }
    kfile_findclose(&f);
    kfile_findclose(&f);   // closing twice is harmless
    return out;
}

void set_readonly(const std::string &path)
{
    fs::permissions(fs::u8path(path), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
}

} // namespace

TEST(Search, TreeContentsAndAttributes)
{
    ktest::TempDir t;
    const std::string accented = "caf\xc3\xa9 'q' x.txt";
    ktest::write_file(t / "plain.txt", "12345");
    ktest::write_file(t / ".hidden", "");
    ktest::write_file(t / "with space.txt", "ab");
    ktest::write_file(t / accented, "abc");
    ktest::write_file(t / "ro.txt", "r");
    set_readonly(t / "ro.txt");
    ktest::make_dirs(t / "sub/inner");
    ktest::make_dirs(t / "empty");
    ASSERT_TRUE(ktest::make_symlink(t / "sub", t / "dirlink"));

    std::string dir = bs(t.path()) + "\\";
    auto m = search(dir + "*");
    paths_test::drop_link(t / "dirlink");   // before any assertion can leave it to the clean-up
    for (const char *n : {".", "..", "plain.txt", ".hidden", "with space.txt", "ro.txt", "sub", "empty", "dirlink"})
        ASSERT_EQ(m.count(n), 1u) << n;
    ASSERT_EQ(m.count(accented), 1u);
    EXPECT_EQ(m.size(), 10u);   // nothing from inside the folders or behind the link

    EXPECT_EQ(m["plain.txt"].fullname, dir + "plain.txt");
    EXPECT_EQ(m[accented].fullname, dir + accented);
    EXPECT_EQ(m["plain.txt"].size, 5.0);
    EXPECT_EQ(m[accented].size, 3.0);
    EXPECT_EQ(m["plain.txt"].attrib & (KFILE_DIR | KFILE_SYMLINK | KFILE_HIDDEN | KFILE_READONLY), 0);
    EXPECT_TRUE(m["sub"].attrib & KFILE_DIR);
    EXPECT_FALSE(m["sub"].attrib & KFILE_SYMLINK);
    EXPECT_TRUE(m[".hidden"].attrib & KFILE_HIDDEN);
    EXPECT_TRUE(m["ro.txt"].attrib & KFILE_READONLY);
    EXPECT_EQ(m["dirlink"].attrib & (KFILE_DIR | KFILE_SYMLINK), KFILE_DIR | KFILE_SYMLINK);

    // A fresh file carries this year's date, as local calendar time.
    time_t now = time(nullptr);
    struct tm lt = *localtime(&now);
    EXPECT_NEAR(m["plain.txt"].date.tm_year, lt.tm_year, 1);

    // The folder part may use either separator.
    auto fw = search(t.path() + "/*.TXT");
    EXPECT_EQ(fw.count("plain.txt") + fw.count("with space.txt") + fw.count("ro.txt"), 3u);
    EXPECT_EQ(fw.count("sub"), 0u);
    EXPECT_EQ(fw["ro.txt"].fullname, t.path() + "/ro.txt");

    auto q = search(dir + "r?.txt");
    EXPECT_EQ(q.size(), 1u);
    EXPECT_EQ(q.count("ro.txt"), 1u);

    // As the Windows search matches: "*.*" is every name, '?' one character (not one byte).
    auto all = search(dir + "*.*");
    m.erase("dirlink");   // dropped above
    EXPECT_EQ(all.size(), m.size());
    EXPECT_EQ(all.count("sub"), 1u);
    auto one = search(dir + "caf? 'q' x.txt");
    EXPECT_EQ(one.size(), 1u);
    EXPECT_EQ(one.count(accented), 1u);
}

// Links are shown as themselves on both builds, and only one that leads to a regular file may be
// opened and read as a file: a dangling link never counts as one.
TEST(Search, LinksAreListedAsLinksAndCountAsWhatTheyLeadTo)
{
    ktest::TempDir t;
    ktest::write_file(t / "file", "x");
    if (!ktest::make_symlink(t / "file", t / "filelink") || !ktest::make_symlink(t / "nowhere", t / "dangling"))
        GTEST_SKIP() << "no links here";
    struct Case { const char *name; int regular; } cases[] = {{"file", 1}, {"filelink", 1}, {"dangling", 0}};
    std::map<std::string, int> regular;
    std::map<std::string, int32_t> attrib;
    KFILE f;
    for (int more = kfile_findfirst((bs(t.path()) + "\\*").c_str(), &f); more; more = kfile_findnext(&f)) {
        regular[f.name] = kfile_is_regular_file(&f);
        attrib[f.name] = f.attrib;
    }
    kfile_findclose(&f);
    paths_test::drop_link(t / "filelink");
    paths_test::drop_link(t / "dangling");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(regular.count(c.name), 1u);
        EXPECT_EQ(regular[c.name], c.regular);
        EXPECT_EQ((attrib[c.name] & KFILE_SYMLINK) != 0, strcmp(c.name, "file") != 0);
        EXPECT_FALSE(attrib[c.name] & KFILE_DIR);
    }
}

TEST(Search, NoMatchMissingFolderAndNoFolderPart)
{
    ktest::TempDir t;
    ktest::write_file(t / "abc.txt", "x");
    ktest::KeepCwd keep;
    ktest::write_file(t / "abd.txt", "x");

    KFILE f;
    strcpy(f.fullname, "keep");
    EXPECT_EQ(kfile_findfirst((bs(t.path()) + "\\zz*").c_str(), &f), 0);
    EXPECT_STREQ(f.fullname, "keep");
    kfile_findclose(&f);
    EXPECT_EQ(kfile_findnext(&f), 0);
    EXPECT_EQ(kfile_findfirst((t.path() + "/missing/*").c_str(), &f), 0);
    kfile_findclose(&f);
    EXPECT_EQ(kfile_findfirst("", &f), 0);

    // A pattern without a folder searches the working folder: fullname equals name.
    fs::current_path(fs::u8path(t.path()));
    auto m = search("ab*");
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m["abc.txt"].fullname, "abc.txt");

    // A search stopped early and closed, then the record reused.
    ASSERT_EQ(kfile_findfirst("*", &f), 1);
    kfile_findclose(&f);
    EXPECT_EQ(kfile_findnext(&f), 0);
    EXPECT_EQ(kfile_findfirst("abd*", &f), 1);
    EXPECT_STREQ(f.name, "abd.txt");
    EXPECT_STREQ(f.dir, "");
    EXPECT_EQ(kfile_findnext(&f), 0);   // the end closes the search
    EXPECT_EQ(kfile_findnext(&f), 0);
}

TEST(Search, StatusOfFilesFoldersAndLinks)
{
    ktest::TempDir t;
    ktest::write_file(t / "f.txt", "x");
    ktest::make_dirs(t / "d");
    ktest::write_file(t / "n\xc3\xa9.txt", "x");
    ASSERT_TRUE(ktest::make_symlink(t / "d", t / "dlink"));
    ASSERT_TRUE(ktest::make_symlink(t / "f.txt", t / "flink"));
    struct Case { std::string path; int want; } cases[] = {
        {t / "f.txt", 1}, {bs(t / "f.txt"), 1}, {t / "d", 2}, {t / "d/", 2}, {t / "missing", 0},
        {t / "n\xc3\xa9.txt", 1}, {t / "dlink", 2}, {t / "flink", 1}, {"", 0},
        {std::string(600, 'x'), 0},
    };
    int got[sizeof cases / sizeof cases[0]];
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) got[i] = kfile_status(cases[i].path.c_str());
    paths_test::drop_link(t / "dlink");
    paths_test::drop_link(t / "flink");
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) EXPECT_EQ(got[i], cases[i].want) << cases[i].path;
}

#ifdef _WIN32
// A bare drive names its root to the existence test as to the listing, even when the drive's
// current folder (kept in the "=C:" variable for a drive that is not the current one) is gone.
TEST(Search, BareDriveIsItsRoot)
{
    ktest::TempDir t;
    ktest::KeepCwd keep;
    fs::current_path(fs::u8path(t.path()));
    char drive = ktest::cwd()[0] == 'C' ? 'D' : 'C';
    const char var[] = {'=', drive, ':', 0}, bare[] = {drive, ':', 0};
    const char gone[] = {drive, ':', '\\', 'n', 'o', '-', 's', 'u', 'c', 'h', 0};
    char saved[MAX_PATH] = "";
    DWORD had = GetEnvironmentVariableA(var, saved, sizeof saved);
    SetEnvironmentVariableA(var, gone);
    char pattern[KFILE_PATHMAX];
    kfile_addwild(pattern, bare);
    int status = kfile_status(bare);
    KFILE k;
    int listed = kfile_findfirst(pattern, &k);
    kfile_findclose(&k);
    SetEnvironmentVariableA(var, had ? saved : nullptr);
    if (kfile_status((std::string(1, drive) + ":\\").c_str()) != 2) GTEST_SKIP() << "no drive " << drive;
    EXPECT_EQ(std::string(pattern), std::string(bare) + "\\*");
    EXPECT_EQ(listed, 1);
    EXPECT_EQ(status, 2);
}
#endif

TEST(Search, MatchesWhoseFullNameDoesNotFitAreSkipped)
{
    ktest::TempDir t;
    // A folder deep enough that its path with a separator takes 500 bytes.
    std::string dir = t.path();
    while (dir.size() < 500 - 101) dir += "/" + std::string(100, 'd');
    dir += "/" + std::string(498 - dir.size() - 1, 'e');
    ASSERT_EQ(dir.size() + 1, 499u);
    ktest::make_dirs(dir);
    // 499 + 12 = 511 bytes fits; 499 + 13 = 512 does not.
    ktest::write_file(dir + "/" + std::string(12, 'a'), "fits");
    ktest::write_file(dir + "/" + std::string(13, 'b'), "too long");
    ktest::write_file(dir + "/" + std::string(11, 'c'), "fits");
    auto m = search(dir + "/*");
    EXPECT_EQ(m.count(std::string(12, 'a')), 1u);
    EXPECT_EQ(m.count(std::string(11, 'c')), 1u);
    EXPECT_EQ(m.count(std::string(13, 'b')), 0u);
    EXPECT_EQ(m[std::string(12, 'a')].fullname.size(), 511u);

    // A pattern that does not fit a path buffer finds nothing.
    KFILE f;
    EXPECT_EQ(kfile_findfirst((dir + "/" + std::string(20, '*')).c_str(), &f), 0);
    kfile_findclose(&f);
}

TEST(Search, SizeOfFiles)
{
    ktest::TempDir t;
    ktest::write_file(t / "empty", "");
    ktest::write_file(t / "five", "12345");
    ktest::write_file(t / "\xc3\xa9t\xc3\xa9", "123");
    EXPECT_EQ(kfile_size((t / "empty").c_str()), 0.0);
    EXPECT_EQ(kfile_size(bs(t / "five").c_str()), 5.0);
    EXPECT_EQ(kfile_size((t / "\xc3\xa9t\xc3\xa9").c_str()), 3.0);
    EXPECT_EQ(kfile_size((t / "missing").c_str()), -1.0);
    EXPECT_EQ(kfile_size(t.path().c_str()), -1.0);

    // 5 GiB, sparse: the exact byte count from both the size query and the search.
    const double five_gib = 5368709120.0;
    std::string big = t / "big";
    ktest::write_file(big, "");
    fs::resize_file(fs::u8path(big), 5368709120ULL);
    EXPECT_EQ(kfile_size(big.c_str()), five_gib);
    auto m = search(t / "big");
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m["big"].size, five_gib);
}
