// The rules of the points-to records: which sets collapse, which places
// overlap or cover one another, and how maps take entries and compare.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/Optimizer/IroPointerAnalysisADTs.h"
#include "tests/FrontEnd/Optimizer/LinearBuilder.h"

namespace {

// Checks the value rules of locations, location sets and points-to maps on hand-made memory
// blocks, with no code to analyse. Blocks creates the objects, groups and locals that a block's
// payload refers to, and At turns a block into a location at offset 0. The tests pass such
// locations through the PALocation, PALocationSet and PAPointsToMap functions and compare the
// outcome, mostly row by row from a table. The records are linked by plain pointers into deques,
// which keep their elements in place as they grow, so a Blocks must outlive the locations made
// from it.
struct Blocks {
    std::deque<Object> objects;
    std::deque<PAObjectGroup> groups;
    std::deque<PALocalVar> locals;
    std::deque<PAMemoryBlock> blocks;

    PAMemoryBlock *Global()
    {
        Object *o = Zeroed(objects);
        o->datatype = DATA_KIND_DATA;
        o->type = &stsignedint;
        PAObjectGroup &g = groups.emplace_back();
        g.objects.push_back(o);
        // Taken after the append, so numbers start at 1 and no two groups of one Blocks share a
        // number.
        g.number = uint32_t(groups.size());
        PAMemoryBlock &b = blocks.emplace_back();
        PAMemoryBlock_Init(&b, PAMB_GLOBAL, &g);
        return &b;
    }
    PAMemoryBlock *Param(const std::string &name)
    {
        PALocalVar &l = locals.emplace_back();
        // With no object, the name is all that can identify this local; the test that makes "p"
        // twice relies on it.
        l.object = nullptr;
        l.name = name;
        PAMemoryBlock &b = blocks.emplace_back();
        PAMemoryBlock_Init(&b, PAMB_LOCAL, &l);
        return &b;
    }
    PAMemoryBlock *Int(uint64_t address)
    {
        PAMemoryBlock &b = blocks.emplace_back();
        PAMemoryBlock_Init(&b, PAMB_INT, &address);
        return &b;
    }
};

PALocation At(PAMemoryBlock *b, uint32_t stride = 0) { return PALocation_Init(b, 0, stride, &stvoidptr); }

TEST(PointerAnalysisSets, AdditionRules)
{
    Blocks k;
    PAMemoryBlock *b[5] = {k.Global(), k.Global(), k.Global(), k.Global(), k.Global()};
    PAMemoryBlock *r = k.Global();
    struct Row {
        const char *what;
        std::vector<PALocation> added;
        uint32_t count;
        bool unknown;
        Type *unknownType;
    };
    // The first two rows sit on either side of the limit of four known places. Where an unknown
    // place is expected the count is 1, since it takes over the whole set. In the last row b[0]
    // with stride 4 displaces the exact b[0] but leaves b[1], hence 2.
    const Row rows[] = {
        {"four distinct places stay", {At(b[0]), At(b[1]), At(b[2]), At(b[3])}, 4, false, nullptr},
        {"a fifth collapses to the unknown place of its type",
         {At(b[0]), At(b[1]), At(b[2]), At(b[3]), PALocation_Init(b[4], 0, 0, &stcharptr)},
         1,
         true,
         &stcharptr},
        {"an untyped fifth gives the untyped unknown place",
         {At(b[0]), At(b[1]), At(b[2]), At(b[3]), PALocation_Init(b[4], 0, 0, nullptr)},
         1,
         true,
         nullptr},
        {"an equal place is not added twice", {At(b[0]), At(b[0])}, 1, false, nullptr},
        {"an unknown place absorbs everything after it",
         {PALocation_Unknown(&stvoidptr), At(b[0]), PALocation_Unknown(nullptr, r)},
         1,
         true,
         &stvoidptr},
        {"an unknown place replaces the set", {At(b[0]), At(b[1]), PALocation_Unknown(nullptr, r)}, 1, true, nullptr},
        {"a strided place replaces its block's places", {At(b[0]), At(b[1]), At(b[0], 4)}, 2, false, nullptr},
    };
    for (const Row &row : rows) {
        // Starts empty for each row and is filled in the listed order, which matters: an unknown
        // place added first keeps its own type, stvoidptr, although a null-typed one follows it.
        PALocationSet s;
        for (const PALocation &l : row.added)
            PALocationSet_Add(s, l);
        EXPECT_EQ(s.count(), row.count) << row.what;
        EXPECT_EQ(s.HasUnknown(), row.unknown) << row.what;
        if (row.unknown) {
            EXPECT_EQ(s.locations.front().type, row.unknownType) << row.what;
        }
    }
}

TEST(PointerAnalysisSets, PlacesAreBuiltWholeOrUnknown)
{
    Blocks k;
    PAMemoryBlock *g = k.Global();
    // The offset is not kept: 8 with stride 0 becomes offset 0 with stride 1, so the location no
    // longer claims one exact place in the block.
    PALocation moved = PALocation_Init(g, 8, 0, &stvoidptr);
    EXPECT_EQ(moved.offset, 0);
    EXPECT_EQ(moved.stride, 1u);
    PALocation strided = PALocation_Init(g, 0, 4, &stvoidptr);
    PALocation_AddOffset(strided, 8);  // a whole number of strides
    EXPECT_EQ(strided.stride, 4u);
    // 2 is no multiple of 4, so the stride drops to 1, not to the common divisor 2.
    PALocation_AddOffset(strided, 2);
    EXPECT_EQ(strided.stride, 1u);
    // A constant address ties the location to no known block, so it becomes the unrestricted
    // unknown place, but the type passed in survives.
    PALocation absolute = PALocation_Init(k.Int(0x1000), 0, 0, &stcharptr);
    EXPECT_TRUE(PALocation_IsUnrestricted(absolute));
    EXPECT_EQ(absolute.type, &stcharptr);
    // A parameter known by name only is the same local however often made.
    EXPECT_TRUE(PAMemoryBlock_Equal(k.Param("p"), k.Param("p")));
    EXPECT_FALSE(PAMemoryBlock_Equal(k.Param("p"), k.Param("q")));
}

TEST(PointerAnalysisSets, OverlapAndAlias)
{
    Blocks k;
    PAMemoryBlock *g = k.Global(), *h = k.Global();
    PALocation anywhere = PA_UnknownLocation;
    PALocation inG = PALocation_Unknown(&stvoidptr, g);
    struct Row {
        const char *what;
        PALocation a, b;
        bool overlap, alias;
    };
    const Row rows[] = {
        {"the unrestricted unknown place overlaps a known one", anywhere, At(g), true, true},
        {"and a known one the unrestricted unknown", At(h), anywhere, true, true},
        {"a place restricted to a block overlaps that block's places", inG, At(g), true, true},
        {"but not another block's", inG, At(h), false, true},
        {"two places restricted to one block overlap", inG, PALocation_Unknown(nullptr, g), true, true},
        {"places of different blocks do not", At(g), At(h), false, false},
        {"places of one block do", At(g), At(g, 1), true, true},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(PALocation_Overlap(row.a, 4, row.b, 4), row.overlap) << row.what;
        EXPECT_EQ(PALocation_Overlap(row.b, 4, row.a, 4), row.overlap) << row.what << " (reversed)";
        // MayAlias is the coarser question: for inG and a place in h it says true where Overlap
        // says false, so the one cannot stand in for the other.
        EXPECT_EQ(PALocation_MayAlias(row.a, row.b), row.alias) << row.what;
    }
    // Offsets are general in the rules even though built places keep 0.
    PALocation a = At(g), b = At(g);
    // Set by hand because PALocation_Init would turn the offset into a stride. Four bytes at 0 end
    // just where b begins; eight bytes at 0 reach into b's bytes 4 to 7.
    b.offset = 4;
    EXPECT_FALSE(PALocation_Overlap(a, 4, b, 4));
    EXPECT_TRUE(PALocation_Overlap(a, 8, b, 4));
    EXPECT_FALSE(PALocation_MayAlias(a, b));
}

TEST(PointerAnalysisMaps, EntriesAndEquality)
{
    Blocks k;
    PAMemoryBlock *g = k.Global(), *h = k.Global(), *x = k.Global(), *y = k.Global();
    auto targets = [](std::vector<PALocation> ls) {
        PALocationSet s;
        for (const PALocation &l : ls)
            PALocationSet_Add(s, l);
        return s;
    };
    PAPointsToMap m;
    // The result tells whether the map changed, which is what the expectations on later additions
    // depend on.
    EXPECT_TRUE(PAPointsToMap_Add(m, {At(g), 4, targets({At(x), At(y)})}));
    EXPECT_TRUE(PAPointsToMap_Add(m, {At(h), 4, targets({At(x)})}));
    // A covered place adds nothing.
    EXPECT_FALSE(PAPointsToMap_Add(m, {At(g), 4, targets({At(y)})}));
    // An overlapping place replaces the entries it overlaps.
    EXPECT_TRUE(PAPointsToMap_Add(m, {At(h, 1), 4, targets({At(y)})}));
    // Two, not three: the strided h entry took the place of the exact one.
    EXPECT_EQ(m.entries.size(), 2u);
    // The strided entry speaks for the place it replaced.
    ASSERT_NE(PAPointsToMap_Find(m, At(h), 4), nullptr);
    EXPECT_EQ(PAPointsToMap_Find(m, At(h), 4)->location.stride, 1u);

    PAPointsToMap reordered;
    // Entries and g's two targets go in the opposite order to m's, so equality must not depend on
    // position.
    PAPointsToMap_Add(reordered, {At(h, 1), 4, targets({At(y)})});
    PAPointsToMap_Add(reordered, {At(g), 4, targets({At(y), At(x)})});
    EXPECT_TRUE(PAPointsToMap_Equal(m, reordered));
    // Reordered held {y} for h and {y, x} for g; {x} equals neither, so the maps differ whichever
    // entry is in front.
    reordered.entries.front().targets = targets({At(x)});
    EXPECT_FALSE(PAPointsToMap_Equal(m, reordered));

    // Any memory may now point anywhere: nothing is stored, the map empties.
    EXPECT_TRUE(PAPointsToMap_Add(m, {PA_UnknownLocation, kPAUnknownSize, targets({PA_UnknownLocation})}));
    EXPECT_TRUE(m.entries.empty());
}

}  // namespace
