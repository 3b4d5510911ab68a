// libFuzzer target: any bytes as a code section, decoded instruction by
// instruction the way the code listing walks it, each decode given exactly
// the bytes left (in a buffer of that size, so ASan sees any over-read).
// The first byte picks the mode, the dump settings and the naming callback.
#include "BackEnd/x86/Linker/Disasm.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

const char *NameEverything(void *, const std::uint8_t *, std::uint32_t, int kind, std::uint32_t, std::uint32_t,
                           char *text)
{
    // A long name exercises the cut of the output texts.
    std::memset(text, 'a' + kind, 300);
    text[300] = '\0';
    return text;
}

const char *Readable(const char *) { return "readable form"; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 2)
        return 0;
    unsigned flags = data[0];
    std::vector<std::uint8_t> section(data + 1, data + size);
    Disasm_SetDumpHooks({(flags & 2) != 0, (flags & 4) != 0, (flags & 8) ? Readable : nullptr});
    std::uint32_t mode = (flags & 1) ? kDisasm16Bit : 0;
    DisasmOperandCallback callback = (flags & 16) ? NameEverything : nullptr;
    char mnemonic[kDisasmTextSize], operands[kDisasmTextSize], comment[kDisasmTextSize];
    std::size_t offset = 0;
    while (offset < section.size()) {
        std::vector<std::uint8_t> rest(section.begin() + static_cast<std::ptrdiff_t>(offset), section.end());
        std::uint32_t length = 0;
        Disasm_DecodeInstruction(rest.data(), static_cast<std::uint32_t>(rest.size()),
                                 0x401000 + static_cast<std::uint32_t>(offset), mode, mnemonic, operands, comment,
                                 nullptr, &length, callback);
        if (length == 0 || length > rest.size())
            __builtin_trap();
        if (std::strlen(mnemonic) > 510 || std::strlen(operands) > 510 || std::strlen(comment) > 510)
            __builtin_trap();
        offset += length;
    }
    Disasm_ResetDumpHooks();
    return 0;
}
