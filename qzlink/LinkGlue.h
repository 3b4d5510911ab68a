// The linker program's tool glue: who the tool is, its built-in plug-ins
// and message tables, the two command-line syntaxes with their parse hooks,
// and the parser's copies of the linker's panels.
#pragma once

#include <cstdint>

#include "BackEnd/x86/Linker/LinkerPanels.h"
#include "Src/MacEmul/MacTypes.h"

// The program runs under the platform tool name (set by the target hook).
extern uint8_t gLinkGlue_PlatformMode;

struct LinkPanelCopies {
    X86LinkerPanel linker;
    X86ProjectPanel project;
    X86COFFPanel coff;
    X86DisassemblerPanel disassembler;
    X86CmdLineExtrasPanel extras;
};
extern LinkPanelCopies gLinkPanels;

// Parser-side state of one run.
struct LinkGlueState {
    uint8_t vcSyntax;
    uint8_t debugFormatChosen;
    uint8_t importLibNameGiven;
    char importLibPath[256];  // from -implib or -name, the later wins
    uint8_t builtInDefaults;
    uint8_t systemPaths;
    uint8_t systemFiles;
    uint32_t ignoredNumber;
    Handle exportLines;
    Handle commandLines;
    Handle defText;  // never filled
    Handle excludeList;
};
extern LinkGlueState gLinkGlue;

void LinkGlue_GetTargetCPUOS(OSType *cpu, OSType *os);
void LinkGlue_GetPluginType(OSType *language, OSType *pluginType);
void LinkGlue_GetDropInFlags(OSType *language);
bool LinkGlue_RegisterPlugins();
bool LinkGlue_RegisterMessageTables();
bool LinkGlue_GetTargetList();

bool LinkGlue_SelectCommandLineSyntax();
bool LinkGlue_PreParse();
bool LinkGlue_MidParse();
bool LinkGlue_PostParse();
void LinkGlue_ApplyExportExcludeList();
int LinkGlue_ExtraWarningOption(const char *code, bool on);
void LinkGlue_ShowWarningSettings(char *text, uint32_t size);

// Option handlers of the tables.
int LinkGlue_IgnoredOption(const char *option, void *data, const char *value, int flags);
int LinkGlue_NoDefaultLib(const char *option, void *data, const char *value, int flags);
int LinkGlue_AddCommand(const char *option, void *data, const char *value, int flags);
int LinkGlue_CommandFile(const char *option, void *data, const char *value, int flags);
int LinkGlue_ExportSymbol(const char *option, void *data, const char *value, int flags);
int LinkGlue_ExcludeLibs(const char *option, void *data, const char *value, int flags);
int LinkGlue_MapName(const char *option, void *data, const char *value, int flags);
int LinkGlue_Subsystem(const char *option, void *data, const char *value, int flags);
int LinkGlue_SubsystemVersion(const char *option, void *data, const char *value, int flags);
int LinkGlue_ImportLibName(const char *option, void *data, const char *value, int flags);
int LinkGlue_DLLName(const char *option, void *data, const char *value, int flags);
int LinkGlue_Warnings(const char *option, void *data, const char *value, int flags);
