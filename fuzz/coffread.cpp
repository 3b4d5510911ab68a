// libFuzzer target: any bytes as a COFF object, a PE image, a short import
// record or a DBG file through every step of the COFF reader and the export
// lookups, and as an archive through the library importer's walk.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "BackEnd/Common/Import/COFFRead.h"
#include "BackEnd/Common/Import/DLLImport.h"
#include "BackEnd/Common/Import/LibImport.h"
#include "BackEnd/Common/Import/ObjImport.h"
#include "FrontEnd/Common/MemPool.h"
#include "FrontEnd/Common/NameTable.h"
#include "FrontEnd/Common/SupportBuild.h"
#include "fuzz/FuzzSupport.h"

namespace {

using fuzz::OutOfMemory;

void ReadAsImage(const std::uint8_t *data, std::size_t size)
{
    COFFReader reader;
    COFFRead_Init(&reader, nullptr, nullptr, "fuzz", data, std::uint32_t(size));
    if (!COFFRead_ReadHeaders(&reader) || !COFFRead_ReadDataDirectories(&reader) || !COFFRead_ReadSymbols(&reader) ||
        !COFFRead_ReadSections(&reader))
        return;
    for (std::uint32_t n = 1; n <= reader.sectionsRead; n++) {
        COFFRead_SectionSymbols(&reader, reader.sections[n]);
        const COFFReadSection *s = reader.sections[n];
        if (s->data && s->rawSize) {
            // Touch both ends of what the reader vouches for.
            volatile std::uint8_t first = s->data[0], last = s->data[s->rawSize - 1];
            (void)first;
            (void)last;
        }
    }
    if (reader.dataDirectoryCount == 0)
        return;
    const COFFDataDirectory &dir = reader.dataDirectories[0];
    const std::uint8_t *at = COFFRead_RVAToBytes(&reader, dir.rva, 40);
    COFFExportDirectory exports{};
    if (!at || !COFFRead_ReadExports(&reader, &exports, at, dir.size))
        return;
    COFFExportEntry *list = COFFRead_BuildExportList(&reader, &exports);
    COFFRead_FindNameOfOrdinal(&reader, &exports, 0);
    DLLImport_ExportText(&reader, list, "fuzz.dll");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    fuzz::StartLinkerSupport();
    if (Mem_InitPools(OutOfMemory) != 0)
        __builtin_trap();
    NameTable_Init();
    ReadAsImage(data, size);
    Mem_FreeAllPools();

    std::uint32_t code = 0, udata = 0, idata = 0;
    ObjImport_CheckObject(data, std::uint32_t(size), &code, &udata, &idata);
    ImportFile file;
    ImportFile_OpenData("fuzz.lib", data, std::uint32_t(size), &file);
    LibImportFailure failure{};
    LibImport_ScanArchive(&file, &code, &udata, &idata, &failure);
    ImportFile_Close(&file);
    return 0;
}
