/* Internal to the file-time code: the local conversions, and the clock that decides which half of
 * the year it is "now". The breakdown and the bias are the platform layer's (kplat_ft_to_systime,
 * kplat_ft_from_systime, kplat_local_bias); the file-time arithmetic too (kplat_filetime_from_unix,
 * kplat_filetime_to_unix, kplat_ft_value, kplat_ft_make). */
#ifndef KFILE_FILETIME_INTERNAL_H
#define KFILE_FILETIME_INTERNAL_H

#include <stdint.h>
#include <time.h>

#include "klib/ktypes.h"
#include "platform/kplat.h"

/* UTC to local and back with the bias in force now (kfile__clock_now), not the bias of the date,
 * as the Windows conversions do. 0. */
int kfile__ft_to_local(const KFILETIME *utc, KFILETIME *local);
int kfile__ft_to_utc(const KFILETIME *local, KFILETIME *utc);

/* The current moment for the date code. Tests move it with kfile__set_clock to see both halves of
 * the year in one run; 0 goes back to the real clock. */
time_t kfile__clock_now(void);
void kfile__set_clock(time_t now);
/* 1 when daylight saving time is in force at kfile__clock_now(), else 0. */
int kfile__dst_now(void);

/* A calendar time whose daylight-saving flag is not known (negative) gets the flag of its own date
 * (mktime), so a date written back is not moved by an hour it never had. */
void kfile__tm_resolve_dst(KTM *tm);

/* 0 when the platform takes the calendar time's fields as a date (SystemTimeToFileTime's range
 * and checks), so that both builds refuse the same dates; else -1. */
int kfile__tm_check(const KTM *tm);

#endif
