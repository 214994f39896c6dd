/* The user's desktop folder: the shell's own setting in the registry, else a guess inside the
 * user's profile. */
#include "klib/kfile.h"
#include "klib/win.h"
#include "platform/kplat.h"
#include "win/desktop_internal.h"
#include "win/text_internal.h"

static const char shellfolders_user[] = "software\\microsoft\\windows\\currentversion\\explorer\\shell folders";
static const char shellfolders_default[] =
    ".default\\software\\microsoft\\windows\\currentversion\\explorer\\shell folders";

void win__desktop_in_folder(char *result, int32_t size, const char *folder)
{
    char name[KFILE_PATHMAX];
    kplat_path_copy(name, folder);
    if (name[0]) kfile_fullname(name, nullptr, "Desktop");
    if (name[0] && kfile_status(name) == 0) {
        char bureau[KFILE_PATHMAX];
        kplat_path_copy(bureau, folder);
        kfile_fullname(bureau, nullptr, "Bureau");   /* the French shell's name for it */
        if (bureau[0] && kfile_status(bureau) == 2) strcpy(name, bureau);
    }
    win__text_copy(result, size, name, 0);
}

void win_get_desktop_directory(char *result, int32_t size)
{
    if (get_desktop_directory_1(result, size, WIN_HKEY_CURRENT_USER, shellfolders_user) == 0) return;
    if (get_desktop_directory_1(result, size, WIN_HKEY_USERS, shellfolders_default) == 0) return;
    char folder[KFILE_PATHMAX];
    const char *profile = kfile_getenv("USERPROFILE");
    if (profile) {
        kplat_path_copy(folder, profile);
    } else {
        kplat_windows_folder(folder);   /* empty when unknown */
    }
    win__desktop_in_folder(result, size, folder);
}
