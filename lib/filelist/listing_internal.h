/* The listing reader's inner entry and the listing runs, shared by the archive files of the
 * module. Not a public header. */
#ifndef FILELIST_LISTING_INTERNAL_H
#define FILELIST_LISTING_INTERNAL_H

#include "klib/filelist.h"

/* filelist_fill_from_archive_ex, also filling `raw` (null: none; emptied with the list when not
 * appending) with the same members without prefix and patterns, in the same read. With
 * `from_archiver` the listing is an archiver's own: members come only from its table. */
int64_t filelist__fill_from_listing(FILELIST *fl, FILELIST *raw, KZFILE *listing, int append,
                                    int folders, const char *prefix, const char *const *include,
                                    const char *const *exclude, int from_archiver);

/* Lists the archive with 7z (sevenz non-zero) or unzip, reading the table from the archiver's
 * output as it comes into the emptied lists as filelist__fill_from_listing does (no folders).
 * The number of entries of `fl`, or -1 when no archiver could be started (the lists untouched). */
int64_t filelist__list_archive(FILELIST *fl, FILELIST *raw, const char *archive, int sevenz,
                               const char *prefix, const char *const *include,
                               const char *const *exclude);

#endif
