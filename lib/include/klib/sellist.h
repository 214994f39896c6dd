/* Interactive pick list: a list of names shown on the console in up to four columns, one of which
 * the user picks by its number or by (part of) its name. Output goes through aprintf, so its
 * colours become console colours; answers are read from standard input a line at a time. */
#ifndef KLIB_SELLIST_H
#define KLIB_SELLIST_H

#include "klib/ktypes.h"

#ifdef __cplusplus
extern "C" {
#endif

#define SELLIST_MAX 512      /* entries */
#define SELLIST_NAMELEN 64   /* bytes per entry, the terminating zero included */

/* The list shown, owned by the caller. */
typedef struct SELLIST {
    char names[SELLIST_MAX][SELLIST_NAMELEN];  /* each ends in a zero byte */
    int32_t count;                             /* entries in use, 0-512 */
} SELLIST;

/* Shows the list (80 columns: up to four columns of names no wider than `width_limit`, cut at a
 * character boundary) and asks for one entry, with `what` in the prompt: by number (numbered
 * non-zero; 1 to count) or by name (equal, else the one entry beginning with the answer, else
 * the one containing it, case ignored), asking again until the answer names exactly one entry.
 * Returns its 0-based index; -1 when the answer starts with 'q' or 'Q' or standard input ends.
 * Answers are read a line at a time (126 characters used, the rest of a longer line dropped);
 * a number too large for an int counts as out of range. */
int sellist_user_pick(const SELLIST *list, const char *what, int width_limit, int numbered);

#ifdef __cplusplus
}
#endif

#endif
