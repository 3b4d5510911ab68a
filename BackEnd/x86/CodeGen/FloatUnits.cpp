/*
 * Divides a function's floating registers between the x87 and another unit, and emits the code
 * that carries values across. FloatUnits_Start numbers the instructions, FloatUnits_MarkStretches
 * records where each register is in use, and FloatUnits_ForceX87 with FloatUnits_AddToSet spreads
 * an x87 choice over those positions through the shared work list. FloatUnits_AssignRest must come
 * after that spreading, since it settles whatever is still undecided. The lowering helpers then
 * insert before `s.cur` and share one frame slot.
 */
#include "BackEnd/x86/CodeGen/FloatUnits.h"

#include "BackEnd/x86/CodeGen/GenRegAll.h"
#include "BackEnd/x86/CodeGen/StackFrame.h"

bool FloatUnits_OnlyX87(uint16_t op)
{
    switch (op) {
    case OP_PS_FSIN:
    case OP_PS_FCOS:
    case OP_PS_FTAN:
    case OP_PS_FSINCOS:
    case OP_PS_FPOW:
    case OP_PS_FATAN2:
    case OP_PS_QPUSH:
    case OP_PS_QRET:
    case OP_PS_FFIX: return true;
    default: return false;
    }
}

bool FloatUnits_OtherwiseX87(const Inst *inst, bool wideSize, bool mmxIsX87)
{
    // Size alone decides here: a pseudo-operation names floating registers itself, so the operand
    // test below would keep every such one on the x87.
    if (FloatUnits_IsFloatPseudo(inst->opcode))
        return wideSize;
    if (OpcodeTable[inst->opcode].isX87)
        return true;
    for (const Oper &o : inst->op)
        if (o.mode == OmFPReg || (mmxIsX87 && o.mode == OmMMReg))
            return true;
    return false;
}

// Instructions emitted later do not enter the list, so positions stay valid during lowering.
void FloatUnits_Start(FloatUnits_Split &s)
{
    for (Inst *i = InstList.first; i; i = i->next)
        s.list.push_back(i);
}

// Clears `bridge`, so a pass can mark its meetings only after this call.
void FloatUnits_MarkStretches(FloatUnits_Split &s)
{
    const uint32_t n = uint32_t(s.list.size());
    s.x87.assign(n, 0);
    s.bridge.assign(n, 0);
    // The extra entry n stands for itself and stops a search that runs past the last instruction.
    s.skip.resize(n + 1);
    for (uint32_t k = 0; k <= n; ++k)
        s.skip[k] = k;
    for (uint32_t k = 0; k < n; ++k) {
        Inst *inst = s.list[k];
        if (inst->opcode == OP_NOOP)
            continue;
        for (const Oper &o : inst->op)
            if (FloatUnits_IsVirt(o)) {
                FloatUnits_Reg &r = s.regs[o.reg];
                if (r.first < 0)
                    r.first = int32_t(k);
                r.last = int32_t(k);
            }
    }
}

namespace {

// Finds the first position at or after k not yet visited, shortening the chain on the way. With 2
// to 4 visited, skip[3] is 4 and skip[4] is 5, so a search from 3 sets skip[3] to 5 and returns 5.
uint32_t nextFree(FloatUnits_Split &s, uint32_t k)
{
    while (s.skip[k] != k) {
        s.skip[k] = s.skip[s.skip[k]];
        k = s.skip[k];
    }
    return k;
}

}  // namespace

void FloatUnits_AddToSet(FloatUnits_Split &s, int32_t from, int32_t to)
{
    // Trimming can empty a stretch: a single reference at 5 with `trimFirst` gives 6 to 5.
    if (from < 0 || to < from)
        return;
    for (uint32_t k = nextFree(s, uint32_t(from)); k <= uint32_t(to); k = nextFree(s, k)) {
        s.skip[k] = k + 1;
        // A bridge counts as visited but is not queued, so the closure does not spread through its
        // operands.
        if (s.skipBridges && s.bridge[k])
            continue;
        s.x87[k] = 1;
        s.work.push_back(k);
    }
}

bool FloatUnits_ForceX87(FloatUnits_Split &s, uint16_t reg)
{
    FloatUnits_Reg &r = s.regs[reg];
    if (r.kind != FloatUnits_Undecided)
        return false;
    // Set before the stretch is added, so each register spreads once and the closure ends.
    r.kind = FloatUnits_X87;
    if (r.first >= 0)
        FloatUnits_AddToSet(s, r.first + (r.trimFirst ? 1 : 0), r.last - (r.trimLast ? 1 : 0));
    return true;
}

void FloatUnits_AssignRest(FloatUnits_Split &s, uint8_t kind, int regClass)
{
    for (auto &[reg, r] : s.regs)
        if (r.kind == FloatUnits_Undecided) {
            r.kind = kind;
            r.vreg = RegAll_NewVirtReg(regClass);
        }
}

bool FloatUnits_Fixup(const FloatUnits_Split &s, const Oper *in, Oper *out, uint8_t kind, uint8_t mode)
{
    if (FloatUnits_IsVirt(*in)) {
        auto it = s.regs.find(in->reg);
        if (it == s.regs.end() || it->second.kind != kind)
            return false;
        // Copied first, so `in` and `out` may be the same operand.
        Oper ref = *in;
        *out = FloatUnits_RegOper(mode, it->second.vreg);
        out->ref = ref.ref;
        return true;
    }
    *out = *in;
    return true;
}

bool FloatUnits_IsUnitOperand(const FloatUnits_Split &s, const Oper *op, uint8_t kind, uint8_t mode)
{
    if (op->mode == mode)
        return true;
    if (!FloatUnits_IsVirt(*op))
        return false;
    auto it = s.regs.find(op->reg);
    return it != s.regs.end() && it->second.kind == kind;
}

Oper FloatUnits_RegOper(uint8_t mode, uint16_t r)
{
    Oper o;
    return *RegClassOp(&o, mode, nullptr, r, kNoReg);
}

Inst *FloatUnits_Put(FloatUnits_Split &s, uint16_t opcode, int8_t size, const Oper *a, const Oper *b, uint8_t cc,
                     int8_t size2)
{
    Inst *i = NewInst(opcode, cc, a, b, nullptr, size, size2);
    InsInstBefore(s.cur, i);
    return i;
}

// Made on first use and then shared, so a value must be loaded before the next one is stored.
Oper FloatUnits_BridgeSlot(FloatUnits_Split &s)
{
    if (!s.slot.ref)
        s.slot = StackFrame_NewSpillLocation(8);
    return s.slot;
}

void FloatUnits_PutLabel(FloatUnits_Split &s, uint32_t l)
{
    Oper o = Oper_Label(l);
    FloatUnits_Put(s, OP_LABEL, SZ_NONE, &o);
}

void FloatUnits_Jump(FloatUnits_Split &s, uint8_t cc, uint32_t l)
{
    Oper o = Oper_Label(l);
    FloatUnits_Put(s, cc == kNoCC ? OP_JMP : OP_JCC, SZ_NONE, &o, nullptr, cc);
}

// For 0x80000081 the half is 0x40000040, exactly between two single-precision values; the sticky
// bit makes it 0x40000041, which rounds up as the whole value would.
Oper FloatUnits_HalfWithStickyBit(FloatUnits_Split &s, const Oper &src)
{
    Oper half = RegAll_NewTemp(), low = RegAll_NewTemp(), one = Oper_Immediate(1);
    FloatUnits_Put(s, OP_MOV, SZ_DWORD, &half, &src);
    FloatUnits_Put(s, OP_SHR, SZ_DWORD, &half, &one);
    FloatUnits_Put(s, OP_MOV, SZ_DWORD, &low, &src);
    FloatUnits_Put(s, OP_AND, SZ_DWORD, &low, &one);
    FloatUnits_Put(s, OP_OR, SZ_DWORD, &half, &low);
    return half;
}

void FloatUnits_FromRegisterStack(FloatUnits_Split &s, const Oper &d, const Oper &st, int8_t size, uint16_t move)
{
    Oper r = FloatUnits_RegOper(OmFPReg, RegAll_NewVirtReg(1)), slot = FloatUnits_BridgeSlot(s);
    FloatUnits_Put(s, OP_PS_FLOAD, size, &r, &st);
    FloatUnits_Put(s, OP_PS_FSTORE, size, &slot, &r);
    FloatUnits_Put(s, move, size, &d, &slot);
}

// Both markers go or neither does: reaching x87 work, the end of the node or a 64-bit integer
// store first leaves the bracket in place.
void FloatUnits_DropRoundingBracket(FloatUnits_Split &s, uint32_t k)
{
    for (uint32_t j = k + 1; j < s.list.size(); ++j) {
        Inst *i = s.list[j];
        if (s.x87[j] || (i->flags & INST_ENDNODE))
            return;
        if ((i->opcode == OP_PS_FISTORE || i->opcode == OP_PS_FUSTORE) && i->size2 == SZ_QWORD)
            return;
        if (i->opcode == OP_PS_ROUND) {
            NoopAwayInst(s.list[k]);
            NoopAwayInst(i);
            return;
        }
    }
}
