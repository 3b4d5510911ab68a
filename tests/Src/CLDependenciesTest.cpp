// Include search, dependency lists as make rules, and the include file cache.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Src/CLDependencies.h"
#include "Src/OSLib/MemUtils.h"
#include "tests/Src/PhaseFixture.h"

namespace {

// Takes the length from the handle, so zero bytes inside or at the end are kept.
std::string Text(OSHandle *h) { return std::string(static_cast<const char *>(h->data), h->size); }

// What the hook below answers. These are globals because the hook is a plain function with no
// access to the fixture.
OSSpec gCurrent;
bool gHaveCurrent;
bool CurrentFile(OSSpec *spec)
{
    if (!gHaveCurrent)
        return false;
    *spec = gCurrent;
    return true;
}

// Installs the hook for the current file on top of the common setup and starts every test with no
// current file, so one test's including file can't affect the next.
class DepsTest : public PhaseTest {
protected:
    void SetUp() override
    {
        PhaseTest::SetUp();
        CurrentFileSpecHook = CurrentFile;
        gHaveCurrent = false;
    }
    void TearDown() override
    {
        // The hook is removed before the base class takes down the state it was used with.
        CurrentFileSpecHook = nullptr;
        PhaseTest::TearDown();
    }

    // Finds the name as the compiler's include does and adds it to the
    // file's list; "" when not found.
    std::string Include(File *f, const char *name, bool quoted, uint8_t *already = nullptr)
    {
        OSSpec found;
        int32_t index = -2;
        // The index from the search must go into the list together with the file, because the rule
        // later uses it to write the path. A miss returns before the list is touched.
        if (!Deps_FindIncludeFile(3, &gTarg->incls, name, quoted, &found, &index))
            return "";
        uint8_t was = 0;
        DepList_AddDependency(&f->deps, index, &found, &was);
        if (already)
            *already = was;
        char path[512];
        OS_SpecToString(&found, path, sizeof path);
        return path;
    }

    // Writes the file's rule into a handle that starts empty and grows, then copies the text out
    // before freeing it.
    std::string Rule(File *f)
    {
        OSHandle text{};
        OS_NewHandle(0, &text);
        DepList_Write(&gTarg->incls, f, &text);
        std::string s = Text(&text);
        OS_FreeHandle(&text);
        return s;
    }
};

// Checks the exact text of a rule. Each dependency goes on a line of its own after a backslash, a
// line feed and a tab; spaces in names are escaped by a backslash, and the last entry is followed
// by a space.
TEST_F(DepsTest, RuleForms)
{
    MakeDir("inc");
    MakeDir("my inc");
    Write("inc/x.h", "");
    Write("my inc/y z.h", "");
    File *a = AddFile("a.c");
    OS_MakeFileSpec("a.o", &a->outfss);
    EXPECT_EQ(Rule(a), "a.o: a.c \n");

    AddPath(&gTarg->userPaths, "inc/", kPathFlagUser);
    AddPath(&gTarg->userPaths, "my inc/", kPathFlagUser);
    ASSERT_NE(Include(a, "./x.h", true), "");
    ASSERT_NE(Include(a, "./y z.h", true), "");
    // The "./" of the include name is kept in the rule. The second path is spelled out by hand
    // because its spaces have to appear escaped.
    EXPECT_EQ(Rule(a), "a.o: a.c \\\n\t" + Path("inc/./x.h") + " \\\n\t" + dir_ + "my\\ inc/./y\\ z.h \n");

    // Without an output the source is the target of the rule.
    File *b = AddFile("b c.c");
    uint8_t already;
    // Index -1 stands for a file that belongs to no search path; it is listed with its full path.
    DepList_AddDependency(&b->deps, -1, &a->srcfss, &already);
    EXPECT_EQ(Rule(b), "b\\ c.c: \\\n\t" + Path("a.c") + " \n");
}

// Two files share the name local.h, one beside the including file and one on the system path, so
// the path returned tells which place was searched first.
TEST_F(DepsTest, PrimaryPathByIncludeSearchMode)
{
    MakeDir("src");
    MakeDir("sys");
    Write("src/local.h", "");
    Write("src/inc.c", "");
    Write("sys/local.h", "");
    AddPath(&gTarg->sysPaths, "sys/", 0);
    Path_ScanFiles(Paths_GetPath(&gTarg->sysPaths, 0));
    File *f = AddFile("src/inc.c");
    // Names the including file, which the hook reports from here on.
    OS_MakeFileSpec(Path("src/inc.c").c_str(), &gCurrent);
    gHaveCurrent = true;

    struct Row {
        uint16_t mode;
        bool quoted;
        std::string want;
    };
    const Row rows[] = {
        {kIncludeSearchExplicit, true, "sys/local.h"},  // never next to the including file
        {kIncludeSearchInclude, true, "src/local.h"},   // there first
        {kIncludeSearchInclude, false, "sys/local.h"},  // but not for <...>
        {kIncludeSearchSource, true, "src/local.h"},
        {kIncludeSearchProject, true, "sys/local.h"},  // the working directory has none
    };
    for (const Row &row : rows) {
        gPanels.compiler.includeSearch = row.mode;
        // Done again for every row, after the mode is set, so that no row works with a primary
        // path chosen under the previous mode.
        Deps_ChangePrimaryPath(Path("src/").c_str(), true);
        EXPECT_EQ(Include(f, "local.h", row.quoted), Path(row.want)) << row.mode << row.quoted;
    }
}

TEST_F(DepsTest, RecursiveSubdirectoryFindIsListedWithItsFullPath)
{
    MakeDir("lib");
    MakeDir("lib/deep");
    MakeDir("lib/deep/sys");
    Write("lib/deep/sys/x.h", "");
    ::Path *top = AddPath(&gTarg->userPaths, "lib/", kPathFlagUser);
    // A path counts as recursive through a list of its subdirectories. The list is built by hand
    // here: allocated, initialised, then given lib/deep/.
    top->recursive = static_cast<Paths *>(xcalloc("test", sizeof(Paths)));
    Paths_Initialize(top->recursive);
    AddPath(top->recursive, "lib/deep/", kPathFlagUser);
    gPanels.compiler.includeSearch = kIncludeSearchExplicit;
    File *f = AddFile("a.c");
    // lib/ itself has no sys/x.h, so only the entry from the recursive list can match.
    EXPECT_EQ(Include(f, "sys/x.h", true), Path("lib/deep/sys/x.h"));
    EXPECT_EQ(Rule(f), "a.c: \\\n\t" + Path("lib/deep/") + "sys/x.h \n");
}

// A header from a system path is found and put in the list like any other; only the written rule
// leaves it out.
TEST_F(DepsTest, RepeatedIncludeIsListedOnceAndMMLeavesSystemHeadersOut)
{
    MakeDir("u");
    MakeDir("s");
    Write("u/user.h", "");
    Write("s/sys.h", "");
    AddPath(&gTarg->userPaths, "u/", kPathFlagUser);
    AddPath(&gTarg->sysPaths, "s/", 0);
    Path_ScanFiles(Paths_GetPath(&gTarg->userPaths, 0));
    Path_ScanFiles(Paths_GetPath(&gTarg->sysPaths, 0));
    gPanels.compiler.includeSearch = kIncludeSearchExplicit;
    gPanels.compiler.depsOnlyUserFiles = 1;
    File *f = AddFile("a.c");
    uint8_t already = 9;
    EXPECT_NE(Include(f, "user.h", true, &already), "");
    EXPECT_EQ(already, 0);
    EXPECT_NE(Include(f, "user.h", true, &already), "");
    // The second include of the same file still succeeds but is flagged as already listed, and the
    // rule below names it once.
    EXPECT_EQ(already, 1);
    EXPECT_NE(Include(f, "sys.h", false, &already), "");
    EXPECT_EQ(already, 0);
    EXPECT_EQ(Rule(f), "a.c: \\\n\t" + Path("u/user.h") + " \n");
    EXPECT_EQ(Include(f, "missing.h", true), "");
}

TEST_F(DepsTest, LoadFileTextTurnsLineFeedsIntoReturnsAndCaches)
{
    Write("t.h", "a\nb\r\nc\rd\n");
    OSSpec spec;
    OS_MakeFileSpec(Path("t.h").c_str(), &spec);
    IncludeCache_Initialize();
    OSHandle *h = nullptr;
    uint8_t binary = 9;
    ASSERT_EQ(LoadFileText(nullptr, &spec, &h, &binary), 0);
    EXPECT_EQ(binary, 0);
    // A lone line feed becomes a return, while a CR LF pair stays as it is. One zero byte is added
    // at the end, so the 9 characters take up 10 bytes.
    EXPECT_EQ(Text(h), std::string("a\rb\r\nc\rd\r") + '\0');
    char *copy = nullptr;
    int32_t len = 0;
    CopyTextFromHandle(h, &copy, &len);
    // The copy's length leaves out the closing zero byte. The copy belongs to the caller, who
    // frees it with xfree.
    EXPECT_EQ(len, 9);
    EXPECT_EQ(std::string(copy, size_t(len)), "a\rb\r\nc\rd\r");
    xfree(copy);
    OSHandle *again = nullptr;
    ASSERT_EQ(LoadFileText(nullptr, &spec, &again, &binary), 0);
    // The second load returns the very same handle from the cache. Each load needs its own
    // release, hence the two calls below.
    EXPECT_EQ(again, h);
    EXPECT_EQ(IncludeCache_Release(h), 0);
    EXPECT_EQ(IncludeCache_Release(h), 0);

    OSSpec missing;
    OS_MakeFileSpec(Path("none.h").c_str(), &missing);
    EXPECT_NE(LoadFileText(nullptr, &missing, &h, &binary), 0);
    IncludeCache_Terminate();
}

// A text of 9 MiB is read afresh by each load, so the two handles differ and each has to be
// released separately.
TEST_F(DepsTest, BigTextIsLoadedButNotCached)
{
    Write("big.h", std::string(9 * 1024 * 1024, 'x'));
    OSSpec spec;
    OS_MakeFileSpec(Path("big.h").c_str(), &spec);
    IncludeCache_Initialize();
    OSHandle *first = nullptr, *second = nullptr;
    uint8_t binary;
    ASSERT_EQ(LoadFileText(nullptr, &spec, &first, &binary), 0);
    ASSERT_EQ(LoadFileText(nullptr, &spec, &second, &binary), 0);
    EXPECT_NE(first, second);
    EXPECT_EQ(IncludeCache_Find(&spec, &binary), nullptr);
    IncludeCache_Release(first);
    IncludeCache_Release(second);
    IncludeCache_Terminate();
}

// The handle record itself is allocated too, because the cache keeps the pointer after a
// successful add. A record on the stack would be gone while still in use.
OSHandle *NewText(uint32_t size)
{
    auto *h = static_cast<OSHandle *>(xcalloc("test", sizeof(OSHandle)));
    OS_NewHandle(size, h);
    return h;
}

TEST_F(DepsTest, CacheEvictsLeastRecentlyUsedUnlockedTextsAndKeepsOneBinary)
{
    IncludeCache_Initialize();
    OSSpec a, b, c, p1, p2;
    OS_MakeFileSpec(Path("a").c_str(), &a);
    OS_MakeFileSpec(Path("b").c_str(), &b);
    OS_MakeFileSpec(Path("c").c_str(), &c);
    OS_MakeFileSpec(Path("p1").c_str(), &p1);
    OS_MakeFileSpec(Path("p2").c_str(), &p2);
    // Two such texts fit the budget and three do not: with a budget of 8 the size would be 3, and
    // 6 fits while 9 does not.
    const uint32_t third = kIncludeCacheBudget / 3 + 1;
    OSHandle *ha = NewText(third), *hb = NewText(third), *hc = NewText(third);
    ASSERT_TRUE(IncludeCache_Add(&a, ha, 0));
    ASSERT_TRUE(IncludeCache_Add(&b, hb, 0));
    // A text is still locked after being added and can't be evicted until it is released.
    IncludeCache_Release(ha);
    IncludeCache_Release(hb);
    uint8_t binary;
    ::usleep(2000);
    // A find locks the text and marks it as just used. The short sleep before it makes sure that
    // the new time differs from the one b got when it was added.
    ASSERT_EQ(IncludeCache_Find(&a, &binary), ha);  // a is now newer than b
    IncludeCache_Release(ha);
    // There is no room for a third text, so the older of the two unlocked ones, b, has to go.
    ASSERT_TRUE(IncludeCache_Add(&c, hc, 0));
    EXPECT_EQ(IncludeCache_Find(&a, &binary), ha);
    IncludeCache_Release(ha);
    EXPECT_EQ(IncludeCache_Find(&b, &binary), nullptr);

    // Everything locked: a new text stays with the caller.
    IncludeCache_Find(&a, &binary);
    OSHandle *hd = NewText(third * 2);
    // a is locked again by the find above and c has been locked since it was added, so nothing can
    // be evicted. The add fails and hd stays with the caller.
    EXPECT_FALSE(IncludeCache_Add(&b, hd, 0));
    IncludeCache_Release(hd);  // not cached: freed

    // Binary entries follow a rule of their own: adding the second drops the first, although there
    // is budget left and the first was never released.
    OSHandle *pch1 = NewText(16), *pch2 = NewText(16);
    ASSERT_TRUE(IncludeCache_Add(&p1, pch1, 1));
    ASSERT_TRUE(IncludeCache_Add(&p2, pch2, 1));
    EXPECT_EQ(IncludeCache_Find(&p1, &binary), nullptr);
    EXPECT_EQ(IncludeCache_Find(&p2, &binary), pch2);
    EXPECT_EQ(binary, 1);
    IncludeCache_Terminate();
}

}  // namespace
