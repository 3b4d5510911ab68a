// Opcode tables of the x86 disassembler: the one-byte map, the group tables
// (the two-byte map is group 1), the reserved table and the SSE variants.
// Disasm.cpp is the engine that reads them.
#pragma once

#include <cstdint>

// Operand codes. Each names one operand the formatter prints; an entry lists
// at most three.
enum : std::uint8_t {
    kOpNone = 0x00,
    kOpFar = 0x01,   // "far"
    kOpNear = 0x02,  // "near"
    kOpAL = 0x03,
    kOpALDX = 0x04,  // "al,dx"
    kOpAX = 0x05,
    kOpCL = 0x06,
    kOpCS = 0x07,
    kOpDS = 0x09,
    kOpDX = 0x0A,
    kOpDXAL = 0x0B,  // "dx,al"
    kOpEAX = 0x0C,   // "ax" with 16-bit operand size
    kOpES = 0x0D,
    kOpFS = 0x0E,
    kOpGS = 0x0F,
    kOpOne = 0x10,  // "0x1"
    kOpSS = 0x11,
    kOpThree = 0x12,  // "3"
    kOpST0 = 0x13,
    kOpSTi = 0x15,
    kOpCReg = 0x16,
    kOpDReg = 0x17,
    kOpTReg = 0x18,
    kOpR8 = 0x19,
    kOpR32 = 0x1A,
    kOpR16 = 0x1B,
    kOpMM = 0x1D,
    kOpXMM = 0x1E,
    kOpR32Rm = 0x1F,
    kOpMMRm = 0x20,
    kOpXMMRm = 0x21,
    kOpImm8 = 0x23,
    kOpImm8a = 0x24,  // omitted when 10 (aam, aad)
    kOpSImm8 = 0x25,
    kOpSImm8g = 0x26,  // the same, in group 2
    kOpImm32 = 0x27,
    kOpImm16 = 0x28,
    kOpSuffix = 0x29,  // 3DNow! suffix byte, consumed silently
    kOpPred = 0x2A,    // SSE compare predicate
    kOpRel8 = 0x2C,
    kOpRel32 = 0x2E,
    kOpMoffs8 = 0x2F,
    kOpMoffs32 = 0x30,
    kOpFarPtr = 0x31,
    kOpImm16Far = 0x32,
    kOpImm16Near = 0x33,
    kOpM = 0x35,  // memory without size word
    kOpM8 = 0x36,
    kOpM32 = 0x37,
    kOpM16 = 0x38,
    kOpM32Real = 0x39,
    kOpM64Real = 0x3A,
    kOpM80 = 0x3B,
    kOpM64Int = 0x3C,
    kOpM32Int = 0x3D,
    kOpM16Int = 0x3E,
    kOpM64 = 0x3F,
    kOpM128 = 0x40,
    kOpRM8 = 0x43,
    kOpRM32 = 0x44,
    kOpRM16 = 0x45,
    kOpM1632 = 0x47,   // far pointer in memory
    kOpMMM64s = 0x49,  // mm/m64 of pshufw
    kOpMMM64 = 0x4A,
    kOpR32M16 = 0x4B,
    kOpXMMM128 = 0x4C,
    kOpXMMM64 = 0x4D,
    kOpXMMM32 = 0x4E,
};

// Mnemonic sets: the engine's renames apply to the main set only.
enum : std::uint8_t { kDisasmMainSet = 0, kDisasmX87Set = 1, kDisasmReservedSet = 2, kDisasm3DNowSet = 3 };

struct DisasmVariant {
    const char *text;
    std::uint8_t ops[3];
};

// One table entry. `form` is the decoding form the engine switches on; `arg`
// is the group number (form 1), the prefix's mask bit (forms 2, 3) or the
// reserved-table index (form 12). `variants` holds the F3, 66 and F2 rows of
// a form-17 entry, or the one 66 row of a form-18 or form-19 entry that has
// its own 66 text.
struct DisasmEntry {
    std::uint8_t form;
    std::uint8_t arg;
    const char *text;
    std::uint8_t ops[3];
    const DisasmVariant *variants;
};

struct DisasmGroup {
    const DisasmEntry *entries;
    std::uint16_t count;
    std::uint8_t set;
};

inline constexpr int kDisasmGroupCount = 37;

extern const DisasmEntry *const Disasm_OneByteMap;  // 256 entries
extern const DisasmEntry Disasm_ReservedTable[2];
// Indexed by group number; entry 0 is unused.
extern const DisasmGroup Disasm_Groups[kDisasmGroupCount + 1];
