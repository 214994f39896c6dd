/* Directory search and the path tests on Windows: the wide search and attribute calls. */
#include "klib/kfile.h"
#include "klib/mem.h"
#include "klib/string.h"
#include "kfile/kfile_internal.h"
#include "platform/kplat.h"

#include <windows.h>

static_assert(sizeof(wchar_t) == sizeof(wchar16), "wide calls take UTF-16 units");
/* What the record's find-data storage holds: the system's record and the search's own flag. */
struct FindState {
    WIN32_FIND_DATAW fd;
    uint32_t dirs_only;   /* matches that are not folders are passed over */
};
static_assert(sizeof(FindState) <= KFILE_FINDDATA_SIZE, "the find record fits KFILE");
static_assert(alignof(FindState) <= alignof(uint64_t), "and is aligned for it");
static_assert(sizeof(KFILETIME) == sizeof(FILETIME), "file times share one layout");

static FindState *state(KFILE *f) { return (FindState *)f->finddata.bytes; }
static WIN32_FIND_DATAW *finddata(KFILE *f) { return &state(f)->fd; }

static int is_open(const KFILE *f)
{
    return f->handle != nullptr && f->handle != INVALID_HANDLE_VALUE;
}

wchar16 *kfile_wide_alloc(const char *path)
{
    /* The platform layer's conversion and its rule: text that is not valid UTF-8 gives no path. */
    wchar16 w[KPLAT_WPATHMAX], *block = nullptr;
    if (kplat_utf16_path(w, path, KPLAT_WPATHMAX) < 0) return nullptr;
    size_t bytes = (wcslen((const wchar_t *)w) + 1) * sizeof(wchar16);
    klm_mem_alloc_warn(&block, bytes, "kfile_wide_alloc", 10);
    if (block) memcpy(block, w, bytes);
    return block;
}

/* Fills the match fields from the find record; 0 when the match has to be skipped because its
 * name or full name does not fit a path buffer. */
static int fill(KFILE *f)
{
    const WIN32_FIND_DATAW *fd = finddata(f);
    char name[1024], full[KFILE_PATHMAX];
    utf16_to_utf8(name, (const wchar16 *)fd->cFileName, (int)sizeof name);
    if (strlen(name) >= KFILE_PATHMAX) return 0;
    if (!kfile_path_copy(full, f->dir) || !kfile_fullname(full, nullptr, name)[0]) return 0;

    strcpy(f->fullname, full);
    strcpy(f->name, name);
    win_file_windate_to_tm(&f->date, (const KFILETIME *)&fd->ftLastWriteTime, f->fullname);
    f->size = fd->nFileSizeHigh == 0 ? (double)fd->nFileSizeLow
                                     : fd->nFileSizeHigh * 4294967296.0 + fd->nFileSizeLow;
    f->attrib = win_fileattr_to_kfile(fd->dwFileAttributes);
    if (fd->dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) f->attrib |= KFILE_SYMLINK;
    return 1;
}

/* From the current find record on, the first match that can be filled. */
static int first_fitting(KFILE *f)
{
    do {
        /* A file is passed over before its name and date are converted. */
        if (state(f)->dirs_only && !(finddata(f)->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
        if (fill(f)) return 1;
    } while (FindNextFileW((HANDLE)f->handle, finddata(f)));
    kfile_findclose(f);
    return 0;
}

int kfile_findfirst_ex(const char *pattern, KFILE *f, int dirs_only)
{
    char pat[KFILE_PATHMAX];
    f->handle = INVALID_HANDLE_VALUE;
    if (!kfile_path_copy(pat, pattern)) return 0;
    kfile_basepath(f->dir, pat);
    wchar16 w[KPLAT_WPATHMAX];
    if (kplat_utf16_path(w, pat, KPLAT_WPATHMAX) < 0) return 0;
    /* Limiting to folders is a hint the file system may ignore; first_fitting decides. */
    HANDLE h = FindFirstFileExW((const wchar_t *)w, FindExInfoStandard, finddata(f),
                                dirs_only ? FindExSearchLimitToDirectories : FindExSearchNameMatch, nullptr, 0);
    if (h == INVALID_HANDLE_VALUE) return 0;
    state(f)->dirs_only = dirs_only ? 1 : 0;
    f->handle = h;
    return first_fitting(f);
}

int kfile_findnext(KFILE *f)
{
    if (!is_open(f)) return 0;
    if (!FindNextFileW((HANDLE)f->handle, finddata(f))) {
        kfile_findclose(f);
        return 0;
    }
    return first_fitting(f);
}

void kfile_findclose(KFILE *f)
{
    if (is_open(f)) FindClose((HANDLE)f->handle);
    f->handle = INVALID_HANDLE_VALUE;
}

/* The attribute word of the path itself, by the path rule. */
uint32_t kfile_os_attributes(const char *path)
{
    if (strlen(path) >= KFILE_PATHMAX) return INVALID_FILE_ATTRIBUTES;
    /* A bare drive is its root, as the listing takes it (the system would ask the drive's
     * current folder). */
    if (path[0] && path[1] == ':' && !path[2]) {
        const wchar_t root[4] = {(wchar_t)path[0], L':', L'\\', 0};
        return GetFileAttributesW(root);
    }
    wchar16 w[KPLAT_WPATHMAX];
    if (kplat_utf16_path(w, path, KPLAT_WPATHMAX) < 0) return INVALID_FILE_ATTRIBUTES;
    return GetFileAttributesW((const wchar_t *)w);
}

int kfile_status(const char *path)
{
    DWORD a = kfile_os_attributes(path);
    if (a == INVALID_FILE_ATTRIBUTES) return 0;
    return (a & FILE_ATTRIBUTE_DIRECTORY) ? 2 : 1;
}

int kfile_is_regular_file(const KFILE *)
{
    return 1;
}
