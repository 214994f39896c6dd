/* Text in a drawing context on Windows. */
#include "platform/kplat.h"

#include <windows.h>

int kplat_text_out(void *context, int32_t x, int32_t y, const wchar16 *text, int units)
{
    return TextOutW((HDC)context, x, y, (const wchar_t *)text, units) ? 0 : -1;
}

int kplat_text_extent(void *context, const wchar16 *text, int units, int32_t *width, int32_t *height)
{
    // Zeroed first, so a failed measurement still writes 0 by 0 to the outputs instead of leaving
    // them unset.
    SIZE size = {0, 0};
    int ok = GetTextExtentPoint32W((HDC)context, (const wchar_t *)text, units, &size) != 0;
    *width = size.cx;
    *height = size.cy;
    // Width and height are always written; only this return value separates a real measurement
    // from a failed one.
    return ok ? 0 : -1;
}
