#ifndef KLIB_KSYS_H
#define KLIB_KSYS_H

#include "klib/ktypes.h"

/* ==== System information ==== */

/* ==== end: System information ==== */

#endif
