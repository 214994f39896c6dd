#ifndef KLIB_STRING_H
#define KLIB_STRING_H

#include "klib/ktypes.h"

#endif
