// libFuzzer target: any bytes as a ".SYM$DBG" section and a ".SYM$NAM"
// section (the first two bytes say where the second begins), through the
// checked reading that the dump, the line walker and the .SYM file writer
// share, and through the dump's text when the reading accepts them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "BackEnd/Common/Import/COFFRead.h"
#include "BackEnd/x86/Linker/DumpParts.h"
#include "BackEnd/x86/Linker/SymRead.h"

namespace {

void Discard(const char *, std::int32_t) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 2 || size > 0x100000)
        return 0;
    std::size_t split = std::size_t(data[0] | data[1] << 8);
    const std::uint8_t *bytes = data + 2;
    std::size_t rest = size - 2;
    if (split > rest)
        split = rest;
    // Copies of their exact sizes, so that any read past a section's end is
    // seen by the sanitizer.
    std::vector<std::uint8_t> dbg(bytes, bytes + split), nam(bytes + split, bytes + rest);
    SymReadData parsed;
    std::string error, detail;
    bool ok = SymRead_Parse(dbg.data(), std::uint32_t(dbg.size()), &parsed, &error, &detail);
    std::vector<std::string> names;
    bool namesOk = SymRead_Names(nam.data(), std::uint32_t(nam.size()), &names, &detail);
    if (ok && namesOk) {
        COFFReadSection d{}, n{};
        d.data = dbg.data();
        d.rawSize = std::uint32_t(dbg.size());
        n.data = nam.data();
        n.rawSize = std::uint32_t(nam.size());
        Dump_DumpSymData(&d, &n, Discard);
    }
    return 0;
}
