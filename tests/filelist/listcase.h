/* Helpers of the lookup and algebra tests: lists written as tables of records, and the storage
 * invariants every operation must keep. */
#ifndef LISTCASE_H
#define LISTCASE_H

#include "klib/filelist.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

namespace listcase {

/* One entry as a test writes it: name, date (2024-01-01 plus the given hour:minute:second unless
 * a full date is set) and size. */
struct Rec {
    std::string name;
    int hour = 10, min = 0, sec = 0;
    double size = 100;
    int32_t attrib = KFILE_ARCHIVE;
    int year = 124, mon = 0, mday = 1;
};

inline KTM date_of(const Rec &r)
{
    KTM d = {};
    d.tm_year = r.year;
    d.tm_mon = r.mon;
    d.tm_mday = r.mday;
    d.tm_hour = r.hour;
    d.tm_min = r.min;
    d.tm_sec = r.sec;
    d.tm_isdst = -1;
    return d;
}

inline void add(FILELIST *fl, const Rec &r)
{
    FLENTRY e = {};
    e.name = const_cast<char *>(r.name.c_str());
    e.date = date_of(r);
    e.size = r.size;
    e.attrib = r.attrib;
    filelist_add_entry(fl, &e);
}

/* A list holding the records in order, with the given dir and sort state (set as given, not
 * sorted: the caller states what the list claims). */
inline void fill(FILELIST *fl, const std::vector<Rec> &recs, int32_t sorted = FILELIST_UNSORTED,
                 const char *dir = "")
{
    filelist_clear(fl);
    for (const Rec &r : recs) add(fl, r);
    snprintf(fl->dir, sizeof fl->dir, "%s", dir);
    fl->sorted = sorted;
}

inline std::vector<std::string> names(const FILELIST &fl)
{
    std::vector<std::string> v;
    for (uint64_t i = 0; i < fl.n; i++) v.push_back(fl.entry[i].name);
    return v;
}

/* "name@hh:mm:ss/size" for each entry: one string shows every field a case is about. */
inline std::vector<std::string> shown(const FILELIST &fl)
{
    std::vector<std::string> v;
    for (uint64_t i = 0; i < fl.n; i++) {
        const FLENTRY &e = fl.entry[i];
        char buf[700];
        snprintf(buf, sizeof buf, "%s@%02d:%02d:%02d/%g", e.name, e.date.tm_hour, e.date.tm_min,
                 e.date.tm_sec, e.size);
        v.push_back(buf);
    }
    return v;
}

/* The storage invariants: entries after the name room, counts within capacity, every name inside
 * the used name text and ended there. */
inline ::testing::AssertionResult storage_ok(const FILELIST &fl)
{
    if (!fl.buf) {
        if (fl.n == 0) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "entries without a block";
    }
    if ((char *)fl.entry != fl.buf + fl.ncharmax) return ::testing::AssertionFailure() << "entry array moved";
    if (fl.n > fl.nmax) return ::testing::AssertionFailure() << "n " << fl.n << " > nmax " << fl.nmax;
    if (fl.nchar > fl.ncharmax) return ::testing::AssertionFailure() << "nchar beyond the name room";
    if (fl.ncharmax + fl.nmax * sizeof(FLENTRY) > fl.bufsize)
        return ::testing::AssertionFailure() << "slots beyond the block";
    for (uint64_t i = 0; i < fl.n; i++) {
        const char *p = fl.entry[i].name;
        if (p < fl.buf || p >= fl.buf + fl.nchar)
            return ::testing::AssertionFailure() << "name " << i << " outside the name text";
        if (!memchr(p, 0, (size_t)(fl.buf + fl.nchar - p)))
            return ::testing::AssertionFailure() << "name " << i << " runs past nchar";
    }
    return ::testing::AssertionSuccess();
}

/* A list that frees itself. */
struct List {
    FILELIST fl;
    List() { filelist_init(&fl); }
    ~List() { filelist_free(&fl); }
    List(const List &) = delete;
    List &operator=(const List &) = delete;
};

} // namespace listcase

#endif
