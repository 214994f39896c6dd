/* The list-file reader on arbitrary files, plain and through the gzip stream: whatever it is
 * given, it either refuses the file and leaves the list without storage, or delivers a list that
 * keeps every storage invariant and survives growth, a write and a second read. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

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
    filelist_free(&fl);
    return 0;
}
