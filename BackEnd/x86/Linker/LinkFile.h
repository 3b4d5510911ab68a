// Object modules and libraries in the link, and the requests about them
// that commands record: default libraries, the link order and section
// flags.
#pragma once

#include <cstdint>

struct ProjectFileEntry;
struct NameNode;

struct DefaultLibEntry {
    DefaultLibEntry *next;
    const char *name;        // without extension
    const char *path;        // the found specification, or none
    const char *referencedFrom;
    uint8_t directive;       // asked for by a default-library directive or command
    uint8_t found;           // located and to be linked
    uint8_t reported;        // a member was linked and its inclusion reported
    uint8_t fromProject;     // came from the library-files list
};

struct LinkOrderEntry {
    LinkOrderEntry *next;
    const char *symbol;
};

struct SectionFlagsEntry {
    SectionFlagsEntry *next;
    const char *section;
    uint32_t flags;
};

struct LibraryFile {
    LibraryFile *next;
    const char *name;
    DefaultLibEntry *request;
    uint8_t membersLinked;
};

extern DefaultLibEntry *gLinkDefaultLibs;
extern LinkOrderEntry *gLinkOrder;
extern SectionFlagsEntry *gLinkSectionFlags;
extern LibraryFile *gLinkLibraries;

void LinkFile_Init();
// A default-library request; none when the library is already requested.
DefaultLibEntry *LinkFile_AddDefaultLibrary(const char *name, const char *referencedFrom);
// A request with no flags set: the library is kept out of the link.
DefaultLibEntry *LinkFile_AddLibraryEntry(const char *name);
DefaultLibEntry *LinkFile_FindDefaultLibrary(const char *name);
void LinkFile_ClearDefaultLibraries();
bool LinkFile_HasDefaultLibDirectives();
void LinkFile_AddLinkOrder(const char *symbol);
void LinkFile_AddSectionFlags(const char *section, uint32_t flags);

// Loading (stand-ins until object loading and libraries are built).
bool ProcessObjectModule(ProjectFileEntry *entry);
LibraryFile *LinkFile_FindLibrary(const char *path);
bool LinkFile_OpenLibrary(const char *path, LibraryFile **library);
bool LinkFile_AddImageExports(ProjectFileEntry *entry);
bool LinkFile_OpenImportSource(ProjectFileEntry *entry);
