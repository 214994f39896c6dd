// scan: the library's disk scan alone, as twinlift runs it on each tree (whole tree, files only), so
// that it can be timed against find listing the same tree. -s also sorts the list by name.
// usage: scan [-s] <folder>   prints the number of entries
#include <cstdio>
#include <cstring>

#include "klib/filelist.h"

int main(int argc, char** argv)
{
    bool sort = argc > 2 && strcmp(argv[1], "-s") == 0;
    if (argc < 2 || (sort && argc < 3)) {
        fprintf(stderr, "usage: scan [-s] <folder>\n");
        return 2;
    }
    char path[KFILE_PATHMAX];
    if (snprintf(path, sizeof path, "%s\\*", argv[sort ? 2 : 1]) >= (int)sizeof path) return 2;
    FILELIST list;
    filelist_init(&list);
    filelist_fill_from_disk_1(&list, path, 1, 0);
    if (sort) filelist_sort_by_name(&list);
    printf("%llu\n", (unsigned long long)list.n);
    filelist_free(&list);
    return 0;
}
