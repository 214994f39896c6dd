/* The reparse data of symbolic links and junctions, as the file system hands it out. Not a public
 * header. Kept free of platform calls so that the parser can be checked on crafted bytes on every
 * build. */
#ifndef KFILE_REPARSE_INTERNAL_H
#define KFILE_REPARSE_INTERNAL_H

#include <stddef.h>

#define WIN_REPARSE_TAG_SYMLINK     0xA000000Cu
#define WIN_REPARSE_TAG_MOUNT_POINT 0xA0000003u

/* The reparse tag of `got` bytes of reparse data; 0 when there are fewer than four. */
unsigned kfile__reparse_tag(const unsigned char *data, size_t got);

/* Reads the substitute name of a symbolic link or junction from `got` bytes of reparse data.
 * 1 when the tag is one of the two and every offset and length lies within the data (and the
 * data length the record claims within `got`); else 0. With `name`, the name as UTF-8 without
 * the "\??\" prefix ("\??\UNC\" becomes "\\"), ended by its length or its first zero unit; a name
 * that does not fit `namesize` bytes leaves `name` empty rather than cut. */
int kfile__reparse_target(const unsigned char *data, size_t got, char *name, size_t namesize);

#endif
