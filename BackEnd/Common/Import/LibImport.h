// The x86 library importer: checks an archive library given to the tool,
// walks its member index and adds up the section sizes of its COFF members;
// the archive itself goes to the linker, which reads it when it links.
#pragma once

#include <cstdint>

#include "Src/Library/PluginAPI.h"

struct DropInFlags;
struct PanelList;
struct TargetList;
struct ExtensionMappingList;
struct ImportFile;

// The first problem the archive walk found: a message number of the library
// importer's list and its arguments (member and section numbers, or the
// byte count of a failed allocation).
struct LibImportFailure {
    int32_t number;  // 0 none
    int32_t first;
    int32_t second;
};

// 1 when the walk ends normally; otherwise 0 with the failure filled in.
int LibImport_ScanArchive(ImportFile *file, uint32_t *codeSize, uint32_t *udataSize, uint32_t *idataSize,
                          LibImportFailure *failure);
// The failure's text, formatted from the library importer's list.
const char *LibImport_FailureText(const LibImportFailure &failure, char *buffer, uint32_t capacity);

int16_t LibImport_Main(KXPluginPrivateContext *context);

int16_t LibImport_GetDropInFlags(const DropInFlags **flags, int32_t *flagsSize);
int16_t LibImport_GetDisplayName(const char **name);
int16_t LibImport_GetDropInName(const char **name);
int16_t LibImport_GetPanelList(const PanelList **panels);
int16_t LibImport_GetTargetList(const TargetList **targets);
int16_t LibImport_GetExtMapList(const ExtensionMappingList **mappings);
