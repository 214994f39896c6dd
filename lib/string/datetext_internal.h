/* Test seam of the date readers. */
#ifndef KLIB_STRING_DATETEXT_INTERNAL_H
#define KLIB_STRING_DATETEXT_INTERNAL_H

#include <stdint.h>

/* Makes the two-digit-year rule see `year` as the current local year; 0 returns to the clock. */
void string__datetext_set_current_year(int32_t year);

#endif
