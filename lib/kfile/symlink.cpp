/* Where a symbolic link or junction points: the link's own data, read from the link itself (the
 * text of a POSIX link, the reparse data of a Windows one). A relative target is joined to the
 * link's own folder. */
#include "klib/kfile.h"
#include "klib/mem.h"
#include "kfile/kfile_internal.h"
#include "kfile/reparse_internal.h"
#include "platform/kplat.h"

#define LINKDATA_SIZE 16384

/* The name the link data holds, as UTF-8 into `name` (`namesize` bytes; empty when it does not
 * fit or cannot be read as a name). 1 when the data is a link we can read, else 0. */
static int link_name(const unsigned char *data, size_t got, char *name, size_t namesize)
{
    if (KPLAT_LINK_REPARSE_DATA) return kfile__reparse_target(data, got, name, namesize);
    if (name && namesize > 0) {
        name[0] = 0;
        if (got < namesize && got < KFILE_PATHMAX) {   /* longer than any path of ours: no name */
            memcpy(name, data, got);
            name[got] = 0;
        }
    }
    return 1;
}

int win_symlink(const char *path, char *target, int32_t size, int32_t *data_size)
{
    unsigned char *buf = nullptr;
    klm_mem_alloc_warn(&buf, LINKDATA_SIZE, "win_symlink", 10);
    if (!buf) return -1;
    int64_t got = kplat_link_data(path, buf, LINKDATA_SIZE);
    if (got < 0) {
        int e = kplat_error();
        klm_mem_free(&buf, "win_symlink");
        return e == KPLAT_E_TYPE ? 0 : -1;
    }
    if (data_size) *data_size = (int32_t)got;
    int result;
    if (!target || size <= 0) {
        result = link_name(buf, (size_t)got, nullptr, 0);
    } else {
        char *name = nullptr;   /* the longest name the data can hold, as UTF-8 */
        const size_t namesize = LINKDATA_SIZE / 2 * 3 + 1;
        klm_mem_alloc_warn(&name, namesize, "win_symlink", 10);
        result = name ? link_name(buf, (size_t)got, name, namesize) : 0;
        char full[KFILE_PATHMAX];
        full[0] = 0;
        if (!result || !name[0]) {
            /* not a readable link, or a name too long for any path of ours */
        } else if ((name[0] && name[1] == ':' && kplat_is_sep(name[2])) || kplat_is_sep(name[0])) {
            kplat_path_copy(full, name);
        } else if (kplat_path_copy(full, path)) {
            /* Relative: beside the link. */
            kfile_make_absolute(full);
            kfile_basepath(full, nullptr);
            kfile_fullname(full, nullptr, name);
        }
        /* A target that does not fit is not cut: it would name another file. */
        target[0] = 0;
        if (strlen(full) < (size_t)size) strcpy(target, full);
        klm_mem_free(&name, "win_symlink");
    }
    klm_mem_free(&buf, "win_symlink");
    return result;
}
