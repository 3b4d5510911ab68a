// The "Linker Tool Stub" plug-in: it only names the linker program that the
// framework starts after compiling (qzlink in platform mode, else qzxlink).
#pragma once

#include <cstdint>

struct DropInFlags;
struct PanelList;
struct TargetList;
struct ExtensionMappingList;

int16_t LinkerStub_GetDropInFlags(const DropInFlags **flags, int32_t *flagsSize);
int16_t LinkerStub_GetDisplayName(const char **name);
int16_t LinkerStub_GetDropInName(const char **name);
int16_t LinkerStub_GetPanelList(const PanelList **panels);
int16_t LinkerStub_GetTargetList(const TargetList **targets);
int16_t LinkerStub_GetExtMapList(const ExtensionMappingList **mappings);

// Registers the stub as a compiler-linker plug-in.
bool LinkerStub_Register();
