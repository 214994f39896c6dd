// The run record's bytes: what is made reads back the same, and anything that is not one whole
// record (crafted by hand below, field by field) is refused, in this release's layout and the
// previous release's.
#include "klib/ktree.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Every record opens with these 15 bytes and then one version byte, so the version sits at index
// 15; the new layout's header is 15 + 1 + 8 run + 4 count + 4 body length + 8 checksum = 40 bytes.
const std::string MAGIC = "twinlift moves\n";

// Writes the low `bytes` bytes of v, lowest first, and drops higher ones: v = 0x0102 with bytes =
// 2 appends "\x02\x01".
void le(std::string *out, uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; i++) out->push_back((char)(v >> (8 * i)));
}

// 64-bit FNV-1a over the body alone, so the header fields are never part of the checksum.
uint64_t fnv(const std::string &s)
{
    uint64_t h = 14695981039346656037u;
    for (unsigned char c : s) h = (h ^ c) * 1099511628211u;
    return h;
}

struct Pair {
    std::string first, second;
};

// The new body has each name prefixed by a 2-byte length: {"a", "A"} gives "\x01\x00a\x01\x00A",
// six bytes with no separator or count of its own.
std::string body2(const std::vector<Pair> &moves)
{
    std::string b;
    for (const Pair &m : moves) {
        le(&b, m.first.size(), 2);
        b += m.first;
        le(&b, m.second.size(), 2);
        b += m.second;
    }
    return b;
}

// A record of this release as it is laid out, with fields that can be made wrong.
std::string record2(uint64_t run, uint32_t count, const std::string &body, int64_t body_len = -1,
                    uint64_t sum_xor = 0)
{
    // Version byte 2 marks this release's layout.
    std::string out = MAGIC + '\x02';
    le(&out, run, 8);
    le(&out, count, 4);
    // A negative body_len writes the true size; any other value lets a case claim a length the
    // body does not have.
    le(&out, body_len < 0 ? body.size() : (uint64_t)body_len, 4);
    // sum_xor of 0 leaves the checksum right; any other value flips those bits to make it wrong.
    le(&out, fnv(body) ^ sum_xor, 8);
    return out + body;
}

struct Triple {
    std::string dest, second, temp;
};

// A record of the previous release: the trees' identities, the moves with their temporary names,
// and bytes after the body that the checksum does not cover.
std::string record1(const std::vector<Triple> &moves, const std::string &tail = "", int64_t count = -1,
                    uint64_t sum_xor = 0)
{
    std::string body;
    for (const Triple &m : moves)
        for (const std::string *s : {&m.dest, &m.second, &m.temp}) {
            // The previous layout uses 4-byte lengths and three names per move, where the new one
            // uses 2 bytes and two names.
            le(&body, s->size(), 4);
            body += *s;
        }
    // Version byte 1; its header is 15 + 1 + 32 identity bytes + 4 count + 8 checksum = 60 bytes,
    // which is why the cut case keeps 59.
    std::string out = MAGIC + '\x01';
    // Four 8-byte tree identities, 0x1111111111111111 times 1 to 4; their values do not matter to
    // the parse.
    for (int i = 0; i < 4; i++) le(&out, 0x1111111111111111u * (i + 1), 8);
    le(&out, count < 0 ? moves.size() : (uint64_t)count, 4);
    le(&out, fnv(body) ^ sum_xor, 8);
    // The tail is added after the checksum was taken, so it is outside what the checksum covers.
    return out + body + tail;
}

std::vector<Pair> moves_of(const KTREE_RECORD &rec)
{
    std::vector<Pair> out;
    // The names are copied into owned strings, so the results still hold after ktree_record_free.
    for (uint32_t k = 0; k < rec.count; k++) out.push_back({rec.moves[k].first, rec.moves[k].second});
    return out;
}

int parse(const std::string &bytes, KTREE_RECORD *rec)
{
    // The parse returns 1 for one whole record and 0 for anything else, as every case below
    // expects.
    return ktree_record_parse(bytes.data(), bytes.size(), rec);
}

} // namespace

TEST(Record, RoundTripKeepsRunAndMoves)
{
    // One byte short of the path limit, the longest name accepted; the limit itself is refused
    // below.
    std::string longest(KFILE_PATHMAX - 1, 'n');
    for (size_t i = 100; i < longest.size(); i += 100) longest[i] = '\\';
    // Each pair names one file in two letter cases, including non-ASCII letters; pairs that differ
    // in more than case are refused by encode.
    std::vector<std::vector<Pair>> cases = {
        {},
        {{"a.txt", "a.txt"}},
        {{"bin\\x64\\tool.dll", "BIN\\X64\\Tool.DLL"}, {"\xc3\x84RGER\\Datei.bin", "\xc3\xa4rger\\DATEI.bin"}},
        {{longest, longest}, {".hidden\\a b", ".HIDDEN\\A B"}},
    };
    for (const auto &moves : cases) {
        std::vector<KTREE_MOVE> in;
        // The pointers borrow from `moves`, which outlives each pass of the loop.
        for (const Pair &m : moves) in.push_back({m.first.c_str(), m.second.c_str()});
        char *bytes = nullptr;
        size_t len = 0;
        // The encoder returns 0 and hands back a buffer that the test releases with free.
        ASSERT_EQ(ktree_record_encode(0xfedcba9876543210u, in.data(), (uint32_t)in.size(), &bytes, &len), 0);
        std::string text(bytes, len);
        free(bytes);
        // The encoder's output must match the hand-built layout byte for byte, which pins the
        // format.
        EXPECT_EQ(text, record2(0xfedcba9876543210u, (uint32_t)moves.size(), body2(moves)));

        KTREE_RECORD rec;
        ASSERT_EQ(parse(text, &rec), 1);
        EXPECT_EQ(rec.run, 0xfedcba9876543210u);
        ASSERT_EQ(rec.count, moves.size());
        auto got = moves_of(rec);
        for (size_t k = 0; k < moves.size(); k++) {
            EXPECT_EQ(got[k].first, moves[k].first);
            EXPECT_EQ(got[k].second, moves[k].second);
        }
        ktree_record_free(&rec);
        // Freeing clears block and count, so a freed record reads as empty.
        EXPECT_EQ(rec.block, nullptr);
        EXPECT_EQ(rec.count, 0u);

        // Cut anywhere, it is no record: a rewrite cut short by a power failure says nothing.
        for (size_t n = 0; n < text.size(); n++) EXPECT_EQ(parse(text.substr(0, n), &rec), 0) << n;
    }
}

TEST(Record, EncodeRefusesMovesNoRecordMayHold)
{
    std::vector<Pair> bad = {
        {"a\\..\\b", "a\\..\\b"}, {"\\a", "\\a"}, {"C:\\a", "C:\\a"}, {"a/b", "a/b"}, {"", ""},
        {"a.txt", "b.txt"},       {"ss", "\xc3\x9f"},
        {std::string(KFILE_PATHMAX, 'x'), std::string(KFILE_PATHMAX, 'x')},
    };
    for (const Pair &m : bad) {
        // The first move is valid, so the refusal must come from the second, proving every move is
        // checked and not just the first.
        KTREE_MOVE moves[2] = {{"ok", "OK"}, {m.first.c_str(), m.second.c_str()}};
        // Outputs are preset so the test can see that a refusal clears them to null and zero.
        char *bytes = (char *)"untouched";
        size_t len = 99;
        EXPECT_EQ(ktree_record_encode(1, moves, 2, &bytes, &len), -1) << m.first << " " << m.second;
        EXPECT_EQ(bytes, nullptr);
        EXPECT_EQ(len, 0u);
    }
}

TEST(Record, CraftedBytesThatAreNoRecord)
{
    std::string one = body2({{"a", "A"}});
    std::string two = body2({{"a", "A"}, {"b", "B"}});
    std::string name_at_limit(KFILE_PATHMAX, 'x');
    struct Case {
        const char *what;
        std::string bytes;
    } cases[] = {
        {"empty file", ""},
        {"zeros", std::string(64, '\0')},
        {"the magic alone", MAGIC + '\x02'},
        {"the header alone, one move counted", record2(1, 1, "")},
        {"an unknown version", [] {
             std::string r = record2(1, 0, "");
             // Index 15 is the version byte right after the 15-byte magic; 3 is neither layout.
             r[15] = 3;
             return r;
         }()},
        {"a component ..", record2(1, 1, body2({{"a\\..\\b", "a\\..\\b"}}))},
        {"a component .", record2(1, 1, body2({{"a\\.\\b", "a\\.\\b"}}))},
        {"an absolute name", record2(1, 1, body2({{"\\etc\\passwd", "\\etc\\passwd"}}))},
        {"a drive", record2(1, 1, body2({{"C:\\x", "C:\\x"}}))},
        {"a stream", record2(1, 1, body2({{"x:stream", "x:stream"}}))},
        {"a slash", record2(1, 1, body2({{"a/b", "a/b"}}))},
        {"an empty component", record2(1, 1, body2({{"a\\\\b", "a\\\\b"}}))},
        {"a trailing separator", record2(1, 1, body2({{"a\\", "a\\"}}))},
        {"an empty name", record2(1, 1, body2({{"", ""}}))},
        {"a NUL in a name", record2(1, 1, body2({{std::string("a\0b", 3), std::string("a\0b", 3)}}))},
        {"a name of the path limit", record2(1, 1, body2({{name_at_limit, name_at_limit}}))},
        {"names of two files", record2(1, 1, body2({{"a", "b"}}))},
        {"a count past the body", record2(1, 2, one)},
        {"a count short of the body", record2(1, 1, two)},
        {"a huge count", record2(1, 0xffffffffu, one)},
        {"a length past the body", record2(1, 1, std::string("\x09\x00", 2) + "a\x01\x00" "A", -1)},
        {"bytes after the body", record2(1, 1, one) + "x"},
        {"a body length past the file", record2(1, 1, one, (int64_t)one.size() + 1)},
        {"a body length short of the file", record2(1, 1, one, (int64_t)one.size() - 1)},
        {"a bad checksum", record2(1, 1, one, -1, 1)},
        {"old: a bad checksum", record1({{"a", "A", ".twinlift-0123456789abcdef-1"}}, "", -1, 1u << 20)},
        {"old: a count past the body", record1({{"a", "A", ".twinlift-0123456789abcdef-1"}}, "", 2)},
        {"old: not a temporary name", record1({{"a", "A", "a.tmp"}})},
        {"old: a temporary name without its dash", record1({{"a", "A", ".twinlift-0123456789abcdef01"}})},
        {"old: a temporary name with a letter", record1({{"a", "A", ".twinlift-0123456789abcdeg-1"}})},
        {"old: an absolute destination", record1({{"\\a", "\\a", ".twinlift-0123456789abcdef-1"}})},
        {"old: names of two files", record1({{"a", "b", ".twinlift-0123456789abcdef-1"}})},
        {"old: the header cut", record1({}).substr(0, 59)},
    };
    // Every refused input must also leave the record empty, with no block to free.
    for (const Case &c : cases) {
        KTREE_RECORD rec;
        EXPECT_EQ(parse(c.bytes, &rec), 0) << c.what;
        EXPECT_EQ(rec.block, nullptr) << c.what;
        EXPECT_EQ(rec.count, 0u) << c.what;
    }
}

TEST(Record, PreviousReleaseRecordsAreRead)
{
    // t1 and t2 carry the same run in different hex letter case and count as one run in an old
    // record; `other` carries another run, and mixing runs yields run 0.
    const std::string t1 = ".twinlift-00000000deadbeef-1", t2 = ".twinlift-00000000DEADBEEF-2",
                      other = ".twinlift-0000000000000001-3";
    struct Case {
        const char *what;
        std::string bytes;
        uint64_t run;
        std::vector<Pair> moves;
    } cases[] = {
        {"no moves", record1({}), 0, {}},
        {"one run's temporary names", record1({{"x64\\a", "X64\\A", t1}, {"b", "b", t2}}), 0xdeadbeef,
         {{"x64\\a", "X64\\A"}, {"b", "b"}}},
        {"a stale tail of a longer record", record1({{"a", "a", t1}}, std::string("\x01\x00\x00\x00zzzz", 8)),
         0xdeadbeef, {{"a", "a"}}},
        {"temporary names of two runs", record1({{"a", "a", t1}, {"c", "C", other}}), 0, {{"a", "a"}, {"c", "C"}}},
    };
    for (const Case &c : cases) {
        KTREE_RECORD rec;
        // The stale-tail case passes because bytes after an old record's body are ignored.
        ASSERT_EQ(parse(c.bytes, &rec), 1) << c.what;
        EXPECT_EQ(rec.run, c.run) << c.what;
        auto got = moves_of(rec);
        ASSERT_EQ(got.size(), c.moves.size()) << c.what;
        for (size_t k = 0; k < got.size(); k++) {
            EXPECT_EQ(got[k].first, c.moves[k].first) << c.what;
            EXPECT_EQ(got[k].second, c.moves[k].second) << c.what;
        }
        ktree_record_free(&rec);
    }
}

TEST(Record, RelativeNames)
{
    struct Case {
        std::string name;
        int ok;
    } cases[] = {
        {"a", 1}, {"a\\b\\c.txt", 1}, {".a\\..b\\c..", 1}, {"\xc3\xa9t\xc3\xa9", 1},
        {std::string(KFILE_PATHMAX - 1, 'x'), 1},
        {"", 0}, {"\\", 0}, {"\\a", 0}, {"a\\", 0}, {"a\\\\b", 0}, {".", 0}, {"..", 0}, {"a\\.", 0},
        {"..\\a", 0}, {"a/b", 0}, {"/a", 0}, {"C:a", 0}, {"a:b", 0}, {std::string(KFILE_PATHMAX, 'x'), 0},
    };
    for (const Case &c : cases) EXPECT_EQ(ktree_relative_name(c.name.c_str()), c.ok) << c.name;
}

TEST(Record, TemporaryNames)
{
    char out[64];
    // 28 = 10 prefix characters + 16 hex digits + the dash + the one digit "7".
    EXPECT_EQ(ktree_temp_name(out, sizeof out, 0x00ab00cd00ef0012u, 7), 28);
    EXPECT_STREQ(out, ".twinlift-00ab00cd00ef0012-7");
    // 37 = 10 + 16 + 1 + the 10 decimal digits of 4294967295.
    EXPECT_EQ(ktree_temp_name(out, sizeof out, UINT64_MAX, UINT32_MAX), 37);
    EXPECT_STREQ(out, ".twinlift-ffffffffffffffff-4294967295");
    // The terminator must fit too; nothing is written when the name does not.
    strcpy(out, "same");
    // A 28-byte buffer holds the name but not its terminator, so it fails and writes nothing; 29
    // fits.
    EXPECT_EQ(ktree_temp_name(out, 28, 1, 7), -1);
    EXPECT_STREQ(out, "same");
    EXPECT_EQ(ktree_temp_name(out, 29, 1, 7), 28);

    const uint64_t run = 0x00ab00cd00ef0012u;
    struct Case {
        const char *name;
        int ours;
    } cases[] = {
        {".twinlift-00ab00cd00ef0012-7", 1},
        {".twinlift-00ab00cd00ef0012-0", 1},
        {".twinlift-00ab00cd00ef0012-4294967295", 1},
        {".twinlift-00ab00cd00ef0012-4294967296", 0},
        {".twinlift-00ab00cd00ef0012-07", 0},
        {".twinlift-00ab00cd00ef0012-", 0},
        {".twinlift-00ab00cd00ef0012-7x", 0},
        {".twinlift-00AB00CD00EF0012-7", 0},
        {".twinlift-00ab00cd00ef0013-7", 0},
        {".twinlift-00ab00cd00ef0012", 0},
        {"x.twinlift-00ab00cd00ef0012-7", 0},
        {".twinlift-moves", 0},
    };
    // A name is this run's only with the exact prefix, the run in lowercase hex, and a decimal
    // counter with no leading zero that fits in 32 bits.
    for (const Case &c : cases) EXPECT_EQ(ktree_temp_of_run(c.name, run), c.ours) << c.name;
}

TEST(Record, WhatMayBeADamagedRecord)
{
    // Whole, damaged or cut records all count as ours; only bytes that cannot begin a record do
    // not.
    std::string whole = record2(5, 1, body2({{"a", "A"}}));
    struct Case {
        const char *what;
        std::string bytes;
        int ours;
    } cases[] = {
        {"empty", "", 1},
        {"zeros", std::string(300, '\0'), 1},
        {"a start of the magic", MAGIC.substr(0, 7), 1},
        {"a whole record", whole, 1},
        {"a record with a bad checksum", record2(5, 1, body2({{"a", "A"}}), -1, 1), 1},
        {"the previous release's", record1({}), 1},
        {"an unknown version", MAGIC + '\x07', 1},
        {"text", "twinlift moved\n", 0},
        {"zeros and a byte", std::string(40, '\0') + "x", 0},
        {"a magic that starts late", " " + MAGIC, 0},
    };
    // Zeros count as ours only while every byte is zero, and the magic only at offset 0.
    for (const Case &c : cases) EXPECT_EQ(ktree_record_ours(c.bytes.data(), c.bytes.size()), c.ours) << c.what;
}
