// recfind: the library's recursive search over a tree, as a caller walks it: every match
// delivered one at a time. Prints the number of files found and the walk's own seconds (the
// latter for the Windows build under Wine, where starting the process costs more than the walk).
// usage: recfind <folder> <name pattern>
#include <chrono>
#include <cstdio>

#include "klib/kfile.h"

int main(int argc, char **argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: recfind <folder> <name pattern>\n");
        return 2;
    }
    char pattern[KFILE_PATHMAX];
    if (snprintf(pattern, sizeof pattern, "%s\\%s", argv[1], argv[2]) >= (int)sizeof pattern) return 2;
    auto start = std::chrono::steady_clock::now();
    KFILEREC rec;
    long long n = 0;
    int r;
    for (r = kfile_recfindfirst(pattern, &rec, 1); r == 1; r = kfile_recfindnext(&rec)) n++;
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    printf("%lld %.4f\n", n, secs);
    return r == 0 ? 0 : 1;
}
