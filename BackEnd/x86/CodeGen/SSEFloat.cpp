#include "BackEnd/x86/CodeGen/SSEFloat.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "BackEnd/x86/CodeGen/CodeGen.h"
#include "BackEnd/x86/CodeGen/ConstPool.h"
#include "BackEnd/x86/CodeGen/FloatUnits.h"
#include "BackEnd/x86/CodeGen/GenExprFloat.h"
#include "BackEnd/x86/CodeGen/GenRegAll.h"
#include "BackEnd/x86/CodeGen/InlineAsm.h"
#include "BackEnd/x86/CodeGen/Inst.h"
#include "BackEnd/x86/CodeGen/MchLst.h"
#include "BackEnd/x86/CodeGen/Oper.h"
#include "BackEnd/x86/CodeGen/StackFloat.h"
#include "BackEnd/x86/CodeGen/StackFrame.h"
#include "BackEnd/x86/CodeGen/Vector.h"
#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CParser.h"

// The decision is a closure over live ranges: an instruction that must stay
// with the x87 unit (an extended or, without sse2, a double value, a
// transcendental function, a result returned on the register stack) keeps
// every floating register it names with the x87, and with each register
// every floating instruction inside that register's range. What is left
// never shares a register with x87 code, so the two units meet only where
// a call leaves its result on the register stack, where a function returns
// its result there, where a 64-bit integer conversion goes through the x87
// and where a conversion joins a narrow format to a wide one: there the
// value passes through a frame slot, which also rounds it as SSE would.

namespace {

constexpr const char *kModule = "BackEnd/x86/CodeGen/SSEFloat";

[[noreturn]] void internal(const char *function, int line)
{
    MlInternalError(1, nullptr, kModule, function, line);
    throw RegAll_FunctionAbandoned{};
}

constexpr uint8_t kXMM = 4, kX87 = FloatUnits_X87;

// The x87 side of a meeting keeps its whole stretch; the closure passes over
// the meeting itself, where the value crosses through memory.
struct State : FloatUnits_Split {
    State() { skipBridges = true; }
    // the arguments whose registers the XMM unit took over, with their XMM
    // registers, loaded from their slots on entry
    std::vector<std::pair<Object *, uint16_t>> arguments;
} S;

IntegralType kVector16 = {{TK_INT, 16}, 16};

bool isMem(const Oper &o) { return o.opclass == OcMemory; }
bool isXMM(const Oper &o) { return o.mode == OmXMMReg; }

// A size SSE cannot hold.
bool wide(int8_t s) { return s == SZ_TBYTE || (s == SZ_QWORD && !copts.sse2); }

// Whether the instruction must be carried out by the x87 unit as it stands.
bool needsX87(const Inst *inst)
{
    if (FloatUnits_OnlyX87(inst->opcode))
        return true;
    switch (inst->opcode) {
    case OP_PS_FLOAD: return (inst->op[0].flags & INTRINSIC_X87) || wide(inst->size);
    case OP_PS_FCONVERT: return wide(inst->size2) && wide(inst->size);
    case OP_PS_FILOAD:
    case OP_PS_FULOAD: return wide(inst->size2);
    case OP_PS_FISTORE:
    case OP_PS_FUSTORE: return wide(inst->size);
    case OP_PS_ROUND:
    case OP_PS_TRUNC: return false;
    default: break;
    }
    return FloatUnits_OtherwiseX87(inst, wide(inst->size), true);
}

bool returnsInXMM() { return InlineAsm_ReturnOp && InlineAsm_ReturnOp->mode == OmXMMReg; }
bool returnsInMM() { return InlineAsm_ReturnOp && InlineAsm_ReturnOp->mode == OmMMReg; }

bool isX87Class(const Oper &o) { return FloatUnits_IsVirt(o) && S.regs[o.reg].kind == kX87; }

Oper xmmReg(uint16_t r);

// A floating variable whose register went to the XMM unit lives in its XMM
// register from here on: the x87 passes neither keep nor load it.
void takeOverVariables()
{
    std::vector<uint16_t> taken;
    for (const auto &[reg, r] : S.regs)
        if (r.kind == kXMM && RegAll_FloatVariableObject(reg))
            taken.push_back(reg);
    std::sort(taken.begin(), taken.end());
    for (uint16_t reg : taken) {
        Object *v = RegAll_FloatVariableObject(reg);
        uint16_t x = S.regs[reg].vreg;
        if (VarInfo *info = CodeGen_GetVarInfo(v)) {
            info->regClass = 3;
            info->virtualReg = x;
        }
        RegAll_DropFloatVariableRegister(reg);
        if (StackFrame_IsArgument(v))
            S.arguments.emplace_back(v, x);
    }
}

// An argument the XMM unit keeps comes from its slot where the function
// begins.
void loadArguments()
{
    for (auto &[v, x] : S.arguments) {
        Oper r = xmmReg(x), slot = StackFrame_LocalOperand(v);
        int8_t size = v->type->size == 4 ? int8_t(SZ_DWORD) : int8_t(SZ_QWORD);
        InsInstBefore(InstList.first, NewInst(OP_MOVS, kNoCC, &r, &slot, nullptr, size, SZ_NONE));
    }
}

void decide()
{
    FloatUnits_MarkStretches(S);
    const uint32_t n = uint32_t(S.list.size());
    for (uint32_t k = 0; k < n; ++k) {
        Inst *inst = S.list[k];
        if (inst->opcode == OP_NOOP)
            continue;
        if (inst->opcode == OP_PS_FCONVERT && wide(inst->size) != wide(inst->size2))
            S.bridge[k] = 1;
        // the SSE conventions' results, which either unit may hold
        if (inst->opcode == OP_PS_FLOAD && (inst->op[1].mode == OmXMMReg || inst->op[1].mode == OmMMReg))
            S.bridge[k] = 1;
        if (inst->opcode == OP_PS_FRET && (returnsInXMM() || returnsInMM()))
            S.bridge[k] = 1;
    }
    for (uint32_t k = 0; k < n; ++k) {
        Inst *inst = S.list[k];
        if (inst->opcode == OP_NOOP)
            continue;
        if (S.bridge[k]) {
            // a conversion between the units: its wide side is the x87's
            const Oper &x87Side = wide(inst->size2) ? inst->op[0] : inst->op[1];
            if (inst->opcode == OP_PS_FCONVERT && FloatUnits_IsVirt(x87Side))
                SSEFloat_ForceX87(x87Side.reg);
        } else if (needsX87(inst)) {
            FloatUnits_AddToSet(S, k, k);
        }
    }
    FloatUnits_Close(S, [](uint32_t) {});
    FloatUnits_AssignRest(S, kXMM, 3);
    takeOverVariables();
}

// ---- emission ----

Inst *put(uint16_t opcode, int8_t size, const Oper *a = nullptr, const Oper *b = nullptr, uint8_t cc = kNoCC,
          int8_t size2 = SZ_NONE)
{
    return FloatUnits_Put(S, opcode, size, a, b, cc, size2);
}

Oper xmmReg(uint16_t r) { return FloatUnits_RegOper(OmXMMReg, r); }
Oper newXMM() { return xmmReg(RegAll_NewVirtReg(3)); }
Oper fpReg(uint16_t r) { return FloatUnits_RegOper(OmFPReg, r); }

Oper fix(const Oper &in, int8_t size)
{
    Oper out;
    FixupSSE(&in, size, &out);
    return out;
}

Oper bridgeSlot() { return FloatUnits_BridgeSlot(S); }

Oper floatConst(long double v, int8_t format)
{
    Oper c;
    ConstPool_FloatConstOp(&c, v, format == SZ_QWORD ? &stdouble : &stfloat);
    return c;
}

Oper maskConst(uint32_t lowLo, uint32_t lowHi)
{
    Oper c;
    ConstPool_XMMIntConstOp(&c, 0, 0, lowLo, lowHi, &kVector16, 16);
    return c;
}

void putLabel(uint32_t l) { FloatUnits_PutLabel(S, l); }
void jump(uint8_t cc, uint32_t l) { FloatUnits_Jump(S, cc, l); }

// A register of the XMM class holding `x` (a copy when it is memory).
Oper inRegister(const Oper &x, int8_t size)
{
    if (isXMM(x))
        return x;
    Oper w = newXMM();
    put(OP_MOVS, size, &w, &x);
    return w;
}

// ---- the rules ----

void lowerLoad(Inst *inst)
{
    const Oper &D = inst->op[0], &src = inst->op[1];
    int8_t size = inst->size;
    if (src.mode == OmMMReg) {
        // a 3DNow! convention's result
        Oper slot = bridgeSlot();
        put(OP_MOVD, SZ_DWORD, &slot, &src);
        if (isX87Class(D)) {
            put(OP_PS_FLOAD, size, &D, &slot);
            return;
        }
        Oper d = fix(D, size);
        put(OP_MOVS, size, &d, &slot);
        return;
    }
    if (src.mode == OmFPReg && src.reg < 8) {
        FloatUnits_FromRegisterStack(S, fix(D, size), src, size, OP_MOVS);
        return;
    }
    if (isX87Class(D)) {
        // an SSE convention's result for a value the x87 holds
        Oper slot = bridgeSlot();
        put(OP_MOVS, size, &slot, &src);
        put(OP_PS_FLOAD, size, &D, &slot);
        return;
    }
    Oper d = fix(D, size), s = fix(src, size);
    if (isXMM(s) && s.reg == d.reg)
        return;
    put(OP_MOVS, size, &d, &s);
}

void lowerStore(Inst *inst)
{
    int8_t size = inst->size;
    Oper d = fix(inst->op[0], size), s = fix(inst->op[1], size);
    if (isXMM(d) && isXMM(s) && d.reg == s.reg)
        return;
    if (isMem(d) && isMem(s)) {
        for (int32_t half = 0; half < (size == SZ_QWORD ? 2 : 1); ++half) {
            Oper r = RegAll_NewTemp(), from = s, to = d;
            from.disp += 4 * half;
            to.disp += 4 * half;
            put(OP_MOV, SZ_DWORD, &r, &from);
            put(OP_MOV, SZ_DWORD, &to, &r);
        }
        return;
    }
    put(OP_MOVS, size, &d, &s);
}

void lowerIntLoad(Inst *inst)
{
    const Oper &D = inst->op[0];
    Oper src = inst->op[1];
    int8_t intSize = inst->size, format = inst->size2;
    bool isSigned = inst->opcode == OP_PS_FILOAD;
    Oper d = fix(D, format);
    if (intSize == SZ_QWORD) {
        // the x87 unit converts 64-bit integers exactly and rounds once
        Oper r = fpReg(RegAll_NewVirtReg(1)), slot = bridgeSlot();
        put(inst->opcode, intSize, &r, &src, kNoCC, format);
        put(OP_PS_FSTORE, format, &slot, &r);
        put(OP_MOVS, format, &d, &slot);
        return;
    }
    if (intSize > SZ_QWORD || intSize < SZ_BYTE)
        internal("generate_sse_code", 814);
    if (intSize < SZ_DWORD || src.opclass == OcConstant) {
        Oper r = RegAll_NewTemp();
        if (src.opclass == OcConstant)
            put(OP_MOV, SZ_DWORD, &r, &src);
        else
            put(isSigned ? OP_MOVSX : OP_MOVZX, intSize, &r, &src, kNoCC, SZ_DWORD);
        src = r;
        // a zero-extended char or short is a non-negative int
        isSigned = true;
    }
    if (isSigned) {
        put(OP_CVTI2FS, SZ_DWORD, &d, &src, kNoCC, format);
        return;
    }
    if (isMem(src)) {
        Oper r = RegAll_NewTemp();
        put(OP_MOV, SZ_DWORD, &r, &src);
        src = r;
    }
    Oper zero = Oper_Immediate(0);
    uint32_t done = CodeGen_NewLabel();
    if (format == SZ_QWORD) {
        // every unsigned int is a double: converted as signed, 2^32 added
        // back exactly to a negative result
        put(OP_CVTI2FS, SZ_DWORD, &d, &src, kNoCC, format);
        FlagInst(put(OP_CMP, SZ_DWORD, &src, &zero), INST_FLAGSUSED);
        jump(7, done);  // GE
        Oper c = floatConst(4294967296.0L, format);
        put(OP_ADDS, format, &d, &c);
        putLabel(done);
        return;
    }
    uint32_t big = CodeGen_NewLabel();
    FloatUnits_UnsignedToFloat(
        S, src, big, done, [&](const Oper &v) { put(OP_CVTI2FS, SZ_DWORD, &d, &v, kNoCC, format); },
        [&] { put(OP_ADDS, format, &d, &d); });
}

void lowerIntStore(Inst *inst)
{
    const Oper &D = inst->op[0];
    int8_t format = inst->size, intSize = inst->size2;
    bool isSigned = inst->opcode == OP_PS_FISTORE;
    Oper s = fix(inst->op[1], format);
    if (intSize == SZ_QWORD) {
        // through the x87 unit: the value goes by memory to a new x87
        // register, which the instruction itself then converts
        Oper from = s;
        if (isXMM(s)) {
            from = bridgeSlot();
            put(OP_MOVS, format, &from, &s);
        }
        Oper r = fpReg(RegAll_NewVirtReg(1));
        put(OP_PS_FLOAD, format, &r, &from);
        inst->op[1] = r;
        inst->flags |= INST_STALE;
        return;
    }
    if (intSize > SZ_QWORD || intSize < SZ_BYTE)
        internal("generate_sse_code", 872);
    if (!isSigned && intSize == SZ_DWORD) {
        // a value from 2^31 up is reduced by 2^32, which leaves the low 32
        // bits of the truncated result as they are
        Oper w = newXMM(), c31 = floatConst(2147483648.0L, format), c32 = floatConst(4294967296.0L, format);
        put(OP_MOVS, format, &w, &s);
        FlagInst(put(OP_COMIS, format, &w, &c31), INST_FLAGSUSED);
        uint32_t small = CodeGen_NewLabel();
        jump(CC_B, small);
        put(OP_SUBS, format, &w, &c32);
        putLabel(small);
        s = w;
    }
    if (D.mode == OmReg) {
        put(OP_CVTTF2IS, format, &D, &s, kNoCC, SZ_DWORD);
        return;
    }
    Oper r = RegAll_NewTemp();
    put(OP_CVTTF2IS, format, &r, &s, kNoCC, SZ_DWORD);
    if (intSize == SZ_BYTE) {
        Oper b = RegAll_NewTemp();
        put(OP_MOV, SZ_DWORD, &b, &r);
        put(OP_MOV, SZ_BYTE, &D, &b);
        return;
    }
    put(OP_MOV, intSize, &D, &r);
}

void lowerConvert(Inst *inst)
{
    int8_t from = inst->size, to = inst->size2;
    if (wide(to) != wide(from)) {
        int8_t narrow = wide(to) ? from : to;
        FloatUnits_ConvertAcross(S, inst, wide(to), OP_MOVS, [&](const Oper &o) { return fix(o, narrow); });
        return;
    }
    Oper d = fix(inst->op[0], to), s = fix(inst->op[1], from);
    if (from == to) {
        if (!(isXMM(s) && s.reg == d.reg))
            put(OP_MOVS, to, &d, &s);
        return;
    }
    put(OP_CVTF2FS, from, &d, &s, kNoCC, to);
}

uint16_t ArithInst(uint16_t pseudo)
{
    switch (pseudo) {
    case OP_PS_FADD: return OP_ADDS;
    case OP_PS_FMUL: return OP_MULS;
    case OP_PS_FSUB: return OP_SUBS;
    case OP_PS_FDIV: return OP_DIVS;
    case OP_PS_FSQRT: return OP_SQRTS;
    default: internal("ArithInst", 29);
    }
}

bool sameReg(const Oper &a, const Oper &b) { return FloatUnits_IsVirt(a) && FloatUnits_IsVirt(b) && a.reg == b.reg; }

void lowerArith(Inst *inst)
{
    int8_t size = inst->size;
    Oper d = fix(inst->op[0], size);
    uint16_t op = ArithInst(inst->opcode);
    if (op == OP_SQRTS || sameReg(inst->op[0], inst->op[1])) {
        put(op, size, &d, &d);
        return;
    }
    Oper s = fix(inst->op[1], size);
    put(op, size, &d, &s);
}

void lowerSign(Inst *inst)
{
    int8_t size = inst->size;
    Oper d = fix(inst->op[0], size);
    bool neg = inst->opcode == OP_PS_FNEG;
    Oper m = size == SZ_QWORD ? (neg ? maskConst(0, 0x80000000u) : maskConst(0xFFFFFFFFu, 0x7FFFFFFFu))
                              : (neg ? maskConst(0x80000000u, 0) : maskConst(0x7FFFFFFFu, 0xFFFFFFFFu));
    put(neg ? OP_XORP : OP_ANDP, size, &d, &m);
}

void lowerPush(Inst *inst)
{
    int8_t size = inst->size;
    Oper v = fix(inst->op[0], size);
    if (isMem(v)) {
        if (size == SZ_QWORD) {
            Oper high = v;
            high.disp += 4;
            put(OP_PUSH, SZ_DWORD, &high);
        }
        put(OP_PUSH, SZ_DWORD, &v);
        return;
    }
    Oper esp = Oper_Register(4), n = Oper_Immediate(size == SZ_QWORD ? 8 : 4), top = Oper_Memory(4, 0);
    put(OP_SUB, SZ_DWORD, &esp, &n);
    put(OP_MOVS, size, &top, &v);
}

// COMIS of the pseudo-op's two operands; the left one in a register.
void compare(Inst *inst)
{
    int8_t size = inst->size;
    Oper a = inRegister(fix(inst->op[1], size), size);
    Oper b = sameReg(inst->op[1], inst->op[2]) ? a : fix(inst->op[2], size);
    FlagInst(put(OP_COMIS, size, &a, &b), INST_FLAGSUSED);
}

// After COMIS every relation but != is false for unordered operands (PF
// set); the flags alone say so for A and AE, the others test parity.
bool needsParity(uint8_t cc) { return cc != CC_A && cc != CC_AE; }

void lowerCompare(Inst *inst)
{
    Oper target = inst->op[0];
    bool whenTrue = inst->opcode == OP_PS_FCMPCCT;
    bool setForm = target.opclass != OcLabel;
    uint8_t cc = inst->cc, c = whenTrue ? cc : uint8_t(cc ^ 1);
    if (setForm) {
        Oper v = Oper_Immediate(0);
        put(OP_MOV, SZ_DWORD, &target, &v);
    }
    compare(inst);
    if (!needsParity(cc)) {
        put(setForm ? OP_SETCC : OP_JCC, setForm ? int8_t(SZ_BYTE) : int8_t(SZ_NONE), &target, nullptr, c);
        return;
    }
    // the answer for unordered operands
    bool u = whenTrue ? cc == CC_NE : cc != CC_NE;
    if (setForm) {
        Oper p = RegAll_NewTemp();
        put(OP_SETCC, SZ_BYTE, &p, nullptr, u ? CC_P : CC_NP);
        put(OP_SETCC, SZ_BYTE, &target, nullptr, c);
        put(u ? OP_OR : OP_AND, SZ_BYTE, &target, &p);
        return;
    }
    if (u) {
        put(OP_JCC, SZ_NONE, &target, nullptr, CC_P);
        put(OP_JCC, SZ_NONE, &target, nullptr, c);
        return;
    }
    uint32_t skip = CodeGen_NewLabel();
    jump(CC_P, skip);
    put(OP_JCC, SZ_NONE, &target, nullptr, c);
    putLabel(skip);
}

// .fcmovcc M, X, Y: X when the condition holds, else Y, chosen by a branch
// on the flags (there is no conditional move between XMM registers).
void lowerCondMove(Inst *inst)
{
    int8_t size = inst->size;
    uint8_t cc = inst->cc;
    bool axForm = inst->flags & INST_AXUSED;
    if (axForm) {
        Oper eax = Oper_Register(0), zero = Oper_Immediate(0);
        FlagInst(put(OP_CMP, SZ_DWORD, &eax, &zero), INST_FLAGSUSED);
    }
    bool floatFlags = !axForm && !(inst->flags & INST_INTFLAGS);
    Oper m = fix(inst->op[0], size), x = fix(inst->op[1], size), y = fix(inst->op[2], size), w = newXMM();
    put(OP_MOVS, size, &w, &x);
    uint32_t done = CodeGen_NewLabel();
    if (floatFlags && needsParity(cc)) {
        if (cc == CC_NE) {
            jump(CC_P, done);
            jump(cc, done);
        } else {
            uint32_t other = CodeGen_NewLabel();
            jump(CC_P, other);
            jump(cc, done);
            putLabel(other);
        }
    } else {
        jump(cc, done);
    }
    put(OP_MOVS, size, &w, &y);
    putLabel(done);
    put(OP_MOVS, size, &m, &w);
}

void lower()
{
    for (uint32_t k = 0; k < S.list.size(); ++k) {
        Inst *inst = S.list[k];
        if (S.x87[k] || inst->opcode == OP_NOOP)
            continue;
        if (S.bridge[k] && inst->opcode == OP_PS_FCONVERT) {
            // both sides with the x87 when the narrow one was kept there too
            const Oper &narrow = wide(inst->size2) ? inst->op[1] : inst->op[0];
            if (FloatUnits_IsVirt(narrow) && S.regs[narrow.reg].kind == kX87)
                continue;
        }
        S.cur = inst;
        bool replaced = true;
        switch (inst->opcode) {
        case OP_PS_FLOAD: lowerLoad(inst); break;
        case OP_PS_FSTORE: lowerStore(inst); break;
        case OP_PS_FILOAD:
        case OP_PS_FULOAD: lowerIntLoad(inst); break;
        case OP_PS_FISTORE:
        case OP_PS_FUSTORE:
            lowerIntStore(inst);
            replaced = inst->size2 != SZ_QWORD;
            break;
        case OP_PS_FCONVERT: lowerConvert(inst); break;
        case OP_PS_FADD:
        case OP_PS_FSUB:
        case OP_PS_FMUL:
        case OP_PS_FDIV:
        case OP_PS_FSQRT: lowerArith(inst); break;
        case OP_PS_FNEG:
        case OP_PS_FABS: lowerSign(inst); break;
        case OP_PS_FPUSH: lowerPush(inst); break;
        case OP_PS_FRET: {
            if (returnsInMM()) {
                // a 3DNow! convention's result, through memory
                Oper v = inst->op[0], slot = bridgeSlot();
                if (isX87Class(v)) {
                    put(OP_PS_FSTORE, inst->size, &slot, &v);
                } else {
                    Oper s = fix(v, inst->size);
                    put(OP_MOVS, inst->size, &slot, &s);
                }
                put(OP_MOVD, SZ_DWORD, InlineAsm_ReturnOp, &slot);
                break;
            }
            if (returnsInXMM()) {
                Oper v = inst->op[0];
                if (isX87Class(v)) {
                    Oper slot = bridgeSlot();
                    put(OP_PS_FSTORE, inst->size, &slot, &v);
                    v = slot;
                }
                Oper s = fix(v, inst->size);
                put(OP_MOVS, inst->size, InlineAsm_ReturnOp, &s);
                break;
            }
            // the result goes back on the register stack through memory,
            // rounded as each operation before was
            Oper v = fix(inst->op[0], inst->size), slot = bridgeSlot(), r = fpReg(RegAll_NewVirtReg(1));
            if (isXMM(v)) {
                put(OP_MOVS, inst->size, &slot, &v);
                v = slot;
            }
            put(OP_PS_FLOAD, inst->size, &r, &v);
            inst->op[0] = r;
            inst->flags |= INST_STALE;
            replaced = false;
            break;
        }
        case OP_PS_FPOP: break;
        case OP_PS_FCMPCCT:
        case OP_PS_FCMPCCF: lowerCompare(inst); break;
        case OP_PS_FCMPCC: compare(inst); break;
        case OP_PS_FCMOVCC: lowerCondMove(inst); break;
        case OP_PS_TRUNC:
            FloatUnits_DropRoundingBracket(S, k);
            replaced = false;
            break;
        default: replaced = false; break;
        }
        if (replaced)
            RemoveInst(inst);
    }
    loadArguments();
}

}  // namespace

Oper *FixupSSE(const Oper *in, int8_t, Oper *out)
{
    if (!FloatUnits_Fixup(S, in, out, kXMM, OmXMMReg))
        internal("FixupSSE", 78);
    return out;
}

bool SSEFloat_IsXMMOperand(const Oper *op) { return FloatUnits_IsUnitOperand(S, op, kXMM, OmXMMReg); }

bool SSEFloat_ForceX87(uint16_t reg) { return FloatUnits_ForceX87(S, reg); }

void generate_sse_code() { FloatUnits_Run(S, decide, lower, OmXMMReg); }
