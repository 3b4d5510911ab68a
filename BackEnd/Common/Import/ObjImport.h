// The x86 object importer and the parts all three importers share: their
// request pattern and the reading of the main file into a memory handle.
// An importer turns a project file that the compiler does not translate
// (a COFF object, an archive, a DLL) into object data for the linker.
#pragma once

#include <cstdint>

#include "Src/Library/PluginAPI.h"
#include "Src/Library/PluginOS.h"

struct MsgContext;
struct DropInFlags;
struct PanelList;
struct TargetList;
struct ExtensionMappingList;

// The state of one import request (request 0).
struct ImportRequest {
    KXPluginPrivateContext *context;
    MsgContext *messages;  // the importer's own message list
    IDEFileSpec mainFile;
    int32_t fileNumber;
    KXObjectData objectData;  // stored when the work succeeds
    char fileName[256];       // the main file's name without directory
    bool store = true;        // cleared by work that succeeds without object data
};

// An importer's work on the current file; false when it reported a problem.
using ImportWork = bool (*)(ImportRequest &request);

// The request pattern of every importer: initialise declares the API level,
// request 0 runs `work` under a message context for the importer's list
// (`tableID`, numbers 1 to `last` - 1) and stores the object data, any other
// request does nothing.
int16_t ObjImport_HandleRequest(KXPluginPrivateContext *context, int16_t tableID, int32_t last, ImportWork work);

// Reads the whole main file into a new memory handle (1 byte for an empty
// file; `fileSize` gets the real size); reports message 3 when the file cannot be opened or read and 4 when
// no handle of its size can be had.
bool ObjImport_ReadMainFile(ImportRequest &request, KXMemHandle *out, uint32_t *fileSize = nullptr);

// 1 for an acceptable COFF object (machine 0x14c or 0, a section table
// inside the data); adds the sizes of the sections that are not discardable
// to the three totals. Data shorter than the 20-byte header is refused.
int ObjImport_CheckObject(const uint8_t *data, uint32_t size, uint32_t *codeSize, uint32_t *udataSize,
                          uint32_t *idataSize);

// Copies at most capacity - 1 characters of `text` and terminates; with no
// buffer, into one static buffer of 4096 characters.
char *ObjImport_CopyString(const char *text, char *buffer, uint32_t capacity);
// The same, leaving out a leading '_' when `strip` is set.
char *ObjImport_CopyStripUnderscore(const char *text, char *buffer, uint32_t capacity, bool strip);

// The buffered file of the library importer: the whole file in a handle
// when memory allows, else read through the descriptor.
struct ImportFile {
    char name[256];  // without directory
    uint32_t position;
    uint32_t size;
    void *memory;          // the whole file when this file read it, or none
    const uint8_t *bytes;  // the data in memory (the handle's, or given)
    int fd;                // -1 when none
    uint8_t inMemory;
};

// 0 or an OS error code.
int ImportFile_Open(const char *path, ImportFile *file);
// Reads data already in memory (not copied; the caller keeps it alive).
void ImportFile_OpenData(const char *name, const void *data, uint32_t size, ImportFile *file);
int ImportFile_Seek(ImportFile *file, uint32_t offset);
uint32_t ImportFile_Tell(ImportFile *file);
uint32_t ImportFile_Size(ImportFile *file);
// 0 when `count` bytes were read; non-zero when fewer remain or the read fails.
int ImportFile_Read(ImportFile *file, uint32_t count, void *buffer);
void ImportFile_Close(ImportFile *file);

// The object importer's entry.
int16_t ObjImport_Main(KXPluginPrivateContext *context);

// The object importer's own records.
int16_t ObjImport_GetDropInFlags(const DropInFlags **flags, int32_t *flagsSize);
int16_t ObjImport_GetDisplayName(const char **name);
int16_t ObjImport_GetDropInName(const char **name);
int16_t ObjImport_GetPanelList(const PanelList **panels);
int16_t ObjImport_GetTargetList(const TargetList **targets);
int16_t ObjImport_GetExtMapList(const ExtensionMappingList **mappings);

// The empty panel list every importer answers.
extern const PanelList ObjImport_NoPanels;
