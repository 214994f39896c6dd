#ifndef KLIB_WIN_H
#define KLIB_WIN_H

#include "klib/ktypes.h"
/* The Windows-style handles, links and file times are the file module's (win_ names kept). */
#include "klib/kfile.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ==== Handles, links and file access ==== */

/* Replaces the access list of the object at `path` itself (a link is never followed) by one entry
 * granting the local Administrators group every right. 0, or -1 the group cannot be looked up,
 * -2 to -5 the list or descriptor cannot be built, -6 the object's security cannot be set. On
 * POSIX there are no access lists: it gives the owner read and write (0 or -6). */
int win_grant_full_file_access(const char *path);

/* ==== end: Handles, links and file access ==== */

/* ==== Registry, account, desktop and network shares ==== */

/* Registry hives, with the platform's own values (HKEY_CURRENT_USER and the rest may be passed
 * instead). Keys and value names are UTF-8 and found without regard to case; values come back as
 * UTF-8 text, ended at the length the registry reports or at their first zero, whatever their type.
 * The registry is Windows-only: on POSIX every registry operation returns its "key cannot be
 * opened" value (-1). */
#define WIN_HKEY_CURRENT_USER  ((void *)(intptr_t)-2147483647)   /* 0x80000001 */
#define WIN_HKEY_LOCAL_MACHINE ((void *)(intptr_t)-2147483646)   /* 0x80000002 */
#define WIN_HKEY_USERS         ((void *)(intptr_t)-2147483645)   /* 0x80000003 */

/* Searches `key` for the value `value_name`, in the current user's hive and then the machine's,
 * with `recursive` also in every subkey (depth first, the key's own value before its subkeys,
 * later subkeys before earlier ones). The text goes to `result` (at most size-1 bytes, cut on a
 * character boundary, always ended). 0 found, else the code of the last search: -1 the key cannot
 * be opened, -2 its information cannot be read, -3 not found. Windows-only. */
int win_registry_search(char *result, int32_t size, const char *value_name, const char *key,
                        int recursive);
/* The same within one hive. Windows-only. */
int win_registry_search1(char *result, int32_t size, void *hive, const char *key,
                         const char *value_name, int recursive);
/* The folder named by the value "desktop" of `key` under `hive` into `result` (size bytes; a name
 * that does not fit is not cut and counts as missing). 0 found, -1 the key cannot be opened, -2
 * its information cannot be read, -3 no such value. Windows-only. */
int get_desktop_directory_1(char *result, int32_t size, void *hive, const char *key);
/* The user's desktop folder into `result` (size bytes; empty when the name does not fit). Windows:
 * the shell's setting for the user, else for the default user, else Desktop (or a French Bureau)
 * in the user's profile (USERPROFILE, else the Windows folder). POSIX: XDG_DESKTOP_DIR from
 * user-dirs.dirs in XDG_CONFIG_HOME (else ~/.config), else $HOME/Desktop. */
void win_get_desktop_directory(char *result, int32_t size);
/* The PATH setting stored in the registry, the machine's (machine non-zero) or the user's, into
 * `result` (size bytes; a list that does not fit is not cut). 0 found, -1 the key cannot be opened,
 * -2 no such value or it does not fit. Windows-only. */
int win_get_path(char *result, int32_t size, int machine);
/* Stores `value` as the PATH setting, keeping the type already stored (an expandable PATH stays
 * expandable; a new one is expandable only when it holds a '%'), and tells running programs that
 * the environment changed. 0, -1 the key cannot be opened for writing, -2 the value cannot be
 * stored. Windows-only. */
int win_set_path(const char *value, int machine);
/* Stores, deletes (empty value) or reads a stored environment variable, as ksys_set_envvar and
 * ksys_get_envvar_ex (the system module's names for these). Windows-only: -1 and -10 on POSIX. */
int win_set_envvar(const char *name, const char *value, int machine);
int win_get_envvar(const char *name, char *dst, int32_t size);
/* The account name and domain of the user the calling thread (without an impersonation token: the
 * process) runs as, each copied whole into its buffer or not at all. 1 on success, 0 on failure
 * (also when a name does not fit). POSIX: the effective user's name and the host name. */
int win_get_user_and_domain(char *user, int32_t user_size, char *domain, int32_t domain_size);
/* Makes sure the folder share\subpath is reachable, connecting the share (temporarily, with the
 * user and password when not null) when it is not: at most retries+1 attempts, one second apart.
 * 0 reachable; with negative retries no connection is tried: -1 nothing is there, -2 something
 * that is not a folder; else the platform's error of the last attempt, or 999 when the share was
 * connected but the folder is still not there. The password is handed to the platform only and
 * never printed or kept. POSIX has no share connections: 0, -1 or -2 as with negative retries. */
int win_share_test_and_connect(const char *share, const char *subpath, const char *user,
                               const char *password, int32_t retries);
/* For a path that starts with a drive letter and ':', the remote name (\\server\share) of the
 * network connection mapped to that drive into `result` (size bytes, whole or not at all). 0
 * found, -1 no drive letter, -2 the connections cannot be enumerated, -3 the enumeration fails,
 * -4 not a mapped network drive (or its name does not fit). Windows-only: POSIX paths have no
 * drive letters (-1). */
int win_getsharename(const char *path, char *result, int32_t size);
/* Writes the bytes of the file `source` to `destination` (a file, a device or a port; opened,
 * created when missing). A destination file ends where the copied bytes end. 0, -1 the
 * destination cannot be opened (also when it is the source), -2 the source cannot be opened
 * (the destination is then left alone), -3 a read came short, -4 a write came short. */
int win_copy_file(const char *destination, const char *source);

/* ==== end: Registry, account, desktop and network shares ==== */

/* ==== Last system error ==== */

/* The system's message for the calling thread's last error (the Windows error code; errno on
 * POSIX), at most 254 characters, in a buffer that the next call overwrites. */
char *win_lasterror(void);

/* ==== end: Last system error ==== */

/* ==== Processes and threads ==== */

/* Programs are started as processes of their own, never through a command interpreter. A text of
 * arguments is one Windows command line: on POSIX it is split into separate arguments by the same
 * rules the Windows C run-time uses (blanks separate, double quotes group, backslashes escape a
 * quote), so a line behaves alike on both builds. Command lines built here are limited to 511
 * bytes; one that does not fit fails the launch, never a cut line, and so does a program name
 * holding a double quote (it would end the quoted name early; no Windows name holds one). Show modes and priorities
 * have no POSIX meaning and are ignored there; "detached" (no console) starts the child in a
 * session of its own on POSIX. */

/* The platform's process creation with UTF-8 texts: program (a path, or null to take the first
 * token of the line), command_line, inherit_handles flag, creation_flags, working_folder (null or
 * empty: ours), startup (a STARTUPINFOA record: window fields, start-up flags, show mode and the
 * three standard handles are used) and process (a PROCESS_INFORMATION that receives the result).
 * Non-zero when the process was created. No POSIX meaning: returns 0. */
int win_createprocess_utf8(const char *program, const char *command_line, int inherit_handles,
                           uint32_t creation_flags, const char *working_folder, void *startup,
                           void *process);
/* Runs the program (a path) and waits for it to end: our handles inherited, standard output and
 * errors sent to the files output_file and error_file (created anew; null: the null device). On
 * Windows the process gets the whole command_line, program name first; on POSIX args (a list
 * ended by a null pointer, the program name not included), or the command_line split after the
 * program when args is null. Nothing is kept in the launch ring. The exit code, or -1 when the
 * program could not be started. */
int win_run_wait(const char *program, const char *command_line, const char *const *args,
                 const char *output_file, const char *error_file);
/* Starts the program (a path) with the arguments, detached from the console, show mode
 * SW_SHOWDEFAULT; non-zero on success. Nothing is kept about the process. */
int win_launch(const char *program, const char *arguments);
/* As win_launch with the show mode and the priority level (0 idle, 2 high, 3 real-time, any other
 * normal). */
int win_launch_detail(const char *program, const char *arguments, int show_mode, int priority);

/* The launch ring: the last 32 ring launches are remembered by slot (0-31); a slot is reused
 * after 32 further launches, and what it held (process, thread and stream handles) is released
 * then. A negative slot argument means the most recent ring launch. */

/* Finds name with win_which and starts it ('"<found>" <arguments>'), detached from the console
 * when asked, in working_folder (null or empty: ours), handles inherited when asked; records it
 * in the ring. The new process id, or 0 when the program was not found (no slot is taken) or
 * could not be started. */
uint32_t process_launch(const char *name, const char *arguments, int inherit_handles, int detached,
                        const char *working_folder, int show_mode);
/* As process_launch; *slot receives the ring slot used, or -1 on failure. */
uint32_t process_launch_ex(const char *name, const char *arguments, int inherit_handles,
                           int detached, const char *working_folder, int show_mode,
                           int32_t *slot);
/* As process_launch_ex ('"<found>"', then a space and the arguments when there are any) with the
 * standard streams sent to files: input_file read (it must exist), output_file and error_file
 * created anew (emptied when they exist) and written at their end, shared with other writers
 * (an earlier launch may still hold one); each null or empty leaves that stream as ours. One file
 * for output and errors (by identity, however spelled) is one handle written by both. The child inherits these handles and
 * no others. A redirection file that cannot be opened fails the launch. The files stay open in
 * this process until process_close_handles for the slot (or the slot's reuse). `reserved` is not
 * used. */
uint32_t process_launch_ex_ii(const char *name, const char *arguments, int reserved, int detached,
                              const char *working_folder, int show_mode, int32_t *slot,
                              const char *input_file, const char *output_file,
                              const char *error_file);
/* As process_launch_ex_ii, the arguments given one by one (a list ended by a null pointer): each
 * reaches the program as exactly one argument, whatever it holds. On Windows they are quoted into
 * a command line of at most 32767 characters; a longer one fails the launch. */
uint32_t process_launch_argv(const char *name, const char *const *args, int detached,
                             const char *working_folder, int32_t *slot, const char *input_file,
                             const char *output_file, const char *error_file);
/* Whether the most recent ring launch has ended: 1 ended (also when nothing was launched yet or
 * the query failed), 0 still running. *exit_code receives its exit code (259 while running;
 * untouched when nothing was launched). POSIX: a process ended by a signal reports 128 + the
 * signal number. */
int process_done(uint32_t *exit_code);
/* The same for a slot (taken modulo 32; negative: the most recent ring launch). */
int process_done_ex(int32_t slot, uint32_t *exit_code);
/* Waits at most `milliseconds` (negative: without limit) for the process of a slot to end: 1 it
 * has ended (*exit_code, when given, receives its code), 0 it still runs, -1 nothing was launched
 * in that slot or the wait failed. */
int process_wait(int32_t slot, int32_t milliseconds, uint32_t *exit_code);
/* Ends the process of a slot with exit code 10 (POSIX: SIGKILL). 0 on success, -1 nothing was
 * launched, the query failed or the process no longer runs, -2 the termination failed. */
int win_terminate_process(int32_t slot);
/* The process handle of the most recent ring launch; null before the first. POSIX has no process
 * handles: always null. */
void *win_process_handle(void);
/* Closes the standard-stream files recorded in the slot (0-31; others do nothing); the process
 * itself stays recorded. */
void process_close_handles(int32_t slot);

/* Ends, with exit code 99, the process owning the first top-level window whose title contains
 * the fragment (case ignored), passing over titles that contain "killproc" and this process's own
 * windows; the process is opened with the right to terminate only. POSIX has no window titles:
 * the first process of ours whose name (/proc/<pid>/comm, or the file name of its program)
 * contains the fragment, with the same exclusions, gets SIGKILL. 0 on success, -1 none found, -2
 * the termination failed, -3 the process could not be opened. The fragment is cut at 255 bytes. */
int win_kill_by_name(const char *title_fragment);

/* Restarts the running program from a private copy: a folder created exclusively in the temporary
 * folder receives '<program name>_<USERNAME>.exe', which is started detached with the show mode
 * and '"<copy>" "<this program>" <arguments>'. 1 when the copy was started (the caller should then
 * end), 0 when it runs from such a copy already or the restart is impossible. POSIX can replace a
 * running program's file, so there is nothing to do: always 0. */
int win_relaunch(const char *arguments, int show_mode);

/* Starts a thread running start(parameter) at once; its handle, or null on failure. Every handle
 * is released by exactly one of win_thread_join or win_thread_close. */
void *win_thread_create(uint32_t (*start)(void *), void *parameter);
/* Waits for the thread to end and releases its handle; 1 with its result in *exit_code (when
 * given), 0 when the wait failed (the handle is released all the same). */
int win_thread_join(void *thread, uint32_t *exit_code);
/* Releases the handle without waiting (the thread runs on); 1 on success. */
int win_thread_close(void *thread);

/* -- Full control of one launch, ending a process by id, ending threads, the process's own
 * settings. */

/* Starts the program (a path) with '"<program>" <arguments>' (511 bytes at most, else it fails) and
 * records it in the launch ring, everything as the caller says: handles inherited or not, the
 * start-up record's flags (STARTF_*) and show mode (its other fields stay zero: with
 * STARTF_USESTDHANDLES the child gets no standard streams), the creation flags and the working
 * folder (null or empty: ours). The slot is taken once the line is built, also when the start
 * then fails. Non-zero on success. POSIX: DETACHED_PROCESS (8) starts the child in a session of
 * its own; start-up flags, show mode and the other creation flags mean nothing there. */
int detail_process(const char *program, const char *arguments, int inherit_handles, int show_mode,
                   uint32_t startup_flags, uint32_t creation_flags, const char *working_folder);
/* Ends process pid with exit code 99 (POSIX: SIGKILL). 0; -2 the termination failed, also when
 * the process has already ended (and nobody has collected it yet); -3 no such process can be
 * opened for ending (none has the id, or it is another user's). 0 and ids above 2^31-1 name no
 * process here (POSIX would take them for groups or for every process): -3. */
int win_kill_pid(uint32_t pid);
/* Ends a thread of win_thread_create from outside with exit_code and releases its handle: 1; or
 * 0, the handle then still the caller's (join or close it). What the thread held (locks, memory)
 * stays held: only for a thread known to wait outside the library. Windows: TerminateThread.
 * POSIX cannot end one thread of a process from outside without that damage: always 0. */
int win_thread_terminate(void *thread, uint32_t exit_code);
/* Ends the calling thread; a thread of win_thread_create then gives exit_code to
 * win_thread_join. Does not return. Windows: ExitThread (destructors of the thread's objects do
 * not run); POSIX: pthread_exit (the thread's frames are unwound, destructors run). In the
 * program's first thread the process goes on until its last thread ends. */
void win_thread_exit(uint32_t exit_code);
/* The process's priority class as a level: 0 idle, 1 normal, 2 high, 3 real-time; any other class
 * as the platform's value (16384 below normal, 32768 above normal); 0 when it cannot be read.
 * POSIX: from the nice value of the calling thread: 19 idle, 0 normal, -10 to -19 high, -20
 * real-time, 1 to 18 below normal, -1 to -9 above normal. */
int win_get_priority(void);
/* Sets the process's priority class from a level 0 to 3 (idle, normal, high, real-time): 1, or 0
 * when refused; any other level (negative ones too) changes nothing and gives 0. POSIX: the nice
 * value 19, 0, -10 or -20 (raising the priority needs the privilege), of the calling thread on
 * Linux, where each thread has its own; threads started later inherit it. */
int win_set_priority(int level);
/* Makes `folder` the working folder: 1, or 0 (also for a null or too long name). */
int win_setdir(const char *folder);
/* The module handle of the running program. POSIX has no module handles: null. */
void *win_hinstance(void);

/* ==== end: Processes and threads ==== */

/* ==== System information ==== */

/* Sleeps the given milliseconds. */
void win_sleep(uint32_t milliseconds);
/* 1 when this process owns a top-level window other than the platform's auxiliary ones ("GDI+
 * Window", "Default IME"), else 0. POSIX has no such windows: 0. */
int win_has_own_window(void);
/* The full name of the running program's file, in a buffer that the next call overwrites; also
 * copied to dst (KFILE_PATHMAX bytes) when given, which is then returned. "" when it cannot be
 * read or does not fit 511 bytes. */
char *win_full_exe_name(char *dst);
/* Finds a program as the command interpreter would and puts the name found into fullname
 * (KFILE_PATHMAX bytes; a candidate that does not fit is passed over). 0 not found, else where:
 * in the working folder 2 name.com, 3 name.exe, 4 name.bat, 1 the name itself; in a folder of
 * PATH (';'-separated) 5, 6, 7 and 8 likewise. The extensions are tried only when the name does
 * not already end in ".com", ".exe" or ".bat"; surrounding quotes are removed. POSIX: a name with
 * a separator is taken as it is (1), else the folders of PATH (':'-separated) are searched (8);
 * only executable regular files count, and the working folder is never searched implicitly. */
int win_which(char *fullname, const char *name);
/* Finds a program to start by full path, looking only in the absolute folders of PATH (never in
 * the working folder, whatever PATH says): POSIX an executable regular file `name`; Windows
 * name.com or name.exe, never a .bat or .cmd. The name must be bare (no separator or drive).
 * 1 with the full name in fullname (KFILE_PATHMAX bytes), else 0 with fullname empty. */
int win_which_program(char *fullname, const char *name);
/* The newest file matching the pattern ('*' and '?') in the folders of PATH: 1 with its full name
 * in fullname (KFILE_PATHMAX bytes), else 0 with fullname empty. */
int win_most_recent_in_path(char *fullname, const char *pattern);

/* ==== end: System information ==== */

/* ==== Clipboard, metafiles, windows and keystrokes ==== */

#include <stdio.h>

/* A window procedure: (window, message, wparam, lparam) -> result, the platform's WNDPROC with
 * C types (window handles, drawing contexts, metafiles and clipboard blocks are void *). */
typedef intptr_t (*WIN_WINPROC)(void *window, uint32_t message, uintptr_t wparam, intptr_t lparam);

/* Reads a password from the terminal (the console on Windows, the controlling terminal on POSIX)
 * without echoing it: each typed character shows as a few stars. A null prompt prints
 * "Enter password:  ", an empty one nothing. buffer must hold 62 bytes (61 characters are kept).
 * Returns the length, or 0 when cancelled (Esc, Ctrl-C, end of input, no terminal); on cancel
 * the typed characters are wiped from buffer. Nothing typed is echoed or logged. */
int win_get_password(char *buffer, const char *prompt);

#if defined(_WIN32)
/* Everything below exists in the Windows build only: the POSIX build has no clipboard, metafiles
 * or windows, and does not declare or build these. */

/* -- Clipboard. Messages go to `messages` (null: none). Text is UTF-8. */

/* Puts a copy of text on the clipboard (as text and as Unicode text). 0, or -1 no memory, -2 the
 * clipboard cannot be opened, -3 the data was not accepted. */
int win_buf_to_clipboard(const char *text, FILE *messages);
/* Puts the file's content on the clipboard as win_buf_to_clipboard does; with plain set, carriage
 * returns are dropped and tabs become spaces. 0, or -1 cannot open, -2 no memory or the file is
 * 2 GiB or larger, -3 a short read, -4 the clipboard cannot be opened, -5 not accepted. */
int win_text_file_to_clipboard_ex(const char *path, FILE *messages, int plain);
/* win_text_file_to_clipboard_ex with plain 0. */
int win_text_file_to_clipboard(const char *path, FILE *messages);
/* Puts one link (target url, shown text; both escaped for HTML) on the clipboard in
 * "HTML Format". 0, or -1 the clipboard cannot be opened (or a text is over 500 MB), -2 the
 * block was not accepted. Out of memory ends the program (10). */
int win_html_link_to_clipboard(const char *url, const char *text);
/* Bytes of a link target from win_filename_to_html: room for a 511-byte share and 511 bytes of
 * path, every byte of it escaped. */
#define WIN_HTMLNAME_MAX 2048
/* A link target for the file into result (WIN_HTMLNAME_MAX bytes): the absolute path with every
 * byte outside ASCII letters, digits and ",-./=\_" as %XX, behind "file:///\\server\share" when
 * its drive is a mapped share. Returns the length; a path of 512 bytes or more gives "" and 0. */
int win_filename_to_html(char *result, const char *path);
/* Opens the clipboard and returns a handle to its text (UTF-8; the Unicode form is preferred), or
 * null when it holds none. The clipboard stays open: lock the handle to read, never free it, then
 * call win_clipboard_close. When it cannot be opened: "Error opening clipboard.\n" and null. */
void *win_clipboard_to_buf(FILE *messages);
/* Closes the clipboard (and releases what win_clipboard_to_buf made); non-zero on success. */
int win_clipboard_close(void);
/* Whether the clipboard holds text, or a bitmap: 1 or 0. */
int win_clipboard_has_text(void);
int win_clipboard_has_bitmap(void);

/* -- Enhanced metafiles. Frames are in hundredths of a millimetre; sizes and positions here in
 * inches. */

/* Opens the clipboard (the desktop as owner, or none with owner_desktop 0) and returns its
 * metafile or null; the clipboard stays open (win_emf_clipboard_close or win_emf_close). */
void *win_emf_clipboard(void);
void *win_emf_clipboard_ex(int owner_desktop);
/* Closes the clipboard; non-zero on success. */
int win_emf_clipboard_close(void);
/* Starts recording a metafile in memory with frame 0,0,width,height inches (a negative width:
 * no frame); returns the recording drawing context or null. */
void *win_emf_create(double width, double height);
/* Ends the recording; returns the metafile or null. */
void *win_emf_close_created_metafile(void *context);
/* Loads a metafile file; null on failure. */
void *win_emf_from_file(const char *path);
/* Converts a file of the older metafile format into an enhanced metafile; null on failure.
 * Out of memory ends the program (10). */
void *win_emf_from_metafile(const char *path);
/* Writes the metafile's bytes to a new file: 0, or -1 cannot create, -2 no memory, -3 a short
 * write (the file is closed on every path). */
int win_emf_write_to_file(void *metafile, const char *path);
/* Writes the metafile's bytes to the stream: 0, or -1 no memory, -2 a short write. */
int win_emf_write(void *metafile, FILE *stream);
/* from_clipboard 0: deletes the metafile; otherwise only closes the clipboard that owns it.
 * Returns the platform's success flag. */
int win_emf_close(void *metafile, int from_clipboard);
/* The printer that win_emf_from_metafile takes as reference device ("VistrelNT" at start; null or
 * "" for none; a missing printer counts as none). The name is copied (at most 255 characters). */
void win_emf_set_reference_printer(const char *printer);
/* Prints the metafile centred on one page of `printer` (into output_file when not null) and
 * gives its bounding box in points; prints the page and picture sizes on standard output.
 * 0, or -1 no drawing context for the printer, -2 the metafile cannot be read or printed. */
int win_emf_write_prn(void *metafile, const char *printer, const char *output_file,
                      int32_t *left, int32_t *top, int32_t *right, int32_t *bottom);
/* Plays the metafile into the context with its top-left x, y inches from the origin (below -900:
 * centred on that axis), scaled by scale. 0, or -1 null context or unreadable metafile. */
int win_emf_into_emf(void *context, void *metafile, double x, double y, double scale);

/* -- Finding windows and posting input. */

/* The first top-level window whose title matches the pattern (*, ?, case ignored); null if none. */
void *win_find_window(const char *pattern);
/* Runs the command through the command interpreter, then looks for a window matching the
 * pattern up to `tries` times, sleeping `wait` seconds after each miss and once after the find;
 * from the third miss on writes "Could not find window '%s'.\n" to messages. The window or null. */
void *win_start_app_get_win(const char *command, const char *pattern, double wait, int tries,
                            FILE *messages);
/* The calling thread's active window. */
void *win_activewin(void);
/* Posts a left click at (1, 1) to the first child, whose text begins with button_prefix, of the
 * first top-level window whose title begins with window_prefix: 0, -1 no window, -2 no child. */
int win_click_button(const char *window_prefix, const char *button_prefix);
/* Posts the text as characters; bytes 1,x,y post a click at (x,y), bytes 2,id a command id. */
void win_send_string(void *window, const char *text);
/* Posts each character as key down, character, key up; a character without a key ends the
 * program (10). */
void win_send_keystrokes(void *window, const char *text);
/* Posts key down, the character (when >= 0) and key up; the last post's success flag. */
int win_send_key(void *window, int key_code, int character, intptr_t key_data);
/* Post the close message, or any message; the post's success flag. */
int win_send_close(void *window);
int win_send_message(void *window, uint32_t message, uintptr_t wparam, intptr_t lparam);

/* -- Own windows: up to 4 at a time, each served by its own thread. */

/* Creates a window (title at most 511 characters; negative sizes become 640 by 480) whose thread
 * runs procedure (null: win_defcallback) and returns it, or null when it could not be made in
 * 10 s. A fifth window ends the program (10), a thread that cannot start (11). */
void *win_create(const char *title, int32_t x, int32_t y, int32_t width, int32_t height,
                 int scroll_bars, WIN_WINPROC procedure);
/* Ends the window's thread on destroy or Esc; otherwise the default handling. */
intptr_t win_defcallback(void *window, uint32_t message, uintptr_t wparam, intptr_t lparam);
/* 1 while the window's thread runs, else 0. */
int win_still_open(void *window);
/* The platform's update and bring-to-foreground; their success flags. */
int win_update(void *window);
int win_set_foreground(void *window);
/* Destroys the window and ends its thread; waits at most 5 s for the thread. Non-zero when the
 * window was destroyed. */
int win_destroy(void *window);

/* -- Text in a drawing context (UTF-8). */

/* Draws the text at (x, y); the platform's success flag. */
int win_textout_utf8(void *context, int32_t x, int32_t y, const char *text);
/* The text's size in logical units; the platform's success flag. */
int win_gettextextentpoint_utf8(void *context, const char *text, int32_t *width, int32_t *height);

#endif /* _WIN32 */

/* ==== end: Clipboard, metafiles, windows and keystrokes ==== */

#ifdef __cplusplus
}
#endif

#endif
