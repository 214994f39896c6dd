#ifndef KLIB_KFILE_H
#define KLIB_KFILE_H

#include "klib/ktypes.h"

/* ==== Path names and directory search ==== */

/* ==== end: Path names and directory search ==== */

/* ==== File utilities (size) ==== */

/* ==== end: File utilities (size) ==== */

/* ==== Folder upkeep ==== */

/* ==== end: Folder upkeep ==== */

/* ==== File dates and daylight saving ==== */

/* ==== end: File dates and daylight saving ==== */

/* ==== Absolute paths, working folder and temporary names ==== */

/* ==== end: Absolute paths, working folder and temporary names ==== */

#endif
