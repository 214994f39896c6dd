// The platform layer: path text, file times, and the calls relative to an open folder handle.
#include "platform/kplat.h"
#include "ktest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

// Each row gives UTF-8 input and the expected UTF-16 units; rows with ok false must return -1.
// Accepted rows are converted back with kplat_utf8_name and must give the same bytes, with the
// byte count as the return, so "" gives 0 both ways.
TEST(PlatformText, Utf16PathTakesWellFormedTextOnly)
{
    struct Case {
        const char *utf8;
        std::vector<wchar16> units;   // empty with ok false: refused
        bool ok;
    } cases[] = {
        {"a\\b", {'a', '\\', 'b'}, true},
        {"\xC3\xA9", {0xE9}, true},
        {"\xE2\x82\xAC", {0x20AC}, true},
        {"\xF0\x9F\x98\x80", {0xD83D, 0xDE00}, true},
        {"", {}, true},
        {"\xC0\x80", {}, false},            // overlong NUL
        {"\xE0\x80\xAF", {}, false},        // overlong '/'
        {"\xED\xA0\x80", {}, false},        // a surrogate
        {"\xF4\x90\x80\x80", {}, false},    // above U+10FFFF
        {"ab\xC3", {}, false},              // cut sequence
        {"\x80", {}, false},                // lone continuation byte
    };
    for (const auto &c : cases) {
        wchar16 w[16];
        // Returns the number of units written without the terminator, or -1 on refusal.
        int n = kplat_utf16_path(w, c.utf8, 16);
        if (!c.ok) {
            EXPECT_EQ(n, -1) << c.utf8;
            continue;
        }
        ASSERT_EQ(n, (int)c.units.size()) << c.utf8;
        EXPECT_TRUE(std::equal(c.units.begin(), c.units.end(), w)) << c.utf8;
        EXPECT_EQ(w[n], 0);
        char back[16];
        EXPECT_EQ(kplat_utf8_name(back, w, 16), (int)strlen(c.utf8));
        EXPECT_STREQ(back, c.utf8);
    }
    // Room: the terminator needs its unit; a pair is never split.
    wchar16 w[3];
    // Capacity 3 holds two units and the terminator. "abc" needs four, and so does "a" followed by
    // a pair, which is refused rather than split.
    EXPECT_EQ(kplat_utf16_path(w, "ab", 3), 2);
    EXPECT_EQ(kplat_utf16_path(w, "abc", 3), -1);
    EXPECT_EQ(kplat_utf16_path(w, "a\xF0\x9F\x98\x80", 3), -1);
    // A full path buffer of UTF-8 always fits the same number of units.
    std::string longest(KFILE_PATHMAX - 1, 'x');
    wchar16 big[KFILE_PATHMAX];
    // A UTF-8 sequence of 1, 2, 3 or 4 bytes gives 1, 1, 1 or 2 units, never more units than
    // bytes, so KFILE_PATHMAX - 1 bytes fit in KFILE_PATHMAX units.
    EXPECT_EQ(kplat_utf16_text(big, longest.c_str(), KFILE_PATHMAX), KFILE_PATHMAX - 1);
    // An unpaired surrogate has no UTF-8 form; a name too long for the buffer is refused.
    const wchar16 lone[] = {'a', 0xDC00, 0}, pair[] = {0xD83D, 0xDE00, 0};
    char out[8];
    EXPECT_EQ(kplat_utf8_name(out, lone, 8), -1);
    // The pair takes 4 bytes in UTF-8, so capacity 4 leaves no room for the terminator and
    // capacity 5 does.
    EXPECT_EQ(kplat_utf8_name(out, pair, 4), -1);
    EXPECT_EQ(kplat_utf8_name(out, pair, 5), 4);
}

namespace {

std::vector<wchar16> utf16(const std::string &s)
{
    // s.size() + 1 units suffice by the same byte-to-unit bound.
    std::vector<wchar16> w(s.size() + 1);
    EXPECT_GE(kplat_utf16_text(w.data(), s.c_str(), (int)w.size()), 0);
    return w;
}

// kplat_utf16_path_from's result as UTF-8, or "refused".
std::string long_path(const std::string &path, const char *cwd, int capacity = KPLAT_WPATHMAX)
{
    // A null cwd passes no base at all, as in the POSIX rows where no long form is made; "" passes
    // an empty base, which refuses relative paths. capacity is passed apart from the buffer size,
    // so a test can shrink the room.
    std::vector<wchar16> w(KPLAT_WPATHMAX + 8), base = utf16(cwd ? cwd : "");
    if (kplat_utf16_path_from(w.data(), path.c_str(), capacity, cwd ? base.data() : nullptr) < 0) return "refused";
    // At most four UTF-8 bytes per unit bound the converted text.
    char out[4 * KPLAT_WPATHMAX];
    EXPECT_GE(kplat_utf8_name(out, w.data(), (int)sizeof out), 0);
    return out;
}

}  // namespace

TEST(PlatformText, LongPathsTakeTheLongFormWithSeparatorsAndDotsResolved)
{
    const std::string A(100, 'a'), B(100, 'b'), C(60, 'c');
    const std::string ABC = A + "\\" + B + "\\" + C;   // 262 units: long wherever it starts
    const std::string T = std::string(KPLAT_LONG_PATH - 3, 't');   // "C:\" + T is the first long path
    const std::string E = "\xC3\xA9";                  // one unit from two bytes
    // Pads head with 'n' up to the given byte count, adding '\' instead whenever the length so far
    // is a multiple of 100, so no component grows long; drive511 is KFILE_PATHMAX - 1 bytes.
    auto sized = [](const std::string &head, size_t bytes) {
        std::string p = head;
        while (p.size() < bytes) p += (p.size() % 100 == 0 ? '\\' : 'n');
        return p;
    };
    const std::string drive511 = sized("C:\\", KFILE_PATHMAX - 1), unc511 = sized("\\\\srv\\share\\", KFILE_PATHMAX - 1);
    // Used as working folders: under deep a short relative name becomes long, and under shallow
    // the relative drive511.substr(3), KFILE_PATHMAX - 4 bytes, grows past the limit.
    const std::string deep = "D:\\" + A + "\\" + B, shallow = "D:\\" + A;
    const char *work = "D:\\work";
    // The rows hold these rules: a long result starts with "\\?\" and uses backslashes; a share
    // becomes "\\?\UNC\" without its first backslash; relative and rooted paths join the working
    // folder or its root; "d:" on the working drive continues its folder, while another drive
    // starts at its root; "." and ".." are resolved but never climb above a root or share;
    // long-form and device paths stay as given; paths under KPLAT_LONG_PATH units once joined stay
    // untouched.
    struct Case {
        const char *what;
        std::string path;
        const char *cwd;
        std::string want;
    } cases[] = {
        {"drive", "C:\\" + ABC, work, "\\\\?\\C:\\" + ABC},
        {"share", "\\\\srv\\share\\" + ABC, work, "\\\\?\\UNC\\srv\\share\\" + ABC},
        {"share with slashes", "//srv/share/" + A + "/" + B + "/" + C, work, "\\\\?\\UNC\\srv\\share\\" + ABC},
        {"relative", ABC, work, "\\\\?\\D:\\work\\" + ABC},
        {"relative, long only from its folder", "x\\" + C, deep.c_str(),
         "\\\\?\\D:\\" + A + "\\" + B + "\\x\\" + C},
        {"relative to a share", ABC, "\\\\srv\\share\\work", "\\\\?\\UNC\\srv\\share\\work\\" + ABC},
        {"relative to a long-form folder", ABC, "\\\\?\\D:\\work", "\\\\?\\D:\\work\\" + ABC},
        {"rooted", "\\" + ABC, work, "\\\\?\\D:\\" + ABC},
        {"rooted on a share", "/" + ABC, "\\\\srv\\share\\work", "\\\\?\\UNC\\srv\\share\\" + ABC},
        {"drive-relative, same drive", "d:" + ABC, work, "\\\\?\\D:\\work\\" + ABC},
        {"drive-relative, other drive", "E:" + ABC, work, "\\\\?\\E:\\" + ABC},
        {"dots", "C:\\" + A + "\\.\\x\\..\\" + B + "\\\\\\" + C, work, "\\\\?\\C:\\" + ABC},
        {"dots never above the root", "C:\\..\\..\\" + ABC, work, "\\\\?\\C:\\" + ABC},
        {"dots never above the share", "\\\\srv\\share\\..\\..\\" + ABC, work, "\\\\?\\UNC\\srv\\share\\" + ABC},
        {"dots up from the working folder", "..\\.\\" + ABC, "D:\\work\\sub", "\\\\?\\D:\\work\\" + ABC},
        {"dots back to the root", "C:\\" + ABC + "\\..\\..\\..", work, "\\\\?\\C:\\"},
        {"slashes", "C:/" + A + "/" + B + "//" + C + "/", work, "\\\\?\\C:\\" + ABC + "\\"},
        {"outside ASCII", "C:\\" + E + "\\" + ABC, work, "\\\\?\\C:\\" + E + "\\" + ABC},
        {"long form already", "\\\\?\\C:\\" + A + "/../" + B + "\\" + C, work, "\\\\?\\C:\\" + A + "/../" + B + "\\" + C},
        {"device", "\\\\.\\pipe\\" + ABC, work, "\\\\.\\pipe\\" + ABC},
        {"short: as it is", "C:/" + T.substr(4) + "/..", work, "C:/" + T.substr(4) + "/.."},
        {"short relative: as it is", "x/../" + C, work, "x/../" + C},
        {"just short", "C:/" + T.substr(1), work, "C:/" + T.substr(1)},
        {"just long", "C:/" + T, work, "\\\\?\\C:\\" + T},
        {"relative, just short", T.substr(6), work, T.substr(6)},
        {"relative, just long", T.substr(5), work, "\\\\?\\D:\\work\\" + T.substr(5)},
        {"511 bytes", drive511, work, "\\\\?\\" + drive511},
        {"511 bytes on a share", unc511, work, "\\\\?\\UNC\\" + unc511.substr(2)},
        {"512 bytes", drive511 + "n", work, "refused"},
        {"relative, too long in its long form", drive511.substr(3), shallow.c_str(), "refused"},
        {"relative, no working folder", ABC, "", "refused"},
        {"full, no working folder", "C:\\" + ABC, "", "\\\\?\\C:\\" + ABC},
        {"no long forms (POSIX)", "C:/" + ABC, nullptr, "C:/" + ABC},
        {"no long forms, 512 bytes", drive511 + "n", nullptr, "refused"},
    };
    // Worked lengths, with L = KPLAT_LONG_PATH: "C:/" + T.substr(1) has 3 + L - 4 = L - 1 units
    // and stays short, while "C:/" + T has L units and turns long. Relative T.substr(6) joined to
    // "D:\work\" (8 units) gives L - 1, and T.substr(5) gives L.
    for (const auto &c : cases) EXPECT_EQ(long_path(c.path, c.cwd), c.want) << c.what;
    // The long form must fit the buffer it is given.
    EXPECT_EQ(long_path(drive511, work, KFILE_PATHMAX), "refused");
    EXPECT_EQ(long_path(drive511, work, KFILE_PATHMAX + 4), "\\\\?\\" + drive511);
}

// FILETIME counts 100 ns units: ft = ft(0) + sec * 10^7 + nsec / 100, with ft(0) the first row's
// value. Row {1, 500} adds 10^7 + 5; row {-1, 999999900} adds -10^7 + 9999999, and converting back
// floors to second -1. Nanoseconds below 100 are lost, hence the nsec / 100 * 100 check.
TEST(PlatformTime, FileTimesAndPosixTimes)
{
    struct Case {
        int64_t sec;
        int32_t nsec;
        uint64_t ft;
    } cases[] = {
        {0, 0, UINT64_C(116444736000000000)},
        {1, 500, UINT64_C(116444736010000005)},
        {-1, 999999900, UINT64_C(116444735999999999)},          // before 1970: floored seconds
        {-11644473600, 0, 0},                                    // 1601-01-01
        {1700000000, 123456700, UINT64_C(133444736001234567)},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(kplat_filetime_from_unix(c.sec, c.nsec), c.ft) << c.sec;
        int32_t ns = -1;
        EXPECT_EQ(kplat_filetime_to_unix(c.ft, &ns), c.sec);
        EXPECT_EQ(ns, c.nsec / 100 * 100);
    }
    // kplat_ft_make splits the value into 32-bit halves, with 0x01234567 as the high one, and
    // kplat_ft_value joins them back.
    KFILETIME ft = kplat_ft_make(UINT64_C(0x0123456789ABCDEF));
    EXPECT_EQ(ft.dwHighDateTime, 0x01234567u);
    EXPECT_EQ(kplat_ft_value(&ft), UINT64_C(0x0123456789ABCDEF));
}

namespace {

std::string read_all(kplat_fd fd)
{
    std::string s;
    char buf[64];
    // Stops on 0 or a negative return, so a read error ends the text just as end of file does.
    for (int64_t n; (n = kplat_read(fd, buf, sizeof buf)) > 0;) s.append(buf, (size_t)n);
    return s;
}

// Sorted so comparisons don't depend on the order the folder returns; empty when the folder can't
// be listed. The expected listings show that "." and ".." are left out.
std::vector<std::pair<std::string, uint32_t>> listing(kplat_fd dir)
{
    std::vector<std::pair<std::string, uint32_t>> out;
    KPLAT_LIST l;
    if (kplat_list_open(&l, dir) != 0) return out;
    KPLAT_ENTRY e;
    while (kplat_list_next(&l, &e) > 0) out.emplace_back(e.name, e.kind);
    kplat_list_close(&l);
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

TEST(PlatformHandles, CreateListRenameRemoveThroughFolderHandles)
{
    ktest::TempDir t;
    ktest::make_dirs(t / "a");
    ktest::make_dirs(t / "b");
    // With KPLAT_CWD as the base, the full path opens as given.
    kplat_fd a = kplat_dir_open(KPLAT_CWD, (t / "a").c_str());
    kplat_fd b = kplat_dir_open(KPLAT_CWD, (t / "b").c_str());
    ASSERT_NE(a, KPLAT_NOFD);
    ASSERT_NE(b, KPLAT_NOFD);

    // Created exclusively, written, flushed; a second creation of the name fails as "exists".
    const char *name = "f\xC3\xA9.txt";
    kplat_fd f = kplat_file_create(a, name);
    ASSERT_NE(f, KPLAT_NOFD);
    ASSERT_EQ(kplat_write(f, "hello", 5), 0);
    EXPECT_EQ(kplat_fsync(f), 0);
    KPLAT_STAT written;
    ASSERT_EQ(kplat_fstat(f, &written), 0);
    EXPECT_EQ(kplat_close(f), 0);
    // The exclusive create refuses an existing name, and kplat_error reports KPLAT_E_EXIST.
    EXPECT_EQ(kplat_file_create(a, name), KPLAT_NOFD);
    EXPECT_EQ(kplat_error(), KPLAT_E_EXIST);
    EXPECT_EQ(kplat_fsync_dir(a), 0);

    // Read back through the folder handle: the same object, kind and size.
    KPLAT_STAT opened, named, reported;
    // The status filled by the open, the one from the open handle and the one taken by name must
    // all describe the same object by kplat_same.
    f = kplat_file_open(a, name, &reported);
    ASSERT_NE(f, KPLAT_NOFD);
    EXPECT_EQ(read_all(f), "hello");
    ASSERT_EQ(kplat_fstat(f, &opened), 0);
    kplat_close(f);
    ASSERT_EQ(kplat_stat_at(a, name, &named), 0);
    EXPECT_TRUE(kplat_same(&opened, &named));
    EXPECT_TRUE(kplat_same(&reported, &named));
    EXPECT_EQ(reported.size, 5u);
    EXPECT_EQ(reported.mount, named.mount);
    EXPECT_TRUE(kplat_same(&written, &named));
    EXPECT_EQ(named.kind, (uint32_t)KPLAT_FILE);
    EXPECT_EQ(named.size, 5u);
    EXPECT_NE(named.change_time, 0u);

    // A folder made through the handle; a file open or a removal of the wrong kind is refused.
    ASSERT_EQ(kplat_mkdir_at(a, "sub"), 0);
    EXPECT_EQ(kplat_mkdir_at(a, "sub"), -1);
    EXPECT_EQ(kplat_error(), KPLAT_E_EXIST);
    EXPECT_EQ(kplat_file_open(a, "sub", nullptr), KPLAT_NOFD);
    EXPECT_EQ(kplat_dir_open(a, name), KPLAT_NOFD);
    // The third argument says which kind is removed: 1 a folder, 0 a file. Each form refuses the
    // other kind.
    EXPECT_EQ(kplat_remove_at(a, "sub", 0), -1);
    EXPECT_EQ(kplat_remove_at(a, name, 1), -1);
    // A name relative to a handle is one component.
    EXPECT_EQ(kplat_dir_open(a, "sub/.."), KPLAT_NOFD);
    EXPECT_EQ(kplat_stat_at(a, "..\\a", &named), -1);
    using Listing = std::vector<std::pair<std::string, uint32_t>>;
    EXPECT_EQ(listing(a), (Listing{{name, KPLAT_FILE}, {"sub", KPLAT_DIR}}));

    // Renamed between the two folders: never onto an existing name unless replacing is asked.
    ktest::write_file(t / "b/taken", "old");
    // Last argument 0 refuses an existing target and leaves its content; 1 replaces it.
    EXPECT_EQ(kplat_rename_at(a, name, b, "taken", 0), -1);
    EXPECT_EQ(kplat_error(), KPLAT_E_EXIST);
    EXPECT_EQ(ktest::read_file(t / "b/taken"), "old");
    EXPECT_EQ(kplat_rename_at(a, name, b, "moved", 0), 0);
    EXPECT_EQ(kplat_rename_at(b, "moved", b, "taken", 1), 0);
    EXPECT_EQ(ktest::read_file(t / "b/taken"), "hello");
    EXPECT_EQ(listing(b), (Listing{{"taken", KPLAT_FILE}}));

    // Removal by handle: a folder only when empty.
    ASSERT_EQ(kplat_mkdir_at(a, "sub2"), 0);
    kplat_fd sub = kplat_dir_open(a, "sub");
    ASSERT_NE(sub, KPLAT_NOFD);
    f = kplat_file_create(sub, "x");
    kplat_close(f);
    // sub still holds x, so the folder removal fails until x is gone.
    EXPECT_EQ(kplat_remove_at(a, "sub", 1), -1);
    EXPECT_EQ(kplat_remove_at(sub, "x", 0), 0);
    kplat_close(sub);
    EXPECT_EQ(kplat_remove_at(a, "sub", 1), 0);
    EXPECT_EQ(kplat_remove_at(a, "sub2", 1), 0);
    EXPECT_EQ(kplat_remove_at(b, "taken", 0), 0);
    EXPECT_TRUE(listing(a).empty());
    EXPECT_TRUE(listing(b).empty());
    EXPECT_EQ(kplat_stat_at(b, "taken", &named), -1);
    EXPECT_EQ(kplat_error(), KPLAT_E_NOENT);
    kplat_close(a);
    kplat_close(b);
}

TEST(PlatformHandles, ReadOnlyObjectsAreMadeWritableAndPutBack)
{
    ktest::TempDir t;
    ktest::write_file(t / "ro", "x");
    kplat_fd d = kplat_dir_open(KPLAT_CWD, t.path().c_str());
    ASSERT_NE(d, KPLAT_NOFD);
#ifdef _WIN32
    std::wstring w(t.path().begin(), t.path().end());
    SetFileAttributesW((w + L"\\ro").c_str(), FILE_ATTRIBUTE_READONLY);
#else
    chmod((t / "ro").c_str(), 0444);
#endif
    KPLAT_STAT st;
    ASSERT_EQ(kplat_stat_at(d, "ro", &st), 0);
    EXPECT_TRUE(st.readonly);
    uint32_t saved = 0;
    // saved receives the attributes from before the change, and kplat_restore_at puts them back.
    ASSERT_EQ(kplat_make_writable_at(d, "ro", &saved), 0);
    ASSERT_EQ(kplat_stat_at(d, "ro", &st), 0);
    EXPECT_FALSE(st.readonly);
    kplat_restore_at(d, "ro", saved);
    ASSERT_EQ(kplat_stat_at(d, "ro", &st), 0);
    EXPECT_TRUE(st.readonly);
    // Left writable again before the temporary folder is removed.
    kplat_make_writable_at(d, "ro", &saved);
    kplat_close(d);
}

#ifndef _WIN32
TEST(PlatformHandles, LinksAndSpecialFilesAreNeverFollowedOrOpened)
{
    ktest::TempDir t;
    ktest::write_file(t / "outside/file", "keep");
    ktest::make_dirs(t / "in");
    ASSERT_TRUE(ktest::make_symlink(t / "outside", t / "in/dirlink"));
    ASSERT_TRUE(ktest::make_symlink(t / "outside/file", t / "in/filelink"));
    ASSERT_EQ(mkfifo((t / "in/fifo").c_str(), 0600), 0);
    kplat_fd in = kplat_dir_open(KPLAT_CWD, (t / "in").c_str());
    ASSERT_NE(in, KPLAT_NOFD);

    // Links are refused with KPLAT_E_TYPE instead of being followed, and the fifo is refused
    // without waiting for a writer.
    EXPECT_EQ(kplat_dir_open(in, "dirlink"), KPLAT_NOFD);
    EXPECT_EQ(kplat_error(), KPLAT_E_TYPE);
    EXPECT_EQ(kplat_file_open(in, "filelink", nullptr), KPLAT_NOFD);
    EXPECT_EQ(kplat_error(), KPLAT_E_TYPE);
    EXPECT_EQ(kplat_file_open(in, "fifo", nullptr), KPLAT_NOFD);   // and does not block
    // Creating over the link's name fails as existing, so nothing is written through it.
    EXPECT_EQ(kplat_file_create(in, "filelink"), KPLAT_NOFD);
    EXPECT_EQ(kplat_error(), KPLAT_E_EXIST);
    KPLAT_STAT st;
    // Status by name describes the link itself; dir_link marks one that points at a folder.
    ASSERT_EQ(kplat_stat_at(in, "dirlink", &st), 0);
    EXPECT_EQ(st.kind, (uint32_t)KPLAT_LINK);
    EXPECT_TRUE(st.dir_link);
    using Listing = std::vector<std::pair<std::string, uint32_t>>;
    EXPECT_EQ(listing(in), (Listing{{"dirlink", KPLAT_LINK}, {"fifo", KPLAT_OTHER}, {"filelink", KPLAT_LINK}}));

    // A link is removed as a link; the folder removal refuses it.
    EXPECT_EQ(kplat_remove_at(in, "dirlink", 1), -1);
    // Removal as a folder refuses a link; removal as a file takes away the link only, as the kept
    // "keep" text shows.
    EXPECT_EQ(kplat_remove_at(in, "dirlink", 0), 0);
    EXPECT_EQ(kplat_remove_at(in, "filelink", 0), 0);
    EXPECT_EQ(ktest::read_file(t / "outside/file"), "keep");
    kplat_close(in);
}
#endif

// Paths past Windows' 260 units, through the calls by path: on Windows in their long form (Wine
// takes long paths either way, so the form itself is checked there too).
TEST(PlatformPaths, LongPathsWorkThroughTheCallsByPath)
{
    ktest::TempDir t;
    std::vector<std::string> folders;
    std::string dir = t.path();
    // Adds components of 60 'd' and an index until the path passes 340 bytes, creating each one by
    // its full path.
    while (dir.size() < 340) {
        dir += "/" + std::string(60, 'd') + std::to_string(folders.size());
        ASSERT_EQ(kplat_mkdir(dir.c_str()), 0) << dir;
        folders.push_back(dir);
    }
    const std::string file = dir + "/" + std::string(50, 'f') + ".txt", moved = dir + "/moved.txt";
    ASSERT_GT(file.size(), 400u);
    ASSERT_LT(file.size(), (size_t)KFILE_PATHMAX);
#ifdef _WIN32
    wchar16 w[KPLAT_WPATHMAX];
    ASSERT_GT(kplat_utf16_path(w, file.c_str(), KPLAT_WPATHMAX), 0);
    EXPECT_EQ(std::u16string((const char16_t *)w, 4), u"\\\\?\\");
#endif

    // Created by a relative path with "." and "..", read back and renamed by full ones.
    {
        // KeepCwd puts the working folder back when the block ends.
        ktest::KeepCwd keep;
        std::filesystem::current_path(t.path());
        // The relative name climbs out of the deepest folder with ".." and back into it by name,
        // so it names file while sending "." and ".." through the long-path resolution.
        std::string rel = "." + dir.substr(t.path().size()) + "/../" + folders.back().substr(dir.rfind('/') + 1) +
                          "/" + std::string(50, 'f') + ".txt";
#ifdef _WIN32
        // Made full as the system makes it, from the working folder and from the drive's own.
        for (const std::string &p : {rel, t.path().substr(0, 2) + rel}) {
            // The second form prefixes the first two characters of the temporary path, its drive,
            // without a backslash, making a drive-relative path.
            std::vector<wchar16> plain = utf16(p);
            wchar_t sys[2048];
            DWORD n = GetFullPathNameW((const wchar_t *)plain.data(), 2048, sys, nullptr);
            ASSERT_TRUE(n > 0 && n < 2048);
            ASSERT_GT(kplat_utf16_path(w, p.c_str(), KPLAT_WPATHMAX), 0) << p;
            // The long form must equal the system's own full path behind "\\?\".
            EXPECT_EQ(std::wstring((const wchar_t *)w), L"\\\\?\\" + std::wstring(sys)) << p;
        }
#endif
        kplat_fd f = kplat_file_create(KPLAT_CWD, rel.c_str());
        ASSERT_NE(f, KPLAT_NOFD) << kplat_error_code();
        EXPECT_EQ(kplat_write(f, "long", 4), 0);
        kplat_close(f);
    }
    KPLAT_STAT st;
    kplat_fd f = kplat_file_open(KPLAT_CWD, file.c_str(), &st);
    ASSERT_NE(f, KPLAT_NOFD);
    EXPECT_EQ(read_all(f), "long");
    kplat_close(f);
    EXPECT_EQ(st.size, 4u);
    ASSERT_EQ(kplat_rename(file.c_str(), moved.c_str(), 0), 0);
    ASSERT_EQ(kplat_stat(moved.c_str(), 1, &st), 0);
    EXPECT_EQ(st.kind, (uint32_t)KPLAT_FILE);
    FILE *s = kplat_fopen(moved.c_str(), "rb");
    ASSERT_NE(s, nullptr);
    char buf[8] = {};
    EXPECT_EQ(fread(buf, 1, sizeof buf, s), 4u);
    fclose(s);
    EXPECT_STREQ(buf, "long");

    // Removed the same way, deepest first.
    EXPECT_EQ(kplat_remove(moved.c_str()), 0);
    // Deepest first, since a folder is removed only once it is empty.
    for (auto it = folders.rbegin(); it != folders.rend(); ++it) EXPECT_EQ(kplat_rmdir(it->c_str()), 0) << *it;
    EXPECT_FALSE(ktest::exists(folders.front()));
}

#ifdef _WIN32
namespace {

// The application manifest (RT_MANIFEST, id 1) of a loaded module, "" when it has none.
std::string manifest_of(HMODULE m)
{
    HRSRC r = FindResourceW(m, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));   // RT_MANIFEST
    HGLOBAL g = r ? LoadResource(m, r) : nullptr;
    const char *p = g ? (const char *)LockResource(g) : nullptr;
    // The data is taken by its SizeofResource length, not read up to a terminator.
    return p ? std::string(p, SizeofResource(m, r)) : std::string();
}

void expect_long_path_aware(const std::string &manifest)
{
    EXPECT_NE(manifest.find("<longPathAware xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">"
                            "true</longPathAware>"),
              std::string::npos)
        << manifest;
}

}  // namespace

// Windows takes long paths without the long form only from programs that say they can.
TEST(PlatformPaths, ProgramsDeclareLongPathAwareness)
{
    expect_long_path_aware(manifest_of(GetModuleHandleW(nullptr)));
    // The command, built beside the test programs.
    std::string self = ktest::self_path();
    std::string command = self.substr(0, self.find_last_of("/\\") + 1) + "twinlift.exe";
    if (!ktest::exists(command)) GTEST_SKIP() << "not built: " << command;
    std::vector<wchar16> w = utf16(command);
    // Loaded as data only, to read its resources without running it.
    HMODULE m = LoadLibraryExW((const wchar_t *)w.data(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(m, nullptr) << command;
    expect_long_path_aware(manifest_of(m));
    FreeLibrary(m);
}
#endif
