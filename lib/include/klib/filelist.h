/* File lists: a folder name and an array of entries (name, date, size, attribute bits), filled by
 * scanning folder trees and ordered in place.
 *
 * Storage. A list owns one block: name text from offset 0 (`nchar` bytes in use out of
 * `ncharmax`), then the entry array at offset `ncharmax` (`nmax` slots). Invariants:
 * entry == buf + ncharmax, n <= nmax, nchar <= ncharmax, every entry's name points into the first
 * nchar bytes. The block is created by the first addition (49152 bytes: 32768 of name room and 256
 * slots) and only grows, at least doubling until 1 GiB. Entry and name pointers are valid only
 * until the next addition, which may move the block. An allocation failure ends the program with
 * status 10.
 *
 * Pattern lists (include and exclude) are arrays of texts ended by an empty text; a null list is
 * an empty one. An empty include list admits every name; an empty exclude list keeps nothing out.
 *
 * The scan is not reentrant (it keeps its folder, pattern and entry under construction in module
 * storage): one scan at a time per process. */
#ifndef KLIB_FILELIST_H
#define KLIB_FILELIST_H

#include "klib/ktypes.h"
#include "klib/kfile.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One entry, moved and sorted as a whole record. */
typedef struct FLENTRY {
    char *name;       /* in the owning list's block; relative to the list's dir, '\\' separators */
    KTM date;         /* last write, local time */
    double size;      /* bytes; 0 for folders found on disk */
    int32_t attrib;   /* KFILE_* bits */
} FLENTRY;

#ifdef __cplusplus
/* The growth rule sizes slots as 64 bytes per entry; list files store entries byte for byte. */
static_assert(sizeof(FLENTRY) == 64, "a file-list entry is 64 bytes on every platform");
#endif

/* Sort states (`sorted`). Every addition resets it to FILELIST_UNSORTED. */
#define FILELIST_UNSORTED 0
#define FILELIST_BY_NAME  1
#define FILELIST_BY_DATE  2
#define FILELIST_BY_SIZE  3   /* largest first */

/* Field order and widths are also the list file's layout. */
typedef struct FILELIST {
    char dir[KFILE_PATHMAX];  /* the folder the names are relative to, no trailing separator */
    FLENTRY *entry;           /* buf + ncharmax */
    uint64_t n;               /* entries in use */
    uint64_t nmax;            /* entry slots */
    int32_t sorted;           /* FILELIST_* sort state */
    uint64_t bufsize;         /* bytes in the block */
    char *buf;                /* the block; null while the list has none */
    uint64_t nchar;           /* bytes of name text in use */
    uint64_t ncharmax;        /* bytes reserved for name text */
} FILELIST;

/* Recursion levels of the scan. */
#define FILELIST_LEVEL_FOLDER   0  /* the folder itself only */
#define FILELIST_LEVEL_TREE     1  /* the whole tree */
#define FILELIST_LEVEL_ARCHIVES 2  /* the tree, archives listed as folders */
#define FILELIST_LEVEL_NESTED   3  /* as 2, and archives inside archives */

/* Folder modes of the scan (which folders become entries). */
#define FILELIST_FILES_ONLY     0
#define FILELIST_ALL_FOLDERS    1  /* each folder after its own contents */
#define FILELIST_BARE_FOLDERS   2  /* folders of which nothing became an entry */
#define FILELIST_EMPTY_FOLDERS  3  /* folders empty on disk */

/* ---- Storage ---- */

void filelist_init(FILELIST *fl);
/* Empties the list (n and nchar 0); the block and dir stay. */
void filelist_clear(FILELIST *fl);
/* Releases the block and resets the record as filelist_init; a list without a block is untouched. */
void filelist_free(FILELIST *fl);
/* Creates or grows the block so that one more entry with a name of need - 1 bytes fits. */
void filelist_realloc(FILELIST *fl, uint64_t need);
/* Appends a copy of the entry, its name copied into the block (the entry and its name may lie in
 * this list's own block). Resets the sort state. 1. */
int filelist_add_entry(FILELIST *fl, const FLENTRY *e);
/* As filelist_add_entry, storing `name` instead of the entry's own name when it is not null. */
int filelist_add_entry_ex(FILELIST *fl, const FLENTRY *e, const char *name);
/* Removes the entry and its name text (later names move down); out-of-range indices do nothing.
 * The sort state stays. */
void filelist_delete_entry(FILELIST *fl, int64_t index);
/* The sum of all sizes. */
double filelist_total_bytes(const FILELIST *fl);

/* ---- Disk scan ---- */

/* dir := the folder without a trailing separator; the list is emptied, then scanned into.
 * Returns the number of entries added. */
int64_t filelist_fill_from_disk(FILELIST *fl, const char *folder, const char *const *include,
                                const char *const *exclude, int level, int mode);
/* The path's folder part and last part may both hold '*' and '?': the wildcard parts of the
 * folder move into the pattern ('data\run*\out\*.csv' scans 'data' for 'run*\out\*.csv'), then
 * as filelist_fill_from_disk with that one include pattern. */
void filelist_fill_from_disk_1(FILELIST *fl, const char *path, int level, int mode);
/* The scanner: appends what it finds under the folder, recursing into itself; `start` is the
 * running count handed down. Returns the number of entries added (an archive that cannot be
 * listed contributes -1). Matches whose names do not fit the path buffers are skipped. */
int64_t filelist_disk_fill(FILELIST *fl, int64_t start, const char *folder,
                           const char *const *include, const char *const *exclude, int level,
                           int mode);
/* Appends the search match when it passes the pattern test (name relative to fl->dir); a
 * non-zero `link` adds KFILE_SYMLINK. Both counters grow by 1 when it is added. 1 added, 0 not. */
int filelist_conditionally_add_file(FILELIST *fl, const KFILE *k, const char *const *include,
                                    const char *const *exclude, int64_t *running, int64_t *added,
                                    int link);
/* -1 when the name passes the pattern test, 0 when it does not. */
int filelist_use_file(const char *name, const char *const *include, const char *const *exclude);
/* 1 when the pattern keeps the scan out of the folder: 'obj\*' and 'obj*' keep it out of 'obj',
 * 'obj' and '*.tmp' never do. */
int filelist_dir_name_match(const char *pattern, const char *name);
/* -1 when any exclude pattern keeps the scan out of the folder, else 0. */
int filelist_dir_excluded(const char *name, const char *const *unused, const char *const *exclude);

/* Link entries take the size and date of what they point to. */
void filelist_convert_symlink_sizes(FILELIST *fl);
/* Folder entries take the date of the newest file below them; folders without any are removed. */
void filelist_date_recursively(FILELIST *fl);

/* Hands an archive met by a scan at level 2 or more to the archive listing: appends its members
 * under `relfolder` and returns how many, or -1 when the archive cannot be listed. */
int64_t filelist_recursive_archive_add(FILELIST *fl, int64_t start, const char *relfolder,
                                       const char *archive, const char *const *include,
                                       const char *const *exclude, int level, int mode);

/* ---- Sorting (in place, not stable) ---- */

void filelist_sort_by_name(FILELIST *fl);      /* case-insensitive; FILELIST_BY_NAME */
void filelist_sort_by_basename(FILELIST *fl);  /* final part, then whole name; unsorted */
void filelist_sort_by_date(FILELIST *fl);      /* oldest first; FILELIST_BY_DATE */
void filelist_sort_by_size(FILELIST *fl);      /* largest first; FILELIST_BY_SIZE */

#ifdef __cplusplus
}
#endif

#endif
