// The peephole optimizer. It runs on the finished instruction list of one
// function (physical registers, frame code in place) and keeps no state
// between functions. Every rewrite that may change EFLAGS asks the
// `flagsused` bit the flags-liveness step leaves on each instruction.
// Instructions written in inline assembler or marked `nopeep` are never
// rewritten, and no rule takes them as the second instruction of a pattern.
#include "BackEnd/x86/CodeGen/Peephole.h"

#include <algorithm>
#include <utility>
#include <cmath>
#include <unordered_map>
#include <vector>

#include "BackEnd/x86/CodeGen/BEFlowGraph.h"
#include "BackEnd/x86/CodeGen/CodeGen.h"
#include "BackEnd/x86/CodeGen/ConstPool.h"
#include "BackEnd/x86/CodeGen/Inst.h"
#include "BackEnd/x86/CodeGen/MchLst.h"
#include "BackEnd/x86/CodeGen/StackFrame.h"
#include "FrontEnd/C/CScope.h"
#include "BackEnd/x86/CodeGen/GenRegAll.h"
#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CParser.h"

namespace {

constexpr uint32_t kAllFlags = 0x3FFFF;
constexpr uint32_t kFlagO = 7u << 0, kFlagC = 7u << 12;

// Flags live at the end of each block, for the rules that look past it,
// and after each instruction, for the rules that write more flags than the
// instruction they replace.
std::unordered_map<const BEFNode *, uint32_t> gLiveOut;
std::unordered_map<const Inst *, uint32_t> gLiveAfter;

bool untouchable(const Inst *inst)
{
    return !inst || (inst->flags & (INST_VOLATILE | INST_NOPEEP | INST_INLINEASM)) || inst->excState || inst->prefixes;
}

bool flagsFree(const Inst *inst) { return !(inst->flags & INST_FLAGSUSED); }

// The flags live after an instruction the liveness step saw; all of them
// for one made since.
uint32_t liveAfter(const Inst *inst)
{
    auto it = gLiveAfter.find(inst);
    return it == gLiveAfter.end() ? kAllFlags : it->second;
}

bool same(const Oper &a, const Oper &b) { return a.mode == b.mode && Oper_SameCore(&a, &b); }

bool isReg(const Oper &o) { return o.mode == OmReg && o.reg < 8; }

bool isConst(const Oper &o, int32_t value) { return o.mode == OmConst && int32_t(o.value) == value; }

void touch(Inst *inst)
{
    inst->flags |= INST_STALE;
    Inst_ComputeEffects(inst, INST_STALE);
}

void kill(Inst *inst) { NoopAwayInst(inst); }

Inst *insertAfter(Inst *after, uint16_t opcode, const Oper *a, const Oper *b, int8_t size, uint16_t flags)
{
    Inst *inst = NewInst(opcode, kNoCC, a, b, nullptr, size, SZ_NONE);
    inst->flags |= uint16_t(flags & (INST_FLAGSUSED | INST_STACKALLOC));
    inst->loopDepth = after->loopDepth;
    InsInstAfter(after, inst);
    touch(inst);
    return inst;
}

uint32_t flagsWritten(const Inst *inst) { return Inst_WidenFlags(Inst_GetFlagsEffects(inst)); }

// Flags read before they are written, from the end of the block back.
uint32_t walkBlock(BEFNode *block, uint32_t live, bool mark)
{
    if (!block->first)
        return live;
    for (Inst *inst = block->last;; inst = inst->prev) {
        if (inst->flags & INST_STALE)
            Inst_ComputeEffects(inst, INST_STALE);
        if (mark)
            gLiveAfter[inst] = live;
        uint32_t r = Inst_GetFlagsRead(inst), w = flagsWritten(inst);
        if (Inst_GetEffects(inst) & efReadsFlags)
            r |= r ? 0 : kAllFlags;
        bool used;
        if (r) {
            used = true;
            live |= r;
        } else if (w) {
            used = (w & live) != 0;
            live &= ~w;
        } else {
            used = live != 0;
        }
        if (mark) {
            if (used)
                inst->flags |= INST_FLAGSUSED;
            else
                inst->flags &= uint16_t(~INST_FLAGSUSED);
        }
        if (inst == block->first)
            break;
    }
    return live;
}

bool endsUnknown(const BEFNode *block)
{
    const Inst *last = block->last;
    if (!last)
        return false;
    if (Inst_IsReturn(last) || Inst_IsFunctionExit(last))
        return false;
    if (last->opcode == OP_JMP && last->op[0].mode != OmLabel)
        return true;  // a jump through a table or a pointer
    return block->succCount == 0 && !(Inst_GetEffects(const_cast<Inst *>(last)) & efTransfer);
}

// Flags liveness over the whole function (so a flags value read in a later
// block counts), then each instruction's `flagsused` and `flagsIn`.
void computeFlagsLiveness()
{
    gLiveOut.clear();
    gLiveAfter.clear();
    std::unordered_map<const BEFNode *, uint32_t> liveIn;
    for (bool changed = true; changed;) {
        changed = false;
        for (BEFNode *b = BEF_LastNode; b; b = b->prev) {
            uint32_t out = endsUnknown(b) ? kAllFlags : 0;
            for (uint32_t k = 0; k < b->succCount; ++k)
                out |= liveIn[b->succs[k]];
            uint32_t in = walkBlock(b, out, false);
            if (in != liveIn[b] || out != gLiveOut[b]) {
                liveIn[b] = in;
                gLiveOut[b] = out;
                changed = true;
            }
        }
    }
    for (BEFNode *b = BEF_FirstNode; b; b = b->next) {
        walkBlock(b, gLiveOut[b], true);
        uint32_t state = 0;
        for (Inst *inst = b->first; inst; inst = inst->next) {
            inst->flagsIn = state;
            state = Inst_MergeFlags(state, Inst_GetFlagsEffects(inst));
            if (inst == b->last)
                break;
        }
    }
}

// A TEST or CMP with 0 of what the instruction before it computed repeats
// flags that instruction already set, as far as the readers after it look.
void eliminateCompares()
{
    for (Inst *a = InstList.first; a; a = a->next) {
        for (;;) {
            if (untouchable(a))
                break;
            uint16_t op = a->opcode;
            bool logical = op == OP_OR || op == OP_XOR || op == OP_AND;
            bool arith = op == OP_ADD || op == OP_ADC || op == OP_SUB || op == OP_SBB || op == OP_INC || op == OP_DEC ||
                         op == OP_NEG;
            if (!logical && !arith)
                break;
            const Oper &x = a->op[0];
            if (x.opclass != OcRegister && x.opclass != OcMemory)
                break;
            Inst *n = Inst_NextSkipNoops(a);
            if (untouchable(n) || n->size != a->size)
                break;
            bool test = n->opcode == OP_TEST && same(n->op[0], x) && same(n->op[1], x);
            bool cmp = n->opcode == OP_CMP && same(n->op[0], x) && isConst(n->op[1], 0);
            if (!test && !cmp)
                break;
            if (arith) {
                // Only readers of Z, S and P may see A's flags in place of
                // the compare's: O and C differ.
                bool ok = false;
                for (Inst *i = n->next; i; i = i->next) {
                    if (i->opcode == OP_NOOP || i->opcode == OP_ALIGN) {
                        if (i == n->node->last)
                            break;
                        continue;
                    }
                    if (Inst_GetFlagsRead(i) & (kFlagO | kFlagC))
                        break;
                    if (flagsFree(i)) {
                        ok = true;
                        break;
                    }
                    if (i == n->node->last) {
                        ok = !(gLiveOut[n->node] & (kFlagO | kFlagC));
                        break;
                    }
                }
                if (!ok)
                    break;
            }
            a->flags |= INST_FLAGSUSED;
            kill(n);
        }
    }
}

uint8_t procKind() { return uint8_t(copts.x86_processor); }
bool isP4() { return procKind() == 7; }
bool isGeneric() { return procKind() == 0; }

Oper memOp(int32_t base, int32_t index, uint8_t scale, int32_t disp)
{
    Oper m;
    MemClassOp(&m, OmMem, nullptr, disp, base, index, scale, 0);
    return m;
}

// SETcc x; ...; TEST x, x (or CMP x, 0); Jcc with E or NE: the jump can test
// the condition itself, and the TEST goes. A wider TEST of x's register
// tests the SETcc's byte only when the register was cleared before it.
bool setccRule(Inst *c)
{
    const Oper &x = c->op[0];
    if (!isReg(x) || x.reg >= 4 || c->size != SZ_BYTE || c->cc >= 16)
        return false;
    Inst *u = nullptr;
    for (Inst *i = Inst_NextSkipNoops(c); i; i = Inst_NextSkipNoops(i)) {
        if (untouchable(i))
            return false;
        if (Inst_UsesOperand(i, &x, SZ_BYTE)) {
            u = i;
            break;
        }
        if (Inst_GetFlagsEffects(i))
            return false;
    }
    if (!u)
        return false;
    bool test = u->opcode == OP_TEST && same(u->op[0], x) && same(u->op[1], x);
    bool cmp = u->opcode == OP_CMP && same(u->op[0], x) && isConst(u->op[1], 0);
    if (!test && !cmp)
        return false;
    if (u->size != SZ_BYTE) {
        if (u->size != SZ_DWORD)
            return false;
        bool cleared = false;
        for (Inst *i = c->prev; i && i->node == c->node; i = i->prev) {
            if (i->opcode == OP_NOOP)
                continue;
            Inst_ComputeEffects(i, INST_STALE);
            if (!(i->regDefs[0] & (1u << x.reg)))
                continue;
            cleared =
                i->size == SZ_DWORD && isReg(i->op[0]) && i->op[0].reg == x.reg &&
                ((i->opcode == OP_XOR && same(i->op[1], i->op[0])) || (i->opcode == OP_MOV && isConst(i->op[1], 0)));
            break;
        }
        if (!cleared)
            return false;
    }
    Inst *j = Inst_NextSkipNoops(u);
    if (untouchable(j) || !OpcodeTable[j->opcode].hasCC || (j->cc != 4 && j->cc != 5))
        return false;
    uint8_t k = c->cc;
    bool unordered = k <= 5;  // B, AE, BE, A, E, NE: what an FCMOV or a compare-into-mask can test
    if ((j->opcode == OP_FCMOVCC || j->opcode == OP_CMPP || j->opcode == OP_CMPS) && !unordered)
        return false;
    // The flags the jump now reads are those before the SETcc: no one after
    // it may still want the TEST's.
    if (liveAfter(j))
        return false;
    j->cc = j->cc == 4 ? uint8_t(k ^ 1) : k;
    touch(j);
    kill(u);
    // The SETcc's flags now live on to the jump: the instructions between
    // saw them dead at the TEST and would take them for free to clobber
    // (a MOV r, 0 turned into XOR r, r).
    uint32_t reads = Inst_GetFlagsRead(j);
    if (!reads)
        reads = kAllFlags;
    for (Inst *i = c; i != u; i = i->next) {
        i->flags |= INST_FLAGSUSED;
        gLiveAfter[i] = liveAfter(i) | reads;
    }
    return true;
}

// Memory whose accesses must stay as written: a volatile object, or a
// volatile lvalue reached through a pointer or an address.
bool mayBeVolatile(const Oper &o)
{
    if (o.opclass != OcMemory)
        return false;
    if (o.flags & OPER_VOLATILE)
        return true;
    return o.ref && o.ref->type && CParser_IsVolatileType(o.ref->type, o.ref->qual);
}

bool isLowByteReg(const Oper &o) { return isReg(o) && o.reg < 4; }

Oper regOp(uint16_t reg)
{
    Oper r;
    RegClassOp(&r, OmReg, nullptr, reg, kNoReg);
    return r;
}

// The operand a plain LEA computes when that is a register or a constant:
// [r] is r, [d] is d, [sym + d] is the symbol's address.
bool plainAddress(const Oper &m, Oper *out)
{
    if (m.mode != OmMem || m.index != kNoReg || m.segment)
        return false;
    if (m.reg != kNoReg) {
        if (m.disp || m.ref || m.reg >= 8)
            return false;
        *out = regOp(m.reg);
        return true;
    }
    if (m.ref)
        return false;
    *out = Oper_Immediate(uint32_t(m.disp));
    return true;
}

bool stackAllocOrFlags(const Inst *n) { return n->flags & (INST_STACKALLOC | INST_FLAGSUSED); }

bool leaRules(Inst *c, Inst *n)
{
    Oper &a = c->op[0], &m = c->op[1];
    Oper plain;
    if (isReg(a) && c->size == SZ_DWORD && plainAddress(m, &plain)) {
        c->opcode = OP_MOV;
        m = plain;
        touch(c);
        return true;
    }
    if (!isReg(a) || m.opclass != OcMemory || c->size != SZ_DWORD)
        return false;
    if (n && n->size == c->size && same(n->op[0], a) && !stackAllocOrFlags(n)) {
        Oper d;
        bool ok = true;
        switch (n->opcode) {
        case OP_INC: d = Oper_Immediate(1); break;
        case OP_DEC: d = Oper_Immediate(uint32_t(-1)); break;
        case OP_SUB:
            ok = n->op[1].mode == OmConst;
            d = Oper_Immediate(uint32_t(-int64_t(int32_t(n->op[1].value))));
            break;
        case OP_ADD:
            // ADD r, r doubles the sum, which no address of the old r gives
            ok = (n->op[1].mode == OmConst || (isReg(n->op[1]) && n->op[1].reg != a.reg && n->op[1].reg != 4));
            d = n->op[1];
            break;
        default: ok = false;
        }
        Oper out;
        bool changed = false;
        if (ok && Oper_CombineOperands(&m, &d, &out, &changed) && out.opclass == OcMemory && out.mode == m.mode) {
            m = out;
            touch(c);
            kill(n);
            return true;
        }
    }
    if (n && n->opcode == OP_LEA && n->size == SZ_DWORD && isReg(n->op[0]) && n->op[0].reg != a.reg &&
        n->op[1].mode == OmMem && n->op[1].reg == a.reg && n->op[1].index == kNoReg && !n->op[1].ref &&
        !n->op[1].segment && m.reg != a.reg && m.index != a.reg) {
        Oper out = m;
        out.disp = int32_t(uint32_t(m.disp) + uint32_t(n->op[1].disp));
        n->op[1] = out;
        touch(n);
        return true;
    }
    if (isP4() && !copts.optimize_for_size && flagsFree(c) && m.mode == OmMem && m.reg == kNoReg && m.index < 8 &&
        m.scale > 0 && !m.disp && !m.ref && !m.segment) {
        Oper idx = regOp(m.index);
        Inst *at = insertAfter(c, OP_MOV, &a, &idx, SZ_DWORD, c->flags);
        for (uint8_t k = 0; k < m.scale; ++k)
            at = insertAfter(at, OP_ADD, &a, &a, SZ_DWORD, c->flags);
        kill(c);
        return true;
    }
    return false;
}

// MOVZX and MOVSX keep the source size in `size` and the result's in
// `size2`.
bool extensionRules(Inst *c, Inst *n)
{
    if (!n || (n->opcode != OP_MOVZX && n->opcode != OP_MOVSX) || !isReg(n->op[0]) || !same(n->op[0], n->op[1]) ||
        !same(c->op[0], n->op[0]))
        return false;
    if (c->opcode == OP_MOVZX || c->opcode == OP_MOVSX) {
        // a MOVSX then a MOVZX of the narrower part cuts off what the first
        // one spread
        if (c->opcode == OP_MOVSX && n->opcode == OP_MOVZX)
            return false;
        // the result must cover what the first one wrote
        if (!(c->size < n->size || (c->size == n->size && c->opcode == n->opcode)) || c->op[1].opclass == OcNone ||
            n->size2 < c->size2)
            return false;
        // MOVZX from a narrower source leaves the upper bits of the wider
        // one clear, so a MOVSX of the wider one changes nothing either
        c->size2 = n->size2;
        touch(c);
        kill(n);
        return true;
    }
    // MOV r, x; MOVZX/MOVSX r, r, the extension as wide as the move
    if (c->opcode != OP_MOV || n->size > c->size || n->size2 < c->size)
        return false;
    const Oper &x = c->op[1];
    if (x.opclass == OcConstant || x.opclass == OcLabel) {
        if (x.mode != OmConst)
            return false;
        uint32_t v = x.value;
        uint32_t mask = n->size == SZ_BYTE ? 0xFFu : n->size == SZ_WORD ? 0xFFFFu : 0xFFFFFFFFu;
        v &= mask;
        if (n->opcode == OP_MOVSX && n->size == SZ_BYTE)
            v = uint32_t(int32_t(int8_t(v)));
        else if (n->opcode == OP_MOVSX && n->size == SZ_WORD)
            v = uint32_t(int32_t(int16_t(v)));
        if (n->size2 == SZ_WORD)
            v &= 0xFFFF;
        c->op[1] = Oper_Immediate(v);
        c->size = n->size2;
        touch(c);
        kill(n);
        return true;
    }
    if (n->size == SZ_BYTE && x.opclass == OcRegister && !isLowByteReg(x))
        return false;
    if (mayBeVolatile(x))
        return false;
    if (x.opclass != OcMemory && x.opclass != OcRegister)
        return false;
    if (x.opclass == OcRegister && x.mode != OmReg)
        return false;
    n->op[1] = x;
    n->size = std::min(n->size, c->size);
    touch(n);
    kill(c);
    return true;
}

bool isStackReg(const Oper &o, int reg) { return o.mode == OmFPReg && o.reg == reg; }

// FLD x; Fop P ST(1), ST: the operation takes x itself. FLD of a stack
// register names it as it was before the push, one lower.
bool foldLoadIntoArith(Inst *c, Inst *n)
{
    static const uint16_t popping[] = {OP_FADDP, OP_FMULP, OP_FSUBP, OP_FSUBRP, OP_FDIVP, OP_FDIVRP};
    static const uint16_t plain[] = {OP_FADD, OP_FMUL, OP_FSUB, OP_FSUBR, OP_FDIV, OP_FDIVR};
    static const uint16_t integer[] = {OP_FIADD, OP_FIMUL, OP_FISUB, OP_FISUBR, OP_FIDIV, OP_NOOP};
    if (!n || !isStackReg(n->op[0], 1) || !(n->op[1].opclass == OcNone || isStackReg(n->op[1], 0)))
        return false;
    int k = -1;
    for (int i = 0; i < 6; ++i)
        if (n->opcode == popping[i])
            k = i;
    if (k < 0 || c->op[1].opclass != OcNone)
        return false;
    Oper x = c->op[0];
    if (c->opcode == OP_FILD) {
        if (procKind() != 1 || x.opclass != OcMemory || (c->size != SZ_WORD && c->size != SZ_DWORD) ||
            integer[k] == OP_NOOP)
            return false;
        c->opcode = integer[k];
    } else if (x.mode == OmFPReg) {
        c->opcode = plain[k];
        c->op[0] = StdOp_ST0;
        c->op[1] = x;
        c->size = SZ_NONE;
    } else if (x.opclass == OcMemory && (c->size == SZ_DWORD || c->size == SZ_QWORD)) {
        c->opcode = plain[k];
    } else {
        return false;
    }
    touch(c);
    kill(n);
    return true;
}

// CMP m, x; MOV r, m (or MOVZX/MOVSX of m): the load first, and the
// compare reads the register. m is read once instead of twice.
bool compareThenLoad(Inst *c, Inst *n)
{
    const Oper &m = c->op[0], &x = c->op[1];
    if (!n || m.opclass != OcMemory || mayBeVolatile(m) || (c->flags & INST_INLINEASM) || c->prefixes)
        return false;
    bool extend = n->opcode == OP_MOVZX || n->opcode == OP_MOVSX;
    if ((n->opcode != OP_MOV && !extend) || !isReg(n->op[0]) || !same(n->op[1], m) || n->prefixes)
        return false;
    const Oper &r = n->op[0];
    // MOVZX and MOVSX carry the size they read as their size.
    if (n->size != c->size || Inst_RegUsedInAddress(n, &r))
        return false;
    // An extension writes all of r, so a byte x in AH..BH is lost with it;
    // the compare then reads r at the memory's width: a byte needs AL..BL.
    if (x.mode == OmReg && (x.reg == r.reg || (extend && c->size == SZ_BYTE && (x.reg & 3) == r.reg)))
        return false;
    if (extend && c->size == SZ_BYTE && r.reg > 3)
        return false;
    Inst *cmp = insertAfter(n, OP_CMP, &r, &x, c->size, c->flags);
    cmp->espOffset = c->espOffset;
    kill(c);
    return true;
}

// FLD m; FCHS (or FABS); FSTP m: the sign bit of m flipped (or cleared) in
// memory, where the flags are free for the XOR (or AND).
bool negateInMemory(Inst *c, Inst *n)
{
    const Oper &m = c->op[0];
    if (!n || (n->opcode != OP_FCHS && n->opcode != OP_FABS) || m.opclass != OcMemory || m.mode == OmPoolConst ||
        c->op[1].opclass || (c->size != SZ_DWORD && c->size != SZ_QWORD) || !flagsFree(c) || mayBeVolatile(m))
        return false;
    Inst *st = Inst_NextSkipNoops(n);
    if (!st || untouchable(st) || st->opcode != OP_FSTP || st->size != c->size || !same(st->op[0], m))
        return false;
    Oper word = m;
    if (c->size == SZ_QWORD)
        word.disp += 4;  // the sign is in the high DWORD
    Oper mask = Oper_Immediate(n->opcode == OP_FCHS ? 0x80000000u : 0x7FFFFFFFu);
    Inst *bitOp = insertAfter(c, n->opcode == OP_FCHS ? OP_XOR : OP_AND, &word, &mask, SZ_DWORD, 0);
    bitOp->espOffset = c->espOffset;
    kill(c);
    kill(n);
    kill(st);
    return true;
}

// FLD ST(0) followed by an instruction that pops it again: that one works
// on the top without the copy.
bool duplicateThenPop(Inst *c, Inst *n)
{
    if (!n || !isStackReg(c->op[0], 0) || c->op[1].opclass)
        return false;
    switch (n->opcode) {
    case OP_FCOMP:
    case OP_FUCOMP:
    case OP_FCOMIP:
    case OP_FUCOMIP: {
        bool two = n->op[1].opclass != OcNone;
        Oper &x = two ? n->op[1] : n->op[0];
        if (x.mode != OmFPReg || x.reg == 0 || (two && !isStackReg(n->op[0], 0)))
            return false;
        static const uint16_t from[] = {OP_FCOMP, OP_FUCOMP, OP_FCOMIP, OP_FUCOMIP};
        static const uint16_t to[] = {OP_FCOM, OP_FUCOM, OP_FCOMI, OP_FUCOMI};
        for (int k = 0; k < 4; ++k)
            if (n->opcode == from[k])
                n->opcode = to[k];
        x.reg = uint16_t(x.reg - 1);
        break;
    }
    case OP_FSTP:
        if (n->op[0].mode == OmFPReg) {
            if (n->op[0].reg == 0) {
                kill(n);
                break;
            }
            n->opcode = OP_FST;
            n->op[0].reg = uint16_t(n->op[0].reg - 1);
        } else if (n->op[0].opclass == OcMemory && (n->size == SZ_DWORD || n->size == SZ_QWORD)) {
            n->opcode = OP_FST;
        } else {
            return false;
        }
        break;
    default: return false;
    }
    if (n->opcode != OP_NOOP)
        touch(n);
    kill(c);
    return true;
}

// FXCH ST(i); FCMOVcc ST, ST(i); FSTP ST(i): the exchange only decides
// which of the two values lands where ST(i) is then overwritten, so the
// moves can take the other value on the opposite condition.
bool fxchIntoFcmov(Inst *c)
{
    const Oper &x = c->op[0].opclass ? c->op[0] : StdOp_ST1;
    if (x.mode != OmFPReg || x.reg == 0)
        return false;
    Inst *i = Inst_NextSkipNoops(c);
    int count = 0;
    Inst *last = nullptr;
    for (; i && i->opcode == OP_FCMOVCC && !untouchable(i) && isStackReg(i->op[0], 0) && same(i->op[1], x);
         i = Inst_NextSkipNoops(i)) {
        ++count;
        last = i;
    }
    // With two moves the value ends up moved when either condition holds;
    // inverting both would move it only when both fail.
    if (count != 1 || !i || untouchable(i) || i->opcode != OP_FSTP || !same(i->op[0], x))
        return false;
    for (Inst *f = Inst_NextSkipNoops(c);; f = Inst_NextSkipNoops(f)) {
        f->cc = uint8_t(f->cc ^ 1);
        touch(f);
        if (f == last)
            break;
    }
    kill(c);
    return true;
}

// A pooled constant whose first `bytes` bytes are all zero.
bool pooledZero(const Oper &o, uint32_t bytes)
{
    if (o.mode != OmPoolConst || o.disp != 0 || o.index != kNoReg)
        return false;
    uint32_t size = 0;
    const uint8_t *image = ConstPool_GetConstOpMem(&o, &size);
    if (!image || size < bytes)
        return false;
    for (uint32_t k = 0; k < bytes; ++k)
        if (image[k])
            return false;
    return true;
}

// The pool places images of 16, 32 and 64 bytes at a multiple of their size.
bool pooledAligned(const Oper &o)
{
    if (o.mode != OmPoolConst || o.index != kNoReg || o.disp % 16)
        return false;
    uint32_t size = 0;
    return ConstPool_GetConstOpMem(&o, &size) && (size == 16 || size == 32 || size == 64);
}

// A load of a pooled zero into an MMX or XMM register clears the register
// as the load does (the loads zero what lies above what they read).
bool zeroFromPool(Inst *c)
{
    const Oper &a = c->op[0], &b = c->op[1];
    if ((c->flags & INST_INLINEASM) || (a.mode != OmMMReg && a.mode != OmXMMReg))
        return false;
    uint32_t bytes = c->size == SZ_QWORD ? 8 : c->size == SZ_DWORD ? 4 : 0;
    if (!bytes || !pooledZero(b, bytes))
        return false;
    uint16_t opcode = c->opcode == OP_MOVS ? OP_XORP : OP_PXOR;
    if (opcode == OP_XORP && a.mode != OmXMMReg)
        return false;
    int8_t size = opcode == OP_XORP ? c->size : int8_t(a.mode == OmXMMReg ? SZ_XMMWORD : SZ_QWORD);
    Oper r = a;
    insertAfter(c, opcode, &r, &r, size, c->flags);
    kill(c);
    return true;
}

bool vectorRules(Inst *c, Inst *n)
{
    Oper &a = c->op[0], &b = c->op[1];
    if ((c->opcode == OP_MOVD || c->opcode == OP_MOVQ || c->opcode == OP_MOVS) && zeroFromPool(c))
        return true;
    switch (c->opcode) {
    case OP_MOVD:
    case OP_MOVQ:
        // MOVD into a register and MOVQ into an XMM register clear the
        // bits above what they move: only MMX-to-MMX and MOVQ copies
        // through an MMX register move nothing back.
        if (c->opcode != OP_MOVQ || (a.mode != OmMMReg && b.mode != OmMMReg))
            return false;
        if (same(a, b)) {
            kill(c);
            return true;
        }
        if (n && n->opcode == c->opcode && n->size == c->size && same(n->op[0], b) && same(n->op[1], a) &&
            !(a.opclass == OcRegister && a.mode == OmReg && Inst_RegUsedInAddress(n, &a)) && !mayBeVolatile(a) &&
            !mayBeVolatile(b)) {
            kill(n);
            return true;
        }
        return false;
    case OP_MOVS:
    case OP_MOVAP:
    case OP_MOVNTP:
        if (same(a, b)) {
            kill(c);
            return true;
        }
        return false;
    case OP_MOVUP:
        if (same(a, b)) {
            kill(c);
            return true;
        }
        if ((!(c->flags & INST_INLINEASM) && a.mode == OmXMMReg && b.mode == OmXMMReg) || pooledAligned(a) ||
            pooledAligned(b)) {
            c->opcode = OP_MOVAP;
            touch(c);
            return true;
        }
        return false;
    default: return false;
    }
}

// The MOV rules other than the copy-and-arithmetic LEAs.
bool movRules(Inst *c, Inst *n)
{
    Oper &a = c->op[0], &b = c->op[1];
    int8_t size = c->size;
    bool free = flagsFree(c);
    bool regOrSmall = isReg(a) || (copts.optimize_for_size && !mayBeVolatile(a));
    if (free && regOrSmall && b.mode == OmConst &&
        ((size == SZ_DWORD && b.value == 0xFFFFFFFFu) || (size == SZ_WORD && (b.value & 0xFFFF) == 0xFFFF))) {
        c->opcode = OP_OR;
        b = Oper_Immediate(uint32_t(-1));
        touch(c);
        return true;
    }
    if (free && regOrSmall && b.mode == OmConst &&
        ((size == SZ_DWORD && b.value == 0) || (size == SZ_WORD && (b.value & 0xFFFF) == 0))) {
        c->opcode = OP_AND;
        b = Oper_Immediate(0);
        touch(c);
        return true;
    }
    if (copts.optimize_for_size && !isP4() && isReg(a) && size == SZ_DWORD && free &&
        (isConst(b, 1) || isConst(b, -1))) {
        Inst *x = insertAfter(c, OP_XOR, &a, &a, SZ_DWORD, c->flags);
        insertAfter(x, isConst(b, 1) ? OP_INC : OP_DEC, &a, nullptr, SZ_DWORD, c->flags);
        x->espOffset = x->next->espOffset = c->espOffset;
        kill(c);
        return true;
    }
    if (!n)
        return false;
    // MOV r, c1; ADD r, c2
    if (isReg(a) && b.mode == OmConst && (n->opcode == OP_ADD || n->opcode == OP_SUB) && same(n->op[0], a) &&
        n->op[1].mode == OmConst && n->size == size && flagsFree(n) && !(n->flags & INST_STACKALLOC)) {
        uint32_t v = n->opcode == OP_ADD ? b.value + n->op[1].value : b.value - n->op[1].value;
        n->opcode = OP_MOV;
        n->op[1] = Oper_Immediate(v);
        n->flags |= uint16_t(c->flags & ~0x60);
        n->flags &= uint16_t(~INST_FLAGSUSED);
        touch(n);
        kill(c);
        return true;
    }
    if (extensionRules(c, n))
        return true;
    if (n->opcode != OP_MOV || n->size != size || mayBeVolatile(a) || mayBeVolatile(b))
        return false;
    bool aUsedByN = a.opclass == OcRegister && Inst_RegUsedInAddress(n, &a);
    // MOV a, b; MOV b, a: the second moves nothing
    if (same(n->op[0], b) && same(n->op[1], a) && !aUsedByN && (a.opclass == OcRegister || b.opclass == OcRegister)) {
        kill(n);
        return true;
    }
    // MOV a, b; MOV a, c: the first is overwritten unread
    if (same(n->op[0], a) && !same(n->op[1], a) && !aUsedByN && !mayBeVolatile(n->op[1]) &&
        !(a.opclass == OcRegister && Inst_UsesOperand(n, &a, size) & 1) &&
        !(a.opclass == OcMemory && Inst_RegUsedInAddress(c, &a))) {
        kill(c);
        return true;
    }
    return false;
}

// One attempt of the integer and x87 rules on C; true when C changed or was
// deleted, so that the walk tries it again.
bool tryRules(Inst *c)
{
    Inst *n = Inst_NextSkipNoops(c);
    if (n && untouchable(n))
        n = nullptr;
    Oper &a = c->op[0], &b = c->op[1];
    int8_t size = c->size;
    bool free = flagsFree(c);
    switch (c->opcode) {
    case OP_LEAVE:
        if (copts.optimize_for_size)
            return false;
        {
            Inst *mov = insertAfter(c, OP_MOV, &StdOp_ESP, &StdOp_EBP, SZ_DWORD, INST_STACKALLOC);
            insertAfter(mov, OP_POP, &StdOp_EBP, nullptr, SZ_DWORD, INST_STACKALLOC);
            mov->espOffset = c->espOffset;
            kill(c);
        }
        return true;
    case OP_CMP:
        if (isReg(a) && isConst(b, 0)) {
            c->opcode = OP_TEST;
            b = a;
            touch(c);
            return true;
        }
        return compareThenLoad(c, n);
    case OP_ADD:
    case OP_SUB:
        if (isReg(a) && isConst(b, 0)) {
            if (free) {
                kill(c);
            } else {
                c->opcode = OP_TEST;
                b = a;
                touch(c);
            }
            return true;
        }
        if (free && b.mode == OmConst && b.value == 128 && size == SZ_DWORD) {
            c->opcode = c->opcode == OP_ADD ? OP_SUB : OP_ADD;
            b.value = uint32_t(-128);
            touch(c);
            return true;
        }
        if (isReg(a) && b.mode == OmConst && n && (n->opcode == OP_ADD || n->opcode == OP_SUB) && same(n->op[0], a) &&
            n->op[1].mode == OmConst && n->size == size && !(n->flags & INST_STACKALLOC) &&
            !(c->flags & INST_STACKALLOC)) {
            int64_t s = (c->opcode == OP_ADD ? 1 : -1) * int64_t(int32_t(b.value)) +
                        (n->opcode == OP_ADD ? 1 : -1) * int64_t(int32_t(n->op[1].value));
            b.value = uint32_t(int32_t(c->opcode == OP_ADD ? s : -s));
            c->flags |= uint16_t(n->flags & INST_FLAGSUSED);
            touch(c);
            kill(n);
            return true;
        }
        if (isReg(a) && free && !isP4() && (copts.optimize_for_size || !isGeneric()) && b.mode == OmConst &&
            (int32_t(b.value) == 1 || int32_t(b.value) == -1)) {
            bool up = (c->opcode == OP_ADD) == (int32_t(b.value) == 1);
            c->opcode = up ? OP_INC : OP_DEC;
            NoneOp(&b);
            touch(c);
            return true;
        }
        return false;
    case OP_INC:
    case OP_DEC:
        // INC r; INC r is ADD r, 2, INC r; DEC r nothing; the ADD writes the
        // carry both keep, so that must be dead after them
        if (isReg(a) && n && n->size == size && same(n->op[0], a) &&
            !((c->flags | n->flags) & (INST_STACKALLOC | INST_FLAGSUSED)) && !(liveAfter(n) & kFlagC)) {
            int64_t t = c->opcode == OP_INC ? 1 : -1;
            bool ok = true;
            if (n->opcode == OP_INC || n->opcode == OP_DEC)
                t += n->opcode == OP_INC ? 1 : -1;
            else if ((n->opcode == OP_ADD || n->opcode == OP_SUB) && n->op[1].mode == OmConst)
                t += (n->opcode == OP_ADD ? 1 : -1) * int64_t(int32_t(n->op[1].value));
            else
                ok = false;
            if (ok) {
                if (t) {
                    Oper v = Oper_Immediate(uint32_t(t));
                    Inst *add = insertAfter(n, OP_ADD, &a, &v, size, 0);
                    add->espOffset = n->espOffset;
                }
                kill(n);
                kill(c);
                return true;
            }
        }
        // ADD and SUB also write CF, which INC and DEC keep: a carry read
        // later would see the new one. The INC's own flags being unread is
        // not enough, the carry before it must be dead too.
        if (free && !(liveAfter(c) & kFlagC) && (isP4() || (!copts.optimize_for_size && isGeneric())) &&
            (a.opclass == OcRegister || a.opclass == OcMemory)) {
            c->opcode = c->opcode == OP_INC ? OP_ADD : OP_SUB;
            b = Oper_Immediate(1);
            touch(c);
            return true;
        }
        return false;
    case OP_MOV:
        if (same(a, b) && a.opclass == OcRegister) {
            kill(c);
            return true;
        }
        if (isReg(a) && isConst(b, 0) && free) {
            c->opcode = OP_XOR;
            b = a;
            touch(c);
            return true;
        }
        if (movRules(c, n))
            return true;
        if (isReg(a) && isReg(b) && size == SZ_DWORD && n && n->size == SZ_DWORD && same(n->op[0], a) && flagsFree(n) &&
            !(n->flags & INST_STACKALLOC)) {
            int16_t r1 = int16_t(a.reg), r2 = int16_t(b.reg);
            Oper lea;
            bool ok = false;
            const Oper &d = n->op[1];
            if ((n->opcode == OP_ADD || n->opcode == OP_SUB) && d.mode == OmConst) {
                int32_t v = int32_t(d.value);
                lea = memOp(r2, -1, 0, n->opcode == OP_ADD ? v : -v);
                ok = true;
            } else if (n->opcode == OP_INC || n->opcode == OP_DEC) {
                lea = memOp(r2, -1, 0, n->opcode == OP_INC ? 1 : -1);
                ok = true;
            } else if (n->opcode == OP_ADD && isReg(d)) {
                int16_t r3 = d.reg == uint16_t(r1) ? r2 : int16_t(d.reg);
                int16_t base = r3, index = r2;
                if (index == 4)
                    std::swap(base, index);
                if (index != 4) {
                    lea = memOp(base, index, 0, 0);
                    ok = true;
                }
            } else if ((n->opcode == OP_SHL || n->opcode == OP_SAL) && d.mode == OmConst && d.value >= 1 &&
                       d.value <= 3 && r2 != 4) {
                lea = memOp(-1, r2, uint8_t(d.value), 0);
                ok = true;
            }
            if (ok) {
                n->opcode = OP_LEA;
                n->op[1] = lea;
                NoneOp(&n->op[2]);
                touch(n);
                kill(c);
                return true;
            }
        }
        return false;
    case OP_ROL:
    case OP_ROR:
    case OP_SHR:
    case OP_SAR:
    case OP_SHL:
    case OP_SAL:
        if (free && b.mode == OmConst && (b.value & 31) == 0 && !mayBeVolatile(a)) {
            kill(c);
            return true;
        }
        if (c->opcode != OP_SHL && c->opcode != OP_SAL)
            return false;
        if (isReg(a) && isConst(b, 1) && free) {
            c->opcode = OP_ADD;
            b = a;
            touch(c);
            return true;
        }
        if (isReg(a) && b.mode == OmConst && b.value >= 2 && b.value <= 3 && free && !copts.optimize_for_size) {
            if (isP4()) {
                Inst *at = c;
                for (uint32_t k = 0; k < b.value; ++k)
                    at = insertAfter(at, OP_ADD, &a, &a, size, c->flags);
                kill(c);
                return true;
            }
            if (size == SZ_DWORD && a.reg != 4) {
                Oper lea = memOp(-1, int16_t(a.reg), uint8_t(b.value), 0);
                c->opcode = OP_LEA;
                b = lea;
                touch(c);
                return true;
            }
        }
        return false;
    case OP_LEA: return leaRules(c, n);
    case OP_MOVZX:
    case OP_MOVSX: return extensionRules(c, n);
    case OP_MOVD:
    case OP_MOVQ:
    case OP_MOVS:
    case OP_MOVAP:
    case OP_MOVNTP:
    case OP_MOVUP: return vectorRules(c, n);
    case OP_OR:
    case OP_XOR:
        if (isConst(b, 0) && free) {
            kill(c);
            return true;
        }
        // XOR r, r; ADD r, x (OR r, x; SUB r, c): a plain load
        if (c->opcode == OP_XOR && isReg(a) && same(a, b) && n && n->size == size && same(n->op[0], a) &&
            flagsFree(n) && !Inst_RegUsedInAddress(n, &a) && !same(n->op[1], a) &&
            ((n->opcode == OP_ADD || n->opcode == OP_OR) ? n->op[1].opclass != OcNone
                                                         : n->opcode == OP_SUB && n->op[1].mode == OmConst)) {
            c->opcode = OP_MOV;
            b = n->opcode == OP_SUB ? Oper_Immediate(uint32_t(-int64_t(int32_t(n->op[1].value)))) : n->op[1];
            c->flags &= uint16_t(~INST_FLAGSUSED);
            touch(c);
            kill(n);
            return true;
        }
        return false;
    case OP_AND:
        if (free && b.mode == OmConst &&
            ((size == SZ_DWORD && b.value == 0xFFFFFFFFu) || (size == SZ_WORD && (b.value & 0xFFFF) == 0xFFFF) ||
             (size == SZ_BYTE && (b.value & 0xFF) == 0xFF))) {
            kill(c);
            return true;
        }
        if (free && isReg(a) && isConst(b, 0)) {
            c->opcode = OP_XOR;
            b = a;
            touch(c);
            return true;
        }
        if (free && isLowByteReg(a) && size == SZ_WORD && b.mode == OmConst && (b.value & 0xFFFF) == 0xFF &&
            !copts.prevent_partial_stalls) {
            Oper high = regOp(uint16_t(a.reg + 4));
            c->opcode = OP_XOR;
            a = high;
            b = high;
            c->size = SZ_BYTE;
            touch(c);
            return true;
        }
        if (free && copts.use_movsx_movzx && isReg(a) && size > SZ_BYTE && b.mode == OmConst &&
            ((b.value == 0xFF && a.reg < 4) || (b.value == 0xFFFF && size == SZ_DWORD))) {
            Inst *z = NewInst(OP_MOVZX, kNoCC, &a, &a, nullptr, b.value == 0xFF ? SZ_BYTE : SZ_WORD, size);
            z->loopDepth = c->loopDepth;
            z->espOffset = c->espOffset;
            InsInstAfter(c, z);
            touch(z);
            kill(c);
            return true;
        }
        return false;
    case OP_SETCC: return setccRule(c);
    case OP_CMOVCC:
        if (isReg(b) && same(a, b)) {
            kill(c);
            return true;
        }
        return false;
    case OP_FST:
        if (a.mode == OmFPReg && a.reg == 0 && !c->op[1].opclass) {
            kill(c);
            return true;
        }
        return false;
    case OP_FADD:
        // FADD ST(i); FSTP ST(i): the sum lands in ST(i) and the top goes.
        if (a.mode == OmFPReg && a.reg > 0 && !b.opclass && n && n->opcode == OP_FSTP && same(n->op[0], a) &&
            !n->op[1].opclass) {
            c->opcode = OP_FADDP;
            b = StdOp_ST0;
            touch(c);
            kill(n);
            return true;
        }
        return false;
    case OP_FSTP:
        // FSTP ST(i); FLD ST(i-1) reloads what was just stored: FST ST(i)
        // leaves the same stack.
        if (a.mode == OmFPReg && a.reg > 0 && !b.opclass && n && n->opcode == OP_FLD && n->op[0].mode == OmFPReg &&
            n->op[0].reg + 1 == a.reg && !n->op[1].opclass) {
            c->opcode = OP_FST;
            touch(c);
            kill(n);
            return true;
        }
        return false;
    case OP_FXCH:
        if (n && n->opcode == OP_FXCH && same(n->op[0], a) && same(n->op[1], b)) {
            kill(n);
            kill(c);
            return true;
        }
        return !b.opclass && fxchIntoFcmov(c);
    case OP_FILD: return foldLoadIntoArith(c, n);
    case OP_FLD:
        // FLD m; FADDP (or FMULP) ST(1), ST: the operation takes m itself.
        // The operands commute, so no reversed form is needed.
        if (foldLoadIntoArith(c, n) || duplicateThenPop(c, n))
            return true;
        if (negateInMemory(c, n))
            return true;
        // a load popped again unread
        if (n && n->opcode == OP_FSTP && isStackReg(n->op[0], 0) && !c->op[1].opclass && !mayBeVolatile(a)) {
            kill(n);
            kill(c);
            return true;
        }
        if (a.mode == OmPoolConst && !c->op[1].opclass) {
            long double v = ConstPool_ReadFloatConstOp(&a);
            // FLDZ gives +0: a pooled -0.0 keeps its load.
            uint16_t to = v == 0 && !std::signbit(v) ? OP_FLDZ : v == 1 ? OP_FLD1 : OP_NOOP;
            if (to == OP_NOOP)
                return false;
            Inst *k = insertAfter(c, to, nullptr, nullptr, SZ_NONE, c->flags);
            k->fpDepth = c->fpDepth;
            k->espOffset = c->espOffset;
            kill(c);
            return true;
        }
        return false;
    default: return false;
    }
}

// Branch clean-up; true when something changed.
bool isLabelBranch(const Inst *inst)
{
    uint16_t op = inst->opcode;
    return (op == OP_JMP || op == OP_JCC || op == OP_LOOP || op == OP_LOOPE || op == OP_LOOPNE || op == OP_JCXZ ||
            op == OP_JECXZ) &&
           inst->op[0].mode == OmLabel;
}

Inst *skipFill(Inst *inst, bool labelsToo)
{
    while (inst && (inst->opcode == OP_NOOP || inst->opcode == OP_ALIGN || (labelsToo && inst->opcode == OP_LABEL)))
        inst = inst->next;
    return inst;
}

bool isExit(const Inst *i)
{
    switch (i->opcode) {
    case OP_LABEL:
    case OP_RET:
    case OP_RETN:
    case OP_RETF: return true;
    case OP_JMP: {
        // a jump through a table after its range check stays where it is
        const Inst *p = i->prev;
        while (p && (p->opcode == OP_NOOP || p->opcode == OP_ALIGN))
            p = p->prev;
        return !(p && p->opcode == OP_JCC && p->op[0].mode == OmConst);
    }
    default: return false;
    }
}

Inst *prevReal(Inst *i)
{
    for (i = i->prev; i && (i->opcode == OP_NOOP || i->opcode == OP_ALIGN); i = i->prev) {}
    return i;
}

Inst *nextReal(Inst *i)
{
    for (i = i->next; i && (i->opcode == OP_NOOP || i->opcode == OP_ALIGN); i = i->next) {}
    return i;
}

// Two instructions that may share one copy: the same text at the same
// stack and x87 depth (locals may be addressed from ESP).
bool mergeable(const Inst *a, const Inst *b)
{
    return !(a->flags & INST_VOLATILE) && !(b->flags & INST_VOLATILE) && Inst_Equal(a, b) &&
           a->espOffset == b->espOffset && a->fpDepth == b->fpDepth;
}

struct TailMatch {
    int count = 0;
    Inst *pStart = nullptr, *qStart = nullptr, *qStop = nullptr;
};

TailMatch matchTails(Inst *p, Inst *q)
{
    TailMatch m;
    Inst *a = prevReal(p), *b = prevReal(q);
    while (a && b && a->opcode >= OP_MOV && b != p && a != q && mergeable(a, b) && !untouchable(a) && !untouchable(b) &&
           !Inst_IsUncondTransfer(a)) {
        if (a->opcode == OP_JMP) {
            Inst *pa = prevReal(a), *pb = prevReal(b);
            if ((pa && pa->opcode == OP_JCC && pa->op[0].mode == OmConst) ||
                (pb && pb->opcode == OP_JCC && pb->op[0].mode == OmConst))
                break;
        }
        ++m.count;
        m.pStart = a;
        m.qStart = b;
        a = prevReal(a);
        b = prevReal(b);
    }
    m.qStop = b;
    return m;
}

// Identical code before two exits of the same kind (or before a jump and
// the label it jumps to) is kept once. Equal exits are grouped by what they
// go to, and each looks at no more than a few of the equal ones after it,
// so that thousands of jumps to one label stay linear work.
constexpr size_t kTailCandidates = 16;

uint64_t exitKey(const Inst *i)
{
    uint64_t target = i->op[0].opclass ? uint64_t(i->op[0].value) : 0xFFFFFFFFu;
    return uint64_t(i->opcode) << 40 | uint64_t(uint16_t(i->op[0].labelOffset)) << 32 | target;
}

bool mergeTails()
{
    std::vector<Inst *> exits;
    for (Inst *i = InstList.last; i; i = i->prev)
        if (isExit(i))
            exits.push_back(i);
    std::reverse(exits.begin(), exits.end());
    std::unordered_map<uint64_t, std::vector<size_t>> groups;
    std::unordered_map<uint32_t, size_t> labels;
    std::vector<size_t> rank(exits.size());
    for (size_t k = 0; k < exits.size(); ++k) {
        Inst *e = exits[k];
        if (e->opcode == OP_LABEL) {
            if (e->op[0].mode == OmLabel)
                labels[e->op[0].value] = k;
            continue;
        }
        std::vector<size_t> &g = groups[exitKey(e)];
        rank[k] = g.size();
        g.push_back(k);
    }
    std::unordered_map<const Inst *, bool> removed;
    bool changed = false;
    for (size_t pi = 0; pi < exits.size(); ++pi) {
        Inst *p = exits[pi];
        if (removed.count(p) || untouchable(p) || p->opcode == OP_LABEL)
            continue;
        std::vector<size_t> candidates;
        if (copts.optimize_for_size) {
            const std::vector<size_t> &g = groups[exitKey(p)];
            for (size_t r = rank[pi] + 1; r < g.size() && candidates.size() < kTailCandidates; ++r)
                candidates.push_back(g[r]);
        }
        if (p->opcode == OP_JMP && !p->excState && p->op[0].mode == OmLabel && !p->op[0].labelOffset) {
            auto it = labels.find(p->op[0].value);
            if (it != labels.end() && it->second > pi)
                candidates.push_back(it->second);
        }
        TailMatch best;
        Inst *bestQ = nullptr;
        for (size_t qi : candidates) {
            Inst *q = exits[qi];
            if (removed.count(q))
                continue;
            bool pair = (q->opcode != OP_LABEL && mergeable(p, q)) || q->opcode == OP_LABEL;
            if (!pair)
                continue;
            TailMatch m = matchTails(p, q);
            if (m.count > 0 && m.count >= best.count) {
                best = m;
                bestQ = q;
            }
        }
        if (!bestQ || !(copts.optimize_for_size || bestQ->opcode == OP_LABEL))
            continue;
        Inst *after = p->next;
        Inst *follow = nextReal(p);
        bool adjacent = follow && follow == best.qStop && follow->opcode == OP_LABEL;
        for (Inst *i = best.pStart;; i = i->next) {
            removed[i] = true;
            if (i == p)
                break;
        }
        if (adjacent) {
            RemoveInsts(best.pStart, p->next);
            changed = true;
            continue;
        }
        int32_t esp = after ? after->espOffset : p->espOffset;
        Inst *before = best.pStart->prev;
        const void *exc = p->excState;
        RemoveInsts(best.pStart, p->next);
        uint32_t label = CodeGen_NewLabel();
        Oper target = Oper_Label(label);
        Inst *l = NewInst(OP_LABEL, kNoCC, &target, nullptr, nullptr, SZ_NONE, SZ_NONE);
        l->espOffset = esp;
        InsInstBefore(best.qStart, l);
        Inst *jump = NewInst(OP_JMP, kNoCC, &target, nullptr, nullptr, SZ_NONE, SZ_NONE);
        jump->espOffset = esp;
        jump->excState = exc;
        if (before)
            InsInstAfter(before, jump);
        else
            InsInstBefore(InstList.first, jump);
        touch(jump);
        bool direct = true;
        for (Inst *i = jump->next; i && i != l; i = i->next)
            if (i->opcode != OP_LABEL && i->opcode != OP_ALIGN && i->opcode != OP_NOOP)
                direct = false;
        if (direct)
            RemoveInst(jump);
        changed = true;
    }
    return changed;
}

bool threadJumps()
{
    std::unordered_map<uint32_t, uint32_t> forward;
    for (Inst *inst = InstList.first; inst; inst = inst->next) {
        if (inst->opcode != OP_LABEL || inst->op[0].mode != OmLabel)
            continue;
        Inst *j = skipFill(inst->next, true);
        if (j && j->opcode == OP_JMP && j->op[0].mode == OmLabel && j->op[0].labelOffset == 0 && !j->excState &&
            !untouchable(j) && j->op[0].value != inst->op[0].value)
            forward[inst->op[0].value] = j->op[0].value;
    }
    if (forward.empty())
        return false;
    bool changed = false;
    for (Inst *inst = InstList.first; inst; inst = inst->next) {
        if (!isLabelBranch(inst) || untouchable(inst) || inst->op[0].labelOffset)
            continue;
        uint32_t target = inst->op[0].value, start = target;
        // A ring of jumps to jumps has no end to thread to.
        for (size_t steps = 0; steps <= forward.size(); ++steps) {
            auto it = forward.find(target);
            if (it == forward.end())
                break;
            target = it->second;
        }
        if (forward.count(target) || target == start)
            continue;
        inst->op[0].value = target;
        touch(inst);
        changed = true;
    }
    return changed;
}

bool removeJumpsToNext()
{
    bool changed = false;
    for (Inst *inst = InstList.first; inst;) {
        Inst *next = inst->next;
        // a jump right after another, with no label between, is never reached
        if (inst->opcode == OP_JMP && !untouchable(inst)) {
            Inst *p = prevReal(inst);
            if (p && p->opcode == OP_JMP && !p->prefixes && !(p->flags & INST_VOLATILE)) {
                RemoveInst(inst);
                changed = true;
                inst = next;
                continue;
            }
        }
        if (inst->opcode == OP_JMP && inst->op[0].mode == OmLabel && inst->op[0].labelOffset == 0 &&
            !untouchable(inst)) {
            for (Inst *i = inst->next; i && (i->opcode == OP_NOOP || i->opcode == OP_LABEL); i = i->next)
                if (i->opcode == OP_LABEL && i->op[0].mode == OmLabel && i->op[0].value == inst->op[0].value) {
                    RemoveInst(inst);
                    changed = true;
                    break;
                }
        }
        inst = next;
    }
    return changed;
}

bool invertBranchesOverJumps()
{
    bool changed = false;
    for (Inst *inst = InstList.first; inst; inst = inst->next) {
        if (inst->opcode != OP_JCC || inst->op[0].mode != OmLabel || untouchable(inst) || inst->cc >= 16 ||
            inst->op[0].labelOffset)
            continue;
        Inst *j = skipFill(inst->next, false);
        if (!j || j->opcode != OP_JMP || j->op[0].mode != OmLabel || untouchable(j))
            continue;
        Inst *l = skipFill(j->next, false);
        if (!l || l->opcode != OP_LABEL || l->op[0].mode != OmLabel || l->op[0].value != inst->op[0].value)
            continue;
        inst->cc = uint8_t(inst->cc ^ 1);
        inst->op[0] = j->op[0];
        touch(inst);
        RemoveInst(j);
        changed = true;
    }
    return changed;
}

// A conditional move reads its source whether or not the condition holds:
// memory qualifies only when the whole access lies inside an object named
// by the operand alone, so that reading it cannot fault.
bool cmovSource(const Oper &x, int8_t size)
{
    if (x.mode == OmReg)
        return x.reg < 8;
    if (x.mode == OmConst)
        return true;
    if (x.opclass != OcMemory || x.reg != kNoReg || x.index != kNoReg || x.segment || !x.ref || !x.ref->type)
        return false;
    if (mayBeVolatile(x))
        return false;
    int64_t bytes = size == SZ_WORD ? 2 : 4;
    return x.disp >= 0 && int64_t(x.disp) + bytes <= int64_t(x.ref->type->size);
}

bool cmovMove(const Inst *m)
{
    return m && m->opcode == OP_MOV && !untouchable(m) && isReg(m->op[0]) && m->op[0].reg != 4 &&
           (m->size == SZ_WORD || m->size == SZ_DWORD) && cmovSource(m->op[1], m->size);
}

bool isLabel(const Inst *i, uint32_t label)
{
    return i && i->opcode == OP_LABEL && i->op[0].mode == OmLabel && i->op[0].value == label;
}

Inst *insertCmov(Inst *after, const Inst *move, uint8_t cc)
{
    Oper src = move->op[1];
    if (src.mode == OmConst)
        MakeImmData(&src, move->size);
    Inst *c = NewInst(OP_CMOVCC, cc, &move->op[0], &src, nullptr, move->size, SZ_NONE);
    c->flags |= INST_FLAGSUSED;
    c->loopDepth = move->loopDepth;
    c->espOffset = move->espOffset;
    c->srcPos = move->srcPos;
    InsInstAfter(after, c);
    touch(c);
    return c;
}

void formConditionalMoves()
{
    for (Inst *j = InstList.first; j;) {
        Inst *next = j->next;
        if (j->opcode != OP_JCC || j->op[0].mode != OmLabel || j->op[0].labelOffset || untouchable(j) || j->cc >= 16) {
            j = next;
            continue;
        }
        uint32_t target = j->op[0].value;
        Inst *m = Inst_NextNonNoop(j);
        if (!cmovMove(m)) {
            j = next;
            continue;
        }
        Inst *after = Inst_NextNonNoop(m);
        if (isLabel(after, target)) {
            insertCmov(m, m, uint8_t(j->cc ^ 1));
            NoopAwayInst(m);
            RemoveInst(j);
            j = after;
            continue;
        }
        // .jcc L; MOV r, x; JMP L2; L: MOV r2, y; L2:
        if (after && after->opcode == OP_JMP && after->op[0].mode == OmLabel && !after->op[0].labelOffset &&
            !untouchable(after) && !after->excState) {
            Inst *l = Inst_NextNonNoop(after);
            Inst *m2 = isLabel(l, target) ? Inst_NextNonNoop(l) : nullptr;
            Inst *l2 = cmovMove(m2) ? Inst_NextNonNoop(m2) : nullptr;
            if (isLabel(l2, after->op[0].value) && l2 != l) {
                insertCmov(m, m, uint8_t(j->cc ^ 1));
                NoopAwayInst(m);
                Inst *c2 = insertCmov(after, m2, j->cc);
                Inst *jump = NewInst(OP_JMP, kNoCC, &after->op[0], nullptr, nullptr, SZ_NONE, SZ_NONE);
                jump->espOffset = after->espOffset;
                jump->loopDepth = after->loopDepth;
                InsInstAfter(c2, jump);
                touch(jump);
                RemoveInst(after);
                RemoveInst(j);
                j = jump->next;
                continue;
            }
        }
        j = next;
    }
}

// MOV [m], r; OP [m], x with r holding the variable m is: OP r, x;
// MOV [m], r.
void storeThenUpdate()
{
    for (Inst *s = InstList.first; s; s = s->next) {
        if (s->opcode != OP_MOV || untouchable(s) || s->op[0].opclass != OcMemory || (s->op[0].flags & OPER_READ) ||
            s->op[2].opclass || s->op[1].mode != OmReg || s->op[1].reg >= 8)
            continue;
        const Oper &m = s->op[0], &r = s->op[1];
        if (!(s->flags & INST_SPILLCODE) && !(m.ref && r.ref == m.ref))
            continue;
        Inst *n = Inst_NextSkipNoops(s);
        if (!n || untouchable(n) || n->size != s->size || !same(n->op[0], m) || mayBeVolatile(m))
            continue;
        if (n->flags & INST_STALE)
            Inst_ComputeEffects(n, INST_STALE);
        if ((n->op[0].flags & (OPER_READ | OPER_WRITTEN)) != (OPER_READ | OPER_WRITTEN))
            continue;
        if (n->op[1].opclass && !(Oper_OperandToOperandType(&r) & OpcodeTable[n->opcode].opClasses[1]))
            continue;
        if (n->op[1].opclass == OcMemory && Inst_RegUsedInAddress(n, &r))
            continue;
        Inst *n2 = NewInst(n->opcode, n->cc, &r, &n->op[1], &n->op[2], n->size, n->size2);
        n2->flags |= uint16_t(n->flags & 0x78f);
        n2->loopDepth = n->loopDepth;
        n2->espOffset = n->espOffset;
        InsInstAfter(n, n2);
        touch(n2);
        Inst *s2 = NewInst(OP_MOV, kNoCC, &m, &r, nullptr, s->size, SZ_NONE);
        s2->flags |= uint16_t(s->flags & 0x78f);
        s2->loopDepth = s->loopDepth;
        s2->espOffset = n->espOffset;
        InsInstAfter(n2, s2);
        touch(s2);
        kill(s);
        kill(n);
        s = s2;
    }
}

// Callee-saved registers that nothing in the body writes need no saving.
// Their slots stay (as a stack adjustment), so that the frame's layout,
// which the locals' addresses were taken from, does not move. A function
// with __try or live destructors is left alone: the run-time restores the
// saved registers from their slots when it unwinds.
void removeUnneededSaves()
{
    Object *function = CScope_CurrentFunction;
    if (!function || (function->bodyFlags & 0x02))
        return;
    uint8_t masks[4] = {};
    for (Inst *i = InstList.first; i; i = i->next) {
        if (i->opcode == OP_NOOP)
            continue;
        if (i->excState)
            return;
        if (i->flags & INST_SAVERESTORE)
            continue;
        if (i->flags & INST_STALE)
            Inst_ComputeEffects(i, INST_STALE);
        for (int k = 0; k < 4; ++k)
            masks[k] |= i->regDefs[k];
    }
    auto unwritten = [&](const Oper &o) {
        if (o.mode == OmReg && o.reg < 8)
            return !(masks[0] & (1u << o.reg));
        if (o.mode == OmMMReg && o.reg < 8)
            return !(masks[2] & (1u << o.reg));
        if (o.mode == OmXMMReg && o.reg < 8)
            return !(masks[3] & (1u << o.reg));
        return false;
    };
    bool changed = false;
    for (Inst *i = InstList.first; i; i = i->next) {
        if (!(i->flags & INST_SAVERESTORE) || i->opcode == OP_NOOP)
            continue;
        const Oper &a = i->op[0], &b = i->op[1];
        if ((i->opcode == OP_PUSH || i->opcode == OP_POP) && a.mode == OmReg && unwritten(a) && a.reg != 4) {
            bool push = i->opcode == OP_PUSH;
            Oper four = Oper_Immediate(4);
            Inst *adj;
            if (flagsFree(i)) {
                adj = NewInst(push ? OP_SUB : OP_ADD, kNoCC, &StdOp_ESP, &four, nullptr, SZ_DWORD, SZ_NONE);
            } else {
                Oper m = memOp(4, -1, 0, push ? -4 : 4);
                adj = NewInst(OP_LEA, kNoCC, &StdOp_ESP, &m, nullptr, SZ_DWORD, SZ_NONE);
            }
            adj->flags |= uint16_t(INST_STACKALLOC | (i->flags & INST_FLAGSUSED));
            adj->espOffset = i->espOffset;
            adj->loopDepth = i->loopDepth;
            InsInstAfter(i, adj);
            touch(adj);
            kill(i);
            changed = true;
            continue;
        }
        bool copy = i->opcode == OP_MOV || i->opcode == OP_MOVD || i->opcode == OP_MOVQ || i->opcode == OP_MOVS ||
                    i->opcode == OP_MOVAP || i->opcode == OP_MOVUP;
        if (copy && (unwritten(a) || unwritten(b))) {
            kill(i);
            changed = true;
        }
    }
    if (changed)
        StackFrame_MergeESPAdjustments();
}

Inst *nextInBlock(Inst *i)
{
    Inst *n = Inst_NextSkipNoops(i);
    return n && !untouchable(n) ? n : nullptr;
}

// FLDZ; FLDZ; FLD a; FSTP ST(1); FLD b; FSTP ST(2) clears two slots and
// then overwrites them: FLD b; FLD a pushes the values directly. Pairs
// that store ascending (ST(1), ST(2), ...) may cover fewer slots than were
// cleared; descending ones (ST(n), ..., ST(1)) must cover them all.
void rewriteZeroRuns(BEFNode *block)
{
    for (Inst *c = block->first; c; c = c == block->last ? nullptr : c->next) {
        if (c->opcode != OP_FLDZ || untouchable(c))
            continue;
        std::vector<Inst *> zeros{c};
        Inst *i = nextInBlock(c);
        while (i && i->opcode == OP_FLDZ && zeros.size() < 8) {
            zeros.push_back(i);
            i = nextInBlock(i);
        }
        size_t n = zeros.size();
        std::vector<std::pair<Inst *, Inst *>> pairs;
        bool ascending = true;
        while (i && i->opcode == OP_FLD && i->op[0].mode != OmFPReg && i->op[0].opclass && !i->op[1].opclass &&
               pairs.size() < n) {
            Inst *st = nextInBlock(i);
            if (!st || st->opcode != OP_FSTP || st->op[0].mode != OmFPReg)
                break;
            size_t k = st->op[0].reg, idx = pairs.size();
            if (idx == 0) {
                if (k == 1)
                    ascending = true;
                else if (k == n)
                    ascending = false;
                else
                    break;
            }
            if (k != (ascending ? idx + 1 : n - idx))
                break;
            pairs.emplace_back(i, st);
            i = nextInBlock(st);
        }
        size_t count = pairs.size();
        if (!count || (!ascending && count != n))
            continue;
        if (ascending) {
            for (size_t a = 0, b = count - 1; a < b; ++a, --b) {
                std::swap(pairs[a].first->op[0], pairs[b].first->op[0]);
                std::swap(pairs[a].first->size, pairs[b].first->size);
                touch(pairs[a].first);
                touch(pairs[b].first);
            }
        }
        // the loads now push where the zeros did
        int8_t depth = zeros[0]->fpDepth;
        for (size_t z = 0; z < count; ++z)
            kill(zeros[z]);
        for (auto &p : pairs) {
            kill(p.second);
            p.first->fpDepth = depth--;
            touch(p.first);
        }
        c = pairs.back().first;
    }
}

// FLD ST(0) copies the top; work on the copy and FSTP ST(1) writes it back
// over its original. When nothing between touches the original's slot, the
// work can be done on the original itself: the pair goes and everything
// between runs one value shallower. Slots are absolute (0 the deepest, as
// the top index counts): an operand naming the copy or a value above it
// keeps its number, one naming a value below the original names it one
// nearer the top. One walk over the block; false when it changed nothing or
// the block's depths cannot be followed.
bool rewriteCopyWriteBack(BEFNode *block)
{
    Inst *pending[9] = {};  // the copy of the value in slot t, by t
    bool changed = false;
    for (Inst *c = block->first; c; c = c == block->last ? nullptr : c->next) {
        if (c->opcode == OP_NOOP)
            continue;
        if (untouchable(c) || c->opcode == OP_CALL || c->opcode == OP_CALLI) {
            std::fill(std::begin(pending), std::end(pending), nullptr);
            continue;
        }
        uint8_t uses = 0, defs = 0;
        int32_t delta = 0;
        Inst_GetImplicitFPEffects(c, &uses, &defs, &delta);
        int top = c->fpDepth;
        if (delta == 0x7FFFFFFF) {
            std::fill(std::begin(pending), std::end(pending), nullptr);
            continue;
        }
        if (delta > 0 && top < 1)
            return false;
        if (delta < 0 && top > 7)
            return false;
        if (delta == 1 && c->opcode == OP_FLD && c->op[0].mode == OmFPReg && c->op[0].reg == 0 && uses == (1u << top)) {
            pending[top] = c;
            continue;
        }
        if (delta == -1 && c->opcode == OP_FSTP && top + 1 <= 7 && pending[top + 1] && (defs & (1u << (top + 1))) &&
            !(uses & (1u << (top + 1)))) {
            Inst *copy = pending[top + 1];
            int original = top + 1;
            for (Inst *i = copy->next; i && i != c; i = i->next) {
                for (Oper &o : i->op)
                    if (o.mode == OmFPReg && o.reg < 8 && i->fpDepth + o.reg > original)
                        --o.reg;
                ++i->fpDepth;
                touch(i);
            }
            kill(copy);
            kill(c);
            pending[top + 1] = nullptr;
            changed = true;
            continue;
        }
        // a copy is given up where its original is touched, and where the
        // copy itself leaves the stack
        uint8_t touched = uint8_t(uses | defs);
        int after = top - delta;
        for (int t = 1; t <= 8; ++t)
            if (pending[t] && ((touched & (1u << t)) || after >= t))
                pending[t] = nullptr;
    }
    return changed;
}
}  // namespace

void Peephole_PatternPass()
{
    for (Inst *c = InstList.first; c; c = c->next) {
        for (int guard = 0; guard < 16; ++guard) {
            if (c->opcode == OP_NOOP || untouchable(c) || !tryRules(c))
                break;
        }
    }
}

void Peephole_BranchCleanup()
{
    for (int iteration = 0; iteration < 4; ++iteration) {
        bool changed = mergeTails();
        while (threadJumps())
            changed = true;
        changed |= removeJumpsToNext();
        changed |= invertBranchesOverJumps();
        Insts_Validate();
        if (!changed || copts.optimization_level < 4)
            break;
        BEF_RefreshFlowgraph();
    }
}

void MakeImmData(Oper *op, int8_t size)
{
    if (op->mode != OmConst) {
        MlInternalError(1, nullptr, "BackEnd/x86/CodeGen/Peephole", "MakeImmData", 1);
        throw RegAll_FunctionAbandoned{};
    }
    uint32_t lo = op->value;
    uint32_t hi = int32_t(lo) < 0 ? 0xFFFFFFFFu : 0;
    ConstPool_LongConstOp(op, lo, hi,
                          size == SZ_WORD ? static_cast<Type *>(&stsignedshort) : static_cast<Type *>(&stsignedint));
}

void Peephole_ValueNumbering(int)
{
    if (copts.use_cmov) {
        formConditionalMoves();
        BEF_RefreshFlowgraph();
    }
    BEF_RefreshFlowgraph();
    for (BEFNode *b = BEF_FirstNode; b; b = b->next)
        if (b->first) {
            rewriteZeroRuns(b);
            for (int walk = 0; walk < 8 && rewriteCopyWriteBack(b); ++walk) {}
        }
    if (BEF_FirstNode) {
        computeFlagsLiveness();
        eliminateCompares();
    }
    Peephole_PatternPass();
    storeThenUpdate();
    Peephole_KnownContentsPass();
    if (copts.new_peepholer) {
        Peephole_NumberValues();
        if (copts.opt_dead_assignments)
            removeUnneededSaves();
    }
    Peephole_PatternPass();
    Peephole_BranchCleanup();
    for (Inst *inst = InstList.first; inst;) {
        Inst *next = inst->next;
        if (inst->opcode == OP_NOOP)
            RemoveInst(inst);
        inst = next;
    }
    BEF_RefreshFlowgraph();
    gLiveOut.clear();
    gLiveAfter.clear();
}
