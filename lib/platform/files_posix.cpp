/* What the file module needs of the system on POSIX (Linux: statx for birth times, the mount
 * table for a file system's name): file times, link text, listing status, volumes, the working
 * folder, the environment and the temporary folder. */
#include "platform/kplat.h"
#include "platform/syscall.h"

#include <errno.h>
#include <fcntl.h>
#include <mntent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/vfs.h>
#include <time.h>
#include <unistd.h>

/* This file's system calls (platform/syscall.h); the names are shared with the other files'. */
#define FILES_CALLS(X)                                                                                        \
    X(futimens, futimens, int, (int fd, const struct timespec *t), (fd, t), (errno = EIO, -1))                \
    X(statx, statx, int, (int d, const char *n, int f, unsigned m, struct statx *x), (d, n, f, m, x),         \
      (errno = EIO, -1))                                                                                      \
    X(lstat, lstat, int, (const char *p, struct stat *s), (p, s), (errno = EIO, -1))                          \
    X(stat, stat, int, (const char *p, struct stat *s), (p, s), (errno = EIO, -1))                            \
    X(readlink, readlink, ssize_t, (const char *p, char *b, size_t n), (p, b, n), (errno = EIO, -1))          \
    X(statvfs, statvfs, int, (const char *p, struct statvfs *s), (p, s), (errno = EIO, -1))                   \
    X(statfs, statfs, int, (const char *p, struct statfs *s), (p, s), (errno = EIO, -1))                      \
    X(getcwd, getcwd, char *, (char *b, size_t n), (b, n), (errno = EIO, nullptr))                            \
    X(chdir, chdir, int, (const char *p), (p), (errno = EIO, -1))
KPLAT__SYSCALLS(kplat__sys_files, FILES_CALLS)
#define OS(name) SYS(kplat__sys_files, name)

#define FT_PER_SEC UINT64_C(10000000)

/* ---- File times ---- */

static struct timespec to_timespec(const uint64_t *ft)
{
    struct timespec ts;
    if (!ft) {
        ts.tv_sec = 0;
        ts.tv_nsec = UTIME_OMIT;
        return ts;
    }
    int32_t nsec = 0;
    ts.tv_sec = (time_t)kplat_filetime_to_unix(*ft, &nsec);
    ts.tv_nsec = nsec;
    return ts;
}

int kplat_set_times(kplat_fd fd, const uint64_t *access, const uint64_t *creation, const uint64_t *write)
{
    (void)creation;   /* no settable birth time here */
    struct timespec ts[2] = {to_timespec(access), to_timespec(write)};
    return OS(futimens)((int)fd, ts) == 0 ? 0 : -1;
}

int kplat_times(const char *path, int follow, uint64_t *access, uint64_t *creation, uint64_t *write)
{
    char os[KFILE_PATHMAX];
    struct statx sx;
    if (!kplat_os_path(os, path)) return -1;
    if (OS(statx)(AT_FDCWD, os, follow ? 0 : AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) return -1;
    const struct statx_timestamp *born = (sx.stx_mask & STATX_BTIME) ? &sx.stx_btime : &sx.stx_ctime;
    if (access) *access = kplat_filetime_from_unix(sx.stx_atime.tv_sec, sx.stx_atime.tv_nsec);
    if (creation) *creation = kplat_filetime_from_unix(born->tv_sec, born->tv_nsec);
    if (write) *write = kplat_filetime_from_unix(sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec);
    return 0;
}

/* ---- Calendar: file times broken down, computed as Windows does ---- */

#define FT_PER_DAY (FT_PER_SEC * 86400)

/* Days since 1970-01-01 of a proleptic Gregorian date, and back. */
static int64_t days_from_civil(int64_t y, unsigned m, unsigned d)
{
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = (unsigned)(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + (int64_t)doe - 719468;
}

static void civil_from_days(int64_t z, int64_t *y, unsigned *m, unsigned *d)
{
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = (unsigned)(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    *d = doy - (153 * mp + 2) / 5 + 1;
    *m = mp < 10 ? mp + 3 : mp - 9;
    *y = (int64_t)yoe + era * 400 + (*m <= 2);
}

static const int64_t days_1601_to_1970 = 134774;

int kplat_ft_to_systime(uint64_t v, KPLAT_SYSTIME *st)
{
    if (v >> 63) return -1; /* Windows refuses these too */
    int64_t days = (int64_t)(v / (uint64_t)FT_PER_DAY);
    uint64_t rest = v % (uint64_t)FT_PER_DAY;
    int64_t y;
    unsigned m, d;
    civil_from_days(days - days_1601_to_1970, &y, &m, &d);
    st->wYear = (uint16_t)y;
    st->wMonth = (uint16_t)m;
    st->wDay = (uint16_t)d;
    st->wDayOfWeek = (uint16_t)((days + 1) % 7); /* 1 January 1601 was a Monday */
    st->wHour = (uint16_t)(rest / (uint64_t)(FT_PER_SEC * 3600));
    st->wMinute = (uint16_t)(rest / (uint64_t)(FT_PER_SEC * 60) % 60);
    st->wSecond = (uint16_t)(rest / (uint64_t)FT_PER_SEC % 60);
    st->wMilliseconds = (uint16_t)(rest / 10000 % 1000);
    return 0;
}

int kplat_ft_from_systime(const KPLAT_SYSTIME *st, uint64_t *ft)
{
    if (st->wYear < 1601 || st->wYear > 30827 || st->wMonth < 1 || st->wMonth > 12 || st->wDay < 1
        || st->wDay > 31 || st->wHour > 23 || st->wMinute > 59 || st->wSecond > 59
        || st->wMilliseconds > 999)
        return -1;
    /* A day its month does not have (30 February, 29 February 2023) comes back as another date. */
    int64_t days = days_from_civil(st->wYear, st->wMonth, st->wDay);
    int64_t y;
    unsigned m, d;
    civil_from_days(days, &y, &m, &d);
    if (y != st->wYear || m != st->wMonth || d != st->wDay) return -1;
    days += days_1601_to_1970;
    uint64_t v = (uint64_t)days * (uint64_t)FT_PER_DAY
                 + ((uint64_t)st->wHour * 3600 + st->wMinute * 60 + st->wSecond) * FT_PER_SEC
                 + (uint64_t)st->wMilliseconds * 10000;
    *ft = v;
    return 0;
}

int64_t kplat_local_bias(int64_t at)
{
    time_t t = (time_t)at;
    struct tm lt;
    if (!localtime_r(&t, &lt)) return 0;
    return (int64_t)lt.tm_gmtoff * (int64_t)FT_PER_SEC;
}

int kplat_status(const char *path, KPLAT_STAT *st)
{
    return kplat_stat(path, 0, st);
}

/* ---- Links ---- */

int64_t kplat_link_data(const char *path, void *buf, size_t size)
{
    char os[KFILE_PATHMAX];
    struct stat st;
    if (!kplat_os_path(os, path) || OS(lstat)(os, &st) != 0) return -1;
    if (!S_ISLNK(st.st_mode)) {
        errno = EMEDIUMTYPE;   /* KPLAT_E_TYPE: something, but no link */
        return -1;
    }
    ssize_t n = OS(readlink)(os, (char *)buf, size);
    if (n < 0) errno = EMEDIUMTYPE;   /* gone or changed meanwhile: no link to read */
    return n;
}

/* ---- Listings with status ---- */

int kplat_list_stat(KPLAT_LIST *list, const KPLAT_ENTRY *e, KPLAT_STAT *st)
{
    /* One status query relative to the folder, asked only for the entries a caller wants. */
    return kplat_stat_at(list->dir, e->name, st);
}

int kplat_dir_dots(kplat_fd dir, KPLAT_STAT *dot, KPLAT_STAT *dotdot)
{
    /* The top folder holds itself, so every folder has both. */
    return kplat_fstat(dir, dot) == 0 && kplat_stat_at(dir, "..", dotdot) == 0 ? 0 : -1;
}

uint32_t kplat_attributes(const KPLAT_STAT *st, const char *name)
{
    uint32_t a = 0;
    int dir = st->kind == KPLAT_DIR || (st->kind == KPLAT_LINK && st->dir_link);
    if (st->kind == KPLAT_LINK) a |= KPLAT_A_REPARSE;
    if (dir) a |= KPLAT_A_DIRECTORY;
    else a |= KPLAT_A_ARCHIVE;
    if (st->kind == KPLAT_OTHER) a |= KPLAT_A_SYSTEM;   /* FIFO, socket or device */
    if (st->kind != KPLAT_LINK && st->readonly) a |= KPLAT_A_READONLY;
    if (name[0] == '.' && strcmp(name, ".") != 0 && strcmp(name, "..") != 0) a |= KPLAT_A_HIDDEN;
    return a;
}

/* ---- Volumes ---- */

/* The path to ask: the argument itself ("" is the working folder). */
static int volume_path(char *p, const char *arg)
{
    return kplat_os_path(p, arg[0] ? arg : ".");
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

int kplat_volume_info(const char *volume, KPLAT_VOLUME *v)
{
    char p[KFILE_PATHMAX];
    struct statvfs sv;
    if (!volume_path(p, volume) || OS(statvfs)(p, &sv) != 0) return -1;
    v->label[0] = 0;   /* POSIX volumes have no label */
    if (!fs_type(p, v->fsname, sizeof v->fsname)) v->fsname[0] = 0;
    v->serial = (uint32_t)sv.f_fsid;
    v->maxname = (uint32_t)sv.f_namemax;
    return 0;
}

int kplat_volume_space(const char *volume, uint64_t *free_bytes, uint64_t *total_bytes)
{
    char p[KFILE_PATHMAX];
    struct statvfs sv;
    if (!volume_path(p, volume) || OS(statvfs)(p, &sv) != 0) return -1;
    *free_bytes = (uint64_t)sv.f_bavail * sv.f_frsize;
    *total_bytes = (uint64_t)sv.f_blocks * sv.f_frsize;
    return 0;
}

#define NTFS_SB_MAGIC 0x5346544e

int kplat_volume_is_ntfs(const char *path)
{
    /* Asked of the path, or of the nearest folder above it that exists (a file about to be created
     * lives on its folder's volume); a relative path ends at the working folder. */
    char p[KFILE_PATHMAX];
    if (!path || !path[0] || !kplat_os_path(p, path)) strcpy(p, ".");
    for (;;) {
        struct statfs sf;
        if (OS(statfs)(p, &sf) == 0) return sf.f_type == NTFS_SB_MAGIC;
        char *slash = strrchr(p, '/');
        if (!slash) {
            if (strcmp(p, ".") == 0) return -1;
            strcpy(p, ".");
        } else if (slash == p) {
            if (p[1] == 0) return -1;
            p[1] = 0;
        } else {
            *slash = 0;
        }
    }
}

/* ---- The working folder, the environment, the temporary folder ---- */

int kplat_getcwd(char *buf, size_t size)
{
    return OS(getcwd)(buf, size) ? 0 : -1;
}

int kplat_chdir(const char *path)
{
    char os[KFILE_PATHMAX];
    return kplat_os_path(os, path) && OS(chdir)(os) == 0 ? 0 : -1;
}

int kplat_getenv(const char *name, char *buf, size_t size)
{
    const char *v = getenv(name);
    size_t n = v ? strlen(v) : 0;
    if (!v || n >= size) return -1;
    memcpy(buf, v, n + 1);
    return (int)n;
}

const char *kplat_null_device(void)
{
    return "/dev/null";
}

/* TEMP, then TMP, then TMPDIR, then /tmp, and only then the working folder: never the working
 * folder while another is known, as that may be the very tree being scanned. */
int kplat_temp_dir(char *out, int env_only)
{
    (void)env_only;   /* the environment is the system's own answer here */
    static const char *const vars[] = {"TEMP", "TMP", "TMPDIR"};
    for (const char *var : vars) {
        const char *v = getenv(var);
        if (v && v[0] && kplat_path_copy(out, v)) return 0;
    }
    struct stat st;
    if (OS(stat)("/tmp", &st) == 0 && S_ISDIR(st.st_mode)) {
        strcpy(out, "/tmp");
        return 0;
    }
    strcpy(out, ".");
    return 0;
}
