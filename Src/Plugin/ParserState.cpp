#include "Src/Plugin/ParserState.h"

#include "Src/Plugin/Targets.h"

ParserState parseopts = {};
ArgList linkargs = {};
ArgList prelinkargs = {};
ArgList postlinkargs = {};

bool Parser_IsCompilerTool() { return pTool && pTool->plugintype == kCompilerToolType; }
