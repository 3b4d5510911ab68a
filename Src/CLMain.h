// Start-up state and the driver's own preference panels.
//
// The driver keeps one process-wide start-up record (argument data, the
// static target, the program's own plug-in type, the early-switch flags) and
// a copy of each of its four preference panels, refreshed whenever the
// command-line parser stores one of them. The console reads its settings
// (verbosity, message style, limits, wrapping) from these copies.
//
// The panels are interchange records shared with the parser plug-in: packed
// to 2-byte alignment, host byte order, offsets fixed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Src/MacEmul/MacTypes.h"

#pragma pack(push, 2)

// "CmdLine Environment"
struct CmdLineEnvironment {
    uint16_t version;
    int16_t cols;          // terminal width, at most 256
    int16_t rows;
    uint8_t noContinuationIndent;   // the message builder adds no indent
    uint8_t reserved;
};

// "CmdLine Panel"
struct CmdLinePanel {
    uint16_t version;
    uint16_t state;               // 1 nothing to build, 2 build, 3 build and link
    uint16_t stages;              // 1 preprocess, 2 compile, 4 disassemble, 8 dependencies
    uint16_t toDisk;              // stages whose output goes to a file
    uint16_t reserved1;
    uint8_t reserved2;
    uint8_t debugInfo;
    int16_t verbose;
    uint8_t showLines;
    uint8_t timeWorking;
    uint8_t noWarnings;
    uint8_t warningsAreErrors;
    uint16_t maxErrors;           // 0 = no limit
    uint16_t maxWarnings;         // 0 = no limit
    uint16_t msgStyle;            // MessageStyle
    uint8_t noWrapOutput;
    uint8_t stderr2stdout;        // 1: every kind goes to stdout
    uint8_t noCmdLineWarnings;
    uint8_t padding;
};

// "CmdLine Compiler Panel"
struct CmdLineCompilerPanel {
    uint16_t version;
    uint8_t noSysPath;
    uint8_t switchesAfterErrors;  // continue working after errors in earlier files
    uint16_t includeSearch;
    char linkerName[64];
    char objFileExt[15];
    char brsFileExt[15];
    char ppFileExt[15];
    char disFileExt[15];
    char depFileExt[15];
    char pchFileExt[15];
    uint32_t objFileCreator;
    uint32_t objFileType;
    uint32_t brsFileCreator;
    uint32_t brsFileType;
    uint32_t ppFileCreator;
    uint32_t ppFileType;
    uint32_t disFileCreator;
    uint32_t disFileType;
    uint32_t depFileCreator;
    uint32_t depFileType;
    uint8_t compileIgnored;
    uint8_t relPathInOutputDir;
    uint8_t browserEnabled;
    uint8_t depsOnlyUserFiles;
    char outMakefile[256];
    uint8_t forcePrecompile;
    uint8_t ignoreMissingFiles;
    uint8_t printHeaderNames;
    uint8_t sbmState;
    char outputDir[256];
    uint8_t keepIncludeNames;
    uint8_t keepObjects;
    uint8_t depsNextToOutput;
    uint8_t padding;
};

// "CmdLine Linker Panel"
struct CmdLineLinkerPanel {
    uint16_t version;
    uint8_t callPreLinker;
    uint8_t callPostLinker;
    uint8_t keepLinkerOutput;
    uint8_t callLinker;
};

#pragma pack(pop)

static_assert(sizeof(CmdLineEnvironment) == 8);
static_assert(sizeof(CmdLinePanel) == 28);
static_assert(offsetof(CmdLinePanel, verbose) == 12);
static_assert(offsetof(CmdLinePanel, noWarnings) == 16);
static_assert(offsetof(CmdLinePanel, maxErrors) == 18);
static_assert(offsetof(CmdLinePanel, msgStyle) == 22);
static_assert(offsetof(CmdLinePanel, noCmdLineWarnings) == 26);
static_assert(sizeof(CmdLineCompilerPanel) == 724);
static_assert(offsetof(CmdLineCompilerPanel, objFileCreator) == 160);
static_assert(offsetof(CmdLineCompilerPanel, outMakefile) == 204);
static_assert(offsetof(CmdLineCompilerPanel, outputDir) == 464);
static_assert(offsetof(CmdLineCompilerPanel, keepIncludeNames) == 720);
static_assert(sizeof(CmdLineLinkerPanel) == 6);

// The start-up record: cleared and filled by the start-up, read everywhere.
struct MainStartupState {
    const char* programName;      // see GetProgramName
    OSType cpu;                   // static target
    OSType os;
    OSType pluginType;            // the program's own plug-in type and language
    OSType language;
    OSType parserLanguage;
    uint8_t pluginDebug;          // "--plugin-debug"
    const char* stdoutFile;       // "--stdout"
};

// The driver's copies of its panels (zero until the parser stores them).
struct MainDriverPanels {
    CmdLineEnvironment environment;   // filled by the console at set-up
    CmdLinePanel cmdline;
    CmdLineCompilerPanel compiler;
    CmdLineLinkerPanel linker;
};

extern MainStartupState gMain;
extern MainDriverPanels gPanels;

const char* GetProgramName();
void SetStaticTarget(OSType cpu, OSType os);
void SetPluginInfo(OSType language, OSType pluginType);
void SetParserLanguage(OSType language);
