/* UTF-8/UTF-16 converters: capacities are honoured exactly (ASan-sized buffers), the counting
 * pass agrees with the writing pass, and valid text survives a round trip. */
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "klib/mem.h"
#include "klib/string.h"

namespace {

/* Strict UTF-8: shortest forms, no surrogates, nothing above U+10FFFF. */
bool valid_utf8(const unsigned char *s)
{
    while (*s) {
        unsigned b = *s;
        int n = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
        if (!n) return false;
        uint32_t v = n == 1 ? b : b & (0x7F >> n);
        for (int i = 1; i < n; i++) {
            if ((s[i] & 0xC0) != 0x80) return false;
            v = v << 6 | (s[i] & 0x3F);
        }
        static const uint32_t least[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (n > 1 && v < least[n]) return false;
        if (v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return false;
        s += n;
    }
    return true;
}

/* UTF-16 whose every high surrogate is followed by a low one or ends the text: the only input
 * whose conversion can be undone (lone low surrogates come back as they were). */
bool invertible_utf16(const wchar16 *w)
{
    for (; *w; w++) {
        if (*w >= 0xD800 && *w <= 0xDBFF && w[1]) {
            if (w[1] < 0xDC00 || w[1] > 0xDFFF) return false;
            w++;
        }
    }
    return true;
}

void check(bool ok)
{
    if (!ok) abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1) return 0;
    int cap = data[0] % 64 - 4;  /* negative (default), tiny and ordinary capacities */
    std::string text((const char *)data + 1, size - 1);
    const char *t = text.c_str();  /* cut at the first zero byte */

    /* UTF-8 to UTF-16 into a buffer of exactly the capacity */
    int units = cap < 0 ? 4096 : cap < 1 ? 1 : cap;
    wchar16 *w = (wchar16 *)malloc(units * sizeof(wchar16));
    int n = utf8_to_utf16(w, t, cap);
    check(n >= 1 && n <= units && w[n - 1] == 0 && n == utf8_to_utf16(nullptr, t, cap));
    free(w);

    wchar16 *wa = nullptr;
    int wn = utf8_to_utf16_alloc(&wa, t);
    check(wn >= 1 && wn <= 4096 && wa && wa[wn - 1] == 0);
    if (valid_utf8((const unsigned char *)t) && wn < 4095) {
        char *back = nullptr;
        utf16_to_utf8_alloc(&back, wa);
        check(strcmp(back, t) == 0);
        klm_mem_free(&back, "fuzz");
    }
    klm_mem_free(&wa, "fuzz");

    /* The same bytes as UTF-16 units */
    std::vector<wchar16> u((size - 1) / 2 + 1, 0);
    memcpy(u.data(), data + 1, (size - 1) / 2 * 2);
    u.back() = 0;
    int bytes = cap < 0 ? 4096 : cap < 1 ? 1 : cap;
    char *b = (char *)malloc(bytes);
    n = utf16_to_utf8(b, u.data(), cap);
    check(n >= 1 && n <= bytes && b[n - 1] == 0 && n == utf16_to_utf8(nullptr, u.data(), cap));
    free(b);
    char *ba = nullptr;
    int bn = utf16_to_utf8_alloc(&ba, u.data());
    check(bn >= 1 && bn <= 4096 && ba[bn - 1] == 0);
    if (invertible_utf16(u.data()) && bn < 4092) {
        wchar16 *again = nullptr;
        utf8_to_utf16_alloc(&again, ba);
        check(wide_strlen(again) == wide_strlen(u.data()) &&
              memcmp(again, u.data(), wide_strlen(u.data()) * sizeof(wchar16)) == 0);
        klm_mem_free(&again, "fuzz");
    }
    klm_mem_free(&ba, "fuzz");

    /* Code points: decode, re-encode into exactly utf8_length + 1 bytes, clean in place */
    int count = utf8_to_unicode(nullptr, t, -1);
    std::vector<int32_t> cps(count + 1);
    check(utf8_to_unicode(cps.data(), t, count) == count);
    int len = utf8_length(cps.data(), count);
    char *enc = (char *)malloc(len + 1);
    unicode_to_utf8(enc, cps.data(), count);
    free(enc);
    char *line = strdup(t);
    clean_line_utf8(line);
    check(strlen(line) <= strlen(t));
    free(line);

    char *narrow = wide_to_char(nullptr, u.data());
    wchar16 *wide = char_to_wide(nullptr, narrow);
    klm_mem_free(&narrow, "fuzz");
    klm_mem_free(&wide, "fuzz");
    wide_is_ascii(u.data());
    wide_is_legal_ascii_filename(u.data());
    utf8_is_ascii(t);
    return 0;
}
