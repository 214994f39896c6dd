#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "klib/kfile.h"
#include "ktest.h"

static std::string last_part(const std::string &p)
{
    size_t i = p.find_last_of("\\/");
    return i == std::string::npos ? p : p.substr(i + 1);
}

// Files and folders are created exclusively, empty, with distinct names, in the folder asked
// for; a folder name outside ASCII works.
TEST(TempMake, CreatesUniqueFilesAndFolders)
{
    ktest::TempDir td;
    const std::string dirs[] = {td.path(), td / "d\xc3\xa9j\xc3\xa0"};
    ktest::make_dirs(dirs[1]);
    for (const std::string &dir : dirs) {
        SCOPED_TRACE(dir);
        std::set<std::string> names;
        for (int i = 0; i < 20; i++) {
            char result[KFILE_PATHMAX];
            int folder = i % 2;
            ASSERT_EQ(kfile_make_temp(result, dir.c_str(), "tw", folder), 1);
            std::string r = result;
            EXPECT_EQ(r.compare(0, dir.size(), dir), 0);
            EXPECT_EQ(last_part(r).compare(0, 2, "tw"), 0);
            EXPECT_EQ(kfile_status(result), folder ? 2 : 1);
            if (!folder) {
                EXPECT_EQ(ktest::read_file(r), "");
            }
            names.insert(r);
        }
        EXPECT_EQ(names.size(), 20u);
    }
}

TEST(TempMake, DefaultsAndFailures)
{
    ktest::TempDir td;
    char result[KFILE_PATHMAX];

    // No folder: the temporary folder; no prefix: "tmp".
    ASSERT_EQ(kfile_make_temp(result, nullptr, nullptr, 0), 1);
    std::string r = result;
    std::string tp = kfile_temppath(nullptr);
    EXPECT_EQ(r.compare(0, tp.size(), tp), 0);
    EXPECT_EQ(last_part(r).compare(0, 3, "tmp"), 0);
    EXPECT_EQ(kfile_remove_utf8(result), 0);

    // A folder that does not exist, and a name that would not fit: nothing, and an empty result.
    EXPECT_EQ(kfile_make_temp(result, (td / "missing").c_str(), "x", 0), 0);
    EXPECT_STREQ(result, "");
    std::string longdir = td.path() + "/" + std::string(490, 'a');
    EXPECT_EQ(kfile_make_temp(result, longdir.c_str(), "x", 1), 0);
    EXPECT_STREQ(result, "");
}

// A name and nothing behind it: the folder is created when missing, and two calls differ.
TEST(TempName, FreshNamesWithoutFiles)
{
    ktest::TempDir td;
    std::string dir = td.path() + "\\new\\sub"; // the library splits folders at backslashes
    std::string a = kfile_tempname(dir.c_str(), "ab");
    std::string b = kfile_tempname(dir.c_str(), "ab");
    EXPECT_EQ(kfile_status(dir.c_str()), 2);
    EXPECT_NE(a, b);
    EXPECT_EQ(kfile_status(a.c_str()), 0);
    EXPECT_EQ(kfile_status(b.c_str()), 0);
    EXPECT_EQ(last_part(a).compare(0, 2, "ab"), 0);

    char zip[KFILE_PATHMAX];
    kfile_abstmpnam_ex(zip, "zip");
    std::string z = zip;
    ASSERT_GT(z.size(), 4u);
    EXPECT_EQ(z.substr(z.size() - 4), ".zip");
    EXPECT_EQ(kfile_status(zip), 0);
}

// Names never repeat within a process: a long run of them in one folder, with nothing left behind
// (a name's file went again), and none the same.
TEST(TempName, NoRepeatsInALongRun)
{
    ktest::TempDir td;
    std::set<std::string> names;
    for (int i = 0; i < 10000; i++) {
        std::string n = kfile_tempname(td.path().c_str(), "r");
        ASSERT_FALSE(n.empty());
        names.insert(n);
    }
    EXPECT_EQ(names.size(), 10000u);
    EXPECT_EQ(kfile_dir_is_empty(td.path().c_str()), 1);
}

// A folder is made with either separator; a folder that cannot be made yields a name elsewhere,
// never one inside it.
TEST(TempName, FoldersWithEitherSeparator)
{
    ktest::TempDir td;
    for (const char *sub : {"/new/sub", "\\back\\sub", "/mixed\\deep/er"}) {
        std::string dir = td.path() + sub;
        std::string name = kfile_tempname(dir.c_str(), "s");
        EXPECT_EQ(name.compare(0, dir.size(), dir), 0) << sub << ": " << name;
        EXPECT_EQ(kfile_status(dir.c_str()), 2) << sub;
        EXPECT_EQ(kfile_status(name.c_str()), 0) << sub;
    }
    ktest::write_file(td / "file.txt", "x");
    std::string blocked = td / "file.txt/sub";
    std::string name = kfile_tempname(blocked.c_str(), "s");
    EXPECT_FALSE(name.empty());
    EXPECT_NE(name.compare(0, blocked.size(), blocked), 0) << name;
}

#ifndef _WIN32
// Children forked from a process that already made names make names of their own: files made
// side by side in one folder never collide, and no two children hand out one name.
TEST(TempMake, ForkedChildrenNeverCollide)
{
    ktest::TempDir td;
    char first[KFILE_PATHMAX];
    ASSERT_EQ(kfile_make_temp(first, td.path().c_str(), "f", 0), 1);   // the generator is seeded
    const int children = 6, each = 300;
    std::vector<pid_t> pids;
    for (int c = 0; c < children; c++) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            int failures = 0;
            std::string names;
            for (int i = 0; i < each; i++) {
                char r[KFILE_PATHMAX];
                if (kfile_make_temp(r, td.path().c_str(), "f", 0) != 1) failures++;
                names += std::string(kfile_tempname(td.path().c_str(), "n")) + "\n";
            }
            ktest::write_file(td / ("names" + std::to_string(c)), names);
            _exit(failures > 100 ? 100 : failures);
        }
        pids.push_back(pid);
    }
    std::set<std::string> handed;
    for (int c = 0; c < children; c++) {
        int st = 0;
        ASSERT_EQ(waitpid(pids[c], &st, 0), pids[c]);
        ASSERT_TRUE(WIFEXITED(st));
        EXPECT_EQ(WEXITSTATUS(st), 0) << "child " << c << " failed to make that many files";
        std::string text = ktest::read_file(td / ("names" + std::to_string(c)));
        for (size_t at = 0, lf; (lf = text.find('\n', at)) != std::string::npos; at = lf + 1)
            handed.insert(text.substr(at, lf - at));
    }
    EXPECT_EQ(handed.size(), (size_t)(children * each));
}
#endif
