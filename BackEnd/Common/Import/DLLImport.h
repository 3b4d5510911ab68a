// The x86 DLL importer: reads a DLL or executable given to the tool with the
// COFF and PE reader and hands the framework its file header and section
// sizes; in preprocess mode it writes the image's export file instead.
#pragma once

#include <cstdint>
#include <string>

#include "Src/Library/PluginAPI.h"

struct DropInFlags;
struct PanelList;
struct TargetList;
struct ExtensionMappingList;
struct COFFReader;
struct COFFExportEntry;

int16_t DLLImport_Main(KXPluginPrivateContext *context);

int16_t DLLImport_GetDropInFlags(const DropInFlags **flags, int32_t *flagsSize);
int16_t DLLImport_GetDisplayName(const char **name);
int16_t DLLImport_GetDropInName(const char **name);
int16_t DLLImport_GetPanelList(const PanelList **panels);
int16_t DLLImport_GetTargetList(const TargetList **targets);
int16_t DLLImport_GetExtMapList(const ExtensionMappingList **mappings);

// The COFF reader's callbacks: message 5 with the image's name and the text.
void DLLImport_ReaderError(COFFReader *reader, const char *format, ...);
void DLLImport_ReaderWarning(COFFReader *reader, const char *format, ...);
// The pools' out-of-memory hook during a request; it does not return.
[[noreturn]] void DLLImport_OutOfMemory();

// The export file's text: the six heading lines, then one line per named
// export of the list.
std::string DLLImport_ExportText(COFFReader *reader, const COFFExportEntry *exports, const char *imageName);
