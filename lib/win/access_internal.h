/* Windows: the reversible form of the access grant, for the removal retry. Not a public header. */
#ifndef WIN_ACCESS_INTERNAL_H
#define WIN_ACCESS_INTERNAL_H

/* Saves the access list of the object at `path` itself (never a link's target) and then grants
 * access as win_grant_full_file_access does. Returns the saved descriptor (a block from the
 * memory functions) or null when the list could not be read; in that case nothing was changed. */
void *win_grant_full_file_access_saving(const char *path);
/* Puts the saved access list back on the object and releases the block (null does nothing). */
void win_restore_file_access(const char *path, void *saved);
/* Releases a saved descriptor without using it. */
void win_forget_file_access(void *saved);

#endif
