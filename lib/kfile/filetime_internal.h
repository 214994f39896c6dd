/* Internal to the file-time code: the platform layer under the conversions, and the clock that
 * decides which half of the year it is "now". */
#ifndef KFILE_FILETIME_INTERNAL_H
#define KFILE_FILETIME_INTERNAL_H

#include <stdint.h>
#include <time.h>

#include "klib/ktypes.h"
#include "platform/kplat.h"

/* Broken-down file time, laid out like the Windows SYSTEMTIME (month 1-12, weekday 0 = Sunday). */
typedef struct KSYSTIME {
    uint16_t wYear, wMonth, wDayOfWeek, wDay, wHour, wMinute, wSecond, wMilliseconds;
} KSYSTIME;

/* The platform layer. On Windows these are FileTimeToSystemTime, SystemTimeToFileTime,
 * FileTimeToLocalFileTime and LocalFileTimeToFileTime; the POSIX build computes the same. The
 * local conversions use the bias in force now (win_clock_now), not the bias of the date. Each
 * returns non-zero on success. */
int wft_to_systime(const KFILETIME *ft, KSYSTIME *st);
int wft_from_systime(const KSYSTIME *st, KFILETIME *ft);
int wft_to_local(const KFILETIME *utc, KFILETIME *local);
int wft_to_utc(const KFILETIME *local, KFILETIME *utc);

/* The current moment for the date code. Tests move it with win_set_clock to see both halves of
 * the year in one run; 0 goes back to the real clock. */
time_t win_clock_now(void);
void win_set_clock(time_t now);
int win_clock_is_set(void);
/* 1 when daylight saving time is in force at win_clock_now(), else 0. */
int win_dst_now(void);

/* A calendar time whose daylight-saving flag is not known (negative) gets the flag of its own date
 * (mktime), so a date written back is not moved by an hour it never had. */
void win_tm_resolve_dst(KTM *tm);

/* 1 when the platform takes the calendar time's fields as a date (SystemTimeToFileTime's range
 * and checks), so that both builds refuse the same dates. */
int win_tm_is_valid(const KTM *tm);

/* Seconds since 1970 (UTC) and a file time, both ways (the platform layer's arithmetic);
 * sub-second parts are dropped going down. */
static inline void wft_from_unix(KFILETIME *ft, int64_t secs, int32_t nsec)
{
    *ft = kplat_ft_make(kplat_filetime_from_unix(secs, nsec));
}

static inline uint64_t wft_value(const KFILETIME *ft)
{
    return kplat_ft_value(ft);
}

static inline void wft_set_value(KFILETIME *ft, uint64_t v)
{
    *ft = kplat_ft_make(v);
}

static inline int64_t wft_to_unix(const KFILETIME *ft)
{
    return kplat_filetime_to_unix(kplat_ft_value(ft), nullptr);
}

#endif
