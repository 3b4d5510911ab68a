// The global symbol table of a link and symbol resolution: every external,
// common, absolute and weak-external name by full and by core name, the
// list of names still wanted, the library index search, the entry point,
// commons, reachability and the exports.
#pragma once

#include <cstdint>

struct SectionContrib;
struct ObjectModule;
struct COFFReadReloc;

// A symbol of the link, one per distinct full name.
struct LinkSymbol {
    SectionContrib *contribution;  // kLinkAbsolute for an absolute symbol
    uint32_t value;
    LinkSymbol *nextFull;
    LinkSymbol *nextCore;
    const char *name;
    const char *aliasTarget;
    uint16_t flags;
    const char *libraryName;
};

enum : uint16_t {
    kSymAlias = 0x0001,
    kSymReference = 0x0002,
    kSymAbsolute = 0x0004,
    kSymExported = 0x0008,
    kSymPlaceholder = 0x0200,
    kSymRechecked = 0x0400,
};

// The contribution of absolute symbols.
SectionContrib *const kLinkAbsolute = reinterpret_cast<SectionContrib *>(~uintptr_t(0));

struct UndefinedReference {
    SectionContrib *contribution;
    uint32_t address;
    uint32_t symbolIndex;
    uint16_t type;
    const char *sourceFile;
    const char *function;
    uint32_t line;
    uint8_t reported;
    UndefinedReference *next;
};

// A name still wanted by the link.
struct UndefinedRef {
    LinkSymbol *symbol;
    UndefinedReference *references;
    UndefinedReference **lastReference;
    uint32_t marked;
    UndefinedRef *next;
};

struct ExportEntry {
    ExportEntry *next;
    const char *exportName;  // none: derived from the internal name
    const char *internalName;
    LinkSymbol *resolved;
    uint32_t ordinal;  // 0 none
    uint8_t isData;
    uint8_t noName;
    uint8_t isPrivate;
    uint8_t fromDirective;
    uint8_t decorated;
};

// A symbol a command asked to be linked (INCLUDE, ENTRY).
struct LinkReference {
    LinkReference *next;
    const char *name;
};

// A library whose symbols "export all" leaves out.
struct ExportExclusion {
    ExportExclusion *next;
    const char *library;
};

struct LinkExportCounts {
    uint32_t entries;
    uint32_t named;
    uint32_t nameBytes;
    uint8_t any;
};

inline constexpr uint32_t kLinkSymbolSlots = 1024;

extern ExportEntry *gLinkExports;
extern LinkExportCounts gLinkExportCounts;
extern LinkReference *gLinkReferences;
extern ExportExclusion *gLinkExportExclusions;
extern uint8_t gLinkExcludeAllLibraries;
extern LinkSymbol *gLinkSymbolSlots[kLinkSymbolSlots];
extern UndefinedRef *gLinkWanted;
// The entry point chosen by resolution.
extern LinkSymbol *gLinkEntrySymbol;

void LinkSYM_InitTables();
void LinkSYM_TermTables();
uint32_t LinkSYM_FullSlot(const char *name);
uint32_t LinkSYM_CoreSlot(const char *name);

LinkSymbol *LinkSYM_AddSymbol(const char *name, SectionContrib *contribution, const char *aliasTarget, uint32_t value,
                              uint16_t flags, const char *libraryName);
// A reference asked for by a command or directive: also recorded in the
// command's list. None for an empty name.
LinkSymbol *LinkSYM_AddReference(const char *name, SectionContrib *contribution = nullptr, uint32_t value = 0,
                                 uint16_t flags = kSymReference);
LinkSymbol *LinkSYM_FindSymbol(const char *name);
LinkSymbol *LinkSYM_Lookup(const char *name, uint32_t *address = nullptr, uint8_t *inSection = nullptr);
LinkSymbol *LinkSYM_FindByCoreName(const char *name);
bool LinkSYM_MatchCoreName(const char *plain, const char *decorated, uint8_t *exact = nullptr,
                           uint32_t *length = nullptr);
LinkSymbol *LinkSYM_SymbolOfIndex(ObjectModule *module, uint32_t index, uint32_t *address = nullptr,
                                  uint8_t *inSection = nullptr);
uint32_t LinkSYM_Address(const LinkSymbol *symbol);
LinkSymbol *LinkSYM_SearchLibIndex(const char *name, uint8_t *found, int mode, uint8_t *exact = nullptr,
                                   uint32_t *length = nullptr);

ExportEntry *LinkSYM_AddExport(const char *exportName, const char *internalName, uint32_t ordinal, bool isData,
                               bool noName, bool isPrivate);
const char *LinkSYM_UndecorateExportName(const char *internalName, bool forDirective = true);
const char *LinkSYM_ImportNameOfType(const char *symbolName, uint32_t nameType);
uint32_t LinkSYM_ExportNameType(const ExportEntry *entry);
void LinkSYM_ExcludeLibraryFromExport(const char *library);
void LinkSYM_ExcludeAllLibrariesFromExport();
bool LinkSYM_IsLibraryExcluded(const char *library);

void LinkSYM_ResolveReferences();
void LinkSYM_ResolveCommons();
void LinkSYM_ExcludeRuntimeLibraries();
// Every record, by name or by address (aliases resolved); valid until the
// next call.
LinkSymbol **LinkSYM_SortAllSymbols(bool byName, uint32_t *count);
void LinkSYM_ExportAllSymbols();
bool ResolveExportSymbol();
LinkSymbol *LinkSYM_FindExportTarget(const char *name);
bool LinkSYM_MarkContribution(SectionContrib *contribution);
void LinkSYM_NoteUndefinedReference(const char *name, SectionContrib *contribution, const COFFReadReloc *reloc);
void LinkSYM_ReportUndefined();
