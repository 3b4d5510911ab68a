#include "BackEnd/x86/CodeGen/Asm.h"
#include "BackEnd/x86/CodeGen/ExX86.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "BackEnd/Common/Coff/ObjGen.h"
#include "BackEnd/x86/CodeGen/Brop.h"
#include "BackEnd/x86/CodeGen/CodeGen.h"
#include "BackEnd/x86/CodeGen/MchLst.h"
#include "BackEnd/x86/CodeGen/StackFloat.h"
#include "BackEnd/x86/CodeGen/X86Asm.h"
#include "BackEnd/x86/Sym/SymGen.h"
#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CPrepPosition.h"
#include "FrontEnd/Common/CPrepLexer.h"
#include "FrontEnd/Common/CPreprocessor.h"
#include "FrontEnd/Common/MemPool.h"

AsmState Asm;

namespace {

constexpr const char *kSource = "BackEnd/x86/CodeGen/Asm";

// The instruction being encoded: a copy of the list element, so default
// operands and canonical addresses never change the list.
Inst cur;
Inst *curInst;

[[noreturn]] void fail(const char *function, int line)
{
    MlInternalError(1, nullptr, kSource, function, line);
    std::abort();
}

const uint8_t kTttn[16] = {0x2, 0x3, 0x6, 0x7, 0x4, 0x5, 0xC, 0xD, 0xE, 0xF, 0x8, 0x9, 0x0, 0x1, 0xA, 0xB};

bool isAthlon() { return copts.x86_processor == 5 || copts.x86_processor == 8; }

uint8_t tttn(uint8_t cc)
{
    if (cc >= 16)
        fail("AssembleInst", 3230);
    return kTttn[cc];
}

void flush()
{
    if (Asm.outCount) {
        ObjGen_AppendSectionData(ObjGen_CurrentCodeSection(), Asm.outBuffer, Asm.outCount);
        Asm.outCount = 0;
    }
}

void OperandError(int message)
{
    if (!(cur.flags & INST_INLINEASM))
        fail("OperandError", 572);
    if (Asm.pass == 2)
        X86Error_ErrorAt(message, cur.srcPos);
}

void InstrError(int message)
{
    if (!(cur.flags & INST_INLINEASM))
        fail("InstrError", 593);
    if (Asm.pass == 2)
        X86Error_InstError(curInst, message);
}

bool present(const Oper &op) { return op.opclass != OcNone; }
bool isReg32(const Oper &op, uint16_t reg) { return op.mode == OmReg && op.reg == reg; }

void prefix66()
{
    if (cur.size == SZ_WORD)
        Asm_OutputByte(0x66);
}

void segmentPrefix(const Oper &op)
{
    static const uint8_t kPrefix[6] = {0x26, 0x2E, 0x36, 0x3E, 0x64, 0x65};
    if (op.opclass == OcMemory && op.segment >= 8 && op.segment <= 13)
        Asm_OutputByte(kPrefix[op.segment - 8]);
}

// ModRM, SIB and displacement for reg field `reg` and r/m operand `rm`; the
// segment prefix and the opcode bytes have been emitted by the caller.
void modrm(uint8_t reg, const Oper &rm)
{
    reg &= 7;
    if (rm.opclass == OcRegister) {
        Asm_OutputByte(uint8_t(0xC0 | reg << 3 | (rm.reg & 7)));
        return;
    }
    if (rm.opclass != OcMemory) {
        OperandError(26);
        Asm_OutputByte(uint8_t(0xC0 | reg << 3));
        return;
    }
    bool sib = Oper_NeedsSIB(&rm);
    bool disp = Oper_NeedsDisplacement(&rm, Asm.sibDisplacement);
    bool base = rm.reg != kNoReg;
    uint8_t mod = !disp ? 0 : Oper_FitsInByte(&rm) ? 1 : 2;
    if (sib) {
        uint8_t byte = uint8_t(mod << 6 | reg << 3 | 4);
        if (!base) {
            byte = uint8_t(0x04 | reg << 3);
            mod = 2;
        }
        Asm_OutputByte(byte);
        uint8_t index = rm.index == kNoReg ? 4 : uint8_t(rm.index & 7);
        uint8_t b = base ? uint8_t(rm.reg & 7) : 5;
        Asm_OutputByte(uint8_t(rm.scale << 6 | index << 3 | b));
    } else if (!base) {
        mod = 2;
        Asm_OutputByte(uint8_t(reg << 3 | 5));
    } else {
        Asm_OutputByte(uint8_t(mod << 6 | reg << 3 | (rm.reg & 7)));
    }
    if (mod == 1) {
        Asm_OutputByte(uint8_t(rm.disp));
    } else if (mod == 2) {
        OutputFixedAddr(&rm, false);
    }
}

void encodeModRM(uint16_t opcode, const Oper &a, const Oper &b)
{
    if (a.mode != OmReg && a.mode != OmSeg)
        OperandError(26);
    segmentPrefix(b);
    Asm_OutputOpcode(opcode);
    modrm(uint8_t(a.reg), b);
}

void encodeRmDigit(uint16_t opcode, uint8_t digit, const Oper &rm)
{
    segmentPrefix(rm);
    Asm_OutputOpcode(opcode);
    modrm(digit, rm);
}

void immediate(const Oper &op, int8_t size)
{
    switch (size) {
    case SZ_BYTE:
        if (op.opclass == OcConstant && op.mode != OmNameRef)
            Asm_OutputByte(uint8_t(op.value));
        else if (op.opclass == OcMemory)
            Asm_OutputByte(uint8_t(op.disp));
        else {
            OperandError(27);
            Asm_OutputByte(0);
        }
        break;
    case SZ_WORD: PutWordOperand(&op); break;
    case SZ_DWORD: OutputFixedAddr(&op, false); break;
    default: OperandError(28); break;
    }
}

void encodeRmImm(uint8_t opcode, uint8_t digit, int8_t size, const Oper &rm, const Oper &imm)
{
    segmentPrefix(rm);
    Asm_OutputByte(uint8_t(opcode + (size == SZ_WORD || size == SZ_DWORD ? 1 : 0)));
    modrm(digit, rm);
    immediate(imm, size);
}

void encode0FModRM(uint8_t opcode, const Oper &a, const Oper &b)
{
    Asm.sibDisplacement = true;
    if (a.mode != OmReg && a.mode != OmControlReg && a.mode != OmDebugReg)
        OperandError(26);
    segmentPrefix(b);
    Asm_OutputByte(0x0F);
    Asm_OutputByte(opcode);
    modrm(uint8_t(a.reg), b);
}

void encode0FRmDigit(uint8_t opcode, uint8_t digit, const Oper &rm)
{
    segmentPrefix(rm);
    Asm_OutputByte(0x0F);
    Asm_OutputByte(opcode);
    modrm(digit, rm);
}

void encode0FDigit(uint8_t opcode, uint8_t digit, const Oper &rm)
{
    Asm.sibDisplacement = true;
    encode0FRmDigit(opcode, digit, rm);
}

void outputOpImm(uint8_t opcode, const Oper &op, int8_t size)
{
    if (size != SZ_BYTE && size != SZ_WORD && size != SZ_DWORD) {
        OperandError(28);
        return;
    }
    Asm_OutputByte(opcode);
    immediate(op, size);
}

void rel1(uint8_t opcode)
{
    const Oper &t = cur.op[0];
    if (Asm.pass < 2) {
        Asm.location += 2;
        return;
    }
    if (t.mode == OmLabel) {
        CheckLabelNum(t.value);
        CheckLabel(t.value);
        Asm_OutputByte(opcode);
        int32_t disp = int32_t(Asm.labelAddr[t.value]) + t.labelOffset - int32_t(Asm.location) - 1;
        if (disp < -128 || disp > 127) {
            if (cur.flags & INST_INLINEASM)
                X86Error_InstError(curInst, 66, disp);
            else
                fail("Rel1", 1672);
        }
        Asm_OutputByte(uint8_t(disp));
    } else if (t.mode == OmConst) {
        Asm_OutputByte(opcode);
        Asm_OutputByte(uint8_t(t.value));
    } else {
        OperandError(33);
        Asm_OutputByte(opcode);
        Asm_OutputByte(0);
    }
}

// A 32-bit relative branch target after the opcode bytes.
void rel32()
{
    if (Asm.pass < 2 && cur.op[0].mode == OmLabel) {
        Asm.location += 4;
        return;
    }
    OutputFixedAddr(&cur.op[0], true);
}

uint8_t aluDigit(uint16_t op)
{
    switch (op) {
    case OP_ADD: return 0;
    case OP_ADC: return 2;
    case OP_SUB: return 5;
    case OP_SBB: return 3;
    case OP_OR: return 1;
    case OP_XOR: return 6;
    case OP_AND: return 4;
    default: return 7;
    }
}

void encodeMOV()
{
    const Oper &t = cur.op[0], &s = cur.op[1];
    prefix66();
    if (cur.size > SZ_DWORD)
        OperandError(34);
    uint8_t w = cur.size == SZ_BYTE ? 0 : 1;
    uint8_t sc = GetOpClass(&s), tc = GetOpClass(&t);
    bool tCtl = t.mode == OmControlReg || t.mode == OmDebugReg;
    bool sCtl = s.mode == OmControlReg || s.mode == OmDebugReg;
    switch (sc) {
    case AOC_REG:
    case AOC_ACCUM:
        if (tCtl || sCtl) {
            if (tCtl && s.mode == OmReg) {
                Asm_OutputByte(0x0F);
                Asm_OutputByte(t.mode == OmControlReg ? 0x22 : 0x23);
                modrm(uint8_t(t.reg), s);
            } else if (sCtl && t.mode == OmReg) {
                Asm_OutputByte(0x0F);
                Asm_OutputByte(s.mode == OmControlReg ? 0x20 : 0x21);
                modrm(uint8_t(s.reg), t);
            } else {
                OperandError(35);
            }
        } else if (tc == AOC_DIRECT && sc == AOC_ACCUM) {
            segmentPrefix(t);
            Asm_OutputByte(uint8_t(0xA2 + w));
            OutputFixedAddr(&t, false);
        } else if (tc == AOC_SEG) {
            encodeModRM(0x8E, t, s);
        } else {
            encodeModRM(uint16_t(0x88 + w), s, t);
        }
        break;
    case AOC_SEG: encodeModRM(0x8C, s, t); break;
    case AOC_IMM:
        if (tCtl) {
            OperandError(35);
        } else if (tc == AOC_REG || tc == AOC_ACCUM) {
            outputOpImm(uint8_t((cur.size == SZ_BYTE ? 0xB0 : 0xB8) + (t.reg & 7)), s, cur.size);
        } else {
            encodeRmImm(0xC6, 0, cur.size, t, s);
        }
        break;
    case AOC_DIRECT:
    case AOC_INDEXED:
        if (tCtl) {
            OperandError(35);
        } else if (sc == AOC_DIRECT && tc == AOC_ACCUM) {
            segmentPrefix(s);
            Asm_OutputByte(uint8_t(0xA0 + w));
            OutputFixedAddr(&s, false);
        } else if (tc == AOC_SEG) {
            encodeModRM(0x8E, t, s);
        } else {
            encodeModRM(uint16_t(0x8A + w), t, s);
        }
        break;
    default: OperandError(26); break;
    }
}

void encodeALU()
{
    const Oper &t = cur.op[0], &s = cur.op[1];
    uint8_t d = aluDigit(cur.opcode);
    uint8_t w = cur.size == SZ_BYTE ? 0 : 1;
    prefix66();
    switch (GetOpClass(&s)) {
    case AOC_REG:
    case AOC_ACCUM: encodeModRM(uint16_t(d * 8 + w), s, t); break;
    case AOC_DIRECT:
    case AOC_INDEXED: encodeModRM(uint16_t(d * 8 + 2 + w), t, s); break;
    case AOC_IMM:
        if ((cur.size == SZ_WORD || cur.size == SZ_DWORD) && s.mode == OmConst && Oper_FitsInByteImm(cur.size, &s)) {
            segmentPrefix(t);
            Asm_OutputByte(0x83);
            modrm(d, t);
            immediate(s, SZ_BYTE);
        } else if (GetOpClass(&t) == AOC_ACCUM) {
            outputOpImm(uint8_t(d * 8 + 4 + w), s, cur.size);
        } else {
            encodeRmImm(0x80, d, cur.size, t, s);
        }
        break;
    default: OperandError(26); break;
    }
}

void encodeTEST()
{
    const Oper &t = cur.op[0], &s = cur.op[1];
    uint8_t w = cur.size == SZ_BYTE ? 0 : 1;
    prefix66();
    if (GetOpClass(&s) == AOC_IMM) {
        if (GetOpClass(&t) == AOC_ACCUM)
            outputOpImm(uint8_t(0xA8 + w), s, cur.size);
        else
            encodeRmImm(0xF6, 0, cur.size, t, s);
        return;
    }
    uint8_t tc = GetOpClass(&t);
    if (tc == AOC_REG || tc == AOC_ACCUM)
        encodeModRM(uint16_t(0x84 + w), t, s);
    else
        encodeModRM(uint16_t(0x84 + w), s, t);
}

void encodeShift()
{
    static const uint8_t kDigit[8] = {0, 1, 2, 3, 4, 5, 4, 7};
    uint8_t d = kDigit[cur.opcode - OP_ROL];
    uint8_t w = cur.size == SZ_BYTE ? 0 : 1;
    const Oper &count = cur.op[1];
    prefix66();
    if (count.mode == OmConst) {
        if ((count.value & 31) == 1)
            encodeRmDigit(uint16_t(0xD0 + w), d, cur.op[0]);
        else
            encodeRmImm(uint8_t(0xC0 + w), d, SZ_BYTE, cur.op[0], count);
    } else if (isReg32(count, 1)) {
        encodeRmDigit(uint16_t(0xD2 + w), d, cur.op[0]);
    } else {
        OperandError(31);
    }
}

void encodePUSH()
{
    const Oper &o = cur.op[0];
    if (o.mode == OmSeg) {
        switch (o.reg) {
        case 8: Asm_OutputByte(0x06); break;
        case 9: Asm_OutputByte(0x0E); break;
        case 10: Asm_OutputByte(0x16); break;
        case 11: Asm_OutputByte(0x1E); break;
        case 12: Asm_OutputOpcode(0xA00F); break;
        case 13: Asm_OutputOpcode(0xA80F); break;
        default: OperandError(26); break;
        }
        return;
    }
    prefix66();
    if (o.mode == OmReg) {
        Asm_OutputByte(uint8_t(0x50 + (o.reg & 7)));
    } else if (o.opclass == OcMemory || o.opclass == OcRegister) {
        encodeRmDigit(0xFF, 6, o);
    } else if (o.opclass == OcConstant || o.opclass == OcLabel) {
        if (o.mode == OmLongConst)
            fail("AssembleInst", 3135);
        if (o.mode == OmConst && Oper_FitsInByteImm(cur.size == SZ_NEAR ? int8_t(SZ_DWORD) : cur.size, &o)) {
            Asm_OutputByte(0x6A);
            Asm_OutputByte(uint8_t(o.value));
        } else if (cur.size == SZ_WORD) {
            Asm_OutputByte(0x68);
            PutWordOperand(&o);
        } else if (cur.size == SZ_DWORD || cur.size == SZ_NEAR) {
            Asm_OutputByte(0x68);
            OutputFixedAddr(&o, false);
        } else {
            fail("AssembleInst", 3166);
        }
    } else {
        OperandError(26);
    }
}

void encodePOP()
{
    const Oper &o = cur.op[0];
    if (o.mode == OmSeg) {
        switch (o.reg) {
        case 8: Asm_OutputByte(0x07); break;
        case 9:
            OperandError(32);
            Asm_OutputByte(0x0F);
            break;
        case 10: Asm_OutputByte(0x17); break;
        case 11: Asm_OutputByte(0x1F); break;
        case 12: Asm_OutputOpcode(0xA10F); break;
        case 13: Asm_OutputOpcode(0xA90F); break;
        default: OperandError(26); break;
        }
        return;
    }
    prefix66();
    if (o.mode == OmReg)
        Asm_OutputByte(uint8_t(0x58 + (o.reg & 7)));
    else
        encodeRmDigit(0x8F, 0, o);
}

void encodeIMUL()
{
    const Oper &a = cur.op[0], &b = cur.op[1], &c = cur.op[2];
    prefix66();
    auto withImm = [&](const Oper &rm, const Oper &imm) {
        bool small = Oper_FitsInByteImm(cur.size, &imm);
        segmentPrefix(rm);
        Asm_OutputByte(small ? 0x6B : 0x69);
        modrm(uint8_t(a.reg), rm);
        immediate(imm, small ? int8_t(SZ_BYTE) : cur.size);
    };
    if (!present(b)) {
        encodeRmDigit(uint16_t(cur.size == SZ_BYTE ? 0xF6 : 0xF7), 5, a);
    } else if (b.opclass == OcConstant && !present(c)) {
        withImm(a, b);
    } else if (present(c)) {
        if (a.mode != OmReg)
            OperandError(26);
        if (c.opclass != OcConstant)
            OperandError(44);
        withImm(b, c);
    } else {
        encode0FModRM(0xAF, a, b);
    }
}

void oneByte(uint8_t byte, bool word)
{
    if (present(cur.op[0]))
        InstrError(56);
    if (word)
        Asm_OutputByte(0x66);
    Asm_OutputByte(byte);
}

void encodeReturn()
{
    bool nearForm = cur.opcode == OP_RETN || cur.size == SZ_NEAR;
    const Oper &o = cur.op[0];
    if (!present(o)) {
        Asm_OutputByte(nearForm ? 0xC3 : 0xCB);
    } else if (o.mode == OmConst) {
        if (o.value > 0xFFFF)
            fail("AssembleInst", 3361);
        Asm_OutputByte(nearForm ? 0xC2 : 0xCA);
        PutWordOperand(&o);
    } else {
        fail("AssembleInst", 3373);
    }
}

// The row of each opcode in a table of rows, -1 where it has none: every
// instruction asks both tables below on both passes, so a scan of the rows
// would be paid per instruction.
template <typename Row, std::size_t N> std::vector<int16_t> rowIndex(const Row (&rows)[N])
{
    std::vector<int16_t> index(kOpcodeCount, -1);
    for (std::size_t i = N; i-- > 0;)  // the first row of an opcode wins
        if (rows[i].opcode < kOpcodeCount)
            index[rows[i].opcode] = int16_t(i);
    return index;
}

// Rows encoded by one byte: string, flag and other operand-less operations.
bool oneByteRow(uint16_t op)
{
    struct Row {
        uint16_t opcode;
        uint8_t byte;
        bool word;
    };
    static const Row kRows[] = {
        {OP_LOCK, 0xF0, false},   {OP_REP, 0xF3, false},   {OP_REPE, 0xF3, false},   {OP_REPNE, 0xF2, false},
        {OP_MOVSB, 0xA4, false},  {OP_MOVSW, 0xA5, true},  {OP_MOVSD, 0xA5, false},  {OP_LODSB, 0xAC, false},
        {OP_LODSW, 0xAD, true},   {OP_LODSD, 0xAD, false}, {OP_STOSB, 0xAA, false},  {OP_STOSW, 0xAB, true},
        {OP_STOSD, 0xAB, false},  {OP_CMPSB, 0xA6, false}, {OP_CMPSW, 0xA7, true},   {OP_CMPSD, 0xA7, false},
        {OP_SCASB, 0xAE, false},  {OP_SCASW, 0xAF, true},  {OP_SCASD, 0xAF, false},  {OP_INSB, 0x6C, false},
        {OP_INSW, 0x6D, true},    {OP_INSD, 0x6D, false},  {OP_OUTSB, 0x6E, false},  {OP_OUTSW, 0x6F, true},
        {OP_OUTSD, 0x6F, false},  {OP_CLC, 0xF8, false},   {OP_CMC, 0xF5, false},    {OP_CLD, 0xFC, false},
        {OP_CLI, 0xFA, false},    {OP_STC, 0xF9, false},   {OP_STD, 0xFD, false},    {OP_STI, 0xFB, false},
        {OP_AAA, 0x37, false},    {OP_AAS, 0x3F, false},   {OP_DAA, 0x27, false},    {OP_DAS, 0x2F, false},
        {OP_CDQ, 0x99, false},    {OP_XLATB, 0xD7, false}, {OP_PUSHFD, 0x9C, false}, {OP_POPFD, 0x9D, false},
        {OP_PUSHAD, 0x60, false}, {OP_POPAD, 0x61, false}, {OP_WAIT, 0x9B, false},   {OP_SAHF, 0x9E, false},
        {OP_LAHF, 0x9F, false},   {OP_IRET, 0xCF, true},   {OP_IRETD, 0xCF, false},  {OP_NOP, 0x90, false},
        {OP_HLT, 0xF4, false},    {OP_INTO, 0xCE, false},  {OP_INT3, 0xCC, false},   {OP_LEAVE, 0xC9, false},
        {OP_PUSHF, 0x9C, true},   {OP_POPF, 0x9D, true},   {OP_PUSHA, 0x60, true},   {OP_POPA, 0x61, true},
    };
    static const std::vector<int16_t> kRowOf = rowIndex(kRows);
    if (op >= kRowOf.size() || kRowOf[op] < 0)
        return false;
    const Row &r = kRows[kRowOf[op]];
    oneByte(r.byte, r.word);
    return true;
}

bool twoByteRow(uint16_t op)
{
    struct Row {
        uint16_t opcode;
        uint8_t second;
    };
    static const Row kRows[] = {
        {OP_CPUID, 0xA2}, {OP_RDMSR, 0x32}, {OP_WRMSR, 0x30}, {OP_RDTSC, 0x31}, {OP_RSM, 0xAA},      {OP_WBINVD, 0x09},
        {OP_INVD, 0x08},  {OP_UD2, 0x0B},   {OP_CLTS, 0x06},  {OP_RDPMC, 0x33}, {OP_SYSENTER, 0x34}, {OP_SYSEXIT, 0x35},
    };
    static const std::vector<int16_t> kRowOf = rowIndex(kRows);
    if (op >= kRowOf.size() || kRowOf[op] < 0)
        return false;
    Asm_OutputByte(0x0F);
    Asm_OutputByte(kRows[kRowOf[op]].second);
    return true;
}

void encodeLabel(Inst *inst)
{
    uint32_t n = cur.op[0].value;
    if (Asm.pass >= 1)
        CheckLabelNum(n);
    if (Asm.pass == 1) {
        Asm.labelAddr[n] = Asm.location;
        Brop_Add(inst, Asm.location);
    } else if (Asm.pass == 2) {
        if (Asm.labelAddr[n] != Asm.location)
            fail("AssembleInst", 2835);
    }
}

void encodeAlign(Inst *inst)
{
    if (Asm.pass == 1) {
        // The completed operands go back into the list so later passes see them.
        Oper &a = inst->op[0], &b = inst->op[1];
        if (!present(a) && !present(b)) {
            ConstOp(&a, Brop_CodeAlignment);
            ConstOp(&b, Brop_CodeAlignment);
        } else if (a.mode == OmConst && !present(b)) {
            ConstOp(&b, a.value);
        } else if (!(a.mode == OmConst && b.mode == OmConst) && !(inst->flags & INST_INLINEASM)) {
            fail("OperandError", 572);
        }
        cur.op[0] = a;
        cur.op[1] = b;
    }
    uint32_t alignment = present(cur.op[0]) ? cur.op[0].value : Brop_CodeAlignment;
    uint32_t maxPad = present(cur.op[1]) ? cur.op[1].value : alignment;
    uint32_t target = Brop_AlignUp(Asm.location, alignment, maxPad);
    if (Asm.pass == 0) {
        Asm.location = target;
    } else if (Asm.pass == 1) {
        Brop_Add(inst, Asm.location);
        Asm.location = target;
    } else {
        GenerateNOP(target);
    }
}

}  // namespace

uint8_t GetOpClass(const Oper *op)
{
    switch (op->opclass) {
    case OcNone: return AOC_NONE;
    case OcRegister:
        if (op->mode == OmSeg)
            return AOC_SEG;
        if (op->mode == OmFPReg)
            return AOC_FPREG;
        if (op->mode == OmReg && op->reg == 0)
            return AOC_ACCUM;
        return AOC_REG;
    case OcConstant:
    case OcLabel: return AOC_IMM;
    case OcMemory: return (op->reg == kNoReg && op->index == kNoReg) ? AOC_DIRECT : AOC_INDEXED;
    default: MlInternalError(1, nullptr, kSource, "GetOpClass", 407); return AOC_NONE;
    }
}

void AsmOper_Validate(const Oper *op)
{
    if (Asm.finalLayout &&
        (op->mode == OmLocal || op->mode == OmAsmLocal || op->mode == OmAsmLocalMem || op->mode == OmCLabel))
        fail("AsmOper_Validate", 378);
}

void CheckLabelNum(uint32_t label)
{
    if ((Asm.pass == 1 || Asm.pass == 2) && label > CodeGen_LabelCount)
        fail("CheckLabelNum", 441);
}

void CheckLabel(uint32_t label)
{
    if (label >= CodeGen_LabelCount || !Asm.labelAddr || Asm.labelAddr[label] == 0xFFFFFFFF)
        fail("CheckLabel", 427);
}

void Asm_OutputByte(uint8_t byte)
{
    if (Asm.pass == 2) {
        if (Asm.outCount == sizeof Asm.outBuffer)
            flush();
        Asm.outBuffer[Asm.outCount++] = byte;
    }
    ++Asm.location;
}

void Asm_OutputLong(uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        Asm_OutputByte(uint8_t(value >> (8 * i)));
}

void Asm_OutputOpcode(uint16_t value)
{
    Asm_OutputByte(uint8_t(value));
    if (value > 0xFF)
        Asm_OutputByte(uint8_t(value >> 8));
}

void OutputFixedAddr(const Oper *op, bool relative)
{
    switch (op->opclass) {
    case OcRegister: return;
    case OcMemory:
    case OcConstant:
        if (Oper_IsGlobalRef(op)) {
            uint8_t kind;
            if (op->mode == OmThreadLocal)
                kind = 2;
            else if (op->mode == OmMem || op->mode == OmPoolConst || op->mode == OmNameRef)
                kind = relative ? 1 : 0;
            else
                fail("OutputFixedAddr", 906);
            if (Asm.pass == 2)
                ObjGen_AddReloc(ObjGen_CurrentCodeSection(), Asm.location, uint32_t(CodeGen_GetLinkID(op->ref)), 4,
                                kind);
            Asm_OutputLong(op->opclass == OcMemory ? uint32_t(op->disp) : op->value);
            return;
        }
        if (op->opclass == OcMemory) {
            if (!Oper_NeedsDisplacement(op, Asm.sibDisplacement))
                return;
            if (Oper_FitsInByte(op))
                Asm_OutputByte(uint8_t(op->disp));
            else
                Asm_OutputLong(uint32_t(op->disp));
            return;
        }
        Asm_OutputLong(op->value);
        return;
    case OcLabel: {
        if (op->mode != OmLabel)
            fail("OutputFixedAddr", 933);
        if (Asm.pass < 2) {
            Asm.location += 4;
            return;
        }
        CheckLabel(op->value);
        uint32_t addr = Asm.labelAddr[op->value];
        if (relative) {
            Asm_OutputLong(addr + uint32_t(int32_t(op->labelOffset)) - Asm.location - 4);
        } else if (copts.coff_labels) {
            Object *labelObject = CodeGen_GetNumberedLabelObject(op->value);
            if (!labelObject)
                fail("OutputFixedAddr", 945);
            ObjGen_AddReloc(ObjGen_CurrentCodeSection(), Asm.location, uint32_t(CodeGen_GetLinkID(labelObject)), 4, 0);
            Asm_OutputLong(uint32_t(int32_t(op->labelOffset)));
        } else {
            ObjGen_AddReloc(ObjGen_CurrentCodeSection(), Asm.location, uint32_t(CodeGen_CurrentFunctionRef), 4, 0);
            Asm_OutputLong(addr + uint32_t(int32_t(op->labelOffset)));
        }
        return;
    }
    default: OperandError(26); return;
    }
}

void PutWordOperand(const Oper *op)
{
    if (Oper_IsGlobalRef(op))
        fail("PutWordOperand", op->mode == OmNameRef ? 1001 : op->opclass == OcMemory ? 1028 : 1034);
    if (op->opclass == OcLabel)
        fail("PutWordOperand", op->mode == OmLabel ? 1061 : 1066);
    uint32_t v = op->opclass == OcMemory ? uint32_t(op->disp) : op->value;
    Asm_OutputByte(uint8_t(v));
    Asm_OutputByte(uint8_t(v >> 8));
}

void GenerateNOP(uint32_t target)
{
    if (target < Asm.location)
        fail("GenerateNOP", 2625);
    uint32_t n = target - Asm.location;
    if (n > 129) {
        Asm_OutputByte(0xE9);
        Asm_OutputLong(n - 5);
        n -= 5;
    } else if (n >= 8) {
        Asm_OutputByte(0xEB);
        Asm_OutputByte(uint8_t(n - 2));
        n -= 2;
    }
    static const uint8_t k7[] = {0x8D, 0x84, 0x20, 0x00, 0x00, 0x00, 0x00};
    static const uint8_t k6[] = {0x8D, 0x80, 0x00, 0x00, 0x00, 0x00};
    static const uint8_t k5[] = {0x89, 0xC0, 0x8D, 0x40, 0x00};
    static const uint8_t k4[] = {0x8D, 0x44, 0x20, 0x00};
    static const uint8_t k3[] = {0x8D, 0x40, 0x00};
    static const uint8_t k2[] = {0x89, 0xC0};
    static const uint8_t k1[] = {0x90};
    static const uint8_t *const kFill[8] = {nullptr, k1, k2, k3, k4, k5, k6, k7};
    while (n > 0) {
        uint32_t take = n >= 7 ? 7 : n;
        for (uint32_t i = 0; i < take; ++i)
            Asm_OutputByte(kFill[take][i]);
        n -= take;
    }
}

// ---------------------------------------------------------------------------
// x87 rows.

bool isST(const Oper &op) { return op.mode == OmFPReg; }

void encodeMemDigit(uint8_t opcode, uint8_t digit, const Oper &rm)
{
    if (rm.opclass != OcMemory) {
        OperandError(26);
        return;
    }
    encodeRmDigit(opcode, digit, rm);
}

// The arithmetic families: FADD..FDIVR, FADDP..FDIVRP and FIADD..FIDIVR.
void FppRegGen(uint16_t op)
{
    int family, k;
    if (op >= OP_FADD && op <= OP_FDIVR) {
        family = 0;
        k = op - OP_FADD;
    } else if (op >= OP_FADDP && op <= OP_FDIVRP) {
        family = 1;
        k = op - OP_FADDP;
    } else if (op >= OP_FIADD && op <= OP_FIDIVR) {
        family = 2;
        k = op - OP_FIADD;
    } else {
        fail("FppRegGen", 2201);
    }
    Oper &a = cur.op[0], &b = cur.op[1];
    if (family != 2) {
        if (!present(a)) {
            if (family == 0 && op != OP_FCOM && op != OP_FCOMP) {
                family = 1;
                k = op - OP_FADD;
            }
            if (family == 1) {
                a = StdOp_ST1;
                b = StdOp_ST0;
            } else {
                a = StdOp_ST0;
                b = StdOp_ST1;
            }
        } else if (isST(a) && !present(b)) {
            b = a;
            a = StdOp_ST0;
        }
    }
    if (a.opclass == OcMemory) {
        if (family == 1)
            fail("FppRegGen", 2218);
        uint8_t opcode;
        if (family == 0 && cur.size == SZ_DWORD)
            opcode = 0xD8;
        else if (family == 0 && cur.size == SZ_QWORD)
            opcode = 0xDC;
        else if (family == 2 && cur.size == SZ_WORD)
            opcode = 0xDE;
        else if (family == 2 && cur.size == SZ_DWORD)
            opcode = 0xDA;
        else {
            OperandError(28);
            return;
        }
        encodeRmDigit(opcode, uint8_t(k), a);
        return;
    }
    if (!isST(a) || !isST(b) || family == 2)
        fail("FppRegGen", 2218);
    static const uint8_t kReversed[8] = {0, 1, 2, 3, 5, 4, 7, 6};
    if (family == 0 && a.reg == 0) {
        Asm_OutputByte(0xD8);
        Asm_OutputByte(uint8_t(0xC0 + k * 8 + (b.reg & 7)));
    } else if (family == 0) {
        Asm_OutputByte(0xDC);
        Asm_OutputByte(uint8_t(0xC0 + kReversed[k] * 8 + (a.reg & 7)));
    } else {
        Asm_OutputByte(0xDE);
        Asm_OutputByte(uint8_t(0xC0 + kReversed[k] * 8 + (a.reg & 7)));
    }
}

void encodeX87LoadStore(uint16_t op)
{
    Oper &a = cur.op[0];
    if (op == OP_FXCH && !present(a))
        a = StdOp_ST1;
    if (GetOpClass(&a) == AOC_FPREG) {
        uint8_t i = uint8_t(a.reg & 7);
        switch (op) {
        case OP_FLD:
            Asm_OutputByte(0xD9);
            Asm_OutputByte(uint8_t(0xC0 + i));
            break;
        case OP_FST:
            Asm_OutputByte(0xDD);
            Asm_OutputByte(uint8_t(0xD0 + i));
            break;
        case OP_FSTP:
            Asm_OutputByte(0xDD);
            Asm_OutputByte(uint8_t(0xD8 + i));
            break;
        case OP_FXCH:
            Asm_OutputByte(0xD9);
            Asm_OutputByte(uint8_t(0xC8 + i));
            break;
        case OP_FFREE:
            Asm_OutputByte(0xDD);
            Asm_OutputByte(uint8_t(0xC0 + i));
            break;
        case OP_FFREEP:
            Asm_OutputByte(0xDF);
            Asm_OutputByte(uint8_t(0xC0 + i));
            break;
        default: break;
        }
        return;
    }
    if (a.opclass != OcMemory) {
        OperandError(26);
        return;
    }
    // {opcode, digit} per size code WORD, DWORD, QWORD, TBYTE; 0 = no form.
    struct Form {
        uint8_t opcode, digit;
    };
    struct Row {
        uint16_t op;
        Form forms[4];
    };
    static const Row kRows[] = {
        {OP_FLD, {{0, 0}, {0xD9, 0}, {0xDD, 0}, {0xDB, 5}}},  {OP_FST, {{0, 0}, {0xD9, 2}, {0xDD, 2}, {0, 0}}},
        {OP_FSTP, {{0, 0}, {0xD9, 3}, {0xDD, 3}, {0xDB, 7}}}, {OP_FILD, {{0xDF, 0}, {0xDB, 0}, {0xDF, 5}, {0, 0}}},
        {OP_FIST, {{0xDF, 2}, {0xDB, 2}, {0, 0}, {0, 0}}},    {OP_FISTP, {{0xDF, 3}, {0xDB, 3}, {0xDF, 7}, {0, 0}}},
        {OP_FBLD, {{0, 0}, {0, 0}, {0, 0}, {0xDF, 4}}},       {OP_FBSTP, {{0, 0}, {0, 0}, {0, 0}, {0xDF, 6}}},
    };
    for (const Row &row : kRows) {
        if (row.op != op)
            continue;
        if (cur.size >= SZ_WORD && cur.size <= SZ_TBYTE && row.forms[cur.size - SZ_WORD].opcode) {
            const Form &f = row.forms[cur.size - SZ_WORD];
            encodeRmDigit(f.opcode, f.digit, a);
            return;
        }
        break;
    }
    OperandError(28);
}

void encodeFcomi(uint16_t op)
{
    Oper &a = cur.op[0], &b = cur.op[1];
    if (present(a) && !present(b)) {
        b = a;
        a = StdOp_ST0;
    }
    // Both operands are checked: the instruction only compares with ST(0).
    if (!isST(a) || !isST(b) || a.reg != 0) {
        OperandError(26);
        return;
    }
    uint8_t i = uint8_t(b.reg & 7);
    switch (op) {
    case OP_FCOMI:
        Asm_OutputByte(0xDB);
        Asm_OutputByte(uint8_t(0xF0 + i));
        break;
    case OP_FCOMIP:
        Asm_OutputByte(0xDF);
        Asm_OutputByte(uint8_t(0xF0 + i));
        break;
    case OP_FUCOMI:
        Asm_OutputByte(0xDB);
        Asm_OutputByte(uint8_t(0xE8 + i));
        break;
    case OP_FUCOMIP:
        Asm_OutputByte(0xDF);
        Asm_OutputByte(uint8_t(0xE8 + i));
        break;
    default: fail("AssembleFcomi", 2007);
    }
}

void encodeFcmov()
{
    const Oper &a = cur.op[0], &b = cur.op[1];
    uint8_t first, second;
    switch (cur.cc) {
    case CC_B:
        first = 0xDA;
        second = 0xC0;
        break;
    case CC_AE:
        first = 0xDB;
        second = 0xC0;
        break;
    case CC_BE:
        first = 0xDA;
        second = 0xD0;
        break;
    case CC_A:
        first = 0xDB;
        second = 0xD0;
        break;
    case CC_E:
        first = 0xDA;
        second = 0xC8;
        break;
    case CC_NE:
        first = 0xDB;
        second = 0xC8;
        break;
    case CC_P:
    case CC_U:
        first = 0xDA;
        second = 0xD8;
        break;
    case CC_NP:
    case CC_NU:
        first = 0xDB;
        second = 0xD8;
        break;
    default: OperandError(26); return;
    }
    if (!isST(a) || a.reg != 0 || !isST(b)) {
        OperandError(26);
        return;
    }
    Asm_OutputByte(first);
    Asm_OutputByte(uint8_t(second + (b.reg & 7)));
}

// Returns false for a row that is not an x87 row.
bool encodeX87(uint16_t op)
{
    if ((op >= OP_FADD && op <= OP_FDIVR && op != OP_FCOM && op != OP_FCOMP) ||
        (op >= OP_FADDP && op <= OP_FDIVRP && op != OP_DUMMY1 && op != OP_FCOMPP) ||
        (op >= OP_FIADD && op <= OP_FIDIVR)) {
        FppRegGen(op);
        return true;
    }
    const Oper &a = cur.op[0];
    switch (op) {
    case OP_FCOM:
    case OP_FCOMP: {
        // FCOM ST(i) / memory; without operand ST(1).
        uint8_t k = op == OP_FCOM ? 2 : 3;
        if (a.opclass == OcMemory) {
            if (cur.size == SZ_DWORD)
                encodeRmDigit(0xD8, k, a);
            else if (cur.size == SZ_QWORD)
                encodeRmDigit(0xDC, k, a);
            else
                OperandError(28);
            return true;
        }
        const Oper &r = !present(a) ? StdOp_ST1 : (present(cur.op[1]) ? cur.op[1] : a);
        if (!isST(r)) {
            OperandError(26);
            return true;
        }
        Asm_OutputByte(0xD8);
        Asm_OutputByte(uint8_t(0xC0 + k * 8 + (r.reg & 7)));
        return true;
    }
    case OP_FCOMPP:
        Asm_OutputByte(0xDE);
        Asm_OutputByte(0xD9);
        return true;
    case OP_FUCOMPP:
        Asm_OutputByte(0xDA);
        Asm_OutputByte(0xE9);
        return true;
    case OP_FUCOM:
    case OP_FUCOMP: {
        const Oper &r = present(a) ? a : StdOp_ST1;
        Asm_OutputByte(0xDD);
        Asm_OutputByte(uint8_t((op == OP_FUCOM ? 0xE0 : 0xE8) + (r.reg & 7)));
        return true;
    }
    case OP_FLD:
    case OP_FST:
    case OP_FSTP:
    case OP_FILD:
    case OP_FIST:
    case OP_FISTP:
    case OP_FBLD:
    case OP_FBSTP:
    case OP_FFREE:
    case OP_FFREEP:
    case OP_FXCH: encodeX87LoadStore(op); return true;
    case OP_FLDENV: encodeMemDigit(0xD9, 4, a); return true;
    case OP_FLDCW: encodeMemDigit(0xD9, 5, a); return true;
    case OP_FRSTOR: encodeMemDigit(0xDD, 4, a); return true;
    case OP_FSTENV:
        Asm_OutputByte(0x9B);
        encodeMemDigit(0xD9, 6, a);
        return true;
    case OP_FSTCW:
        Asm_OutputByte(0x9B);
        encodeMemDigit(0xD9, 7, a);
        return true;
    case OP_FSAVE:
        Asm_OutputByte(0x9B);
        encodeMemDigit(0xDD, 6, a);
        return true;
    case OP_FNSTENV: encodeRmDigit(0xD9, 6, a); return true;
    case OP_FNSTCW: encodeRmDigit(0xD9, 7, a); return true;
    case OP_FNSAVE: encodeRmDigit(0xDD, 6, a); return true;
    case OP_FSTSW:
    case OP_FNSTSW:
        if (op == OP_FSTSW)
            Asm_OutputByte(0x9B);
        if (a.mode == OmReg) {
            if (a.reg != 0) {
                OperandError(38);
                return true;
            }
            Asm_OutputByte(0xDF);
            Asm_OutputByte(0xE0);
        } else {
            encodeRmDigit(0xDD, 7, a);
        }
        return true;
    case OP_FWAIT: Asm_OutputByte(0x9B); return true;
    case OP_FCLEX:
        Asm_OutputByte(0x9B);
        Asm_OutputByte(0xDB);
        Asm_OutputByte(0xE2);
        return true;
    case OP_FINIT:
        Asm_OutputByte(0x9B);
        Asm_OutputByte(0xDB);
        Asm_OutputByte(0xE3);
        return true;
    case OP_FNCLEX:
        Asm_OutputByte(0xDB);
        Asm_OutputByte(0xE2);
        return true;
    case OP_FNINIT:
        Asm_OutputByte(0xDB);
        Asm_OutputByte(0xE3);
        return true;
    case OP_FENI:
    case OP_FDISI:
    case OP_FNENI:
    case OP_FNDISI: InstrError(55); return true;
    case OP_FPREM1_2:
        Asm_OutputByte(0xD9);
        Asm_OutputByte(0xF5);
        return true;
    case OP_FCOMI:
    case OP_FCOMIP:
    case OP_FUCOMI:
    case OP_FUCOMIP: encodeFcomi(op); return true;
    case OP_FCMOVCC: encodeFcmov(); return true;
    default: break;
    }
    // The operand-less D9 rows, in row order from FNOP to .fsetpm.
    static const uint16_t kSimple[][2] = {
        {OP_FNOP, 0xD9D0},   {OP_FCHS, 0xD9E0},    {OP_FLD1, 0xD9E8},    {OP_F2XM1, 0xD9F0},   {OP_FPREM, 0xD9F8},
        {OP_FABS, 0xD9E1},   {OP_FLDL2T, 0xD9E9},  {OP_FYL2X, 0xD9F1},   {OP_FYL2XP1, 0xD9F9}, {OP_FLDL2E, 0xD9EA},
        {OP_FPTAN, 0xD9F2},  {OP_FSQRT, 0xD9FA},   {OP_FLDPI, 0xD9EB},   {OP_FPATAN, 0xD9F3},  {OP_FSINCOS, 0xD9FB},
        {OP_FTST, 0xD9E4},   {OP_FLDLG2, 0xD9EC},  {OP_FXTRACT, 0xD9F4}, {OP_FRNDINT, 0xD9FC}, {OP_FXAM, 0xD9E5},
        {OP_FLDLN2, 0xD9ED}, {OP_FPREM1, 0xD9F5},  {OP_FSCALE, 0xD9FD},  {OP_FLDZ, 0xD9EE},    {OP_FDECSTP, 0xD9F6},
        {OP_FSIN, 0xD9FE},   {OP_FINCSTP, 0xD9F7}, {OP_FCOS, 0xD9FF},    {OP_FSETPM, 0xDBE4},
    };
    for (const auto &row : kSimple)
        if (row[0] == op) {
            Asm_OutputByte(uint8_t(row[1] >> 8));
            Asm_OutputByte(uint8_t(row[1]));
            return true;
        }
    return false;
}

// ---------------------------------------------------------------------------
// MMX, 3DNow!, SSE and SSE2 rows. Every 0F form here asks for the K6's zero
// displacement after a SIB byte.

namespace {

bool isMM(const Oper &o) { return o.opclass == OcRegister && o.mode == OmMMReg; }
bool isXMM(const Oper &o) { return o.opclass == OcRegister && o.mode == OmXMMReg; }
bool isMem(const Oper &o) { return o.opclass == OcMemory; }
bool isIntReg(const Oper &o) { return o.opclass == OcRegister && o.mode == OmReg; }

// [prefix] 0F opcode ModRM with reg from `a` and r/m from `b`; a segment
// override goes first, as other assemblers place it.
void Asm_EncodePrefixed0FModRM(uint8_t opcode, uint8_t prefix, const Oper &a, const Oper &b)
{
    Asm.sibDisplacement = true;
    segmentPrefix(b);
    if (prefix)
        Asm_OutputByte(prefix);
    Asm_OutputByte(0x0F);
    Asm_OutputByte(opcode);
    modrm(uint8_t(a.reg), b);
}

void Asm_Encode660FModRM(uint8_t opcode, const Oper &a, const Oper &b, bool flag)
{
    Asm_EncodePrefixed0FModRM(opcode, flag ? 0x66 : 0, a, b);
}

void Asm_EncodeMandatoryPrefix(uint8_t opcode, uint8_t prefix, const Oper &a, const Oper &b)
{
    Asm_EncodePrefixed0FModRM(opcode, prefix, a, b);
}

// An XMM operand selects the SSE2 form of an MMX instruction. Sizing passes
// count the prefix of a mixed pair too, so the layout does not move when the
// final pass reports it.
void Asm_EncodeMMX(uint8_t opcode, const Oper &a, const Oper &b)
{
    bool xmm = isXMM(a) || isXMM(b);
    if (Asm.pass == 2 && ((isXMM(a) && isMM(b)) || (isMM(a) && isXMM(b))))
        OperandError(48);
    Asm_Encode660FModRM(opcode, a, b, xmm);
}

void Asm_EncodeMMXShiftImm(uint8_t opcode, const Oper &b, uint8_t digit, const Oper &c)
{
    Oper reg{};
    reg.reg = digit;
    Asm_Encode660FModRM(opcode, reg, b, isXMM(b));
    immediate(c, SZ_BYTE);
}

void Asm_Encode3DNow(uint8_t suffix, const Oper &a, const Oper &b)
{
    if (!isMM(a))
        OperandError(40);
    Asm_EncodePrefixed0FModRM(0x0F, 0, a, b);
    Asm_OutputByte(suffix);
}

void Asm_EncodeSSE(uint8_t opcode, uint8_t prefix, const Oper &a, const Oper &b)
{
    if (!isXMM(a))
        OperandError(41);
    else if (!isXMM(b) && !isMem(b))
        OperandError(30);
    Asm_EncodePrefixed0FModRM(opcode, prefix, a, b);
}

// Prefixes chosen by the size code: DWORD is the single-precision form.
uint8_t packedPrefix(int8_t size) { return size == SZ_DWORD ? 0 : 0x66; }
uint8_t scalarPrefix(int8_t size) { return size == SZ_DWORD ? 0xF3 : 0xF2; }

// The compare predicate of CMPPS/CMPSS for a condition code; the numbers
// are the instruction's, not the condition codes'.
uint8_t comparePredicate(uint8_t cc)
{
    switch (cc) {
    case CC_E: return 0;
    case CC_B: return 1;
    case CC_BE: return 2;
    case CC_U: return 3;
    case CC_NE: return 4;
    case CC_AE: return 5;
    case CC_A: return 6;
    case CC_NU: return 7;
    default: fail("AssembleInst", 4432);
    }
}

// A load form when operand 1 is an XMM register, else a store form when
// operand 2 is one, else 48.
void encodeLoadStore(uint8_t load, uint8_t store, uint8_t prefix)
{
    const Oper &a = cur.op[0], &b = cur.op[1];
    if (isXMM(a) && (isXMM(b) || isMem(b)))
        Asm_EncodePrefixed0FModRM(load, prefix, a, b);
    else if (isXMM(b) && (isXMM(a) || isMem(a)))
        Asm_EncodePrefixed0FModRM(store, prefix, b, a);
    else {
        OperandError(48);
        Asm_EncodePrefixed0FModRM(load, prefix, a, b);
    }
}

void encodeMemOnly0F(uint8_t opcode, uint8_t digit, bool sibDisplacement)
{
    const Oper &a = cur.op[0];
    if (!isMem(a))
        OperandError(43);
    Asm.sibDisplacement = sibDisplacement;
    encode0FRmDigit(opcode, digit, a);
}

bool encodeMMXRow(uint16_t op)
{
    const Oper &a = cur.op[0], &b = cur.op[1], &c = cur.op[2];
    struct Row {
        uint16_t opcode;
        uint8_t byte;
    };
    static const Row kArith[] = {
        {OP_PACKSSDW, 0x6B},   {OP_PACKSSWB, 0x63},   {OP_PACKUSWB, 0x67},  {OP_PADDB, 0xFC},     {OP_PADDD, 0xFE},
        {OP_PADDSB, 0xEC},     {OP_PADDSW, 0xED},     {OP_PADDUSB, 0xDC},   {OP_PADDUSW, 0xDD},   {OP_PADDW, 0xFD},
        {OP_PAND, 0xDB},       {OP_PANDN, 0xDF},      {OP_PCMPEQB, 0x74},   {OP_PCMPEQD, 0x76},   {OP_PCMPEQW, 0x75},
        {OP_PCMPGTB, 0x64},    {OP_PCMPGTD, 0x66},    {OP_PCMPGTW, 0x65},   {OP_PMADDWD, 0xF5},   {OP_PMULHW, 0xE5},
        {OP_PMULLW, 0xD5},     {OP_POR, 0xEB},        {OP_PSUBB, 0xF8},     {OP_PSUBD, 0xFA},     {OP_PSUBSB, 0xE8},
        {OP_PSUBSW, 0xE9},     {OP_PSUBUSB, 0xD8},    {OP_PSUBUSW, 0xD9},   {OP_PSUBW, 0xF9},     {OP_PUNPCKHBW, 0x68},
        {OP_PUNPCKHDQ, 0x6A},  {OP_PUNPCKHWD, 0x69},  {OP_PUNPCKLBW, 0x60}, {OP_PUNPCKLDQ, 0x62}, {OP_PUNPCKLWD, 0x61},
        {OP_PXOR, 0xEF},       {OP_MASKMOVQ, 0xF7},   {OP_PAVGB, 0xE0},     {OP_PAVGW, 0xE3},     {OP_PMAXSW, 0xEE},
        {OP_PMAXUB, 0xDE},     {OP_PMINSW, 0xEA},     {OP_PMINUB, 0xDA},    {OP_PMULHUW, 0xE4},   {OP_PSADBW, 0xF6},
        {OP_PUNPCKHQDQ, 0x6D}, {OP_PUNPCKLQDQ, 0x6C}, {OP_PADDQ, 0xD4},     {OP_PSUBQ, 0xFB},     {OP_PMULUDQ, 0xF4},
    };
    static const std::vector<int16_t> kArithRow = rowIndex(kArith);
    if (op < kArithRow.size() && kArithRow[op] >= 0) {
        if (!isMM(a) && !isXMM(a))
            OperandError(42);
        Asm_EncodeMMX(kArith[kArithRow[op]].byte, a, b);
        return true;
    }
    // 3DNow! suffix bytes, in row order from PF2ID to PSWAPD.
    static const uint8_t k3DNow[] = {0x1D, 0xAE, 0x9E, 0xB0, 0x90, 0xA0, 0xA4, 0x94, 0xB4, 0x96, 0xA6, 0xB6,
                                     0xA7, 0x97, 0x9A, 0xAA, 0x0D, 0xBF, 0xB7, 0x1C, 0x8A, 0x8E, 0x0C, 0xBB};
    static_assert(sizeof k3DNow == OP_PSWAPD - OP_PF2ID + 1);
    if (op >= OP_PF2ID && op <= OP_PSWAPD) {
        Asm_Encode3DNow(k3DNow[op - OP_PF2ID], a, b);
        return true;
    }
    switch (op) {
    case OP_PSLLW:
    case OP_PSLLD:
    case OP_PSLLQ:
    case OP_PSRAW:
    case OP_PSRAD:
    case OP_PSRLW:
    case OP_PSRLD:
    case OP_PSRLQ: {
        // {register-count byte, immediate-count byte, digit}
        struct Shift {
            uint16_t opcode;
            uint8_t reg, imm, digit;
        };
        static const Shift kShifts[] = {
            {OP_PSLLW, 0xF1, 0x71, 6}, {OP_PSLLD, 0xF2, 0x72, 6}, {OP_PSLLQ, 0xF3, 0x73, 6}, {OP_PSRAW, 0xE1, 0x71, 4},
            {OP_PSRAD, 0xE2, 0x72, 4}, {OP_PSRLW, 0xD1, 0x71, 2}, {OP_PSRLD, 0xD2, 0x72, 2}, {OP_PSRLQ, 0xD3, 0x73, 2},
        };
        const Shift *s = kShifts;
        while (s->opcode != op)
            ++s;
        if (!isMM(a) && !isXMM(a))
            OperandError(42);
        if (b.opclass == OcConstant || b.opclass == OcLabel)
            Asm_EncodeMMXShiftImm(s->imm, a, s->digit, b);
        else
            Asm_EncodeMMX(s->reg, a, b);
        return true;
    }
    case OP_MOVD:
        if ((isMM(a) || isXMM(a)) && b.mode != a.mode) {
            Asm_EncodeMMX(0x6E, a, b);
        } else if ((isMM(b) || isXMM(b)) && a.mode != b.mode) {
            Asm_EncodeMMX(0x7E, b, a);
        } else {
            OperandError(48);
            Asm_EncodeMMX(0x6E, a, b);
        }
        return true;
    case OP_MOVQ:
        if (isMM(a))
            Asm_EncodeMMX(0x6F, a, b);
        else if (isMM(b))
            Asm_EncodeMMX(0x7F, b, a);
        else if (isXMM(a))
            Asm_EncodeMandatoryPrefix(0x7E, 0xF3, a, b);
        else if (isXMM(b))
            Asm_EncodeMandatoryPrefix(0xD6, 0x66, b, a);
        else {
            OperandError(48);
            Asm_EncodeMMX(0x6F, a, b);
        }
        return true;
    case OP_PSHUFW:
        Asm_EncodeMMX(0x70, a, b);
        immediate(c, SZ_BYTE);
        return true;
    case OP_PEXTRW:
    case OP_PMOVMSKB:
        if (!isIntReg(a))
            OperandError(26);
        Asm_EncodeMMX(op == OP_PEXTRW ? 0xC5 : 0xD7, a, b);
        if (op == OP_PEXTRW)
            immediate(c, SZ_BYTE);
        return true;
    case OP_PINSRW:
        Asm_EncodeMMX(0xC4, a, b);
        immediate(c, SZ_BYTE);
        return true;
    case OP_MOVNTQ:
        if (!isMM(b) && !isXMM(b))
            OperandError(42);
        Asm_EncodeMMX(0xE7, b, a);
        return true;
    case OP_EMMS:
        Asm_OutputByte(0x0F);
        Asm_OutputByte(0x77);
        return true;
    case OP_FEMMS:
        Asm_OutputByte(0x0F);
        Asm_OutputByte(0x0E);
        return true;
    default: return false;
    }
}

bool encodeSSERow(uint16_t op)
{
    const Oper &a = cur.op[0], &b = cur.op[1], &c = cur.op[2];
    // .ADDS ... .SUBS, then .ADDP ... .SUBP.
    static const uint8_t kArith[] = {0x58, 0xC2, 0x5E, 0x5F, 0x5D, 0x59, 0x53, 0x52, 0x51, 0x5C};
    static_assert(sizeof kArith == OP_SUBS - OP_ADDS + 1 && OP_SUBP - OP_ADDP == OP_SUBS - OP_ADDS);
    if (op >= OP_ADDS && op <= OP_SUBP) {
        bool scalar = op <= OP_SUBS;
        uint8_t k = uint8_t(op - (scalar ? OP_ADDS : OP_ADDP));
        Asm_EncodeSSE(kArith[k], scalar ? scalarPrefix(cur.size) : packedPrefix(cur.size), a, b);
        if (op == OP_CMPS || op == OP_CMPP)
            Asm_OutputByte(comparePredicate(cur.cc));
        return true;
    }
    // .COMIS ... .XORP
    static const uint8_t kLogic[] = {0x2F, 0x2E, 0x55, 0x54, 0x56, 0xC6, 0x15, 0x14, 0x57};
    static_assert(sizeof kLogic == OP_XORP - OP_COMIS + 1);
    if (op >= OP_COMIS && op <= OP_XORP) {
        if (!isXMM(a) || (!isXMM(b) && !isMem(b)))
            OperandError(26);
        Asm_EncodePrefixed0FModRM(kLogic[op - OP_COMIS], packedPrefix(cur.size), a, b);
        if (op == OP_SHUFP) {
            if (c.mode != OmConst || c.opclass != OcConstant) {
                OperandError(44);
                Asm_OutputByte(0);
            } else {
                Asm_OutputByte(uint8_t(c.value));
            }
        }
        return true;
    }
    // A conversion checks its destination's class (message `destError`)
    // and its source's (26), then encodes as the other 0F rows.
    auto conversion = [&](bool destOk, int destError, bool sourceOk, uint8_t opcode, uint8_t prefix) {
        if (!destOk)
            OperandError(destError);
        else if (!sourceOk)
            OperandError(26);
        Asm_EncodePrefixed0FModRM(opcode, prefix, a, b);
        return true;
    };
    switch (op) {
    case OP_CVTI2FP: return conversion(isXMM(a), 41, isMM(b) || isMem(b), 0x2A, cur.size2 == SZ_DWORD ? 0 : 0x66);
    case OP_CVTF2IP:
    case OP_CVTTF2IP:
        return conversion(isMM(a), 40, isXMM(b) || isMem(b), op == OP_CVTF2IP ? 0x2D : 0x2C, packedPrefix(cur.size));
    case OP_CVTI2FS: return conversion(isXMM(a), 41, isIntReg(b) || isMem(b), 0x2A, scalarPrefix(cur.size2));
    case OP_CVTF2IS:
    case OP_CVTTF2IS:
        return conversion(isIntReg(a), 36, isXMM(b) || isMem(b), op == OP_CVTF2IS ? 0x2D : 0x2C,
                          scalarPrefix(cur.size));
    case OP_CVTF2FP: Asm_EncodeSSE(0x5A, packedPrefix(cur.size), a, b); return true;
    case OP_CVTF2FS: Asm_EncodeSSE(0x5A, scalarPrefix(cur.size), a, b); return true;
    case OP_CVTDQ2PS: Asm_EncodeSSE(0x5B, 0, a, b); return true;
    case OP_CVTPS2DQ: Asm_EncodeSSE(0x5B, 0x66, a, b); return true;
    case OP_CVTTPS2DQ: Asm_EncodeSSE(0x5B, 0xF3, a, b); return true;
    case OP_CVTDQ2PD: Asm_EncodeSSE(0xE6, 0xF3, a, b); return true;
    case OP_CVTPD2DQ: Asm_EncodeSSE(0xE6, 0xF2, a, b); return true;
    case OP_CVTTPD2DQ: Asm_EncodeSSE(0xE6, 0x66, a, b); return true;
    case OP_MOVAP: encodeLoadStore(0x28, 0x29, cur.size == SZ_QWORD ? 0x66 : 0); return true;
    case OP_MOVUP: encodeLoadStore(0x10, 0x11, packedPrefix(cur.size)); return true;
    case OP_MOVS: encodeLoadStore(0x10, 0x11, scalarPrefix(cur.size)); return true;
    case OP_MOVDQU: encodeLoadStore(0x6F, 0x7F, 0xF3); return true;
    case OP_MOVDQA: encodeLoadStore(0x6F, 0x7F, 0x66); return true;
    case OP_MOVHP:
    case OP_MOVLP: {
        uint8_t load = op == OP_MOVHP ? 0x16 : 0x12;
        uint8_t prefix = cur.size == SZ_QWORD ? 0x66 : 0;
        // The register pairs are MOVLHPS and MOVHLPS, other rows.
        if (isXMM(a) && isMem(b))
            Asm_EncodePrefixed0FModRM(load, prefix, a, b);
        else if (isXMM(b) && isMem(a))
            Asm_EncodePrefixed0FModRM(uint8_t(load + 1), prefix, b, a);
        else {
            OperandError(48);
            Asm_EncodePrefixed0FModRM(load, prefix, a, b);
        }
        return true;
    }
    case OP_MOVHLPS:
    case OP_MOVLHPS:
        if (!isXMM(a) || !isXMM(b))
            OperandError(41);
        Asm_EncodePrefixed0FModRM(op == OP_MOVHLPS ? 0x12 : 0x16, 0, a, b);
        return true;
    case OP_MOVMSKP:
        if (!isIntReg(a) || !isXMM(b))
            OperandError(48);
        Asm_EncodePrefixed0FModRM(0x50, cur.size == SZ_QWORD ? 0x66 : 0, a, b);
        return true;
    case OP_MOVNTP:
        if (!isXMM(b) || !isMem(a))
            OperandError(48);
        Asm_EncodePrefixed0FModRM(0x2B, cur.size == SZ_QWORD ? 0x66 : 0, b, a);
        return true;
    case OP_MOVNTI:
        if (!isIntReg(b) || !isMem(a))
            OperandError(48);
        Asm_EncodePrefixed0FModRM(0xC3, 0, b, a);
        return true;
    case OP_MOVQ2DQ: Asm_EncodeMandatoryPrefix(0xD6, 0xF3, a, b); return true;
    case OP_MOVDQ2Q: Asm_EncodeMandatoryPrefix(0xD6, 0xF2, a, b); return true;
    case OP_PSHUFHW:
    case OP_PSHUFLW:
        Asm_EncodeSSE(0x70, op == OP_PSHUFHW ? 0xF3 : 0xF2, a, b);
        immediate(c, SZ_BYTE);
        return true;
    case OP_PSRLDQ:
    case OP_PSLLDQ: {
        if (!isXMM(a))
            OperandError(41);
        bool constant = b.opclass == OcConstant || b.opclass == OcLabel;
        if (!constant)
            OperandError(44);
        Oper digit{};
        digit.reg = op == OP_PSRLDQ ? 3 : 7;
        Asm_Encode660FModRM(0x73, digit, a, true);
        if (constant)
            immediate(b, SZ_BYTE);
        else
            Asm_OutputByte(0);
        return true;
    }
    case OP_LDMXCSR: encodeMemOnly0F(0xAE, 2, false); return true;
    case OP_STMXCSR: encodeMemOnly0F(0xAE, 3, false); return true;
    case OP_CLFLUSH: encodeMemOnly0F(0xAE, 7, true); return true;
    case OP_FXSAVE: encodeMemOnly0F(0xAE, 0, true); return true;
    case OP_FXRSTOR: encodeMemOnly0F(0xAE, 1, true); return true;
    case OP_PREFETCHNTA: encodeMemOnly0F(0x18, 0, false); return true;
    case OP_PREFETCHT0: encodeMemOnly0F(0x18, 1, false); return true;
    case OP_PREFETCHT1: encodeMemOnly0F(0x18, 2, false); return true;
    case OP_PREFETCHT2: encodeMemOnly0F(0x18, 3, false); return true;
    case OP_PREFETCH: encodeMemOnly0F(0x0D, 0, false); return true;
    case OP_PREFETCHW: encodeMemOnly0F(0x0D, 1, false); return true;
    case OP_LFENCE:
    case OP_MFENCE:
    case OP_SFENCE:
        if (present(a))
            OperandError(26);
        Asm_OutputByte(0x0F);
        Asm_OutputByte(0xAE);
        Asm_OutputByte(op == OP_LFENCE ? 0xE8 : op == OP_MFENCE ? 0xF0 : 0xF8);
        return true;
    default: return false;
    }
}

}  // namespace

void AssembleInst(Inst *inst)
{
    curInst = inst;
    const OpcodeInfo &row = OpcodeTable[cur.opcode];
    uint16_t op = cur.opcode;
    if (Asm.pass == 2 && (row.features & 0x8000) && op >= 12 && op != OP_PS_FPOP)
        fail("AssembleInst", 2711);

    // Line numbers.
    // Line 0 is the function's own record: code without a line (made by the
    // compiler) records none.
    if (Asm.pass == 2 && (copts.sym || copts.coff_debug) && CodeGen_HasSourcePositions && cur.srcPos &&
        (cur.srcPos->line & 0x3FFFFFF) != 0 && cur.srcPos != Asm.lastPosition &&
        !(Asm.lastPosition && Asm.lastPosition->source == cur.srcPos->source &&
          (Asm.lastPosition->line & 0x3FFFFFF) == (cur.srcPos->line & 0x3FFFFFF))) {
        SourceFile *file = cur.srcPos->source;
        NameNode *fileName =
            file && file != SourceRef_NoPosition() && file->kind != kSourceFileKindText ? file->name : nullptr;
        ObjGen_AddLineNumber(fileName, cur.srcPos->line & 0x3FFFFFF, cur.srcPos->column & 0x3FF, Asm.location);
        Asm.lastPosition = cur.srcPos;
    }
    if (Asm.pass == 2 && copts.syminfo && CodeGen_HasSourcePositions && cur.srcPos && SymGen_FunctionOpen()) {
        SourceRef at = *cur.srcPos;
        if (CPrep_FlattenSourceRef(&at))
            SymGen_AddLine(SourceRef_Offset(at), Asm.location);
    }

    static const uint8_t kPrefixBytes[4] = {0xF0, 0xF3, 0xF3, 0xF2};
    for (int k = 0; k < 4; ++k)
        if (cur.prefixes & (1u << k))
            Asm_OutputByte(kPrefixBytes[k]);

    if (!(cur.flags & INST_VOLATILE))
        for (Oper &o : cur.op)
            Oper_ShortenScaledIndex(&o, &o);
    for (const Oper &o : cur.op)
        AsmOper_Validate(&o);

    Asm.sibDisplacement = false;
    const Oper &o1 = cur.op[0], &o2 = cur.op[1];
    uint8_t w = cur.size == SZ_BYTE ? 0 : 1;
    if (oneByteRow(op) || twoByteRow(op))
        return;
    switch (op) {
    case OP_LABEL: encodeLabel(inst); break;
    case OP_ENTRY:
    case OP_NOOP:
    case OP_PS_FPOP:
    case OP_PS_LS:
    case OP_PS_LP: break;
    case OP_PROLOG:
        Asm.prologInst = inst;
        Asm.prologOffset = Asm.location;
        break;
    case OP_EPILOG:
        Asm.epilogInst = inst;
        Asm.epilogOffset = Asm.location;
        break;
    case OP_ALIGN: encodeAlign(inst); break;
    case OP_DB:
    case OP_EMIT:
        if (present(o2))
            InstrError(56);
        immediate(o1, SZ_BYTE);
        break;
    case OP_DW:
        if (o1.mode == OmMem)
            fail("AssembleInst", 2949);
        PutWordOperand(&o1);
        break;
    case OP_DD: OutputFixedAddr(&o1, false); break;
    case OP_MOV: encodeMOV(); break;
    case OP_LEA:
    case OP_LES:
    case OP_LDS:
        if (cur.size == SZ_BYTE)
            OperandError(28);
        prefix66();
        if (o2.opclass == OcRegister)
            OperandError(43);
        encodeModRM(op == OP_LEA ? 0x8D : op == OP_LES ? 0xC4 : 0xC5, o1, o2);
        break;
    case OP_XCHG:
        prefix66();
        if (o1.opclass == OcMemory)
            encodeModRM(uint16_t(0x86 + w), o2, o1);
        else if (isReg32(o1, 0) && cur.size >= SZ_WORD && o2.mode == OmReg && o2.reg != 0)
            Asm_OutputByte(uint8_t(0x90 + (o2.reg & 7)));
        else
            encodeModRM(uint16_t(0x86 + w), o1, o2);
        break;
    case OP_ADD:
    case OP_ADC:
    case OP_SUB:
    case OP_SBB:
    case OP_OR:
    case OP_XOR:
    case OP_AND:
    case OP_CMP: encodeALU(); break;
    case OP_TEST: encodeTEST(); break;
    case OP_ROL:
    case OP_ROR:
    case OP_RCL:
    case OP_RCR:
    case OP_SHL:
    case OP_SHR:
    case OP_SAL:
    case OP_SAR: encodeShift(); break;
    case OP_PUSH: encodePUSH(); break;
    case OP_POP: encodePOP(); break;
    case OP_INC:
    case OP_DEC:
        prefix66();
        if (cur.size >= SZ_WORD && o1.mode == OmReg)
            Asm_OutputByte(uint8_t((op == OP_INC ? 0x40 : 0x48) + (o1.reg & 7)));
        else
            encodeRmDigit(uint16_t(0xFE + w), op == OP_INC ? 0 : 1, o1);
        break;
    case OP_NOT:
    case OP_NEG:
    case OP_MUL:
    case OP_DIV:
    case OP_IDIV: {
        prefix66();
        if (present(o2))
            OperandError(26);
        uint8_t d = op == OP_NOT ? 2 : op == OP_NEG ? 3 : op == OP_MUL ? 4 : op == OP_DIV ? 6 : 7;
        encodeRmDigit(uint16_t(0xF6 + w), d, o1);
        break;
    }
    case OP_IMUL: encodeIMUL(); break;
    case OP_JCC:
        if (cur.size == SZ_SHORT) {
            rel1(uint8_t(0x70 + tttn(cur.cc)));
        } else {
            Asm_OutputByte(0x0F);
            Asm_OutputByte(uint8_t(0x80 + tttn(cur.cc)));
            rel32();
        }
        break;
    case OP_LOOP: rel1(0xE2); break;
    case OP_LOOPE: rel1(0xE1); break;
    case OP_LOOPNE: rel1(0xE0); break;
    case OP_JECXZ: rel1(0xE3); break;
    case OP_JCXZ:
        Asm_OutputByte(0x67);
        rel1(0xE3);
        break;
    case OP_JMP:
        switch (cur.size) {
        case SZ_SHORT: rel1(0xEB); break;
        case SZ_NEAR:
        case SZ_NONE:
            Asm_OutputByte(0xE9);
            rel32();
            break;
        case SZ_DWORD:
            if (o1.mode == OmNameRef) {
                Asm_OutputByte(0xE9);
                rel32();
            } else {
                encodeRmDigit(0xFF, 4, o1);
            }
            break;
        case SZ_INDIRECT: encodeRmDigit(0xFF, 4, o1); break;
        case SZ_FAR:
        case SZ_QWORD: encodeRmDigit(0xFF, 5, o1); break;
        default: OperandError(47); break;
        }
        break;
    case OP_CALL:
    case OP_CALLI:
        if (Asm.pass == 2 && cur.excState)
            ExX86_AddCallSite(Asm.location - Asm.startLocation, cur.excState);
        switch (cur.size) {
        case SZ_NEAR:
            Asm_OutputByte(0xE8);
            rel32();
            break;
        case SZ_DWORD:
        case SZ_INDIRECT: encodeRmDigit(0xFF, 2, o1); break;
        case SZ_FAR:
        case SZ_QWORD: encodeRmDigit(0xFF, 3, o1); break;
        default: OperandError(46); break;
        }
        break;
    case OP_RET:
    case OP_RETN:
    case OP_RETF:
    case OP_PS_RET: encodeReturn(); break;
    case OP_INT:
        Asm_OutputByte(0xCD);
        immediate(o1, SZ_BYTE);
        break;
    case OP_SETCC:
        if (cur.size != SZ_BYTE)
            fail("AssembleInst", 3248);
        encode0FRmDigit(uint8_t(0x90 + tttn(cur.cc)), 0, o1);
        break;
    case OP_CMOVCC:
        if (cur.size == SZ_BYTE)
            fail("AssembleInst", 3255);
        prefix66();
        encode0FModRM(uint8_t(0x40 + tttn(cur.cc)), o1, o2);
        break;
    case OP_IN:
        if (!isReg32(o1, 0))
            OperandError(37);
        prefix66();
        if (o2.mode == OmConst) {
            Asm_OutputByte(uint8_t(0xE4 + w));
            Asm_OutputByte(uint8_t(o2.value));
        } else if (isReg32(o2, 2)) {
            Asm_OutputByte(uint8_t(0xEC + w));
        } else {
            OperandError(26);
            Asm_OutputByte(uint8_t(0xEC + w));
        }
        break;
    case OP_OUT:
        if (!isReg32(o2, 0))
            OperandError(37);
        prefix66();
        if (o1.mode == OmConst) {
            Asm_OutputByte(uint8_t(0xE6 + w));
            Asm_OutputByte(uint8_t(o1.value));
        } else if (isReg32(o1, 2)) {
            Asm_OutputByte(uint8_t(0xEE + w));
        } else {
            OperandError(26);
            Asm_OutputByte(uint8_t(0xEE + w));
        }
        break;
    case OP_CBW:
        Asm_OutputByte(0x66);
        Asm_OutputByte(0x98);
        break;
    case OP_CWD:
        Asm_OutputByte(0x66);
        Asm_OutputByte(0x99);
        break;
    case OP_CWDE: Asm_OutputByte(0x98); break;
    case OP_AAM:
    case OP_AAD:
        Asm_OutputByte(op == OP_AAM ? 0xD4 : 0xD5);
        if (!present(o1))
            Asm_OutputByte(0x0A);
        else if (o1.mode == OmConst)
            Asm_OutputByte(uint8_t(o1.value));
        else {
            OperandError(26);
            Asm_OutputByte(0x0A);
        }
        break;
    case OP_XLAT:
        if (o1.opclass != OcMemory || o1.reg != 3 || present(o2))
            OperandError(39);
        Asm_OutputByte(0xD7);
        break;
    case OP_ENTER:
        Asm_OutputByte(0xC8);
        PutWordOperand(&o1);
        immediate(o2, SZ_BYTE);
        break;
    case OP_ARPL: encodeModRM(0x63, o2, o1); break;
    case OP_BOUND: encodeModRM(0x62, o1, o2); break;
    case OP_LAR:
    case OP_LSL:
        if (o1.mode != OmReg)
            OperandError(26);
        prefix66();
        encode0FDigit(op == OP_LAR ? 0x02 : 0x03, uint8_t(o1.reg), o2);
        break;
    case OP_MOVSX:
    case OP_MOVZX: {
        if ((cur.size != SZ_BYTE && cur.size != SZ_WORD) || (cur.size2 != SZ_WORD && cur.size2 != SZ_DWORD))
            OperandError(28);
        if (o1.mode != OmReg)
            OperandError(26);
        if (cur.size2 == SZ_WORD)
            Asm_OutputByte(0x66);
        uint8_t base = op == OP_MOVSX ? 0xBE : 0xB6;
        encode0FDigit(uint8_t(base + (cur.size == SZ_WORD ? 1 : 0)), uint8_t(o1.reg), o2);
        break;
    }
    case OP_SLDT: encode0FDigit(0x00, 0, o1); break;
    case OP_STR: encode0FDigit(0x00, 1, o1); break;
    case OP_LLDT: encode0FDigit(0x00, 2, o1); break;
    case OP_LTR: encode0FDigit(0x00, 3, o1); break;
    case OP_VERR: encode0FDigit(0x00, 4, o1); break;
    case OP_VERW: encode0FDigit(0x00, 5, o1); break;
    case OP_SGDT: encode0FDigit(0x01, 0, o1); break;
    case OP_SIDT: encode0FDigit(0x01, 1, o1); break;
    case OP_LGDT: encode0FDigit(0x01, 2, o1); break;
    case OP_LIDT: encode0FDigit(0x01, 3, o1); break;
    case OP_SMSW: encode0FDigit(0x01, 4, o1); break;
    case OP_LMSW: encode0FDigit(0x01, 6, o1); break;
    case OP_INVLPG: encode0FRmDigit(0x01, 7, o1); break;
    case OP_SHLD:
    case OP_SHRD: {
        Asm.sibDisplacement = true;
        prefix66();
        const Oper &count = cur.op[2];
        bool constant = count.mode == OmConst;
        if (!constant && !isReg32(count, 1))
            OperandError(31);
        uint8_t code = uint8_t((op == OP_SHLD ? 0xA4 : 0xAC) + (constant ? 0 : 1));
        encode0FModRM(code, o2, o1);
        if (constant)
            Asm_OutputByte(uint8_t(count.value));
        break;
    }
    case OP_BSF:
    case OP_BSR:
        if (cur.size == SZ_BYTE)
            OperandError(28);
        prefix66();
        encode0FModRM(op == OP_BSF ? 0xBC : 0xBD, o1, o2);
        break;
    case OP_BT:
    case OP_BTS:
    case OP_BTR:
    case OP_BTC: {
        if (cur.size == SZ_BYTE)
            OperandError(28);
        prefix66();
        static const uint8_t kReg[4] = {0xA3, 0xAB, 0xB3, 0xBB};
        int k = op == OP_BT ? 0 : op == OP_BTS ? 1 : op == OP_BTR ? 2 : 3;
        if (o2.opclass == OcRegister) {
            encode0FModRM(kReg[k], o2, o1);
        } else if (o2.opclass == OcConstant || o2.opclass == OcLabel) {
            Asm.sibDisplacement = true;
            encode0FRmDigit(0xBA, uint8_t(4 + k), o1);
            immediate(o2, SZ_BYTE);
        } else {
            OperandError(26);
        }
        break;
    }
    case OP_BSWAP:
        if (cur.size != SZ_DWORD)
            OperandError(28);
        if (o1.mode != OmReg)
            OperandError(26);
        Asm_OutputByte(0x0F);
        Asm_OutputByte(uint8_t(0xC8 + (o1.reg & 7)));
        break;
    case OP_CMPXCHG:
    case OP_XADD:
        prefix66();
        encode0FModRM(uint8_t((op == OP_CMPXCHG ? 0xB0 : 0xC0) + w), o2, o1);
        break;
    case OP_CMPXCHG8B: encode0FRmDigit(0xC7, 1, o1); break;
    case OP_LSS: encode0FModRM(0xB2, o1, o2); break;
    case OP_LFS: encode0FModRM(0xB4, o1, o2); break;
    case OP_LGS: encode0FModRM(0xB5, o1, o2); break;
    case OP_PAUSE:
        Asm_OutputByte(0xF3);
        Asm_OutputByte(0x90);
        break;
    default:
        if (encodeX87(op) || encodeMMXRow(op) || encodeSSERow(op))
            break;
        // A row without an encoder must not emit anything.
        fail("AssembleInst", 4750);
    }
}

// ---------------------------------------------------------------------------
// Passes and layout.

void Pass(uint16_t n)
{
    Asm.pass = n;
    Asm.location = Asm.startLocation;
    Asm.prologOffset = Asm.location;
    Asm.epilogOffset = 0;
    for (Inst *inst = InstList.first; inst; inst = inst->next) {
        InstList.current = inst;
        cur = *inst;
        if (n == 1 && (inst->opcode == OP_JMP || inst->opcode == OP_JCC) && inst->op[0].mode == OmLabel &&
            inst->op[0].labelOffset == 0)
            Brop_Add(inst, Asm.location);
        uint32_t before = Asm.location;
        AssembleInst(inst);
        uint32_t produced = Asm.location - before;
        if (n == 2 && produced != inst->length &&
            !(inst->opcode == OP_JMP || inst->opcode == OP_ALIGN || inst->opcode == OP_JCC || inst->opcode == OP_LOOP ||
              inst->opcode == OP_LOOPE || inst->opcode == OP_LOOPNE || inst->opcode == OP_JCXZ ||
              inst->opcode == OP_JECXZ))
            fail("Pass", 4827);
        inst->length = uint8_t(produced);
    }
}

void Asm_ComputeInstLengths()
{
    if (!CodeGen_FrameLaidOut) {
        for (Inst *inst = InstList.first; inst; inst = inst->next)
            inst->length = 1;
        return;
    }
    uint32_t saved = Asm.location;
    Pass(0);
    Asm.location = saved;
}

namespace {

bool isBranchToLabel(const Inst *inst)
{
    return (inst->opcode == OP_JMP || inst->opcode == OP_JCC || inst->opcode == OP_LOOP || inst->opcode == OP_LOOPE ||
            inst->opcode == OP_LOOPNE || inst->opcode == OP_JCXZ || inst->opcode == OP_JECXZ) &&
           inst->op[0].mode == OmLabel && inst->op[0].labelOffset == 0;
}

Inst *makeAlign(uint32_t alignment, uint32_t maxPad)
{
    Oper a, b;
    ConstOp(&a, alignment);
    ConstOp(&b, maxPad);
    return NewInst(OP_ALIGN, kNoCC, &a, &b, nullptr, SZ_DWORD, SZ_NONE);
}

void alignBranchTargets()
{
    Asm_ComputeInstLengths();
    uint32_t count = CodeGen_LabelCount;
    auto *target = static_cast<uint8_t *>(Mem_FunctionAlloc(count + 1));
    std::memset(target, 0, count + 1);
    for (Inst *inst = InstList.first; inst; inst = inst->next)
        if (isBranchToLabel(inst) && inst->op[0].value <= count)
            target[inst->op[0].value] = 1;
    uint32_t alignment = Brop_CodeAlignment;
    uint32_t maxPad = copts.x86_processor == 4 ? 24 : isAthlon() ? alignment : 8;
    for (Inst *inst = InstList.first; inst; inst = inst->next) {
        Inst *next = inst->next;
        if (!next || next->opcode != OP_LABEL || next->op[0].value > count || !target[next->op[0].value])
            continue;
        uint32_t pad = 0;
        if (Inst_IsUncondTransfer(inst) || next->loopDepth > inst->loopDepth) {
            pad = maxPad;
        } else if (isAthlon()) {
            Inst *first = next->next;
            while (first && first->length == 0)
                first = first->next;
            if (!first)
                continue;
            pad = first->length;
            if (OpcodeTable[first->opcode].directDecode) {
                Inst *more = first->next;
                for (int k = 0; k < 2 && more; more = more->next) {
                    if (more->length == 0)
                        continue;
                    if (!more->issueMark)
                        break;
                    pad += more->length;
                    ++k;
                }
            }
        } else {
            continue;
        }
        Inst *align = makeAlign(alignment, pad);
        InsInstAfter(inst, align);
        inst = align;
    }
}

void insertAfter(Inst *&at, uint16_t opcode)
{
    Inst *inst = NewInst(opcode, kNoCC, nullptr, nullptr, nullptr, SZ_NONE, SZ_NONE);
    InsInstAfter(at, inst);
    at = inst;
}

// n bytes of padding after `branch`: NOPs after an unconditional transfer,
// else REP REP NOP groups, which decode as fewer instructions.
void padAfter(Inst *branch, uint32_t n)
{
    Inst *at = branch;
    if (Inst_IsUncondTransfer(branch)) {
        for (uint32_t i = 0; i < n; ++i)
            insertAfter(at, OP_NOP);
        return;
    }
    for (; n >= 3; n -= 3) {
        insertAfter(at, OP_REP);
        insertAfter(at, OP_REP);
        insertAfter(at, OP_NOP);
    }
    if (n == 2)
        insertAfter(at, OP_REP);
    if (n >= 1)
        insertAfter(at, OP_NOP);
}

// The Athlon predicts at most three branches, or two returns, per 16-byte
// block; a window that reaches either is padded into the next block.
// Returns whether padding was inserted.
bool densityCheck()
{
    Asm.pass = 0;
    Asm.location = Asm.startLocation;
    Inst *first = nullptr, *prev = nullptr;
    uint32_t firstEnd = 0;
    int returns = 0, branches = 0;
    bool inserted = false;
    for (Inst *inst = InstList.first; inst; inst = inst->next) {
        InstList.current = inst;
        cur = *inst;
        uint32_t before = Asm.location;
        AssembleInst(inst);
        inst->length = uint8_t(Asm.location - before);
        if (!Inst_IsBranch(inst))
            continue;
        uint32_t end = Asm.location;
        bool exit = Inst_IsFunctionExit(inst);
        if (!first || (end & ~15u) != (firstEnd & ~15u)) {
            first = inst;
            firstEnd = end;
            returns = exit ? 1 : 0;
            branches = exit ? 0 : 1;
            prev = nullptr;
            continue;
        }
        if (exit)
            ++returns;
        else
            ++branches;
        if (branches >= 3 || returns >= 2) {
            uint32_t n = 16 - (end & 15);
            padAfter(Inst_IsUncondTransfer(first) ? first : prev ? prev : first, n);
            Asm.location += n;
            inserted = true;
            first = inst;
            firstEnd = Asm.location;
            returns = exit ? 1 : 0;
            branches = exit ? 0 : 1;
            prev = nullptr;
            continue;
        }
        prev = inst;
    }
    return inserted;
}

}  // namespace

void Asm_GetInstLengthsAndLabels()
{
    Asm.finalLayout = true;
    if (isAthlon()) {
        for (Inst *inst = InstList.first; inst; inst = inst->next) {
            if (inst->opcode != OP_LABEL && inst->opcode != OP_JCC && inst->opcode != OP_LOOP &&
                inst->opcode != OP_LOOPE && inst->opcode != OP_LOOPNE && inst->opcode != OP_JCXZ &&
                inst->opcode != OP_JECXZ)
                continue;
            Inst *next = inst->next;
            while (next && next->opcode == OP_NOOP)
                next = next->next;
            if (next && next->opcode == OP_RETN && next->op[0].opclass == OcNone) {
                ConstOp(&next->op[0], 0);
                next->flags |= INST_STALE;
            }
        }
    }
    if (Brop_CodeAlignment > 1 && !copts.optimize_for_size && copts.optimization_level >= 2)
        alignBranchTargets();
    for (Inst *inst = InstList.first; inst; inst = inst->next) {
        if (inst->opcode == OP_ALIGN && (inst->flags & INST_INLINEASM)) {
            Oper label;
            LabelOp(&label, CodeGen_NewLabel());
            InsInstAfter(inst, NewInst(OP_LABEL, kNoCC, &label, nullptr, nullptr, SZ_NONE, SZ_NONE));
        }
    }
    Asm.lastPosition = nullptr;
    uint32_t count = CodeGen_LabelCount + 1u;
    Asm.labelAddr = static_cast<uint32_t *>(Mem_FunctionAlloc(count * 4));
    for (;;) {
        if (!CodeGen_FrameLaidOut)
            fail("Asm_GetInstLengthsAndLabels", 5534);
        for (uint32_t i = 0; i < count; ++i)
            Asm.labelAddr[i] = 0xFFFFFFFF;
        Brop_Reset();
        Pass(1);
        Asm.location -= assign_aligns(Asm.labelAddr);
        if (!isAthlon() || !densityCheck())
            break;
    }
    Asm.outCount = 0;
    if (Asm.location != Asm.startLocation)
        Pass(2);
    flush();
    Asm.finalLayout = false;
}

uint32_t Asm_GetLabelAddr(uint32_t label)
{
    if (!Asm.labelAddr)
        fail("Asm_GetLabelAddr", 5560);
    if (label >= CodeGen_LabelCount)
        fail("Asm_GetLabelAddr", 5557);
    return Asm.labelAddr[label];
}

void Asm_SetStartAddr(uint32_t offset) { Asm.startLocation = Asm.location = offset; }
uint32_t Asm_GetStartAddr() { return Asm.startLocation; }
uint32_t Asm_GetCurrentAddr() { return Asm.location; }
uint32_t Asm_GetCodeSize() { return Asm.location - Asm.startLocation; }

void Asm_InitFile()
{
    Asm.labelAddr = nullptr;
    Asm.finalLayout = false;
    Asm.prologInst = Asm.epilogInst = nullptr;
    Asm.prologOffset = Asm.epilogOffset = 0;
    Asm.outCount = 0;
}

void Asm_TermFile()
{
    Asm.labelAddr = nullptr;
    Asm.finalLayout = false;
}
