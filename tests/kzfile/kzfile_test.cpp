// Compressed streams: the naming rules, opening with the partner fall-back (reading only), the
// stream operations on plain and gzip files, close errors, and files exchanged with gzip.
#include "klib/kzfile.h"
#include "klib/kfile.h"
#include "ktest.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

const std::string data_dir = KZ_TEST_DATA;

bool is_gzip(const std::string &path)
{
    std::string b = ktest::read_file(path);
    return b.size() >= 2 && (unsigned char)b[0] == 0x1f && (unsigned char)b[1] == 0x8b;
}

// Everything the handle delivers, byte by byte.
std::string drain(KZFILE *h)
{
    std::string s;
    for (int c; (c = kzgetc(h)) != -1;) s += (char)c;
    return s;
}

std::string text_of(const std::string &path, const char *mode = "rb")
{
    KZFILE *h = kzopen(path.c_str(), mode);
    if (!h) return "<null>";
    std::string s = drain(h);
    EXPECT_EQ(kzclose(h), 0) << path;
    return s;
}

void write_gz(const std::string &path, const std::string &bytes)
{
    KZFILE *h = kzopen(path.c_str(), "zwb");
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(kzwrite(h, bytes.data(), (int64_t)bytes.size()), (int64_t)bytes.size());
    ASSERT_EQ(kzclose(h), 0);
}

} // namespace

TEST(KzNames, CompressedExtensionsAndPartners)
{
    struct { const char *name; int gz; int special; const char *compressed; const char *uncompressed; } cases[] = {
        {"a.GZ", 1, 0, "a.GZ.gz", "a"},
        {"x.qsbz", 2, 0, "x.qsbz.gz", "x.qsb"},
        {"y.tgz", 3, 0, "y.tgz.gz", "y.tar"},
        {"a.txt", 0, 0, "a.txt.gz", "a.txt"},
        {"b.tar", 0, 3, "b.tgz", "b.tar"},
        {"c.qsb", 0, 2, "c.qsbz", "c.qsb"},
        {"d\\e.Tar", 0, 3, "d\\e.tgz", "d\\e.Tar"},
        {".gz", 0, 0, ".gz.gz", ".gz"},
        {"dir\\.gz", 0, 0, "dir\\.gz.gz", "dir\\.gz"},
        {"a.zip", 0, 0, "a.zip.gz", "a.zip"},
        {"gz", 0, 0, "gz.gz", "gz"},
    };
    for (const auto &c : cases) {
        char out[KFILE_PATHMAX];
        EXPECT_EQ(kfile_is_gzfile(c.name), c.gz) << c.name;
        EXPECT_EQ(kfile_is_special_uncompressed(c.name), c.special) << c.name;
        EXPECT_STREQ(kzfile_convert_to_compressed_name(out, c.name), c.compressed) << c.name;
        EXPECT_STREQ(kzfile_convert_to_uncompressed_name(out, c.name), c.uncompressed) << c.name;
    }
    // In place, and a partner that would not fit is refused rather than cut.
    char buf[KFILE_PATHMAX] = "list.lst";
    EXPECT_STREQ(kzfile_convert_to_compressed_name(buf, buf), "list.lst.gz");
    EXPECT_STREQ(kzfile_convert_to_uncompressed_name(buf, buf), "list.lst");
    std::string longname(KFILE_PATHMAX - 3, 'n');
    EXPECT_STREQ(kzfile_convert_to_compressed_name(buf, longname.c_str()), "");
}

TEST(KzOpen, ReadingFallsBackToThePartner)
{
    ktest::TempDir dir("kzopen");
    ktest::write_file(dir / "both.txt", "plain");
    write_gz(dir / "both.txt.gz", "packed");
    write_gz(dir / "only.txt.gz", "packed only");
    ktest::write_file(dir / "b", "plain b");
    ktest::write_file(dir / "c.tar", "tar bytes");
    write_gz(dir / "real.tgz", "real tgz");
    struct { const char *name; const char *mode; int compressed; const char *text; } cases[] = {
        {"both.txt", "rb", 0, "plain"},          // the plain file wins
        {"only.txt", "rb", 1, "packed only"},    // found under its compressed partner
        {"only.txt", "r", 1, "packed only"},
        {"b.gz", "rb", 0, "plain b"},             // a compressed name finds its plain partner
        {"c.tgz", "rb", 0, "tar bytes"},
        {"real.tgz", "rb", 1, "real tgz"},
        {"both.txt.gz", "rb", 1, "packed"},
        {"both.txt", "zrb", 1, "plain"},         // zlib reads a file that is not gzip data as it is
        {"missing.txt", "rb", -1, nullptr},
    };
    for (const auto &c : cases) {
        KZFILE *h = kzopen((dir / c.name).c_str(), c.mode);
        if (c.compressed < 0) {
            EXPECT_EQ(h, nullptr) << c.name;
            continue;
        }
        ASSERT_NE(h, nullptr) << c.name;
        EXPECT_EQ(kzcompressed(h), c.compressed) << c.name;
        EXPECT_EQ(drain(h), c.text) << c.name;
        EXPECT_EQ(kzclose(h), 0) << c.name;
    }
}

TEST(KzOpen, WritingNeverFallsBackToAnotherName)
{
    ktest::TempDir dir("kzwrite");
    // Names that cannot be opened for writing: a folder stands in their place.
    ktest::make_dirs(dir / "list.lst");
    ktest::make_dirs(dir / "data.gz");
    for (const char *mode : {"wb", "ab", "w", "zwb", "r+b"}) {
        EXPECT_EQ(kzopen((dir / "list.lst").c_str(), mode), nullptr) << mode;
        EXPECT_EQ(kzopen((dir / "data.gz").c_str(), mode), nullptr) << mode;
    }
    EXPECT_FALSE(ktest::exists(dir / "list.lst.gz"));
    EXPECT_FALSE(ktest::exists(dir / "data"));

    // "z" writes gzip data under the name as given; a compressed extension does so by itself.
    KZFILE *h = kzopen((dir / "d.txt").c_str(), "zw");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(kzprintf(h, "%s %d\n", "value", 42), 9);
    ASSERT_EQ(kzclose(h), 0);
    EXPECT_TRUE(is_gzip(dir / "d.txt"));
    EXPECT_EQ(text_of(dir / "d.txt", "zr"), "value 42\n");
    // Appending to a gzip file adds a member; reading gives both parts.
    h = kzopen((dir / "d.txt").c_str(), "za");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(kzputc(h, 'x'), 'x');
    ASSERT_EQ(kzclose(h), 0);
    EXPECT_EQ(text_of(dir / "d.txt", "zr"), "value 42\nx");
}

// Mode letters that kzopen does not use itself reach the open: "x" refuses a name that exists
// (never emptying it), "e" is taken, and a letter no open knows refuses the open before anything
// is touched. zlib's level digits are for gzip streams only.
TEST(KzOpen, ModeLettersReachTheOpen)
{
    ktest::TempDir dir("kzmodes");
    struct { const char *name; const char *mode; bool existing; bool opens; const char *after; bool gzip; } cases[] = {
        {"wx.txt", "wx", true, false, "old", false},
        {"wbx.txt", "wbx", true, false, "old", false},
        {"xw.gz", "wx", true, false, "old", false},       // a compressed name: the gzip stream's open
        {"zwx.txt", "zwx", true, false, "old", false},
        {"ax.txt", "ax", true, false, "old", false},
        {"rx.txt", "rx", true, false, "old", false},       // no open makes a read exclusive
        {"wq.txt", "wq", true, false, "old", false},
        {"new.txt", "wx", false, true, "new", false},
        {"new.gz", "wxe", false, true, "new", true},
        {"znew.txt", "zwbx", false, true, "new", true},
        {"we.txt", "we", true, true, "new", false},
        {"rbe.txt", "rbe", true, true, "old", false},
        {"level.txt", "w9", false, true, "new", false},
        {"zlevel.txt", "zw9", false, true, "new", true},
    };
    for (const auto &c : cases) {
        const std::string path = dir / c.name;
        if (c.existing) ktest::write_file(path, "old");
        KZFILE *h = kzopen(path.c_str(), c.mode);
        EXPECT_EQ(h != nullptr, c.opens) << c.name << " " << c.mode;
        if (h) {
            if (c.mode[0] != 'r') {
                EXPECT_EQ(kzwrite(h, "new", 3), 3) << c.name;
            }
            EXPECT_EQ(kzclose(h), 0) << c.name;
        }
        EXPECT_EQ(ktest::exists(path), c.existing || c.opens) << c.name << " " << c.mode;
        if (!ktest::exists(path)) continue;
        EXPECT_EQ(is_gzip(path), c.gzip) << c.name << " " << c.mode;
        EXPECT_EQ(text_of(path, "zrb"), c.after) << c.name << " " << c.mode;
    }
}

TEST(KzStream, GzipLinesLoseTheirCarriageReturns)
{
    // Made by gzip: "first line\r\nsecond\r\n\r\nno carriage return\nlast line without end".
    KZFILE *h = kzopen((data_dir + "/lines.txt.gz").c_str(), "rb");
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(kzcompressed(h), 1);
    std::vector<std::string> lines;
    char buf[64];
    while (kzgets(buf, sizeof buf, h)) lines.push_back(buf);
    EXPECT_EQ(lines, (std::vector<std::string>{"first line\n", "second\n", "\n", "no carriage return\n",
                                               "last line without end"}));
    EXPECT_EQ(kzerror(h), 0);
    // A line longer than the buffer comes in pieces, each terminated within the buffer.
    kzrewind(h);
    char small[6];
    ASSERT_NE(kzgets(small, sizeof small, h), nullptr);
    EXPECT_STREQ(small, "first");
    EXPECT_EQ(kztell(h), 5);
    EXPECT_EQ(kzseek(h, 12), 0);
    EXPECT_EQ(kzgetc(h), 's');
    EXPECT_EQ(kzclose(h), 0);
}

TEST(KzStream, BigEndianItemsAndBinaryTest)
{
    ktest::TempDir dir("kzbe");
    ktest::write_file(dir / "items.bin", std::string("\x00\x00\x01\x02\x03\x04\x05", 7));
    KZFILE *h = kzopen((dir / "items.bin").c_str(), "rb");
    ASSERT_NE(h, nullptr);
    unsigned char got[8] = {};
    EXPECT_EQ(kzbe_read(h, got, 4, 2), 1);   // the second item is cut short
    EXPECT_EQ(0, memcmp(got, "\x02\x01\x00\x00", 4));
    kzrewind(h);
    EXPECT_EQ(kzbe_read(h, got, 1, 3), 3);   // single bytes as they are
    EXPECT_EQ(0, memcmp(got, "\x00\x00\x01", 3));
    EXPECT_EQ(kzbe_read(h, got, 4, 0), 0);
    EXPECT_EQ(kzclose(h), 0);

    const uint32_t values[2] = {0x01020304u, 0xA0B0C0D0u};
    h = kzopen((dir / "be.gz").c_str(), "wb");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(kzbe_write(h, values, 4, 2), 2);
    ASSERT_EQ(kzclose(h), 0);
    EXPECT_EQ(text_of(dir / "be.gz"), std::string("\x01\x02\x03\x04\xA0\xB0\xC0\xD0"));

    write_gz(dir / "text.gz", "tab\tnew\nline\x01");
    ktest::write_file(dir / "high.txt", std::string("abc\xc3\xa9"));
    struct { const char *name; int64_t count; int binary; } cases[] = {
        {"text.gz", 100, 0}, {"high.txt", 100, 1}, {"high.txt", 3, 0}, {"high.txt", 4, 1},
        {"be.gz", 4, 0}, {"be.gz", 5, 1}, {"missing", 10, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(kfile_is_binary((dir / c.name).c_str(), c.count), c.binary) << c.name << " " << c.count;
}

TEST(KzStream, NullHandlesGiveNeutralResults)
{
    char buf[8];
    EXPECT_EQ(kzgets(buf, sizeof buf, nullptr), nullptr);
    EXPECT_EQ(kzgetc(nullptr), -1);
    EXPECT_EQ(kzputc(nullptr, 'a'), -1);
    EXPECT_EQ(kzwrite(nullptr, "a", 1), 0);
    EXPECT_EQ(kzread(nullptr, buf, 1), 0);
    EXPECT_EQ(kzseek(nullptr, 0), -1);
    EXPECT_EQ(kzseek2(nullptr, 0, SEEK_END), -1);
    EXPECT_EQ(kztell(nullptr), -1);
    kzrewind(nullptr);
    EXPECT_EQ(kzbe_read(nullptr, buf, 4, 1), 0);
    EXPECT_EQ(kzbe_write(nullptr, buf, 4, 1), 0);
    EXPECT_EQ(kzclose(nullptr), 0);
}

TEST(KzStream, WrappedStreamAndLongPrintfTexts)
{
    ktest::TempDir dir("kzprintf");
    std::string big(10000, 'q');
    // A plain stream takes the whole text; a gzip stream gets it cut to the buffer, never more.
    FILE *f = kfile_fopen_utf8((dir / "plain.txt").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    KZFILE *w = kzuncompressed(f);
    EXPECT_EQ(kzcompressed(w), 0);
    EXPECT_EQ(kzprintf(w, "%s!", big.c_str()), 10001);
    fclose(f);
    EXPECT_EQ(ktest::read_file(dir / "plain.txt"), big + "!");

    KZFILE *h = kzopen((dir / "cut.gz").c_str(), "wb");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(kzprintf(h, "%s!", big.c_str()), KZBUFSIZE - 1);
    EXPECT_EQ(kzprintf(h, "%s", ""), 0);
    ASSERT_EQ(kzclose(h), 0);
    EXPECT_EQ(text_of(dir / "cut.gz"), big.substr(0, KZBUFSIZE - 1));
}

TEST(KzClose, CutOrDamagedGzipFilesAreErrors)
{
    ktest::TempDir dir("kzcut");
    std::string text;
    for (int i = 0; i < 20000; i++) text += "line " + std::to_string(i) + "\n";
    write_gz(dir / "whole.gz", text);
    std::string whole = ktest::read_file(dir / "whole.gz");
    ASSERT_GT(whole.size(), 100u);
    // Cut inside the data, inside the trailer, and one damaged trailer byte (the length).
    std::string damaged = whole;
    damaged[damaged.size() - 1] ^= 1;
    struct { const char *what; std::string bytes; } cases[] = {
        {"half", whole.substr(0, whole.size() / 2)},
        {"no trailer", whole.substr(0, whole.size() - 8)},
        {"half trailer", whole.substr(0, whole.size() - 3)},
        {"damaged trailer", damaged},
    };
    for (const auto &c : cases) {
        ktest::write_file(dir / "cut.gz", c.bytes);
        KZFILE *h = kzopen((dir / "cut.gz").c_str(), "rb");
        ASSERT_NE(h, nullptr) << c.what;
        std::string got = drain(h);
        EXPECT_NE(kzerror(h), 0) << c.what;
        EXPECT_NE(kzclose(h), 0) << c.what;
    }
    EXPECT_EQ(text_of(dir / "whole.gz"), text);
}

TEST(KzClose, AFailedGzipWriteIsReportedOnClose)
{
    // The full device accepts the open and refuses every byte: zlib holds the data until the
    // close, which must report that it could not be written.
    KZFILE *h = kzopen("/dev/full", "zwb");
    if (!h) GTEST_SKIP() << "no /dev/full";
    EXPECT_EQ(kzprintf(h, "%s", "lost"), 4);
    EXPECT_NE(kzclose(h), 0);
}

TEST(KzDate, ThePartnerGivesTheDate)
{
    ktest::TempDir dir("kzdate");
    write_gz(dir / "a.txt.gz", "x");
    ktest::write_file(dir / "b.tar", "y");
    KTM when = {};
    when.tm_year = 101; when.tm_mon = 2; when.tm_mday = 4; when.tm_hour = 10;
    kfile_set_mod_date((dir / "a.txt.gz").c_str(), &when);
    kfile_set_mod_date((dir / "b.tar").c_str(), &when);
    for (const char *name : {"a.txt", "a.txt.gz", "b.tgz", "b.tar"}) {
        KTM tm = {};
        ASSERT_EQ(kzfile_date((dir / name).c_str(), &tm), 1) << name;
        EXPECT_EQ(tm.tm_year, 101) << name;
        EXPECT_EQ(tm.tm_mday, 4) << name;
        EXPECT_EQ(tm.tm_hour, 10) << name;
    }
    KTM tm = {};
    EXPECT_EQ(kzfile_date((dir / "none.txt").c_str(), &tm), 0);
}

TEST(GzipInterop, WritesFilesForGzip)
{
    // Left in interop/ for the host's gzip (a test of its own runs after this one): a text file
    // written through kzprintf and kzputc, and a large binary one that spans many zlib buffers.
    ktest::remove_all("interop");
    ktest::make_dirs("interop");
    std::string text;
    KZFILE *h = kzopen("interop/text.gz", "wb");
    ASSERT_NE(h, nullptr);
    for (int i = 0; i < 1000; i++) {
        ASSERT_GT(kzprintf(h, "line %d of the text\r\n", i), 0);
        text += "line " + std::to_string(i) + " of the text\r\n";
    }
    ASSERT_EQ(kzputc(h, 'E'), 'E');
    text += 'E';
    ASSERT_EQ(kzclose(h), 0);
    ktest::write_file("interop/text.expected", text);

    std::string bytes;
    uint32_t x = 12345;
    for (int i = 0; i < 600000; i++) {
        x = x * 1103515245u + 12345u;
        bytes += (char)((x >> 16) % (i % 3 ? 256 : 7));
    }
    write_gz("interop/bytes.gz", bytes);
    ktest::write_file("interop/bytes.expected", bytes);
    EXPECT_EQ(text_of("interop/bytes.gz"), bytes);
}
