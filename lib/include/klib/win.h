#ifndef KLIB_WIN_H
#define KLIB_WIN_H

#include "klib/ktypes.h"

/* ==== Handles, links and file access ==== */

/* ==== end: Handles, links and file access ==== */

/* ==== File times ==== */

/* UTC file time to local calendar time, with the daylight-saving correction for the volume of
 * `path`; every date the library reads from disk goes through here. */
void win_file_windate_to_tm(KTM *tm, const KFILETIME *ft, const char *path);

/* ==== end: File times ==== */

/* ==== Last system error ==== */

/* The system's message for the calling thread's last error (the Windows error code; errno on
 * POSIX), at most 254 characters, in a buffer that the next call overwrites. */
char *win_lasterror(void);

/* ==== end: Last system error ==== */

#endif
