/*
 * Checks the state in which projects and targets start out and how they are released. A project
 * holds a linked list of targets, and each target holds its own files, paths, segments and
 * overlays, so terminating the project has to work down through all of them. Targets that never
 * join a project are deleted by the test itself.
 */
#include "Src/Project/CLProj.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <unistd.h>

namespace {

// Packs four characters into 32 bits with the first in the top byte: "8086" gives 0x38303836. The
// array parameter rejects literals of any other length at compile time, and the uint8_t casts keep
// a negative char from spreading its sign over the higher bytes.
constexpr uint32_t FourCC(const char (&s)[5])
{
    return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) | (uint32_t(uint8_t(s[2])) << 8) |
           uint32_t(uint8_t(s[3]));
}

// The working directory with a slash at its end, the form in which projects and targets store it.
// The root directory already ends in one and gets no second.
std::string Cwd()
{
    char buf[4096];
    std::string s = getcwd(buf, sizeof buf) ? buf : "";
    if (s.empty() || s.back() != '/')
        s += '/';
    return s;
}

TEST(Project, InitializeHasNoTargetAndTheWorkingDirectory)
{
    Project proj;
    // Fills the structure with a nonzero pattern, so that a field Proj_Initialize does not set
    // cannot pass as null or empty by chance.
    std::memset(&proj, 0x55, sizeof proj);
    EXPECT_EQ(Proj_Initialize(&proj), 1);
    EXPECT_EQ(proj.targets, nullptr);
    EXPECT_EQ(std::string(proj.projectDirectory.s), Cwd());
    EXPECT_STREQ(proj.projectName.s, "");
    EXPECT_EQ(Proj_Terminate(&proj), 1);
}

TEST(Project, TargetsAreAppendedAndAllFreed)
{
    Project proj;
    Proj_Initialize(&proj);
    Target *a = Target_New("a", FourCC("8086"), FourCC("wint"), FourCC("c++ "));
    Target *b = Target_New("b", FourCC("8086"), FourCC("wint"), FourCC("c++ "));
    Targets_Add(&proj.targets, a);
    Targets_Add(&proj.targets, b);
    EXPECT_EQ(proj.targets, a);
    EXPECT_EQ(a->next, b);
    EXPECT_EQ(b->next, nullptr);
    Files_AddFile(&b->files, File_New());
    EXPECT_EQ(Proj_Terminate(&proj), 1);
    EXPECT_EQ(proj.targets, nullptr);
}

TEST(Project, NullProjectIsFatal)
{
    EXPECT_DEATH(Proj_Terminate(nullptr), "Src/Project/CLProj.*Proj_Terminate.*this != \\(\\(void \\*\\)0\\)");
}

TEST(Target, NewTargetHoldsItsDefaults)
{
    Target *t = Target_New("default", FourCC("8086"), FourCC("wint"), FourCC("c++ "));
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t->targetName, "default");
    EXPECT_EQ(t->cpu, FourCC("8086"));
    EXPECT_EQ(t->os, FourCC("wint"));
    EXPECT_EQ(t->lang, FourCC("c++ "));
    EXPECT_NE(t->targetinfo, nullptr);
    EXPECT_EQ(t->linkmodel, kMemoryModelFlat);
    EXPECT_EQ(std::string(t->outputDirectory.s), Cwd());
    EXPECT_EQ(Files_Count(&t->files), 0);
    EXPECT_EQ(Files_Count(&t->pchs), 0);
    EXPECT_EQ(Paths_Count(&t->userPaths), 0);
    EXPECT_EQ(Paths_Count(&t->sysPaths), 0);
    EXPECT_EQ(t->virtualFiles, nullptr);
    EXPECT_EQ(t->incls.count, 0);
    EXPECT_EQ(t->incls.target, t);
    EXPECT_EQ(t->linker, nullptr);
    for (FileNameCacheEntry *head : t->fileNameCache)
        EXPECT_EQ(head, nullptr);

    ASSERT_EQ(Segments_Count(&t->segs), 2);
    EXPECT_STREQ(Segments_GetSegment(&t->segs, 0)->name, "Jump Table");
    EXPECT_EQ(Segments_GetSegment(&t->segs, 0)->attrs, 0x0028);
    EXPECT_STREQ(Segments_GetSegment(&t->segs, 1)->name, "Main");
    EXPECT_EQ(Segments_GetSegment(&t->segs, 1)->attrs, 0xFFFF);
    EXPECT_EQ(Segments_GetSegment(&t->segs, 2), nullptr);

    ASSERT_EQ(Overlays_CountGroups(&t->linkage), 1);
    OvlGroup *grp = Overlays_GetOvlGroup(&t->linkage, 0);
    ASSERT_NE(grp, nullptr);
    EXPECT_STREQ(grp->name, "main_application");
    EXPECT_EQ(grp->addr[0], 0u);
    EXPECT_EQ(grp->addr[1], 0u);
    ASSERT_EQ(OvlGroup_CountOverlays(grp), 1);
    Overlay *oly = Overlays_GetOverlayInGroup(&t->linkage, 0, 0);
    ASSERT_NE(oly, nullptr);
    EXPECT_STREQ(oly->name, "MAIN");
    EXPECT_EQ(Overlay_CountFiles(oly), 0);
    Target_Delete(t);
}

TEST(Target, NameIsCutAtSixtyFourCharacters)
{
    std::string longName(80, 'n');
    Target *t = Target_New(longName.c_str(), 0, 0, 0);
    // Reads the array by its size, not up to a zero: all 64 bytes are name characters, so a name
    // this long has no terminator inside the array.
    EXPECT_EQ(std::string(t->targetName, sizeof t->targetName), std::string(64, 'n'));
    Target_Delete(t);
}

}  // namespace
