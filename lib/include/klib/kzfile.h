#ifndef KLIB_KZFILE_H
#define KLIB_KZFILE_H

#include "klib/ktypes.h"

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif

#endif
