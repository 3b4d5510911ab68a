// The XMM and MMX classes: every virtual register gets a physical one for
// the stretch of the list between its first and last occurrence. The
// vector registers are all scratch across calls, so a register whose
// stretch holds a call, and one that finds no register free, lives in a
// frame slot; the instructions that name it then work through the two
// registers kept back for that (a load before, a store after). Besides the
// temporaries of one statement, a floating variable the SSE lowering took
// over comes here and may live around a loop's back edge; a variable that
// asked for a register keeps to its slot or to that register, which the
// code then names itself.
#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "BackEnd/x86/CodeGen/BEFlowGraph.h"
#include "BackEnd/x86/CodeGen/CodeGen.h"
#include "BackEnd/x86/CodeGen/ConstPool.h"
#include "BackEnd/x86/CodeGen/GenRegAll.h"
#include "BackEnd/x86/CodeGen/InlineAsm.h"
#include "BackEnd/x86/CodeGen/Inst.h"
#include "BackEnd/x86/CodeGen/X86Asm.h"
#include "BackEnd/x86/CodeGen/Oper.h"
#include "BackEnd/x86/CodeGen/StackFrame.h"
#include "BackEnd/x86/CodeGen/Vector.h"
#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CFunc.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/Common/NameTable.h"
#include "FrontEnd/Common/SmallBitVector.h"

namespace {

constexpr uint16_t kSpilled = 0xFFFF;

struct Range {
    uint32_t first = 0, last = 0;
    int8_t size = SZ_DWORD;  // widest format the register holds
    bool wide = false;       // a whole 16-byte vector
    uint16_t phys = kSpilled;
    Oper slot{};
};

// The XMM virtual registers of the function that hold whole vectors.
std::unordered_set<uint16_t> wideXMM;

// The floating variables kept in the registers they ask for, with the
// register's machine number (32 up MMX, 40 up XMM).
std::unordered_map<const Object *, int> honoured;
// The floating variables the SSE unit took over: the machine number of the
// XMM register the allocation gave each, or the spill slot it lives in
// instead of its own.
std::unordered_map<const Object *, int> placed;
std::unordered_map<const Object *, Object *> spilledTo;

// The format of operand `k` of an SSE instruction.
int8_t operandFormat(const Inst *i, int k)
{
    switch (i->opcode) {
    case OP_CVTF2FS: return k == 0 ? i->size2 : i->size;
    case OP_CVTI2FS: return i->size2;
    default: return i->size;
    }
}

Oper vreg(uint8_t mode, uint16_t r)
{
    Oper o;
    return *RegClassOp(&o, mode, nullptr, r, kNoReg);
}

// Operations whose memory operand must be 16-byte aligned.
bool alignedSource(uint16_t op)
{
    return op == OP_ANDP || op == OP_ANDNP || op == OP_ORP || op == OP_XORP || op == OP_UNPCKLP || op == OP_UNPCKHP;
}

bool writesFirst(uint16_t op) { return op != OP_COMIS && op != OP_UCOMIS; }
bool readsFirst(uint16_t op)
{
    switch (op) {
    case OP_MOVS:
    case OP_CVTTF2IS:
    case OP_CVTF2IS:
    case OP_MOVUP:
    case OP_MOVAP:
    case OP_MOVD:
    case OP_MOVQ:
    case OP_MOVQ2DQ:
    case OP_MOVDQ2Q: return false;
    default: return true;
    }
}
// Moves, which read unaligned memory of their own size.
bool isMove(uint16_t op)
{
    return op == OP_MOVS || op == OP_MOVUP || op == OP_MOVD || op == OP_MOVQ || op == OP_MOVQ2DQ || op == OP_MOVDQ2Q;
}

// Where x87 code runs the MMX registers are the x87 stack.
bool touchesX87(const Inst *i)
{
    if (i->opcode >= OP_PS_FLOAD && i->opcode <= OP_PS_FFIX)
        return true;
    for (int j = 0; j < 3; ++j)
        if (i->op[j].mode == OmFPReg)
            return true;
    return false;
}

// Operand 1 of an SSE or MMX instruction is read unless the instruction
// only writes it; every other operand is read. This is the reading the
// spill code below goes by (a conversion or a partial move loads its slot
// first), wider than the instructions' use bits, so liveness takes it too.
void vectorOperandEffects(const Inst *i, uint8_t *reads, uint8_t *writes)
{
    bool first = writesFirst(i->opcode);
    *reads = uint8_t(0x6 | (readsFirst(i->opcode) || !first ? 1 : 0));
    *writes = first ? 1 : 0;
}

// A register live where the list does not mention it (a floating variable
// around a loop's back edge, or past a jump that leaves the list's order)
// keeps its register there too: its stretch grows over every block it is
// live into or out of.
void widenOverLiveBlocks(uint8_t mode, const std::vector<Inst *> &list, std::unordered_map<uint16_t, Range> &ranges)
{
    uint16_t end = 8;
    for (const auto &entry : ranges)
        end = std::max(end, uint16_t(entry.first + 1));
    BEF_ComputeLiveness(mode, 8, end, false, vectorOperandEffects);
    // positions of each block's first and last instruction
    std::unordered_map<const BEFNode *, std::pair<uint32_t, uint32_t>> span;
    for (uint32_t k = 0; k < list.size(); ++k) {
        auto [it, fresh] = span.try_emplace(list[k]->node, k, k);
        it->second.second = k;
    }
    const int kind = BEF_LivenessKind(mode);
    for (const auto &[block, at] : span)
        for (const SmallBitVector *live : {block->liveIn[kind], block->liveOut[kind]})
            for (uint32_t w = 0; w < live->wordCount; ++w)
                for (uint32_t bits = live->words[w]; bits; bits &= bits - 1) {
                    auto it = ranges.find(uint16_t((live->firstWord + w) * 32 + uint32_t(__builtin_ctz(bits))));
                    if (it == ranges.end())
                        continue;
                    it->second.first = std::min(it->second.first, at.first);
                    it->second.last = std::max(it->second.last, at.second);
                }
}

// Where each floating variable the SSE unit took over lives, for the debug
// records: its range has one register or one slot from start to end.
void placeTakenOverVariables(const std::unordered_map<uint16_t, Range> &ranges)
{
    for (ObjectList *list : {CFunc_Locals, CFunc_Arguments})
        for (ObjectList *l = list; l; l = l->next) {
            const VarInfo *info = CodeGen_GetVarInfo(l->object);
            auto it = info && info->regClass == 3 ? ranges.find(info->virtualReg) : ranges.end();
            if (it == ranges.end())
                continue;
            if (it->second.phys != kSpilled)
                placed[l->object] = 40 + it->second.phys;
            else if (it->second.slot.ref)
                spilledTo[l->object] = it->second.slot.ref;
        }
}

void allocate(uint8_t mode)
{
    bool mmx = mode == OmMMReg;
    std::vector<Inst *> list;
    std::unordered_map<uint16_t, Range> ranges;
    std::vector<uint32_t> calls;
    uint32_t named = 0;  // physical registers the code names itself
    for (Inst *i = InstList.first; i; i = i->next) {
        uint32_t k = uint32_t(list.size());
        list.push_back(i);
        if (i->opcode == OP_CALL || i->opcode == OP_CALLI || (i->flags & INST_INLINEASM) || (mmx && touchesX87(i)))
            calls.push_back(k);
        for (int j = 0; j < 3; ++j) {
            const Oper &o = i->op[j];
            if (o.mode != mode)
                continue;
            if (o.reg < 8) {
                named |= 1u << o.reg;
                continue;
            }
            auto [it, fresh] = ranges.try_emplace(o.reg);
            if (fresh)
                it->second.first = k;
            it->second.last = k;
            it->second.size = mmx ? int8_t(SZ_QWORD) : std::max(it->second.size, operandFormat(i, j));
            it->second.wide = mmx || wideXMM.count(o.reg);
        }
    }
    wideXMM.clear();
    if (ranges.empty())
        return;
    widenOverLiveBlocks(mode, list, ranges);
    // Two registers are kept back for slot values, the highest the code
    // leaves alone (a variable may hold one it asked for).
    uint16_t kept[2] = {7, 6};
    for (int p = 7, k = 0; p >= 0 && k < 2; --p)
        if (!(named & (1u << p)))
            kept[k++] = uint16_t(p);
    const uint16_t kSpillWork = kept[0], kSpillSource = kept[1];
    uint32_t reserved = named | 1u << kSpillWork | 1u << kSpillSource;
    // linear scan in order of first occurrence
    std::vector<std::pair<uint32_t, uint16_t>> order;
    for (auto &[reg, r] : ranges)
        order.push_back({r.first, reg});
    std::sort(order.begin(), order.end());
    std::vector<uint16_t> active;
    uint32_t busy = reserved;
    for (const auto &entry : order) {
        uint32_t start = entry.first;
        uint16_t reg = entry.second;
        Range &r = ranges[reg];
        active.erase(std::remove_if(active.begin(), active.end(),
                                    [&](uint16_t a) {
                                        if (ranges[a].last >= start)
                                            return false;
                                        busy &= ~(1u << ranges[a].phys);
                                        busy |= reserved;
                                        return true;
                                    }),
                     active.end());
        auto call = std::upper_bound(calls.begin(), calls.end(), r.first);
        bool acrossCall = call != calls.end() && *call < r.last;
        uint16_t phys = kSpilled;
        for (uint16_t p = 0; p < 8 && !acrossCall; ++p)
            if (!(busy & (1u << p))) {
                phys = p;
                break;
            }
        r.phys = phys;
        if (phys == kSpilled) {
            // a whole vector's slot asks the frame for its 16 bytes, so
            // that the spill code moves aligned where the frame can be
            bool vector = r.wide && !mmx;
            r.slot = StackFrame_NewSpillLocation(vector ? 16 : 8, vector ? 16 : 4);
            if (vector)
                StackFrame_RequireAlignment(16);
            continue;
        }
        busy |= 1u << phys;
        active.push_back(reg);
    }
    if (!mmx)
        placeTakenOverVariables(ranges);
    for (Inst *i : list) {
        Range *spilled[3] = {};
        for (int j = 0; j < 3; ++j) {
            Oper &o = i->op[j];
            if (o.mode != mode || o.reg < 8)
                continue;
            Range &r = ranges[o.reg];
            if (r.phys != kSpilled) {
                o = vreg(mode, r.phys);
                i->flags |= INST_STALE;
            } else {
                spilled[j] = &r;
            }
        }
        if (!spilled[0] && !spilled[1])
            continue;
        i->flags |= INST_STALE;
        auto slotOf = [](const Range *r) { return r->slot; };
        auto xmm = [&](uint16_t r) { return vreg(mode, r); };
        // a whole vector moves unaligned here; once the frame is laid out a
        // slot found on an aligned 16 bytes moves aligned
        auto spillInst = [&](Oper *dst, Oper *src, const Range *r) {
            if (mmx)
                return NewInst(OP_MOVQ, kNoCC, dst, src, nullptr, SZ_QWORD, SZ_NONE);
            if (r->wide)
                return NewInst(OP_MOVUP, kNoCC, dst, src, nullptr, SZ_DWORD, SZ_NONE);
            return NewInst(OP_MOVS, kNoCC, dst, src, nullptr, r->size, SZ_NONE);
        };
        auto load = [&](uint16_t reg, const Range *r) {
            Oper dst = xmm(reg), src = slotOf(r);
            InsInstBefore(i, FlagInst(spillInst(&dst, &src, r), INST_SPILLCODE));
        };
        bool same = spilled[0] && spilled[0] == spilled[1];
        if (spilled[1] && !same) {
            bool firstInMemory = i->op[0].opclass == OcMemory || spilled[0];
            bool vectorSource = !mmx && spilled[1]->wide && !isMove(i->opcode);
            if (firstInMemory || alignedSource(i->opcode) || vectorSource || (mmx && i->op[0].mode != mode)) {
                load(kSpillSource, spilled[1]);
                i->op[1] = xmm(kSpillSource);
            } else {
                i->op[1] = slotOf(spilled[1]);
            }
        }
        if (!spilled[0]) {
            if (same)
                i->op[1] = slotOf(spilled[1]);
            continue;
        }
        Range *r = spilled[0];
        if ((i->opcode == OP_MOVS || (r->wide && (i->opcode == OP_MOVUP || i->opcode == OP_MOVQ))) &&
            i->op[1].opclass == OcRegister && i->op[1].mode == mode && !same) {
            i->op[0] = slotOf(r);
            continue;
        }
        if (readsFirst(i->opcode) || same)
            load(kSpillWork, r);
        i->op[0] = xmm(kSpillWork);
        if (same)
            i->op[1] = xmm(kSpillWork);
        if (writesFirst(i->opcode)) {
            Oper dst = slotOf(r), src = xmm(kSpillWork);
            InsInstAfter(i, FlagInst(spillInst(&dst, &src, r), INST_SPILLCODE));
        }
    }
}

// ---- register requests on floating variables ----
//
// A float local (or, with sse2, a double) that asks for an XMM register, or
// under 3DNow! a float that asks for an MMX register, is kept there once
// the unit's lowering has run: every reference to its frame slot becomes
// the register. That is sound only where the register holds the value
// wherever it is live: the value must not be live across a call or inline
// assembler (no vector register survives either on this target) nor, for
// an MMX register, across x87 code (the same registers); no other code may
// name the register, and every reference must be one the register can
// take the place of. Otherwise the variable stays in its slot.

struct Request {
    Object *var;
    int32_t offset;
    int8_t size;
    uint16_t reg;
    uint8_t mode;  // OmXMMReg or OmMMReg
};

// The move between the slot and a register of the request's unit.
uint16_t slotMove(const Request &q) { return q.mode == OmMMReg ? OP_MOVD : OP_MOVS; }

// Mentions of each integer virtual register in the function.
std::unordered_map<uint16_t, uint32_t> intRefs;

int32_t widthOf(int8_t size)
{
    switch (size) {
    case SZ_BYTE: return 1;
    case SZ_WORD: return 2;
    case SZ_DWORD: return 4;
    case SZ_QWORD: return 8;
    case SZ_TBYTE: return 10;
    default: return 16;
    }
}

// The frame offset of a local's or a spill slot's operand without index.
bool frameSlotAt(const Oper &o, int32_t *offset) { return StackFrame_FrameOffset(&o, offset); }

// The bytes a memory operand of the instruction covers (16 where the
// instruction reads or writes a whole vector or its width is unknown).
int32_t memoryWidth(const Inst *i, int k)
{
    switch (i->opcode) {
    case OP_MOVS:
    case OP_ADDS:
    case OP_SUBS:
    case OP_MULS:
    case OP_DIVS:
    case OP_SQRTS:
    case OP_MINS:
    case OP_MAXS:
    case OP_CMPS:
    case OP_COMIS:
    case OP_UCOMIS:
    case OP_CVTF2FS:
    case OP_CVTTF2IS:
    case OP_CVTF2IS:
    case OP_CVTI2FS:
    case OP_MOV:
    case OP_PUSH:
    case OP_MOVD:
    case OP_MOVQ:
        return widthOf(k == 0 && i->opcode == OP_CVTF2FS ? i->size2 : i->opcode == OP_CVTI2FS ? i->size2 : i->size);
    case OP_LEA:
        // the address of the object that starts there
        return 1;
    default:
        return (i->opcode >= OP_PS_FLOAD && i->opcode <= OP_PS_FFIX) || OpcodeTable[i->opcode].isX87 ? widthOf(i->size)
                                                                                                     : 16;
    }
}

enum class Ref : uint8_t { kNone, kUse, kDef, kRefuse };

Inst *nextReal(Inst *i)
{
    do
        i = i->next;
    while (i && i->opcode == OP_NOOP);
    return i;
}
Inst *prevReal(Inst *i)
{
    do
        i = i->prev;
    while (i && i->opcode == OP_NOOP);
    return i;
}

// A constant stored into one half of a double's slot.
bool isConstHalf(const Inst *i, int32_t disp)
{
    int32_t at;
    return i && i->opcode == OP_MOV && i->size == SZ_DWORD && frameSlotAt(i->op[0], &at) && at == disp &&
           i->op[1].mode == OmConst;
}
// Whether float or double bits are a NaN, whose payload a pooled constant
// need not keep (infinities it keeps).
bool isNaN(uint32_t bits) { return (bits & 0x7F800000u) == 0x7F800000u && (bits & 0x007FFFFFu); }
bool isNaN(uint64_t bits)
{
    return (bits & 0x7FF0000000000000ull) == 0x7FF0000000000000ull && (bits & 0x000FFFFFFFFFFFFFull);
}

// Both halves of the slot at `offset` stored by `first` and the next
// instruction, in either order, with a value that is not a NaN. The value's
// bits go to `bits`.
bool isConstPair(Inst *first, int32_t offset, uint64_t *bits = nullptr)
{
    Inst *second = first ? nextReal(first) : nullptr;
    if (!second)
        return false;
    bool lowFirst = isConstHalf(first, offset) && isConstHalf(second, offset + 4);
    if (!lowFirst && !(isConstHalf(first, offset + 4) && isConstHalf(second, offset)))
        return false;
    uint32_t low = (lowFirst ? first : second)->op[1].value, high = (lowFirst ? second : first)->op[1].value;
    uint64_t value = uint64_t(high) << 32 | low;
    if (bits)
        *bits = value;
    return !isNaN(value);
}

// The store of a copy `i` loads into a temporary named nowhere else.
Inst *copyStore(const Inst *i)
{
    const Oper &t = i->op[0];
    if (t.mode != OmReg || t.reg < 8 || intRefs[t.reg] != 2)
        return nullptr;
    Inst *store = nextReal(const_cast<Inst *>(i));
    bool fits = store && store->opcode == OP_MOV && store->size == SZ_DWORD && store->op[0].opclass == OcMemory &&
                store->op[1].mode == OmReg && store->op[1].reg == t.reg;
    return fits ? store : nullptr;
}

// How instruction `i` touches the request's slot: not at all, reading it,
// writing all of it, or in a way the register cannot take the place of.
Ref classify(const Inst *i, const Request &q, int *slotOperand)
{
    Ref found = Ref::kNone;
    for (int k = 0; k < 3; ++k) {
        const Oper &o = i->op[k];
        // (an indexed address on EBP reaches into a local array only)
        int32_t at;
        if (!frameSlotAt(o, &at))
            continue;
        if (at >= q.offset + widthOf(q.size) || at + memoryWidth(i, k) <= q.offset)
            continue;
        if (q.size == SZ_QWORD && k == 0) {
            // (a run of more such stores is refused below)
            Inst *self = const_cast<Inst *>(i), *prev = prevReal(self);
            bool second = isConstPair(prev, q.offset);
            if (!second && isConstPair(self, q.offset))
                return Ref::kDef;
            if (second && !isConstPair(prevReal(prev), q.offset))
                return Ref::kNone;  // rewritten with the pair's first store
        }
        if (at != q.offset || found != Ref::kNone)
            return Ref::kRefuse;
        *slotOperand = k;
        const Oper &other = i->op[1 - k];
        if (i->opcode == slotMove(q) && other.mode == q.mode && (q.mode == OmMMReg || i->size == q.size)) {
            found = k == 0 ? Ref::kDef : Ref::kUse;
            continue;
        }
        if (q.mode == OmMMReg && i->opcode != OP_MOV)
            return Ref::kRefuse;  // 3DNow! code reads a float by MOVD only
        switch (i->opcode) {
        case OP_ADDS:
        case OP_SUBS:
        case OP_MULS:
        case OP_DIVS:
        case OP_SQRTS:
        case OP_MINS:
        case OP_MAXS:
        case OP_CMPS:
        case OP_COMIS:
        case OP_UCOMIS:
        case OP_CVTTF2IS:
        case OP_CVTF2IS:
        case OP_CVTF2FS:
            if (k != 1 || i->size != q.size)
                return Ref::kRefuse;
            found = Ref::kUse;
            break;
        case OP_MOV:
            // a float's bits moved whole: a constant stored becomes a pooled
            // load, a copy to memory through a temporary one store
            if (q.size != SZ_DWORD || i->size != SZ_DWORD)
                return Ref::kRefuse;
            if (k == 0 && other.mode == OmConst && !isNaN(uint32_t(other.value)))
                found = Ref::kDef;
            else if (k == 1 && copyStore(i))
                found = Ref::kUse;
            else
                return Ref::kRefuse;
            break;
        default: return Ref::kRefuse;
        }
    }
    return found;
}

bool clobbers(const Inst *i, const Request &q)
{
    return i->opcode == OP_CALL || i->opcode == OP_CALLI || (i->flags & INST_INLINEASM) ||
           (q.mode == OmMMReg && touchesX87(i));
}

// Whether the slot's value is live across a call, inline assembler or (for
// an MMX register) x87 code, or
// live into a block the flow graph gives no way in (a handler's entry).
// `atEntry` tells whether it is live into the function.
bool liveAcrossClobber(const Request &q, bool *atEntry)
{
    std::unordered_map<const BEFNode *, uint32_t> index;
    std::vector<BEFNode *> blocks;
    for (BEFNode *b = BEF_FirstNode; b; b = b->next) {
        index[b] = uint32_t(blocks.size());
        blocks.push_back(b);
    }
    const size_t n = blocks.size();
    std::vector<uint8_t> upward(n, 0), kills(n, 0), in(n, 0), out(n, 0);
    int k = 0;
    for (size_t b = 0; b < n; ++b)
        for (Inst *i = blocks[b]->last; i; i = i->prev) {
            Ref r = classify(i, q, &k);
            if (r == Ref::kDef) {
                kills[b] = 1;
                upward[b] = 0;
            } else if (r == Ref::kUse) {
                upward[b] = 1;
            }
            if (i == blocks[b]->first)
                break;
        }
    for (bool changed = true; changed;) {
        changed = false;
        for (size_t b = n; b-- > 0;) {
            uint8_t o = 0;
            for (uint32_t s = 0; s < blocks[b]->succCount; ++s)
                o |= in[index[blocks[b]->succs[s]]];
            uint8_t v = upward[b] || (o && !kills[b]);
            if (o != out[b] || v != in[b]) {
                out[b] = o;
                in[b] = v;
                changed = true;
            }
        }
    }
    *atEntry = n && in[0];
    for (size_t b = 0; b < n; ++b) {
        if (in[b] && b != 0 && (!blocks[b]->predCount || (blocks[b]->flags & BEF_EXCEPTION_TARGET)))
            return true;
        bool live = out[b];
        for (Inst *i = blocks[b]->last; i; i = i->prev) {
            if (live && clobbers(i, q))
                return true;
            Ref r = classify(i, q, &k);
            if (r == Ref::kDef)
                live = false;
            else if (r == Ref::kUse)
                live = true;
            if (i == blocks[b]->first)
                break;
        }
    }
    return false;
}

// The slot's references become the register.
void rewriteRequest(const Request &q)
{
    Oper x = vreg(q.mode, q.reg);
    auto before = [](Inst *at, uint16_t opcode, int8_t size, Oper *a, Oper *b) {
        InsInstBefore(at, NewInst(opcode, kNoCC, a, b, nullptr, size, SZ_NONE));
    };
    std::vector<Inst *> list;
    for (Inst *i = InstList.first; i; i = i->next)
        list.push_back(i);
    std::unordered_set<const Inst *> gone;
    for (Inst *i : list) {
        int k = 0;
        if (gone.count(i) || classify(i, q, &k) == Ref::kNone)
            continue;
        i->flags |= INST_STALE;
        Oper &other = i->op[1 - k];
        if (i->opcode == OP_MOV && other.mode == OmConst) {
            uint32_t low = other.value;
            long double v;
            if (q.size == SZ_QWORD) {
                uint64_t bits = 0;
                isConstPair(i, q.offset, &bits);
                double d;
                std::memcpy(&d, &bits, sizeof d);
                v = d;
                Inst *second = nextReal(i);
                gone.insert(second);
                RemoveInst(second);
            } else {
                float f;
                std::memcpy(&f, &low, sizeof f);
                v = f;
            }
            Oper c;
            ConstPool_FloatConstOp(&c, v, q.size == SZ_QWORD ? &stdouble : &stfloat);
            before(i, slotMove(q), q.size, &x, &c);
            RemoveInst(i);
        } else if (i->opcode == OP_MOV) {
            Inst *store = copyStore(i);
            i->opcode = slotMove(q);
            i->op[0] = store->op[0];
            i->op[1] = x;
            gone.insert(store);
            RemoveInst(store);
        } else {
            i->op[k] = x;
            // a move between MMX registers takes all eight bytes
            if (q.mode == OmMMReg) {
                i->opcode = OP_MOVQ;
                i->size = SZ_QWORD;
            }
        }
    }
}


// Whether `o` is a floating variable asking for a register of class `unit`
// (any class when `unit` is negative).
bool asksForRegister(const Object *o, int unit)
{
    return o->datatype == DATA_KIND_LOCAL && o->registerNumber && o->type && o->type->kind == TK_FLOAT &&
           (unit < 0 || int((uint32_t(o->registerNumber) - 1) & 3) == unit);
}

// Warning 87 for each float local whose register request is not kept.
void warnIgnoredRequests()
{
    if (!copts.warn_possunwant)
        return;
    std::unordered_set<Object *> seen;
    for (ObjectList *list : {CFunc_Locals, CFunc_Arguments})
        for (ObjectList *l = list; l; l = l->next) {
            Object *o = l->object;
            if (!asksForRegister(o, -1) || !seen.insert(o).second || honoured.count(o))
                continue;
            X86Error_WarningAt(87, CFunc_DeclaringPosition(o), o->name ? o->name->text : "");
        }
}

}  // namespace

void RegAll_KeepRequestedFloats(uint8_t mode)
{
    honoured.clear();
    intRefs.clear();
    std::unordered_set<Object *> seen;
    uint32_t named = 0;
    const uint32_t unit = mode == OmMMReg ? 2 : 3;
    constexpr int kMostLooks = 16;
    int looked = 0;
    // Most functions request nothing: they skip the walk over every operand.
    bool requested = false;
    for (ObjectList *list : {CFunc_Locals, CFunc_Arguments})
        for (ObjectList *l = list; l && !requested; l = l->next)
            requested = asksForRegister(l->object, int(unit));
    if (!requested) {
        warnIgnoredRequests();
        return;
    }
    for (Inst *i = InstList.first; i; i = i->next)
        for (const Oper &o : i->op) {
            if (o.mode == mode && o.reg < 8)
                named |= 1u << o.reg;
            if (o.mode == OmReg || o.mode == OmMem)
                for (uint16_t r : {o.reg, o.mode == OmMem ? o.index : kNoReg})
                    if (r != kNoReg && r >= 8)
                        ++intRefs[r];
        }
    // A parameter arrives in its slot; kept in a register it is loaded from
    // there on entry. One that arrives in a register stays where it is put.
    for (ObjectList *list : {CFunc_Locals, CFunc_Arguments})
        for (ObjectList *l = list; l; l = l->next) {
            Object *o = l->object;
            bool argument = list == CFunc_Arguments;
            if (!asksForRegister(o, int(unit)) || !seen.insert(o).second || argument != StackFrame_IsArgument(o))
                continue;
            uint32_t v = uint32_t(o->registerNumber) - 1;
            VarInfo *info = CodeGen_GetVarInfo(o);
            bool fits = o->type->size == 4 || (o->type->size == 8 && copts.sse2 && mode == OmXMMReg);
            if (!fits || !info || info->memoryOnly || info->incomingReg || InlineAsm_IsMemoryLocal(o))
                continue;
            uint16_t reg = uint16_t((v >> 2) & 7);
            // (each look is a walk of the function: a few only)
            if ((named & (1u << reg)) || ++looked > kMostLooks)
                continue;
            Request q{o, StackFrame_GetLocalOffset(o), o->type->size == 4 ? int8_t(SZ_DWORD) : int8_t(SZ_QWORD), reg,
                      mode};
            bool usable = true;
            int k = 0;
            for (Inst *i = InstList.first; i && usable; i = i->next)
                usable = classify(i, q, &k) != Ref::kRefuse;
            if (!usable)
                continue;
            BEF_RefreshFlowgraph();
            bool atEntry = false;
            if (liveAcrossClobber(q, &atEntry))
                continue;
            rewriteRequest(q);
            if (argument && atEntry) {
                Oper x = vreg(mode, reg), slot;
                MemClassOp(&slot, OmMem, nullptr, q.offset, 5, -1, 0, 0);
                InsInstBefore(InstList.first, NewInst(slotMove(q), kNoCC, &x, &slot, nullptr, q.size, SZ_NONE));
            }
            named |= 1u << reg;
            honoured[o] = (mode == OmMMReg ? 32 : 40) + reg;
        }
    intRefs.clear();
    warnIgnoredRequests();
}

int RegAll_KeptFloatRegister(const Object *variable)
{
    auto it = honoured.find(variable);
    if (it != honoured.end())
        return it->second;
    auto at = placed.find(variable);
    return at == placed.end() ? -1 : at->second;
}

Object *RegAll_FloatVariableSpillSlot(const Object *variable)
{
    auto it = spilledTo.find(variable);
    return it == spilledTo.end() ? nullptr : it->second;
}

void RegAll_MarkWideXMM(uint16_t reg) { wideXMM.insert(reg); }
void RegAll_ResetVectorRegs()
{
    wideXMM.clear();
    honoured.clear();
    placed.clear();
    spilledTo.clear();
    intRefs.clear();
}
void RegAll_AllocateXMMRegs()
{
    allocate(OmXMMReg);
    StackFrame_ReserveXMMSaveArea();
}
void RegAll_AllocateMMXRegs() { allocate(OmMMReg); }
