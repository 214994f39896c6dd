/* The ar reader on arbitrary files: it ends, it returns one of its results, and every entry has a
 * name that fits, no attribute bits and a size within the file. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "klib/filelist.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static std::string path = "/tmp/fuzz_ar." + std::to_string(getpid()) + ".a";
    /* Most inputs get the signature, so the walk itself is what is fuzzed. */
    std::string bytes;
    if (size > 0 && data[0] & 1) bytes = "!<arch>\n";
    if (size > 0) bytes.append((const char *)data + 1, size - 1);
    FILE *f = fopen(path.c_str(), "wb");
    if (!f) return 0;
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);

    FILELIST fl;
    filelist_init(&fl);
    int r = filelist_fill_from_ar(&fl, path.c_str());
    remove(path.c_str());
    if (r < -4 || r > 0) abort();
    if (r != 0 && fl.n) abort();
    for (uint64_t i = 0; i < fl.n; i++) {
        const FLENTRY *e = &fl.entry[i];
        size_t len = strlen(e->name);
        if (len == 0 || len > 255) abort();
        if (e->attrib != 0 || e->size < 0 || e->size > (double)bytes.size()) abort();
    }
    filelist_free(&fl);
    return 0;
}
