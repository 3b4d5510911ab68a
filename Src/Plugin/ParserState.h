// The parts of the parser plug-in's state that the tokenizer, the option
// parser and the parameter readers read and fill.
//
// STAND-IN: the parser plug-in keeps this state with the rest of its
// per-request record; only the help display flags and the three argument
// vectors handed to linker tools are here.
#pragma once

#include <cstdint>

#include "Src/CLMain.h"
#include "Src/Plugin/Arguments.h"

// Help display flags that decide which options a keyword list shows.
constexpr uint32_t HELP_DEPRECATED = 0x8;
constexpr uint32_t HELP_SECRET = 0x10;

struct ParserState {
    uint32_t helpFlags;
    uint8_t systemIncludes;   // further include paths go to the system list
    uint8_t gccincGiven;
    uint8_t iMinusGiven;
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

constexpr uint32_t kCompilerToolType = 0x436F6D70;   // 'Comp'

// True when the installed tool is the compiler.
bool Parser_IsCompilerTool();
