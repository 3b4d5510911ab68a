// Project files: the ordered file lists of a target and the in-memory
// ("virtual") source files that plug-ins create.
#pragma once

#include <cstdint>

#include "Src/CLDependencies.h"
#include "Src/OSLib/Posix.h"

struct Plugin;

// Output kinds, as sets in the requested/written/temporary words.
enum : uint16_t {
    kOutputPreprocessed = 1,
    kOutputObject = 2,
    kOutputDisassembly = 4,
    kOutputDependencies = 8,
};

// Mapping flags of the extension mapping that chose the file's plug-in.
enum : uint32_t {
    kMappingPrecompile = 0x80000000u,
    kMappingLaunchable = 0x40000000u,
    kMappingResourceFile = 0x20000000u,
    kMappingIgnored = 0x10000000u,
};

// Build actions and object disposition bits.
enum : uint16_t {
    kActionSendToPlugin = 0x0001,  // compile or import the file
    kActionLinkFile = 0x0002,      // hand the file itself to the linker
    kObjectCompiled = 0x0001,
    kObjectToLinker = 0x0002,
};

// Indexes of File::entryFlags (handed back to plug-ins in the file info).
enum {
    kEntryFlagNeverSet = 0,
    kEntryFlagCompiledPlain = 1,     // compiled by a plug-in with bit 31 but not bit 30
    kEntryFlagCompiledResource = 2,  // compiled by a plug-in with bit 30
    kEntryFlagResourceFile = 3,      // mapping bit 29
    kEntryFlagPosition = 4,          // three bytes from the project entry position record
    kEntryFlagCount = 7,
};

struct File {
    File *next;
    int32_t filenum;  // insertion order in its list; never changes
    uint16_t segnum;
    uint32_t srcmoddate;    // OS time of the source (seconds)
    uint32_t outmoddate;    // OS time of the output
    char filename[256];     // display name
    char outfilename[256];  // output name given by the parser, or empty
    uint16_t outfileowner;  // output kind the output name is for (0 none)
    OSSpec srcfss;
    OSSpec outfss;  // main output; empty until decided
    uint16_t outputsRequested;
    uint16_t outputsWritten;
    uint16_t outputsTemporary;
    Plugin *compiler;
    uint32_t dropinflags;
    uint32_t objectflags;  // bit 31: produces object code for the linker
    uint32_t mappingflags;
    uint16_t sourceUsage;  // kAction...
    uint16_t objectUsage;  // kObject...
    OSHandle *textdata;    // preprocessed or disassembled text from the plug-in
    OSHandle *objectdata;
    OSHandle *browsedata;
    OSSpec showfss;  // a text file a plug-in asked to show
    uint8_t entryFlags[kEntryFlagCount];
    uint8_t objectFlushed;
    DepList deps;
    uint8_t hasDependencies;
    uint32_t codesize;  // sizes and line count from the plug-in's object data
    uint32_t udatasize;
    uint32_t idatasize;
    uint32_t compiledlines;
    uint8_t recordbrowseinfo;  // new to the browse file table when compiled
    uint16_t browseFileID;
    uint8_t browseoptions[32];
    uint32_t filetype;
    uint32_t reserved;
    uint8_t needsCompiling;
};

struct Files {
    File *files;
    int32_t fileCount;
    File **fileMap;  // by file number; rebuilt on demand after insertions
    File *last;      // the end of the list, so that appending does not walk it
};

int Files_Initialize(Files *files);
int Files_Terminate(Files *files);
int Files_AddFile(Files *files, File *file);
int Files_InsertFile(Files *files, File *file, int32_t position);
File *Files_GetFile(Files *files, int32_t filenum);
File *Files_FindFile(Files *files, const OSSpec *spec);
int32_t Files_Count(Files *files);
File *File_New();
// Frees a handle a plug-in handed over (object, browse or text data): a
// memory handle record of its own, or the one inside a Mac-style handle
// that the plug-in attached.
void File_FreeHandedOverHandle(OSHandle *h);

// An in-memory source file.
struct VFile {
    char displayName[32];
    OSHandle data;  // copy of the text, line feeds turned into carriage returns
    VFile *next;
};

void VFiles_Initialize(VFile **list);
VFile *VFile_New(const char *name, OSHandle *text);
void VFiles_AddFile(VFile **list, VFile *entry);
VFile *VFiles_FindFile(VFile *list, const char *name);
void VFiles_Terminate(VFile **list);
