/* Compressed streams: big-endian items and the binary-content test. */
#include "klib/kzfile.h"
#include "klib/mem.h"

#include <string.h>

static void reverse(unsigned char *p, int32_t size)
{
    for (int32_t i = 0, j = size - 1; i < j; i++, j--) {
        unsigned char t = p[i];
        p[i] = p[j];
        p[j] = t;
    }
}

// Each item's bytes are reversed as it is read, and the count of whole items read comes back;
// items of 0 or 1 byte need no reversing, so for them the byte count from kzread is returned (0
// for size 0, the item count for size 1).
int64_t kzbe_read(KZFILE *h, void *buffer, int32_t size, int64_t count)
{
    if (!h || size < 0) return 0;
    if (size < 2) return kzread(h, buffer, (int64_t)size * count);
    if (count <= 0) return 0;
    unsigned char *p = (unsigned char *)buffer;
    int64_t done = 0;
    for (; done < count; done++, p += size) {
        // A short item stops the loop: it stays unreversed in the buffer and is not counted.
        if (kzread(h, p, size) != size) break;
        reverse(p, size);
    }
    return done;
}

int64_t kzbe_write(KZFILE *h, const void *data, int32_t size, int64_t count)
{
    if (!h || size < 0) return 0;
    if (size < 2) return kzwrite(h, data, (int64_t)size * count);
    if (count <= 0) return 0;
    unsigned char *work = nullptr;
    klm_mem_alloc_warn(&work, (uint64_t)size, "kfile_be_write", 10);
    const unsigned char *p = (const unsigned char *)data;
    int64_t done = 0;
    for (; done < count; done++, p += size) {
        // Each item is reversed in its own work copy, so the caller's data stays as given.
        memcpy(work, p, (size_t)size);
        reverse(work, size);
        if (kzwrite(h, work, size) != size) break;
    }
    klm_mem_free(&work, "kfile_be_write");
    return done;
}

// 1 only when one of the first `count` bytes is 128 or more; a name that cannot be opened, or a
// count of 0, gives 0.
int kfile_is_binary(const char *name, int64_t count)
{
    KZFILE *h = kzopen(name, "rb");
    if (!h) return 0;
    int binary = 0;
    for (int64_t i = 0; i < count; i++) {
        int c = kzgetc(h);
        if (c < 0) break;
        if (c >= 128) {
            binary = 1;
            break;
        }
    }
    kzclose(h);
    return binary;
}
