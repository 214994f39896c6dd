/* Types shared by every module of the library: the calendar record, the UTF-16 unit, the
 * attribute bits of search records and file-list entries. */
#ifndef KLIB_KTYPES_H
#define KLIB_KTYPES_H

#include <stdint.h>
#include <stddef.h>
#include <string.h>
#include <time.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The library's own calendar record: nine signed 32-bit fields, named and ordered like the C
 * library's broken-down time, so it is 36 bytes on every platform (glibc's struct tm is 56 and
 * would not fit the file-list entry or the list-file image). Convert to struct tm only at the
 * mktime/localtime calls (ktm_to_tm, ktm_from_tm). A negative tm_isdst counts as daylight saving
 * wherever the flag is tested. */
typedef struct KTM {
    int32_t tm_sec;   /* 0-60 */
    int32_t tm_min;   /* 0-59 */
    int32_t tm_hour;  /* 0-23 */
    int32_t tm_mday;  /* 1-31 */
    int32_t tm_mon;   /* 0-11 */
    int32_t tm_year;  /* years since 1900 */
    int32_t tm_wday;  /* 0-6, Sunday = 0 */
    int32_t tm_yday;  /* 0-365 */
    int32_t tm_isdst; /* > 0 daylight saving, 0 standard, < 0 unknown (counts as daylight saving) */
} KTM;

#ifdef __cplusplus
static_assert(sizeof(KTM) == 36, "the calendar record is 36 bytes on every platform");
#endif

static inline void ktm_to_tm(struct tm *dst, const KTM *src)
{
    struct tm t;
    memset(&t, 0, sizeof t);
    t.tm_sec = src->tm_sec;   t.tm_min = src->tm_min;   t.tm_hour = src->tm_hour;
    t.tm_mday = src->tm_mday; t.tm_mon = src->tm_mon;   t.tm_year = src->tm_year;
    t.tm_wday = src->tm_wday; t.tm_yday = src->tm_yday; t.tm_isdst = src->tm_isdst;
    *dst = t;
}

static inline void ktm_from_tm(KTM *dst, const struct tm *src)
{
    dst->tm_sec = src->tm_sec;   dst->tm_min = src->tm_min;   dst->tm_hour = src->tm_hour;
    dst->tm_mday = src->tm_mday; dst->tm_mon = src->tm_mon;   dst->tm_year = src->tm_year;
    dst->tm_wday = src->tm_wday; dst->tm_yday = src->tm_yday; dst->tm_isdst = src->tm_isdst;
}

/* One UTF-16 code unit on every platform (wchar_t is 32-bit on Linux). */
typedef uint16_t wchar16;

/* A file time: 100-nanosecond intervals since 1601-01-01, UTC unless a function says local.
 * Laid out like the Windows FILETIME, so the Windows layer passes one for the other; the POSIX
 * layer converts st_mtim into it, so both builds share one date path. */
typedef struct KFILETIME {
    uint32_t dwLowDateTime;
    uint32_t dwHighDateTime;
} KFILETIME;

/* Attribute bits of KFILE and FLENTRY. */
#define KFILE_ARCHIVE  0x01
#define KFILE_DIR      0x02
#define KFILE_SYSTEM   0x04
#define KFILE_HIDDEN   0x08
#define KFILE_READONLY 0x10
#define KFILE_SYMLINK  0x20  /* a symbolic link or junction */

/* The library's path buffer: 511 bytes of UTF-8 text and the terminator. */
#define KFILE_PATHMAX 512

#ifdef __cplusplus
}
#endif

#endif
