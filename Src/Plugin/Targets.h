// The tool information record that a program installs for the command-line
// parser, and the questions the driver asks the parser about that tool.
#pragma once

#include <cstdint>

#include "Src/MacEmul/MacTypes.h"

struct OptionList;

// One of the parser's own copies of a panel that the options fill.
struct PrefDataPanel {
    const char *name;
    void *data;
    uint32_t size;
};

struct ToolVersionInfo {
    OSType plugintype;
    OSType language;
    OSType cpu;
    OSType os;
    int32_t numPrefPanels;
    const char *const *prefPanels;
    const char *toolInfo;   // the tool's name in the version banner
    const char *copyright;  // the release years in the banner
    int32_t numOptionLists;
    OptionList *const *optionLists;
    int32_t numPrefDataPanels;
    PrefDataPanel *prefDataPanels;
    bool (*preParse)();
    bool (*midParse)();
    bool (*postParse)();
};

// The installed record, or none.
extern ToolVersionInfo *pTool;

// Installs the record; false when it lacks the tool's name or the release
// years.
bool SetParserToolInfo(ToolVersionInfo *tool);

// Each query code matches when it or the tool's code is '****', or when the
// two are equal. Without a record the parse stops with a fatal error.
bool ParserToolMatches(OSType type, OSType language, OSType cpu, OSType os);
// True when every name is (ignoring case) one of the tool's panels.
bool ParserToolMatchesPanels(int32_t numPanels, const char *const *panelNames);
// Registers the tool's option lists with the option parser, in order.
bool SetupParserToolOptions();
