// Object modules and libraries in the link: loading an object into output
// sections, groups and contributions, COMDAT selection, .drectve
// directives, archives and their members, and the requests about them that
// commands record: default libraries, the link order and section flags.
#pragma once

#include <cstdint>

#include "BackEnd/Common/Import/COFFRead.h"

struct ProjectFileEntry;
struct NameNode;
struct DataHandle;
struct LinkSymbol;
struct ExportEntry;
struct TokenReader;
struct LibraryFile;
struct SectionGroup;
struct ComdatAssociation;
struct FoldJump;

struct ObjectModule {
    COFFReader reader;
    const char *name;
    DataHandle *data;
    uint8_t *memberData;                    // a member's bytes while the loader holds them
    struct SectionContrib **contributions;  // by section number - 1
    COFFReadSymbol **sectionSymbols;        // by section number - 1
    ProjectFileEntry *entry;
    LibraryFile *library;
    uint16_t memberNumber;
    uint8_t expandedImport;
    uint8_t importDescriptor;
    const char *libraryName;
    LinkSymbol **symbols;  // by COFF symbol index
    const char *sourceName;
    const uint8_t *symDbg;
    uint32_t symDbgSize;
    const uint8_t *symNam;
    uint32_t symNamSize;
    uint32_t modTime;
    uint16_t debugTypesSection;
    uint32_t size;
    ObjectModule *next;
};

enum : uint8_t {
    kContribFolded = 1,
    kContribAddressTaken = 2,
    kContribNoFold = 4,
    kContribComparing = 8,
    kContribExceptionData = 16,
    kContribSwitchTable = 32,
};

struct SectionContrib {
    COFFReadSection *section;
    ObjectModule *module;
    SectionGroup *group;
    const char *comdatKey;       // the key symbol's name
    uint32_t associatedSection;  // for an associative COMDAT
    uint8_t kept;
    uint8_t selection;
    ComdatAssociation *associations;
    uint8_t flags;
    const uint8_t *heldData;         // a copy of small sections
    uint32_t fileOffset;             // set by layout for sections with bytes
    uint32_t padding;                // bytes before it in the image
    SectionContrib *foldedInto;      // the copy a folded contribution jumps to
    FoldJump *foldJump;              // a folded contribution's jump and its relocation
    SectionContrib *comparePartner;  // while flag 8 is set: the one it is compared with
    SectionContrib *next;
    SectionContrib *previous;
};

struct ComdatAssociation {
    SectionContrib *contribution;
    ComdatAssociation *next;
};

struct OutputSection;

struct SectionGroup {
    SectionContrib *first;
    SectionContrib *last;
    const char *suffix;
    uint32_t address;
    uint32_t size;
    OutputSection *section;
    SectionGroup *next;
};

inline constexpr uint32_t kCharacteristicsUnset = 0x0FFFFFFF;

struct OutputSection {
    const char *name;
    uint32_t address;
    SectionGroup *groups;
    uint32_t size;
    uint32_t layoutState;
    uint8_t layoutFlags[6];
    uint32_t characteristics;
    OutputSection *mergeTarget;
    uint32_t filePosition;  // set by layout
    uint16_t number;        // 1-based image section number, set by layout
    SectionGroup *firstOwnGroup;
    SectionGroup *lastOwnGroup;
    OutputSection *next;
};

struct DefaultLibEntry {
    DefaultLibEntry *next;
    const char *name;  // without extension
    const char *path;  // the found specification, or none
    const char *referencedFrom;
    uint8_t directive;    // asked for by a default-library directive or command
    uint8_t found;        // located and to be linked
    uint8_t reported;     // a member was linked and its inclusion reported
    uint8_t fromProject;  // came from the library-files list
    uint8_t opened;       // the link has opened it (or found it open)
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
    const char *path;
    const uint8_t *data;  // the whole file while held
    uint8_t *ownData;
    uint32_t size;
    uint16_t number;
    DefaultLibEntry *request;
    uint8_t membersLinked;
    uint32_t memberCount;
    uint32_t *memberOffsets;
    uint32_t *memberSizes;
    const char **memberNames;
    uint32_t symbolCount;
    uint16_t *symbolMembers;   // 1-based member numbers, 0 none
    const char **symbolNames;  // sorted by strcmp
    ObjectModule **modules;
};

extern DefaultLibEntry *gLinkDefaultLibs;
extern LinkOrderEntry *gLinkOrder;
extern SectionFlagsEntry *gLinkSectionFlags;
extern LibraryFile *gLinkLibraries;
extern ObjectModule *gLinkModules;
extern OutputSection *gLinkSections;

void LinkFile_Init();
// A default-library request named by a directive; none when the library
// cannot be found.
DefaultLibEntry *LinkFile_AddDefaultLibrary(const char *name, const char *referencedFrom);
DefaultLibEntry *LinkFile_AddLibraryEntry(const char *name);
DefaultLibEntry *LinkFile_FindDefaultLibrary(const char *name);
void LinkFile_ClearDefaultLibraries();
bool LinkFile_HasDefaultLibDirectives();
void LinkFile_AddLinkOrder(const char *symbol);
void LinkFile_AddSectionFlags(const char *section, uint32_t flags);

ObjectModule *ProcessObjectModule(const uint8_t *data, const char *name, uint32_t modTime, NameNode *fileName,
                                  uint32_t size, ProjectFileEntry *entry, LibraryFile *library, uint16_t memberNumber,
                                  const char *libraryName);
OutputSection *LinkFile_FindOutputSection(const char *name, OutputSection **predecessor = nullptr);
OutputSection *LinkFile_GetOutputSection(const char *name);
SectionGroup *LinkFile_FindGroup(OutputSection *section, const char *suffix, SectionGroup **predecessor = nullptr);
SectionGroup *LinkFile_GetGroup(OutputSection *section, const char *suffix);
SectionContrib *LinkFile_FindContribution(const char *fullName, ObjectModule *module);
const uint8_t *LinkFile_ContribData(SectionContrib *contribution);
void LinkFile_LockContribData(SectionContrib *contribution);
void LinkFile_UnlockContribData(SectionContrib *contribution);
bool LinkFile_IsContribDataReady(SectionContrib *contribution);
void LinkFile_ReleaseModuleData(ObjectModule *module);
void handle_directive(TokenReader *reader, int32_t index);
// Moves the groups of one output section into another (layout runs it for
// each pending merge request).
void MergeSections(const char *fromName, const char *toName);
void LinkFile_ReportDuplicate(bool isError, int32_t number, const char *name, const char *fileA, const char *libraryA,
                              const char *fileB, const char *libraryB);

LibraryFile *LinkFile_FindLibrary(const char *path);
bool LinkFile_IsLibraryOpen(const char *name);
bool LinkFile_OpenLibrary(const char *path, LibraryFile **library);
// Reads the archive's index into the library; false after reporting.
bool LinkFile_ReadArchiveIndex(LibraryFile *library, void (*error)(const char *format, ...));
void LinkFile_SortIndex(LibraryFile *library);
// A member's bytes after its header; `owned` is to be disposed of after use.
const uint8_t *LinkFile_MemberBytes(LibraryFile *library, uint32_t member, uint8_t **owned);
ObjectModule *AddLibModule(LibraryFile *library, uint32_t member);
bool LinkFile_PreferPlatformRuntime(const char *candidate, const char *other);
bool LinkFile_IsRuntimePair(const char *a, const char *b);
bool LinkFile_IsQslDefinition(const LinkSymbol *symbol);
void LinkFile_MarkRechecked(LinkSymbol *symbol);
// The export directory of a PE image as export records (the plain C
// symbol of each name, "_" and the name).
bool LinkFile_ReadImageExports(const char *path, ExportEntry **exports);
bool LinkFile_AddImageExports(ProjectFileEntry *entry);
// Makes (or reuses, when newer than the DLL) the DLL's import library in the
// output directory; opens it, or for a library build adds its members.
bool LinkFile_OpenImportSource(ProjectFileEntry *entry, bool forLibraryBuild = false);
bool LinkFile_IsArchive(const char *path);
// Closes the open library file and frees the libraries' bytes.
void LinkFile_ReleaseLibraries();
void link_obj_loader(ObjectModule *module, uint32_t size, int load, const uint8_t **data);
