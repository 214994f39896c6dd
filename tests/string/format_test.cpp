/*
 * Tests the library's text helpers: digit grouping for 32-bit, unsigned 64-bit and double values,
 * fixed-decimal and exponent output, quote stripping and adding, bounded copy and append,
 * environment-variable substitution, base64 and the short usage summary. Each test feeds a table
 * of cases to one function that writes into a caller's buffer, then compares the text. The tests
 * share no state except that EnvvarSubst leaves KLIBT_HOME set in the process environment.
 */
#include <gtest/gtest.h>

#include <math.h>
#include <algorithm>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "klib/string.h"

namespace {

// Overwrites any existing value: _putenv_s on Windows, setenv with overwrite 1 elsewhere.
void set_env(const char *name, const char *value)
{
#ifdef _WIN32
    _putenv_s(name, value);
#else
    setenv(name, value, 1);
#endif
}

} // namespace

TEST(Format, CommaPrint)
{
    struct { int32_t n; const char *want; } cases[] = {
        {0, "0"}, {5, "5"}, {999, "999"}, {1000, "1,000"}, {-1000, "-1,000"},
        {1234567, "1,234,567"}, {-1234567, "-1,234,567"}, {1000001, "1,000,001"},
        {INT32_MAX, "2,147,483,647"}, {INT32_MIN, "-2,147,483,648"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.n);
        // The longest result, "-2,147,483,648", is 14 characters plus the terminator.
        char buf[16];
        comma_print(buf, c.n);
        EXPECT_STREQ(buf, c.want);
    }
    // UINT64_MAX grouped is 26 characters plus the terminator.
    char buf[28];
    comma_print_u64(buf, UINT64_MAX);
    EXPECT_STREQ(buf, "18,446,744,073,709,551,615");
    // 2^32 is one past 32 bits, so a result truncated to 32 bits would show here.
    comma_print_u64(buf, 4294967296ull);
    EXPECT_STREQ(buf, "4,294,967,296");
}

TEST(Format, CommaDprint)
{
    // A value as small as 1e-05 is expected to print as "0".
    struct { double x; const char *want; } cases[] = {
        {0, "0"}, {0.5, "0.5"}, {-2.5, "-2.5"}, {1000000, "1,000,000"},
        {1234567.25, "1,234,567.25"}, {999.75, "999.75"}, {1e-05, "0"},
        // Groups of zeros above the lowest one must stay exact.
        {1234000, "1,234,000"}, {4294967296.0, "4,294,967,296"},
        {123456789012345.0, "123,456,789,012,345"}, {-1000.5, "-1,000.5"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.x);
        char buf[64];
        comma_dprint(buf, c.x);
        EXPECT_STREQ(buf, c.want);
    }
    // Every exact integer below 2^53 keeps all its groups.
    for (double v = 1000; v < 9e15; v = v * 7 + 1000) {
        // The values go 1000, 8000, 57000 and on; each is an integer below 9e15, which is under
        // 2^53, so the cast to uint64_t is exact and both printers must agree digit for digit.
        char buf[64], want[64];
        comma_dprint(buf, v);
        comma_print_u64(want, static_cast<uint64_t>(v));
        ASSERT_STREQ(buf, want);
    }
    // Magnitudes that would not fit a 64-byte buffer, and infinities, fall back to %g.
    char buf[64];
    // Grouped, 1e300 would need more than 400 characters.
    comma_dprint(buf, 1e300);
    EXPECT_STREQ(buf, "1e+300");
    comma_dprint(buf, -HUGE_VAL);
    EXPECT_STREQ(buf, "-inf");
}

TEST(Format, DecimalString)
{
    // The cases expect no leading zero (".25"), a leading blank when flag is 1, ".#0" when 0.9999
    // or 0.999 rounds at two decimals, and " 7" for a negative decimal count.
    struct { double x; int32_t dec, flag; const char *want; } cases[] = {
        {0.25, 2, 0, ".25"}, {-0.5, 1, 0, "-.5"}, {3.14159, 2, 1, " 3.14"},
        {0.9999, 2, 0, ".#0"}, {0.999, 2, 0, ".#0"}, {0.5, 0, 1, " ."}, {0.25, 2, 1, " .25"},
        {2.5, 1, 0, "2.5"}, {-3.14159, 2, 0, "-3.14"}, {12.5, 0, 0, "12"}, {7, -3, 0, " 7"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.x);
        char buf[64];
        decimal_string(buf, c.x, c.dec, c.flag);
        EXPECT_STREQ(buf, c.want);
    }
}

TEST(Format, ExpStr)
{
    // Fields are width, precision and value: width 10 and precision 3 turn 123456 into the
    // 10-character " 1.235e+05".
    struct { int32_t w, p; double x; const char *want; } cases[] = {
        {10, 3, 123456.0, " 1.235e+05"}, {1, 1, 1.5e5, "1.5e+05"}, {0, 1, -2.5e-3, "-2.5e-03"},
        // Three-digit exponents: 99 stands for 100 and more, the width stays as asked.
        {10, 2, 1e150, "  1.00e+99"}, {1, 2, 2e-200, "2.00e-99"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.x);
        char buf[64];
        exp_str(buf, c.w, c.p, c.x);
        EXPECT_STREQ(buf, c.want);
    }
}

TEST(Format, QuotesAndBoundedCopies)
{
    // A leading quote is dropped, and the trailing one only if it matches: "'a\"" keeps its double
    // quote, and "a\"" has no opening quote, so nothing changes.
    struct { const char *in, *want; } cq[] = {
        {"\"a b\"", "a b"}, {"'x", "x"}, {"\"", ""}, {"\"\"", ""}, {"'a\"", "a\""},
        {"abc", "abc"}, {"a\"", "a\""},
    };
    for (const auto &c : cq) {
        SCOPED_TRACE(c.in);
        char buf[32];
        strcpy(buf, c.in);
        clean_quotes(buf);
        EXPECT_STREQ(buf, c.want);
    }
    // A blank or tab brings quotes, even around text that is already quoted; the empty string
    // stays empty.
    struct { const char *in, *want; } dq[] = {
        {"abc", "abc"}, {"a b", "\"a b\""}, {"a\tb", "\"a\tb\""}, {"\"a b\"", "\"\"a b\"\""},
        {"", ""},
    };
    for (const auto &c : dq) {
        SCOPED_TRACE(c.in);
        char buf[32];
        strcpy(buf, c.in);
        double_quote_if_has_spaces(buf);
        EXPECT_STREQ(buf, c.want);
    }

    char buf[8];
    // The 'Z' fill shows any byte the copy leaves unwritten.
    memset(buf, 'Z', sizeof buf);
    EXPECT_EQ(xstrncpy(buf, "abcdef", 3), buf);
    EXPECT_STREQ(buf, "abc");
    xstrncpy(buf, "ab", 7);
    EXPECT_STREQ(buf, "ab");
    // With n 7, byte 7 was 'Z' before this call and must now hold a terminator, so the destination
    // needs n+1 bytes.
    EXPECT_EQ(buf[7], '\0');

    // n caps the length of the whole result, not of the appended part: "ab" plus "cdef" with 4
    // gives "abcd", and "abcdef" with 3 is cut to "abc".
    struct { const char *dst, *src; size_t n; const char *want; } cat[] = {
        {"ab", "cdef", 4, "abcd"}, {"ab", "cd", 7, "abcd"}, {"abcdef", "x", 3, "abc"},
        {"abc", "x", 3, "abc"}, {"", "xyz", 0, ""},
    };
    for (const auto &c : cat) {
        SCOPED_TRACE(c.dst);
        char b[16];
        strcpy(b, c.dst);
        xstrncat(b, c.src, c.n);
        EXPECT_STREQ(b, c.want);
    }
}

TEST(Format, EnvvarSubst)
{
    set_env("KLIBT_HOME", "C:\\h");
    std::string longname(130, 'N');
    // Only set variables are replaced: an unset name, a lone '$' and "$ " stay as written, and in
    // "$$KLIBT_HOME" the first '$' stays.
    struct { const char *in, *want; } cases[] = {
        {"$KLIBT_HOME/x", "C:\\h/x"}, {"$KLIBT_NOPE:1", "$KLIBT_NOPE:1"}, {"$", "$"},
        {"a$ b", "a$ b"}, {"x$KLIBT_HOME", "xC:\\h"}, {"$KLIBT_HOME\\$KLIBT_HOME", "C:\\h\\C:\\h"},
        {"$$KLIBT_HOME", "$C:\\h"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.in);
        char buf[KFILE_PATHMAX];
        envvar_subst(buf, c.in, sizeof buf);
        EXPECT_STREQ(buf, c.want);
    }
    // Over-long names stay as written; the result is cut at the destination's capacity.
    char buf[KFILE_PATHMAX];
    // The 130-character name is kept as written rather than looked up.
    std::string in = "$" + longname + "/z";
    envvar_subst(buf, in.c_str(), sizeof buf);
    EXPECT_EQ(in, buf);
    char small[8];
    // Eight bytes hold seven characters and the terminator, so "C:\h/xyz" is cut to "C:\h/xy".
    envvar_subst(small, "$KLIBT_HOME/xyz", sizeof small);
    EXPECT_STREQ(small, "C:\\h/xy");
    envvar_subst(small, "0123456789", sizeof small);
    EXPECT_STREQ(small, "0123456");
}

TEST(Format, Base64)
{
    struct { const char *in; int32_t count; const char *want; } cases[] = {
        {"abc", 3, "YWJj"}, {"ab", 2, "YWI="}, {"a", 1, "YQ=="}, {"foobar", 6, "Zm9vYmFy"},
        {"\xff\xfe", 2, "//4="}, {"x", 0, ""}, {"x", -5, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.in);
        char buf[32];
        memset(buf, '!', sizeof buf);
        // The return value is the encoded length; a count of zero or less yields 0 and writes
        // nothing.
        int32_t n = base64_encode(buf, c.in, c.count);
        EXPECT_EQ(std::string(buf, static_cast<size_t>(n)), c.want);
        EXPECT_EQ(buf[n], '!');  // no terminator written
    }
}

TEST(Format, ShortUsageWrapsAndIndents)
{
    // The first line is a description, and the indented "-x" line is not an option; twenty options
    // force wrapping, and "-last" still counts without a final line feed.
    std::string usage = "Tool that does things.\n"
                        "-o <file>  write to file\n"
                        "-v [n] level\n"
                        "  -x not an option line\n";
    for (int i = 0; i < 20; i++)
        usage += "-opt" + std::to_string(i) + " <value>  description\n";
    usage += "-last";
    testing::internal::CaptureStdout();
    pr_short_usage("prog", usage.c_str());
    std::string out = testing::internal::GetCapturedStdout();
    out.erase(std::remove(out.begin(), out.end(), '\r'), out.end());

    // rfind with position 0 matches only at the start, so this is a prefix check.
    EXPECT_EQ(out.rfind("usage:  prog [-o <file>] [-v [n]] [-opt0 <value>]", 0), 0u) << out;
    EXPECT_EQ(out.find("-x"), std::string::npos);
    EXPECT_NE(out.find(" [-last]\n"), std::string::npos);
    size_t lines = 0, start = 0;
    // Counts the lines and checks each: at most 78 characters, and every line after the first
    // indented.
    for (size_t nl; (nl = out.find('\n', start)) != std::string::npos; start = nl + 1, lines++) {
        std::string line = out.substr(start, nl - start);
        EXPECT_LE(line.size(), 78u) << line;
        if (lines) {
            // The indentation is as long as "usage:  prog"; each entry starts with " [".
            EXPECT_EQ(line.rfind("             [", 0), 0u) << line;
        }
    }
    EXPECT_GT(lines, 2u);

    // A name far beyond the line buffers is cut, not written past them.
    std::string longname(300, 'p');
    testing::internal::CaptureStdout();
    pr_short_usage(longname.c_str(), usage.c_str());
    out = testing::internal::GetCapturedStdout();
    // The 300-character name appears as 87 characters and never as 88.
    EXPECT_EQ(out.find(std::string(88, 'p')), std::string::npos);
    EXPECT_NE(out.find(std::string(87, 'p')), std::string::npos);
}
