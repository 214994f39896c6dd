/* Internal to the text module: the one digit reader behind every integer the module reads. */
#ifndef KLIB_STRING_STRING_INTERNAL_H
#define KLIB_STRING_STRING_INTERNAL_H

#include <stdint.h>

/* Reads [+-]digits at s (no leading blanks), saturating at the 32-bit limits, where atoi's and
 * sscanf's overflow is undefined. Returns the end of the digits, or null when no digit follows
 * the optional sign (then *value is unchanged). */
const char *string__scan_int(const char *s, int32_t *value);

#endif
