#ifndef KLIB_STRING_H
#define KLIB_STRING_H

#include "klib/ktypes.h"

/* ==== Lines, tokens and numbers ==== */

/* ==== end: Lines, tokens and numbers ==== */

/* ==== Date and time text ==== */

/* ==== end: Date and time text ==== */

/* ==== Character encodings (UTF-8, UTF-16, code points) ==== */

/* ==== end: Character encodings (UTF-8, UTF-16, code points) ==== */

/* ==== Number formatting and text editing ==== */

/* ==== end: Number formatting and text editing ==== */

#endif
