/*
 * Exercises access-path lists and the file-name cache built from them, mostly against real
 * directory trees under /tmp. A lookup test adds paths to the target's user or system list, scans
 * them so that their files enter the target's fileNameCache, lets Target_OrderFileNames number the
 * paths and order the entries, and only then searches. The scan functions take no target argument,
 * so the fixture makes its target current through gTarg before a test body runs. Cases that end in
 * a fatal assertion or a user break run in a child process, which has to clean up its own files.
 */
#include "Src/Project/CLAccessPaths.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Src/Envir/CLIO.h"
#include "Src/Project/CLProj.h"

namespace fs = std::filesystem;

namespace {

// A scratch directory tree and the run's current target.
struct AccessPathsFixture : ::testing::Test {
    std::string root;  // ends in '/'
    Target *targ = nullptr;

    void SetUp() override
    {
        // mkdtemp replaces the X characters in place, so the template has to be a writable array
        // and not a pointer to a literal.
        char tmpl[] = "/tmp/qzpathsXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = std::string(tmpl) + "/";
        targ = Target_New("default", 0, 0, 0);
        gTarg = targ;
    }
    void TearDown() override
    {
        Target_Delete(targ);
        // The target is gone by now, so the global must not keep pointing at it.
        gTarg = nullptr;
        fs::remove_all(root);
    }
    // A death-test child re-runs SetUp but never reaches TearDown: it removes
    // its own scratch tree before it dies.
    void RemoveScratchInChild() { fs::remove_all(root); }

    // Creates missing parent directories too. The stream is a temporary that closes at the end of
    // its statement, so the file is complete on disk when the name is returned.
    std::string Touch(const std::string &rel)
    {
        fs::path p = root + rel;
        fs::create_directories(p.parent_path());
        std::ofstream(p) << "x";
        return p.string();
    }
    // The result ends in '/', because the tests form expected file names by appending the bare
    // name; rel is therefore given without a trailing slash.
    std::string Dir(const std::string &rel)
    {
        fs::create_directories(root + rel);
        return root + rel + "/";
    }
    // The flags are not derived from the list: callers pass kPathFlagUser for userPaths and 0 for
    // sysPaths. The returned pointer lets a test scan the path and compare it with the one a
    // lookup reports.
    Path *AddPath(Paths *list, const std::string &dir, uint16_t flags)
    {
        Path *p = Path_New(dir.c_str());
        p->flags = flags;
        Paths_AddPath(list, p);
        return p;
    }
    // Lists the direct members only; the subdirectories of a recursive path are in its own
    // recursive list.
    std::vector<std::string> Texts(Paths *list)
    {
        std::vector<std::string> out;
        for (uint16_t i = 0; i < Paths_Count(list); i++)
            out.push_back(Paths_GetPath(list, i)->spec->s);
        return out;
    }
    // Returns the joined directory and file name, or an empty string when nothing is found. In
    // that case user and where keep their old values. With full false, the user paths are left out
    // of the search.
    std::string Find(const char *name, bool full, bool *user = nullptr, Path **where = nullptr)
    {
        OSSpec spec;
        bool isUser = false;
        Path *path = nullptr;
        if (!Target_FindFileName(targ, name, full, &path, &spec, &isUser))
            return "";
        if (user)
            *user = isUser;
        if (where)
            *where = path;
        return std::string(spec.path.s) + spec.name.s;
    }
};

struct InsertCase {
    // Also becomes the suffix of the test name, so it must be unique and hold only characters that
    // GoogleTest accepts in names.
    const char *name;
    int initial;     // paths p0..p(n-1) in the list first
    uint16_t index;  // where "new" is inserted
    std::vector<std::string> after;
};

class PathsInsertTest : public ::testing::TestWithParam<InsertCase> {};

// Each case builds a fresh list without a target or files, since inserting only works on the list
// itself.
TEST_P(PathsInsertTest, PlacesThePath)
{
    const InsertCase &c = GetParam();
    Paths list;
    Paths_Initialize(&list);
    for (int i = 0; i < c.initial; i++)
        Paths_AddPath(&list, Path_New(("p" + std::to_string(i)).c_str()));
    EXPECT_EQ(Paths_InsertPath(&list, c.index, Path_New("new")), 1);
    std::vector<std::string> got;
    for (uint16_t i = 0; i < Paths_Count(&list); i++)
        got.push_back(Paths_GetPath(&list, i)->spec->s);
    EXPECT_EQ(got, c.after);
    Paths_Terminate(&list);
}

// An index up to the count is the new position, so an index equal to the count appends. A larger
// one puts the path before the last: with 3 paths, index 9 ends up at position 2. An empty list
// has no last path, and the new one becomes its only member.
INSTANTIATE_TEST_SUITE_P(Indexes, PathsInsertTest,
                         ::testing::Values(InsertCase{"Front", 2, 0, {"new", "p0", "p1"}},
                                           InsertCase{"Middle", 3, 1, {"p0", "new", "p1", "p2"}},
                                           InsertCase{"AtCount", 2, 2, {"p0", "p1", "new"}},
                                           InsertCase{"AboveCountGoesBeforeLast", 3, 9, {"p0", "p1", "new", "p2"}},
                                           InsertCase{"AboveCountOfEmptyList", 0, 5, {"new"}}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Paths, ListOperations)
{
    Paths list;
    Paths_Initialize(&list);
    // More than one growth step of the array.
    for (int i = 0; i < 45; i++)
        Paths_AddPath(&list, Path_New(("/d" + std::to_string(i) + "/").c_str()));
    EXPECT_EQ(Paths_Count(&list), 45);
    // Valid indexes run from 0 to 44; one past the end gives null and not an assertion.
    EXPECT_EQ(Paths_GetPath(&list, 45), nullptr);
    EXPECT_STREQ(Paths_GetPath(&list, 44)->spec->s, "/d44/");
    // The search compares the whole text, so a difference in case or a missing final slash is no
    // match.
    EXPECT_EQ(Paths_FindPathSpec(&list, "/d7/"), Paths_GetPath(&list, 7));
    EXPECT_EQ(Paths_FindPathSpec(&list, "/D7/"), nullptr);
    EXPECT_EQ(Paths_FindPathSpec(&list, "/d7"), nullptr);

    // Fetched before the removal, because afterwards the list no longer leads to this path and the
    // test still has to delete it.
    Path *removed = Paths_GetPath(&list, 0);
    // The index works out at 45, equal to the count, so the call is refused with 0 and the list
    // stays as it was.
    EXPECT_EQ(Paths_RemovePath(&list, 45 - 1 + 1), 0);
    EXPECT_EQ(Paths_RemovePath(&list, 0), 1);
    EXPECT_EQ(Paths_Count(&list), 44);
    // The later paths move down by one, so "/d1/" takes index 0.
    EXPECT_STREQ(Paths_GetPath(&list, 0)->spec->s, "/d1/");
    Path_Delete(removed);  // removing does not free
    Paths_Terminate(&list);
    EXPECT_EQ(Paths_Count(&list), 0);
}

TEST(Paths, NewPathCopiesAtMost255Characters)
{
    // 300 characters go in, so the last 45 are dropped.
    std::string text(300, 'p');
    Path *p = Path_New(text.c_str());
    EXPECT_EQ(std::string(p->spec->s), std::string(255, 'p'));
    EXPECT_EQ(p->flags, 0);
    EXPECT_EQ(p->index, 0);
    EXPECT_EQ(p->scanned, 0);
    EXPECT_EQ(p->recursive, nullptr);
    Path_Delete(p);
}

TEST_F(AccessPathsFixture, EarlierUserPathWinsAfterOrdering)
{
    std::string a = Dir("A"), b = Dir("B");
    Touch("A/x.h");
    Touch("B/x.h");
    Path *pa = AddPath(&targ->userPaths, a, kPathFlagUser);
    Path *pb = AddPath(&targ->userPaths, b, kPathFlagUser);
    Path_ScanFiles(pa);
    Path_ScanFiles(pb);  // B's entry is now at the head of the bucket
    // Scanning puts the newest entry first, which would let B win. Ordering goes by the position
    // of the paths, where A comes before B.
    Target_OrderFileNames(targ);
    bool user = false;
    Path *where = nullptr;
    EXPECT_EQ(Find("x.h", true, &user, &where), a + "x.h");
    EXPECT_TRUE(user);
    EXPECT_EQ(where, pa);
}

TEST_F(AccessPathsFixture, UserPathsComeBeforeSystemPaths)
{
    std::string s = Dir("S"), u = Dir("U");
    Touch("S/x.h");
    Touch("U/x.h");
    Path *ps = AddPath(&targ->sysPaths, s, 0);
    Path *pu = AddPath(&targ->userPaths, u, kPathFlagUser);
    Path_ScanFiles(ps);
    Path_ScanFiles(pu);
    Path_ScanFiles(ps);  // a second scan adds nothing
    // The system path was added and scanned first, yet numbering starts with the user paths: U
    // gets 0 and S gets 1.
    Target_OrderFileNames(targ);
    EXPECT_EQ(pu->index, 0);
    EXPECT_EQ(ps->index, 1);
    bool user = true;
    EXPECT_EQ(Find("x.h", true, &user), u + "x.h");
    EXPECT_TRUE(user);
    // user is still true from the lookup before, so a false value shows that this lookup has
    // written it.
    EXPECT_EQ(Find("x.h", false, &user), s + "x.h");
    EXPECT_FALSE(user);
}

TEST_F(AccessPathsFixture, LookupWithoutFullSearchSkipsUserPaths)
{
    std::string u = Dir("U"), s = Dir("S");
    Touch("U/only.h");
    Touch("S/sys.h");
    // Both paths are scanned, so the cache holds the user file too; what hides it below is the
    // false argument and not a missing entry.
    Path_ScanFiles(AddPath(&targ->userPaths, u, kPathFlagUser));
    Path_ScanFiles(AddPath(&targ->sysPaths, s, 0));
    Target_OrderFileNames(targ);
    EXPECT_EQ(Find("only.h", false), "");
    EXPECT_EQ(Find("only.h", true), u + "only.h");
    EXPECT_EQ(Find("sys.h", false), s + "sys.h");
    EXPECT_EQ(Find("Only.h", true), "");  // names are case-sensitive
    EXPECT_EQ(Find("U", true), "");       // directories are not entered
}

TEST_F(AccessPathsFixture, FileRemovedAfterScanFallsThroughToNextPath)
{
    std::string a = Dir("A"), b = Dir("B");
    std::string gone = Touch("A/x.h");
    Touch("B/x.h");
    Path_ScanFiles(AddPath(&targ->userPaths, a, kPathFlagUser));
    Path_ScanFiles(AddPath(&targ->userPaths, b, kPathFlagUser));
    Target_OrderFileNames(targ);
    // The cache entry for A stays behind. The lookup has to notice that the file no longer exists
    // and go on to the entry for B.
    fs::remove(gone);
    EXPECT_EQ(Find("x.h", true), b + "x.h");
    Touch("A/late.h");  // created after the scan: not in the hash
    EXPECT_EQ(Find("late.h", true), "");
}

TEST_F(AccessPathsFixture, UnreadableDirectoryIsNotScanned)
{
    Path *p = AddPath(&targ->userPaths, root + "missing/", kPathFlagUser);
    Path_ScanFiles(p);
    // A directory that cannot be read yields 0, and like the plain scan above it adds no cache
    // entry.
    EXPECT_EQ(Path_MakeRecursive(AddPath(&targ->userPaths, root + "missing2/", kPathFlagUser)), 0);
    Target_OrderFileNames(targ);
    // The cache is an array of chains, so it is empty only when each head is null.
    for (FileNameCacheEntry *head : targ->fileNameCache)
        EXPECT_EQ(head, nullptr);
}

TEST_F(AccessPathsFixture, RecursivePathKeepsSubdirectoriesWithFiles)
{
    // The tree covers the cases that decide whether a directory is kept: R/sub holds no file
    // itself but leads to one that does, R/empty holds nothing, and R/(old) has a name in
    // parentheses.
    Dir("R");
    Touch("R/top.h");
    Touch("R/(old)/x.h");
    Touch("R/sub/deeper/x.h");
    Touch("R/inc/sys/y.h");
    Touch("R/inc/z.h");
    Dir("R/empty");
    Path *r = AddPath(&targ->userPaths, root + "R/", kPathFlagUser | kPathFlagDefault);
    EXPECT_EQ(Path_MakeRecursive(r), 1);
    ASSERT_NE(r->recursive, nullptr);
    std::vector<std::string> subs = Texts(r->recursive);
    std::sort(subs.begin(), subs.end());  // directory order is the file system's
    // R/sub is missing for lack of files of its own, although the scan still went down through it.
    // R/(old) is skipped despite its file, and R itself is not listed because it is the parent
    // path.
    EXPECT_EQ(subs, (std::vector<std::string>{root + "R/inc/", root + "R/inc/sys/", root + "R/sub/deeper/"}));
    for (uint16_t i = 0; i < Paths_Count(r->recursive); i++) {
        Path *sub = Paths_GetPath(r->recursive, i);
        // Subdirectories take over the flags of the path they were found under, and the list stays
        // flat: none has a recursive list of its own.
        EXPECT_EQ(sub->flags, kPathFlagUser | kPathFlagDefault);
        EXPECT_EQ(sub->recursive, nullptr);
    }
    // Pre-order: a directory comes before the directories below it.
    std::vector<std::string> order = Texts(r->recursive);
    auto pos = [&](const std::string &s) { return std::find(order.begin(), order.end(), s) - order.begin(); };
    EXPECT_LT(pos(root + "R/inc/"), pos(root + "R/inc/sys/"));

    Target_OrderFileNames(targ);
    Path *where = nullptr;
    // Only one x.h can be found, since the copy in R/(old) was never entered. The path reported is
    // the subdirectory's own, not R.
    ASSERT_EQ(Find("x.h", true, nullptr, &where), root + "R/sub/deeper/x.h");
    EXPECT_STREQ(where->spec->s, (root + "R/sub/deeper/").c_str());
    EXPECT_EQ(Find("top.h", true, nullptr, &where), root + "R/top.h");
    EXPECT_EQ(where, r);
    EXPECT_EQ(Find("y.h", true), root + "R/inc/sys/y.h");

    // Counting and copying walk the path and its subdirectories.
    Paths *list = &targ->userPaths;
    Path *plain = AddPath(list, Dir("P"), kPathFlagUser);
    // R, its 3 subdirectories and P make 5. This and the next check are ASSERTs because the code
    // below relies on both counts for its buffer and its indexes.
    ASSERT_EQ(Paths_CountRecurse(list), 5);
    ASSERT_EQ(order.size(), 3u);
    std::vector<OSSpec> specs(5);
    // The specs come out as R at 0, the subdirectories at 1 to 3 in scan order, and P at 4.
    Paths_CopyRecurseSpecs(list, specs.data(), 5);
    EXPECT_EQ(std::string(specs[0].path.s), root + "R/");
    EXPECT_EQ(std::string(specs[1].path.s), order[0]);
    EXPECT_EQ(std::string(specs[3].path.s), order[2]);
    EXPECT_EQ(std::string(specs[4].path.s), plain->spec->s);
    for (const OSSpec &s : specs)
        EXPECT_STREQ(s.name.s, "");
    // Numbering: each path, right after it its subdirectories.
    EXPECT_EQ(Paths_Number(list, 0), 5);
    // Numbering started at 0 and returned 5, the next free number. R has 0, its third subdirectory
    // 3 and P 4, the same order as the copied specs.
    EXPECT_EQ(r->index, 0);
    EXPECT_EQ(Paths_GetPath(r->recursive, 2)->index, 3);
    EXPECT_EQ(plain->index, 4);
}

TEST_F(AccessPathsFixture, FilesOfAScannedPathAreNotEnteredTwice)
{
    Dir("R");
    Touch("R/a.h");
    Touch("R/sub/b.h");
    Path *r = AddPath(&targ->userPaths, root + "R/", kPathFlagUser);
    // This enters a.h, so the recursive scan that follows may add only b.h. Entering R again would
    // make the total 3.
    Path_ScanFiles(r);
    Path_MakeRecursive(r);
    int entries = 0;
    for (FileNameCacheEntry *head : targ->fileNameCache)
        for (FileNameCacheEntry *e = head; e; e = e->next)
            entries++;
    EXPECT_EQ(entries, 2);
}

TEST_F(AccessPathsFixture, SymbolicLinkCycleEndsTheScan)
{
    Dir("R/a");
    Touch("R/a/x.h");
    // One link leads back to the top and the other to its own directory, so following them blindly
    // would never end. R/a must still be listed exactly once.
    fs::create_directory_symlink(root + "R", root + "R/a/up");
    fs::create_directory_symlink(root + "R/a", root + "R/a/self");
    Path *r = AddPath(&targ->userPaths, root + "R/", kPathFlagUser);
    EXPECT_EQ(Path_MakeRecursive(r), 1);
    EXPECT_EQ(Texts(r->recursive), (std::vector<std::string>{root + "R/a/"}));
}

// The user-break flag cannot be cleared again, so the run happens in a child.
TEST_F(AccessPathsFixture, UserBreakBeforeARecursiveScanEntersNothing)
{
    Dir("R");
    Touch("R/a.h");
    Touch("R/sub/b.h");
    Path *r = AddPath(&targ->userPaths, root + "R/", kPathFlagUser);
    // The child packs its checks into the exit code, because a failed expectation there would not
    // reach the parent. The console is set up before the signal is raised; with the default
    // action, SIGINT would kill the child at once. raise returns only after the handler has run,
    // so the scan starts with the break already noted.
    EXPECT_EXIT(
        {
            CLSetupConsole();
            std::raise(SIGINT);
            int kept = Path_MakeRecursive(r);
            int entries = 0;
            for (FileNameCacheEntry *head : targ->fileNameCache)
                for (FileNameCacheEntry *e = head; e; e = e->next)
                    entries++;
            RemoveScratchInChild();
            std::exit(kept == 0 && entries == 0 && !r->scanned ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "User break, cancelling");
}

TEST_F(AccessPathsFixture, CopyRecurseSpecsChecksTheCount)
{
    AddPath(&targ->userPaths, "/a/", kPathFlagUser);
    AddPath(&targ->userPaths, "/b/", kPathFlagUser);
    // Room for 3, so the larger count below still describes real memory.
    std::vector<OSSpec> specs(3);
    // The count must equal the number of paths exactly. With 1, the second path finds no room
    // left; with 3, one place remains after the last path. The comma expression removes the
    // scratch tree first, as the assertion ends the child.
    EXPECT_DEATH((RemoveScratchInChild(), Paths_CopyRecurseSpecs(&targ->userPaths, specs.data(), 1)),
                 "Src/Project/CLAccessPaths.*path && \\*count > 0");
    EXPECT_DEATH((RemoveScratchInChild(), Paths_CopyRecurseSpecs(&targ->userPaths, specs.data(), 3)),
                 "Src/Project/CLAccessPaths.*Paths_CopyRecurseSpecs.*count == 0");
}

struct NullListCase {
    const char *name;
    // A plain function pointer is enough, since the lambdas below capture nothing.
    void (*run)();
};

class PathsNullListTest : public ::testing::TestWithParam<NullListCase> {};

TEST_P(PathsNullListTest, IsFatalAssertionNamingTheModule)
{
    // The pattern expects the null pointer spelled ((void *)0) in the assertion text, so its
    // parentheses and star are escaped.
    EXPECT_DEATH(GetParam().run(), "Src/Project/CLAccessPaths.*paths != \\(\\(void \\*\\)0\\)");
}

// The calls that need a path pass a valid one, which leaves the null list as the only cause of the
// assertion.
INSTANTIATE_TEST_SUITE_P(Operations, PathsNullListTest,
                         ::testing::Values(NullListCase{"Add", [] { Paths_AddPath(nullptr, Path_New("/a/")); }},
                                           NullListCase{"Insert",
                                                        [] { Paths_InsertPath(nullptr, 0, Path_New("/a/")); }},
                                           NullListCase{"Remove", [] { Paths_RemovePath(nullptr, 0); }},
                                           NullListCase{"Get", [] { Paths_GetPath(nullptr, 0); }},
                                           NullListCase{"Count", [] { Paths_Count(nullptr); }},
                                           NullListCase{"Find", [] { Paths_FindPathSpec(nullptr, "/a/"); }},
                                           NullListCase{"Terminate", [] { Paths_Terminate(nullptr); }}),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
