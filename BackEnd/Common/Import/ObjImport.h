// The x86 object importer and the parts all three importers share: their
// request pattern and the reading of the main file into a memory handle.
// An importer turns a project file that the compiler does not translate
// (a COFF object, an archive, a DLL) into object data for the linker.
#pragma once

#include <cstdint>

#include "Src/Library/PluginAPI.h"

struct MsgContext;
struct DropInFlags;
struct PanelList;
struct TargetList;
struct ExtensionMappingList;

// The state of one import request (request 0).
struct ImportRequest {
    KXPluginPrivateContext *context;
    MsgContext *messages;      // the importer's own message list
    IDEFileSpec mainFile;
    int32_t fileNumber;
    KXObjectData objectData;   // stored when the work succeeds
    char fileName[256];        // the main file's name without directory
};

// An importer's work on the current file; false when it reported a problem.
using ImportWork = bool (*)(ImportRequest &request);

// The request pattern of every importer: initialise declares the API level,
// request 0 runs `work` under a message context for the importer's list
// (`tableID`, numbers 1 to `last` - 1) and stores the object data, any other
// request does nothing.
int16_t ObjImport_HandleRequest(KXPluginPrivateContext *context, int16_t tableID, int32_t last, ImportWork work);

// Reads the whole main file into a new memory handle (1 byte for an empty
// file); reports message 3 when the file cannot be opened or read and 4 when
// no handle of its size can be had.
bool ObjImport_ReadMainFile(ImportRequest &request, KXMemHandle *out);

// Opens and closes the main file only, reporting message 3 when it cannot be
// opened: the check of the importers whose readers are still to come.
bool ObjImport_CheckMainFile(ImportRequest &request);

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
