// The tool glue's option handlers and flags that the compiler's option tables
// point to.
#pragma once

#include <cstdint>

// Glue flags set by options (0 at start; the pre-parse resets them).
extern uint8_t gCompGlue_NoEnvironmentPaths;
extern uint8_t gCompGlue_StandardPaths;
extern uint8_t gCompGlue_WinCESubsystem;
extern uint8_t gCompGlue_LocalScopesSet;
extern uint8_t gCompGlue_LocalScopesValue;
extern uint8_t gCompGlue_DebugFormatChosen;

// With text: the text (and the value, when given) as arguments of the
// linker. Without text: the rest of the command line moves to the linker.
int CompGlue_PassToLinker(const char *option, void *text, const char *value, int flags);
// "b0" to "b8": inline depth digit - 1, inlining off for "b0".
int CompGlue_SetInlineLevel(const char *option, void *data, const char *value, int flags);
// Remembers a "wince" subsystem; 0 without a value.
int CompGlue_SetSubsystem(const char *option, void *data, const char *value, int flags);
// Forgets the global-optimizer and back-end switches.
void CompGlue_ResetOptimizerPragmas();
