#include "BackEnd/x86/CodeGen/FPRegAll.h"

#include <unordered_map>
#include <vector>

#include "BackEnd/x86/CodeGen/BEFlowGraph.h"
#include "BackEnd/x86/CodeGen/CodeGen.h"
#include "BackEnd/x86/CodeGen/GenRegAll.h"
#include "BackEnd/x86/CodeGen/Inst.h"
#include "BackEnd/x86/CodeGen/MSExc.h"
#include "BackEnd/x86/CodeGen/StackFloat.h"
#include "BackEnd/x86/CodeGen/Switch.h"
#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CParser.h"

// The stack pass follows the depth instruction by instruction; what this
// module adds is the view of the whole function before it runs. A value
// the code generator makes and uses inside one block is pushed and popped
// there, so its depth is known at every instruction; a variable's register
// (and a temporary that crosses a block boundary) holds a value the stack
// pass places itself, and counts nowhere here. With that view, every way
// into a block must bring one depth: where that cannot be shown, or where
// code the compiler does not see enters the function (a frame handler's
// funclets, inline assembler that resets the unit), no variable may count
// on a slot of the stack and each lives in its frame slot.

namespace {

struct Range {
    const Inst *first = nullptr, *last = nullptr;
    const BEFNode *block = nullptr;
    bool acrossBlocks = false;
};

struct FPState {
    std::unordered_map<uint16_t, Range> ranges;  // the temporaries, by register
    std::vector<int32_t> entryDepth, exitDepth;  // by block number
    bool spilled = false;
    uint8_t returnMode = 0;  // the mode of the function's return-value operand
} F;

bool isVirt(const Oper &o) { return o.mode == OmFPReg && o.reg >= 8; }
bool isPhysical(const Oper &o) { return o.mode == OmFPReg && o.reg < 8; }

// The temporaries' first and last instructions; one named in two blocks
// crosses a boundary and, like a variable, is not counted.
void computeRanges() {
    F.ranges.clear();
    for (Inst *i = InstList.first; i; i = i->next)
        for (const Oper &o : i->op) {
            if (!isVirt(o) || RegAll_IsFloatVariableRegister(o.reg))
                continue;
            Range &r = F.ranges[o.reg];
            if (!r.first) {
                r.first = i;
                r.block = i->node;
            } else if (r.block != i->node) {
                r.acrossBlocks = true;
            }
            r.last = i;
        }
}

// Whether the register's value is counted by the depth: a temporary of one
// block.
const Range *counted(uint16_t reg) {
    auto it = F.ranges.find(reg);
    return it == F.ranges.end() || it->second.acrossBlocks ? nullptr : &it->second;
}

bool resultInST0() { return F.returnMode == OmFPReg; }
bool resultInMMX() { return F.returnMode == OmMMReg; }

// The depth after `inst` from the depth before it; false when the effect
// cannot be known.
bool stackEffect(Inst *inst, int32_t *depth) {
    if (inst->opcode == OP_PS_FRET) {
        if (resultInST0())
            *depth = 7;
        else if (resultInMMX())
            *depth = 8;
        return true;
    }
    if (inst->opcode == OP_FINIT || inst->opcode == OP_FNINIT) {
        *depth = 8;
        return true;
    }
    if (inst->opcode != OP_PS_FPOP) {
        // A value a call or a transcendental left in ST(0) is counted where
        // it is taken over: the call does not say yet that it pushes one.
        bool fromPhysical = inst->opcode == OP_PS_FLOAD && isPhysical(inst->op[1]);
        if (fromPhysical)
            *depth -= 1;
        for (int k = 0; k < 3; ++k) {
            const Oper &o = inst->op[k];
            if (!isVirt(o))
                continue;
            const Range *r = counted(o.reg);
            if (!r) {
                // a fixed slot takes over the pushed value
                if (fromPhysical && k == 0)
                    *depth += 1;
                continue;
            }
            if (r->first == inst && !fromPhysical)
                *depth -= 1;
            if (r->last == inst && inst->opcode != OP_CALL && !(k == 0 && inst->opcode == OP_PS_FLOAD))
                *depth += 1;
        }
    }
    uint8_t uses, defs;
    int32_t delta = 0;
    Inst_GetImplicitFPEffects(inst, &uses, &defs, &delta);
    if (delta == kUnknownDelta)
        return !(inst->flags & INST_VOLATILE) && !(inst->flags & INST_INLINEASM);
    *depth -= delta;
    return true;
}

bool endsWithReturn(const BEFNode *b) {
    return b->last && (b->last->opcode == OP_PS_RET || Inst_IsReturn(b->last));
}

// An edge the run time takes rather than the code: the successor starts
// from an empty stack.
bool exceptionEdge(const BEFNode *from, const BEFNode *to) {
    if (to->flags & BEF_EXCEPTION_TARGET)
        return true;
    if (copts.microsoft_exceptions && MSExc_FunctionActive())
        return endsWithReturn(to) || (from->last && Inst_IsUncondTransfer(from->last) &&
                                      !(from->last->opcode == OP_JMP && from->last->op[0].opclass == OcLabel));
    return false;
}

}  // namespace

bool FPRegAll_CheckStack() {
    BEF_RefreshFlowgraph();
    computeRanges();
    F.entryDepth.assign(BEF_NodeCount, -1);
    F.exitDepth.assign(BEF_NodeCount, -1);
    bool known = true;
    // a walk over the blocks in depth-first order from each entry
    std::vector<std::pair<BEFNode *, int32_t>> work;
    auto walk = [&](BEFNode *start) {
        work.push_back({start, 8});
        while (!work.empty()) {
            auto [b, depth] = work.back();
            work.pop_back();
            if (F.entryDepth[b->number] != -1)
                continue;
            F.entryDepth[b->number] = depth;
            for (Inst *i = b->first; i; i = i->next) {
                i->fpDepth = int8_t(depth);
                if (!stackEffect(i, &depth) || depth < 0 || depth > 8) {
                    known = false;
                    depth = depth < 0 ? 0 : depth > 8 ? 8 : depth;
                }
                if (i == b->last)
                    break;
            }
            F.exitDepth[b->number] = depth;
            for (uint32_t k = b->succCount; k-- > 0;) {
                BEFNode *s = b->succs[k];
                if (F.entryDepth[s->number] == -1)
                    work.push_back({s, exceptionEdge(b, s) ? 8 : depth});
            }
        }
    };
    if (BEF_FirstNode)
        walk(BEF_FirstNode);
    for (BEFNode *b = BEF_FirstNode; b; b = b->next)
        if (!b->predCount)
            walk(b);
    for (BEFNode *b = BEF_FirstNode; b; b = b->next) {
        for (uint32_t k = 0; k < b->predCount; ++k) {
            BEFNode *p = b->preds[k];
            if (F.exitDepth[p->number] == -1)
                continue;
            int32_t in = exceptionEdge(p, b) ? 8 : F.exitDepth[p->number];
            if (in != F.entryDepth[b->number] &&
                ((p->flags & BEF_EXCEPTION_TARGET) || p == BEF_FirstNode || p->predCount))
                return false;
        }
    }
    return known;
}

int32_t FPRegAll_BlockEntryDepth(const BEFNode *block) {
    return block->number < F.entryDepth.size() ? F.entryDepth[block->number] : -1;
}
int32_t FPRegAll_BlockExitDepth(const BEFNode *block) {
    return block->number < F.exitDepth.size() ? F.exitDepth[block->number] : -1;
}

namespace {

bool isAthlon() { return copts.x86_processor == 5 || copts.x86_processor == 8; }

// The instructions of one adjustment by d, in order.
std::vector<Inst *> adjustment(int32_t d) {
    std::vector<Inst *> made;
    for (; d < 0; ++d)
        made.push_back(NewInst(OP_FLDZ, kNoCC, nullptr, nullptr, nullptr, SZ_NONE, SZ_NONE));
    Oper st0;
    RegClassOp(&st0, OmFPReg, nullptr, 0, kNoReg);
    for (; d >= 2; d -= 2)
        made.push_back(NewInst(OP_FUCOMPP, kNoCC, nullptr, nullptr, nullptr, SZ_NONE, SZ_NONE));
    if (d == 1)
        made.push_back(NewInst(isAthlon() ? OP_FFREEP : OP_FSTP, kNoCC, &st0, nullptr, nullptr, SZ_QWORD, SZ_NONE));
    return made;
}

// Whether the function's jumps all reach known places: a jump through a
// switch's table reaches its labels, a jump to a computed address the
// labels whose address the code takes (none taken: not known).
bool jumpTargetsKnown() {
    bool computed = false, taken = false;
    for (Inst *i = InstList.first; i; i = i->next) {
        bool labelled = false;
        for (const Oper &o : i->op)
            labelled = labelled || o.opclass == OcLabel;
        bool branch = Inst_IsBranch(i) && i->opcode != OP_CALL && i->opcode != OP_CALLI;
        if (branch && !labelled) {
            bool exit = Inst_IsReturn(i) || i->opcode == OP_PS_RET || i->op[0].mode == OmNameRef;
            bool table = i->op[0].opclass == OcMemory && i->op[0].ref && Switch_TableTargets(i->op[0].ref);
            if (!exit && !table) {
                if (i->opcode != OP_JMP)
                    return false;
                computed = true;
            }
        }
        if (labelled && !branch && i->opcode != OP_LABEL)
            for (const Oper &o : i->op)
                taken = taken || (o.opclass == OcLabel && o.value != 0);
    }
    return !computed || taken;
}

}  // namespace

Inst *FPRegAll_AdjustAfter(Inst *inst, int32_t d) {
    for (Inst *i : adjustment(d))
        inst = InsInstAfter(inst, i);
    return inst;
}

Inst *FPRegAll_AdjustBefore(Inst *inst, int32_t d) {
    Inst *last = inst;
    for (Inst *i : adjustment(d))
        last = InsInstBefore(inst, i);
    return last;
}

bool FPRegAll_VariablesSpilled() { return F.spilled; }

void FPRegAll_SetReturnMode(uint8_t mode) { F.returnMode = mode; }

void GenRegAll_ColorFPRegs(bool threeDNowCall) {
    F.spilled = false;
    FPRegAll_CombineLoads();
    if (RegAll_FloatVariableRegisters().empty())
        return;
    bool inlineAsm = false, resets = false;
    for (Inst *i = InstList.first; i; i = i->next)
        if (i->flags & INST_INLINEASM) {
            inlineAsm = true;
            resets = resets || (Inst_GetEffects(i) & efFPReset);
        }
    bool trackable = FPRegAll_CheckStack() && !(inlineAsm && threeDNowCall) && !resets && jumpTargetsKnown() &&
                     !(copts.microsoft_exceptions && MSExc_FunctionActive());
    F.spilled = !trackable;
}

void FPRegAll_Reset() { F = FPState{}; }
