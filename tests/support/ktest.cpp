#include "ktest.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace fs = std::filesystem;

namespace ktest {

static fs::path u8path(const std::string &s)
{
    return fs::u8path(s);
}

static std::string generic(const fs::path &p)
{
    auto s = p.generic_u8string();
    return std::string(s.begin(), s.end());
}

TempDir::TempDir(const std::string &tag)
{
    static std::atomic<unsigned> serial{0};
    auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    fs::path base = fs::current_path() / "scratch";
    for (;;) {
        fs::path p = base / (tag + "_" + std::to_string(stamp % 1000000007) + "_" + std::to_string(serial++));
        std::error_code ec;
        fs::create_directories(base, ec);
        if (fs::create_directory(p, ec)) {
            path_ = generic(p);
            return;
        }
    }
}

TempDir::~TempDir()
{
    remove_all(path_);
}

KeepCwd::KeepCwd() : saved_(cwd()) {}

KeepCwd::~KeepCwd()
{
    std::error_code ec;
    fs::current_path(u8path(saved_), ec);
}

void write_file(const std::string &path, const std::string &bytes)
{
    fs::path p = u8path(path);
    if (p.has_parent_path()) {
        std::error_code ec;
        fs::create_directories(p.parent_path(), ec);
    }
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), (std::streamsize)bytes.size());
}

std::string read_file(const std::string &path, bool *ok)
{
    std::ifstream f(u8path(path), std::ios::binary);
    if (ok) *ok = (bool)f;
    if (!f) return "";
    std::ostringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

bool exists(const std::string &path)
{
    std::error_code ec;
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
    if (remove_all_native(path)) return;
    std::error_code ec;
    fs::path p = u8path(path);
    auto st = fs::symlink_status(p, ec);
    if (ec || !fs::exists(st)) return;
    if (fs::is_directory(st) && !fs::is_symlink(st)) {
        // Make read-only entries removable first; fs::remove_all gives up on them on Windows.
        for (auto it = fs::recursive_directory_iterator(p, fs::directory_options::skip_permission_denied, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            std::error_code e2;
            if (!it->is_symlink(e2))
                fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, e2);
        }
    }
    fs::remove_all(p, ec);
}

std::string cwd()
{
    return generic(fs::current_path());
}

} // namespace ktest
