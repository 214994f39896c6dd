// The ANSI interpreter on arbitrary text: the strip path (a memory stream, emulation on and off)
// and the terminal path (a pseudo-terminal, sequences passed through). Removing or replacing a
// sequence never makes the text longer, which the strip path checks.
#include <fcntl.h>
#include <pty.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "klib/ansi.h"

static int master = -1;
static FILE *term = nullptr;

static void drain()
{
    char buf[4096];
    while (read(master, buf, sizeof buf) > 0) {
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (!term) {
        int slave = -1;
        if (openpty(&master, &slave, nullptr, nullptr, nullptr) == 0) {
            fcntl(master, F_SETFL, O_NONBLOCK);
            term = fdopen(slave, "w");
        }
    }
    std::string text(reinterpret_cast<const char *>(data), size);
    const char *s = text.c_str();  // up to the first zero byte, as a formatted message would be
    size_t len = strlen(s);
    for (int on = 0; on <= 1; on++) {
        ansi_set(on);
        char *out = nullptr;
        size_t outlen = 0;
        FILE *mem = open_memstream(&out, &outlen);
        afprintf(mem, "%s", s);
        fclose(mem);
        if (outlen > len)
            abort();
        free(out);
        if (term) {
            afprintf(term, "%s", s);
            fflush(term);
            drain();
        }
    }
    ansi_set(1);
    return 0;
}
