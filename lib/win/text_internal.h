/* Texts of unknown length: bounded copies into a caller's fixed buffer, whole UTF-16 forms for
 * the wide calls. Not a public header. */
#ifndef WIN_TEXT_INTERNAL_H
#define WIN_TEXT_INTERNAL_H

#include "klib/ktypes.h"

/* Copies the UTF-8 text into dst (size bytes). With `cut`, at most size-1 bytes, ended on a
 * character boundary (a value may be cut); without, a text that does not fit leaves dst empty (a
 * path or name must never be cut). 0 when the whole text was copied, else -1. */
int win__text_copy(char *dst, int32_t size, const char *text, int cut);

/* The whole text as UTF-16 (never cut at any length), in a block from the memory functions
 * (klm_mem_free it), for texts that are no path: registry keys, names and data, account names,
 * passwords. Null for a null text, and for text that is not well-formed UTF-8 (a replaced
 * character would name another key or value): the caller fails then. */
wchar16 *win__wide_text_alloc(const char *text);

#endif
