// cmploop: the plain comparison loop that twinlift's comparison is measured against. For every
// relative name in the list file (one a line, '/' separators), open <a>/name and <b>/name, read both
// in 64 KiB blocks and memcmp them until they differ or both end. No scan, no size shortcut, no
// moving: only the reads and the compares that any byte-by-byte comparison has to do.
//
// usage: cmploop <list> <a> <b>   prints: pairs=<n> identical=<n> bytes=<bytes read from both sides>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

static const size_t block = 64 * 1024;

// Reads until the block is full or the file ends; returns the bytes read, or -1 on error.
static ssize_t fill(int fd, char* buf)
{
    size_t got = 0;
    while (got < block) {
        ssize_t r = read(fd, buf + got, block - got);
        if (r < 0) return -1;
        if (r == 0) break;
        got += (size_t)r;
    }
    return (ssize_t)got;
}

int main(int argc, char** argv)
{
    if (argc != 4) {
        fprintf(stderr, "usage: cmploop <list> <a> <b>\n");
        return 2;
    }
    FILE* list = fopen(argv[1], "r");
    if (!list) { perror(argv[1]); return 2; }
    static char ba[block], bb[block];
    char line[4096];
    uint64_t pairs = 0, same = 0, bytes = 0;
    while (fgets(line, sizeof line, list)) {
        line[strcspn(line, "\n")] = 0;
        if (!line[0]) continue;
        std::string pa = std::string(argv[2]) + "/" + line, pb = std::string(argv[3]) + "/" + line;
        int fa = open(pa.c_str(), O_RDONLY), fb = open(pb.c_str(), O_RDONLY);
        pairs++;
        bool equal = fa >= 0 && fb >= 0;
        while (equal) {
            ssize_t na = fill(fa, ba), nb = fill(fb, bb);
            if (na < 0 || nb < 0) { equal = false; break; }
            bytes += (uint64_t)na + (uint64_t)nb;
            if (na != nb || memcmp(ba, bb, (size_t)na) != 0) equal = false;
            else if (na == 0) break;
        }
        if (equal) same++;
        if (fa >= 0) close(fa);
        if (fb >= 0) close(fb);
    }
    fclose(list);
    printf("pairs=%llu identical=%llu bytes=%llu\n", (unsigned long long)pairs, (unsigned long long)same,
           (unsigned long long)bytes);
    return 0;
}
