#include <gtest/gtest.h>

#include <set>
#include <string>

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
