#include "BackEnd/x86/CodeGen/K63DFloat.h"

#include <unordered_map>
#include <vector>

#include "BackEnd/x86/CodeGen/CodeGen.h"
#include "BackEnd/x86/CodeGen/ConstPool.h"
#include "BackEnd/x86/CodeGen/FloatUnits.h"
#include "BackEnd/x86/CodeGen/GenRegAll.h"
#include "BackEnd/x86/CodeGen/InlineAsm.h"
#include "BackEnd/x86/CodeGen/Inst.h"
#include "BackEnd/x86/CodeGen/MchLst.h"
#include "BackEnd/x86/CodeGen/Oper.h"
#include "BackEnd/x86/CodeGen/StackFloat.h"
#include "BackEnd/x86/CodeGen/StackFrame.h"
#include "BackEnd/x86/CodeGen/Vector.h"
#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CParser.h"

// The MMX registers are the x87 register stack: the switch between the two
// (EMMS, FEMMS) empties the stack. So, unlike the XMM case, no x87 value may
// be live where MMX code runs. The decision is a closure over live ranges:
// an instruction that must stay with the x87 unit (a double or extended
// value, a transcendental function, a 64-bit integer conversion, a compare
// for the flags or one that must answer for unordered operands) keeps every floating register it names
// with the x87, and with each register every floating instruction inside
// its range. A conversion between float and a wider format is where the
// units meet: the wide register's range ends (or starts) there, and the
// value goes through a frame slot, which also rounds it to float.

namespace {

constexpr const char *kModule = "BackEnd/x86/CodeGen/K63DFloat";

[[noreturn]] void internal(const char *function, int line)
{
    MlInternalError(1, nullptr, kModule, function, line);
    throw RegAll_FunctionAbandoned{};
}

constexpr uint8_t kMMX = 3, kX87 = FloatUnits_X87;

struct State : FloatUnits_Split {
    // by list position: the other half of a compare and the select that
    // alone reads its flags (-1 none); the two go to one unit together
    std::vector<int32_t> partner;
    std::unordered_map<const Inst *, Oper> masks;  // a joined select's mask, made by its compare
} S;
bool isMem(const Oper &o) { return o.opclass == OcMemory; }
bool isMM(const Oper &o) { return o.mode == OmMMReg; }

// A size the MMX registers do not hold as a float.
bool wide(int8_t s) { return s != SZ_DWORD; }

bool returnsInMM() { return InlineAsm_ReturnOp && InlineAsm_ReturnOp->mode == OmMMReg; }

// Whether the instruction must be carried out by the x87 unit as it stands.
bool needsX87(const Inst *inst)
{
    if (FloatUnits_OnlyX87(inst->opcode))
        return true;
    switch (inst->opcode) {
    case OP_PS_FLOAD:
        if (inst->op[1].mode == OmMMReg)
            return false;
        return (inst->op[0].flags & INTRINSIC_X87) || wide(inst->size);
    case OP_PS_FCONVERT: return wide(inst->size2) && wide(inst->size);
    case OP_PS_FILOAD:
    case OP_PS_FULOAD:
        // the x87 unit converts 64-bit integers exactly and rounds once; a
        // conversion of the two halves in MMX registers rounds the high
        // half, the low half and their sum, which misses the nearest float
        // for many values (12118612512 gives 0x1.6929acp+33, not ...aep+33)
        return wide(inst->size2) || inst->size == SZ_QWORD;
    case OP_PS_FISTORE:
    case OP_PS_FUSTORE: return wide(inst->size) || inst->size2 == SZ_QWORD;
    case OP_PS_FCMPCCT:
    case OP_PS_FCMPCCF:
        // the 3DNow! compares know no unordered operands
        return wide(inst->size) || copts.ieeefp;
    // a compare for the flags' readers and a select on them, unless the
    // two are joined through a mask
    case OP_PS_FCMPCC:
    case OP_PS_FCMOVCC: return true;
    case OP_PS_ROUND:
    case OP_PS_TRUNC: return false;
    default: break;
    }
    return FloatUnits_OtherwiseX87(inst, wide(inst->size), false);
}

bool isX87Class(const Oper &o) { return FloatUnits_IsVirt(o) && S.regs[o.reg].kind == kX87; }

// Without IEEE compares a float select on the flags of the compare just
// before it (nothing between but loads of the selected values) can take
// the compare's mask instead: the two are paired. With IEEE compares the
// 3DNow! compares, which know no unordered operands, cannot answer for the
// select, and both stay with the x87.
void findJoinedSelects()
{
    S.partner.assign(S.list.size(), -1);
    if (copts.ieeefp)
        return;
    for (uint32_t k = 0; k < S.list.size(); ++k) {
        if (S.list[k]->opcode != OP_PS_FCMPCC || !(S.list[k]->flags & INST_FLAGSUSED))
            continue;
        for (uint32_t j = k + 1; j < S.list.size(); ++j) {
            const Inst *i = S.list[j];
            if (i->opcode == OP_NOOP || (i->opcode == OP_PS_FLOAD && !(i->flags & (INST_FLAGSUSED | INST_ENDNODE))))
                continue;
            if (i->opcode == OP_PS_FCMOVCC && (i->flags & INST_FLAGSUSED) &&
                !(i->flags & (INST_INTFLAGS | INST_AXUSED))) {
                S.partner[k] = int32_t(j);
                S.partner[j] = int32_t(k);
            }
            break;
        }
    }
}

void decide()
{
    FloatUnits_MarkStretches(S);
    const uint32_t n = uint32_t(S.list.size());
    // Where the units meet, the x87 side's range stops short of the meeting
    // when the meeting is its end: the value crosses through memory there.
    auto meet = [&](uint32_t k, const Oper &x87Side) {
        S.bridge[k] = 1;
        if (!FloatUnits_IsVirt(x87Side))
            return;
        FloatUnits_Reg &r = S.regs[x87Side.reg];
        if (r.first == int32_t(k))
            r.trimFirst = true;
        else if (r.last == int32_t(k))
            r.trimLast = true;
    };
    for (uint32_t k = 0; k < n; ++k) {
        Inst *inst = S.list[k];
        if (inst->opcode == OP_PS_FCONVERT && wide(inst->size) != wide(inst->size2))
            meet(k, wide(inst->size2) ? inst->op[0] : inst->op[1]);
        // a 3DNow! convention's result, which either unit may take
        if (inst->opcode == OP_PS_FLOAD && inst->op[1].mode == OmMMReg && inst->size == SZ_DWORD)
            meet(k, inst->op[0]);
        if (inst->opcode == OP_PS_FRET && inst->size == SZ_DWORD)
            meet(k, returnsInMM() ? inst->op[0] : Oper{});
    }
    findJoinedSelects();
    for (uint32_t k = 0; k < n; ++k) {
        Inst *inst = S.list[k];
        if (inst->opcode == OP_NOOP)
            continue;
        if (S.partner[k] >= 0) {
            if (wide(inst->size))
                FloatUnits_AddToSet(S, int32_t(k), int32_t(k));
            continue;
        }
        if (S.bridge[k]) {
            if (inst->opcode == OP_PS_FCONVERT) {
                const Oper &x87Side = wide(inst->size2) ? inst->op[0] : inst->op[1];
                if (FloatUnits_IsVirt(x87Side))
                    K63DFloat_ForceX87(x87Side.reg);
            }
        } else if (needsX87(inst)) {
            FloatUnits_AddToSet(S, int32_t(k), int32_t(k));
        }
    }
    FloatUnits_Close(S, [](uint32_t k) {
        if (S.partner[k] >= 0)
            FloatUnits_AddToSet(S, S.partner[k], S.partner[k]);
    });
    FloatUnits_AssignRest(S, kMMX, 2);
}

// ---- emission ----

Inst *put(uint16_t opcode, int8_t size, const Oper *a = nullptr, const Oper *b = nullptr, uint8_t cc = kNoCC,
          int8_t size2 = SZ_NONE)
{
    return FloatUnits_Put(S, opcode, size, a, b, cc, size2);
}

Oper mmReg(uint16_t r) { return FloatUnits_RegOper(OmMMReg, r); }
Oper newMM() { return mmReg(RegAll_NewVirtReg(2)); }
Oper fpReg(uint16_t r) { return FloatUnits_RegOper(OmFPReg, r); }

Oper fix(const Oper &in)
{
    Oper out;
    FixupK63D(&in, &out);
    return out;
}

Oper bridgeSlot() { return FloatUnits_BridgeSlot(S); }

Oper floatConst(long double v)
{
    Oper c;
    ConstPool_FloatConstOp(&c, v, &stfloat);
    return c;
}

Oper maskConst(uint32_t lo, uint32_t hi)
{
    Oper c;
    ConstPool_MMIntConstOp(&c, lo, hi, &stunsignedlonglong, 8);
    return c;
}

void putLabel(uint32_t l) { FloatUnits_PutLabel(S, l); }
void jump(uint8_t cc, uint32_t l) { FloatUnits_Jump(S, cc, l); }

// An MMX register holding the float `x`: a 3DNow! instruction reads eight
// bytes of a memory operand, past the end of a float's four.
Oper inRegister(const Oper &x)
{
    if (isMM(x))
        return x;
    Oper w = newMM();
    put(OP_MOVD, SZ_DWORD, &w, &x);
    return w;
}

// A copy of `x` in a new register, for an instruction that writes its first
// operand while `x` lives on.
Oper copyOf(const Oper &x)
{
    Oper w = newMM();
    put(isMM(x) ? OP_MOVQ : OP_MOVD, isMM(x) ? int8_t(SZ_QWORD) : int8_t(SZ_DWORD), &w, &x);
    return w;
}

// The working register of a destination: its own MMX register, or a new one
// stored back after the operation.
struct Work {
    Oper dest, reg;
    bool storeBack;
};

Work working(const Oper &op)
{
    Work w{fix(op), {}, false};
    w.reg = w.dest;
    if (!isMM(w.dest)) {
        w.reg = inRegister(w.dest);
        w.storeBack = true;
    }
    return w;
}

void finish(const Work &w)
{
    if (w.storeBack)
        put(OP_MOVD, SZ_DWORD, &w.dest, &w.reg);
}

bool sameReg(const Oper &a, const Oper &b) { return FloatUnits_IsVirt(a) && FloatUnits_IsVirt(b) && a.reg == b.reg; }

// ---- the rules ----

void lowerLoad(Inst *inst)
{
    const Oper &D = inst->op[0], &src = inst->op[1];
    if (src.mode == OmFPReg && src.reg < 8) {
        // a call's result on the register stack, stored by the x87 pass
        FloatUnits_FromRegisterStack(S, fix(D), src, SZ_DWORD, OP_MOVD);
        return;
    }
    if (isX87Class(D)) {
        // a 3DNow! convention's result for a value the x87 holds
        Oper slot = bridgeSlot();
        put(OP_MOVD, SZ_DWORD, &slot, &src);
        put(OP_PS_FLOAD, SZ_DWORD, &D, &slot);
        return;
    }
    Oper d = fix(D), s = fix(src);
    if (isMM(s) && isMM(d)) {
        if (s.reg != d.reg)
            put(OP_MOVQ, SZ_QWORD, &d, &s);
        return;
    }
    if (isMem(d) && isMem(s)) {
        Oper r = RegAll_NewTemp();
        put(OP_MOV, SZ_DWORD, &r, &s);
        put(OP_MOV, SZ_DWORD, &d, &r);
        return;
    }
    put(OP_MOVD, SZ_DWORD, &d, &s);
}

// Converts the integer `src` (size `intSize`) to a float in `d`, rounding
// once.
void intToMM(const Oper &d, Oper src, int8_t intSize, bool isSigned)
{
    if (intSize < SZ_DWORD || src.opclass == OcConstant || isMem(src)) {
        Oper r = RegAll_NewTemp();
        if (intSize < SZ_DWORD && src.opclass != OcConstant)
            put(isSigned ? OP_MOVSX : OP_MOVZX, intSize, &r, &src, kNoCC, SZ_DWORD);
        else
            put(OP_MOV, SZ_DWORD, &r, &src);
        // a zero-extended char or short is a non-negative int
        if (intSize < SZ_DWORD)
            isSigned = true;
        src = r;
    }
    Work w = working(d);
    if (isSigned) {
        put(OP_MOVD, SZ_DWORD, &w.reg, &src);
        put(OP_PI2FD, SZ_DWORD, &w.reg, &w.reg);
        finish(w);
        return;
    }
    uint32_t big = CodeGen_NewLabel(), done = CodeGen_NewLabel();
    FloatUnits_UnsignedToFloat(
        S, src, big, done,
        [&](const Oper &v) {
            put(OP_MOVD, SZ_DWORD, &w.reg, &v);
            put(OP_PI2FD, SZ_DWORD, &w.reg, &w.reg);
        },
        [&] { put(OP_PFADD, SZ_DWORD, &w.reg, &w.reg); });
    finish(w);
}

void lowerIntLoad(Inst *inst)
{
    int8_t intSize = inst->size;
    if (inst->size2 != SZ_DWORD)
        internal("generate_mmx_code", 1081);
    if (intSize > SZ_DWORD || intSize < SZ_BYTE)
        internal("generate_mmx_code", 1092);
    intToMM(inst->op[0], inst->op[1], intSize, inst->opcode == OP_PS_FILOAD);
}

void lowerIntStore(Inst *inst)
{
    const Oper &D = inst->op[0];
    int8_t intSize = inst->size2;
    if (inst->size != SZ_DWORD)
        internal("generate_mmx_code", 1130);
    if (intSize >= SZ_QWORD || intSize < SZ_BYTE)
        internal("generate_mmx_code", 1131);
    Oper x = inRegister(fix(inst->op[1]));
    if (inst->opcode == OP_PS_FUSTORE && intSize == SZ_DWORD) {
        // A value from 2^31 up is reduced by 2^32, which leaves the low 32
        // bits of the truncated result as they are (PF2ID saturates).
        x = copyOf(x);
        Oper t = copyOf(x), c31 = inRegister(floatConst(2147483648.0L)), r = RegAll_NewTemp();
        put(OP_PFCMPGE, SZ_DWORD, &t, &c31);
        put(OP_MOVD, SZ_DWORD, &r, &t);
        FlagInst(put(OP_TEST, SZ_DWORD, &r, &r), INST_FLAGSUSED);
        uint32_t small = CodeGen_NewLabel();
        jump(CC_E, small);
        Oper c32 = inRegister(floatConst(4294967296.0L));
        put(OP_PFSUB, SZ_DWORD, &x, &c32);
        putLabel(small);
    }
    Oper t2 = newMM(), r2 = RegAll_NewTemp();
    put(OP_PF2ID, SZ_DWORD, &t2, &x);
    put(OP_MOVD, SZ_DWORD, &r2, &t2);
    if (intSize == SZ_BYTE && D.mode != OmReg) {
        Oper b = RegAll_NewTemp();
        put(OP_MOV, SZ_DWORD, &b, &r2);
        put(OP_MOV, SZ_BYTE, &D, &b);
        return;
    }
    put(OP_MOV, intSize, &D, &r2);
}

void lowerConvert(Inst *inst)
{
    int8_t from = inst->size, to = inst->size2;
    if (wide(to) != wide(from)) {
        // the narrow side is a float
        FloatUnits_ConvertAcross(S, inst, wide(to), OP_MOVD, [](const Oper &o) { return fix(o); });
        return;
    }
    lowerLoad(inst);
}

uint16_t arithInst(uint16_t pseudo)
{
    switch (pseudo) {
    case OP_PS_FADD: return OP_PFADD;
    case OP_PS_FMUL: return OP_PFMUL;
    case OP_PS_FSUB: return OP_PFSUB;
    default: internal("generate_mmx_code", 1200);
    }
}

void lowerArith(Inst *inst)
{
    Work w = working(inst->op[0]);
    Oper s = sameReg(inst->op[0], inst->op[1]) ? w.reg : inRegister(fix(inst->op[1]));
    put(arithInst(inst->opcode), SZ_DWORD, &w.reg, &s);
    finish(w);
}

// Division as the product with the reciprocal: an estimate refined twice
// by the Newton-Raphson steps the unit provides.
void lowerDivide(Inst *inst)
{
    Work w = working(inst->op[0]);
    Oper t1 = sameReg(inst->op[0], inst->op[1]) ? copyOf(w.reg) : copyOf(fix(inst->op[1])), t2 = newMM();
    put(OP_PFRCP, SZ_DWORD, &t2, &t1);
    put(OP_PFRCPIT1, SZ_DWORD, &t1, &t2);
    put(OP_PFRCPIT2, SZ_DWORD, &t1, &t2);
    put(OP_PFMUL, SZ_DWORD, &w.reg, &t1);
    finish(w);
}

// The square root as the value times its reciprocal square root, the
// estimate refined once.
void lowerSqrt(Inst *inst)
{
    Work w = working(inst->op[0]);
    Oper t1 = newMM(), t2 = newMM();
    put(OP_PFRSQRT, SZ_DWORD, &t1, &w.reg);
    put(OP_MOVQ, SZ_QWORD, &t2, &t1);
    put(OP_PFMUL, SZ_DWORD, &t1, &t1);
    put(OP_PFRSQIT1, SZ_DWORD, &t1, &w.reg);
    put(OP_PFRCPIT2, SZ_DWORD, &t1, &t2);
    put(OP_PFMUL, SZ_DWORD, &w.reg, &t1);
    finish(w);
}

void lowerSign(Inst *inst)
{
    Work w = working(inst->op[0]);
    bool neg = inst->opcode == OP_PS_FNEG;
    Oper m = neg ? maskConst(0x80000000u, 0) : maskConst(0x7FFFFFFFu, 0xFFFFFFFFu);
    put(neg ? OP_PXOR : OP_PAND, SZ_QWORD, &w.reg, &m);
    finish(w);
}

void lowerPush(Inst *inst)
{
    Oper v = fix(inst->op[0]);
    if (isMem(v) || v.opclass == OcConstant || v.mode == OmPoolConst) {
        put(OP_PUSH, SZ_DWORD, &v);
        return;
    }
    Oper esp = Oper_Register(4), n = Oper_Immediate(4), top = Oper_Memory(4, 0);
    put(OP_SUB, SZ_DWORD, &esp, &n);
    put(OP_MOVD, SZ_DWORD, &top, &v);
}

// The 3DNow! compare of a condition and, in terms of its mask being zero
// (E) or not (NE), when the condition holds.
struct CompareForm {
    uint16_t opcode;
    uint8_t whenHolds;
};

CompareForm compareForm(uint8_t cc)
{
    switch (cc) {
    case CC_B: return {OP_PFCMPGE, CC_E};
    case CC_AE: return {OP_PFCMPGE, CC_NE};
    case CC_BE: return {OP_PFCMPGT, CC_E};
    case CC_A: return {OP_PFCMPGT, CC_NE};
    case CC_E: return {OP_PFCMPEQ, CC_NE};
    case CC_NE: return {OP_PFCMPEQ, CC_E};
    default: internal("generate_mmx_code", 1550);
    }
}

void lowerCompare(Inst *inst)
{
    uint8_t c = inst->opcode == OP_PS_FCMPCCT ? inst->cc : uint8_t(inst->cc ^ 1);
    CompareForm form = compareForm(c);
    Oper t = copyOf(fix(inst->op[1]));
    Oper b = sameReg(inst->op[1], inst->op[2]) ? t : inRegister(fix(inst->op[2]));
    put(form.opcode, SZ_DWORD, &t, &b);
    Oper target = inst->op[0];
    if (target.opclass == OcLabel) {
        Oper r = RegAll_NewTemp();
        put(OP_MOVD, SZ_DWORD, &r, &t);
        FlagInst(put(OP_TEST, SZ_DWORD, &r, &r), INST_FLAGSUSED);
        put(OP_JCC, SZ_NONE, &target, nullptr, form.whenHolds);
        return;
    }
    Oper one = Oper_Immediate(1);
    put(OP_MOVD, SZ_DWORD, &target, &t);
    put(OP_AND, SZ_DWORD, &target, &one);
    if (form.whenHolds == CC_E)
        put(OP_XOR, SZ_DWORD, &target, &one);
}

// The compare of a joined select: its mask, all ones where the select's
// condition holds, in a new register the select takes.
void lowerMaskCompare(Inst *inst, const Inst *select)
{
    CompareForm form = compareForm(select->cc);
    Oper x = copyOf(fix(inst->op[1]));
    Oper b = sameReg(inst->op[1], inst->op[2]) ? x : inRegister(fix(inst->op[2]));
    put(form.opcode, SZ_DWORD, &x, &b);
    if (form.whenHolds == CC_E) {
        Oper ones = maskConst(0xFFFFFFFFu, 0xFFFFFFFFu);
        put(OP_PXOR, SZ_QWORD, &x, &ones);
    }
    S.masks[select] = x;
}

// op1 := mask ? op2 : op3, by the mask its compare made.
void lowerMaskSelect(Inst *inst)
{
    auto it = S.masks.find(inst);
    if (it == S.masks.end())
        internal("generate_mmx_code", 1660);
    Oper x = it->second, t = copyOf(fix(inst->op[1])), y = inRegister(fix(inst->op[2]));
    put(OP_PAND, SZ_QWORD, &t, &x);
    put(OP_PANDN, SZ_QWORD, &x, &y);
    put(OP_POR, SZ_QWORD, &x, &t);
    Oper d = fix(inst->op[0]);
    put(isMM(d) ? OP_MOVQ : OP_MOVD, isMM(d) ? int8_t(SZ_QWORD) : int8_t(SZ_DWORD), &d, &x);
}

void lowerReturn(Inst *inst)
{
    Oper v = inst->op[0];
    if (returnsInMM()) {
        if (isX87Class(v)) {
            Oper slot = bridgeSlot();
            put(OP_PS_FSTORE, SZ_DWORD, &slot, &v);
            v = slot;
        }
        Oper s = fix(v);
        if (isMM(s))
            put(OP_MOVQ, SZ_QWORD, InlineAsm_ReturnOp, &s);
        else
            put(OP_MOVD, SZ_DWORD, InlineAsm_ReturnOp, &s);
        RemoveInst(inst);
        return;
    }
    if (isX87Class(v))
        return;
    // the result goes back on the register stack through memory
    Oper s = fix(v), slot = bridgeSlot(), r = fpReg(RegAll_NewVirtReg(1));
    put(OP_MOVD, SZ_DWORD, &slot, &s);
    put(OP_PS_FLOAD, SZ_DWORD, &r, &slot);
    inst->op[0] = r;
    inst->flags |= INST_STALE;
}

// The narrow side of a meeting of the units kept with the x87 too: the
// instruction stays as it is.
bool bothX87(const Inst *inst)
{
    if (inst->opcode != OP_PS_FCONVERT)
        return false;
    const Oper &narrow = wide(inst->size2) ? inst->op[1] : inst->op[0];
    return isX87Class(narrow);
}

void lower()
{
    for (uint32_t k = 0; k < S.list.size(); ++k) {
        Inst *inst = S.list[k];
        if (inst->opcode == OP_NOOP)
            continue;
        // an MMX register the x87 pass could not take is always taken here
        bool mmSource = inst->opcode == OP_PS_FLOAD && inst->op[1].mode == OmMMReg;
        bool mmReturn = inst->opcode == OP_PS_FRET && returnsInMM();
        if ((S.x87[k] && !mmSource && !mmReturn) || (S.bridge[k] && bothX87(inst)))
            continue;
        S.cur = inst;
        bool replaced = true;
        switch (inst->opcode) {
        case OP_PS_FLOAD: lowerLoad(inst); break;
        case OP_PS_FSTORE: lowerLoad(inst); break;
        case OP_PS_FILOAD:
        case OP_PS_FULOAD: lowerIntLoad(inst); break;
        case OP_PS_FISTORE:
        case OP_PS_FUSTORE: lowerIntStore(inst); break;
        case OP_PS_FCONVERT: lowerConvert(inst); break;
        case OP_PS_FADD:
        case OP_PS_FSUB:
        case OP_PS_FMUL: lowerArith(inst); break;
        case OP_PS_FDIV: lowerDivide(inst); break;
        case OP_PS_FSQRT: lowerSqrt(inst); break;
        case OP_PS_FNEG:
        case OP_PS_FABS: lowerSign(inst); break;
        case OP_PS_FPUSH: lowerPush(inst); break;
        case OP_PS_FRET:
            lowerReturn(inst);
            replaced = false;
            break;
        case OP_PS_FPOP: break;
        case OP_PS_FCMPCCT:
        case OP_PS_FCMPCCF: lowerCompare(inst); break;
        case OP_PS_FCMPCC:
            if (S.partner[k] < 0)
                internal("generate_mmx_code", 1624);
            lowerMaskCompare(inst, S.list[S.partner[k]]);
            break;
        case OP_PS_FCMOVCC: lowerMaskSelect(inst); break;
        case OP_PS_TRUNC:
            FloatUnits_DropRoundingBracket(S, k);
            replaced = false;
            break;
        default:
            replaced = false;
            if (FloatUnits_IsFloatPseudo(inst->opcode))
                break;
            for (Oper &o : inst->op)
                if (K63DFloat_IsMMOperand(&o)) {
                    Oper fixed;
                    FixupK63D(&o, &fixed);
                    o = fixed;
                    inst->flags |= INST_STALE;
                }
            break;
        }
        if (replaced)
            RemoveInst(inst);
    }
}

}  // namespace

Oper *FixupK63D(const Oper *in, Oper *out)
{
    if (!FloatUnits_Fixup(S, in, out, kMMX, OmMMReg))
        internal("FixupK63D", 112);
    return out;
}

bool K63DFloat_IsMMOperand(const Oper *op) { return FloatUnits_IsUnitOperand(S, op, kMMX, OmMMReg); }

bool K63DFloat_ForceX87(uint16_t reg) { return FloatUnits_ForceX87(S, reg); }

void generate_mmx_code() { FloatUnits_Run(S, decide, lower, OmMMReg); }
