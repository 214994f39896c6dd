/* The trees and the working folder, walked through folder handles that never follow a link. */
#include "run.h"

#include "klib/string.h"
#include "platform/kplat.h"

#include <string.h>

#include <algorithm>
#include <new>

/* Closes the handle and forgets it. */
void drop(kplat_fd *h)
{
    kplat_close(*h);
    *h = KPLAT_NOFD;
}

/* -1 for a failure (noted), 0 when the cause is that nothing has the name. */
static int absent_or_failed(Run *r)
{
    note_error(r);
    return kplat_error() == KPLAT_E_NOENT ? 0 : -1;
}

/* The status of `name` in `dir`, a link not followed: 1 found, 0 nothing has the name, -1 failure. */
int entry_status(Run *r, kplat_fd dir, const char *name, KPLAT_STAT *st)
{
    return kplat_stat_at(dir, name, st) == 0 ? 1 : absent_or_failed(r);
}

/* Opens the folder `name` in `parent` (never through a link) with its status: 1 opened, 0 nothing
 * has the name, -1 a link, a file or a failure. */
static int enter_folder(Run *r, kplat_fd parent, const char *name, kplat_fd *dir, KPLAT_STAT *st)
{
    kplat_fd fd = kplat_dir_open(parent, name);
    if (fd == KPLAT_NOFD) return absent_or_failed(r);
    if (kplat_fstat(fd, st) != 0) {
        note_error(r);
        kplat_close(fd);
        return -1;
    }
    *dir = fd;
    return 1;
}

/* Opens a folder the user named (a link to a folder followed, here only): 1, 0 nothing there, -1. */
int open_named_folder(Run *r, const char *path, kplat_fd *dir, KPLAT_STAT *st)
{
    kplat_fd fd = kplat_dir_open_path(path, st);
    if (fd == KPLAT_NOFD) return absent_or_failed(r);
    *dir = fd;
    return 1;
}

/* Deletes the command's own file `name` in `dir` when it is a regular file: 1 deleted or not
 * there, -1 failure. */
int delete_own_file(Run *r, kplat_fd dir, const char *name)
{
    KPLAT_STAT st;
    int found = entry_status(r, dir, name, &st);
    if (found <= 0) return found == 0 ? 1 : -1;
    if (st.kind != KPLAT_FILE) {
        note_reason(r, "it is not a file");
        return -1;
    }
    if (kplat_remove_at(dir, name, 0) == 0) return 1;
    return absent_or_failed(r) == 0 ? 1 : -1;
}

/* The identities of the folder and of every folder above it, itself first; false when it cannot
 * be reached. */
bool folder_chain(Run *r, const char *path, std::vector<KPLAT_STAT> *chain)
{
    kplat_fd dir;
    KPLAT_STAT st;
    if (open_named_folder(r, path, &dir, &st) != 1) return false;
    chain->push_back(st);
    /* Upwards through the folders that hold this one now, whatever path named it. */
    for (;;) {
        kplat_fd up = kplat_dir_parent(dir);
        bool top = up == KPLAT_NOFD && kplat_error() == KPLAT_E_NOENT;
        drop(&dir);
        if (top) return true;
        if (up == KPLAT_NOFD || kplat_fstat(up, &st) != 0) {
            kplat_close(up);
            return false;
        }
        if (kplat_same(&st, &chain->back())) {
            kplat_close(up);
            return true;
        }
        chain->push_back(st);
        dir = up;
    }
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

/* The folder `folder` (relative, "" for the root) below the walk's root, no link followed. With
 * `ids` each folder must still be the one seen by the scan; with `create` missing folders are
 * made. 1 open (*out, owned by the walk); 0 a folder is missing; -1 blocked or changed (noted). */
int walk_to(Run *r, KTREE_WALK *w, const std::string &folder, const std::vector<KTREE_ID> *ids, bool create,
            kplat_fd *out)
{
    intptr_t h = KTREE_NOFD;
    int got = ktree_walk_to(w, folder.c_str(), ids ? ids->data() : nullptr, create, &h);
    if (got < 0) {
        if (w->why == KTREE_WHY_CHANGED) note_reason(r, "a folder changed during the run");
        else if (w->why == KTREE_WHY_NAME) note_reason(r, "a name no folder can have");
        else note_error(r);
    }
    if (got == 1) *out = (kplat_fd)h;
    return got;
}

/* ---- The trees ---- */


/* The open folder of the tree by its index, checked to be the folder the scan saw; KPLAT_NOFD when
 * it is gone, changed or became a link. */
kplat_fd tree_folder(Run *r, Tree *t, uint32_t index)
{
    if (index == t->open_index) return (kplat_fd)ktree_walk_top(&t->walk);
    t->open_index = UINT32_MAX;
    std::vector<KTREE_ID> ids;
    for (uint32_t i = index; i != 0; i = t->folders[i].parent) {
        const KPLAT_STAT &id = t->folders[i].id;
        ids.push_back({id.volume, id.index, id.mount});
    }
    std::reverse(ids.begin(), ids.end());
    kplat_fd h = KPLAT_NOFD;
    if (walk_to(r, &t->walk, t->folders[index].rel, &ids, false, &h) != 1) return KPLAT_NOFD;
    t->open_index = index;
    return h;
}

/* Takes one listed entry of the tree's folder `fi` (open as `dir`): a folder to list later, or an
 * entry of the tree. */
static void scan_entry(Run *r, Tree *t, uint32_t fi, kplat_fd dir, KPLAT_ENTRY *e, std::vector<uint32_t> *todo)
{
    /* A name holding the library's separator cannot be told apart from a path. */
    if (strchr(e->name, '\\')) {
        t->folders[fi].held++;
        return;
    }
    std::string prefix = t->folders[fi].rel.empty() ? "" : t->folders[fi].rel + "\\";
    if (e->kind == KPLAT_DIR) {
        kplat_fd sub;
        KPLAT_STAT st;
        int got = enter_folder(r, dir, e->name, &sub, &st);
        if (got == 1) {
            drop(&sub);
            t->folders.push_back({fi, e->name, prefix + e->name, st});
            todo->push_back((uint32_t)t->folders.size() - 1);
            return;
        }
        if (got == 0) return;  /* gone since the listing */
        KPLAT_STAT now;
        if (entry_status(r, dir, e->name, &now) != 1 || now.kind == KPLAT_DIR) {
            warn(r, "Cannot read folder %s: %s\n", full_path(*t, prefix + e->name).c_str(), noted_error(r));
            r->unfinished++;
            return;
        }
        e->kind = now.kind;  /* became a link or a file: an entry, never entered */
    }
    std::string rel = prefix + e->name;
    if (std::binary_search(t->gone.begin(), t->gone.end(), rel)) return;
    t->entries.push_back({rel, fi, (uint32_t)prefix.size(), (int)e->kind});
}

/* Ends a listing however the block that holds it is left (an allocation may throw inside). */
struct ListCloser {
    KPLAT_LIST *list;
    ~ListCloser() { kplat_list_close(list); }
};

/* Lists the tree through folder handles: every entry that is not a folder, named relative to the
 * tree; folders are entered only when they are folders themselves, never through a link. */
void scan(Run *r, Tree *t)
{
    ktree_walk_init(&t->walk, t->root);
    t->folders.push_back({0, "", "", t->id});
    std::vector<uint32_t> todo = {0};
    KPLAT_ENTRY e;
    while (!todo.empty()) {
        uint32_t fi = todo.back();
        todo.pop_back();
        kplat_fd dir = tree_folder(r, t, fi);
        KPLAT_LIST list;
        int more = -1;
        bool no_memory = false;
        if (dir != KPLAT_NOFD && kplat_list_open(&list, dir) == 0) {
            ListCloser closer{&list};
            while ((more = kplat_list_next(&list, &e)) > 0) scan_entry(r, t, fi, dir, &e, &todo);
            if (more < 0) {
                no_memory = kplat_error() == KPLAT_E_NOMEM;
                note_error(r);
            }
        } else if (dir != KPLAT_NOFD) {
            no_memory = kplat_error() == KPLAT_E_NOMEM;
            note_error(r);
        }
        /* Out of memory has one answer wherever it strikes: the report and status 10. */
        if (no_memory) throw std::bad_alloc();
        if (more < 0) {
            warn(r, "Cannot read folder %s: %s\n", full_path(*t, t->folders[fi].rel).c_str(), noted_error(r));
            r->unfinished++;
            t->folders[fi].held++;
        }
    }
    std::sort(t->entries.begin(), t->entries.end(),
              [](const Entry &a, const Entry &b) { return string_compare_ignore_case(a.rel.c_str(), b.rel.c_str()) < 0; });
}

/* Removes the tree's folders that are empty, deepest first (each folder was listed after the one
 * holding it). Removing only empty folders keeps a file or link that appeared after the scan. */
void remove_empty_folders(Run *r, Tree *t)
{
    if (r->opt.dry_run) {
        /* What stays: entries not moved, and folders that keep something. */
        for (const Entry &e : t->entries)
            if (!e.moves) t->folders[e.folder].held++;
        for (size_t i = t->folders.size(); i-- > 1;) {
            if (t->folders[i].held) t->folders[t->folders[i].parent].held++;
            else r->plan.push_back("remove " + full_path(*t, t->folders[i].rel));
        }
        return;
    }
    for (size_t i = t->folders.size(); i-- > 1;) {
        kplat_fd parent = tree_folder(r, t, t->folders[i].parent);
        if (parent != KPLAT_NOFD) {
            if (kplat_remove_at(parent, t->folders[i].name.c_str(), 1) == 0) {
                if (r->opt.verbose) say(r, "removed %s\n", native(full_path(*t, t->folders[i].rel)).c_str());
                continue;
            }
            note_error(r);
        }
        /* A folder that still holds something stays, as one that is gone does; other causes are named. */
        if (!r->noted_reason && (kplat_error() == KPLAT_E_NOTEMPTY || kplat_error() == KPLAT_E_NOENT)) continue;
        warn(r, "Cannot remove folder %s: %s\n", full_path(*t, t->folders[i].rel).c_str(), noted_error(r));
        r->unfinished++;
    }
    ktree_walk_close(&t->walk);
    t->open_index = UINT32_MAX;
}

/* ---- The working folder ---- */


std::string folder_part(const std::string &rel, size_t base)
{
    return base ? rel.substr(0, base - 1) : std::string();
}

/* The destination's folder: 1 open; 0 missing; -1 blocked (a part is not a folder) or failed. */
int dest_folder(Run *r, const std::string &folder, bool create, kplat_fd *out)
{
    /* Entries come in name order: most lookups ask for the folder the last one reached; a missing
     * one stays missing until a batch makes folders. */
    if (create && r->dest_have && r->dest_known == 0) r->dest_have = false;
    if (r->dest_have && folder == r->dest_last && (r->dest_known == 1 || !create)) {
        if (r->dest_known == 1) *out = (kplat_fd)ktree_walk_top(&r->dest);
        return r->dest_known;
    }
    int found = walk_to(r, &r->dest, folder, nullptr, create, out);
    /* A destination is never inside a tree, whatever the names lead to (a tree folder named like
     * the other tree, a record's names). */
    for (uint32_t k = 0; found == 1 && k < r->dest.depth; k++) {
        KPLAT_STAT st;
        if (kplat_fstat((kplat_fd)r->dest.handles[k], &st) != 0 || kplat_same(&st, &r->a.id) || kplat_same(&st, &r->b.id)) {
            note_reason(r, "it would lie inside a tree");
            found = -1;
        }
    }
    r->dest_have = found >= 0;
    r->dest_known = found;
    r->dest_last = folder;
    return found;
}

static bool name_less(const std::string &x, const std::string &y)
{
    return string_compare_ignore_case(x.c_str(), y.c_str()) < 0;
}

/* The names of the open folder `dir` into *out; false when it cannot be read whole. */
static bool folder_names(kplat_fd dir, std::vector<std::pair<std::string, uint32_t>> *out)
{
    out->clear();
    KPLAT_LIST list;
    if (kplat_list_open(&list, dir) != 0) return false;
    ListCloser closer{&list};
    KPLAT_ENTRY en;
    int more;
    while ((more = kplat_list_next(&list, &en)) > 0) out->push_back({en.name, en.kind});
    return more == 0;
}

/* Whether the destination `rel` is taken as the pairing compares names (on Linux a name differing
 * only in case is another file to the system, yet the same name to the trees' pairing and on
 * Windows): 1 taken (or a part of its folder is no folder), 0 free, -1 it cannot be told (noted).
 * A folder's names are read once and again after each batch. */
int dest_name_taken(Run *r, const std::string &rel, size_t base)
{
    DestNames &dn = r->dest_names;
    std::string folder = folder_part(rel, base);
    if (!dn.valid || dn.folder != folder) {
        dest_names_forget(r);
        dn.valid = true;
        dn.folder = folder;
        kplat_fd h = kplat_dup(r->work);
        std::vector<std::pair<std::string, uint32_t>> list;
        bool found = h != KPLAT_NOFD;
        if (!found) dn.blocked = -1;
        for (const std::string &part : components(folder)) {
            if (!found || !folder_names(h, &list)) {
                if (found) dn.blocked = -1;
                found = false;
                break;
            }
            const std::pair<std::string, uint32_t> *hit = nullptr;
            for (const auto &en : list)
                if (string_compare_ignore_case(en.first.c_str(), part.c_str()) == 0 && (!hit || en.first == part)) hit = &en;
            kplat_fd sub = hit && hit->second == KPLAT_DIR ? kplat_dir_open(h, hit->first.c_str()) : KPLAT_NOFD;
            found = sub != KPLAT_NOFD;
            /* Something else than a folder stands where the folder would go; a folder that cannot
             * be entered leaves the question open. */
            if (hit && !found) dn.blocked = hit->second == KPLAT_DIR ? -1 : 1;
            if (dn.blocked < 0) note_error(r);
            kplat_close(h);
            h = sub;
        }
        if (found && folder_names(h, &list)) {
            for (const auto &en : list) dn.names.push_back(en.first);
        } else if (found) {
            note_error(r);
            dn.blocked = -1;
        }
        std::sort(dn.names.begin(), dn.names.end(), name_less);
        if (found) dn.dir = h;
        else kplat_close(h);
    }
    if (dn.blocked) return dn.blocked;
    auto same = std::equal_range(dn.names.begin(), dn.names.end(), rel.substr(base), name_less);
    for (auto it = same.first; it != same.second; ++it) {
        /* Only a name the system can look up is there: a listing may show names it cannot open by
         * (Linux names with characters Windows forbids, seen through Wine). */
        KPLAT_STAT st;
        int there = entry_status(r, dn.dir, it->c_str(), &st);
        if (there != 0) return there;
    }
    return 0;
}

void dest_names_forget(Run *r)
{
    kplat_close(r->dest_names.dir);
    r->dest_names = DestNames();
}

/* Reads exactly n bytes from the offset unless the file ends first: the count, or -1. */
int64_t read_full(Run *r, kplat_fd f, char *buf, size_t n, uint64_t offset)
{
    size_t got = 0;
    while (got < n) {
        int64_t n_read = kplat_read_at(f, buf + got, n - got, offset + got);
        if (n_read < 0) {
            note_error(r);
            return -1;
        }
        if (n_read == 0) break;
        got += (size_t)n_read;
    }
    return (int64_t)got;
}
