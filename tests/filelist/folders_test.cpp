#include "listcase.h"

#include "ktest.h"

#include <stdlib.h>

#include <algorithm>

using listcase::List;
using Names = std::vector<std::string>;

namespace {

/* Sets PATH for one test and puts the old value back. */
struct PathVar {
    std::string old;
    bool had;
    explicit PathVar(const std::string &value)
    {
        const char *v = getenv("PATH");
        had = v != nullptr;
        if (had) old = v;
        ktest::set_env("PATH", value.c_str());
    }
    ~PathVar() { ktest::set_env("PATH", had ? old.c_str() : nullptr); }
};

Names sorted_names(const FILELIST &fl)
{
    Names v = listcase::names(fl);
    std::sort(v.begin(), v.end());
    return v;
}

} // namespace

/* Elements split at the platform's separator, cleaned, kept in order with repeats; empty, missing,
 * non-folder and over-long elements give nothing; a value far beyond any fixed buffer is read
 * whole, so the folders at its end are found too. */
TEST(FilelistFolders, SearchPathFolders)
{
    ktest::TempDir t("pathdirs");
    ktest::make_dirs(t / "bin");
    ktest::make_dirs(t / "d\xC3\xBCr");
    ktest::write_file(t / "file", "x");
    const char sep = ktest::path_list_separator();
    std::string filler;
    for (int i = 0; i < 300; i++) filler += t / ("missing" + std::to_string(i)) + sep;
    std::string value = filler + t / "bin" + sep + sep + "  " + t / "d\xC3\xBCr" + " " + sep
                        + t / "file" + sep + std::string(600, 'x') + sep + t / "bin";
    ASSERT_GT(value.size(), 8000u);
    PathVar path(value);

    List l;
    listcase::fill(&l.fl, {{"kept"}}, FILELIST_BY_NAME, "dir stays");
    filelist_add_path_dirs(&l.fl);
    EXPECT_EQ(listcase::names(l.fl), (Names{"kept", t / "bin", t / "d\xC3\xBCr", t / "bin"}));
    EXPECT_STREQ(l.fl.dir, "dir stays");
    for (uint64_t i = 1; i < l.fl.n; i++) {
        EXPECT_EQ(l.fl.entry[i].attrib, KFILE_DIR);
        EXPECT_GT(l.fl.entry[i].date.tm_year, 100);
    }

    /* the other platform's separator does not split */
    const char other = sep == ':' ? ';' : ':';
    PathVar joined(t / "bin" + other + t / "bin");
    filelist_clear(&l.fl);
    filelist_add_path_dirs(&l.fl);
    EXPECT_EQ(l.fl.n, 0u);
}

TEST(FilelistFolders, FoldersAtAPathAndFilesInListedFolders)
{
    ktest::TempDir t("dirsonly");
    ktest::write_file(t / "a/x.txt", "1");
    ktest::write_file(t / "a/y.dat", "2");
    ktest::write_file(t / "b/z.txt", "3");
    ktest::write_file(t / "c.txt", "4");
    ktest::make_dirs(t / "ab");

    List dirs;
    filelist_add_dirs_only(&dirs.fl, (t / "a*").c_str());
    EXPECT_EQ(sorted_names(dirs.fl), (Names{t.path() + "\\a", t.path() + "\\ab"}));
    for (uint64_t i = 0; i < dirs.fl.n; i++) EXPECT_TRUE(dirs.fl.entry[i].attrib & KFILE_DIR);
    filelist_add_dirs_only(&dirs.fl, (t / "b").c_str());
    EXPECT_EQ(dirs.fl.n, 3u);

    List files;
    listcase::fill(&files.fl, {{"stale"}}, FILELIST_UNSORTED, "old");
    filelist_fill_from_dirs(&files.fl, &dirs.fl, "*.txt");
    EXPECT_EQ(sorted_names(files.fl), (Names{t.path() + "\\a\\x.txt", t.path() + "\\b\\z.txt"}));
    EXPECT_STREQ(files.fl.dir, "");
    EXPECT_TRUE(listcase::storage_ok(files.fl));
}
