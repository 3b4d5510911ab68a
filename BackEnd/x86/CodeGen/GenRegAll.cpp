#include "BackEnd/x86/CodeGen/GenRegAll.h"
#include "BackEnd/x86/CodeGen/InlineAsm.h"

#include "FrontEnd/C/CClass.h"
#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CFunc.h"
#include "FrontEnd/C/CParser.h"

#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include "BackEnd/x86/CodeGen/CodeGen.h"
#include "BackEnd/x86/CodeGen/BEFlowGraph.h"
#include "BackEnd/x86/CodeGen/Inst.h"
#include "FrontEnd/Common/NameTable.h"
#include "FrontEnd/Common/SmallBitVector.h"
#include "BackEnd/x86/CodeGen/MchLst.h"
#include "BackEnd/x86/CodeGen/StackFrame.h"
#include "BackEnd/x86/CodeGen/X86Asm.h"

uint32_t RegAll_GlobalRegisterVars[4];

namespace {

bool isScalarKind(const Type *t) { return t->kind == TK_INT || t->kind == TK_ENUM || t->kind == TK_POINTER; }

}  // namespace

uint32_t RegAll_GetTypeRegType(Type *type, bool, bool) {
    if (type->kind == TK_STRUCT) {
        auto *st = static_cast<StructType *>(type);
        if (st->stype == STRUCT_KIND_M64)
            return REGTYPE_MMX;
        if (st->stype >= STRUCT_KIND_M128 && st->stype <= STRUCT_KIND_M128I)
            return REGTYPE_XMM;
        if (st->members && !st->members->next && isScalarKind(st->members->type))
            type = st->members->type;
    } else if (type->kind == TK_CLASS) {
        auto *ct = static_cast<ClassType *>(type);
        if (ct->ivars && !ct->ivars->next && isScalarKind(ct->ivars->type) && CClass_IsPODClass(ct))
            type = ct->ivars->type;
    }
    if (type->kind == TK_FLOAT) {
        if (type->size == 4)
            return (copts.mmx && copts.k63d) ? 0x0Cu : copts.sse ? 0x24u : uint32_t(REGTYPE_X87);
        if (type->size == 8)
            return copts.sse2 ? 0x24u : uint32_t(REGTYPE_X87);
        return 0x04;
    }
    if (isScalarKind(type)) {
        if (type->size <= 4)
            return REGTYPE_GENERAL;
        if (type->size == 8)
            return copts.mmx ? 0x0Au : uint32_t(REGTYPE_GENERAL);
    }
    return 0;
}

const char *RegAll_GetRegisterName(int regClass, int reg) {
    static const char *const kNames[4][8] = {
        {"eax", "ecx", "edx", "ebx", "esp", "ebp", "esi", "edi"},
        {"st(0)", "st(1)", "st(2)", "st(3)", "st(4)", "st(5)", "st(6)", "st(7)"},
        {"mm0", "mm1", "mm2", "mm3", "mm4", "mm5", "mm6", "mm7"},
        {"xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7"},
    };
    if (regClass < 0 || regClass > 3 || reg < 0 || reg > 7)
        return "";
    return kNames[regClass][reg];
}

uint32_t RegAll_GetScratchRegs(int regClass) { return regClass == 0 ? 0x07 : 0xFF; }

uint16_t RegAll_NextVirtRegNumber[4] = {8, 8, 8, 8};
uint32_t RegAll_UsedNonVolatile = 0;

namespace {
std::map<uint32_t, uint16_t> forcedRegs;
std::set<uint16_t> wholeFunction;
std::map<Object *, uint16_t> variableRegs;
}

namespace {

// Variables are given their registers before any statement's code, so they
// take the lowest numbers [8, varRegEnd) and their lifetimes can be computed
// as one range. Once the set is closed a local met later stays in memory.
uint16_t varRegEnd = 8;
bool varRegsClosed = false;
std::set<Object *> memoryVariables;

bool optimizing() { return copts.optimization_level >= 1; }

bool fitsIntegerRegister(const Type *t) {
    return t && t->size == 4 && (t->kind == TK_INT || t->kind == TK_ENUM || t->kind == TK_POINTER);
}

// The physical integer register an explicit request names, kNoReg when the
// request is none or not one a variable can hold.
uint16_t requestedRegister(const Object *variable) {
    if (!variable->registerNumber)
        return kNoReg;
    uint32_t v = uint32_t(variable->registerNumber) - 1;
    uint16_t reg = uint16_t((v >> 2) & 7);
    if ((v & 3) != 0 || reg == 4 || reg == 5)
        return kNoReg;
    return reg;
}

void forcedToStack(Object *variable) {
    if (variable->registerNumber && copts.warn_possunwant)
        X86Error_WarningAt(87, CFunc_DeclaringPosition(variable), variable->name ? variable->name->text : "");
}

}  // namespace

uint16_t RegAll_GetVariableRegister(Object *variable) {
    if (variable->datatype != DATA_KIND_LOCAL)
        return kNoReg;
    auto it = variableRegs.find(variable);
    if (it != variableRegs.end())
        return it->second;
    if (varRegsClosed || memoryVariables.count(variable))
        return kNoReg;
    VarInfo *info = CodeGen_GetVarInfo(variable);
    uint16_t requested = requestedRegister(variable);
    bool candidate = variable->sclass == SCLASS_REGISTER || requested != kNoReg ||
                     (optimizing() && info && info->useWeight >= 2);
    bool memoryOnly = (info && info->memoryOnly) || InlineAsm_IsMemoryLocal(variable);
    if (!candidate || !fitsIntegerRegister(variable->type) || memoryOnly) {
        if (memoryOnly)
            forcedToStack(variable);
        memoryVariables.insert(variable);
        return kNoReg;
    }
    uint16_t r = RegAll_NewVirtReg(0);
    if (requested != kNoReg)
        RegAll_ForceRegister(OmReg, r, requested);
    // Without lifetimes a variable holds its register over the whole list.
    if (!optimizing())
        RegAll_MarkWholeFunction(r);
    variableRegs[variable] = r;
    if (info) {
        info->locationFlags |= VARINFO_IN_REGISTER;
        info->regClass = 0;
        info->virtualReg = r;
    }
    return r;
}

void RegAll_AssignVarVirtRegs() {
    if (!optimizing())
        return;
    for (ObjectList *l = CFunc_Locals; l; l = l->next)
        if (!StackFrame_IsArgument(l->object))
            RegAll_GetVariableRegister(l->object);
    for (ObjectList *a = CFunc_Arguments; a; a = a->next) {
        if (VarInfo *info = CodeGen_GetVarInfo(a->object))
            info->locationFlags |= VARINFO_ARGUMENT;
        RegAll_GetVariableRegister(a->object);
    }
    varRegEnd = RegAll_NextVirtRegNumber[0];
    varRegsClosed = true;
}

void RegAll_LoadArgumentIntoRegister(Object *argument, int32_t frameOffset) {
    uint16_t r = RegAll_GetVariableRegister(argument);
    if (r == kNoReg)
        return;
    Oper dest, src;
    RegClassOp(&dest, OmReg, argument, r, kNoReg);
    MemClassOp(&src, OmMem, nullptr, frameOffset, 5, -1, 0, 0);
    AppendInst(NewInst(OP_MOV, kNoCC, &dest, &src, nullptr, SZ_DWORD, SZ_NONE));
}

uint16_t RegAll_NewVirtReg(int regClass) {
    static const char *const kClassNames[4] = {"integer", "float", "MMX", "SSE"};
    uint16_t &next = RegAll_NextVirtRegNumber[regClass];
    if (next == 0xFFFF) {
        int message = (copts.auto_inline || copts.opt_unroll_loops || copts.optimization_level > 2) ? 73 : 97;
        X86Error_ErrorAt(message, CodeGen_CurrentStatementPos(), kClassNames[regClass], 65536);
        throw RegAll_FunctionAbandoned{};
    }
    return next++;
}

Oper RegAll_NewTemp() { return Oper_Register(RegAll_NewVirtReg(0)); }

Oper RegAll_NewForcedTemp(uint16_t physical) {
    uint16_t reg = RegAll_NewVirtReg(0);
    RegAll_ForceRegister(OmReg, reg, physical);
    return Oper_Register(reg);
}

void RegAll_MarkWholeFunction(uint16_t reg) { wholeFunction.insert(reg); }

namespace {

struct Interval {
    uint32_t start = UINT32_MAX, end = 0;
    bool byteReg = false;
    uint16_t physical = kNoReg;
};

// The registers an instruction's operands name: at most a base and an
// index for each of its three operands, kept without a heap list.
struct OperandRegs {
    uint16_t regs[6];
    int count = 0;
    void push_back(uint16_t reg) { regs[count++] = reg; }
    const uint16_t *begin() const { return regs; }
    const uint16_t *end() const { return regs + count; }
};

void noteRegs(const Inst *inst, OperandRegs &out) {
    for (const Oper &op : inst->op) {
        if (op.mode == OmReg)
            out.push_back(op.reg);
        else if (op.opclass == OcMemory && op.mode == OmMem) {
            if (op.reg != kNoReg)
                out.push_back(op.reg);
            if (op.index != kNoReg)
                out.push_back(op.index);
        }
    }
}

// The physical registers an instruction names or changes, except that a
// register copy between `self` and a physical register leaves that one free
// for `self`.
uint32_t physicalMask(Inst *inst, uint16_t self, bool atEdge) {
    uint32_t mask = 0;
    OperandRegs regs;
    noteRegs(inst, regs);
    bool copy = atEdge && inst->opcode == OP_MOV && inst->op[0].mode == OmReg && inst->op[1].mode == OmReg &&
                (inst->op[0].reg == self || inst->op[1].reg == self);
    for (uint16_t r : regs) {
        uint16_t phys = r < 8 ? r : RegAll_GetForcedRegister(OmReg, r);
        if (phys < 8 && !copy)
            mask |= 1u << phys;
    }
    uint8_t uses = 0, defs = 0;
    int32_t delta = 0;
    Inst_GetImplicitIntEffects(inst, &uses, &defs, &delta);
    mask |= uses | defs;
    if (inst->opcode == OP_CALL || inst->opcode == OP_CALLI)
        mask |= 0x07;
    return mask;
}

}  // namespace

namespace {

// Registers of the current function that live in memory: each spilled
// virtual register has a home in the frame, and the spill temporaries made
// for it are never spilled themselves.
std::map<uint16_t, int32_t> spillHomes;
std::set<uint16_t> spillTemps;

Oper homeOperand(uint16_t reg) {
    Oper o;
    return *MemClassOp(&o, OmMem, nullptr, spillHomes.at(reg), 5, -1, 0, 0);
}

Oper registerOperand(uint16_t reg) {
    Oper o;
    return *RegClassOp(&o, OmReg, nullptr, reg, kNoReg);
}

// Gives a spilled register its home: a fresh 4-byte frame slot.
void GetStackLocation(uint16_t reg) {
    if (!spillHomes.count(reg))
        spillHomes[reg] = StackFrame_NewSpillLocation(4);
}

bool namesReg(const Oper &op, uint16_t reg) {
    if (op.mode == OmReg)
        return op.reg == reg;
    return op.opclass == OcMemory && op.mode == OmMem && (op.reg == reg || op.index == reg);
}

// A spill temporary for `inst`: loaded from `source` before it when read,
// stored to `source` after it when written.
uint16_t spillRegister(Inst *inst, const Oper &source, bool read, bool write, int8_t size) {
    uint16_t t = RegAll_NewVirtReg(0);
    spillTemps.insert(t);
    Oper temp = registerOperand(t);
    if (read)
        InsInstBefore(inst, NewInst(OP_MOV, kNoCC, &temp, &source, nullptr, size, SZ_NONE));
    if (write)
        InsInstAfter(inst, NewInst(OP_MOV, kNoCC, &source, &temp, nullptr, size, SZ_NONE));
    return t;
}

// Rewrites every instruction that names `reg` after it moved to its home:
// an operand slot that accepts memory takes the home itself; any other slot,
// or a second memory operand of the instruction, goes through a spill
// temporary, and so does an address that uses the register.
void InsertSpillCode(uint16_t reg) {
    Oper home = homeOperand(reg);
    for (Inst *inst = InstList.first; inst; inst = inst->next) {
        if (inst->opcode == OP_NOOP || inst->opcode < 12)
            continue;
        bool named = false;
        for (const Oper &op : inst->op)
            named |= namesReg(op, reg);
        if (!named)
            continue;
        Inst_ComputeEffects(inst, INST_EFFECTSSTALE | INST_REGSSTALE);
        uint8_t usage = Inst_RegisterUsage(inst, reg, OmReg);
        // Addresses first: their register is only read.
        for (Oper &op : inst->op) {
            if (op.opclass != OcMemory || op.mode != OmMem || (op.reg != reg && op.index != reg))
                continue;
            uint16_t t = spillRegister(inst, home, true, false, SZ_DWORD);
            if (op.reg == reg)
                op.reg = t;
            if (op.index == reg)
                op.index = t;
        }
        int memoryOperands = 0;
        for (int slot = 0; slot < 3; ++slot) {
            Oper &op = inst->op[slot];
            bool spilledReg = op.mode == OmReg && op.reg == reg;
            bool memory = op.opclass == OcMemory;
            if (!spilledReg && !memory)
                continue;
            ++memoryOperands;
            bool needsRegister = memoryOperands > 1 || (slot == 0 && Inst_Op1MustBeRegister(inst, 0)) ||
                                 !(OpcodeTable[inst->opcode].opClasses[slot] & 0x0001);
            if (!needsRegister) {
                if (spilledReg)
                    op = home;
                continue;
            }
            --memoryOperands;
            if (spilledReg) {
                bool read = usage & (2 << slot), write = usage & (32 << slot);
                // A partial write keeps the rest of the home's bytes.
                if (write && inst->size != SZ_DWORD)
                    read = true;
                op.reg = spillRegister(inst, home, read, write, SZ_DWORD);
            } else if (memory) {
                bool read = op.flags & (OPER_READ | OPER_PARTIAL), write = op.flags & OPER_WRITTEN;
                Oper source = op;
                int8_t size = inst->size == SZ_BYTE ? SZ_BYTE : SZ_DWORD;
                uint16_t t = spillRegister(inst, source, read || write, write, size);
                op = registerOperand(t);
            }
        }
        inst->flags |= INST_STALE;
    }
}

// Variables live where the flow graph says, which past a loop's back edge
// is more than the stretch between their first and last mention: each
// variable's stretch grows to cover every instruction where it is live.
// A list too long for instruction numbers keeps them over the whole list.
void extendVariableIntervals(const std::vector<Inst *> &list, std::vector<Interval> &intervals) {
    if (varRegEnd <= 8 || list.empty())
        return;
    uint16_t end = std::min<uint16_t>(varRegEnd, uint16_t(intervals.size()));
    if (list.size() >= 0xFFF0) {
        for (uint16_t r = 8; r < end; ++r)
            if (intervals[r].start != UINT32_MAX) {
                intervals[r].start = 0;
                intervals[r].end = uint32_t(list.size() - 1);
            }
        return;
    }
    std::vector<SmallBitVector *> lifetimes(end - 8, nullptr);
    BEF_ComputeLifetimes(lifetimes.data(), 8, end, true);
    for (uint32_t n = 0; n < list.size(); ++n) {
        uint16_t number = list[n]->number;
        for (uint16_t r = 8; r < end; ++r) {
            if (!SmallBitVector_TestBit(number, lifetimes[r - 8]))
                continue;
            Interval &iv = intervals[r];
            iv.start = std::min(iv.start, n);
            iv.end = std::max(iv.end, n);
        }
    }
    for (SmallBitVector *&v : lifetimes)
        SmallBitVector_Delete(&v);
}

// One linear pass over the list: every virtual register takes a physical
// one free over its stretch. Returns the registers to spill, none when all
// were placed.
std::vector<uint16_t> allocateOnce(std::vector<Inst *> &list, std::vector<Interval> &intervals) {
    uint32_t count = RegAll_NextVirtRegNumber[0];
    intervals.assign(count, Interval{});
    list.clear();
    for (Inst *i = InstList.first; i; i = i->next)
        list.push_back(i);
    for (uint32_t n = 0; n < list.size(); ++n) {
        OperandRegs regs;
        noteRegs(list[n], regs);
        for (const Oper &op : list[n]->op)
            if (op.mode == OmReg && op.reg >= 8 && op.reg < count && list[n]->size == SZ_BYTE)
                intervals[op.reg].byteReg = true;
        for (uint16_t r : regs) {
            if (r < 8 || r >= count)
                continue;
            intervals[r].start = std::min(intervals[r].start, n);
            intervals[r].end = std::max(intervals[r].end, n);
        }
    }
    extendVariableIntervals(list, intervals);
    // Forced registers take their own physical register.
    std::vector<uint16_t> order;
    std::vector<uint16_t> forcedList;
    for (uint16_t r = 8; r < count; ++r) {
        Interval &iv = intervals[r];
        if (iv.start == UINT32_MAX)
            continue;
        if (wholeFunction.count(r)) {
            iv.start = 0;
            iv.end = uint32_t(list.size() - 1);
        }
        uint16_t forced = RegAll_GetForcedRegister(OmReg, r);
        if (forced < 8) {
            iv.physical = forced;
            forcedList.push_back(r);
        } else
            order.push_back(r);
    }
    std::stable_sort(order.begin(), order.end(),
                     [&](uint16_t a, uint16_t b) { return intervals[a].start < intervals[b].start; });
    static const uint16_t kPreference[6] = {0, 1, 2, 3, 6, 7};
    std::vector<uint16_t> active;
    std::vector<uint16_t> victims;
    auto choose = [&](const Interval &iv, uint32_t taken) {
        for (uint16_t p : kPreference)
            if (!(taken & (1u << p)) && !(iv.byteReg && p > 3))
                return p;
        return kNoReg;
    };
    for (uint16_t r : order) {
        Interval &iv = intervals[r];
        uint32_t byActive = 0, fixed = 0;
        std::vector<uint16_t> still;
        for (uint16_t a : active) {
            if (intervals[a].end > iv.start) {
                still.push_back(a);
                byActive |= 1u << intervals[a].physical;
            }
        }
        active.swap(still);
        for (uint32_t n = iv.start; n <= iv.end; ++n)
            fixed |= physicalMask(list[n], r, n == iv.start || n == iv.end);
        // A forced register may hold its value over the whole stretch
        // without being named in it.
        for (uint16_t f : forcedList)
            if (intervals[f].start < iv.end && intervals[f].end > iv.start)
                fixed |= 1u << intervals[f].physical;
        iv.physical = choose(iv, byActive | fixed);
        if (iv.physical == kNoReg) {
            // The register that stays longest among those in the way goes
            // to memory; spill temporaries never do. The pass goes on as if
            // it were gone, so that one pass finds all the registers that
            // do not fit.
            // Only a register that this one could take is worth freeing.
            auto usable = [&](uint16_t p) { return !(fixed & (1u << p)) && !(iv.byteReg && p > 3); };
            uint16_t victim = spillTemps.count(r) ? kNoReg : r;
            for (uint16_t a : active)
                if (!spillTemps.count(a) && usable(intervals[a].physical) &&
                    (victim == kNoReg || intervals[a].end > intervals[victim].end))
                    victim = a;
            if (victim == kNoReg)
                MlInternalError(1, nullptr, "BackEnd/x86/CodeGen/GenRegAll", "GetSpillReg", 1);
            victims.push_back(victim);
            if (victim == r)
                continue;
            active.erase(std::find(active.begin(), active.end(), victim));
            byActive &= ~(1u << intervals[victim].physical);
            iv.physical = choose(iv, byActive | fixed);
            if (iv.physical == kNoReg) {
                if (spillTemps.count(r))
                    MlInternalError(1, nullptr, "BackEnd/x86/CodeGen/GenRegAll", "GetSpillReg", 2);
                victims.push_back(r);
                continue;
            }
        }
        active.push_back(r);
    }
    return victims;
}

}  // namespace

void RegAll_AllocateIntegerRegs() {
    std::vector<Inst *> list;
    std::vector<Interval> intervals;
    RegAll_UsedNonVolatile = 0;
    for (;;) {
        std::vector<uint16_t> spills = allocateOnce(list, intervals);
        if (spills.empty())
            break;
        for (uint16_t spill : spills) {
            GetStackLocation(spill);
            wholeFunction.erase(spill);
            InsertSpillCode(spill);
        }
    }
    uint32_t count = RegAll_NextVirtRegNumber[0];
    for (Inst *inst : list) {
        for (Oper &op : inst->op) {
            if (op.mode == OmReg && op.reg >= 8 && op.reg < count)
                op.reg = intervals[op.reg].physical;
            else if (op.opclass == OcMemory && op.mode == OmMem) {
                if (op.reg != kNoReg && op.reg >= 8 && op.reg < count)
                    op.reg = intervals[op.reg].physical;
                if (op.index != kNoReg && op.index >= 8 && op.index < count)
                    op.index = intervals[op.index].physical;
            }
        }
        inst->flags |= INST_STALE;
    }
    // A copy between a variable and a temporary that took the same register
    // moves nothing.
    if (optimizing())
        for (Inst *inst : list)
            if (inst->opcode == OP_MOV && inst->size == SZ_DWORD && inst->op[0].mode == OmReg &&
                inst->op[1].mode == OmReg && !((inst->op[0].flags | inst->op[1].flags) & REGISTER_HIGHWORD) &&
                inst->op[0].reg == inst->op[1].reg && inst->op[0].reg < 8 &&
                !(inst->flags & (INST_INLINEASM | INST_VOLATILE)))
                NoopAwayInst(inst);
    for (uint16_t r = 8; r < count; ++r)
        if (intervals[r].physical == 3 || intervals[r].physical == 6 || intervals[r].physical == 7)
            RegAll_UsedNonVolatile |= 1u << intervals[r].physical;
}

void RegAll_ForceRegister(uint8_t mode, uint16_t reg, uint16_t physical) {
    forcedRegs[uint32_t(mode) << 16 | reg] = physical;
}

uint16_t RegAll_GetForcedRegister(uint8_t mode, uint16_t reg) {
    auto it = forcedRegs.find(uint32_t(mode) << 16 | reg);
    return it == forcedRegs.end() ? uint16_t(0xFFFF) : it->second;
}

void RegAll_ResetVirtRegs() {
    for (uint16_t &n : RegAll_NextVirtRegNumber)
        n = 8;
    forcedRegs.clear();
    wholeFunction.clear();
    variableRegs.clear();
    memoryVariables.clear();
    varRegEnd = 8;
    varRegsClosed = false;
    spillHomes.clear();
    spillTemps.clear();
    RegAll_UsedNonVolatile = 0;
}
