/*
 * Implements the portable helpers: scratch folders that record their resolved roots in one
 * process-wide list, the lookup that says which live root holds a folder, the working-folder
 * restorer, and file and tree operations through std::filesystem with UTF-8 paths. A TempDir adds
 * its key when made and takes it out before its tree is deleted. Every read or change of the list
 * holds its mutex.
 */
#include "ktest.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace ktest {

static fs::path u8path(const std::string &s)
{
    return fs::u8path(s);
}

static std::string generic(const fs::path &p)
{
    // generic_u8string gives '/' separators, but its character type differs between standards
    // (char8_t since C++20), hence the copy into a plain std::string.
    auto s = p.generic_u8string();
    return std::string(s.begin(), s.end());
}

/* The roots of the live TempDirs (as folder_key gives them): the only folders a destructive
 * program may be started in. Shared by every test of the process, hence the lock. */
struct LiveRoots {
    std::mutex lock;
    std::vector<std::string> keys;
};

static LiveRoots &live_roots()
{
    // A function-local static is built on first use, thread-safely, so a TempDir made during
    // static initialization still finds it.
    static LiveRoots roots;
    return roots;
}

TempDir::TempDir(const std::string &tag)
{
    // The serial keeps names apart within the process when two TempDirs read the same clock tick,
    // and the stamp keeps them apart from earlier runs' leftovers.
    static std::atomic<unsigned> serial{0};
    auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    fs::path base = fs::current_path() / "scratch";
    for (;;) {
        // With tag "t", a stamp of 5000000012 and serial 3 the name is "t_999999984_3".
        fs::path p = base / (tag + "_" + std::to_string(stamp % 1000000007) + "_" + std::to_string(serial++));
        std::error_code ec;
        fs::create_directories(base, ec);
        // create_directory returns false for a folder that already exists, so a leftover is never
        // reused; the loop tries the next serial instead.
        if (fs::create_directory(p, ec)) {
            path_ = generic(p);
            key_ = folder_key(path_);
            // An empty key (the folder could not be resolved) is not registered, so the guard
            // refuses every path inside this folder.
            if (!key_.empty()) {
                std::lock_guard<std::mutex> hold(live_roots().lock);
                live_roots().keys.push_back(key_);
            }
            return;
        }
    }
}

TempDir::~TempDir()
{
    {
        std::lock_guard<std::mutex> hold(live_roots().lock);
        auto &keys = live_roots().keys;
        // Only the first equal entry is erased, so two TempDirs with the same key each take out
        // one entry.
        for (auto it = keys.begin(); it != keys.end(); ++it)
            if (*it == key_) {
                keys.erase(it);
                break;
            }
    }
    // The key is gone before the tree is removed, so the guard no longer accepts this folder
    // through this TempDir while it is being deleted.
    remove_all(path_);
}

std::string temp_root_of(const std::string &path, std::string *why)
{
    std::string where = path.empty() ? cwd() : path;
    // The key resolves links, so a path through a link is judged where it leads.
    std::string key = folder_key(where);
    if (key.empty()) {
        if (why) *why = "the folder " + where + " cannot be resolved";
        return "";
    }
    std::lock_guard<std::mutex> hold(live_roots().lock);
    // Roots are tried in the order they were made; the first one that holds the key is returned.
    for (const auto &root : live_roots().keys) {
        // The root itself or a folder below it; "/a/bc" is not below "/a/b".
        bool below = key.size() > root.size() && key.compare(0, root.size(), root) == 0 &&
                     (key[root.size()] == '/' || root.back() == '/');
        // With root "/s/t_1_0", "/s/t_1_0/x" is below it and "/s/t_1_00" is not; a root ending in
        // '/', such as "/", holds every key that starts with it.
        if (key == root || below) return root;
    }
    if (why) *why = "the folder " + where + " (" + key + ") lies inside no test's temporary folder";
    return "";
}

KeepCwd::KeepCwd() : saved_(cwd()) {}

KeepCwd::~KeepCwd()
{
    std::error_code ec;
    // Errors are dropped: a destructor cannot report them, and if the saved folder is gone the
    // working folder stays where it is.
    fs::current_path(u8path(saved_), ec);
}

void write_file(const std::string &path, const std::string &bytes)
{
    fs::path p = u8path(path);
    if (p.has_parent_path()) {
        std::error_code ec;
        // A parent that cannot be made shows up as the stream failing to open, and then nothing is
        // written.
        fs::create_directories(p.parent_path(), ec);
    }
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), (std::streamsize)bytes.size());
}

std::string read_file(const std::string &path, bool *ok)
{
    std::ifstream f(u8path(path), std::ios::binary);
    // ok tells only whether the file opened; a read error after that is not reported.
    if (ok) *ok = (bool)f;
    if (!f) return "";
    std::ostringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

bool exists(const std::string &path)
{
    std::error_code ec;
    // symlink_status describes the link itself, so a dangling link counts as existing; on error
    // the status it gives makes exists false.
    return fs::exists(fs::symlink_status(u8path(path), ec));
}

bool is_dir(const std::string &path)
{
    std::error_code ec;
    return fs::is_directory(fs::symlink_status(u8path(path), ec));
}

void make_dirs(const std::string &path)
{
    std::error_code ec;
    fs::create_directories(u8path(path), ec);
}

void remove_all(const std::string &path)
{
    if (path.empty()) return;
    // The native removal runs first; the portable one below runs only when it declines.
    if (remove_all_native(path)) return;
    std::error_code ec;
    fs::path p = u8path(path);
    auto st = fs::symlink_status(p, ec);
    if (ec || !fs::exists(st)) return;
    // A link to a folder is not walked; fs::remove_all then removes only the link.
    if (fs::is_directory(st) && !fs::is_symlink(st)) {
        // Make read-only entries removable first; fs::remove_all gives up on them on Windows.
        for (auto it = fs::recursive_directory_iterator(p, fs::directory_options::skip_permission_denied, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            std::error_code e2;
            // Links are skipped so their targets' permissions are never changed; errors on single
            // entries are ignored, and the walk stops at the first iteration error.
            if (!it->is_symlink(e2))
                fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, e2);
        }
    }
    // Whatever could not be removed stays, with no error reported.
    fs::remove_all(p, ec);
}

std::string cwd()
{
    return generic(fs::current_path());
}

} // namespace ktest
