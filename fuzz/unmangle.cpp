// libFuzzer target: any bytes as a symbol, through every entry the
// unmangler offers. The first byte picks the flags.
#include "BackEnd/x86/Linker/UnmangleX86.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    unsigned flags = data[0];
    std::string symbol(reinterpret_cast<const char *>(data + 1), size - 1);
    bool verbose = flags & 1;
    bool strip = flags & 2;
    bool decoratedOnly = flags & 4;
    // Small buffers exercise the cut as well.
    static char buffer[8192];
    std::size_t bufferSize = (flags & 8) ? 17 : sizeof buffer;
    const char *text = UnmangleX86_UnmangleSymbol(symbol.c_str(), buffer, bufferSize, verbose, decoratedOnly, strip);
    if (text != nullptr && std::strlen(text) >= bufferSize)
        __builtin_trap();
    UnmangleX86_UnmangleToBuffer(symbol.c_str(), buffer, bufferSize, verbose, strip);
    if (flags & 16)
        UnmangleX86_UnmangleDecorated(symbol.c_str(), buffer, bufferSize, verbose);
    return 0;
}
