// libFuzzer target: any bytes as the template instance database file, read
// by the instance manager. Every entry read must name strings of the file;
// a damaged image must leave the database empty and marked for rewriting.
#include "FrontEnd/C/CParserInstMgr.h"
#include "FrontEnd/Common/MemPool.h"
#include "FrontEnd/Common/NameTable.h"
#include "fuzz/FuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const SupportHandleCalls heapHandles = {fuzz::NewHandle, fuzz::NewHandle, fuzz::SetHandleSize,
                                                   fuzz::Lock,      fuzz::Unlock,    fuzz::DisposeHandle};
    static std::string path;
    if (!SupportBuild_Started()) {
        SupportSetup setup = SupportBuild_StandardSetup(SupportBuild::Compiler);
        setup.internalError = fuzz::SupportInternalError;
        SupportBuild_Start(setup);
        // The file lives in a directory of this run's own.
        char dir[] = "/tmp/qz-fuzz-instdb-XXXXXX";
        if (!mkdtemp(dir))
            __builtin_trap();
        path = std::string(dir) + "/inst.db";
    }
    SupportBuild_SetHandleCalls(&heapHandles);
    if (Mem_InitPools(fuzz::OutOfMemory) != 0)
        return 0;
    NameTable_Init();
    if (FILE *f = std::fopen(path.c_str(), "wb")) {
        if (size)
            std::fwrite(data, 1, size, f);
        std::fclose(f);
        CParser_InstMgrInit();
        CParser_InstMgrFileName = NameTable_GetName(path.c_str());
        CParser_InstMgrOpen(false);
        std::size_t entries = 0;
        InstanceEntry *const *table = CParser_InstMgrTable();
        for (std::uint32_t b = 0; b < kInstMgrBuckets; ++b)
            for (InstanceEntry *e = table[b]; e; e = e->next) {
                if (!e->name || !e->file)
                    __builtin_trap();
                ++entries;
            }
        // An entry takes 9 bytes of the file.
        if (entries * 9 > size)
            __builtin_trap();
        if (CParser_InstMgrWasReset() && (entries || !CParser_InstMgrIsDirty()))
            __builtin_trap();
        CParser_InstMgrInit();
        std::remove(path.c_str());
    }
    Mem_FreeAllPools();
    return 0;
}
