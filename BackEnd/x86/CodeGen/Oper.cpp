/*
 * Builds, checks, compares and combines the operands of x86 instructions. The constructors clear
 * an Oper, fill in its fields and, except for the empty operand, pass it to Oper_Validate, which
 * raises a fatal internal error when Oper_Fault finds a broken rule. The combining and scaling
 * functions fold additions and multiplications into one base + (index << scale) + displacement
 * form; they return false, with the output operand unwritten, when they cannot. Validity also
 * depends on shared counters: registers and labels must be numbered before operands name them. The
 * StdOp operands are globals that hold usable values only once Oper_InitStandardOperands has run.
 */
#include "BackEnd/x86/CodeGen/Oper.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "BackEnd/x86/CodeGen/CodeGen.h"
#include "BackEnd/x86/CodeGen/GenRegAll.h"
#include "BackEnd/x86/CodeGen/MchLst.h"
#include "BackEnd/x86/CodeGen/StackFrame.h"
#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CParser.h"

namespace {

constexpr const char *kSource = "BackEnd/x86/CodeGen/Oper";

// Being noreturn, this can end a default branch that yields no value, as in
// Oper_OperandToOperandType.
[[noreturn]] void fail(const char *function, int line)
{
    MlInternalError(1, nullptr, kSource, function, line);
    // MlInternalError with a fatal flag leaves through the recovery point.
    std::abort();
}

// Depends on the order of the mode enumeration: register, memory, constant and label modes must
// form contiguous runs in that order. A mode added outside its run gets the wrong class here, and
// Oper_Fault then rejects its operands.
uint8_t classOfMode(uint8_t mode)
{
    if (mode == OmNone)
        return OcNone;
    if (mode <= OmAsmLocal)
        return OcRegister;
    if (mode <= OmAsmLocalMem)
        return OcMemory;
    if (mode <= OmFloatConst)
        return OcConstant;
    return OcLabel;
}

bool isLocalObject(const Object *object) { return object && object->datatype == DATA_KIND_LOCAL; }
// ESP always, EBP while it is the frame pointer, address the frame only.
bool frameBase(uint16_t r) { return r == 4 || (r == 5 && StackFrame_EBPAddressesFrame()); }

bool hasBase(const Oper *op) { return op->reg != kNoReg; }
bool hasIndex(const Oper *op) { return op->index != kNoReg; }

// A double is split over two fields: its first four bytes lie in value, the other four in disp. On
// a little-endian host 1.0 is value 0 and disp 0x3FF00000. Going through memcpy avoids an aliasing
// violation.
double floatOf(const Oper *op)
{
    uint32_t words[2] = {op->value, uint32_t(op->disp)};
    double d;
    std::memcpy(&d, words, sizeof d);
    return d;
}

void setFloat(Oper *op, double d)
{
    uint32_t words[2];
    std::memcpy(words, &d, sizeof d);
    op->value = words[0];
    op->disp = int32_t(words[1]);
}

// Widens an integer constant to 64 bits. A plain constant is sign-extended, so value 0xFFFFFFFF
// reads as -1, whereas a long constant with the same low word and disp 0 reads as 4294967295.
int64_t longOf(const Oper *op)
{
    if (op->mode == OmLongConst)
        return int64_t(uint64_t(uint32_t(op->disp)) << 32 | op->value);
    return int64_t(int32_t(op->value));
}

// Writes both words but leaves the mode alone; the operand must already be an OmLongConst for the
// upper word to count.
void setLong(Oper *op, int64_t v)
{
    op->value = uint32_t(uint64_t(v));
    op->disp = int32_t(uint32_t(uint64_t(v) >> 32));
}

int registerCount(const Oper *op) { return int(hasBase(op)) + int(hasIndex(op)); }

// Oper_ScaleOperand refuses to multiply operands of these modes, and Oper_CombineMemoryOperands
// keeps their register as the base when it adds a different one.
bool specialFrameMode(uint8_t mode)
{
    return mode == OmLocal || mode == OmStaticLink || mode == OmPicPid || mode == OmThreadLocal;
}

// The register fields need an explicit kNoReg: after the memset alone they would hold 0, which is
// EAX.
void initMem(Oper *op, uint8_t mode)
{
    std::memset(op, 0, sizeof *op);
    op->opclass = OcMemory;
    op->mode = mode;
    op->reg = kNoReg;
    op->index = kNoReg;
}

// A constructor's operand: cleared, of class `opclass` and mode `mode`,
// given its fields by `fill`, then checked.
template <class Fill> Oper *made(Oper *op, uint8_t opclass, uint8_t mode, Fill fill)
{
    std::memset(op, 0, sizeof *op);
    op->opclass = opclass;
    op->mode = mode;
    fill(*op);
    Oper_Validate(op);
    return op;
}

// Tests half-open ranges: four bytes at 0 and four bytes at 4 do not meet, but four at 0 and one
// at 3 do. The 64-bit parameters keep offset plus size from overflowing.
bool rangesIntersect(int64_t a, int64_t sizeA, int64_t b, int64_t sizeB) { return a < b + sizeB && b < a + sizeA; }

}  // namespace

Oper StdOp_EAX, StdOp_ECX, StdOp_EDX, StdOp_EBX, StdOp_ESP, StdOp_EBP, StdOp_ESI, StdOp_EDI;
Oper StdOp_StackPointer, StdOp_None, StdOp_Zero, StdOp_One, StdOp_Two;
Oper StdOp_ST0, StdOp_ST1, StdOp_MM0, StdOp_XMM0;
Oper StdOp_ES, StdOp_CS, StdOp_SS, StdOp_DS, StdOp_FS, StdOp_GS;
Oper StdOp_StackTop;

void Oper_InitStandardOperands()
{
    // The array order is the hardware numbering, so the loop index doubles as the register number:
    // EAX 0, ECX 1, EDX 2, EBX 3, ESP 4, EBP 5, ESI 6, EDI 7.
    Oper *regs[8] = {&StdOp_EAX, &StdOp_ECX, &StdOp_EDX, &StdOp_EBX, &StdOp_ESP, &StdOp_EBP, &StdOp_ESI, &StdOp_EDI};
    for (uint16_t r = 0; r < 8; ++r)
        RegClassOp(regs[r], OmReg, nullptr, r, kNoReg);
    RegClassOp(&StdOp_StackPointer, OmReg, nullptr, 4, kNoReg);
    NoneOp(&StdOp_None);
    ConstOp(&StdOp_Zero, 0);
    ConstOp(&StdOp_One, 1);
    ConstOp(&StdOp_Two, 2);
    RegClassOp(&StdOp_ST0, OmFPReg, nullptr, 0, kNoReg);
    RegClassOp(&StdOp_ST1, OmFPReg, nullptr, 1, kNoReg);
    RegClassOp(&StdOp_MM0, OmMMReg, nullptr, 0, kNoReg);
    RegClassOp(&StdOp_XMM0, OmXMMReg, nullptr, 0, kNoReg);
    // Segment registers are numbered from 8 in this order, so SS is 10 and FS is 12. That leaves 0
    // free to mean "no segment" in the segment field of a memory operand.
    Oper *segs[6] = {&StdOp_ES, &StdOp_CS, &StdOp_SS, &StdOp_DS, &StdOp_FS, &StdOp_GS};
    for (uint16_t s = 0; s < 6; ++s)
        RegClassOp(segs[s], OmSeg, nullptr, uint16_t(8 + s), kNoReg);
    // This is [ESP]: base register 4, no index and no displacement.
    MemClassOp(&StdOp_StackTop, OmMem, nullptr, 0, 4, -1, 0, 0);
}

// The empty operand is all zero bits, which relies on OcNone and OmNone being zero. Its reg field
// therefore reads 0, not kNoReg, so the class has to be tested before the registers.
Oper *NoneOp(Oper *op)
{
    std::memset(op, 0, sizeof *op);
    return op;
}

Oper *RegClassOp(Oper *op, uint8_t mode, Object *ref, uint16_t reg, uint16_t forcedReg)
{
    if (!op)
        fail("RegClassOp", 166);
    if (mode < OmReg || mode > OmAsmLocal)
        fail("RegClassOp", 168);
    if (mode == OmSeg && !(reg <= 1 || (reg >= 8 && reg <= 13)))
        fail("RegClassOp", 170);
    // An operand of this mode is identified by its ref, not by a register number; Oper_SameCore
    // compares it that way.
    if (mode == OmAsmLocal && reg != kNoReg)
        fail("RegClassOp", 172);
    // Tells the allocator that this register must end up in forcedReg. Oper_CanOverlapCore reads
    // such a tie back when it compares a virtual register with a physical one.
    if (forcedReg != kNoReg)
        RegAll_ForceRegister(mode, reg, forcedReg);
    return made(op, OcRegister, mode, [&](Oper &o) {
        o.ref = ref;
        o.reg = reg;
    });
}

Oper *MemClassOp(Oper *op, uint8_t mode, Object *ref, int32_t disp, int32_t base, int32_t index, uint8_t scale,
                 uint8_t segment)
{
    if (!op)
        fail("MemClassOp", 200);
    if (mode < OmMem || mode > OmAsmLocalMem)
        fail("MemClassOp", 202);
    initMem(op, mode);
    op->ref = ref;
    op->disp = disp;
    op->segment = segment;
    op->scale = scale;
    // Register numbers are 16 bits unsigned: -1 and kNoReg both say none.
    if (base == kNoReg)
        base = -1;
    if (index == kNoReg)
        index = -1;
    // A lone unscaled index is stored as the base, because Oper_Fault rejects an unscaled index
    // without a base.
    if (index >= 0 && scale == 0 && base < 0) {
        op->reg = uint16_t(index);
    } else if (index == 4 && scale == 0 && base >= 0) {
        // ESP cannot be encoded as an index. With scale 0 the two registers are interchangeable,
        // so EAX + ESP, given as base 0 and index 4, is stored as base 4 and index 0.
        op->reg = 4;
        op->index = uint16_t(base);
    } else {
        op->reg = base < 0 ? kNoReg : uint16_t(base);
        op->index = index < 0 ? kNoReg : uint16_t(index);
    }
    Oper_Validate(op);
    return op;
}

Oper *ConstOp(Oper *op, uint32_t value)
{
    if (!op)
        fail("ConstOp", 230);
    return made(op, OcConstant, OmConst, [&](Oper &o) { o.value = value; });
}

Oper *LongConstOp(Oper *op, uint32_t low, uint32_t high)
{
    if (!op)
        fail("LongConstOp", 241);
    return made(op, OcConstant, OmLongConst, [&](Oper &o) {
        o.value = low;
        o.disp = int32_t(high);
    });
}

// The two words are the double's bytes in memory order, the layout that floatOf reads back.
Oper *FloatConstOp(Oper *op, uint32_t first, uint32_t second)
{
    if (!op)
        fail("FloatConstOp", 253);
    return made(op, OcConstant, OmFloatConst, [&](Oper &o) {
        o.value = first;
        o.disp = int32_t(second);
    });
}

// Stands for the address of the object plus a byte offset; the offset goes in value, where
// combineConstants can add further constants to it.
Oper *NameRefOp(Oper *op, Object *object, uint32_t offset)
{
    if (!op || !object)
        fail("NameRefOp", 265);
    return made(op, OcConstant, OmNameRef, [&](Oper &o) {
        o.ref = object;
        o.value = offset;
    });
}

Oper Oper_Register(uint16_t reg)
{
    Oper o;
    return *RegClassOp(&o, OmReg, nullptr, reg, kNoReg);
}

Oper Oper_Immediate(uint32_t value)
{
    Oper o;
    return *ConstOp(&o, value);
}

// The 16-bit base widens to a positive int32_t, so kNoReg arrives as a positive number; MemClassOp
// turns it into -1 before it looks at the sign.
Oper Oper_Memory(uint16_t base, int32_t disp)
{
    Oper o;
    return *MemClassOp(&o, OmMem, nullptr, disp, base, -1, 0, 0);
}

Oper Oper_Label(uint32_t label)
{
    Oper o;
    return *LabelOp(&o, label);
}

Oper *LabelOp(Oper *op, uint32_t label)
{
    if (!op)
        fail("LabelOp", 277);
    return made(op, OcLabel, OmLabel, [&](Oper &o) { o.value = label; });
}

Oper *CLabelOp(Oper *op, CodeLabel *label)
{
    if (!op)
        fail("CLabelOp", 288);
    return made(op, OcLabel, OmCLabel, [&](Oper &o) { o.clabel = label; });
}

// Returns 0 for a well-formed operand, otherwise a nonzero code for the first rule it finds
// broken. It raises nothing itself; Oper_Validate turns the code into a fatal error.
int Oper_Fault(const Oper *op)
{
    // The range test has to come first, since classOfMode would file a mode beyond the last one as
    // a label.
    if (!op || op->opclass > OcLabel || op->mode > OmCLabel)
        return 310;
    if (classOfMode(op->mode) != op->opclass)
        return 312;
    switch (op->opclass) {
    case OcRegister:
        if (op->mode == OmAsmLocal && !op->ref)
            return 316;
        // Numbers from 8 up are virtual registers and must already have been handed out for their
        // class. If the next free number is 20, register 19 passes and 20 fails. The counter table
        // starts at OmReg, hence the index mode - 1.
        if (op->mode >= OmReg && op->mode <= OmXMMReg && op->reg >= 8 && op->reg != kNoReg &&
            op->reg >= RegAll_NextVirtRegNumber[op->mode - 1])
            return 319;
        break;
    case OcMemory:
        if (op->segment != 0 && (op->segment < 8 || op->segment > 13))
            return 323;
        // Requiring a lone unscaled register to sit in the base field gives such an address one
        // spelling, so the field-by-field comparison in Oper_SameCore recognizes equal addresses.
        if (!hasBase(op) && hasIndex(op) && op->scale == 0)
            return 325;
        if (!hasIndex(op) && op->scale != 0)
            return 327;
        // In a SIB byte, index number 4 means "no index", so ESP cannot take that place.
        if (op->index == 4)
            return 329;
        if (op->mode == OmAsmLocalMem && !op->ref)
            return 331;
        // A local is addressed from the frame, through its slot.
        if (op->mode == OmLocal &&
            ((op->reg != 4 && op->reg != 5) || !isLocalObject(op->ref) || !StackFrame_GetStackLocation(op->ref)))
            return 334;
        break;
    case OcConstant:
        if (op->mode == OmNameRef && !op->ref)
            return 338;
        break;
    case OcLabel:
        // kNoLabel is accepted as a label not chosen yet. Otherwise the number may be as high as
        // CodeGen_LabelCount itself, so a label must be counted before an operand refers to it.
        if (op->mode == OmLabel && (op->disp != 0 || (op->value != kNoLabel && op->value > CodeGen_LabelCount)))
            return 342;
        break;
    default: break;
    }
    return 0;
}

void Oper_Validate(const Oper *op)
{
    if (int line = Oper_Fault(op))
        fail("Oper_Validate", line);
}

bool Oper_IsIntConst(const Oper *op)
{
    Oper_Validate(op);
    return op->opclass == OcConstant && (op->mode == OmConst || op->mode == OmLongConst);
}

// For a long constant this is the low word alone. Another mode is a fatal error, so callers that
// are unsure ask Oper_IsIntConst first.
uint32_t Oper_GetIntConst(const Oper *op)
{
    if (op->mode != OmConst && op->mode != OmLongConst)
        fail("Oper_GetIntConst", 360);
    return op->value;
}

// A plain constant reports 0 even when its bit 31 is set; longOf, by contrast, sign-extends it.
uint32_t Oper_GetIntConstHi(const Oper *op)
{
    if (op->mode == OmConst)
        return 0;
    if (op->mode != OmLongConst)
        fail("Oper_GetIntConstHi", 368);
    return uint32_t(op->disp);
}

// Size 0 selects a byte and 1 a word; other sizes take the whole low doubleword. For the value
// 0x1FF, size 0 gives -1 when signed and 255 when unsigned.
int32_t Oper_GetSizedIntConst(const Oper *op, int8_t size, bool isSigned)
{
    uint32_t v = Oper_GetIntConst(op);
    if (size == 0)
        return isSigned ? int32_t(int8_t(v)) : int32_t(uint8_t(v));
    if (size == 1)
        return isSigned ? int32_t(int16_t(v)) : int32_t(uint16_t(v));
    return int32_t(v);
}

bool Oper_IsMemory(const Oper *op)
{
    Oper_Validate(op);
    return op->opclass == OcMemory;
}

// True for an operand whose address depends on a named object outside the frame. Such an address
// needs a full 32-bit field, which is why the displacement and byte-size tests further down ask
// this first.
bool Oper_IsGlobalRef(const Oper *op)
{
    if (op->mode == OmNameRef)
        return true;
    return op->opclass == OcMemory && op->mode != OmLocal && op->mode != OmAsmLocalMem && op->ref && op->ref->name &&
           !isLocalObject(op->ref);
}

bool Oper_IsFrameRef(const Oper *op)
{
    return op->mode == OmLocal || op->mode == OmStaticLink || op->mode == OmAsmLocalMem || op->mode == OmAsmLocal;
}

bool Oper_IsIntRegister(const Oper *op)
{
    if (op->mode == OmReg)
        return true;
    // An OmAsmLocal operand has no register number to judge by, so the type of its object decides;
    // without a type the answer is no.
    if (op->mode != OmAsmLocal || !op->ref || !op->ref->type)
        return false;
    uint8_t kind = op->ref->type->kind;
    return kind == TK_INT || kind == TK_ENUM || kind == TK_POINTER;
}

bool Oper_IsRegOrImm(const Oper *op)
{
    Oper_Validate(op);
    if (op->opclass == OcConstant || op->opclass == OcLabel)
        return true;
    // Control and debug registers are left out because ordinary instructions cannot take them as
    // operands.
    return op->opclass == OcRegister && op->mode != OmControlReg && op->mode != OmDebugReg;
}

bool Oper_UsesVirtualReg(const Oper *op)
{
    Oper_Validate(op);
    auto isVirtual = [](uint16_t r) { return r >= 8 && r != kNoReg; };
    if (op->opclass == OcRegister)
        return isVirtual(op->reg);
    // The base of an OmLocal operand is the frame register 4 or 5, so there the index alone can be
    // virtual.
    if (op->opclass == OcMemory)
        return isVirtual(op->index) || (op->mode != OmLocal && isVirtual(op->reg));
    return false;
}

// Tells whether two operands denote the same thing, regardless of access size. Both must be valid,
// since the comparison relies on the single spelling that Oper_Fault enforces.
bool Oper_SameCore(const Oper *a, const Oper *b)
{
    Oper_Validate(a);
    Oper_Validate(b);
    if (a->opclass != b->opclass || a->mode != b->mode)
        return false;
    if ((a->flags & (OBJREF_ADDRESS | REGISTER_HIGHWORD)) != (b->flags & (OBJREF_ADDRESS | REGISTER_HIGHWORD)))
        return false;
    bool globalA = Oper_IsGlobalRef(a);
    if (globalA != Oper_IsGlobalRef(b))
        return false;
    // The object matters for globals and frame slots, where it is part of the address. For other
    // memory operands the registers and displacement give the address, so a differing ref is
    // ignored.
    if ((globalA || a->mode == OmLocal) && a->ref != b->ref)
        return false;
    switch (a->opclass) {
    case OcNone: return true;
    case OcRegister: return a->mode == OmAsmLocal ? a->ref == b->ref : a->reg == b->reg;
    case OcMemory:
        return a->reg == b->reg && a->index == b->index && a->disp == b->disp && a->scale == b->scale &&
               a->segment == b->segment;
    case OcConstant:
        if (a->mode == OmLongConst)
            return a->value == b->value && a->disp == b->disp;
        if (a->mode == OmFloatConst)
            return floatOf(a) == floatOf(b);
        return a->value == b->value;
    case OcLabel:
        if (a->mode == OmLabel)
            return a->value == b->value && a->labelOffset == b->labelOffset;
        return a->clabel == b->clabel && a->labelOffset == b->labelOffset;
    default: return false;
    }
}

// Answers whether writing one operand could change the other, with sizes in bytes. False is a
// promise that they are independent, so a case that cannot be decided has to return true. The last
// parameter is ignored.
bool Oper_CanOverlapCore(const Oper *a, const Oper *b, int32_t sizeA, int32_t sizeB, int)
{
    Oper_Validate(a);
    Oper_Validate(b);
    if (a->opclass == OcNone || b->opclass == OcNone)
        return false;
    if ((a->flags & OBJREF_ADDRESS) != (b->flags & OBJREF_ADDRESS))
        return false;
    // Operands of different classes share no storage, unless one is an OmAsmLocal or
    // OmAsmLocalMem, whose class does not settle where the object lives.
    if (a->opclass != b->opclass)
        return a->mode == OmAsmLocal || a->mode == OmAsmLocalMem || b->mode == OmAsmLocal || b->mode == OmAsmLocalMem;
    if (a->opclass == OcConstant)
        return false;
    if (a->opclass == OcLabel)
        return false;  // no label address table before encoding
    if (a->opclass == OcRegister) {
        if (a->mode == OmAsmLocal)
            return true;
        // The MMX registers are the mantissas of the x87 registers, and the x87 numbers are
        // relative to a moving stack top, so the numbers cannot prove two of them apart.
        if ((a->mode == OmFPReg && b->mode == OmMMReg) || (a->mode == OmMMReg && b->mode == OmFPReg))
            return true;
        bool virtA = a->reg >= 8, virtB = b->reg >= 8;
        // A virtual register can meet a physical one if it has been forced into it. Without a
        // matching tie the two are taken as distinct.
        if (a->mode == b->mode && virtA != virtB) {
            const Oper *v = virtA ? a : b;
            const Oper *p = virtA ? b : a;
            return RegAll_GetForcedRegister(v->mode, v->reg) == p->reg;
        }
        if (a->mode != b->mode)
            return false;
        if (a->reg == b->reg)
            return true;
        if (sizeA != 1 && sizeB != 1)
            return false;
        if (a->mode != OmReg)
            return false;
        // As byte registers, 4 to 7 are AH, CH, DH and BH, the second bytes of registers 0 to 3.
        // AH (4, size 1) maps to 0 and so meets EAX (0, size 4), while ESP (4, size 4) stays 4.
        auto map = [](uint16_t r, int32_t size) { return (size == 1 && r >= 4 && r <= 7) ? uint16_t(r - 4) : r; };
        return map(a->reg, sizeA) == map(b->reg, sizeB);
    }
    // Both memory.
    if (a->mode == OmAsmLocalMem || b->mode == OmAsmLocalMem)
        return true;
    bool globalA = Oper_IsGlobalRef(a), globalB = Oper_IsGlobalRef(b);
    // By the numbering in Oper_InitStandardOperands these are SS, FS and GS. Accesses through two
    // different ones of them are taken as disjoint; other segment values prove nothing.
    auto highSegment = [](uint8_t s) { return s == 10 || s == 12 || s == 13; };
    if (a->mode == b->mode) {
        if (globalA && globalB) {
            if (a->segment != b->segment && highSegment(a->segment) && highSegment(b->segment))
                return false;
            if (a->ref == b->ref) {
                if (rangesIntersect(a->disp, sizeA, b->disp, sizeB))
                    return true;
                // Disjoint displacements prove something only when the registers agree: x[EAX] and
                // x[EAX+4] are separate doublewords, but x[EAX] and x[ECX+4] may coincide.
                return !(a->reg == b->reg && a->index == b->index && a->scale == b->scale);
            }
            // Different objects can meet only if an access runs past the end of its own object. In
            // an 8-byte object, four bytes at displacement 6 reach 10, so the answer is true.
            auto beyond = [](const Oper *o, int32_t size) {
                return o->ref->type && int64_t(o->disp) + size > int64_t(o->ref->type->size);
            };
            return beyond(a, sizeA) || beyond(b, sizeB);
        }
        if (!globalA && !globalB) {
            if (a->mode == OmLocal) {
                // Locals that share bytes are told apart by where their
                // slots lie; an access outside its own slot may reach any.
                const StackLocation *la = StackFrame_GetFinalStackLocation(a->ref),
                                    *lb = StackFrame_GetFinalStackLocation(b->ref);
                auto outside = [](const StackLocation *l, const Oper *o) {
                    return !l || o->disp < 0 || uint32_t(o->disp) >= l->size;
                };
                // A register added to a slot's address may reach any byte of
                // the slot, so its displacement says nothing.
                // (A slot's own base is its placeholder; any index is added,
                // EBP among them once the allocator may hand it out.)
                auto indexed = [](const Oper *o) {
                    auto added = [](uint16_t r) { return r != kNoReg && r != 4 && r != 5; };
                    return added(o->reg) || added(o->index) || (o->index == 5 && !StackFrame_EBPAddressesFrame());
                };
                if (outside(la, a) || outside(lb, b) || indexed(a) || indexed(b))
                    return true;
                if (la == lb)
                    return rangesIntersect(a->disp, sizeA, b->disp, sizeB);
                // Different slots may be given the same bytes, so positions in the frame are
                // compared: a slot at -8 with displacement 4 and a slot at -4 with displacement 0
                // both begin at -4.
                return rangesIntersect(la->offset + a->disp, sizeA, lb->offset + b->disp, sizeB);
            }
            if (hasBase(a) || hasIndex(b))
                return true;
            return !(a->reg == b->reg && a->index == b->index && a->scale == b->scale);
        }
        // One side is a named global, the other is not. The other can point at the global if it is
        // a plain memory operand through a register that does not address the frame.
        const Oper *other = globalA ? b : a;
        return other->mode == OmMem && !frameBase(other->reg);
    }
    auto framey = [](uint8_t m) {
        return m == OmLocal || m == OmPicPid || m == OmThreadLocal || m == OmStaticLink || m == OmPoolConst;
    };
    // The modes are known to differ here, and two different modes from this list denote separate
    // storage.
    if (framey(a->mode) && framey(b->mode))
        return false;
    auto isPrivate = [](const Oper *o) {
        return o->mode == OmLocal || o->mode == OmThreadLocal || o->mode == OmStaticLink || frameBase(o->reg);
    };
    bool privA = isPrivate(a), privB = isPrivate(b);
    if ((privA && globalB) || (privB && globalA))
        return false;
    if (privA && privB && (a->flags & MOVED_ARGUMENT) != (b->flags & MOVED_ARGUMENT))
        return false;
    if (a->segment != b->segment && highSegment(a->segment) && highSegment(b->segment))
        return false;
    // Nothing has proved the operands apart, so they have to count as overlapping.
    return true;
}

// Indexed by the factor, this gives the two-bit scale of the SIB byte: 1, 2, 4 and 8 become 0, 1,
// 2 and 3. 255 marks a factor that cannot be encoded.
const uint8_t ScaleCodeTable[9] = {255, 0, 1, 255, 2, 255, 255, 255, 3};

// Rewrites the registers into the standard arrangement without changing the address, and returns
// whether it had to. The work is done on a copy, so out may be null or the same operand as op.
bool Oper_Canonicalize(const Oper *op, Oper *out)
{
    Oper copy = *op;
    bool changed = false;
    if (op->opclass == OcMemory) {
        if (op->mode == OmLocal) {
            // The frame register has to be the base. Swapping it with the index keeps the sum the
            // same only while the index is unscaled; otherwise the operand is a fatal error.
            if (op->reg != 4 && op->reg != 5) {
                if ((op->index == 4 || op->index == 5) && op->scale == 0) {
                    copy.index = op->reg;
                    copy.reg = op->index;
                    changed = true;
                } else {
                    fail("Oper_Canonicalize", 560);
                }
            }
        } else if (!hasBase(op)) {
            if (hasIndex(op) && op->scale == 0) {
                copy.reg = op->index;
                copy.index = kNoReg;
                changed = true;
            }
        } else if (op->reg == op->index && op->scale == 0) {
            copy.reg = kNoReg;
            copy.scale = 1;
            changed = true;
        }
    }
    if (out)
        *out = copy;
    return changed;
}

// Forms one operand for the sum of two addresses: [EAX+4] and [ECX*4+8] give [EAX+ECX*4+12]. The
// result is built locally and stored last, so out may be one of the inputs.
bool Oper_CombineMemoryOperands(const Oper *a, const Oper *b, Oper *out)
{
    if (!out || a->opclass != OcMemory || b->opclass != OcMemory)
        fail("Oper_CombineMemoryOperands", 580);
    // An operand has room for one object, one segment and one special mode, so two differing
    // objects or segments, or two modes other than OmMem, cannot be merged.
    if (a->ref && b->ref && a->ref != b->ref)
        return false;
    if (a->segment && b->segment && a->segment != b->segment)
        return false;
    if (a->mode != OmMem && b->mode != OmMem)
        return false;
    const Oper *p0 = a, *q0 = b;
    if (registerCount(b) > registerCount(a)) {
        p0 = b;
        q0 = a;
    }
    Oper P, Q;
    Oper_Canonicalize(p0, &P);
    Oper_Canonicalize(q0, &Q);
    Oper r;
    initMem(&r, OmMem);
    // Added as unsigned so that the sum wraps modulo 2^32, as address arithmetic does; signed
    // overflow would be undefined.
    r.disp = int32_t(uint32_t(P.disp) + uint32_t(Q.disp));
    // Moves an unscaled ESP from the index to the base. A scaled ESP cannot be moved, and the test
    // for index 4 near the end rejects that result.
    auto placeEsp = [](Oper &o) {
        if (o.index == 4 && o.scale == 0) {
            o.index = o.reg;
            o.reg = 4;
        }
    };
    bool pBase = hasBase(&P), pIndex = hasIndex(&P), qBase = hasBase(&Q), qIndex = hasIndex(&Q);
    if (!pBase && !pIndex) {
        // both empty
    } else if (pBase && !pIndex) {
        if (!qBase) {
            r.reg = P.reg;
            r.index = Q.index;
            r.scale = Q.scale;
            placeEsp(r);
        } else if (specialFrameMode(Q.mode)) {
            if (specialFrameMode(P.mode))
                return false;
            r.reg = Q.reg;
            r.index = P.reg;
            placeEsp(r);
        } else if (Q.reg != P.reg) {
            r.reg = P.reg;
            r.index = Q.reg;
            placeEsp(r);
        } else {
            r.index = P.reg;
            r.scale = 1;
        }
    } else if (!pBase && pIndex) {
        if (!qBase && qIndex) {
            // Two equal scaled terms double: EAX*4 + EAX*4 is EAX*8, scale 2 becoming 3. A scale
            // of 3 cannot be doubled because 8 is the largest factor.
            if (P.index != Q.index || P.scale != Q.scale || P.scale > 2)
                return false;
            r.index = P.index;
            r.scale = uint8_t(P.scale + 1);
        } else {
            r.reg = Q.reg;
            r.index = P.index;
            r.scale = P.scale;
            if (!qBase && r.scale == 0) {
                r.reg = r.index;
                r.index = kNoReg;
            }
            placeEsp(r);
        }
    } else {
        if (!qBase && !qIndex) {
            r.reg = P.reg;
            r.index = P.index;
            r.scale = P.scale;
        } else if (qIndex) {
            return false;
        } else if (P.scale == 0 && Q.reg == P.index) {
            // P already uses both register places, so Q's register fits only if it repeats one of
            // them: EAX + ECX plus ECX is EAX + ECX*2.
            r.reg = P.reg;
            r.index = P.index;
            r.scale = 1;
        } else if (P.scale == 0 && Q.reg == P.reg && !specialFrameMode(Q.mode)) {
            // Here the base is the repeated register, so the two change places: EAX + ECX plus EAX
            // is ECX + EAX*2.
            r.reg = P.index;
            r.index = P.reg;
            r.scale = 1;
        } else {
            return false;
        }
    }
    r.mode = P.mode != OmMem ? P.mode : Q.mode;
    if (r.index == 4)
        return false;
    r.ref = P.ref ? P.ref : Q.ref;
    r.flags = uint16_t(P.flags | Q.flags);
    r.segment = P.segment ? P.segment : Q.segment;
    Oper_Validate(&r);
    *out = r;
    return true;
}

namespace {

// The constant with the higher mode number becomes x and sets the kind of the result, so the order
// of the modes matters. An integer 1 plus a float 2.5 gives a float constant of 3.5.
bool combineConstants(const Oper *a, const Oper *b, Oper *r)
{
    const Oper *x = a->mode >= b->mode ? a : b;
    const Oper *y = x == a ? b : a;
    *r = *x;
    switch (x->mode) {
    case OmConst: r->value = x->value + y->value; break;
    case OmLongConst:
        if (y->mode != OmConst && y->mode != OmLongConst)
            fail("Oper_CombineConstants", 690);
        // longOf sign-extends a plain constant, so 0xFFFFFFFF added to the long constant
        // 0x100000000 subtracts one and leaves 0xFFFFFFFF.
        setLong(r, int64_t(uint64_t(longOf(x)) + uint64_t(longOf(y))));
        break;
    case OmFloatConst:
        if (y->mode == OmFloatConst)
            setFloat(r, floatOf(x) + floatOf(y));
        else
            setFloat(r, floatOf(x) + double(longOf(y)));
        break;
    case OmNameRef:
        if (y->mode != OmConst && y->mode != OmLongConst)
            return false;
        r->value = x->value + y->value;
        break;
    default: fail("Oper_CombineConstants", 705);
    }
    r->flags = uint16_t(a->flags | b->flags);
    return true;
}

}  // namespace

// Forms one operand for a + b. The optional changed flag is set when two operands that are not
// memory become an address, such as EAX and 12 giving [EAX+12]; the caller then holds an address
// expression whose value still has to be computed.
bool Oper_CombineOperands(const Oper *a, const Oper *b, Oper *out, bool *changed)
{
    if (changed)
        *changed = false;
    const Oper *lo = a, *hi = b;
    // Addition commutes, so sorting by class leaves half of the class pairs to handle below.
    if (b->opclass < a->opclass) {
        lo = b;
        hi = a;
    }
    if (lo->opclass > OcLabel || hi->opclass > OcLabel)
        fail("Oper_CombineOperands", 720);
    Oper r;
    NoneOp(&r);
    auto setChanged = [&] {
        if (changed)
            *changed = true;
    };
    switch (lo->opclass) {
    case OcNone: r = *hi; break;
    case OcRegister:
        if (hi->opclass == OcMemory) {
            if (!Oper_IsIntRegister(lo) || lo->mode != OmReg)
                return false;
            Oper m;
            initMem(&m, OmMem);
            m.reg = lo->reg;
            if (!Oper_CombineMemoryOperands(&m, hi, &r))
                return false;
        } else if (hi->opclass == OcConstant) {
            if (lo->mode == OmReg && (hi->mode == OmConst || hi->mode == OmLongConst)) {
                initMem(&r, OmMem);
                r.reg = lo->reg;
                r.disp = int32_t(hi->value);
                setChanged();
            } else if (lo->mode == OmReg && hi->mode == OmNameRef) {
                initMem(&r, OmMem);
                r.reg = lo->reg;
                r.disp = int32_t(hi->value);
                r.ref = hi->ref;
                setChanged();
            } else {
                return false;
            }
        } else if (hi->opclass == OcLabel) {
            return false;  // label objects come with the label numbering
        } else {
            if (lo->mode != OmReg || hi->mode != OmReg)
                return false;
            initMem(&r, OmMem);
            if (lo->reg == hi->reg) {
                r.index = lo->reg;
                r.scale = 1;
            } else if (hi->reg == 4) {
                // ESP has to be the base. When ESP is lo instead, the ordinary branch already puts
                // it there.
                r.reg = 4;
                r.index = lo->reg;
            } else {
                r.reg = lo->reg;
                r.index = hi->reg;
            }
            setChanged();
        }
        break;
    case OcMemory:
        if (hi->opclass == OcMemory) {
            if (!Oper_CombineMemoryOperands(lo, hi, &r))
                return false;
        } else if (hi->opclass == OcConstant) {
            if (hi->mode == OmConst || hi->mode == OmLongConst) {
                r = *lo;
                r.disp = int32_t(uint32_t(lo->disp) + hi->value);
            } else if (hi->mode == OmNameRef) {
                // An address can refer to one object, so a second symbol cannot be added.
                if (lo->ref)
                    return false;
                r = *lo;
                r.disp = int32_t(uint32_t(lo->disp) + hi->value);
                r.ref = hi->ref;
            } else {
                return false;
            }
        } else {
            return false;
        }
        break;
    case OcConstant:
        if (hi->opclass == OcConstant) {
            if (!combineConstants(lo, hi, &r))
                return false;
        } else {
            if (lo->mode != OmConst && lo->mode != OmLongConst)
                return false;
            r = *hi;
            r.labelOffset = int16_t(uint16_t(hi->labelOffset) + uint16_t(lo->value));
        }
        break;
    default: return false;
    }
    if (!r.ref) {
        if (Oper_IsGlobalRef(lo))
            r.ref = lo->ref;
        else if (Oper_IsGlobalRef(hi))
            r.ref = hi->ref;
    }
    // Flags of either input survive in the result, so a property marked on one part is not lost by
    // the addition.
    r.flags = uint16_t(r.flags | lo->flags | hi->flags);
    Oper_Validate(&r);
    if (out)
        *out = r;
    return true;
}

// Multiplies an operand by a constant: [ECX*2+3] by 4 has scale 1 + 2 = 3 and displacement 12,
// giving [ECX*8+12].
bool Oper_ScaleOperand(const Oper *op, int32_t factor, Oper *out, bool *changed)
{
    if (changed)
        *changed = false;
    // The range test keeps the table index in bounds. A code of 255 rules out scaling a register,
    // but constants and addresses without registers accept other factors too.
    uint8_t code = (factor >= 1 && factor <= 8) ? ScaleCodeTable[factor] : 255;
    Oper r = *op;
    switch (op->opclass) {
    case OcNone: fail("Oper_ScaleOperand", 820);
    case OcLabel: return false;
    case OcRegister:
        if (!Oper_IsIntRegister(op) || op->mode != OmReg || code == 255 || op->reg == 4)
            return false;
        initMem(&r, OmMem);
        if (factor == 1) {
            r.reg = op->reg;
        } else {
            r.index = op->reg;
            r.scale = code;
        }
        if (changed)
            *changed = true;
        break;
    case OcMemory:
        // The address of an object or frame slot is not known yet, so a multiple of it cannot be
        // expressed.
        if (op->ref || specialFrameMode(op->mode))
            return false;
        if (hasBase(op) && !hasIndex(op)) {
            if (code == 255 || op->reg == 4)
                return false;
            r.index = factor == 1 ? kNoReg : op->reg;
            r.reg = factor == 1 ? op->reg : kNoReg;
            r.scale = factor == 1 ? 0 : code;
            r.disp = int32_t(uint32_t(op->disp) * uint32_t(factor));
        } else if (hasBase(op) && hasIndex(op)) {
            // Multiplying a sum of two registers would need a scale on both, and the encoding has
            // one for the index alone.
            return false;
        } else if (!hasBase(op) && !hasIndex(op)) {
            r.disp = int32_t(uint32_t(op->disp) * uint32_t(factor));
        } else {
            if (code == 255)
                return false;
            int sum = op->scale + code;
            if (sum > 3)
                return false;
            r.scale = uint8_t(sum);
            r.disp = int32_t(uint32_t(op->disp) * uint32_t(factor));
            // This happens for an unscaled index times 1. A lone unscaled register must be the
            // base to pass Oper_Validate.
            if (sum == 0) {
                r.reg = op->index;
                r.index = kNoReg;
            }
        }
        break;
    case OcConstant:
        if (op->mode == OmConst)
            r.value = op->value * uint32_t(factor);
        else if (op->mode == OmLongConst)
            setLong(&r, int64_t(uint64_t(longOf(op)) * uint64_t(int64_t(factor))));
        else if (op->mode == OmFloatConst)
            setFloat(&r, floatOf(op) * factor);
        else if (op->mode == OmNameRef)
            return false;
        else
            fail("Oper_ScaleOperand", 870);
        break;
    default: return false;
    }
    r.flags = op->flags;
    Oper_Validate(&r);
    if (out)
        *out = r;
    return true;
}

// A single unscaled register fits in the ModRM byte, except ESP, whose number there announces a
// SIB byte. An OmLocal operand with an index counts as having two registers, its frame base being
// the other.
bool Oper_NeedsSIB(const Oper *op)
{
    if (op->opclass != OcMemory)
        return false;
    if (hasIndex(op))
        return hasBase(op) || op->mode == OmLocal || op->scale != 0;
    return op->reg == 4 && op->mode != OmLocal;
}

bool Oper_NeedsDisplacement(const Oper *op, uint8_t sibDisplacement)
{
    if (op->opclass != OcMemory)
        return false;
    if (Oper_IsGlobalRef(op) || op->disp != 0)
        return true;
    // An address with no registers consists of the displacement itself, so it is needed even when
    // it is 0.
    if (!hasBase(op) && !hasIndex(op) && !op->ref)
        return true;
    // EBP as base without a displacement is the encoding for an absolute address, so [EBP] has to
    // be written as [EBP+0].
    if (op->reg == 5 && op->mode != OmLocal)
        return true;
    // A SIB byte without a base calls for a 32-bit displacement, even if it is zero.
    if (!hasBase(op) && hasIndex(op))
        return true;
    uint16_t cpu = copts.x86_processor;
    // For these processor settings a zero displacement is also requested where the encoding does
    // not demand it: for ESI as the sole register and, if the caller passes sibDisplacement, for
    // every SIB form. The address is unchanged; the instruction just gets longer.
    if (cpu == 4 || cpu == 5 || cpu == 8) {
        if (op->reg == 6 && !Oper_NeedsSIB(op) && op->mode != OmLocal)
            return true;
        if (sibDisplacement && Oper_NeedsSIB(op))
            return true;
    }
    return false;
}

bool Oper_FitsInByte(const Oper *op)
{
    if (Oper_IsGlobalRef(op))
        return false;
    if (op->opclass == OcMemory) {
        // A local's disp is relative to its slot, so the final displacement from the frame
        // register cannot be judged from it.
        if (op->mode == OmLocal || op->disp < -128 || op->disp > 127)
            return false;
        // Without a base register the encodings offer a 32-bit displacement and no byte form.
        if (!hasBase(op))
            return false;
        return true;
    }
    if (op->opclass == OcConstant)
        return int32_t(op->value) >= -128 && int32_t(op->value) <= 127;
    return false;
}

bool Oper_FitsInByteImm(int8_t size, const Oper *op)
{
    // The immediate of a byte instruction is one byte whatever its value.
    if (size == 0)
        return true;
    if (Oper_FitsInByte(op))
        return true;
    return (size == 1 || size == 2) && op->mode == OmConst && op->value >= 0xFFFFFF80u;
}

// Rewrites r*2 as r + r: [EAX*2+8] becomes [EAX+EAX+8]. Without a base the displacement takes four
// bytes, with one it takes a single byte or none, hence the limit of -128 to 127.
// Oper_Canonicalize makes the opposite change, so applying it afterwards undoes this.
bool Oper_ShortenScaledIndex(const Oper *op, Oper *out)
{
    if (op->opclass != OcMemory || Oper_IsGlobalRef(op) || hasBase(op) || !hasIndex(op) || op->scale != 1 ||
        op->disp < -128 || op->disp > 127)
        return false;
    if (out) {
        *out = *op;
        out->reg = op->index;
        out->scale = 0;
    }
    return true;
}

// Translates an operand into the type bits used to describe instruction operands. Bits can be
// combined: a register type may carry OtMemory as well.
uint8_t Oper_OperandToOperandType(const Oper *op)
{
    switch (op->opclass) {
    case OcNone: return OtNone;
    case OcRegister: {
        uint8_t t;
        switch (op->mode) {
        case OmReg:
        case OmSeg:
        case OmControlReg:
        case OmDebugReg: t = OtIntReg; break;
        case OmFPReg: t = OtFPReg; break;
        case OmMMReg: t = OtMMReg; break;
        case OmXMMReg: t = OtXMMReg; break;
        case OmAsmLocal:
            // The register kind comes from the declared type of the object, since the operand
            // names no register; without a type OtMemory alone remains.
            t = uint8_t(op->ref && op->ref->type ? RegAll_GetTypeRegType(op->ref->type, false, false) : 0) | OtMemory;
            break;
        default: fail("Oper_OperandToOperandType", 960);
        }
        // A register operand tied to an object also reports OtMemory.
        if (op->ref)
            t |= OtMemory;
        return t;
    }
    case OcMemory:
        if (op->mode == OmAsmLocalMem)
            return uint8_t(op->ref && op->ref->type ? RegAll_GetTypeRegType(op->ref->type, false, false) : 0) |
                   OtMemory;
        return OtMemory;
    case OcConstant: return OtImmediate;
    case OcLabel: return 0x50;
    default: fail("Oper_OperandToOperandType", 976);
    }
}
