/* The token reader on arbitrary lines and starting positions: tokens fit the line, hold no
 * blanks, positions only move forward within the line, and the reading ends. */
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "klib/filelist.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1) return 0;
    std::string line((const char *)data + 1, size - 1);
    const char *l = line.c_str();
    size_t len = strlen(l);
    std::vector<char> token(len + 1, 'x');
    int32_t pos = (int32_t)data[0] - 8;   /* also before and beyond the line */
    size_t rounds = 0;
    for (;;) {
        int32_t before = pos;
        int r = nexttoken(token.data(), l, &pos);
        if (r == 0) break;
        if (r != -1) abort();
        if (pos <= before || (size_t)pos > len) abort();
        size_t t = strlen(token.data());
        if (t == 0 || t > len || strpbrk(token.data(), " \t")) abort();
        if (l[pos] == ' ' || l[pos] == '\t') abort();
        if (++rounds > len) abort();
    }
    return 0;
}
