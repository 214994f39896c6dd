#ifndef KLIB_KFILE_H
#define KLIB_KFILE_H

#include "klib/ktypes.h"

#endif
