/* Shared read handles on POSIX: a file descriptor carried in the handle (descriptor + 1, so that
 * null stays the failure value). */
#include "kfile/kfile_internal.h"

#include <fcntl.h>
#include <stdint.h>
#include <sys/stat.h>
#include <unistd.h>

void *win_shared_handle_utf8(const char *path)
{
    char os[KFILE_PATHMAX];
    if (!kfile_os_path(os, path)) return nullptr;
    /* Non-blocking, so that a FIFO cannot hang the open; reads block again afterwards. */
    int fd = open(os, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st;
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {   /* Windows opens no folder this way */
        close(fd);
        return nullptr;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return (void *)(intptr_t)(fd + 1);
}

int win_close_handle(void *handle)
{
    if (!handle) return 1;
    return close((int)((intptr_t)handle - 1)) == 0 ? 0 : 1;
}
