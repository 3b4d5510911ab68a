// Section layout and relocation: the merge requests commands record, the
// layout pass that gives every kept contribution its address and file
// offset, and the link map written from the result.
#pragma once

#include <cstdint>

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
    uint32_t imageEnd;   // address after the last section
    uint32_t fileEnd;    // file offset after the last section's bytes
};

extern MergeRequest *gLinkMerges;
extern LinkLayout gLinkLayout;

void LinkAll_Init();
void LinkAll_AddMergeRequest(const char *from, const char *to);
void LinkAll_ResolveAndLayout();

void LinkAll_OpenMapFile();
void LinkAll_CloseMapFile();
void LinkAll_WriteMapSections();
void LinkAll_WriteMapPublics();
