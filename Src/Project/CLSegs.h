// Segments of a target's segmented memory model.
#pragma once

#include <cstdint>

struct Segment {
    char name[32];  // at most 31 characters
    uint16_t attrs;
};

struct Segments {
    // Owned by the list, as are the segments it points to; null until the first one is added.
    Segment **segsArray;
    // Slots allocated; the first segsCount of them are in use.
    uint16_t arraySize;
    uint16_t segsCount;
};

Segment *Segment_New(const char *name, uint16_t attrs);
void Segment_Free(Segment *seg);
int Segments_Initialize(Segments *segs);
int Segments_Terminate(Segments *segs);
int Segments_AddSegment(Segments *segs, Segment *seg, uint16_t *index);
Segment *Segments_GetSegment(Segments *segs, uint16_t index);
uint16_t Segments_Count(Segments *segs);
