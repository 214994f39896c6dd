/* The pick list: the columns on the console and the dialogue on standard input. */
#include "klib/sellist.h"
#include "klib/ansi.h"
#include "klib/string.h"

#include <ctype.h>
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static const char bold[] = "\x1b[1m\x1b[37m", normal[] = "\x1b[0m\x1b[37m";

static int entries(const SELLIST *list)
{
    return list->count < 0 ? 0 : list->count > SELLIST_MAX ? SELLIST_MAX : list->count;
}

/* The name of an entry as a text, whatever the caller left in its last byte. */
static size_t name_length(const SELLIST *list, int i)
{
    const char *n = list->names[i];
    size_t len = 0;
    while (len < SELLIST_NAMELEN - 1 && n[len]) len++;
    return len;
}

/* Characters of the first `len` bytes of a UTF-8 text: every byte but a continuation byte
 * starts one. */
static int characters(const char *text, size_t len)
{
    int n = 0;
    for (size_t i = 0; i < len; i++)
        if (((unsigned char)text[i] & 0xC0) != 0x80) n++;
    return n;
}

/* dst := the name cut to at most `width` characters, never inside a UTF-8 sequence; the
 * characters it holds. */
static int cut_name(char *dst, const SELLIST *list, int i, int width)
{
    const char *name = list->names[i];
    size_t len = name_length(list, i), end = 0;
    int chars = 0;
    if (width < 0) width = 0;
    while (end < len) {
        size_t next = end + 1;
        while (next < len && ((unsigned char)name[next] & 0xC0) == 0x80) next++;
        if (chars == width) break;
        chars++;
        end = next;
    }
    memcpy(dst, name, end);
    dst[end] = 0;
    return chars;
}

static void show(const SELLIST *list, int count, int width_limit, int numbered)
{
    int w = 0;
    for (int i = 0; i < count; i++) {
        int chars = characters(list->names[i], name_length(list, i));
        if (chars > w) w = chars;
    }
    if (w > width_limit) w = width_limit < 0 ? 0 : width_limit;
    int pad = numbered ? 6 : 2;
    int columns = 80 / (w + pad);
    columns = columns < 1 ? 1 : columns > 4 ? 4 : columns;
    int field = 80 / columns - pad;
    int rows = (count + columns - 1) / columns;
    for (int r = 0; r < rows; r++) {
        for (int c = 0; c < columns && r + c * rows < count; c++) {
            int i = r + c * rows;
            char name[SELLIST_NAMELEN];
            /* Padded by characters: a field of bytes would shift every column after a name
             * outside ASCII. */
            int fill = field - cut_name(name, list, i, field);
            if (numbered)
                aprintf("%s%s%3d%s. %s%*s", c ? " " : "", bold, i + 1, normal, name, fill, "");
            else
                aprintf("%s%s%s%*s%s  ", c ? " " : "", bold, name, fill, "", normal);
        }
        aprintf("\n");
    }
}

/* One line of the answer (126 characters used, the rest of a longer line read and dropped);
 * 0 at the end of input. */
static int read_answer(char *answer, int size)
{
    fflush(stdout);
    if (!fgets(answer, size, stdin)) return 0;
    if (!strchr(answer, '\n')) {
        int c;
        while ((c = getchar()) != EOF && c != '\n') {
        }
    }
    return 1;
}

/* The answer as a number the way the standard conversion reads it, kept within the int range
 * (a value beyond it is out of any list's range, never an overflow). */
static long answer_number(const char *answer)
{
    errno = 0;
    long v = strtol(answer, nullptr, 10);
    return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : v;
}

/* 1 when the first n bytes of a and b agree, letters compared without regard to case. */
static int same_prefix(const char *a, const char *b, size_t n)
{
    for (size_t i = 0; i < n; i++) {
        if (tolower((unsigned char)a[i]) != tolower((unsigned char)b[i])) return 0;
        if (!a[i]) return 1;
    }
    return 1;
}

/* The entry the name answer picks, or -1 when it is not exactly one. */
static int by_name(const SELLIST *list, int count, const char *answer)
{
    char name[SELLIST_NAMELEN];
    size_t len = strlen(answer);
    for (int i = 0; i < count; i++) {
        cut_name(name, list, i, SELLIST_NAMELEN);
        if (strlen(name) == len && same_prefix(name, answer, len)) return i;
    }
    int found = -1, hits = 0;
    for (int i = 0; i < count; i++) {
        cut_name(name, list, i, SELLIST_NAMELEN);
        if (same_prefix(name, answer, len)) {
            found = i;
            hits++;
        }
    }
    if (hits == 1) return found;
    hits = 0;
    for (int i = 0; i < count; i++) {
        cut_name(name, list, i, SELLIST_NAMELEN);
        if (in_string(name, answer) >= 0) {
            found = i;
            hits++;
        }
    }
    return hits == 1 ? found : -1;
}

int sellist_user_pick(const SELLIST *list, const char *what, int width_limit, int numbered)
{
    int count = entries(list);
    if (!what) what = "";
    show(list, count, width_limit, numbered);
    for (;;) {
        if (numbered)
            aprintf("Enter %s selection (q=quit):  \x1b[1m\x1b[32m", what);
        else
            aprintf("Enter %s from above (q=quit):  \x1b[1m\x1b[32m", what);
        char answer[127];
        int got = read_answer(answer, sizeof answer);
        aprintf("%s", normal);
        if (!got) return -1;
        clean_line(answer);
        if (answer[0] == 'q' || answer[0] == 'Q') return -1;
        if (numbered) {
            long v = answer_number(answer);
            if (v >= 1 && v <= count) return (int)v - 1;
            aprintf("\x1b[1m\x1b[33m\a\n** Selection must be between 1 and %d (inclusive) **\n\n%s", count, normal);
        } else {
            int i = by_name(list, count, answer);
            if (i >= 0) return i;
            aprintf("\x1b[1m\x1b[33m\a\n** Entry '%s' is not unique. **\n\n%s", answer, normal);
        }
    }
}
