// libFuzzer target: any bytes as a .debug$S section, a .debug$T section
// (whose type table the symbol dump then consults) and an image's CodeView
// blob, through the CodeView dumps; the text goes nowhere.
#include <cstddef>
#include <cstdint>

#include "BackEnd/x86/Linker/DumpParts.h"

namespace {

void Discard(const char *, ...) {}

void DiscardRaw(const std::uint8_t *, std::uint32_t, std::uint32_t, std::uint32_t) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    auto length = std::uint32_t(size);
    Dump_ResetCodeViewDump();
    Dump_DumpCodeViewTypes(data, length, Discard, ".debug$T");
    Dump_DumpCodeViewSymbols(data, length, Discard, ".debug$S");
    Dump_CollectLocals(data, length);
    Dump_FindFrameLocal(22, -8, nullptr);
    Dump_FindRegisterLocal(17);
    Dump_ClearLocals();
    Dump_ResetCodeViewDump();
    Dump_DumpCodeViewImage(data, length, Discard, DiscardRaw);
    Dump_ResetCodeViewDump();
    return 0;
}
