/* Routed printing (klprintf) with its one save slot, and the debug printer ansi_dprintf. */
#include <string.h>

#include "klib/ansi.h"
#include "platform/kplat.h"

// Each nonzero switch adds one destination to klprintf, and stdout is on by default. klp_stream is
// used only while klp_to_extra_stream is set. klp_file is the held log, open only while writing to
// a file without close-after-write.
int klp_to_stdout = 1;
int klp_to_stderr = 0;
int klp_to_extra_stream = 0;
int klp_to_file = 0;
int klp_close_after_write = 0;
char klp_filename[KFILE_PATHMAX];
FILE *klp_stream = nullptr;
FILE *klp_file = nullptr;

// The one save slot, filled by klp_save_status and read back by klp_restore_status. A second save
// overwrites the first, so saves do not nest. The held FILE is not saved: restore reopens the log
// by its name.
int x_klp_to_stdout = 1;
int x_klp_to_stderr = 0;
int x_klp_to_extra_stream = 0;
int x_klp_to_file = 0;
int x_klp_close_after_write = 0;
char x_klp_filename[KFILE_PATHMAX];
FILE *x_klp_stream = nullptr;

// The debug printer's path, empty until a path is given and kept across calls.
static char dprintfile[KFILE_PATHMAX];

/* Copies a name into a path buffer; a name that does not fit is refused (a cut name would name
 * another file). */
static int copy_name(char *dst, const char *src)
{
    size_t len = strlen(src);
    // The terminator needs one more byte, so a name of exactly KFILE_PATHMAX - 1 characters still
    // fits.
    if (len >= KFILE_PATHMAX)
        return 0;
    memcpy(dst, src, len + 1);
    return 1;
}

/* Closes the held log. Whatever the switches say: a held stream is never left behind. */
static void close_held_log(void)
{
    if (klp_file) {
        fclose(klp_file);
        klp_file = nullptr;
    }
}

int klprintf(const char *format, ...)
{
    // n keeps the count from the last destination written, or 0 when none is on. Each destination
    // needs its own va_start because vfprintf uses up the list.
    int n = 0;
    va_list args;
    FILE *outs[3] = {klp_to_stdout ? stdout : nullptr, klp_to_stderr ? stderr : nullptr,
                     klp_to_extra_stream ? klp_stream : nullptr};
    for (FILE *f : outs) {
        if (!f)
            continue;
        va_start(args, format);
        n = vfprintf(f, format, args);
        va_end(args);
    }
    if (klp_to_file) {
        if (klp_close_after_write) {
            // The log is opened in append mode for each message and closed again. A failed open
            // skips the message silently.
            FILE *f = kplat_fopen(klp_filename, "a");
            if (f) {
                va_start(args, format);
                n = vfprintf(f, format, args);
                va_end(args);
                fclose(f);
            }
        } else if (klp_file) {
            va_start(args, format);
            n = vfprintf(klp_file, format, args);
            va_end(args);
        }
    }
    return n;
}

void klp_save_status(void)
{
    x_klp_to_stdout = klp_to_stdout;
    x_klp_to_stderr = klp_to_stderr;
    x_klp_to_extra_stream = klp_to_extra_stream;
    x_klp_to_file = klp_to_file;
    x_klp_close_after_write = klp_close_after_write;
    memcpy(x_klp_filename, klp_filename, sizeof x_klp_filename);
    x_klp_stream = klp_stream;
}

void klp_set_stdout(uint32_t tostdout, uint32_t tostderr, const char *filename,
                    int closeafterwrite, int append, int setstream, FILE *stream)
{
    // Saving first lets klp_restore_status undo exactly this call. A value above 1 leaves its
    // switch unchanged.
    klp_save_status();
    if (tostdout <= 1)
        klp_to_stdout = static_cast<int>(tostdout);
    if (tostderr <= 1)
        klp_to_stderr = static_cast<int>(tostderr);
    // An overlong name leaves the file settings untouched. An empty name closes the held log and
    // turns file output off.
    if (filename && strlen(filename) < KFILE_PATHMAX) {
        close_held_log();
        copy_name(klp_filename, filename);
        klp_close_after_write = closeafterwrite;
        klp_to_file = filename[0] != '\0';
        if (!closeafterwrite && filename[0])
            klp_file = kplat_fopen(klp_filename, append ? "a" : "w");
    }
    if (setstream)
        klp_stream = stream;
}

void klp_restore_status(void)
{
    klp_to_stdout = x_klp_to_stdout;
    klp_to_stderr = x_klp_to_stderr;
    klp_to_extra_stream = x_klp_to_extra_stream;
    klp_stream = x_klp_stream;
    // The held log is closed before the saved name is copied back, so its stream is never lost.
    close_held_log();
    klp_to_file = x_klp_to_file;
    klp_close_after_write = x_klp_close_after_write;
    memcpy(klp_filename, x_klp_filename, sizeof klp_filename);
    /* An interrupted log continues at its end. */
    if (!klp_close_after_write && klp_filename[0])
        klp_file = kplat_fopen(klp_filename, "a");
}

int ansi_dprintf(const char *path, const char *format, ...)
{
    // A null or empty path reuses the remembered one. A path that does not fit returns -1 and
    // keeps the old path.
    const char *name = dprintfile;
    if (path && path[0]) {
        if (!copy_name(dprintfile, path))
            return -1;
        name = dprintfile;
    }
    // An empty or null format removes the file instead of writing to it, so the next message
    // starts a fresh log.
    if (!format || !format[0]) {
        if (name[0])
            kplat_remove(name);
        return 0;
    }
    if (!name[0])
        return -1;
    FILE *f = kplat_fopen(name, "a");
    if (!f)
        return -1;
    va_list args;
    va_start(args, format);
    int n = vfprintf(f, format, args);
    va_end(args);
    fclose(f);
    return n;
}
