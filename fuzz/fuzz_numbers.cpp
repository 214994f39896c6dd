/* Number, range and token readers: exactly sized buffers, saturating conversions, ranges that
 * end at the maximum count, module buffers never overrun. */
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "klib/string.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1) return 0;
    int maximum = data[0] % 16;
    std::string text((const char *)data + 1, size - 1);
    const char *t = text.c_str();
    std::vector<char> w(t, t + strlen(t) + 1);  /* a writable copy, restored by the readers */

    if (is_a_number(t) && !strpbrk(t, "dD")) {
        char *end;
        strtod(t, &end);
        if (*end) abort();  /* what is called a number must convert whole */
    }
    is_an_integer(t);
    int32_t a, b;
    get_pos_range(t, &a, &b);

    std::vector<double> d(maximum);
    std::vector<int32_t> iv(maximum);
    string_read_doubles(w.data(), d.data(), maximum);
    string_read_integers(w.data(), iv.data(), maximum);
    if (strcmp(w.data(), t) != 0) abort();

    std::vector<char> r1 = w, r2 = w;
    if (range_to_darray(d.data(), maximum, r1.data()) > maximum) abort();
    if (range_to_iarray(iv.data(), maximum, r2.data()) > maximum) abort();

    char bufs[4][3];
    char *fields[4] = {bufs[0], bufs[1], bufs[2], bufs[3]};
    string_read_strings(t, fields, 3, " ,;", maximum % 5);

    for (const char *tok = wstrtok(t, ","); *tok; tok = wstrtok(nullptr, ",")) {}
    hexcolor(t);
    in_string(t, "ab");

    std::vector<char> line(maximum + 1);
    int64_t pos = 0;
    while (mem_get_line_cf(line.data(), maximum, t, &pos, (int64_t)strlen(t))) {}
    std::vector<char> c(w);
    clean_line(c.data());
    return 0;
}
