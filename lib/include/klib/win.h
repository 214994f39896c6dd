#ifndef KLIB_WIN_H
#define KLIB_WIN_H

#include "klib/ktypes.h"

/* ==== Handles, links and file access ==== */

/* ==== end: Handles, links and file access ==== */

/* ==== File times ==== */

/* ==== end: File times ==== */

/* ==== Last system error ==== */

/* ==== end: Last system error ==== */

#endif
