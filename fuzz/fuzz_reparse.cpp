/* The reparse-data parser on arbitrary bytes and name buffers of every small size: it reads only
 * the bytes it was given, and a name it delivers is ended inside its buffer. */
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "kfile/reparse_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1) return 0;
    size_t namesize = data[0];  /* 0 to 255, so short buffers are met often */
    /* An exact-size copy: the sanitizer sees any read past the record. */
    std::vector<unsigned char> record(data + 1, data + size);
    std::vector<char> name(namesize + 1, 'x');
    int r = kfile__reparse_target(record.data(), record.size(), namesize ? name.data() : nullptr, namesize);
    if (r != 0 && r != 1) abort();
    if (namesize) {
        if (!memchr(name.data(), 0, namesize)) abort();
        if (name[namesize] != 'x') abort();
    }
    kfile__reparse_tag(record.data(), record.size());
    return 0;
}
