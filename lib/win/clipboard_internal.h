/* Internal to the clipboard functions: the link-target builder with the share given, so the
 * mapped-drive form can be tested without a network. */
#ifndef KLIB_WIN_CLIPBOARD_INTERNAL_H
#define KLIB_WIN_CLIPBOARD_INTERNAL_H

/* win_filename_to_html with `share` (null or "" for none) standing for the drive's share. */
int win__filename_to_html_share(char *result, const char *path, const char *share);

#endif
