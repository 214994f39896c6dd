/* Internal to the window functions: test seam. */
#ifndef KLIB_WIN_WINDOW_INTERNAL_H
#define KLIB_WIN_WINDOW_INTERNAL_H

/* Non-zero: win_create behaves as if its thread could not be created. */
extern int win_create_fail_thread;

#endif
