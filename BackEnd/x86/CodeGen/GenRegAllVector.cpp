// The XMM and MMX classes: every virtual register gets a physical one for
// the stretch of the list between its first and last occurrence. The
// vector registers are all scratch across calls, so a register whose
// stretch holds a call, and one that finds no register free, lives in a
// frame slot; the instructions that name it then work through the two
// registers kept back for that (a load before, a store after). Only the
// temporaries of one statement come here, none live around a loop's back
// edge; a floating variable keeps to its slot or to the register it asked
// for, which the code then names itself.
#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "BackEnd/x86/CodeGen/GenRegAll.h"
#include "BackEnd/x86/CodeGen/Inst.h"
#include "BackEnd/x86/CodeGen/X86Asm.h"
#include "BackEnd/x86/CodeGen/Oper.h"
#include "BackEnd/x86/CodeGen/StackFrame.h"
#include "BackEnd/x86/CodeGen/Vector.h"
#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CFunc.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/Common/NameTable.h"

namespace {

constexpr uint16_t kSpilled = 0xFFFF;

struct Range {
    uint32_t first = 0, last = 0;
    int8_t size = SZ_DWORD;  // widest format the register holds
    bool wide = false;       // a whole 16-byte vector
    uint16_t phys = kSpilled;
    int32_t slot = 0;
};

// The XMM virtual registers of the function that hold whole vectors.
std::unordered_set<uint16_t> wideXMM;

// The format of operand `k` of an SSE instruction.
int8_t operandFormat(const Inst *i, int k) {
    switch (i->opcode) {
    case OP_CVTF2FS: return k == 0 ? i->size2 : i->size;
    case OP_CVTI2FS: return i->size2;
    default: return i->size;
    }
}

Oper vreg(uint8_t mode, uint16_t r) {
    Oper o;
    return *RegClassOp(&o, mode, nullptr, r, kNoReg);
}

// Operations whose memory operand must be 16-byte aligned.
bool alignedSource(uint16_t op) {
    return op == OP_ANDP || op == OP_ANDNP || op == OP_ORP || op == OP_XORP || op == OP_UNPCKLP || op == OP_UNPCKHP;
}

bool writesFirst(uint16_t op) { return op != OP_COMIS && op != OP_UCOMIS; }
bool readsFirst(uint16_t op) {
    switch (op) {
    case OP_MOVS: case OP_CVTTF2IS: case OP_CVTF2IS: case OP_MOVUP: case OP_MOVAP: case OP_MOVD: case OP_MOVQ:
    case OP_MOVQ2DQ: case OP_MOVDQ2Q:
        return false;
    default:
        return true;
    }
}
// Moves, which read unaligned memory of their own size.
bool isMove(uint16_t op) {
    return op == OP_MOVS || op == OP_MOVUP || op == OP_MOVD || op == OP_MOVQ || op == OP_MOVQ2DQ || op == OP_MOVDQ2Q;
}

// Where x87 code runs the MMX registers are the x87 stack.
bool touchesX87(const Inst *i) {
    if (i->opcode >= OP_PS_FLOAD && i->opcode <= OP_PS_FFIX)
        return true;
    for (int j = 0; j < 3; ++j)
        if (i->op[j].mode == OmFPReg)
            return true;
    return false;
}

void allocate(uint8_t mode) {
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
        auto slotOf = [](const Range *r) { return Oper_Memory(5, r->slot); };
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

}  // namespace

void RegAll_MarkWideXMM(uint16_t reg) { wideXMM.insert(reg); }
void RegAll_ResetVectorRegs() { wideXMM.clear(); }
void RegAll_AllocateXMMRegs() { allocate(OmXMMReg); }
void RegAll_AllocateMMXRegs() { allocate(OmMMReg); }

void RegAll_WarnIgnoredFloatRequests(bool (*honoured)(const Object *)) {
    if (!copts.warn_possunwant)
        return;
    std::unordered_set<Object *> seen;
    for (ObjectList *list : {CFunc_Locals, CFunc_Arguments})
        for (ObjectList *l = list; l; l = l->next) {
            Object *o = l->object;
            if (o->datatype != DATA_KIND_LOCAL || !o->registerNumber || !o->type || o->type->kind != TK_FLOAT ||
                !seen.insert(o).second || (honoured && honoured(o)))
                continue;
            X86Error_WarningAt(87, CFunc_DeclaringPosition(o), o->name ? o->name->text : "");
        }
}
