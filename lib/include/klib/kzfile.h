#ifndef KLIB_KZFILE_H
#define KLIB_KZFILE_H

#include "klib/ktypes.h"

#endif
