/* Texts whose length nobody fixed (registry data, account names, passwords). */
#include "klib/mem.h"
#include "platform/kplat.h"
#include "win/text_internal.h"

#include <string.h>

int win__text_copy(char *dst, int32_t size, const char *text, int cut)
{
    if (!dst || size <= 0) return -1;
    size_t n = strlen(text);
    if (n < (size_t)size) {
        memcpy(dst, text, n + 1);
        return 0;
    }
    if (!cut) {
        dst[0] = 0;
        return -1;
    }
    n = (size_t)size - 1;
    /* Never end inside a character: back off over continuation bytes to its lead byte. */
    while (n > 0 && ((unsigned char)text[n] & 0xC0) == 0x80) n--;
    memcpy(dst, text, n);
    dst[n] = 0;
    return -1;
}

wchar16 *win__wide_text_alloc(const char *text)
{
    if (!text) return nullptr;
    const size_t units = strlen(text) + 1;   /* a UTF-8 byte never gives more than one unit */
    wchar16 *w = nullptr;
    klm_mem_alloc_warn(&w, units * sizeof(wchar16), "win__wide_text_alloc", 10);
    if (kplat_utf16_text(w, text, (int)units) < 0) {
        memset(w, 0, units * sizeof(wchar16));   /* it may have held part of a password */
        klm_mem_free(&w, "win__wide_text_alloc");
    }
    return w;
}
