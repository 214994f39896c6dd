/* The public headers compiled as C (C99, every header through the umbrella) and linked against the
 * library: a few calls from different modules, each checked. Exit status 0 when all hold. */
#include "klib/klib.h"

#include <stdio.h>
#include <string.h>

/* Counts failed checks; main turns any nonzero count into exit status 1. */
static int failures;

/* Prints the label of each failing check, so one run reports every failure rather than only the
   first. */
static void check(int ok, const char *what)
{
    if (!ok) {
        printf("failed: %s\n", what);
        failures++;
    }
}

int main(void)
{
    char path[KFILE_PATHMAX];
    wchar16 wide[8];
    char *block = NULL;
    KTM tm;
    KFILEREC rec;

    /* The joined name uses '\\' as separator. */
    check(strcmp(kfile_fullname(path, "dir", "name.txt"), "dir\\name.txt") == 0, "kfile_fullname");
    check(strcmp(kfile_ext("a.b.zip"), "zip") == 0, "kfile_ext");
    check(string_wild_match_ignore_case("*.TXT", "read.me.txt") == 1, "string_wild_match_ignore_case");
    check(utf8_to_utf16(wide, "\xc3\xa9", 8) == 2 && wide[0] == 0xE9 && wide[1] == 0, "utf8_to_utf16");
    check(kfile_status("") == 0, "kfile_status");
    /* The last byte of the 16-byte block is checked for zero after allocation. */
    klm_mem_alloc(&block, 16, "capi");
    check(block != NULL && block[15] == 0, "klm_mem_alloc");
    klm_mem_free(&block, "capi");
    /* klm_mem_free is expected to set the caller's pointer to NULL. */
    check(block == NULL, "klm_mem_free");
    /* A search in a missing folder returns 0 and leaves rec.levels NULL. */
    check(kfile_recfindfirst("no-such-folder\\*", &rec, 1) == 0 && rec.levels == NULL, "kfile_recfindfirst");
    check(kfile_smartfind(path, "x", "no-such-folder", 0) == -1, "kfile_smartfind");
    /* These two checks pin struct layouts as C sees them: SELLIST name slots are SELLIST_NAMELEN
       bytes, and KTM is 36 bytes. */
    check(sizeof(((SELLIST *)0)->names[0]) == SELLIST_NAMELEN, "SELLIST layout");
    memset(&tm, 0, sizeof tm);
    check(sizeof tm == 36, "KTM layout");
    check(kfile_is_gzfile("a.GZ") == 1 && kzopen("", "rb") == NULL, "kzfile");
    check(ktree_relative_name("a\\b") == 1 && ktree_relative_name("..") == 0, "ktree_relative_name");
    if (!failures) printf("ok\n");
    return failures ? 1 : 0;
}
