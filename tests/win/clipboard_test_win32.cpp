// Text, files and HTML links through the clipboard and back.
#include "klib/mem.h"
#include "klib/win.h"
#include "ktest.h"
#include "mem/mem_internal.h"
#include "win/clipboard_internal.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

namespace {

// What the clipboard holds in a format, as bytes up to the terminator (a wide format as UTF-16
// units), read directly from the platform.
std::string raw_text(UINT format)
{
    // Failures come back as marker strings, so a comparison fails with a readable value instead of
    // crashing. This reads through a char pointer, so it stops at the first zero byte. That holds
    // for CF_TEXT and for the registered HTML format alike.
    std::string s;
    if (!OpenClipboard(nullptr)) return "(cannot open)";
    HANDLE h = GetClipboardData(format);
    // The pointer is valid only while the handle is locked, so the text is copied before
    // GlobalUnlock and before the clipboard is closed.
    if (const char *p = h ? (const char *)GlobalLock(h) : nullptr) {
        s = p;
        GlobalUnlock(h);
    } else {
        s = "(none)";
    }
    CloseClipboard();
    return s;
}

std::wstring raw_unicode()
{
    std::wstring s;
    if (!OpenClipboard(nullptr)) return L"(cannot open)";
    HANDLE h = GetClipboardData(CF_UNICODETEXT);
    if (const wchar_t *p = h ? (const wchar_t *)GlobalLock(h) : nullptr) {
        s = p;
        GlobalUnlock(h);
    } else {
        s = L"(none)";
    }
    CloseClipboard();
    return s;
}

std::wstring wide(const std::string &utf8)
{
    // With a null output buffer, the call returns the number of UTF-16 units needed. The input
    // length is passed explicitly, so no terminator is counted and the wstring gets exactly that
    // length. For the empty case n is 0 and w stays empty.
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), (int)utf8.size(), nullptr, 0);
    std::wstring w((size_t)n, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), (int)utf8.size(), &w[0], n);
    return w;
}

// The text as the library reads it back (the Unicode form preferred).
std::string read_back()
{
    // The handle is used only before win_clipboard_close, which is called even when nothing came
    // back. The "(none)" marker is then returned.
    void *h = win_clipboard_to_buf(nullptr);
    std::string s = "(none)";
    if (const char *p = h ? (const char *)GlobalLock(h) : nullptr) {
        s = p;
        GlobalUnlock(h);
    }
    win_clipboard_close();
    return s;
}

// Everything written to a message stream.
struct Messages {
    // tmpfile gives an anonymous read/write stream. text() rewinds it, so it returns everything
    // written since the object was made.
    FILE *f = tmpfile();
    ~Messages() { if (f) fclose(f); }
    std::string text()
    {
        std::string s;
        rewind(f);
        for (int c; (c = fgetc(f)) != EOF;) s += (char)c;
        return s;
    }
};

} // namespace

TEST(Clipboard, TextGoesUpAsTextAndUnicodeAndComesBackIntact)
{
    // 100000 bytes end in a two-byte character, so the large case also checks that a multi-byte
    // sequence at the very end survives.
    const std::string big = std::string(100000, 'x') + "\xc3\xa9nd";
    const std::string cases[] = {
        "plain ASCII text\r\nline two",
        "caf\xc3\xa9 \xe2\x82\xac \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80",   // é € 日本 and an emoji
        "",
        big,
    };
    for (const std::string &text : cases) {
        SCOPED_TRACE(text.substr(0, 40));
        ASSERT_EQ(win_buf_to_clipboard(text.c_str(), nullptr), 0);
        EXPECT_EQ(win_clipboard_has_text(), 1);
        EXPECT_EQ(win_clipboard_has_bitmap(), 0);
        // The 8-bit form must hold exactly the UTF-8 bytes that were given. The Unicode form must
        // be their UTF-16 conversion.
        EXPECT_EQ(raw_text(CF_TEXT), text);
        EXPECT_TRUE(raw_unicode() == wide(text)) << "the Unicode form differs";
        EXPECT_EQ(read_back(), text);
    }
}

TEST(Clipboard, ReadingBackPrefersTheUnicodeForm)
{
    // Another program's text: only the Unicode form, which the 8-bit form cannot carry.
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    const wchar_t text[] = L"\x65e5\x672c \x00e9";
    // sizeof text counts the wide terminator, so the block copied to the clipboard is terminated.
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, sizeof text);
    memcpy(GlobalLock(h), text, sizeof text);
    GlobalUnlock(h);
    // After SetClipboardData succeeds, the system owns h, so the test does not free it.
    SetClipboardData(CF_UNICODETEXT, h);
    CloseClipboard();
    // No CF_TEXT is set here, so this result shows read_back converting the Unicode form to UTF-8.
    EXPECT_EQ(read_back(), "\xe6\x97\xa5\xe6\x9c\xac \xc3\xa9");
}

TEST(Clipboard, FilesGoUpWholeOrPlain)
{
    ktest::TempDir t;
    const std::string name = t / "caf\xc3\xa9.txt";
    const std::string body = "one\r\ntwo\tthree \xc3\xa9\r\n";
    // plain selects the plain conversion. The cases show it drops every \r and turns a tab into a
    // space, so "\r\r\t" yields " ". With plain 0 the bytes come back unchanged.
    struct Case {
        std::string content;
        int plain;
        std::string expected;
    } cases[] = {
        {body, 0, body},
        {body, 1, "one\ntwo three \xc3\xa9\n"},
        {"", 0, ""},
        {"\r\r\t", 1, " "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expected);
        ktest::write_file(name, c.content);
        ASSERT_EQ(win_text_file_to_clipboard_ex(name.c_str(), nullptr, c.plain), 0);
        EXPECT_EQ(read_back(), c.expected);
    }
    ktest::write_file(name, "whole");
    // The non-_ex call puts the file on the clipboard as is.
    ASSERT_EQ(win_text_file_to_clipboard(name.c_str(), nullptr), 0);
    EXPECT_EQ(read_back(), "whole");
}

TEST(Clipboard, FailuresAreReportedByCodeAndMessage)
{
    ktest::TempDir t;
    const std::string missing = t / "missing.txt";
    {
        Messages m;
        EXPECT_EQ(win_text_file_to_clipboard(missing.c_str(), m.f), -1);
        EXPECT_EQ(m.text(), "Cannot open file " + missing + " to put to clipboard.\n");
    }
    {
        Messages m;
        // Allocation failure is switched off again before the expectations run, so a failing check
        // cannot leave later allocations failing.
        mem__test_fail(KLM_FAIL_ALLOC);
        int r = win_buf_to_clipboard("text", m.f);
        mem__test_fail(0);
        EXPECT_EQ(r, -1);
        EXPECT_EQ(m.text(), "Cannot allocate memory to put text to clipboard.\n");
    }
    {
        // 2 GiB, sparse: refused by its size before anything is read or allocated.
        const std::string huge = t / "huge.txt";
        HANDLE h = CreateFileA(huge.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        LARGE_INTEGER size;
        // 2147483648 is one more than the largest signed 32-bit value. Moving the pointer there
        // and calling SetEndOfFile sets the size without writing data.
        size.QuadPart = 2147483648LL;
        bool made = SetFilePointerEx(h, size, nullptr, FILE_BEGIN) && SetEndOfFile(h);
        CloseHandle(h);
        ASSERT_TRUE(made);
        Messages m;
        EXPECT_EQ(win_text_file_to_clipboard(huge.c_str(), m.f), -2);
        EXPECT_EQ(m.text(), "File " + huge + " is too large to put to clipboard.\n");
    }
}

namespace {

// The "HTML Format" block on the clipboard, checked against its own header: returns the
// fragment between the two offsets, or a description of what is wrong.
std::string html_fragment()
{
    std::string block = raw_text(RegisterClipboardFormatA("HTML Format"));
    // The header is a fixed 107 bytes: 57 bytes of labels, four "\r\n" separators, a final blank
    // line, and four 10-digit offsets.
    if (block.size() < 107) return "(short block: " + block + ")";
    int start_html, end_html, start_fragment, end_fragment;
    // sscanf treats \r\n in the format as any whitespace, so the exact layout is checked
    // separately below.
    if (sscanf(block.c_str(),
               "Version:1.0\r\nStartHTML:%d\r\nEndHTML:%d\r\nStartFragment:%d\r\nEndFragment:%d\r\n\r\n",
               &start_html, &end_html, &start_fragment, &end_fragment) != 4)
        return "(header not read: " + block.substr(0, 107) + ")";
    if (block.compare(0, 23, "Version:1.0\r\nStartHTML:") != 0 || block.compare(103, 4, "\r\n\r\n") != 0 ||
        start_html != 107)
        return "(header layout)";
    if (block.compare((size_t)start_html, 6, "<html>") != 0) return "(StartHTML)";
    // EndHTML must equal the block length as read up to its terminator.
    if ((size_t)end_html != block.size()) return "(EndHTML)";
    const std::string start_comment = "<!--StartFragment-->";
    // StartFragment points just past the start comment, so the 20 bytes before it must be that
    // comment. EndFragment points at the end comment itself.
    if (block.compare((size_t)start_fragment - start_comment.size(), start_comment.size(), start_comment) != 0)
        return "(StartFragment)";
    if (block.compare((size_t)end_fragment, 18, "<!--EndFragment-->") != 0) return "(EndFragment)";
    return block.substr((size_t)start_fragment, (size_t)(end_fragment - start_fragment));
}

} // namespace

TEST(Clipboard, HtmlLinkBlockIsEscapedAndItsOffsetsHold)
{
    struct Case {
        // The expected fragments show the rules. In the href, &, " and < are escaped but > is not.
        // In the text, &, < and > are escaped but " is not.
        const char *url, *text, *fragment;
    } cases[] = {
        {"", "", "\n<a href=\"\"></a>\n"},
        {"http://x/?a=1&b=\"2\"<3>", "Tom & <Jerry> \"quoted\"",
         "\n<a href=\"http://x/?a=1&amp;b=&quot;2&quot;&lt;3>\">Tom &amp; &lt;Jerry&gt; \"quoted\"</a>\n"},
        {"file:///C%3A\\caf%C3%A9.txt", "caf\xc3\xa9 \xe6\x97\xa5",
         "\n<a href=\"file:///C%3A\\caf%C3%A9.txt\">caf\xc3\xa9 \xe6\x97\xa5</a>\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_EQ(win_html_link_to_clipboard(c.url, c.text), 0);
        EXPECT_EQ(html_fragment(), c.fragment);
    }
    // Every character escaped: the block is sized after escaping.
    const std::string amps(3000, '&');
    // Each & grows from 1 byte to 5, so each field becomes 15000 bytes.
    ASSERT_EQ(win_html_link_to_clipboard(amps.c_str(), amps.c_str()), 0);
    std::string escaped;
    for (int i = 0; i < 3000; i++) escaped += "&amp;";
    EXPECT_EQ(html_fragment(), "\n<a href=\"" + escaped + "\">" + escaped + "</a>\n");
}

TEST(Clipboard, FileNamesBecomeEscapedLinkTargets)
{
    char result[WIN_HTMLNAME_MAX];
    struct Case {
        const char *path, *share, *expected;
    } cases[] = {
        {"C:\\dir\\file name.txt", nullptr, "C%3A\\dir\\file%20name.txt"},
        {"C:/a,b-c.d/e=f_g", "", "C%3A\\a,b-c.d\\e=f_g"},
        {"X:\\a\\caf\xe9.txt", "\\\\server\\docs", "file:///\\\\server\\docs\\a\\caf%E9.txt"},
        {"X:\\#%&+~", "\\\\s\\d", "file:///\\\\s\\d\\%23%25%26%2B%7E"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        // n is the length written without the terminator, checked against strlen.
        int n = win__filename_to_html_share(result, c.path, c.share);
        EXPECT_STREQ(result, c.expected);
        EXPECT_EQ(n, (int)strlen(c.expected));
    }

    // A relative name is made absolute first (no share behind the drive here).
    int n = win_filename_to_html(result, "sub dir/f.txt");
    std::string r(result, (size_t)n);
    // The drive letter of the absolute path comes first, so "%3A" starts at index 1. The 16-byte
    // tail is the escaped relative part.
    EXPECT_EQ(r.substr(1, 3), "%3A");
    EXPECT_EQ(r.substr(r.size() - 16), "\\sub%20dir\\f.txt");

    // Every byte escaped after the longest share still fits the result.
    std::string longest = "X:\\" + std::string(508, '\xff');
    std::string share = "\\\\" + std::string(509, 's');
    n = win__filename_to_html_share(result, longest.c_str(), share.c_str());
    EXPECT_EQ(n, 8 + 511 + 1 + 508 * 3);
    EXPECT_EQ((int)strlen(result), n);

    // A path that does not fit a path buffer is refused, not cut.
    std::string too_long = "C:\\" + std::string(520, 'a');
    // The 523-byte path yields 0 and an empty result rather than a truncated name.
    EXPECT_EQ(win_filename_to_html(result, too_long.c_str()), 0);
    EXPECT_STREQ(result, "");
}
