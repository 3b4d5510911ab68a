#include "Src/Plugin/ParserState.h"

#include "Src/Plugin/Targets.h"

ParserState parseopts = {};
CmdLinePanel pCmdLine = {};
CmdLineCompilerPanel pCmdLineCompiler = {};
CmdLineLinkerPanel pCmdLineLinker = {};
ArgList linkargs = {};
ArgList prelinkargs = {};
ArgList postlinkargs = {};

bool Parser_IsCompilerTool() { return pTool && pTool->plugintype == kCompilerToolType; }
