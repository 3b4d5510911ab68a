/*
 * Holds the opcode maps of the x86 disassembler as constant data: each entry gives a decoding
 * form, a mnemonic, its operand codes and, for some SSE and MMX opcodes, replacements chosen by a
 * prefix. A lookup starts in the 256-entry one-byte map; an entry is then final, a prefix, or a
 * number that leads through Disasm_Groups to a second table. That second table is indexed by the
 * next opcode byte, the ModRM reg field, an x87 slot number or a 3DNow! suffix. Position is the
 * only key, so the order and count of entries carry the meaning, and the static_asserts guard the
 * counts. The tables are constants and hold no decoding state.
 */
#include "BackEnd/x86/Linker/DisasmTables.h"

#include <iterator>

namespace {

// Shorthand for the operand codes, as the opcode maps write them.
constexpr std::uint8_t RM8 = kOpRM8, RM16 = kOpRM16, RM32 = kOpRM32, R8 = kOpR8, R16 = kOpR16, R32 = kOpR32;
// These operands are implied by the opcode and take no bytes of their own: D1 shifts by ONE with
// no count byte, while C1 reads one.
constexpr std::uint8_t AL = kOpAL, EAX = kOpEAX, CL = kOpCL, DX = kOpDX, ONE = kOpOne;
// I8 and SI8 both stand for one instruction byte, so swapping them leaves the instruction length
// alone but changes how the value is presented. 83 needs SI8 because the processor sign-extends
// that byte: 83 C4 F8 adds -8, not 248.
constexpr std::uint8_t I8 = kOpImm8, SI8 = kOpSImm8, I16 = kOpImm16, I32 = kOpImm32;
// MMM64 is for operands that may be a register or memory. MMRM and XMMRM are used where the r/m
// field names a register, as in pmovmskb and movmskps.
constexpr std::uint8_t MM = kOpMM, MMRM = kOpMMRm, MMM64 = kOpMMM64, XMM = kOpXMM, XMMRM = kOpXMMRm;
// The size must match what the instruction reads or writes in memory: addps takes XM128, addsd
// XM64 and addss XM32, although all three share opcode 0F 58.
constexpr std::uint8_t XM128 = kOpXMMM128, XM64 = kOpXMMM64, XM32 = kOpXMMM32, M = kOpM;
// The order of the two in an entry tells which one is the destination: D8 C1 is listed with ST0
// first, DC C1 with STI first.
constexpr std::uint8_t STI = kOpSTi, ST0 = kOpST0;

}  // namespace

// No instruction: form 0, no text, no operands. It also keeps the place of an unused encoding.
// Deleting one would shift all later entries of the table down by one and give them the wrong
// opcodes.
#define X                                                                                                              \
    {                                                                                                                  \
        0, 0, nullptr, {}, nullptr                                                                                     \
    }
// A complete instruction. The form selects the way of decoding, and the operand codes stand in the
// order they are listed. Operand places not given are zero-initialized, and the null last field
// means that no prefix changes the entry.
#define E(form, text, ...)                                                                                             \
    {                                                                                                                  \
        form, 0, text, {__VA_ARGS__}, nullptr                                                                          \
    }
// An entry whose own text and operands hold for the opcode without a mandatory prefix, while
// `variants` holds the prefixed ones. The pointer carries no row count, so the form has to tell
// it: form 17 needs three rows, forms 18 and 19 one. Form 17 with a one-row table would lead to a
// read past its end.
#define V(form, text, variants, ...)                                                                                   \
    {                                                                                                                  \
        form, 0, text, {__VA_ARGS__}, variants                                                                         \
    }
// Leads on to another table: form 1, with the second field an index into Disasm_Groups. Byte 83
// holds G(5), so its mnemonic comes from Disasm_Groups[5], which is kGroup5.
#define G(group)                                                                                                       \
    {                                                                                                                  \
        1, group, nullptr, {}, nullptr                                                                                 \
    }
// An entry without text whose second field is a number for the given form. In form 3 it is a
// distinct bit per prefix, from 0x01 for byte 66 to 0x80 for byte 65, so several can be combined
// in one mask. Form 2 has its own bits for F0, F2 and F3, which overlap those of form 3 and must
// be kept apart from them.
#define P(form, bit)                                                                                                   \
    {                                                                                                                  \
        form, bit, nullptr, {}, nullptr                                                                                \
    }

namespace {

// The six-opcode arithmetic blocks: forms 4 (ModRM, lockable) and 14
// (accumulator, lockable); cmp takes forms 5 and 21 instead.
#define ARITH(text, accImm)                                                                                            \
    E(4, text, RM8, R8), E(4, text, RM32, R32), E(4, text, R8, RM8), E(4, text, R32, RM32), E(14, text, AL, accImm),   \
        E(14, text, EAX, I32)

// Eight equal entries for opcodes that carry a register number in their low three bits. The entry
// cannot tell which register is meant, so it must come from the opcode byte: 43 is the fourth inc
// entry, and 43 & 7 = 3 is ebx. The block must start at a multiple of eight. Row 90 is written out
// because its first opcode is nop.
#define REG8(form, text, ...)                                                                                          \
    E(form, text, __VA_ARGS__), E(form, text, __VA_ARGS__), E(form, text, __VA_ARGS__), E(form, text, __VA_ARGS__),    \
        E(form, text, __VA_ARGS__), E(form, text, __VA_ARGS__), E(form, text, __VA_ARGS__), E(form, text, __VA_ARGS__)

// Indexed directly by the opcode byte. The hex remarks give the opcode of the entry that follows
// them; ARITH fills six places and REG8 eight. Byte 2B, for example, is the fourth entry of the
// sub block at 28: sub R32, RM32. Byte 0F holds G(1) and continues in kTwoByteMap, while the
// prefixes 26, 2E, 36, 3E, 64 to 67, F0, F2 and F3 have no text of their own.
constexpr DisasmEntry kOneByteMap[] = {
    /* 00 */ ARITH("add", SI8),
    E(21, "push", kOpES),
    E(21, "pop", kOpES),
    /* 08 */ ARITH("or", I8),
    E(21, "push", kOpCS),
    G(1),
    /* 10 */ ARITH("adc", SI8),
    E(21, "push", kOpSS),
    E(21, "pop", kOpSS),
    /* 18 */ ARITH("sbb", SI8),
    E(21, "push", kOpDS),
    E(21, "pop", kOpDS),
    /* 20 */ ARITH("and", SI8),
    P(3, 0x04),
    E(21, "daa"),
    /* 28 */ ARITH("sub", SI8),
    P(3, 0x08),
    E(21, "das"),
    /* 30 */ ARITH("xor", I8),
    P(3, 0x10),
    E(21, "aaa"),
    /* 38 */ E(5, "cmp", RM8, R8),
    E(5, "cmp", RM32, R32),
    E(5, "cmp", R8, RM8),
    E(5, "cmp", R32, RM32),
    E(21, "cmp", AL, SI8),
    E(21, "cmp", EAX, I32),
    P(3, 0x20),
    E(21, "aas"),
    /* 40 */ REG8(10, "inc", R32),
    REG8(10, "dec", R32),
    /* 50 */ REG8(10, "push", R32),
    REG8(10, "pop", R32),
    /* 60 */ E(21, "pushad"),
    E(21, "popad"),
    E(5, "bound", R32, RM32),
    E(5, "arpl", RM16, R16),
    P(3, 0x40),
    P(3, 0x80),
    P(3, 0x01),
    P(3, 0x02),
    /* 68 */ E(21, "push", I32),
    E(5, "imul", R32, RM32, I32),
    E(21, "push", SI8),
    E(5, "imul", R32, RM32, SI8),
    E(13, "insb"),
    E(13, "insd"),
    E(13, "outsb"),
    E(13, "outsd"),
    /* 70 */ E(21, "jo", kOpRel8),
    E(21, "jno", kOpRel8),
    E(21, "jb", kOpRel8),
    E(21, "jae", kOpRel8),
    E(21, "je", kOpRel8),
    E(21, "jne", kOpRel8),
    E(21, "jbe", kOpRel8),
    E(21, "ja", kOpRel8),
    E(21, "js", kOpRel8),
    E(21, "jns", kOpRel8),
    E(21, "jpe", kOpRel8),
    E(21, "jpo", kOpRel8),
    E(21, "jl", kOpRel8),
    E(21, "jge", kOpRel8),
    E(21, "jle", kOpRel8),
    E(21, "jg", kOpRel8),
    /* 80 */ G(2),
    G(3),
    G(4),
    G(5),
    E(5, "test", RM8, R8),
    E(5, "test", RM32, R32),
    E(4, "xchg", RM8, R8),
    E(4, "xchg", RM32, R32),
    /* 88 */ E(5, "mov", RM8, R8),
    E(5, "mov", RM32, R32),
    E(5, "mov", R8, RM8),
    E(5, "mov", R32, RM32),
    G(6),
    E(5, "lea", R32, kOpM32),
    G(7),
    E(7, "pop", RM32),
    /* 90 */ E(13, "nop"),
    E(9, "xchg", EAX, R32),
    E(9, "xchg", EAX, R32),
    E(9, "xchg", EAX, R32),
    E(9, "xchg", EAX, R32),
    E(9, "xchg", EAX, R32),
    E(9, "xchg", EAX, R32),
    E(9, "xchg", EAX, R32),
    /* 98 */ E(21, "cbwde"),
    E(21, "cdq"),
    E(21, "call", kOpFarPtr),
    G(8),
    E(21, "pushfd"),
    E(21, "popfd"),
    E(21, "sahf"),
    E(21, "lahf"),
    /* A0 */ E(21, "mov", AL, kOpMoffs8),
    E(21, "mov", EAX, kOpMoffs32),
    E(21, "mov", kOpMoffs8, AL),
    E(21, "mov", kOpMoffs32, EAX),
    E(13, "movsb"),
    E(13, "movsd"),
    E(13, "cmpsb"),
    E(13, "cmpsd"),
    /* A8 */ E(21, "test", AL, I8),
    E(21, "test", EAX, I32),
    E(13, "stosb"),
    E(13, "stosd"),
    E(13, "lodsb"),
    E(13, "lodsd"),
    E(13, "scasb"),
    E(13, "scasd"),
    /* B0 */ REG8(11, "mov", R8, I8),
    REG8(10, "mov", R32, I32),
    /* C0 */ G(9),
    G(10),
    E(21, "ret", kOpImm16Near),
    E(21, "ret", kOpNear),
    E(5, "les", R32, kOpM1632),
    E(5, "lds", R32, kOpM1632),
    E(7, "mov", RM8, I8),
    E(5, "mov", RM32, I32),
    /* C8 */ E(21, "enter", I16, I8),
    E(21, "leave"),
    E(21, "ret", kOpImm16Far),
    E(21, "ret", kOpFar),
    E(21, "int", kOpThree),
    E(21, "int", I8),
    E(21, "into"),
    E(21, "iretd"),
    /* D0 */ G(11),
    G(12),
    G(13),
    G(14),
    E(21, "aam", kOpImm8a),
    E(21, "aad", kOpImm8a),
    X,
    E(21, "xlatb"),
    /* D8 */ G(15),
    G(16),
    G(17),
    G(18),
    G(19),
    G(20),
    G(21),
    G(22),
    /* E0 */ E(21, "loopne", kOpRel8),
    E(21, "loope", kOpRel8),
    E(21, "loop", kOpRel8),
    E(21, "jcxz", kOpRel8),
    E(21, "in", AL, I8),
    E(21, "in", EAX, I8),
    E(21, "out", I8, AL),
    E(21, "out", I8, EAX),
    /* E8 */ E(21, "call", kOpRel32),
    E(21, "jmp", kOpRel32),
    E(21, "jmp", kOpFarPtr),
    E(21, "jmp", kOpRel8),
    E(21, "in", kOpALDX),
    E(21, "in", EAX, DX),
    E(21, "out", kOpDXAL),
    E(21, "out", DX, EAX),
    /* F0 */ P(2, 4),
    P(12, 0),
    P(2, 1),
    P(2, 2),
    E(21, "hlt"),
    E(21, "cmc"),
    G(23),
    G(24),
    /* F8 */ E(21, "clc"),
    E(21, "stc"),
    E(21, "cli"),
    E(21, "sti"),
    E(21, "cld"),
    E(21, "std"),
    G(25),
    G(26),
};

// With exactly 256 entries any byte is a valid index and needs no range check. The count catches a
// lost or doubled entry, but not two that have changed places.
static_assert(std::size(kOneByteMap) == 256);

}  // namespace

// The map itself is local to this source, so other code reaches it through this pointer. A const
// object at namespace scope is visible to other sources only when an extern declaration comes
// before it.
const DisasmEntry *const Disasm_OneByteMap = kOneByteMap;
// Two entries, matching the numbers 0 and 1 that the form 12 entries carry, at F1 and at 0F 07.
const DisasmEntry Disasm_ReservedTable[2] = {E(21, "reserve"), E(21, "reserve")};

namespace {

// --- SSE variants: F3, 66, F2 rows of form 17; the 66 row of form 18 and 19.

#define SSE3(name, f3, f3ops, pd, pdops, f2, f2ops)                                                                    \
    constexpr DisasmVariant name[3] = {{f3, {f3ops}}, {pd, {pdops}}, {f2, {f2ops}}};

// Keeps a list of operands together as one macro argument. Without it the comma in XMM, XM32 would
// split the list, and SSE3 would receive too many arguments.
#define L(...) __VA_ARGS__
// The digits in the name are the second opcode byte, and the rows stand in the order F3, 66, F2.
// So F3 0F 10 is movss, 66 0F 10 movupd and F2 0F 10 movsd, while plain 0F 10 takes movups from
// the map entry. A row is present even where the text contains question marks, because the
// position of a row is what identifies its prefix.
SSE3(v10, "movss", L(XMM, XM32), "movupd", L(XMM, XM128), "movsd", L(XMM, XM64))
SSE3(v11, "movss", L(XM32, XMM), "movupd", L(XM128, XMM), "movsd", L(XM64, XMM))
SSE3(v2A, "cvtsi2ss", L(XMM, RM32), "cvtpi2pd", L(XMM, MMM64), "cvtsi2sd", L(XMM, RM32))
SSE3(v2C, "cvttss2si", L(R32, XM32), "cvttpd2pi", L(MM, XM128), "cvttsd2si", L(R32, XM64))
SSE3(v2D, "cvtss2si", L(R32, XM32), "cvtpd2pi", L(MM, XM128), "cvtsd2si", L(R32, XM64))
SSE3(v51, "sqrtss", L(XMM, XM32), "sqrtpd", L(XMM, XM128), "sqrtsd", L(XMM, XM64))
SSE3(v52, "rsqrtss", L(XMM, XM32), "rsqrtpd???", L(XMM, XM128), "rsqrtsd???", L(XMM, XM64))
SSE3(v53, "rcpss", L(XMM, XM32), "rcppd???", L(XMM, XM128), "rcpsd???", L(XMM, XM64))
SSE3(v58, "addss", L(XMM, XM32), "addpd", L(XMM, XM128), "addsd", L(XMM, XM64))
SSE3(v59, "mulss", L(XMM, XM32), "mulpd", L(XMM, XM128), "mulsd", L(XMM, XM64))
SSE3(v5A, "cvtss2sd", L(XMM, XM32), "cvtpd2ps", L(XMM, XM128), "cvtsd2ss", L(XMM, XM64))
SSE3(v5B, "cvttps2dq", L(XMM, XM64), "cvtps2dq", L(XMM, XM64), "cvt?????", L(XMM, XM128))
SSE3(v5C, "subss", L(XMM, XM32), "subpd", L(XMM, XM128), "subsd", L(XMM, XM64))
SSE3(v5D, "minss", L(XMM, XM32), "minpd", L(XMM, XM128), "minsd", L(XMM, XM64))
SSE3(v5E, "divss", L(XMM, XM32), "divpd", L(XMM, XM128), "divsd", L(XMM, XM64))
SSE3(v5F, "maxss", L(XMM, XM32), "maxpd", L(XMM, XM128), "maxsd", L(XMM, XM64))
SSE3(v6E, "mov???", L(MM, RM32), "movd", L(XMM, RM32), "mov???", L(XMM, RM32))
SSE3(v6F, "movdqu", L(XMM, XM128), "movdqa", L(XMM, XM128), "mov???", L(XMM, XM128))
SSE3(v70, "pshufhw", L(XMM, XM128, I8), "pshufd", L(XMM, XM128, I8), "pshuflw", L(XMM, XM128, I8))
SSE3(v7E, "movq", L(XMM, XM128), "movd", L(RM32, XMM), "mov???", L(XMM, XM128))
SSE3(v7F, "movdqu", L(XM128, XMM), "movdqa", L(XM128, XMM), "mov???", L(XM128, XMM))
SSE3(vC2, "cmpss", L(XMM, XM32, kOpPred), "cmppd", L(XMM, XM128, kOpPred), "cmpsd", L(XMM, XM64, kOpPred))
SSE3(vD6, "movq2dq", L(XMM, MMRM), "movq", L(XM128, XMM), "movdq2q", L(MM, XMMRM))
SSE3(vE6, "cvtdq2pd", L(XMM, XM64), "cvttpd2dq", L(XMM, XM128), "cvtpd2dq", L(XMM, XM128))

#define PD(name, text, ...) constexpr DisasmVariant name[1] = {{text, {__VA_ARGS__}}};
PD(w12, "movlpd", XMM, XM64)
PD(w13, "movlpd", kOpM64, XMM)
PD(w14, "unpcklpd", XMM, XM128)
PD(w15, "unpckhpd", XMM, XM128)
PD(w16, "movhpd", XMM, XM64)
PD(w17, "movhpd", XM64, XMM)
PD(w28, "movapd", XMM, XM128)
PD(w29, "movapd", XM128, XMM)
PD(w2B, "movntpd", kOpM128, XMM)
PD(w2E, "ucomisd", XMM, XM64)
PD(w2F, "comisd", XMM, XM64)
PD(w50, "movmskpd", R32, XMMRM)
PD(w54, "andpd", XMM, XM128)
PD(w55, "andnpd", XMM, XM128)
PD(w56, "orpd", XMM, XM128)
PD(w57, "xorpd", XMM, XM128)
PD(wC6, "shufpd", XMM, XM128, I8)
PD(wE7, "movntdq", kOpM128, XMM)
PD(w6C, "punpcklqdq", MM, MMM64)
PD(w6D, "punpckhqdq", MM, MMM64)
PD(wF7, "maskmovdqu", MM, MMM64)

#define MMX(text) E(19, text, MM, MMM64)
#define SSE(text, vars) V(17, text, vars, XMM, XM128)
#define CMOV(cc) E(5, "cmov" cc, R32, RM32)
#define JCC(cc) E(21, "j" cc, kOpRel32)
#define SETCC(cc) E(7, "set" cc, RM8)

// The two-byte map, group 1: 0F xx.
constexpr DisasmEntry kTwoByteMap[] = {
    /* 00 */ G(27),
    G(28),
    E(5, "lar", R32, RM32),
    E(5, "lsl", R32, RM32),
    X,
    X,
    E(21, "clts"),
    P(12, 1),
    /* 08 */ E(21, "invd"),
    E(21, "wbinvd"),
    E(21, "cflsh"),
    E(21, "ud2"),
    X,
    G(29),
    E(21, "femms"),
    G(30),
    /* 10 */ V(17, "movups", v10, XMM, XM128),
    V(17, "movups", v11, XM128, XMM),
    V(18, "movlps", w12, XMM, XM64),
    V(18, "movlps", w13, kOpM64, XMM),
    V(18, "unpcklps", w14, XMM, XM128),
    V(18, "unpckhps", w15, XMM, XM128),
    V(18, "movhps", w16, XMM, XM64),
    V(18, "movhps", w17, XM64, XMM),
    /* 18 */ G(31),
    X,
    X,
    X,
    X,
    X,
    X,
    X,
    /* 20 */ E(5, "mov", kOpR32Rm, kOpCReg),
    E(5, "mov", kOpR32Rm, kOpDReg),
    E(5, "mov", kOpCReg, kOpR32Rm),
    E(5, "mov", kOpDReg, kOpR32Rm),
    E(5, "mov", kOpR32Rm, kOpTReg),
    X,
    E(5, "mov", kOpTReg, kOpR32Rm),
    X,
    /* 28 */ V(18, "movaps", w28, XMM, XM128),
    V(18, "movaps", w29, XM128, XMM),
    V(17, "cvtpi2ps", v2A, XMM, MMM64),
    V(18, "movntps", w2B, kOpM128, XMM),
    V(17, "cvttps2pi", v2C, MM, XM64),
    V(17, "cvtps2pi", v2D, MM, XM64),
    V(18, "ucomiss", w2E, XMM, XM32),
    V(18, "comiss", w2F, XMM, XM32),
    /* 30 */ E(21, "wrmsr"),
    E(21, "rdtsc"),
    E(21, "rdmsr"),
    E(21, "rdpmc"),
    E(21, "sysenter"),
    E(21, "sysexit"),
    X,
    X,
    /* 38 */ X,
    X,
    X,
    X,
    X,
    X,
    X,
    X,
    /* 40 */ CMOV("o"),
    CMOV("no"),
    CMOV("b"),
    CMOV("ae"),
    CMOV("e"),
    CMOV("ne"),
    CMOV("be"),
    CMOV("a"),
    /* 48 */ CMOV("s"),
    CMOV("ns"),
    CMOV("pe"),
    CMOV("po"),
    CMOV("l"),
    CMOV("ge"),
    CMOV("le"),
    CMOV("g"),
    /* 50 */ V(18, "movmskps", w50, R32, XMMRM),
    SSE("sqrtps", v51),
    SSE("rsqrtps", v52),
    SSE("rcpps", v53),
    V(18, "andps", w54, XMM, XM128),
    V(18, "andnps", w55, XMM, XM128),
    V(18, "orps", w56, XMM, XM128),
    V(18, "xorps", w57, XMM, XM128),
    /* 58 */ SSE("addps", v58),
    SSE("mulps", v59),
    V(17, "cvtps2pd", v5A, XMM, XM64),
    SSE("cvtdq2ps", v5B),
    SSE("subps", v5C),
    SSE("minps", v5D),
    SSE("divps", v5E),
    SSE("maxps", v5F),
    /* 60 */ MMX("punpcklbw"),
    MMX("punpcklwd"),
    MMX("punpckldq"),
    MMX("packsswb"),
    MMX("pcmpgtb"),
    MMX("pcmpgtw"),
    MMX("pcmpgtd"),
    MMX("packuswb"),
    /* 68 */ MMX("punpckhbw"),
    MMX("punpckhwd"),
    MMX("punpckhdq"),
    MMX("packssdw"),
    V(19, "punpckl???", w6C, MM, MMM64),
    V(19, "punpckh???", w6D, MM, MMM64),
    V(17, "movd", v6E, MM, RM32),
    V(17, "movq", v6F, MM, MMM64),
    /* 70 */ V(17, "pshufw", v70, MM, kOpMMM64s, I8),
    G(32),
    G(33),
    G(34),
    MMX("pcmpeqb"),
    MMX("pcmpeqw"),
    MMX("pcmpeqd"),
    E(21, "emms"),
    /* 78 */ X,
    X,
    X,
    X,
    X,
    X,
    V(17, "movd", v7E, RM32, MM),
    V(17, "movq", v7F, MMM64, MM),
    /* 80 */ JCC("o"),
    JCC("no"),
    JCC("b"),
    JCC("ae"),
    JCC("e"),
    JCC("ne"),
    JCC("be"),
    JCC("a"),
    /* 88 */ JCC("s"),
    JCC("ns"),
    JCC("pe"),
    JCC("po"),
    JCC("l"),
    JCC("ge"),
    JCC("le"),
    JCC("g"),
    /* 90 */ SETCC("o"),
    SETCC("no"),
    SETCC("b"),
    SETCC("ae"),
    SETCC("e"),
    SETCC("ne"),
    SETCC("be"),
    SETCC("a"),
    /* 98 */ SETCC("s"),
    SETCC("ns"),
    SETCC("pe"),
    SETCC("po"),
    SETCC("l"),
    SETCC("ge"),
    SETCC("le"),
    SETCC("g"),
    /* A0 */ E(21, "push", kOpFS),
    E(21, "pop", kOpFS),
    E(21, "cpuid"),
    E(4, "bt", RM32, R32),
    E(5, "shld", RM32, R32, I8),
    E(5, "shld", RM32, R32, CL),
    X,
    X,
    /* A8 */ E(21, "push", kOpGS),
    E(21, "pop", kOpGS),
    E(21, "rsm"),
    E(4, "bts", RM32, R32),
    E(5, "shrd", RM32, R32, I8),
    E(5, "shrd", RM32, R32, CL),
    G(37),
    E(5, "imul", R32, RM32),
    /* B0 */ E(4, "cmpxchg", RM8, R8),
    E(4, "cmpxchg", RM32, R32),
    E(5, "lss", R32, kOpM1632),
    E(4, "btr", RM32, R32),
    E(5, "lfs", R32, kOpM1632),
    E(5, "lgs", R32, kOpM1632),
    E(5, "movzx", R32, RM8),
    E(5, "movzx", R32, RM16),
    /* B8 */ X,
    X,
    G(35),
    E(4, "btc", RM32, R32),
    E(5, "bsf", R32, RM32),
    E(5, "bsr", R32, RM32),
    E(5, "movsx", R32, RM8),
    E(5, "movsx", R32, RM16),
    /* C0 */ E(4, "xadd", RM8, R8),
    E(4, "xadd", RM32, R32),
    V(17, "cmpps", vC2, XMM, XM128, kOpPred),
    E(5, "movnti", RM32, R32),
    E(19, "pinsrw", MM, kOpR32M16, I8),
    E(19, "pextrw", R32, MMRM, I8),
    V(18, "shufps", wC6, XMM, XM128, I8),
    G(36),
    /* C8 */ REG8(15, "bswap", R32),
    /* D0 */ X,
    E(20, "psrlw", MM, MMM64),
    E(20, "psrld", MM, MMM64),
    E(20, "psrlq", MM, MMM64),
    MMX("paddq"),
    MMX("pmullw"),
    V(17, "mov???", vD6, XM128, XMM),
    E(19, "pmovmskb", R32, MMRM),
    /* D8 */ MMX("psubusb"),
    MMX("psubusw"),
    MMX("pminub"),
    MMX("pand"),
    MMX("paddusb"),
    MMX("paddusw"),
    MMX("pmaxub"),
    MMX("pandn"),
    /* E0 */ MMX("pavgb"),
    MMX("psraw"),
    MMX("psrad"),
    MMX("pavgw"),
    MMX("pmulhuw"),
    MMX("pmulhw"),
    V(17, "cvt?????", vE6, XMM, XM128),
    V(18, "movntq", wE7, MMM64, MM),
    /* E8 */ MMX("psubsb"),
    MMX("psubsw"),
    MMX("pminsw"),
    MMX("por"),
    MMX("paddsb"),
    MMX("paddsw"),
    MMX("pmaxsw"),
    MMX("pxor"),
    /* F0 */ X,
    MMX("psllw"),
    MMX("pslld"),
    MMX("psllq"),
    MMX("pmuludq"),
    MMX("pmaddwd"),
    MMX("psadbw"),
    V(19, "maskmovq", wF7, MM, MMM64),
    /* F8 */ MMX("psubb"),
    MMX("psubw"),
    MMX("psubd"),
    MMX("psubq"),
    MMX("paddb"),
    MMX("paddw"),
    MMX("paddd"),
    X,
};

// --- ModRM groups, selected by the reg field.

#define ARITHG(f, a, b)                                                                                                \
    E(f, "add", a, b), E(f, "or", a, b), E(f, "adc", a, b), E(f, "sbb", a, b), E(f, "and", a, b), E(f, "sub", a, b),   \
        E(f, "xor", a, b), E(5, "cmp", a, b)
// Opcode 80. ARITHG lists the eight operations in reg field order, the same order as the blocks 00
// to 38 of the one-byte map. The last one, cmp, has form 5 because it writes nothing and so cannot
// be locked. In 80 F9 05 the ModRM byte F9 has reg 7: cmp cl, 5.
constexpr DisasmEntry kGroup2[] = {ARITHG(4, RM8, kOpSImm8g)};
// Opcode 81, with a full-size immediate. 81 EC has reg 5 and r/m 4, so it is sub esp with four
// immediate bytes after it in 32-bit code.
constexpr DisasmEntry kGroup3[] = {ARITHG(4, RM32, I32)};
// Opcode 82. The X entries at 1, 4 and 6 hold their places so that sub stays at reg 5 and cmp at
// reg 7.
constexpr DisasmEntry kGroup4[] = {E(4, "add", RM8, SI8), X, E(4, "adc", RM8, SI8), E(4, "sbb", RM8, SI8), X,
                                   E(4, "sub", RM8, SI8), X, E(5, "cmp", RM8, SI8)};
// Opcode 83: the operations of 81 with a one-byte signed immediate. 83 C4 08 has reg 0 and r/m 4:
// add esp, 8, in three bytes where 81 needs six.
constexpr DisasmEntry kGroup5[] = {ARITHG(4, RM32, SI8)};

// Opcode 8C, storing a segment register. The reg field numbers them es, cs, ss, ds, fs, gs, and 6
// and 7 name none. 8C D8 has reg 3 and r/m 0: mov ax, ds.
constexpr DisasmEntry kGroup6[] = {E(5, "mov", RM16, kOpES),
                                   E(5, "mov", RM16, kOpCS),
                                   E(5, "mov", RM16, kOpSS),
                                   E(5, "mov", RM16, kOpDS),
                                   E(5, "mov", RM16, kOpFS),
                                   E(5, "mov", RM16, kOpGS),
                                   X,
                                   X};
// Opcode 8E, the opposite direction: the same register order with the operands exchanged, so 8E D8
// is mov ds, ax. A change of order here has to be made in kGroup6 too.
constexpr DisasmEntry kGroup7[] = {E(5, "mov", kOpES, RM16),
                                   E(5, "mov", kOpCS, RM16),
                                   E(5, "mov", kOpSS, RM16),
                                   E(5, "mov", kOpDS, RM16),
                                   E(5, "mov", kOpFS, RM16),
                                   E(5, "mov", kOpGS, RM16),
                                   X,
                                   X};

// 9B: the wait forms the engine merges with the x87 instruction after it.
constexpr DisasmEntry kGroup8[] = {E(21, "wait"),    E(5, "fstenv", M), E(5, "fstcw", M),
                                   E(21, "fclex"),   E(21, "finit"),    E(21, "fsetpm"),
                                   E(5, "fsave", M), E(5, "fstsw", M),  E(21, "fstsw", kOpAX)};

// The shifts and rotates in reg field order, with 6 unused. All take form 5, not the lockable form
// 4, since the processor accepts no lock prefix on them.
#define SHIFTS(a, b)                                                                                                   \
    E(5, "rol", a, b), E(5, "ror", a, b), E(5, "rcl", a, b), E(5, "rcr", a, b), E(5, "sal", a, b), E(5, "shr", a, b),  \
        X, E(5, "sar", a, b)
// Opcode C0: byte operand, count in an immediate byte.
constexpr DisasmEntry kGroup9[] = {SHIFTS(RM8, I8)};
// Opcode C1: C1 E0 04 has reg 4 and r/m 0, which gives sal eax, 4.
constexpr DisasmEntry kGroup10[] = {SHIFTS(RM32, I8)};
// Opcode D0: the count of one is part of the opcode, so no immediate byte follows.
constexpr DisasmEntry kGroup11[] = {SHIFTS(RM8, ONE)};
// Opcode D1: D1 E0 is complete in two bytes. An I8 here would swallow the first byte of the next
// instruction.
constexpr DisasmEntry kGroup12[] = {SHIFTS(RM32, ONE)};
// Opcode D2: the count is in cl, again without an immediate byte.
constexpr DisasmEntry kGroup13[] = {SHIFTS(RM8, CL)};
// Opcode D3: the full-size operand with the count in cl, so D3 E8, with reg 5, is shr eax, cl.
constexpr DisasmEntry kGroup14[] = {SHIFTS(RM32, CL)};

// --- x87 escapes: memory forms by reg field (0-7), register forms from 8.

#define X87MEM(size, a, b, c, d, e, f, g, h)                                                                           \
    E(5, a, size), E(5, b, size), E(5, c, size), E(5, d, size), E(5, e, size), E(5, f, size), E(5, g, size),           \
        E(5, h, size)
// The eight operations in reg field order, shared by the memory forms of D8 and DC, which differ
// only in the size of the real operand.
#define ARITH87(size) X87MEM(size, "fadd", "fmul", "fcom", "fcomp", "fsub", "fsubr", "fdiv", "fdivr")
// The same order for integer operands in memory: DA uses it with 32-bit and DE with 16-bit
// integers.
#define IARITH87(size) X87MEM(size, "fiadd", "fimul", "ficom", "ficomp", "fisub", "fisubr", "fidiv", "fidivr")

// The register half follows the reg field too, at 8 + reg. D8 C1 has mod 3 and reg 0, so it is
// entry 8, fadd of st(0) and st(1); D8 with a memory operand and reg 0 is entry 0.
constexpr DisasmEntry kGroup15[] = {  // D8
    ARITH87(kOpM32Real),    E(5, "fadd", ST0, STI),  E(5, "fmul", ST0, STI), E(5, "fcom", STI),      E(5, "fcomp", STI),
    E(5, "fsub", ST0, STI), E(5, "fsubr", ST0, STI), E(5, "fdiv", ST0, STI), E(5, "fdivr", ST0, STI)};
// Entries 8 to 10 are fld st(i), fxch and fnop. From 11 on, each byte from E0 to FF has an entry
// of its own, because there the whole second byte selects the instruction: the index is 11 + (byte
// - E0). D9 E8 gives 11 + 8 = 19, fld1, and D9 FE gives 41, fsin. The unused bytes need their X to
// keep this sum right.
constexpr DisasmEntry kGroup16[] = {  // D9
    E(5, "fld", kOpM32Real),
    X,
    E(5, "fst", kOpM32Real),
    E(5, "fstp", kOpM32Real),
    E(5, "fldenv", M),
    E(5, "fldcw", M),
    E(5, "fnstenv", M),
    E(5, "fnstcw", M),
    E(5, "fld", STI),
    E(5, "fxch", STI),
    E(5, "fnop"),
    /* E0 */ E(5, "fchs"),
    E(5, "fabs"),
    X,
    X,
    E(5, "ftst"),
    E(5, "fxam"),
    X,
    X,
    /* E8 */ E(5, "fld1"),
    E(5, "fldl2t"),
    E(5, "fldl2e"),
    E(5, "fldpi"),
    E(5, "fldlg2"),
    E(5, "fldln2"),
    E(5, "fldz"),
    X,
    /* F0 */ E(5, "f2xm1"),
    E(5, "fyl2x"),
    E(5, "fptan"),
    E(5, "fpatan"),
    E(5, "fxtract"),
    E(5, "fprem1"),
    E(5, "fdecstp"),
    E(5, "fincstp"),
    /* F8 */ E(5, "fprem"),
    E(5, "fyl2xp1"),
    E(5, "fsqrt"),
    E(5, "fsincos"),
    E(5, "frndint"),
    E(5, "fscale"),
    E(5, "fsin"),
    E(5, "fcos")};
// The register half is packed: C0, C8, D0 and D8 start the four conditional moves at 8 to 11, and
// 12 is fucompp, which exists only as DA E9.
constexpr DisasmEntry kGroup17[] = {  // DA
    IARITH87(kOpM32Int),       E(5, "fcmovb", ST0, STI), E(5, "fcmove", ST0, STI),
    E(5, "fcmovbe", ST0, STI), E(5, "fcmovu", ST0, STI), E(5, "fucompp")};
// 8 + reg holds for the register forms only up to 11. Reg 4 has two instructions told apart by the
// r/m field, DB E2 fnclex at 12 and DB E3 fninit at 13, which moves fucomi (reg 5) to 14 and fcomi
// (reg 6) to 15. The texts with fn are the forms without wait; kGroup8 has the names for those
// after a 9B.
constexpr DisasmEntry kGroup18[] = {  // DB
    E(5, "fild", kOpM32Int),
    X,
    E(5, "fist", kOpM32Int),
    E(5, "fistp", kOpM32Int),
    E(5, "fldep", M),
    E(5, "fld", kOpM80),
    X,
    E(5, "fstp", kOpM80),
    E(5, "fcmovnb", ST0, STI),
    E(5, "fcmovne", ST0, STI),
    E(5, "fcmovnbe", ST0, STI),
    E(5, "fcmovnu", ST0, STI),
    E(5, "fnclex"),
    E(5, "fninit"),
    E(5, "fucomi", ST0, STI),
    E(5, "fcomi", ST0, STI)};
// The register forms write st(i), so STI comes first. The reversed operations also change places
// compared with D8: reg 4 is fsubr at 12 and reg 5 is fsub at 13, and fdivr comes before fdiv.
// This is how the processor encodes them, so the order must not be aligned with kGroup15.
constexpr DisasmEntry kGroup19[] = {  // DC
    ARITH87(kOpM64Real),    E(5, "fadd", STI, ST0),  E(5, "fmul", STI, ST0), X, X, E(5, "fsubr", STI, ST0),
    E(5, "fsub", STI, ST0), E(5, "fdivr", STI, ST0), E(5, "fdiv", STI, ST0)};
// The register half is 8 + reg and stops at 13, fucomp: DD E9 has reg 5 and reaches it. Reg 6 and
// 7 would give 14 and 15, beyond the table, so the entry count stored with the group matters here.
constexpr DisasmEntry kGroup20[] = {  // DD
    E(5, "fld", kOpM64Real),    X,
    E(5, "fst", kOpM64Real),    E(5, "fstp", kOpM64Real),
    E(5, "frstor", kOpM64Real), E(5, "fstep", kOpM64Real),
    E(5, "fnsave", kOpM64Real), E(5, "fnstsw", kOpM64Real),
    E(5, "ffree", STI),         X,
    E(5, "fst", STI),           E(5, "fstp", STI),
    E(5, "fucom", STI),         E(5, "fucomp", STI)};
// The popping forms, with fsubrp before fsubp and fdivrp before fdivp as in DC. fcompp is valid
// only as DE D9. It therefore has the extra entry 16, while 11, the place of its reg field 3,
// stays X for the other bytes of that row.
constexpr DisasmEntry kGroup21[] = {  // DE
    IARITH87(kOpM16Int),
    E(5, "faddp", STI, ST0),
    E(5, "fmulp", STI, ST0),
    X,
    X,
    E(5, "fsubrp", STI, ST0),
    E(5, "fsubp", STI, ST0),
    E(5, "fdivrp", STI, ST0),
    E(5, "fdivp", STI, ST0),
    E(5, "fcompp")};
// Here 8 + reg holds throughout: DF E0 has reg 4 and gives 12, fnstsw ax, followed by fucomip at
// 13 and fcomip at 14. Reg 7 has no entry, so the table ends after 15.
constexpr DisasmEntry kGroup22[] = {  // DF
    E(5, "fild", kOpM16Int),
    X,
    E(5, "fist", kOpM16Int),
    E(5, "fistp", kOpM16Int),
    E(5, "fbld", kOpM80),
    E(5, "fild", kOpM64Int),
    E(5, "fbstp", kOpM80),
    E(5, "fistp", kOpM64Int),
    E(5, "ffreep", STI),
    X,
    X,
    X,
    E(5, "fnstsw", kOpAX),
    E(5, "fucomip", ST0, STI),
    E(5, "fcomip", ST0, STI)};

// Only test has an immediate, so the length depends on the reg field: F6 C1 05 is test cl, 5 in
// three bytes, F6 D9 is neg cl in two. not and neg write their operand back and take a lockable
// form; the multiplications and divisions only read it and name the accumulator as the first
// operand.
constexpr DisasmEntry kGroup23[] = {  // F6
    E(5, "test", RM8, I8), X,
    E(14, "not", RM8),     E(14, "neg", RM8),
    E(5, "mul", AL, RM8),  E(5, "imul", AL, RM8),
    E(5, "div", AL, RM8),  E(5, "idiv", AL, RM8)};
// The full-size counterpart, where test takes a full-size immediate as well. F7 F9 has reg 7 and
// r/m 1: idiv eax, ecx.
constexpr DisasmEntry kGroup24[] = {  // F7
    E(5, "test", RM32, I32), X,
    E(14, "not", RM32),      E(14, "neg", RM32),
    E(5, "mul", EAX, RM32),  E(5, "imul", EAX, RM32),
    E(5, "div", EAX, RM32),  E(5, "idiv", EAX, RM32)};
// Byte operands allow only inc and dec; the calls, jumps and push exist only under FF.
constexpr DisasmEntry kGroup25[] = {E(4, "inc", RM8), E(4, "dec", RM8), X, X, X, X, X, X};  // FE
// Reg 2 and 4 are the near call and jmp through a register or memory, marked by kOpNear. Reg 3 and
// 5 are the far ones, which load a selector and offset from memory and so take kOpM1632. FF 15 has
// reg 2 and is a near call through an address in memory; FF 25, with reg 4, is the matching jmp.
constexpr DisasmEntry kGroup26[] = {                                                        // FF
    E(4, "inc", RM32),          E(4, "dec", RM32),     E(5, "call", RM32, kOpNear), E(5, "call", kOpM1632),
    E(5, "jmp", RM32, kOpNear), E(5, "jmp", kOpM1632), E(5, "push", RM32),          X};
// System instructions that work on a 16-bit selector, hence RM16 for all of them.
constexpr DisasmEntry kGroup27[] = {  // 0F 00
    E(5, "sldt", RM16),
    E(5, "str", RM16),
    E(5, "lldt", RM16),
    E(5, "ltr", RM16),
    E(5, "verr", RM16),
    E(5, "verw", RM16),
    X,
    X};
// The first four store or load a descriptor table register through memory. Reg 5 is unused, so its
// X keeps lmsw at 6 and invlpg at 7.
constexpr DisasmEntry kGroup28[] = {  // 0F 01
    E(5, "sgdt", kOpM32), E(5, "sidt", kOpM32), E(5, "lgdt", kOpM32), E(5, "lidt", kOpM32), E(5, "smsw", RM16), X,
    E(5, "lmsw", RM16),   E(5, "invlpg", RM16)};
// Only reg 0 and 1 have a text, and the other six places are filled because RegGroup accepts
// nothing but eight entries.
constexpr DisasmEntry kGroup29[] = {E(5, "prefetch", M), E(5, "prefetchw", M), X, X, X, X, X, X};  // 0F 0D

// 0F 0F: 3DNow!, selected by the suffix byte (0C-0F -> 0-3, 1C-1D -> 4-5,
// 8A-BF -> suffix - 0x84).
#define D3(text) E(5, text, MM, MMM64, kOpSuffix)
// The suffix follows the ModRM byte and any displacement, so the mnemonic is known only after the
// operands have been measured. Suffix 9E gives 9E - 84 = 1A hex, entry 26, pfadd; BF gives 59,
// pavgusb. The suffixes between the three ranges have no entry and must be turned away before the
// subtraction.
constexpr DisasmEntry kGroup30[] = {
    /* 0C */ D3("pi2fw"),
    D3("pi2fd"),
    X,
    D3("pswapd"),
    /* 1C */ D3("pf2iw"),
    D3("pf2id"),
    /* 8A */ D3("pfnacc"),
    X,
    X,
    X,
    D3("pfpnacc"),
    X,
    /* 90 */ D3("pfcmpge"),
    X,
    X,
    X,
    D3("pfmin"),
    X,
    D3("pfrcp"),
    D3("pfrsqrt"),
    /* 98 */ X,
    X,
    D3("pfsub"),
    X,
    X,
    X,
    D3("pfadd"),
    X,
    /* A0 */ D3("pfcmpgt"),
    X,
    X,
    X,
    D3("pfmax"),
    X,
    D3("pfrcpit1"),
    D3("pfrsqit1"),
    /* A8 */ X,
    X,
    D3("pfsubr"),
    X,
    X,
    X,
    D3("pfacc"),
    X,
    /* B0 */ D3("pfcmpeq"),
    X,
    X,
    X,
    D3("pfmul"),
    X,
    D3("pfrcpit2"),
    D3("pmulhrw"),
    /* B8 */ X,
    X,
    X,
    D3("pswapd"),
    X,
    X,
    X,
    D3("pavgusb"),
    X};

// The reg field selects the cache hint. The operand is only an address to prefetch, so M states no
// data size.
constexpr DisasmEntry kGroup31[] = {
    E(5, "prefetchnta", M), E(5, "prefetcht0", M), E(5, "prefetcht1", M), E(5, "prefetcht2", M), X, X, X, X};  // 0F 18
// Word shifts by an immediate count: reg 2 shifts right, 4 right with the sign, 6 left. Shifts by
// a register or memory count have opcodes of their own in kTwoByteMap.
constexpr DisasmEntry kGroup32[] = {
    X, X, E(19, "psrlw", MMM64, I8), X, E(19, "psraw", MMM64, I8), X, E(19, "psllw", MMM64, I8), X};  // 0F 71
// The same three places for doublewords.
constexpr DisasmEntry kGroup33[] = {
    X, X, E(19, "psrld", MMM64, I8), X, E(19, "psrad", MMM64, I8), X, E(19, "pslld", MMM64, I8), X};  // 0F 72
// Quadwords have no arithmetic right shift, so 4 is X. Places 3 and 7 hold the shifts that count
// in bytes, psrldq and pslldq.
constexpr DisasmEntry kGroup34[] = {X, X, E(19, "psrlq", MMM64, I8), E(19, "psrldq", MMM64, I8),
                                    X, X, E(19, "psllq", MMM64, I8), E(19, "pslldq", MMM64, I8)};  // 0F 73
// Bit operations with the bit number in an immediate byte. They occupy only the upper half of the
// reg field: 0F BA E0 05 has reg 4 and is bt eax, 5.
constexpr DisasmEntry kGroup35[] = {
    X, X, X, X, E(4, "bt", RM32, I8), E(4, "bts", RM32, I8), E(4, "btr", RM32, I8), E(4, "btc", RM32, I8)};  // 0F BA
// Only reg 1 is used. It has form 4 because a lock prefix is the usual way to make this exchange
// atomic.
constexpr DisasmEntry kGroup36[] = {X, E(4, "cmpxchg8b", M), X, X, X, X, X, X};                              // 0F C7
// The first four need a memory operand. The fences have none: their ModRM byte only selects them,
// as in 0F AE F0, where reg 6 is mfence.
constexpr DisasmEntry kGroup37[] = {E(5, "fxsave", M), E(5, "fxrstor", M), E(5, "ldmxcsr", M), E(5, "stmxcsr", M), X,
                                    E(21, "lfence"),   E(21, "mfence"),    E(21, "sfence")};  // 0F AE

// As for the one-byte map, any second opcode byte is then a valid index.
static_assert(std::size(kTwoByteMap) == 256);
// These two are not indexed by a reg field, so RegGroup cannot check them. 61 covers the suffix
// indexes up to 59 and the closing X.
static_assert(std::size(kGroup8) == 9 && std::size(kGroup30) == 61);
// The sums behind the x87 sizes: 8 memory forms plus 8, plus 3 + 32 for D9, and plus 5 for DA.
static_assert(std::size(kGroup15) == 16 && std::size(kGroup16) == 43 && std::size(kGroup17) == 13);
// DB and DC have 8 + 8 entries, DD has 8 + 6.
static_assert(std::size(kGroup18) == 16 && std::size(kGroup19) == 16 && std::size(kGroup20) == 14);
// DE has 8 + 8 and the extra fcompp, DF has 8 + 7.
static_assert(std::size(kGroup21) == 17 && std::size(kGroup22) == 15);

// Takes the entry count from the array type, so it cannot drift from the table. Only the pointer
// is stored, which is valid for the whole run because the tables have static storage. `set` tells
// which kind of index the table expects, by default the main one.
template <std::size_t N> constexpr DisasmGroup Group(const DisasmEntry (&entries)[N], std::uint8_t set = kDisasmMainSet)
{
    // The count needs 16 bits: kTwoByteMap has 256 entries, one more than a byte can hold.
    return {entries, static_cast<std::uint16_t>(N), set};
}

// A group selected by the reg field has exactly eight entries.
template <std::size_t N> constexpr DisasmGroup RegGroup(const DisasmEntry (&entries)[N])
{
    // A reg field runs from 0 to 7, so a lost or surplus entry stops the build here and does not
    // become a wrong mnemonic.
    static_assert(N == 8);
    // Leaves the set at its default, so a table of the x87 or 3DNow! kind has to go through Group
    // directly.
    return Group(entries);
}

}  // namespace

// The row number is the number written in G(n), and row n must hold kGroupn; no assertion checks
// this order. Row 0 is an empty filler, since numbering starts at 1 with the two-byte map. Too
// many rows fail to compile, but a missing last row would silently become a null table. The x87
// set belongs to rows 8 and 15 to 22 and the 3DNow! set to row 30. A new group needs a row at the
// end and a larger kDisasmGroupCount.
const DisasmGroup Disasm_Groups[kDisasmGroupCount + 1] = {
    {nullptr, 0, kDisasmMainSet},
    Group(kTwoByteMap),
    RegGroup(kGroup2),
    RegGroup(kGroup3),
    RegGroup(kGroup4),
    RegGroup(kGroup5),
    RegGroup(kGroup6),
    RegGroup(kGroup7),
    Group(kGroup8, kDisasmX87Set),
    RegGroup(kGroup9),
    RegGroup(kGroup10),
    RegGroup(kGroup11),
    RegGroup(kGroup12),
    RegGroup(kGroup13),
    RegGroup(kGroup14),
    Group(kGroup15, kDisasmX87Set),
    Group(kGroup16, kDisasmX87Set),
    Group(kGroup17, kDisasmX87Set),
    Group(kGroup18, kDisasmX87Set),
    Group(kGroup19, kDisasmX87Set),
    Group(kGroup20, kDisasmX87Set),
    Group(kGroup21, kDisasmX87Set),
    Group(kGroup22, kDisasmX87Set),
    RegGroup(kGroup23),
    RegGroup(kGroup24),
    RegGroup(kGroup25),
    RegGroup(kGroup26),
    RegGroup(kGroup27),
    RegGroup(kGroup28),
    RegGroup(kGroup29),
    Group(kGroup30, kDisasm3DNowSet),
    RegGroup(kGroup31),
    RegGroup(kGroup32),
    RegGroup(kGroup33),
    RegGroup(kGroup34),
    RegGroup(kGroup35),
    RegGroup(kGroup36),
    RegGroup(kGroup37),
};
