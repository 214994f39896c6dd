/* Writing a file's bytes to a file, a device or a printer port. */
#include "klib/win.h"
#include "platform/kplat.h"

#include <stdio.h>

#define COPY_CHUNK 16384

int win_copy_file(const char *destination, const char *source)
{
    /* The source first: a missing one must not leave a new empty destination behind. */
    FILE *in = kplat_fopen(source, "rb");
    if (!in) return -2;
    /* Opened, not created anew: a device or port cannot be replaced, only written to. The caller
     * named the destination, so a link to it (as /dev/stdout is) is followed; never a folder.
     * Nobody else writes to it meanwhile (Windows). */
    KPLAT_STAT st, ost;
    kplat_fd out = kplat_open(KPLAT_CWD, destination,
                              KPLAT_O_WRITE | KPLAT_O_CREATE | KPLAT_O_FOLLOW | KPLAT_O_ANY | KPLAT_O_DENY_WRITE, 0666,
                              &ost);
    if (out == KPLAT_NOFD) {
        fclose(in);
        return -1;
    }
    /* The source is never rewritten while it is read (checked on the open files). */
    if (ost.kind == KPLAT_DIR || kplat_stream_stat(in, &st) != 0 || kplat_same(&st, &ost)) {
        fclose(in);
        kplat_close(out);
        return -1;
    }
    int result = 0;
    uint64_t left = st.size;
    char buf[COPY_CHUNK];
    while (result == 0 && left > 0) {
        size_t chunk = left < COPY_CHUNK ? (size_t)left : COPY_CHUNK;
        if (fread(buf, 1, chunk, in) != chunk) result = -3;
        else if (kplat_write(out, buf, chunk) != 0) result = -4;
        left -= chunk;
    }
    /* A file that was longer keeps no tail of its old bytes. Devices and ports have no end. */
    if (result == 0 && ost.kind == KPLAT_FILE && kplat_truncate(out, st.size) != 0) result = -4;
    fclose(in);
    if (kplat_close(out) != 0 && result == 0) result = -4;
    return result;
}
