/* Umbrella header: the whole library. */
#ifndef KLIB_KLIB_H
#define KLIB_KLIB_H

#include "klib/ktypes.h"
#include "klib/mem.h"
#include "klib/string.h"
#include "klib/ktree.h"
#include "klib/ansi.h"
#include "klib/ksys.h"
#include "klib/win.h"
#include "klib/kfile.h"
#include "klib/filelist.h"
#include "klib/kzfile.h"
#include "klib/lookup.h"
#include "klib/sellist.h"
#include "klib/archiver.h"

#endif
