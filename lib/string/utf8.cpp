/* Character encodings: UTF-8 <-> UTF-16, code-point arrays, 8-bit widening, classification.
 *
 * Every reader of UTF-8 goes through decode_one(), so the lenient rule (stray continuation
 * bytes, overlong and long forms, cut-off characters) is the same everywhere. The decoded value
 * is accumulated as uint32_t: an 8-byte form carries 42 bits and must wrap the same way on every
 * build instead of overflowing a signed integer. */
#include "klib/string.h"

#include "klib/mem.h"

namespace {

const int default_capacity = 4096;

/* Decodes the character at s. Returns its length in bytes, or 0 when s is at the terminator or
 * the character is cut short by it (the caller stops there). */
int decode_one(const unsigned char *s, uint32_t *value)
{
    unsigned b = s[0];
    if (b == 0) return 0;
    if (b < 0x80) { *value = b; return 1; }
    int k = 0;
    while (k < 8 && (b & (0x80u >> k))) k++;
    if (k == 1) { *value = b & 0x3F; return 1; }
    uint32_t v = k >= 7 ? 0 : (b & (0xFFu >> (k + 1)));
    for (int i = 1; i < k; i++) {
        if (s[i] == 0) return 0;
        v = v * 64u + (s[i] & 0x3Fu);
    }
    *value = v;
    return k;
}

/* Bytes of a code point in UTF-8 as unicode_to_utf8 writes it (signed thresholds). */
int encoded_size(int32_t v)
{
    if (v <= 0x7F) return 1;
    if (v <= 0x7FF) return 2;
    if (v <= 0xFFFF) return 3;
    if (v <= 0x1FFFFF) return 4;
    if (v <= 0x3FFFFFF) return 5;
    return 6;
}

/* Writes v in n bytes (n from encoded_size, or 1-4 for the UTF-16 path) and returns the end. */
char *encode(char *d, uint32_t v, int n)
{
    static const unsigned char lead[7] = {0, 0, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC};
    if (n == 1) { *d++ = (char)(v & 0xFF); return d; }
    *d++ = (char)(lead[n] | (v >> (6 * (n - 1))));
    for (int i = n - 2; i >= 0; i--) *d++ = (char)(0x80 | ((v >> (6 * i)) & 0x3F));
    return d;
}

int utf16_size(uint32_t v)
{
    return v < 0x80 ? 1 : v < 0x800 ? 2 : v < 0x10000 ? 3 : 4;
}

} // namespace

int utf8_to_utf16(wchar16 *dst, const char *text, int capacity)
{
    if (capacity < 0) capacity = default_capacity;
    int n = 0;
    if (capacity >= 2 && text) {
        const unsigned char *s = (const unsigned char *)text;
        uint32_t v;
        int len;
        while (n < capacity - 1 && (len = decode_one(s, &v)) > 0) {
            s += len;
            if (v <= 0xFFFF) {
                if (dst) dst[n] = (wchar16)v;
                n++;
            } else if (v <= 0x10FFFF) {
                if (n + 2 > capacity - 1) break;
                v -= 0x10000;
                if (dst) {
                    dst[n] = (wchar16)(0xD800 + (v >> 10));
                    dst[n + 1] = (wchar16)(0xDC00 + (v & 0x3FF));
                }
                n += 2;
            }
            /* above 0x10FFFF: no UTF-16 form, dropped */
        }
    }
    if (dst) dst[n] = 0;
    return n + 1;
}

int utf8_to_utf16_alloc(wchar16 **pdst, const char *text)
{
    *pdst = nullptr;
    /* Counting with the default capacity is the 4095-unit cap; converting with the counted
     * capacity then stops at exactly the same place. */
    int capacity = utf8_to_utf16(nullptr, text, default_capacity);
    klm_mem_alloc_warn(pdst, (uint64_t)(capacity + 1) * sizeof(wchar16), "utf8_to_utf16_alloc", 10);
    if (*pdst) utf8_to_utf16(*pdst, text, capacity);
    return capacity;
}

int utf16_to_utf8(char *dst, const wchar16 *text, int capacity)
{
    if (capacity < 0) capacity = default_capacity;
    int n = 0;
    if (capacity >= 2 && text) {
        const wchar16 *s = text;
        while (*s && n < capacity - 1) {
            uint32_t v = *s++;
            if (v >= 0xD800 && v <= 0xDBFF && *s) {
                /* combined whatever the second unit is: at most 0x111FFF */
                v = v * 1024u + *s++ - 0x35FDC00u;
            }
            int len = utf16_size(v);
            if (n + len > capacity - 1) break;
            if (dst) encode(dst + n, v, len);
            n += len;
        }
    }
    if (dst) dst[n] = 0;
    return n + 1;
}

int utf16_to_utf8_alloc(char **pdst, const wchar16 *text)
{
    *pdst = nullptr;
    int capacity = utf16_to_utf8(nullptr, text, default_capacity);
    klm_mem_alloc_warn(pdst, (uint64_t)capacity + 1, "utf16_to_utf8_alloc", 10);
    if (*pdst) utf16_to_utf8(*pdst, text, capacity);
    return capacity;
}

int utf8_to_unicode(int32_t *dst, const char *text, int maximum)
{
    /* A negative maximum would be a licence to write without end: only counting may use it. */
    if (maximum == 0 || !text || (maximum < 0 && dst)) return 0;
    const unsigned char *s = (const unsigned char *)text;
    int n = 0;
    uint32_t v;
    int len;
    while ((maximum < 0 || n < maximum) && (len = decode_one(s, &v)) > 0) {
        s += len;
        if (dst) dst[n] = (int32_t)v;
        n++;
    }
    return n;
}

char *unicode_to_utf8(char *dst, const int32_t *values, int count)
{
    char *d = dst;
    for (int i = 0; i < count; i++) d = encode(d, (uint32_t)values[i], encoded_size(values[i]));
    *d = 0;
    return dst;
}

int utf8_length(const int32_t *values, int count)
{
    int n = 0;
    for (int i = 0; i < count; i++) n += encoded_size(values[i]);
    return n;
}

void utf8_vals_to_stream(const char *text, FILE *stream)
{
    int count = utf8_to_unicode(nullptr, text, -1);
    if (count == 0) return;
    int32_t *vals = nullptr;
    klm_mem_alloc_warn(&vals, (uint64_t)count * sizeof(int32_t), "utf8_vals_to_stream", 10);
    if (!vals) return;
    utf8_to_unicode(vals, text, count);
    for (int i = 0; i < count; i++) fprintf(stream, "[%d]", (int)vals[i]);
    klm_mem_free(&vals, "utf8_vals_to_stream");
}

void clean_line_unicode(int32_t *values, int *count)
{
    int end = 0;
    while (end < *count && values[end] != 13 && values[end] != 10) end++;
    while (end > 0 && (values[end - 1] == 32 || values[end - 1] == 9)) end--;
    int start = 0;
    while (start < end && (values[start] == 32 || values[start] == 9)) start++;
    if (start > 0)
        for (int i = start; i < end; i++) values[i - start] = values[i];
    *count = end - start;
}

void clean_line_utf8(char *text)
{
    int count = utf8_to_unicode(nullptr, text, -1);
    if (count == 0) return;
    int32_t *vals = nullptr;
    klm_mem_alloc_warn(&vals, (uint64_t)count * sizeof(int32_t), "clean_line_utf8", 10);
    if (!vals) return;
    utf8_to_unicode(vals, text, count);
    int cleaned = count;
    clean_line_unicode(vals, &cleaned);
    /* No decoded form is longer than its source bytes, so the rewrite fits in place. */
    if (cleaned < count) unicode_to_utf8(text, vals, cleaned);
    klm_mem_free(&vals, "clean_line_utf8");
}

int utf8_is_ascii(const char *text)
{
    for (const unsigned char *s = (const unsigned char *)text; *s; s++)
        if (*s & 0x80) return 0;
    return 1;
}

int wide_is_ascii(const wchar16 *text)
{
    for (; *text; text++)
        if (*text < 32 || *text > 255) return 0;
    return 1;
}

int wide_is_legal_ascii_filename(const wchar16 *text)
{
    for (; *text; text++) {
        wchar16 c = *text;
        if (c > 255 || c == '"' || c == '*' || c == '/' || c == '<' || c == '>' || c == '?' ||
            c == '|')
            return 0;
    }
    return 1;
}

int wide_strlen(const wchar16 *text)
{
    int n = 0;
    while (text[n]) n++;
    return n;
}

void wide_strcpy(wchar16 *dst, const wchar16 *src)
{
    while ((*dst++ = *src++) != 0) {}
}

char *wide_to_char(char *dst, const wchar16 *text)
{
    int n = wide_strlen(text);
    if (!dst) {
        klm_mem_alloc_warn(&dst, (uint64_t)n * 2 + 2, "wide_to_char", 10);
        if (!dst) return nullptr;
    }
    for (int i = 0; i <= n; i++) dst[i] = (char)(text[i] & 0xFF);
    return dst;
}

wchar16 *char_to_wide(wchar16 *dst, const char *text)
{
    const unsigned char *s = (const unsigned char *)text;
    size_t n = 0;
    while (s[n]) n++;
    if (!dst) {
        klm_mem_alloc_warn(&dst, (uint64_t)n * 2 + 2, "char_to_wide", 10);
        if (!dst) return nullptr;
    }
    for (size_t i = 0; i <= n; i++) dst[i] = s[i];
    return dst;
}

wchar16 *char_to_wide_list(wchar16 *dst, const char *list)
{
    const unsigned char *s = (const unsigned char *)list;
    size_t n = 1;               /* index of the second of two zero bytes in a row */
    while (s[n - 1] || s[n]) n++;
    if (!dst) {
        klm_mem_alloc_warn(&dst, (uint64_t)(n + 1) * 2, "char_to_wide_double_term", 10);
        if (!dst) return nullptr;
    }
    for (size_t i = 0; i <= n; i++) dst[i] = s[i];
    return dst;
}
