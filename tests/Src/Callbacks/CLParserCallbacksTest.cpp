/*
 * Calls the entries of the parser plug-in's function table as a plug-in would, through
 * ParserTable() with the Pars() context, and checks what they did to the current target. Effects
 * are read from gTarg and the context's shadow record, or through the compiler's table with Base()
 * and Comp(), which shows that both plug-ins look at one target. The refusals are checked by their
 * numeric answers. CallbacksTest builds a new project and target for each test, so counts start
 * afresh.
 */
#include "Src/Callbacks/CLParserCallbacks.h"

#include <sys/stat.h>

#include "tests/Src/Callbacks/CallbacksFixture.h"

namespace {

using ParserCallbacks = CallbacksTest;

// The slash added to dir marks the path as a directory. In these tests a position of -1 appends,
// flags of 1 choose the user paths and flags of 0 the system paths; the fields not set here stay
// zero.
KXParserAccessPathOS PathOf(const std::string &dir, int32_t position, uint8_t recursive, uint8_t flags)
{
    KXParserAccessPathOS path{};
    std::snprintf(path.spec.path.s, sizeof path.spec.path.s, "%s/", dir.c_str());
    path.position = position;
    path.recursive = recursive;
    path.flags = flags;
    return path;
}

TEST_F(ParserCallbacks, RepeatedPathsAreKeptOnceUnlessNowRecursive)
{
    ::mkdir((dir_ + "/inc").c_str(), 0777);
    ::mkdir((dir_ + "/inc/sub").c_str(), 0777);
    // Created before any path is added, because the lookup at the end expects adding the directory
    // to have picked up the files already in it.
    WriteFile("inc/sub/deep.h", "");
    KXParserAccessPathOS plain = PathOf(dir_ + "/inc", -1, 0, 1);
    EXPECT_EQ(ParserTable().AddAccessPath(Pars(), &plain), 0);
    EXPECT_EQ(ParserTable().AddAccessPath(Pars(), &plain), 0);
    EXPECT_EQ(Paths_Count(&gTarg->userPaths), 1);
    EXPECT_EQ(Paths_Count(&gTarg->sysPaths), 0);
    EXPECT_EQ(Pars()->shadow->userPathsChanged, 1);

    // The same directory with the recursive flag counts as a new entry: the plain one keeps its
    // null recursive pointer and a second one follows it, so the count goes from 1 to 2. Repeating
    // the recursive request then changes nothing.
    KXParserAccessPathOS recursive = PathOf(dir_ + "/inc", -1, 1, 1);
    EXPECT_EQ(ParserTable().AddAccessPath(Pars(), &recursive), 0);
    ASSERT_EQ(Paths_Count(&gTarg->userPaths), 2);
    EXPECT_EQ(Paths_GetPath(&gTarg->userPaths, 0)->recursive, nullptr);
    EXPECT_NE(Paths_GetPath(&gTarg->userPaths, 1)->recursive, nullptr);
    EXPECT_EQ(ParserTable().AddAccessPath(Pars(), &recursive), 0);
    EXPECT_EQ(Paths_Count(&gTarg->userPaths), 2);

    // A position adds the path again, there.
    KXParserAccessPathOS first = PathOf(dir_ + "/inc", 0, 0, 1);
    EXPECT_EQ(ParserTable().AddAccessPath(Pars(), &first), 0);
    EXPECT_EQ(Paths_Count(&gTarg->userPaths), 3);

    // The directory's files are in the target's name hash at once.
    Pars()->shadow->systemPathsChanged = 0;
    KXParserAccessPathOS system = PathOf(dir_ + "/inc/sub", -1, 0, 0);
    EXPECT_EQ(ParserTable().AddAccessPath(Pars(), &system), 0);
    EXPECT_EQ(Pars()->shadow->systemPathsChanged, 1);
    Path *where = nullptr;
    OSSpec found{};
    bool isUser = true;
    // Searches by bare name, with no directory given, so a hit means that the name hash knew the
    // file.
    EXPECT_TRUE(Target_FindFileName(gTarg, "deep.h", false, &where, &found, &isUser));
}

TEST_F(ParserCallbacks, SwapMovesAllButDefaultPaths)
{
    // The default path stands between two others, so the result shows both that it stays behind
    // and that its neighbours keep their order. From system /a/, /d/, /b/ and user /u/ come system
    // /d/ and user /u/, /a/, /b/.
    const char *dirs[] = {"/a/", "/d/", "/b/"};
    uint16_t flags[] = {0, kPathFlagDefault, 0};
    for (int i = 0; i < 3; i++) {
        Path *p = Path_New(dirs[i]);
        p->flags = flags[i];
        Paths_AddPath(&gTarg->sysPaths, p);
    }
    Paths_AddPath(&gTarg->userPaths, Path_New("/u/"));
    EXPECT_EQ(ParserTable().SwapAccessPaths(Pars()), 0);
    ASSERT_EQ(Paths_Count(&gTarg->sysPaths), 1);
    EXPECT_STREQ(Paths_GetPath(&gTarg->sysPaths, 0)->spec->s, "/d/");
    ASSERT_EQ(Paths_Count(&gTarg->userPaths), 3);
    EXPECT_STREQ(Paths_GetPath(&gTarg->userPaths, 0)->spec->s, "/u/");
    EXPECT_STREQ(Paths_GetPath(&gTarg->userPaths, 1)->spec->s, "/a/");
    EXPECT_STREQ(Paths_GetPath(&gTarg->userPaths, 2)->spec->s, "/b/");
}

TEST_F(ParserCallbacks, OutputNamesAndKinds)
{
    int32_t number = AddFile("a.c");
    File *file = Files_GetFile(&gTarg->files, number);
    // A negative number and a number past the target's single file are refused with different
    // answers, 3 and 9.
    EXPECT_EQ(ParserTable().SetFileOutputName(Pars(), -1, 1, "x.o"), 3);
    EXPECT_EQ(ParserTable().SetFileOutputName(Pars(), 7, 1, "x.o"), 9);
    EXPECT_EQ(ParserTable().SetFileOutputName(Pars(), number, 2, "a.i"), 0);
    EXPECT_EQ(file->outfileowner, kOutputPreprocessed);
    // Runs in a child to capture the warning. The child starts from the state reached so far, with
    // a.i already the file's name, and that is why a second name draws the message.
    ChildResult r = RunInChild(
        [&] { std::printf("%d %s\n", ParserTable().SetFileOutputName(Pars(), number, 5, "b.x"), file->outfilename); });
    // The unknown kind is refused after the name was taken.
    EXPECT_EQ(r.out, "3 b.x\n");
    EXPECT_NE(r.err.find("More than one output filename specified for 'a.c'; ignoring 'a.i'"), std::string::npos)
        << r.err;
}

TEST_F(ParserCallbacks, FlatTargetsHaveNoSegmentsOrOverlays)
{
    // The low word comes first: the group read back below has addressLow 0x1000 and addressHigh
    // 0x2.
    uint32_t address[2] = {0x1000, 0x2};
    int32_t number = -1;
    // Under the target's initial link model each of the four calls answers 4 and leaves number at
    // -1.
    EXPECT_EQ(ParserTable().AddOverlay1Group(Pars(), "g", address, &number), 4);
    EXPECT_EQ(ParserTable().AddOverlay1(Pars(), "o", 0, &number), 4);
    EXPECT_EQ(ParserTable().AddSegment(Pars(), "s", 0, &number), 4);
    EXPECT_EQ(ParserTable().SetSegment(Pars(), 0, "s", 0), 4);
    EXPECT_EQ(number, -1);

    gTarg->linkmodel = kMemoryModelSegmented;
    int32_t before = Segments_Count(&gTarg->segs);
    EXPECT_EQ(ParserTable().AddSegment(Pars(), "a segment name longer than thirty-one", 7, &number), 0);
    EXPECT_EQ(number, before);
    // One segment was just added at index before, so before + 1 is the first index past the end.
    EXPECT_EQ(ParserTable().SetSegment(Pars(), before + 1, "s", 0), 513);
    KXSegmentInfo info{};
    EXPECT_EQ(Base().GetSegmentInfo(Comp(), number, &info), 0);
    // The 37 characters of the name are cut to 31, ending in "thir".
    EXPECT_STREQ(info.name, "a segment name longer than thir");
    EXPECT_EQ(info.attributes, 7);

    gTarg->linkmodel = kMemoryModelOverlays;
    int32_t groups = Overlays_CountGroups(&gTarg->linkage);
    int32_t groupNumber = -1;
    EXPECT_EQ(ParserTable().AddOverlay1Group(Pars(), "g", address, &groupNumber), 0);
    EXPECT_EQ(groupNumber, groups);
    // The new group has index groups, which makes groups + 1 the first invalid one. The overlay is
    // refused with 2 here, and the query further down with 3.
    EXPECT_EQ(ParserTable().AddOverlay1(Pars(), "o", groups + 1, &number), 2);
    EXPECT_EQ(ParserTable().AddOverlay1(Pars(), "o", groupNumber, &number), 0);
    // Overlays are numbered within their group, so the first one in the new group is 0.
    EXPECT_EQ(number, 0);
    KXOverlay1GroupInfo group{};
    EXPECT_EQ(Base().GetOverlay1GroupInfo(Comp(), groupNumber, &group), 0);
    EXPECT_STREQ(group.name, "g");
    EXPECT_EQ(group.addressLow, 0x1000u);
    EXPECT_EQ(group.addressHigh, 0x2u);
    EXPECT_EQ(group.overlayCount, 1u);
    EXPECT_EQ(Base().GetOverlay1GroupInfo(Comp(), groups + 1, &group), 3);
}

TEST_F(ParserCallbacks, StoredPanelsReachTheStoreAndTheDriver)
{
    // Static because the hook is a lambda without captures. It also outlives a run of the test,
    // hence the clear before use.
    static std::string hooked;
    hooked.clear();
    gMainPanelHook = [](const char *name) {
        hooked += name;
        hooked += ';';
        return 1;
    };
    OSHandle data{};
    OS_NewHandle(0, &data);
    OS_AppendHandle(&data, "abc", 3);
    EXPECT_EQ(ParserTable().SetNamedPreferences(Pars(), "My Panel", &data), 0);
    // Stores the now longer data under another spelling of the name. The hook sees each spelling
    // as given, while the store ignores case: the lookup of MY PANEL finds the four bytes of the
    // second call.
    OS_AppendHandle(&data, "d", 1);
    EXPECT_EQ(ParserTable().SetNamedPreferences(Pars(), "my panel", &data), 0);
    // Freed before the store is read, so the bytes compared below must be the store's own.
    OS_FreeHandle(&data);
    gMainPanelHook = nullptr;
    EXPECT_EQ(hooked, "My Panel;my panel;");

    OSHandle *copy = nullptr;
    ASSERT_EQ(Base().GetNamedPreferences(Comp(), "MY PANEL", &copy), 0);
    ASSERT_EQ(copy->size, 4u);
    EXPECT_EQ(std::memcmp(copy->data, "abcd", 4), 0);
}

TEST_F(ParserCallbacks, OutputDirectoryGoesToTargetAndContext)
{
    OSSpec spec{};
    std::snprintf(spec.path.s, sizeof spec.path.s, "/out/dir/");
    EXPECT_EQ(ParserTable().SetOutputFileDirectory(Pars(), &spec), 0);
    EXPECT_STREQ(gTarg->outputDirectory.s, "/out/dir/");
    EXPECT_STREQ(Pars()->outputFileDirectory.path.s, "/out/dir/");
}

}  // namespace
