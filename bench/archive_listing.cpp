/* The listing reader timed from inside: reads an archiver's listing into a file list with
 * filelist_fill_from_archive (folders included) and prints the processor seconds (user and
 * system) of the reading and the number of entries.
 *   archive_listing LISTING */
#include "klib/filelist.h"
#include "klib/kzfile.h"

#include <cstdio>

#include <sys/resource.h>

static double now()
{
    struct rusage u;
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

int main(int argc, char **argv)
{
    if (argc < 2) return 2;
    double t0 = now();
    KZFILE *h = kzopen(argv[1], "rb");
    if (!h) return 1;
    FILELIST fl;
    filelist_init(&fl);
    long long n = (long long)filelist_fill_from_archive(&fl, h, 0, 1);
    kzclose(h);
    double t1 = now();
    printf("%.3f %lld\n", t1 - t0, n);
    filelist_free(&fl);
    return 0;
}
