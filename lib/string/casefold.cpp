/* Names compared the way Windows file systems compare them: each UTF-16 unit upper-cased by
 * itself with the simple uppercase mapping (upcase_table.h), so both builds pair and order names
 * alike. Consequences worth knowing: 'ß' and 'ẞ' stay apart (neither upper-cases to the other);
 * final 'ς', 'σ' and 'Σ' are one name (both small sigmas upper-case to 'Σ'); dotless 'ı'
 * upper-cases to 'I', so 'ı', 'i' and 'I' are one name, while dotted 'İ' matches only itself;
 * characters beyond the BMP (emoji, historic scripts) match only themselves. */
#include "klib/string.h"

#include "string/upcase_table.h"

namespace {

/* The character at *s, strictly decoded (no overlong forms, no surrogates, nothing past
 * U+10FFFF); a byte that does not start a well-formed character stands for itself as a value
 * above every character, so any byte string still has one total order. */
uint32_t next_char(const unsigned char **s)
{
    const unsigned char *p = *s;
    unsigned b = p[0];
    if (b < 0x80) {
        *s = p + (b != 0);
        return b;
    }
    int n = b >= 0xF0 && b <= 0xF4 ? 4 : b >= 0xE0 && b < 0xF0 ? 3 : b >= 0xC2 && b < 0xE0 ? 2 : 0;
    uint32_t v = n == 2 ? b & 0x1F : n == 3 ? b & 0x0F : b & 0x07;
    for (int i = 1; i < n; i++) {
        if ((p[i] & 0xC0) != 0x80) { n = 0; break; }
        v = v << 6 | (p[i] & 0x3F);
    }
    if (n == 0 || (n == 3 && (v < 0x800 || (v >= 0xD800 && v <= 0xDFFF))) || (n == 4 && (v < 0x10000 || v > 0x10FFFF))) {
        *s = p + 1;
        return 0x110000u + b;
    }
    *s = p + n;
    return v;
}

uint32_t upcase(uint32_t c)
{
    int lo = 0, hi = (int)(sizeof upcase_rows / sizeof upcase_rows[0]) - 1;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        const UPCASE_ROW &r = upcase_rows[mid];
        if (c < r.first) hi = mid - 1;
        else if (c > r.last) lo = mid + 1;
        else return (c - r.first) % r.step == 0 ? (uint32_t)((int32_t)c + r.offset) : c;
    }
    return c;
}

/* The comparison key of one character: its uppercase, with ASCII letters then taken to lower case
 * so that pure ASCII names sort exactly as the library's other case-blind comparisons sort them. */
uint32_t key(uint32_t c)
{
    if (c < 0x80) return c >= 'A' && c <= 'Z' ? c + 32 : c;
    if (c > 0xFFFF) return c;
    c = upcase(c);
    return c >= 'A' && c <= 'Z' ? c + 32 : c;
}

} // namespace

int string_compare_ignore_case(const char *a, const char *b)
{
    const unsigned char *p = (const unsigned char *)a, *q = (const unsigned char *)b;
    for (;;) {
        if (*p < 0x80 && *q < 0x80) {   /* the common case, a byte at a time */
            uint32_t c = key(*p++), d = key(*q++);
            if (c != d) return c < d ? -1 : 1;
            if (!c) return 0;
            continue;
        }
        uint32_t c = key(next_char(&p)), d = key(next_char(&q));
        if (c != d) return c < d ? -1 : 1;
    }
}
