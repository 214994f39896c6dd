#ifndef KLIB_MEM_H
#define KLIB_MEM_H

#include "klib/ktypes.h"

#endif
