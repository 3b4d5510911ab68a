// The resource compiler program's tool glue: who the tool is, its built-in
// plug-in and string lists, and the tool information record for the parser.
#pragma once

#include "Src/MacEmul/MacTypes.h"

void WinRCGlue_GetTargetCPUOS(OSType* cpu, OSType* os);
void WinRCGlue_GetPluginType(OSType* language, OSType* pluginType);
void WinRCGlue_GetDropInFlags(OSType* language);
bool WinRCGlue_RegisterPlugins();
bool WinRCGlue_RegisterStringLists();
bool WinRCGlue_GetTargetList();
