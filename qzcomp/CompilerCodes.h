// The optimizer and warning code languages shared by both command-line
// syntaxes: strings of two-letter codes with '+', '|' and '-' switching the
// sense, the handlers that apply them, and the summaries that the "display"
// keywords print.
#pragma once

#include <string>

// Option handlers: (option name, code string, argument, flags); flag 0x8 is
// the negated form. A bad code ends parsing.
int CompGlue_OptimizerCodes(const char *option, void *codes, const char *value, int flags);
int CompGlue_SetOptLevel(const char *option, void *data, const char *value, int flags);
int CompGlue_WarningCodes(const char *option, void *codes, const char *value, int flags);
int CompGlue_DisplayOptimizer(const char *option, void *data, const char *value, int flags);
int CompGlue_DisplayWarnings(const char *option, void *data, const char *value, int flags);

// The target's part: 1 when the code is known.
int CompGlue_ApplyX86Code(const char *code, bool set);
int CompGlue_ApplyWarningCode(const char *code, bool set);
void CompGlue_PrintX86Settings(std::string &text);
void CompGlue_PrintWarningSettings(std::string &text);

// The summaries as the display keywords show them.
std::string CompGlue_OptimizerSummary();
std::string CompGlue_WarningSummary();
