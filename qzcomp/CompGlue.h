// The compiler program's tool glue: who the tool is, its built-in plug-ins
// and string lists, the choice between the two command-line syntaxes and
// the parse hooks (the glue's option handlers are in CompGlueHandlers).
#pragma once

#include <cstdint>

#include "qzcomp/CompGlueHandlers.h"

struct OptionList;

// The program runs under the platform tool name (set by GetStaticTarget).
extern uint8_t gCompGlue_PlatformMode;
// The Visual C++-compatible option tables are in force.
extern uint8_t gCompGlue_VCSyntax;
// True when a program of this name runs in platform mode.
bool CompGlue_IsPlatformName(const char *name);

// Parse hooks.
bool CompGlue_SelectCommandLineSyntax();
bool CompGlue_PreParse();
bool CompGlue_MidParse();
bool CompGlue_PostParse();

// The first option list of each syntax ("General Command-Line Options").
extern OptionList *const gCompGeneralList;
extern OptionList *const gCompVCGeneralList;
