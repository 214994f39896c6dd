/* One member as its archive lists it, and an extracted copy judged against that entry. The
 * archivers restore links, leave a file whose data failed its check, and let twins of one name
 * overwrite each other: a copy counts only when it is a regular file, reached below its folder
 * without any link, of the listed length and CRC-32. */
#include "klib/archiver.h"
#include "klib/kfile.h"
#include "klib/string.h"
#include "platform/kplat.h"

#include <ctype.h>
#include <stdlib.h>
#include <string.h>
#include <zlib.h>

namespace {

/* The name with '/' between its parts into `out` (KFILE_PATHMAX bytes); 0 when it does not fit. */
int slashed(char *out, const char *name)
{
    size_t n = strlen(name);
    if (n >= KFILE_PATHMAX) return 0;
    for (size_t i = 0; i <= n; i++) out[i] = name[i] == '\\' ? '/' : name[i];
    return 1;
}

/* The entry a search settles on: the first of exactly the name asked for; failing that the
 * first equal to it without regard to case; with no name asked for, the first file. */
struct Search {
    char want[KFILE_PATHMAX];
    ARCHIVER_MEMBER *found;
    int exact, any;
};

void consider(Search *s, ARCHIVER_MEMBER *e)
{
    size_t n = strlen(e->name);
    if (n > 0 && e->name[n - 1] == '/') {   /* unzip lists a folder with its separator */
        e->name[n - 1] = 0;
        e->folder = 1;
    }
    if (s->exact || !e->name[0]) return;
    int whole = s->want[0] ? strcmp(e->name, s->want) == 0 : !e->folder;
    if (whole || (!s->any && string_compare_ignore_case(e->name, s->want) == 0)) {
        *s->found = *e;
        s->exact = whole;
        s->any = 1;
    }
}

/* One line of the file into `line`, its line end removed; 0 at the end. A line too long for the
 * buffer is passed over whole (no name of ours is that long). */
int next_line(FILE *f, char *line, size_t size)
{
    for (;;) {
        if (!fgets(line, (int)size, f)) return 0;
        size_t n = strlen(line);
        if (n + 1 == size && line[n - 1] != '\n') {
            int c;
            while ((c = fgetc(f)) != EOF && c != '\n') {}
            continue;
        }
        while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r')) line[--n] = 0;
        return 1;
    }
}

/* The table of "unzip -v", between its two rules of dashes: length, method, size, ratio, date,
 * time, CRC-32, then the name (the rest of the line). */
void read_unzip(FILE *f, Search *s)
{
    char line[KFILE_PATHMAX + 128];
    int rules = 0;
    while (rules < 2 && next_line(f, line, sizeof line)) {
        if (strncmp(line, "--------", 8) == 0) {
            rules++;
            continue;
        }
        if (rules != 1) continue;
        char *p = line, *field[7];
        int n = 0;
        for (; n < 7; n++) {
            while (*p == ' ') p++;
            if (!*p) break;
            field[n] = p;
            while (*p && *p != ' ') p++;
            if (*p) *p++ = 0;
        }
        if (n < 7 || strlen(field[6]) != 8 || !isdigit((unsigned char)field[0][0])) continue;
        while (*p == ' ') p++;
        char *end, *cend;
        ARCHIVER_MEMBER e = {};
        e.size = strtoull(field[0], &end, 10);
        e.crc = (uint32_t)strtoul(field[6], &cend, 16);
        e.has_crc = 1;
        if (*end || *cend || !slashed(e.name, p)) continue;
        consider(s, &e);
    }
}

/* The blocks of "7z l -slt" after its rule: "Key = value" lines, a blank line after each entry. */
void read_7z(FILE *f, Search *s)
{
    char line[KFILE_PATHMAX + 128];
    int started = 0, have = 0;
    ARCHIVER_MEMBER e = {};
    for (int more = 1; more;) {
        more = next_line(f, line, sizeof line);
        if (!started) {
            started = more && strcmp(line, "----------") == 0;
            continue;
        }
        if (!more || !line[0]) {
            e.has_crc |= e.size == 0;   /* 7z lists no CRC for an empty file */
            if (have) consider(s, &e);
            e = ARCHIVER_MEMBER{};
            have = 0;
            continue;
        }
        char *end;
        if (strncmp(line, "Path = ", 7) == 0) {
            have = slashed(e.name, line + 7);
        } else if (strncmp(line, "Size = ", 7) == 0) {
            e.size = strtoull(line + 7, &end, 10);
        } else if (strncmp(line, "CRC = ", 6) == 0 && line[6]) {
            e.crc = (uint32_t)strtoul(line + 6, &end, 16);
            e.has_crc = !*end;
        } else if (strncmp(line, "Attributes = ", 13) == 0) {
            e.folder |= line[13] == 'D';
        } else if (strcmp(line, "Folder = +") == 0) {
            e.folder = 1;
        }
    }
}

/* The regular file `name` in the open folder `dir`, never through a link: 1 when it holds
 * exactly the listed length and CRC-32. */
int holds_listed_bytes(kplat_fd dir, const char *name, const ARCHIVER_MEMBER *m)
{
    KPLAT_STAT st;
    kplat_fd in = kplat_open(dir, name, KPLAT_O_READ, 0, &st);
    if (in == KPLAT_NOFD) return 0;
    int ok = st.kind == KPLAT_FILE && st.size == m->size;
    unsigned char buf[65536];
    uLong crc = crc32(0L, Z_NULL, 0);
    uint64_t length = 0;
    int64_t got = 0;
    while (ok && (got = kplat_read(in, buf, sizeof buf)) > 0) {
        crc = crc32(crc, buf, (uInt)got);
        length += (uint64_t)got;
    }
    kplat_close(in);
    return ok && got == 0 && length == m->size && (uint32_t)crc == m->crc;
}

} // namespace

int archiver_find_member(const char *archive, const char *member, ARCHIVER_MEMBER *found)
{
    char listing[KFILE_PATHMAX];
    Search s = {};
    s.found = found;
    memset(found, 0, sizeof *found);
    if (!archive || (member && (!member[0] || !slashed(s.want, member)))) return 0;
    int sevenz = kfile_filename_compare(kfile_ext(archive), "7z") == 0;
    if (!kfile_make_temp(listing, nullptr, "kls", 0)) return 0;
    if (sevenz ? archiver_list_7z_technical(archive, listing) : archiver_list_unzip(archive, listing)) {
        FILE *f = kplat_fopen(listing, "rb");
        if (f) {
            if (sevenz) read_7z(f, &s);
            else read_unzip(f, &s);
            fclose(f);
        }
    }
    kplat_remove(listing);
    if (!s.any) memset(found, 0, sizeof *found);
    return s.any;
}

int archiver_check_extracted(const char *folder, const char *name, const ARCHIVER_MEMBER *m)
{
    char rel[KFILE_PATHMAX];
    if (!m || m->folder || !m->has_crc || !folder || !name || !slashed(rel, name)) return 0;
    KPLAT_STAT st;
    kplat_fd dir = kplat_dir_open_path(folder, &st);
    int ok = 0;
    for (char *part = rel; dir != KPLAT_NOFD;) {
        char *sep = strchr(part, '/');
        if (sep) *sep = 0;
        if (!part[0] || strcmp(part, ".") == 0 || strcmp(part, "..") == 0) break;
        if (!sep) {
            ok = holds_listed_bytes(dir, part, m);
            break;
        }
        /* every folder on the way is a real one, never a link the archive restored */
        kplat_fd next = kplat_dir_open(dir, part);
        kplat_close(dir);
        dir = next;
        part = sep + 1;
    }
    kplat_close(dir);
    return ok;
}
