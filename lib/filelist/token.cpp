/* The token reader of the listing lines: blank-separated words, the rest of the line after the
 * last one read. */
#include "klib/filelist.h"

#include <string.h>

static int blank(char c) { return c == ' ' || c == '\t'; }

int nexttoken(char *token, const char *line, int32_t *pos)
{
    size_t len = strlen(line);
    if (*pos < 0 || (size_t)*pos > len) return 0;   /* a position outside the line holds nothing */
    size_t i = (size_t)*pos;
    while (blank(line[i])) i++;
    *pos = (int32_t)i;
    if (!line[i]) return 0;
    size_t start = i;
    while (line[i] && !blank(line[i])) i++;
    memcpy(token, line + start, i - start);
    token[i - start] = 0;
    while (blank(line[i])) i++;
    *pos = (int32_t)i;
    return -1;
}
