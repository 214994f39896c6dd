/* Internal to the password reader: the terminal it reads keys from, per platform. */
#ifndef KLIB_WIN_PASSWORD_INTERNAL_H
#define KLIB_WIN_PASSWORD_INTERNAL_H

/* Prepares the terminal to deliver single keys without echo: 1, or 0 when there is none. */
int password_term_open(void);
/* The next key: Enter as 13, Backspace as 8, other codes as they come; -1 at the end of input. */
int password_term_key(void);
/* Gives the terminal its previous settings back. */
void password_term_close(void);

#endif
