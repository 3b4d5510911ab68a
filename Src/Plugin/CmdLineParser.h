// The command-line parser plug-in: its identity, its two parse requests and
// the parts of the parser that talk to the framework (panels, the version
// banner, text documents, the recovery point of a request).
#pragma once

#include <cstdint>

#include "Src/Library/PluginAPI.h"
#include "Src/MacEmul/MacTypes.h"

struct CLPluginInfo;

// The entry of the plug-in.
int16_t Parser_PluginMain(KXPluginPrivateContext *context);
int16_t Parser_MatchesPlugin(const CLPluginInfo *plugin, OSType cpu, OSType os, Boolean *match);
int16_t Parser_MatchesPanels(int32_t numPanels, const char *const *panelNames, Boolean *match);

// Reads the driver's environment panel and the parser part of the context
// into parseopts; 0 or the failing call's result.
KXResult Parser_InitRequest(KXPluginPrivateContext *context);

// Sends every panel the driver lists and the tool has, by name.
KXResult StorePanelPreferences(KXPluginPrivateContext *context);

// Shows a Mac-emulation handle as a text document (titled when a name is
// given); nothing for a null handle.
bool DisplayTextHandle(const char *name, Handle text);

// Hands the text of a Mac-emulation handle to the framework as a text
// document to show (virtual false) or as the virtual project file `name`;
// the framework gets its own memory handle, the caller keeps `text`.
KXResult Parser_SendText(const char *name, Handle text, bool virtualFile);

// The version banner, once per run; with the usage lines when asked.
bool ShowVersion(bool withUsage);
// Set once the banner has been shown; an option may set it to keep the
// banner from being shown at all.
extern bool gVersionShown;

// Records the name of a framework call that refused, then leaves the request
// through its recovery point with the call's result.
[[noreturn]] void Parser_FailedCall(const char *apiName, KXResult result);

// Handlers of the compiler's option tables for options that only the linker
// executes: reaching one means the option was not passed on.
int LinkerOption_Reached(const char *option, void *data, const char *value, int flags);
int LinkerSettingOption_Reached(const char *name, const char *value);

// The build date and time of the program, for the banner (set by the request
// from the context).
extern const char *gParserBuildDate;
extern const char *gParserBuildTime;
