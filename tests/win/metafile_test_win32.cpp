// Enhanced metafiles: recorded, written, loaded, converted, played into another and printed.
#include "klib/win.h"
#include "ktest.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

namespace {

// Wide collects EMR_EXTTEXTOUTW strings and narrow collects EMR_EXTTEXTOUTA strings, each in
// record order.
struct Texts {
    std::vector<std::wstring> wide;
    std::vector<std::string> narrow;
};

int CALLBACK collect_text(HDC, HANDLETABLE *, const ENHMETARECORD *rec, int, LPARAM data)
{
    Texts *t = (Texts *)data;
    if (rec->iType == EMR_EXTTEXTOUTW) {
        const EMREXTTEXTOUTW *r = (const EMREXTTEXTOUTW *)rec;
        // The string lies offString bytes after the start of the record and holds nChars
        // characters; it is not zero-terminated, so the length is passed.
        t->wide.emplace_back((const wchar_t *)((const char *)rec + r->emrtext.offString), r->emrtext.nChars);
    } else if (rec->iType == EMR_EXTTEXTOUTA) {
        const EMREXTTEXTOUTA *r = (const EMREXTTEXTOUTA *)rec;
        t->narrow.emplace_back((const char *)rec + r->emrtext.offString, r->emrtext.nChars);
    }
    // Returning nonzero keeps EnumEnhMetaFile going through every record.
    return 1;
}

ENHMETAHEADER header_of(void *emf)
{
    // Zero-initialised, so a failed GetEnhMetaFileHeader yields a header of zeros and the callers'
    // comparisons fail.
    ENHMETAHEADER h = {};
    GetEnhMetaFileHeader((HENHMETAFILE)emf, sizeof h, &h);
    return h;
}

// A picture of width by height inches, filled black edge to edge.
void *filled(double width, double height)
{
    HDC dc = (HDC)win_emf_create(width, height);
    if (!dc) return nullptr;
    int px = GetDeviceCaps(dc, HORZRES), mm = GetDeviceCaps(dc, HORZSIZE);
    int py = GetDeviceCaps(dc, VERTRES), mmy = GetDeviceCaps(dc, VERTSIZE);
    // Inches become pixels through millimetres: with HORZRES 1000 and HORZSIZE 254, one inch is
    // 25.4 mm times 1000/254 pixels per mm, which is 100 pixels.
    RECT r = {0, 0, (LONG)(width * 25.4 * px / mm), (LONG)(height * 25.4 * py / mmy)};
    FillRect(dc, &r, (HBRUSH)GetStockObject(BLACK_BRUSH));
    return win_emf_close_created_metafile(dc);
}

} // namespace

TEST(Metafile, RecordedTextIsWrittenLoadedAndReadBack)
{
    HDC dc = (HDC)win_emf_create(2, 1);
    ASSERT_NE(dc, nullptr);
    EXPECT_TRUE(win_textout_utf8(dc, 10, 10, "plain"));
    EXPECT_TRUE(win_textout_utf8(dc, 10, 40, "h\xc3\xa9llo \xe6\x97\xa5 \xf0\x9f\x98\x80"));
    void *emf = win_emf_close_created_metafile(dc);
    ASSERT_NE(emf, nullptr);

    ktest::TempDir t;
    const std::string path = t / "pict\xc3\xbcre.emf";
    ASSERT_EQ(win_emf_write_to_file(emf, path.c_str()), 0);
    std::string bytes = ktest::read_file(path);
    EXPECT_EQ(bytes.size(), GetEnhMetaFileBits((HENHMETAFILE)emf, 0, nullptr));

    // The same bytes through a stream.
    FILE *f = tmpfile();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(win_emf_write(emf, f), 0);
    // After the write the stream position equals the byte count, and rewind is needed before
    // reading the bytes back.
    std::string streamed((size_t)ftell(f), '\0');
    rewind(f);
    EXPECT_EQ(fread(&streamed[0], 1, streamed.size(), f), streamed.size());
    fclose(f);
    EXPECT_TRUE(streamed == bytes);

    void *loaded = win_emf_from_file(path.c_str());
    ASSERT_NE(loaded, nullptr);
    ENHMETAHEADER h = header_of(loaded);
    EXPECT_EQ(h.iType, (DWORD)EMR_HEADER);
    EXPECT_EQ(h.dSignature, (DWORD)ENHMETA_SIGNATURE);
    EXPECT_EQ(h.nBytes, bytes.size());
    EXPECT_EQ(h.rclFrame.left, 0);
    EXPECT_EQ(h.rclFrame.top, 0);
    // rclFrame is in hundredths of a millimetre: 2 inches is 50.8 mm, so 5080, and 1 inch is 2540.
    EXPECT_EQ(h.rclFrame.right, 5080);
    EXPECT_EQ(h.rclFrame.bottom, 2540);

    Texts texts;
    // With no device context the records are enumerated without being played.
    EnumEnhMetaFile(nullptr, (HENHMETAFILE)loaded, collect_text, &texts, nullptr);
    std::vector<std::wstring> all = texts.wide;
    // Narrow strings are widened byte by byte, so they compare correctly only for ASCII text,
    // which leaves the non-ASCII check at 470 to the wide records.
    for (const std::string &s : texts.narrow) all.emplace_back(s.begin(), s.end());
    ASSERT_EQ(all.size(), 2u);
    EXPECT_TRUE(all[0] == L"plain");
    EXPECT_TRUE(all[1] == L"h\x00e9llo \x65e5 \xd83d\xde00") << "non-ASCII text drawn wrongly";

    EXPECT_TRUE(win_emf_close(loaded, 0));
    EXPECT_TRUE(win_emf_close(emf, 0));
}

TEST(Metafile, WriteFailuresAreReported)
{
    void *emf = filled(1, 1);
    ASSERT_NE(emf, nullptr);
    ktest::TempDir t;
    // A missing folder gives -1, and none of the path is created.
    EXPECT_EQ(win_emf_write_to_file(emf, (t / "no/such/folder.emf").c_str()), -1);
    EXPECT_FALSE(ktest::exists(t / "no"));
    win_emf_close(emf, 0);
    // A handle that is no metafile (any more) has no bytes: nothing is created.
    EXPECT_EQ(win_emf_write_to_file(emf, (t / "gone.emf").c_str()), -2);
    EXPECT_FALSE(ktest::exists(t / "gone.emf"));
    EXPECT_EQ(win_emf_from_file((t / "missing.emf").c_str()), nullptr);
}

TEST(Metafile, MeasuredTextMatchesThePlatform)
{
    // A memory DC compatible with the screen carries its default font; the UTF-8 measure must
    // equal the UTF-16 call on the same text.
    HDC dc = CreateCompatibleDC(nullptr);
    ASSERT_NE(dc, nullptr);
    int32_t w = -1, h = -1;
    SIZE s;
    ASSERT_TRUE(win_gettextextentpoint_utf8(dc, "Wide text", &w, &h));
    ASSERT_TRUE(GetTextExtentPoint32W(dc, L"Wide text", 9, &s));
    EXPECT_EQ(w, s.cx);
    EXPECT_EQ(h, s.cy);
    ASSERT_TRUE(win_gettextextentpoint_utf8(dc, "\xc3\xa9\xc3\xa9\xc3\xa9 \xe6\x97\xa5", &w, &h));
    // Eight UTF-8 bytes decode to five UTF-16 units, so 5 is the count passed to the platform
    // call.
    ASSERT_TRUE(GetTextExtentPoint32W(dc, L"\x00e9\x00e9\x00e9 \x65e5", 5, &s));
    EXPECT_EQ(w, s.cx);
    EXPECT_EQ(h, s.cy);
    DeleteDC(dc);
}

TEST(Metafile, EmbeddedPictureIsCentredUnscaledThenScaled)
{
    void *inner = filled(1, 0.5);
    ASSERT_NE(inner, nullptr);
    HDC page = (HDC)win_emf_create(8.5, 11), ref = (HDC)win_emf_create(8.5, 11);
    ASSERT_NE(page, nullptr);
    ASSERT_NE(ref, nullptr);
    double page_w = GetDeviceCaps(page, HORZSIZE) / 25.4, page_h = GetDeviceCaps(page, VERTSIZE) / 25.4;
    double dpi_x = GetDeviceCaps(page, HORZRES) / page_w, dpi_y = GetDeviceCaps(page, VERTRES) / page_h;
    // The expectation below treats -1000, -1000 as a request to centre; a scale of 2 makes the 1
    // by 0.5 inch picture 2 by 1 inches.
    ASSERT_EQ(win_emf_into_emf(page, inner, -1000, -1000, 2), 0);
    EXPECT_EQ(win_emf_into_emf(nullptr, inner, 0, 0, 1), -1);

    // The corner where an unscaled picture would be centred, the picture twice as large: the
    // same picture played there by hand must cover the same pixels.
    RECT r;
    // For an 8.5 by 11 inch page the corner is (8.5 - 1) / 2 = 3.75 inches across and (11 - 0.5) /
    // 2 = 5.25 inches down, converted with the page's own dots per inch.
    r.left = (LONG)((page_w - 1) / 2 * dpi_x);
    r.top = (LONG)((page_h - 0.5) / 2 * dpi_y);
    r.right = (LONG)(r.left + 2 * dpi_x);
    r.bottom = (LONG)(r.top + 1 * dpi_y);
    PlayEnhMetaFile(ref, (HENHMETAFILE)inner, &r);
    void *outer = win_emf_close_created_metafile(page), *expected = win_emf_close_created_metafile(ref);
    ASSERT_NE(outer, nullptr);
    // rclBounds holds the device-unit bounds of what was drawn, so equal bounds mean both pages
    // covered the same pixels.
    RECTL b = header_of(outer).rclBounds, e = header_of(expected).rclBounds;
    EXPECT_EQ(b.left, e.left);
    EXPECT_EQ(b.top, e.top);
    EXPECT_EQ(b.right, e.right);
    EXPECT_EQ(b.bottom, e.bottom);
    // An unscaled picture would be about one inch wide, so more than 1.9 inches shows the scale
    // was applied.
    EXPECT_GT(b.right - b.left, 1.9 * dpi_x) << "not scaled";
    win_emf_close(outer, 0);
    win_emf_close(expected, 0);
    win_emf_close(inner, 0);
}

TEST(Metafile, OlderMetafileIsConverted)
{
    ktest::TempDir t;
    const std::string path = t / "old.wmf";
    HDC dc = CreateMetaFileA(path.c_str());
    ASSERT_NE(dc, nullptr);
    Rectangle(dc, 0, 0, 100, 50);
    // DeleteMetaFile frees only the handle; the .wmf file stays on disk for the conversions below.
    DeleteMetaFile(CloseMetaFile(dc));

    // With the default reference printer (absent here), with none, and with another name.
    for (const char *printer : {"VistrelNT", "", "No Such Printer"}) {
        SCOPED_TRACE(printer);
        // The reference printer is a setting shared by later calls, so it is restored to the first
        // name at 558.
        win_emf_set_reference_printer(printer);
        void *emf = win_emf_from_metafile(path.c_str());
        ASSERT_NE(emf, nullptr);
        EXPECT_EQ(header_of(emf).dSignature, (DWORD)ENHMETA_SIGNATURE);
        win_emf_close(emf, 0);
    }
    win_emf_set_reference_printer("VistrelNT");
    EXPECT_EQ(win_emf_from_metafile((t / "missing.wmf").c_str()), nullptr);
    ktest::write_file(t / "empty.wmf", "");
    // A file with no bytes is refused in the same way as a missing one.
    EXPECT_EQ(win_emf_from_metafile((t / "empty.wmf").c_str()), nullptr);
}

TEST(Metafile, ClipboardPictureAndPrintingWithoutPrinter)
{
    void *emf = filled(1, 1);
    ASSERT_NE(emf, nullptr);
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    // The clipboard receives a copy and owns it, so emf stays valid for the printing check below.
    ASSERT_NE(SetClipboardData(CF_ENHMETAFILE, CopyEnhMetaFileA((HENHMETAFILE)emf, nullptr)), nullptr);
    CloseClipboard();

    void *clip = win_emf_clipboard();
    ASSERT_NE(clip, nullptr);
    // A frame right edge of 2540 hundredths of a millimetre is the one inch the picture was filled
    // with.
    EXPECT_EQ(header_of(clip).rclFrame.right, 2540);
    EXPECT_TRUE(win_emf_close(clip, 1));
    // Closed again: another opener succeeds, and the clipboard still owns its picture.
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_NE(GetClipboardData(CF_ENHMETAFILE), nullptr);
    CloseClipboard();

    int32_t l = -1, t = -1, r = -1, b = -1;
    // An unknown printer gives -1, and the margin outputs keep their earlier values.
    EXPECT_EQ(win_emf_write_prn(emf, "No Such Printer", nullptr, &l, &t, &r, &b), -1);
    EXPECT_EQ(l, -1);
    win_emf_close(emf, 0);
}
