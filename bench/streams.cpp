/* The compressed streams and the list files timed from inside: line and byte reading of a file,
 * and a list of N entries written and read back. Prints the processor seconds (user and system)
 * of the timed part only: on a shared machine they do not depend on what else runs.
 *   streams gets FILE | streams getc FILE | streams lstwrite N PATH | streams lstread PATH */
#include "klib/filelist.h"
#include "klib/kzfile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/resource.h>

static double now()
{
    struct rusage u;
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

int main(int argc, char **argv)
{
    if (argc < 3) return 2;
    double t0 = now();
    unsigned long long count = 0;
    if (!strcmp(argv[1], "gets") || !strcmp(argv[1], "getc")) {
        KZFILE *h = kzopen(argv[2], "rb");
        if (!h) return 1;
        if (argv[1][3] == 's') {
            static char line[4096];
            while (kzgets(line, sizeof line, h)) count += strlen(line);
        } else {
            while (kzgetc(h) != -1) count++;
        }
        if (kzclose(h) != 0) return 1;
    } else if (!strcmp(argv[1], "lstwrite") && argc == 4) {
        FILELIST fl;
        filelist_init(&fl);
        long n = atol(argv[2]);
        char name[64];
        for (long i = 0; i < n; i++) {
            snprintf(name, sizeof name, "src\\module%03ld\\part%02ld\\file%07ld.obj", i % 997, i % 31, i);
            FLENTRY e = {};
            e.name = name;
            e.date.tm_year = 120 + (int)(i % 5); e.date.tm_mon = (int)(i % 12); e.date.tm_mday = 1 + (int)(i % 28);
            e.size = (double)(i * 37 % 100000);
            e.attrib = KFILE_ARCHIVE;
            filelist_add_entry(&fl, &e);
        }
        t0 = now();
        if (filelist_write_to_file(&fl, argv[3]) != 0) return 1;
        count = fl.n;
        filelist_free(&fl);
    } else if (!strcmp(argv[1], "lstread")) {
        FILELIST fl;
        filelist_init(&fl);
        if (filelist_read_from_file(&fl, argv[2]) != 0) return 1;
        count = fl.n;
        filelist_free(&fl);
    } else {
        return 2;
    }
    printf("%.3f %llu\n", now() - t0, count);
    return 0;
}
