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
#include "klib/kzfile.h"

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

/* Sets up an empty list without a block; call it before any other use of the record. */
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

/* ---- Lookup and name index ---- */

/* The index of the entry of the list that corresponds to e, or -1. By the list's sort state: by
 * name, a binary search by name (without regard to case); by date, a binary search for an entry
 * of the same date to the second, whatever its name; otherwise the lowest index whose name is
 * equal. Where keys repeat, the binary search returns the first it meets. */
int32_t flentry_index(const FILELIST *fl, const FLENTRY *e);
/* 1 when the dates differ (to the second) or the sizes do, else 0. */
int flentry_different(const FLENTRY *a, const FLENTRY *b);
/* The first number in the name's final part ('shot0042.png' gives 42), or -1. A number too large
 * for 32 bits gives INT32_MAX. */
int32_t filelist_name_index1(const char *name);
/* The number just before the name's last dot ('scan12_part3.tif' gives 3), else as
 * filelist_name_index1. */
int32_t filelist_name_index2(const char *name);
/* Sort by those numbers, names without one first; the list is then in no known order (state 0),
 * except a list of fewer than two entries, which is left as it is. */
void filelist_sort_by_name_index1(FILELIST *fl);
void filelist_sort_by_name_index2(FILELIST *fl);

/* ---- List algebra ----
 *
 * Output lists must be set up with filelist_init and must not be one of the input lists. Two
 * removal styles: the compacting forms remove each entry with its name text (filelist_delete_entry);
 * the _fast forms move the kept entries down once and leave name text in the block (counted in
 * nchar until the list is cleared). Neither changes the sort state. Difference and union pair
 * entries with flentry_index; when their index array cannot be allocated they print
 * "<operation>: klm_mem_alloc fails, n=<count>" to standard error and end the program with
 * status 20 (an empty list needs no array). A searched list sorted by name is searched in
 * logarithmic time per entry, or all at once in one linear walk when both lists are in name order
 * and no name is in the searched one twice. */

/* out := a copy of src: dir, every entry in order, the sort state. out == src does nothing. */
void filelist_copy(FILELIST *out, const FILELIST *src);
/* out := a's dir and the entries of a without a corresponding entry in b or that differ from it
 * (flentry_different), in a's order. */
void filelist_diff(FILELIST *out, const FILELIST *a, const FILELIST *b);
/* Keeps, fast style, the entries without a corresponding entry in other or that differ from it. */
void filelist_diff_in_situ_fast(FILELIST *fl, const FILELIST *other);
/* out := a's dir and entries, then each entry of b without a corresponding one. A corresponding
 * entry takes b's date, size, attributes and name when b's is newer (newer != 0) or older
 * (newer == 0); equal dates keep a's. Sort state 0. */
void filelist_combine(FILELIST *out, const FILELIST *a, const FILELIST *b, int newer);
/* The same union into the list itself; an empty list takes other's dir, entries and sort state,
 * a non-empty one ends in state 0. fl == other does nothing. */
void filelist_combine_in_situ(FILELIST *fl, const FILELIST *other, int newer);

/* Compacting: removes the entries that fail the pattern test of filelist_use_file (exclude
 * first). Returns the remaining count. */
int64_t filelist_filter(FILELIST *fl, const char *const *include, const char *const *exclude);
/* Compacting: removes the names that do not match the pattern. Returns the remaining count. */
int64_t filelist_keep_only(FILELIST *fl, const char *pattern);
void filelist_keep_only_fast(FILELIST *fl, const char *pattern);
/* Compacting: removes the names that match the pattern. Returns the remaining count. */
int64_t filelist_remove(FILELIST *fl, const char *pattern);
void filelist_remove_fast(FILELIST *fl, const char *pattern);
/* Removes the entries whose full path (dir joined with the name) lies under a hush marker
 * (kfile_hushit); a full path longer than 511 bytes cannot be asked about and stays.
 * Compacting form: returns the remaining count. */
int64_t filelist_hushlist(FILELIST *fl);
void filelist_hushlist_fast(FILELIST *fl);
/* Fast: with a limit above 0 keeps the entries of at most `limit` bytes; otherwise nothing. */
void filelist_remove_files_larger_than(FILELIST *fl, double limit);
/* Keeps, fast style, the names that start with the sub-folder and a backslash (ASCII letters
 * without regard to case), strips that prefix from them and makes the sub-folder, as given, the
 * list's dir. 1 done; 0 when the text is longer than 511 bytes (a cut folder would be another
 * one): the list is then unchanged. */
int filelist_chdir_fast(FILELIST *fl, const char *sub);
/* Renames every entry relative to `folder` (dir joined with the name, dots removed, made relative)
 * and makes `folder`, as given, the list's dir. An entry whose new name (or full path) would not
 * fit 511 bytes leaves the list (fast style), since a cut name would name another file. Returns
 * the number of entries that left; -1 when the folder is longer than 511 bytes (list unchanged). */
int64_t filelist_redir(FILELIST *fl, const char *folder);
/* Renames the entry in the list's block (name text after it moves when the name grows; `name` may
 * be text of this list). The sort state stays, even when the order breaks. 1 done; 0 for an index
 * outside 0..n-1 (nothing changes). */
int filelist_new_entry_name(FILELIST *fl, int64_t index, const char *name);
/* For an index in 0..n-1 the entry there takes e's date, size, attributes and name (sort state
 * stays); for any other index e is appended. */
void filelist_copy_entry(FILELIST *fl, int64_t index, const FLENTRY *e);

/* Every entry's seconds become 0; a list sorted by date is then in no known order. */
void filelist_zero_seconds(FILELIST *fl);
/* Entries with odd seconds move one second later (carrying into minutes, hours, days, years);
 * a list sorted by date is then in no known order. Returns n. */
int64_t filelist_round_seconds(FILELIST *fl);
/* Days between the earliest and the latest date (local time), rounded to the nearest whole day;
 * 0 for fewer than two entries. */
int64_t filelist_span_days(const FILELIST *fl);
/* Every '/' of dir and of every name becomes '\'. */
void filelist_reslash(FILELIST *fl);

/* Appends an entry (name as written, folder date and size, KFILE_DIR) for every element of the
 * environment variable PATH that names an existing folder, in order, repeats included. Elements
 * are split at the platform's separator (';' on Windows, ':' on POSIX) and cleaned of blanks;
 * empty ones and ones longer than 511 bytes are passed over. dir is not touched. */
void filelist_add_path_dirs(FILELIST *fl);
/* Appends the folders found at the path (folder part and pattern, wildcards allowed), named by
 * full path. Folders whose full path would not fit 511 bytes are passed over. Not reentrant. */
void filelist_add_dirs_only(FILELIST *fl, const char *path);
/* Empties the list (dir too), then appends for each entry of `folders` (its name taken as a folder
 * path) the files there that match the pattern, named by full path. Names that would not fit 511
 * bytes are passed over. Not reentrant. */
void filelist_fill_from_dirs(FILELIST *fl, const FILELIST *folders, const char *pattern);

/* ---- Archive listings ----
 *
 * Listings as archivers print them, read line by line: 7z list lines ('2019-03-01 12:34:56
 * ....A 1234 567  docs/a.txt'), unzip's verbose lines (-v) and tar's verbose lines (best with
 * --full-time), each line recognised by its first characters. 7z and unzip print a table
 * between rule lines, with the archive's comment above it: an opening rule (7z's under its head
 * line, unzip's of eight columns) drops what the listing gave before it, and lines after the
 * closing rule add nothing; a listing that starts as an archiver's ('Archive:', '7-Zip') gives
 * members from its table alone. A listing without rules (tar's, the writers' below) is read
 * whole. Names are taken where the format places them, blanks at their ends included: 7z's name
 * column (53, where the rule's last column starts), two blanks after unzip's checksum, one after
 * the 'x' of the library's own lines and after tar's time; a tar link's target (' -> ', or
 * ' link to ' of a hard link) is cut off. A line that fails a check of its
 * format adds nothing (headers, rules, summaries, messages); so does a line of more than 4094
 * characters. Entries: the member path with backslash separators, the listed date as local time
 * (seconds 0 where the listing has none; a year before 1970 counts as 1970; a date the local-time
 * conversion refuses keeps its fields, with weekday, day of year and daylight flag 0), the
 * listed size, and only the bits KFILE_DIR, KFILE_READONLY and KFILE_SYMLINK (the last two from
 * tar lines). Tar names are unescaped ('\040' is a blank) unless the owner is "999/999", the
 * mark of the library's own tar lists. Not reentrant. */

/* Reads the listing to its end into the list, emptied first when `append` is 0. Folder members
 * become KFILE_DIR entries when `folders` is non-zero and are skipped otherwise. Each name is the
 * prefix (none when null or empty) with a backslash, then the member path; a name that would not
 * fit 511 bytes is refused, never cut, and so is every name when the prefix leaves no room. Names
 * must pass the pattern test of filelist_use_file (with the list's dir taken off when they start
 * with it). Returns the number of entries appended. */
int64_t filelist_fill_from_archive_ex(FILELIST *fl, KZFILE *listing, int append, int folders,
                                      const char *prefix, const char *const *include,
                                      const char *const *exclude);
/* filelist_fill_from_archive_ex without prefix and patterns. */
int64_t filelist_fill_from_archive(FILELIST *fl, KZFILE *listing, int append, int folders);

/* Listings written from a list, one line per entry, in the formats the reader takes: 7z style
 * ('2019-03-01 12:34:56 ....A         1234 x docs\a.txt', 'D....' for a folder), unzip style
 * ('     1234 x x x 03-01-19 12:34 x docs\a.txt', a folder's name followed by "/") and tar style
 * ('-rwxrwxrwx 999/999            1234 2019-03-01 12:34:56 docs\a.txt', type 'd' for a folder
 * and 's' for a link, "/" after a folder's name). Sizes are whole numbers of 64 bits. Names are
 * written as they are; a name holding a line feed or carriage return would read back as other
 * names and is left out. The unzip style's year has two digits where the date reader takes them
 * back to that year (structtm_from_datetime places them around the current year), all four
 * otherwise ('06-01-2045'). The 7z and unzip styles write to the caller's stream: the number of
 * entries left out (0: all written), or -1 when the stream reports a write error. */
int filelist_write_7zstyle_list(const FILELIST *fl, FILE *stream);
int filelist_write_zipstyle_list(const FILELIST *fl, FILE *stream);
/* The tar style into a new file at the path, opened with kzopen (a compressed extension gives a
 * gzip file): the number of entries left out (0: all written); -1 when it cannot be opened, -2
 * when a line or the closing failed. */
int filelist_write_tar_list(const FILELIST *fl, const char *path);

/* Moves entry dates by one hour where their daylight-saving state differs from the reference's:
 * the date of the path (the current time when the path is null or empty). With the reference in
 * daylight saving, entries with flag 0 move an hour back; otherwise entries with a non-zero flag
 * move an hour on. The flags stay. A reference whose date cannot be read changes nothing. */
void filelist_adjust_archive_datestamps_for_dst(FILELIST *fl, const char *reference);

/* The members of a Unix "!<arch>\n" archive (a static library) into the list, emptied first:
 * name, date (local time of the header's seconds; 1 January 1970 00:00 local when they cannot be
 * converted) and size, no attribute bits, in file order. A symbol table ("/" or "/SYM64/") first
 * and the long-name table ("//") give no entries; long names ("/<offset>") come from that table.
 * The file is read as hostile: the first header that fails a check (a size not in decimal digits
 * or beyond the bytes left, a long-name offset outside the table, a name with a zero byte) ends
 * the walk, keeping the entries read so far; a member whose name is longer than 255 bytes gives
 * no entry. 0 (also for a walk cut short); -1 not a regular file that can be opened, or 8 bytes
 * or less; -2 its first 8 bytes cannot be read; -3 no "!<arch>\n" signature (case ignored);
 * -4 too short for the first header's size field. */
int filelist_fill_from_ar(FILELIST *fl, const char *path);

/* Archives nested deeper than this are not opened (a member there counts as not openable), so an
 * archive that holds itself ends. */
#define FILELIST_ARCHIVE_DEPTH 16

/* dir := the archive path; the list is emptied and filled with the archive's members (no folder
 * entries) whose names match the pattern (null: all), listed by 7z for a ".7z" archive and by
 * unzip otherwise. 0; -1 when no listing could be made (no archiver, the path too long), the
 * list then keeping what it had. */
int filelist_fill_from_zip(FILELIST *fl, const char *archive, const char *pattern);
/* Builds the zip `zip` (made absolute) of the list's entries, named relative to its dir (a name
 * holding a line break is left out), with the external zip started in that folder, which keeps
 * zip's output in "z1.out" and "z1.err". An existing zip file is moved aside in its folder, put
 * back when no new zip appears and removed only once the new one is on the disk. Messages go to `messages` (none when null). 0 built; -1
 * something other than a file is at the path, or the old zip could not be moved ("make zipfile:
 * %s already exists."); -2 the file of names could not be written ("make zipfile:  Cannot open
 * temp file %s."); -3 no zip appeared ("make zipfile:  File %s not created."). */
int filelist_create_zipfile(const FILELIST *fl, const char *zip, FILE *messages);

/* ---- Archive members ----
 *
 * Here rather than with the compressed streams: a member is found through the archive's listing,
 * which the file lists read through the streams. */

/* Extracts the member into a fresh temporary folder (7z for a ".7z" archive, unzip otherwise,
 * without the member's folders); destination (KFILE_PATHMAX bytes) receives the copy's path.
 * 1 done; 0 when the copy is not there afterwards (a damaged archive, a member name beginning
 * with '-', no archiver): a message names the archive and member, the folder is removed and the
 * destination is empty. The caller removes the copy and its folder
 * (kfile_remove_file_plus_parent_dir). */
int archive_extract(const char *archive, const char *member, char *destination);
/* A read handle to the member of the archive, or, without an archive (null or empty), to the
 * path `member`, which may pass through archives ('C:\d\p.zip\in.7z\f.txt'): the first part of
 * the path that is not a folder must be an archive (by its name), and the rest is looked for
 * inside it, through archives nested in it (at most FILELIST_ARCHIVE_DEPTH deep). Names inside
 * archives are matched without regard to case. `extracted` (KFILE_PATHMAX bytes) receives the path
 * of the temporary copy that was opened, or "" (a plain path opened as it is). Null when nothing
 * can be opened, also for a member that names a folder of the archive. The caller closes the
 * handle, then removes a copy with kfile_remove_file_plus_parent_dir. */
KZFILE *kzopen_special(const char *archive, const char *member, char *extracted);

/* ---- List files ---- */

/* Saves the list as its binary image (a gzip file when the name has a compressed extension or
 * the partner rules say so, see kzopen); the list is not changed. The same list gives the same
 * bytes on every build. 0 when the whole file was written and closed; -1 not opened, -2 header,
 * -3 entries, -4 block (also a section of 2 GiB or more) not written whole, -5 closing failed. */
int filelist_write_to_file(const FILELIST *fl, const char *path);
/* Loads a list file (plain or gzip, with the partner fall-back of kzopen) into the list, whose
 * storage, if any, is released first. 0 when a whole, consistent list was read: the list then
 * owns a block like any other. -1 not opened, -2 header short or inconsistent, -3 entries short
 * or invalid, -4 block short, followed by more bytes, or a name outside the name text, -5
 * closing reported an error (a damaged gzip file). On failure the list has no storage. */
int filelist_read_from_file(FILELIST *fl, const char *path);

/* Blank-separated tokens (space and tab) of a line. From the position (an index into the line,
 * kept by the caller, starting at 0): -1 with the next token copied into `token` (which must
 * hold as many bytes as the line) and the position moved past the blanks that follow it; 0 at
 * the end of the line (also for a position outside the line), token untouched. */
int nexttoken(char *token, const char *line, int32_t *pos);
#ifdef __cplusplus
}
#endif

#endif
