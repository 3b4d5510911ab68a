/*
 * Keeps an ordered, growing array of pointers to heap-allocated segments, each found by its 16-bit
 * index. A list begins with Segments_Initialize, which puts in two fixed entries, and ends with
 * Segments_Terminate, which frees the segments along with the array. Adding a segment therefore
 * hands its ownership to the list.
 */
#include "Src/Project/CLSegs.h"

#include "Src/OSLib/MemUtils.h"
#include "Src/OSLib/StringUtils.h"
#include "Src/Project/CLProjAssert.h"

namespace {
constexpr const char *kModule = "Src/Project/CLSegs";
constexpr uint16_t kSegsGrowth = 20;
}  // namespace

Segment *Segment_New(const char *name, uint16_t attrs)
{
    auto *seg = static_cast<Segment *>(xmalloc(nullptr, sizeof(Segment)));
    strcpyn(seg->name, name ? name : "", static_cast<size_t>(-1), sizeof(seg->name));
    seg->attrs = attrs;
    return seg;
}

void Segment_Free(Segment *seg) { xfree(seg); }

// Overwrites the fields without freeing anything, so a list already in use must go through
// Segments_Terminate first.
int Segments_Initialize(Segments *segs)
{
    CLPROJ_ASSERT(kModule, segs != nullptr, "segs != ((void *)0)");
    segs->segsArray = nullptr;
    segs->arraySize = 0;
    segs->segsCount = 0;
    uint16_t idx;
    Segments_AddSegment(segs, Segment_New("Jump Table", 0x0028), &idx);
    CLPROJ_ASSERT(kModule, idx == 0, "idx==0");
    Segments_AddSegment(segs, Segment_New("Main", 0xFFFF), &idx);
    CLPROJ_ASSERT(kModule, idx == 1, "idx==1");
    return 1;
}

int Segments_Terminate(Segments *segs)
{
    CLPROJ_ASSERT(kModule, segs != nullptr, "segs != ((void *)0)");
    for (uint16_t i = 0; i < segs->segsCount; i++)
        Segment_Free(segs->segsArray[i]);
    xfree(segs->segsArray);
    segs->segsArray = nullptr;
    segs->arraySize = 0;
    segs->segsCount = 0;
    return 1;
}

int Segments_AddSegment(Segments *segs, Segment *seg, uint16_t *index)
{
    CLPROJ_ASSERT(kModule, segs != nullptr, "segs != ((void *)0)");
    if (segs->segsCount >= segs->arraySize) {
        // The count is a 16-bit field; a list can never hold more than that.
        CLPROJ_ASSERT(kModule, segs->arraySize <= 0xFFFF - kSegsGrowth, "segs->arraySize <= 0xFFFF - 20");
        // Capacity climbs from 0 in steps of 20: 65500 still grows to 65520, where the next growth
        // fails the assert, so the sum cannot wrap.
        uint16_t newSize = static_cast<uint16_t>(segs->arraySize + kSegsGrowth);
        segs->segsArray = static_cast<Segment **>(xrealloc("segments", segs->segsArray, sizeof(Segment *) * newSize));
        segs->arraySize = newSize;
    }
    // Taken before the count goes up, so it is the new segment's own position; callers that don't
    // need it pass null.
    if (index)
        *index = segs->segsCount;
    segs->segsArray[segs->segsCount++] = seg;
    return 1;
}

Segment *Segments_GetSegment(Segments *segs, uint16_t index)
{
    CLPROJ_ASSERT(kModule, segs != nullptr, "segs != ((void *)0)");
    // Also covers an empty list, whose array may be null.
    if (index >= segs->segsCount)
        return nullptr;
    return segs->segsArray[index];
}

uint16_t Segments_Count(Segments *segs)
{
    CLPROJ_ASSERT(kModule, segs != nullptr, "segs != ((void *)0)");
    return segs->segsCount;
}
