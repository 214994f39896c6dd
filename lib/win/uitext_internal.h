/* Internal to the window functions: UTF-16 copies of texts that are not paths (titles, commands,
 * drawn text), never cut short. */
#ifndef KLIB_WIN_UITEXT_INTERNAL_H
#define KLIB_WIN_UITEXT_INTERNAL_H

#include "klib/ktypes.h"

/* A UTF-16 copy of the whole UTF-8 text in a fresh block (klm_mem_free it); *units, when given,
 * receives its length without the terminator. Null when memory is short. */
wchar16 *win__ui_wide_alloc(const char *text, int *units, const char *label);
/* The UTF-8 form of at most `units` UTF-16 units into dst of `size` bytes (cut there). */
void win__ui_narrow(char *dst, int size, const wchar16 *text, int units);

#endif
