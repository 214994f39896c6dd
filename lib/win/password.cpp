/* Reading a password with masked echo. The number of stars per character varies, so the screen
 * does not tell the length; nothing typed is echoed, kept elsewhere or logged. */
#include "klib/ansi.h"
#include "klib/win.h"
#include "platform/kplat.h"

#include <stdio.h>
#include <string.h>

namespace {

const int maxlen = 61;
const char *const mask[3] = {"***", "**", "****"};
const char *const unmask[3] = {"\b\b\b   \b\b\b", "\b\b  \b\b", "\b\b\b\b    \b\b\b\b"};

/* Stores through a volatile pointer so the clearing is not optimised away. */
void wipe(void *p, size_t n)
{
    volatile unsigned char *v = (volatile unsigned char *)p;
    while (n--) *v++ = 0;
}

} // namespace

int win_get_password(char *buffer, const char *prompt)
{
    /* The terminal is switched first: keys typed while the prompt appears are not echoed either. */
    int have_terminal = kplat_keys_open() == 0;
    if (!prompt) aprintf("Enter password:  ");
    else if (prompt[0]) aprintf("%s", prompt);
    fflush(stdout);
    if (!have_terminal) {
        aprintf("\n");
        return 0;
    }
    int n = 0;
    for (;;) {
        int c = kplat_keys_next();
        if (c == 13) {
            buffer[n] = '\0';
            aprintf("\x1b[80D%48s\x1b[80D", "");
            fflush(stdout);
            kplat_keys_close();
            return n;
        }
        if (c == 0 || c == 3 || c == 27 || c < 0) {
            wipe(buffer, (size_t)n);
            aprintf("\n");
            fflush(stdout);
            kplat_keys_close();
            return 0;
        }
        if (c == 8) {
            if (n > 0) {
                n--;
                buffer[n] = '\0';
                aprintf("%s", unmask[n % 3]);
            }
        } else if (n < maxlen) {
            buffer[n] = (char)c;
            aprintf("%s", mask[n % 3]);
            n++;
        }
        wipe(&c, sizeof c);
        fflush(stdout);
    }
}
