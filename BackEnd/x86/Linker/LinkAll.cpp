#include "BackEnd/x86/Linker/LinkAll.h"

#include <cstring>

#include "BackEnd/x86/Linker/LinkUtil.h"
#include "BackEnd/x86/Linker/LinkerFace.h"
#include "BackEnd/x86/Linker/LinkerMessages.h"
#include "FrontEnd/Common/MemPool.h"

MergeRequest *gLinkMerges;

namespace {
MergeRequest **gMergeTail;
}  // namespace

void LinkAll_Init()
{
    gLinkMerges = nullptr;
    gMergeTail = &gLinkMerges;
}

void LinkAll_AddMergeRequest(const char *from, const char *to)
{
    auto *request = static_cast<MergeRequest *>(Mem_GlobalAlloc(sizeof(MergeRequest)));
    request->next = nullptr;
    request->from = LinkUtil_DuplicateString(from);
    request->to = LinkUtil_DuplicateString(to);
    *gMergeTail = request;
    gMergeTail = &request->next;
}

// stand-in: layout and relocation are not built; the link fails here.
void LinkAll_ResolveAndLayout()
{
    linkError = 1;
    Linker_Report(2, kLinkMsgNotImplemented, "Section layout");
}
