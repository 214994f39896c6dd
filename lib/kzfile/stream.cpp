/* Compressed streams: opening with the partner fall-back, closing, and the stream operations,
 * each forwarded to zlib's gzip functions or to the standard stream functions. */
#include "klib/kzfile.h"
#include "klib/kfile.h"
#include "klib/mem.h"
#include "platform/kplat.h"

#include <stdarg.h>
#include <string.h>
#include <zlib.h>

char kzbuffer[KZBUFSIZE];

/* zlib's read-ahead: large enough that line and byte reading run at inflate's own speed. */
#define GZ_BUFSIZE (128 * 1024)

static KZFILE wrapped;

/* A gzip stream on the file, opened by our own UTF-8 path rules: the standard stream opens the
 * name, zlib gets a descriptor of its own. */
static gzFile gz_open(const char *path, const char *plainmode, const char *gzmode)
{
    FILE *f = kplat_fopen(path, plainmode);
    if (!f) return nullptr;
    int fd = kplat_stream_dup_fd(f);
    fclose(f);
    if (fd < 0) return nullptr;
    gzFile g = gzdopen(fd, gzmode);
    if (!g) {
        kplat_stream_close_fd(fd);   /* gzdopen leaves it open when it fails */
        return nullptr;
    }
    gzbuffer(g, GZ_BUFSIZE);
    return g;
}

KZFILE *kzopen(const char *path, const char *mode)
{
    /* kzopen takes "z" (compression) and "t" (text, the plain stream's default anyway) for
     * itself, and zlib's level digits and strategy letters go to the gzip stream only. Every
     * other letter reaches the platform's open as it is: "x" (the name must be new), "e" (not
     * inherited by programs started later), and a letter no open knows makes the open fail
     * rather than be dropped. The gzip mode is always binary. */
    char plain[20] = "", gzm[20] = "";
    int z = 0;
    size_t np = 0, ng = 0;
    for (int i = 0; i < 16 && mode[i]; i++) {
        char c = mode[i];
        if (c == 'z') {
            z = 1;
            continue;
        }
        if (c != 't' && !strchr("0123456789fhRFT", c)) plain[np++] = c;
        if (c != 't') gzm[ng++] = c;
    }
    if (!strchr(gzm, 'b')) gzm[ng++] = 'b';
    plain[np] = 0;
    gzm[ng] = 0;
    if (!strpbrk(plain, "rwa")) return nullptr;
    /* Only reading falls back to the partner: a write or append under another name than the one
     * asked for would leave the asked-for file untouched and stale. */
    int reading = strchr(plain, 'r') && !strpbrk(plain, "wa+");
    /* The standard stream behind a gzip stream is always binary. */
    char binplain[24];
    snprintf(binplain, sizeof binplain, "%s%s", plain, strchr(plain, 'b') ? "" : "b");

    char partner[KFILE_PATHMAX];
    void *stream = nullptr;
    int compressed = 0;
    if (z || kfile_is_gzfile(path)) {
        stream = gz_open(path, binplain, gzm);
        compressed = 1;
        if (!stream && reading) {
            kzfile_convert_to_uncompressed_name(partner, path);
            stream = partner[0] ? kplat_fopen(partner, plain) : nullptr;
            compressed = 0;
        }
    } else {
        stream = kplat_fopen(path, plain);
        if (!stream && reading) {
            kzfile_convert_to_compressed_name(partner, path);
            stream = partner[0] ? gz_open(partner, binplain, gzm) : nullptr;
            compressed = 1;
        }
    }
    if (!stream) return nullptr;
    KZFILE *h = nullptr;
    klm_mem_alloc_warn(&h, sizeof *h, "kzopen", 10);
    h->stream = stream;
    h->compressed = compressed;
    return h;
}

KZFILE *kzuncompressed(FILE *stream)
{
    wrapped.stream = stream;
    wrapped.compressed = 0;
    return &wrapped;
}

int kzclose(KZFILE *h)
{
    if (!h) return 0;
    /* gzclose reports a write that could not be finished, and a read that met the end of the
     * file inside the compressed data (a cut file) or a damaged trailer. */
    int r;
    if (h->compressed) {
        /* zlib's close answers only for the stream's last step; a damaged check value found
         * while reading stays an error of the stream, and is one of the close as well. */
        int err = 0;
        gzerror((gzFile)h->stream, &err);
        r = gzclose((gzFile)h->stream);
        if (r == 0) r = err;
    } else {
        r = fclose((FILE *)h->stream);
    }
    klm_mem_free(&h, "kzclose");
    return r;
}

#define GZ(h) ((gzFile)(h)->stream)
#define FP(h) ((FILE *)(h)->stream)

char *kzgets(char *buffer, int32_t size, KZFILE *h)
{
    if (!h || size < 1) return nullptr;
    if (!h->compressed) return fgets(buffer, size, FP(h));
    if (!gzgets(GZ(h), buffer, size)) return nullptr;
    /* Lines read from gzip files end in a line feed alone, as text-mode reading gives them. */
    char *cr = strchr(buffer, '\r');
    if (cr) {
        char *out = cr;
        for (char *p = cr; *p; p++)
            if (*p != '\r') *out++ = *p;
        *out = 0;
    }
    return buffer;
}

int kzgetc(KZFILE *h)
{
    if (!h) return -1;
    /* zlib's macro takes the byte from its read-ahead and calls the function only when empty. */
    return h->compressed ? gzgetc(GZ(h)) : getc(FP(h));
}

int kzputc(KZFILE *h, int c)
{
    if (!h) return -1;
    return h->compressed ? gzputc(GZ(h), c) : fputc(c, FP(h));
}

/* zlib counts in unsigned int: larger transfers go in pieces. */
static const int64_t GZ_PIECE = 1 << 30;

int64_t kzwrite(KZFILE *h, const void *data, int64_t len)
{
    if (!h || len <= 0) return 0;
    if (!h->compressed) return (int64_t)fwrite(data, 1, (size_t)len, FP(h));
    int64_t done = 0;
    while (done < len) {
        unsigned piece = (unsigned)(len - done < GZ_PIECE ? len - done : GZ_PIECE);
        int w = gzwrite(GZ(h), (const char *)data + done, piece);
        if (w <= 0) break;
        done += w;
        if ((unsigned)w < piece) break;
    }
    return done;
}

int64_t kzread(KZFILE *h, void *buffer, int64_t len)
{
    if (!h || len <= 0) return 0;
    if (!h->compressed) return (int64_t)fread(buffer, 1, (size_t)len, FP(h));
    int64_t done = 0;
    while (done < len) {
        unsigned piece = (unsigned)(len - done < GZ_PIECE ? len - done : GZ_PIECE);
        int r = gzread(GZ(h), (char *)buffer + done, piece);
        if (r <= 0) break;
        done += r;
        if ((unsigned)r < piece) break;
    }
    return done;
}

int64_t kzseek(KZFILE *h, int64_t offset) { return kzseek2(h, offset, SEEK_SET); }

int64_t kzseek2(KZFILE *h, int64_t offset, int whence)
{
    if (!h) return -1;
    if (!h->compressed) return kplat_fseek(FP(h), offset, whence);
    if (offset != (int64_t)(z_off_t)offset) return -1;
    return gzseek(GZ(h), (z_off_t)offset, whence) < 0 ? -1 : 0;
}

int64_t kztell(KZFILE *h)
{
    if (!h) return -1;
    return h->compressed ? (int64_t)gztell(GZ(h)) : kplat_ftell(FP(h));
}

void kzrewind(KZFILE *h)
{
    if (!h) return;
    if (h->compressed) gzrewind(GZ(h));
    else kplat_fseek(FP(h), 0, SEEK_SET);
}

int kzerror(KZFILE *h)
{
    if (!h->compressed) return ferror(FP(h));
    int err = 0;
    gzerror(GZ(h), &err);
    return err;
}

int kzprintf(KZFILE *h, const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    int r;
    if (!h->compressed) {
        r = vfprintf(FP(h), format, ap);
    } else {
        r = vsnprintf(kzbuffer, sizeof kzbuffer, format, ap);
        if (r >= 0) {
            /* A longer text is cut to what kzbuffer holds. */
            unsigned len = r < KZBUFSIZE ? (unsigned)r : KZBUFSIZE - 1;
            r = len ? gzwrite(GZ(h), kzbuffer, len) : 0;
        }
    }
    va_end(ap);
    return r;
}

int kzcompressed(KZFILE *h) { return h->compressed ? 1 : 0; }
