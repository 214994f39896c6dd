/* File utilities: the text test and reading a whole text file into memory. */
#include "klib/kfile.h"
#include "klib/mem.h"
#include "platform/kplat.h"

#include <new>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>

static int is_text_byte(int c) { return (c >= 7 && c <= 13) || (c >= 32 && c <= 127); }

int kfile_ascii(const char *path, int64_t count)
{
    FILE *f = kplat_fopen(path, "rb");
    if (!f) return 0;
    int text = 1;
    for (int64_t i = 0; i < count; i++) {
        int c = getc(f);
        if (c == EOF) break;
        if (!is_text_byte(c)) {
            text = 0;
            break;
        }
    }
    fclose(f);
    return text;
}

int kfile_read_ascii_to_buf(char **pbuf, const char *path)
{
    /* Text-mode reading gives the block the platform's line ends (on Windows "\r\n" arrives as
     * "\n"), whatever the file used; no temporary copy is needed for that. */
    FILE *f = kplat_fopen(path, "r");
    if (!f) return -1;
    std::string text;
    int failed = 0;
    try {
        char piece[65536];
        size_t got;
        while ((got = fread(piece, 1, sizeof piece, f)) > 0) text.append(piece, got);
    } catch (const std::bad_alloc &) {
        failed = 2;
    }
    if (ferror(f)) failed = 1;
    if (fclose(f) != 0 && !failed) failed = 1;
    if (failed) return failed == 2 ? -6 : -7;
    if (text.empty()) return -5;
    char *block = (char *)malloc(text.size() + 1);
    if (!block) return -6;
    memcpy(block, text.data(), text.size() + 1);
    *pbuf = block;
    return 0;
}
