/* Walking folders through handles: every folder is opened by its one-component name in the folder
 * above it, never through a link, so a folder swapped for a link while a run lasts leads nowhere,
 * and a folder that must be the one seen before is checked by identity once it is open. The chain
 * of open folders stays between lookups: lookups in name order share most of it. */
#include "klib/ktree.h"
#include "platform/kplat.h"

#include <string.h>

/* A name one folder entry can have (without a separator, neither "." nor ".."): `n` bytes. */
static int entry_name(const char *s, size_t n)
{
    if (n == 0 || (n == 1 && s[0] == '.') || (n == 2 && s[0] == '.' && s[1] == '.')) return 0;
    for (size_t i = 0; i < n; i++)
        if (kplat_is_sep(s[i])) return 0;
    return 1;
}

/* "" or components joined by single backslashes, each an entry name, shorter than a path. */
static int folder_name(const char *folder)
{
    size_t n = strnlen(folder, KFILE_PATHMAX);
    if (n >= KFILE_PATHMAX) return 0;
    size_t start = 0;
    for (size_t i = 0; n && i <= n; i++) {
        if (i < n && folder[i] != '\\') continue;
        if (!entry_name(folder + start, i - start)) return 0;
        start = i + 1;
    }
    return 1;
}

static KTREE_ID id_of(const KPLAT_STAT &st)
{
    KTREE_ID id;
    id.volume = st.volume;
    id.index = st.index;
    id.mount = st.mount;
    return id;
}

static int fail(KTREE_WALK *w, int why)
{
    w->why = why;
    return -1;
}

void ktree_walk_init(KTREE_WALK *w, intptr_t root)
{
    w->root = root;
    w->depth = 0;
    w->why = KTREE_WHY_SYSTEM;
    w->path[0] = 0;
}

void ktree_walk_close(KTREE_WALK *w)
{
    while (w->depth) ktree_walk_leave(w);
}

intptr_t ktree_walk_top(const KTREE_WALK *w)
{
    return w->depth ? w->handles[w->depth - 1] : w->root;
}

void ktree_walk_leave(KTREE_WALK *w)
{
    if (!w->depth) return;
    kplat_close(w->handles[--w->depth]);
    w->path[w->depth ? w->ends[w->depth - 1] : 0] = 0;
}

/* Opens `name` (n bytes, an entry name) in the top folder: 1 with *fd and *st, 0 nothing has the
 * name, -1 anything else (the platform's error stands). */
static int open_folder(kplat_fd parent, const char *name, kplat_fd *fd, KPLAT_STAT *st)
{
    kplat_fd h = kplat_dir_open(parent, name);
    if (h == KPLAT_NOFD) return kplat_error() == KPLAT_E_NOENT ? 0 : -1;
    if (kplat_fstat(h, st) != 0) {
        kplat_close(h);
        return -1;
    }
    *fd = h;
    return 1;
}

/* ktree_walk_enter for `n` bytes of `name` (an entry name, checked by the caller). */
static int enter(KTREE_WALK *w, const char *name, size_t n, const KTREE_ID *expect, int create, KTREE_ID *got)
{
    size_t at = w->depth ? w->ends[w->depth - 1] : 0;
    size_t end = at + (w->depth ? 1 : 0) + n;
    if (w->depth >= KTREE_DEPTH || end >= KFILE_PATHMAX) return fail(w, KTREE_WHY_NAME);
    char one[KFILE_PATHMAX];
    memcpy(one, name, n);
    one[n] = 0;
    kplat_fd parent = ktree_walk_top(w), h = KPLAT_NOFD;
    KPLAT_STAT st;
    int r = open_folder(parent, one, &h, &st);
    /* Made meanwhile by someone else is as good as made here: it is then opened and checked alike. */
    if (r == 0 && create)
        r = kplat_mkdir_at(parent, one) == 0 || kplat_error() == KPLAT_E_EXIST ? open_folder(parent, one, &h, &st) : -1;
    if (r != 1) return r == 0 ? 0 : fail(w, KTREE_WHY_SYSTEM);
    if (expect && (st.volume != expect->volume || st.index != expect->index)) {
        kplat_close(h);
        return fail(w, KTREE_WHY_CHANGED);
    }
    if (w->depth) w->path[at++] = '\\';
    memcpy(w->path + at, one, n + 1);
    w->handles[w->depth] = h;
    w->ends[w->depth] = (uint16_t)end;
    w->depth++;
    if (got) *got = id_of(st);
    return 1;
}

int ktree_walk_enter(KTREE_WALK *w, const char *name, const KTREE_ID *expect, int create, KTREE_ID *got)
{
    size_t n = strnlen(name, KFILE_PATHMAX);
    if (!entry_name(name, n)) return fail(w, KTREE_WHY_NAME);
    return enter(w, name, n, expect, create, got);
}

/* How many of the open folders `folder` (a checked name) passes through. */
static uint32_t shared_depth(const KTREE_WALK *w, const char *folder)
{
    uint32_t keep = 0;
    while (keep < w->depth) {
        size_t end = w->ends[keep];
        if (strncmp(folder, w->path, end) != 0 || (folder[end] != '\\' && folder[end] != 0)) break;
        keep++;
    }
    return keep;
}

int ktree_walk_to(KTREE_WALK *w, const char *folder, const KTREE_ID *ids, int create, intptr_t *out)
{
    if (!folder_name(folder)) return fail(w, KTREE_WHY_NAME);
    uint32_t keep = shared_depth(w, folder);
    while (w->depth > keep) ktree_walk_leave(w);
    size_t start = keep ? w->ends[keep - 1] + 1 : 0;
    for (uint32_t k = keep; folder[0] && start <= strlen(folder); k++) {
        const char *part = folder + start;
        const char *sep = strchr(part, '\\');
        size_t n = sep ? (size_t)(sep - part) : strlen(part);
        int r = enter(w, part, n, ids ? &ids[k] : nullptr, create, nullptr);
        if (r != 1) return r;
        start += n + 1;
    }
    *out = ktree_walk_top(w);
    return 1;
}

int ktree_remove_folder(KTREE_WALK *w, const char *folder, const KTREE_ID *ids)
{
    if (!folder[0] || !folder_name(folder)) return fail(w, KTREE_WHY_NAME);
    const char *cut = strrchr(folder, '\\');
    const char *name = cut ? cut + 1 : folder;
    char holder[KFILE_PATHMAX];
    size_t n = cut ? (size_t)(cut - folder) : 0;
    memcpy(holder, folder, n);
    holder[n] = 0;
    kplat_fd dir;
    int r = ktree_walk_to(w, holder, ids, 0, &dir);
    if (r != 1) return r;
    if (ids) {
        /* Left when it is no longer the folder seen: another one took its name. */
        KPLAT_STAT st;
        uint32_t depth = 0;
        for (const char *p = folder; *p; p++) depth += *p == '\\';
        if (kplat_stat_at(dir, name, &st) != 0) return kplat_error() == KPLAT_E_NOENT ? 0 : fail(w, KTREE_WHY_SYSTEM);
        if (st.kind != KPLAT_DIR || st.volume != ids[depth].volume || st.index != ids[depth].index) return 0;
    }
    if (kplat_remove_at(dir, name, 1) == 0) return 1;
    /* One that holds something stays, as one that went meanwhile does. */
    if (kplat_error() == KPLAT_E_NOTEMPTY || kplat_error() == KPLAT_E_NOENT) return 0;
    return fail(w, KTREE_WHY_SYSTEM);
}
