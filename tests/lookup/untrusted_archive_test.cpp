// Archives built to deceive, made by the real zip and 7z (a few bytes changed afterwards), against
// every call that hands out a member: archive_extract, kzopen_special with an archive and with a
// path, kfile_fullname_zipex and kfile_extract_in_place. A file in a folder beside the test's
// temporary folder must never be delivered or changed, and nothing may stay behind.
#include "klib/filelist.h"
#include "klib/kfile.h"
#include "klib/kzfile.h"
#include "klib/lookup.h"
#include "ktest.h"
#include "ktest_archives.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Files = std::vector<std::pair<std::string, std::string>>;

const std::string fail = "-";   // the call gives nothing

#ifdef _WIN32
// Under Wine the Linux archivers restore a Unix link, which Wine shows as the file it leads to and
// whose removal removes that file: only the Linux build can show what becomes of a link.
const bool links_testable = false;
#else
const bool links_testable = true;
#endif

std::string fwd(std::string s)
{
    for (auto &c : s) if (c == '\\') c = '/';
    return s;
}

// Every occurrence of `from` (a member name, in the local and the central headers) becomes `to`,
// of the same length: names zip itself would not store twice or with '..'.
std::string renamed(std::string zip, const std::string &from, const std::string &to)
{
    for (size_t at = 0; (at = zip.find(from, at)) != std::string::npos; at += to.size()) zip.replace(at, from.size(), to);
    return zip;
}

// The central entry of `name` marked as a symbolic link (Unix mode 0120777), as zip -y stores one:
// its data is the link's target.
std::string as_link(std::string zip, const std::string &name)
{
    for (size_t at = 0; (at = zip.find("PK\x01\x02", at)) != std::string::npos; at += 4) {
        size_t n = (unsigned char)zip[at + 28] | (size_t)(unsigned char)zip[at + 29] << 8;
        if (zip.compare(at + 46, n, name) == 0) {
            zip[at + 40] = (char)0xff;
            zip[at + 41] = (char)0xa1;
        }
    }
    return zip;
}

// One byte inside the member's stored data changed: the header still lists the old CRC-32.
std::string flipped(std::string archive, const std::string &data)
{
    size_t at = archive.find(data);
    EXPECT_NE(at, std::string::npos);
    if (at != std::string::npos) archive[at + data.size() / 2] ^= 0x20;
    return archive;
}

struct Fixture {
    ktest::TempDir t{"untrusted"};
    std::string work = t / "work", temp = t / "tmp", secret = t / "secret/outside.txt";
    std::vector<std::pair<std::string, std::string>> saved_env;
    fs::file_time_type secret_time;
    int made = 0;

    Fixture()
    {
        ktest::make_dirs(work);
        ktest::make_dirs(temp);
        ktest::write_file(secret, "the secret");
        secret_time = fs::last_write_time(fs::u8path(secret));
        for (const char *v : {"TEMP", "TMP"}) {
            const char *old = getenv(v);
            saved_env.push_back({v, old ? old : ""});
            ktest::set_env(v, temp.c_str());
        }
    }
    ~Fixture()
    {
        for (auto &s : saved_env) ktest::set_env(s.first, s.second.empty() ? nullptr : s.second.c_str());
    }
    // The files, stored (no compression) in a fresh archive by the archiver; its bytes.
    std::string stored(const std::string &archiver, const Files &files, const std::string &link = "")
    {
        std::string src = work + "/src" + std::to_string(++made), out = src + ".out";
        std::vector<std::string> args = archiver == "zip"
                                            ? std::vector<std::string>{"-q", "-0", "-X", "../" + fs::u8path(out).filename().u8string(), "--"}
                                            : std::vector<std::string>{"a", "-bd", "-m0=Copy", "-snl", "-t7z", out, "--"};
        ktest::make_dirs(src);
        if (!link.empty()) {
            if (!ktest::make_symlink("../../secret/outside.txt", src + "/" + link)) return "";
            args.push_back(link);
        }
        for (const auto &f : files) {
            ktest::write_file(src + "/" + f.first, f.second);
            args.push_back(f.first);
        }
        if (ktest::run_archiver(archiver, args, src) != 0) return "";
        std::string bytes = ktest::read_file(out);
        ktest::remove_all(src);
        ktest::remove_all(out);
        return bytes;
    }
    bool secret_untouched() const
    {
        return ktest::read_file(secret) == "the secret" && fs::last_write_time(fs::u8path(secret)) == secret_time;
    }
    std::vector<std::string> left_in_temp() const
    {
        std::vector<std::string> left;
        for (auto &e : fs::directory_iterator(fs::u8path(temp))) left.push_back(e.path().filename().u8string());
        return left;
    }
};

std::string read_all(KZFILE *z)
{
    std::string s;
    for (int c; z && (c = kzgetc(z)) != -1;) s += (char)c;
    return s;
}

// What one call delivered: the member's bytes, or `fail`. The extracted copy is removed as its
// caller removes it.
std::string by_archive_extract(const std::string &archive, const std::string &member)
{
    char dest[KFILE_PATHMAX] = "junk";
    if (!archive_extract(archive.c_str(), member.c_str(), dest)) return dest[0] ? "dest left set" : fail;
    std::string got = ktest::read_file(fwd(dest));
    kfile_remove_file_plus_parent_dir(dest);
    return got;
}

std::string by_kzopen_special(const char *archive, const std::string &member)
{
    char extracted[KFILE_PATHMAX] = "junk";
    KZFILE *z = kzopen_special(archive, member.c_str(), extracted);
    if (!z) return extracted[0] ? "extracted left set" : fail;
    std::string got = read_all(z);
    kzclose(z);
    if (extracted[0]) kfile_remove_file_plus_parent_dir(extracted);
    return got;
}

std::string by_zipex(const std::string &archive, const std::string &member)
{
    char full[KFILE_PATHMAX];
    kfile_fullname_zipex(full, archive.c_str(), member.c_str());
    bool ok = false;
    std::string got = full[0] ? ktest::read_file(fwd(full), &ok) : "";
    kfile_zipex_cleanup();
    return ok ? got : fail;
}

} // namespace

TEST(UntrustedArchives, OnlyTheListedMemberAsARegularFile)
{
    bool zip = !ktest::archiver_path("zip").empty() && !ktest::archiver_path("unzip").empty();
    bool sevenz = !ktest::archiver_path("7z").empty();
    if (!zip && !sevenz) GTEST_SKIP() << "no archiver is installed";
    Fixture f;
    const std::string data = "0123456789abcdef";
    struct Row {
        const char *what;
        std::string archiver, name;                   // the archive is work/<name>
        std::function<std::string(Fixture &)> make;   // its bytes; "" when it cannot be made here
        std::string member, delivered, zipex;         // zipex: zip archives only ("": not asked)
        int in_place;                                 // zip only: its result, the file it puts
        std::string placed_name, placed;              // beside the archive and that file's bytes
        bool link = false;                            // a member is a symbolic link
    } rows[] = {
        {"a link to a file outside", "zip", "link.zip",
         [](Fixture &x) { return as_link(x.stored("zip", {{"evil", "../../secret/outside.txt"}, {"plain.txt", "p"}}), "evil"); },
         "evil", fail, fail, -1, "", "", true},
        {"a member named like its archive", "zip", "self.zip",
         [](Fixture &x) { return x.stored("zip", {{"self.zip", "inner bytes"}}); },
         "self.zip", "inner bytes", "inner bytes", -2, "", ""},
        {"a byte changed in the data", "zip", "bad.zip",
         [&](Fixture &x) { return flipped(x.stored("zip", {{"data.txt", data}}), data); },
         "data.txt", fail, fail, -1, "", ""},
        {"twins differing in case, the second asked for", "zip", "case.zip",
         [](Fixture &x) { return renamed(x.stored("zip", {{"Config.TXT", "upper"}, {"xonfig.txt", "lower"}}), "xonfig.txt", "config.txt"); },
         "config.txt", "lower", "lower", 0, "Config.TXT", "upper"},
        {"twins differing in case, neither written as asked", "zip", "case.zip",
         [](Fixture &x) { return renamed(x.stored("zip", {{"Config.TXT", "upper"}, {"xonfig.txt", "lower"}}), "xonfig.txt", "config.txt"); },
         // kfile_fullname_zipex hands back the name as asked: found only where case is ignored
         "CONFIG.txt", "upper", "", 0, "Config.TXT", "upper"},
        {"twins of one name", "zip", "twins.zip",
         [](Fixture &x) { return renamed(x.stored("zip", {{"a.txt", "first"}, {"b.txt", "second!"}}), "b.txt", "a.txt"); },
         "a.txt", "first", "first", 0, "a.txt", "first"},
        {"a name climbing out", "zip", "dots.zip",
         [](Fixture &x) { return renamed(x.stored("zip", {{"aa/bb/secret/outside.txt", "overwritten"}}), "aa/bb/secret/outside.txt", "../../secret/outside.txt"); },
         "../../secret/outside.txt", "overwritten", fail, 0, "outside.txt", "overwritten"},
        {"7z: a link to a file outside", "7z", "link.7z",
         [](Fixture &x) { return x.stored("7z", {{"plain.txt", "p"}}, "evil"); },
         "evil", fail, "", 0, "", "", true},
        {"7z: a byte changed in the data", "7z", "bad.7z",
         [&](Fixture &x) { return flipped(x.stored("7z", {{"data.txt", data}}), data); },
         "data.txt", fail, "", 0, "", ""},
        {"7z: a name only inside a folder", "7z", "sub.7z",
         [](Fixture &x) { return x.stored("7z", {{"sub/b.txt", "deep"}, {"c.txt", "c"}}); },
         "b.txt", fail, "", 0, "", ""},
        {"7z: the whole name", "7z", "sub.7z",
         [](Fixture &x) { return x.stored("7z", {{"sub/b.txt", "deep"}, {"b.txt", "top"}}); },
         "sub/b.txt", "deep", "", 0, "", ""},
    };
    for (auto &r : rows) {
        SCOPED_TRACE(r.what);
        if (!(r.archiver == "zip" ? zip : sevenz) || (r.link && !links_testable)) continue;
        std::string bytes = r.make(f);
        if (bytes.empty()) {   // only a link may be beyond this system
            EXPECT_TRUE(r.link) << "the archive could not be made";
            continue;
        }
        std::string archive = f.work + "/" + r.name;
        ktest::write_file(archive, bytes);

        EXPECT_EQ(by_archive_extract(archive, r.member), r.delivered);
        EXPECT_EQ(by_kzopen_special(archive.c_str(), r.member), r.delivered);
        EXPECT_EQ(by_kzopen_special(nullptr, archive + "/" + r.member), r.delivered);
        if (r.archiver == "zip") {
            if (!r.zipex.empty()) {
                EXPECT_EQ(by_zipex(archive, r.member), r.zipex);
            }
            // In a folder of its own, so that everything it leaves beside the archive shows.
            std::string folder = f.work + "/in-place", copy = folder + "/" + r.name;
            ktest::write_file(copy, bytes);
            char name[KFILE_PATHMAX];
            strcpy(name, copy.c_str());
            EXPECT_EQ(kfile_extract_in_place(name), r.in_place);
            std::vector<std::string> beside;
            for (auto &e : fs::directory_iterator(fs::u8path(folder))) beside.push_back(e.path().filename().u8string());
            std::sort(beside.begin(), beside.end());
            std::vector<std::string> expect = {r.name};
            if (r.in_place == 0) {
                EXPECT_EQ(fwd(name), folder + "/" + r.placed_name);
                EXPECT_EQ(ktest::read_file(folder + "/" + r.placed_name), r.placed);
                expect.push_back(r.placed_name);
                std::sort(expect.begin(), expect.end());
            } else {
                EXPECT_EQ(std::string(name), copy);
            }
            EXPECT_EQ(beside, expect);
            EXPECT_EQ(ktest::read_file(copy), bytes);   // the archive is kept as it was
            ktest::remove_all(folder);
        }
        EXPECT_EQ(ktest::read_file(archive), bytes);
        EXPECT_TRUE(f.secret_untouched());
        EXPECT_EQ(f.left_in_temp(), std::vector<std::string>{});
        ktest::remove_all(archive);
    }
}
