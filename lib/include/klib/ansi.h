/* Console output: formatted printing that carries out ANSI colour and cursor sequences on the
 * console, or strips them when the stream is a file or a pipe; null-safe printers; and a routed
 * printer (klprintf) that sends one message to standard output, standard error, an extra stream
 * and a log file.
 *
 * Sequences understood: ESC [ [n] [; [m]] F with at most three digits per number and the final
 * character F one of A (up n rows), D (left n columns), H (to row n, column m, both from 0), J
 * (clear and home), K (erase to the end of the line), m (attribute: 0 intensity off, 1 on, 30-37
 * foreground, 40-47 background), s (save the cursor), u (restore it). A number of four digits
 * or more leaves the whole sequence in the text. With emulation off every sequence is removed,
 * and ESC[nD becomes a line break.
 *
 * On Windows the sequences become console calls when the stream is standard output or standard
 * error on a console. On POSIX they are passed to the stream as written when it is a terminal.
 * Everywhere else they are removed. All state here is for one thread. */
#ifndef KLIB_ANSI_H
#define KLIB_ANSI_H

#include <stdarg.h>
#include <stdio.h>

#include "klib/ktypes.h"

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__MINGW32__)
#define KLIB_PRINTF(f, a) __attribute__((format(gnu_printf, f, a)))
#elif defined(__GNUC__)
#define KLIB_PRINTF(f, a) __attribute__((format(printf, f, a)))
#else
#define KLIB_PRINTF(f, a)
#endif

/* One formatted message, at most 7999 characters (a longer one is cut there). */
#define ANSI_BUFSIZE 8000

/* Emulation switch (1 at start). */
extern int ansi_on;
void ansi_set(int on);

/* Each returns the number of characters the formatting produced, sequences included. */
int aprintf(const char *format, ...) KLIB_PRINTF(1, 2);
int afprintf(FILE *stream, const char *format, ...) KLIB_PRINTF(2, 3);
int avprintf(FILE *stream, const char *format, va_list args);
/* Writes `len` bytes of UTF-8 text to the stream as they are, no sequence carried out: as UTF-16
 * to a Windows console (whose byte output would show UTF-8 in the ANSI code page), as bytes to
 * anything else. Any length; nothing is kept. */
void ansi_write(FILE *stream, const char *text, size_t len);

/* Routing of klprintf. The switches may be set directly; klp_set_stdout changes them after
 * saving them into the one save slot (x_klp_*), which klp_restore_status copies back. */
extern int klp_to_stdout;            /* 1 at start */
extern int klp_to_stderr;
extern int klp_to_extra_stream;      /* writes go to klp_stream when it is not null */
extern int klp_to_file;
extern int klp_close_after_write;    /* the log is opened ("a") and closed around each message */
extern char klp_filename[KFILE_PATHMAX];
extern FILE *klp_stream;
extern FILE *klp_file;               /* the log held open while klp_close_after_write is 0 */
extern int x_klp_to_stdout, x_klp_to_stderr, x_klp_to_extra_stream, x_klp_to_file;
extern int x_klp_close_after_write;
extern char x_klp_filename[KFILE_PATHMAX];
extern FILE *x_klp_stream;

/* Writes the text, uninterpreted, to standard output, standard error, klp_stream and the log
 * file, each when switched on, in that order. Returns the count of the last write, 0 if none. */
int klprintf(const char *format, ...) KLIB_PRINTF(1, 2);
/* Saves the routing, then changes it: a switch of 0 or 1 is set, any other value is left alone;
 * a non-null `filename` becomes the log (empty: no log; "a" or "w" by `append` when it is held
 * open); a non-zero `setstream` sets klp_stream (not klp_to_extra_stream). A name of 512 bytes or
 * more is refused: the file routing stays as it was. */
void klp_set_stdout(uint32_t tostdout, uint32_t tostderr, const char *filename,
                    int closeafterwrite, int append, int setstream, FILE *stream);
void klp_save_status(void);
/* Restores the saved routing; a restored log that is held open is reopened for appending. */
void klp_restore_status(void);

/* vfprintf to the stream; a null stream writes nothing and gives -1. */
int nprintf(FILE *stream, const char *format, ...) KLIB_PRINTF(2, 3);
/* The text to each stream that is not null, first then second; the count of the last write,
 * -1 when both are null. */
int nprintf2(FILE *first, FILE *second, const char *format, ...) KLIB_PRINTF(3, 4);

/* Appends the text to the file `path` (remembered; an empty path uses the remembered one) and
 * returns the count, -1 when it cannot be opened. A null or empty format deletes the file instead
 * and returns 0. */
int ansi_dprintf(const char *path, const char *format, ...) KLIB_PRINTF(2, 3);

/* Visible rows and columns of the console of the stream (standard error's for stderr, standard
 * output's otherwise): 1, or 0 with both set to -1 when there is no console. */
int ansi_rows_cols(FILE *stream, int32_t *rows, int32_t *columns);
/* Cursor of the console of the stream (standard output or standard error only), 0-based; the
 * values are left unchanged when there is no console. */
void ansi_win32_get_cursor(FILE *stream, int32_t *column, int32_t *row);
void ansi_win32_cursor_position(FILE *stream, int32_t column, int32_t row);

#ifdef __cplusplus
}
#endif

#endif
