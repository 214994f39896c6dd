// Archive-aware lookup on real trees, with real zips made by zip at test time.
#include "klib/kfile.h"
#include "klib/lookup.h"
#include "ktest.h"
#include "ktest_archives.h"
#include "lookup/lookup_internal.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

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

std::string fwd(std::string s)   // a library path as the test's file helpers take it
{
    for (auto &c : s) if (c == '\\') c = '/';
    return s;
}

// The file's write time moved into the past.
void age(const std::string &path, int hours)
{
    fs::last_write_time(fs::u8path(path), fs::file_time_type::clock::now() - std::chrono::hours(hours));
}

void put(std::string &s, size_t at, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; i++) s[at + i] = (char)(v >> (8 * i));
}

// A file that begins like a PE image: DOS header, signature at 0x80, file header, optional magic.
std::string pe(uint16_t machine, uint16_t characteristics, uint16_t magic = 0x20b, uint32_t at = 0x80)
{
    std::string s(0x80 + 4 + 20 + 2 + 64, '\0');
    s[0] = 'M';
    s[1] = 'Z';
    put(s, 0x3c, at, 4);
    memcpy(&s[0x80], "PE\0\0", 4);
    put(s, 0x84, machine, 2);
    put(s, 0x84 + 16, 0xf0, 2);              // size of the optional header
    put(s, 0x84 + 18, characteristics, 2);
    put(s, 0x98, magic, 2);
    return s;
}

bool have_zip() { return !ktest::archiver_path("zip").empty() && !ktest::archiver_path("unzip").empty(); }

// TEMP and TMP pointed at a folder of the test for its lifetime.
struct TempEnv {
    explicit TempEnv(const std::string &dir) : dir_(dir)
    {
        ktest::make_dirs(dir);
        for (const char *v : {"TEMP", "TMP"}) {
            const char *old = getenv(v);
            saved_.push_back({v, old ? old : ""});
            ktest::set_env(v, dir.c_str());
        }
    }
    ~TempEnv()
    {
        for (auto &s : saved_) ktest::set_env(s.first, s.second.empty() ? nullptr : s.second.c_str());
    }
    bool empty() const { return fs::is_empty(fs::u8path(dir_)); }
    std::string dir_;
    std::vector<std::pair<std::string, std::string>> saved_;
};

} // namespace

TEST(UsableCandidate, LibrariesAreJudgedByTheirHeader)
{
    ktest::TempDir t;
    struct Case { const char *name; std::string bytes; uint16_t machine; } cases[] = {
        {"x64.dll", pe(0x8664, 0x2022), 0x8664},
        {"x86.dll", pe(0x014c, 0x2102, 0x10b), 0x014c},
        {"exe.dll", pe(0x8664, 0x0022), 0},                 // an executable, not a library
        {"nomagic.dll", pe(0x8664, 0x2022, 0x1234), 0},
        {"text.dll", "just text, renamed", 0},
        {"short.dll", "MZ", 0},
        {"far.dll", pe(0x8664, 0x2022, 0x20b, 0x7fffffff), 0},   // signature offset beyond the file
        {"nosig.dll", pe(0x8664, 0x2022, 0x20b, 0x40), 0},
    };
    uint16_t own = lookup__own_machine();
    for (auto &c : cases) {
        ktest::write_file(t / c.name, c.bytes);
        EXPECT_EQ(lookup__dll_machine((t / c.name).c_str()), c.machine) << c.name;
        EXPECT_EQ(lookup__usable((t / c.name).c_str()), own != 0 && c.machine == own) << c.name;
    }
    ktest::write_file(t / "X64.DLL", pe(0x8664, 0x2022));   // the extension, case ignored
    EXPECT_EQ(lookup__usable((t / "X64.DLL").c_str()), own == 0x8664);
    // Anything but a library is usable as it is.
    for (const char *name : {"text.txt", "dll", "a.dll.bak", "dir.dll/file"}) {
        ktest::write_file(t / name, "x");
        EXPECT_EQ(lookup__usable((t / name).c_str()), 1) << name;
    }
    EXPECT_EQ(lookup__usable((t / "missing.dll").c_str()), 0);
}

#ifdef _WIN32
// A real library whose loading creates a marker file: found and handed out, never loaded; a copy
// for another machine is passed over for an older copy that fits.
TEST(UsableCandidate, NoCandidateIsLoaded)
{
    ktest::TempDir t;
    std::string self = ktest::self_path();
    std::string dll = self.substr(0, self.find_last_of("/\\") + 1) + "lookup_marker.dll";
    ASSERT_TRUE(ktest::exists(dll)) << dll;
    std::string image = ktest::read_file(dll);
    std::string marker = t / "loaded.marker";
    ktest::set_env("LOOKUP_MARKER", marker.c_str());

    ktest::write_file(t / "lib/old/tool.dll", image);
    age(t / "lib/old/tool.dll", 48);
    std::string foreign = image;
    uint32_t at = (uint8_t)image[0x3c] | (uint8_t)image[0x3d] << 8;
    put(foreign, at + 4, 0x014c, 2);   // the same library marked for 32-bit x86
    ktest::write_file(t / "lib/new/tool.dll", foreign);
    ktest::write_file(t / "lib/tool.dll.txt", "not it");

    char found[KFILE_PATHMAX];
    EXPECT_EQ(kfile_smartfind(found, "TOOL.dll", (t / "lib").c_str(), 1), 0);
    EXPECT_EQ(bs(found), bs(t / "lib/old/tool.dll"));
    EXPECT_FALSE(ktest::exists(marker)) << "a candidate was loaded";

    // The marker works: loading the library does leave it.
    std::string native = bs(dll);
    std::wstring w(native.begin(), native.end());   // an ASCII path
    HMODULE h = LoadLibraryW(w.c_str());
    EXPECT_NE(h, nullptr);
    if (h) FreeLibrary(h);
    EXPECT_TRUE(ktest::exists(marker));
    ktest::set_env("LOOKUP_MARKER", nullptr);
}
#endif

TEST(Lookup, NewestUsableCopyWins)
{
    ktest::TempDir t;
    ktest::write_file(t / "tree/a/tool.txt", "old");
    ktest::write_file(t / "tree/b/c/TOOL.TXT", "newest");
    ktest::write_file(t / "tree/tool.txt", "middle");
    ktest::write_file(t / "tree/b/tool.txt.bak", "not it");
    age(t / "tree/a/tool.txt", 72);
    age(t / "tree/tool.txt", 24);
    ktest::make_dirs(t / "empty");

    char found[KFILE_PATHMAX] = "";
    EXPECT_EQ(kfile_smartfind(found, "tool.txt", (t / "tree").c_str(), 1), 0);
    EXPECT_EQ(bs(found), bs(t / "tree/b/c/TOOL.TXT"));
    EXPECT_EQ(kfile_smartfind(found, "tool.txt", (t / "tree/").c_str(), 0), 0);
    EXPECT_EQ(bs(found), bs(t / "tree/tool.txt"));
    EXPECT_EQ(kfile_smartfind(found, "tool.txt", (t / "empty").c_str(), 1), -2);
    EXPECT_EQ(kfile_smartfind(found, "tool.txt", (t / "missing").c_str(), 1), -1);
    EXPECT_EQ(kfile_smartfind(found, "tool.txt", (t / "tree/a/tool.txt").c_str(), 1), -1);
    // A pattern: each matching folder, the last in list order first.
    EXPECT_EQ(kfile_smartfind(found, "tool.txt", (t / "tree/*").c_str(), 0), 0);
    EXPECT_EQ(bs(found), bs(t / "tree/a/tool.txt"));
    EXPECT_EQ(kfile_smartfind(found, "tool.txt", (t / "tree/b*").c_str(), 1), 0);
    EXPECT_EQ(bs(found), bs(t / "tree/b/c/TOOL.TXT"));
    EXPECT_EQ(kfile_smartfind(found, "tool.txt", (t / "e*").c_str(), 1), -3);
    EXPECT_EQ(kfile_smartfind(found, "tool.txt", (t / "x*").c_str(), 1), -3);

    // The newest file of a pattern is opened and named; no match leaves the pattern alone.
    ktest::write_file(t / "logs/a.log", "a");
    ktest::write_file(t / "logs/b.log", "b");
    ktest::write_file(t / "logs/sub/c.log", "c");
    ktest::write_file(t / "logs/z.txt", "z");
    age(t / "logs/b.log", 2);
    age(t / "logs/sub/c.log", 1);
    char pattern[KFILE_PATHMAX];
    strcpy(pattern, bs(t / "logs/*.log").c_str());
    FILE *f = kfile_open_most_recent(pattern, "rb", 0);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(fgetc(f), 'a');
    fclose(f);
    EXPECT_EQ(std::string(pattern), bs(t / "logs/a.log"));
    age(t / "logs/a.log", 3);
    strcpy(pattern, bs(t / "logs/*.log").c_str());
    f = kfile_open_most_recent(pattern, "rb", 1);
    ASSERT_NE(f, nullptr);
    fclose(f);
    EXPECT_EQ(std::string(pattern), bs(t / "logs/sub/c.log"));
    strcpy(pattern, bs(t / "logs/*.none").c_str());
    EXPECT_EQ(kfile_open_most_recent(pattern, "rb", 1), nullptr);
    EXPECT_EQ(std::string(pattern), bs(t / "logs/*.none"));
}

TEST(Lookup, ChainOfPlaces)
{
    ktest::TempDir t;
    ktest::KeepCwd keep;
    ktest::write_file(t / "env/tool.txt", "env");
    ktest::write_file(t / "env/other.txt", "");
    ktest::write_file(t / "cwd/tool.txt", "cwd");
    ktest::write_file(t / "list/deep/er/tool.txt", "list");
    ktest::write_file(t / "list/only.txt", "list");
    fs::current_path(fs::u8path(t / "cwd"));
    const std::string list_tree = "+" + t / "list", list_flat = t / "list";
    const char *folders[] = {list_flat.c_str(), list_tree.c_str(), ""};
    const char *flat_only[] = {list_flat.c_str(), ""};

    char found[KFILE_PATHMAX];
    // The variable names a folder, or a file whose folder is then searched.
    ktest::set_env("LOOKUP_DIR", (t / "env").c_str());
    EXPECT_EQ(kfile_find_file(found, "tool.txt", folders, nullptr, 0, 1, 0, "LOOKUP_DIR"), 0);
    EXPECT_EQ(bs(found), bs(t / "env/tool.txt"));
    ktest::set_env("LOOKUP_DIR", (t / "env/other.txt").c_str());
    EXPECT_EQ(kfile_find_file(found, "tool.txt", folders, nullptr, 0, 1, 0, "LOOKUP_DIR"), 0);
    EXPECT_EQ(bs(found), bs(t / "env/tool.txt"));
    // A drive list keeps the variable out; then the working folder is next.
    EXPECT_EQ(kfile_find_file(found, "tool.txt", folders, "q", 0, 1, 0, "LOOKUP_DIR"), 0);
    EXPECT_EQ(bs(found), bs(t / "cwd/tool.txt"));
    ktest::set_env("LOOKUP_DIR", nullptr);
    // The folder list: flat first (nothing there), then the tree.
    EXPECT_EQ(kfile_find_file(found, "tool.txt", folders, nullptr, 0, 0, 0, "LOOKUP_DIR"), 0);
    EXPECT_EQ(bs(found), bs(t / "list/deep/er/tool.txt"));
    EXPECT_EQ(kfile_find_file(found, "tool.txt", flat_only, nullptr, 0, 0, 0, nullptr), -99);
    EXPECT_EQ(kfile_find_file(found, "only.txt", flat_only, nullptr, 1, 1, 1, nullptr), 0);
    EXPECT_EQ(kfile_find_file(found, "nowhere.txt", folders, nullptr, 1, 1, 1, nullptr), -99);
    // The program's own folder.
    std::string self = ktest::self_path();
    std::string exe = self.substr(self.find_last_of("/\\") + 1);
    EXPECT_EQ(kfile_find_file(found, exe.c_str(), nullptr, nullptr, 0, 0, 1, nullptr), 0);
    EXPECT_EQ(bs(found), bs(self));
#ifdef _WIN32
    // Each drive of the list: an entry with its own drive once, others on every drive.
    std::string nodrive = "+" + t.path().substr(2) + "/list";
    const char *drive_list[] = {nodrive.c_str(), ""};
    std::string letter(1, (char)tolower((unsigned char)t.path()[0]));
    EXPECT_EQ(kfile_find_file(found, "tool.txt", drive_list, ("q" + letter).c_str(), 0, 0, 0, nullptr), 0);
    EXPECT_EQ(bs(found).substr(2), bs(t / "list/deep/er/tool.txt").substr(2));
    // The search path counts only a find under the name itself, never with ".exe" added.
    ktest::write_file(t / "bin/tool.exe", "MZ");
    std::string saved = getenv("PATH") ? getenv("PATH") : "";
    ktest::set_env("PATH", (bs(t / "bin") + ";" + saved).c_str());
    int by_added_ext = kfile_find_file(found, "tool", nullptr, nullptr, 1, 0, 0, nullptr);
    int by_name = kfile_find_file(found, "tool.exe", nullptr, nullptr, 1, 0, 0, nullptr);
    ktest::set_env("PATH", saved.c_str());
    EXPECT_EQ(by_added_ext, -99);
    EXPECT_EQ(by_name, 0);
#endif
}

TEST(ZipLookup, MemberWithItsFolders)
{
    if (!have_zip()) GTEST_SKIP() << "zip or unzip is not installed";
    ktest::TempDir t;
    TempEnv tmp(t / "tmp");
    ASSERT_EQ(ktest::make_zip(t / "src", "../data.zip", {{"sub/readme.txt", "read me"}, {"-x", "dash"}}), 0);
    char full[KFILE_PATHMAX];
    kfile_fullname_zipex(full, (t / "data.zip").c_str(), "SUB/readme.txt");
    std::string name = full;
    ASSERT_FALSE(name.empty());
    EXPECT_EQ(name.substr(name.size() - 15), "\\SUB/readme.txt");
    bool ok = false;
    EXPECT_EQ(ktest::read_file(fwd(name.substr(0, name.size() - 14)) + "sub/readme.txt", &ok), "read me");   // -C: case ignored
    EXPECT_TRUE(ok);
    EXPECT_FALSE(tmp.empty());
    kfile_zipex_cleanup();
    EXPECT_TRUE(tmp.empty());
    // A member name that unzip would read as an option never reaches it.
    kfile_fullname_zipex(full, (t / "data.zip").c_str(), "-x");
    EXPECT_FALSE(ktest::exists(fwd(full)));
    kfile_zipex_cleanup();
    EXPECT_TRUE(tmp.empty());
    // Not an archive: the container is the folder.
    kfile_fullname_zipex(full, "C:\\docs", "readme.txt");
    EXPECT_STREQ(full, "C:\\docs\\readme.txt");
    kfile_zipex_cleanup();
    EXPECT_TRUE(tmp.empty());
}

TEST(ZipLookup, ExtractInPlace)
{
    if (!have_zip()) GTEST_SKIP() << "zip or unzip is not installed";
    ktest::TempDir t;
    ktest::KeepCwd keep;
    TempEnv tmp(t / "tmp");
    fs::current_path(fs::u8path(t.path()));
    std::string data(200000, '\0');
    for (size_t i = 0; i < data.size(); i++) data[i] = (char)(i * 2654435761u >> 13);
    ktest::make_dirs(t / "pkg");
    ASSERT_EQ(ktest::make_zip(t / "src", "../pkg/a.zip", {{"x/y.txt", data}}), 0);
    ASSERT_EQ(ktest::make_zip(t / "src2", "../top.zip", {{"x/y.txt", "top"}}), 0);
    ktest::make_dirs(t / "src/d");
    ASSERT_EQ(ktest::run_archiver("zip", {"-q", "../nofile.zip", "d"}, t / "src"), 0);   // a folder only
    std::string zip = ktest::read_file(t / "pkg/a.zip");
    std::string cut = zip.substr(0, zip.size() / 2), flipped = zip;
    flipped[zip.size() / 3] ^= 0x55;   // inside the member's data: unzip writes it and complains
    ktest::write_file(t / "pkg/cut.zip", cut);
    ktest::write_file(t / "pkg/flipped.zip", flipped);
    const std::string cwd = ktest::cwd();

    struct Case { const char *archive; int result; const char *name_after; std::string y_after; } cases[] = {
        {"pkg/cut.zip", -1, "pkg/cut.zip", "old"},          // a damaged zip keeps the old file
        {"pkg/flipped.zip", -1, "pkg/flipped.zip", "old"},  // so does a member that fails its check
        {"nofile.zip", -1, "nofile.zip", "old"},
        {"pkg/a.zip", 0, "pkg/y.txt", data},                // replaces the old file
        {"pkg\\..\\pkg\\a.zip", 0, "pkg\\..\\pkg\\y.txt", data},
    };
    for (auto &c : cases) {
        ktest::write_file(t / "pkg/y.txt", "old");
        char name[KFILE_PATHMAX];
        strcpy(name, c.archive);
        EXPECT_EQ(kfile_extract_in_place(name), c.result) << c.archive;
        EXPECT_STREQ(name, c.name_after);
        EXPECT_EQ(ktest::read_file(t / "pkg/y.txt"), c.y_after) << c.archive;
        EXPECT_EQ(ktest::cwd(), cwd);
        EXPECT_TRUE(tmp.empty()) << c.archive;
    }
    char name[KFILE_PATHMAX] = "top.zip";
    EXPECT_EQ(kfile_extract_in_place(name), 0);
    EXPECT_STREQ(name, "y.txt");
    EXPECT_EQ(ktest::read_file(t / "y.txt"), "top");
    // A folder in the way stays; the archive is kept in every case.
    ktest::make_dirs(t / "blocked/y.txt/inner");
    fs::copy_file(fs::u8path(t / "top.zip"), fs::u8path(t / "blocked/top.zip"));
    strcpy(name, "blocked/top.zip");
    EXPECT_EQ(kfile_extract_in_place(name), -2);
    EXPECT_TRUE(ktest::is_dir(t / "blocked/y.txt/inner"));
    EXPECT_TRUE(ktest::exists(t / "pkg/a.zip"));
    EXPECT_TRUE(tmp.empty());
    // Nothing of the command's own is left beside the archives.
    for (auto &e : fs::directory_iterator(fs::u8path(t / "pkg")))
        EXPECT_EQ(e.path().filename().u8string().rfind("zx", 0), std::string::npos) << e.path().u8string();
}
