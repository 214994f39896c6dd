/* The run record's reader on arbitrary bytes: it reads only what it was given, and whatever it
 * takes for a whole record is made again by the writer and read back as the same run and moves
 * (so a move the reader lets through is one the writer would have written). */
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "klib/ktree.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    /* An exact-size copy: the sanitizer sees any read past the bytes. */
    std::vector<unsigned char> bytes(data, data + size);
    KTREE_RECORD rec;
    int r = ktree_record_parse(bytes.data(), bytes.size(), &rec);
    if (r != 1) {
        if (r != 0 || rec.block || rec.count) abort();
        return 0;
    }
    for (uint32_t k = 0; k < rec.count; k++)
        if (!ktree_relative_name(rec.moves[k].first) || !ktree_relative_name(rec.moves[k].second)) abort();
    char *again = nullptr;
    size_t len = 0;
    if (ktree_record_encode(rec.run, rec.moves, rec.count, &again, &len) != 0) abort();
    KTREE_RECORD back;
    if (ktree_record_parse(again, len, &back) != 1 || back.run != rec.run || back.count != rec.count) abort();
    for (uint32_t k = 0; k < rec.count; k++)
        if (strcmp(back.moves[k].first, rec.moves[k].first) != 0 || strcmp(back.moves[k].second, rec.moves[k].second) != 0)
            abort();
    /* This release's records are made byte for byte as they were read. */
    if (bytes.size() > 15 && bytes[15] == 2 && (len != size || memcmp(again, data, size) != 0)) abort();
    free(again);
    ktree_record_free(&back);
    ktree_record_free(&rec);
    return 0;
}
