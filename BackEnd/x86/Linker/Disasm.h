// The x86 disassembler: one instruction at a time into Intel-syntax texts
// (mnemonic, operands, comment), driven by the opcode tables of
// DisasmTables. The code listing of the dump calls it once per instruction
// and may name operands through a callback.
#pragma once

#include <cstdint>

// Mode flag: 16-bit operand and address size (machine 0x149).
inline constexpr std::uint32_t kDisasm16Bit = 0x20000000;

// Size of each of the caller's three text buffers; at most 510 characters
// are stored.
inline constexpr int kDisasmTextSize = 512;

// Result bits.
inline constexpr std::uint16_t kDisasmValid = 0x1;
inline constexpr std::uint16_t kDisasmSpecialRegister = 0x2;

// Operand kinds passed to the callback.
enum DisasmOperandKind : int {
    kDisasmKindRegister = 0,         // general, segment, MMX or XMM register; base without displacement; index
    kDisasmKindX87 = 1,              // st(i): value i
    kDisasmKindUnsigned = 2,         // unsigned immediate
    kDisasmKindSigned = 3,           // signed immediate, sign-extended
    kDisasmKindAddress = 4,          // absolute address, displacement, 16-bit return/far value
    kDisasmKindBaseDisp = 6,         // base register with displacement: value displacement, second register
    kDisasmKindSpecialRegister = 7,  // control (i), debug (8 + i) or test (16 + i) register
    kDisasmKindBranch = 8,           // branch target: value the target's listed address
};

// Operand-name callback. `operandBytes` points into the instruction at the
// operand's field (it may point just past the bytes given when the operand
// has no field of its own: never read through it beyond the instruction);
// `operandAddress` is that field's listed address. `text` is a 512-byte
// scratch buffer the callback may fill and return; null or an empty text
// means "no name". The decoder copies the returned text at once.
using DisasmOperandCallback = const char *(*)(void *context, const std::uint8_t *operandBytes,
                                              std::uint32_t operandAddress, int kind, std::uint32_t value,
                                              std::uint32_t second, char *text);

// What the decoder takes from the dump: its hex and comments settings (for
// branch targets) and the readable form of a decorated name (null when
// there is none). The dump sets them at the start of a request and resets
// them at its end.
struct DisasmDumpHooks {
    bool hex = false;
    bool comments = false;
    const char *(*unmangledName)(const char *name) = nullptr;
};
void Disasm_SetDumpHooks(const DisasmDumpHooks &hooks);
void Disasm_ResetDumpHooks();

// Decodes the instruction at `bytes`, of which `bytesLeft` may be read (the
// bytes left in the section): an encoding that would need more is no valid
// instruction. `address` is the listed address of the first byte. The three
// texts are the caller's buffers of kDisasmTextSize bytes, emptied on entry;
// `context` is passed to the callback unchanged. Returns 0 for bytes that
// are no valid instruction (then "db" with the first byte and a length of
// 1; a length of 0 when no byte is left), else kDisasmValid, plus
// kDisasmSpecialRegister when an operand is a control, debug or test
// register. Not reentrant: the decoder keeps its state in one record.
std::uint16_t Disasm_DecodeInstruction(const std::uint8_t *bytes, std::uint32_t bytesLeft, std::uint32_t address,
                                       std::uint32_t modeFlags, char *mnemonic, char *operands, char *comment,
                                       void *context, std::uint32_t *length, DisasmOperandCallback callback);
