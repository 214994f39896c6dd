/* The tree machinery of a two-tree merge: the run record that lists the moves of an unfinished run
 * (a hint for the next run, never a proof: every move it names is checked again on the disk), and
 * the walk of folders below a root through folder handles, never through a link.
 *
 * Relative names are UTF-8 with '\\' between components. Handles are the platform layer's open
 * folder handles (a descriptor on POSIX, a HANDLE on Windows) carried as intptr_t. Not for two
 * threads on one record or walk at once; nothing is kept in module storage. */
#ifndef KLIB_KTREE_H
#define KLIB_KTREE_H

#include "klib/ktypes.h"

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ==== The run record ==== */

/* The record's file name in the working folder, and the prefix of the temporary files a run makes
 * beside their destinations: ".twinlift-<16 hex digits of the run>-<n>". */
#define KTREE_RECORD_NAME ".twinlift-moves"
#define KTREE_TEMP_PREFIX ".twinlift-"

/* One move: the first copy's relative name (also the destination's, below the working folder) and
 * the second copy's. Both are relative names (ktree_relative_name) that compare equal with case
 * ignored (string_compare_ignore_case). */
typedef struct KTREE_MOVE {
    const char *first;
    const char *second;
} KTREE_MOVE;

/* A parsed record: the run that wrote it and its moves. The names point into `block`, which the
 * record owns; ktree_record_free releases both. */
typedef struct KTREE_RECORD {
    uint64_t run;
    uint32_t count;
    KTREE_MOVE *moves;
    void *block;
} KTREE_RECORD;

/* 1 when `name` is a relative name a record may hold: components between single '\\', none empty,
 * "." or "..", no '/', ':' (a drive or a stream) or control character 0, shorter than
 * KFILE_PATHMAX bytes. 0 otherwise. */
int ktree_relative_name(const char *name);

/* The bytes of a record of the run `run` listing `count` moves, in a block from malloc into *bytes
 * (the caller frees it with free) and its length into *len. 0; -1 when a move's names are not
 * fit for a record (*bytes is then null) or memory ran out. */
int ktree_record_encode(uint64_t run, const KTREE_MOVE *moves, uint32_t count, char **bytes, size_t *len);

/* Reads `len` bytes as a record: 1 they are one whole record (this release's, or the previous
 * release's, whose run is taken from its temporary names, 0 when they disagree), filled into *rec;
 * 0 they are not a record (short, cut, too long, a checksum that does not match, a name that is not
 * relative, names of a move that differ); -1 out of memory. *rec is empty unless 1 is returned. */
int ktree_record_parse(const void *bytes, size_t len, KTREE_RECORD *rec);

/* 1 when the bytes may be a record of either version that a failure cut short or damaged, not
 * someone else's file: they start with the magic, are a start of it, or are zeros only (what a
 * power cut leaves of a file being written), empty included; 0 otherwise. */
int ktree_record_ours(const void *bytes, size_t len);

/* Releases what ktree_record_parse filled in and empties *rec; an empty record is left alone. */
void ktree_record_free(KTREE_RECORD *rec);

/* The temporary name ".twinlift-<run as 16 lower-case hex digits>-<n>" into `out` (`size` bytes):
 * its length, or -1 when it does not fit. */
int ktree_temp_name(char *out, size_t size, uint64_t run, uint32_t n);

/* 1 when `name` is a temporary name of the run `run` as ktree_temp_name makes them (any n), 0
 * otherwise. */
int ktree_temp_of_run(const char *name, uint64_t run);

/* ==== Walking folders through handles ==== */

/* No handle. */
#define KTREE_NOFD ((intptr_t)-1)
/* The most folders a relative name shorter than KFILE_PATHMAX can name. */
#define KTREE_DEPTH (KFILE_PATHMAX / 2)

/* What a folder is: its identity (volume and index), and the mount it was reached through. */
typedef struct KTREE_ID {
    uint64_t volume;
    uint64_t index;
    uint64_t mount;
} KTREE_ID;

/* Why the last call of a walk gave -1 (ktree_walk_to, ktree_walk_enter, ktree_remove_folder). */
enum {
    KTREE_WHY_SYSTEM = 0,  /* the platform refused (a link, a file, a failure): its error tells */
    KTREE_WHY_CHANGED = 1, /* a folder is not the one expected */
    KTREE_WHY_NAME = 2     /* a name no walk takes (empty, ".", "..", a separator, too long) */
};

/* A chain of open folders below a root handle, each entered by its name in the one above: the
 * root's own (never closed by the walk), then depth of the walk's own. Kept between lookups, so
 * that consecutive lookups in name order share the folders they have in common. */
typedef struct KTREE_WALK {
    intptr_t root;
    uint32_t depth;
    int why;                        /* after -1: KTREE_WHY_* */
    intptr_t handles[KTREE_DEPTH];  /* handles[k]: the folder at depth k + 1 */
    uint16_t ends[KTREE_DEPTH];     /* where the name of the folder at depth k + 1 ends in `path` */
    char path[KFILE_PATHMAX];       /* the open folders' relative name, "" at the root */
} KTREE_WALK;

/* Starts a walk at the open folder `root`, which stays the caller's. */
void ktree_walk_init(KTREE_WALK *w, intptr_t root);

/* Closes every folder the walk opened; the walk then stands at its root. */
void ktree_walk_close(KTREE_WALK *w);

/* The deepest open folder: the root at depth 0. */
intptr_t ktree_walk_top(const KTREE_WALK *w);

/* Opens the folder `name` (one component) in the deepest open folder and makes it the deepest,
 * never through a link. With `expect` it must be that folder (volume and index), else it is not
 * kept; with `create` a missing folder is made first. `got`, when not null, receives what was
 * opened. 1 entered; 0 nothing has the name (and with `create` it was made but is gone again); -1
 * a link, something else than a folder, a change, a bad name, a failure, a folder that could not be
 * made (w->why, and the platform's error is the failed call's). */
int ktree_walk_enter(KTREE_WALK *w, const char *name, const KTREE_ID *expect, int create, KTREE_ID *got);

/* Closes the deepest open folder; nothing at the root. */
void ktree_walk_leave(KTREE_WALK *w);

/* Stands the walk at the folder `folder` ("" the root, else a relative name), reusing the open
 * folders the two share and entering the rest as ktree_walk_enter does: `ids`, when not null, holds
 * the expected identity of each component's folder in order; `create` makes missing folders. 1 open
 * (*out, the walk's own handle, valid until the walk moves); 0 a folder on the way is missing; -1
 * blocked or changed (w->why). The folders reached before a failure stay open. */
int ktree_walk_to(KTREE_WALK *w, const char *folder, const KTREE_ID *ids, int create, intptr_t *out);

/* Removes the folder `folder` (a relative name below the root) when it is empty, through the walk:
 * the folder holding it is reached as ktree_walk_to does (`ids`, when not null, holds one identity
 * per component of `folder`, the folder's own last). A folder that is not the one expected is left.
 * 1 removed; 0 left: it holds something, is gone, or is another folder; -1 it could not be removed
 * or reached (w->why). Called for a tree's folders deepest first, it removes every folder that is
 * empty by its turn, and nothing that holds a file or a link. */
int ktree_remove_folder(KTREE_WALK *w, const char *folder, const KTREE_ID *ids);

#ifdef __cplusplus
}
#endif

#endif
