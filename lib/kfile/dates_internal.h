/* Platform primitive of the file dates (dates_win32.cpp / dates_posix.cpp). */
#ifndef KFILE_DATES_INTERNAL_H
#define KFILE_DATES_INTERNAL_H

#include "klib/ktypes.h"

/* The last-write time (UTC) of a file that is not a folder; 1, or 0 when it cannot be read. */
int kfile_os_write_time(const char *path, KFILETIME *ft);

/* The date a listing of its parent shows for the folder at `path` (no trailing separator, not a
 * root), taken by its exact name (never as a pattern); 1, or 0 when it cannot be read. */
int kfile_os_folder_date(const char *path, KTM *tm);

#endif
