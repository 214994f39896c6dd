/*
 * Checks the klm_mem calls: fresh blocks are zero-filled, release sets the owner to null, resize
 * keeps contents, robust resize copies only the stated valid length, and sizes of 4 GiB or more
 * are refused. Failures are forced with mem__test_fail and cleared again with 0. Printed reports
 * and exit statuses are checked by running this binary again as a child limited to
 * MemChild.Scenario, with KLM_SCENARIO naming the case that run_scenario plays. child() keeps only
 * what follows the start marker.
 */
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "klib/mem.h"
#include "ktest.h"
#include "mem/mem_internal.h"

namespace {

bool all_zero(const void *p, size_t n)
{
    const unsigned char *b = static_cast<const unsigned char *>(p);
    for (size_t i = 0; i < n; i++)
        if (b[i])
            return false;
    return true;
}

} // namespace

TEST(Mem, FreshBlocksAreZeroFilledAndReleaseNullsTheOwner)
{
    char *p = nullptr;
    ASSERT_EQ(klm_mem_alloc(&p, 4096, "t"), 1);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(all_zero(p, 4096));
    klm_mem_free(&p, "t");
    EXPECT_EQ(p, nullptr);
    klm_mem_free(&p, "t");  // a second release of the same variable does nothing
    EXPECT_EQ(p, nullptr);

    // An empty request is a valid block, released like any other.
    int32_t *q = nullptr;
    // The last argument of a _warn form picks what a failure does: 0 returns it to the caller, 10
    // ends the process with status 10. Even a 0-byte request yields a non-null block.
    ASSERT_EQ(klm_mem_alloc_warn(&q, 0, "t", 10), 1);
    EXPECT_NE(q, nullptr);
    ASSERT_EQ(klm_mem_realloc(&q, 0, "t"), 1);
    ASSERT_EQ(klm_mem_realloc(&q, 8, "t"), 1);
    q[1] = 7;
    klm_mem_free(&q, "t");
}

TEST(Mem, ResizeKeepsContentsAndNullOwnerMeansFresh)
{
    char *p = nullptr;
    ASSERT_EQ(klm_mem_realloc(&p, 100, "t"), 1);
    EXPECT_TRUE(all_zero(p, 100));
    memcpy(p, "hello", 6);
    // Growing to 1 MiB keeps the first six bytes, terminator included.
    ASSERT_EQ(klm_mem_realloc_warn(&p, 1 << 20, "t", 10), 1);
    EXPECT_STREQ(p, "hello");
    // Shrinking to 3 leaves "hel" without its terminator, hence memcmp instead of a string
    // compare.
    ASSERT_EQ(klm_mem_realloc(&p, 3, "t"), 1);
    EXPECT_EQ(memcmp(p, "hel", 3), 0);
    klm_mem_free(&p, "t");
}

TEST(Mem, RobustResizeNeverTouchesAStaleValue)
{
    // With a valid length of 0 the old value is neither read nor released (ASan would see it).
    char *p = reinterpret_cast<char *>(static_cast<uintptr_t>(0x10));
    ASSERT_EQ(klm_mem_realloc_robust(&p, 64, 0), 1);
    EXPECT_TRUE(all_zero(p, 64));
    memcpy(p, "abcdef", 7);
    ASSERT_EQ(klm_mem_realloc_robust_warn(&p, 4000, 7, "t", 10), 1);
    EXPECT_STREQ(p, "abcdef");
    klm_mem_free(&p, "t");
}

TEST(Mem, RobustFallbackCopiesOnlyTheValidBytes)
{
    char *p = nullptr;
    ASSERT_EQ(klm_mem_alloc(&p, 16, "t"), 1);
    memcpy(p, "0123456789abcdef", 16);
    // With the in-place resize failing, the robust form takes a new block, copies the valid bytes
    // and zeroes the rest: 16 bytes, valid 4 and new size 32 give "0123" and 28 zeros.
    mem__test_fail(KLM_FAIL_RESIZE);
    char *old = p;
    int r = klm_mem_realloc_robust(&p, 32, 4);
    mem__test_fail(0);
    ASSERT_EQ(r, 1);
    EXPECT_NE(p, old);
    EXPECT_EQ(memcmp(p, "0123", 4), 0);
    EXPECT_TRUE(all_zero(p + 4, 28));
    // A claimed valid length beyond the old block is held to the block.
    mem__test_fail(KLM_FAIL_RESIZE);
    // A valid length of 1000 exceeds the 32-byte block, so the copy stops at the block's end.
    r = klm_mem_realloc_robust(&p, 64, 1000);
    mem__test_fail(0);
    ASSERT_EQ(r, 1);
    EXPECT_EQ(memcmp(p, "0123", 4), 0);
    klm_mem_free(&p, "t");
}

TEST(Mem, SizesOf4GiBAndMoreAreRefusedNotCut)
{
    char *p = nullptr;
    // Cut to 32 bits, 2^32 would be 0, which succeeds as an empty request, and 2^32 + 16 would be
    // 16; both must fail instead.
    EXPECT_EQ(klm_mem_alloc(&p, 1ull << 32, "t"), 0);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(klm_mem_alloc(&p, (1ull << 32) + 16, "t"), 0);
    ASSERT_EQ(klm_mem_alloc(&p, 16, "t"), 1);
    char *old = p;
    // On refusal the owner keeps its old block, which the free below releases.
    EXPECT_EQ(klm_mem_realloc_robust(&p, UINT64_MAX, 16), 0);
    EXPECT_EQ(p, old);  // the old block stays with the caller
    klm_mem_free(&p, "t");
}

/* ---- The failure report, seen from outside: a child runs one scenario. ---- */

namespace {

// Returns 0 when the scenario's results hold, 1 when they don't, and 2 for an unknown name;
// MemChild.Scenario prints the value as "@@END n@@". In "alloc10" and "huge10" the library ends
// the process first, so no end marker appears.
int run_scenario(const std::string &s)
{
    char *p = nullptr;
    if (s == "alloc0" || s == "alloc10") {
        mem__test_fail(KLM_FAIL_ALLOC);
        int r = klm_mem_alloc_warn(&p, 1234567, "filelist_realloc", s == "alloc0" ? 0 : 10);
        return r == 0 && p == nullptr ? 0 : 1;
    }
    if (s == "dirty") {
        klm_mem_alloc(&p, 16, "t");
        memcpy(p, "0123456789abcdef", 16);
        mem__test_fail(KLM_FAIL_RESIZE);
        // The plain realloc survives the failed resize: it returns 1 with all 16 bytes and prints
        // the DIRTY REALLOC line checked below.
        int r = klm_mem_realloc(&p, 40, "grow_it");
        bool ok = r == 1 && memcmp(p, "0123456789abcdef", 16) == 0;
        klm_mem_free(&p, "t");
        return ok ? 0 : 1;
    }
    if (s == "silent") {
        klm_mem_alloc(&p, 16, "t");
        char *old = p;
        mem__test_fail(KLM_FAIL_ALLOC | KLM_FAIL_RESIZE);
        // r adds both results, so ok needs both calls to fail with 0 and the owner to stay
        // unchanged.
        int r = klm_mem_realloc(&p, 40, "quiet");
        r += klm_mem_realloc_robust(&p, 40, 16);
        mem__test_fail(0);
        bool ok = r == 0 && p == old;
        klm_mem_free(&p, "t");
        return ok ? 0 : 1;
    }
    if (s == "robust0") {
        klm_mem_alloc(&p, 16, "t");
        char *old = p;
        mem__test_fail(KLM_FAIL_ALLOC | KLM_FAIL_RESIZE);
        // 3000000000 is under 4 GiB, so only the seams refuse it; with 0 as the last argument the
        // report is printed and the call returns.
        int r = klm_mem_realloc_robust_warn(&p, 3000000000u, 16, "robust_caller", 0);
        mem__test_fail(0);
        bool ok = r == 0 && p == old;
        klm_mem_free(&p, "t");
        return ok ? 0 : 1;
    }
    if (s == "huge10") {
        // No seam: the size alone is refused, and printed in full.
        klm_mem_alloc(&p, 16, "t");
        klm_mem_realloc_warn(&p, 1ull << 32, "huge_caller", 10);
        return 1;
    }
    return 2;
}

struct Child {
    int status;
    std::string out;  // what the scenario printed, line ends as "\n"
};

Child child(const std::string &scenario)
{
    ktest::RunResult r = ktest::run({ktest::self_path(), "--gtest_filter=MemChild.Scenario"}, "",
                                    {"KLM_SCENARIO=" + scenario});
    std::string out;
    // Carriage returns are dropped so the expected text can use "\n" on every platform.
    for (char c : r.out)
        if (c != '\r')
            out += c;
    size_t at = out.find("@@BEGIN@@");
    // 9 is the length of "@@BEGIN@@"; gtest's own lines before it are cut. With no marker the
    // whole output is kept, so a failing compare shows it.
    out = at == std::string::npos ? "(no scenario ran)\n" + out : out.substr(at + 9);
    return {r.status, out};
}

const std::string report_1234567 =
    "\n\aCannot allocate enough memory for function filelist_realloc.\n"
    "    (Needed 1,234,567 bytes.)\n\n";

} // namespace

TEST(MemChild, Scenario)
{
    const char *s = getenv("KLM_SCENARIO");
    if (!s)
        GTEST_SKIP() << "runs as the child of the failure-report tests";
    printf("@@BEGIN@@");
    int r = run_scenario(s);
    printf("@@END %d@@", r);
    fflush(stdout);
    // Exits before gtest's summary, so the output ends at the end marker, and status 0 sets a
    // returned scenario apart from one the library ended with 10.
    exit(0);
}

TEST(MemReport, ReturnsWithStatus0AndEndsWithStatus10)
{
    // Standard output is a pipe here, so the colour sequences are stripped.
    Child c = child("alloc0");
    EXPECT_EQ(c.status, 0);
    EXPECT_EQ(c.out, report_1234567 + "@@END 0@@");

    c = child("alloc10");
    EXPECT_EQ(c.status, 10);
    EXPECT_EQ(c.out, report_1234567 + "    Program terminated.\n\n");
}

TEST(MemReport, FailedResizeFallsBackToADirtyCopy)
{
    Child c = child("dirty");
    EXPECT_EQ(c.status, 0);
    size_t fails = c.out.find(" fails:\n    ");
    ASSERT_NE(fails, std::string::npos) << c.out;
    // A match at the output size minus the text's length means the output ends with exactly these
    // lines.
    EXPECT_EQ(c.out.find("\n    Function:  grow_it\n    Mem size requested:  40\n"
                         "!! DIRTY REALLOC in klm_mem_realloc !!\n@@END 0@@"),
              c.out.size() - strlen("\n    Function:  grow_it\n    Mem size requested:  40\n"
                                    "!! DIRTY REALLOC in klm_mem_realloc !!\n@@END 0@@"))
        << c.out;
}

TEST(MemReport, SilentFormsPrintNothingAndKeepTheOldBlock)
{
    Child c = child("silent");
    EXPECT_EQ(c.status, 0);
    // The plain resize still prints its three diagnostic lines; the robust one prints nothing.
    EXPECT_NE(c.out.find("    Function:  quiet\n    Mem size requested:  40\n@@END 0@@"),
              std::string::npos) << c.out;
    EXPECT_EQ(c.out.find("DIRTY"), std::string::npos);
    EXPECT_EQ(c.out.find("Cannot allocate enough"), std::string::npos);

    c = child("robust0");
    EXPECT_EQ(c.status, 0);
    EXPECT_EQ(c.out, "\n\aCannot allocate enough memory for function robust_caller.\n"
                     "    (Needed 3,000,000,000 bytes.)\n\n@@END 0@@");
}

TEST(MemReport, SizeBeyond32BitsIsReportedInFull)
{
    Child c = child("huge10");
    EXPECT_EQ(c.status, 10);
    // The size is printed whole; cut to 32 bits it would read 0.
    EXPECT_NE(c.out.find("    Mem size requested:  4294967296\n"), std::string::npos) << c.out;
    EXPECT_NE(c.out.find("\n\aCannot allocate enough memory for function huge_caller.\n"
                         "    (Needed 4,294,967,296 bytes.)\n\n    Program terminated.\n\n"),
              std::string::npos) << c.out;
    EXPECT_EQ(c.out.find("DIRTY"), std::string::npos);
}
