#include "BackEnd/x86/CodeGen/FPRegAll.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "BackEnd/x86/CodeGen/BEFlowGraph.h"
#include "BackEnd/x86/CodeGen/CodeGen.h"
#include "BackEnd/x86/CodeGen/GenRegAll.h"
#include "BackEnd/x86/CodeGen/Inst.h"
#include "BackEnd/x86/CodeGen/MSExc.h"
#include "BackEnd/x86/CodeGen/MchLst.h"
#include "BackEnd/x86/CodeGen/StackFrame.h"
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
//
// Where it can be shown, a variable keeps one slot over a region of blocks
// that holds its whole lifetime: a region starts with an empty stack and
// ends at a call (which finds the stack empty) and before MMX code (which
// takes the registers over), so a variable live across either has no
// region and lives in its frame slot. The depths are then made to agree on
// every way into a block with placeholders and pops, so the stack pass
// finds each variable in its slot wherever it is live.

namespace {

struct Range {
    const Inst *first = nullptr, *last = nullptr;
    const BEFNode *block = nullptr;
    bool acrossBlocks = false;
};

struct FPState {
    std::unordered_map<uint16_t, Range> ranges;  // the temporaries, by register
    std::vector<int32_t> entryDepth, exitDepth;  // by block number
    uint8_t returnMode = 0;                      // the mode of the function's return-value operand
} F;

bool isVirt(const Oper &o) { return o.mode == OmFPReg && o.reg >= 8; }
bool isPhysical(const Oper &o) { return o.mode == OmFPReg && o.reg < 8; }

// The temporaries' first and last instructions; one named in two blocks
// crosses a boundary and, like a variable, is not counted.
void computeRanges()
{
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
const Range *counted(uint16_t reg)
{
    auto it = F.ranges.find(reg);
    return it == F.ranges.end() || it->second.acrossBlocks ? nullptr : &it->second;
}

bool resultInST0() { return F.returnMode == OmFPReg; }
bool resultInMMX() { return F.returnMode == OmMMReg; }

// The depth after `inst` from the depth before it; false when the effect
// cannot be known.
bool stackEffect(Inst *inst, int32_t *depth)
{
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

// The flow graph links a jump through a switch's table to every labelled
// block; only the labels of its table are reached.
bool realEdge(const BEFNode *from, const BEFNode *to)
{
    const Inst *last = from->last;
    if (!last || last->opcode != OP_JMP || last->op[0].opclass != OcMemory || !last->op[0].ref)
        return true;
    const std::vector<uint32_t> *targets = Switch_TableTargets(last->op[0].ref);
    if (!targets)
        return true;
    for (Inst *i = to->first; i && i->opcode == OP_LABEL; i = i->next) {
        if (std::find(targets->begin(), targets->end(), i->op[0].value) != targets->end())
            return true;
        if (i == to->last)
            break;
    }
    return false;
}

bool endsWithReturn(const BEFNode *b) { return b->last && (b->last->opcode == OP_PS_RET || Inst_IsReturn(b->last)); }

// An edge the run time takes rather than the code: the successor starts
// from an empty stack.
bool exceptionEdge(const BEFNode *from, const BEFNode *to)
{
    if (to->flags & BEF_EXCEPTION_TARGET)
        return true;
    if (copts.microsoft_exceptions && MSExc_FunctionActive())
        return endsWithReturn(to) || (from->last && Inst_IsUncondTransfer(from->last) &&
                                      !(from->last->opcode == OP_JMP && from->last->op[0].opclass == OcLabel));
    return false;
}

}  // namespace

int FPRegAll_OperandsDefined(const Inst *inst)
{
    switch (inst->opcode) {
    case OP_PS_FLOAD:
    case OP_PS_FILOAD:
    case OP_PS_FULOAD:
    case OP_PS_FCONVERT:
    case OP_PS_FCMOVCC:
    case OP_PS_FPOW:
    case OP_PS_FATAN2:
    case OP_PS_FSTORE:
    case OP_FSTP: return 1;
    case OP_PS_FSINCOS: return 2;
    default: return 0;
    }
}

bool FPRegAll_CheckStack()
{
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
                if (F.entryDepth[s->number] == -1 && realEdge(b, s))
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
            if (F.exitDepth[p->number] == -1 || !realEdge(p, b))
                continue;
            int32_t in = exceptionEdge(p, b) ? 8 : F.exitDepth[p->number];
            if (in != F.entryDepth[b->number] &&
                ((p->flags & BEF_EXCEPTION_TARGET) || p == BEF_FirstNode || p->predCount))
                return false;
        }
    }
    return known;
}

int32_t FPRegAll_BlockEntryDepth(const BEFNode *block)
{
    return block->number < F.entryDepth.size() ? F.entryDepth[block->number] : -1;
}
int32_t FPRegAll_BlockExitDepth(const BEFNode *block)
{
    return block->number < F.exitDepth.size() ? F.exitDepth[block->number] : -1;
}

namespace {

bool isAthlon() { return copts.x86_processor == 5 || copts.x86_processor == 8; }

// The instructions of one adjustment by d, in order.
std::vector<Inst *> adjustment(int32_t d)
{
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
bool jumpTargetsKnown()
{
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

Inst *FPRegAll_AdjustAfter(Inst *inst, int32_t d)
{
    for (Inst *i : adjustment(d))
        inst = InsInstAfter(inst, i);
    return inst;
}

Inst *FPRegAll_AdjustBefore(Inst *inst, int32_t d)
{
    Inst *last = inst;
    for (Inst *i : adjustment(d))
        last = InsInstBefore(inst, i);
    return last;
}

namespace {

// A set of the class's variables, by their index in `vars`.
using VarSet = uint64_t;
constexpr size_t kMostVariables = 64;

// The variables' registers of the class, as the colouring sees them.
struct VarRecord {
    uint16_t reg = 0;
    Object *object = nullptr;
    uint8_t state = VRUnassigned;
    int8_t slot = -1;                // the slot while VRAssigned
    const BEFNode *owner = nullptr;  // the head of the region that holds its lifetime
    int8_t sizeCode = SZ_TBYTE;
};

struct ColourState {
    std::vector<VarRecord> vars;
    std::vector<Inst *> list;                       // the instructions, in order
    std::unordered_map<const Inst *, uint32_t> at;  // an instruction's place in `list`
    std::vector<VarSet> lifetime;                   // per place: the variables (bits by index) live or written there
    std::vector<VarSet> liveIn;                     // per place: those live in front of it
    std::vector<uint8_t> reserved;          // per place: slots 0 .. reserved-1 are taken by the region's own code
    std::vector<std::vector<bool>> region;  // per block number: its region, by block number
    std::unordered_set<const Inst *> adjustments;              // the placeholders and pops this module made
    std::unordered_map<const Inst *, uint16_t> argumentLoads;  // an argument's load into its slot
} C;

// The frame homes of the class's spilled registers, by register.
std::unordered_map<uint16_t, Oper> homes;

int8_t typeSizeCode(const Object *object)
{
    if (!object || !object->type)
        return SZ_TBYTE;
    return object->type->size == 4 ? SZ_DWORD : object->type->size == 8 ? SZ_QWORD : SZ_TBYTE;
}

int varIndex(uint16_t reg)
{
    for (size_t j = 0; j < C.vars.size(); ++j)
        if (C.vars[j].reg == reg)
            return int(j);
    return -1;
}

VarSet varBit(const Oper &o)
{
    if (!isVirt(o))
        return 0;
    int j = varIndex(o.reg);
    return j < 0 ? 0 : VarSet(1) << j;
}

// Which variables an instruction reads and which it gives a whole new value
// without reading them.
void varEffects(const Inst *inst, VarSet *uses, VarSet *defs)
{
    *uses = *defs = 0;
    int defined = FPRegAll_OperandsDefined(inst);
    for (int k = 0; k < 3; ++k) {
        VarSet bit = varBit(inst->op[k]);
        if (k < defined)
            *defs |= bit;
        else
            *uses |= bit;
    }
    *defs &= ~*uses;
}

bool endsInCall(const BEFNode *b) { return b->last && (b->last->opcode == OP_CALL || b->last->opcode == OP_CALLI); }

bool hasMMX(const BEFNode *b)
{
    for (Inst *i = b->first; i; i = i->next) {
        if (OpcodeTable[i->opcode].domain == 2 || i->opcode == OP_EMMS || i->opcode == OP_FEMMS)
            return true;
        for (const Oper &o : i->op)
            if (o.mode == OmMMReg)
                return true;
        if (i == b->last)
            break;
    }
    return false;
}

// A block that first takes over the value a callee left in ST(0): nothing
// may be pushed in front of that value, so no region starts there.
bool takesOverResult(const BEFNode *b)
{
    for (Inst *i = b->first; i; i = i->next) {
        if (i->opcode == OP_PS_FLOAD || i->opcode == OP_PS_FILOAD || i->opcode == OP_PS_FULOAD)
            return isPhysical(i->op[1]);
        if ((i->opcode >= OP_PS_FLOAD && i->opcode <= OP_PS_FFIX) || OpcodeTable[i->opcode].isX87)
            return false;
        if (i == b->last)
            break;
    }
    return false;
}

// The variables' lifetimes over the flow graph: per instruction, those live
// in front of it, read by it or written by it.
void computeLifetimes()
{
    size_t n = C.list.size();
    C.lifetime.assign(n, 0);
    C.liveIn.assign(n, 0);
    std::vector<VarSet> uses(n), defs(n);
    for (size_t k = 0; k < n; ++k)
        varEffects(C.list[k], &uses[k], &defs[k]);
    std::vector<VarSet> liveIn(BEF_NodeCount, 0);
    // Walks a block backwards from what its successors need, giving each
    // instruction the variables live in front of it; returns the block's.
    auto walk = [&](const BEFNode *b, auto each) {
        VarSet live = 0;
        for (uint32_t s = 0; s < b->succCount; ++s)
            if (realEdge(b, b->succs[s]))
                live |= liveIn[b->succs[s]->number];
        for (Inst *i = b->last;; i = i->prev) {
            uint32_t k = C.at[i];
            live = uses[k] | (live & ~defs[k]);
            each(k, live);
            if (i == b->first)
                break;
        }
        return live;
    };
    for (bool changed = true; changed;) {
        changed = false;
        for (BEFNode *b = BEF_LastNode; b; b = b->prev) {
            if (!b->first)
                continue;
            VarSet live = walk(b, [](uint32_t, VarSet) {});
            if (live != liveIn[b->number]) {
                liveIn[b->number] = live;
                changed = true;
            }
        }
    }
    for (BEFNode *b = BEF_FirstNode; b; b = b->next)
        if (b->first)
            walk(b, [&](uint32_t k, VarSet live) {
                C.lifetime[k] = live | defs[k];
                C.liveIn[k] = live;
            });
}

void indexList()
{
    C.list.clear();
    C.at.clear();
    for (Inst *i = InstList.first; i; i = i->next) {
        C.at[i] = uint32_t(C.list.size());
        C.list.push_back(i);
    }
}

template <typename F> void eachInst(const BEFNode *b, F f)
{
    for (Inst *i = b->first; i; i = i->next) {
        f(i);
        if (i == b->last)
            break;
    }
}

// The deepest slot the instruction's own values reach: its depth, one
// lower for the forms that push a scratch value.
int32_t lowestDepth(const Inst *i)
{
    switch (i->opcode) {
    case OP_PS_FTAN:
    case OP_PS_FSINCOS:
    case OP_PS_FATAN2:
    case OP_PS_FCONVERT: return i->fpDepth - 1;
    default: return i->fpDepth;
    }
}

// The class's graph for the colouring: two variables whose lifetimes meet
// take different slots, and none takes a slot that the code of a region
// holding it needs for its own values, nor any slot where a call is made.
// Those whose values come first are coloured first, taking the deepest
// slots.
bool fpBuildGraph(ColourGraph &graph)
{
    size_t n = C.vars.size();
    std::vector<VarSet> meets(n, 0);
    std::vector<int32_t> lowestSlot(n, 0), firstAt(n, int32_t(C.list.size()));
    graph.resize(RegAll_NextVirtRegNumber[1]);
    for (size_t k = C.list.size(); k-- > 0;) {
        VarSet live = C.lifetime[k];
        VarSet named = 0;
        for (const Oper &o : C.list[k]->op)
            named |= varBit(o);
        for (size_t j = 0; j < n; ++j) {
            uint16_t r = C.vars[j].reg;
            if (named & (VarSet(1) << j)) {
                ++graph.refCount[r];
                graph.cost[r] += RegAll_LoopWeight(C.list[k]->loopDepth);
            }
            if (live & (VarSet(1) << j)) {
                meets[j] |= live;
                lowestSlot[j] = std::max<int32_t>(lowestSlot[j], C.reserved[k]);
                firstAt[j] = int32_t(k);
                ++graph.span[r];
            }
        }
    }
    std::vector<size_t> candidates;
    for (size_t j = 0; j < n; ++j)
        if (C.vars[j].state == VRUnassigned)
            candidates.push_back(j);
    // The colouring takes off the last node first and colours it last: the
    // latest values (the first variable on a tie) come off first.
    std::stable_sort(candidates.begin(), candidates.end(), [&](size_t a, size_t b) { return firstAt[a] > firstAt[b]; });
    std::reverse(candidates.begin(), candidates.end());
    for (size_t j : candidates) {
        uint16_t r = C.vars[j].reg;
        graph.nodes.push_back(r);
        graph.blocked[r] = lowestSlot[j] >= 8 ? 0xFFu : (1u << lowestSlot[j]) - 1;
        for (size_t i : candidates)
            if (i != j && (meets[j] & (VarSet(1) << i)))
                graph.neighbours[r].push_back(C.vars[i].reg);
    }
    return true;
}

// A variable left without a slot lives in its frame slot; the others keep
// theirs.
bool fpSpill(const ColourGraph &, const std::vector<uint16_t> &victims)
{
    for (uint16_t r : victims)
        FPRegAll_Spill(r);
    return false;
}

void fpAssign(const ColourGraph &graph)
{
    for (uint16_t r : graph.nodes) {
        int j = varIndex(r);
        if (graph.colour[r] >= 8 || C.vars[size_t(j)].state != VRUnassigned)
            continue;
        C.vars[size_t(j)].state = VRAssigned;
        C.vars[size_t(j)].slot = int8_t(graph.colour[r]);
    }
}

// The class's slots are tried from the bottom of the stack up.
RegClassInfo x87Class = {"fpvr",  8,        0xFF, {7, 6, 5, 4, 3, 2, 1, 0}, MarkStackUsageInRegion, fpBuildGraph,
                         fpSpill, fpAssign, false};

bool isFcmpBranch(const Inst *i)
{
    return (i->opcode == OP_PS_FCMPCCT || i->opcode == OP_PS_FCMPCCF) && i->op[0].opclass == OcLabel;
}

bool isLoopFamily(uint16_t op)
{
    return op == OP_JCC || op == OP_JMP || op == OP_LOOP || op == OP_LOOPE || op == OP_LOOPNE || op == OP_JCXZ ||
           op == OP_JECXZ;
}

// The labels a block starts with (a block may begin with several).
std::vector<uint32_t> leadingLabels(const BEFNode *b)
{
    std::vector<uint32_t> labels;
    for (Inst *i = b->first; i && i->opcode == OP_LABEL; i = i->next) {
        labels.push_back(i->op[0].value);
        if (i == b->last)
            break;
    }
    return labels;
}

bool labelledTo(const Inst *i, const std::vector<uint32_t> &labels)
{
    return i->op[0].opclass == OcLabel && i->op[0].mode == OmLabel &&
           std::find(labels.begin(), labels.end(), i->op[0].value) != labels.end();
}

[[noreturn]] void internal(const char *function, int line)
{
    MlInternalError(1, nullptr, "BackEnd/x86/CodeGen/FPRegAll", function, line);
    throw RegAll_FunctionAbandoned{};
}

void noteAdjustment(Inst *from, Inst *to)
{
    for (Inst *i = from; i; i = i->next) {
        C.adjustments.insert(i);
        if (i == to)
            break;
    }
}

}  // namespace

void FPRegAll_Spill(uint16_t reg)
{
    int j = varIndex(reg);
    if (j >= 0) {
        VarRecord &v = C.vars[size_t(j)];
        v.state = VRSpilled;
        v.slot = -1;
    }
    // a variable's object is its home already, which its frame slot gets
    // where the frame is laid out
    if (!RegAll_FloatVariableObject(reg))
        FPRegAll_Home(reg);
}

Oper FPRegAll_Home(uint16_t reg)
{
    auto it = homes.find(reg);
    if (it != homes.end())
        return it->second;
    // A variable's home is its own object; any other register gets a slot
    // of its own, as wide as its widest value: the stack pass keeps a
    // temporary's ten bytes.
    Object *variable = RegAll_FloatVariableObject(reg);
    int8_t size = variable ? typeSizeCode(variable) : int8_t(SZ_TBYTE);
    if (size < SZ_BYTE || size > SZ_XMMWORD)
        internal("FPRegAll_Spill", 1);
    Oper home =
        variable ? StackFrame_LocalOperand(variable) : StackFrame_NewSpillLocation(uint32_t(Inst_SizeCodeBytes(size)));
    return homes.emplace(reg, home).first->second;
}

void MarkStackUsageInRegion()
{
    uint32_t nb = BEF_NodeCount;
    C.region.assign(nb, {});
    C.reserved.assign(C.list.size(), 0);
    std::vector<BEFNode *> blocks(nb, nullptr);
    for (BEFNode *b = BEF_FirstNode; b; b = b->next)
        blocks[b->number] = b;
    std::vector<uint32_t> work;
    for (BEFNode *b = BEF_FirstNode; b; b = b->next) {
        if (!b->first || hasMMX(b))
            continue;
        std::vector<bool> in(nb, false);
        in[b->number] = true;
        work.assign(1, b->number);
        while (!work.empty()) {
            BEFNode *x = blocks[work.back()];
            work.pop_back();
            if (endsInCall(x))
                continue;
            for (uint32_t s = 0; s < x->succCount; ++s) {
                BEFNode *y = x->succs[s];
                if (!realEdge(x, y) || in[y->number] || !y->first || hasMMX(y) || !BEF_Dominates(b, y))
                    continue;
                in[y->number] = true;
                work.push_back(y->number);
            }
        }
        for (bool pruned = true; pruned;) {
            pruned = false;
            for (uint32_t x = 0; x < nb; ++x) {
                if (!in[x] || x == b->number)
                    continue;
                for (uint32_t p = 0; p < blocks[x]->predCount; ++p) {
                    const BEFNode *q = blocks[x]->preds[p];
                    if (realEdge(q, blocks[x]) && (!in[q->number] || endsInCall(q))) {
                        in[x] = false;
                        pruned = true;
                        break;
                    }
                }
            }
        }
        std::vector<bool> covered(C.list.size(), false);
        int32_t lowest = 8;
        for (uint32_t x = 0; x < nb; ++x)
            if (in[x])
                eachInst(blocks[x], [&](Inst *i) {
                    covered[C.at[i]] = true;
                    lowest = std::min(lowest, lowestDepth(i));
                });
        if (lowest < 0)
            internal("MarkStackUsageInRegion", 1);
        if (b->first->fpDepth == 8 && !b->last->excState && !takesOverResult(b)) {
            bool entered = false;
            for (uint32_t p = 0; p < b->predCount; ++p)
                entered = entered || realEdge(b->preds[p], b);
            VarSet liveIntoHead = entered ? C.liveIn[C.at[b->first]] : 0;
            VarSet inside = ~VarSet(0);
            for (size_t k = 0; k < C.list.size(); ++k)
                if (!covered[k])
                    inside &= ~C.lifetime[k];
            for (size_t j = 0; j < C.vars.size(); ++j) {
                VarRecord &v = C.vars[j];
                VarSet bit = VarSet(1) << j;
                if (v.state == VRUnassigned && !v.owner && (inside & bit) && !(liveIntoHead & bit))
                    v.owner = b;
            }
        }
        for (size_t k = 0; k < C.list.size(); ++k)
            if (covered[k])
                C.reserved[k] = uint8_t(std::max<int32_t>(C.reserved[k], 8 - lowest));
        C.region[b->number] = std::move(in);
    }
    // a call finds the stack empty
    for (size_t k = 0; k < C.list.size(); ++k)
        if (C.list[k]->opcode == OP_CALL || C.list[k]->opcode == OP_CALLI)
            C.reserved[k] = 8;
    for (VarRecord &v : C.vars)
        if (v.state == VRForcedOut || (v.state == VRUnassigned && !v.owner))
            FPRegAll_Spill(v.reg);
}

void FPRegAll_AdjustStack()
{
    uint32_t nb = BEF_NodeCount;
    std::vector<BEFNode *> blocks(nb, nullptr);
    for (BEFNode *b = BEF_FirstNode; b; b = b->next)
        blocks[b->number] = b;
    std::vector<int32_t> need(nb, 8), out(nb, 8), top(nb, 0), entry;
    for (const VarRecord &v : C.vars)
        if (v.owner && v.state == VRAssigned)
            for (uint32_t x = 0; x < nb; ++x)
                if (C.region[v.owner->number].size() > x && C.region[v.owner->number][x])
                    need[x] = std::min<int32_t>(need[x], v.slot);
    auto exits = [](const BEFNode *b) { return b->last && Inst_IsFunctionExit(b->last); };
    for (BEFNode *b = BEF_FirstNode; b; b = b->next) {
        uint32_t x = b->number;
        out[x] = endsInCall(b) ? 8 : exits(b) ? (resultInST0() ? 7 : 8) : need[x];
        // one above the emptiest the block's own code leaves the stack
        int32_t highest = -1;
        if (b->first)
            eachInst(b, [&](Inst *i) { highest = std::max<int32_t>(highest, i->fpDepth); });
        top[x] = 1 + highest;
    }
    // What a way into a block brings: the run time enters an exception
    // handler's code with an empty stack.
    auto brings = [&](const BEFNode *p, const BEFNode *b) { return exceptionEdge(p, b) ? 8 : out[p->number]; };
    // The common depth the ways into a block bring, or -1 when they differ.
    auto common = [&](const BEFNode *b) {
        int32_t in = -2;
        for (uint32_t p = 0; p < b->predCount; ++p) {
            if (!realEdge(b->preds[p], b))
                continue;
            int32_t o = brings(b->preds[p], b);
            if (in == -2)
                in = o;
            else if (in != o)
                return -1;
        }
        return in == -2 ? 8 : in;
    };
    for (bool changed = true; changed;) {
        changed = false;
        for (BEFNode *b = BEF_FirstNode; b; b = b->next) {
            int32_t in = common(b);
            uint32_t x = b->number;
            // MMX code takes the x87 registers over: nothing is held there
            if (in < 0 || !(need[x] > in && top[x] <= in) || !b->first || hasMMX(b))
                continue;
            need[x] = in;
            if (!endsInCall(b) && !exits(b))
                out[x] = in;
            changed = true;
        }
    }
    entry = need;
    // block entries
    for (BEFNode *b = BEF_FirstNode; b; b = b->next) {
        int32_t in = common(b);
        uint32_t x = b->number;
        if (in < 0 || !b->first)
            continue;
        int32_t d = need[x] - in;
        if (d) {
            Inst *first = b->first;
            if (first->opcode == OP_LABEL) {
                Inst *last = FPRegAll_AdjustAfter(first, d);
                noteAdjustment(first->next, last);
            } else {
                Inst *start = first->prev;
                Inst *last = FPRegAll_AdjustBefore(first, d);
                noteAdjustment(start ? start->next : InstList.first, last);
            }
        }
        entry[x] = in;
    }
    // block exits
    for (BEFNode *b = BEF_FirstNode; b; b = b->next) {
        if (b->succCount < 2 || !b->last || isFcmpBranch(b->last))
            continue;
        int32_t e = -1;
        bool same = true;
        for (uint32_t s = 0; s < b->succCount; ++s)
            if (realEdge(b, b->succs[s])) {
                int32_t here = entry[b->succs[s]->number];
                same = same && (e == -1 || here == e);
                e = here;
            }
        if (e == -1)
            continue;
        uint32_t x = b->number;
        if (!same || e == out[x])
            continue;
        int32_t d = e - out[x];
        Inst *last = b->last;
        if (Inst_IsBranch(last)) {
            Inst *start = last->prev;
            Inst *made = FPRegAll_AdjustBefore(last, d);
            noteAdjustment(start->next, made);
        } else {
            noteAdjustment(last->next, FPRegAll_AdjustAfter(last, d));
        }
        out[x] = e;
    }
    // edges: of the blocks the function had, not the labels made here
    for (BEFNode *b : blocks) {
        if (!b)
            continue;
        uint32_t x = b->number;
        std::vector<BEFNode *> preds(b->preds, b->preds + b->predCount);
        for (BEFNode *p : preds) {
            int32_t d = entry[x] - out[p->number];
            if (!d || !realEdge(p, b) || exceptionEdge(p, b))
                continue;
            if (!b->first || b->first->opcode != OP_LABEL) {
                MlInternalError(1, "label not first", "BackEnd/x86/CodeGen/FPRegAll", "AdjustOnPath", 1);
                throw RegAll_FunctionAbandoned{};
            }
            uint32_t label = b->first->op[0].value;
            const std::vector<uint32_t> labels = leadingLabels(b);
            Inst *last = p->last;
            bool fallsInto = last && last->next == b->first;
            bool call = last->opcode == OP_CALL || last->opcode == OP_CALLI;
            if (fallsInto && (!Inst_IsBranch(last) || call)) {
                // a call that returns falls into its successor: its own
                // value, if any, is taken over before any label
                noteAdjustment(last->next, FPRegAll_AdjustAfter(last, d));
                continue;
            }
            if (last->opcode == OP_JMP && labelledTo(last, labels)) {
                Inst *start = last->prev;
                noteAdjustment(start->next, FPRegAll_AdjustBefore(last, d));
                continue;
            }
            Oper stub = Oper_Label(CodeGen_NewLabel());
            bool retargeted = false;
            if (isFcmpBranch(last) && labelledTo(last, labels)) {
                last->op[0] = stub;
                retargeted = true;
            } else if (last->opcode == OP_JMP && last->op[0].opclass == OcMemory && last->op[0].ref &&
                       Switch_TableTargets(last->op[0].ref)) {
                for (uint32_t l : labels)
                    retargeted = Switch_ChangeTableTarget(last->op[0].ref, l, stub.value) || retargeted;
            } else if (isLoopFamily(last->opcode) && labelledTo(last, labels)) {
                last->op[0] = stub;
                retargeted = true;
            } else if (last->opcode == OP_JCC || isFcmpBranch(last)) {
                if (!fallsInto)
                    internal("ChangeDest", 1);
            } else if (!Inst_IsUncondTransfer(last)) {
                internal("ChangeDest", 2);
            }
            if (fallsInto && Inst_IsBranch(last) && !call && last->opcode != OP_JMP) {
                // the way that falls through goes to the new label
                InsInstAfter(last, NewInst(OP_JMP, kNoCC, &stub, nullptr, nullptr, SZ_NONE, SZ_NONE));
                retargeted = true;
            }
            if (!retargeted)
                internal("ChangeDest", 3);
            last->flags |= INST_STALE;
            Inst *at = InsInstAfter(InstList.last, NewInst(OP_LABEL, kNoCC, &stub, nullptr, nullptr, SZ_NONE, SZ_NONE));
            Inst *made = FPRegAll_AdjustAfter(at, d);
            noteAdjustment(at->next, made);
            Oper to = Oper_Label(label);
            InsInstAfter(made, NewInst(OP_JMP, kNoCC, &to, nullptr, nullptr, SZ_NONE, SZ_NONE));
        }
    }
    // calls and exits: of the blocks the function had, since the labels
    // made above bring blocks of their own that `need` does not cover
    for (BEFNode *b : blocks) {
        uint32_t x = b ? b->number : 0;
        if (!b || need[x] == 8 || !b->last)
            continue;
        if (endsInCall(b) || (exits(b) && !resultInST0() && !resultInMMX())) {
            Inst *last = b->last, *start = last->prev;
            noteAdjustment(start ? start->next : InstList.first, FPRegAll_AdjustBefore(last, 8 - need[x]));
        }
    }
}

void FPRegAll_MoveArguments()
{
    for (VarRecord &v : C.vars) {
        if (!v.object || !StackFrame_IsArgument(v.object) || v.state != VRAssigned)
            continue;
        if (v.owner != BEF_FirstNode)
            internal("FPRegAll_MoveArguments", 1);
        int32_t counter = 8;
        Inst *placeholder = nullptr;
        for (Inst *i = BEF_FirstNode->first; i; i = i->next) {
            if (i->opcode == OP_FLDZ || i->opcode == OP_FLD)
                if (--counter == v.slot) {
                    placeholder = i;
                    break;
                }
            if (i == BEF_FirstNode->last)
                break;
        }
        if (!placeholder || placeholder->opcode != OP_FLDZ)
            internal("FPRegAll_MoveArguments", 2);
        Oper home = StackFrame_LocalOperand(v.object);
        Inst *load = InsInstAfter(placeholder, NewInst(OP_FLD, kNoCC, &home, nullptr, nullptr, v.sizeCode, SZ_NONE));
        C.adjustments.erase(placeholder);
        NoopAwayInst(placeholder);
        C.argumentLoads[load] = v.reg;
    }
}

int8_t FPRegAll_VariableSlot(uint16_t reg)
{
    int j = varIndex(reg);
    return j < 0 || C.vars[size_t(j)].state != VRAssigned ? int8_t(-1) : C.vars[size_t(j)].slot;
}

bool FPRegAll_IsAdjustment(const Inst *inst) { return C.adjustments.count(inst) != 0; }

uint16_t FPRegAll_ArgumentLoad(const Inst *inst)
{
    auto it = C.argumentLoads.find(inst);
    return it == C.argumentLoads.end() ? 0 : it->second;
}

void FPRegAll_SetReturnMode(uint8_t mode) { F.returnMode = mode; }

namespace {

// A branch that reaches a place the list does not name (a jump to a
// computed address) cannot be given its own adjustment.
bool computedJumps()
{
    for (Inst *i = InstList.first; i; i = i->next) {
        if (i->opcode != OP_JMP || i->op[0].opclass == OcLabel || i->op[0].mode == OmNameRef)
            continue;
        bool table = i->op[0].opclass == OcMemory && i->op[0].ref && Switch_TableTargets(i->op[0].ref);
        if (!table)
            return true;
    }
    return false;
}

// A way out of the function other than the plain jump to its end: the
// function's end is no block of the graph, so no edge adjustment could
// empty the stack on that way.
bool conditionalExit()
{
    for (Inst *i = InstList.first; i; i = i->next)
        if (i->opcode != OP_JMP && i->opcode != OP_LABEL)
            for (const Oper &o : i->op)
                if (o.opclass == OcLabel && o.mode == OmLabel && o.value == 0)
                    return true;
    return false;
}

}  // namespace

void GenRegAll_ColorFPRegs(bool threeDNowCall)
{
    C = ColourState{};
    FPRegAll_CombineLoads();
    std::vector<uint16_t> regs = RegAll_FloatVariableRegisters();
    if (regs.empty())
        return;
    for (uint16_t r : regs) {
        VarRecord v;
        v.reg = r;
        v.object = RegAll_FloatVariableObject(r);
        v.sizeCode = typeSizeCode(v.object);
        C.vars.push_back(v);
    }
    bool inlineAsm = false, resets = false;
    for (Inst *i = InstList.first; i; i = i->next)
        if (i->flags & INST_INLINEASM) {
            inlineAsm = true;
            resets = resets || (Inst_GetEffects(i) & efFPReset);
        }
    bool trackable = FPRegAll_CheckStack() && !(inlineAsm && threeDNowCall) && !resets && jumpTargetsKnown() &&
                     !(copts.microsoft_exceptions && MSExc_FunctionActive()) && C.vars.size() <= kMostVariables &&
                     !computedJumps() && !conditionalExit();
    if (!trackable) {
        for (VarRecord &v : C.vars)
            FPRegAll_Spill(v.reg);
        return;
    }
    indexList();
    computeLifetimes();
    x87Class.allocated = false;
    RegAll_CurrentClass = &x87Class;
    GenRegAll_ColorRegs();
    RegAll_CurrentClass = nullptr;
    if (!x87Class.allocated)
        internal("GenRegAll_ColorFPRegs", 2);
    bool any = false;
    for (const VarRecord &v : C.vars)
        any = any || v.state == VRAssigned;
    if (!any)
        return;
    FPRegAll_AdjustStack();
    FPRegAll_MoveArguments();
    BEF_RefreshFlowgraph();
    if (!FPRegAll_CheckStack())
        internal("GenRegAll_ColorFPRegs", 1);
}

void FPRegAll_Reset()
{
    F = FPState{};
    C = ColourState{};
    homes.clear();
}
