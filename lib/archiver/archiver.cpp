/* The external archivers' runs: argument lists, the program search and one blocking start. */
#include "klib/archiver.h"
#include "klib/kfile.h"
#include "klib/ksys.h"
#include "klib/mem.h"
#include "klib/win.h"
#include "archiver/archiver_internal.h"

#include <string.h>

#include <new>
#include <string>
#include <vector>

enum Style { LITERAL, UNZIP_PATTERN };

/* A member name as an argument: '/' separators (archives store them so); unzip reads its
 * arguments as patterns, and a bracket around '[', '*' or '?' makes each match only itself.
 * false for a name that an archiver would take as an option, or an empty or overlong one. */
static bool member_arg(std::string *out, const char *member, Style style)
{
    if (!member || !member[0] || member[0] == '-' || strlen(member) >= KFILE_PATHMAX) return false;
    out->clear();
    for (const char *p = member; *p; p++) {
        char c = *p == '\\' ? '/' : *p;
        if (style == UNZIP_PATTERN && (c == '[' || c == '*' || c == '?')) {
            out->push_back('[');
            out->push_back(c);
            out->push_back(']');
        } else {
            out->push_back(c);
        }
    }
    return true;
}

/* An archive (or zip) path for a program started in another folder: made absolute from ours. */
static bool absolute_arg(std::string *out, const char *path)
{
    char abs[KFILE_PATHMAX];
    if (!path || !path[0] || strlen(path) >= KFILE_PATHMAX) return false;
    memcpy(abs, path, strlen(path) + 1);
    return kfile_make_absolute(abs)[0] && archiver__os_path(out, abs) == 0;
}

/* Finds the program, then starts it by its full path in `folder` (null: ours) with the
 * arguments and the stream files, and waits for it. Standard input is the null device unless a
 * file is named; the program gets no console (Windows) and no controlling terminal (POSIX), so
 * a password prompt reads end-of-file. */
static int run(const char *program, const std::vector<std::string> &args, const char *folder,
               const char *in, const char *out, const char *err)
{
    char found[KFILE_PATHMAX];
    if (!ksys_which_program(found, program)) return 0;
    std::vector<const char *> argv;
    for (const std::string &a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    int32_t slot = -1;
    if (!process_launch_argv(found, argv.data(), 1, folder, &slot, in ? in : kfile_nullfile(),
                             out, err)
        || slot < 0)
        return 0;
    uint32_t code = 0;
    process_wait(slot, -1, &code);
    process_close_handles(slot);
    return 1;
}

/* The memory module's report for a list that could not be built; ends the program (status 10). */
static void out_of_memory(void)
{
    void *p = nullptr;
    klm_mem_alloc_warn(&p, UINT64_C(1) << 32, "archiver", 10);
}

int archiver_list_7z(const char *archive, const char *listing)
{
    try {
        std::string a;
        if (!archive || archiver__os_path(&a, archive) != 0) return 0;
        return run("7z", {"l", "--", a}, nullptr, nullptr, listing, nullptr);
    } catch (const std::bad_alloc &) {
        out_of_memory();
    }
    return 0;
}

int archiver_list_unzip(const char *archive, const char *listing)
{
    try {
        std::string a;
        if (!archive || archiver__os_path(&a, archive) != 0) return 0;
        return run("unzip", {"-C", "-v", a}, nullptr, nullptr, listing, nullptr);
    } catch (const std::bad_alloc &) {
        out_of_memory();
    }
    return 0;
}

int archiver_list_7z_technical(const char *archive, const char *listing)
{
    try {
        std::string a;
        if (!archive || archiver__os_path(&a, archive) != 0) return 0;
        return run("7z", {"l", "-slt", "--", a}, nullptr, nullptr, listing, kfile_nullfile());
    } catch (const std::bad_alloc &) {
        out_of_memory();
    }
    return 0;
}

int archiver_extract_7z_flat(const char *archive, const char *member, const char *folder)
{
    try {
        std::string a, m;
        if (!folder || !folder[0] || !absolute_arg(&a, archive) || !member_arg(&m, member, LITERAL))
            return 0;
        const char *null = kfile_nullfile();
        /* -spd: the member's name is matched as it is written, never as a pattern; -r- -ssc: as a
         * whole name, case counting (never a member of that name in a folder); -aos: of twins
         * the first stays. No switch keeps it from restoring a link: the caller judges the copy. */
        return run("7z", {"-r-", "-ssc", "-spd", "-aos", "e", "--", a, m}, folder, nullptr, null, null);
    } catch (const std::bad_alloc &) {
        out_of_memory();
    }
    return 0;
}

/* The unzip extractions: the switches, the archive, the member when there is one. */
static int unzip_extract(std::vector<std::string> args, const char *archive, const char *member,
                         const char *folder)
{
    try {
        std::string a, m;
        if (!folder || !folder[0] || !absolute_arg(&a, archive)) return 0;
        args.push_back(a);
        if (member) {
            if (!member_arg(&m, member, UNZIP_PATTERN)) return 0;
            args.push_back(m);
        }
        const char *null = kfile_nullfile();
        return run("unzip", args, folder, nullptr, null, null);
    } catch (const std::bad_alloc &) {
        out_of_memory();
    }
    return 0;
}

int archiver_extract_unzip_flat(const char *archive, const char *member, const char *folder)
{
    return member ? unzip_extract({"-C", "-o", "-j"}, archive, member, folder) : 0;
}

int archiver_extract_unzip_folders(const char *archive, const char *member, const char *folder)
{
    return member ? unzip_extract({"-C", "-o"}, archive, member, folder) : 0;
}

int archiver_extract_unzip_exact(const char *archive, const char *member, const char *folder,
                                 int with_folders)
{
    /* No -C: the name matches only itself, case counting; -n: of twins the first stays. unzip
     * has no switch that keeps it from restoring a link: the caller judges the copy. */
    if (!member) return 0;
    return with_folders ? unzip_extract({"-n"}, archive, member, folder)
                        : unzip_extract({"-n", "-j"}, archive, member, folder);
}

int archiver_extract_unzip_all_flat(const char *archive, const char *folder)
{
    return unzip_extract({"-j"}, archive, nullptr, folder);
}

int archiver_zip_build(const char *zip, const char *names, const char *folder, const char *out,
                       const char *err)
{
    try {
        std::string z;
        if (!names || !names[0] || !folder || !folder[0] || !absolute_arg(&z, zip))
            return 0;
        const char *null = kfile_nullfile();
        /* -nw: the names read are taken as written, never as patterns. */
        return run("zip", {z, "-nw", "-@"}, folder, names, out && out[0] ? out : null,
                   err && err[0] ? err : null);
    } catch (const std::bad_alloc &) {
        out_of_memory();
    }
    return 0;
}
