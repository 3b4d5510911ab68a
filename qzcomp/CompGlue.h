// The compiler program's tool glue: who the tool is, its built-in plug-ins
// and string lists, and the tool information record for the parser.
#pragma once

#include <cstdint>

// The program runs under the platform tool name (set by GetStaticTarget).
extern uint8_t gCompGlue_PlatformMode;
