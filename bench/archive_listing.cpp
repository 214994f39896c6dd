/* The listing reader timed from inside, in two ways:
 *   archive_listing LISTING           reads a listing file with filelist_fill_from_archive
 *                                     (folders included)
 *   archive_listing --archive ARCHIVE lists the archive as the library does, with
 *                                     filelist_fill_from_zip (the archiver's output read
 *                                     through a pipe as it comes; no folders)
 * and prints the processor seconds (user and system) of this process and of the archiver it
 * waited for, then the number of entries. */
#include "klib/filelist.h"
#include "klib/kzfile.h"

#include <cstdio>
#include <cstring>

#include <sys/resource.h>

static double seconds(int who)
{
    struct rusage u;
    getrusage(who, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

static double now() { return seconds(RUSAGE_SELF) + seconds(RUSAGE_CHILDREN); }

int main(int argc, char **argv)
{
    if (argc < 2) return 2;
    FILELIST fl;
    filelist_init(&fl);
    double t0 = now();
    long long n;
    if (strcmp(argv[1], "--archive") == 0) {
        if (argc < 3 || filelist_fill_from_zip(&fl, argv[2], nullptr) != 0) return 1;
        n = (long long)fl.n;
    } else {
        KZFILE *h = kzopen(argv[1], "rb");
        if (!h) return 1;
        n = (long long)filelist_fill_from_archive(&fl, h, 0, 1);
        kzclose(h);
    }
    double t1 = now();
    printf("%.3f %lld\n", t1 - t0, n);
    filelist_free(&fl);
    return 0;
}
