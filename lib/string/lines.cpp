/* Lines, tokens and numbers: cleaning and reading lines, word search, wildcards, number tests
 * and readers, ranges, a copying tokenizer.
 *
 * Fixed module buffers (the wstrtok copy and token, the range token, the get_pos_range copy)
 * are never overrun: longer input is cut or refused as each function says. Digit runs are
 * converted with saturation, never with atoi, whose overflow is undefined. */
#include "klib/string.h"

#include <ctype.h>
#include <stdlib.h>
#include <string.h>

#include <new>
#include <string>

#include "string/string_internal.h"

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_line_end(char c) { return c == '\n' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_number_separator(char c)
{
    return c == ' ' || c == '\t' || c == ',' || c == ';' || c == '\n' || c == '\r';
}
int lower(char c) { return tolower((unsigned char)c); }

/* [+-]digits over exactly [s, end); false when it is not of that form. The value saturates at
 * the 32-bit limits. `plus_only` refuses a leading '-'. */
bool parse_int(const char *s, const char *end, bool plus_only, int32_t *value)
{
    if (s < end && *s == '-' && plus_only) return false;
    int32_t v;
    const char *e = s < end ? string__scan_int(s, &v) : nullptr;
    if (e != end) return false;
    *value = v;
    return true;
}

/* Saturating value of the leading [blanks][+-]digits of s, 0 when there are none: what atoi
 * gives for text that fits. */
int32_t atoi_sat(const char *s)
{
    while (isspace((unsigned char)*s)) s++;
    int32_t v = 0;
    string__scan_int(s, &v);
    return v;
}

const char *skip_digits(const char *s)
{
    while (is_digit(*s)) s++;
    return s;
}

/* Just past the character that starts at `t` (a UTF-8 sequence is one character). */
const char *next_char(const char *t)
{
    t++;
    while ((*t & 0xC0) == 0x80) t++;
    return t;
}

/* The wildcard matcher: '*' any run, '?' one character, ASCII case ignored; a star met when the
 * text is used up matches only as the pattern's last character ("a**" needs a character after the
 * "a"). It keeps only the latest star: when the text after it fails, that star takes one more
 * character and the rest is tried again. Constant space, never exponential time. */
int wild_match(const char *p, const char *t)
{
    const char *star = nullptr, *resume = nullptr;
    while (*t) {
        if (*p == '*') {
            while (*p == '*') p++;
            if (!*p) return 1;
            star = p;
            resume = t;
        } else if (*p == '?') {
            p++;
            t = next_char(t);
        } else if (*p && lower(*p) == lower(*t)) {
            p++;
            t++;
        } else if (star) {
            p = star;
            resume = next_char(resume);
            t = resume;
        } else {
            return 0;
        }
    }
    return !*p || (p[0] == '*' && !p[1]);
}

/* wstrtok's state: the text being split, its length, the token buffer. */
char wstr[1024];
int wstrlen;
char wtoken[1024];
const char wempty[1] = "";

/* The range readers' copy of the token being split. */
char rangetok[256];

} // namespace

const char *string__scan_int(const char *s, int32_t *value)
{
    bool neg = false;
    if (*s == '+' || *s == '-') neg = *s++ == '-';
    if (!is_digit(*s)) return nullptr;
    int64_t v = 0;
    for (; is_digit(*s); s++)
        if (v <= INT32_MAX) v = v * 10 + (*s - '0');  /* once past the limit it stays past */
    if (neg) v = -v;
    *value = v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : (int32_t)v;
    return s;
}

void clean_line_end(char *text)
{
    size_t n = 0;
    while (text[n] && !is_line_end(text[n])) n++;
    while (n > 0 && is_blank(text[n - 1])) n--;
    text[n] = 0;
}

void clean_line(char *text)
{
    clean_line_end(text);
    size_t start = 0;
    while (is_blank(text[start])) start++;
    if (start > 0) memmove(text, text + start, strlen(text + start) + 1);
}

char *get_line(char *buffer, int size, FILE *stream)
{
    /* With room for no character fgets would deliver an empty line forever. */
    if (size < 2 || !fgets(buffer, size, stream)) return nullptr;
    char *lf = strchr(buffer, '\n');
    if (lf) *lf = 0;
    return buffer;
}

char *get_line_cf(char *buffer, int size, FILE *stream)
{
    for (;;) {
        if (!get_line(buffer, size, stream)) return nullptr;
        if (buffer[0] == ';') continue;
        char *semi = strchr(buffer, ';');
        if (semi) *semi = 0;
        return buffer;
    }
}

int mem_get_line_cf(char *buffer, int maximum, const char *block, int64_t *position, int64_t length)
{
    if (maximum < 0) maximum = 0;
    for (;;) {
        int64_t p = *position;
        if (p >= length) return 0;
        int n = 0;
        while (p < length && block[p] != '\n' && n < maximum) {
            if (block[p] != '\r') buffer[n++] = block[p];
            p++;
        }
        buffer[n] = 0;
        while (p < length && block[p] != '\n') p++;  /* the rest of an over-long line */
        if (p < length) p++;
        *position = p;
        if (buffer[0] != ';') return 1;
    }
}

int in_string(const char *text, const char *word)
{
    size_t wl = strlen(word);
    if (wl == 0) return -1;
    for (size_t i = 0; text[i]; i++) {
        size_t j = 0;
        while (j < wl && text[i + j] && lower(text[i + j]) == lower(word[j])) j++;
        if (j == wl) return (int)i;
    }
    return -1;
}

int string_wild_match_ignore_case(const char *pattern, const char *text)
{
    return wild_match(pattern, text);
}

int is_a_number(const char *text)
{
    const char *s = text;
    if (*s == '+' || *s == '-') s++;
    if (is_digit(*s)) {
        s = skip_digits(s);
        if (*s == '.') s = skip_digits(s + 1);
    } else if (*s == '.' && is_digit(s[1])) {
        s = skip_digits(s + 1);
    } else {
        return 0;
    }
    if (*s == 'd' || *s == 'D' || *s == 'e' || *s == 'E') {
        s++;
        if (*s == '+' || *s == '-') s++;
        if (!is_digit(*s)) return 0;
        s = skip_digits(s);
    }
    return *s == 0;
}

int is_an_integer(const char *text)
{
    const char *s = text;
    if (*s == '+' || *s == '-') s++;
    return is_digit(*s) && *skip_digits(s) == 0;
}

int get_pos_range(const char *text, int32_t *first, int32_t *last)
{
    char copy[88];
    size_t len = strlen(text);
    if (len > 87) return 0;
    memcpy(copy, text, len + 1);
    if (copy[0] == '-') return 0;
    int32_t v;
    if (parse_int(copy, copy + len, true, &v)) {
        *first = *last = v;
        return 1;
    }
    const char *dash = len > 0 ? strchr(copy + 1, '-') : nullptr;
    if (!dash) return 0;
    if (!parse_int(copy, dash, true, &v)) return 0;
    *first = v;
    if (!parse_int(dash + 1, copy + len, false, &v)) return 0;
    *last = v;
    return 1;
}

int string_read_strings(const char *text, char **fields, int size, const char *delimiters,
                        int maximum)
{
    if (size < 1) return 0;
    int n = 0;
    const char *p = text;
    while (n < maximum && *p && !is_line_end(*p)) {
        bool quoted = *p == '"';
        if (quoted) p++;
        char *f = fields[n];
        int len = 0;
        while (*p && !strchr(delimiters, *p) && (quoted || !is_line_end(*p))) {
            /* the closing quote is dropped; what follows it is read as usual */
            if (!(quoted && *p == '"') && len < size - 1) f[len++] = *p;
            p++;
        }
        f[len] = 0;
        n++;
        if (*p && strchr(delimiters, *p)) {
            bool space = *p == ' ';
            p++;
            if (space)
                while (*p == ' ') p++;
        }
    }
    return n;
}

namespace {

/* Shared walk of the number readers: `take` converts and stores one token (already ended with
 * a zero byte) and says whether it was a number. */
template <typename Take>
int read_numbers(char *text, int maximum, Take take)
{
    int n = 0;
    char *p = text;
    while (n < maximum) {
        while (*p && is_number_separator(*p)) p++;
        if (!*p) break;
        char *q = p;
        while (*q && !is_number_separator(*q)) q++;
        char saved = *q;
        *q = 0;
        bool ok = take(p, n);
        *q = saved;
        if (!ok) break;
        n++;
        p = q;
    }
    return n;
}

} // namespace

int string_read_doubles(char *text, double *values, int maximum)
{
    return read_numbers(text, maximum, [values](const char *tok, int i) {
        if (!is_a_number(tok)) return false;
        values[i] = string_atof(tok);
        return true;
    });
}

int string_read_integers(char *text, int32_t *values, int maximum)
{
    return read_numbers(text, maximum, [values](const char *tok, int i) {
        return parse_int(tok, tok + strlen(tok), false, &values[i]);
    });
}

double string_atof(const char *text)
{
    /* The Windows run-time also takes 'd' or 'D' as the exponent letter ('2D+04'), as
     * is_a_number does; strtod elsewhere stops there. Such a number is read with an 'e'. */
    const char *s = text;
    while (isspace((unsigned char)*s)) s++;
    const char *p = s;
    if (*p == '+' || *p == '-') p++;
    const char *digits = p;
    p = skip_digits(p);
    bool mantissa = p != digits;
    if (*p == '.') {
        const char *fraction = p + 1;
        p = skip_digits(fraction);
        mantissa = mantissa || p != fraction;
    }
    if (!mantissa || (*p != 'd' && *p != 'D')) return strtod(text, nullptr);
    const char *e = p + 1;
    if (*e == '+' || *e == '-') e++;
    if (!is_digit(*e)) return strtod(text, nullptr);
    try {
        std::string number(s, skip_digits(e));
        number[p - s] = 'e';
        return strtod(number.c_str(), nullptr);
    } catch (const std::bad_alloc &) {
        return strtod(text, nullptr);  /* the mantissa alone rather than nothing */
    }
}

namespace {

/* Walks the tokens of a range text, calling store(start, end) for each range and
 * store(v, v) for each single value. Returns when the text is exhausted. */
template <typename Store>
void read_ranges(char *text, Store store)
{
    for (char *tok = strtok(text, ", \t"); tok; tok = strtok(nullptr, ", \t")) {
        size_t len = strlen(tok);
        if (len > sizeof rangetok - 1) continue;  /* refused: a cut number is another number */
        memcpy(rangetok, tok, len + 1);
        char *dash = strchr(rangetok + 1, '-');
        if (dash) {
            *dash = 0;
            store(rangetok, dash + 1);
        } else {
            store(rangetok, rangetok);
        }
    }
}

} // namespace

int range_to_darray(double *values, int maximum, char *text)
{
    int n = 0;
    read_ranges(text, [&](const char *a, const char *b) {
        double start = string_atof(a), end = string_atof(b);
        /* Stops at the maximum ('1-1e300' must not walk to its end), and where a step no longer
         * changes the value: a single value of 1e17, or an infinite one, is stored once. */
        for (double v = start; v <= end && n < maximum; v += 1) {
            values[n++] = v;
            if (v + 1 == v) break;
        }
    });
    return n;
}

int range_to_iarray(int32_t *values, int maximum, char *text)
{
    int n = 0;
    read_ranges(text, [&](const char *a, const char *b) {
        int64_t end = atoi_sat(b);
        for (int64_t v = atoi_sat(a); v <= end && n < maximum; v++) values[n++] = (int32_t)v;
    });
    return n;
}

const char *wstrtok(const char *text, const char *delimiters)
{
    char delim = delimiters[0];
    int start;
    if (text) {
        size_t len = strlen(text);
        if (len > sizeof wstr - 1) len = sizeof wstr - 1;
        memcpy(wstr, text, len);
        wstr[len] = 0;
        wstrlen = (int)len;
        if (len == 0) return wempty;
        start = 0;
    } else {
        int z = (int)strlen(wstr);  /* where the previous token was cut */
        if (z + 1 >= wstrlen) return wempty;
        wstr[z] = delim;
        start = z + 1;
    }
    char *end = delim ? strchr(wstr + start, delim) : nullptr;
    if (end) *end = 0;
    memcpy(wtoken, wstr + start, strlen(wstr + start) + 1);
    clean_line(wtoken);
    return wtoken;
}

uint32_t hexcolor(const char *text)
{
    uint32_t v = 0;
    for (const char *s = text; *s; s++) {
        int c = lower(*s);
        if (c >= '0' && c <= '9') v = (v << 4) | (uint32_t)(c - '0');
        else if (c >= 'a' && c <= 'f') v = (v << 4) | (uint32_t)(c - 'a' + 10);
    }
    return v;
}
