#ifndef KLIB_STRING_H
#define KLIB_STRING_H

#include "klib/ktypes.h"

/* ==== Lines, tokens and numbers ==== */

/* ==== end: Lines, tokens and numbers ==== */

/* ==== Date and time text ==== */

/* ==== end: Date and time text ==== */

/* ==== Character encodings (UTF-8, UTF-16, code points) ==== */

/* ==== end: Character encodings (UTF-8, UTF-16, code points) ==== */

/* ==== Number formatting and text editing ==== */

/* Numbers with a comma between groups of three digits: 1234567 gives "1,234,567", -1000 gives
 * "-1,000". The destination must hold 16 bytes (comma_print), 28 bytes (comma_print_u64). */
void comma_print(char *dst, int32_t n);
void comma_print_u64(char *dst, uint64_t n);
/* The same for a double, fraction of the lowest group kept: 1234567.25 gives "1,234,567.25".
 * The destination must hold 64 bytes for any magnitude below 1e30. */
void comma_dprint(char *dst, double x);
/* Fixed point with `decimals` decimals; below 1 in magnitude written without the leading zero
 * (0.25 -> ".25"), and a digit that rounding carries to 10 shows as '#'. A non-zero `spaceflag`
 * reserves a place for the sign of non-negative numbers (" 3.14"). */
void decimal_string(char *dst, double x, int32_t decimals, int32_t spaceflag);
/* Exponent form with a two-digit exponent ("1.5e+05"), `width` clamped to 1..99999 and
 * `precision` to 0..99999; exponents of 100 and more show as 99. */
void exp_str(char *dst, int32_t width, int32_t precision, double x);
/* Prints "usage:  <program> [-a] [-b <x>] ..." to standard output, built from the lines of
 * `usage` that begin with '-', wrapped before 78 characters. */
void pr_short_usage(const char *program, const char *usage);
/* Removes a leading double quote or apostrophe and, then, the same character at the end. */
void clean_quotes(char *text);
/* Puts double quotes around a text that holds a space or a tab; the buffer needs room for two
 * more bytes. */
void double_quote_if_has_spaces(char *text);
/* Copies `text` to `dst` (a buffer of `dstsize` bytes, KFILE_PATHMAX by convention) with every
 * "$NAME" that the environment knows replaced by its value; a name runs to the next space, '/',
 * ':', '' or the end. Unknown and over-long names stay as written. The result is cut to
 * dstsize - 1 characters. */
void envvar_subst(char *dst, const char *text, size_t dstsize);
/* Copies at most n characters and always ends the text at dst[n] (dst holds n + 1 bytes). */
char *xstrncpy(char *dst, const char *src, size_t n);
/* Appends so that the whole text is at most n characters, and ends it at dst[n] (dst holds
 * n + 1 bytes); a destination already longer than n is cut to n. */
void xstrncat(char *dst, const char *src, size_t n);
/* Base64 (RFC 4648, padded, no line breaks) of `count` bytes. No terminator is written; the
 * result is the number of characters, 4 * ceil(count / 3), 0 for count <= 0. */
int32_t base64_encode(char *dst, const void *bytes, int32_t count);

/* ==== end: Number formatting and text editing ==== */

#endif
