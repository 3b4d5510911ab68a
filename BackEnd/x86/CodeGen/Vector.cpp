/*
 * Turns vector expression trees into MMX, 3DNow!, SSE and SSE2 instructions appended to the
 * current instruction list. A capability test picks the register file for an operator and element
 * type; the recursive generator passes that choice down, so both operands of a node land in the
 * same file. Operands come back as memory, registers or scalars and are copied or spread over all
 * lanes before the packed instruction is emitted. Shift counts stay cached in two file-level
 * entries between calls, and these must be reset whenever a new instruction list is started. An
 * unsupported combination reports an internal error and abandons the function by exception.
 */
#include "BackEnd/x86/CodeGen/Vector.h"

#include "BackEnd/x86/CodeGen/CodeGen.h"
#include "BackEnd/x86/CodeGen/ConstPool.h"
#include "BackEnd/x86/CodeGen/GenExpr.h"
#include "BackEnd/x86/CodeGen/GenExprFloat.h"
#include "BackEnd/x86/CodeGen/GenExprLongLong.h"
#include "BackEnd/x86/CodeGen/GenRegAll.h"
#include "BackEnd/x86/CodeGen/Inst.h"
#include "BackEnd/x86/CodeGen/MchLst.h"
#include "BackEnd/x86/CodeGen/Oper.h"
#include "BackEnd/x86/CodeGen/StackFrame.h"
#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/Common/MemPool.h"

#include <cstring>

namespace {

constexpr const char *kSource = "BackEnd/x86/CodeGen/Vector";
// The two register files as passed in `regkind`. Zero is a third value: "none fits" as a result,
// "choose one" as an argument.
constexpr uint32_t kMMX = 0x08, kXMM = 0x20;

// The throw follows the report so that control never returns to the caller. Code after a call may
// therefore rely on the tested condition, and switch defaults need no value.
[[noreturn]] void fail(const char *function, int line)
{
    MlInternalError(1, nullptr, kSource, function, line);
    throw RegAll_FunctionAbandoned{};
}

// Operands a, b and c are optional and the first is the destination. `size2` matters to
// instructions with two widths, such as MOVZX, where `size` is that of the source.
Inst *emit(uint16_t opcode, int8_t size, const Oper *a, const Oper *b = nullptr, const Oper *c = nullptr,
           uint8_t cc = kNoCC, int8_t size2 = SZ_NONE)
{
    return AppendInst(NewInst(opcode, cc, a, b, c, size, size2));
}

bool isIntElement(const Type *t) { return t && (t->kind == TK_INT || t->kind == TK_ENUM || t->kind == TK_POINTER); }
bool isFloatElement(const Type *t) { return t && t->kind == TK_FLOAT; }
// Dereferences `t` unchecked, so test for an integer element first, as isIntElement also rejects
// null. Pointers count as unsigned, which selects logical right shifts for them.
bool isUnsignedElement(const Type *t) { return t->kind == TK_POINTER || CParser_IsUnsignedType(t); }

Oper reg(uint8_t mode, uint16_t r)
{
    Oper o;
    return *RegClassOp(&o, mode, nullptr, r, kNoReg);
}

Oper newTemp(bool xmm) { return xmm ? Vector_NewXMMReg() : Vector_NewMMReg(); }

// A vector register the generator may overwrite: any virtual one, as no
// variable lives in a vector register.
bool isVectorTemp(const Oper &o) { return (o.mode == OmMMReg || o.mode == OmXMMReg) && o.reg >= 8; }

// Any count other than 1, 2, 4 or 8 gives the 16-byte code, so an odd size is not reported here.
int8_t sizeCodeOf(uint32_t bytes)
{
    switch (bytes) {
    case 1: return SZ_BYTE;
    case 2: return SZ_WORD;
    case 4: return SZ_DWORD;
    case 8: return SZ_QWORD;
    default: return SZ_XMMWORD;
    }
}

// A scalar float value (an x87-class register or a constant) put into a
// stack temporary of its size, which the vector moves can read.
Oper floatToMemory(const Oper &value, const Type *elem)
{
    int8_t size = CodeGen_FloatSizeCode(elem);
    Oper t = StackFrame_NewSpillLocation(elem->size);
    emit(OP_PS_FSTORE, size, &t, &value);
    return t;
}

// An integer value of 1 or 2 bytes zero-extended into a new register.
Oper widened(const Oper &value, uint32_t bytes)
{
    Oper r = RegAll_NewTemp();
    // MOVD transfers 32 bits, so the bits above the element must be known. A 1-byte constant -1
    // becomes 0xFF, memory is read with MOVZX, and a register is copied before masking so that the
    // source keeps its value.
    uint32_t mask = bytes == 1 ? 0xFF : 0xFFFF;
    if (value.opclass == OcConstant) {
        Oper c = Oper_Immediate(Oper_GetIntConst(&value) & mask);
        emit(OP_MOV, SZ_DWORD, &r, &c);
    } else if (value.opclass == OcMemory) {
        emit(OP_MOVZX, bytes == 1 ? SZ_BYTE : SZ_WORD, &r, &value, nullptr, kNoCC, SZ_DWORD);
    } else {
        Oper m = Oper_Immediate(mask);
        emit(OP_MOV, SZ_DWORD, &r, &value);
        emit(OP_AND, SZ_DWORD, &r, &m);
    }
    return r;
}

// A 64-bit integer scalar (a register pair or a constant) in an 8-byte
// stack temporary.
Oper quadToMemory(const Oper &value)
{
    Oper lo, hi;
    // MOVD carries just 32 bits, so the halves are stored one after the other, low half at the
    // lower address, and the caller can then load all 8 bytes with one MOVQ.
    CodeGen_SplitLoHi(value, &lo, &hi);
    Oper m0 = StackFrame_NewSpillLocation(8), m1 = m0;
    m1.disp += 4;
    for (auto [dst, src] : {std::pair{&m0, &lo}, std::pair{&m1, &hi}}) {
        Oper v = *src;
        // x86 has no MOV from memory to memory, so a half that lies in memory passes through a
        // general register.
        if (v.opclass == OcMemory) {
            Oper r = RegAll_NewTemp();
            emit(OP_MOV, SZ_DWORD, &r, &v);
            v = r;
        }
        emit(OP_MOV, SZ_DWORD, dst, &v);
    }
    return m0;
}

// Unpacking a register with itself doubles the filled part at its low end. For a byte AB,
// PUNPCKLBW gives ABAB, PUNPCKLWD four copies and PUNPCKLDQ eight. The steps must therefore run
// from the narrowest unit to the widest, starting at the element size.
void replicate(const Oper &out, std::initializer_list<uint16_t> steps, int8_t size)
{
    for (uint16_t op : steps)
        emit(op, size, &out, &out);
}

// The shift counts already in vector registers, by register file: the
// integer operand, the vector register, and the last instruction checked
// for a write of the count since.
struct CountEntry {
    Oper count{}, vector{};
    Inst *checked = nullptr;
    bool valid = false;
    bool unaliased = false;  // a local no pointer reaches: only its own stores write it
};
// One entry per register file, since a count loaded into an MMX register is no use to an XMM
// shift. A new count replaces the old one, so alternating between two variables reloads each time.
CountEntry mmCount, xmmCount;

// Conservative test: true means the cached copy can no longer be relied on. A label counts as a
// write because control may arrive there from a path that never loaded the count; calls and inline
// assembly may change it unseen.
bool mayWrite(const Inst *i, const Oper &count, bool unaliased)
{
    if (i->opcode == OP_LABEL || i->opcode == OP_CALL || i->opcode == OP_CALLI || (i->flags & INST_INLINEASM))
        return true;
    // the first operand is the one written; XCHG, XADD and CMPXCHG write
    // the second too
    bool both = i->opcode == OP_XCHG || i->opcode == OP_XADD || i->opcode == OP_CMPXCHG;
    for (int k = 0; k < (both ? 2 : 1); ++k) {
        // Operands that are merely read by an instruction in first position are treated as written
        // too, which costs a reload but never a stale count.
        const Oper &o = i->op[k];
        // No pointer reaches an unaliased local, so a store through something other than a frame
        // reference cannot change it and need not end the reuse.
        if (unaliased && o.opclass == OcMemory && !Oper_IsFrameRef(&o))
            continue;
        if (o.opclass == count.opclass && Oper_CanOverlapCore(&o, &count, 16, 4, 0))
            return true;
    }
    return false;
}

// The vector register of `count` when nothing wrote the count since it was
// made; every instruction is checked once.
bool cachedCount(CountEntry &entry, const Oper &count, Oper *out)
{
    // The mode is compared as well as the core, so that a register and a memory operand with equal
    // fields do not match.
    if (!entry.valid || entry.count.mode != count.mode || !Oper_SameCore(&entry.count, &count))
        return false;
    // Scanning resumes after the last instruction already cleared and stops at the insertion
    // point. With no such instruction it starts at the head of the list. Progress is kept in
    // `checked`, so a run of shifts by one variable does not rescan the code before it.
    for (Inst *i = entry.checked ? entry.checked->next : InstList.first; i; i = i->next) {
        if (mayWrite(i, count, entry.unaliased)) {
            // Once a write is found the entry is dropped for good; the caller loads the count
            // again and refills it.
            entry.valid = false;
            return false;
        }
        entry.checked = i;
        if (i == InstList.current)
            break;
    }
    *out = entry.vector;
    return true;
}

// Relies on the enumeration keeping the vector node kinds contiguous between these two ends. A
// kind added outside them would not be seen as a vector node when no register file fits.
bool inVectorRange(uint8_t kind) { return kind >= EVECASS && kind <= EVECSUBACROSS; }

}  // namespace

bool Vector_IsVectorNode(uint8_t kind) { return kind >= EVECASS && kind <= EVECMODASS; }

// The order of the tests is the order of preference, and zero means that no enabled instruction
// set can do the operation. The answers must agree with the opcode tables in VectorInst: a kind
// admitted here without an instruction there ends in an internal error.
uint32_t Vector_RegisterKindFor(uint8_t op, Type *elem, bool uniform)
{
    bool I = isIntElement(elem), F = isFloatElement(elem);
    uint32_t n = elem ? elem->size : 0;
    bool sse = copts.sse, sse2 = copts.sse2, mmx = copts.mmx, k3d = copts.k63d;
    switch (op) {
    case EPOSTINC:
    case EPOSTDEC:
    case EPREINC:
    case EPREDEC:
    case EADD:
    case ESUB:
    case EASS:
    case EADDASS:
    case ESUBASS:
    case EINTCONST:
    case EFLOATCONST:
    case EVECASS:
    case EVECADD:
    case EVECSUB:
    case EVECADDASS:
    case EVECSUBASS:
    case EVECPREINC:
    case EVECPOSTINC:
    case EVECPREDEC:
    case EVECPOSTDEC:
        if (sse2 && I && n <= 8)
            return kXMM;
        // Eight-byte elements are left out because 64-bit packed addition and subtraction arrived
        // with SSE2, not with MMX.
        if (mmx && I && n <= 4)
            return kMMX;
        if (k3d && F && n == 4)
            return kMMX;
        if (sse && F && n == 4)
            return kXMM;
        if (sse2 && F && (n == 4 || n == 8))
            return kXMM;
        return 0;
    case EMUL:
    case EMULASS:
    case EVECMUL:
    case EVECMULASS:
        if (sse && F && n == 4)
            return kXMM;
        if (sse2 && F && (n == 4 || n == 8))
            return kXMM;
        // Two-byte elements are the one integer size multiplied here, since PMULLW is the only
        // integer multiply in the opcode table.
        if (sse2 && I && n == 2)
            return kXMM;
        if (mmx && I && n == 2)
            return kMMX;
        if (k3d && F && n == 4)
            return kMMX;
        return 0;
    case EDIV:
    case EDIVASS:
    case EVECDIV:
    case EVECDIVASS:
        // Division exists for floats in XMM registers only; neither the integer instructions nor
        // 3DNow! have a packed divide that VectorInst could return.
        if (sse && F && n == 4)
            return kXMM;
        if (sse2 && F && (n == 4 || n == 8))
            return kXMM;
        return 0;
    case ESHL:
    case ESHLASS:
    case EVECSHL:
    case EVECSHLASS:
        // Single bytes are excluded because there is no packed byte shift.
        if (sse2 && I && n > 1 && n <= 8)
            return kXMM;
        if (mmx && I && n > 1 && n <= 8 && uniform)
            return kMMX;
        return 0;
    case ESHR:
    case ESHRASS:
    case EVECSHR:
    case EVECSHRASS:
        // there is no arithmetic shift of 64-bit elements
        if (I && n == 8 && !isUnsignedElement(elem))
            return 0;
        // A packed shift moves all lanes by the same count, hence the demand for `uniform`.
        if (sse2 && I && n > 1 && n <= 8 && uniform)
            return kXMM;
        if (mmx && I && n > 1 && n <= 4 && uniform)
            return kMMX;
        return 0;
    case EAND:
    case EOR:
    case EXOR:
    case EANDASS:
    case EORASS:
    case EXORASS:
    case EVECAND:
    case EVECOR:
    case EVECXOR:
    case EVECANDASS:
    case EVECORASS:
    case EVECXORASS:
        // Bitwise operations ignore lane borders, so MMX can serve 8-byte elements here although
        // it cannot add them.
        if (sse2 && I && n <= 8)
            return kXMM;
        if (mmx && I && n <= 8)
            return kMMX;
        return 0;
    case EVECINDIRECT:
        // A plain load depends on width alone, so the element kind is not tested: up to 16 bytes
        // fit an XMM register, up to 8 an MMX one.
        if ((sse || sse2) && n <= 16)
            return kXMM;
        if (mmx && n <= 8)
            return kMMX;
        return 0;
    case EVECADDACROSS:
    case EVECSUBACROSS:
        if (sse && F && n == 4)
            return kXMM;
        if (sse2 && F && (n == 4 || n == 8))
            return kXMM;
        // Under sse2 a vector of shorts fills an XMM register: an MMX sum
        // would add only its low half.
        if (sse2 && I && n == 2)
            return kXMM;
        if (mmx && I && n == 2)
            return kMMX;
        if (k3d && F && n == 4)
            return kMMX;
        return 0;
    default: return 0;
    }
}

// Maps the node kind to a basic operation, then to an opcode by element size. Plain, assigning,
// increment and across forms share one opcode, as they differ only in where the operands come from
// and the result goes. `xmm` matters for floats alone; integer opcodes are the same for both
// register files. The result is never zero.
uint16_t VectorInst(uint8_t op, Type *elem, bool xmm)
{
    enum Base { ADD, SUB, AND, OR, XOR, MUL, DIV, SHL, SHR, OTHER };
    Base base;
    switch (op) {
    case EVECADD:
    case EVECADDASS:
    case EVECPREINC:
    case EVECPOSTINC:
    case EVECADDACROSS: base = ADD; break;
    case EVECSUB:
    case EVECSUBASS:
    case EVECPREDEC:
    case EVECPOSTDEC:
    case EVECSUBACROSS: base = SUB; break;
    case EVECAND:
    case EVECANDASS: base = AND; break;
    case EVECOR:
    case EVECORASS: base = OR; break;
    case EVECXOR:
    case EVECXORASS: base = XOR; break;
    case EVECMUL:
    case EVECMULASS: base = MUL; break;
    case EVECDIV:
    case EVECDIVASS: base = DIV; break;
    case EVECSHL:
    case EVECSHLASS: base = SHL; break;
    case EVECSHR:
    case EVECSHRASS: base = SHR; break;
    default: base = OTHER; break;
    }
    if (isFloatElement(elem)) {
        // Leaves add, subtract, multiply and divide, so the zero slots in the float tables below
        // are never read.
        if (base == OTHER || base == AND || base == OR || base == XOR || base == SHL || base == SHR)
            fail("VectorInst", 158);
        if (xmm) {
            static const uint16_t ops[] = {OP_ADDP, OP_SUBP, 0, 0, 0, OP_MULP, OP_DIVP};
            return ops[base];
        }
        // This test also guards the index: divide is number 6 in the enumeration and the 3DNow!
        // table ends at 5.
        if (base == DIV)
            fail("VectorInst", 152);
        if (elem->size != 4)
            fail("VectorInst", 167);
        static const uint16_t ops[] = {OP_PFADD, OP_PFSUB, 0, 0, 0, OP_PFMUL};
        return ops[base];
    }
    if (!isIntElement(elem))
        fail("VectorInst", 163);
    if (base == DIV)
        fail("VectorInst", 90);
    if (base == OTHER)
        fail("VectorInst", 117);
    int column;
    switch (elem->size) {
    case 1: column = 0; break;
    case 2: column = 1; break;
    case 4: column = 2; break;
    case 8: column = 3; break;
    default: fail("VectorInst", 167);
    }
    // Signedness matters to right shifts only, because the other operations listed give the same
    // low bits either way.
    bool sign = !isUnsignedElement(elem);
    // 0: no instruction for the element size
    static const uint16_t table[][4] = {
        {OP_PADDB, OP_PADDW, OP_PADDD, OP_PADDQ},  // add
        {OP_PSUBB, OP_PSUBW, OP_PSUBD, OP_PSUBQ},  // subtract
        {OP_PAND, OP_PAND, OP_PAND, OP_PAND},      // and
        {OP_POR, OP_POR, OP_POR, OP_POR},          // or
        {OP_PXOR, OP_PXOR, OP_PXOR, OP_PXOR},      // xor
        {0, OP_PMULLW, 0, 0},                      // multiply
        {0, 0, 0, 0},                              // divide
        {0, OP_PSLLW, OP_PSLLD, OP_PSLLQ},         // shift left
        {0, OP_PSRLW, OP_PSRLD, OP_PSRLQ},         // shift right, unsigned
    };
    // An unsigned short shifts right with PSRLW, a signed one with PSRAW. A signed 8-byte element
    // gives 0 and fails below, in line with the refusal in Vector_RegisterKindFor.
    uint16_t r = base == SHR && sign ? (column == 1 ? OP_PSRAW : column == 2 ? OP_PSRAD : 0) : table[base][column];
    if (!r)
        fail("VectorInst", 167);
    return r;
}

// Spreads one scalar over an MMX register: it goes into the low lane first, then is doubled until
// 8 bytes are full. `value` is taken by copy because callers pass the same operand as source and
// result, and `*out` is replaced before the source is read.
void VectorizeMMRuntimeConst(Oper *out, Oper value, int8_t size, Type *elem)
{
    *out = Vector_NewMMReg();
    uint32_t n = elem->size;
    if (n == 1 || n == 2) {
        Oper r = widened(value, n);
        emit(OP_MOVD, SZ_DWORD, out, &r);
    } else if (n == 4) {
        if (value.mode == OmFPReg || value.mode == OmFloatConst)
            value = floatToMemory(value, elem);
        else if (value.opclass == OcConstant) {
            // MOVD takes no immediate operand, so a constant goes through a general register.
            Oper r = RegAll_NewTemp();
            emit(OP_MOV, SZ_DWORD, &r, &value);
            value = r;
        }
        emit(OP_MOVD, SZ_DWORD, out, &value);
    } else {
        fail("VectorizeMMRuntimeConst", 260);
    }
    // An MMX register is filled as a whole, so 8 bytes is the one acceptable vector size.
    if (size != SZ_QWORD)
        fail("VectorizeMMRuntimeConst", 284);
    switch (n) {
    case 1: replicate(*out, {OP_PUNPCKLBW, OP_PUNPCKLWD, OP_PUNPCKLDQ}, SZ_QWORD); break;
    // For the short 7, the low lane 0007 becomes 00070007 after PUNPCKLWD and 0007000700070007
    // after PUNPCKLDQ.
    case 2: replicate(*out, {OP_PUNPCKLWD, OP_PUNPCKLDQ}, SZ_QWORD); break;
    case 4: replicate(*out, {OP_PUNPCKLDQ}, SZ_QWORD); break;
    default: fail("VectorizeMMRuntimeConst", 280);
    }
}

// The XMM counterpart, with one difference in the meaning of `size`: for float elements it is the
// size of one lane and selects the single or double path, so callers convert it from the element
// size first.
void VectorizeXMMRuntimeConst(Oper *out, Oper value, int8_t size, Type *elem)
{
    *out = Vector_NewXMMReg();
    uint32_t n = elem->size;
    if (isFloatElement(elem)) {
        if (value.mode == OmFPReg || value.opclass == OcConstant)
            value = floatToMemory(value, elem);
        emit(OP_MOVS, size, out, &value);
        // With `a` in lane 0, one UNPCKLPS gives (a, a, x, x) and the second (a, a, a, a).
        // Whatever the upper lanes held before is overwritten, so the scalar move need not clear
        // them.
        if (size == SZ_DWORD)
            replicate(*out, {OP_UNPCKLP, OP_UNPCKLP}, SZ_DWORD);
        else if (size == SZ_QWORD)
            replicate(*out, {OP_UNPCKLP}, SZ_QWORD);
        else
            fail("VectorizeXMMRuntimeConst", 399);
        return;
    }
    switch (n) {
    case 1:
    case 2: {
        Oper r = widened(value, n);
        emit(OP_MOVD, SZ_DWORD, out, &r);
        break;
    }
    case 4:
        if (value.opclass == OcConstant) {
            Oper r = RegAll_NewTemp();
            emit(OP_MOV, SZ_DWORD, &r, &value);
            value = r;
        }
        // A float scalar was dealt with above, so this is a 4-byte integer. MOVD cannot copy
        // between two XMM registers, which is why that source uses the scalar move.
        if (value.mode == OmReg || value.mode == OmMMReg || value.opclass == OcMemory)
            emit(OP_MOVD, SZ_DWORD, out, &value);
        else if (value.mode == OmXMMReg)
            emit(OP_MOVS, SZ_DWORD, out, &value);
        else
            fail("VectorizeXMMRuntimeConst", 340);
        break;
    case 8:
        // An 8-byte integer in general registers is a pair, which no single move here can
        // transfer, so it is assembled in memory first.
        if (value.opclass == OcConstant || value.mode == OmReg)
            value = quadToMemory(value);
        if (value.mode == OmMMReg || value.opclass == OcMemory)
            emit(value.mode == OmMMReg ? OP_MOVQ2DQ : OP_MOVQ, SZ_QWORD, out, &value);
        else if (value.mode == OmXMMReg)
            emit(OP_MOVQ, SZ_QWORD, out, &value);
        else
            fail("VectorizeXMMRuntimeConst", 354);
        break;
    default: fail("VectorizeXMMRuntimeConst", 358);
    }
    switch (n) {
    // The same doubling as for MMX, with PUNPCKLQDQ as a last step to copy the low 8 bytes into
    // the high 8.
    case 1: replicate(*out, {OP_PUNPCKLBW, OP_PUNPCKLWD, OP_PUNPCKLDQ, OP_PUNPCKLQDQ}, SZ_XMMWORD); break;
    case 2: replicate(*out, {OP_PUNPCKLWD, OP_PUNPCKLDQ, OP_PUNPCKLQDQ}, SZ_XMMWORD); break;
    case 4: replicate(*out, {OP_PUNPCKLDQ, OP_PUNPCKLQDQ}, SZ_XMMWORD); break;
    case 8: replicate(*out, {OP_PUNPCKLQDQ}, SZ_XMMWORD); break;
    default: fail("VectorizeXMMRuntimeConst", 380);
    }
}

// Constants and scalar registers are spread over all lanes, while memory is read as a complete
// 8-byte vector. A scalar in memory must therefore go to the broadcast routine instead. Pass
// `mayReuse` false when the result will be overwritten and the source is still needed.
void MoveToMMVectorTemp(Oper *out, Oper value, int8_t size, Type *elem, bool mayReuse)
{
    if (value.opclass == OcConstant) {
        VectorizeMMRuntimeConst(out, value, size, elem);
        return;
    }
    if (value.opclass == OcRegister) {
        switch (value.mode) {
        case OmMMReg:
            if (mayReuse) {
                *out = value;
                return;
            }
            *out = Vector_NewMMReg();
            emit(OP_MOVQ, size, out, &value);
            return;
        case OmReg: VectorizeMMRuntimeConst(out, value, size, elem); return;
        case OmFPReg:
            if (elem->size == 4) {
                // the float goes through memory: x87 and MMX share their registers
                VectorizeMMRuntimeConst(out, value, size, elem);
                return;
            }
            fail("MoveToMMVectorTemp", 464);
        default: fail("MoveToMMVectorTemp", 464);
        }
    }
    if (value.opclass == OcMemory) {
        *out = Vector_NewMMReg();
        emit(OP_MOVQ, size, out, &value);
        return;
    }
    fail("MoveToMMVectorTemp", 475);
}

// Follows the same contract as the MMX version: scalars are spread, memory and XMM registers are
// taken as whole vectors. An MMX register is refused rather than converted.
void MoveToXMMVectorTemp(Oper *out, Oper value, int8_t size, Type *elem, bool mayReuse)
{
    if (value.opclass == OcConstant) {
        // For floats the broadcast needs the lane size, so a vector-wide `size` is replaced by
        // that of the element, 4 bytes giving SZ_DWORD.
        VectorizeXMMRuntimeConst(out, value, isFloatElement(elem) ? sizeCodeOf(elem->size) : size, elem);
        return;
    }
    if (value.opclass == OcRegister) {
        switch (value.mode) {
        case OmXMMReg:
            if (mayReuse) {
                *out = value;
                return;
            }
            break;
        case OmReg: VectorizeXMMRuntimeConst(out, value, size, elem); return;
        case OmFPReg: VectorizeXMMRuntimeConst(out, value, sizeCodeOf(elem->size), elem); return;
        default: fail("MoveToXMMVectorTemp", 525);
        }
    } else if (value.opclass != OcMemory) {
        fail("MoveToXMMVectorTemp", 536);
    }
    *out = Vector_NewXMMReg();
    VecMov2(*out, value, size);
}

// Chooses one move that suits both ends. Each side names the form it would prefer, and the weaker
// demand wins. A general register has no form and ends in the internal error.
void VecMov2(Oper dst, Oper src, int8_t size)
{
    auto side = [](const Oper &o) -> uint16_t {
        if (o.mode == OmMMReg)
            return OP_MOVQ;
        if (o.mode == OmXMMReg)
            return OP_MOVUP;
        if (o.opclass == OcMemory) {
            // With SSE enabled, memory reports an XMM form even when the other side is an MMX
            // register; the MOVQ rule below then settles the pair.
            if (copts.sse || copts.sse2)
                return Vector_IsAligned16(o) ? OP_MOVAP : OP_MOVUP;
            return OP_MOVQ;
        }
        return 0;
    };
    uint16_t a = side(dst), b = side(src), op;
    if (a && a == b)
        op = a;
    else if ((a == OP_MOVUP && b == OP_MOVAP) || (a == OP_MOVAP && b == OP_MOVUP))
        op = OP_MOVUP;
    else if ((a == OP_MOVQ || b == OP_MOVQ) && a && b)
        op = OP_MOVQ;
    else
        fail("VecMov2", 219);
    if (op == OP_MOVQ && (dst.mode == OmXMMReg || src.mode == OmXMMReg)) {
        // an XMM register and memory of 8 bytes, or an MMX register
        if (dst.mode == OmXMMReg && src.mode == OmMMReg)
            op = OP_MOVQ2DQ;
        else if (dst.mode == OmMMReg && src.mode == OmXMMReg)
            op = OP_MOVDQ2Q;
        // Moves that involve an MMX register or the MOVQ form transfer 8 bytes, whatever size the
        // caller asked for.
        size = SZ_QWORD;
    }
    emit(op, size, &dst, &src);
}

// The entries hold a pointer into the instruction list and virtual register numbers, so neither
// may outlive the function they were made for. Clearing `checked` matters as much as clearing
// `valid`.
void Vector_ResetCaches()
{
    mmCount = CountEntry{};
    xmmCount = CountEntry{};
}

// True only when alignment can be proved from the operand itself: a named object, no base or index
// register, and a displacement divisible by 16. A displacement of 32 can pass and 8 cannot. A
// false answer costs an extra load, while a wrong true one would let a packed SSE instruction
// fault on its memory operand.
bool Vector_IsAligned16(const Oper &op)
{
    if (op.mode != OmMem || !op.ref || op.reg != kNoReg || op.index != kNoReg || op.disp % 16)
        return false;
    return ((op.ref->qual & Q_ALIGNED_MASK) >> Q_ALIGNED_SHIFT) >= 5;
}

namespace {

// Flag 0x20 asks for the right operand first. The instructions are emitted in the order of these
// calls, so swapping them would change the order of side effects and register use.
void genOperands(ENode *e, Oper *l, Oper *r, uint32_t regkind)
{
    if (e->flags & 0x20) {
        Vector_GenExpr(e->right, r, true, regkind);
        Vector_GenExpr(e->left, l, true, regkind);
    } else {
        Vector_GenExpr(e->left, l, true, regkind);
        Vector_GenExpr(e->right, r, true, regkind);
    }
}

void moveToTemp(bool xmm, Oper *out, Oper value, int8_t size, Type *elem, bool mayReuse)
{
    if (xmm)
        MoveToXMMVectorTemp(out, value, size, elem, mayReuse);
    else
        MoveToMMVectorTemp(out, value, size, elem, mayReuse);
}

// Needed where the operand is a scalar in memory: moveToTemp would read it as a full vector. Nodes
// flagged 0x200 take this way.
void broadcast(bool xmm, Oper *out, Oper value, int8_t size, Type *elem)
{
    if (xmm)
        VectorizeXMMRuntimeConst(out, value, isFloatElement(elem) ? sizeCodeOf(elem->size) : size, elem);
    else
        VectorizeMMRuntimeConst(out, value, size, elem);
}

// An exclusive or of a register with itself gives zero whatever it held, so no constant has to be
// loaded. XORP keeps the XMM case within plain SSE.
void zeroVector(bool xmm, Oper *out, int8_t size)
{
    *out = newTemp(xmm);
    emit(xmm ? OP_XORP : OP_PXOR, size, out, out);
}

// A pooled constant of `bytes` with the element's image in every lane.
Oper pooledInt(bool xmm, uint32_t lo, uint32_t hi, Type *elem)
{
    Oper c;
    // The XMM constant is 16 bytes, so the 8-byte pair is passed twice.
    if (xmm)
        ConstPool_XMMIntConstOp(&c, lo, hi, lo, hi, elem, 16);
    else
        ConstPool_MMIntConstOp(&c, lo, hi, elem, 8);
    return c;
}
Oper pooledFloat(bool xmm, double v, Type *elem)
{
    Oper c;
    if (xmm)
        ConstPool_XMMFloatConstOp(&c, v, elem, 16);
    else
        ConstPool_MMFloatConstOp(&c, v, elem, 8);
    return c;
}

// The memory of the object a vector node designates.
Oper vectorMemory(ENode *address)
{
    // The address is wrapped in a temporary indirection node so that the ordinary address
    // generator can be used. The node lives on this call's stack and is not linked into the tree.
    ENode deref{};
    deref.type = EINDIRECT;
    deref.rtype = address->rtype;
    deref.left = address;
    if (address->type == EOBJREF) {
        Object *o = address->object;
        // A local is addressed directly in the frame, without going through the address generator.
        if (o->datatype == DATA_KIND_LOCAL)
            return StackFrame_LocalOperand(o);
    }
    Oper m = GenExpr_GenAddress(&deref);
    if (m.opclass != OcMemory) {
        // a pointer held in a register variable
        Oper p = m;
        if (p.mode != OmReg)
            fail("Vector_GenExpr", 1100);
        return Oper_Memory(p.reg, 0);
    }
    return m;
}

bool isAllOnes(uint64_t v, int8_t size) { return size == SZ_QWORD || size == SZ_XMMWORD ? v == ~0ull : false; }

}  // namespace

// The result in `*out` may be memory, a vector register or, for ordinary scalar nodes, whatever
// GenExpr returns; callers must bring it into the form they need. A `regkind` of zero is for the
// outermost call, and nested calls hand down the chosen one so that a tree does not mix register
// files.
void Vector_GenExpr(ENode *e, Oper *out, bool resolve, uint32_t regkind)
{
    if (!regkind) {
        regkind = Vector_RegisterKindFor(e->type, e->rtype, true);
        if (!regkind && inVectorRange(e->type)) {
            if (e->type == EVECASS && e->rtype && e->rtype->kind == TK_FLOAT && e->rtype->size == 8 && e->right &&
                e->right->type == EFLOATCONST) {
                // no double-precision vector unit: the constant is stored as floats
                e->rtype = &stfloat;
                e->right->rtype = &stfloat;
                if (e->left)
                    e->left->rtype = &stfloat;
                regkind = Vector_RegisterKindFor(e->type, e->rtype, true);
            }
            if (!regkind) {
                *out = StdOp_Zero;
                MlInternalError(1, nullptr, kSource, "Vector_GenExpr", 1034);
                throw RegAll_FunctionAbandoned{};
            }
        }
        // A scalar node with no fitting register file gets an arbitrary kind, so the code below
        // always has one.
        if (!regkind)
            regkind = kMMX;
    }
    if (e->type == EVECMODULO || e->type == EVECMODASS)
        fail("Vector_GenExpr", 1040);  // no instruction divides integers lane by lane
    bool xmm = regkind == kXMM;
    Type *elem = e->rtype;
    // For packed floats the size code names the lane, 4 or 8 bytes, as it selects single or double
    // precision. Integer opcodes already carry their lane width, so the size stays SZ_QWORD in
    // both files.
    int8_t size = !xmm || isIntElement(elem) ? int8_t(SZ_QWORD) : CodeGen_FloatSizeCode(elem);
    switch (e->type) {
    case EINDIRECT:
    case EVECINDIRECT: *out = vectorMemory(e->left); return;
    case ETYPCON: {
        const Type *from = e->left ? e->left->rtype : nullptr;
        // A conversion between integer types of equal size changes no bits, so the operand is used
        // as it stands. From int to float the sizes agree but the classes differ, and GenExpr has
        // to convert.
        if (from && elem && from->size == elem->size && isIntElement(from) == isIntElement(elem)) {
            Vector_GenExpr(e->left, out, true, regkind);
            return;
        }
        *out = GenExpr(e, true);
        return;
    }
    case EINTCONST: {
        uint64_t v = uint64_t(uint32_t(e->intval.hi)) << 32 | e->intval.lo;
        uint32_t n = elem ? elem->size : 8;
        // Eight-byte elements are tested first because a shift by 64 would be undefined. For a
        // 2-byte element of value 5, the lane is 0005 and the loop builds 0005000500050005.
        uint64_t lane = n >= 8 ? v : v & ((1ull << (8 * n)) - 1);
        uint64_t whole = 0;
        for (uint32_t k = 0; k < 8; k += n ? n : 8)
            whole |= lane << (8 * k);
        // The vector made here already holds the value in each lane. Clearing the flag stops the
        // parent from broadcasting it again, which is why parents test the flag after generating
        // their operands.
        e->flags &= uint16_t(~0x200);
        if (whole == 0) {
            zeroVector(xmm, out, size);
        } else if (isAllOnes(whole, SZ_QWORD)) {
            *out = newTemp(xmm);
            if (xmm && !copts.sse2) {
                // a compare of a register with itself is false in NaN
                // lanes: the register is cleared first
                emit(OP_XORP, size, out, out);
                emit(OP_CMPP, size, out, out, nullptr, 4);
            } else {
                uint16_t op = n == 1 ? OP_PCMPEQB : n == 2 ? OP_PCMPEQW : OP_PCMPEQD;
                // An integer always equals itself, so the compare sets all bits regardless of the
                // register's old contents.
                emit(op, SZ_QWORD, out, out);
            }
        } else {
            *out = pooledInt(xmm, uint32_t(v), uint32_t(v >> 32), elem);
        }
        return;
    }
    case EFLOATCONST:
        e->flags &= uint16_t(~0x200);
        if (e->floatval == 0.0)
            zeroVector(xmm, out, size);
        else
            *out = pooledFloat(xmm, e->floatval, elem);
        return;
    case EOBJREF: *out = vectorMemory(e); return;
    case EVECASS: {
        Oper L, R, T;
        genOperands(e, &L, &R, regkind);
        // Tested after genOperands, since generating a constant clears this flag. The temporary is
        // only read by the store, so an existing register may be reused.
        if (e->right->flags & 0x200)
            broadcast(xmm, &T, R, size, elem);
        else
            moveToTemp(xmm, &T, R, size, elem, true);
        VecMov2(L, T, size);
        *out = L;
        return;
    }
    case EVECADD:
    case EVECSUB:
    case EVECAND:
    case EVECOR:
    case EVECXOR:
    case EVECMUL:
    case EVECDIV:
    case EVECADDASS:
    case EVECSUBASS:
    case EVECMULASS:
    case EVECANDASS:
    case EVECORASS:
    case EVECXORASS:
    case EVECDIVASS: {
        Oper L, R;
        genOperands(e, &L, &R, regkind);
        // a broadcast operand stands for every lane
        if (e->left->flags & 0x200)
            broadcast(xmm, &L, L, size, elem);
        if (e->right->flags & 0x200)
            broadcast(xmm, &R, R, size, elem);
        bool commutative =
            e->type == EVECADD || e->type == EVECMUL || e->type == EVECAND || e->type == EVECOR || e->type == EVECXOR;
        // Assigning forms write the result back to L. L was generated once above, so side effects
        // in its address happen once.
        bool assign = e->type >= EVECADDASS && e->type != EVECDIV;
        Oper A = L, B = R;
        // The packed instruction overwrites its first operand. If the right side is already a
        // disposable register, swapping the sides saves a copy: for memory plus temporary, the
        // temporary accumulates the sum. Subtraction and division must keep their order.
        if (commutative && isVectorTemp(R)) {
            A = R;
            B = L;
        }
        // A must be a register that may be destroyed. Memory, scalars and registers that are not
        // temporaries are copied, and so is the target of an assignment, which is still needed for
        // the write back.
        if (!isVectorTemp(A) || (assign && A.mode == L.mode && A.opclass == L.opclass && Oper_SameCore(&A, &L)))
            moveToTemp(xmm, &A, A, size, elem, false);
        if (xmm) {
            // Packed SSE instructions need 16-byte alignment for a memory operand, so it stays in
            // memory only when alignment is proved; otherwise it is loaded with an unaligned move.
            if (!(B.opclass == OcMemory && Vector_IsAligned16(B)))
                MoveToXMMVectorTemp(&B, B, size, elem, true);
        } else if (B.mode != OmMMReg && (!copts.optimize_for_size || B.opclass != OcMemory)) {
            MoveToMMVectorTemp(&B, B, size, elem, true);
        }
        emit(VectorInst(e->type, elem, xmm), size, &A, &B);
        if (assign)
            VecMov2(L, A, size);
        *out = A;
        return;
    }
    case EVECSHL:
    case EVECSHR:
    case EVECSHLASS:
    case EVECSHRASS: {
        if (!isIntElement(elem))
            fail("Vector_GenExpr", 1259);
        Oper V, C;
        // a variable count is taken from its own location, which keys the
        // cache: the next shift by it finds its vector register
        bool unaliased = false;
        auto count = [&] {
            // Returning the variable's location instead of a loaded copy is what makes reuse
            // possible: each load would yield a new register and never match the cached operand.
            ENode *r = e->right;
            if (r->type == EINDIRECT && r->left->type == EOBJREF && isIntElement(r->rtype) && r->rtype->size <= 4) {
                // the weighing of locals tells whose address escapes
                const VarInfo *info = CodeGen_GetVarInfo(r->left->object);
                unaliased = copts.optimization_level >= 1 && info && info->memoryOnly == 0;
                return GenExpr_GenAddress(r);
            }
            return GenExpr(r, true);
        };
        // Here too flag 0x20 puts the right operand first, and the count must keep that order
        // against the shifted value.
        if (e->flags & 0x20) {
            C = count();
            Vector_GenExpr(e->left, &V, true, regkind);
        } else {
            Vector_GenExpr(e->left, &V, true, regkind);
            C = count();
        }
        Oper A;
        moveToTemp(xmm, &A, V, size, elem, true);
        if ((e->type == EVECSHLASS || e->type == EVECSHRASS) && A.mode == V.mode && Oper_SameCore(&A, &V) &&
            V.opclass == OcRegister && !isVectorTemp(V))
            moveToTemp(xmm, &A, V, size, elem, false);
        Oper B;
        CountEntry &cache = xmm ? xmmCount : mmCount;
        // A constant count becomes an immediate and leaves the cache untouched, so a variable
        // count loaded earlier can still be reused.
        if (C.opclass == OcConstant) {
            B = Oper_Immediate(Oper_GetIntConst(&C));
        } else if (!cachedCount(cache, C, &B)) {
            const Type *ct = e->right->rtype;
            uint32_t cn = ct ? ct->size : 4;
            Oper T;
            if (C.mode == OmReg && C.reg >= 8 && cn < 4) {
                T = C;
            } else if (cn < 4 && C.opclass == OcMemory) {
                T = RegAll_NewTemp();
                // The packed shift reads a 64-bit count, so stray upper bits would make it huge
                // and push every bit out of the lanes. A narrow count in memory is therefore
                // zero-extended as it is loaded.
                emit(OP_MOVZX, cn == 1 ? SZ_BYTE : SZ_WORD, &T, &C, nullptr, kNoCC, SZ_DWORD);
            } else {
                T = RegAll_NewTemp();
                emit(OP_MOV, SZ_DWORD, &T, &C);
                if (cn < 4) {
                    // A byte count held as 1203 hex in its register becomes 3 after the mask.
                    Oper m = Oper_Immediate(cn == 1 ? 0xFF : 0xFFFF);
                    emit(OP_AND, SZ_DWORD, &T, &m);
                }
            }
            Oper W = newTemp(xmm);
            // MOVD clears the rest of the vector register, which gives the shift a clean 64-bit
            // count.
            emit(OP_MOVD, SZ_DWORD, &W, &T);
            // The entry is keyed by the original operand C, not by the copy T, because C is what
            // the next shift will present.
            cache.count = C;
            cache.vector = W;
            // Everything up to the MOVD just emitted has been accounted for, so the next search
            // for writes begins after it.
            cache.checked = InstList.current;
            cache.valid = C.opclass == OcRegister || C.opclass == OcMemory;
            cache.unaliased = unaliased;
            B = W;
        }
        emit(VectorInst(e->type, elem, xmm), size, &A, &B);
        if (e->type == EVECSHLASS || e->type == EVECSHRASS)
            VecMov2(V, A, size);
        *out = A;
        return;
    }
    case EVECPREINC:
    case EVECPREDEC:
    case EVECPOSTINC:
    case EVECPOSTDEC: {
        // A one in each lane, of the element's own type, lets increments and decrements use the
        // ordinary packed add and subtract.
        Oper one = isFloatElement(elem) ? pooledFloat(xmm, 1.0, elem) : pooledInt(xmm, 1, 0, elem);
        Oper L;
        Vector_GenExpr(e->left, &L, true, regkind);
        uint16_t op = VectorInst(e->type, elem, xmm);
        if (e->type == EVECPREINC || e->type == EVECPREDEC) {
            Oper T;
            moveToTemp(xmm, &T, L, size, elem, true);
            if (Oper_SameCore(&T, &L) && T.mode == L.mode && L.opclass == OcRegister && !isVectorTemp(L))
                moveToTemp(xmm, &T, L, size, elem, false);
            // The prefix form returns the changed value: lanes holding 5 are stored as 6 and yield
            // 6.
            emit(op, size, &T, &one);
            VecMov2(L, T, size);
            *out = T;
        } else {
            // The postfix form keeps the old value in `*out` and works on a second copy N, so
            // lanes holding 5 yield 5 while 6 is stored. Reuse is refused because the store to L
            // would otherwise change the result.
            moveToTemp(xmm, out, L, size, elem, false);
            Oper N = newTemp(xmm);
            VecMov2(N, *out, size);
            emit(op, size, &N, &one);
            VecMov2(L, N, size);
        }
        return;
    }
    case EVECADDACROSS: {
        ENode *x = e->left;
        bool f32 = isFloatElement(elem) && elem->size == 4, i16 = isIntElement(elem) && elem->size == 2;
        if (xmm && isFloatElement(elem) && elem->size == 8) {
            // the capability admits doubles under sse2: two lanes, one shuffle
            Oper v, T;
            Vector_GenExpr(x, &v, true, regkind);
            MoveToXMMVectorTemp(&T, v, SZ_QWORD, elem, false);
            Oper X = Vector_NewXMMReg(), swap = Oper_Immediate(1);
            Oper slot = StackFrame_NewSpillLocation(8);
            Oper R = reg(OmFPReg, RegAll_NewVirtReg(1));
            // For lanes (a, b) the shuffle turns the copy into (b, a), and the addition leaves a +
            // b in the low lane, which is stored and reloaded as a scalar.
            emit(OP_MOVUP, SZ_QWORD, &X, &T);
            emit(OP_SHUFP, SZ_QWORD, &X, &X, &swap);
            emit(OP_ADDP, SZ_QWORD, &T, &X);
            emit(OP_MOVS, SZ_QWORD, &slot, &T);
            emit(OP_PS_FLOAD, SZ_QWORD, &R, &slot);
            *out = R;
            return;
        }
        if (!f32 && !i16)
            fail("Vector_GenExpr", 1379);
        if (f32) {
            Oper v, T;
            Vector_GenExpr(x, &v, true, regkind);
            Oper R = reg(OmFPReg, RegAll_NewVirtReg(1));
            Oper slot = StackFrame_NewSpillLocation(4);
            if (!xmm) {
                MoveToMMVectorTemp(&T, v, SZ_QWORD, elem, false);
                // PFACC of a register with itself adds its two floats and leaves the sum in the
                // low lane.
                emit(OP_PFACC, SZ_QWORD, &T, &T);
                emit(OP_MOVD, SZ_DWORD, &slot, &T);
            } else {
                MoveToXMMVectorTemp(&T, v, size, elem, false);
                Oper X = Vector_NewXMMReg(), shuffle1 = Oper_Immediate(0x4E), shuffle2 = Oper_Immediate(0x1B);
                // For lanes (1, 2, 3, 4), shuffle 0x4E gives (3, 4, 1, 2) and the addition (4, 6,
                // 4, 6). Shuffle 0x1B reverses that to (6, 4, 6, 4), and the second addition puts
                // 10 in each lane.
                emit(OP_MOVUP, size, &X, &T);
                emit(OP_SHUFP, size, &X, &X, &shuffle1);
                emit(OP_ADDP, size, &X, &T);
                emit(OP_MOVUP, size, &T, &X);
                emit(OP_SHUFP, size, &T, &T, &shuffle2);
                emit(OP_ADDP, size, &T, &X);
                emit(OP_MOVS, SZ_DWORD, &slot, &T);
            }
            // the sum reaches the float registers through memory
            emit(OP_PS_FLOAD, SZ_DWORD, &R, &slot);
            *out = R;
            return;
        }
        Oper R1 = RegAll_NewTemp(), R2 = RegAll_NewTemp(), P;
        // PMADDWD multiplies shorts and adds neighbouring products as 32-bit values, so a sum of
        // products needs no separate multiply. Going through EVECMUL would also cut each product
        // to 16 bits before the sum.
        if (x->type == EVECMUL) {
            Oper p, q;
            genOperands(x, &p, &q, regkind);
            moveToTemp(xmm, &P, p, SZ_QWORD, elem, false);
            // As in the arithmetic cases, an XMM memory operand must be provably aligned; on the
            // MMX side it is loaded into a register.
            if (xmm ? !(q.opclass == OcMemory && Vector_IsAligned16(q)) : q.mode != OmMMReg)
                moveToTemp(xmm, &q, q, SZ_QWORD, elem, true);
            emit(OP_PMADDWD, SZ_QWORD, &P, &q);
        } else {
            Oper v;
            Vector_GenExpr(x, &v, true, regkind);
            moveToTemp(xmm, &P, v, SZ_QWORD, elem, false);
            // Multiplying by ones leaves just the pairwise addition, widened to 32 bits: (1, 2, 3,
            // 4) becomes (3, 7).
            Oper ones = pooledInt(xmm, 0x00010001u, 0x00010001u, &stunsignedlong);
            emit(OP_PMADDWD, SZ_QWORD, &P, &ones);
        }
        Oper c32 = Oper_Immediate(32);
        if (xmm) {
            // four doubleword sums: fold the high half onto the low one
            Oper H = Vector_NewXMMReg(), c8 = Oper_Immediate(8);
            // Shorts 1 to 8 arrive as (3, 7, 11, 15). Shifting the copy right by 8 bytes brings 11
            // and 15 down, and the low half of the sum is then (14, 22).
            emit(OP_MOVUP, SZ_QWORD, &H, &P);
            emit(OP_PSRLDQ, SZ_XMMWORD, &H, &c8);
            emit(OP_PADDD, SZ_QWORD, &P, &H);
        }
        // MOVD reads the low doubleword only, so that half is saved before the shift brings down
        // the other. Continuing the XMM example, 14 and 22 add up to 36 in R1.
        emit(OP_MOVD, SZ_DWORD, &R1, &P);
        emit(OP_PSRLQ, SZ_QWORD, &P, &c32);
        emit(OP_MOVD, SZ_DWORD, &R2, &P);
        emit(OP_ADD, SZ_DWORD, &R1, &R2);
        *out = R1;
        return;
    }
    case EVECSUBACROSS: fail("Vector_GenExpr", 1513);
    // Other nodes are scalars for GenExpr. The parent spreads a register or constant result over
    // the lanes when it moves it to a vector register.
    default:
        *out = GenExpr(e, true);
        (void)resolve;
        return;
    }
}

Oper Vector_NewMMReg()
{
    Oper o;
    return *RegClassOp(&o, OmMMReg, nullptr, RegAll_NewVirtReg(2), kNoReg);
}

// The register is marked wide before it is handed out. Code needing a vector register should call
// this rather than RegAll_NewVirtReg directly, or the mark would be missing.
Oper Vector_NewXMMReg()
{
    uint16_t r = RegAll_NewVirtReg(3);
    RegAll_MarkWideXMM(r);
    Oper o;
    return *RegClassOp(&o, OmXMMReg, nullptr, r, kNoReg);
}
