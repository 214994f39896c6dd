/* Moves as the user relies on them: a move keeps the file itself (bytes, times, permissions, links),
 * a file in both trees moves once, and the run record is a hint that can never delete a byte. */
#include "ktest.h"
#include "lift_support.h"

#include <gtest/gtest.h>

#include <stdint.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;
using namespace lifttest;

namespace {

void put(std::string *out, uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; i++) out->push_back((char)(v >> (8 * i)));
}

/* A record as the command writes it, with whatever names (the command's encoder refuses bad ones). */
std::string record(uint64_t run, const std::vector<std::pair<std::string, std::string>> &moves, bool good_sum = true)
{
    std::string body;
    for (const auto &m : moves)
        for (const std::string *name : {&m.first, &m.second}) {
            put(&body, name->size(), 2);
            body += *name;
        }
    uint64_t sum = 14695981039346656037u;
    for (char c : body) sum = (sum ^ (unsigned char)c) * 1099511628211u;
    std::string out("twinlift moves\n\2", 16);
    put(&out, run, 8);
    put(&out, moves.size(), 4);
    put(&out, body.size(), 4);
    put(&out, good_sum ? sum : sum + 1, 8);
    return out + body;
}

const uint64_t RUN = 0x1234abcd5678ef00u;

} // namespace

/* Crafted records against trees holding one identical pair p.dll: whatever they name, no byte is
 * lost; a copy goes only where its bytes lie at its destination under the working folder. */
TEST(TwinliftRecord, CraftedRecordsDeleteNothingUnproved)
{
    const Files trees = {{"x64/p.dll", "P"}, {"x32/p.dll", "P"}};
    struct Case {
        const char *what;
        std::string bytes;
        Files extra;   /* files beside the trees before the run */
        int status;
        Files after;   /* the working folder afterwards, the trees' folders included */
    } cases[] = {
        /* Destinations in the other tree: never looked at, and the tree folder named like the
         * other tree cannot be merged either (named, 40). */
        {"moves naming each other's tree", record(RUN, {{"x32\\p.dll", "X32\\P.dll"}, {"x64\\p.dll", "x64\\p.dll"}}),
         {{"x64/x32/q.dll", "Q"}, {"x32/x32/q.dll", "Q"}, {"x32/q.dll", "Q"}}, 40,
         {{"p.dll", "P"}, {"x32/q.dll", "Q"}, {"x64/x32", "<dir>"}, {"x64/x32/q.dll", "Q"}, {"x32/x32", "<dir>"},
          {"x32/x32/q.dll", "Q"}}},
        {"a destination holding other bytes", record(RUN, {{"r.dll", "r.dll"}}),
         {{"r.dll", "mine"}, {"x64/r.dll", "R"}, {"x32/r.dll", "R"}}, 20,
         {{"r.dll", "mine"}, {"p.dll", "P"}, {"x64/r.dll", "R"}, {"x32/r.dll", "R"}}},
        {"a destination holding the same bytes", record(RUN, {{"s.dll", "S.DLL"}}),
         {{"s.dll", "S"}, {"x64/s.dll", "S"}, {"x32/S.DLL", "S"}}, 0, {{"s.dll", "S"}, {"p.dll", "P"}}},
        {"names of other trees", record(RUN, {{"gone\\t.dll", "gone\\t.dll"}}), {}, 0, {{"p.dll", "P"}}},
        {"temporary names of this run and of another", record(RUN, {{"sub\\u.dll", "sub\\u.dll"}}),
         {{"sub/.twinlift-1234abcd5678ef00-3", "temp"}, {"sub/.twinlift-0000000000000001-3", "other"},
          {"x64/sub/.twinlift-1234abcd5678ef00-4", "in a tree"}},
         0, {{"p.dll", "P"}, {"sub", "<dir>"}, {"sub/.twinlift-0000000000000001-3", "other"},
             {"x64/sub", "<dir>"}, {"x64/sub/.twinlift-1234abcd5678ef00-4", "in a tree"}}},
        /* Not records: the user's files, refused and left alone. */
        {"names of a move that differ", record(RUN, {{"x32\\p.dll", "x64\\p.dll"}}), {}, 30, trees},
        {"a name leaving the folder", record(RUN, {{"..\\p.dll", "..\\p.dll"}}), {}, 30, trees},
        {"an absolute name", record(RUN, {{"\\p.dll", "\\p.dll"}}), {}, 30, trees},
        {"a wrong checksum", record(RUN, {{"p.dll", "p.dll"}}, false), {}, 30, trees},
        {"an empty file", "", {}, 30, trees},
        {"a letter", "t", {}, 30, trees},
        {"a record with more behind it", record(RUN, {{"p.dll", "p.dll"}}) + "x", {}, 30, trees},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ktest::TempDir d("record");
        write_tree(d.path(), trees);
        write_tree(d.path(), c.extra);
        ktest::write_file(d / ".twinlift-moves", c.bytes);
        ktest::RunResult r = lift(d.path(), {"x64", "x32"});
        EXPECT_EQ(r.status, c.status) << r.err;
        Files want = c.after, got = snapshot(d.path());
        want["x64"] = want["x32"] = "<dir>";
        if (c.status == 30) {
            want[".twinlift-moves"] = c.bytes;
            EXPECT_NE(r.err.find(".twinlift-moves is not a run record of this command"), std::string::npos) << r.err;
        } else {
            got.erase(".twinlift-moves");  /* kept when the run stopped early */
        }
        EXPECT_EQ(got, want);
    }
}

#ifndef _WIN32
/* A recorded destination that someone holds open for writing proves nothing: its tree copy stays,
 * the run says so and keeps the record for a later run, which finishes the move. */
TEST(TwinliftRecord, RecordedDestinationOpenForWritingWaits)
{
    ktest::TempDir d("busy");
    write_tree(d.path(), {{"p.dll", "P"}, {"x32/p.dll", "P"}});
    ktest::make_dirs(d / "x64");
    ktest::write_file(d / ".twinlift-moves", record(RUN, {{"p.dll", "p.dll"}}));
    int writer = open((d / "p.dll").c_str(), O_WRONLY);
    ASSERT_GE(writer, 0);
    ktest::RunResult r = lift(d.path(), {"x64", "x32"});
    close(writer);
    EXPECT_EQ(r.status, 40) << r.err;
    EXPECT_NE(r.err.find("Cannot check p.dll: it is open for writing\n"), std::string::npos) << r.err;
    EXPECT_EQ(ktest::read_file(d / "x32/p.dll"), "P");
    EXPECT_TRUE(ktest::exists(d / ".twinlift-moves"));
    r = lift(d.path(), {"x64", "x32"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(snapshot(d.path()), (Files{{"p.dll", "P"}, {"x64", "<dir>"}, {"x32", "<dir>"}}));
}
#endif

/* A torn or empty next record is the command's, whoever left it: replaced, and the run merges. */
TEST(TwinliftRecord, NextRecordOfAnyKindIsReplaced)
{
    for (const std::string &next : {std::string(), std::string("twinlift m"), std::string(16, '\0'), record(RUN, {})}) {
        SCOPED_TRACE(next.size());
        ktest::TempDir d("next");
        write_tree(d.path(), {{"x64/a.dll", "A"}, {"x32/a.dll", "A"}});
        ktest::write_file(d / ".twinlift-moves.next", next);
        ktest::RunResult r = lift(d.path(), {"x64", "x32"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(snapshot(d.path()), (Files{{"a.dll", "A"}, {"x64", "<dir>"}, {"x32", "<dir>"}}));
    }
}

#ifndef _WIN32
/* A move is the first copy's own file: its modification time, permission bits and other links
 * stay; a file that both trees hold as one (a hard link) moves once and frees nothing. Across
 * volumes the copy keeps the time and permission bits too. */
TEST(TwinliftMoves, TheFileItselfMoves)
{
    ktest::TempDir d("keep");
    write_tree(d.path(), {{"x64/a.dll", "A"}, {"x32/a.dll", "A"}, {"x64/one.dll", "1"}});
    ASSERT_EQ(chmod((d / "x64/a.dll").c_str(), 0751), 0);
    struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (d / "x64/a.dll").c_str(), old, 0), 0);
    ASSERT_EQ(link((d / "x64/a.dll").c_str(), (d / "elsewhere.dll").c_str()), 0);
    ASSERT_EQ(link((d / "x64/one.dll").c_str(), (d / "x32/one.dll").c_str()), 0);
    struct stat before;
    ASSERT_EQ(stat((d / "x64/a.dll").c_str(), &before), 0);

    ktest::RunResult r = lift(d.path(), {"-v", "x64", "x32"});
    EXPECT_EQ(r.status, 0) << r.err;
    struct stat after;
    ASSERT_EQ(stat((d / "a.dll").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode & 07777, 0751u);
    EXPECT_EQ(after.st_mtime, 1000000000);
    EXPECT_EQ(after.st_nlink, 2u);  /* elsewhere.dll still shares it */
    EXPECT_NE(r.out.find("moved one.dll (one file in both trees)\n"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("Moved 2 files (2 bytes); freed 1 bytes.\n"), std::string::npos) << r.err;
    EXPECT_EQ(snapshot(d.path()), (Files{{"a.dll", "A"}, {"one.dll", "1"}, {"elsewhere.dll", "A"}, {"x64", "<dir>"},
                                         {"x32", "<dir>"}}));
}

TEST(TwinliftMoves, AcrossVolumesTheCopyKeepsTimeAndPermissions)
{
    if (geteuid() != 0) GTEST_SKIP() << "needs root to mount a tmpfs";
    ktest::TempDir d("across");
    ktest::make_dirs(d / "w");
    if (mount("tmpfs", (d / "w").c_str(), "tmpfs", 0, "size=1m") != 0) GTEST_SKIP() << "cannot mount a tmpfs here";
    write_tree(d.path(), {{"x64/sub/a.dll", "A"}, {"x32/sub/a.dll", "A"}});
    ASSERT_EQ(chmod((d / "x64/sub/a.dll").c_str(), 0640), 0);
    struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (d / "x64/sub/a.dll").c_str(), old, 0), 0);
    ktest::RunResult r = lift(d / "w", {d / "x64", d / "x32"});
    struct stat st = {};
    int found = stat((d / "w/sub/a.dll").c_str(), &st);
    Files w = snapshot(d / "w");
    umount2((d / "w").c_str(), MNT_DETACH);
    EXPECT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(found, 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_mtime, 1000000000);
    EXPECT_EQ(w, (Files{{"sub", "<dir>"}, {"sub/a.dll", "A"}}));
    EXPECT_FALSE(ktest::exists(d / "x64/sub/a.dll"));
    EXPECT_FALSE(ktest::exists(d / "x32/sub/a.dll"));
}
#endif
