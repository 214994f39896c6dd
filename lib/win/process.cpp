/* The process's working folder, through the platform layer (UTF-8 names on both builds). */
#include "klib/win.h"
#include "platform/kplat.h"

int win_setdir(const char *folder)
{
    return folder && folder[0] && kplat_chdir(folder) == 0 ? 1 : 0;
}
