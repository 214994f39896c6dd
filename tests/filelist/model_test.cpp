/* Random sequences of list operations, applied both to file lists and to a plain model (vectors of
 * records), from fixed seeds. After every step the list and the model must agree entry for entry,
 * in sort state and dir, and the storage invariants must hold. */
#include "listcase.h"

#include <algorithm>
#include <random>

namespace {

// One entry as the model keeps it, with the name held in its own string; `agree` compares these
// four fields against the list's entries.
struct Rec {
    std::string name;
    KTM date;
    double size;
    int32_t attrib;
};

// Mirrors one FILELIST: its dir, its entries in list order and the sort state the list should
// report, which starts unsorted.
struct Model {
    std::string dir;
    std::vector<Rec> e;
    int32_t sorted = FILELIST_UNSORTED;
};

/* The model's lookup: the search the sort state calls for, written over the records. */
int32_t model_index(const Model &m, const Rec &r)
{
    // Only name and date orders get a binary search, returning the first equal entry it meets
    // rather than the first in the list; with four entries lo=0 and hi=3, so index 1 is probed
    // first.
    if (m.sorted == FILELIST_BY_NAME || m.sorted == FILELIST_BY_DATE) {
        int32_t lo = 0, hi = (int32_t)m.e.size() - 1;
        while (lo <= hi) {
            int32_t mid = lo + (hi - lo) / 2;
            int c = m.sorted == FILELIST_BY_NAME ? kfile_filename_compare(m.e[mid].name.c_str(), r.name.c_str())
                                                 : kfile_datecomp(&m.e[mid].date, &r.date);
            if (c == 0) return mid;
            // A negative compare means the middle entry sorts before the probe, so the search goes
            // on to the right.
            if (c < 0) lo = mid + 1;
            else hi = mid - 1;
        }
        return -1;
    }
    // Every other state, including by size and the name-index sorts, scans from the start and
    // takes the first name that compares equal.
    for (size_t i = 0; i < m.e.size(); i++)
        if (kfile_filename_compare(m.e[i].name.c_str(), r.name.c_str()) == 0) return (int32_t)i;
    return -1;
}

// Two records match when their dates compare equal and their sizes are equal; the name is left out
// because the lookup already chose the pair.
bool model_same(const Rec &a, const Rec &b)
{
    return kfile_datecomp(&a.date, &b.date) == 0 && a.size == b.size;
}

// True when the offered record should replace the one held: with newer set its date must be
// strictly later, otherwise strictly earlier, so equal dates never replace.
bool newer_wins(const Rec &have, const Rec &offered, int newer)
{
    int c = kfile_datecomp(&have.date, &offered.date);
    return newer ? c < 0 : c > 0;
}

::testing::AssertionResult agree(const FILELIST &fl, const Model &m)
{
    // The storage invariants are checked first, so the fields below are read only from a
    // consistent list.
    auto ok = listcase::storage_ok(fl);
    if (!ok) return ok;
    if (fl.dir != m.dir) return ::testing::AssertionFailure() << "dir " << fl.dir << " vs " << m.dir;
    if (fl.sorted != m.sorted)
        return ::testing::AssertionFailure() << "sort state " << fl.sorted << " vs " << m.sorted;
    if (fl.n != m.e.size()) return ::testing::AssertionFailure() << "n " << fl.n << " vs " << m.e.size();
    for (size_t i = 0; i < m.e.size(); i++) {
        const FLENTRY &e = fl.entry[i];
        const Rec &r = m.e[i];
        // The date is compared byte for byte, stricter than kfile_datecomp, so weekday and
        // daylight-flag noise must also come through every operation unchanged.
        if (e.name != r.name || memcmp(&e.date, &r.date, sizeof e.date) != 0 || e.size != r.size
            || e.attrib != r.attrib)
            return ::testing::AssertionFailure() << "entry " << i << ": " << e.name << " vs " << r.name;
    }
    return ::testing::AssertionSuccess();
}

/* The model takes the list's order after a sort, once the sort is checked to be a permutation of
 * the model that is ordered by the key: the order of equal keys is the heap sort's own, tested
 * elsewhere. */
template <class Less>
::testing::AssertionResult adopt_sorted(const FILELIST &fl, Model &m, Less less, int32_t state)
{
    // Rebuilds the list's entries as records while checking each neighbour pair; equal keys pass
    // in either order.
    std::vector<Rec> got;
    for (uint64_t i = 0; i < fl.n; i++) {
        const FLENTRY &e = fl.entry[i];
        got.push_back({e.name, e.date, e.size, e.attrib});
        if (i > 0 && less(got[i], got[i - 1]))
            return ::testing::AssertionFailure() << "out of order at " << i;
    }
    // Joins every field into one string, with a NUL after the name and the raw bytes of date and
    // size; sorting both sets of keys compares them as multisets, so a lost duplicate also fails.
    auto key = [](const Rec &r) {
        return r.name + '\0' + std::string((const char *)&r.date, sizeof r.date)
               + std::string((const char *)&r.size, sizeof r.size) + std::to_string(r.attrib);
    };
    std::vector<std::string> a, b;
    for (const Rec &r : got) a.push_back(key(r));
    for (const Rec &r : m.e) b.push_back(key(r));
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    if (a != b) return ::testing::AssertionFailure() << "a sort lost or changed entries";
    // A list of fewer than two entries is expected to keep its old sort state, so the model
    // changes only from two entries up.
    if (m.e.size() >= 2) {
        m.e = got;
        m.sorted = state;
    }
    return ::testing::AssertionSuccess();
}

class Runner {
public:
    // The Runner owns all three lists from here until the destructor frees them.
    explicit Runner(unsigned seed) : rng(seed)
    {
        filelist_init(&list);
        filelist_init(&other);
        filelist_init(&out);
    }
    ~Runner()
    {
        filelist_free(&list);
        filelist_free(&other);
        filelist_free(&out);
    }

    // Uniform in 0..n-1; n must be at least 1, which the callers ensure by guarding empty lists or
    // adding 2.
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }

    // The stems mix case, backslash folders, digits and .csv names, so the name compares,
    // patterns, name indexes and chdir all meet both equal and differing names.
    Rec random_rec()
    {
        static const char *stems[] = {"a", "B", "sub\\c", "SUB\\d", "sub\\e\\f", "g7", "frame12",
                                      "x\\frame3", "Readme", "readme", "t.csv", "test1.csv"};
        Rec r;
        r.name = stems[pick(12)];
        // A third of the names get a tail of 0 to 59 copies of one letter, 'y' or 'z', which the
        // "*y*" and "*z" patterns then catch.
        if (pick(3) == 0) r.name += std::string((size_t)pick(60), "yz"[pick(2)]);
        if (pick(4) == 0) std::transform(r.name.begin(), r.name.end(), r.name.begin(), ::toupper);
        r.date = {};
        // Each date field takes one of two extreme values, so equal dates are frequent enough for
        // the date searches and the combine ties.
        r.date.tm_year = 120 + pick(2);
        r.date.tm_mon = pick(2) * 11;
        r.date.tm_mday = pick(2) ? 31 : 1;
        r.date.tm_hour = pick(2) * 23;
        r.date.tm_min = pick(2) * 59;
        // The possible values are 0, 1, 19, 20, 38, 39, 57 and 58; rounding moves the odd ones by
        // one second, and none reaches 60.
        r.date.tm_sec = pick(4) * 19 + pick(2);  /* 0-58, odd ones too */
        r.date.tm_wday = pick(7);                /* noise the comparisons must ignore */
        r.date.tm_isdst = pick(3) - 1;
        r.size = pick(5) * 50;
        r.attrib = pick(2) ? KFILE_ARCHIVE : KFILE_DIR;
        return r;
    }

    // Most callers pass a temporary from random_rec, so the later `agree` checks hold only if the
    // list keeps its own copy of the name.
    static void add(FILELIST *fl, Model &m, const Rec &r)
    {
        FLENTRY e = {};
        e.name = const_cast<char *>(r.name.c_str());
        e.date = r.date;
        e.size = r.size;
        e.attrib = r.attrib;
        filelist_add_entry(fl, &e);
        m.e.push_back(r);
        // Any add makes the model unsorted, whatever order the list had.
        m.sorted = FILELIST_UNSORTED;
    }

    void new_other()
    {
        filelist_clear(&other);
        mo.e.clear();  /* a clear keeps the sort state */
        int n = pick(12);
        for (int i = 0; i < n; i++) add(&other, mo, random_rec());
        // The other list is sorted by name a third of the time, by date a third (2/3 × 1/2), and
        // otherwise left unsorted, so diff and combine meet each kind of search.
        if (pick(3) == 0) {
            filelist_sort_by_name(&other);
            EXPECT_TRUE(adopt_sorted(other, mo, name_less, FILELIST_BY_NAME));
        } else if (pick(2) == 0) {
            filelist_sort_by_date(&other);
            EXPECT_TRUE(adopt_sorted(other, mo, date_less, FILELIST_BY_DATE));
        }
        // Gives "other0" to "other2", bounded by the size of dir.
        snprintf(other.dir, sizeof other.dir, "other%d", pick(3));
        mo.dir = other.dir;
    }

    static bool name_less(const Rec &a, const Rec &b)
    {
        return kfile_filename_compare(a.name.c_str(), b.name.c_str()) < 0;
    }
    static bool date_less(const Rec &a, const Rec &b) { return kfile_datecomp(&a.date, &b.date) < 0; }

    /* The list becomes `out` through a copy, as a caller would keep a result. */
    void take_out(const Model &mout)
    {
        // filelist_copy takes the destination first, as the default case shows, so here `out`
        // becomes `list`.
        filelist_copy(&list, &out);
        ml = mout;
    }

    template <class Drop>
    void model_remove(Drop drop)
    {
        // Keeps the records `drop` rejects, in their order, and leaves the sort state alone.
        std::vector<Rec> kept;
        for (const Rec &r : ml.e)
            if (!drop(r)) kept.push_back(r);
        ml.e = kept;
    }

    std::string step()
    {
        // Cases 0 to 3 make adding four times as likely as any single operation; only op 23
        // reaches the default case.
        int op = pick(24);
        switch (op) {
        case 0: case 1: case 2: case 3: {
            add(&list, ml, random_rec());
            return "add";
        }
        case 4: {
            // The model keeps each list entry that has no match in `other` by `other`'s own search
            // with equal date and size; it becomes unsorted once any entry is kept.
            filelist_diff(&out, &list, &other);
            Model m;
            m.dir = ml.dir;
            m.sorted = out.sorted;  /* an empty result keeps the output's old state */
            for (const Rec &r : ml.e) {
                int32_t k = model_index(mo, r);
                if (k >= 0 && model_same(r, mo.e[k])) continue;
                m.e.push_back(r);
                m.sorted = FILELIST_UNSORTED;
            }
            EXPECT_TRUE(agree(out, m)) << "diff output";
            // The result goes back into `list`, so later steps work on it.
            take_out(m);
            return "diff";
        }
        case 5: {
            // The in situ form keeps the list's dir and sort state and only drops entries, so a
            // sorted list stays in order.
            Model m = ml;
            m.e.clear();
            for (const Rec &r : ml.e) {
                int32_t k = model_index(mo, r);
                if (k < 0 || !model_same(r, mo.e[k])) m.e.push_back(r);
            }
            filelist_diff_in_situ_fast(&list, &other);
            ml = m;
            return "diff in situ";
        }
        case 6: case 7: {
            int newer = pick(2);
            bool insitu = op == 7;
            std::vector<int32_t> idx;
            // All lookups run against the list before any change, so when `other` holds a name
            // twice and the list lacks it, both copies are appended.
            for (const Rec &r : mo.e) idx.push_back(model_index(ml, r));
            Model m = ml;
            // An in situ combine into an empty list is expected to become `other` entirely:
            // entries, sort state and dir.
            if (insitu && ml.e.empty()) {
                m = mo;
            } else {
                for (size_t i = 0; i < mo.e.size(); i++) {
                    if (idx[i] < 0) m.e.push_back(mo.e[i]);
                    else if (newer_wins(m.e[idx[i]], mo.e[i], newer)) m.e[idx[i]] = mo.e[i];
                }
                m.sorted = FILELIST_UNSORTED;
            }
            if (insitu) {
                filelist_combine_in_situ(&list, &other, newer);
                ml = m;
            } else {
                filelist_combine(&out, &list, &other, newer);
                EXPECT_TRUE(agree(out, m)) << "combine output";
                take_out(m);
            }
            return insitu ? "combine in situ" : "combine";
        }
        case 8: {
            // Both pattern arrays end with an empty string, and the include list is sometimes
            // null; `filter` returns how many entries are left.
            const char *inc[] = {pick(2) ? "*.csv" : "sub*", ""};
            const char *exc[] = {pick(2) ? "test*" : "*z", ""};
            const char *const *i = pick(2) ? inc : nullptr;
            int64_t left = filelist_filter(&list, i, exc);
            model_remove([&](const Rec &r) { return filelist_use_file(r.name.c_str(), i, exc) == 0; });
            EXPECT_EQ(left, (int64_t)ml.e.size());
            return "filter";
        }
        case 9: case 10: case 11: case 12: {
            const char *pats[] = {"*.csv", "sub\\*", "*y*", "?"};
            const char *p = pats[pick(4)];
            // Op 9 keeps slowly, 10 keeps fast, 11 removes slowly and 12 removes fast; only the
            // slow forms report a count.
            bool keep = op == 9 || op == 10, fast = op == 10 || op == 12;
            model_remove([&](const Rec &r) { return (kfile_wild_match(p, r.name.c_str()) != 0) != keep; });
            if (keep && fast) filelist_keep_only_fast(&list, p);
            else if (keep) EXPECT_EQ(filelist_keep_only(&list, p), (int64_t)ml.e.size());
            else if (fast) filelist_remove_fast(&list, p);
            else EXPECT_EQ(filelist_remove(&list, p), (int64_t)ml.e.size());
            return "pattern removal";
        }
        case 13: {
            if (ml.e.empty()) return "nothing to rename";
            int i = pick((int)ml.e.size());
            Rec r = random_rec();
            // The new name may equal one already in the list; the model leaves the sort state as
            // it stands after a rename.
            if (pick(3) == 0) r.name = ml.e[pick((int)ml.e.size())].name;  /* a name of the list */
            const char *src = r.name.c_str();
            // The source may lie in the list's own storage, even the entry being renamed when j
            // equals i.
            if (pick(3) == 0) {
                int j = pick((int)ml.e.size());
                src = list.entry[j].name;
                r.name = ml.e[j].name;
            }
            EXPECT_EQ(filelist_new_entry_name(&list, i, src), 1);
            ml.e[i].name = r.name;
            return "rename";
        }
        case 14: {
            int i = pick((int)ml.e.size() + 2) - 1;  /* -1 and n append */
            Rec r = random_rec();
            if (!ml.e.empty() && pick(2)) {
                int j = pick((int)ml.e.size());
                filelist_copy_entry(&list, i, &list.entry[j]);
                r = ml.e[j];
            } else {
                FLENTRY e = {};
                e.name = const_cast<char *>(r.name.c_str());
                e.date = r.date;
                e.size = r.size;
                e.attrib = r.attrib;
                filelist_copy_entry(&list, i, &e);
            }
            if (i >= 0 && i < (int)ml.e.size()) {
                ml.e[i] = r;
            } else {
                ml.e.push_back(r);
                ml.sorted = FILELIST_UNSORTED;
            }
            return "copy entry";
        }
        case 15: {
            // An index of -1 or n must leave both the list and the model unchanged.
            int64_t i = pick((int)ml.e.size() + 2) - 1;
            filelist_delete_entry(&list, i);
            if (i >= 0 && i < (int64_t)ml.e.size()) ml.e.erase(ml.e.begin() + i);
            return "delete";
        }
        case 16: {
            filelist_sort_by_name(&list);
            EXPECT_TRUE(adopt_sorted(list, ml, name_less, FILELIST_BY_NAME));
            return "sort by name";
        }
        case 17: {
            filelist_sort_by_date(&list);
            EXPECT_TRUE(adopt_sorted(list, ml, date_less, FILELIST_BY_DATE));
            return "sort by date";
        }
        case 18: {
            filelist_sort_by_size(&list);
            // A size sort puts larger entries first, so an entry counts as out of order only when
            // it is larger than the one before it.
            EXPECT_TRUE(adopt_sorted(list, ml, [](const Rec &a, const Rec &b) { return a.size > b.size; },
                                     FILELIST_BY_SIZE));
            return "sort by size";
        }
        case 19: {
            // Both name-index sorts are expected to leave the list unsorted.
            bool second = pick(2);
            if (second) filelist_sort_by_name_index2(&list);
            else filelist_sort_by_name_index1(&list);
            auto idx = [second](const Rec &r) {
                return second ? filelist_name_index2(r.name.c_str()) : filelist_name_index1(r.name.c_str());
            };
            EXPECT_TRUE(adopt_sorted(list, ml, [&](const Rec &a, const Rec &b) { return idx(a) < idx(b); },
                                     FILELIST_UNSORTED));
            return "sort by name index";
        }
        case 20: {
            // The limit is -10, 50, 110 or 170; a nonpositive limit removes nothing, and with 50
            // an entry of size 50 stays because only larger ones go.
            double limit = pick(4) * 60 - 10;
            filelist_remove_files_larger_than(&list, limit);
            if (limit > 0) model_remove([&](const Rec &r) { return r.size > limit; });
            return "size limit";
        }
        case 21: {
            if (pick(2)) {
                // Zeroing or rounding can break a date order, so only the by-date state is
                // dropped; round_seconds returns the entry count, for example 57 becomes 58.
                filelist_zero_seconds(&list);
                for (Rec &r : ml.e) r.date.tm_sec = 0;
            } else {
                EXPECT_EQ(filelist_round_seconds(&list), (int64_t)ml.e.size());
                for (Rec &r : ml.e)
                    if (r.date.tm_sec % 2) kfile_date_add_seconds(&r.date, 1);
            }
            if (ml.sorted == FILELIST_BY_DATE) ml.sorted = FILELIST_UNSORTED;
            return "seconds";
        }
        case 22: {
            const char *sub = pick(2) ? "sub" : "SUB\\";
            // Only names starting with "sub\" in any case survive, with that prefix cut off:
            // "SUB\d" becomes "d", "sub\e\f" becomes "e\f", and "a" is dropped.
            EXPECT_EQ(filelist_chdir_fast(&list, sub), 1);
            std::string prefix = "sub\\";
            model_remove([&](const Rec &r) { return kfile_filename_compare(r.name.substr(0, 4).c_str(), prefix.c_str()) != 0 || r.name.size() < 4; });
            for (Rec &r : ml.e) r.name = r.name.substr(4);
            ml.dir = sub;
            return "chdir";
        }
        default: {
            if (pick(4) == 0) {
                // A clear keeps both the sort state and dir in the model.
                filelist_clear(&list);
                ml.e.clear();
                return "clear";
            }
            // Half the time the list goes to `out` and back, exercising the copy in both
            // directions.
            if (pick(2)) {
                filelist_copy(&out, &list);
                Model m = ml;
                EXPECT_TRUE(agree(out, m)) << "copy";
                take_out(m);
            }
            new_other();
            return "new other list";
        }
        }
    }

    // `list` is the list under test, `other` the second operand and `out` the destination; `ml`
    // and `mo` mirror `list` and `other`.
    std::mt19937 rng;
    FILELIST list, other, out;
    Model ml, mo;
};

} // namespace

TEST(FilelistModel, RandomOperationsAgreeWithThePlainModel)
{
    // Fixed seeds make any failure repeatable, and the message names the seed, the step and the
    // operation.
    for (unsigned seed : {1u, 2u, 3u, 20261216u}) {
        Runner r(seed);
        r.new_other();
        for (int step = 0; step < 3000; step++) {
            std::string what = r.step();
            // ASSERT stops at the first disagreement, so later steps never build on a broken
            // state.
            ASSERT_TRUE(agree(r.list, r.ml)) << "seed " << seed << ", step " << step << ": " << what;
            ASSERT_TRUE(agree(r.other, r.mo)) << "seed " << seed << ", step " << step << ": " << what;
        }
    }
}
