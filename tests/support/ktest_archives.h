/* Archives made at test time by the real archivers, found as the library finds them (on the
 * Windows build under Wine: the test shims on WINEPATH, which run the Linux programs). */
#ifndef KTEST_ARCHIVES_H
#define KTEST_ARCHIVES_H

#include <string>
#include <vector>

namespace ktest {

/* The full path of the archiver ("zip", "7z", "unzip") from PATH; "" when it is missing. */
std::string archiver_path(const std::string &name);
/* Runs the archiver with the arguments in the folder (names relative to it); its exit status,
 * -1 when it is missing. */
int run_archiver(const std::string &name, const std::vector<std::string> &args,
                 const std::string &folder);
/* Creates the files (name relative to folder, contents) and zips them into folder/zip with zip
 * (-r, names as given). The exit status of zip. */
int make_zip(const std::string &folder, const std::string &zip,
             const std::vector<std::pair<std::string, std::string>> &files);

} // namespace ktest

#endif
