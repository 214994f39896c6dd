/* Volume label, serial number, file system and free space, as the platform layer reports them. */
#include "klib/kfile.h"
#include "platform/kplat.h"

#include <stdio.h>
#include <string.h>

// Any output pointer may be null and is then skipped. When the platform query fails, the text
// fields read "unknown" and the numbers read -1, so the caller gets no separate error code.
void kfile_volumeinfo(const char *drive, char *label, char *serial, char *fsname, int32_t *maxname)
{
    KPLAT_VOLUME v;
    int ok = kplat_volume_info(drive, &v) == 0;
    if (label) strcpy(label, ok ? v.label : "unknown");
    if (serial) sprintf(serial, "%d", ok ? (int32_t)v.serial : -1);
    if (fsname) strcpy(fsname, ok ? v.fsname : "unknown");
    if (maxname) *maxname = ok ? (int32_t)v.maxname : -1;
}

// A failed query gives zero free and zero total bytes instead of an error. The byte counts become
// doubles, which are exact up to 2^53 bytes.
double kfile_freespace(const char *drive, double *total)
{
    uint64_t free_bytes = 0, total_bytes = 0;
    if (kplat_volume_space(drive, &free_bytes, &total_bytes) != 0) free_bytes = total_bytes = 0;
    if (total) *total = (double)total_bytes;
    return (double)free_bytes;
}
