/* The listing runs read through a pipe: the archiver's output is parsed as it comes, with no
 * listing file to write, read back and remove. */
#include "klib/archiver.h"
#include "klib/ksys.h"
#include "klib/mem.h"
#include "archiver/archiver_internal.h"
#include "archiver/pipe_internal.h"

#include <new>

int archiver_list_open(ARCHIVER_LISTING *run, const char *archive, int sevenz)
{
    run->stream = nullptr;
    run->process = 0;
    try {
        std::string a;
        char found[KFILE_PATHMAX];
        if (!archive || archiver__os_path(&a, archive) != 0) return 0;
        if (!ksys_which_program(found, sevenz ? "7z" : "unzip")) return 0;
        std::vector<std::string> args;
        if (sevenz) args = {"l", "--", a};
        else args = {"-C", "-v", a};
        return archiver__pipe_start(run, found, args);
    } catch (const std::bad_alloc &) {
        void *p = nullptr;
        klm_mem_alloc_warn(&p, UINT64_C(1) << 32, "archiver", 10);   /* reports and ends */
    }
    return 0;
}

void archiver_list_close(ARCHIVER_LISTING *run)
{
    if (run->stream || run->process) archiver__pipe_end(run);
}
