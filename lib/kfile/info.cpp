/* File utilities: the written-size report, refreshing a date, and the 64-bit check. */
#include "klib/kfile.h"
#include "klib/ansi.h"
#include "klib/string.h"
#include "platform/kplat.h"

#include <stdio.h>

void kfile_written_info(const char *path, FILE *stream)
{
    double size = kfile_size(path);
    if (size == -1) {
        nprintf(stream, "File %s not written!\n", path);
        return;
    }
    char text[64];
    comma_dprint(text, size);
    nprintf(stream, "%s bytes written to file %s.\n", text, path);
}

void kfile_touch(const char *path)
{
    /* Rewriting the first byte in place is what makes the system record a new write time; the
     * contents stay as they are. An empty file has no byte to rewrite. Written to, so the file
     * under the name itself, never through a link. */
    FILE *f = kplat_fopen(path, "rb+");
    if (!f) return;
    int c = fgetc(f);
    if (c != EOF && fseek(f, 0, SEEK_SET) == 0) fputc(c, f);
    fclose(f);
}

int kfile_check_file_64bit(void)
{
    return 0;
}
