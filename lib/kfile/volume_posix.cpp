/* Volume queries on POSIX: statvfs for sizes and name length, the mount table for the file
 * system's name. A volume label does not exist here and stays empty. */
#include <mntent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/statvfs.h>

#include "kfile/kfile_internal.h"
#include "klib/kfile.h"

/* The path to ask: the argument itself ("" is the working folder). */
static int volume_path(char *p, const char *arg)
{
    return kfile_os_path(p, arg[0] ? arg : ".");
}

/* The type of the file system mounted at the longest mount point that holds the path. */
static int fs_type(const char *path, char *type, size_t size)
{
    char *real = realpath(path, nullptr);
    if (!real) return 0;
    FILE *f = setmntent("/proc/self/mounts", "r");
    size_t best = 0;
    int found = 0;
    if (f) {
        struct mntent *m;
        while ((m = getmntent(f)) != nullptr) {
            size_t n = strlen(m->mnt_dir);
            int holds = strncmp(real, m->mnt_dir, n) == 0
                        && (real[n] == 0 || real[n] == '/' || strcmp(m->mnt_dir, "/") == 0);
            if (holds && n >= best) {
                best = n;
                snprintf(type, size, "%s", m->mnt_type);
                found = 1;
            }
        }
        endmntent(f);
    }
    free(real);
    return found;
}

void kfile_volumeinfo(const char *drive, char *label, char *serial, char *fsname, int32_t *maxname)
{
    char p[KFILE_PATHMAX];
    struct statvfs sv;
    int ok = volume_path(p, drive) && statvfs(p, &sv) == 0;
    if (label) strcpy(label, ok ? "" : "unknown");
    if (serial) sprintf(serial, "%d", ok ? (int32_t)(uint32_t)sv.f_fsid : -1);
    if (fsname) {
        if (!ok)
            strcpy(fsname, "unknown");
        else if (!fs_type(p, fsname, 100))
            fsname[0] = 0;
    }
    if (maxname) *maxname = ok ? (int32_t)sv.f_namemax : -1;
}

double kfile_freespace(const char *drive, double *total)
{
    char p[KFILE_PATHMAX];
    struct statvfs sv;
    if (!volume_path(p, drive) || statvfs(p, &sv) != 0) {
        if (total) *total = 0;
        return 0;
    }
    if (total) *total = (double)sv.f_blocks * (double)sv.f_frsize;
    return (double)sv.f_bavail * (double)sv.f_frsize;
}
