/*
 * Checks the segment list and the tree of overlay groups, overlays and file numbers. Both
 * structures start with default entries after initialization, so the indices given to added
 * entries begin after those. What is added to a parent is released with it, while a segment or
 * overlay that joined none is freed by the test. The last tests cover the fatal paths, null
 * arguments and exhausted memory, each in a child process.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdio>
#include <string>

#include "Src/Project/CLOverlays.h"
#include "Src/Project/CLSegs.h"

namespace {

TEST(Segments, AddGetAndCount)
{
    Segments segs;
    Segments_Initialize(&segs);
    uint16_t idx = 0;
    for (int i = 0; i < 30; i++) {  // past one growth step
        EXPECT_EQ(Segments_AddSegment(&segs, Segment_New(("s" + std::to_string(i)).c_str(), uint16_t(i)), &idx), 1);
        // Two default segments hold indices 0 and 1, so the first one added gets 2. After 30
        // additions the count is 32, and the last index, 31, holds "s29".
        EXPECT_EQ(idx, i + 2);
    }
    EXPECT_EQ(Segments_Count(&segs), 32);
    EXPECT_STREQ(Segments_GetSegment(&segs, 31)->name, "s29");
    EXPECT_EQ(Segments_GetSegment(&segs, 31)->attrs, 29);
    EXPECT_EQ(Segments_GetSegment(&segs, 32), nullptr);
    Segments_Terminate(&segs);
    EXPECT_EQ(Segments_Count(&segs), 0);
}

TEST(Segments, NameIsCutTo31Characters)
{
    Segment *s = Segment_New(std::string(40, 'n').c_str(), 7);
    EXPECT_EQ(std::string(s->name), std::string(31, 'n'));
    Segment_Free(s);
}

// A target with groups g0 (the default, one overlay "MAIN" without files)
// and g1 holding overlays o0 {10, 11} and o1 {}.
struct OverlaysFixture : ::testing::Test {
    Overlays ovls{};
    void SetUp() override
    {
        Overlays_Initialize(&ovls);
        // Starts at a value that is no valid index, so that a call which fails to store its result
        // is noticed.
        int32_t idx = -1;
        OvlGroup *g1 = OvlGroup_New("g1", 0x1000, 0x2);
        ASSERT_EQ(Overlays_AddOvlGroup(&ovls, g1, &idx), 1);
        EXPECT_EQ(idx, 1);
        Overlay *o0 = Overlay_New("o0");
        // g1 is already in the list when it is filled; the pointer stays good because adding a
        // group takes over the object itself.
        OvlGroup_AddOverlay(g1, o0, &idx);
        EXPECT_EQ(idx, 0);
        OvlGroup_AddOverlay(g1, Overlay_New("o1"), &idx);
        EXPECT_EQ(idx, 1);
        Overlay_AddFile(o0, 10, &idx);
        EXPECT_EQ(idx, 0);
        Overlay_AddFile(o0, 11, &idx);
        EXPECT_EQ(idx, 1);
    }
    void TearDown() override { Overlays_Terminate(&ovls); }
};

struct FileInOverlayCase {
    const char *name;
    int32_t grp, oly, file, expected;
};

class FileInOverlayTest : public OverlaysFixture, public ::testing::WithParamInterface<FileInOverlayCase> {};

TEST_P(FileInOverlayTest, AnswersFileNumberOrMinusOne)
{
    const FileInOverlayCase &c = GetParam();
    EXPECT_EQ(Overlays_GetFileInOverlay(&ovls, c.grp, c.oly, c.file), c.expected);
}

// Each index is tried at or past its end, and the file index below zero as well; all of these
// answer -1 instead of failing. File number 10 is told from its index 0, so an answer of the index
// itself would be caught.
INSTANTIATE_TEST_SUITE_P(
    Lookups, FileInOverlayTest,
    ::testing::Values(FileInOverlayCase{"First", 1, 0, 0, 10}, FileInOverlayCase{"Second", 1, 0, 1, 11},
                      FileInOverlayCase{"IndexEqualToCount", 1, 0, 2, -1},
                      FileInOverlayCase{"NegativeIndex", 1, 0, -1, -1}, FileInOverlayCase{"EmptyOverlay", 1, 1, 0, -1},
                      FileInOverlayCase{"DefaultOverlay", 0, 0, 0, -1}, FileInOverlayCase{"NoSuchOverlay", 1, 2, 0, -1},
                      FileInOverlayCase{"NoSuchGroup", 2, 0, 0, -1}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(OverlaysFixture, WalksGroupsAndOverlays)
{
    EXPECT_EQ(Overlays_CountGroups(&ovls), 2);
    OvlGroup *g1 = Overlays_GetOvlGroup(&ovls, 1);
    ASSERT_NE(g1, nullptr);
    EXPECT_STREQ(g1->name, "g1");
    EXPECT_EQ(g1->addr[0], 0x1000u);
    EXPECT_EQ(g1->addr[1], 0x2u);
    EXPECT_EQ(Overlays_GetOvlGroup(&ovls, 2), nullptr);
    EXPECT_EQ(OvlGroup_CountOverlays(g1), 2);
    EXPECT_STREQ(OvlGroup_GetOverlay(g1, 1)->name, "o1");
    EXPECT_EQ(OvlGroup_GetOverlay(g1, 2), nullptr);
    // The direct lookup and the two-step one must give the same object, not just equal names.
    EXPECT_EQ(Overlays_GetOverlayInGroup(&ovls, 1, 1), OvlGroup_GetOverlay(g1, 1));
    EXPECT_EQ(Overlays_GetOverlayInGroup(&ovls, 5, 0), nullptr);
    EXPECT_EQ(Overlay_CountFiles(OvlGroup_GetOverlay(g1, 0)), 2);
}

TEST(Overlays, FileListGrowsPastSeveralSteps)
{
    Overlay *oly = Overlay_New(std::string(300, 'o').c_str());
    // The 300-character name is cut to 255. The additions below pass null for the index, which
    // callers may do when they do not need it.
    EXPECT_EQ(std::string(oly->name), std::string(255, 'o'));
    for (int32_t i = 0; i < 100; i++)
        Overlay_AddFile(oly, i * 3, nullptr);
    EXPECT_EQ(Overlay_CountFiles(oly), 100);
    EXPECT_EQ(oly->list[99], 297);
    Overlay_Delete(oly);
}

struct MisuseCase {
    const char *name;
    void (*run)();
    const char *pattern;
};

class SegsOverlaysMisuseTest : public ::testing::TestWithParam<MisuseCase> {};

TEST_P(SegsOverlaysMisuseTest, IsFatalAssertionNamingTheModule) { EXPECT_DEATH(GetParam().run(), GetParam().pattern); }

// The segment patterns expect the failed condition in the message, the overlay patterns the name
// of the null argument. Arguments such as Segment_New("s", 0) are built first, so they must
// succeed for the intended check to be reached.
INSTANTIATE_TEST_SUITE_P(
    Cases, SegsOverlaysMisuseTest,
    ::testing::Values(
        MisuseCase{"NullSegmentsAdd", [] { Segments_AddSegment(nullptr, Segment_New("s", 0), nullptr); },
                   "Src/Project/CLSegs.*segs != \\(\\(void \\*\\)0\\)"},
        MisuseCase{"NullSegmentsGet", [] { Segments_GetSegment(nullptr, 0); },
                   "Src/Project/CLSegs.*segs != \\(\\(void \\*\\)0\\)"},
        MisuseCase{"NullOverlaysCount", [] { Overlays_CountGroups(nullptr); }, "Src/Project/CLOverlays.*`this'"},
        MisuseCase{"NullGroupAdded",
                   [] {
                       Overlays o;
                       Overlays_Initialize(&o);
                       Overlays_AddOvlGroup(&o, nullptr, nullptr);
                   },
                   "Src/Project/CLOverlays.*`grp'"},
        MisuseCase{"NullOverlayAdded", [] { OvlGroup_AddOverlay(OvlGroup_New("g", 0, 0), nullptr, nullptr); },
                   "Src/Project/CLOverlays.*`oly'"},
        MisuseCase{"GroupWithoutName", [] { OvlGroup_New(nullptr, 0, 0); },
                   "Src/Project/CLOverlays.*OvlGroup_New.*`name'"},
        MisuseCase{"NullOverlayAddFile", [] { Overlay_AddFile(nullptr, 1, nullptr); },
                   "Src/Project/CLOverlays.*`this'"}),
    [](const auto &info) { return std::string(info.param.name); });

#if defined(__SANITIZE_ADDRESS__)
// GCC announces the sanitizer with a macro, Clang through __has_feature. That test sits in an #if
// of its own because a compiler without __has_feature could not parse the call.
#define QZ_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QZ_UNDER_ASAN 1
#endif
#endif

// Exhausting memory while a list grows ends the run through the checked
// allocator with the list's label.
TEST(Overlays, GrowthFailureGoesThroughCheckedAllocator)
{
#ifdef QZ_UNDER_ASAN
    GTEST_SKIP() << "address-space limits do not work under the sanitizer";
#else
    // Runs in a child process, so the lowered memory limit and the exit do not touch the other
    // tests.
    EXPECT_EXIT(
        {
            Overlay *oly = Overlay_New("o");
            struct rlimit lim;
            getrlimit(RLIMIT_AS, &lim);
            FILE *statm = std::fopen("/proc/self/statm", "r");
            unsigned long pages = 0;
            if (statm && std::fscanf(statm, "%lu", &pages) == 1) {
                // The first number in statm is the process's total size in pages, so the limit
                // becomes the present size plus 8 MiB: 10000 pages give 40960000 + 8388608 =
                // 49348608 bytes. The loop below makes up to 268435455 additions, far more than
                // that room can hold, so a growth step must fail before std::exit(0) is reached.
                lim.rlim_cur = pages * 4096ul + (8ul << 20);
                setrlimit(RLIMIT_AS, &lim);
            }
            for (int32_t i = 0; i < 0x7FFFFFFF / 8; i++)
                Overlay_AddFile(oly, i, nullptr);
            std::exit(0);
        },
        ::testing::ExitedWithCode(233),
        "\\*\\*\\* Out of memory when resizing buffer to [0-9]+ bytes for overlay file list");
#endif
}

}  // namespace
