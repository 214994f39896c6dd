/* A file's last-write time on Windows, through a handle shared with every other user. */
#include <windows.h>

#include "kfile/dates_internal.h"
#include "klib/kfile.h"

int kfile_os_write_time(const char *path, KFILETIME *ft)
{
    void *h = win_shared_handle_utf8(path);
    if (!h) return 0;
    int ok = GetFileTime((HANDLE)h, nullptr, nullptr, (FILETIME *)ft) != 0;
    win_close_handle(h);
    return ok;
}

int kfile_os_folder_date(const char *path, KTM *tm)
{
    /* The search on the exact name gives the parent's entry for it (Windows names hold no
     * wildcards). */
    KFILE k;
    int ok = kfile_findfirst(path, &k);
    if (ok) *tm = k.date;
    kfile_findclose(&k);
    return ok;
}
