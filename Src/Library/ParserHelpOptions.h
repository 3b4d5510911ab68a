// The "-help" option of the general option lists: its keywords (usage,
// all, normal, obsolete, opt, search, group, tool, ...) set the help flags
// and key of the parser state. One definition for every tool.
#pragma once

#include "Src/Plugin/Option.h"

extern Option ParserHelp_Option;
