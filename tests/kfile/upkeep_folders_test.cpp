// Folder upkeep on real trees: preparing and making folders, copying, removing trees (never
// through a link), the dry-run log, and the UTF-8 file calls.
#include "klib/kfile.h"
#include "kfile/kfile_internal.h"
#include "ktest.h"
#include "ktest_sandbox.h"
#include "paths_links.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Turns every '/' into '\\', so "/tmp/k/a/b" becomes "\\tmp\\k\\a\\b". The kfile calls split paths
// only at backslashes (see the "x/y/z" case below), so tests pass paths through this whenever
// splitting matters.
std::string bs(std::string s)
{
    for (auto &c : s) if (c == '/') c = '\\';
    return s;
}

void set_readonly(const std::string &path)
{
    // Removes only the three write bits and leaves read and execute as they were, so the removal
    // has to deal with a file it may not write.
    fs::permissions(fs::u8path(path), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
}

// Splits text into lines at LF, dropping a CR just before it. A final LF adds no empty element,
// but a blank line does: "a\r\nb\n\nc" gives {"a", "b", "", "c"}.
std::vector<std::string> lines(const std::string &text)
{
    std::vector<std::string> out;
    size_t start = 0, nl;
    // When the text starts with LF, as the dry-run log does, nl is 0. The nl > start test keeps
    // text[nl - 1] from being read before the string.
    while ((nl = text.find('\n', start)) != std::string::npos) {
        // The log is a text file: CR LF on Windows.
        size_t end = nl > start && text[nl - 1] == '\r' ? nl - 1 : nl;
        out.push_back(text.substr(start, end - start));
        start = nl + 1;
    }
    // Keeps a last piece that has no LF after it.
    if (start < text.size()) out.push_back(text.substr(start));
    return out;
}

// Byte i is (i * 7 + i / 251) cut to a char: byte 0 is 0, byte 1 is 7, byte 251 is (1757 + 1) mod
// 256 = 222. Because of the i / 251 term the bytes do not simply repeat every 256, so a block
// written at the wrong offset changes the result. NUL bytes are included too.
std::string pattern_bytes(size_t n)
{
    std::string s(n, 0);
    for (size_t i = 0; i < n; i++) s[i] = (char)(i * 7 + i / 251);
    return s;
}

} // namespace

TEST(Upkeep, PrepdirAndMakedir)
{
    ktest::TempDir t;
    std::string base = bs(t.path());
    // Only the folders before the last backslash are made. The name after it, "f.txt", is treated
    // as a file and is not created.
    EXPECT_EQ(kfile_prepdir((base + "\\a\\b\\f.txt").c_str()), 0);
    EXPECT_TRUE(ktest::is_dir(t / "a/b"));
    EXPECT_FALSE(ktest::exists(t / "a/b/f.txt"));
    // Forward slashes never split.
    EXPECT_EQ(kfile_prepdir((base + "\\x/y/z").c_str()), 0);
    // With no backslash after "x", all of "x/y/z" is the last name, so nothing is made.
    EXPECT_FALSE(ktest::exists(t / "x"));
    // A trailing backslash makes the last folder too; existing folders are fine.
    EXPECT_EQ(kfile_prepdir((base + "\\a\\b\\c\\").c_str()), 0);
    EXPECT_TRUE(ktest::is_dir(t / "a/b/c"));
    // Folder names in UTF-8 with non-ASCII bytes are made under those same bytes.
    EXPECT_EQ(kfile_prepdir((base + "\\\xc3\xa9t\xc3\xa9\\d\\").c_str()), 0);
    EXPECT_TRUE(ktest::is_dir(t / "\xc3\xa9t\xc3\xa9/d"));
    // An empty path has nothing to make and still counts as success.
    EXPECT_EQ(kfile_prepdir(""), 0);
    // A file in the way.
    ktest::write_file(t / "file", "x");
    // A file where a folder should be gives -1, and nothing is made beneath it.
    EXPECT_EQ(kfile_prepdir((base + "\\file\\sub\\f").c_str()), -1);
    EXPECT_FALSE(ktest::exists(t / "file/sub"));

    // Unlike prepdir, makedir takes the whole path as the folder to make.
    EXPECT_EQ(kfile_makedir((base + "\\new").c_str()), 0);
    EXPECT_TRUE(ktest::is_dir(t / "new"));
    ktest::write_file(t / "new/keep", "k");
    // A folder that already exists gives -1 here, and its contents are left alone.
    EXPECT_EQ(kfile_makedir((base + "\\new").c_str()), -1);
    EXPECT_EQ(ktest::read_file(t / "new/keep"), "k");
    // An existing file of that name gives -1 too.
    EXPECT_EQ(kfile_makedir((base + "\\file").c_str()), -1);
    // A missing parent gives -2. makedir makes only the last level, where prepdir makes every
    // level.
    EXPECT_EQ(kfile_makedir((base + "\\no\\such\\parent").c_str()), -2);
    EXPECT_EQ(kfile_makedir((base + "\\n\xc3\xa9w").c_str()), 0);
    // The same codes hold for non-ASCII names: 0 for a new folder, -1 when it already exists.
    EXPECT_EQ(kfile_makedir((base + "\\n\xc3\xa9w").c_str()), -1);
}

TEST(Upkeep, CopySizesAndAppend)
{
    ktest::TempDir t;
    // The sizes are empty, one byte, 512, 1024, 1 MiB and 3 MiB + 17 (3,145,745) bytes. So there
    // are whole powers of two and one that ends 17 bytes past one.
    for (size_t n : {size_t(0), size_t(1), size_t(512), size_t(1024), size_t(1 << 20), size_t((3 << 20) + 17)}) {
        SCOPED_TRACE(n);
        std::string data = pattern_bytes(n), src = t / "src.bin", dst = bs(t / "dst \xc3\xa9.bin");
        ktest::write_file(src, data);
        // This text is 46 bytes, longer than the 0- and 1-byte sources, so a copy that did not
        // truncate would leave old bytes behind.
        ktest::write_file(t / "dst \xc3\xa9.bin", "old contents that are longer than some sources");
        // Mode 0 replaces the destination and returns 1 on success. The destination is given with
        // backslashes and the source with slashes.
        EXPECT_EQ(kfile_copy_file(dst.c_str(), src.c_str(), 0), 1);
        EXPECT_EQ(ktest::read_file(t / "dst \xc3\xa9.bin"), data);
        // Mode 1 appends, so the file ends up holding the data twice.
        EXPECT_EQ(kfile_copy_file(dst.c_str(), src.c_str(), 1), 1);
        EXPECT_EQ(ktest::read_file(t / "dst \xc3\xa9.bin"), data + data);
    }
}

TEST(Upkeep, CopyFailuresReportAndReturnZero)
{
    ktest::TempDir t;
    ktest::write_file(t / "src", "data");
    std::string src = t / "src";

    // The copy reports through stdout. Flushing before the capture is read makes sure everything
    // printed through C stdio is in it.
    testing::internal::CaptureStdout();
    int r = kfile_copy_file((t / "d").c_str(), (t / "missing").c_str(), 0);
    fflush(stdout);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(r, 0);
    EXPECT_EQ(out, "Cannot open source file " + (t / "missing") + ".\nCopy failed.\n");
    // When the source cannot be opened, the destination is never created.
    EXPECT_FALSE(ktest::exists(t / "d"));

    testing::internal::CaptureStdout();
    // The copy makes no missing folders for the destination.
    r = kfile_copy_file((t / "no/such/d").c_str(), src.c_str(), 0);
    fflush(stdout);
    out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(r, 0);
    EXPECT_EQ(out, "Cannot open destination file " + (t / "no/such/d") + ".\nCopy failed.\n");

    // A copy onto the source itself, by another spelling, must not truncate the only copy.
    testing::internal::CaptureStdout();
    // "\\.\\src" names the source file itself. The result is 0 and the one copy keeps its bytes.
    r = kfile_copy_file((t.path() + "\\.\\src").c_str(), src.c_str(), 0);
    fflush(stdout);
    out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(r, 0);
    EXPECT_EQ(ktest::read_file(src), "data");

    // A folder as the source is refused before the existing destination is opened.
    ktest::make_dirs(t / "folder");
    testing::internal::CaptureStdout();
    // The arguments are destination then source, so here src is the destination. It keeps "data",
    // which shows it was never opened for writing.
    r = kfile_copy_file(src.c_str(), (t / "folder").c_str(), 0);
    fflush(stdout);
    out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(r, 0);
    EXPECT_EQ(out, "Cannot open source file " + (t / "folder") + ".\nCopy failed.\n");
    EXPECT_EQ(ktest::read_file(src), "data");
}

TEST(Upkeep, RemoveTreeWithEverythingInIt)
{
    ktest::TempDir t;
    // The sandbox leaves only t writable, so a removal that goes astray fails instead of deleting
    // outside it.
    KTEST_IN_SANDBOX(t, [&] {
        std::string top = t / "top";
        ktest::write_file(top + "/a.txt", "a");
        ktest::write_file(top + "/.dot", "d");
        ktest::write_file(top + "/with space 'q'.txt", "s");
        ktest::write_file(top + "/caf\xc3\xa9/\xc3\xa9t\xc3\xa9.txt", "e");
        ktest::write_file(top + "/ro.txt", "r");
        set_readonly(top + "/ro.txt");
        ktest::write_file(top + "/sub/deeper/ro2.txt", "r");
        set_readonly(top + "/sub/deeper/ro2.txt");
        ktest::make_dirs(top + "/sub/empty");
        // Mode 1 removes dot files, names with spaces and quotes, non-ASCII names, read-only files
        // and empty subfolders, and returns 0.
        EXPECT_EQ(kfile_remove_dir(bs(top).c_str(), 1), 0);
        EXPECT_FALSE(ktest::exists(top));

        // The worker's count: 0 when everything went.
        ktest::write_file(top + "/x/y", "y");
        // The worker takes the slash form as well.
        EXPECT_EQ(kfile_remove_dir_file_by_file(top.c_str(), 1), 0);
        EXPECT_FALSE(ktest::exists(top));
        // The tree is gone by now, so this call shows the result for a path that is not a folder.
        EXPECT_EQ(kfile_remove_dir_file_by_file(top.c_str(), 1), -1);   // not a folder
    });
}

TEST(Upkeep, RemoveNeverFollowsLinks)
{
    // Under Wine the removal would reach the link targets, so the test cannot run there.
    if (paths_test::under_wine()) GTEST_SKIP() << "Wine follows Unix links even when removing them";
    ktest::TempDir t;
    KTEST_IN_SANDBOX(t, [&] {
        std::string keep = t / "keep", top = t / "top";
        ktest::write_file(keep + "/precious.txt", "p");
        ktest::write_file(keep + "/inner/more.txt", "m");
        ktest::write_file(top + "/f.txt", "f");
        ASSERT_TRUE(ktest::make_symlink(keep, top + "/dirlink"));
        ASSERT_TRUE(ktest::make_symlink(keep + "/precious.txt", top + "/filelink"));

        // Inside a tree: the links go as links.
        EXPECT_EQ(kfile_remove_dir(top.c_str(), 1), 0);
        EXPECT_FALSE(ktest::exists(top));
        // Both the file link and the folder link were removed as links: keep and everything inside
        // it are untouched.
        EXPECT_EQ(ktest::read_file(keep + "/precious.txt"), "p");
        EXPECT_EQ(ktest::read_file(keep + "/inner/more.txt"), "m");

        // As the top path, in every mode.
        for (int mode : {1, 0}) {
            SCOPED_TRACE(mode);
            std::string link = t / "toplink";
            ASSERT_TRUE(ktest::make_symlink(keep, link));
            // Even in mode 0, which leaves a full folder in place (see the next test), a link
            // given as the top path is removed as a link and the full folder behind it stays.
            EXPECT_EQ(kfile_remove_dir(link.c_str(), mode), 0);
            EXPECT_FALSE(ktest::exists(link));
            EXPECT_EQ(ktest::read_file(keep + "/precious.txt"), "p");
            EXPECT_TRUE(ktest::is_dir(keep + "/inner"));
        }
    });
}

TEST(Upkeep, RemoveModeZeroAndPathsThatAreNotFolders)
{
    ktest::TempDir t;
    KTEST_IN_SANDBOX(t, [&] {
        ktest::make_dirs(t / "empty");
        ktest::write_file(t / "full/x", "x");
        ktest::write_file(t / "file", "f");
        // Mode 0 removes a folder only when it is empty.
        EXPECT_EQ(kfile_remove_dir((t / "empty").c_str(), 0), 0);
        EXPECT_FALSE(ktest::exists(t / "empty"));
        // A full folder in mode 0 still returns 0, but stays with its file.
        EXPECT_EQ(kfile_remove_dir((t / "full").c_str(), 0), 0);
        EXPECT_EQ(ktest::read_file(t / "full/x"), "x");
        // The worker itself reports -1 for a full folder in mode 0.
        EXPECT_EQ(kfile_remove_dir_file_by_file((t / "full").c_str(), 0), -1);
        for (int mode : {0, 1}) {
            // In either mode a file or a missing path is not a folder: the call returns 0 and a
            // file stays as it is.
            EXPECT_EQ(kfile_remove_dir((t / "file").c_str(), mode), 0);
            EXPECT_EQ(ktest::read_file(t / "file"), "f");
            EXPECT_EQ(kfile_remove_dir((t / "missing").c_str(), mode), 0);
        }
    });
}

TEST(Upkeep, DryRunLog)
{
    ktest::TempDir t;
    KTEST_IN_SANDBOX(t, [&] {
        std::string log = t / "rmdir.log";
        // The working directory changes below, and KeepCwd puts it back when the test ends.
        ktest::KeepCwd keep;
        // Sends the dry-run log to this file. It is reset to nullptr before the test ends so other
        // tests do not write here.
        kfile__test_rmdirlog_name(log.c_str());
        fs::current_path(fs::u8path(t.path()));
        // Relative paths make the log lines predictable: they show "t", not the temporary path.
        ktest::write_file("t/x.txt", "x");
        ktest::write_file("t/s/y.txt", "y");
        ASSERT_TRUE(ktest::make_symlink(t / "t/s", "t/link"));

        // Mode 2 is the dry run. It returns 0, writes the log and removes nothing.
        EXPECT_EQ(kfile_remove_dir("t", 2), 0);
        EXPECT_TRUE(ktest::exists("t/x.txt"));
        EXPECT_TRUE(ktest::exists("t/s/y.txt"));
        EXPECT_TRUE(ktest::exists("t/link"));

        auto l = lines(ktest::read_file(log));
        // The layout is a blank line, the "called at" line, five entries (two files, the link, two
        // folders), the "returns" line and a closing blank line: 9 in all.
        ASSERT_EQ(l.size(), 9u) << ktest::read_file(log);
        EXPECT_EQ(l[0], "");
        // rfind(prefix, 0) == 0 checks only the start of the line, because a time follows "at".
        EXPECT_EQ(l[1].rfind("kfile_remove_dir('t',2) called at ", 0), 0u) << l[1];
        EXPECT_EQ(l[7].rfind("kfile_remove_dir('t',2) returns 0 at ", 0), 0u) << l[7];
        EXPECT_EQ(l[8], "");
        std::vector<std::string> body(l.begin() + 2, l.begin() + 7);
        // Gives an entry's index in body, or 5 (body.size()) when it is absent. So each "< 5"
        // check means the entry was logged.
        auto at = [&](const std::string &s) { return std::find(body.begin(), body.end(), s) - body.begin(); };
        // A file inside s is logged before s itself. The entries use backslashes even though the
        // path was given as "t".
        EXPECT_LT(at("rm 't\\s\\y.txt'"), at("rmdir 't\\s'"));
        EXPECT_LT(at("rm 't\\x.txt'"), 5);
        EXPECT_LT(at("rm 't\\link'"), 5);   // a link is listed as a file, never entered
        EXPECT_EQ(body.back(), "rmdir 't'");

        // Successive dry runs accumulate; on a file only the opening and closing lines appear.
        EXPECT_EQ(kfile_remove_dir("t/x.txt", 2), 0);
        l = lines(ktest::read_file(log));
        // Four more lines (blank, called, returns, blank) bring the 9 up to 13.
        ASSERT_EQ(l.size(), 13u);
        EXPECT_EQ(l[10].rfind("kfile_remove_dir('t/x.txt',2) called at ", 0), 0u);
        EXPECT_EQ(l[11].rfind("kfile_remove_dir('t/x.txt',2) returns 0 at ", 0), 0u);

        // The worker called directly, with no dry run open: walks, writes and removes nothing.
        EXPECT_EQ(kfile_remove_dir_file_by_file("t", 2), 0);
        // Still 13 lines, so the direct worker call added nothing to the log.
        EXPECT_EQ(lines(ktest::read_file(log)).size(), 13u);
        EXPECT_TRUE(ktest::exists("t/s/y.txt"));

        // A log that cannot be opened: the dry run still removes nothing and writes nothing.
        std::string bad = t / "no/such/folder/rmdir.log";
        kfile__test_rmdirlog_name(bad.c_str());
        // Even with the log not openable, the dry run stays dry, and the log file is not created.
        EXPECT_EQ(kfile_remove_dir("t", 2), 0);
        EXPECT_TRUE(ktest::exists("t/s/y.txt"));
        EXPECT_FALSE(ktest::exists(bad));
        kfile__test_rmdirlog_name(nullptr);
        paths_test::drop_link(t / "t/link");
    });
}

TEST(Upkeep, LongFolderPaths)
{
#ifdef _WIN32
    GTEST_SKIP() << "the narrow Windows calls stop at MAX_PATH (260) characters";
#endif
    ktest::TempDir t;
    ktest::in_temp_dir(t, [&] {
        // Folders of more than 381 characters are emptied and removed (the pattern is a path buffer).
        std::string deep = t.path();
        // Deeper than 381 characters, yet every name in it still fits, wherever the tests run.
        while (deep.size() + 61 <= 490) deep += "/" + std::string(60, 'd');
        ASSERT_GT(deep.size(), 381u);
        ktest::write_file(deep + "/f", "f");
        ktest::write_file(deep + "/" + std::string(20, 'g'), "g");
        // The removal starts at the first 60-character folder, so it must work down through all of
        // them.
        std::string top = t / std::string(60, 'd');
        EXPECT_EQ(kfile_remove_dir(top.c_str(), 1), 0);
        EXPECT_FALSE(ktest::exists(top));

        // A folder whose pattern cannot fit (510 characters + "\*") is not emptied; nothing is cut.
        std::string longest = t.path();
        while (longest.size() < 510 - 61) longest += "/" + std::string(60, 'e');
        // From a 20-character base the loop stops at 508, so the last name is 510 - 508 - 1 = 1
        // character and the path is exactly 510.
        longest += "/" + std::string(510 - longest.size() - 1, 'e');
        ASSERT_EQ(longest.size(), 510u);
        ktest::write_file(longest + "/f", "f");
        // The call returns -1 and the file inside is left in place.
        EXPECT_EQ(kfile_remove_dir_file_by_file(longest.c_str(), 1), -1);
        EXPECT_TRUE(ktest::exists(longest + "/f"));
    });
}

TEST(Upkeep, RemoveRenameOpenUtf8)
{
    ktest::TempDir t;
    std::string a = t / "\xc3\xa4.txt", b = t / "b \xc3\xb6.txt", c = t / "c.txt";
    // The file is created under its non-ASCII name and written through the returned stream.
    FILE *f = kfile_fopen_utf8(a.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fputs("hello", f);
    fclose(f);
    EXPECT_EQ(ktest::read_file(a), "hello");

    // Renaming never replaces an existing destination.
    ktest::write_file(c, "other");
    // Renaming onto the existing c fails and leaves both files as they were.
    EXPECT_NE(kfile_rename_utf8(a.c_str(), c.c_str()), 0);
    EXPECT_EQ(ktest::read_file(a), "hello");
    EXPECT_EQ(ktest::read_file(c), "other");
    // The destination can be given with backslashes.
    EXPECT_EQ(kfile_rename_utf8(a.c_str(), bs(b).c_str()), 0);
    EXPECT_FALSE(ktest::exists(a));
    EXPECT_EQ(ktest::read_file(b), "hello");
    // Renaming onto b now fails the same way, because b exists.
    EXPECT_NE(kfile_rename_utf8((t / "c.txt").c_str(), (t / "b \xc3\xb6.txt").c_str()), 0);
    EXPECT_EQ(kfile_rename_utf8(c.c_str(), (t / "d.txt").c_str()), 0);
    ktest::make_dirs(t / "dir1");
    ktest::make_dirs(t / "dir2");
    // Renaming a folder onto an existing folder also fails, and dir1 stays.
    EXPECT_NE(kfile_rename_utf8((t / "dir1").c_str(), (t / "dir2").c_str()), 0);
    EXPECT_TRUE(ktest::is_dir(t / "dir1"));
    EXPECT_EQ(kfile_rename_utf8((t / "dir1").c_str(), (t / "dir3").c_str()), 0);

    // Removal takes files, never folders.
    EXPECT_EQ(kfile_remove_utf8(b.c_str()), 0);
    EXPECT_FALSE(ktest::exists(b));
    // Once b has been removed, a second removal reports failure.
    EXPECT_NE(kfile_remove_utf8(b.c_str()), 0);
    // A folder is refused and stays in place.
    EXPECT_NE(kfile_remove_utf8((t / "dir2").c_str()), 0);
    EXPECT_TRUE(ktest::is_dir(t / "dir2"));

    // d.txt is the file renamed from c above.
    f = kfile_fopen_utf8((t / "d.txt").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    fclose(f);
    EXPECT_EQ(kfile_fopen_utf8((t / "missing").c_str(), "rb"), nullptr);
}
