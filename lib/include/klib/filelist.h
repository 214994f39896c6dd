#ifndef KLIB_FILELIST_H
#define KLIB_FILELIST_H

#include "klib/ktypes.h"

#endif
