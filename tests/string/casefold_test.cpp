/* Names compared as Windows file systems compare them: one order on both builds, in which names
 * differing only in case are equal, and which is a total order over any bytes. */
#include "klib/string.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {
int sign(int v) { return (v > 0) - (v < 0); }
}

TEST(CompareIgnoreCase, EqualNamesAndTheCharactersThatStayApart)
{
    struct Case { const char *a, *b; int equal; } cases[] = {
        {"Sub/A.dll", "sub/a.DLL", 1},
        {"CAF\xC3\x89.txt", "caf\xC3\xA9.txt", 1},                 /* É é */
        {"\xC3\x84RGER/Datei.bin", "\xC3\xA4rger/DATEI.bin", 1},   /* Ä ä */
        {"\xD0\x9C\xD0\x98\xD0\xA0", "\xD0\xBC\xD0\xB8\xD1\x80", 1}, /* МИР мир */
        {"\xCF\x83", "\xCF\x82", 1},                               /* σ and final ς: both upper-case to Σ */
        {"\xCE\xA3", "\xCF\x82", 1},                               /* Σ ς */
        {"\xC4\xB1", "I", 1},                                      /* dotless ı upper-cases to I */
        {"\xC4\xB1", "i", 1},
        {"\xC4\xB0", "i", 0},                                      /* dotted İ is its own upper case */
        {"\xC3\x9F", "ss", 0},                                     /* ß grows in no comparison */
        {"\xC3\x9F", "\xE1\xBA\x9E", 0},                           /* ß and ẞ: neither maps to the other */
        {"\xE2\x84\xAA", "k", 0},                                  /* Kelvin sign: upper case already */
        {"\xF0\x90\x90\x80", "\xF0\x90\x90\xA8", 0},               /* Deseret 𐐀 𐐨: beyond the BMP */
        {"\xC3\xA9", "\xC3", 0},                                   /* cut short: a byte of its own */
        {"a\xFF", "A\xFF", 1},                                     /* not UTF-8, still compared */
        {"a", "ab", 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(string_compare_ignore_case(c.a, c.b) == 0, c.equal == 1) << c.a << " / " << c.b;
        EXPECT_EQ(sign(string_compare_ignore_case(c.a, c.b)), -sign(string_compare_ignore_case(c.b, c.a))) << c.a;
    }
}

/* Sorting by it and walking two sorted lists pairs only when the order is total and agrees with
 * equality: check antisymmetry and transitivity over a mixed set, and the ASCII order of the
 * library's other case-blind comparisons ('_' before letters). */
TEST(CompareIgnoreCase, ATotalOrder)
{
    std::vector<std::string> names = {"b", "A", "_x", "a_", "\xC3\xA9", "\xC3\x89", "E", "z", "\xCF\x82", "\xCE\xA3",
                                      "\xC4\xB1", "I", "\xFF", "\xC3", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "", "a/b",
                                      "a.b", "\xC3\x9F", "ss"};
    for (const auto &x : names)
        for (const auto &y : names)
            for (const auto &z : names) {
                int xy = string_compare_ignore_case(x.c_str(), y.c_str());
                int yz = string_compare_ignore_case(y.c_str(), z.c_str());
                int xz = string_compare_ignore_case(x.c_str(), z.c_str());
                if (xy <= 0 && yz <= 0) {
                    EXPECT_LE(xz, 0) << x << " " << y << " " << z;
                }
            }
    EXPECT_LT(string_compare_ignore_case("_x", "a"), 0);
    EXPECT_LT(string_compare_ignore_case("Z", "\xC3\xA9"), 0);
    EXPECT_LT(string_compare_ignore_case("a", "B"), 0);
}
