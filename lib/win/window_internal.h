/* Internal to the window functions: test seam. */
#ifndef KLIB_WIN_WINDOW_INTERNAL_H
#define KLIB_WIN_WINDOW_INTERNAL_H

/* Non-zero: win_create behaves as if its thread could not be created; 0 ends that. */
void win__create_test_fail_thread(int on);

#endif
