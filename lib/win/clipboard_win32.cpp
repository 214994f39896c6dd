/* Text, files and HTML links to the clipboard and back.
 *
 * Text goes up twice: as the 8-bit text format (the bytes as given) and as Unicode text, which is
 * what other programs read for anything outside ASCII. Blocks come from the memory module (fixed
 * global memory); a block the clipboard accepts belongs to it from then on. */
#include "klib/ansi.h"
#include "klib/kfile.h"
#include "klib/mem.h"
#include "klib/string.h"
#include "klib/win.h"
#include "platform/kplat.h"
#include "win/clipboard_internal.h"

#include <windows.h>

#include <limits.h>
#include <stdio.h>
#include <string.h>

namespace {

/* Text read back from the Unicode form, converted to UTF-8; released when the clipboard is
 * closed or read again. */
HGLOBAL readback = nullptr;

void drop_readback()
{
    klm_mem_free(&readback, "win_clipboard_to_buf");
}

/* A Unicode copy of `len` bytes of UTF-8 text (no terminator needed within them) in a fresh
 * block; null when memory is short. */
HGLOBAL unicode_block(const char *text, size_t len, const char *label)
{
    /* A UTF-16 form never has more units than the UTF-8 form has bytes. */
    int capacity = (int)len + 1;
    int units = utf8_to_utf16(nullptr, text, capacity);
    wchar16 *w = nullptr;
    if (!klm_mem_alloc(&w, (uint64_t)units * sizeof(wchar16), label)) return nullptr;
    utf8_to_utf16(w, text, capacity);
    return w;
}

/* Empties the clipboard and hands over the text block and its Unicode copy. 0, -1 no memory for
 * the copy, -2 the clipboard cannot be opened, -3 the text was not accepted. The text block
 * belongs to the clipboard after 0 and is freed otherwise. */
int text_to_clipboard(char **block, size_t len, const char *label)
{
    HGLOBAL wide = unicode_block(*block, len, label);
    if (!wide) {
        klm_mem_free(block, label);
        return -1;
    }
    if (!OpenClipboard(GetDesktopWindow())) {
        klm_mem_free(block, label);
        klm_mem_free(&wide, label);
        return -2;
    }
    EmptyClipboard();
    if (!SetClipboardData(CF_TEXT, *block)) {
        klm_mem_free(block, label);
        klm_mem_free(&wide, label);
        CloseClipboard();
        return -3;
    }
    *block = nullptr;
    /* The text is already there; a refused Unicode copy only costs other programs the accents. */
    if (!SetClipboardData(CF_UNICODETEXT, wide)) klm_mem_free(&wide, label);
    CloseClipboard();
    return 0;
}

/* Bytes needed for s with the characters of `special` escaped as HTML entities. */
size_t escaped_len(const char *s, const char *special)
{
    size_t n = 0;
    for (; *s; s++) {
        if (!strchr(special, *s)) n++;
        else if (*s == '&') n += 5;   /* &amp; */
        else if (*s == '"') n += 6;   /* &quot; */
        else n += 4;                  /* &lt; &gt; */
    }
    return n;
}

char *escape_into(char *d, const char *s, const char *special)
{
    for (; *s; s++) {
        const char *e = nullptr;
        if (strchr(special, *s)) {
            switch (*s) {
            case '&': e = "&amp;"; break;
            case '"': e = "&quot;"; break;
            case '<': e = "&lt;"; break;
            default: e = "&gt;"; break;
            }
        }
        if (e) {
            size_t n = strlen(e);
            memcpy(d, e, n);
            d += n;
        } else {
            *d++ = *s;
        }
    }
    return d;
}

int html_safe(int c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           strchr(",-./=\\_", c) != nullptr;
}

/* The remote name of the share mapped to the path's drive letter into share (KFILE_PATHMAX
 * bytes); 0 when there is one. */
int drive_share(const char *path, char *share)
{
    share[0] = '\0';
    if (!((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) || path[1] != ':')
        return -1;
    wchar_t drive[3] = {(wchar_t)path[0], L':', 0}, remote[KFILE_PATHMAX];
    DWORD size = KFILE_PATHMAX;
    if (WNetGetConnectionW(drive, remote, &size) != NO_ERROR) return -4;
    remote[KFILE_PATHMAX - 1] = 0;
    utf16_to_utf8(share, (const wchar16 *)remote, KFILE_PATHMAX);
    return 0;
}

} // namespace

int win_buf_to_clipboard(const char *text, FILE *messages)
{
    static const char label[] = "win_buf_to_clipboard";
    size_t len = strlen(text);
    char *block = nullptr;
    if (len >= INT_MAX || !klm_mem_alloc(&block, (uint64_t)len + 1, label)) {
        nprintf(messages, "Cannot allocate memory to put text to clipboard.\n");
        return -1;
    }
    memcpy(block, text, len);
    int r = text_to_clipboard(&block, len, label);
    if (r == -1) nprintf(messages, "Cannot allocate memory to put text to clipboard.\n");
    else if (r == -2) nprintf(messages, "Error opening clipboard for text put.\n");
    else if (r == -3) nprintf(messages, "Error putting text data to clipboard.\n");
    return r;
}

int win_text_file_to_clipboard_ex(const char *path, FILE *messages, int plain)
{
    static const char label[] = "win_text_file_to_clipboard";
    FILE *f = kplat_fopen(path, "rb");
    if (!f) {
        nprintf(messages, "Cannot open file %s to put to clipboard.\n", path);
        return -1;
    }
    int64_t size = -1;
    if (_fseeki64(f, 0, SEEK_END) == 0) size = _ftelli64(f);
    /* The Unicode copy and the platform's sizes count in 32 bits: 2 GiB is the limit. */
    if (size < 0 || size >= INT_MAX || _fseeki64(f, 0, SEEK_SET) != 0) {
        fclose(f);
        nprintf(messages, "File %s is too large to put to clipboard.\n", path);
        return -2;
    }
    char *block = nullptr;
    if (!klm_mem_alloc(&block, (uint64_t)size + 1, label)) {
        fclose(f);
        nprintf(messages, "Cannot allocate memory to put file %s to clipboard.\n", path);
        return -2;
    }
    size_t got = fread(block, 1, (size_t)size, f);
    fclose(f);
    if (got != (size_t)size) {
        klm_mem_free(&block, label);
        nprintf(messages, "Error reading file %s to memory.\n", path);
        return -3;
    }
    size_t len = got;
    if (plain) {
        char *d = block;
        for (size_t i = 0; i < got; i++) {
            if (block[i] == '\r') continue;
            *d++ = block[i] == '\t' ? ' ' : block[i];
        }
        *d = '\0';
        len = (size_t)(d - block);
    }
    int r = text_to_clipboard(&block, len, label);
    if (r == -1) nprintf(messages, "Cannot allocate memory to put file %s to clipboard.\n", path);
    else if (r == -2) nprintf(messages, "Error opening clipboard for file %s.\n", path);
    else if (r == -3) nprintf(messages, "Error putting file %s data to clipboard.\n", path);
    return r == 0 ? 0 : r == -1 ? -2 : r - 2;
}

int win_text_file_to_clipboard(const char *path, FILE *messages)
{
    return win_text_file_to_clipboard_ex(path, messages, 0);
}

int win_html_link_to_clipboard(const char *url, const char *text)
{
    static const char label[] = "win_html_link_to_clipboard";
    static const char head[] = "<html><body>\n<!--StartFragment-->\n";
    static const char tail[] = "<!--EndFragment-->\n</body></html>\n";
    static const char header[] = "Version:1.0\r\nStartHTML:%010d\r\nEndHTML:%010d\r\n"
                                 "StartFragment:%010d\r\nEndFragment:%010d\r\n\r\n";
    const int H = 107;   /* the header with its four ten-digit numbers */
    size_t ulen = escaped_len(url, "&\"<"), tlen = escaped_len(text, "&<>");
    size_t part = strlen(head) + strlen("<a href=\"\">") + ulen + tlen + strlen("</a>\n") + strlen(tail);
    /* The offsets are ten-digit signed numbers. */
    if (ulen > INT_MAX / 4 || tlen > INT_MAX / 4) return -1;

    char *block = nullptr;
    klm_mem_alloc_warn(&block, (uint64_t)H + part + 1, label, 10);
    char *html = block + H, *d = html;
    d += sprintf(d, "%s<a href=\"", head);
    int start_fragment = H + (int)(strlen(head) - 1);   /* the line end after the start comment */
    d = escape_into(d, url, "&\"<");
    d += sprintf(d, "\">");
    d = escape_into(d, text, "&<>");
    d += sprintf(d, "</a>\n");
    int end_fragment = H + (int)(d - html);
    d += sprintf(d, "%s", tail);
    int end_html = H + (int)(d - html);
    char numbers[H + 1];
    snprintf(numbers, sizeof numbers, header, H, end_html, start_fragment, end_fragment);
    memcpy(block, numbers, H);

    if (!OpenClipboard(nullptr)) {
        klm_mem_free(&block, label);
        return -1;
    }
    UINT format = RegisterClipboardFormatA("HTML Format");
    EmptyClipboard();
    bool accepted = format && SetClipboardData(format, block);
    if (!accepted) klm_mem_free(&block, label);
    CloseClipboard();
    return accepted ? 0 : -2;
}

int win__filename_to_html_share(char *result, const char *path, const char *share)
{
    result[0] = '\0';
    char abs[KFILE_PATHMAX];
    size_t n = strlen(path);
    if (n >= KFILE_PATHMAX) return 0;
    memcpy(abs, path, n + 1);
    kfile_make_absolute(abs);
    if (!abs[0]) return 0;

    char *d = result;
    const char *s = abs;
    if (share && share[0] && abs[0] && abs[1] == ':') {
        if (strlen(share) >= KFILE_PATHMAX) return 0;
        d += sprintf(d, "file:///%s", share);
        s += 2;
    }
    /* Each byte takes at most three, so 511 bytes of path after a 511-byte share always fit. */
    for (; *s; s++) {
        unsigned char c = (unsigned char)*s;
        if (html_safe(c)) *d++ = (char)c;
        else d += sprintf(d, "%%%02X", c);
    }
    *d = '\0';
    return (int)(d - result);
}

int win_filename_to_html(char *result, const char *path)
{
    char abs[KFILE_PATHMAX], share[KFILE_PATHMAX];
    size_t n = strlen(path);
    if (n >= KFILE_PATHMAX) {
        result[0] = '\0';
        return 0;
    }
    memcpy(abs, path, n + 1);
    kfile_make_absolute(abs);
    drive_share(abs, share);
    return win__filename_to_html_share(result, abs, share);
}

void *win_clipboard_to_buf(FILE *messages)
{
    drop_readback();
    if (!OpenClipboard(GetDesktopWindow())) {
        nprintf(messages, "Error opening clipboard.\n");
        return nullptr;
    }
    HGLOBAL wide = GetClipboardData(CF_UNICODETEXT);
    const wchar16 *w = wide ? (const wchar16 *)GlobalLock(wide) : nullptr;
    if (!w) return GetClipboardData(CF_TEXT);

    /* Another program's block need not end with a terminator inside it: copy it bounded. */
    size_t units = GlobalSize(wide) / sizeof(wchar16);
    wchar16 *copy = nullptr;
    char *text = nullptr;
    if (units < INT_MAX / 3 && klm_mem_alloc(&copy, (uint64_t)(units + 1) * sizeof(wchar16), "win_clipboard_to_buf")) {
        memcpy(copy, w, units * sizeof(wchar16));
        int capacity = (int)units * 3 + 1;
        if (klm_mem_alloc(&text, (uint64_t)capacity, "win_clipboard_to_buf"))
            utf16_to_utf8(text, copy, capacity);
        klm_mem_free(&copy, "win_clipboard_to_buf");
    }
    GlobalUnlock(wide);
    if (!text) return GetClipboardData(CF_TEXT);
    readback = text;
    return readback;
}

int win_clipboard_close(void)
{
    int r = CloseClipboard() != 0;
    drop_readback();
    return r;
}

int win_clipboard_has_text(void)
{
    return IsClipboardFormatAvailable(CF_TEXT) ? 1 : 0;
}

int win_clipboard_has_bitmap(void)
{
    return IsClipboardFormatAvailable(CF_BITMAP) ? 1 : 0;
}
