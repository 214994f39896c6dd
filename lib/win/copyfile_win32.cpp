/* Writing a file's bytes to a file, a device or a printer port. */
#include "klib/win.h"
#include "platform/kplat.h"

#include <windows.h>

#include <io.h>
#include <stdio.h>

#define COPY_CHUNK 16384

static HANDLE open_destination(const char *path)
{
    wchar_t w[KPLAT_WPATHMAX];
    if (kplat_utf16_path((wchar16 *)w, path, KPLAT_WPATHMAX) < 0) return INVALID_HANDLE_VALUE;
    /* Opened, not created anew: a device or port cannot be replaced, only written to. */
    return CreateFileW(w, GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

int win_copy_file(const char *destination, const char *source)
{
    /* The source first: a missing one must not leave a new empty destination behind. */
    FILE *in = kplat_fopen(source, "rb");
    if (!in) return -2;
    /* Unshared, so a destination that is the source (open for reading) cannot be opened. */
    HANDLE out = open_destination(destination);
    if (out == INVALID_HANDLE_VALUE) {
        fclose(in);
        return -1;
    }
    int result = 0;
    __int64 left = _filelengthi64(_fileno(in));
    if (left < 0) result = -3;
    char buf[COPY_CHUNK];
    while (result == 0 && left > 0) {
        DWORD chunk = left < COPY_CHUNK ? (DWORD)left : COPY_CHUNK, written = 0;
        if (fread(buf, 1, chunk, in) != chunk) {
            result = -3;
        } else if (!WriteFile(out, buf, chunk, &written, nullptr) || written != chunk) {
            result = -4;
        }
        left -= chunk;
    }
    /* A file that was longer keeps no tail of its old bytes: it now holds the source's bytes
     * alone. Devices and ports have no end to set. */
    if (result == 0 && GetFileType(out) == FILE_TYPE_DISK && !SetEndOfFile(out)) result = -4;
    fclose(in);
    CloseHandle(out);
    return result;
}
