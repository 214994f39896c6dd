#ifndef KLIB_STRING_H
#define KLIB_STRING_H

#include "klib/ktypes.h"

/* ==== Lines, tokens and numbers ==== */

#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Readers of 8-bit text (UTF-8 passes through byte by byte). Blanks are space and tab, line ends
 * LF and CR. Nothing here allocates or prints. */

/* Cuts the text at its first line end, then removes trailing and leading blanks, in place. */
void clean_line(char *text);
/* As clean_line, but leading blanks stay. */
void clean_line_end(char *text);
/* One line of at most size - 1 characters (longer lines come in pieces), its line feed removed;
 * null at end of file, on a read error, or when size leaves room for no character. */
char *get_line(char *buffer, int size, FILE *stream);
/* As get_line, skipping lines that begin with ';' and cutting the line at its first ';'. */
char *get_line_cf(char *buffer, int size, FILE *stream);
/* The next line of a text in memory from *position (advanced past its line feed), CRs dropped,
 * at most `maximum` characters kept (buffer holds maximum + 1), lines beginning with ';'
 * skipped. 1 when a line was delivered, 0 when the block is exhausted. */
int mem_get_line_cf(char *buffer, int maximum, const char *block, int64_t *position, int64_t length);
/* Index of the first case-insensitive occurrence of word in text; -1 when none or either is
 * empty. */
int in_string(const char *text, const char *word);
/* 1 when the text matches the pattern ('*' any run, '?' one character), case ignored. */
int string_wild_match_ignore_case(const char *pattern, const char *text);
/* Orders two UTF-8 names as Windows file systems compare them: case ignored by each character's
 * simple uppercase mapping (BMP only; 'ß' stays 'ß', 'ς' is 'σ', 'ı' is 'i'). Bytes that are not
 * well-formed UTF-8 compare as themselves. <0, 0 or >0. */
int string_compare_ignore_case(const char *a, const char *b);
/* 1 when the whole text is [+-] digits [. digits] | [+-] . digits, then an optional exponent
 * [dDeE][+-]digits; no blanks. */
int is_a_number(const char *text);
/* 1 when the whole text is [+-] digits. */
int is_an_integer(const char *text);
/* 'n' or 'n-m' (positions; n may carry '+', m a sign) into *first and *last; 1 on success.
 * Texts of more than 87 characters are refused. Values that do not fit saturate. */
int get_pos_range(const char *text, int32_t *first, int32_t *last);
/* Splits a line into at most `maximum` fields of at most size - 1 characters at any of the
 * delimiter characters (a run of spaces counts as one); a field opened by '"' loses its quotes
 * and may hold line ends. Returns the number of fields stored. */
int string_read_strings(const char *text, char **fields, int size, const char *delimiters,
                        int maximum);
/* Reads numbers separated by space, tab, comma, semicolon or line ends until a token is not a
 * number; returns how many were stored. The text is restored but must be writable. Integers
 * that do not fit saturate. */
int string_read_doubles(char *text, double *values, int maximum);
int string_read_integers(char *text, int32_t *values, int maximum);
/* The C library's text-to-double conversion, with 'd' or 'D' also taken as the exponent letter
 * ('2D+04' is 20000, as the Windows run-time reads it). */
double string_atof(const char *text);
/* Reads values and ranges ('1-3, 7' gives 1 2 3 7) separated by commas, spaces or tabs with
 * strtok (so the text is changed and strtok's state is used). At most `maximum` values are
 * stored; the rest of the text is still read. Tokens longer than 255 characters are skipped.
 * Doubles are read as string_atof reads them; a range ends where a step of 1 no longer changes
 * the value, so a single value is stored once however large ('1e17', 'inf'). */
int range_to_darray(double *values, int maximum, char *text);
int range_to_iarray(int32_t *values, int maximum, char *text);
/* Splits a text (copied, at most 1023 characters) at the first delimiter character; pass null
 * for the next token. Tokens come back cleaned with clean_line in a module buffer; the end is a
 * constant empty text. Not re-entrant. */
const char *wstrtok(const char *text, const char *delimiters);
/* The value of the hexadecimal digits in the text, other characters ignored ('#FF8000'); the
 * last eight digits count. */
uint32_t hexcolor(const char *text);

/* ==== end: Lines, tokens and numbers ==== */

/* ==== Date and time text ==== */

/* Readers of dates and times as people and archivers write them ('25 Dec 2019', '12/25/19',
 * '2019-12-25', '10:30 pm', '10:30:15 2019-12-25'). They never fail: what cannot be read falls
 * back to 1 January 1900, 00:00:00.
 *
 * Two-digit years take the current century when they are at most five years ahead of the
 * current year, else the century before (in 2026: 31 is 2031, 32 is 1932).
 *
 * A date is normalised through mktime/localtime in the local time zone (weekday, day of year,
 * daylight flag; '31 4 2019' becomes 1 May). Dates outside the years 1970-3000, or before
 * 1970-01-01 UTC, cannot be converted on Windows; there, on every build, the fields stay as read
 * and weekday, day of year and daylight flag are 0. The daylight flag follows the zone's rule of
 * the date's own year on POSIX; the Windows run-time applies today's rule to every year, so for a
 * year whose rule was another the builds can give different flags. */

/* The date from the first 31 characters of the text; time of day 00:00:00. */
void structtm_from_date(KTM *tm, const char *text);
/* Hour, minute and second from the first 31 characters ('7:05:30 PM'); nothing else changes and
 * nothing is normalised. */
void structtm_from_time(KTM *tm, const char *text);
/* A date and a time of day, in either order, from the first 63 characters. The weekday, day of
 * year and daylight flag are those of midnight of that day. */
void structtm_from_datetime(KTM *tm, const char *text);

/* ==== end: Date and time text ==== */

/* ==== Character encodings (UTF-8, UTF-16, code points) ==== */

/* Text inside the library is UTF-8; the Windows interfaces take UTF-16 (wchar16 units). The
 * conversions are lenient: malformed input is decoded by one fixed rule and never refused.
 *
 * Decoding one UTF-8 character: a byte below 0x80 is itself. Otherwise k = its leading one bits;
 * a stray continuation byte (k = 1) is one character worth its low 6 bits; for k >= 2 the next
 * k - 1 bytes belong to the character whatever their top bits (each adds its low 6 bits, the sum
 * kept as unsigned 32-bit), overlong and 5- to 8-byte forms included. A character cut short by
 * the end of the text ends the conversion.
 *
 * Capacities count output units (UTF-16) or bytes (UTF-8) including the terminator; a negative
 * capacity means 4096, a capacity below 2 writes only the terminator. A null destination counts
 * without writing. Results include the terminator. */

/* UTF-8 to UTF-16: values above 0xFFFF become surrogate pairs (written only when both units
 * fit), values above 0x10FFFF are dropped, surrogate values pass as they are. */
int utf8_to_utf16(wchar16 *dst, const char *text, int capacity);
/* As utf8_to_utf16 into a new block (klm_mem_free it), cut at 4095 units; *pdst gets the block,
 * the result is the capacity used (units + terminator, at most 4096). */
int utf8_to_utf16_alloc(wchar16 **pdst, const char *text);
/* UTF-16 to UTF-8: a high surrogate followed by any unit but the terminator is combined with it;
 * lone surrogates are encoded as their own values. A character is written only when all of its
 * bytes fit before the terminator. */
int utf16_to_utf8(char *dst, const wchar16 *text, int capacity);
/* As utf16_to_utf8 into a new block (klm_mem_free it), cut at 4095 bytes. */
int utf16_to_utf8_alloc(char **pdst, const wchar16 *text);

/* Decodes at most `maximum` characters into code points (no range check, no terminator) and
 * returns their number. With a null destination a negative maximum counts the whole text. */
int utf8_to_unicode(int32_t *dst, const char *text, int maximum);
/* Encodes `count` code points (1 to 6 bytes each, by signed value; negative values give their
 * low 8 bits) and a terminator; dst must hold utf8_length(values, count) + 1 bytes. */
char *unicode_to_utf8(char *dst, const int32_t *values, int count);
/* Bytes unicode_to_utf8 needs for the values, terminator not included. */
int utf8_length(const int32_t *values, int count);
/* Writes each code point of the text as "[%d]". */
void utf8_vals_to_stream(const char *text, FILE *stream);

/* Keeps the first line of the code points, without leading and trailing blanks and tabs. */
void clean_line_unicode(int32_t *values, int *count);
/* clean_line for UTF-8 text, character-safe. A text that needs no cleaning stays untouched byte
 * for byte; a cleaned one is re-encoded (malformed bytes come back in their decoded form). */
void clean_line_utf8(char *text);

int utf8_is_ascii(const char *text);            /* 1: no byte has its top bit set */
int wide_is_ascii(const wchar16 *text);         /* 1: every unit in 32..255 */
/* 0 when a unit is above 255 or one of " * / < > ? |; else 1. */
int wide_is_legal_ascii_filename(const wchar16 *text);
int wide_strlen(const wchar16 *text);               /* units before the zero */
void wide_strcpy(wchar16 *dst, const wchar16 *src); /* the units and the zero; dst must hold them */

/* Byte/unit widening and narrowing for 8-bit text (each unit keeps its low 8 bits). With a null
 * destination the result goes into a new block (klm_mem_free it). */
char *wide_to_char(char *dst, const wchar16 *text);
wchar16 *char_to_wide(wchar16 *dst, const char *text);
/* Widens a list of texts ended by two zero bytes, both terminators included. */
wchar16 *char_to_wide_list(wchar16 *dst, const char *list);

/* ==== end: Character encodings (UTF-8, UTF-16, code points) ==== */

/* ==== Number formatting and text editing ==== */

/* Numbers with a comma between groups of three digits: 1234567 gives "1,234,567", -1000 gives
 * "-1,000". The destination must hold 16 bytes (comma_print), 28 bytes (comma_print_u64). */
void comma_print(char *dst, int32_t n);
void comma_print_u64(char *dst, uint64_t n);
/* The same for a double, fraction of the lowest group kept: 1234567.25 gives "1,234,567.25".
 * Exact below 2^53; above, the groups are computed in doubles and can differ from the value's
 * digits beyond about the fifteenth. The destination must hold 64 bytes for any magnitude below
 * 1e30 (larger ones and non-numbers are written with %g). */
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

#ifdef __cplusplus
}
#endif

#endif
