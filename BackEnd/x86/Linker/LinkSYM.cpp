#include "BackEnd/x86/Linker/LinkSYM.h"

#include <cstring>

#include "BackEnd/x86/Linker/LinkUtil.h"
#include "BackEnd/x86/Linker/LinkerFace.h"
#include "BackEnd/x86/Linker/LinkerMessages.h"
#include "FrontEnd/Common/MemPool.h"

ExportEntry *gLinkExports;
LinkReference *gLinkReferences;
ExportExclusion *gLinkExportExclusions;
uint8_t gLinkExcludeAllLibraries;

namespace {

ExportEntry **gExportTail;
LinkReference **gReferenceTail;

template <typename T>
T *New()
{
    T *record = static_cast<T *>(Mem_GlobalAlloc(sizeof(T)));
    std::memset(record, 0, sizeof(T));
    return record;
}

// stand-in: the unbuilt resolution steps report and fail the link.
void NotImplemented(const char *what)
{
    linkError = 1;
    Linker_Report(2, kLinkMsgNotImplemented, what);
}

}  // namespace

void LinkSYM_InitTables()
{
    gLinkExports = nullptr;
    gExportTail = &gLinkExports;
    gLinkReferences = nullptr;
    gReferenceTail = &gLinkReferences;
    gLinkExportExclusions = nullptr;
    gLinkExcludeAllLibraries = 0;
}

void LinkSYM_TermTables()
{
    LinkSYM_InitTables();
}

// The references wait here for the symbol table, which enters them as
// undefined symbols when it is built.
bool LinkSYM_AddReference(const char *name)
{
    if (!name || !name[0])
        return false;
    LinkReference *reference = New<LinkReference>();
    reference->name = LinkUtil_DuplicateString(name);
    *gReferenceTail = reference;
    gReferenceTail = &reference->next;
    return true;
}

ExportEntry *LinkSYM_AddExport(const char *exportName, const char *internalName, uint32_t ordinal, bool isData,
                               bool noName, bool isPrivate)
{
    ExportEntry *entry = New<ExportEntry>();
    entry->exportName = exportName ? LinkUtil_DuplicateString(exportName) : nullptr;
    entry->internalName = LinkUtil_DuplicateString(internalName);
    entry->ordinal = ordinal;
    entry->isData = isData;
    entry->noName = noName;
    entry->isPrivate = isPrivate;
    *gExportTail = entry;
    gExportTail = &entry->next;
    return entry;
}

// stand-in: undecoration of export names comes with resolution; until then
// a directive's export keeps its internal name.
const char *LinkSYM_UndecorateExportName(const char *internalName)
{
    return LinkUtil_DuplicateString(internalName);
}

void LinkSYM_ExcludeLibraryFromExport(const char *library)
{
    ExportExclusion *exclusion = New<ExportExclusion>();
    exclusion->library = LinkUtil_DuplicateString(library);
    exclusion->next = gLinkExportExclusions;
    gLinkExportExclusions = exclusion;
}

void LinkSYM_ExcludeAllLibrariesFromExport()
{
    gLinkExcludeAllLibraries = 1;
}

void LinkSYM_ResolveReferences()
{
    NotImplemented("Symbol resolution");
}

void LinkSYM_ResolveCommons()
{
    NotImplemented("Common symbol resolution");
}

void LinkSYM_ExcludeRuntimeLibraries() {}

void LinkSYM_ExportAllSymbols()
{
    NotImplemented("Exporting all symbols");
}

bool ResolveExportSymbol(ExportEntry *)
{
    NotImplemented("Export resolution");
    return false;
}
