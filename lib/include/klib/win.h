#ifndef KLIB_WIN_H
#define KLIB_WIN_H

#include "klib/ktypes.h"

/* ==== Handles, links and file access ==== */

/* Opens an existing file for reading, shared for reading, writing and deleting; null when it
 * cannot be opened (a folder cannot). Close with win_close_handle. */
void *win_shared_handle_utf8(const char *path);
/* 0 on success, 1 on failure. */
int win_close_handle(void *handle);
/* Whether `path` itself is a symbolic link or junction: -1 it cannot be opened, 0 neither, 1 a
 * link. With a target buffer of `size` bytes, the target (at most size-1 bytes; a relative one
 * joined to the link's folder). *data_size, when given, receives the byte count of the link data
 * the platform reported (the reparse data; on POSIX the length of the link text). */
int win_symlink(const char *path, char *target, int32_t size, int32_t *data_size);
/* Replaces the access list of the object at `path` itself (a link is never followed) by one entry
 * granting the local Administrators group every right. 0, or -1 the group cannot be looked up,
 * -2 to -5 the list or descriptor cannot be built, -6 the object's security cannot be set. On
 * POSIX there are no access lists: it gives the owner read and write (0 or -6). */
int win_grant_full_file_access(const char *path);

/* ==== end: Handles, links and file access ==== */

/* ==== File times ==== */

/* File times are UTC unless a name says local. A date read from disk is shown as the wall-clock
 * time in force when the file was written, whichever half of the year it is now: on an NTFS volume
 * the conversion (which applies the bias in force now) is corrected by one hour when the date's
 * daylight-saving state differs from now's, and the correction is undone before a date is written.
 * Years before 1975 become 1975; years after 2036 become 2036 (with a warning while switched on). */

/* UTC file time to local calendar time, with the daylight-saving correction for the volume of
 * `path`; every date the library reads from disk goes through here. On POSIX the result is the
 * local time of the file's own moment, which is what the correction achieves on Windows. */
void win_file_windate_to_tm(KTM *tm, const KFILETIME *ft, const char *path);
/* The same for a file time that is already local (no bias conversion, the correction applied). */
void win_file_windate_to_tm_direct(KTM *tm, const KFILETIME *ft, const char *path);
/* A local file time broken down, repaired and normalised; no correction. */
void win_windate_to_tm_direct(KTM *tm, const KFILETIME *ft);
/* UTC to local with the bias in force now, then as win_windate_to_tm_direct; no correction. */
void win_windate_to_tm(KTM *tm, const KFILETIME *ft);
/* 1 when the path's volume holds NTFS, 0 another file system, -1 it cannot be asked. Windows asks
 * the path's drive (the working folder's for a path without one); POSIX asks the path or the
 * nearest existing folder above it. */
int win_file_is_ntfs(const char *path);
/* The forward correction alone (regardless of volume), and its reverse. */
void win_ntfs_date_to_proper_date(KTM *tm);
void win_proper_date_to_ntfs_date(KTM *tm);
/* Local calendar time to UTC file time with the bias in force now; non-zero on success. */
int win_tm_to_windate(KFILETIME *ft, const KTM *tm);
/* The same with the reverse correction for the path's volume (the inverse of
 * win_file_windate_to_tm); non-zero on success. */
int win_tm_to_file_windate(KFILETIME *ft, const KTM *tm, const char *path);
/* Opens the file (creating it, empty, when missing) and sets creation, access and write time:
 * -1 it cannot be opened, 0 the times could not be set, 1 success. */
int win_set_filetime(const char *path, const KTM *tm);
/* Sets the write time only (a missing file is created; a folder works too); failures are
 * reported on standard output. */
void win_set_mod_filetime(const char *path, const KTM *tm);
/* Switches the warning for dates beyond 2036 (initially on). */
void win_set_windate_warn(int on);
/* Plain UTC-to-local breakdown: no repair, no normalisation, no correction. */
void win_filetime2tm(KTM *tm, const KFILETIME *ft);
/* Plain local-to-UTC conversion (the weekday is passed on); non-zero on success. */
int win_tm2filetime(KFILETIME *ft, const KTM *tm);
/* Reads or writes the three times of an existing file (note the order: access, creation, write);
 * -1 on success, 0 on failure. POSIX cannot set a creation time and ignores it. */
int win_getfiletimes(KFILETIME *access, KFILETIME *creation, KFILETIME *write, const char *path);
int win_setfiletimes(const KFILETIME *access, const KFILETIME *creation, const KFILETIME *write,
                     const char *path);
/* A file time from seconds and nanoseconds since 1970 (UTC), such as a POSIX st_mtim. */
void win_filetime_from_unix(KFILETIME *ft, int64_t secs, int32_t nsec);

/* ==== end: File times ==== */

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
 * bytes; one that does not fit fails the launch, never a cut line. Show modes and priorities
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
 * created anew (emptied when they exist); each null or empty leaves that stream as ours. The same
 * name for output and errors gives one file written by both. The child inherits these handles and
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
/* The newest file matching the pattern ('*' and '?') in the folders of PATH: 1 with its full name
 * in fullname (KFILE_PATHMAX bytes), else 0 with fullname empty. */
int win_most_recent_in_path(char *fullname, const char *pattern);

/* ==== end: System information ==== */

#endif
