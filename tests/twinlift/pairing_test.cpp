/* Which names pair (case ignored as Windows ignores it, outside ASCII too), and a moved file's
 * modification time (its permission bits: TwinliftCommand.PermissionsAndHolesKept). */
#include "ktest.h"
#include "lift_support.h"
#include "ktest_sandbox.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

using namespace lifttest;

namespace {

} // namespace

/* Pairs that differ in case outside ASCII move (under the first tree's spelling); names that
 * Windows keeps apart stay apart: sharp s against "SS" or capital sharp s, dotted capital I against
 * i. The order the pairing walks agrees with the comparison: every pair is found, whatever sorts
 * between them. */
TEST(TwinliftPairing, CaseOutsideAscii)
{
    struct { const char *first, *second; bool pairs; } names[] = {
        {"CAF\xC3\x89.txt", "caf\xC3\xA9.txt", true},                           /* CAFÉ café */
        {"\xC3\x84RGER/Datei.bin", "\xC3\xA4rger/DATEI.bin", true},             /* ÄRGER ärger */
        {"\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3.txt", "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82.txt", true}, /* ΟΔΟΣ οδος */
        {"\xCF\x83\xCE\xB9\xCE\xB3\xCE\xBC\xCE\xB1.txt", "\xCF\x82\xCE\xB9\xCE\xB3\xCE\xBC\xCE\xB1.txt", true}, /* σ ς */
        {"\xC4\xB1s.txt", "Is.txt", true},                                      /* ıs Is: dotless i upper-cases to I */
        {"\xD0\x9C\xD0\x98\xD0\xA0/z.txt", "\xD0\xBC\xD0\xB8\xD1\x80/Z.txt", true}, /* МИР мир */
        {"stra\xC3\x9F" "e.txt", "STRASSE.txt", false},                         /* ß is not SS */
        {"ma\xC3\x9F.txt", "MA\xE1\xBA\x9E.txt", false},                        /* ß is not ẞ */
        {"\xC4\xB0ki.txt", "iki.txt", false},                                   /* İ is not i */
    };
    ktest::TempDir d("unicase");
    for (const auto &n : names) {
        ktest::write_file(d / "x64/" + n.first, std::string("bytes of ") + n.first);
        ktest::write_file(d / "x32/" + n.second, std::string("bytes of ") + n.first);
    }
    ktest::RunResult r = lift(d.path(), {"x64", "x32"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    int pairs = 0;
    for (const auto &n : names) {
        SCOPED_TRACE(n.first);
        pairs += n.pairs;
        EXPECT_EQ(ktest::exists(d / n.first), n.pairs);
        EXPECT_NE(ktest::exists(d / "x64/" + n.first), n.pairs);
        EXPECT_NE(ktest::exists(d / "x32/" + n.second), n.pairs);
    }
    EXPECT_NE(r.out.find("\n" + std::to_string(pairs) + " duplicate files, 0 differing files\n"), std::string::npos)
        << r.out;
}

/* The test for an existing destination uses the same comparison: a file in the working folder
 * whose name differs only in case (outside ASCII too) stops the run, on every build. */
TEST(TwinliftPairing, ExistingDestinationInAnotherCase)
{
    for (const char *present : {"cafe.TXT", "CAF\xC3\x89.TXT", "\xC3\xA4rger/datei.BIN"}) {
        SCOPED_TRACE(present);
        ktest::TempDir d("unicase-yikes");
        for (const char *t : {"x64", "x32"}) {
            ktest::write_file(d / t + "/caf\xC3\xA9.txt", "same");
            ktest::write_file(d / t + "/cafe.txt", "same");
            ktest::write_file(d / t + "/\xC3\x84rger/Datei.bin", "same");
        }
        ktest::write_file(d / present, "mine");
        ktest::RunResult r = lift(d.path(), {"x64", "x32"});
        EXPECT_EQ(r.status, 20) << r.out << r.err;
        EXPECT_NE(r.err.find("Yikes!"), std::string::npos) << r.err;
        EXPECT_EQ(ktest::read_file(d / present), "mine");
    }
}

/* A moved file keeps its modification time, to the second at least (small files are written from
 * the compared bytes, large ones copied: both kinds). */
TEST(TwinliftPairing, MovedFileKeepsItsTime)
{
    ktest::TempDir d("dates");
    const auto when = fs::file_time_type::clock::now() - std::chrono::hours(24 * 400);
    const std::map<std::string, std::string> files = {{"small.txt", "s"}, {"lib/big.bin", std::string(3 << 20, 'b')}};
    for (const char *t : {"x64", "x32"})
        for (const auto &f : files) {
            ktest::write_file(d / t + "/" + f.first, f.second);
            fs::last_write_time(fs::u8path(d / t + "/" + f.first), when);
        }
    ktest::RunResult r = lift(d.path(), {"x64", "x32"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    for (const auto &f : files) {
        SCOPED_TRACE(f.first);
        auto diff = fs::last_write_time(fs::u8path(d / f.first)) - when;
        EXPECT_LT(std::chrono::duration_cast<std::chrono::seconds>(diff < diff.zero() ? -diff : diff).count(), 1);
    }
}
