// The resource compiler program's tool glue: who the tool is, its built-in
// plug-in and string lists, and the tool information record for the parser.
#pragma once

#include "Src/MacEmul/MacTypes.h"

struct OptionList;

// The option lists of the tool information record, and the stdinc flag
// their options set.
extern OptionList *const gWinRCOptionLists[];
extern const int gWinRCOptionListCount;
extern uint8_t gWinRCGlue_StdInc;

void WinRCGlue_GetTargetCPUOS(OSType *cpu, OSType *os);
void WinRCGlue_GetPluginType(OSType *language, OSType *pluginType);
void WinRCGlue_GetDropInFlags(OSType *language);
bool WinRCGlue_RegisterPlugins();
bool WinRCGlue_RegisterStringLists();
bool WinRCGlue_GetTargetList();
bool WinRCGlue_PreParse();
bool WinRCGlue_MidParse();
bool WinRCGlue_PostParse();
