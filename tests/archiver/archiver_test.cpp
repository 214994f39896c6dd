/*
 * Runs the archiver wrappers against real zip and 7z archives that are built in temporary folders
 * from one fixed member set. The set holds names with brackets, a leading dash, a blank inside a
 * folder name and escaped high bytes. Each test makes a Fixture or its own archive and calls one
 * wrapper. It then reads back what reached the disk through tree() and ktest::read_file and
 * compares that with the expected names and contents. PathSet swaps PATH for one scope so that
 * runs with no archiver to find can be checked. Building the fixture itself runs the 7z program
 * through ktest::run_archiver.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "klib/archiver.h"
#include "klib/kfile.h"
#include "ktest.h"
#include "ktest_archives.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <stdlib.h>
#endif

namespace {

/* The members every fixture archive holds. */
const std::vector<std::pair<std::string, std::string>> members = {
    {"a.txt", "plain a\n"},
    {"[a].txt", "bracketed\n"},
    {"-dx", "dash\n"},
    {"sub dir/b.txt", "b in a folder with a blank\n"},
    {"\xc3\xa9t\xc3\xa9.txt", "accented\n"},
};

/* A folder with t.zip and t.7z made from the members. */
struct Fixture {
    // dir is declared first because members are initialised in declaration order: src, zip and
    // sevenz are built from dir's path and would read an unbuilt TempDir if they came before it.
    ktest::TempDir dir{"arch"};
    std::string src = dir / "src", zip = dir / "t.zip", sevenz = dir / "t.7z";
    Fixture()
    {
        ktest::make_dirs(src);
        EXPECT_EQ(ktest::make_zip(src, zip, members), 0);
        // 7z runs inside src with each member as a relative argument after "--". Names such as
        // "-dx" are therefore not read as switches, and every member is stored under its path
        // relative to src. -bd turns off 7z's progress indicator.
        std::vector<std::string> args = {"a", "-bd", sevenz, "--"};
        for (const auto &m : members) args.push_back(m.first);
        EXPECT_EQ(ktest::run_archiver("7z", args, src), 0);
    }
};

/* The names in a folder, sorted, '/' between parts. */
std::vector<std::string> tree(const std::string &folder)
{
    std::vector<std::string> out;
    std::vector<std::string> todo = {""};
    while (!todo.empty()) {
        std::string rel = todo.back();
        todo.pop_back();
        KFILE k;
        std::string pattern = folder + (rel.empty() ? "" : "/" + rel) + "/*";
        // A folder that cannot be listed is skipped, so a missing folder gives an empty vector
        // rather than an error.
        if (!kfile_findfirst(pattern.c_str(), &k)) continue;
        do {
            std::string n = k.name;
            // "." and ".." are skipped so the walk never pushes the folder itself or its parent
            // back onto the stack.
            if (n == "." || n == "..") continue;
            std::string r = rel.empty() ? n : rel + "/" + n;
            if (k.attrib & KFILE_DIR) todo.push_back(r);
            else out.push_back(r);
        } while (kfile_findnext(&k));
    }
    // Find order and stack order are not fixed, so the result is sorted before tests compare it
    // with sorted expectations.
    std::sort(out.begin(), out.end());
    return out;
}

// Replaces PATH for the lifetime of the object and writes the old value back in the destructor. A
// PATH that was unset beforehand comes back as an empty string, not as unset.
struct PathSet {
    std::string saved;
    explicit PathSet(const std::string &path)
    {
        const char *p = getenv("PATH");
        saved = p ? p : "";
        ktest::set_env("PATH", path.c_str());
#ifndef _WIN32
        setenv("PATH", path.c_str(), 1);
#endif
    }
    ~PathSet()
    {
        ktest::set_env("PATH", saved.c_str());
#ifndef _WIN32
        setenv("PATH", saved.c_str(), 1);
#endif
    }
};

} // namespace

// Each listing wrapper writes its output to a file, and the 7z lister also runs on the zip. Only
// the presence of every member name in the text is checked, not the layout of the listing.
TEST(ArchiverRuns, ListingsHoldEveryMember)
{
    Fixture f;
    struct { int (*list)(const char *, const char *); std::string archive; } cases[] = {
        {archiver_list_unzip, f.zip}, {archiver_list_7z, f.sevenz}, {archiver_list_7z, f.zip}};
    for (const auto &c : cases) {
        std::string listing = f.dir / "listing.txt";
        EXPECT_EQ(c.list(c.archive.c_str(), listing.c_str()), 1) << c.archive;
        std::string text = ktest::read_file(listing);
        for (const auto &m : members) EXPECT_NE(text.find(m.first), std::string::npos) << m.first;
        // The same listing path serves every case, so it is removed after each one to keep a later
        // case from passing on an earlier case's text.
        ktest::remove_all(listing);
    }
}

TEST(ArchiverRuns, ExtractOneMemberLiterally)
{
    Fixture f;
    using Run = int (*)(const char *, const char *, const char *);
    // Each case gives a wrapper, an archive, the member text passed, and the exact tree expected
    // in the output folder afterwards.
    struct { Run run; std::string archive, member; std::vector<std::string> expect; } cases[] = {
        {archiver_extract_unzip_flat, f.zip, "sub dir/b.txt", {"b.txt"}},
        {archiver_extract_unzip_flat, f.zip, "SUB DIR\\B.TXT", {"b.txt"}},   // case ignored, '\\'
        {archiver_extract_unzip_flat, f.zip, "[a].txt", {"[a].txt"}},        // not a pattern for a.txt
        {archiver_extract_unzip_flat, f.zip, "?.txt", {}},
        {archiver_extract_unzip_flat, f.zip, "*", {}},
        {archiver_extract_unzip_flat, f.zip, members[4].first, {members[4].first}},
        {archiver_extract_unzip_folders, f.zip, "sub dir/b.txt", {"sub dir/b.txt"}},
        {archiver_extract_7z_flat, f.sevenz, "sub dir/b.txt", {"b.txt"}},
        {archiver_extract_7z_flat, f.sevenz, "[a].txt", {"[a].txt"}},
        {archiver_extract_7z_flat, f.zip, "a.txt", {"a.txt"}},
        // A member that would be read as an option is never passed: nothing runs.
        {archiver_extract_unzip_flat, f.zip, "-dx", {}},
        {archiver_extract_unzip_folders, f.zip, "-dx", {}},
        {archiver_extract_7z_flat, f.sevenz, "-dx", {}},
    };
    for (const auto &c : cases) {
        // A fresh output folder per case keeps files from one extraction out of the next case's
        // tree.
        ktest::TempDir out("x");
        int ran = c.run(c.archive.c_str(), c.member.c_str(), out.path().c_str());
        // Members starting with '-' expect 0 and all others expect 1. Because the tree must then
        // match exactly, "?.txt" and "*" returning 1 with an empty tree show they matched no
        // member instead of acting as wildcards.
        EXPECT_EQ(ran, c.member[0] == '-' ? 0 : 1) << c.member;
        EXPECT_EQ(tree(out.path()), c.expect) << c.member;
        // Flat runs drop folder parts, so "sub dir/b.txt" arrives as "b.txt". Each extracted file
        // is therefore matched to members by its last path part, and its content is compared with
        // theirs.
        for (const auto &name : c.expect) {
            std::string base = name.substr(name.rfind('/') + 1);
            for (const auto &m : members)
                if (m.first.substr(m.first.rfind('/') + 1) == base) {
                    EXPECT_EQ(ktest::read_file(out / name), m.second) << name;
                }
        }
    }
}

TEST(ArchiverRuns, ExtractEverythingFlat)
{
    Fixture f;
    ktest::TempDir out("all");
    EXPECT_EQ(archiver_extract_unzip_all_flat(f.zip.c_str(), out.path().c_str()), 1);
    // All five files land in one folder: "sub dir/b.txt" loses its folder. expect is sorted to
    // match tree()'s order.
    std::vector<std::string> expect = {"-dx", "[a].txt", "a.txt", "b.txt", members[4].first};
    std::sort(expect.begin(), expect.end());
    EXPECT_EQ(tree(out.path()), expect);
}

TEST(ArchiverRuns, LeadingDashArchiveAndUnchangedWorkingFolder)
{
    Fixture f;
    // The archive is copied into work as "-x.zip" and named only relatively, so it must reach the
    // archiver as a file name and not as an option.
    ktest::TempDir work("wd"), out("dash");
    ktest::KeepCwd keep;
    // ASSERT, not EXPECT: the relative name "-x.zip" only resolves once work is the working
    // folder.
    ASSERT_EQ(kfile_set_wd(work.path().c_str()), 0);
    ktest::write_file(work / "-x.zip", ktest::read_file(f.zip));
    std::string before = kfile_get_wd();
    EXPECT_EQ(archiver_extract_unzip_flat("-x.zip", "a.txt", out.path().c_str()), 1);
    EXPECT_EQ(tree(out.path()), std::vector<std::string>{"a.txt"});
    EXPECT_EQ(archiver_list_unzip("-x.zip", (out / "l.txt").c_str()), 1);
    EXPECT_NE(ktest::read_file(out / "l.txt").find("a.txt"), std::string::npos);
    EXPECT_EQ(std::string(kfile_get_wd()), before);
    // Neither the extraction nor the listing left anything in the working folder besides the
    // archive.
    EXPECT_EQ(tree(work.path()), std::vector<std::string>{"-x.zip"});
}

TEST(ArchiverRuns, BuildsAZipFromANameFile)
{
    ktest::TempDir dir("build");
    // The name file lists paths relative to src, one of them starting with '-', so building must
    // not read it as an option.
    ktest::write_file(dir / "src/one.txt", "1");
    ktest::write_file(dir / "src/sub/-two.txt", "22");
    ktest::write_file(dir / "names.txt", "one.txt\nsub/-two.txt\n");
    std::string zip = dir / "made.zip";
    // The last two arguments are the files for the archiver's output and error text. The test
    // afterwards checks only that both exist.
    EXPECT_EQ(archiver_zip_build(zip.c_str(), (dir / "names.txt").c_str(), (dir / "src").c_str(),
                                 (dir / "src/z1.out").c_str(), (dir / "src/z1.err").c_str()),
              1);
    ktest::TempDir out("check");
    EXPECT_EQ(archiver_extract_unzip_all_flat(zip.c_str(), out.path().c_str()), 1);
    // Extracted flat, "sub/-two.txt" arrives as "-two.txt".
    EXPECT_EQ(tree(out.path()), (std::vector<std::string>{"-two.txt", "one.txt"}));
    EXPECT_TRUE(ktest::exists(dir / "src/z1.out"));
    EXPECT_TRUE(ktest::exists(dir / "src/z1.err"));
}

TEST(ArchiverRuns, MissingEffectWhenNothingCanRun)
{
    Fixture f;
    ktest::TempDir out("miss");
    // A folder that cannot be entered: the archiver is not started.
    EXPECT_EQ(archiver_extract_unzip_flat(f.zip.c_str(), "a.txt", (out / "none").c_str()), 0);
    // The unreachable output folder is not created as a side effect.
    EXPECT_FALSE(ktest::exists(out / "none"));
    // No archiver on PATH.
    {
        // PATH now points only at an empty temporary folder, so neither unzip nor 7z can be found.
        PathSet p(out.path());
        EXPECT_EQ(archiver_list_unzip(f.zip.c_str(), (out / "l.txt").c_str()), 0);
        EXPECT_EQ(archiver_extract_7z_flat(f.sevenz.c_str(), "a.txt", out.path().c_str()), 0);
    }
    // With PATH back, out is still empty: no listing file and no extracted member was written.
    EXPECT_EQ(tree(out.path()), std::vector<std::string>{});
}

TEST(ArchiverRuns, PasswordProtectedMemberDoesNotHang)
{
    ktest::TempDir dir("pw");
    ktest::write_file(dir / "secret.txt", "hidden\n");
    // The zip's only member is stored with the password "pass".
    ASSERT_EQ(ktest::run_archiver("zip", {"-q", "-P", "pass", "pw.zip", "secret.txt"}, dir.path()), 0);
    std::string zip = dir / "pw.zip";
    using Run = int (*)(const char *, const char *, const char *);
    for (Run run : {archiver_extract_unzip_flat, archiver_extract_unzip_folders,
                    archiver_extract_7z_flat}) {
        ktest::TempDir out("pwx");
        auto start = std::chrono::steady_clock::now();
        // Every wrapper must still return 1 and finish within 60 seconds, which shows the run did
        // not sit waiting for a password.
        EXPECT_EQ(run(zip.c_str(), "secret.txt", out.path().c_str()), 1);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
        std::vector<std::string> got = tree(out.path());
        // Whatever did land in out must not hold the protected text, so nothing was extracted with
        // a guessed password.
        for (const auto &name : got) EXPECT_NE(ktest::read_file(out / name), "hidden\n");
    }
}

TEST(ArchiverRuns, ExtractedCopyCountsOnlyAsTheListedRegularFile)
{
    ktest::TempDir dir("listed");
    ktest::write_file(dir / "src/d/x.txt", "listed");
    // zip -r runs from src and writes to ../m.zip, storing the folder entry "d/" alongside
    // "d/x.txt".
    ASSERT_EQ(ktest::run_archiver("zip", {"-q", "-r", "../m.zip", "--", "d"}, dir / "src"), 0);   // "d/" too
    ARCHIVER_MEMBER m, folder, cased;
    // The lookup accepts '\\' as separator and hands back the stored name with '/'. The size is 6,
    // the length of "listed".
    ASSERT_EQ(archiver_find_member((dir / "m.zip").c_str(), "d\\x.txt", &m), 1);
    EXPECT_STREQ(m.name, "d/x.txt");
    EXPECT_EQ(m.size, 6u);
    // Names match regardless of case; the entry found keeps its stored spelling.
    EXPECT_EQ(archiver_find_member((dir / "m.zip").c_str(), "D/X.TXT", &cased), 1);   // the first in any case
    EXPECT_STREQ(cased.name, "d/x.txt");
    EXPECT_EQ(archiver_find_member((dir / "m.zip").c_str(), "d", &folder), 1);
    EXPECT_EQ(folder.folder, 1);
    // A member is found only by its full stored path, never by its last part alone.
    EXPECT_EQ(archiver_find_member((dir / "m.zip").c_str(), "x.txt", &cased), 0);   // never by its last part

    // Three copies: "real" matches the archive, "same length" differs in one byte of content, and
    // "longer" has one extra byte. This separates the content check from the size check.
    ktest::write_file(dir / "real/d/x.txt", "listed");
    ktest::write_file(dir / "same length/d/x.txt", "listeD");
    ktest::write_file(dir / "longer/d/x.txt", "listed!");
    ktest::make_dirs(dir / "folder link");
    ktest::make_dirs(dir / "file link/d");
#ifdef _WIN32
    bool links = false;   // Wine shows a Unix link as what it leads to: only the Linux build can tell
#else
    bool links = ktest::make_symlink("../real/d", dir / "folder link/d")
                 && ktest::make_symlink("../../real/d/x.txt", dir / "file link/d/x.txt");
#endif
    // ok is the expected return value; -1 marks a case that cannot be set up on this build and is
    // skipped.
    struct { std::string folder, name; const ARCHIVER_MEMBER *entry; int ok; } cases[] = {
        {"real", "d/x.txt", &m, 1},
        {"real", "d\\x.txt", &m, 1},
        {"real", "d/../d/x.txt", &m, 0},
        {"real", "d", &folder, 0},
        {"same length", "d/x.txt", &m, 0},
        {"longer", "d/x.txt", &m, 0},
        {"missing", "d/x.txt", &m, 0},
        {"folder link", "d/x.txt", &m, links ? 0 : -1},
        {"file link", "d/x.txt", &m, links ? 0 : -1},
    };
    for (const auto &c : cases) {
        // Link cases are skipped on Windows and wherever make_symlink failed. A path through "..",
        // a folder entry, a missing folder and a file reached through a link are all expected to
        // fail the check.
        if (c.ok < 0) continue;
        EXPECT_EQ(archiver_check_extracted((dir / c.folder).c_str(), c.name.c_str(), c.entry), c.ok) << c.folder << " " << c.name;
    }
}

// The listing read from the archiver's output as it comes: every member is in the stream, the
// run ends with it, and an archive path with a blank stays one argument. Without an archiver on
// PATH nothing starts and there is no stream.
TEST(ArchiverRuns, ListingThroughAPipe)
{
    Fixture f;
    ktest::make_dirs(f.dir / "with blank");
    std::string zip = f.dir / "with blank/t.zip", sevenz = f.dir / "with blank/t.7z";
    ktest::write_file(zip, ktest::read_file(f.zip));
    ktest::write_file(sevenz, ktest::read_file(f.sevenz));
    // sevenz selects the lister: 0 for unzip, 1 for 7z, and the zip is also listed through 7z.
    // Both archives sit under a folder whose name holds a blank.
    struct { int sevenz; std::string archive; } cases[] = {{0, zip}, {1, sevenz}, {1, zip}};
    for (const auto &c : cases) {
        ARCHIVER_LISTING run;
        ASSERT_EQ(archiver_list_open(&run, c.archive.c_str(), c.sevenz), 1) << c.archive;
        ASSERT_NE(run.stream, nullptr);
        std::string text;
        char buf[4096];
        size_t got;
        while ((got = fread(buf, 1, sizeof buf, run.stream)) > 0) text.append(buf, got);
        archiver_list_close(&run);
        // Closing sets run.stream back to nullptr.
        EXPECT_EQ(run.stream, nullptr);
        for (const auto &m : members) EXPECT_NE(text.find(m.first), std::string::npos) << m.first << " " << c.archive;
    }
    ktest::TempDir out("pipe");
    PathSet p(out.path());
    ARCHIVER_LISTING run;
    // With PATH emptied the open fails with 0 and leaves no stream. archiver_list_close is then
    // still called on the failed run.
    EXPECT_EQ(archiver_list_open(&run, f.zip.c_str(), 0), 0);
    EXPECT_EQ(run.stream, nullptr);
    archiver_list_close(&run);
}
