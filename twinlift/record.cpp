/* The run record in the working folder: the relative names of the pairs whose moves a batch has
 * begun and not finished. A hint for a rerun, never a proof: it only says which names to look at,
 * and every deletion it leads to is proved as in a run (lift.cpp). Written in full under
 * RECORD_NEXT, made durable and renamed over RECORD, so a cut leaves the old record or the new one. */
#include "run.h"

#include "klib/ktree.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>

const char RECORD[] = ".twinlift-moves";
const char RECORD_NEXT[] = ".twinlift-moves.next";

/* Replaces the record by one that lists the carried moves and the batch's. */
bool record_write(Run *r, const std::vector<Move> &batch)
{
    std::vector<KTREE_MOVE> names;
    const std::vector<Move> *lists[2] = {&r->carry, &batch};
    for (const std::vector<Move> *list : lists)
        for (const Move &m : *list)
            /* A name the record cannot hold (a ':' is a drive or a stream to Windows) still moves:
             * a cut run leaves that pair unfinished but whole, its bytes at the destination and in
             * the second tree. */
            if (ktree_relative_name(m.first.c_str()) && ktree_relative_name(m.second.c_str()))
                names.push_back({m.first.c_str(), m.second.c_str()});
    char *bytes = nullptr;
    size_t len = 0;
    if (ktree_record_encode(r->run_number, names.data(), (uint32_t)names.size(), &bytes, &len) != 0) {
        note_reason(r, "out of memory");
        return false;
    }
    std::string out(bytes, len);
    free(bytes);
    /* A next record is this command's by its name, whoever left it: a cut run's, torn or whole. */
    if (delete_own_file(r, r->work, RECORD_NEXT) != 1) {
        warn(r, "Cannot replace %s: %s\n", RECORD_NEXT, noted_error(r));
        return false;
    }
    kplat_fd f = kplat_open(r->work, RECORD_NEXT, KPLAT_O_WRITE | KPLAT_O_CREATE | KPLAT_O_EXCL, 0600, nullptr);
    bool ok = f != KPLAT_NOFD && (kplat_write_at(f, out.data(), out.size(), 0) == 0 && kplat_fsync(f) == 0);
    if (!ok) note_error(r);
    if (f != KPLAT_NOFD) drop(&f);
    if (ok && (kplat_rename_at(r->work, RECORD_NEXT, r->work, RECORD, 1) != 0 || kplat_fsync_dir(r->work) != 0)) {
        note_error(r);
        ok = false;
    }
    if (!ok) {
        warn(r, "Cannot write %s: %s\n", f == KPLAT_NOFD ? RECORD_NEXT : RECORD, noted_error(r));
        delete_own_file(r, r->work, RECORD_NEXT);
    }
    r->recorded = r->recorded || ok;
    return ok;
}

/* Ends the record: removed when nothing is left to finish, else cut to the unfinished moves. */
void record_end(Run *r)
{
    if (!r->recorded || r->opt.dry_run) return;
    if (r->carry.empty()) {
        for (const char *name : {RECORD, RECORD_NEXT})
            if (delete_own_file(r, r->work, name) != 1) {
                warn(r, "Cannot delete %s: %s\n", name, noted_error(r));
                r->unfinished++;
            }
    } else {
        std::vector<Move> none;
        record_write(r, none);
    }
}

/* Reads the record a cut run left: 1 its moves in *moves (names only) and its run number; 0 there
 * is none; -1 it cannot be read (noted); -2 something else has the name: a user's file, which is
 * never replaced nor deleted. */
int record_read(Run *r, std::vector<Move> *moves, uint64_t *run_number)
{
    KPLAT_STAT st;
    kplat_fd f = kplat_open(r->work, RECORD, KPLAT_O_READ, 0, &st);
    if (f == KPLAT_NOFD) {
        note_error(r);
        if (kplat_error() == KPLAT_E_NOENT) return 0;
        return kplat_error() == KPLAT_E_TYPE ? -2 : -1;
    }
    std::string in;
    bool whole = st.size < (64u << 20);
    if (whole) {
        in.resize((size_t)st.size);
        whole = read_full(r, f, &in[0], in.size(), 0) == (int64_t)in.size();
    } else {
        note_reason(r, "too large for a record");
    }
    drop(&f);
    if (!whole) return st.size < (64u << 20) ? -1 : -2;
    KTREE_RECORD rec;
    int parsed = ktree_record_parse(in.data(), in.size(), &rec);
    if (parsed < 0) throw std::bad_alloc();
    if (parsed == 0) return -2;
    *run_number = rec.run;
    for (uint32_t i = 0; i < rec.count; i++) {
        Move m;
        m.first = rec.moves[i].first;
        m.second = rec.moves[i].second;
        size_t cut = m.first.rfind('\\');
        m.base1 = cut == std::string::npos ? 0 : (uint32_t)cut + 1;
        cut = m.second.rfind('\\');
        m.base2 = cut == std::string::npos ? 0 : (uint32_t)cut + 1;
        moves->push_back(std::move(m));
    }
    ktree_record_free(&rec);
    r->recorded = true;
    return 1;
}
