// The tool information record that a program installs for the command-line
// parser, and the parser's registration hooks.
//
// Only the record, its installation and the registration hooks are here so
// far; the parser plug-in itself joins this folder later.
#pragma once

#include <cstdint>

#include "Src/MacEmul/MacTypes.h"

struct OptionList;

// One of the parser's own copies of a panel that the options fill.
struct PrefDataPanel {
    const char* name;
    void* data;
    uint32_t size;
};

struct ToolVersionInfo {
    OSType plugintype;
    OSType language;
    OSType cpu;
    OSType os;
    int32_t numPrefPanels;
    const char* const* prefPanels;
    const char* toolInfo;     // the tool's name in the version banner
    const char* copyright;    // the release years in the banner
    int32_t numOptionLists;
    OptionList* const* optionLists;
    int32_t numPrefDataPanels;
    PrefDataPanel* prefDataPanels;
    bool (*preParse)();
    bool (*midParse)();
    bool (*postParse)();
};

// The installed record, or none.
extern ToolVersionInfo* pTool;

// Installs the record; false when it lacks the tool's name or the release
// years.
bool SetParserToolInfo(ToolVersionInfo* tool);
