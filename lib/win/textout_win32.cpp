/* UTF-8 text drawn and measured in a drawing context. */
#include "klib/mem.h"
#include "klib/string.h"
#include "klib/win.h"
#include "platform/kplat.h"
#include "win/uitext_internal.h"

#include <limits.h>
#include <string.h>

// Measures first with a null destination. The result counts the terminator, which is why the
// length handed back is capacity - 1.
wchar16 *win__ui_wide_alloc(const char *text, int *units, const char *label)
{
    size_t len = strlen(text);
    // The length plus terminator goes to utf8_to_utf16 as an int, so a text of INT_MAX bytes or
    // more gets null.
    if (len >= INT_MAX) return nullptr;
    /* A UTF-16 form never has more units than the UTF-8 form has bytes. */
    int capacity = utf8_to_utf16(nullptr, text, (int)len + 1);
    wchar16 *w = nullptr;
    if (!klm_mem_alloc(&w, (uint64_t)capacity * sizeof(wchar16), label)) return nullptr;
    utf8_to_utf16(w, text, capacity);
    // For example, the 5-byte text "é€" gives capacity 3: two units plus the terminator, so *units
    // is 2.
    if (units) *units = capacity - 1;
    return w;
}

void win__ui_narrow(char *dst, int size, const wchar16 *text, int units)
{
    // The text need not be terminated, so at most 511 units are copied into a terminated local
    // buffer; longer input is cut there.
    wchar16 copy[512];
    if (units > 511) units = 511;
    if (units < 0) units = 0;
    memcpy(copy, text, (size_t)units * sizeof(wchar16));
    copy[units] = 0;
    utf16_to_utf8(dst, copy, size);
}

int win_textout_utf8(void *context, int32_t x, int32_t y, const char *text)
{
    int units = 0;
    wchar16 *w = win__ui_wide_alloc(text, &units, "win_textout_utf8");
    if (!w) return 0;
    // kplat_text_out reports success as 0; this returns 1 for that, else 0.
    int ok = kplat_text_out(context, x, y, w, units) == 0;
    klm_mem_free(&w, "win_textout_utf8");
    return ok;
}

int win_gettextextentpoint_utf8(void *context, const char *text, int32_t *width, int32_t *height)
{
    *width = 0;
    *height = 0;
    int units = 0;
    wchar16 *w = win__ui_wide_alloc(text, &units, "win_gettextextentpoint_utf8");
    if (!w) return 0;
    int ok = kplat_text_extent(context, w, units, width, height) == 0;
    klm_mem_free(&w, "win_gettextextentpoint_utf8");
    return ok;
}
