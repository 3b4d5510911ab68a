// The standard option handlers of the parser support library, the functions
// the tools' parse hooks call, and the wrappers round the parser calls that
// stop parsing when the framework refuses.
//
// Every handler takes (option name, attached data, argument or null, parse
// flags) and answers 1 to accept or 0 to reject; flags bit 3 marks the
// negated form. A handler without an argument takes the option name.
#pragma once

#include <cstdint>

#include "Src/CLMain.h"
#include "Src/MacEmul/MacTypes.h"
#include "Src/OSLib/Posix.h"
#include "Src/Plugin/ParserState.h"

// The parser's copies of the driver's panels (pCmdLine, pCmdLineCompiler,
// pCmdLineLinker) are part of the parser state.

// ---- option handlers ---------------------------------------------------------------

int OutputHandler(const char *option, void *data, const char *value, int flags);
int LinkerOutputHandler(const char *option, void *data, const char *value, int flags);
int StageHandler(const char *option, void *data, const char *value, int flags);
int VerboseHandler(const char *option, void *data, const char *value, int flags);
int VersionHandler(const char *option, void *data, const char *value, int flags);
int PanelsHandler(const char *option, void *data, const char *value, int flags);
int IncludeSwapHandler(const char *option, void *data, const char *value, int flags);
int AccessPathHandler(const char *option, void *data, const char *value, int flags);
int FileHandler(const char *option, void *data, const char *value, int flags);
int TypedFileHandler(const char *option, void *data, const char *value, int flags);
int LibraryHandler(const char *option, void *data, const char *value, int flags);

// ---- functions for the parse hooks -------------------------------------------------

// `names` is NUL-separated and ends with an empty name.
const char *FindEnvironmentVariable(const char *names, bool report, const char **foundName);

// The variables of one kind, as `FindEnvironmentVariable` takes them, for a
// tool's platform mode and for its generic mode. A tool asks the platform's
// own spelling first in the platform mode; the Windows/x86 and the plain
// spellings serve both modes, so a setting made for the generic tools also
// reaches the platform's.
struct EnvironmentNames {
    const char *platform;
    const char *generic;

    constexpr const char *ForMode(bool platformMode) const { return platformMode ? platform : generic; }
};

int AddAccessPathsFromEnvironment(const char *list, char separator, char separator2, int fromEnvironment,
                                  const char *variable, bool system, int32_t position, bool recursive);
int AddFilesFromEnvironment(const char *list, char separator, char separator2, int fromEnvironment,
                            const char *variable, int32_t position);
void ParseEnvironmentOptions(const char *text);
int GetInstallRelativePath(char *destination, int size, const char *relative, const char *prefix);
int CheckFilesToBuild(bool filesRequired);
void FinishOutputFileName();

// ---- output names of a linker -----------------------------------------------------

struct KXRelativePath;

// The given name, else the default, else "a.out"; the extension of `kind`
// from the {kind, extension} pairs (ended by kind -1) is added to a name
// without '.' when asked. Cut to size - 1 with a warning; 1.
int ComposeOutputFileName(const char *name, char *out, int size, bool pascalResult, bool addExtension, int kind,
                          const char *defaultName, ...);
// The name part of `path`, with a warning when its directory is not the
// output directory; an invalid path gives an alert and an empty name.
void OutputFileInOutputDirectory(const char *path, char *out, int size);
void OutputFileInOutputDirectoryP(const char *path, unsigned char *out, int size);
// `path` as an absolute-path record and its name part.
void OutputFileRelativePath(const char *path, KXRelativePath *record, char *out, int size);
void OutputFileRelativePathP(const char *path, KXRelativePath *record, unsigned char *out, int size);
// The base name of the first project file that is no library (or whose name
// ends with `suffix`), else the default.
void FirstProjectFileBaseName(char *out, int size, const char *defaultName, const char *suffix);

// Appends bytes (keeping the text NUL-terminated), making the handle when
// there is none; out of memory ends the program.
void AppendToHandle(Handle *handle, const void *data, uint32_t length);
void AddStringToHandle(Handle *handle, const char *text);

// ---- wrappers -------------------------------------------------------------------

int32_t ProjectFileCount();
void SetFileOutputName(int32_t file, int16_t mode, const char *name);
int AddProjectFile(const OSSpec *spec, int16_t mode, const char *outputName, bool mustExist, int32_t position);
int GetProjectFileInfo(int32_t file, OSSpec *spec, char *pluginName);
int AddAccessPath(const char *path, int kind, int32_t position, bool recursive);
int ParserSwapAccessPaths();
void CLPCreateVirtualFile(const char *name, Handle *text);
void GetOutputDirectory(char *path);
void SetOutputDirectory(const OSSpec *spec);
