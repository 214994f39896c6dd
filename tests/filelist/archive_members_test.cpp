/*
 * Lists and opens archive members through the library. Zip and 7z archives are built with
 * ktest::make_zip or an external archiver, then read with filelist_fill_from_zip, scanned as
 * folders by filelist_fill_from_disk, opened through kzopen_special and archive_extract, or
 * written by filelist_create_zipfile. Most tests first build a PrivateTemp so that the library's
 * temporary files land in a private folder, and end by checking that this folder is empty.
 * NestedTree gives three levels of zips inside zips, and contents() walks a folder so the tests
 * can compare what is left on disk.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "klib/filelist.h"
#include "klib/kfile.h"
#include "klib/kzfile.h"
#include "ktest.h"
#include "ktest_archives.h"

namespace {

using Files = std::vector<std::pair<std::string, std::string>>;

// Awkward names: brackets, a leading dash, a blank inside a folder name, non-ASCII bytes, and an
// empty file whose expected size is 0.
const Files members = {
    {"a.txt", "plain a\n"},
    {"[a].txt", "bracketed\n"},
    {"-dx", "dash\n"},
    {"sub dir/b.txt", "b in a folder with a blank\n"},
    {"\xc3\xa9t\xc3\xa9.txt", "accented\n"},
    {"empty.txt", ""},
};

// Listed names use '\\' between parts, so "sub dir/b.txt" is expected as "sub dir\\b.txt".
std::string backslashed(std::string s)
{
    std::replace(s.begin(), s.end(), '/', '\\');
    return s;
}

/* name -> size of every entry, sorted by name. */
std::vector<std::pair<std::string, double>> entries(const FILELIST &fl)
{
    std::vector<std::pair<std::string, double>> v;
    for (uint64_t i = 0; i < fl.n; i++) v.emplace_back(fl.entry[i].name, fl.entry[i].size);
    // Sorting makes the comparison independent of the order the archiver stored members in.
    std::sort(v.begin(), v.end());
    return v;
}

std::vector<std::pair<std::string, double>> expected(const Files &files, const std::string &prefix = "")
{
    std::vector<std::pair<std::string, double>> v;
    // Only the member name is converted; the prefix is added as given.
    for (const auto &f : files) v.emplace_back(prefix + backslashed(f.first), (double)f.second.size());
    std::sort(v.begin(), v.end());
    return v;
}

/* Everything below a folder (files and folders), '/' between parts. */
std::vector<std::string> contents(const std::string &folder)
{
    // A stack of relative paths to walk, starting with "" for the folder itself; a folder whose
    // search fails adds nothing.
    std::vector<std::string> out, todo = {""};
    while (!todo.empty()) {
        std::string rel = todo.back();
        todo.pop_back();
        KFILE k;
        if (!kfile_findfirst((folder + (rel.empty() ? "" : "/" + rel) + "/*").c_str(), &k)) continue;
        do {
            std::string n = k.name;
            // Skipping these keeps the walk from revisiting the same folder and its parent.
            if (n == "." || n == "..") continue;
            std::string r = rel.empty() ? n : rel + "/" + n;
            out.push_back(r);
            // A subfolder is both reported and queued, so its contents follow in the sorted
            // result.
            if (k.attrib & KFILE_DIR) todo.push_back(r);
        } while (kfile_findnext(&k));
    }
    std::sort(out.begin(), out.end());
    return out;
}

/* Points the temporary folder (TEMP) at a private one for the test's lifetime. */
struct PrivateTemp {
    // Declared before the other fields, so the folder exists before the constructor body points
    // TEMP at it.
    ktest::TempDir dir{"temp"};
    std::string saved;
    // Records whether TEMP existed, so the destructor removes it again rather than leaving it set
    // to an empty value.
    bool had;
    PrivateTemp()
    {
        const char *t = getenv("TEMP");
        had = t != nullptr;
        saved = t ? t : "";
        set(dir.path().c_str());
    }
    ~PrivateTemp() { set(had ? saved.c_str() : nullptr); }
    // A null value removes TEMP; outside Windows setenv and unsetenv are called as well as
    // ktest::set_env.
    static void set(const char *v)
    {
        ktest::set_env("TEMP", v);
#ifndef _WIN32
        if (v) setenv("TEMP", v, 1); else unsetenv("TEMP");
#endif
    }
};

/* A tree: a.txt, sub/pack.zip holding x.txt and inner.zip, which holds y.txt and deep.zip,
 * which holds z.txt. */
struct NestedTree {
    ktest::TempDir dir{"nest"};
    // Initialised after dir, since both paths are built from it.
    std::string root = dir / "root", work = dir / "work";
    NestedTree()
    {
        ktest::write_file(root + "/a.txt", "aaa");
        ktest::make_dirs(work);
        // Built from the inside out: each zip's bytes are read back to become a member of the
        // next, and the inner zips stay in work so a scan of root sees only a.txt and
        // sub/pack.zip.
        EXPECT_EQ(ktest::make_zip(work, "deep.zip", {{"z.txt", "zzzz"}}), 0);
        EXPECT_EQ(ktest::make_zip(work, "inner.zip", {{"y.txt", "yy"}, {"deep.zip", ktest::read_file(work + "/deep.zip")}}), 0);
        ktest::make_dirs(root + "/sub");
        EXPECT_EQ(ktest::make_zip(work, root + "/sub/pack.zip",
                                  {{"x.txt", "x"}, {"inner.zip", ktest::read_file(work + "/inner.zip")}}),
                  0);
    }
};

/* The whole file, read through the library (its paths may hold '\\'). */
std::string read_all(const char *path)
{
    std::string s;
    KZFILE *z = kzopen(path, "rb");
    // A failed open or reaching -1 ends the loop, so a file that cannot be opened reads as empty.
    for (int c; z && (c = kzgetc(z)) != -1;) s += (char)c;
    kzclose(z);
    return s;
}

std::vector<std::string> names(const FILELIST &fl)
{
    std::vector<std::string> v;
    // Kept in list order, unlike entries(), so tests can check the order.
    for (uint64_t i = 0; i < fl.n; i++) v.push_back(fl.entry[i].name);
    return v;
}

} // namespace

TEST(ArchiveLists, MembersAsTheArchiversListThem)
{
    PrivateTemp temp;
    ktest::TempDir dir("members");
    std::string src = dir / "src";
    ktest::make_dirs(src);
    ASSERT_EQ(ktest::make_zip(src, dir / "m.zip", members), 0);
    // "--" ends the options, so the 7z command line takes "-dx" as a file name.
    std::vector<std::string> args = {"a", "-bd", dir / "m.7z", "--"};
    for (const auto &m : members) args.push_back(m.first);
    ASSERT_EQ(ktest::run_archiver("7z", args, src), 0);

    for (const std::string &archive : {dir / "m.zip", dir / "m.7z"}) {
        FILELIST fl;
        filelist_init(&fl);
        EXPECT_EQ(filelist_fill_from_zip(&fl, archive.c_str(), "*"), 0) << archive;
        EXPECT_EQ(std::string(fl.dir), archive);
        EXPECT_EQ(entries(fl), expected(members)) << archive;
        // Refilling the same list gives 5 of the 6 members, so it replaces the earlier entries
        // rather than adding to them.
        EXPECT_EQ(filelist_fill_from_zip(&fl, archive.c_str(), "*.txt"), 0);
        EXPECT_EQ(fl.n, members.size() - 1);   // not "-dx"
        filelist_free(&fl);
    }
    EXPECT_EQ(contents(temp.dir.path()), std::vector<std::string>{});
}

TEST(ArchiveLists, DiskScanListsArchivesAsFolders)
{
    PrivateTemp temp;
    NestedTree t;
    std::string x = "sub\\pack.zip\\x.txt", inner = "sub\\pack.zip\\inner.zip";
    struct { int level; std::vector<std::string> expect; } cases[] = {
        {1, {"a.txt", "sub\\pack.zip"}},
        // In mode 1 an archive listed as a folder gets its entry after its contents.
        {2, {"a.txt", "sub\\pack.zip", inner, x}},
        {3, {"a.txt", "sub\\pack.zip", inner, inner + "\\deep.zip", inner + "\\deep.zip\\z.txt", inner + "\\y.txt", x}},
    };
    for (const auto &c : cases) {
        FILELIST fl;
        filelist_init(&fl);
        int64_t n = filelist_fill_from_disk(&fl, t.root.c_str(), nullptr, nullptr, c.level, FILELIST_ALL_FOLDERS);
        std::vector<std::string> got = names(fl);
        // FILELIST_ALL_FOLDERS adds an entry for the folder "sub", which the expectations leave
        // out.
        got.erase(std::remove(got.begin(), got.end(), "sub"), got.end());   // the folder entry
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, c.expect) << c.level;
        // Members of nested archives are not counted in the scan's result.
        EXPECT_EQ(n, (int64_t)fl.n - (c.level == 3 ? 3 : 0)) << c.level;
        filelist_free(&fl);
    }
    // Nested members come before the members of the archive that holds them.
    FILELIST fl;
    filelist_init(&fl);
    // Flag 0 adds no folder entries; the first entry is z.txt, whose 4 bytes are checked next.
    filelist_fill_from_disk(&fl, (t.root + "/sub").c_str(), nullptr, nullptr, 3, 0);
    EXPECT_EQ(names(fl), (std::vector<std::string>{"pack.zip\\inner.zip\\deep.zip\\z.txt",
                                                  "pack.zip\\inner.zip\\y.txt",
                                                  "pack.zip\\inner.zip\\deep.zip",
                                                  "pack.zip\\x.txt", "pack.zip\\inner.zip"}));
    EXPECT_EQ(fl.entry[0].size, 4.0);
    filelist_free(&fl);
    EXPECT_EQ(contents(temp.dir.path()), std::vector<std::string>{});
}

TEST(ArchiveMembers, ReadThroughNestedArchivesLeavingNothingBehind)
{
    PrivateTemp temp;
    NestedTree t;
    // The working folder is moved to work and restored afterwards, so the last check shows no file
    // left in the current folder.
    ktest::KeepCwd keep;
    ASSERT_EQ(kfile_set_wd(t.work.c_str()), 0);
    std::vector<std::string> before = contents(t.work);
    std::string pack = t.root + "/sub/pack.zip";
    struct { std::string archive, member, content; } cases[] = {
        {"", pack + "/x.txt", "x"},
        {"", pack + "/inner.zip/deep.zip/z.txt", "zzzz"},
        {"", backslashed(pack + "/INNER.ZIP/y.txt"), "yy"},   // names inside ignore case
        {pack, "inner.zip\\y.txt", "yy"},
        {"", t.root + "/a.txt", "aaa"},
        {pack, "inner.zip", ""},
        {"", pack + "/missing.txt", "-"},
        {"", pack + "/inner.zip", ""},
        {"", pack + "/inner", "-"},             // a folder-like prefix of a member
        {"", t.root + "/a.txt/b", "-"},         // a file on the way that is no archive
    };
    for (const auto &c : cases) {
        // Prefilled so the failing cases prove the call clears it to "".
        char extracted[KFILE_PATHMAX] = "junk";
        KZFILE *z = kzopen_special(c.archive.empty() ? nullptr : c.archive.c_str(), c.member.c_str(), extracted);
        if (c.content == "-") {
            EXPECT_EQ(z, nullptr) << c.member;
            EXPECT_STREQ(extracted, "") << c.member;
            continue;
        }
        ASSERT_NE(z, nullptr) << c.member;
        std::string got;
        for (int ch; (ch = kzgetc(z)) != -1;) got += (char)ch;
        kzclose(z);
        // An empty expected content skips the comparison; those cases only check that the member
        // opens.
        if (!c.content.empty()) {
            EXPECT_EQ(got, c.content) << c.member;
        }
        // An extracted copy exists whenever the path passes through a .zip or an archive is given;
        // a plain file such as a.txt is opened in place.
        EXPECT_EQ(extracted[0] != 0, c.archive.empty() ? c.member.find(".zip") != std::string::npos : true) << c.member;
        // Removes the copy together with the folder made to hold it.
        if (extracted[0]) kfile_remove_file_plus_parent_dir(extracted);
    }
    EXPECT_EQ(contents(temp.dir.path()), std::vector<std::string>{});
    EXPECT_EQ(contents(t.work), before);
}

TEST(ArchiveMembers, ExtractOneAndRefuseOptionNames)
{
    PrivateTemp temp;
    ktest::TempDir dir("extract");
    ASSERT_EQ(ktest::make_zip(dir / "src", dir / "m.zip", members), 0);
    std::string zip = dir / "m.zip";
    // ok is archive_extract's result: 1 for a copied member, 0 for a refused name, a missing
    // member or a folder.
    struct { std::string member, content; int ok; } cases[] = {
        {"sub dir/b.txt", "b in a folder with a blank\n", 1},
        {"[a].txt", "bracketed\n", 1},
        {members[4].first, "accented\n", 1},
        {"-dx", "", 0},
        {"missing.txt", "", 0},
        {"sub dir", "", 0},   // a folder of the archive
    };
    for (const auto &c : cases) {
        char dest[KFILE_PATHMAX] = "junk";
        EXPECT_EQ(archive_extract(zip.c_str(), c.member.c_str(), dest), c.ok) << c.member;
        if (c.ok) {
            EXPECT_EQ(read_all(dest), c.content);
            kfile_remove_file_plus_parent_dir(dest);
        } else {
            EXPECT_STREQ(dest, "");
        }
        // Checked after every case, so a failed extraction that left files behind shows against
        // its own member.
        EXPECT_EQ(contents(temp.dir.path()), std::vector<std::string>{}) << c.member;
        char ex[KFILE_PATHMAX];
        KZFILE *z = kzopen_special(zip.c_str(), c.member.c_str(), ex);
        // kzopen_special must open exactly the members that archive_extract copies.
        EXPECT_EQ(z != nullptr, c.ok == 1) << c.member;
        kzclose(z);
        if (ex[0]) kfile_remove_file_plus_parent_dir(ex);
    }
}

TEST(ArchiveMembers, NestingEndsSixteenArchivesDeep)
{
    PrivateTemp temp;
    ktest::TempDir dir("chain");
    // z1.zip holds f.txt; zN.zip holds z(N-1).zip.
    ASSERT_EQ(ktest::make_zip(dir.path(), "z1.zip", {{"f.txt", "bottom"}}), 0);
    // Leaves only the zips in the folder, so the later scan lists nothing else at its top.
    ktest::remove_all(dir / "f.txt");
    // "-m" moves each zip into the next one, so after the loop only z17.zip remains on disk.
    for (int i = 2; i <= 17; i++)
        ASSERT_EQ(ktest::run_archiver("zip", {"-q", "-m", "z" + std::to_string(i) + ".zip",
                                              "z" + std::to_string(i - 1) + ".zip"}, dir.path()), 0);
    std::string path = dir.path(), inner;
    for (int i = 17; i >= 1; i--) inner += "/z" + std::to_string(i) + ".zip";
    char ex[KFILE_PATHMAX];
    EXPECT_EQ(kzopen_special(nullptr, (path + inner + "/f.txt").c_str(), ex), nullptr);   // 17 deep
    KZFILE *z = kzopen_special(nullptr, (path + inner + "/f.txt").substr(0, path.size() + inner.size() - 7).c_str(), ex);
    EXPECT_NE(z, nullptr);   // z1.zip itself, inside 16 archives
    kzclose(z);
    if (ex[0]) kfile_remove_file_plus_parent_dir(ex);

    FILELIST fl;
    filelist_init(&fl);
    filelist_fill_from_disk(&fl, dir.path().c_str(), nullptr, nullptr, 3, 0);
    std::vector<std::string> got = names(fl);
    EXPECT_EQ(got.size(), 16u);   // z16.zip ... z1.zip, each inside the one before; f.txt is 17 deep
    for (const auto &n : got) EXPECT_EQ(n.find("f.txt"), std::string::npos) << n;
    filelist_free(&fl);
    EXPECT_EQ(contents(temp.dir.path()), std::vector<std::string>{});
}

TEST(ArchiveLists, CreateZipReplacesOnlyOnSuccess)
{
    PrivateTemp temp;
    ktest::TempDir dir("mkzip");
    std::string src = dir / "src", zip = dir / "out/made.zip";
    ktest::write_file(src + "/one.txt", "1");
    ktest::write_file(src + "/sub/two.txt", "22");
    // An older file already sits at the target, so the tests can see whether it is replaced.
    ktest::write_file(zip, "old zip bytes");
    FILELIST fl;
    filelist_init(&fl);
    filelist_fill_from_disk(&fl, src.c_str(), nullptr, nullptr, 1, 0);
    ASSERT_EQ(fl.n, 2u);

    // On success the output holds only the new zip, and the run leaves z1.out and z1.err in the
    // source folder.
    EXPECT_EQ(filelist_create_zipfile(&fl, zip.c_str(), stdout), 0);
    EXPECT_EQ(contents(dir / "out"), std::vector<std::string>{"made.zip"});   // the old one gone
    FILELIST got;
    filelist_init(&got);
    EXPECT_EQ(filelist_fill_from_zip(&got, zip.c_str(), "*"), 0);
    EXPECT_EQ(entries(got), (std::vector<std::pair<std::string, double>>{{"one.txt", 1}, {"sub\\two.txt", 2}}));
    EXPECT_TRUE(ktest::exists(src + "/z1.out"));
    EXPECT_TRUE(ktest::exists(src + "/z1.err"));

    // Without zip on PATH no new zip appears: the old one is put back as it was.
    std::string before = ktest::read_file(zip);
    {
        const char *p = getenv("PATH");
        std::string saved = p ? p : "";
        // The source folder holds no zip program, so creation fails with -3 and the old bytes are
        // expected back unchanged.
        ktest::set_env("PATH", (dir / "src").c_str());
#ifndef _WIN32
        setenv("PATH", (dir / "src").c_str(), 1);
#endif
        EXPECT_EQ(filelist_create_zipfile(&fl, zip.c_str(), nullptr), -3);
        // The restored file is not a zip, so reading it as one gives -1.
        EXPECT_EQ(filelist_fill_from_zip(&got, zip.c_str(), "*"), -1);
        ktest::set_env("PATH", saved.c_str());
#ifndef _WIN32
        setenv("PATH", saved.c_str(), 1);
#endif
    }
    EXPECT_EQ(ktest::read_file(zip), before);
    EXPECT_EQ(contents(dir / "out"), std::vector<std::string>{"made.zip"});

    // A folder at the zip path is never replaced.
    ktest::make_dirs(dir / "folder.zip");
    // A folder at the target path is refused with -1 and left in place.
    EXPECT_EQ(filelist_create_zipfile(&fl, (dir / "folder.zip").c_str(), nullptr), -1);
    EXPECT_TRUE(ktest::is_dir(dir / "folder.zip"));
    filelist_free(&fl);
    filelist_free(&got);
    EXPECT_EQ(contents(temp.dir.path()), std::vector<std::string>{});
}
