#include "klib/mem.h"
