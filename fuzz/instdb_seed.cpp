// Writes a template instance database image that the reader takes whole:
// the seed of the instance-database fuzz target, which random bytes would
// seldom lead past the header. The image is read back before it is kept, so
// a change of the format stops the build instead of leaving a useless seed.
#include "FrontEnd/C/CParserInstMgr.h"
#include "FrontEnd/Common/MemPool.h"
#include "FrontEnd/Common/NameTable.h"
#include "fuzz/FuzzSupport.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

void Put32(std::vector<std::uint8_t> *image, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        image->push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

struct Entry {
    std::uint32_t name, file;
    std::uint8_t hasDef;
};

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: instdb_seed OUTPUT\n");
        return 1;
    }
    const std::vector<std::string> strings = {"?f@@YAHXZ", "/src/a.cpp", "/src/b.cpp", "??$max@H@@YAHHH@Z",
                                              "??1S@@QAE@XZ"};
    const std::vector<Entry> entries = {{0, 1, 1}, {0, 2, 0}, {3, 2, 1}, {3, 1, 0}, {4, 1, 0}};
    std::vector<std::uint8_t> image;
    Put32(&image, kInstMgrMagic);
    Put32(&image, kInstMgrVersion);
    Put32(&image, kInstMgrMagicSum);
    Put32(&image, 0);  // no project around the compile
    Put32(&image, static_cast<std::uint32_t>(strings.size()));
    for (const std::string &s : strings) {
        image.insert(image.end(), s.begin(), s.end());
        image.push_back(0);
    }
    for (const Entry &e : entries) {
        Put32(&image, e.name);
        Put32(&image, e.file);
        image.push_back(e.hasDef);
    }
    std::FILE *f = std::fopen(argv[1], "wb");
    if (!f || std::fwrite(image.data(), 1, image.size(), f) != image.size() || std::fclose(f) != 0) {
        std::fprintf(stderr, "instdb_seed: cannot write %s\n", argv[1]);
        return 1;
    }

    static const SupportHandleCalls heapHandles = {fuzz::NewHandle, fuzz::NewHandle, fuzz::SetHandleSize,
                                                   fuzz::Lock,      fuzz::Unlock,    fuzz::DisposeHandle};
    SupportSetup setup = SupportBuild_StandardSetup(SupportBuild::Compiler);
    setup.internalError = fuzz::SupportInternalError;
    SupportBuild_Start(setup);
    SupportBuild_SetHandleCalls(&heapHandles);
    if (Mem_InitPools(fuzz::OutOfMemory) != 0)
        return 1;
    NameTable_Init();
    CParser_InstMgrInit();
    CParser_InstMgrFileName = NameTable_GetName(argv[1]);
    CParser_InstMgrOpen(false);
    std::size_t read = 0;
    InstanceEntry *const *table = CParser_InstMgrTable();
    for (std::uint32_t b = 0; b < kInstMgrBuckets; ++b)
        for (InstanceEntry *e = table[b]; e; e = e->next)
            ++read;
    bool whole = !CParser_InstMgrWasReset() && read == entries.size();
    CParser_InstMgrInit();
    Mem_FreeAllPools();
    if (!whole) {
        std::fprintf(stderr, "instdb_seed: the reader does not take the image whole (%zu of %zu entries)\n", read,
                     entries.size());
        std::remove(argv[1]);
        return 1;
    }
    return 0;
}
