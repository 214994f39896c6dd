/* Helpers shared by the test programs: scratch folders, whole-file reads and writes, and running
 * a program (another test program, the command, or this program itself) to see its exit status
 * and output. Paths are UTF-8 with '/' separators on both platforms. */
#ifndef KTEST_H
#define KTEST_H

#include <string>
#include <vector>

namespace ktest {

/* A fresh, empty folder under the test's working folder, removed with everything in it when the
 * object goes out of scope (links inside are removed, never followed). While it lives, its root is
 * one of the folders the destructive programs may be started in (temp_root_of). */
class TempDir {
public:
    explicit TempDir(const std::string &tag = "t");
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::string &path() const { return path_; }
    std::string operator/(const std::string &rel) const { return path_ + "/" + rel; }
private:
    std::string path_;
    std::string key_;   /* path_ as folder_key gives it, while registered as a live root */
};

/* Restores the working folder when it goes out of scope. Declare it after the TempDir it enters,
 * so that it runs first (Windows cannot remove the working folder, and a process left in a removed
 * folder fails every later test that asks for its working folder). */
class KeepCwd {
public:
    KeepCwd();
    ~KeepCwd();
    KeepCwd(const KeepCwd &) = delete;
    KeepCwd &operator=(const KeepCwd &) = delete;
private:
    std::string saved_;
};

/* Creates the file (and its folders) with exactly these bytes. */
void write_file(const std::string &path, const std::string &bytes);
/* The whole file; sets *ok (when given) to false and returns "" when it cannot be read. */
std::string read_file(const std::string &path, bool *ok = nullptr);
bool exists(const std::string &path);            /* anything, links included (not followed) */
bool is_dir(const std::string &path);
void make_dirs(const std::string &path);
void remove_all(const std::string &path);        /* never follows links */
/* The platform's own removal when it is safer than the portable one (under Wine a Windows-side
 * removal follows Unix links and deletes their targets); false when the caller must do it. */
bool remove_all_native(const std::string &path);
/* A symbolic link made by the operating system (on Windows under Wine: by the Linux side). */
bool make_symlink(const std::string &target, const std::string &link);

struct RunResult {
    int status = -1;        /* exit status; -1 when the program could not be started */
    std::string out;        /* standard output, bytes as written (binary) */
    std::string err;        /* standard error */
};
/* Runs argv[0] (a path) with the arguments, in the folder cwd ("" = ours), with extra environment
 * entries "NAME=value" added, standard input empty, and waits for it. */
RunResult run(const std::vector<std::string> &argv, const std::string &cwd = "",
              const std::vector<std::string> &env = {});
/* The path of the running test program, to run it again as a child. */
std::string self_path();
/* The current working folder, '/' separators. */
std::string cwd();
/* The root of the live TempDir that holds the existing folder `path` ("" = the working folder);
 * "" when there is none, with *why saying so. Links are resolved first: a path through a link
 * counts where it leads. */
std::string temp_root_of(const std::string &path, std::string *why = nullptr);
/* The existing folder's path in the form the guard compares: absolute, '/' separators, links
 * resolved (POSIX), letters folded as the file system folds them (Windows); "" when unknown. */
std::string folder_key(const std::string &path);
/* Sets (value given) or removes (null) an environment variable of this process, UTF-8 both. */
void set_env(const std::string &name, const char *value);
/* The platform's separator of PATH elements: ';' on Windows, ':' on POSIX. */
char path_list_separator();

} // namespace ktest

#endif
