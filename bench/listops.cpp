// listops: the file-list operations on lists of build-tree names, each timed beside the same work
// done with the standard library over a vector of strings (std::sort, std::lower_bound,
// std::set_difference, std::set_union, std::remove_if), in the same run and with the same
// case-insensitive name comparison. Each figure is the best of 5 runs (3 at a million entries).
// usage: listops [entries...]   default 10000 100000 1000000; prints one table row per size
#include <algorithm>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "klib/filelist.h"

namespace {

// Processor time of this process, not wall time: the machine is shared, and a run that waits for
// a core should not count the wait.
struct Clock {
    static std::clock_t now() { return std::clock(); }
};

double seconds_since(std::clock_t t0)
{
    return double(std::clock() - t0) / CLOCKS_PER_SEC;
}

// Names as a build tree has them: configuration, module, folder depth, a numbered source stem and
// an object-file extension, in scan order (by module, not sorted).
std::vector<std::string> build_names(size_t n, unsigned seed)
{
    static const char *configs[] = {"Release", "Debug", "RelWithDebInfo"};
    static const char *dirs[] = {"src", "include", "gen", "tests", "third_party\\zlib", "ui\\dialogs"};
    static const char *exts[] = {".obj", ".pdb", ".d", ".o", ".res", ".lib"};
    std::mt19937 rng(seed);
    std::vector<std::string> v;
    v.reserve(n);
    char buf[200];
    for (size_t i = 0; i < n; i++) {
        snprintf(buf, sizeof buf, "obj\\%s\\Module%03u\\%s\\%s_%06zu%s", configs[rng() % 3],
                 (unsigned)(rng() % 400), dirs[rng() % 6], (rng() % 2) ? "Widget" : "parser", i,
                 exts[rng() % 6]);
        v.push_back(buf);
    }
    std::shuffle(v.begin(), v.end(), rng);
    return v;
}

void fill(FILELIST *fl, const std::vector<std::string> &names, int hour)
{
    filelist_clear(fl);
    FLENTRY e = {};
    e.date.tm_year = 124;
    e.date.tm_mday = 1;
    e.date.tm_hour = hour;
    e.size = 1000;
    for (const std::string &s : names) {
        e.name = const_cast<char *>(s.c_str());
        filelist_add_entry(fl, &e);
    }
}

bool name_less(const std::string &a, const std::string &b)
{
    return kfile_filename_compare(a.c_str(), b.c_str()) < 0;
}

struct Row {
    double list, anchor;
};

void print_row(size_t n, const char *what, Row r)
{
    printf("| %zu | %s | %.4f | %.4f | %.2fx |\n", n, what, r.list, r.anchor, r.list / r.anchor);
}

template <class F>
double best_of(int runs, F f)
{
    double best = 1e30;
    for (int i = 0; i < runs; i++) best = std::min(best, f());
    return best;
}

void run(size_t n)
{
    int runs = n >= 1000000 ? 3 : 5;
    std::vector<std::string> a = build_names(n, 1);
    // b: a without every tenth name, plus a tenth of new names; every fifth shared entry newer
    std::vector<std::string> b;
    for (size_t i = 0; i < n; i++)
        if (i % 10) b.push_back(a[i]);
    std::vector<std::string> extra = build_names(n / 10, 2);
    for (std::string &s : extra) b.push_back("new\\" + s);

    FILELIST la, lb, out;
    filelist_init(&la);
    filelist_init(&lb);
    filelist_init(&out);

    Row sort;
    sort.list = best_of(runs, [&] {
        fill(&la, a, 10);
        auto t0 = Clock::now();
        filelist_sort_by_name(&la);
        return seconds_since(t0);
    });
    sort.anchor = best_of(runs, [&] {
        std::vector<std::string> v = a;
        auto t0 = Clock::now();
        std::sort(v.begin(), v.end(), name_less);
        return seconds_since(t0);
    });
    print_row(n, "sort by name", sort);

    std::vector<std::string> sa = a, sb = b;
    std::sort(sa.begin(), sa.end(), name_less);
    std::sort(sb.begin(), sb.end(), name_less);
    fill(&la, a, 10);
    filelist_sort_by_name(&la);
    fill(&lb, b, 10);
    for (uint64_t i = 0; i < lb.n; i += 5) lb.entry[i].date.tm_hour = 11;
    filelist_sort_by_name(&lb);

    Row lookup;
    volatile int64_t sink = 0;
    lookup.list = best_of(runs, [&] {
        auto t0 = Clock::now();
        for (uint64_t i = 0; i < lb.n; i++) sink = sink + flentry_index(&la, &lb.entry[i]);
        return seconds_since(t0);
    });
    lookup.anchor = best_of(runs, [&] {
        auto t0 = Clock::now();
        for (const std::string &s : sb) {
            auto it = std::lower_bound(sa.begin(), sa.end(), s, name_less);
            sink = sink + ((it != sa.end() && !name_less(s, *it)) ? it - sa.begin() : -1);
        }
        return seconds_since(t0);
    });
    print_row(n, "lookup of every entry of b in a", lookup);

    Row diff;
    diff.list = best_of(runs, [&] {
        auto t0 = Clock::now();
        filelist_diff(&out, &lb, &la);
        return seconds_since(t0);
    });
    diff.anchor = best_of(runs, [&] {
        std::vector<std::string> r;
        auto t0 = Clock::now();
        std::set_difference(sb.begin(), sb.end(), sa.begin(), sa.end(), std::back_inserter(r), name_less);
        return seconds_since(t0);
    });
    print_row(n, "difference b - a", diff);

    Row uni;
    uni.list = best_of(runs, [&] {
        auto t0 = Clock::now();
        filelist_combine(&out, &la, &lb, 1);
        return seconds_since(t0);
    });
    uni.anchor = best_of(runs, [&] {
        std::vector<std::string> r;
        auto t0 = Clock::now();
        std::set_union(sa.begin(), sa.end(), sb.begin(), sb.end(), std::back_inserter(r), name_less);
        return seconds_since(t0);
    });
    print_row(n, "union a + b (newer wins)", uni);

    Row rm;
    rm.list = best_of(runs, [&] {
        filelist_copy(&out, &la);
        auto t0 = Clock::now();
        filelist_remove_fast(&out, "*.pdb");
        return seconds_since(t0);
    });
    rm.anchor = best_of(runs, [&] {
        std::vector<std::string> v = sa;
        auto t0 = Clock::now();
        v.erase(std::remove_if(v.begin(), v.end(),
                               [](const std::string &s) { return kfile_wild_match("*.pdb", s.c_str()) != 0; }),
                v.end());
        return seconds_since(t0);
    });
    print_row(n, "fast removal of '*.pdb'", rm);

    filelist_free(&la);
    filelist_free(&lb);
    filelist_free(&out);
}

} // namespace

int main(int argc, char **argv)
{
    std::vector<size_t> sizes;
    for (int i = 1; i < argc; i++) sizes.push_back((size_t)strtoull(argv[i], nullptr, 10));
    if (sizes.empty()) sizes = {10000, 100000, 1000000};
    printf("| Entries | Operation | file list (s) | standard library (s) | ratio |\n");
    printf("|---|---|---|---|---|\n");
    for (size_t n : sizes) run(n);
    return 0;
}
