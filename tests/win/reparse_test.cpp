// The reparse-data parser on crafted records: layouts by tag, and every offset and length held to
// the bytes returned.
#include "kfile/reparse_internal.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Writes `v` little-endian into the two bytes at `at`.
void put16(std::vector<unsigned char> &b, size_t at, unsigned v)
{
    b[at] = (unsigned char)v;
    b[at + 1] = (unsigned char)(v >> 8);
}

// Widens each byte unchanged, so this is meant only for ASCII text.
std::u16string u16(const char *ascii)
{
    std::u16string s;
    while (*ascii) s += (char16_t)(unsigned char)*ascii++;
    return s;
}

// A record as the file system returns it: header, the flags field for symbolic links only, then
// the two names in the order asked for.
std::vector<unsigned char> record(uint32_t tag, const std::u16string &sub, const std::u16string &print,
                                  bool sub_first)
{
    // Names start after the fixed fields: 16 bytes, plus 4 for the flags field that only symbolic
    // links carry.
    const size_t pathbuf = tag == WIN_REPARSE_TAG_SYMLINK ? 20 : 16;
    std::u16string names = sub_first ? sub + print : print + sub;
    std::vector<unsigned char> b(pathbuf + names.size() * 2);
    for (int i = 0; i < 4; i++) b[i] = (unsigned char)(tag >> (8 * i));
    // The data length counts the bytes after the first 8. For example, a symbolic link with 10
    // name characters has 20 + 20 = 40 bytes, so the field holds 32.
    put16(b, 4, (unsigned)(b.size() - 8));
    const unsigned sublen = (unsigned)sub.size() * 2, printlen = (unsigned)print.size() * 2;
    // Offsets are relative to the start of the names, so whichever name comes first sits at 0.
    // With print "C:\t\a" (7 units) first, the substitute offset is 14.
    put16(b, 8, sub_first ? 0 : printlen);
    put16(b, 10, sublen);
    put16(b, 12, sub_first ? sublen : 0);
    put16(b, 14, printlen);
    for (size_t i = 0; i < names.size(); i++) put16(b, pathbuf + 2 * i, names[i]);
    return b;
}

std::string parse(const std::vector<unsigned char> &b, size_t got, int *rc)
{
    // Prefilled so the test can tell a buffer left alone from one set to the empty string.
    char name[512] = "untouched";
    *rc = kfile__reparse_target(b.data(), got, name, sizeof name);
    return name;
}

} // namespace

TEST(Reparse, NamesByTagWhicheverNameComesFirst)
{
    const uint32_t S = WIN_REPARSE_TAG_SYMLINK, J = WIN_REPARSE_TAG_MOUNT_POINT;
    // é takes two UTF-8 bytes and U+1F600 is a surrogate pair taking four, so plain narrowing of
    // low bytes would not give the expected text.
    const std::u16string e_acute = u"C:\\caf\u00e9\\\U0001F600";
    struct Case {
        uint32_t tag;
        std::u16string sub, print;
        bool sub_first;
        std::string want;
    } cases[] = {
        {S, u16("\\??\\C:\\t\\a"), u16("C:\\t\\a"), true, "C:\\t\\a"},
        {S, u16("\\??\\C:\\t\\a"), u16("C:\\t\\a"), false, "C:\\t\\a"},
        {S, u16("..\\rel\\f.txt"), u16("..\\rel\\f.txt"), false, "..\\rel\\f.txt"},
        {J, u16("\\??\\D:\\junction"), u16("D:\\junction"), true, "D:\\junction"},
        {J, u16("\\??\\D:\\junction"), u16("D:\\junction"), false, "D:\\junction"},
        {S, u16("\\??\\UNC\\srv\\share\\x"), u16("\\\\srv\\share\\x"), true, "\\\\srv\\share\\x"},
        {S, e_acute, u"", true, "C:\\caf\xc3\xa9\\\xf0\x9f\x98\x80"},   // UTF-8, not low bytes
        {J, u16("\\??\\E:\\cut") + u'\0' + u16("tail"), u16("E:\\cut"), false, "E:\\cut"},
        {S, u"C:\\lone\xD800x", u"", true, ""},   // no UTF-8 path names it: no target
    };
    for (const Case &c : cases) {
        std::vector<unsigned char> b = record(c.tag, c.sub, c.print, c.sub_first);
        int rc;
        EXPECT_EQ(parse(b, b.size(), &rc), c.want) << c.want;
        EXPECT_EQ(rc, 1) << c.want;
        // Without an output buffer the result still reports the record as valid.
        EXPECT_EQ(kfile__reparse_target(b.data(), b.size(), nullptr, 0), 1) << c.want;
    }
}

TEST(Reparse, RecordsReachingPastTheBytesAreRefused)
{
    const uint32_t S = WIN_REPARSE_TAG_SYMLINK, J = WIN_REPARSE_TAG_MOUNT_POINT;
    const std::vector<unsigned char> sym = record(S, u16("\\??\\C:\\target"), u16("C:\\target"), false);
    const std::vector<unsigned char> junc = record(J, u16("\\??\\C:\\target"), u16("C:\\target"), false);
    // Takes the vector by value, so each case patches its own copy and leaves `sym` and `junc`
    // intact.
    auto with16 = [](std::vector<unsigned char> b, size_t at, unsigned v) {
        put16(b, at, v);
        return b;
    };
    struct Case {
        const char *what;
        std::vector<unsigned char> bytes;
        size_t got;
    } cases[] = {
        {"empty", sym, 0},
        {"tag only", sym, 4},
        {"symlink header without its flags", sym, 16},
        {"junction header cut", junc, 12},
        {"name cut by the byte count", sym, sym.size() - 2},
        {"junction name cut", junc, junc.size() - 1},
        {"substitute length past the end", with16(sym, 10, 0xFFFE), sym.size()},
        {"substitute offset past the end", with16(junc, 8, 0xFFF0), junc.size()},
        {"data length beyond the bytes", with16(sym, 4, 0x4000), sym.size()},
        {"data length shorter than the names", with16(sym, 4, 14), sym.size()},
        {"another tag", with16(with16(sym, 0, 0x0013), 2, 0x8000), sym.size()},
    };
    for (const Case &c : cases) {
        int rc;
        // A refused record still empties the buffer rather than leaving "untouched" in it.
        EXPECT_EQ(parse(c.bytes, c.got, &rc), "") << c.what;
        EXPECT_EQ(rc, 0) << c.what;
        EXPECT_EQ(kfile__reparse_target(c.bytes.data(), c.got, nullptr, 0), 0) << c.what;
    }

    // The tag alone, as the link test needs it.
    EXPECT_EQ(kfile__reparse_tag(sym.data(), 4), WIN_REPARSE_TAG_SYMLINK);
    // Three bytes cannot hold the four-byte tag, so the answer is 0.
    EXPECT_EQ(kfile__reparse_tag(sym.data(), 3), 0u);

    // A name longer than the caller's buffer is left out, not cut.
    std::vector<unsigned char> b = record(S, u16("C:\\a-rather-long-name"), u"", true);
    // The 21-character name cannot fit in 8 bytes. The record still counts as valid (1), but the
    // name comes back empty.
    char small[8] = "xxxxxxx";
    EXPECT_EQ(kfile__reparse_target(b.data(), b.size(), small, sizeof small), 1);
    EXPECT_STREQ(small, "");
}
