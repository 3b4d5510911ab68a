/*
 * Holds the one setup and the one handle-call table that the support library consults. A program
 * takes a standard setup, adds its internal-error reporter and passes it to SupportBuild_Start;
 * reading the setup before that fails an assertion. The handle calls are independent of this: they
 * have a default from the beginning, and neither start nor stop changes them.
 */
#include "FrontEnd/Common/SupportBuild.h"

#include "FrontEnd/Common/NameTable.h"
#include "Src/OSLib/Assert.h"

#include <cstdlib>

namespace {

// Filled by position, so the order must match the fields of SupportHandleCalls.
const SupportHandleCalls kPluginHandleCalls = {
    PluginOS_TempNewHandle, PluginOS_NewHandle, PluginOS_SetHandleSize,
    PluginOS_HLockHi,       PluginOS_HUnlock,   PluginOS_DisposeHandle,
};

SupportSetup gSetup{};
bool gStarted = false;
const SupportHandleCalls *gHandleCalls = &kPluginHandleCalls;

}  // namespace

// Leaves internalError null, so the result cannot be passed to SupportBuild_Start until the
// program has set it.
SupportSetup SupportBuild_StandardSetup(SupportBuild build)
{
    SupportSetup setup{};
    setup.build = build;
    switch (build) {
    case SupportBuild::Compiler:
        setup.pools = &Mem_CompilerPoolTable;
        setup.nameHash = NameHashKind::Compiler;
        setup.nameBuckets = kNameTableCompilerBuckets;
        break;
    case SupportBuild::Linker:
        setup.pools = &Mem_CompilerPoolTable;
        setup.nameHash = NameHashKind::Linker;
        setup.nameBuckets = kNameTableSmallBuckets;
        break;
    case SupportBuild::ResourceCompiler:
        setup.pools = &Mem_ResourceCompilerPoolTable;
        setup.nameHash = NameHashKind::ResourceCompiler;
        setup.nameBuckets = kNameTableSmallBuckets;
        break;
    }
    return setup;
}

void SupportBuild_Start(const SupportSetup &setup)
{
    OS_ASSERT("FrontEnd/Common/SupportBuild", setup.pools && setup.internalError && setup.nameBuckets,
              "setup.pools && setup.internalError && setup.nameBuckets");
    // The struct is copied, but the pool table is held by pointer and must outlive the setup.
    gSetup = setup;
    gStarted = true;
}

void SupportBuild_Stop()
{
    gSetup = SupportSetup{};
    gStarted = false;
}

bool SupportBuild_Started() { return gStarted; }

const SupportSetup &SupportBuild_Setup()
{
    OS_ASSERT("FrontEnd/Common/SupportBuild", gStarted, "SupportBuild_Started()");
    return gSetup;
}

SupportBuild SupportBuild_Get() { return SupportBuild_Setup().build; }

void SupportBuild_InternalError(const char *file, int line)
{
    SupportBuild_Setup().internalError(file, line);
    // A reporter that returns would let the caller run on with bad data.
    std::abort();
}

// Keeps the pointer, not a copy, so the table must stay valid until it is replaced.
void SupportBuild_SetHandleCalls(const SupportHandleCalls *calls)
{
    gHandleCalls = calls ? calls : &kPluginHandleCalls;
}

const SupportHandleCalls &SupportBuild_HandleCalls() { return *gHandleCalls; }
