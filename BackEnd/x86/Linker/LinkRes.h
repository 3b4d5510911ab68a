// The .res importer: a built-in plug-in of qzlink that reads a .res file
// into the type / name / language tree Windows expects and hands back a COFF
// object whose .rsrc$01 holds the resource directory, its name strings and
// data entries, and whose .rsrc$02 holds the resource data.
#pragma once

#include <cstdint>

#include "Src/Library/PluginAPI.h"

struct BasePluginCallbacks;
struct FSSpec;
struct CompilerLinkerPluginCallbacks;

// Error codes of the importer (the File and Memory Managers').
inline constexpr std::int16_t kLinkResEof = -39;        // damaged file
inline constexpr std::int16_t kLinkResMemFull = -108;   // out of memory
inline constexpr std::int16_t kLinkResDuplicate = -48;  // resource already present

// The plug-in entry.
std::int16_t LinkRes_ImporterMain(KXPluginPrivateContext *context);
// The two callback tables qzlink registers.
void LinkRes_GetPluginTables(const BasePluginCallbacks **base, const CompilerLinkerPluginCallbacks **compilerLinker);

// Reads one .res file into the tree; 0 or an error code (kLinkResEof for
// a damaged file).
std::int16_t LinkRes_ReadResFile(const FSSpec *spec);
// The same for a file already in memory.
std::int16_t LinkRes_ReadResData(const std::uint8_t *bytes, std::uint32_t size);
// Enters one resource: `header` is a checked .res entry header, `data` its
// DataSize bytes (or ResData_Base() for the resource data buffer). The
// result is kLinkResDuplicate, and nothing is added, when the type, name
// and language are already present.
std::int16_t LinkRes_AddResource(const std::uint8_t *header, const void *data);

// The size of the object for the tree as it stands (0 past 2 GB), and the
// object itself written into `out` (LinkRes_ObjectSize bytes). The tree is
// kept.
std::uint32_t LinkRes_ObjectSize();
void LinkRes_WriteRsrcSections(std::uint8_t *out);
// Allocates the output handle and fills it; frees the tree. 0 or an error.
std::int16_t LinkRes_BuildRsrcObject(KXPluginPrivateContext *context, KXMemHandle *out);

// The tree: empty root, string table and data area, counters 0; no error
// pending.
void LinkRes_InitTree();
void LinkRes_FreeTree();

// The two error hooks of the shared resource code: the data buffer's (out
// of memory) and the reporter of a resource code (2 out of memory, 244 code
// page not installed). Both fail the import under way.
void LinkRes_Error(std::int16_t code);
void LinkRes_ReportError(std::int16_t code);
// The error the hooks left for the import under way, or 0.
std::int16_t LinkRes_PendingError();
