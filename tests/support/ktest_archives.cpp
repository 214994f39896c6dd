/*
 * Finds archivers through the library's PATH search and runs them as child processes; make_zip
 * writes the files first, then hands their names to zip.
 */
#include "ktest_archives.h"
#include "ktest.h"

#include "klib/ksys.h"
#include "klib/ktypes.h"

namespace ktest {

std::string archiver_path(const std::string &name)
{
    char found[KFILE_PATHMAX];
    // A program that is not found gives "", which run_archiver turns into -1.
    if (!ksys_which_program(found, name.c_str())) return "";
    std::string path = found;
#ifndef _WIN32
    for (char &c : path)
        if (c == '\\') c = '/';   // the library joins with '\\'; the system wants '/'
#endif
    return path;
}

int run_archiver(const std::string &name, const std::vector<std::string> &args,
                 const std::string &folder)
{
    std::string prog = archiver_path(name);
    if (prog.empty()) return -1;
    std::vector<std::string> argv = {prog};
    argv.insert(argv.end(), args.begin(), args.end());
    // Names in args are relative to folder because the archiver runs there; a program that could
    // not be started also gives -1.
    return run(argv, folder).status;
}

int make_zip(const std::string &folder, const std::string &zip,
             const std::vector<std::pair<std::string, std::string>> &files)
{
    // "--" ends the options, so a name beginning with '-' is taken as a file.
    std::vector<std::string> args = {"-q", "-r", zip, "--"};
    for (const auto &f : files) {
        write_file(folder + "/" + f.first, f.second);
        args.push_back(f.first);
    }
    return run_archiver("zip", args, folder);
}

} // namespace ktest
