/* Archive-aware file lookup: finding a file by its plain name in a chain of places (the newest
 * usable copy wins), opening the newest file that matches a pattern, and reaching into zip
 * archives through the unzip runs of the archiver module. Built on file lists; the names keep
 * the kfile_ prefix of the files-and-paths operations they belong with.
 *
 * A candidate is usable unless its extension is "dll" (case ignored); a library is usable when
 * its header says it is a dynamic library for the machine this process runs on. Nothing is
 * loaded (loading runs the library's code, and candidates come from the working folder and
 * folders named by the environment), so a library whose own dependencies are missing still
 * counts as usable. POSIX: a process there loads no Windows library; a "dll" is never usable.
 *
 * Paths are UTF-8 in KFILE_PATHMAX buffers; a path that would not fit is passed over (never cut).
 * Not for two threads at once: the archive operations keep their temporary folder in module
 * storage. No operation changes the working folder. */
#ifndef KLIB_LOOKUP_H
#define KLIB_LOOKUP_H

#include "klib/ktypes.h"

#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Opens the most recently written file that matches the pattern (a file-list scan at the given
 * recursion level, files only) with the mode, and writes its path into `pattern` (KFILE_PATHMAX
 * bytes). The stream; null when nothing matches (the pattern is left as it was) or the file
 * cannot be opened. */
FILE *kfile_open_most_recent(char *pattern, const char *mode, int level);

/* Looks for the newest usable file called `name` (case ignored) in the folder `where` (the whole
 * tree below it when recurse is non-zero), or, when `where` holds '*', in each folder that
 * matches it, last in list order first. 0 found (fullname, KFILE_PATHMAX bytes, holds it); -1
 * `where` has no '*' and is not a folder; -2 the folder holds no usable file of that name; -3 no
 * folder matching the pattern does. */
int kfile_smartfind(char *fullname, const char *name, const char *where, int recurse);

/* Looks for a usable file `name` in these places, in order, and stops at the first find: with
 * no drive list, the folder named by the environment variable `envvar` (or the folder of the
 * file it names); the program search path (use_path; the find must carry the name itself, not
 * an added extension); the working folder (use_cwd); the program's folder (use_exedir); then
 * the folder list (ended by ""; a leading '+' searches the whole tree below), on each drive of
 * `drives` (its first 31 letters) for entries without a drive, once for entries with one; with
 * no drive list each entry is searched once as written. 0 found (fullname, KFILE_PATHMAX bytes,
 * holds it), -99 not found. */
int kfile_find_file(char *fullname, const char *name, const char *const *folders, const char *drives,
                    int use_path, int use_cwd, int use_exedir, const char *envvar);

/* fullname (KFILE_PATHMAX bytes) := where the file `name` of `container` can be opened. For a
 * container with the extension "zip" the member is extracted with its folders into a fresh
 * temporary folder (created exclusively; its name is kept for kfile_zipex_cleanup) and fullname
 * is that folder joined with name; whether the member came out shows when it is opened (a member
 * name beginning with '-' is never passed to unzip). Otherwise fullname is container joined with
 * name. "" when a name does not fit or no temporary folder could be made. Returns fullname. */
char *kfile_fullname_zipex(char *fullname, const char *container, const char *name);
/* Removes the temporary folder of the last kfile_fullname_zipex with everything in it, and
 * forgets it. Call it before the next kfile_fullname_zipex, which forgets the folder without
 * removing it. */
void kfile_zipex_cleanup(void);

/* Extracts the archive named in `zipname` (KFILE_PATHMAX bytes) without folders into a fresh
 * temporary folder, and puts the first plain file that came out next to the archive, replacing
 * a file of that name in one step only once the new one is complete and on the disk (the old
 * file stays whenever anything fails). zipname then holds the archive's folder as written and
 * the file's name. 0 success; -1 nothing was extracted (or a name did not fit); -2 the file
 * could not be put next to the archive. The temporary folder is removed in every case. */
int kfile_extract_in_place(char *zipname);

#ifdef __cplusplus
}
#endif

#endif
