// What the support library needs from the program it serves, and the host
// handle calls through which the pools and handle buffers get their memory.
//
// The compiler, the linker and the resource compiler carry the same support
// library with a few differences (pool table and rounding, name-table size and
// hash, the message settings, who reports an internal error). Each program
// passes its own setup with `SupportBuild_Start` when it starts, before it
// starts the pools; using the library before that is a fatal assertion, so no
// program silently runs with another program's choices.
#pragma once

#include "FrontEnd/Common/MemPool.h"
#include "FrontEnd/Common/Messages.h"
#include "Src/Library/PluginOS.h"

#include <cstdint>

enum class SupportBuild : std::uint8_t {
    Compiler,
    Linker,
    ResourceCompiler,
};

// The bucket function of the name table.
enum class NameHashKind : std::uint8_t {
    Compiler,  // folded key, 8192 buckets
    Linker,
    ResourceCompiler,
};

// The arena pools a program uses: the first block of each, the growth of the
// blocks made later, and its rounding of request sizes.
struct MemPoolTable {
    int count;  // pools from the global pool on
    std::uint32_t first[kMemPoolCount];
    std::uint32_t growth[kMemPoolCount];
    bool roundByFour;    // 4-byte instead of 8-byte rounding
    bool optimizerHeap;  // the optimizer heap lives in the optimizer pool
};

// The standard tables: the compiler's (also the linker's) and the resource
// compiler's.
extern const MemPoolTable Mem_CompilerPoolTable;
extern const MemPoolTable Mem_ResourceCompilerPoolTable;

// Reports an internal error of the support library at a source position and
// leaves the request; must not return.
using SupportInternalErrorHook = void (*)(const char *file, int line);

struct SupportSetup {
    SupportBuild build;
    const MemPoolTable *pools;
    NameHashKind nameHash;
    std::uint32_t nameBuckets;  // kNameTableCompilerBuckets or kNameTableSmallBuckets
    MsgSettings settings;       // bound by Msg_Init; null fields read as off
    SupportInternalErrorHook internalError;
};

// The pools, name hash and table size of the given program's build; the
// program adds its message settings and internal-error reporter.
SupportSetup SupportBuild_StandardSetup(SupportBuild build);

// Installs the program's setup (copied). A program calls it at its start;
// calling it again replaces the setup.
void SupportBuild_Start(const SupportSetup &setup);
// Forgets the setup, at the program's (or a test's) end.
void SupportBuild_Stop();
bool SupportBuild_Started();
// The setup in force; a fatal assertion when none was started.
const SupportSetup &SupportBuild_Setup();
SupportBuild SupportBuild_Get();
// Hands an internal error to the program's reporter.
[[noreturn]] void SupportBuild_InternalError(const char *file, int line);

// The handle calls used for pool blocks and handle buffers. The programs use
// the plug-in-side handles; a test can put in calls that refuse memory.
struct SupportHandleCalls {
    PluginOSHandle (*tempNewHandle)(std::int32_t size);
    PluginOSHandle (*newHandle)(std::int32_t size);
    int (*setHandleSize)(PluginOSHandle handle, std::int32_t size);
    void (*hLockHi)(PluginOSHandle handle);
    void (*hUnlock)(PluginOSHandle handle);
    void (*disposeHandle)(PluginOSHandle handle);
};

// Null puts back the plug-in-side handle calls.
void SupportBuild_SetHandleCalls(const SupportHandleCalls *calls);
const SupportHandleCalls &SupportBuild_HandleCalls();
