/* The external archivers: the runs of 7z, unzip and zip that list, extract and build archives.
 *
 * Each run finds its program in the absolute folders of PATH (ksys_which_program: never the
 * working folder, on Windows only .exe and .com) before anything else, starts it by that full
 * path with every argument as one argument (never through a command interpreter), with standard
 * input on the null device and without a console or terminal of ours, so that an archiver that
 * asks for a password reads end-of-file and gives up instead of waiting. The caller's working
 * folder is never changed: a run that needs another one starts the program in it, and when that
 * folder cannot be entered the program is not started.
 *
 * Names from outside input never become options: a relative archive path that begins with '-'
 * is passed as "./-..." (".\-..." on Windows); 7z gets "--" before the archive; a member name
 * that begins with '-' is refused (the run does not happen); unzip member names have '[', '*'
 * and '?' escaped so that they match only themselves. Member names are passed with '/' as the
 * separator, as archives store them. A run started in another folder gets the archive (or zip)
 * path made absolute from the caller's working folder.
 *
 * The exit status of an archiver is not looked at: the caller judges a run by its effect (the
 * listing file, the extracted file, the zip). Every run returns 1 when the program was started
 * and has ended, 0 when it was not started (not found, a name refused or too long, the folder or
 * a stream file could not be opened). Paths are UTF-8 (either separator). Runs block the calling
 * thread. */
#ifndef KLIB_ARCHIVER_H
#define KLIB_ARCHIVER_H

#include "klib/ktypes.h"

#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

/* "7z l -- <archive>": its output (7z list lines) into the file `listing` (created anew), its
 * errors to ours. 1 ran, 0 not started. */
int archiver_list_7z(const char *archive, const char *listing);
/* "unzip -C -v <archive>": its output (unzip verbose lines) into the file `listing` (created
 * anew), its errors to ours. 1 ran, 0 not started. */
int archiver_list_unzip(const char *archive, const char *listing);
/* "7z l -slt -- <archive>": its technical listing (one "Key = value" block per member) into the
 * file `listing` (created anew), its errors discarded. 1 ran, 0 not started. */
int archiver_list_7z_technical(const char *archive, const char *listing);
/* A listing run whose output is read as it comes, through a pipe: no listing file. */
typedef struct ARCHIVER_LISTING {
    FILE *stream;       /* the archiver's standard output; null when nothing runs */
    intptr_t process;   /* the process id (POSIX) or handle (Windows); 0 none */
} ARCHIVER_LISTING;
/* Starts "7z l -- <archive>" (sevenz non-zero) or "unzip -C -v <archive>" as the runs above,
 * with its standard output a pipe that run->stream reads; errors go to ours. 1 started: read the
 * stream to its end, then archiver_list_close. 0 not started (run->stream null). */
int archiver_list_open(ARCHIVER_LISTING *run, const char *archive, int sevenz);
/* Closes the stream and waits for the archiver to end (at once when it was never started). */
void archiver_list_close(ARCHIVER_LISTING *run);
/* "7z -r- -ssc -spd -aos e -- <archive> <member>" started in `folder` (an existing folder,
 * normally a fresh temporary one): the member of exactly that whole name (wildcards off, case
 * counting, never one of that name inside a folder) lands in the folder under its final name
 * part; of twins the first stays. Output and errors are discarded. 1 ran, 0 not started. */
int archiver_extract_7z_flat(const char *archive, const char *member, const char *folder);
/* "unzip -C -o -j <archive> <member>" started in `folder`: the member (matched without regard to
 * case) lands in the folder under its final name part, replacing a file of that name. Output and
 * errors are discarded. 1 ran, 0 not started. */
int archiver_extract_unzip_flat(const char *archive, const char *member, const char *folder);
/* "unzip -C -o <archive> <member>" started in `folder`: the member lands below the folder at its
 * path inside the archive (its folders created), replacing a file of that name. Output and
 * errors are discarded. Usable on its own: give a fresh folder from kfile_make_temp and look for
 * folder + member afterwards. 1 ran, 0 not started. */
int archiver_extract_unzip_folders(const char *archive, const char *member, const char *folder);
/* "unzip -n -j <archive> <member>" (with_folders 0) or "unzip -n <archive> <member>" started in
 * `folder`: the member of exactly that name (case counting) lands in the folder under its final
 * name part, or below it at its path inside the archive; nothing is overwritten, so of twins the
 * first stays. Output and errors are discarded. 1 ran, 0 not started. */
int archiver_extract_unzip_exact(const char *archive, const char *member, const char *folder,
                                 int with_folders);
/* "unzip -j <archive>" started in `folder`: every member lands in the folder under its final
 * name part (the first of several with one name stays; unzip is not asked to overwrite, and with
 * standard input on the null device it answers no question). Output and errors are discarded.
 * Usable on its own like archiver_extract_unzip_folders. 1 ran, 0 not started. */
int archiver_extract_unzip_all_flat(const char *archive, const char *folder);
/* "zip <zip> -nw -@" (wildcards off) started in `folder`, the names (one per line, relative to the folder) read from
 * the file `names`, output into `out` and errors into `err` (files created anew; null or empty
 * sends that stream to the null device). 1 ran, 0 not started. */
int archiver_zip_build(const char *zip, const char *names, const char *folder, const char *out,
                       const char *err);

/* A member as its archive lists it ("unzip -v", or "7z l -slt" for a ".7z"). */
typedef struct ARCHIVER_MEMBER {
    char name[KFILE_PATHMAX]; /* exactly as listed, '/' between its parts */
    uint64_t size;            /* the listed length */
    uint32_t crc;             /* the listed CRC-32 */
    int has_crc;              /* the listing gave one (or the member is empty) */
    int folder;               /* a folder of the archive */
} ARCHIVER_MEMBER;

/* The archive's entry for `member` into *found: the first of exactly that name (either
 * separator), else the first equal to it without regard to case; with `member` null, the first
 * entry that is not a folder. 1 found, 0 not (or the archive could not be listed). */
int archiver_find_member(const char *archive, const char *member, ARCHIVER_MEMBER *found);
/* 1 when `name` below `folder` (either separator; no "." or ".." part) is a regular file reached
 * without passing through any link, holding exactly the length and CRC-32 the entry lists.
 * Archivers restore links and keep data that failed its check: an extracted copy is handed on
 * only after this. */
int archiver_check_extracted(const char *folder, const char *name, const ARCHIVER_MEMBER *m);

#ifdef __cplusplus
}
#endif

#endif
