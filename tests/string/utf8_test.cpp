/*
 * Tests the UTF-8 and UTF-16 converters, the code point helpers and the wide-string utilities from
 * klib/string.h. Local helpers run each converter twice, once writing and once counting into a
 * null output, and check that the count includes the terminator. They also check that nothing is
 * written past the terminator and that both passes agree. Fixed cases pin down lenient decoding of
 * malformed bytes, capacity limits and the 4095-unit cap of the allocating forms. Off Windows,
 * random valid text is also compared with iconv in both directions. Allocated results are released
 * with klm_mem_free.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "klib/mem.h"
#include "klib/string.h"

#ifndef _WIN32
#include <iconv.h>
#endif

namespace {

using U16 = std::vector<wchar16>;

/* Converts with both the writing and the counting pass and checks they agree. */
U16 to16(const std::string &s, int capacity = -1, int *result = nullptr)
{
    // Filling with 0xAAAA exposes any unit written past the terminator; 4200 units exceed the 4096
    // default cap.
    U16 out(4200, 0xAAAA);
    int r = utf8_to_utf16(out.data(), s.c_str(), capacity);
    if (result) *result = r;
    // The result counts the terminator, so it sits at index r - 1.
    EXPECT_EQ(out[r - 1], 0) << "terminator at result - 1";
    EXPECT_EQ(out[r], 0xAAAA) << "nothing written past the terminator";
    EXPECT_EQ(r, utf8_to_utf16(nullptr, s.c_str(), capacity)) << "counting pass agrees";
    // Drops the terminator so the result compares as plain units.
    out.resize(r - 1);
    return out;
}

std::string to8(const U16 &w, int capacity = -1, int *result = nullptr)
{
    // The converter reads up to a zero unit, so a terminated copy is passed.
    U16 z = w;
    z.push_back(0);
    std::string out(4200, '\x55');
    int r = utf16_to_utf8(&out[0], z.data(), capacity);
    if (result) *result = r;
    EXPECT_EQ(out[r - 1], 0);
    EXPECT_EQ(out[r], '\x55');
    EXPECT_EQ(r, utf16_to_utf8(nullptr, z.data(), capacity));
    out.resize(r - 1);
    return out;
}

// Widens each ASCII byte to one unit, zero-extended.
U16 w(const char *ascii)
{
    U16 v;
    for (; *ascii; ascii++) v.push_back((unsigned char)*ascii);
    return v;
}

} // namespace

TEST(Utf8ToUtf16, LenientDecoding)
{
    struct Case { const char *name; std::string in; U16 out; };
    const Case cases[] = {
        {"ascii", "Ab", {0x41, 0x62}},
        {"two bytes", "\xC3\xA9", {0xE9}},
        {"three bytes", "\xE2\x82\xAC", {0x20AC}},
        {"four bytes to a pair", "\xF0\x9F\x98\x80", {0xD83D, 0xDE00}},
        {"stray continuation is its low 6 bits", "a\x85z", {0x61, 0x05, 0x7A}},
        {"top bits of continuation bytes ignored", "\xC3\x29z", {0xE9, 0x7A}},
        {"surrogate value passes as it is", "\xED\xA0\xBD", {0xD83D}},
        {"above U+10FFFF dropped, conversion goes on", "\xF4\x90\x80\x80x", {0x78}},
        {"cut-off lead ends the output", "ab\xE2", {0x61, 0x62}},
        {"character cut in the middle", "a\xE2\x82", {0x61}},
        {"overlong zero is written as a zero unit", "\xC0\x80z", {0, 0x7A}},
        {"five-byte form above the range", "\xF8\x88\x80\x80\x80q", {0x71}},
        {"eight-byte form wraps in 32 bits", "\xFF\xBF\xBF\xBF\xBF\xBF\xBF\xBFq", {0x71}},
        {"seven-byte form with a small value", "\xFE\x80\x80\x80\x80\x81\x81q", {0x41, 0x71}},
        {"empty", "", {}},
    };
    // Bad input is handled leniently: a stray continuation byte becomes its low 6 bits, 0x85
    // giving 0x05; a value above 0x10FFFF is dropped and decoding goes on; an incomplete sequence
    // at the end stops the output.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(to16(c.in), c.out);
    }
}

TEST(Utf8ToUtf16, Capacity)
{
    int r;
    const std::string smiley = "\xF0\x9F\x98\x80";
    // The pair needs 2 units plus the terminator, 3 in all, so capacity 2 holds only the
    // terminator and r is 1.
    EXPECT_EQ(to16(smiley + "a", 2, &r), U16{});
    EXPECT_EQ(r, 1);
    EXPECT_EQ(to16(smiley + "a", 3, &r), (U16{0xD83D, 0xDE00}));
    EXPECT_EQ(r, 3);
    // After 'a' one unit and the terminator remain, too few for the pair.
    EXPECT_EQ(to16("a" + smiley, 3, &r), (U16{0x61}));  // the pair does not fit: stop
    EXPECT_EQ(r, 2);
    EXPECT_EQ(to16("abc", 0, &r), U16{});
    EXPECT_EQ(r, 1);
    // Capacity 4 holds three units and the terminator.
    EXPECT_EQ(to16("abcdef", 4, &r), w("abc"));
    EXPECT_EQ(r, 4);
    EXPECT_EQ(to16(std::string(5000, 'x'), -5, &r).size(), 4095u);  // negative: default 4096
    EXPECT_EQ(r, 4096);
    // The counting pass honours capacity too: "abc" with capacity 2 counts 2.
    EXPECT_EQ(utf8_to_utf16(nullptr, "abc", 2), 2);
    wchar16 one = 0x1234;
    // Capacity 1 writes only the terminator, overwriting 0x1234.
    EXPECT_EQ(utf8_to_utf16(&one, "abc", 1), 1);
    EXPECT_EQ(one, 0);
}

TEST(Utf8ToUtf16, AllocCapsAt4095Units)
{
    wchar16 *p = nullptr;
    // 5000 units are cut to 4095 plus the terminator, 4096.
    EXPECT_EQ(utf8_to_utf16_alloc(&p, std::string(5000, 'q').c_str()), 4096);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(wide_strlen(p), 4095);
    EXPECT_EQ(p[4094], 'q');
    klm_mem_free(&p, "test");

    // A pair that would begin at unit 4094 is not started: 4094 units.
    std::string s = std::string(4094, 'a') + "\xF0\x9F\x98\x80";
    EXPECT_EQ(utf8_to_utf16_alloc(&p, s.c_str()), 4095);
    EXPECT_EQ(wide_strlen(p), 4094);
    klm_mem_free(&p, "test");
    // With 4093 units before it, the pair fills units 4093 and 4094, the terminator takes 4095 and
    // "zz" is dropped.
    s = std::string(4093, 'a') + "\xF0\x9F\x98\x80" + "zz";
    EXPECT_EQ(utf8_to_utf16_alloc(&p, s.c_str()), 4096);
    EXPECT_EQ(p[4093], 0xD83D);
    EXPECT_EQ(p[4094], 0xDE00);
    EXPECT_EQ(p[4095], 0);
    klm_mem_free(&p, "test");

    // Even an empty text gets an allocated one-unit buffer holding the terminator.
    EXPECT_EQ(utf8_to_utf16_alloc(&p, ""), 1);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[0], 0);
    klm_mem_free(&p, "test");
}

TEST(Utf16ToUtf8, SurrogatesAndCapacity)
{
    struct Case { const char *name; U16 in; std::string out; };
    const Case cases[] = {
        {"pair", {0xD83D, 0xDE00}, "\xF0\x9F\x98\x80"},
        {"high surrogate at the end", {0x41, 0xD83D}, "A\xED\xA0\xBD"},
        {"lone low surrogate", {0xDE00, 0x41}, "\xED\xB8\x80" "A"},
        // combined by the formula whatever the second unit is
        {"high surrogate before a letter", {0xD800, 0x41}, "\xE2\x91\x81"},
        {"largest combination", {0xDBFF, 0xFFFF}, "\xF4\x91\xBF\xBF"},
        {"boundaries", {0x7F, 0x80, 0x7FF, 0x800, 0xFFFF}, "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF"},
    };
    // A high surrogate is joined with the next unit whatever it is: 0xD800 with 0x41 gives 0x10000
    // + (0 << 10) + (0x41 - 0xDC00) = 0x2441, three bytes. A lone surrogate is written as its own
    // three-byte form.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(to8(c.in), c.out);
    }
    int r;
    EXPECT_EQ(to8({0x20AC, 0x41}, 3, &r), "");   // three bytes need capacity 4
    EXPECT_EQ(r, 1);
    EXPECT_EQ(to8({0x20AC, 0x41}, 4, &r), "\xE2\x82\xAC");
    EXPECT_EQ(r, 4);
    EXPECT_EQ(to8({0x41, 0x20AC, 0x41}, 4, &r), "A");  // a character that does not fit ends it
    // Capacity 3 holds two one-byte characters and the terminator.
    EXPECT_EQ(to8(w("abcdef"), 3, &r), "ab");
    EXPECT_EQ(to8(w("abc"), 1, &r), "");
    // Capacity -1 gives the default cap: 4095 bytes plus the terminator.
    EXPECT_EQ(to8(U16(5000, 0x41), -1, &r).size(), 4095u);
}

TEST(Utf16ToUtf8, AllocCapsAt4095Bytes)
{
    char *p = nullptr;
    // Each 0xE9 takes two bytes; 2047 of them fill 4094 bytes, and a 2048th would leave no room
    // for the terminator.
    EXPECT_EQ(utf16_to_utf8_alloc(&p, U16(5000, 0xE9).data()), 4095);  // 2047 two-byte chars
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(strlen(p), 4094u);
    klm_mem_free(&p, "test");
    U16 t(3000, 0x41);
    t.push_back(0);
    // 3000 bytes are under the cap, so all are kept and the count is 3001.
    EXPECT_EQ(utf16_to_utf8_alloc(&p, t.data()), 3001);
    EXPECT_EQ(std::string(p), std::string(3000, 'A'));
    klm_mem_free(&p, "test");
}

#ifndef _WIN32
namespace {

/* The C library's converter, for valid text only. */
std::string iconv_bytes(const char *from, const char *to, const std::string &in)
{
    // iconv_open takes the target encoding first.
    iconv_t cd = iconv_open(to, from);
    EXPECT_NE(cd, (iconv_t)-1);
    // UTF-32 input takes 4 bytes per code point and neither output takes more, so this size always
    // leaves room.
    std::string out(in.size() * 4 + 16, '\0');
    char *ip = const_cast<char *>(in.data()), *op = &out[0];
    size_t il = in.size(), ol = out.size();
    EXPECT_NE(iconv(cd, &ip, &il, &op, &ol), (size_t)-1);
    iconv_close(cd);
    // ol is the space iconv left unused, trimmed off here.
    out.resize(out.size() - ol);
    return out;
}

} // namespace
#endif

// Valid text of every length class and plane must convert exactly as iconv does, both ways;
// long texts are cut at the 4095-unit (4095-byte) cap on a character boundary.
TEST(Utf8Utf16, AgreesWithIconvOnValidText)
{
#ifdef _WIN32
    GTEST_SKIP() << "iconv is the reference on Linux only";
#else
    // A fixed seed makes every run test the same texts.
    std::mt19937 rng(12345);
    // The ranges leave out zero, which would end the C strings, and the surrogate range, which is
    // not valid code point input for iconv.
    const uint32_t planes[][2] = {{1, 0x7F}, {0x80, 0x7FF}, {0x800, 0xD7FF}, {0xE000, 0xFFFF},
                                  {0x10000, 0x1FFFF}, {0x20000, 0xEFFFF}, {0xF0000, 0x10FFFF}};
    for (int round = 0; round < 320; round++) {
        std::u32string cps;
        // Rounds 0 to 299 use 0 to 39 code points; the last 20 use 1000 to 2900, long enough to
        // reach the 4095 cap.
        int len = round < 300 ? round % 40 : 1000 + (round - 300) * 100;
        for (int i = 0; i < len; i++) {
            const uint32_t *p = planes[rng() % 7];
            cps.push_back(p[0] + rng() % (p[1] - p[0] + 1));
        }
        std::string u32((const char *)cps.data(), cps.size() * 4);
        std::string u8 = iconv_bytes("UTF-32LE", "UTF-8", u32);
        std::string u16b = iconv_bytes("UTF-32LE", "UTF-16LE", u32);
        U16 u16(u16b.size() / 2);
        if (!u16b.empty()) memcpy(u16.data(), u16b.data(), u16b.size());
        SCOPED_TRACE(round);

        // The expected cut is the first 4095 units, less a high surrogate left without its partner
        // at the end.
        U16 u16cut(u16.begin(), u16.begin() + std::min<size_t>(u16.size(), 4095));
        if (u16cut.size() == 4095 && u16cut.back() >= 0xD800 && u16cut.back() <= 0xDBFF)
            u16cut.pop_back();
        size_t n8 = std::min<size_t>(u8.size(), 4095);
        while (n8 < u8.size() && (u8[n8] & 0xC0) == 0x80) n8--;
        std::string u8cut = u8.substr(0, n8);

        EXPECT_EQ(to16(u8), u16cut);
        EXPECT_EQ(to8(u16), u8cut);
        wchar16 *wa = nullptr;
        EXPECT_EQ(utf8_to_utf16_alloc(&wa, u8.c_str()), (int)u16cut.size() + 1);
        U16 terminated = u16cut;
        terminated.push_back(0);
        EXPECT_EQ(U16(wa, wa + terminated.size()), terminated);
        klm_mem_free(&wa, "test");
        char *ba = nullptr;
        U16 z = u16;
        z.push_back(0);
        EXPECT_EQ(utf16_to_utf8_alloc(&ba, z.data()), (int)u8cut.size() + 1);
        EXPECT_EQ(std::string(ba), u8cut);
        klm_mem_free(&ba, "test");

        std::vector<int32_t> vals(cps.size() + 1);
        // vals has one spare slot; the return counts code points, not bytes.
        EXPECT_EQ(utf8_to_unicode(vals.data(), u8.c_str(), (int)vals.size()), (int)cps.size());
        for (size_t i = 0; i < cps.size(); i++) EXPECT_EQ((uint32_t)vals[i], cps[i]);
        std::string back(u8.size() + 1, '\x55');
        // utf8_length gives the byte count, and unicode_to_utf8 writes those bytes plus a
        // terminator into the sentinel-filled buffer.
        EXPECT_EQ(utf8_length(vals.data(), (int)cps.size()), (int)u8.size());
        unicode_to_utf8(&back[0], vals.data(), (int)cps.size());
        EXPECT_EQ(back, u8 + '\0');
    }
#endif
}

TEST(CodePoints, DecodeEncodeAndLength)
{
    int32_t v[8] = {};
    // The stray 0x85 decodes to 5 and the two-byte zero to 0, giving four values from four
    // characters.
    EXPECT_EQ(utf8_to_unicode(v, "a\x85\xC0\x80\xE2\x82\xAC", 8), 4);
    EXPECT_EQ(v[0], 0x61);
    EXPECT_EQ(v[1], 5);
    EXPECT_EQ(v[2], 0);
    EXPECT_EQ(v[3], 0x20AC);
    // The count argument caps the values read; 0 reads none.
    EXPECT_EQ(utf8_to_unicode(v, "abc", 2), 2);
    EXPECT_EQ(utf8_to_unicode(v, "abc", 0), 0);
    // With a null output and -1 the call just counts all code points.
    EXPECT_EQ(utf8_to_unicode(nullptr, "abc", -1), 3);
    // wraps as unsigned 32-bit, stored as the same bits
    EXPECT_EQ(utf8_to_unicode(v, "\xFF\xBF\xBF\xBF\xBF\xBF\xBF\xBF", 8), 1);
    EXPECT_EQ(v[0], -1);

    const int32_t cps[] = {0x41, 0xE9, 0x20AC, 0x1F600};
    // 1 + 2 + 3 + 4 bytes for the four values make 10.
    EXPECT_EQ(utf8_length(cps, 4), 10);
    EXPECT_EQ(utf8_length(cps, 0), 0);
    // A count of zero or less gives 0.
    EXPECT_EQ(utf8_length(cps, -3), 0);

    struct Case { int32_t v; std::string bytes; };
    const Case cases[] = {
        {0x7F, "\x7F"}, {-2, "\xFE"}, {0x7FF, "\xDF\xBF"}, {0xFFFF, "\xEF\xBF\xBF"},
        {0x1FFFFF, "\xF7\xBF\xBF\xBF"},
        {0x200000, "\xF8\x88\x80\x80\x80"}, {0x3FFFFFF, "\xFB\xBF\xBF\xBF\xBF"},
        {0x4000000, "\xFC\x84\x80\x80\x80\x80"}, {0x7FFFFFFF, "\xFD\xBF\xBF\xBF\xBF\xBF"},
    };
    // Values beyond 0x10FFFF are encoded in the long forms, five bytes above 0x1FFFFF and six
    // above 0x3FFFFFF.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.v);
        char out[8];
        memset(out, 0x55, sizeof out);
        EXPECT_EQ(utf8_length(&c.v, 1), (int)c.bytes.size());
        // unicode_to_utf8 returns its output pointer and writes a terminator after the bytes.
        EXPECT_EQ(unicode_to_utf8(out, &c.v, 1), out);
        EXPECT_EQ(std::string(out, c.bytes.size() + 1), c.bytes + '\0');
        // long forms decode back to the same value
        int32_t back = 0;
        // Only non-negative values are decoded back.
        if (c.v >= 0) {
            EXPECT_EQ(utf8_to_unicode(&back, out, 1), 1);
            EXPECT_EQ(back, c.v);
        }
    }
}

TEST(CleanLine, Utf8AndCodePoints)
{
    struct Case { const char *name; std::string in, out; };
    const Case cases[] = {
        {"blanks around a multi-byte character", "  \xC3\xA9\t\n", "\xC3\xA9"},
        {"inner blanks stay", "\t a \xE2\x82\xAC b \r\nnext", "a \xE2\x82\xAC b"},
        {"untouched when nothing to clean, malformed bytes kept", "a\x85\xC0\x80z", "a\x85\xC0\x80z"},
        {"rewritten: stray byte comes back decoded", " a\x85", "a\x05"},
        {"cut-off character at the end dropped when rewritten", " a\xE2", "a"},
        {"only blanks", " \t ", ""},
        {"line end first", "\nabc", ""},
        {"empty", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The "tail" after the zero checks that the cleaner stops at the first terminator.
        std::string buf = c.in + '\0' + "tail";
        clean_line_utf8(&buf[0]);
        // A line with nothing to clean is left byte for byte; once rewritten, its bytes come back
        // re-encoded from decoded values, so 0x85 becomes 0x05 and a cut-off character at the end
        // is dropped.
        EXPECT_EQ(std::string(buf.c_str()), c.out);
    }
    int32_t v[] = {' ', '\t', 'a', ' ', 'b', ' ', 13, 'c'};
    int n = 8;
    // Leading and trailing blanks are dropped and the carriage return (13) ends the line, so "  a
    // b \r c" leaves "a b" with n set to 3.
    clean_line_unicode(v, &n);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(v[0], 'a');
    EXPECT_EQ(v[2], 'b');
    int32_t u[] = {' ', 'x', ' ', 'y'};
    n = 3;  // only the first three count
    // Of " x " only "x" remains, so n becomes 1; the 'y' beyond n is never looked at.
    clean_line_unicode(u, &n);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(u[0], 'x');
}

TEST(CodePoints, ValuesToStream)
{
    FILE *f = tmpfile();
    ASSERT_NE(f, nullptr);
    // Each decoded value is written as a bracketed decimal number, the stray 0x85 as 5; an empty
    // text writes nothing.
    utf8_vals_to_stream("A\xC3\xA9\x85", f);
    utf8_vals_to_stream("", f);
    rewind(f);
    char buf[64] = {};
    size_t n = fread(buf, 1, sizeof buf - 1, f);
    fclose(f);
    EXPECT_EQ(std::string(buf, n), "[65][233][5]");
}

TEST(Wide, ClassifyCopyAndWiden)
{
    // 0x7F still counts as ASCII; any byte from 0x80 up does not.
    EXPECT_EQ(utf8_is_ascii(""), 1);
    EXPECT_EQ(utf8_is_ascii("abc\x7F"), 1);
    EXPECT_EQ(utf8_is_ascii("ab\xC3\xA9"), 0);

    // wide_is_ascii accepts units up to 0xFF, 0xE9 included, but refuses the control unit 9 and
    // anything from 0x100 up.
    EXPECT_EQ(wide_is_ascii(U16{0}.data()), 1);
    EXPECT_EQ(wide_is_ascii(U16{0x41, 0xE9, 0}.data()), 1);
    EXPECT_EQ(wide_is_ascii(U16{0x41, 9, 0}.data()), 0);
    EXPECT_EQ(wide_is_ascii(U16{0x100, 0}.data()), 0);

    // ':' and '\\' are allowed, as are units 1 and 0xFF; only the seven listed characters and
    // units from 0x100 up are refused.
    EXPECT_EQ(wide_is_legal_ascii_filename(U16{'C', ':', '\\', 1, 0xFF, 0}.data()), 1);
    for (char c : std::string("\"*/<>?|")) {
        SCOPED_TRACE(c);
        EXPECT_EQ(wide_is_legal_ascii_filename(U16{'a', (wchar16)c, 0}.data()), 0);
    }
    EXPECT_EQ(wide_is_legal_ascii_filename(U16{'a', 0x100, 0}.data()), 0);

    const U16 src = {0x41, 0x1E9, 0xFF, 0};
    EXPECT_EQ(wide_strlen(src.data()), 3);
    U16 copy(5, 0x5555);
    // wide_strcpy copies up to and including the terminator, leaving copy[4] untouched.
    wide_strcpy(copy.data(), src.data());
    EXPECT_EQ(U16(copy.begin(), copy.begin() + 4), src);
    EXPECT_EQ(copy[4], 0x5555);

    char narrow[8];
    // Each unit is narrowed to its low byte, so 0x1E9 becomes 0xE9; with a null output the result
    // is allocated instead.
    EXPECT_EQ(wide_to_char(narrow, src.data()), narrow);
    EXPECT_EQ(std::string(narrow), "A\xE9\xFF");
    char *na = wide_to_char(nullptr, src.data());
    ASSERT_NE(na, nullptr);
    EXPECT_EQ(std::string(na), "A\xE9\xFF");
    klm_mem_free(&na, "test");

    // Bytes are widened as unsigned, so 0xE9 stays 0xE9 rather than turning negative.
    wchar16 *wa = char_to_wide(nullptr, "a\xE9");
    ASSERT_NE(wa, nullptr);
    EXPECT_EQ(U16(wa, wa + 3), (U16{0x61, 0xE9, 0}));
    klm_mem_free(&wa, "test");

    const char list[] = "ab\0\xE9\0";  // plus the literal's own terminator: double zero
    wchar16 wl[8];
    for (auto &x : wl) x = 0x5555;
    EXPECT_EQ(char_to_wide_list(wl, list), wl);
    // The whole list is copied, both closing zeros included, and wl[6] is untouched.
    EXPECT_EQ(U16(wl, wl + 7), (U16{'a', 'b', 0, 0xE9, 0, 0, 0x5555}));
    // This literal holds two zeros, a list with no entries, and is copied as two zero units.
    wchar16 *wla = char_to_wide_list(nullptr, "\0");
    ASSERT_NE(wla, nullptr);
    EXPECT_EQ(wla[0], 0);
    EXPECT_EQ(wla[1], 0);
    klm_mem_free(&wla, "test");
}
