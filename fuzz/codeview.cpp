// libFuzzer target: any bytes as the .debug$T and .debug$S sections of two
// modules through the CodeView pass: type loading, hashing, matching,
// merging (and plain copying), symbol realignment, scopes and references.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "BackEnd/x86/Linker/LinkCV5.h"
#include "BackEnd/x86/Linker/LinkerFace.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 3)
        return 0;
    // The first byte chooses the mode and the filter, the next two where
    // the types end; the rest is split in half between the two modules.
    std::uint8_t flags = data[0];
    std::size_t split = std::size_t(data[1] | data[2] << 8);
    data += 3;
    size -= 3;
    if (split > size)
        split = size;
    std::vector<std::uint8_t> types(data, data + split), symbols(data + split, data + size);
    LinkCV5_ModuleBytes module{types, symbols};
    gLinkSettings.debugSymbols = flags & 2;
    LinkCV5_Result result;
    LinkCV5_RunModules({module, module}, flags & 1, &result);
    return 0;
}
