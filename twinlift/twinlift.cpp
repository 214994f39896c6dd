/* twinlift <x64> <x32>: run from the folder that holds two build-output trees, moves every file
 * that both trees hold under the same relative name (case ignored) with identical bytes up one
 * level, to the same relative name under the working folder, deletes both tree copies, and then
 * removes the folders of both trees that hold no file.
 *
 * Safety rules that everything below keeps:
 * - Durable before destructive. Moves go in batches: the batch is written to the run record (a
 *   file in the working folder) and made durable; each file is copied from the very handle it was
 *   compared through into a fresh temporary file beside its destination; the copies are made
 *   durable, renamed into place by a rename that never replaces anything, the renames are made
 *   durable, and only then are the tree copies deleted. A power cut or a kill at any moment loses
 *   nothing, and a rerun reads the record to finish the batch and remove its temporary files.
 * - Nothing is overwritten: an existing destination stops the run (status 20) unless the record
 *   names it as this command's unfinished move; a destination that appears later fails the rename.
 * - Act on what was checked: the trees are walked through folder handles that never follow a link,
 *   only regular files are compared, and a tree copy is deleted only while it is still the file
 *   that was compared (same identity, size and change time).
 * - What could not be done (a copy, a deletion, a folder that could not be read) is named in a
 *   message and the run ends with status 40; the record keeps the unfinished moves for a rerun.
 * - The clean-up removes only empty folders, deepest first; a link is never entered nor removed.
 *
 * Exit statuses: 0 done; 10 too few arguments, or out of memory; 20 a destination exists; 30 the
 * arguments were refused (not a folder name, same or nested folders, a working folder inside a
 * tree, a name too long); 40 something could not be moved, deleted or read (named above it). */
#include "klib/ansi.h"
#include "klib/kfile.h"
#include "klib/string.h"

#include "platform/kplat.h"
#include "options.h"
#include "twinlift_internal.h"
#include "twinlift_help.h"

#include <ctype.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <new>
#include <thread>
#include <string>
#include <vector>

static const int EXIT_USAGE = 10;
static const int EXIT_EXISTS = 20;
static const int EXIT_REFUSED = 30;
static const int EXIT_UNFINISHED = 40;

/* The run record, in the working folder. */
static const char RECORD[] = ".twinlift-moves";
/* The next record is written under this name and renamed over the record once durable, so a cut
 * leaves the old record or the new one, never a mix of both. */
static const char RECORD_NEXT[] = ".twinlift-moves.next";
static const char RECORD_MAGIC[16] = {'t', 'w', 'i', 'n', 'l', 'i', 'f', 't', ' ', 'm', 'o', 'v', 'e', 's', '\n', 1};

/* Large reads: a byte per call is two orders of magnitude slower under Wine. A file up to this size
 * is compared whole and written from the buffer that was compared. */
static const size_t COMPARE_CHUNK = 1 << 20;

/* A batch is made durable at once, with one volume sync before its renames and one after: bounded
 * so the unwritten bytes stay few, and the first copies a batch holds open (those too large to be
 * kept in memory) stay far below the descriptor limit. */
static const size_t BATCH_FILES = 1024;
static const size_t BATCH_OPEN = 128;
static const uint64_t BATCH_BYTES = 64u << 20;
/* Files up to this size are kept from the comparison and written from memory. */
static const uint64_t KEEP_BYTES = 64 << 10;

/* What the command line asked for, and the progress line. */
static TLOPTIONS opt;
static TLPROGRESS progress;

/* Output: the run's texts and a dry run's plan on standard output (`say`, left out by --quiet
 * except the plan: `say_always`), errors and warnings on standard error (`warn`). Each first
 * takes the progress line away where it shares the terminal. */
static void emit(FILE *stream, const char *fmt, va_list ap)
{
    if (stream == stderr || progress.shared) tl_progress_clear(&progress);
    char small[1024];
    va_list again;
    va_copy(again, ap);
    int n = vsnprintf(small, sizeof small, fmt, ap);
    if (n >= 0 && (size_t)n < sizeof small) {
        ansi_write(stream, small, (size_t)n);
    } else if (n >= 0) {
        std::string big((size_t)n + 1, '\0');
        vsnprintf(&big[0], big.size(), fmt, again);
        ansi_write(stream, big.data(), (size_t)n);
    }
    va_end(again);
    if (stream == stderr) fflush(stderr);
}

static void say(const char *fmt, ...) KLIB_PRINTF(1, 2);
static void say(const char *fmt, ...)
{
    if (opt.quiet) return;
    va_list ap;
    va_start(ap, fmt);
    emit(stdout, fmt, ap);
    va_end(ap);
}

static void say_always(const char *fmt, ...) KLIB_PRINTF(1, 2);
static void say_always(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    emit(stdout, fmt, ap);
    va_end(ap);
}

/* Standard error, but not a warning: left out by --quiet. */
static void note(const char *fmt, ...) KLIB_PRINTF(1, 2);
static void note(const char *fmt, ...)
{
    if (opt.quiet) return;
    fflush(stdout);
    va_list ap;
    va_start(ap, fmt);
    emit(stderr, fmt, ap);
    va_end(ap);
}

/* A path of the library's form as this system writes it. */
static std::string native(std::string path)
{
    for (char &c : path)
        if (c == '\\') c = KPLAT_SEP;
    return path;
}

/* What the run moved (or a dry run would move), for the summary. */
static uint64_t moved_files, moved_bytes;

static void warn(const char *fmt, ...) KLIB_PRINTF(1, 2);
static void warn(const char *fmt, ...)
{
    fflush(stdout);  /* what was said before comes before it where both streams meet */
    va_list ap;
    va_start(ap, fmt);
    emit(stderr, fmt, ap);
    va_end(ap);
}

[[noreturn]] static void stop(int status)
{
    fflush(stdout);
    exit(status);
}

/* ---- Test seam: fail or abort right after step k of a move ---- */

/* The steps of one move, in order. */
enum {
    STEP_SCANNED = 0,   /* both trees are listed (move 1) */
    STEP_PREPDIR = 1,   /* the destination's folders exist */
    STEP_TEMP,          /* a fresh temporary file in the destination's folder */
    STEP_COPY,          /* the first copy's bytes are in the temporary file, size checked */
    STEP_PLACE,         /* the temporary file is renamed to the destination */
    STEP_REMOVE_SECOND, /* the second tree's copy is deleted */
    STEP_REMOVE_FIRST   /* the first tree's copy is deleted */
};

#ifdef TWINLIFT_FAULTS
/* TWINLIFT_FAULT="<step>:<fail|abort|pause>[:<move>]": after that step of that move (counted from
 * 1, default 1) the step is reported as failed, or the process ends at once (status 86, nothing
 * flushed, like a kill), or it creates the file TWINLIFT_PAUSE names and waits until that file is
 * gone (so a test can change the trees at that moment). TWINLIFT_FAULT="oom:<n>": the n-th
 * allocation of the command fails. */
static int fault_after(int step, int move)
{
    const char *spec = getenv("TWINLIFT_FAULT");
    int k = 0, m = 1;
    char action[8] = "";
    if (!spec || sscanf(spec, "%d:%7[a-z]:%d", &k, action, &m) < 2) return 0;
    if (k != step || m != move) return 0;
    if (strcmp(action, "abort") == 0) _Exit(86);
    const char *pause = getenv("TWINLIFT_PAUSE");
    if (strcmp(action, "pause") == 0 && pause) {
        FILE *f = fopen(pause, "wb");
        if (f) fclose(f);
        while ((f = fopen(pause, "rb")) != nullptr) {
            fclose(f);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    return strcmp(action, "fail") == 0;
}

static long oom_countdown = -1;

void *operator new(size_t n)
{
    if (oom_countdown < 0) {
        const char *spec = getenv("TWINLIFT_FAULT");
        oom_countdown = spec && !strncmp(spec, "oom:", 4) ? atol(spec + 4) : 0;
    }
    if (oom_countdown > 0 && --oom_countdown == 0) throw std::bad_alloc();
    void *p = malloc(n ? n : 1);
    if (!p) throw std::bad_alloc();
    return p;
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void operator delete(void *p) noexcept { free(p); }
void operator delete(void *p, size_t) noexcept { free(p); }
#else
static inline int fault_after(int, int) { return 0; }
#endif

/* ---- Durability ---- */

#ifdef TWINLIFT_NO_SYNC
/* A benchmark-only build: the same moves without waiting for stable storage, to price that wait. */
static bool sync_file(TLHANDLE) { return true; }
static bool sync_file_now(TLHANDLE) { return true; }
static bool sync_volume(TLHANDLE) { return true; }
static bool sync_folder(TLHANDLE) { return true; }
#else
static bool sync_file(TLHANDLE f) { return tl_sync_file(f); }
static bool sync_file_now(TLHANDLE f) { return tl_sync_file_now(f); }
static bool sync_volume(TLHANDLE h) { return tl_sync_volume(h); }
static bool sync_folder(TLHANDLE h) { return tl_sync_folder(h); }
#endif

/* ---- Folder walks ---- */

/* A chain of open folders below a root handle, reused from one lookup to the next: entries come
 * in name order, so consecutive lookups share most of their folders. */
struct Walk {
    TLHANDLE root = TL_NONE;
    std::vector<std::string> names;
    std::vector<TLHANDLE> handles;
};

static void walk_close(Walk *w)
{
    for (TLHANDLE &h : w->handles) tl_close(&h);
    w->names.clear();
    w->handles.clear();
}

static std::vector<std::string> components(const std::string &folder)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (start < folder.size()) {
        size_t end = folder.find('\\', start);
        if (end == std::string::npos) end = folder.size();
        if (end > start) parts.push_back(folder.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

/* The folder reached by the components from the walk's root, no link followed. With `ids` each
 * folder must still be the one seen by the scan; with `create` missing folders are made.
 * 1 open (*out, owned by the walk); 0 a folder is missing; -1 blocked or changed. */
static int walk_to(Walk *w, const std::vector<std::string> &parts, const std::vector<TLSTAT> *ids, bool create,
                   TLHANDLE *out)
{
    size_t keep = 0;
    while (keep < w->names.size() && keep < parts.size() && w->names[keep] == parts[keep]) keep++;
    while (w->names.size() > keep) {
        tl_close(&w->handles.back());
        w->handles.pop_back();
        w->names.pop_back();
    }
    for (size_t k = keep; k < parts.size(); k++) {
        TLHANDLE parent = k ? w->handles[k - 1] : w->root, h = TL_NONE;
        TLSTAT st;
        int r = tl_dir_open_at(parent, parts[k].c_str(), &h, &st);
        if (r == 0 && create && tl_dir_make_at(parent, parts[k].c_str()) >= 0)
            r = tl_dir_open_at(parent, parts[k].c_str(), &h, &st);
        if (r != 1) return r;
        if (ids && !tl_same_id(st, (*ids)[k])) {
            tl_close(&h);
            return -1;
        }
        w->names.push_back(parts[k]);
        w->handles.push_back(h);
    }
    *out = parts.empty() ? w->root : w->handles.back();
    return 1;
}

/* ---- The trees ---- */

struct Folder {
    uint32_t parent;
    std::string name;   /* its own name; "" for the top */
    std::string rel;    /* relative to the tree, backslash-separated, "" for the top */
    TLSTAT id;
    uint32_t held = 0;  /* dry run: what stays in it (entries, folders, names it cannot show) */
};

struct Entry {
    std::string rel;    /* relative name, backslash-separated */
    uint32_t folder;
    uint32_t base;      /* where the last component starts in rel */
    int kind;
    bool moves = false; /* dry run: the entry would be moved */
};

struct Tree {
    std::string arg, shown;  /* as given; without trailing separators, for full paths in messages */
    TLHANDLE root = TL_NONE;
    TLSTAT id = {};
    std::vector<Folder> folders;
    std::vector<Entry> entries;
    Walk walk;
    uint32_t open_index = UINT32_MAX;  /* the folder the walk ends in, when known */
    std::vector<std::string> gone;     /* dry run: copies an interrupted move would delete, sorted */
};

static int unfinished;  /* things named in a message that the run could not do */

/* A dry run goes through every step that reads, and replaces every step that writes by a line of
 * the plan: "move <destination>" and "remove <folder>". */
static bool dry_run;
static std::vector<std::string> plan;

static std::string full_path(const Tree &t, const std::string &rel)
{
    return t.shown + "\\" + rel;
}

/* The open folder of the tree by its index, checked to be the folder the scan saw; TL_NONE when
 * it is gone, changed or became a link. */
static TLHANDLE tree_folder(Tree *t, uint32_t index)
{
    if (index == t->open_index) return index ? t->walk.handles.back() : t->walk.root;
    t->open_index = UINT32_MAX;
    std::vector<uint32_t> chain;
    for (uint32_t i = index; i != 0; i = t->folders[i].parent) chain.push_back(i);
    std::reverse(chain.begin(), chain.end());
    std::vector<std::string> parts;
    std::vector<TLSTAT> ids;
    for (uint32_t i : chain) {
        parts.push_back(t->folders[i].name);
        ids.push_back(t->folders[i].id);
    }
    TLHANDLE h = TL_NONE;
    if (walk_to(&t->walk, parts, &ids, false, &h) != 1) return TL_NONE;
    t->open_index = index;
    return h;
}

/* Lists the tree through folder handles: every entry that is not a folder, named relative to the
 * tree; folders are entered only when they are folders themselves, never through a link. */
static void scan(Tree *t)
{
    t->walk.root = t->root;
    t->folders.push_back({0, "", "", t->id});
    std::vector<uint32_t> todo = {0};
    std::vector<TLENTRY> list;
    while (!todo.empty()) {
        uint32_t fi = todo.back();
        todo.pop_back();
        TLHANDLE dir = tree_folder(t, fi);
        list.clear();
        if (dir == TL_NONE || !tl_dir_list(dir, &list)) {
            warn("Cannot read folder %s: %s\n", full_path(*t, t->folders[fi].rel).c_str(), tl_error());
            unfinished++;
            t->folders[fi].held++;
            continue;
        }
        std::string prefix = t->folders[fi].rel.empty() ? "" : t->folders[fi].rel + "\\";
        for (TLENTRY &e : list) {
            /* A name holding the library's separator cannot be told apart from a path. */
            if (e.name.find('\\') != std::string::npos) {
                t->folders[fi].held++;
                continue;
            }
            if (e.kind == TL_DIR) {
                TLHANDLE sub;
                TLSTAT st;
                int r = tl_dir_open_at(dir, e.name.c_str(), &sub, &st);
                if (r == 1) {
                    tl_close(&sub);
                    t->folders.push_back({fi, e.name, prefix + e.name, st});
                    todo.push_back((uint32_t)t->folders.size() - 1);
                    continue;
                }
                if (r == 0) continue;  /* gone since the listing */
                TLSTAT now;
                if (tl_stat_at(dir, e.name.c_str(), &now) != 1 || now.kind == TL_DIR) {
                    warn("Cannot read folder %s: %s\n", full_path(*t, prefix + e.name).c_str(), tl_error());
                    unfinished++;
                    continue;
                }
                e.kind = now.kind;  /* became a link or a file: an entry, never entered */
            }
            std::string rel = prefix + e.name;
            if (std::binary_search(t->gone.begin(), t->gone.end(), rel)) continue;
            t->entries.push_back({rel, fi, (uint32_t)prefix.size(), e.kind});
        }
    }
    std::sort(t->entries.begin(), t->entries.end(),
              [](const Entry &a, const Entry &b) { return string_compare_ignore_case(a.rel.c_str(), b.rel.c_str()) < 0; });
}

/* Removes the tree's folders that are empty, deepest first (each folder was listed after the one
 * holding it). Removing only empty folders keeps a file or link that appeared after the scan. */
static void remove_empty_folders(Tree *t)
{
    if (dry_run) {
        /* What stays: entries not moved, and folders that keep something. */
        for (const Entry &e : t->entries)
            if (!e.moves) t->folders[e.folder].held++;
        for (size_t i = t->folders.size(); i-- > 1;) {
            if (t->folders[i].held) t->folders[t->folders[i].parent].held++;
            else plan.push_back("remove " + full_path(*t, t->folders[i].rel));
        }
        return;
    }
    for (size_t i = t->folders.size(); i-- > 1;) {
        TLHANDLE parent = tree_folder(t, t->folders[i].parent);
        if (parent != TL_NONE && tl_dir_remove_at(parent, t->folders[i].name.c_str()) == 1 && opt.verbose)
            say("removed %s\n", native(full_path(*t, t->folders[i].rel)).c_str());
    }
    walk_close(&t->walk);
    t->open_index = UINT32_MAX;
}

/* ---- The working folder ---- */

static TLHANDLE work = TL_NONE;
static Walk dest;

static std::string folder_part(const std::string &rel, size_t base)
{
    return base ? rel.substr(0, base - 1) : std::string();
}

/* The destination's folder: 1 open; 0 missing; -1 blocked (a part is not a folder) or failed. */
static int dest_folder(const std::string &folder, bool create, TLHANDLE *out)
{
    /* Entries come in name order: most lookups ask for the folder the last one reached. */
    static std::string last;
    static int known;  /* the result for `last`: 1 open, 0 missing (until a batch makes folders) */
    static bool have;
    if (create && have && known == 0) have = false;
    if (have && folder == last && (known == 1 || !create)) {
        if (known == 1) *out = dest.handles.empty() ? dest.root : dest.handles.back();
        return known;
    }
    int r = walk_to(&dest, components(folder), nullptr, create, out);
    have = r >= 0;
    known = r;
    last = folder;
    return r;
}

/* The names of one folder of the working folder, for the test whether a destination is taken in
 * the way the pairing compares names: on Linux a name differing only in case is another file to
 * the system, yet the same name to the trees' pairing and on Windows. Read again after each batch. */
struct DestNames {
    bool valid = false;
    std::string folder;
    bool blocked = false;            /* a part of the folder is something else than a folder */
    std::vector<std::string> names;  /* sorted by string_compare_ignore_case */
};
static DestNames dest_names;

static bool name_less(const std::string &x, const std::string &y)
{
    return string_compare_ignore_case(x.c_str(), y.c_str()) < 0;
}

static bool dest_name_taken(const std::string &rel, size_t base)
{
    std::string folder = folder_part(rel, base);
    if (!dest_names.valid || dest_names.folder != folder) {
        dest_names = DestNames();
        dest_names.valid = true;
        dest_names.folder = folder;
        TLHANDLE h = tl_dup(work);
        std::vector<TLENTRY> list;
        bool found = h != TL_NONE;
        for (const std::string &part : components(folder)) {
            if (!found || !tl_dir_list(h, &list)) {
                found = false;
                break;
            }
            const TLENTRY *hit = nullptr;
            for (const TLENTRY &en : list)
                if (string_compare_ignore_case(en.name.c_str(), part.c_str()) == 0 && (!hit || en.name == part)) hit = &en;
            TLHANDLE sub;
            TLSTAT st;
            found = hit && hit->kind == TL_DIR && tl_dir_open_at(h, hit->name.c_str(), &sub, &st) == 1;
            dest_names.blocked = hit && !found;
            tl_close(&h);
            h = found ? sub : TL_NONE;
        }
        list.clear();
        if (found && tl_dir_list(h, &list))
            for (const TLENTRY &en : list) dest_names.names.push_back(en.name);
        if (h != TL_NONE) tl_close(&h);
        std::sort(dest_names.names.begin(), dest_names.names.end(), name_less);
    }
    return dest_names.blocked ||
           std::binary_search(dest_names.names.begin(), dest_names.names.end(), rel.substr(base), name_less);
}

/* ---- The run record ---- */

/* One move of a batch, as the record keeps it and as the batch carries it out. */
struct Move {
    std::string dest;        /* destination, relative to the working folder = the first copy's name */
    std::string second;      /* the second copy's relative name */
    std::string temp;        /* the temporary file's name in the destination's folder */
    uint32_t base = 0;       /* start of the last component of dest */
    uint32_t folder1 = 0, folder2 = 0;
    TLSTAT st1 = {}, st2 = {};
    TLHANDLE file1 = TL_NONE, tempfile = TL_NONE;
    std::vector<char> bytes; /* the first copy's bytes when they fitted the comparison buffer */
    bool whole = false;
    bool written = false;    /* the temporary file holds the bytes, durable or as durable as the
                              * batch's volume sync will make it */
    int number = 0;          /* counted from 1 over the run */
    bool placed = false;
};

static bool recorded;  /* the working folder holds this run's record (or one it took over) */
static std::vector<Move> carry;  /* unfinished moves the record keeps across runs */
static uint64_t nonce;
static int temps_made;

static void put32(std::string *out, uint32_t v)
{
    for (int i = 0; i < 4; i++) out->push_back((char)(v >> (8 * i)));
}

static void put64(std::string *out, uint64_t v)
{
    for (int i = 0; i < 8; i++) out->push_back((char)(v >> (8 * i)));
}

static uint64_t get_le(const std::string &in, size_t at, int bytes)
{
    uint64_t v = 0;
    for (int i = 0; i < bytes; i++) v |= (uint64_t)(unsigned char)in[at + i] << (8 * i);
    return v;
}

static void put_move(std::string *out, const Move &m)
{
    for (const std::string *s : {&m.dest, &m.second, &m.temp}) {
        put32(out, (uint32_t)s->size());
        out->append(*s);
    }
}

/* FNV-1a: tells a record written whole from one cut short by a power failure. */
static uint64_t checksum(const std::string &bytes)
{
    uint64_t h = 14695981039346656037u;
    for (char c : bytes) h = (h ^ (unsigned char)c) * 1099511628211u;
    return h;
}

/* Rewrites the record: the trees, the carried moves and the batch, made durable. The new content
 * goes over the old before the file is cut to it; the count in the header says how many moves
 * follow, so a run killed in between leaves no half-old move behind. */
static int64_t read_full(TLHANDLE f, char *buf, size_t n, uint64_t offset);

/* 1 when the file `name` in the working folder is a record (a file of ours, whatever its state),
 * 0 when nothing has the name, -1 when something else has it. */
static int ours_at(const char *name)
{
    TLHANDLE f;
    TLSTAT st;
    int r = tl_open_regular_at(work, name, &f, &st);
    if (r != 1) {
        TLSTAT any;
        return tl_stat_at(work, name, &any) == 0 ? 0 : -1;
    }
    char head[sizeof RECORD_MAGIC];
    bool magic = st.size >= sizeof head && read_full(f, head, sizeof head, 0) == (int64_t)sizeof head &&
                 memcmp(head, RECORD_MAGIC, sizeof head) == 0;
    tl_close(&f);
    return magic ? 1 : -1;
}

/* Replaces the record by one that lists the carried moves and the batch's: written in full under
 * RECORD_NEXT, made durable, renamed over the record, and the rename made durable. */
static bool record_write(const Tree &a, const Tree &b, const std::vector<Move> &batch)
{
    std::string out(RECORD_MAGIC, sizeof RECORD_MAGIC);
    for (const Tree *t : {&a, &b}) {
        put64(&out, t->id.volume);
        put64(&out, t->id.index);
    }
    put32(&out, (uint32_t)(carry.size() + batch.size()));
    std::string body;
    for (const Move &m : carry) put_move(&body, m);
    for (const Move &m : batch) put_move(&body, m);
    put64(&out, checksum(body));
    out += body;
    /* A next record left by a cut run is ours to replace; anything else under the name stays. */
    if (ours_at(RECORD_NEXT) == 1) tl_unlink_at(work, RECORD_NEXT);
    TLHANDLE f;
    if (tl_create_new_at(work, RECORD_NEXT, 0600, &f) != 1) return false;
    bool ok = tl_write_at(f, out.data(), out.size(), 0) && sync_file_now(f);
    tl_close(&f);
    ok = ok && tl_rename_replace_at(work, RECORD_NEXT, work, RECORD) && sync_folder(work);
    if (!ok) tl_unlink_at(work, RECORD_NEXT);
    recorded = recorded || ok;
    return ok;
}

/* Ends the record: removed when nothing is left to finish, else cut to the unfinished moves. */
static void record_end(const Tree &a, const Tree &b)
{
    if (!recorded || dry_run) return;
    if (carry.empty()) {
        tl_unlink_at(work, RECORD);
        if (ours_at(RECORD_NEXT) == 1) tl_unlink_at(work, RECORD_NEXT);
    } else {
        std::vector<Move> none;
        record_write(a, b, none);
    }
}

/* A name this command records: components below a folder, none empty, "." or "..". */
static bool relative_name(const std::string &rel)
{
    if (rel.empty() || rel.find('/') != std::string::npos) return false;
    for (const std::string &part : components(rel))
        if (part == "." || part == "..") return false;
    return rel.front() != '\\' && rel.back() != '\\' && rel.find("\\\\") == std::string::npos;
}

static const char TEMP_PREFIX[] = ".twinlift-";

/* The name of a temporary file as this command makes them: only such a name is ever deleted on
 * the record's word. */
static bool temp_name(const std::string &name)
{
    const size_t n = sizeof TEMP_PREFIX - 1;
    if (name.size() < n + 18 || name.compare(0, n, TEMP_PREFIX) != 0 || name[n + 16] != '-') return false;
    for (size_t i = n; i < name.size(); i++)
        if (i != n + 16 && !isxdigit((unsigned char)name[i])) return false;
    return true;
}

/* The record's moves; false when the file is not a record of this command. A record whose
 * rewrite a power failure cut short gives no moves: its batch had placed nothing yet. */
static bool record_parse(const std::string &in, uint64_t ids[4], std::vector<Move> *moves)
{
    size_t head = sizeof RECORD_MAGIC + 44;
    ids[0] = ids[1] = ids[2] = ids[3] = 0;
    /* Zeros only: its bytes were lost to a power cut while it was made, before any move was placed. */
    if (in.find_first_not_of('\0') == std::string::npos) return true;
    if (in.size() < head) {
        /* Cut short while being created: what there is must be the start of the header. */
        size_t n = std::min(in.size(), sizeof RECORD_MAGIC);
        if (memcmp(in.data(), RECORD_MAGIC, n) != 0) return false;
        ids[0] = ids[1] = ids[2] = ids[3] = 0;
        return true;
    }
    if (memcmp(in.data(), RECORD_MAGIC, sizeof RECORD_MAGIC) != 0) return false;
    for (int i = 0; i < 4; i++) ids[i] = get_le(in, sizeof RECORD_MAGIC + 8 * (size_t)i, 8);
    uint64_t count = get_le(in, sizeof RECORD_MAGIC + 32, 4);
    size_t at = head;
    std::vector<Move> found;
    for (uint64_t k = 0; k < count; k++) {
        Move m;
        std::string *fields[3] = {&m.dest, &m.second, &m.temp};
        for (std::string *field : fields) {
            if (in.size() - at < 4) return true;
            uint64_t n = get_le(in, at, 4);
            if (in.size() - at - 4 < n) return true;
            field->assign(in, at + 4, (size_t)n);
            at += 4 + (size_t)n;
        }
        if (!relative_name(m.dest) || !relative_name(m.second) || !temp_name(m.temp)) return true;
        size_t cut = m.dest.rfind('\\');
        m.base = cut == std::string::npos ? 0 : (uint32_t)cut + 1;
        found.push_back(std::move(m));
    }
    /* Beyond `at` may lie the tail of a longer record (earlier versions rewrote it in place). */
    if (get_le(in, sizeof RECORD_MAGIC + 36, 8) == checksum(in.substr(head, at - head))) *moves = std::move(found);
    return true;
}

/* ---- Comparing ---- */

static std::vector<char> bufa, bufb;

/* Reads exactly n bytes from the offset unless the file ends first: the count, or -1. */
static int64_t read_full(TLHANDLE f, char *buf, size_t n, uint64_t offset)
{
    size_t got = 0;
    while (got < n) {
        int64_t r = tl_read_at(f, buf + got, n - got, offset + got);
        if (r < 0) return -1;
        if (r == 0) break;
        got += (size_t)r;
    }
    return (int64_t)got;
}

/* 1 when the two open files hold the same bytes (and exactly `size` of them). */
static int same_bytes(TLHANDLE a, TLHANDLE b, uint64_t size)
{
    if (bufa.empty()) {
        bufa.resize(COMPARE_CHUNK);
        bufb.resize(COMPARE_CHUNK);
    }
    /* Exactly `size` bytes, one read per chunk: a file that grows or shrinks after its status
     * was taken changes its size or change time, and the check before its deletion keeps it. */
    for (uint64_t at = 0; at < size; at += COMPARE_CHUNK) {
        size_t want = (size_t)std::min<uint64_t>(COMPARE_CHUNK, size - at);
        int64_t na = read_full(a, bufa.data(), want, at), nb = read_full(b, bufb.data(), want, at);
        if (na != (int64_t)want || nb != (int64_t)want || memcmp(bufa.data(), bufb.data(), want) != 0) return 0;
    }
    return 1;
}

/* ---- Moving a batch of identical pairs ---- */

static void close_move(Move *m)
{
    tl_close(&m->file1);
    tl_close(&m->tempfile);
}

static void say_cannot_move(const Tree &a, const Move &m)
{
    warn("Cannot move %s to %s; both copies stay.\n", full_path(a, m.dest).c_str(), m.dest.c_str());
    unfinished++;
}

/* Deletes a tree copy when it is still the file that was compared. true when it is gone. */
static bool delete_copy(Tree *t, uint32_t folder, const std::string &rel, const TLSTAT &was, int step, int number)
{
    TLHANDLE dir = tree_folder(t, folder);
    const char *name = rel.c_str() + (rel.rfind('\\') == std::string::npos ? 0 : rel.rfind('\\') + 1);
    int r = dir == TL_NONE ? -1 : tl_unlink_checked_at(dir, name, was);
    if (fault_after(step, number)) r = -1;
    if (r == 1) return true;
    if (r == 0) warn("Left %s in place: it changed during the run.\n", full_path(*t, rel).c_str());
    else warn("Cannot delete %s: %s\n", full_path(*t, rel).c_str(), dir == TL_NONE ? "its folder changed" : tl_error());
    unfinished++;
    return false;
}

/* Carries out a batch: record, copies, durable copies, renames, durable renames, deletions. */
static void flush(Tree *a, Tree *b, std::vector<Move> *batch)
{
    if (batch->empty()) return;
    dest_names.valid = false;  /* the batch adds names */
    if (!record_write(*a, *b, *batch)) {
        warn("Cannot write %s: %s\n", RECORD, tl_error());
        for (Move &m : *batch) {
            say_cannot_move(*a, m);
            close_move(&m);
        }
        batch->clear();
        return;
    }
    std::vector<TLHANDLE> volumes;  /* one folder per volume that received copies */
    std::vector<TLSTAT> volume_ids;
    for (Move &m : *batch) {
        TLHANDLE dir = TL_NONE;
        bool ok = dest_folder(folder_part(m.dest, m.base), true, &dir) == 1;
        if (fault_after(STEP_PREPDIR, m.number)) ok = false;
        if (ok) {
            ok = tl_create_new_at(dir, m.temp.c_str(), m.st1.mode, &m.tempfile) == 1;
            if (fault_after(STEP_TEMP, m.number)) ok = false;
        }
        if (ok) {
            ok = m.whole ? tl_write_at(m.tempfile, m.bytes.data(), (size_t)m.st1.size, 0)
                         : tl_copy(m.tempfile, m.file1, m.st1.size, &bufa);
            TLSTAT st;
            /* The moved file keeps its date: set after the last write, which would change it. */
            ok = ok && tl_set_written(m.tempfile, m.st1.written);
            ok = ok && tl_stat(m.tempfile, &st) && st.size == m.st1.size && sync_file(m.tempfile);
            if (fault_after(STEP_COPY, m.number)) ok = false;
            m.written = ok;
            TLSTAT dst;
            if (ok && tl_stat(dir, &dst)) {
                bool known = false;
                for (const TLSTAT &v : volume_ids) known = known || v.volume == dst.volume;
                if (!known) {
                    volume_ids.push_back(dst);
                    volumes.push_back(tl_dup(dir));
                }
            }
        }
        tl_close(&m.file1);
        m.bytes.clear();
        m.bytes.shrink_to_fit();
        /* Renamed by name in its folder later: a batch holds no descriptor per copy. */
        bool made = m.tempfile != TL_NONE;
        tl_close(&m.tempfile);
        if (!ok) {
            if (made && dir != TL_NONE) tl_unlink_at(dir, m.temp.c_str());
            say_cannot_move(*a, m);
        }
    }
    bool durable = true;
    for (TLHANDLE v : volumes) durable = sync_volume(v) && durable;
    for (Move &m : *batch) {
        if (!m.written) continue;
        TLHANDLE dir = TL_NONE;
        const char *base = m.dest.c_str() + m.base;
        int r = durable && dest_folder(folder_part(m.dest, m.base), false, &dir) == 1
                    ? tl_rename_new_at(dir, m.temp.c_str(), TL_NONE, dir, base) : -1;
        if (fault_after(STEP_PLACE, m.number)) r = -1;
        if (r == 1) {
            m.placed = true;
            continue;
        }
        if (dir != TL_NONE) tl_unlink_at(dir, m.temp.c_str());
        say_cannot_move(*a, m);
        /* A rename reported as failed may still have happened: the record keeps the move, so a
         * rerun can tell whether the destination holds its bytes. */
        TLSTAT st;
        if (dir != TL_NONE && tl_stat_at(dir, base, &st) == 1) carry.push_back(m);
    }
    for (TLHANDLE v : volumes) durable = sync_volume(v) && durable;
    for (TLHANDLE &v : volumes) tl_close(&v);
    for (Move &m : *batch) {
        if (!m.placed) continue;
        if (!durable) {
            warn("Cannot make %s durable: %s; both copies stay.\n", m.dest.c_str(), tl_error());
            unfinished++;
            carry.push_back(m);
            continue;
        }
        bool gone2 = delete_copy(b, m.folder2, m.second, m.st2, STEP_REMOVE_SECOND, m.number);
        bool gone1 = delete_copy(a, m.folder1, m.dest, m.st1, STEP_REMOVE_FIRST, m.number);
        if (!gone1 || !gone2) {
            carry.push_back(m);
            continue;
        }
        moved_files++;
        moved_bytes += m.st1.size;
        if (opt.verbose) say("moved %s\n", native(m.dest).c_str());
    }
    batch->clear();
}

/* ---- Finishing the moves of an interrupted run ---- */

/* 1 when the tree copy `rel` (if still there) holds the destination's bytes: it is then deleted
 * once the destination is durable; 0 when it is another file and stays. */
static int recover_copy(Tree *t, const std::string &rel, TLHANDLE d, const TLSTAT &dst, std::vector<std::pair<Tree *, std::pair<std::string, TLSTAT>>> *doomed)
{
    std::vector<std::string> parts = components(rel);
    std::string name = parts.back();
    parts.pop_back();
    TLHANDLE dir = TL_NONE;
    t->open_index = UINT32_MAX;
    if (walk_to(&t->walk, parts, nullptr, false, &dir) != 1) return 1;  /* gone with its folder */
    TLHANDLE f;
    TLSTAT st;
    TLSTAT any;
    if (tl_stat_at(dir, name.c_str(), &any) == 0) return 1;
    if (!tl_open_regular_at(dir, name.c_str(), &f, &st)) return 0;
    int same = !tl_same_id(st, dst) && st.size == dst.size && same_bytes(f, d, dst.size);
    tl_close(&f);
    if (same) doomed->push_back({t, {rel, st}});
    return same;
}

/* Reads the record an interrupted run left: removes its temporary files, and for each move whose
 * destination holds the bytes of the tree copies still there, deletes those copies once the
 * destination is durable. Moves that cannot be finished stay in the record. */
static void recover(Tree *a, Tree *b)
{
    TLHANDLE f = TL_NONE;
    TLSTAT st;
    int r = tl_open_regular_at(work, RECORD, &f, &st);
    if (r != 1) {
        TLSTAT any;
        if (tl_stat_at(work, RECORD, &any) == 0) return;
        r = -1;
    }
    std::string in;
    uint64_t ids[4];
    std::vector<Move> moves;
    if (r == 1) {
        in.resize((size_t)st.size);
        if (read_full(f, &in[0], in.size(), 0) != (int64_t)in.size()) r = -1;
    }
    tl_close(&f);
    if (r != 1 || !record_parse(in, ids, &moves)) {
        warn("Yikes!  %s already exists!\n", RECORD);
        stop(EXIT_EXISTS);
    }
    recorded = true;
    /* The trees by their folders' index numbers alone: a volume's device number can change when it
     * is mounted again (after the very power cut the record is for). A copy is deleted only when it
     * holds the destination's bytes, so a mistaken match costs nothing. */
    bool ours = moves.empty() || (ids[1] == a->id.index && ids[3] == b->id.index);
    if (!ours) {
        warn("twinlift: %s holds unfinished moves between two other folders; finish that run first.\n", RECORD);
        stop(EXIT_EXISTS);
    }
    a->walk.root = a->root;
    b->walk.root = b->root;
    std::vector<std::pair<Tree *, std::pair<std::string, TLSTAT>>> doomed;
    std::vector<TLHANDLE> volumes;
    for (Move &m : moves) {
        TLHANDLE dir = TL_NONE;
        if (dest_folder(folder_part(m.dest, m.base), false, &dir) != 1) continue;
        if (!dry_run) tl_unlink_at(dir, m.temp.c_str());
        TLHANDLE d;
        TLSTAT dst;
        if (!tl_open_regular_at(dir, m.dest.c_str() + m.base, &d, &dst)) continue;
        if (a->root != TL_NONE && b->root != TL_NONE && recover_copy(b, m.second, d, dst, &doomed))
            recover_copy(a, m.dest, d, dst, &doomed);
        if (volumes.empty() && !dry_run) volumes.push_back(tl_dup(dir));
        if (!dry_run) sync_file_now(d);
        tl_close(&d);
    }
    if (dry_run) {
        /* The copies stay on disk: the scan leaves them out, as it would after their deletion. */
        for (auto &x : doomed) {
            x.first->gone.push_back(x.second.first);
            if (x.first == a) plan.push_back("move " + x.second.first);
        }
        for (Tree *t : {a, b}) std::sort(t->gone.begin(), t->gone.end());
        doomed.clear();
    }
    bool durable = true;
    for (TLHANDLE &v : volumes) {
        durable = sync_volume(v) && durable;
        tl_close(&v);
    }
    for (auto &x : doomed) {
        Tree *t = x.first;
        const std::string &rel = x.second.first;
        std::vector<std::string> parts = components(rel);
        std::string name = parts.back();
        parts.pop_back();
        TLHANDLE dir = TL_NONE;
        t->open_index = UINT32_MAX;
        int gone = durable && walk_to(&t->walk, parts, nullptr, false, &dir) == 1
                       ? tl_unlink_checked_at(dir, name.c_str(), x.second.second) : -1;
        if (gone == 1) continue;
        warn("Cannot delete %s: %s\n", full_path(*t, rel).c_str(), durable ? tl_error() : "the destination is not durable");
        unfinished++;
        for (Move &m : moves)
            if ((t == a && m.dest == rel) || (t == b && m.second == rel)) carry.push_back(m);
    }
    walk_close(&a->walk);
    walk_close(&b->walk);
    a->open_index = b->open_index = UINT32_MAX;
}

/* The dry run's plan, once the run has gone as far as it would. */
static void say_plan()
{
    for (const std::string &line : plan) say_always("%s\n", native(line).c_str());
    plan.clear();
}

/* ---- Arguments ---- */

static void refuse(const char *fmt, const char *a, const char *b)
{
    warn(fmt, a, b);
    stop(EXIT_REFUSED);
}

/* The absolute, dot-free form of a folder name, in the library's separators. */
static std::string absolute(const char *path)
{
    char buf[KFILE_PATHMAX];
    snprintf(buf, sizeof buf, "%s", path);
    kfile_make_absolute(buf);
    std::string s(buf);
    /* A path from the root of the current drive ("\\", "/") takes the working folder's drive, so
     * that it compares with the drive-qualified paths of the others. */
    const char *wd = kfile_get_wd();
    if (s.size() >= 1 && s[0] == '\\' && (s.size() == 1 || s[1] != '\\') && wd[0] && wd[1] == ':')
        s = std::string(wd, 2) + s;
    while (s.size() > 1 && s.back() == '\\') s.pop_back();
    return s;
}

static bool within(const std::string &inner, const std::string &outer)
{
    if (kfile_filename_compare(inner.substr(0, outer.size()).c_str(), outer.c_str()) != 0) return false;
    return inner.size() == outer.size() || outer.back() == '\\' || inner[outer.size()] == '\\';
}

static bool in_chain(const TLSTAT &id, const std::vector<TLSTAT> &chain)
{
    for (const TLSTAT &c : chain)
        if (tl_same_id(c, id)) return true;
    return false;
}

/* Refuses what would make the merge work on one tree twice or write into a tree. */
static void check_arguments(const char *first, const char *second)
{
    const char *args[2] = {first, second};
    for (const char *arg : args) {
        size_t len = strlen(arg);
        /* A cut folder name would name another folder. */
        if (len >= KFILE_PATHMAX) refuse("twinlift: folder name too long: %s%s\n", arg, "");
        bool bad = len == 0 || strpbrk(arg, "*?") != nullptr;
        /* Where the system's separator is '/', a backslash is part of a name. */
        bad = bad || (KPLAT_SEP == '/' && strchr(arg, '\\') != nullptr);
        if (bad) refuse("twinlift: \"%s\" is not a usable folder name%s; nothing was done.\n", arg, "");
    }
    std::vector<TLSTAT> chain[2];
    bool found[2];
    for (int t = 0; t < 2; t++) found[t] = tl_folder_chain(args[t], &chain[t]);
    bool nested;
    if (found[0] && found[1]) {
        nested = in_chain(chain[0][0], chain[1]) || in_chain(chain[1][0], chain[0]);
    } else {
        std::string x = absolute(first), y = absolute(second);
        nested = within(x, y) || within(y, x);
    }
    if (nested) refuse("twinlift: %s and %s are the same folder, or one holds the other; nothing was done.\n", first, second);
    /* A misspelt tree is no empty tree: merging against it would still clean up the other. */
    for (int t = 0; t < 2; t++) {
        TLHANDLE h;
        TLSTAT st;
        int r = tl_dir_open(args[t], &h, &st);
        if (r == 1) tl_close(&h);
        else if (r == 0) refuse("twinlift: %s does not exist%s; nothing was done.\n", args[t], "");
        else refuse("twinlift: %s is not a folder that can be read: %s; nothing was done.\n", args[t], tl_error());
    }
    std::vector<TLSTAT> here;
    if (!tl_folder_chain(".", &here)) return;
    for (int t = 0; t < 2; t++)
        if (found[t] && in_chain(chain[t][0], here))
            refuse("twinlift: the working folder lies inside %s%s; nothing was done.\n", args[t], "");
}

/* ---- The merge ---- */

static int twinlift(const char *arg1, const char *arg2)
{
    check_arguments(arg1, arg2);
    say("Merging %s and %s.\n", arg1, arg2);

    Tree a, b;
    Tree *trees[2] = {&a, &b};
    const char *args[2] = {arg1, arg2};
    for (int t = 0; t < 2; t++) {
        Tree *tr = trees[t];
        tr->arg = args[t];
        tr->shown = tr->arg;
        while (tr->shown.size() > 1 && (tr->shown.back() == '/' || tr->shown.back() == '\\')) tr->shown.pop_back();
        int r = tl_dir_open(args[t], &tr->root, &tr->id);
        if (r < 0) {
            warn("Cannot read folder %s: %s\n", args[t], tl_error());
            unfinished++;
        }
    }
    TLSTAT wst;
    if (tl_dir_open(".", &work, &wst) != 1) {
        warn("Cannot read folder .: %s\n", tl_error());
        stop(EXIT_UNFINISHED);
    }
    dest.root = work;
    nonce = tl_run_nonce();
    recover(&a, &b);

    for (Tree *t : trees)
        if (t->root != TL_NONE) scan(t);
    fault_after(STEP_SCANNED, 1);
    say("Total files in %s = %d.\n", arg2, (int)b.entries.size());
    say("Total files in %s = %d.\n", arg1, (int)a.entries.size());
    if (!opt.quiet) tl_progress_start(&progress, a.entries.size());

    int32_t duplicates = 0, differing = 0;
    size_t resume = 0;
    std::vector<Move> batch;
    uint64_t batch_bytes = 0;
    size_t batch_open = 0;
    int moves = 0;
    for (size_t i = 0; i < a.entries.size(); i++) {
        if (i > 0 && i % 100 == 0) {
            say(".");
            if (i % 1000 == 0) say("%d/%d", (int)i, (int)a.entries.size());
            fflush(stdout);
        }
        const Entry &e = a.entries[i];
        tl_progress_step(&progress, 0);

        /* The partner: the second list is sorted the same way, so one walk serves every entry. */
        Entry *p = nullptr;
        for (size_t j = resume; j < b.entries.size(); j++) {
            int c = string_compare_ignore_case(e.rel.c_str(), b.entries[j].rel.c_str());
            if (c == 0) p = &b.entries[j];
            if (c <= 0) break;
            resume = j + 1;
        }

        TLHANDLE dir;
        TLSTAT st;
        if ((dest_folder(folder_part(e.rel, e.base), false, &dir) == 1 && tl_stat_at(dir, e.rel.c_str() + e.base, &st) != 0) ||
            dest_name_taken(e.rel, e.base)) {
            flush(&a, &b, &batch);
            record_end(a, b);
            say_plan();
            warn("Yikes!  %s already exists!\n", e.rel.c_str());
            return EXIT_EXISTS;
        }
        if (!p) continue;
        if (e.kind != TL_FILE || p->kind != TL_FILE) {
            differing++;
            continue;
        }

        /* Sizes first: a pair of different sizes is never opened. */
        Move m;
        TLHANDLE f2 = TL_NONE;
        TLHANDLE d1 = tree_folder(&a, e.folder);
        bool open1 = d1 != TL_NONE && tl_stat_at(d1, e.rel.c_str() + e.base, &m.st1) == 1;
        TLHANDLE d2 = open1 ? tree_folder(&b, p->folder) : TL_NONE;
        bool open2 = d2 != TL_NONE && tl_stat_at(d2, p->rel.c_str() + p->base, &m.st2) == 1 && m.st1.size == m.st2.size;
        d1 = open2 ? tree_folder(&a, e.folder) : TL_NONE;
        open1 = d1 != TL_NONE && tl_open_regular_at(d1, e.rel.c_str() + e.base, &m.file1, &m.st1);
        d2 = open1 ? tree_folder(&b, p->folder) : TL_NONE;
        open2 = d2 != TL_NONE && tl_open_regular_at(d2, p->rel.c_str() + p->base, &f2, &m.st2);
        bool same = open1 && open2 && m.st1.size == m.st2.size && !tl_same_id(m.st1, m.st2) &&
                    same_bytes(m.file1, f2, m.st1.size);
        if (open1 && open2) progress.bytes += m.st1.size;
        tl_close(&f2);
        if (!same) {
            tl_close(&m.file1);
            differing++;
            continue;
        }
        duplicates++;
        if (dry_run) {
            tl_close(&m.file1);
            moved_files++;
            moved_bytes += m.st1.size;
            a.entries[i].moves = true;
            p->moves = true;
            plan.push_back("move " + e.rel);
            continue;
        }
        m.dest = e.rel;
        m.second = p->rel;
        m.base = e.base;
        m.folder1 = e.folder;
        m.folder2 = p->folder;
        m.number = ++moves;
        char temp[64];
        snprintf(temp, sizeof temp, "%s%016llx-%d", TEMP_PREFIX, (unsigned long long)nonce, ++temps_made);
        m.temp = temp;
        if (m.st1.size <= KEEP_BYTES) {
            /* The comparison read it whole: the copy is written from those bytes. */
            m.bytes.assign(bufa.data(), bufa.data() + m.st1.size);
            m.whole = true;
            tl_close(&m.file1);
        }
        batch_bytes += m.st1.size;
        batch_open += m.file1 != TL_NONE;
        batch.push_back(std::move(m));
        if (batch.size() >= BATCH_FILES || batch_bytes >= BATCH_BYTES || batch_open >= BATCH_OPEN) {
            flush(&a, &b, &batch);
            batch_bytes = 0;
            batch_open = 0;
        }
    }
    flush(&a, &b, &batch);

    say("\n%d duplicate files, %d differing files\n", duplicates, differing);
    record_end(a, b);

    say("Cleaning up empty folders...\n");
    fflush(stdout);
    if (b.root != TL_NONE) remove_empty_folders(&b);
    if (a.root != TL_NONE) remove_empty_folders(&a);
    walk_close(&dest);
    tl_progress_clear(&progress);
    char files[32], bytes[32];
    comma_print_u64(files, moved_files);
    comma_print_u64(bytes, moved_bytes);
    if (dry_run) note("Would move %s file%s (%s bytes) and free %s bytes.\n", files, moved_files == 1 ? "" : "s", bytes, bytes);
    else note("Moved %s file%s (%s bytes); freed %s bytes.\n", files, moved_files == 1 ? "" : "s", bytes, bytes);
    say_plan();
    if (unfinished) {
        warn("Some of the work could not be done (see above); a rerun finishes it once the cause is fixed.\n");
        return EXIT_UNFINISHED;
    }
    return 0;
}

/* The memory module's report, for what the command allocates itself. */
static void out_of_memory(void)
{
    fflush(stdout);
    tl_progress_clear(&progress);
    fprintf(stderr, "\n\x1b[1m\x1b[31m\aCannot allocate enough memory for function twinlift.\x1b[0m\x1b[37m\n");
    fprintf(stderr, "    \x1b[1m\x1b[31mProgram terminated.\x1b[0m\x1b[37m\n\n");
    stop(EXIT_USAGE);
}

static const char USAGE[] =
    "usage:  twinlift <x64> <x32>\n\nMoves matching files between <x64> and <x32> up one folder (and deletes the copy).\n";

int main(int argc, char **argv)
{
    try {
        std::vector<std::string> args = tl_arguments(argc, argv);
        switch (tl_parse_command_line(args, &opt)) {
        case TL_HELP:
            say_always("%s\n%s", USAGE, TWINLIFT_HELP);
            stop(0);
        case TL_VERSION:
            say_always("twinlift %s\n", TWINLIFT_VERSION);
            stop(0);
        case TL_USAGE:
            if (!opt.bad.empty()) warn("twinlift: %s\n", opt.bad.c_str());
            warn("%s", USAGE);
            stop(EXIT_USAGE);
        }
        dry_run = opt.dry_run;
        int status = twinlift(opt.first.c_str(), opt.second.c_str());
        tl_progress_clear(&progress);
        fflush(stdout);
        return status;
    } catch (const std::bad_alloc &) {
        out_of_memory();
    }
    return EXIT_USAGE;
}
