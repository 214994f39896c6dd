/* Temporary folder and names on POSIX. The temporary folder is never the working folder while
 * another is known: that may be the very tree being scanned. */
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <string.h>

#include "kfile/kfile_internal.h"
#include "kfile/temp_internal.h"
#include "klib/kfile.h"

static char tpath[KFILE_PATHMAX];

/* Files get the mode any created file gets (the caller may make it its final file); the name
 * alone is what must be exclusive. */
int kfile_temp_os_create(const char *name, int folder)
{
    char p[KFILE_PATHMAX];
    if (!kfile_os_path(p, name)) return -1;
    if (folder) {
        if (mkdir(p, 0777) == 0) return 1;
    } else {
        int fd = open(p, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            close(fd);
            return 1;
        }
    }
    return errno == EEXIST ? 0 : -1;
}

int kfile_temp_os_platform_name(char *tname, const char *folder, const char *prefix)
{
    return kfile_make_temp(tname, folder, prefix, 0);
}

int kfile_temp_os_runtime_name(char *tname, const char *folder, const char *prefix)
{
    char dir[KFILE_PATHMAX];
    kfile_temp_folder(dir, folder);
    return dir[0] && kfile_temp_free_name(tname, dir, (prefix && prefix[0]) ? prefix : "tmp");
}

uint64_t kfile_temp_os_seed(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ((uint64_t)ts.tv_sec * 1000000000u + (uint64_t)ts.tv_nsec) ^ ((uint64_t)getpid() << 40)
           ^ (uint64_t)time(nullptr);
}

static int is_folder(const char *path)
{
    char p[KFILE_PATHMAX];
    struct stat st;
    return kfile_os_path(p, path) && stat(p, &st) == 0 && S_ISDIR(st.st_mode);
}

/* TEMP, then TMP, then TMPDIR, then /tmp, and only then the working folder. */
void kfile_temppath_from_env(char *dst)
{
    static const char *const vars[] = {"TEMP", "TMP", "TMPDIR"};
    for (const char *var : vars) {
        const char *v = kfile_getenv(var);
        if (v && kfile_path_copy(dst, v)) return;
    }
    if (is_folder("/tmp")) {
        strcpy(dst, "/tmp");
        return;
    }
    strcpy(dst, ".");
}

char *kfile_temppath(char *dst)
{
    char dir[KFILE_PATHMAX];
    kfile_temppath_from_env(dir);
    size_t n = strlen(dir);
    tpath[0] = 0;
    if (n < 255 || (n == 255 && (dir[n - 1] == '\\' || dir[n - 1] == '/'))) {
        memcpy(tpath, dir, n + 1);
        if (dir[n - 1] != '\\' && dir[n - 1] != '/') strcat(tpath, "\\");
    }
    if (dst) memcpy(dst, tpath, strlen(tpath) + 1);
    return tpath;
}
