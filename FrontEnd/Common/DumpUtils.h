// Dump streams: the text output channel of the compiler's and the linker's
// listing and dump writers. A stream keeps its text in memory in a chain of
// locked blocks and moves it to a backing file when it grows past a memory
// limit or memory runs out (and back into memory when the file fails). On
// closing, the whole text goes to the host as a new text document, or stays
// in the file. Line ends are normalised to line feeds on the way in.
//
// A stream is in exactly one place: in memory (a chain, no file), in its
// file (a descriptor, no chain), or nowhere (not opened, or closed).
#pragma once

#include "Src/Library/PluginAPI.h"
#include "Src/Library/PluginOS.h"

#include <cstdarg>
#include <cstdint>

struct DumpMemBlock {
    PluginOSHandle handle;  // kept locked
    char *data;
    std::int32_t capacity;
    std::int32_t used;
    DumpMemBlock *next;
};

inline constexpr std::uint32_t kDumpNameSize = 4096;
inline constexpr std::uint32_t kDumpBufferSize = 4096;

struct DumpStream {
    KXPluginPrivateContext *context;
    char name[kDumpNameSize];  // the name given at opening, or the generated temporary path
    char path[kDumpNameSize];  // full path of the backing file, once it is needed
    std::uint32_t creator;     // 'KXIE'
    std::uint32_t fileType;    // 'TEXT'
    std::int32_t error;        // last OS error (12: out of memory)
    std::uint8_t temporary;
    std::uint8_t failed;  // a write found no place: later writes are ignored
    std::uint8_t buffered;
    std::uint32_t size;  // bytes written, after line-end conversion
    std::int32_t file;   // descriptor of the backing file; 0 = none
    char buffer[kDumpBufferSize];
    std::uint32_t fill;
    DumpMemBlock *firstBlock;
    DumpMemBlock *currentBlock;
    std::int32_t memoryLimit;  // 0 = none
};

DumpStream *Dump_New(KXPluginPrivateContext *context);
void Dump_Dispose(DumpStream *stream);
// Opens the stream in memory under `name`, or under a new temporary file's
// path when `name` is null; null on failure.
DumpStream *Dump_Open(DumpStream *stream, const char *name);
// The number of line ends converted; -1 for a null stream or one that is
// nowhere; 0 once the stream has failed.
std::int32_t Dump_Write(DumpStream *stream, const void *bytes, std::int32_t length);
void Dump_Printf(DumpStream *stream, const char *format, ...) __attribute__((format(printf, 2, 3)));
void Dump_VPrintf(DumpStream *stream, const char *format, va_list args);
void Dump_SetBuffered(DumpStream *stream, std::uint8_t flag);
void Dump_SetMemoryLimit(DumpStream *stream, std::int32_t bytes);
DumpStream *Dump_ToFile(DumpStream *stream);
DumpStream *Dump_ToMemory(DumpStream *stream);
DumpStream *Dump_Rename(DumpStream *stream, const char *newName);
DumpStream *Dump_CloseFile(DumpStream *stream);
DumpStream *Dump_CloseToMemory(DumpStream *stream, KXMemHandle *out);
// Hands the text to the host as a text document (none for an empty stream
// unless `showEmpty`); the host call's result, 0, or 2.
KXResult Dump_Close(DumpStream *stream, std::uint8_t showEmpty);
void Dump_CloseQuiet(DumpStream *stream);
std::uint8_t Dump_HasFailed(DumpStream *stream);
std::int32_t Dump_GetError(DumpStream *stream);
std::uint32_t Dump_GetSize(DumpStream *stream);

// The program's internal-error report, called with the fatal flag when no
// temporary file can be made; the compiler's back-end report unless the
// program installs its own.
using DumpInternalErrorHook = void (*)(std::int32_t fatal, const char *text, const char *sourcePath,
                                       const char *function, std::int32_t line);
void Dump_SetInternalErrorHook(DumpInternalErrorHook hook);
