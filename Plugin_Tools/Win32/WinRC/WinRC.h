// The resource compiler plug-in: its entry, registration records, the
// diagnostic reporter every part of the compiler reports through, and the
// statement parser's interface.
#pragma once

#include <cstdint>
#include <string>

#include "Src/MacEmul/MacTypes.h"

struct KXPluginPrivateContext;
struct BasePluginCallbacks;
struct CompilerLinkerPluginCallbacks;
class RCHost;

// Leaves a compile at its recovery point (codes 1, 2, 4, internal errors, a
// report the host asked to stop at).
struct WinRCStop {
    std::int16_t code;
};

std::int16_t WinRC_PluginMain(KXPluginPrivateContext *context);
void WinRC_GetPluginTables(const BasePluginCallbacks **base, const CompilerLinkerPluginCallbacks **compilerLinker);

// Compiles the host's main file into a new memory handle in `out` (owned by
// the caller); false, with no handle left, when an error was reported.
bool WinRC_CompileToHandle(RCHost &host, Handle *out);

// Diagnostics. Returns only for codes from 100 whose report the host took.
void WinRC_ReportError(std::int16_t code);
void WinRC_Error(std::int32_t code);
[[noreturn]] void WinRC_InternalError();
// An error with a text of its own (cut to the message limit).
void WinRC_ReportText(std::string message);
// Message text of "Compiler Errors" code n (100 to 245), or null.
const char *WinRC_ErrorText(std::int16_t code);
const char *WinRC_StringText(std::int16_t item);

// State of the running compile.
void WinRC_ResetDiagnostics();
bool WinRC_ErrorSeen();
void WinRC_SetErrorSeen();
bool WinRC_OutOfMemory();
void WinRC_SetOutOfMemory();

// Statement parser: parses the whole script and writes the string tables.
void WinRC_ParseStatements();
// The next token for the parsers: tokens from ".h" files are dropped.
std::int16_t WinRC_NextToken();
