// Walking folders through handles on real trees: the chain is reused between lookups, nothing is
// entered through a link or by a name that leaves the root, a folder that is not the one expected
// stops the walk, and empty folders go deepest first while anything holding a file stays.
#include "klib/ktree.h"
#include "ktest.h"
#include "platform/kplat.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The tree's root opened as a walk's root, closed at the end.
struct Root {
    kplat_fd fd = KPLAT_NOFD;
    explicit Root(const std::string &path)
    {
        KPLAT_STAT st;
        fd = kplat_dir_open_path(path.c_str(), &st);
    }
    ~Root() { kplat_close(fd); }
};

struct Walk {
    KTREE_WALK w;
    explicit Walk(kplat_fd root) { ktree_walk_init(&w, root); }
    ~Walk() { ktree_walk_close(&w); }
};

KTREE_ID id_of(const std::string &path)
{
    KPLAT_STAT st = {};
    EXPECT_EQ(kplat_stat(path.c_str(), 0, &st), 0) << path;
    return {st.volume, st.index, st.mount};
}

// The handle is open on the folder at `path`.
void expect_is(kplat_fd h, const std::string &path)
{
    KPLAT_STAT open = {}, named = {};
    ASSERT_EQ(kplat_fstat(h, &open), 0);
    ASSERT_EQ(kplat_stat(path.c_str(), 0, &named), 0) << path;
    EXPECT_TRUE(kplat_same(&open, &named)) << path;
}

// A link that the system shows as a link (under Wine a Unix link to a folder looks like a folder).
bool link_to(const std::string &target, const std::string &link)
{
    KPLAT_STAT st;
    return ktest::make_symlink(target, link) && kplat_stat(link.c_str(), 0, &st) == 0 && st.kind == KPLAT_LINK;
}

} // namespace

TEST(Walk, LookupsShareTheOpenFolders)
{
    ktest::TempDir t;
    ktest::make_dirs(t / "a/b/c");
    ktest::make_dirs(t / "a/d");
    ktest::make_dirs(t / "e");
    Root root(t.path());
    ASSERT_NE(root.fd, KPLAT_NOFD);
    Walk walk(root.fd);
    KTREE_WALK *w = &walk.w;

    kplat_fd h = KPLAT_NOFD;
    ASSERT_EQ(ktree_walk_to(w, "a\\b\\c", nullptr, 0, &h), 1);
    expect_is(h, t / "a/b/c");
    EXPECT_EQ(w->depth, 3u);
    EXPECT_STREQ(w->path, "a\\b\\c");
    kplat_fd a = w->handles[0];

    ASSERT_EQ(ktree_walk_to(w, "a\\d", nullptr, 0, &h), 1);
    expect_is(h, t / "a/d");
    EXPECT_EQ(w->handles[0], a);  // the folder both pass through stayed open
    EXPECT_STREQ(w->path, "a\\d");
    EXPECT_EQ(ktree_walk_top(w), h);

    // A name that only starts like an open folder's is another folder.
    ktest::make_dirs(t / "ab");
    ASSERT_EQ(ktree_walk_to(w, "ab", nullptr, 0, &h), 1);
    expect_is(h, t / "ab");
    EXPECT_EQ(w->depth, 1u);

    ASSERT_EQ(ktree_walk_to(w, "", nullptr, 0, &h), 1);
    EXPECT_EQ(h, root.fd);
    EXPECT_EQ(w->depth, 0u);

    // One step at a time, as a descent that lists each folder does.
    KTREE_ID got;
    ASSERT_EQ(ktree_walk_enter(w, "e", nullptr, 0, &got), 1);
    EXPECT_EQ(got.index, id_of(t / "e").index);
    ktree_walk_leave(w);
    EXPECT_EQ(ktree_walk_top(w), root.fd);
    ktree_walk_leave(w);  // at the root: nothing to leave
    EXPECT_EQ(ktree_walk_top(w), root.fd);
}

TEST(Walk, MissingBlockedAndRefusedNames)
{
    ktest::TempDir t;
    ktest::make_dirs(t / "a/b");
    ktest::write_file(t / "a/file", "x");
    Root root(t.path());
    // A refused name leaves the walk where it stood; a failed lookup keeps the folders it reached.
    struct Case {
        const char *folder;
        int result;
        int why;
        const char *stays;
    } cases[] = {
        {"a\\missing", 0, 0, "a"},
        {"missing\\b", 0, 0, ""},
        {"a\\file", -1, KTREE_WHY_SYSTEM, "a"},
        {"a\\file\\b", -1, KTREE_WHY_SYSTEM, "a"},
        {"..", -1, KTREE_WHY_NAME, "a\\b"},
        {"a\\..\\..", -1, KTREE_WHY_NAME, "a\\b"},
        {"a\\.", -1, KTREE_WHY_NAME, "a\\b"},
        {"\\a", -1, KTREE_WHY_NAME, "a\\b"},
        {"a\\", -1, KTREE_WHY_NAME, "a\\b"},
        {"a\\\\b", -1, KTREE_WHY_NAME, "a\\b"},
        {"a/b", -1, KTREE_WHY_NAME, "a\\b"},
    };
    for (const Case &c : cases) {
        Walk walk(root.fd);
        kplat_fd h = KPLAT_NOFD;
        ASSERT_EQ(ktree_walk_to(&walk.w, "a\\b", nullptr, 0, &h), 1);
        EXPECT_EQ(ktree_walk_to(&walk.w, c.folder, nullptr, 0, &h), c.result) << c.folder;
        if (c.result < 0) {
            EXPECT_EQ(walk.w.why, c.why) << c.folder;
        }
        EXPECT_STREQ(walk.w.path, c.stays) << c.folder;
    }
    Walk walk(root.fd);
    for (const char *name : {"", ".", "..", "a\\b", "a/b"})
        EXPECT_EQ(ktree_walk_enter(&walk.w, name, nullptr, 0, nullptr), -1) << name;
    EXPECT_EQ(walk.w.why, KTREE_WHY_NAME);
    EXPECT_EQ(walk.w.depth, 0u);
}

TEST(Walk, ExpectedIdentitiesAndCreation)
{
    ktest::TempDir t;
    ktest::make_dirs(t / "a/b");
    Root root(t.path());
    std::vector<KTREE_ID> ids = {id_of(t / "a"), id_of(t / "a/b")};
    Walk walk(root.fd);
    kplat_fd h = KPLAT_NOFD;
    ASSERT_EQ(ktree_walk_to(&walk.w, "a\\b", ids.data(), 0, &h), 1);

    // Another folder under the old name (the old one kept, so its number is not reused).
    ktree_walk_close(&walk.w);
    ASSERT_EQ(kplat_rename((t / "a/b").c_str(), (t / "a/old").c_str(), 0), 0);
    ktest::make_dirs(t / "a/b");
    EXPECT_EQ(ktree_walk_to(&walk.w, "a\\b", ids.data(), 0, &h), -1);
    EXPECT_EQ(walk.w.why, KTREE_WHY_CHANGED);
    EXPECT_STREQ(walk.w.path, "a");
    EXPECT_EQ(ktree_walk_enter(&walk.w, "b", &ids[1], 0, nullptr), -1);
    EXPECT_EQ(ktree_walk_to(&walk.w, "a\\b", nullptr, 0, &h), 1);

    // Missing folders are made on the way, and made ones are entered like found ones.
    EXPECT_EQ(ktree_walk_to(&walk.w, "a\\n\\m", nullptr, 0, &h), 0);
    ASSERT_EQ(ktree_walk_to(&walk.w, "a\\n\\m\\\xc3\xa9", nullptr, 1, &h), 1);
    expect_is(h, t / "a/n/m/\xc3\xa9");
    ASSERT_EQ(ktree_walk_to(&walk.w, "a\\b\\new", nullptr, 1, &h), 1);
    expect_is(h, t / "a/b/new");
    ktest::write_file(t / "f", "x");
    EXPECT_EQ(ktree_walk_to(&walk.w, "f\\x", nullptr, 1, &h), -1);
    EXPECT_FALSE(ktest::is_dir(t / "f"));
}

TEST(Walk, NeverThroughALink)
{
    ktest::TempDir t;
    ktest::make_dirs(t / "real/inner");
    ktest::make_dirs(t / "a/b");
    if (!link_to("real", t / "link")) GTEST_SKIP() << "links here are not links to the system";
    Root root(t.path());
    Walk walk(root.fd);
    kplat_fd h = KPLAT_NOFD;
    EXPECT_EQ(ktree_walk_to(&walk.w, "link\\inner", nullptr, 0, &h), -1);
    EXPECT_EQ(ktree_walk_to(&walk.w, "link", nullptr, 1, &h), -1);
    EXPECT_FALSE(ktest::is_dir(t / "real/inner/x"));

    // A folder walked before and swapped for a link meanwhile: the next lookup that enters it
    // again is refused, and one that kept it open stays in the folder itself, not the link's.
    ASSERT_EQ(ktree_walk_to(&walk.w, "a\\b", nullptr, 0, &h), 1);
    ASSERT_EQ(kplat_rename((t / "a").c_str(), (t / "moved").c_str(), 0), 0);
    ASSERT_TRUE(ktest::make_symlink("real", t / "a"));
    ASSERT_EQ(ktree_walk_to(&walk.w, "a\\b", nullptr, 0, &h), 1);
    expect_is(h, t / "moved/b");
    EXPECT_EQ(ktree_walk_to(&walk.w, "", nullptr, 0, &h), 1);
    EXPECT_EQ(ktree_walk_to(&walk.w, "a\\inner", nullptr, 0, &h), -1);
    EXPECT_EQ(walk.w.why, KTREE_WHY_SYSTEM);
}

TEST(Walk, EmptyFoldersGoDeepestFirst)
{
    ktest::TempDir t;
    for (const char *d : {"a/b/c", "a/d", "e", "f/g", "h"}) ktest::make_dirs(t / d);
    ktest::write_file(t / "a/d/file", "x");
    ktest::write_file(t / "h/.hidden", "");
    Root root(t.path());
    // Each folder's identity chain, taken before the removals.
    auto ids = [&](const std::string &rel) {
        std::vector<KTREE_ID> out;
        std::string path = t.path();
        size_t start = 0;
        while (start <= rel.size()) {
            size_t end = rel.find('\\', start);
            if (end == std::string::npos) end = rel.size();
            path += "/" + rel.substr(start, end - start);
            out.push_back(id_of(path));
            start = end + 1;
        }
        return out;
    };
    struct Case {
        const char *folder;
        int result;
    } order[] = {
        {"a\\b\\c", 1}, {"a\\b", 1}, {"a\\d", 0}, {"a", 0}, {"e", 1}, {"f\\g", 1}, {"f", 1}, {"h", 0}, {"gone", 0},
    };
    std::vector<std::vector<KTREE_ID>> chains;
    for (const Case &c : order) chains.push_back(std::string(c.folder) == "gone" ? ids("e") : ids(c.folder));
    Walk walk(root.fd);
    for (size_t i = 0; i < sizeof order / sizeof order[0]; i++)
        EXPECT_EQ(ktree_remove_folder(&walk.w, order[i].folder, chains[i].data()), order[i].result) << order[i].folder;
    for (const char *d : {"a/b", "e", "f"}) EXPECT_FALSE(ktest::exists(t / d)) << d;
    EXPECT_TRUE(ktest::exists(t / "a/d/file"));
    EXPECT_TRUE(ktest::exists(t / "h/.hidden"));

    // A folder that is no longer the one seen is left, as is one that is a file now; without
    // identities an empty folder simply goes.
    ktest::make_dirs(t / "x/y");
    ktest::make_dirs(t / "z");
    std::vector<KTREE_ID> seen = ids("x\\y");
    ASSERT_EQ(kplat_rename((t / "x/y").c_str(), (t / "z/y").c_str(), 0), 0);
    ktest::make_dirs(t / "x/y");
    EXPECT_EQ(ktree_remove_folder(&walk.w, "x\\y", seen.data()), 0);
    EXPECT_TRUE(ktest::is_dir(t / "x/y"));
    EXPECT_EQ(ktree_remove_folder(&walk.w, "x\\y", nullptr), 1);
    ktest::write_file(t / "x/y", "");
    EXPECT_EQ(ktree_remove_folder(&walk.w, "x\\y", nullptr), -1);
    EXPECT_TRUE(ktest::exists(t / "x/y"));
    for (const char *bad : {"", "..", "x\\..\\.."}) EXPECT_EQ(ktree_remove_folder(&walk.w, bad, nullptr), -1) << bad;
    EXPECT_EQ(walk.w.why, KTREE_WHY_NAME);
}
