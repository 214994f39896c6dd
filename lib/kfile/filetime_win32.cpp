/* File times on Windows: the platform's conversions, the volume question, and opening files to
 * read or set their times. */
#include <windows.h>

#include <stdio.h>
#include <string.h>

#include "klib/kfile.h"
#include "platform/kplat.h"
#include "kfile/filetime_internal.h"

static_assert(sizeof(KFILETIME) == sizeof(FILETIME), "KFILETIME stands for FILETIME");
static_assert(sizeof(KSYSTIME) == sizeof(SYSTEMTIME), "KSYSTIME stands for SYSTEMTIME");

int wft_to_systime(const KFILETIME *ft, KSYSTIME *st)
{
    return FileTimeToSystemTime((const FILETIME *)ft, (SYSTEMTIME *)st) != 0;
}

int wft_from_systime(const KSYSTIME *st, KFILETIME *ft)
{
    return SystemTimeToFileTime((const SYSTEMTIME *)st, (FILETIME *)ft) != 0;
}

/* Local minus UTC, in file-time units, at the moment `t`: what FileTimeToLocalFileTime applies
 * when `t` is now. Used only while a test has moved the clock. */
static int64_t bias_at(time_t t)
{
    KFILETIME u;
    SYSTEMTIME su, sl;
    FILETIME l;
    wft_from_unix(&u, (int64_t)t, 0);
    if (!FileTimeToSystemTime((const FILETIME *)&u, &su)) return 0;
    if (!SystemTimeToTzSpecificLocalTime(nullptr, &su, &sl)) return 0;
    if (!SystemTimeToFileTime(&sl, &l)) return 0;
    return (int64_t)(wft_value((const KFILETIME *)&l) - wft_value(&u));
}

int wft_to_local(const KFILETIME *utc, KFILETIME *local)
{
    if (!win_clock_is_set())
        return FileTimeToLocalFileTime((const FILETIME *)utc, (FILETIME *)local) != 0;
    wft_set_value(local, wft_value(utc) + (uint64_t)bias_at(win_clock_now()));
    return 1;
}

int wft_to_utc(const KFILETIME *local, KFILETIME *utc)
{
    if (!win_clock_is_set())
        return LocalFileTimeToFileTime((const FILETIME *)local, (FILETIME *)utc) != 0;
    wft_set_value(utc, wft_value(local) - (uint64_t)bias_at(win_clock_now()));
    return 1;
}

/* The object at `path`, opened through the wide call (a narrow open would use a mangled name for
 * text outside ASCII, and with OPEN_ALWAYS create a stray file). */
static HANDLE open_path(const char *path, DWORD access, DWORD disposition, DWORD flags)
{
    wchar16 wide[KPLAT_WPATHMAX];
    if (kplat_utf16_path(wide, path, KPLAT_WPATHMAX) < 0) return INVALID_HANDLE_VALUE;
    return CreateFileW((const wchar_t *)wide, access, 0, nullptr, disposition, flags, nullptr);
}

/* Every date read from disk asks this, once per search match; asking the volume costs
 * milliseconds (far more than the rest of a match), so each drive's answer is kept for the life
 * of the process. A drive whose question failed is asked again next time. */
static signed char ntfs_answer[26]; /* 0 not asked yet; else the answer + 2 */

int win_file_is_ntfs(const char *path)
{
    char drive = 0;
    if (path && path[0] && path[1] == ':')
        drive = path[0];
    else
        drive = kfile_get_wd()[0];
    int slot = (drive >= 'a' && drive <= 'z') ? drive - 'a' : (drive >= 'A' && drive <= 'Z') ? drive - 'A' : -1;
    if (slot >= 0 && ntfs_answer[slot]) return ntfs_answer[slot] - 2;
    char root[4] = {drive, ':', '\\', 0};
    char label[64], fsname[64];
    if (!GetVolumeInformationA(root, label, sizeof label, nullptr, nullptr, nullptr, fsname, sizeof fsname))
        return -1;
    int answer = _stricmp(fsname, "ntfs") == 0;
    if (slot >= 0) ntfs_answer[slot] = (signed char)(answer + 2);
    return answer;
}

void win_file_windate_to_tm(KTM *tm, const KFILETIME *ft, const char *path)
{
    KFILETIME local;
    if (!wft_to_local(ft, &local)) local = *ft;
    win_windate_to_tm_direct(tm, &local);
    if (win_file_is_ntfs(path) != 0) win_ntfs_date_to_proper_date(tm);
}

int win_tm_to_file_windate(KFILETIME *ft, const KTM *tm, const char *path)
{
    KTM copy = *tm;
    if (win_file_is_ntfs(path) != 0) {
        win_tm_resolve_dst(&copy);
        win_proper_date_to_ntfs_date(&copy);
    }
    return win_tm_to_windate(ft, &copy);
}

int win_set_filetime(const char *path, const KTM *tm)
{
    HANDLE h = open_path(path, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL);
    if (h == INVALID_HANDLE_VALUE) return -1;
    KFILETIME ft;
    int ok = win_tm_to_file_windate(&ft, tm, path)
             && SetFileTime(h, (const FILETIME *)&ft, (const FILETIME *)&ft, (const FILETIME *)&ft);
    int closed = CloseHandle(h) != 0;
    return ok && closed;
}

void win_set_mod_filetime(const char *path, const KTM *tm)
{
    HANDLE h = open_path(path, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL);
    if (h == INVALID_HANDLE_VALUE)  /* a folder opens only with backup semantics */
        h = open_path(path, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS,
                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS);
    if (h == INVALID_HANDLE_VALUE) {
        printf("win_set_mod_filetime:  invalid handle on '%s'\n", path);
        return;
    }
    KFILETIME ft;
    if (!win_tm_to_file_windate(&ft, tm, path) || !SetFileTime(h, nullptr, nullptr, (const FILETIME *)&ft))
        printf("win_set_mod_filetime:  SetFileTime fails.\n");
    CloseHandle(h);
}

int win_getfiletimes(KFILETIME *access, KFILETIME *creation, KFILETIME *write, const char *path)
{
    HANDLE h = open_path(path, GENERIC_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
    if (h == INVALID_HANDLE_VALUE) return 0;
    int ok = GetFileTime(h, (FILETIME *)creation, (FILETIME *)access, (FILETIME *)write) != 0;
    CloseHandle(h);
    return ok ? -1 : 0;
}

int win_setfiletimes(const KFILETIME *access, const KFILETIME *creation, const KFILETIME *write,
                     const char *path)
{
    HANDLE h = open_path(path, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
    if (h == INVALID_HANDLE_VALUE) return 0;
    int ok = SetFileTime(h, (const FILETIME *)creation, (const FILETIME *)access,
                         (const FILETIME *)write) != 0;
    CloseHandle(h);
    return ok ? -1 : 0;
}
