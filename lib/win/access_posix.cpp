/* File access on POSIX, where there are no access lists: the owner gets read and write on the
 * object itself (a link is never followed). */
#include "klib/win.h"
#include "platform/kplat.h"

int win_grant_full_file_access(const char *path)
{
    return kplat_grant_owner_access(path) == 0 ? 0 : -6;
}
