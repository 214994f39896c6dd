#ifndef KLIB_WIN_H
#define KLIB_WIN_H

#include "klib/ktypes.h"

#endif
