// The parser plug-in's per-request state `parseopts`: the request's context
// and the parser part of it, the switches and counters that the option
// handlers keep, the output-name state and the placement of new project
// files. Cleared at the start of every parse request.
#pragma once

#include <cstdint>

#include "Src/CLMain.h"
#include "Src/Library/PluginAPI.h"
#include "Src/MacEmul/MacTypes.h"
#include "Src/Plugin/Arguments.h"

struct CLPluginInfo;

// Help display flags that decide which options a keyword list shows.
constexpr uint32_t HELP_DEPRECATED = 0x8;
constexpr uint32_t HELP_SECRET = 0x10;

struct ParserState {
    KXPluginPrivateContext *context;  // of the running request
    uint16_t cols;                    // from "CmdLine Environment"
    uint16_t rows;
    uint8_t envFlags;
    KXArgVector *args;  // the command line (a copy the hooks may change)
    const void *toolVersion;
    int32_t numPlugins;
    const CLPluginInfo *plugins;
    int32_t numPanels;
    const char *const *panelNames;
    uint32_t cpu;
    uint32_t os;

    // Output names.
    char outputName[256];      // pending, empty when none
    int16_t outputMode;        // 1 object code, 2 preprocessed, 3 disassembly
    uint16_t outputPlacement;  // 0 none, 1 placed, 2 given before any file
    uint8_t linkOutputGiven;
    char linkOutputName[256];
    // A compiler's file name given while it is not yet known whether the
    // build links: it names the link output if it does, else the file
    // outputTarget (-1: none yet) as usual.
    bool outputUndecided;
    int32_t outputTarget;
    uint8_t outputDirGiven;

    bool good;    // parse still good
    bool noArgs;  // no arguments at all
    bool helpRequested;
    bool hasOtherActions;  // something to do without files
    bool hasExecutableTool;
    int32_t filesNamed;
    int32_t filesNotFound;

    bool searchAccessPaths;  // look up missing files along the access paths
    uint8_t systemIncludes;  // further include paths go to the system list
    uint8_t gccincGiven;
    uint8_t iMinusGiven;
    bool actionGiven;  // a stage option was given

    // Placement of new project files.
    int32_t segment;
    int32_t overlayGroup;
    int32_t overlay;
    uint8_t nextFileFlags[3];

    uint32_t helpFlags;
    char helpKey[64];
};
extern ParserState parseopts;

// The parser's own copies of the driver's panels that the options fill and
// that are sent to the driver after parsing.
extern CmdLinePanel pCmdLine;
extern CmdLineCompilerPanel pCmdLineCompiler;
extern CmdLineLinkerPanel pCmdLineLinker;

// The argument vectors for the linker, the pre-linker and the post-linker.
extern ArgList linkargs;
extern ArgList prelinkargs;
extern ArgList postlinkargs;

constexpr uint32_t kCompilerToolType = 0x436F6D70;  // 'Comp'

// True when the installed tool is the compiler.
bool Parser_IsCompilerTool();

// Clears the state for a new request.
void ParserState_Clear();
// Takes a private, changeable copy of the driver's command line.
void ParserState_SetCommandLine(const KXArgVector *args);
// Inserts `count` words after the program name and any leading "--"
// arguments of the command line.
void ParserState_InsertArguments(int count, const char *const *words);
// Removes the argument at `index` from the command line.
void ParserState_RemoveArgument(int index);
