// The x86 DLL importer: DLLs and executables given to the tool go to the
// linker as they are; the importer only vouches that they can be read.
#pragma once

#include <cstdint>

#include "Src/Library/PluginAPI.h"

struct DropInFlags;
struct PanelList;
struct TargetList;
struct ExtensionMappingList;

int16_t DLLImport_Main(KXPluginPrivateContext *context);

int16_t DLLImport_GetDropInFlags(const DropInFlags **flags, int32_t *flagsSize);
int16_t DLLImport_GetDisplayName(const char **name);
int16_t DLLImport_GetDropInName(const char **name);
int16_t DLLImport_GetPanelList(const PanelList **panels);
int16_t DLLImport_GetTargetList(const TargetList **targets);
int16_t DLLImport_GetExtMapList(const ExtensionMappingList **mappings);
