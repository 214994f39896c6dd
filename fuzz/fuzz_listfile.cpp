/* The list-file reader on arbitrary files, plain and through the gzip stream: whatever it is
 * given, it either refuses the file and leaves the list without storage, or delivers a list that
 * keeps every storage invariant (names inside the text and disjoint) and survives growth, a write,
 * a second read, and every operation that may follow a load: the compacting and fast removals,
 * the sorts, difference and union, renames. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "klib/filelist.h"

static void check(const FILELIST *fl)
{
    if (fl->n > fl->nmax || fl->nchar > fl->ncharmax) abort();
    if (!fl->buf) {
        if (fl->n) abort();
        return;
    }
    if ((char *)fl->entry != fl->buf + fl->ncharmax) abort();
    if (fl->ncharmax + 64 * fl->nmax > fl->bufsize) abort();
    for (uint64_t i = 0; i < fl->n; i++) {
        const char *name = fl->entry[i].name;
        if (name < fl->buf || name >= fl->buf + fl->nchar) abort();
        if (!memchr(name, 0, (size_t)(fl->buf + fl->nchar - name))) abort();
    }
    /* No name starts inside another or shares another's bytes. */
    std::vector<const char *> names;
    for (uint64_t i = 0; i < fl->n; i++) names.push_back(fl->entry[i].name);
    std::sort(names.begin(), names.end());
    for (size_t i = 1; i < names.size(); i++)
        if (names[i - 1] + strlen(names[i - 1]) >= names[i]) abort();
}

/* The operations that may follow a load, on the loaded list itself (its names where the file put
 * them) and between it and a copy; `pick` varies the index and the patterns. */
static void after_load(FILELIST *fl, unsigned pick)
{
    static const char *const patterns[] = {"*", "*a*", "?", "*.*", "b*", "*\\*", ""};
    const char *pat = patterns[pick % 7];
    const char *const include[] = {patterns[(pick / 7) % 7], ""};
    const char *const exclude[] = {pat, ""};

    FILELIST copy, out;
    filelist_init(&copy);
    filelist_init(&out);
    filelist_copy(&copy, fl);
    check(&copy);

    filelist_delete_entry(fl, fl->n ? (int64_t)(pick % fl->n) : 0);
    check(fl);
    filelist_remove(fl, pat);
    check(fl);
    filelist_filter(fl, include, exclude);
    check(fl);
    filelist_keep_only(fl, include[0]);
    check(fl);
    switch (pick % 4) {
    case 0: filelist_sort_by_name(fl); break;
    case 1: filelist_sort_by_basename(fl); break;
    case 2: filelist_sort_by_date(fl); break;
    default: filelist_sort_by_size(fl); break;
    }
    check(fl);
    if (fl->n) {
        filelist_new_entry_name(fl, (int64_t)(pick % fl->n), pick & 1 ? "a\\much\\longer\\name.txt" : "");
        check(fl);
    }

    /* The algebra, both ways round, with the copy as the loaded list was. */
    filelist_diff(&out, &copy, fl);
    check(&out);
    filelist_diff(&out, fl, &copy);
    check(&out);
    filelist_combine(&out, &copy, fl, (int)(pick & 1));
    check(&out);
    filelist_combine_in_situ(&copy, fl, (int)(pick & 2));
    check(&copy);
    filelist_diff_in_situ_fast(&copy, fl);
    check(&copy);
    filelist_remove_fast(&copy, pat);
    filelist_chdir_fast(&copy, "a");
    filelist_reslash(&copy);
    check(&copy);
    filelist_free(&copy);
    filelist_free(&out);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1) return 0;
    static std::string base = "/tmp/fuzz_listfile." + std::to_string(getpid());
    /* The first byte picks the name: a plain file, or one read through the gzip stream. */
    std::string path = base + (data[0] & 1 ? ".lst.gz" : ".lst");
    FILE *f = fopen(path.c_str(), "wb");
    if (!f) return 0;
    fwrite(data + 1, 1, size - 1, f);
    fclose(f);

    FILELIST fl;
    filelist_init(&fl);
    int r = filelist_read_from_file(&fl, path.c_str());
    remove(path.c_str());
    if (r != 0) {
        if (fl.buf || fl.n) abort();
        return 0;
    }
    check(&fl);

    /* What was read is written again and reads back the same. */
    std::string again = base + ".again.lst";
    if (filelist_write_to_file(&fl, again.c_str()) != 0) abort();
    FILELIST back;
    filelist_init(&back);
    if (filelist_read_from_file(&back, again.c_str()) != 0) abort();
    remove(again.c_str());
    if (back.n != fl.n || back.bufsize != fl.bufsize || strcmp(back.dir, fl.dir) != 0) abort();
    for (uint64_t i = 0; i < fl.n; i++)
        if (strcmp(back.entry[i].name, fl.entry[i].name) != 0) abort();
    filelist_free(&back);

    /* A loaded list is an ordinary one. */
    if (fl.n) {
        FLENTRY e = fl.entry[0];
        filelist_add_entry_ex(&fl, &e, "added");
        check(&fl);
    }
    after_load(&fl, size > 1 ? data[size - 1] : 0);
    filelist_free(&fl);
    return 0;
}
