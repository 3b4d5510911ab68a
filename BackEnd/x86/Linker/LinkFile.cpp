#include "BackEnd/x86/Linker/LinkFile.h"

#include <cstring>

#include "BackEnd/x86/Linker/LinkUtil.h"
#include "BackEnd/x86/Linker/LinkerFace.h"
#include "BackEnd/x86/Linker/LinkerMessages.h"
#include "FrontEnd/Common/MemPool.h"

DefaultLibEntry *gLinkDefaultLibs;
LinkOrderEntry *gLinkOrder;
SectionFlagsEntry *gLinkSectionFlags;
LibraryFile *gLinkLibraries;

namespace {

DefaultLibEntry **gDefaultLibTail;
LinkOrderEntry **gLinkOrderTail;
SectionFlagsEntry **gSectionFlagsTail;

template <typename T>
T *New()
{
    T *record = static_cast<T *>(Mem_GlobalAlloc(sizeof(T)));
    std::memset(record, 0, sizeof(T));
    return record;
}

DefaultLibEntry *Append(const char *name)
{
    DefaultLibEntry *entry = New<DefaultLibEntry>();
    entry->name = LinkUtil_DuplicateString(name);
    *gDefaultLibTail = entry;
    gDefaultLibTail = &entry->next;
    return entry;
}

// stand-in: the unbuilt loading steps report and fail the link.
void NotImplemented(const char *what)
{
    linkError = 1;
    Linker_Report(2, kLinkMsgNotImplemented, what);
}

}  // namespace

void LinkFile_Init()
{
    gLinkDefaultLibs = nullptr;
    gDefaultLibTail = &gLinkDefaultLibs;
    gLinkOrder = nullptr;
    gLinkOrderTail = &gLinkOrder;
    gLinkSectionFlags = nullptr;
    gSectionFlagsTail = &gLinkSectionFlags;
    gLinkLibraries = nullptr;
}

DefaultLibEntry *LinkFile_FindDefaultLibrary(const char *name)
{
    for (DefaultLibEntry *e = gLinkDefaultLibs; e; e = e->next)
        if (LinkUtil_CompareNoCaseN(e->name, name, 0xFFFFFFFFu) == 0)
            return e;
    return nullptr;
}

DefaultLibEntry *LinkFile_AddDefaultLibrary(const char *name, const char *referencedFrom)
{
    if (LinkFile_FindDefaultLibrary(name))
        return nullptr;
    DefaultLibEntry *entry = Append(name);
    entry->directive = 1;
    entry->referencedFrom = referencedFrom ? LinkUtil_DuplicateString(referencedFrom) : nullptr;
    return entry;
}

DefaultLibEntry *LinkFile_AddLibraryEntry(const char *name)
{
    if (DefaultLibEntry *known = LinkFile_FindDefaultLibrary(name)) {
        known->directive = known->found = known->reported = known->fromProject = 0;
        return known;
    }
    return Append(name);
}

void LinkFile_ClearDefaultLibraries()
{
    gLinkDefaultLibs = nullptr;
    gDefaultLibTail = &gLinkDefaultLibs;
}

bool LinkFile_HasDefaultLibDirectives()
{
    for (DefaultLibEntry *e = gLinkDefaultLibs; e; e = e->next)
        if (e->directive)
            return true;
    return false;
}

void LinkFile_AddLinkOrder(const char *symbol)
{
    LinkOrderEntry *entry = New<LinkOrderEntry>();
    entry->symbol = LinkUtil_DuplicateString(symbol);
    *gLinkOrderTail = entry;
    gLinkOrderTail = &entry->next;
}

void LinkFile_AddSectionFlags(const char *section, uint32_t flags)
{
    SectionFlagsEntry *entry = New<SectionFlagsEntry>();
    entry->section = LinkUtil_DuplicateString(section);
    entry->flags = flags;
    *gSectionFlagsTail = entry;
    gSectionFlagsTail = &entry->next;
}

bool ProcessObjectModule(ProjectFileEntry *)
{
    NotImplemented("Object module loading");
    return false;
}

LibraryFile *LinkFile_FindLibrary(const char *)
{
    return nullptr;
}

bool LinkFile_OpenLibrary(const char *, LibraryFile **library)
{
    *library = nullptr;
    NotImplemented("Reading libraries");
    return false;
}

bool LinkFile_AddImageExports(ProjectFileEntry *)
{
    NotImplemented("Importing DLL exports");
    return false;
}

bool LinkFile_OpenImportSource(ProjectFileEntry *)
{
    NotImplemented("Linking against DLLs");
    return false;
}
