/* Network shares on POSIX: there is nothing to connect (shares are mounted by the system), so the
 * folder is only looked at; and paths have no drive letters. */
#include "klib/kfile.h"
#include "klib/win.h"
#include "platform/kplat.h"

int win_share_test_and_connect(const char *share, const char *subpath, const char *, const char *,
                               int32_t)
{
    char folder[KFILE_PATHMAX];
    kplat_path_copy(folder, share);
    if (folder[0]) kfile_fullname(folder, nullptr, subpath);
    if (!folder[0]) return -1;
    int status = kfile_status(folder);
    return status == 2 ? 0 : status == 0 ? -1 : -2;
}

int win_getsharename(const char *, char *result, int32_t size)
{
    if (result && size > 0) result[0] = 0;
    return -1;
}
