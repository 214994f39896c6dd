// Recursive search and the directory queries on real trees.
#include "klib/kfile.h"
#include "ktest.h"
#include "paths_links.h"
#include "mem/mem_internal.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string bs(std::string s)   // the library's own separators
{
    for (auto &c : s) if (c == '/') c = '\\';
    return s;
}

int chain_length(const KFILEREC &r)
{
    int n = 0;
    for (const KFILELEVEL *l = r.levels; l; l = l->next) n++;
    return n;
}

// The relative names delivered, in order, with the record's invariants checked on the way.
std::vector<std::string> walk(const std::string &pattern, int recurse)
{
    std::vector<std::string> out;
    KFILEREC r;
    int more = kfile_recfindfirst(pattern.c_str(), &r, recurse);
    for (; more == 1; more = kfile_recfindnext(&r)) {
        out.push_back(r.relname);
        EXPECT_EQ(std::string(r.fullname), std::string(r.dir) + r.name);
        EXPECT_EQ(std::string(r.fullname), std::string(r.root) + r.relname);
        if (out.size() > 10000) break;   // a walk that does not end
    }
    EXPECT_EQ(more, 0);
    EXPECT_EQ(r.levels, nullptr);
    kfile_recfindclose(&r);   // harmless once over
    return out;
}

std::set<std::string> as_set(const std::vector<std::string> &v) { return {v.begin(), v.end()}; }

} // namespace

TEST(RecursiveSearch, OrderRelativeNamesAndRecursion)
{
    ktest::TempDir t;
    const std::string u = "\xc3\xbc", n = "\xc3\xb1.txt";   // "ü" and "ñ.txt"
    ktest::write_file(t / "a.txt", "a");
    ktest::write_file(t / "b.doc", "b");
    ktest::write_file(t / "s/c.txt", "c");
    ktest::write_file(t / "x.txt/d.txt", "d");   // a folder named like a match is entered, never delivered
    ktest::write_file(t / "x.txt/e.doc", "e");
    ktest::write_file(t / (u + "/" + n), "n");
    ktest::make_dirs(t / "s/empty");

    std::string root = bs(t.path()) + "\\";
    auto all = walk(root + "*.txt", 1);
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[0], "a.txt");   // a folder's own files come before its subfolders
    EXPECT_EQ(as_set(all), (std::set<std::string>{"a.txt", "s\\c.txt", "x.txt\\d.txt", u + "\\" + n}));
    EXPECT_EQ(walk(root + "*.txt", 0), std::vector<std::string>{"a.txt"});
    EXPECT_EQ(as_set(walk(t.path() + "/", 1)).size(), 6u);   // an empty name part is "*"

    // Depth first: the three levels of the first file stay open until closed.
    KFILEREC r;
    ASSERT_EQ(kfile_recfindfirst((root + "s\\*").c_str(), &r, 1), 1);
    EXPECT_STREQ(r.relname, "c.txt");
    EXPECT_STREQ(r.spec, "*");
    EXPECT_EQ(std::string(r.root), root + "s\\");
    kfile_recfindclose(&r);   // still open: a fresh start would not know the old levels
    ktest::write_file(t / "deep/l1/l2/f.txt", "f");
    ASSERT_EQ(kfile_recfindfirst((root + "deep\\*.txt").c_str(), &r, 1), 1);
    EXPECT_STREQ(r.relname, "l1\\l2\\f.txt");
    EXPECT_EQ(chain_length(r), 3);
    kfile_recfindclose(&r);
    EXPECT_EQ(r.levels, nullptr);
    EXPECT_STREQ(r.name, "f.txt");   // the texts keep the last file

    // Nothing to find: over at once, nothing held.
    ktest::make_dirs(t / "void/sub");
    EXPECT_EQ(kfile_recfindfirst((root + "void\\*").c_str(), &r, 1), 0);
    EXPECT_EQ(r.levels, nullptr);
    EXPECT_EQ(kfile_recfindfirst((root + "missing\\*").c_str(), &r, 1), 0);
    EXPECT_EQ(kfile_recfindfirst(std::string(600, 'p').c_str(), &r, 1), 0);

    // No folder part: the working folder, and relname equals fullname.
    ktest::KeepCwd keep;
    fs::current_path(fs::u8path(t.path()));
    ASSERT_EQ(kfile_recfindfirst("*.doc", &r, 1), 1);
    EXPECT_STREQ(r.root, "");
    std::set<std::string> docs;
    do {
        EXPECT_STREQ(r.relname, r.fullname);
        docs.insert(r.fullname);
    } while (kfile_recfindnext(&r) == 1);
    EXPECT_EQ(docs, (std::set<std::string>{"b.doc", "x.txt\\e.doc"}));
}

TEST(RecursiveSearch, LinksAreEnteredButNeverLoop)
{
    ktest::TempDir t;
    ktest::write_file(t / "real/f.txt", "f");
    std::vector<std::string> links = {"link", "loop", "real/back", "real/back2", "flink.txt"};
    ASSERT_TRUE(ktest::make_symlink(t / "real", t / "link"));        // another folder: entered
    ASSERT_TRUE(ktest::make_symlink(t.path(), t / "loop"));           // the top itself
    ASSERT_TRUE(ktest::make_symlink(t.path(), t / "real/back"));      // two ways back up: without
    ASSERT_TRUE(ktest::make_symlink(t.path(), t / "real/back2"));     // the check the walk doubles per level
    ASSERT_TRUE(ktest::make_symlink(t / "real/f.txt", t / "flink.txt"));
    auto got = walk(bs(t.path()) + "\\*.txt", 1);
    for (auto &l : links) paths_test::drop_link(t / l);
    EXPECT_EQ(as_set(got), (std::set<std::string>{"flink.txt", "real\\f.txt", "link\\f.txt"}));
    EXPECT_EQ(got.size(), 3u);
}

TEST(RecursiveSearch, LevelThatCannotBeAllocatedEndsTheSearch)
{
    ktest::TempDir t;
    ktest::write_file(t / "a.txt", "a");
    ktest::write_file(t / "s/b.txt", "b");
    std::string pattern = bs(t.path()) + "\\*.txt";
    KFILEREC r;
    mem__test_fail(KLM_FAIL_ALLOC);
    int first = kfile_recfindfirst(pattern.c_str(), &r, 1);
    mem__test_fail(0);
    EXPECT_EQ(first, -1);
    EXPECT_EQ(r.levels, nullptr);
    // Mid-walk: the level of the subfolder cannot be had; every level goes.
    ASSERT_EQ(kfile_recfindfirst(pattern.c_str(), &r, 1), 1);
    EXPECT_STREQ(r.relname, "a.txt");
    mem__test_fail(KLM_FAIL_ALLOC);
    int next = kfile_recfindnext(&r);
    mem__test_fail(0);
    EXPECT_EQ(next, -1);
    EXPECT_EQ(r.levels, nullptr);
    EXPECT_EQ(kfile_recfindnext(&r), 0);
}

TEST(RecursiveSearch, StopsCleanlyAtThePathLimit)
{
    ktest::TempDir t;
    // A chain of folders whose paths pass 511 bytes, a file at every level.
    std::string dir = t.path();
    std::vector<std::string> files;
    while (dir.size() < 600) {
        dir += "/" + std::string(40, 'd');
        std::error_code ec;
        fs::create_directory(fs::u8path(dir), ec);
        if (ec) break;   // the system's own limit came first
        std::string f = dir + "/f.txt";
        ktest::write_file(f, "x");
        files.push_back(f);
    }
    ASSERT_GE(files.size(), 5u);
    std::set<std::string> want;
    std::string prefix = bs(t.path()) + "\\";
    for (auto &f : files)
        // A folder is searched when its pattern ("...\\*.txt", as long as "...\\f.txt") fits.
        if (bs(f).size() < KFILE_PATHMAX) want.insert(bs(f).substr(prefix.size()));
    auto got = walk(prefix + "*.txt", 1);
    EXPECT_EQ(as_set(got), want);
    EXPECT_LT(want.size(), files.size());
}

TEST(DirectoryQueries, FoldersOnlyAndEmptyFolders)
{
    ktest::TempDir t;
    ktest::write_file(t / "f.txt", "x");
    ktest::write_file(t / "dot/.hidden", "");
    ktest::write_file(t / "withdir/sub/x", "");
    ktest::make_dirs(t / "empty");
    ktest::make_dirs(t / "d.txt");

    std::set<std::string> dirs;
    KFILE k;
    for (int more = kfile_findfirstdir((t.path() + "/*").c_str(), &k); more; more = kfile_findnextdir(&k)) {
        EXPECT_TRUE(k.attrib & KFILE_DIR) << k.name;
        dirs.insert(k.name);
    }
    EXPECT_EQ(dirs, (std::set<std::string>{".", "..", "dot", "withdir", "empty", "d.txt"}));
    EXPECT_EQ(kfile_findfirstdir((t.path() + "/*.txt").c_str(), &k), 1);
    EXPECT_STREQ(k.name, "d.txt");
    EXPECT_EQ(kfile_findnextdir(&k), 0);
    EXPECT_EQ(kfile_findfirstdir((t.path() + "/f*").c_str(), &k), 0);
    // Stepping a search for everything keeps to folders too.
    int files = 0;
    for (int more = kfile_findfirst((t.path() + "/f*").c_str(), &k); more; more = kfile_findnextdir(&k)) files++;
    EXPECT_EQ(files, 1);   // the first match is the caller's; no further one is a folder

    struct Case { std::string path; int want; } cases[] = {
        {t / "empty", 1}, {t / "empty/", 1}, {bs(t / "empty") + "\\", 1}, {t / "dot", 0}, {t / "withdir", 0},
        {t.path(), 0}, {t / "f.txt", -1}, {t / "missing", -1}, {"", -1},
    };
    for (auto &c : cases) EXPECT_EQ(kfile_dir_is_empty(c.path.c_str()), c.want) << c.path;
}

TEST(DirectoryQueries, FindInPath)
{
    ktest::TempDir t;
    ktest::KeepCwd keep;
    fs::current_path(fs::u8path(t.path()));
    ktest::write_file("bin/tool.exe", "");
    ktest::write_file("here/tool.exe", "");
    ktest::write_file("cc/only.txt", "");
    ktest::make_dirs("no/tool.exe");   // a folder of that name is not a find
    const std::string abs = ktest::cwd() + "/bin/tool.exe";

    struct Case { const char *name, *list; int want; std::string result; } cases[] = {
        {"tool.exe", "no;;bin", -1, "bin\\tool.exe"},
        {"tool.exe", " no ; bin ", -1, "bin\\tool.exe"},   // entries are trimmed
        {"tool.exe", "no:bin", -1, "bin\\tool.exe"},       // ':' separates too
        {"tool.exe", "no;here/", -1, "here/tool.exe"},
        {"only.txt", "no;bin;", 0, "only.txt"},             // ends with the working folder, last tried
        {"only.txt", "no;c:cc", 0, "c:cc\\only.txt"},       // a ':' after one character is a drive's
        {"only.txt", "", 0, "only.txt"},
        {"only.txt", nullptr, 0, "only.txt"},
    };
    for (auto &c : cases) {
        char result[KFILE_PATHMAX] = "x";
        EXPECT_EQ(kfile_find_in_path(result, c.name, c.list), c.want) << c.list;
        EXPECT_EQ(std::string(result), c.result) << c.list;
    }
    ktest::write_file("only.txt", "");
    char result[KFILE_PATHMAX] = "untouched";
    EXPECT_EQ(kfile_find_in_path(result, "only.txt", "no;;bin"), -1);
    EXPECT_STREQ(result, "only.txt");
    // An absolute name is tested as it is; the result stays as it was.
    strcpy(result, "untouched");
    EXPECT_EQ(kfile_find_in_path(result, abs.c_str(), "no"), -1);
    EXPECT_EQ(kfile_find_in_path(result, (ktest::cwd() + "/no/tool.exe").c_str(), "bin"), 0);
    EXPECT_STREQ(result, "untouched");
    // An entry longer than a path buffer is passed over.
    std::string list = std::string(600, 'z') + ";bin";
    EXPECT_EQ(kfile_find_in_path(result, "tool.exe", list.c_str()), -1);
    EXPECT_STREQ(result, "bin\\tool.exe");
}
