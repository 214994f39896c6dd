/* Compressed streams: one handle over a plain file or a gzip file, with the fall-back between a
 * name and its compressed partner when reading ('a.txt' finds 'a.txt' or else 'a.txt.gz'; 'b.tgz'
 * finds 'b.tgz' or else 'b.tar').
 *
 * Compressed extensions (case ignored, after a '.' with at least one character before it) and
 * their partners: 1 ".gz" (the name without it), 2 ".qsbz" (".qsb"), 3 ".tgz" (".tar").
 *
 * Names are UTF-8 paths in KFILE_PATHMAX buffers; a name that would not fit gives an empty result
 * (a cut name would be another file). The module is single-threaded (module buffers). */
#ifndef KLIB_KZFILE_H
#define KLIB_KZFILE_H

#include "klib/ktypes.h"
#include "klib/ansi.h"

#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The handle. Owned by the caller from kzopen to kzclose. */
typedef struct KZFILE {
    void *stream;        /* FILE *, or the gzip stream when compressed */
    int32_t compressed;  /* non-zero for a gzip stream */
} KZFILE;

/* Size of kzbuffer, the text buffer of kzprintf on gzip streams. */
#define KZBUFSIZE 4096
/* kzprintf's text for a gzip stream (4095 characters and the terminator; longer texts are cut). */
extern char kzbuffer[KZBUFSIZE];

/* ---- Names ---- */

/* 1, 2 or 3 (the extension's code above) when the name ends in a compressed extension, else 0. */
int kfile_is_gzfile(const char *name);
/* 2 for the extension ".qsb", 3 for ".tar" (case ignored), else 0. */
int kfile_is_special_uncompressed(const char *name);
/* dst := the compressed partner: ".qsb" -> ".qsbz", ".tar" -> ".tgz", else ".gz" appended.
 * dst may be name; "" when it would not fit. Returns dst. */
char *kzfile_convert_to_compressed_name(char *dst, const char *name);
/* dst := the uncompressed partner: ".gz" removed, ".qsbz" -> ".qsb", ".tgz" -> ".tar", any other
 * name copied. dst may be name; "" when it would not fit. Returns dst. */
char *kzfile_convert_to_uncompressed_name(char *dst, const char *name);
/* The last-write date of the name, or of its partner when the name is not an existing file:
 * 1 on success, 0 when neither can be read (tm untouched). */
int kzfile_date(const char *name, KTM *tm);

/* ---- Opening and closing ---- */

/* Opens the path. Every 'z' in the mode (first 16 characters) asks for gzip and is removed; a
 * name with a compressed extension is gzip too. Reading ("r" without "+") falls back to the
 * partner name when the path itself cannot be opened; writing and appending never do (null).
 * Null on failure, nothing printed. */
KZFILE *kzopen(const char *path, const char *mode);
/* Wraps an open standard stream in the one module-level handle (a second call overwrites it);
 * never pass it to kzclose: the caller closes its stream. */
KZFILE *kzuncompressed(FILE *stream);
/* Closes the stream and releases the handle: 0 when all went well, non-zero when closing
 * reported an error (a gzip write that did not complete, a gzip file read back that was cut
 * short or damaged). A null handle gives 0. */
int kzclose(KZFILE *handle);

/* ---- Stream operations (a null handle gives the value in brackets) ---- */

/* A line of at most size-1 bytes, terminated (null): at the end or on error. On a gzip stream
 * every carriage return is removed from the line. */
char *kzgets(char *buffer, int32_t size, KZFILE *handle);
int kzgetc(KZFILE *handle);                                      /* the byte, -1 at the end (-1) */
int kzputc(KZFILE *handle, int c);                               /* c, -1 on failure (-1) */
int64_t kzwrite(KZFILE *handle, const void *data, int64_t len);  /* bytes written (0) */
int64_t kzread(KZFILE *handle, void *buffer, int64_t len);       /* bytes read (0) */
int64_t kzseek(KZFILE *handle, int64_t offset);                  /* from the start; 0 or -1 (-1) */
/* With SEEK_SET, SEEK_CUR or SEEK_END (a gzip stream: not SEEK_END); 0, or -1 (-1). */
int64_t kzseek2(KZFILE *handle, int64_t offset, int whence);
int64_t kztell(KZFILE *handle);                                  /* the position (-1) */
void kzrewind(KZFILE *handle);                                   /* back to the start */
/* The handle must be valid: the stream's error indicator, or zlib's error number (0 all well). */
int kzerror(KZFILE *handle);
/* The handle must be valid. Formats as printf; on a gzip stream the text goes through kzbuffer
 * and is cut at 4095 characters. The bytes written, or a negative result. */
int kzprintf(KZFILE *handle, const char *format, ...) KLIB_PRINTF(2, 3);
/* The handle must be valid: 1 for a gzip stream, else 0. */
int kzcompressed(KZFILE *handle);

/* Items of `size` bytes, turned from big-endian into the machine's order (read) or the reverse
 * (write); the number of whole items transferred. Sizes below 2 move the bytes as they are. */
int64_t kzbe_read(KZFILE *handle, void *buffer, int32_t size, int64_t count);
int64_t kzbe_write(KZFILE *handle, const void *data, int32_t size, int64_t count);

/* 1 when one of the first `count` bytes of the file (plain or gzip) is 128 or more; 0 otherwise,
 * also when it cannot be opened. */
int kfile_is_binary(const char *name, int64_t count);

#ifdef __cplusplus
}
#endif

#endif
