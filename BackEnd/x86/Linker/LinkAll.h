// Section layout and relocation: the merge requests commands record, the
// layout pass that gives every kept contribution its address and file
// offset, and the link map written from the result.
#pragma once

#include <cstdint>

#include "BackEnd/Common/Import/COFFRead.h"

struct SectionContrib;

struct MergeRequest {
    MergeRequest *next;
    const char *from;
    const char *to;
};

// What layout leaves for the image writer.
struct LinkLayout {
    uint32_t headerSize;
    uint32_t imageSections;
    uint32_t codeBase, dataBase;
    uint32_t codeSize, initializedSize, uninitializedSize;
    uint32_t imageEnd;  // address after the last section
    uint32_t fileEnd;   // file offset after the last section's bytes
};

// What a folded contribution becomes: a near jump with one relocation. A
// jump into another module keeps its target here, as a record of that
// module, since a symbol-table index would name a symbol of the wrong one.
struct FoldJump {
    COFFReadReloc reloc;
    uint32_t order;
    const COFFReadSymbol *target;  // the kept contribution's section symbol (type 0x8000)
    uint8_t code[5];
};

inline constexpr uint16_t kRelocFoldJump = 0x8000;

extern MergeRequest *gLinkMerges;
extern LinkLayout gLinkLayout;

void LinkAll_Init();
void LinkAll_AddMergeRequest(const char *from, const char *to);
void LinkAll_ResolveAndLayout();
// Whether two contributions can stand for each other.
bool MergeFunction(SectionContrib *a, SectionContrib *b);
// Where a reference of the relocation type to the contribution lands once
// folded contributions are followed to the copy they jump to; a folded
// contribution whose address was taken stays itself except for calls.
SectionContrib *LinkAll_FollowFolded(SectionContrib *contribution, uint16_t type);

void LinkAll_OpenMapFile();
void LinkAll_CloseMapFile();
void LinkAll_WriteMapSections();
void LinkAll_WriteMapPublics();
