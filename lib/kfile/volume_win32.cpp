/* Volume label, serial number, file system and free space on Windows. */
#include <windows.h>

#include <stdio.h>
#include <string.h>

#include "kfile/kfile_internal.h"
#include "klib/kfile.h"
#include "klib/mem.h"
#include "klib/string.h"

/* The root to ask: "X:\" for a drive letter or "X:..." argument, otherwise the argument itself
 * (at most 254 characters, a network root such as \\server\share included) with a backslash
 * added. 0 when the argument is too long. */
static int volume_root(char *root, const char *arg)
{
    size_t n = strlen(arg);
    if ((n >= 2 && arg[1] == ':') || n == 1) {
        snprintf(root, 4, "%c:\\", arg[0]);
        return 1;
    }
    if (n > 254) return 0;
    memcpy(root, arg, n + 1);
    if (n == 0 || arg[n - 1] != '\\') strcat(root, "\\");
    return 1;
}

void kfile_volumeinfo(const char *drive, char *label, char *serial, char *fsname, int32_t *maxname)
{
    char root[MAX_PATH];
    wchar_t wlabel[200], wfs[100];
    DWORD ser = 0, maxlen = 0, flags = 0;
    BOOL ok = FALSE;
    if (volume_root(root, drive)) {
        wchar16 *w = kfile_wide_alloc(root);
        ok = w && GetVolumeInformationW((const wchar_t *)w, wlabel, 200, &ser, &maxlen, &flags, wfs, 100);
        klm_mem_free(&w, "kfile_volumeinfo");
    }
    if (label) {
        if (ok)
            utf16_to_utf8(label, (const wchar16 *)wlabel, 200);
        else
            strcpy(label, "unknown");
    }
    if (serial) sprintf(serial, "%d", ok ? (int32_t)ser : -1);
    if (fsname) {
        if (ok)
            utf16_to_utf8(fsname, (const wchar16 *)wfs, 100);
        else
            strcpy(fsname, "unknown");
    }
    if (maxname) *maxname = ok ? (int32_t)maxlen : -1;
}

double kfile_freespace(const char *drive, double *total)
{
    char root[MAX_PATH];
    DWORD spc = 0, bps = 0, freec = 0, totalc = 0;
    BOOL ok = FALSE;
    if (volume_root(root, drive)) {
        wchar16 *w = kfile_wide_alloc(root);
        ok = w && GetDiskFreeSpaceW((const wchar_t *)w, &spc, &bps, &freec, &totalc);
        klm_mem_free(&w, "kfile_freespace");
    }
    if (!ok) spc = bps = freec = totalc = 0; /* a volume that cannot be asked has no space */
    if (total) *total = (double)totalc * spc * bps;
    return (double)freec * spc * bps;
}
