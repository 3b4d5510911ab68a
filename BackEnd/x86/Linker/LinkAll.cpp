#include "BackEnd/x86/Linker/LinkAll.h"

#include <cstring>

#include "BackEnd/x86/Linker/LinkFile.h"
#include "BackEnd/x86/Linker/LinkSYM.h"
#include "BackEnd/x86/Linker/LinkUtil.h"
#include "FrontEnd/Common/NameTable.h"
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

namespace {

// The relocations of kept contributions whose symbols stayed undefined are
// noted and reported, as relocation resolution does.
void NoteUndefinedReferences()
{
    for (ObjectModule *m = gLinkModules; m; m = m->next)
        for (uint32_t n = 0; m->contributions && n < m->reader.sectionsRead; n++) {
            SectionContrib *c = m->contributions[n];
            if (!c || !c->kept || !c->section->relocs)
                continue;
            for (uint32_t i = 0; i < c->section->relocCount; i++) {
                const COFFReadReloc &reloc = c->section->relocs[i];
                COFFReadSymbol *coff =
                    reloc.symbolIndex < m->reader.symbolEntries ? m->reader.symbols[reloc.symbolIndex] : nullptr;
                if (!coff || (coff->storageClass != 2 && coff->storageClass != 105))
                    continue;
                if (!LinkSYM_SymbolOfIndex(m, reloc.symbolIndex) ||
                    !LinkSYM_Lookup(coff->name->text))
                    LinkSYM_NoteUndefinedReference(coff->name->text, c, &reloc);
            }
        }
    LinkSYM_ReportUndefined();
}

}  // namespace

// stand-in: layout and relocation are not built; after the undefined
// references are reported the link fails here.
void LinkAll_ResolveAndLayout()
{
    NoteUndefinedReferences();
    if (linkError)
        return;
    linkError = 1;
    Linker_Report(2, kLinkMsgNotImplemented, "Section layout");
}
