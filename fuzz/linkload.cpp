// libFuzzer target: any bytes as an archive through the linker's index
// reader, and as an object through the linker's loading: sections, COMDATs,
// directives, symbols and short imports.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "BackEnd/x86/Linker/LinkCache.h"
#include "BackEnd/x86/Linker/LinkFile.h"
#include "BackEnd/x86/Linker/LinkerFace.h"
#include "BackEnd/x86/Linker/Linki86.h"
#include "FrontEnd/Common/MemPool.h"
#include "FrontEnd/Common/NameTable.h"
#include "FrontEnd/Common/SupportBuild.h"
#include "fuzz/FuzzSupport.h"

namespace {

using fuzz::OutOfMemory;

void NoReport(const char *, ...) {}

// Throws rather than returns, as noreturn demands; the target catches it, so an internal error
// ends only the current load.
[[noreturn]] void SupportInternalError(const char *, int) { throw LinkerAbort{1}; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    fuzz::StartLinkerSupport(SupportInternalError);
    if (Mem_InitPools(OutOfMemory) != 0)
        __builtin_trap();
    NameTable_Init();
    // The settings are global and outlive a run, so zeroing them keeps one input from depending on
    // the last.
    std::memset(&gLinkSettings, 0, sizeof gLinkSettings);
    Linker_InitModules();
    gLinkDataCache = LinkFile_CreateDataCache(1 << 20, "fuzz");
    // An abort while the archive index is read also skips the object load, since both share this
    // try.
    try {
        auto *library = static_cast<LibraryFile *>(Mem_GlobalAlloc(sizeof(LibraryFile)));
        std::memset(library, 0, sizeof *library);
        library->name = "fuzz.lib";
        library->data = data;
        library->size = std::uint32_t(size);
        LinkFile_ReadArchiveIndex(library, NoReport);
        // Empty input reaches the archive reader but not the object loader.
        if (size)
            ProcessObjectModule(data, "fuzz.obj", 0, nullptr, std::uint32_t(size), nullptr, nullptr, 0, nullptr);
    } catch (const LinkerAbort &) {
    }
    // Placed after the catch so that a load cut short is torn down too; otherwise the cache and
    // pools would outlast this run.
    data_cache_dispose(gLinkDataCache);
    gLinkDataCache = nullptr;
    Linker_TermModules();
    Mem_FreeAllPools();
    return 0;
}
