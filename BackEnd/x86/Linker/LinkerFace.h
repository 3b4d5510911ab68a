// The linker plug-in's entry and the request frames around a link, a
// disassembly and a target-information request; the settings record every
// linker module reads; the project files as the linker sees them.
#pragma once

#include <cstdint>

#include "BackEnd/x86/Linker/LinkerPanels.h"
#include "Src/Library/PluginAPI.h"

struct MsgContext;
struct NameNode;
struct DropInFlags;
struct PanelList;
struct TargetList;
struct ExtensionMappingList;
struct FileTypeMappingList;

inline constexpr uint32_t kLinkPathSize = 4096;

// Derived from the panels at the start of a link, then changed by
// command-file keywords.
struct LinkSettings {
    char outputPath[kLinkPathSize];
    char debugPath[kLinkPathSize];
    char unusedPath[kLinkPathSize];
    char mapPath[kLinkPathSize];
    char importLibPath[kLinkPathSize];
    char commandFilePath[kLinkPathSize];
    uint32_t textCreator;
    uint32_t symFileType;
    uint32_t symFileCreator;
    uint32_t unusedCreator;
    uint8_t writeSymFile;
    uint8_t fullDebugPaths;
    uint8_t writeMap;
    uint8_t fastLink;
    uint32_t outputType;
    uint32_t outputCreator;
    uint32_t projectFileCount;
    uint32_t libraryFilesBoundary;
    uint8_t writeCodeView;
    uint8_t compressCodeView;
    uint8_t debugSymbols;
    uint8_t debugToFile;
    uint8_t debugMisc;
    uint8_t isDLL;
    uint8_t makeImportLib;
    uint8_t compactImportLib;
    uint8_t noEntry;
    uint8_t importLibOnly;
    char entryName[256];
    uint8_t subsystem;
    uint16_t subsystemMajor, subsystemMinor, imageMajor, imageMinor, osMajor, osMinor;
    uint32_t stackCommit, stackReserve, heapCommit, heapReserve;
    uint32_t characteristics;
    uint32_t dllCharacteristics;
    uint8_t checksum;
    uint8_t useDefaultLibs;
    uint8_t addDefaultLibsToProject;
    uint8_t zeroBss;
    uint8_t mergeSections;
    uint8_t fileListFlagA;
    uint8_t fileListFlagB;
    uint32_t imageBase;
    uint32_t fileAlign;
    uint32_t sectionAlign;
    uint8_t noPragmaExports;
    uint8_t exportAll;
    uint8_t exportAllNoName;
    uint8_t suppressWarnings;
    uint8_t verboseMessages;
    uint8_t requestInProgress;
    uint8_t runtimeChecked;
    uint8_t sourceListing;
    uint8_t codeViewFlag;
    uint8_t foldCode;
    uint8_t foldAny;
    uint8_t coffSymbols;
    uint32_t dataCacheSize;
};

extern LinkSettings gLinkSettings;

// The linker's record of one project file.
struct ProjectFileEntry {
    ProjectFileEntry *next;
    NameNode *name;       // the file-name part of the canonical path
    NameNode *debugName;  // the full path with full debug paths, else `name`
    NameNode *path;       // the full path
    KXMemHandle objectData;
    const uint8_t *data;  // locked while loaded
    int32_t fileNumber;
    uint8_t kind;  // ProjectFileKind
    uint32_t modDate;
    uint32_t dataSize;
    uint8_t flags;
};

enum ProjectFileKind : uint8_t {
    kProjectFileOwnRead = 0,  // no object data: libraries, .def and .res files
    kProjectFileObject = 1,
    kProjectFileLibrary = 2,  // produced by "Lib Import x86"
    kProjectFileImage = 3,    // produced by "DLL Import x86"
    kProjectFileDefRead = 4,
};

// The state of the request in progress.
struct LinkerRequest {
    KXPluginPrivateContext *context;
    int32_t projectFileCount;
    int32_t mainFileNumber;
    IDEFileSpec outputDirectory;
    MsgContext *messages;
    uint8_t inProgress;
};

extern LinkerRequest gLinkerRequest;
// The link's one error flag: set before every error report; a link that
// ends with it set deletes what it wrote.
extern uint8_t linkError;
// The parsed panels of the request (the extras copy is read by the
// target-information request and kept for the link).
extern X86ProjectPanel gLinkProjectPanel;
extern X86LinkerPanel gLinkLinkerPanel;
extern X86COFFPanel gLinkCOFFPanel;
extern X86CmdLineExtrasPanel gLinkExtrasPanel;
extern X86DisassemblerPanel gLinkDisassemblerPanel;

// Set by the program's glue at start-up: applies the export-exclusion list
// the command line collected, at the start of a link.
using LinkerHook = void (*)();
extern LinkerHook gLinker_ExportExcludeHook;

// Leaves the request at once; caught at the request's recovery point.
struct LinkerAbort {
    int value;
};

int16_t Linker_PluginMain(KXPluginPrivateContext *context);
int16_t DoLink();
int16_t DoTargetInfo(KXPluginPrivateContext *context);
int16_t Linker_DoDisassemble();

// Reports a linker message (kind 0 note, 1 warning, 2 error) with printf
// arguments; does nothing without a message context.
void Linker_Report(int32_t kind, int32_t number, ...);
void Linker_ReportWithLine(int32_t kind, int32_t number, const char *secondLine, ...);

using PanelConverter = int (*)(KXPluginPrivateContext *context, const uint8_t *data, uint32_t size, void *destination);
KXResult Linker_GetPrefPanel(KXPluginPrivateContext *context, const char *name, void *destination, uint32_t size,
                             PanelConverter converter);
int Linker_ConvertProjectPanel(KXPluginPrivateContext *context, const uint8_t *data, uint32_t size, void *out);
int Linker_ConvertLinkerPanel(KXPluginPrivateContext *context, const uint8_t *data, uint32_t size, void *out);
int Linker_ConvertCOFFPanel(KXPluginPrivateContext *context, const uint8_t *data, uint32_t size, void *out);
int Linker_ConvertDisassemblerPanel(KXPluginPrivateContext *context, const uint8_t *data, uint32_t size, void *out);

void GetLinkInfo();
void Linker_CheckUserBreak();
void Linker_DescribeProjectFile(int32_t fileNumber, ProjectFileEntry *entry);
KXResult Linker_LoadObjectData(ProjectFileEntry *entry);
void Linker_ReleaseObjectData(ProjectFileEntry *entry);
int Linker_GetFileText(const char *path, bool copy, bool systemPaths, IDEFileSpec *found, char *canonical,
                       uint32_t canonicalSize, const char **text, uint32_t *length);
int Linker_ReleaseFileText(const char *text);
bool Linker_MakeOutputPath(char *destination, const IDEFileSpec &directory, X86ProjectPanel &project);
bool Linker_MakeImportLibPath(KXPluginPrivateContext *context, char *destination, const IDEFileSpec &directory,
                              const X86ProjectPanel &project);
int Linker_SetOutputName(const char *name);

// Joins a name to a directory; false when the result does not fit.
bool Linker_JoinPath(char *destination, const char *directory, const char *name);
// The text of a counted (length-prefixed) string.
void Linker_CountedToC(char *destination, uint32_t capacity, const uint8_t *counted, uint32_t fieldSize);

// The plug-in's identity records.
int16_t Linker_GetDropInFlags(const DropInFlags **flags, int32_t *flagsSize);
int16_t Linker_GetDisplayName(const char **name);
int16_t Linker_GetDropInName(const char **name);
int16_t Linker_GetPanelList(const PanelList **panels);
int16_t Linker_GetTargetList(const TargetList **targets);
int16_t Linker_GetExtMapList(const ExtensionMappingList **mappings);
int16_t Linker_GetFileTypeMappings(const FileTypeMappingList **mappings);
