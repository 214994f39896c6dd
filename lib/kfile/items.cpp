/* File utilities: big-endian items on standard streams, and seeking a stream to a text. */
#include "klib/kfile.h"
#include "klib/mem.h"
#include "kfile/kfile_internal.h"

#include <stdio.h>
#include <string.h>
#include <vector>

static void reverse(unsigned char *p, int32_t size)
{
    for (int32_t i = 0, j = size - 1; i < j; i++, j--) {
        unsigned char t = p[i];
        p[i] = p[j];
        p[j] = t;
    }
}

int64_t kfile_be_read(void *buffer, int32_t size, int64_t count, FILE *f)
{
    if (size < 0 || count <= 0) return 0;
    // One-byte items have no byte order, so they are read in a single fread and the count of whole
    // items it returns is passed on; size 0 reads nothing.
    if (size < 2) return size ? (int64_t)fread(buffer, (size_t)size, (size_t)count, f) : 0;
    unsigned char *p = (unsigned char *)buffer;
    int64_t done = 0;
    // Each item is read whole and then reversed; a short read ends the loop, so done counts only
    // complete items and a partial item stays unreversed.
    for (; done < count; done++, p += size) {
        if (fread(p, 1, (size_t)size, f) != (size_t)size) break;
        reverse(p, size);
    }
    return done;
}

int64_t kfile_be_write(const void *data, int32_t size, int64_t count, FILE *f)
{
    if (size < 0 || count <= 0) return 0;
    if (size < 2) return size ? (int64_t)fwrite(data, (size_t)size, (size_t)count, f) : 0;
    unsigned char *work = nullptr;
    // One item's worth of scratch space, so the bytes are reversed there and the caller's data is
    // never changed.
    klm_mem_alloc_warn(&work, (uint64_t)size, "kfile_be_write", 10);
    const unsigned char *p = (const unsigned char *)data;
    int64_t done = 0;
    for (; done < count; done++, p += size) {
        memcpy(work, p, (size_t)size);
        reverse(work, size);
        if (fwrite(work, 1, (size_t)size, f) != (size_t)size) break;
    }
    klm_mem_free(&work, "kfile_be_write");
    return done;
}

int64_t kfile_seek_to(FILE *f, const char *text)
{
    size_t m = strlen(text);
    int64_t start = kplat_ftell(f);
    if (m == 0 || start < 0) return -1;
    /* The last m bytes read, in a ring: the first position at which they equal the text is the
     * first occurrence, found without moving the stream back and forth. */
    try {
        std::vector<char> ring(m);
        int64_t got = 0;
        for (int c; (c = getc(f)) != EOF;) {
            ring[(size_t)(got % (int64_t)m)] = (char)c;
            got++;
            // The ring is compared only once m bytes have been read and the newest byte equals the
            // text's last byte.
            if (got < (int64_t)m || c != (unsigned char)text[m - 1]) continue;
            // The oldest byte sits at got % m: for m = 3 and got = 5, the order is ring[2],
            // ring[0], ring[1].
            size_t first = (size_t)(got % (int64_t)m), i = 0;
            while (i < m && ring[(first + i) % m] == text[i]) i++;
            if (i == m) {
                // The match started m bytes before the end of what was read, so the stream is put
                // back at its first byte.
                int64_t at = start + got - (int64_t)m;
                return kplat_fseek(f, at, SEEK_SET) == 0 ? at : -1;
            }
        }
    } catch (const std::bad_alloc &) {
        void *none = nullptr;
        klm_mem_alloc_warn(&none, m, "kfile_seek_to", 10);
    }
    return -1;
}
