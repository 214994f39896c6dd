/* Lock files on Windows: the exclusive create is the whole lock. */
#include "klib/ksys.h"
#include "klib/kfile.h"
#include "platform/kplat.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

// Returns the descriptor to pass to ksys_file_unlock. Returns -1 for a null, too long or
// unconvertible path, or when the file already exists (_O_EXCL). Child processes do not inherit
// the descriptor.
int ksys_file_lock(const char *path)
{
    wchar16 w[KPLAT_WPATHMAX];
    if (!path || strlen(path) >= KFILE_PATHMAX || kplat_utf16_path(w, path, KPLAT_WPATHMAX) < 0)
        return -1;
    int fd = _wopen((const wchar_t *)w, _O_CREAT | _O_EXCL | _O_RDONLY | _O_NOINHERIT,
                    _S_IREAD | _S_IWRITE);
    return fd < 0 ? -1 : fd;
}

// -1 means the close failed and the file is still there. -2 means it closed but was not removed.
int ksys_file_unlock(const char *path, int descriptor)
{
    if (_close(descriptor) != 0) return -1;
    return kfile_remove_utf8(path) == 0 ? 0 : -2;
}
