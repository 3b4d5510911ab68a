// The x86 library importer: archive libraries given to the tool go to the
// linker as they are; the importer only vouches that they can be read.
#pragma once

#include <cstdint>

#include "Src/Library/PluginAPI.h"

struct DropInFlags;
struct PanelList;
struct TargetList;
struct ExtensionMappingList;

int16_t LibImport_Main(KXPluginPrivateContext *context);

int16_t LibImport_GetDropInFlags(const DropInFlags **flags, int32_t *flagsSize);
int16_t LibImport_GetDisplayName(const char **name);
int16_t LibImport_GetDropInName(const char **name);
int16_t LibImport_GetPanelList(const PanelList **panels);
int16_t LibImport_GetTargetList(const TargetList **targets);
int16_t LibImport_GetExtMapList(const ExtensionMappingList **mappings);
