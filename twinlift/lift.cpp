/* Comparing the pairs and moving the identical ones up, in batches.
 *
 * A move keeps every byte by construction:
 * - Both copies are opened once, without following a link, and held against writers from their
 *   comparison until the decision (kplat_hold: a read lease on Linux, no write sharing on
 *   Windows); a copy someone has open for writing is not moved.
 * - The batch's names go to the run record, made durable, before anything moves.
 * - The first copy's own file is renamed to its destination, never replacing anything, so no byte
 *   is written again and its times, permissions and links stay. Only across volumes is it copied
 *   (times and permission bits kept) into a temporary file that is then renamed into place.
 * - The moved files' data and the changed folders are made durable: only this batch's own.
 * - Deletion needs proof at that moment: the destination is the very file compared (or, across
 *   volumes, holds the second copy's bytes, read again), both holds still stand (where the system
 *   cannot hold a file, both are unchanged and compared again), and the second copy is still the
 *   file that was compared; only then does it go, through its handle. A pair that fails its proof
 *   ends as it was: the first copy goes back to its tree.
 * - A cut run leaves the record, whose names a rerun looks at with the same proof
 *   (finish_recorded). */
#include "run.h"

#include "klib/ktree.h"
#include "twinlift_steps.h"

#include <string.h>

#include <algorithm>
#include <new>

/* Large reads: a byte per call is two orders of magnitude slower under Wine. */
static const size_t COMPARE_CHUNK = 1 << 20;

static const char *base_name(const std::string &rel, uint32_t base)
{
    return rel.c_str() + base;
}

/* 1 when the two open files hold the same bytes (and exactly `size` of them), 0 when they do not,
 * -1 when one could not be read (noted). */
static int same_bytes(Run *r, kplat_fd a, kplat_fd b, uint64_t size)
{
    if (r->bufa.empty()) {
        r->bufa.resize(COMPARE_CHUNK);
        r->bufb.resize(COMPARE_CHUNK);
    }
    for (uint64_t at = 0; at < size; at += COMPARE_CHUNK) {
        size_t want = (size_t)std::min<uint64_t>(COMPARE_CHUNK, size - at);
        int64_t na = read_full(r, a, r->bufa.data(), want, at), nb = read_full(r, b, r->bufb.data(), want, at);
        if (na < 0 || nb < 0) return -1;
        if (na != (int64_t)want || nb != (int64_t)want || memcmp(r->bufa.data(), r->bufb.data(), want) != 0) return 0;
    }
    /* Nothing beyond: a file that grew since its status was taken is another file now. */
    char extra;
    int64_t ea = read_full(r, a, &extra, 1, size), eb = read_full(r, b, &extra, 1, size);
    if (ea < 0 || eb < 0) return -1;
    return ea == 0 && eb == 0;
}

/* Opens a copy to compare it: 1 open (and, outside a dry run, held) in *f with its status; 0 it
 * is gone or no longer a regular file; -1 it cannot be opened or held (noted; KPLAT_E_BUSY: someone
 * has it open for writing). */
static int open_copy(Run *r, kplat_fd dir, const char *name, kplat_fd *f, KPLAT_STAT *st, int *held)
{
    kplat_fd fd = kplat_file_open(dir, name, st);
    if (fd == KPLAT_NOFD) {
        note_error(r);
        return kplat_error() == KPLAT_E_NOENT || kplat_error() == KPLAT_E_TYPE ? 0 : -1;
    }
    *held = 0;
    if (!r->opt.dry_run) {
        *held = kplat_hold(&fd);
        if (*held < 0) {
            note_error(r);
            kplat_close(fd);
            return -1;
        }
    }
    *f = fd;
    return 1;
}

/* Compares the pair `e` of the first tree and `p` of the second, sizes first (a pair of different
 * sizes is never opened): 1 the same bytes, both copies open and held in *m; 0 they differ, or one
 * is gone or no longer a regular file; -1 a check failed (noted: a read error, a copy open for
 * writing). One file in both trees (a hard link) is a pair too, m->linked. */
int compare_pair(Run *r, const Entry &e, const Entry &p, Move *m)
{
    const char *name1 = base_name(e.rel, e.base), *name2 = base_name(p.rel, p.base);
    kplat_fd d1 = tree_folder(r, &r->a, e.folder);
    int found = d1 == KPLAT_NOFD ? -1 : entry_status(r, d1, name1, &m->st1);
    kplat_fd d2 = found == 1 ? tree_folder(r, &r->b, p.folder) : KPLAT_NOFD;
    if (found == 1) found = d2 == KPLAT_NOFD ? -1 : entry_status(r, d2, name2, &m->st2);
    if (found != 1 || m->st1.size != m->st2.size) return found == 1 ? 0 : found;
    /* One file under both names: held once (a second hold of the same file would be refused on
     * Windows); the second name is removed as a name once the file is at its destination. */
    m->linked = kplat_same(&m->st1, &m->st2);
    d1 = tree_folder(r, &r->a, e.folder);
    if (d1 == KPLAT_NOFD) return -1;
    int same = open_copy(r, d1, name1, &m->file1, &m->st1, &m->held1);
    if (same == 1 && m->linked) {
        same = kplat_same(&m->st1, &m->st2) ? 1 : 0;
    } else if (same == 1) {
        d2 = tree_folder(r, &r->b, p.folder);
        same = d2 == KPLAT_NOFD ? -1 : open_copy(r, d2, name2, &m->file2, &m->st2, &m->held2);
        if (same == 1) same = m->st1.size == m->st2.size && !kplat_same(&m->st1, &m->st2) ? same_bytes(r, m->file1, m->file2, m->st1.size) : 0;
    }
    if (same != 1) close_move(m);
    return same;
}

void close_move(Move *m)
{
    drop(&m->file1);
    drop(&m->file2);
    drop(&m->made);
}

/* ---- Durability ---- */

#ifdef TWINLIFT_NO_SYNC
/* A benchmark-only build: the same moves without waiting for stable storage, to price that wait. */
static int sync_data(kplat_fd) { return 0; }
static int sync_folder(kplat_fd) { return 0; }
#else
static int sync_data(kplat_fd f) { return kplat_sync_data(f); }
static int sync_folder(kplat_fd dir) { return kplat_fsync_dir(dir); }
#endif

/* ---- Proof ---- */

/* The copy open in `f` is still the file compared: its hold stands or, where none could be taken,
 * its size and modification time are as they were (its change time is not: the move changes it),
 * and the caller compares its bytes again. */
static bool unchanged(kplat_fd f, int held, const KPLAT_STAT &was)
{
    if (held == 1) return kplat_held(f) == 1;
    KPLAT_STAT now;
    return kplat_fstat(f, &now) == 0 && kplat_same(&was, &now) && was.size == now.size &&
           was.write_time == now.write_time;
}

/* 1 when the tree copy open in `f` may be deleted now: the file at the destination, open in
 * `placed`, is the one there (its name in `dest_dir`) and holds the copy's bytes. 0 when not,
 * -1 when it cannot be told (noted). */
static int proved(Run *r, const Move &m, kplat_fd dest_dir, kplat_fd placed, bool reread)
{
    KPLAT_STAT at_dest;
    if (kplat_stat_at(dest_dir, base_name(m.first, m.base1), &at_dest) != 0) {
        note_error(r);
        return kplat_error() == KPLAT_E_NOENT ? 0 : -1;
    }
    /* An open file keeps its identity: the one the move placed is known without asking. */
    if (!kplat_same(&at_dest, m.state == Move::COPIED ? &m.made_st : &m.st1) || at_dest.kind != KPLAT_FILE) return 0;
    if (!unchanged(m.file1, m.held1, m.st1) || (!m.linked && !unchanged(m.file2, m.held2, m.st2))) return 0;
    /* The second copy's name still leads to the file compared (not one put in its place). */
    KPLAT_STAT at_second;
    kplat_fd d2 = tree_folder(r, &r->b, m.folder2);
    if (d2 == KPLAT_NOFD || kplat_stat_at(d2, base_name(m.second, m.base2), &at_second) != 0 ||
        !kplat_same(&at_second, &m.st2))
        return 0;
    if (m.linked) return 1;
    /* Where a copy could not be held, or the destination is a new file, its bytes are read again. */
    if (reread || m.held1 != 1 || m.held2 != 1) return same_bytes(r, placed, m.file2, m.st2.size);
    return 1;
}

/* ---- A batch ---- */

static std::string cannot_move(Run *r, const Move &m, const char *why)
{
    return "Cannot move " + full_path(r->a, m.first) + " to " + m.first + ": " + why + "; both copies stay.\n";
}

static void say_cannot_move(Run *r, const Move &m, const char *why)
{
    warn(r, "%s", cannot_move(r, m, why).c_str());
    r->unfinished++;
}

/* The folders a batch changed, one handle each, for its folder syncs; known by name, so that the
 * many moves between the same two folders cost nothing more. */
struct ChangedFolders {
    std::vector<std::string> keys;
    std::vector<kplat_fd> dirs;
};

static void changed_folder(ChangedFolders *c, const std::string &key, kplat_fd dir)
{
    if (dir == KPLAT_NOFD || std::find(c->keys.rbegin(), c->keys.rend(), key) != c->keys.rend()) return;
    kplat_fd copy = kplat_dup(dir);
    if (copy == KPLAT_NOFD) return;
    c->keys.push_back(key);
    c->dirs.push_back(copy);
}

/* Across volumes: copies the first copy into a temporary file of this run beside its destination
 * (bytes, permission bits, modification time), makes it durable and renames it into place without
 * replacing anything. The copy stays open in m->made. true when it is in place. */
static bool copy_across(Run *r, Move *m, kplat_fd dir)
{
    char temp[64];
    ktree_temp_name(temp, sizeof temp, r->run_number, (uint32_t)++r->temps_made);
    kplat_fd f = kplat_open(dir, temp, KPLAT_O_READ | KPLAT_O_WRITE | KPLAT_O_CREATE | KPLAT_O_EXCL, 0600, nullptr);
    bool ok = f != KPLAT_NOFD || noted_failure(r);
    if (step_fails(TL_STEP_TEMP, m->number)) ok = false;
    if (ok) {
        if (r->bufa.empty()) r->bufa.resize(COMPARE_CHUNK);
        ok = (kplat_copy_data(f, m->file1, m->st1.size, r->bufa.data(), r->bufa.size()) == 0 &&
              kplat_set_mode(f, m->st1.mode) == 0 &&
              /* after the last write, which would change it */
              kplat_set_times(f, nullptr, nullptr, &m->st1.write_time) == 0 && sync_data(f) == 0 &&
              kplat_fstat(f, &m->made_st) == 0) ||
             noted_failure(r);
        if (step_fails(TL_STEP_COPY, m->number)) ok = false;
    }
    if (ok) {
        ok = kplat_rename_at(dir, temp, dir, base_name(m->first, m->base1), 0) == 0 || noted_failure(r);
        if (!ok && kplat_error() == KPLAT_E_EXIST && r->exists.empty()) r->exists = m->first;
    }
    if (!ok && f != KPLAT_NOFD) {
        /* The temporary file is this run's and goes now; one that stays is named in the record's
         * folder by this run's number, and a rerun removes it. */
        uint32_t code = r->noted_code;
        kplat_remove_fd(f, dir, temp);
        r->noted_code = code;
        drop(&f);
    }
    m->made = f;
    return ok;
}

/* Puts the first copy back into its tree after a failed proof: true when it is back. */
static bool put_back(Run *r, Move *m, kplat_fd dest_dir)
{
    if (m->state == Move::COPIED) return kplat_remove_fd(m->made, dest_dir, base_name(m->first, m->base1)) == 0;
    kplat_fd d1 = tree_folder(r, &r->a, m->folder1);
    return d1 != KPLAT_NOFD &&
           kplat_rename_fd(m->file1, dest_dir, base_name(m->first, m->base1), d1, base_name(m->first, m->base1)) == 0;
}

/* The pair failed its proof, or the batch could not be made durable: it ends as it was. */
static void undo(Run *r, Move *m, kplat_fd dest_dir, const char *message)
{
    warn(r, "%s", message);
    r->unfinished++;
    if (!put_back(r, m, dest_dir)) {
        note_error(r);
        warn(r, "%s stays at %s: %s\n", full_path(r->a, m->first).c_str(), m->first.c_str(), noted_error(r));
        r->carry.push_back(*m);
    }
    m->state = Move::FAILED;
}

/* Removes a name of a file that is also at its destination (a hard link): only while it still
 * leads to that file. */
static int remove_link(kplat_fd dir, const char *name, const KPLAT_STAT &file)
{
    KPLAT_STAT now;
    if (kplat_stat_at(dir, name, &now) != 0) return -1;
    return kplat_same(&now, &file) ? kplat_remove_at(dir, name, 0) : -1;
}

/* Deletes the tree copy open in `f` (its name `rel` in `dir`) through the open handle; with no
 * handle, the name of the moved file itself (one file in both trees). */
static bool delete_copy(Run *r, Tree *t, kplat_fd f, kplat_fd dir, const std::string &rel, uint32_t base, int step,
                        int number, const KPLAT_STAT &moved)
{
    const char *name = base_name(rel, base);
    int gone = dir == KPLAT_NOFD ? -1 : f != KPLAT_NOFD ? kplat_remove_fd(f, dir, name) : remove_link(dir, name, moved);
    bool ok = gone == 0 || noted_failure(r);
    if (dir == KPLAT_NOFD) note_reason(r, "its folder changed");
    if (step_fails(step, number)) ok = false;
    if (!ok) {
        warn(r, "Cannot delete %s: %s\n", full_path(*t, rel).c_str(), noted_error(r));
        r->unfinished++;
    }
    return ok;
}

/* Carries out a batch: record, renames (copies across volumes), durable, proof, deletions. */
void lift_batch(Run *r, std::vector<Move> *batch)
{
    if (batch->empty()) return;
    dest_names_forget(r);  /* the batch adds names */
    if (!record_write(r, *batch) || step_fails(TL_STEP_RECORDED, batch->front().number)) {
        for (Move &m : *batch) {
            say_cannot_move(r, m, "the run record cannot be written");
            close_move(&m);
        }
        batch->clear();
        return;
    }
    ChangedFolders changed;
    for (Move &m : *batch) {
        kplat_fd dir = KPLAT_NOFD, d1 = KPLAT_NOFD;
        bool ok = dest_folder(r, folder_part(m.first, m.base1), true, &dir) == 1 || noted_failure(r);
        if (step_fails(TL_STEP_PREPDIR, m.number)) ok = false;
        if (ok) {
            d1 = tree_folder(r, &r->a, m.folder1);
            if (d1 == KPLAT_NOFD) note_reason(r, "its folder changed");
            ok = d1 != KPLAT_NOFD &&
                 (kplat_rename_fd(m.file1, d1, base_name(m.first, m.base1), dir, base_name(m.first, m.base1)) == 0 ||
                  noted_failure(r));
            if (ok) m.state = Move::RENAMED;
            else if (d1 != KPLAT_NOFD && kplat_error() == KPLAT_E_XDEV && copy_across(r, &m, dir)) m.state = Move::COPIED;
            else if (d1 != KPLAT_NOFD && kplat_error() == KPLAT_E_EXIST && r->exists.empty()) r->exists = m.first;
        }
        if (m.state != Move::WAITING) {
            changed_folder(&changed, "to " + folder_part(m.first, m.base1), dir);
            if (m.state == Move::RENAMED)
                changed_folder(&changed, "from " + std::to_string(m.folder1), tree_folder(r, &r->a, m.folder1));
            if (step_fails(TL_STEP_PLACE, m.number)) undo(r, &m, dir, cannot_move(r, m, "the move failed").c_str());
            continue;
        }
        m.state = Move::FAILED;
        /* A destination that appeared since it was checked stops the run (said by the caller). */
        if (r->exists != m.first) say_cannot_move(r, m, noted_error(r));
    }
    /* Durable: the moved files' data, then the folders whose entries changed. */
    bool durable = true;
    for (Move &m : *batch)
        if (m.state == Move::RENAMED && sync_data(m.file1) != 0) durable = noted_failure(r);
    for (kplat_fd &d : changed.dirs) {
        if (sync_folder(d) != 0) durable = noted_failure(r);
        drop(&d);
    }
    std::string sync_error = durable ? "" : noted_error(r);
    for (Move &m : *batch) {
        if (m.state != Move::RENAMED && m.state != Move::COPIED) continue;
        kplat_fd dir = KPLAT_NOFD;
        if (dest_folder(r, folder_part(m.first, m.base1), false, &dir) != 1) {
            /* The destination's folder went away under the run: the file is wherever it was taken. */
            warn(r, "Cannot find %s again; both copies stay.\n", m.first.c_str());
            r->unfinished++;
            r->carry.push_back(m);
            m.state = Move::FAILED;
            continue;
        }
        bool now_durable = durable && !step_fails(TL_STEP_DURABLE, m.number);
        if (!now_durable) {
            std::string message = "Cannot make " + m.first + " durable: " + (durable ? "the sync failed" : sync_error) +
                                  "; both copies stay.\n";
            undo(r, &m, dir, message.c_str());
            continue;
        }
        kplat_fd placed = m.state == Move::COPIED ? m.made : m.file1;
        int proof = proved(r, m, dir, placed, m.state == Move::COPIED);
        if (proof != 1) {
            std::string message = proof == 0 ? "Left " + full_path(r->a, m.first) + " and " + full_path(r->b, m.second) +
                                                   " in place: a copy changed during the run.\n"
                                             : "Cannot check " + m.first + ": " + noted_error(r) + "; both copies stay.\n";
            undo(r, &m, dir, message.c_str());
            continue;
        }
        bool gone2 = delete_copy(r, &r->b, m.linked ? KPLAT_NOFD : m.file2, tree_folder(r, &r->b, m.folder2), m.second,
                                 m.base2, TL_STEP_REMOVE_SECOND, m.number, m.st1);
        bool gone1 = m.state == Move::RENAMED ||
                     delete_copy(r, &r->a, m.file1, tree_folder(r, &r->a, m.folder1), m.first, m.base1,
                                 TL_STEP_REMOVE_FIRST, m.number, m.st1);
        if (!gone1 || !gone2) {
            r->carry.push_back(m);
            continue;
        }
        m.state = Move::DONE;
        r->moved_files++;
        r->moved_bytes += m.st1.size;
        if (!m.linked) r->freed_bytes += m.st1.size;
        if (r->opt.verbose) say(r, m.linked ? "moved %s (one file in both trees)\n" : "moved %s\n", native(m.first).c_str());
    }
    for (Move &m : *batch) close_move(&m);
    for (Move &m : r->carry) m.file1 = m.file2 = m.made = KPLAT_NOFD;
    batch->clear();
}

/* ---- Finishing what a cut run began ---- */

/* Removes this record's temporary files from a destination folder: only regular files whose name
 * carries the record's run number. */
static void remove_run_temps(Run *r, kplat_fd dir, uint64_t run)
{
    std::vector<std::string> temps;
    KPLAT_LIST list;
    if (kplat_list_open(&list, dir) != 0) return;
    KPLAT_ENTRY e;
    int more;
    while ((more = kplat_list_next(&list, &e)) > 0)
        if (e.kind == KPLAT_FILE && ktree_temp_of_run(e.name, run)) temps.push_back(e.name);
    kplat_list_close(&list);
    for (const std::string &t : temps) delete_own_file(r, dir, t.c_str());
}

/* A tree copy that holds the bytes of a recorded destination. */
struct Leftover {
    Tree *tree;
    std::string rel;
    uint32_t base;
    kplat_fd file = KPLAT_NOFD;
    KPLAT_STAT st = {};
    int held = 0;
};

/* The open folder of `rel`'s folder in the tree, found by name (the record's names were scanned by
 * another run): 1 in *dir, or 0/-1 as walk_to says. */
static int folder_of(Run *r, Tree *t, const std::string &rel, uint32_t base, kplat_fd *dir)
{
    t->open_index = UINT32_MAX;
    return walk_to(r, &t->walk, folder_part(rel, base), nullptr, false, dir);
}

/* One recorded move: each tree copy still there that holds the bytes of the file now at the
 * destination goes, once the destination is durable and the proof holds at that moment. Nothing
 * else is touched: a copy that differs, or a destination that is missing, leaves all as it is. */
static void finish_one(Run *r, const Move &m, uint64_t run)
{
    kplat_fd dir = KPLAT_NOFD;
    if (dest_folder(r, folder_part(m.first, m.base1), false, &dir) != 1) return;
    if (!r->opt.dry_run && run != 0) remove_run_temps(r, dir, run);
    kplat_fd placed = KPLAT_NOFD;
    KPLAT_STAT dst;
    int held = 0;
    int there = open_copy(r, dir, base_name(m.first, m.base1), &placed, &dst, &held);
    if (there < 0) {
        /* Held open for writing, or unreadable: the move stays recorded for a later run. */
        warn(r, "Cannot check %s: %s\n", m.first.c_str(),
             kplat_error() == KPLAT_E_BUSY ? "it is open for writing" : noted_error(r));
        r->unfinished++;
        r->carry.push_back(m);
    }
    if (there != 1) return;
    std::vector<Leftover> doomed;
    const std::pair<Tree *, const std::string *> copies[2] = {{&r->a, &m.first}, {&r->b, &m.second}};
    for (const auto &c : copies) {
        Leftover l;
        l.tree = c.first;
        l.rel = *c.second;
        l.base = (uint32_t)(l.rel.rfind('\\') == std::string::npos ? 0 : l.rel.rfind('\\') + 1);
        kplat_fd tdir;
        if (l.tree->root == KPLAT_NOFD || folder_of(r, l.tree, l.rel, l.base, &tdir) != 1) continue;
        /* The destination's own file under the tree's name (one file in both places) is not
         * opened again: its name goes. */
        KPLAT_STAT first;
        int open = entry_status(r, tdir, base_name(l.rel, l.base), &first);
        if (open == 1 && kplat_same(&first, &dst)) {
            l.st = first;
            doomed.push_back(l);
            continue;
        }
        if (open == 1) open = open_copy(r, tdir, base_name(l.rel, l.base), &l.file, &l.st, &l.held);
        int same = open != 1 ? open : l.st.size == dst.size ? same_bytes(r, l.file, placed, dst.size) : 0;
        if (same == 1) {
            doomed.push_back(l);
            continue;
        }
        if (same < 0) {
            warn(r, "Cannot check %s: %s\n", full_path(*l.tree, l.rel).c_str(), noted_error(r));
            r->unfinished++;
            r->carry.push_back(m);
        }
        drop(&l.file);
    }
    if (r->opt.dry_run) {
        /* The copies stay on disk: the scan leaves them out, as it would after their deletion. */
        for (Leftover &l : doomed) {
            l.tree->gone.push_back(l.rel);
            if (l.tree == &r->a) r->plan.push_back("move " + l.rel);
            drop(&l.file);
        }
        drop(&placed);
        return;
    }
    bool durable = doomed.empty() || ((sync_data(placed) == 0 && sync_folder(dir) == 0) || noted_failure(r));
    for (Leftover &l : doomed) {
        kplat_fd tdir = KPLAT_NOFD;
        KPLAT_STAT at_dest;
        int ok = durable ? 1 : -1;
        if (ok == 1 && (folder_of(r, l.tree, l.rel, l.base, &tdir) != 1 || dest_folder(r, folder_part(m.first, m.base1), false, &dir) != 1))
            ok = -1;
        /* The proof at this moment: the destination is still the file compared, neither changed. */
        if (ok == 1) {
            bool linked = l.file == KPLAT_NOFD;
            ok = kplat_stat_at(dir, base_name(m.first, m.base1), &at_dest) == 0 && kplat_same(&at_dest, &dst) &&
                 unchanged(placed, held, dst) && (linked || unchanged(l.file, l.held, l.st));
            if (ok && !linked && (held != 1 || l.held != 1)) ok = same_bytes(r, l.file, placed, dst.size);
        }
        const char *name = base_name(l.rel, l.base);
        if (ok == 1 && (l.file != KPLAT_NOFD ? kplat_remove_fd(l.file, tdir, name) : remove_link(tdir, name, dst)) != 0) {
            note_error(r);
            ok = -1;
        }
        if (ok != 1) {
            if (ok == 0) warn(r, "Left %s in place: it changed during the run.\n", full_path(*l.tree, l.rel).c_str());
            else warn(r, "Cannot delete %s: %s\n", full_path(*l.tree, l.rel).c_str(), durable ? noted_error(r) : "the destination is not durable");
            r->unfinished++;
            r->carry.push_back(m);
        }
        drop(&l.file);
    }
    drop(&placed);
}

/* Reads the record a cut run left and finishes its moves where the proof holds; the moves that
 * cannot be finished stay in the record. 0, or the exit status when the run must not go on. */
int finish_recorded(Run *r)
{
    /* A next record is one a cut run was writing, whoever left it: its moves had not begun. */
    if (!r->opt.dry_run) delete_own_file(r, r->work, RECORD_NEXT);
    std::vector<Move> moves;
    uint64_t run = 0;
    int got = record_read(r, &moves, &run);
    if (got == -1) {
        warn(r, "Cannot read %s: %s\n", RECORD, noted_error(r));
        return EXIT_UNFINISHED;
    }
    if (got == -2) {
        warn(r, "twinlift: %s is not a run record of this command; rename or move it. Nothing was done.\n", RECORD);
        return EXIT_REFUSED;
    }
    ktree_walk_init(&r->a.walk, r->a.root);
    ktree_walk_init(&r->b.walk, r->b.root);
    for (const Move &m : moves) finish_one(r, m, run);
    for (Tree *t : {&r->a, &r->b}) {
        std::sort(t->gone.begin(), t->gone.end());
        ktree_walk_close(&t->walk);
        t->open_index = UINT32_MAX;
    }
    return 0;
}
