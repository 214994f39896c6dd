#ifndef KLIB_ANSI_H
#define KLIB_ANSI_H

#include "klib/ktypes.h"

#endif
