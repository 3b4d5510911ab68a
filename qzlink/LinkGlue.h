// The linker program's tool glue: who the tool is, its built-in plug-ins and
// message tables, and the tool information record for the parser.
#pragma once

#include <cstdint>

#include "Src/MacEmul/MacTypes.h"

// The program runs under the platform tool name (set by the target hook).
extern uint8_t gLinkGlue_PlatformMode;

void LinkGlue_GetTargetCPUOS(OSType* cpu, OSType* os);
void LinkGlue_GetPluginType(OSType* language, OSType* pluginType);
void LinkGlue_GetDropInFlags(OSType* language);
bool LinkGlue_RegisterPlugins();
bool LinkGlue_RegisterMessageTables();
bool LinkGlue_GetTargetList();
