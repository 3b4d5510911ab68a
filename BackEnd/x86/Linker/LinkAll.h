// Section layout and relocation: the merge requests commands record, and
// the layout pass itself.
#pragma once

struct MergeRequest {
    MergeRequest *next;
    const char *from;
    const char *to;
};

extern MergeRequest *gLinkMerges;

void LinkAll_Init();
void LinkAll_AddMergeRequest(const char *from, const char *to);
// Stand-in until layout is built.
void LinkAll_ResolveAndLayout();
