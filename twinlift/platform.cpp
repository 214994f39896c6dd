/* The command's file operations on the library's platform layer, and its console output: the same calls
 * on both builds. */
#include "twinlift_internal.h"

#include "klib/ansi.h"
#include "platform/kplat.h"

void tl_write(const char *text, size_t len)
{
    /* UTF-16 to a Windows console, bytes to anything else. */
    ansi_write(stdout, text, len);
}

// A single code is shared by every wrapper below; each noted failure overwrites it, and tl_error
// reads the latest.
static uint32_t lasterr;

void tl_note_error(void)
{
    lasterr = kplat_error_code();
}

const char *tl_error(void)
{
    // The text is held in one static buffer, so each call overwrites the text returned by the one
    // before.
    static char text[256];
    kplat_error_text(lasterr, text, sizeof text);
    return text;
}

/* Notes the cause of a failed call; false, for `return ok || fail();`. */
static bool fail(void)
{
    tl_note_error();
    return false;
}

static void fill(TLSTAT *st, const KPLAT_STAT &k)
{
    // Any platform kind other than file, folder or link becomes TL_OTHER.
    st->kind = k.kind == KPLAT_FILE ? TL_FILE : k.kind == KPLAT_DIR ? TL_DIR : k.kind == KPLAT_LINK ? TL_LINK : TL_OTHER;
    st->volume = k.volume;
    st->index = k.index;
    st->size = k.size;
    st->changed = (int64_t)k.change_time;
    st->written = k.write_time;
    st->mode = k.mode;
    st->readonly = k.readonly != 0;
}

bool tl_set_written(TLHANDLE f, uint64_t written)
{
    // Only the write time is passed, and the other two times are given as nullptr.
    return kplat_set_times((kplat_fd)f, nullptr, nullptr, &written) == 0 || fail();
}

bool tl_same_id(const TLSTAT &a, const TLSTAT &b)
{
    // Identity is the volume plus the index, not the name, so a renamed object still matches while
    // a new object under the old name does not.
    return a.volume == b.volume && a.index == b.index;
}

bool tl_unchanged(const TLSTAT &was, const TLSTAT &now)
{
    // The write time is not compared; a change of identity, kind, size or change time makes the
    // status count as changed.
    return tl_same_id(was, now) && was.kind == now.kind && was.size == now.size && was.changed == now.changed;
}

/* -1 for a failure, 0 when the cause is that nothing has the name. */
static int failed(void)
{
    // The error is noted before it is sorted, so tl_error can still describe the cause when the
    // result is 0.
    tl_note_error();
    return kplat_error() == KPLAT_E_NOENT ? 0 : -1;
}

// Returns 1 with st filled, 0 when the name does not exist, and -1 for any other failure.
int tl_stat_at(TLHANDLE dir, const char *name, TLSTAT *st)
{
    KPLAT_STAT k;
    if (kplat_stat_at(dir, name, &k) != 0) return failed();
    fill(st, k);
    return 1;
}

bool tl_stat(TLHANDLE h, TLSTAT *st)
{
    KPLAT_STAT k;
    if (kplat_fstat(h, &k) != 0) {
        tl_note_error();
        return false;
    }
    fill(st, k);
    return true;
}

int tl_dir_open_at(TLHANDLE parent, const char *name, TLHANDLE *dir, TLSTAT *st)
{
    kplat_fd fd = kplat_dir_open(parent, name);
    if (fd == KPLAT_NOFD) return failed();
    // When the status cannot be read, the new handle is closed and -1 is returned, with the stat
    // error already noted.
    if (!tl_stat(fd, st)) {
        kplat_close(fd);
        return -1;
    }
    *dir = fd;
    return 1;
}

int tl_dir_make_at(TLHANDLE parent, const char *name)
{
    // Returns 1 when the folder is made, 0 when the name already exists (of whatever kind), and -1
    // otherwise.
    if (kplat_mkdir_at(parent, name) == 0) return 1;
    tl_note_error();
    return kplat_error() == KPLAT_E_EXIST ? 0 : -1;
}

int tl_dir_remove_at(TLHANDLE parent, const char *name)
{
    return kplat_remove_at(parent, name, 1) == 0;
}

void tl_close(TLHANDLE *h)
{
    // The caller's variable is reset so that it no longer holds the closed handle.
    kplat_close(*h);
    *h = TL_NONE;
}

bool tl_dir_list(TLHANDLE dir, std::vector<TLENTRY> *entries)
{
    KPLAT_LIST list;
    if (kplat_list_open(&list, dir) != 0) {
        tl_note_error();
        return false;
    }
    KPLAT_ENTRY e;
    int more;
    // kplat_list_next returns a positive value per entry, 0 at the end and a negative value on
    // error; entries are appended to what the vector already holds and stay there even after an
    // error.
    while ((more = kplat_list_next(&list, &e)) > 0) {
        int kind = e.kind == KPLAT_FILE ? TL_FILE : e.kind == KPLAT_DIR ? TL_DIR : e.kind == KPLAT_LINK ? TL_LINK : TL_OTHER;
        entries->push_back({e.name, kind});
    }
    if (more < 0) tl_note_error();
    kplat_list_close(&list);
    return more == 0;
}

int tl_open_regular_at(TLHANDLE dir, const char *name, TLHANDLE *f, TLSTAT *st)
{
    KPLAT_STAT k;
    // Unlike tl_stat_at, this returns 0 for every failure, including a missing name.
    kplat_fd fd = kplat_file_open(dir, name, &k);
    if (fd == KPLAT_NOFD) {
        tl_note_error();
        return 0;
    }
    /* Reopening to deny writes keeps the object, so the status stands; a writer that has it open
     * already leaves the change-time check before deletion. */
    kplat_deny_writes(&fd);
    // The status is the one read when the file was opened.
    fill(st, k);
    *f = fd;
    return 1;
}

int tl_create_new_at(TLHANDLE dir, const char *name, uint32_t mode, TLHANDLE *f)
{
    kplat_fd fd = kplat_file_create(dir, name);
    if (fd == KPLAT_NOFD) {
        tl_note_error();
        // A 0 for an existing name is kept apart from other failures.
        return kplat_error() == KPLAT_E_EXIST ? 0 : -1;
    }
    if (kplat_set_mode(fd, mode) != 0) {
        // The mode failure is noted before the close and the removal, so their codes do not
        // replace it; the removal leaves no half-made file behind.
        fail();
        kplat_close(fd);
        kplat_remove_at(dir, name, 0);
        return -1;
    }
    *f = fd;
    return 1;
}

bool tl_sync_file_now(TLHANDLE f)
{
    if (kplat_fsync(f) == 0) return true;
    tl_note_error();
    return false;
}

int tl_rename_new_at(TLHANDLE fromdir, const char *from, TLHANDLE, TLHANDLE todir, const char *to)
{
    // The last argument 0 asks for no replacement, so an existing target gives 0.
    if (kplat_rename_at(fromdir, from, todir, to, 0) == 0) return 1;
    tl_note_error();
    return kplat_error() == KPLAT_E_EXIST ? 0 : -1;
}

bool tl_rename_replace_at(TLHANDLE fromdir, const char *from, TLHANDLE todir, const char *to)
{
    return kplat_rename_at(fromdir, from, todir, to, 1) == 0 || fail();
}

bool tl_sync_folder(TLHANDLE dir)
{
    return kplat_fsync_dir(dir) == 0 || fail();
}

int tl_unlink_checked_at(TLHANDLE dir, const char *name, const TLSTAT &was)
{
    TLSTAT now;
    // A missing name counts as deleted (1), and any other stat failure gives -1.
    int found = tl_stat_at(dir, name, &now);
    if (found <= 0) return found == 0 ? 1 : -1;  /* already gone: nothing left to delete */
    // A file whose identity, kind, size or change time differs from was is left in place, and the
    // result is 0.
    if (!tl_unchanged(was, now)) return 0;
    if (kplat_remove_at(dir, name, 0) == 0) return 1;
    tl_note_error();
    // Only an access refusal on a read-only file is tried again.
    if (kplat_error() != KPLAT_E_ACCESS || !now.readonly) return -1;
    /* A read-only file (Windows) is one the user asked to move, as moving it would delete it. */
    uint32_t saved;
    if (kplat_make_writable_at(dir, name, &saved) != 0) return -1;
    // The status is read again so that only the same object is removed; otherwise its saved
    // attributes are put back.
    if (tl_stat_at(dir, name, &now) == 1 && tl_same_id(was, now) && kplat_remove_at(dir, name, 0) == 0) return 1;
    tl_note_error();
    kplat_restore_at(dir, name, saved);
    return -1;
}

int tl_unlink_at(TLHANDLE dir, const char *name)
{
    TLSTAT st;
    int found = tl_stat_at(dir, name, &st);
    if (found <= 0) return found == 0 ? 1 : -1;
    // Anything but a regular file is refused with -1.
    if (st.kind != TL_FILE) return -1;
    if (kplat_remove_at(dir, name, 0) == 0) return 1;
    // If the name disappears between the stat and the removal, that still counts as success.
    return failed() == 0 ? 1 : -1;
}

int tl_dir_open(const char *path, TLHANDLE *dir, TLSTAT *st)
{
    KPLAT_STAT k;
    kplat_fd fd = kplat_dir_open_path(path, &k);
    if (fd == KPLAT_NOFD) return failed();
    fill(st, k);
    *dir = fd;
    return 1;
}

TLHANDLE tl_dup(TLHANDLE h)
{
    kplat_fd fd = kplat_dup(h);
    // On failure KPLAT_NOFD comes back with the cause noted.
    if (fd == KPLAT_NOFD) fail();
    return fd;
}

int64_t tl_read_at(TLHANDLE f, void *buf, size_t n, uint64_t offset)
{
    int64_t got = kplat_read_at(f, buf, n, offset);
    if (got < 0) fail();
    return got;
}

bool tl_write_at(TLHANDLE f, const void *buf, size_t n, uint64_t offset)
{
    return kplat_write_at(f, buf, n, offset) == 0 || fail();
}

bool tl_copy(TLHANDLE to, TLHANDLE from, uint64_t size, std::vector<char> *buf)
{
    // buf is the caller's scratch space, so it can be reused across calls.
    return kplat_copy_data(to, from, size, buf->data(), buf->size()) == 0 || fail();
}

bool tl_sync_file(TLHANDLE f)
{
    return kplat_sync_later(f) == 0 || fail();
}

bool tl_sync_volume(TLHANDLE h)
{
    return kplat_sync_volume(h) == 0 || fail();
}

bool tl_folder_chain(const char *path, std::vector<TLSTAT> *chain)
{
    TLHANDLE dir;
    TLSTAT st;
    // The chain starts with the folder itself and then grows toward the top.
    if (tl_dir_open(path, &dir, &st) != 1) return false;
    chain->push_back(st);
    /* Upwards through the folders that hold this one now, whatever path named it. */
    for (;;) {
        kplat_fd up = kplat_dir_parent(dir);
        // A missing parent means the top has been reached, so the function returns true; any other
        // failure returns false.
        bool top = up == KPLAT_NOFD && kplat_error() == KPLAT_E_NOENT;
        tl_close(&dir);
        if (top) return true;
        KPLAT_STAT k;
        if (up == KPLAT_NOFD || kplat_fstat(up, &k) != 0) {
            kplat_close(up);
            return false;
        }
        fill(&st, k);
        // A parent whose identity matches the last entry (a root that is its own parent) also ends
        // the walk.
        if (tl_same_id(st, chain->back())) {
            kplat_close(up);
            return true;
        }
        chain->push_back(st);
        // The parent becomes the folder for the next round, which closes it after opening its own
        // parent.
        dir = up;
    }
}

uint64_t tl_run_nonce(void)
{
    return kplat_unique_number();
}
