// The global symbol table and resolution, as far as the link's requests
// reach them: the references and exports that command files and the command
// line ask for, and the libraries kept out of "export all".
#pragma once

#include <cstdint>

struct ExportEntry {
    ExportEntry *next;
    const char *exportName;     // none: derived from the internal name
    const char *internalName;
    uint32_t ordinal;           // 0 none
    uint8_t isData;
    uint8_t noName;
    uint8_t isPrivate;
    uint8_t fromDirective;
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

extern ExportEntry *gLinkExports;
extern LinkReference *gLinkReferences;
extern ExportExclusion *gLinkExportExclusions;
extern uint8_t gLinkExcludeAllLibraries;

void LinkSYM_InitTables();
void LinkSYM_TermTables();
// true when the reference was entered.
bool LinkSYM_AddReference(const char *name);
ExportEntry *LinkSYM_AddExport(const char *exportName, const char *internalName, uint32_t ordinal, bool isData,
                               bool noName, bool isPrivate);
const char *LinkSYM_UndecorateExportName(const char *internalName);
void LinkSYM_ExcludeLibraryFromExport(const char *library);
void LinkSYM_ExcludeAllLibrariesFromExport();

// Resolution proper (stand-ins until the symbol table is built).
void LinkSYM_ResolveReferences();
void LinkSYM_ResolveCommons();
void LinkSYM_ExcludeRuntimeLibraries();
void LinkSYM_ExportAllSymbols();
bool ResolveExportSymbol(ExportEntry *entry);
