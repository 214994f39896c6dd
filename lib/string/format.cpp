/* Number formatting and text editing: thousands separators, fixed and exponent forms, the short
 * usage line, quoting, environment substitution, bounded copies and Base64. */
#include "klib/string.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

void comma_print_u64(char *dst, uint64_t n)
{
    /* Groups from the lowest up, into a scratch buffer filled from its end. */
    char tmp[32];
    char *p = tmp + sizeof tmp;
    *--p = '\0';
    int digits = 0;
    do {
        if (digits && digits % 3 == 0)
            *--p = ',';
        *--p = static_cast<char>('0' + n % 10);
        n /= 10;
        digits++;
    } while (n);
    memcpy(dst, p, static_cast<size_t>(tmp + sizeof tmp - p));
}

void comma_print(char *dst, int32_t n)
{
    /* The magnitude in 64 bits: -2147483648 has no 32-bit positive counterpart. */
    int64_t v = n;
    if (v < 0) {
        *dst++ = '-';
        v = -v;
    }
    comma_print_u64(dst, static_cast<uint64_t>(v));
}

void comma_dprint(char *dst, double x)
{
    if (x == 0) {
        strcpy(dst, "0");
        return;
    }
    double a = fabs(x);
    /* Beyond this the groups would not fit the 64-byte buffers callers use (and infinities and
     * NaN have no groups): plain %g. */
    if (!(a < 1e30)) {
        snprintf(dst, 64, "%g", x);
        return;
    }
    char tmp[96];
    char *p = tmp + sizeof tmp;
    *--p = '\0';
    int lowest = 1;
    for (;;) {
        double r = fmod(a, 1000.0);
        char group[48];
        snprintf(group, sizeof group, a >= 1000 ? "%03d" : "%d", static_cast<int>(r));
        if (lowest) {
            double frac = r - floor(r);
            if (frac != 0) {
                char ftxt[32];
                snprintf(ftxt, sizeof ftxt, "%g", frac);
                const char *dot = strchr(ftxt, '.');
                if (dot)
                    strncat(group, dot, sizeof group - strlen(group) - 1);
            }
        } else {
            *--p = ',';
        }
        size_t len = strlen(group);
        p -= len;
        memcpy(p, group, len);
        lowest = 0;
        /* Below 2^53, a - r is an exact multiple of 1000 and the division is exact, so every
         * group is the value's own digits. Above, both round, and the higher groups (each the
         * integer part of a remainder) can differ from the value's digits beyond about the
         * fifteenth. */
        double rest = a - r;
        a = rest / 1000.0;
        if (a == 0 || rest < 500)
            break;
    }
    if (x < 0)
        *--p = '-';
    memcpy(dst, p, static_cast<size_t>(tmp + sizeof tmp - p));
}

void decimal_string(char *dst, double x, int32_t decimals, int32_t spaceflag)
{
    /* NaN takes this branch too, so the digit loop below only ever sees a number below 1. */
    if (!(fabs(x) < 1)) {
        int prec = decimals < 0 ? 0 : decimals;
        sprintf(dst, "%*.*f", prec + 2 + (spaceflag ? 1 : 0), prec, x);
        return;
    }
    char *p = dst;
    if (x < 0) {
        *p++ = '-';
        x = -x;
    } else if (spaceflag) {
        *p++ = ' ';
    }
    *p++ = '.';
    x += 5 * exp((-decimals - 1) * 2.302585092994046);
    for (int32_t i = 0; i < decimals; i++) {
        x *= 10;
        int d = static_cast<int>(x);
        x -= d;
        *p++ = d >= 10 ? '#' : static_cast<char>('0' + d);
    }
    *p = '\0';
}

void exp_str(char *dst, int32_t width, int32_t precision, double x)
{
    int w = width < 1 ? 1 : width > 99999 ? 99999 : width;
    int prec = precision < 0 ? 0 : precision > 99999 ? 99999 : precision;
    sprintf(dst, "%*.*e", w, prec, x);
    char *e = strpbrk(dst, "eE");
    if (!e)
        return;
    char *digits = e + 1;
    if (*digits == '+' || *digits == '-')
        digits++;
    if (strlen(digits) != 3)
        return;
    sprintf(dst, "%*.*e", w + 1, prec, x);
    e = strpbrk(dst, "eE");
    digits = e + 1;
    if (*digits == '+' || *digits == '-')
        digits++;
    if (digits[0] == '0')
        memmove(digits, digits + 1, strlen(digits + 1) + 1);
    else
        strcpy(digits, "99");
}

/* Module buffers of pr_short_usage. */
static char firstline[96];
static char indent[96];
static char line[128];
static char option[128];

static int is_blank(char c)
{
    return c == ' ' || c == '\t';
}

static int is_line_end(char c)
{
    return c == '\0' || c == '\n' || c == '\r';
}

void pr_short_usage(const char *program, const char *usage)
{
    /* The name is cut to what the first line's buffer holds. */
    snprintf(firstline, sizeof firstline, "usage:  %s", program ? program : "");
    size_t indentlen = strlen(firstline);
    memset(indent, ' ', indentlen);
    indent[indentlen] = '\0';
    xstrncpy(line, firstline, sizeof line - 1);
    const char *s = usage ? usage : "";
    while (*s) {
        if (*s == '-') {
            /* " [" + the option's words up to the first blank that does not lead on to a "[" or
             * "<" argument, at most 80 characters + "]". */
            size_t n = 0;
            option[n++] = ' ';
            option[n++] = '[';
            for (const char *c = s; !is_line_end(*c) && n < 2 + 80; c++) {
                if (is_blank(*c) && c[1] != '[' && c[1] != '<')
                    break;
                option[n++] = *c;
            }
            option[n++] = ']';
            option[n] = '\0';
            if (strlen(line) + n > 78) {
                puts(line);
                xstrncpy(line, indent, sizeof line - 1);
            }
            xstrncat(line, option, sizeof line - 1);
        }
        while (*s && *s != '\n')
            s++;
        if (*s)
            s++;
    }
    puts(line);
}

void clean_quotes(char *text)
{
    char q = text[0];
    if (q != '"' && q != '\'')
        return;
    size_t len = strlen(text);
    memmove(text, text + 1, len);
    len--;
    if (len && text[len - 1] == q)
        text[len - 1] = '\0';
}

void double_quote_if_has_spaces(char *text)
{
    if (!strpbrk(text, " \t"))
        return;
    size_t len = strlen(text);
    memmove(text + 1, text, len);
    text[0] = '"';
    text[len + 1] = '"';
    text[len + 2] = '\0';
}

void envvar_subst(char *dst, const char *text, size_t dstsize)
{
    if (!dstsize)
        return;
    size_t out = 0;
    const size_t cap = dstsize - 1;
    char name[120];
    const char *s = text;
    while (*s && out < cap) {
        if (*s == '$') {
            size_t n = strcspn(s + 1, " /:\\");
            const char *value = nullptr;
            /* Names longer than the name buffer are left as written, like unknown ones. */
            if (n > 0 && n < sizeof name) {
                memcpy(name, s + 1, n);
                name[n] = '\0';
                value = getenv(name);
            }
            if (value) {
                while (*value && out < cap)
                    dst[out++] = *value++;
                s += 1 + n;
                continue;
            }
        }
        dst[out++] = *s++;
    }
    dst[out] = '\0';
}

char *xstrncpy(char *dst, const char *src, size_t n)
{
    strncpy(dst, src, n);
    dst[n] = '\0';
    return dst;
}

void xstrncat(char *dst, const char *src, size_t n)
{
    size_t len = strnlen(dst, n + 1);
    if (len > n) {
        dst[n] = '\0';
        return;
    }
    size_t add = strnlen(src, n - len);
    memcpy(dst + len, src, add);
    dst[len + add] = '\0';
    dst[n] = '\0';
}

int32_t base64_encode(char *dst, const void *bytes, int32_t count)
{
    static const char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    if (count <= 0)
        return 0;
    const unsigned char *b = static_cast<const unsigned char *>(bytes);
    int32_t out = 0;
    for (int32_t i = 0; i < count; i += 3) {
        int32_t left = count - i;
        uint32_t v = static_cast<uint32_t>(b[i]) << 16;
        if (left > 1)
            v |= static_cast<uint32_t>(b[i + 1]) << 8;
        if (left > 2)
            v |= b[i + 2];
        dst[out++] = alphabet[(v >> 18) & 63];
        dst[out++] = alphabet[(v >> 12) & 63];
        dst[out++] = left > 1 ? alphabet[(v >> 6) & 63] : '=';
        dst[out++] = left > 2 ? alphabet[v & 63] : '=';
    }
    return out;
}
