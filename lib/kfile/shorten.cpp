/* File utilities: shortening a growing log to its most recent header line and last lines.
 *
 * The shortened copy is written beside the log under a fresh, exclusively created name, flushed
 * to the disk, and then takes the log's place in one replacing rename: at every moment the log's
 * name holds either the whole old log or the whole new one. On any failure the copy is removed
 * and the log stays as it was. */
#include "klib/kfile.h"
#include "klib/ansi.h"
#include "kfile/kfile_internal.h"
#include "platform/kplat.h"

#include <stdio.h>
#include <string.h>

#define LINEMAX 1024

static int ascii_lower(int c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }

static int starts_with_ignore_case(const char *line, const char *marker)
{
    for (; *marker; line++, marker++)
        if (ascii_lower((unsigned char)*line) != ascii_lower((unsigned char)*marker)) return 0;
    return 1;
}

/* Writes the header, the omission line and the rest of the input to the copy, then flushes it
 * to the disk; 0, or -1 when anything was not written. */
static int write_copy(FILE *out, FILE *in, const char *header, int deleted)
{
    if (header[0] && fputs(header, out) < 0) return -1;
    if (deleted && fprintf(out, "[... %d lines deleted ...]\n", deleted) < 0) return -1;
    char piece[65536];
    size_t got;
    while ((got = fread(piece, 1, sizeof piece, in)) > 0)
        if (fwrite(piece, 1, got, out) != got) return -1;
    if (ferror(in)) return -1;
    return kplat_stream_sync(out);
}

double kfile_shorten_ascii(const char *path, const char *marker, double limit, double keep)
{
    /* Binary reading: positions are byte counts, and the kept lines are copied byte for byte. The
     * log under the name itself: its name is what gets replaced. */
    FILE *in = kplat_fopen(path, "rb");
    if (!in) return -2;
    if (kplat_fseek(in, 0, SEEK_END) != 0) {
        fclose(in);
        return -2;
    }
    double size = (double)kplat_ftell(in);
    if (limit >= size) {
        fclose(in);
        return -1;
    }

    char folder[KFILE_PATHMAX], temp[KFILE_PATHMAX];
    kplat_path_copy(folder, path);
    char *cut = nullptr;
    for (char *p = folder; *p; p++)
        if (*p == '\\' || *p == '/') cut = p + 1;
    if (cut) *cut = 0;
    else strcpy(folder, ".");
    if (!kfile_make_temp(temp, folder, nullptr, 0)) {
        fclose(in);
        return -3;
    }
    aprintf("Temp file = '%s'\n", temp);

    char line[LINEMAX], header[LINEMAX] = "";
    int deleted = 0, stopped = 0;
    kplat_fseek(in, 0, SEEK_SET);
    while (fgets(line, LINEMAX - 1, in)) {
        double rest = size - (double)kplat_ftell(in);
        if (marker && marker[0] && starts_with_ignore_case(line, marker)) {
            memcpy(header, line, strlen(line) + 1);
            deleted = 0;
        } else {
            deleted++;
        }
        if (rest <= keep) {
            stopped = 1;
            break;
        }
    }
    if (!stopped) {
        /* Only a negative keep gets here: nothing is to be kept. */
        fclose(in);
        kplat_remove(temp);
        return kplat_remove(path) == 0 ? 0 : -4;
    }

    FILE *out = kplat_fopen(temp, "wb");
    if (!out) {
        fclose(in);
        kplat_remove(temp);
        return -3;
    }
    int ok = write_copy(out, in, header, deleted) == 0;
    fclose(in);
    if (fclose(out) != 0) ok = 0;
    if (!ok || kplat_rename(temp, path, 1) != 0) {
        kplat_remove(temp);
        return -4;
    }
    double result = kfile_size(path);
    return result < 0 ? -5 : result;
}
