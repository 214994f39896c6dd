/*
 * Tests the line, number and token helpers from klib/string.h. It covers in-place line cleaning,
 * reading lines from a stream or a memory block with or without comment lines, case-insensitive
 * search and wildcard matching, and recognising, reading and expanding numbers and ranges. It also
 * covers the stateful wstrtok tokenizer and hex colour parsing. Many cases also check what is left
 * in the caller's buffers when a call fails or stops early. Two local helpers adapt std::string
 * input to the C-style calls: one runs a cleaner on a private copy, the other turns bytes into a
 * rewound temporary stream.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "klib/string.h"

namespace {

// Runs an in-place cleaner on a writable copy of in and returns the text up to the first zero, so
// a cleaner that shortens the line by writing a terminator is seen at its new length.
std::string cleaned(void (*fn)(char *), const std::string &in)
{
    // The explicit zero gives fn a terminated buffer it may write into up to and including that
    // byte.
    std::string buf = in + '\0';
    fn(&buf[0]);
    // c_str() stops at the first zero, dropping whatever the cleaner left after its new
    // terminator.
    return buf.c_str();
}

// Returns a temporary stream holding exactly these bytes, positioned at the start; the caller
// closes it.
FILE *stream_of(const std::string &bytes)
{
    FILE *f = tmpfile();
    fwrite(bytes.data(), 1, bytes.size(), f);
    // The write leaves the position at the end, where the first read would see end of file at
    // once.
    rewind(f);
    return f;
}

} // namespace

TEST(Lines, CleanLine)
{
    // in is the raw line, line what clean_line leaves and end what clean_line_end leaves.
    struct Case { std::string in, line, end; };
    const Case cases[] = {
        {"  a b \t\r\n", "a b", "  a b"},
        {" \t ", "", ""},
        {"", "", ""},
        {"\nabc", "", ""},
        {"x\ry\n", "x", "x"},
        {"\t\xC3\xA9 ", "\xC3\xA9", "\t\xC3\xA9"},
        {"  a \n", "a", "  a"},
    };
    // Case by case, both cleaners cut the text at the first carriage return or line feed and drop
    // trailing blanks; only clean_line also drops leading ones, so "  a \n" gives "a" and "  a".
    for (const Case &c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(cleaned(clean_line, c.in), c.line);
        EXPECT_EQ(cleaned(clean_line_end, c.in), c.end);
    }
}

TEST(Lines, GetLineAndComments)
{
    // A 5-byte buffer takes at most 4 characters per call, so "abcdef\r\n" comes out as "abcd" and
    // then "ef\r": the line feed is dropped but the carriage return before it stays.
    FILE *f = stream_of("abcdef\r\n;x\na;b\n\nlast");
    char buf[5];
    std::vector<std::string> got;
    while (get_line(buf, sizeof buf, f)) got.push_back(buf);
    EXPECT_EQ(got, (std::vector<std::string>{"abcd", "ef\r", ";x", "a;b", "", "last"}));
    // Rewinding lets the comment-filtering reader see the same text from the start.
    rewind(f);
    char big[64];
    got.clear();
    while (get_line_cf(big, sizeof big, f)) got.push_back(big);
    // get_line_cf skips the whole ";x" line and cuts "a;b" at its semicolon to "a"; the final line
    // without a line feed is still returned.
    EXPECT_EQ(got, (std::vector<std::string>{"abcdef\r", "a", "", "last"}));

    // With room for no character there is no line to give: null, not an empty line forever.
    rewind(f);
    for (int size : {1, 0, -1}) {
        EXPECT_EQ(get_line(big, size, f), nullptr) << size;
        EXPECT_EQ(get_line_cf(big, size, f), nullptr) << size;
    }
    // The refused calls consumed nothing: with room for one character the stream still yields "a"
    // from its first line.
    EXPECT_STREQ(get_line(big, 2, f), "a");
    fclose(f);
}

TEST(Lines, MemGetLineCf)
{
    // Every line shape the reader must handle: a carriage-return ending, a comment line, an inner
    // semicolon, an over-long line, an empty line and a final comment without a line feed.
    const std::string block = "x\r\n;c\ny;z\nlonger line\n\n;end";
    char buf[5];
    int64_t pos = 0;
    std::vector<std::string> got;
    while (mem_get_line_cf(buf, 4, block.data(), &pos, (int64_t)block.size())) got.push_back(buf);
    // Here the carriage return of "x\r" is dropped, an inner ';' does not cut "y;z", lines
    // starting with ';' are skipped, and "longer line" is cut to "long" with its rest discarded
    // before the empty line.
    EXPECT_EQ(got, (std::vector<std::string>{"x", "y;z", "long", ""}));
    EXPECT_EQ(pos, (int64_t)block.size());
    strcpy(buf, "keep");
    // At the end of the block the call returns 0 and leaves buf as it was.
    EXPECT_EQ(mem_get_line_cf(buf, 4, block.data(), &pos, (int64_t)block.size()), 0);
    EXPECT_STREQ(buf, "keep");

    const std::string noeol = "ab";  // last line without a line feed
    pos = 0;
    // A last line with no line feed is still returned, and pos moves to the block's end.
    EXPECT_EQ(mem_get_line_cf(buf, 4, noeol.data(), &pos, 2), 1);
    EXPECT_STREQ(buf, "ab");
    EXPECT_EQ(pos, 2);
}

TEST(Lines, InStringAndWildcards)
{
    // in_string ignores case and returns the zero-based start of the first match, or -1; an empty
    // pattern also gives -1.
    EXPECT_EQ(in_string("Hello World", "WORLD"), 6);
    EXPECT_EQ(in_string("abc", ""), -1);
    EXPECT_EQ(in_string("", "a"), -1);
    // The earliest start wins: "ab" is found at 1 after a partial match at 0.
    EXPECT_EQ(in_string("aab", "ab"), 1);
    EXPECT_EQ(in_string("ab", "abc"), -1);
    EXPECT_EQ(in_string("10:30 PM", "pm"), 6);

    struct Case { const char *pattern, *text; int match; };
    const Case cases[] = {
        {"*.TXT", "a.txt", 1}, {"a?c", "ac", 0}, {"a?c", "abc", 1}, {"*", "", 1},
        {"a**", "a", 0}, {"a*", "a", 1}, {"", "", 1}, {"", "a", 0}, {"a", "", 0},
        {"*b*d", "abcbxd", 1}, {"*b*d", "abcbxe", 0}, {"?", "", 0}, {"*x", "", 0},
        {"A*Z", "abz", 1},
    };
    // Matching ignores case, '?' needs exactly one character and "*b*d" against "abcbxd" must look
    // past the first b to match.
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " / " + c.text);
        EXPECT_EQ(string_wild_match_ignore_case(c.pattern, c.text), c.match);
    }
}

TEST(Numbers, Recognisers)
{
    struct Case { const char *text; int number, integer; };
    const Case cases[] = {
        {"12", 1, 1}, {"-3.", 1, 0}, {".5", 1, 0}, {"1.5e-3", 1, 0}, {"2D+04", 1, 0},
        {"12.", 1, 0}, {"+7", 1, 1}, {"-0", 1, 1}, {"1.5E10", 1, 0},
        {"", 0, 0}, {"+", 0, 0}, {".", 0, 0}, {"1e", 0, 0}, {"1e+", 0, 0}, {"1,5", 0, 0},
        {" 1", 0, 0}, {"1 ", 0, 0}, {"-.", 0, 0}, {".e5", 0, 0}, {"1x", 0, 0}, {"--1", 0, 0},
        {"0x10", 0, 0}, {"inf", 0, 0}, {"1.2.3", 0, 0},
    };
    // Case by case, a number is an optional sign, digits with at most one point and at least one
    // digit, and an optional e, E, d or D exponent with a signed digit run. An integer has no
    // point or exponent. Blanks, commas, hex and "inf" are refused.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(is_a_number(c.text), c.number);
        EXPECT_EQ(is_an_integer(c.text), c.integer);
    }

    // What the number test accepts string_atof reads whole, a D exponent included.
    struct Value { const char *text; double value; };
    const Value values[] = {
        {"-3.", -3}, {".5", 0.5}, {"1.5e-3", 0.0015}, {"1.5E10", 1.5e10}, {"2D+04", 20000},
        {"1.5d-2", 0.015}, {"-.5D1", -5}, {"7d0", 7}, {"3.d+1", 30},
    };
    for (const Value &v : values) {
        SCOPED_TRACE(v.text);
        EXPECT_EQ(is_a_number(v.text), 1);
        EXPECT_EQ(string_atof(v.text), v.value);
    }
    // Only a whole exponent is one: the rest is read as the run-time reads it.
    EXPECT_EQ(string_atof(" 2d3x"), 2000);
    // A d with no digits after it is not an exponent: "2d" and "2d+x" both read as 2, and "d2" has
    // no number at all.
    EXPECT_EQ(string_atof("2d"), 2);
    EXPECT_EQ(string_atof("2d+x"), 2);
    EXPECT_EQ(string_atof("d2"), 0);
}

TEST(Numbers, PositionRange)
{
    struct Case { const char *text; int ok; int32_t first, last; };
    const Case cases[] = {
        {"3-7", 1, 3, 7}, {"+4", 1, 4, 4}, {"12", 1, 12, 12}, {"+2-+9", 1, 2, 9}, {"5--1", 1, 5, -1},
        {"-2", 0, 0, 0}, {"3-", 0, 3, 0}, {"a", 0, 0, 0}, {"", 0, 0, 0}, {"3-x", 0, 3, 0},
        {"x-3", 0, 0, 0}, {"3 -7", 0, 0, 0},
        {"99999999999", 1, INT32_MAX, INT32_MAX},               // saturates
        {"1-99999999999", 1, 1, INT32_MAX}, {"1--99999999999", 1, 1, INT32_MIN},
    };
    // a and b start at 0 in each case, so failures show what was stored: "3-" and "3-x" leave 3 in
    // first, while "-2" stores nothing; values beyond 32 bits saturate to INT32_MAX or INT32_MIN.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        int32_t a = 0, b = 0;
        EXPECT_EQ(get_pos_range(c.text, &a, &b), c.ok);
        EXPECT_EQ(a, c.first);
        EXPECT_EQ(b, c.last);
    }
    // The private copy holds 87 characters: longer texts are refused, never overrun it.
    int32_t a = 0, b = 0;
    EXPECT_EQ(get_pos_range(std::string(87, '7').c_str(), &a, &b), 1);
    EXPECT_EQ(a, INT32_MAX);
    // "1-", 84 zeros and "5" make 87 characters and are read; one more zero gives 88 and is
    // refused before a is touched.
    EXPECT_EQ(get_pos_range(("1-" + std::string(84, '0') + "5").c_str(), &a, &b), 1);
    EXPECT_EQ(b, 5);
    a = b = 0;
    EXPECT_EQ(get_pos_range(("1-" + std::string(85, '0') + "5").c_str(), &a, &b), 0);
    EXPECT_EQ(a, 0);
}

TEST(Tokens, ReadStrings)
{
    // Four 4-byte buffers, so each field holds at most 3 characters.
    char bufs[4][4];
    char *fields[4] = {bufs[0], bufs[1], bufs[2], bufs[3]};
    auto read = [&](const char *text, const char *delims, int maximum) {
        // Refilling every buffer keeps one call's fields from showing up in the next.
        for (auto &b : bufs) strcpy(b, "###");
        // The return is the number of fields filled, never more than maximum.
        int n = string_read_strings(text, fields, 4, delims, maximum);
        std::vector<std::string> out(fields, fields + n);
        return out;
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(read("a  b,c", " ,", 4), (V{"a", "b", "c"}));
    EXPECT_EQ(read("a,,b", ",", 4), (V{"a", "", "b"}));
    // A leading delimiter gives an empty first field, while a trailing one (next case) adds no
    // empty field.
    EXPECT_EQ(read(",a", ",", 4), (V{"", "a"}));
    EXPECT_EQ(read("a,", ",", 4), (V{"a"}));
    EXPECT_EQ(read("abcdef,g", ",", 4), (V{"abc", "g"}));        // over-long field cut
    EXPECT_EQ(read("a,b,c,d,e", ",", 2), (V{"a", "b"}));
    EXPECT_EQ(read("a,b\nc,d", ",", 4), (V{"a", "b"}));          // line end stops
    EXPECT_EQ(read("\"a\nb\",c", ",", 4), (V{"a\nb", "c"}));     // quoted: line ends kept
    EXPECT_EQ(read("\"x,y\"", ",", 4), (V{"x", "y\""}));         // delimiters still end it
    EXPECT_EQ(read("", ",", 4), V{});
    // A maximum of 0 yields no fields.
    EXPECT_EQ(read("a b", ",", 0), V{});
}

TEST(Numbers, ReadDoublesAndIntegers)
{
    char text[] = "1, 2.5;x 4";
    double d[4] = {};
    // Reading stops at the first token that is not a number, so "4" after "x" is never read.
    EXPECT_EQ(string_read_doubles(text, d, 4), 2);
    EXPECT_EQ(d[0], 1);
    EXPECT_EQ(d[1], 2.5);
    EXPECT_STREQ(text, "1, 2.5;x 4");  // restored

    char dexp[] = "2D+04,1.5d-2 3";
    EXPECT_EQ(string_read_doubles(dexp, d, 4), 3);
    EXPECT_EQ(d[0], 20000);
    EXPECT_EQ(d[1], 0.015);

    char text2[] = "\r\n 1e3\t-.5,,7";
    // Leading carriage return, line feed and blanks are skipped, and the maximum of 2 stops before
    // 7.
    EXPECT_EQ(string_read_doubles(text2, d, 2), 2);
    EXPECT_EQ(d[0], 1000);
    EXPECT_EQ(d[1], -0.5);

    char ints[] = " 7,-3 +12; 99999999999 -99999999999 4.5 8";
    int32_t v[8] = {};
    // Five values come from the first five tokens, the out-of-range ones saturating; reading stops
    // at "4.5", so 8 is never reached.
    EXPECT_EQ(string_read_integers(ints, v, 8), 5);
    EXPECT_EQ(v[0], 7);
    EXPECT_EQ(v[1], -3);
    EXPECT_EQ(v[2], 12);
    EXPECT_EQ(v[3], INT32_MAX);
    EXPECT_EQ(v[4], INT32_MIN);
    char empty[] = "  ,; ";
    // Separators alone give no values.
    EXPECT_EQ(string_read_integers(empty, v, 8), 0);
    // string_atof reads the leading "2.5e1" as 25 and ignores the trailing x.
    EXPECT_EQ(string_atof("2.5e1x"), 25);
}

TEST(Numbers, Ranges)
{
    struct Case { const char *text; int maximum; std::vector<int32_t> values; };
    const Case cases[] = {
        {"1-3, 7", 10, {1, 2, 3, 7}},
        {"1-3, 7", 2, {1, 2}},
        {"-5,\t-2--1", 10, {-5, -2, -1}},
        {"5-3 4", 10, {4}},
        {"x 2", 10, {0, 2}},
        // the expansion ends at the maximum instead of walking to the end of the range
        {"0-2147483647", 3, {0, 1, 2}},
        {"2147483646-99999999999", 10, {2147483646, 2147483647}},
        {"", 10, {}},
    };
    // Each run fills a vector of sentinels; "a-b" expands in ascending steps, a descending range
    // such as "5-3" adds nothing, and a token that is not a number, like "x", is stored as 0.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        std::string t = c.text;
        std::vector<int32_t> v(12, -99);
        int n = range_to_iarray(v.data(), c.maximum, &t[0]);
        EXPECT_EQ(std::vector<int32_t>(v.begin(), v.begin() + n), c.values);
        // The sentinel just past the count checks that nothing more was written.
        EXPECT_EQ(v[n], -99);
    }

    // Doubles: a value is stored once however large, and a range ends where a step of 1 no
    // longer changes the value.
    const double inf = HUGE_VAL;
    struct DCase { const char *text; int maximum; std::vector<double> values; };
    const DCase dcases[] = {
        {"0.5-2.5,10", 8, {0.5, 1.5, 2.5, 10}},
        {"1-1e300 5", 3, {1, 2, 3}},
        {"5 1e17 7", 8, {5, 1e17, 7}},
        {"inf 2", 8, {inf, 2}},
        {"1e300-1e301", 8, {1e300}},
        {"9007199254740991-9007199254740999", 8, {9007199254740991.0, 9007199254740992.0}},
        {"2D+04 2d2-202", 8, {20000, 200, 201, 202}},
    };
    // 9007199254740991 plus 1 gives 9007199254740992, and adding 1 to that leaves it unchanged, so
    // the range stops there; likewise 1e300 plus 1 is 1e300.
    for (const DCase &c : dcases) {
        SCOPED_TRACE(c.text);
        std::string t = c.text;
        std::vector<double> d(10, -99);
        int n = range_to_darray(d.data(), c.maximum, &t[0]);
        EXPECT_EQ(std::vector<double>(d.begin(), d.begin() + n), c.values);
        EXPECT_EQ(d[n], -99);
    }

    // A token longer than the 255-byte buffer is refused; the rest is still read.
    std::string long_tok = std::string(300, '1') + " 6";
    int32_t v[4] = {};
    // The 300-digit token is skipped and only 6 is stored.
    EXPECT_EQ(range_to_iarray(v, 4, &long_tok[0]), 1);
    EXPECT_EQ(v[0], 6);
    std::string fits = std::string(254, '0') + "9";
    // 254 zeros and a 9 make 255 characters, which still fit, reading as 9.
    EXPECT_EQ(range_to_iarray(v, 4, &fits[0]), 1);
    EXPECT_EQ(v[0], 9);
}

TEST(Tokens, Wstrtok)
{
    // The end is the constant empty text; an empty token comes in the token buffer.
    const char *a = wstrtok("a, b,,c", ",");
    EXPECT_STREQ(a, "a");
    EXPECT_STREQ(wstrtok(nullptr, ","), "b");
    const char *empty_tok = wstrtok(nullptr, ",");
    EXPECT_STREQ(empty_tok, "");
    EXPECT_EQ(empty_tok, a);  // the token buffer
    EXPECT_STREQ(wstrtok(nullptr, ","), "c");
    // After the last token every call returns the same end pointer.
    const char *end = wstrtok(nullptr, ",");
    EXPECT_STREQ(end, "");
    EXPECT_NE(end, a);
    EXPECT_EQ(wstrtok(nullptr, ","), end);

    // An empty text returns the end pointer at once.
    EXPECT_EQ(wstrtok("", ","), end);
    EXPECT_STREQ(wstrtok("x,", ","), "x");
    EXPECT_EQ(wstrtok(nullptr, ","), end);  // no final empty token
    EXPECT_STREQ(wstrtok(" x ;y", ";,"), "x");  // only the first delimiter counts
    EXPECT_STREQ(wstrtok(nullptr, ";"), "y");

    // Texts beyond 1023 characters are cut, never overrun the buffers.
    std::string big = std::string(1500, 'q');
    // A 1500-character text yields one 1023-character token and then the end.
    EXPECT_EQ(strlen(wstrtok(big.c_str(), ",")), 1023u);
    EXPECT_EQ(wstrtok(nullptr, ","), end);
}

TEST(Numbers, Hexcolor)
{
    // hexcolor reads hex digits in either case.
    EXPECT_EQ(hexcolor("#00ff80"), 0x00FF80u);
    EXPECT_EQ(hexcolor("#FF8000"), 0xFF8000u);
    // "x1-2 g3" gives 0x123 because characters that are not hex digits are skipped.
    EXPECT_EQ(hexcolor("x1-2 g3"), 0x123u);
    EXPECT_EQ(hexcolor(""), 0u);
    // Twelve digits keep only the last eight, 0x56789ABC, because the value is 32 bits wide.
    EXPECT_EQ(hexcolor("123456789abc"), 0x56789ABCu);
}
