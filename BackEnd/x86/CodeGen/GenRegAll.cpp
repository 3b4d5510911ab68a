#include "BackEnd/x86/CodeGen/GenRegAll.h"

#include "BackEnd/x86/CodeGen/FPRegAll.h"
#include "BackEnd/x86/CodeGen/InlineAsm.h"

#include "FrontEnd/C/CClass.h"
#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CFunc.h"
#include "FrontEnd/C/CParser.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <map>
#include <set>
#include <span>
#include <vector>

#include "BackEnd/x86/CodeGen/CodeGen.h"
#include "BackEnd/x86/CodeGen/BEFlowGraph.h"
#include "BackEnd/x86/CodeGen/Inst.h"
#include "BackEnd/x86/CodeGen/Intrinsics.h"
#include "BackEnd/x86/CodeGen/GenExprCond.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/Common/NameTable.h"
#include "FrontEnd/Common/SmallBitVector.h"
#include "BackEnd/x86/CodeGen/MchLst.h"
#include "BackEnd/x86/CodeGen/MSExc.h"
#include "BackEnd/x86/CodeGen/MSExcSEH.h"
#include "BackEnd/x86/CodeGen/StackFrame.h"
#include "BackEnd/x86/CodeGen/Switch.h"
#include "BackEnd/x86/CodeGen/X86Asm.h"

uint32_t RegAll_GlobalRegisterVars[4];

namespace {

[[noreturn]] void internal(const char *function, int line)
{
    MlInternalError(1, nullptr, "BackEnd/x86/CodeGen/GenRegAll", function, line);
    throw RegAll_FunctionAbandoned{};
}

bool isScalarKind(const Type *t) { return t->kind == TK_INT || t->kind == TK_ENUM || t->kind == TK_POINTER; }

}  // namespace

uint32_t RegAll_GetTypeRegType(Type *type, bool, bool)
{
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

const char *RegAll_GetRegisterName(int regClass, int reg)
{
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
std::vector<uint16_t> forcedIntegerRegs;  // the integer-register entries of forcedRegs, by register
std::set<uint16_t> wholeFunction;
std::map<Object *, uint16_t> variableRegs;
// Which integer register numbers belong to variables (the test that tells
// a variable from a temporary runs for every operand a generator changes).
std::vector<uint8_t> variableRegNumbers;
// x87 registers of `double` locals, in the order their stack slots are kept
std::vector<std::pair<Object *, uint16_t>> floatVariableRegs;
}  // namespace

namespace {

// Variables are given their registers before any statement's code, so they
// take the lowest numbers [8, varRegEnd) and their lifetimes can be computed
// as one range. Once the set is closed a local met later stays in memory.
uint16_t varRegEnd = 8;
bool varRegsClosed = false;
std::set<Object *> memoryVariables;

bool optimizing() { return copts.optimization_level >= 1; }

bool fitsIntegerRegister(const Type *t)
{
    return t && t->size == 4 && (t->kind == TK_INT || t->kind == TK_ENUM || t->kind == TK_POINTER);
}

// A char or short local takes a register under the colouring allocator:
// its stores write the register whole and its reads widen the low bytes, so
// whatever width a store is done in, the value is right. The -O1 allocator
// keeps them in memory. An argument is not one: its slot holds what the
// caller pushed, which the load at entry takes whole. A bool keeps its
// memory (its value is read as the whole register).
bool fitsNarrowRegister(const Object *variable)
{
    const Type *t = variable->type;
    if (!optimizing() || !copts.register_coloring || !t || (t->size != 1 && t->size != 2) ||
        (t->kind != TK_INT && t->kind != TK_ENUM) || StackFrame_IsArgument(const_cast<Object *>(variable)))
        return false;
    return !(t->kind == TK_INT && static_cast<const IntegralType *>(t)->integral == IT_BOOL);
}

// The physical integer register an explicit request names, kNoReg when the
// request is none or not one a variable can hold.
uint16_t requestedRegister(const Object *variable)
{
    if (!variable->registerNumber)
        return kNoReg;
    uint32_t v = uint32_t(variable->registerNumber) - 1;
    uint16_t reg = uint16_t((v >> 2) & 7);
    if ((v & 3) != 0 || reg == 4 || reg == 5)
        return kNoReg;
    return reg;
}

void forcedToStack(Object *variable)
{
    if (variable->registerNumber && copts.warn_possunwant)
        X86Error_WarningAt(87, CFunc_DeclaringPosition(variable), variable->name ? variable->name->text : "");
}

}  // namespace

uint16_t RegAll_GetVariableRegister(Object *variable)
{
    if (variable->datatype != DATA_KIND_LOCAL)
        return kNoReg;
    auto it = variableRegs.find(variable);
    if (it != variableRegs.end())
        return it->second;
    if (varRegsClosed || memoryVariables.count(variable))
        return kNoReg;
    VarInfo *info = CodeGen_GetVarInfo(variable);
    uint16_t requested = requestedRegister(variable);
    bool candidate =
        variable->sclass == SCLASS_REGISTER || requested != kNoReg || (optimizing() && info && info->useWeight >= 2);
    bool memoryOnly = (info && info->memoryOnly) || InlineAsm_IsMemoryLocal(variable);
    if (!candidate || !(fitsIntegerRegister(variable->type) || fitsNarrowRegister(variable)) || memoryOnly) {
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
    if (variableRegNumbers.size() <= r)
        variableRegNumbers.resize(size_t(r) + 1, 0);
    variableRegNumbers[r] = 1;
    if (info) {
        info->locationFlags |= VARINFO_IN_REGISTER;
        info->regClass = 0;
        info->virtualReg = r;
    }
    return r;
}

uint16_t RegAll_GetFloatVariableRegister(Object *variable)
{
    for (const auto &[object, reg] : floatVariableRegs)
        if (object == variable)
            return reg;
    return kNoReg;
}

Object *RegAll_FloatVariableObject(uint16_t reg)
{
    for (const auto &[object, r] : floatVariableRegs)
        if (r == reg)
            return object;
    return nullptr;
}

bool RegAll_IsFloatVariableRegister(uint16_t reg)
{
    for (const auto &entry : floatVariableRegs)
        if (entry.second == reg)
            return true;
    return false;
}

void RegAll_AddFloatVariableRegister(Object *variable, uint16_t reg) { floatVariableRegs.emplace_back(variable, reg); }

void RegAll_DropFloatVariableRegister(uint16_t reg)
{
    std::erase_if(floatVariableRegs, [reg](const auto &entry) { return entry.second == reg; });
}

std::vector<uint16_t> RegAll_FloatVariableRegisters()
{
    std::vector<uint16_t> regs;
    for (const auto &entry : floatVariableRegs)
        regs.push_back(entry.second);
    return regs;
}

namespace {

bool directBranch(const Inst *i) { return Inst_IsBranch(i) && i->opcode != OP_CALL && i->opcode != OP_CALLI; }

// The labels a jump that names none may reach: its switch table's, or for a
// jump to a computed address those whose address the code takes.
const std::vector<uint32_t> &indirectTargets(const Inst *i, const std::vector<uint32_t> &taken)
{
    if (i->op[0].opclass == OcMemory && i->op[0].ref)
        if (const std::vector<uint32_t> *entries = Switch_TableTargets(i->op[0].ref))
            return *entries;
    return taken;
}

// One walk of the depth check. A label not reached from above starts from
// the depth its jumps bring, once one of them was walked (a jump through a
// table reaches each label of its table, a jump to a computed address each
// whose address is taken), and is passed over until a later walk knows it;
// code that no jump reaches (the exception stub and the funclets the run
// time enters) is not walked. Returns false on a fault; `learned` tells
// whether a label got its depth in this walk.
bool checkStackWalk(bool resultOnStack, const std::vector<uint32_t> &taken,
                    std::unordered_map<uint32_t, int32_t> &labels, bool *learned)
{
    int32_t depth = 8;
    bool reachable = true;
    Object *reduce = Intrinsics_ReduceRoutine(), *pow = Intrinsics_InlinePowRoutine();
    *learned = false;
    auto reach = [&](uint32_t label) {
        auto [it, fresh] = labels.emplace(label, depth);
        *learned |= fresh;
        return it->second == depth;
    };
    for (Inst *i = InstList.first; i; i = i->next) {
        if (i->opcode == OP_LABEL) {
            uint32_t label = i->op[0].value;
            auto it = labels.find(label);
            if (reachable) {
                if (!reach(label))
                    return false;
            } else if (it != labels.end()) {
                depth = it->second;
                reachable = true;
            }
            continue;
        }
        if (!reachable)
            continue;
        if (i->opcode == OP_CALL || i->opcode == OP_CALLI) {
            // the x87 helpers of the transcendental forms take their
            // operands on the stack; every other callee finds it empty
            Object *callee = i->op[0].ref;
            if (depth != 8 && (!callee || (callee != reduce && callee != pow)))
                return false;
            // the power routine leaves one value for its two operands;
            // the reduction is called where the instruction before it
            // found its operand out of range and pushed nothing
            if (callee && callee == pow)
                ++depth;
            if (callee && callee == reduce)
                for (Inst *p = i->prev; p; p = p->prev)
                    if (OpcodeTable[p->opcode].isX87 && p->opcode != OP_FNSTSW) {
                        uint8_t u, d;
                        int32_t pushed = 0;
                        Inst_GetImplicitFPEffects(p, &u, &d, &pushed);
                        if (pushed > 0 && pushed < 8)
                            depth += pushed;
                        break;
                    }
        }
        bool exit = i->opcode == OP_JMP && i->op[0].opclass == OcLabel && i->op[0].value == 0;
        if (exit) {
            if (depth != 8 && !(resultOnStack && depth == 7))
                return false;
        } else if (directBranch(i)) {
            for (const Oper &o : i->op)
                if (o.opclass == OcLabel && !reach(o.value))
                    return false;
        }
        if (i->opcode == OP_JMP && i->op[0].opclass != OcLabel && i->op[0].mode != OmNameRef)
            for (uint32_t label : indirectTargets(i, taken))
                if (!reach(label))
                    return false;
        uint8_t uses, defs;
        int32_t delta = 0;
        Inst_GetImplicitFPEffects(i, &uses, &defs, &delta);
        if (delta != 0x7FFFFFFF)
            depth -= delta;
        if (depth < 0 || depth > 8)
            return false;
        switch (i->opcode) {
        case OP_JMP:
        case OP_RET:
        case OP_RETN:
        case OP_RETF:
        case OP_PS_RET: reachable = false; break;
        default: break;
        }
    }
    return true;
}

}  // namespace

bool FPRegAll_CheckStack(bool resultOnStack)
{
    // the labels whose address other code than a jump takes: a jump to a
    // computed address may reach them
    std::vector<uint32_t> taken;
    for (Inst *i = InstList.first; i; i = i->next) {
        if (i->flags & INST_INLINEASM)
            return true;  // the inline-assembler check judges such code
        if (!directBranch(i) && i->opcode != OP_LABEL)
            for (const Oper &o : i->op)
                if (o.opclass == OcLabel && o.value != 0)
                    taken.push_back(o.value);
    }
    // A loop's head reached only from its end is known one walk after the
    // end; each walk learns at least one label or the check is complete.
    std::unordered_map<uint32_t, int32_t> labels;
    for (int walk = 0; walk < 64; ++walk) {
        bool learned;
        if (!checkStackWalk(resultOnStack, taken, labels, &learned))
            return false;
        if (!learned)
            return true;
    }
    return true;
}

namespace {

// The floating types the x87 stack holds a variable of: float, double and
// the ten-byte long double.
bool x87VariableType(const Type *t)
{
    return t && t->kind == TK_FLOAT && (t->size == 4 || t->size == 8 || t->size == 12);
}

// Where the statements mention each floating candidate and how often the
// calls between mentions send it to memory. A call finds the x87 stack
// empty, so a kept variable costs a store before and a load after every
// call it lives across: each weighs twice its statement's weight against
// the uses. A variable named on both sides of a loop lives around its back
// edge, across every call of the loop.
struct FloatCallCosts {
    std::unordered_map<Object *, std::pair<size_t, size_t>> span;  // first and last statement
    std::vector<int64_t> callWeight;                               // per statement
    std::vector<std::pair<size_t, size_t>> loops;                  // a label and the jump back to it
};

FloatCallCosts weighCalls(Statement *statements, bool weightsAreLoopDepths, const std::set<Object *> &candidates)
{
    FloatCallCosts costs;
    std::unordered_map<Statement *, size_t> labelIndex;
    std::vector<ENode *> work;
    size_t index = 0;
    for (Statement *s = statements; s; s = s->next, ++index) {
        if (s->type == ST_LABEL)
            labelIndex[s] = index;
        if ((s->type == ST_GOTO || s->type == ST_IFGOTO || s->type == ST_IFNGOTO) && s->label && s->label->stmt) {
            auto it = labelIndex.find(s->label->stmt);
            if (it != labelIndex.end())
                costs.loops.emplace_back(it->second, index);
        }
        int64_t weight = weightsAreLoopDepths ? int64_t(GenExpr_WeightOfLoopDepth(s->loopWeight))
                         : s->loopWeight      ? s->loopWeight
                                              : 1;
        int64_t calls = 0;
        // nested statement lists (statement expressions) count as part of
        // the statement that holds them
        std::vector<Statement *> lists;
        if (s->expr)
            work.push_back(s->expr);
        while (!work.empty() || !lists.empty()) {
            if (work.empty()) {
                Statement *l = lists.back();
                lists.pop_back();
                for (; l; l = l->next)
                    if (l->expr)
                        work.push_back(l->expr);
                continue;
            }
            ENode *e = work.back();
            work.pop_back();
            if (e->type == EOBJREF) {
                if (candidates.count(e->object)) {
                    auto [it, fresh] = costs.span.emplace(e->object, std::pair{index, index});
                    if (!fresh)
                        it->second.second = index;
                }
                continue;
            }
            if (e->type == EFUNCCALL || e->type == EFUNCCALLP) {
                uint16_t order[64];
                if (!Intrinsics_ArgumentOrder(e, order))
                    ++calls;
            }
            if (e->type == ESTMT && e->statements)
                lists.push_back(e->statements);
            for (ENode *k : {e->left, e->right, e->third, e->fourth})
                if (k)
                    work.push_back(k);
            for (ENodeList *l = e->args; l; l = l->next)
                work.push_back(l->node);
            for (ENodeList *l = e->args2; l; l = l->next)
                work.push_back(l->node);
        }
        costs.callWeight.push_back(std::min<int64_t>(calls * weight, INT32_MAX));
    }
    return costs;
}

// The weight of the calls a candidate lives across: those after its first
// mention up to its last, the span widened over every loop it is named both
// inside and outside of.
int64_t callsAcross(const FloatCallCosts &costs, Object *variable)
{
    auto it = costs.span.find(variable);
    if (it == costs.span.end())
        return 0;
    auto [first, last] = it->second;
    for (bool widened = true; widened;) {
        widened = false;
        for (auto [head, back] : costs.loops) {
            bool inside = first <= back && last >= head, outside = first < head || last > back;
            if (inside && outside && (first > head || last < back)) {
                first = std::min(first, head);
                last = std::max(last, back);
                widened = true;
            }
        }
    }
    int64_t sum = 0;
    for (size_t k = first + 1; k <= last && k < costs.callWeight.size(); ++k)
        sum += costs.callWeight[k];
    return sum;
}

}  // namespace

void RegAll_AssignVarVirtRegs(bool floatVariables, Statement *statements, bool weightsAreLoopDepths)
{
    if (!optimizing())
        return;
    if (floatVariables && copts.optimization_level >= 2) {
        // The most used floating locals and arguments, a few only: the x87
        // stack keeps them below the expression temporaries, which need the
        // rest. One the SSE lowering can hold takes an XMM register instead:
        // of the six the XMM allocator does not keep back for its slots, two
        // stay for the temporaries. An argument comes from its stack slot
        // where the function begins.
        constexpr size_t kMaxFloatVariables = 3, kMaxXMMVariables = 4;
        auto xmmHolds = [](const Type *t) { return copts.sse && (t->size == 4 || (t->size == 8 && copts.sse2)); };
        std::vector<Object *> objects;
        std::set<Object *> seen;
        for (ObjectList *a = CFunc_Arguments; a; a = a->next)
            if (seen.insert(a->object).second)
                objects.push_back(a->object);
        for (ObjectList *l = CFunc_Locals; l; l = l->next)
            if (seen.insert(l->object).second)
                objects.push_back(l->object);
        std::set<Object *> eligible;
        for (Object *o : objects) {
            VarInfo *info = CodeGen_GetVarInfo(o);
            if (o->datatype != DATA_KIND_LOCAL || !x87VariableType(o->type) || !info || info->memoryOnly ||
                info->useWeight < 2 || o->registerNumber || info->incomingReg || InlineAsm_IsMemoryLocal(o))
                continue;
            eligible.insert(o);
        }
        FloatCallCosts costs = weighCalls(statements, weightsAreLoopDepths, eligible);
        std::vector<std::pair<int64_t, Object *>> candidates;
        for (Object *o : objects)
            if (eligible.count(o)) {
                int64_t gain = int64_t(CodeGen_GetVarInfo(o)->useWeight) - 2 * callsAcross(costs, o);
                if (gain >= 2)
                    candidates.emplace_back(gain, o);
            }
        std::stable_sort(candidates.begin(), candidates.end(),
                         [](const auto &a, const auto &b) { return a.first > b.first; });
        size_t x87Taken = 0, xmmTaken = 0;
        for (const auto &candidate : candidates) {
            Object *o = candidate.second;
            bool xmm = xmmHolds(o->type);
            size_t &taken = xmm ? xmmTaken : x87Taken;
            if (taken == (xmm ? kMaxXMMVariables : kMaxFloatVariables))
                continue;
            ++taken;
            uint16_t r = RegAll_NewVirtReg(1);
            RegAll_AddFloatVariableRegister(o, r);
            memoryVariables.insert(o);
            VarInfo *info = CodeGen_GetVarInfo(o);
            info->regClass = 1;
            info->virtualReg = r;
        }
    }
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

uint16_t RegAll_NewVirtReg(int regClass)
{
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

Oper RegAll_NewForcedTemp(uint16_t physical)
{
    uint16_t reg = RegAll_NewVirtReg(0);
    RegAll_ForceRegister(OmReg, reg, physical);
    return Oper_Register(reg);
}

bool RegAll_IsTempReg(const Oper &op)
{
    return op.mode == OmReg && op.reg != kNoReg && op.reg >= 8 &&
           !(op.reg < variableRegNumbers.size() && variableRegNumbers[op.reg]) &&
           RegAll_GetForcedRegister(OmReg, op.reg) == kNoReg;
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

void noteRegs(const Inst *inst, OperandRegs &out)
{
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
uint32_t physicalMask(Inst *inst, uint16_t self, bool atEdge)
{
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

// The physical registers out of reach of a stretch of the list: those its
// instructions name or change (physicalMask, with the copy exception on the
// stretch's first and last instruction) and the forced registers that hold
// a value across it. Built once a round, so that a long stretch costs as
// little as a short one: the instructions' masks in a table of ranges whose
// lengths are powers of two, the forced stretches of each physical register
// by start with the latest end so far.
class ReachMasks {
public:
    ReachMasks(const std::vector<Inst *> &list, const std::vector<Interval> &intervals,
               const std::vector<uint16_t> &forced)
    {
        size_t n = list.size();
        levels.emplace_back(n);
        for (size_t k = 0; k < n; ++k)
            levels[0][k] = physicalMask(list[k], kNoReg, false);
        for (size_t width = 1; 2 * width <= n; width *= 2) {
            const std::vector<uint32_t> &below = levels.back();
            std::vector<uint32_t> next(n - 2 * width + 1);
            for (size_t k = 0; k < next.size(); ++k)
                next[k] = below[k] | below[k + width];
            levels.push_back(std::move(next));
        }
        std::vector<uint16_t> byStart = forced;
        std::stable_sort(byStart.begin(), byStart.end(),
                         [&](uint16_t a, uint16_t b) { return intervals[a].start < intervals[b].start; });
        for (uint16_t f : byStart) {
            Forced &p = byPhysical[intervals[f].physical & 7];
            p.starts.push_back(intervals[f].start);
            p.latestEnd.push_back(std::max(intervals[f].end, p.latestEnd.empty() ? 0u : p.latestEnd.back()));
        }
    }

    uint32_t blocked(const std::vector<Inst *> &list, const Interval &iv, uint16_t self) const
    {
        uint32_t mask = physicalMask(list[iv.start], self, true);
        if (iv.end != iv.start)
            mask |= physicalMask(list[iv.end], self, true);
        if (iv.end > iv.start + 1)
            mask |= rangeMask(iv.start + 1, iv.end - 1);
        for (uint32_t p = 0; p < 8; ++p) {
            // Some forced stretch starts before this one ends and ends after
            // it starts.
            const Forced &f = byPhysical[p];
            size_t before = size_t(std::lower_bound(f.starts.begin(), f.starts.end(), iv.end) - f.starts.begin());
            if (before && f.latestEnd[before - 1] > iv.start)
                mask |= 1u << p;
        }
        return mask;
    }

private:
    uint32_t rangeMask(uint32_t first, uint32_t last) const
    {
        uint32_t length = last - first + 1, level = 0;
        while ((2u << level) <= length)
            ++level;
        return levels[level][first] | levels[level][last + 1 - (1u << level)];
    }

    struct Forced {
        std::vector<uint32_t> starts, latestEnd;
    };
    std::vector<std::vector<uint32_t>> levels;
    Forced byPhysical[8];
};

}  // namespace

namespace {

// Registers of the current function that live in memory: each spilled
// virtual register has a home in the frame, and the spill temporaries made
// for it are never spilled themselves.
std::map<uint16_t, Oper> spillHomes;
std::set<uint16_t> spillTemps;
// The loads and stores the current round's spill code put in the list.
std::unordered_set<const Inst *> spillInserted;

Oper homeOperand(uint16_t reg) { return spillHomes.at(reg); }

Oper registerOperand(uint16_t reg)
{
    Oper o;
    return *RegClassOp(&o, OmReg, nullptr, reg, kNoReg);
}

uint16_t variableRegisterOf(Object *variable);

// The argument whose value (or, with `*displacement` 4, whose high half)
// the register holds, or null.
Object *argumentOfRegister(uint16_t reg, int32_t *displacement = nullptr)
{
    for (ObjectList *a = CFunc_Arguments; a; a = a->next) {
        VarInfo *info = CodeGen_GetVarInfo(a->object);
        bool pair = info && (info->locationFlags & VARINFO_REGISTER_PAIR);
        if (variableRegisterOf(a->object) == reg || (pair && info->highVirtualReg == reg)) {
            if (displacement)
                *displacement = variableRegisterOf(a->object) == reg ? 0 : 4;
            return a->object;
        }
    }
    return nullptr;
}

// Gives a spilled register its home. An argument's register goes back to
// the argument's own slot, which holds its value from the call on: a fresh
// slot would cost a copy at the function's start and four bytes of frame.
// Any other register gets a fresh 4-byte frame slot.
void GetStackLocation(uint16_t reg)
{
    if (spillHomes.count(reg))
        return;
    int32_t displacement = 0;
    if (Object *argument = argumentOfRegister(reg, &displacement))
        spillHomes[reg] = StackFrame_LocalOperand(argument, displacement);
    else
        spillHomes[reg] = StackFrame_NewSpillLocation(4);
}

bool namesReg(const Oper &op, uint16_t reg)
{
    if (op.mode == OmReg)
        return op.reg == reg;
    return op.opclass == OcMemory && op.mode == OmMem && (op.reg == reg || op.index == reg);
}

// A spill temporary for `inst`: loaded from `source` before it when read,
// stored to `source` after it when written.
uint16_t spillRegister(Inst *inst, const Oper &source, bool read, bool write, int8_t size)
{
    uint16_t t = RegAll_NewVirtReg(0);
    spillTemps.insert(t);
    Oper temp = registerOperand(t);
    if (read) {
        Inst *load = NewInst(OP_MOV, kNoCC, &temp, &source, nullptr, size, SZ_NONE);
        InsInstBefore(inst, load);
        spillInserted.insert(load);
    }
    if (write) {
        Inst *store = NewInst(OP_MOV, kNoCC, &source, &temp, nullptr, size, SZ_NONE);
        InsInstAfter(inst, store);
        spillInserted.insert(store);
    }
    return t;
}

// Whether `inst` is a DWORD MOV between `reg` and `home`, either way.
bool plainCopyWithHome(const Inst *inst, uint16_t reg, const Oper &home)
{
    if (inst->opcode != OP_MOV || inst->size != SZ_DWORD || (inst->flags & (INST_INLINEASM | INST_VOLATILE)))
        return false;
    for (int slot = 0; slot < 2; ++slot) {
        const Oper &r = inst->op[slot], &m = inst->op[1 - slot];
        if (r.mode == OmReg && r.reg == reg && !(r.flags & REGISTER_HIGHWORD) && m.mode == home.mode &&
            !(m.flags & OPER_VOLATILE) && Oper_SameCore(&m, &home))
            return true;
    }
    return false;
}

// Rewrites an instruction that names `reg` after it moved to its home: an
// operand slot that accepts memory takes the home itself; any other slot,
// or a second memory operand of the instruction, goes through a spill
// temporary, and so does an address that uses the register.
void rewriteForSpill(Inst *inst, uint16_t reg, const Oper &home)
{
    {
        if (inst->opcode == OP_NOOP || inst->opcode < 12)
            return;
        bool named = false;
        for (const Oper &op : inst->op)
            named |= namesReg(op, reg);
        if (!named)
            return;
        // A load of the register from its home, or a store of it there (an
        // argument's load at the start), moves nothing once the home holds it.
        if (plainCopyWithHome(inst, reg, home)) {
            BEF_UpdateInstFlags(inst);
            if (!(inst->flags & INST_ENDNODE)) {
                NoopAwayInst(inst);
                return;
            }
        }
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
                if (write && Inst_OperandSize(inst, slot) != SZ_DWORD)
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

// The round's spilled registers, each with the instructions that named it
// when the round began, in list order.
struct SpillIndex {
    std::vector<uint16_t> registers;
    std::vector<std::vector<Inst *>> naming;
};

SpillIndex indexSpills(const std::vector<uint16_t> &spills)
{
    SpillIndex index;
    index.registers = spills;
    index.naming.resize(spills.size());
    std::unordered_map<uint16_t, size_t> slot;
    for (size_t k = 0; k < spills.size(); ++k)
        slot[spills[k]] = k;
    for (Inst *inst = InstList.first; inst; inst = inst->next) {
        if (inst->opcode == OP_NOOP || inst->opcode < 12)
            continue;
        OperandRegs regs;
        noteRegs(inst, regs);
        for (int k = 0; k < regs.count; ++k) {
            auto it = slot.find(regs.regs[k]);
            if (it == slot.end() || std::find(regs.regs, regs.regs + k, regs.regs[k]) != regs.regs + k)
                continue;
            index.naming[it->second].push_back(inst);
        }
    }
    return index;
}

// Rewrites, in list order, every instruction that names the index's k-th
// register: those that named it when the round began, and the loads and
// stores that earlier registers' spill code put beside them, which may have
// taken over an address that uses it.
void InsertSpillCode(const SpillIndex &index, size_t k)
{
    uint16_t reg = index.registers[k];
    Oper home = homeOperand(reg);
    for (Inst *named : index.naming[k]) {
        Inst *inst = named;
        while (inst->prev && spillInserted.count(inst->prev))
            inst = inst->prev;
        bool pastNamed = false;
        while (inst) {
            // What the rewrite puts beside this instruction names the home
            // and temporaries only.
            Inst *next = inst->next;
            pastNamed |= inst == named;
            rewriteForSpill(inst, reg, home);
            if (pastNamed && (!next || !spillInserted.count(next)))
                break;
            inst = next;
        }
    }
}

// Variables live where the flow graph says, which past a loop's back edge
// is more than the stretch between their first and last mention: each
// variable's stretch grows to cover every instruction where it is live.
// A list too long for instruction numbers keeps them over the whole list.
void extendVariableIntervals(const std::vector<Inst *> &list, std::vector<Interval> &intervals)
{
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
    // Each variable's live instructions by their numbers, a set bit at a
    // time: a block-local variable costs its own stretch, not the list.
    // Sized by the list's own numbers: most functions are small.
    uint16_t highest = 0;
    for (const Inst *inst : list)
        highest = std::max(highest, inst->number);
    std::vector<uint32_t> firstAt(size_t(highest) + 1, UINT32_MAX), lastAt(size_t(highest) + 1, 0);
    for (uint32_t n = 0; n < list.size(); ++n) {
        firstAt[list[n]->number] = std::min(firstAt[list[n]->number], n);
        lastAt[list[n]->number] = n;
    }
    for (uint16_t r = 8; r < end; ++r) {
        const SmallBitVector *live = lifetimes[r - 8];
        if (!live)
            continue;
        Interval &iv = intervals[r];
        for (uint32_t w = 0; w < live->wordCount; ++w)
            for (uint32_t bits = live->words[w]; bits; bits &= bits - 1) {
                uint32_t number = (live->firstWord + w) * 32 + uint32_t(__builtin_ctz(bits));
                if (number >= firstAt.size() || firstAt[number] == UINT32_MAX)
                    continue;
                iv.start = std::min(iv.start, firstAt[number]);
                iv.end = std::max(iv.end, lastAt[number]);
            }
    }
    for (SmallBitVector *&v : lifetimes)
        SmallBitVector_Delete(&v);
}

// The stretches of every virtual register over the current list, in list
// positions, variables widened to where they are live and whole-function
// registers to the whole list.
void buildIntervals(std::vector<Inst *> &list, std::vector<Interval> &intervals)
{
    uint32_t count = RegAll_NextVirtRegNumber[0];
    intervals.assign(count, Interval{});
    list.clear();
    for (Inst *i = InstList.first; i; i = i->next)
        list.push_back(i);
    for (uint32_t n = 0; n < list.size(); ++n) {
        OperandRegs regs;
        noteRegs(list[n], regs);
        for (int slot = 0; slot < 3; ++slot) {
            const Oper &op = list[n]->op[slot];
            if (op.mode == OmReg && op.reg >= 8 && op.reg < count && Inst_OperandSize(list[n], slot) == SZ_BYTE)
                intervals[op.reg].byteReg = true;
        }
        for (uint16_t r : regs) {
            if (r < 8 || r >= count)
                continue;
            intervals[r].start = std::min(intervals[r].start, n);
            intervals[r].end = std::max(intervals[r].end, n);
        }
    }
    extendVariableIntervals(list, intervals);
    for (uint16_t r = 8; r < count; ++r) {
        Interval &iv = intervals[r];
        if (iv.start != UINT32_MAX && wholeFunction.count(r)) {
            iv.start = 0;
            iv.end = uint32_t(list.size() - 1);
        }
    }
}

// The live virtual registers: forced ones take their own physical register
// and go to `forced`, the others to `free`.
void placeForced(std::vector<Interval> &intervals, uint32_t count, std::vector<uint16_t> &free,
                 std::vector<uint16_t> &forced)
{
    for (uint16_t r = 8; r < count; ++r) {
        Interval &iv = intervals[r];
        if (iv.start == UINT32_MAX)
            continue;
        uint16_t physical = RegAll_GetForcedRegister(OmReg, r);
        if (physical < 8) {
            iv.physical = physical;
            forced.push_back(r);
        } else {
            free.push_back(r);
        }
    }
}

// What the colouring allocator knows of one register's uses: how much a
// spill would cost (each mention weighs more the deeper its loop, and more
// where the slot takes no memory operand or the instruction also reads the
// register it writes) and how many mentions there are.
struct UseRecord {
    uint64_t cost = 0;
    uint32_t refCount = 0;
    uint16_t favored = kNoReg;
};
void recordUses(const std::vector<Inst *> &list, const std::vector<Interval> &intervals, std::vector<UseRecord> &uses);
// What spilling a register costs for each position of the list it frees.
double spillDensity(const UseRecord &use, const Interval &iv);

// One linear pass over the list: every virtual register takes a physical
// one free over its stretch. Returns the registers to spill, none when all
// were placed.
std::vector<uint16_t> allocateOnce(std::vector<Inst *> &list, std::vector<Interval> &intervals)
{
    uint32_t count = RegAll_NextVirtRegNumber[0];
    buildIntervals(list, intervals);
    std::vector<UseRecord> uses;
    if (optimizing())
        recordUses(list, intervals, uses);
    std::vector<uint16_t> order, forcedList;
    placeForced(intervals, count, order, forcedList);
    std::stable_sort(order.begin(), order.end(),
                     [&](uint16_t a, uint16_t b) { return intervals[a].start < intervals[b].start; });
    static const uint16_t kPreference[6] = {0, 1, 2, 3, 6, 7};
    ReachMasks reach(list, intervals, forcedList);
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
        uint32_t byActive = 0;
        std::vector<uint16_t> still;
        for (uint16_t a : active) {
            if (intervals[a].end > iv.start) {
                still.push_back(a);
                byActive |= 1u << intervals[a].physical;
            }
        }
        active.swap(still);
        // A forced register may hold its value over the whole stretch
        // without being named in it.
        uint32_t fixed = reach.blocked(list, iv, r);
        iv.physical = choose(iv, byActive | fixed);
        if (iv.physical == kNoReg) {
            // Among those in the way, the register whose uses cost least
            // for the stretch it frees goes to memory when optimizing (the
            // one that stays longest otherwise, and on a tie); spill
            // temporaries never do. The pass goes on as if it were gone,
            // so that one pass finds all the registers that do not fit.
            // Only a register that this one could take is worth freeing.
            auto usable = [&](uint16_t p) { return !(fixed & (1u << p)) && !(iv.byteReg && p > 3); };
            auto better = [&](uint16_t a, uint16_t than) {
                if (!uses.empty()) {
                    double da = spillDensity(uses[a], intervals[a]), dt = spillDensity(uses[than], intervals[than]);
                    if (da != dt)
                        return da < dt;
                }
                return intervals[a].end > intervals[than].end;
            };
            uint16_t victim = spillTemps.count(r) ? kNoReg : r;
            for (uint16_t a : active)
                if (!spillTemps.count(a) && usable(intervals[a].physical) && (victim == kNoReg || better(a, victim)))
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

double spillDensity(const UseRecord &use, const Interval &iv)
{
    return double(use.cost) / double(iv.end - iv.start + 1);
}

bool plainCopy(const Inst *inst)
{
    return inst->opcode == OP_MOV && inst->size == SZ_DWORD && inst->op[0].mode == OmReg && inst->op[1].mode == OmReg &&
           !((inst->op[0].flags | inst->op[1].flags) & REGISTER_HIGHWORD) &&
           !(inst->flags & (INST_INLINEASM | INST_VOLATILE));
}

void recordUses(const std::vector<Inst *> &list, const std::vector<Interval> &intervals, std::vector<UseRecord> &uses)
{
    uint32_t count = uint32_t(intervals.size());
    uses.assign(count, UseRecord{});
    for (uint32_t n = 0; n < list.size(); ++n) {
        const Inst *inst = list[n];
        // the depth of the statement that made the instruction
        uint64_t w = RegAll_LoopWeight(inst->loopDepth);
        for (int slot = 0; slot < 3; ++slot) {
            const Oper &op = inst->op[slot];
            if (op.mode == OmReg && op.reg >= 8 && op.reg < count) {
                UseRecord &u = uses[op.reg];
                u.cost += w;
                if (slot == 0 && OpcodeTable[inst->opcode].readsOp1)
                    u.cost += 2 * w;
                u.cost += (OpcodeTable[inst->opcode].opClasses[slot] & 0x0001) ? w : 3 * w;
                ++u.refCount;
            } else if (op.opclass == OcMemory && op.mode == OmMem) {
                for (uint16_t r : {op.reg, op.index})
                    if (r != kNoReg && r >= 8 && r < count) {
                        uses[r].cost += 8 * w;
                        ++uses[r].refCount;
                    }
            }
        }
        // A value copied from or into a physical register at the end or the
        // start of its stretch is best given that register: the copy goes.
        // A register forced to a physical one counts as that one.
        if (plainCopy(inst)) {
            uint16_t a = inst->op[0].reg, b = inst->op[1].reg;
            auto physical = [](uint16_t r) { return r < 8 ? r : RegAll_GetForcedRegister(OmReg, r); };
            uint16_t pa = physical(a), pb = physical(b);
            if (pa < 8 && pb >= 8 && b < count && intervals[b].end == n && uses[b].favored == kNoReg)
                uses[b].favored = pa;
            if (pb < 8 && pa >= 8 && a < count && intervals[a].start == n && uses[a].favored == kNoReg)
                uses[a].favored = pb;
        }
    }
}

// Two stretches that share an instruction where one is still needed after
// it, or that both begin at one instruction (which writes both), need two
// registers; one ending where the other begins may share one.
bool conflicts(const Interval &a, const Interval &b)
{
    return a.start == b.start || (a.start < b.end && b.start < a.end);
}

// Where each variable holds its register, by list position: where it is
// written, and where it is still needed after the instruction (live into
// the next one). A variable whose value dies at an instruction that writes
// another register can share that register, which a stretch cannot tell.
struct Occupancy {
    // Per variable (reg - 8), the positions held as sorted disjoint runs
    // [first, last]: a variable costs its own stretch, not the whole list.
    bool known = false;
    std::vector<std::vector<std::pair<uint32_t, uint32_t>>> runs;
    // Adds [from, to]; runs mostly come in increasing order, at the end.
    void set(uint16_t reg, uint32_t from, uint32_t to)
    {
        auto &v = runs[reg - 8];
        if (v.empty() || v.back().second + 1 < from) {
            v.push_back({from, to});
            return;
        }
        auto it =
            std::lower_bound(v.begin(), v.end(), from, [](const auto &run, uint32_t n) { return run.second + 1 < n; });
        if (it == v.end() || it->first > to + 1) {
            v.insert(it, {from, to});
            return;
        }
        auto last = it;
        while (last + 1 != v.end() && (last + 1)->first <= to + 1)
            ++last;
        it->first = std::min(it->first, from);
        it->second = std::max({it->second, to, last->second});
        v.erase(it + 1, last + 1);
    }
    bool any(uint16_t reg, uint32_t from, uint32_t to) const
    {
        if (from > to)
            return false;
        const auto &v = runs[reg - 8];
        auto it =
            std::lower_bound(v.begin(), v.end(), from, [](const auto &run, uint32_t n) { return run.second < n; });
        return it != v.end() && it->first <= to;
    }
    bool meets(uint16_t a, uint16_t b) const
    {
        const auto &va = runs[a - 8], &vb = runs[b - 8];
        for (size_t i = 0, j = 0; i < va.size() && j < vb.size();) {
            if (va[i].second < vb[j].first)
                ++i;
            else if (vb[j].second < va[i].first)
                ++j;
            else
                return true;
        }
        return false;
    }
};

// False when the function is too large for the sets.
bool computeOccupancy(const std::vector<Inst *> &list, const std::vector<Interval> &intervals, Occupancy &occ)
{
    uint16_t end = std::min<uint16_t>(varRegEnd, uint16_t(intervals.size()));
    occ.known = false;
    occ.runs.clear();
    if (end <= 8 || list.empty())
        return true;
    // instruction numbers are 16 bits
    if (list.size() >= 0xFFF0)
        return false;
    occ.known = true;
    occ.runs.resize(end - 8);
    std::vector<SmallBitVector *> lifetimes(end - 8, nullptr);
    BEF_ComputeLifetimes(lifetimes.data(), 8, end, true);
    // The lifetimes mark live-in positions and the positions that write
    // without reading.
    auto writes = [&](const Inst *inst, uint16_t r, bool *reads) {
        bool written = false;
        *reads = false;
        for (const Oper &op : inst->op) {
            if (op.mode == OmReg && op.reg == r) {
                written |= (op.flags & OPER_WRITTEN) != 0;
                *reads |= (op.flags & (OPER_READ | OPER_PARTIAL)) != 0;
            } else if (op.opclass == OcMemory && op.mode == OmMem && (op.reg == r || op.index == r))
                *reads = true;
        }
        return written;
    };
    // The flow graph has no edge from a call that may throw to the code the
    // unwinder enters, so a variable that code reads would seem dead between
    // the two: in a function with such calls every variable holds its
    // register over its whole stretch, which reaches that code.
    bool unwinds = std::any_of(list.begin(), list.end(), [](const Inst *inst) { return inst->excState != nullptr; });
    // Per position of the stretch: bit 0 written there, bit 1 read there.
    std::vector<uint8_t> access;
    for (uint16_t r = 8; r < end; ++r) {
        const Interval &iv = intervals[r];
        if (iv.start == UINT32_MAX)
            continue;
        access.assign(iv.end - iv.start + 1, 0);
        // The lifetimes take a write of fewer than four bytes for a whole
        // new value, so the value before it would seem dead: such a
        // variable holds its register over its whole stretch.
        bool narrow = unwinds;
        for (uint32_t n = iv.start; n <= iv.end; ++n) {
            bool reads = false;
            bool written = writes(list[n], r, &reads);
            access[n - iv.start] = uint8_t((written ? 1 : 0) | (reads ? 2 : 0));
            narrow |= written && Inst_OperandSize(list[n], 0) != SZ_DWORD;
        }
        for (uint32_t n = iv.start; n <= iv.end; ++n) {
            uint8_t here = access[n - iv.start];
            bool held = narrow || (here & 1);
            if (!held && n + 1 <= iv.end && SmallBitVector_TestBit(list[n + 1]->number, lifetimes[r - 8])) {
                // live into the next instruction, unless that one only writes
                uint8_t next = access[n + 1 - iv.start];
                held = next != 1;
            }
            if (held)
                occ.set(r, n, n);
        }
    }
    for (SmallBitVector *&v : lifetimes)
        SmallBitVector_Delete(&v);
    return true;
}

// Whether two registers need two physical registers. Temporaries are known
// by their stretch, written at its start and needed up to its end.
bool interferes(const std::vector<Interval> &intervals, const Occupancy &occ, uint16_t a, uint16_t b)
{
    const Interval &ia = intervals[a], &ib = intervals[b];
    bool varA = a < varRegEnd && occ.known, varB = b < varRegEnd && occ.known;
    if (!varA && !varB)
        return conflicts(ia, ib);
    if (varA && varB)
        return occ.meets(a, b);
    if (varB)
        return interferes(intervals, occ, b, a);
    uint32_t from = ib.start, to = std::max(ib.start, ib.end ? ib.end - 1 : 0);
    return occ.any(a, std::max(from, ia.start), std::min(to, ia.end));
}

// Merges the virtual registers that plain copies connect when their
// stretches do not conflict, so that the copy moves nothing. A variable
// stays the representative of its temporaries, whose values then live where
// the variable's does; two variables are never merged (each keeps its own
// register for the debugger), nor forced, whole-function or spill registers.
// Returns whether the list changed.
bool coalesceCopies(const std::vector<Inst *> &list, std::vector<Interval> &intervals, Occupancy &occ,
                    std::vector<uint16_t> &representative)
{
    uint32_t count = uint32_t(intervals.size());
    representative.resize(count);
    for (uint32_t r = 0; r < count; ++r)
        representative[r] = uint16_t(r);
    auto find = [&](uint16_t r) {
        while (representative[r] != r)
            r = representative[r] = representative[representative[r]];
        return r;
    };
    auto mergeable = [&](uint16_t r) {
        return r >= 8 && r < count && intervals[r].start != UINT32_MAX && !spillTemps.count(r) &&
               !wholeFunction.count(r) && RegAll_GetForcedRegister(OmReg, r) >= 8;
    };
    bool changed = false;
    for (Inst *inst : list) {
        if (!plainCopy(inst) || !mergeable(inst->op[0].reg) || !mergeable(inst->op[1].reg))
            continue;
        uint16_t a = find(inst->op[0].reg), b = find(inst->op[1].reg);
        if (a == b)
            continue;
        bool varA = a < varRegEnd, varB = b < varRegEnd;
        if ((varA && varB) || interferes(intervals, occ, a, b))
            continue;
        if (varB)
            std::swap(a, b);
        representative[b] = a;
        Interval &ia = intervals[a];
        const Interval &ib = intervals[b];
        if (a < varRegEnd && occ.known)
            occ.set(a, ib.start, std::max(ib.start, ib.end ? ib.end - 1 : 0));
        ia.start = std::min(ia.start, ib.start);
        ia.end = std::max(ia.end, ib.end);
        ia.byteReg |= ib.byteReg;
        changed = true;
    }
    if (!changed)
        return false;
    for (uint32_t r = 8; r < count; ++r)
        representative[r] = find(uint16_t(r));
    auto rename = [&](uint16_t &r) {
        if (r != kNoReg && r >= 8 && r < count)
            r = representative[r];
    };
    for (Inst *inst : list) {
        for (Oper &op : inst->op) {
            if (op.mode == OmReg)
                rename(op.reg);
            else if (op.opclass == OcMemory && op.mode == OmMem) {
                rename(op.reg);
                rename(op.index);
            }
        }
        inst->flags |= INST_STALE;
        // The merged copy moves nothing; left in place it would cost spill
        // code should its register go to memory.
        if (plainCopy(inst) && inst->op[0].reg == inst->op[1].reg) {
            BEF_UpdateInstFlags(inst);
            if (!(inst->flags & INST_ENDNODE))
                NoopAwayInst(inst);
        }
    }
    return true;
}

// Registers merged away by coalescing, and their representatives: after
// allocation each takes its representative's register.
std::map<uint16_t, uint16_t> mergedRegs;

// Argument loads. A load made for the function's start goes after the entry
// code (the stores of register parameters), marked as it was generated.
Inst *argumentEntry = nullptr;
bool nakedFunction = false;
// The loads wait for the integer allocation (`late_argument_loading`).
bool lateArguments = false;
// The stretches of the allocation that has just chosen the integer
// registers, for the loads placed after it (null otherwise).
const std::vector<Interval> *chosenIntervals = nullptr;

// The integer class's rounds: the list and the stretches the colouring's
// callbacks work on, set by RegAll_AllocateIntegerRegs for its run.
std::vector<Inst *> *intList = nullptr;
std::vector<Interval> *intIntervals = nullptr;

// The integer class's graph: registers whose stretches conflict may not
// share a physical register; a stretch may not take the physical registers
// it names or changes, nor those forced registers hold over it. Copies
// between registers that do not conflict are merged first.
bool intBuildGraph(ColourGraph &graph)
{
    std::vector<Inst *> &list = *intList;
    std::vector<Interval> &intervals = *intIntervals;
    buildIntervals(list, intervals);
    Occupancy occ;
    if (!computeOccupancy(list, intervals, occ))
        return false;
    std::vector<uint16_t> representative;
    if (coalesceCopies(list, intervals, occ, representative)) {
        for (uint32_t r = 8; r < representative.size(); ++r)
            if (representative[r] != r)
                mergedRegs[uint16_t(r)] = representative[r];
        buildIntervals(list, intervals);
        computeOccupancy(list, intervals, occ);
    }
    uint32_t count = RegAll_NextVirtRegNumber[0];
    std::vector<UseRecord> uses;
    recordUses(list, intervals, uses);
    bool ebp = StackFrame_EBPAllocatable();
    graph.resize(count);
    graph.start.assign(count, 0);
    graph.end.assign(count, 0);
    std::vector<uint16_t> forcedList;
    placeForced(intervals, count, graph.nodes, forcedList);
    ReachMasks reach(list, intervals, forcedList);
    for (uint16_t r : graph.nodes) {
        Interval &iv = intervals[r];
        graph.blocked[r] = (iv.byteReg ? 0xF0u : ebp ? 0x10u : 0x30u) | reach.blocked(list, iv, r);
        graph.favored[r] = uses[r].favored;
        graph.refCount[r] = uses[r].refCount;
        graph.cost[r] = uses[r].cost;
        graph.span[r] = iv.end - iv.start + 1;
        graph.lastResort[r] = spillTemps.count(r) != 0;
        graph.start[r] = iv.start;
        graph.end[r] = iv.end;
        iv.physical = kNoReg;
    }
    // The K6 decodes an address through ESI slowly, and [EBP] without a
    // displacement takes a displacement byte.
    if (copts.x86_processor == 4)
        for (Inst *inst : list)
            for (const Oper &op : inst->op) {
                if (op.opclass != OcMemory || op.mode != OmMem)
                    continue;
                for (uint16_t r : {op.reg, op.index})
                    if (r != kNoReg && r >= 8 && r < count)
                        graph.shunned[r] |= 1u << 6;
                if (op.reg != kNoReg && op.reg >= 8 && op.reg < count && op.disp == 0 && !op.ref)
                    graph.shunned[op.reg] |= 1u << 5;
            }
    if (copts.x86_processor == 4)
        for (uint16_t r : graph.nodes)
            if (!(graph.shunned[r] & (1u << 6)))
                graph.sought[r] |= 1u << 6;
    // The edges, by a sweep over the stretches in order of their start.
    std::vector<uint16_t> sorted = graph.nodes;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [&](uint16_t a, uint16_t b) { return intervals[a].start < intervals[b].start; });
    std::vector<uint16_t> active;
    size_t edges = 0;
    for (uint16_t b : sorted) {
        const Interval &ib = intervals[b];
        size_t keep = 0;
        for (uint16_t a : active)
            if (intervals[a].end >= ib.start)
                active[keep++] = a;
        active.resize(keep);
        for (uint16_t a : active) {
            if (!interferes(intervals, occ, a, b))
                continue;
            graph.neighbours[a].push_back(b);
            graph.neighbours[b].push_back(a);
            ++edges;
        }
        // A graph this large costs more than it saves.
        if (edges > 4000000)
            return false;
        active.push_back(b);
    }
    return true;
}

// The spilled registers go to their homes, each instruction that names one
// rewritten to reach it there.
void spillToHomes(std::vector<uint16_t> spills)
{
    std::sort(spills.begin(), spills.end());
    spills.erase(std::unique(spills.begin(), spills.end()), spills.end());
    SpillIndex index = indexSpills(spills);
    spillInserted.clear();
    for (size_t k = 0; k < spills.size(); ++k) {
        GetStackLocation(spills[k]);
        wholeFunction.erase(spills[k]);
        InsertSpillCode(index, k);
    }
    spillInserted.clear();
}

bool intSpill(const ColourGraph &, const std::vector<uint16_t> &victims)
{
    spillToHomes(victims);
    return true;
}

// A temporary that one instruction alone names, which writes it without
// reading it, holds a value nobody reads: that instruction goes when the
// value is all it makes (no other register, memory, flags or stack change,
// not volatile, not inline assembler, not a call or a branch).
void intRemoveDeadStores()
{
    uint32_t count = RegAll_NextVirtRegNumber[0];
    if (count <= varRegEnd)
        return;
    std::vector<uint32_t> mentions(count, 0);
    std::vector<Inst *> where(count, nullptr);
    for (Inst *inst = InstList.first; inst; inst = inst->next) {
        OperandRegs regs;
        noteRegs(inst, regs);
        for (uint16_t r : regs)
            if (r >= varRegEnd && r < count && where[r] != inst) {
                where[r] = inst;
                ++mentions[r];
            }
    }
    for (uint16_t r = varRegEnd; r < count; ++r) {
        Inst *d = where[r];
        if (mentions[r] != 1 || spillTemps.count(r) || wholeFunction.count(r) ||
            RegAll_GetForcedRegister(OmReg, r) < 8 || (d->flags & (INST_INLINEASM | INST_VOLATILE)) ||
            d->opcode == OP_NOOP || Inst_IsCallLike(d) || Inst_IsBranch(d) || d->prefixes ||
            Inst_GetFlagsEffects(d) != 0)
            continue;
        uint8_t usage = Inst_RegisterUsage(d, r, OmReg);
        if (!(usage & 0xF0) || (usage & 0x0F))
            continue;
        bool alone = true;
        for (int k = 0; k < 3; ++k) {
            const Oper &op = d->op[k];
            bool self = op.mode == OmReg && op.opclass == OcRegister && op.reg == r;
            if ((op.flags & OPER_VOLATILE) || (!self && (op.flags & OPER_WRITTEN)) ||
                (k == 0 && !self && op.opclass == OcMemory && OpcodeTable[d->opcode].writesOp1))
                alone = false;
        }
        uint8_t uses = 0, defs = 0;
        int32_t delta = 0;
        Inst_GetImplicitIntEffects(d, &uses, &defs, &delta);
        if (!alone || defs || delta)
            continue;
        BEF_UpdateInstFlags(d);
        if (!(d->flags & INST_ENDNODE))
            NoopAwayInst(d);
    }
}

void intAssign(const ColourGraph &graph)
{
    for (uint16_t r : graph.nodes)
        (*intIntervals)[r].physical = graph.colour[r];
}

// EBP, where the frame leaves it free, comes last: it costs a save and has
// no byte form.
RegClassInfo integerClass = {"vr", 8, 0xEF, {}, nullptr, intBuildGraph, intSpill, intAssign, false, intRemoveDeadStores,
                             0x07};

void GenRegAll_IntSetup()
{
    bool ebp = StackFrame_EBPAllocatable();
    integerClass.allocatable = ebp ? 0xEFu : 0xCFu;
    integerClass.allocOrder = {0, 1, 2, 3, 6, 7};
    if (ebp)
        integerClass.allocOrder.push_back(5);
    integerClass.allocated = false;
    RegAll_CurrentClass = &integerClass;
}

// A spill is chosen by cost for the room it frees, in 64 bits so that no
// candidate's measure overflows and one is always chosen.
double spillMetric(const ColourGraph &graph, const std::vector<uint32_t> &degree, uint16_t r)
{
    uint64_t density = uint64_t(graph.refCount[r]) * 100 / (graph.span[r] + 1);
    uint64_t room = std::max<uint64_t>(degree[r], 1);
    return double((density * density + 1000) >> 4) * double(graph.cost[r]) / double(room * room);
}

// Colours the registers on `stack` from its top. Returns false when a
// register that cannot be spilled finds no colour and no neighbour's to
// take; `victims` are the registers to spill.
bool AssignRegs(ColourGraph &graph, const RegClassInfo &cls, std::vector<uint16_t> &stack,
                const std::vector<uint32_t> &degree, std::vector<uint16_t> &victims)
{
    auto metric = [&](uint16_t r) { return spillMetric(graph, degree, r); };
    // The colours given so far, and the stretches that hold each.
    uint32_t used = 0;
    bool spread = copts.parallelize_registers && !graph.start.empty();
    std::vector<std::multiset<uint32_t>> startsOf(spread ? cls.physRegCount : 0), endsOf(startsOf.size());
    std::vector<uint16_t> order;
    std::vector<int32_t> priority(cls.physRegCount);
    while (!stack.empty()) {
        uint16_t r = stack.back();
        stack.pop_back();
        uint32_t taken = graph.blocked[r];
        for (uint16_t n : graph.neighbours[r])
            if (graph.colour[n] < cls.physRegCount)
                taken |= 1u << graph.colour[n];
        for (uint16_t p : cls.allocOrder) {
            int32_t &rank = priority[p];
            rank = 999;
            if (spread) {
                // The nearest stretch of the colour that ends before this
                // one starts, and the nearest that starts after it ends: a
                // neighbour holding it already keeps it out.
                auto before = endsOf[p].lower_bound(graph.start[r]);
                if (before != endsOf[p].begin())
                    rank = std::min<int32_t>(rank, int32_t(graph.start[r] - *std::prev(before)));
                auto after = startsOf[p].upper_bound(graph.end[r]);
                if (after != startsOf[p].end())
                    rank = std::min<int32_t>(rank, int32_t(*after - graph.end[r]));
            }
            if (!((used | cls.scratch) >> p & 1))
                rank = 0;
            if (graph.sought[r] >> p & 1)
                rank += 3;
            if (graph.shunned[r] >> p & 1)
                rank = -1;
            if (p == graph.favored[r])
                rank = 10000;
        }
        // Equal ranks keep the class's order.
        order = cls.allocOrder;
        std::stable_sort(order.begin(), order.end(), [&](uint16_t a, uint16_t b) { return priority[a] > priority[b]; });
        uint16_t choice = kNoReg;
        for (uint16_t p : order)
            if (choice == kNoReg && !(taken & (1u << p)))
                choice = p;
        if (choice != kNoReg) {
            graph.colour[r] = choice;
            used |= 1u << choice;
            if (spread) {
                startsOf[choice].insert(graph.start[r]);
                endsOf[choice].insert(graph.end[r]);
            }
            continue;
        }
        if (!graph.lastResort[r]) {
            victims.push_back(r);
            continue;
        }
        // A register that cannot be spilled: a neighbour holding a colour
        // it could take goes to memory instead.
        uint16_t victim = kNoReg;
        for (uint16_t n : graph.neighbours[r]) {
            uint16_t p = graph.colour[n];
            if (p < cls.physRegCount && !graph.lastResort[n] && !(graph.blocked[r] & (1u << p)) &&
                (victim == kNoReg || metric(n) < metric(victim)))
                victim = n;
        }
        if (victim == kNoReg)
            return false;
        victims.push_back(victim);
    }
    return true;
}

// Takes the graph's registers off one at a time, those that surely find a
// colour first, and colours them in reverse order (AssignRegs).
bool colourGraph(ColourGraph &graph, const RegClassInfo &cls, std::vector<uint16_t> &victims)
{
    size_t count = graph.neighbours.size();
    auto colours = [&](uint16_t r) { return __builtin_popcount(cls.allocatable & ~graph.blocked[r]); };
    std::vector<uint32_t> degree(count, 0);
    std::vector<uint8_t> removed(count, 0);
    std::vector<uint16_t> lowWork, stack;
    for (uint16_t r : graph.nodes) {
        degree[r] = uint32_t(graph.neighbours[r].size());
        if (int(degree[r]) < colours(r))
            lowWork.push_back(r);
    }
    auto remove = [&](uint16_t r) {
        removed[r] = 1;
        stack.push_back(r);
        for (uint16_t n : graph.neighbours[r])
            if (!removed[n] && degree[n]-- == uint32_t(colours(n)))
                lowWork.push_back(n);
    };
    // Registers that cannot be spilled come off last.
    auto metric = [&](uint16_t r) { return spillMetric(graph, degree, r); };
    size_t left = graph.nodes.size();
    while (left) {
        while (!lowWork.empty()) {
            uint16_t r = lowWork.back();
            lowWork.pop_back();
            if (removed[r])
                continue;
            remove(r);
            --left;
        }
        if (!left)
            break;
        uint16_t best = kNoReg;
        double bestMetric = 0;
        bool bestLast = true;
        for (uint16_t r : graph.nodes) {
            if (removed[r])
                continue;
            bool last = graph.lastResort[r] != 0;
            double m = metric(r);
            if (best == kNoReg || (bestLast && !last) || (last == bestLast && m < bestMetric)) {
                best = r;
                bestMetric = m;
                bestLast = last;
            }
        }
        remove(best);
        --left;
    }
    return AssignRegs(graph, cls, stack, degree, victims);
}
}  // namespace

RegClassInfo *RegAll_CurrentClass = nullptr;

uint64_t RegAll_LoopWeight(uint8_t depth) { return depth == 0 ? 1 : depth == 1 ? 20 : depth == 2 ? 400 : 8000; }

void ColourGraph::resize(size_t count)
{
    nodes.clear();
    neighbours.assign(count, {});
    blocked.assign(count, 0);
    favored.assign(count, kNoReg);
    refCount.assign(count, 0);
    cost.assign(count, 0);
    span.assign(count, 0);
    lastResort.assign(count, 0);
    start.clear();
    end.clear();
    sought.assign(count, 0);
    shunned.assign(count, 0);
    colour.assign(count, kNoReg);
}

void GenRegAll_ColorRegs()
{
    RegClassInfo &cls = *RegAll_CurrentClass;
    cls.allocated = false;
    if (copts.opt_dead_assignments && cls.removeDeadStores)
        cls.removeDeadStores();
    if (cls.markStackUsage)
        cls.markStackUsage();
    for (;;) {
        ColourGraph graph;
        if (!cls.buildGraph(graph))
            return;
        std::vector<uint16_t> victims;
        if (!colourGraph(graph, cls, victims))
            return;
        if (!victims.empty() && cls.spill(graph, victims))
            continue;
        cls.assign(graph);
        cls.allocated = true;
        return;
    }
}

namespace {

// The function's integer register of a variable, without numbering one.
uint16_t variableRegisterOf(Object *variable)
{
    auto it = variableRegs.find(variable);
    return it == variableRegs.end() ? kNoReg : it->second;
}

// The register a coalesced one went to.
uint16_t representativeOf(uint16_t reg)
{
    for (auto it = mergedRegs.find(reg); it != mergedRegs.end(); it = mergedRegs.find(reg))
        reg = it->second;
    return reg;
}

// The instruction after the entry code: a load at the function's start goes
// before it.
Inst *functionStart()
{
    if (!argumentEntry)
        return InstList.first;
    for (Inst *i = InstList.first; i; i = i->next)
        if (i == argumentEntry) {
            if (!i->next)
                internal("FindFirstVRRead", 2);
            return i->next;
        }
    internal("FindFirstVRRead", 3);
}

// The flow graph has no edges into the code the unwinder enters (handlers,
// cleanups, filters), so where such code first reads an argument cannot be
// told.
bool unwinderEntersCode()
{
    if (MSExc_FunctionActive() || MSExc_SEH_FunctionActive())
        return true;
    for (Inst *i = InstList.first; i; i = i->next)
        if (i->excState)
            return true;
    for (BEFNode *b = BEF_FirstNode; b; b = b->next)
        if (b->flags & BEF_EXCEPTION_TARGET)
            return true;
    return false;
}

// The blocks on a cycle of the flow graph, by block number (Tarjan's
// strongly connected components, walked without recursion): a load in one
// would run again over a value the function has changed since.
std::vector<uint8_t> blocksOnCycles()
{
    uint32_t count = 0;
    for (BEFNode *b = BEF_FirstNode; b; b = b->next)
        count = std::max(count, b->number + 1);
    std::vector<uint32_t> index(count, 0), low(count, 0);
    std::vector<uint8_t> onStack(count, 0), cyclic(count, 0);
    std::vector<BEFNode *> stack;
    std::vector<std::pair<BEFNode *, uint32_t>> walk;  // block, next successor
    uint32_t visited = 0;
    auto enter = [&](BEFNode *b) {
        index[b->number] = low[b->number] = ++visited;
        stack.push_back(b);
        onStack[b->number] = 1;
        walk.emplace_back(b, 0);
    };
    for (BEFNode *root = BEF_FirstNode; root; root = root->next) {
        if (index[root->number])
            continue;
        enter(root);
        while (!walk.empty()) {
            BEFNode *b = walk.back().first;
            if (walk.back().second < b->succCount) {
                BEFNode *s = b->succs[walk.back().second++];
                if (s == b)
                    cyclic[b->number] = 1;
                if (!index[s->number])
                    enter(s);
                else if (onStack[s->number])
                    low[b->number] = std::min(low[b->number], index[s->number]);
                continue;
            }
            walk.pop_back();
            if (!walk.empty()) {
                uint32_t &parent = low[walk.back().first->number];
                parent = std::min(parent, low[b->number]);
            }
            if (low[b->number] != index[b->number])
                continue;
            size_t top = stack.size();
            while (stack[top - 1] != b)
                --top;
            bool several = stack.size() - top + 1 > 1;
            for (size_t k = top - 1; k < stack.size(); ++k) {
                onStack[stack[k]->number] = 0;
                if (several)
                    cyclic[stack[k]->number] = 1;
            }
            stack.resize(top - 1);
        }
    }
    return cyclic;
}

}  // namespace

struct ArgumentReadWork {
    Inst *start = nullptr;
    size_t count = 0;
    std::vector<Inst *> byNumber;
    std::vector<Inst *> firstMention;  // by register number
    std::vector<uint8_t> cyclic;       // by block number

    ArgumentReadWork()
    {
        if (BEF_EdgesStale())
            BEF_RefreshFlowgraph();
        start = functionStart();
        firstMention.assign(RegAll_NextVirtRegNumber[0], nullptr);
        for (Inst *i = InstList.first; i; i = i->next, ++count) {
            OperandRegs regs;
            noteRegs(i, regs);
            for (uint16_t r : regs)
                if (r < firstMention.size() && !firstMention[r])
                    firstMention[r] = i;
        }
        byNumber.assign(InstList.nextNumber, nullptr);
        for (Inst *i = InstList.first; i; i = i->next)
            byNumber[i->number] = i;
        cyclic = blocksOnCycles();
    }
};

void RegAll_MarkArgumentEntry(bool naked)
{
    argumentEntry = InstList.current ? InstList.current : InstList.last;
    nakedFunction = naked;
    lateArguments = copts.late_argument_loading && !naked;
}

void FindFirstArgumentRead(bool atEntry)
{
    if (nakedFunction)
        return;
    if (atEntry) {
        for (ObjectList *a = CFunc_Arguments; a; a = a->next) {
            // without optimization a `register` parameter is numbered here
            RegAll_GetVariableRegister(a->object);
            RegAll_LoadArgumentIntoRegister(nullptr, a->object, true, true);
        }
        return;
    }
    // Every load point is found on the list as the allocation left it.
    ArgumentReadWork work;
    std::vector<std::pair<Inst *, Object *>> loads;
    for (ObjectList *a = CFunc_Arguments; a; a = a->next) {
        VarInfo *info = CodeGen_GetVarInfo(a->object);
        if (!info)
            internal("FindFirstArgumentRead", 1);
        uint16_t reg = variableRegisterOf(a->object);
        if (reg == kNoReg)
            continue;
        Inst *at = FindFirstVRRead(work, reg, a->object);
        // the two halves of a pair are loaded together
        if (info->locationFlags & VARINFO_REGISTER_PAIR) {
            Inst *high = FindFirstVRRead(work, info->highVirtualReg, a->object);
            at = at || high ? work.start : nullptr;
        }
        if (at)
            loads.emplace_back(at, a->object);
    }
    for (auto [at, argument] : loads)
        RegAll_LoadArgumentIntoRegister(at, argument, true, false);
}

Inst *FindFirstVRRead(uint16_t reg, Object *argument)
{
    if (!CodeGen_GetVarInfo(argument))
        internal("FindFirstVRRead", 1);
    ArgumentReadWork work;
    return FindFirstVRRead(work, reg, argument);
}

Inst *FindFirstVRRead(ArgumentReadWork &work, uint16_t reg, Object *argument)
{
    if (!CodeGen_GetVarInfo(argument))
        internal("FindFirstVRRead", 1);
    if (reg < 8 || reg == kNoReg)
        return nullptr;
    reg = representativeOf(reg);
    Inst *first = reg < work.firstMention.size() ? work.firstMention[reg] : nullptr;
    if (!first)
        return nullptr;
    Inst *start = work.start;
    // instruction numbers are 16 bits: no lifetime for a longer list
    if (work.count >= 0xFFF0)
        return start;
    SmallBitVector *live = nullptr;
    BEF_ComputeLifetimes(&live, reg, uint16_t(reg + 1), true);
    const std::vector<Inst *> &byNumber = work.byNumber;
    // The blocks that dominate every place the register is live from its
    // first mention on are those above the nearest block that dominates
    // them all, in the dominator tree; none when no one block does (places
    // reached from two entries), and nothing to load when no place is
    // reached at all.
    BEFNode *common = nullptr, *last = nullptr;
    bool reached = false;
    for (uint32_t w = 0; w < live->wordCount; ++w)
        for (uint32_t bits = live->words[w]; bits; bits &= bits - 1) {
            uint32_t number = (live->firstWord + w) * 32 + uint32_t(__builtin_ctz(bits));
            if (number < first->number || number >= byNumber.size() || !byNumber[number])
                continue;
            BEFNode *b = byNumber[number]->node;
            if (!b || b == last || !b->domEnter)
                continue;
            last = b;
            if (!reached) {
                reached = true;
                common = b;
                continue;
            }
            while (common && !BEF_Dominates(common, b))
                common = common->idom;
        }
    SmallBitVector_Delete(&live);
    if (!reached)
        return nullptr;
    const std::vector<uint8_t> &cyclic = work.cyclic;
    auto inLoop = [&](const Inst *i) { return i->loopDepth != 0 || (i->node && cyclic[i->node->number]); };
    // Where it is first named, when that block dominates the rest; the load
    // goes right before it, in its block (before the labels it would be
    // passed by every jump to them).
    Inst *candidate = common && first->node == common && !inLoop(first) ? first : nullptr;
    if (!candidate) {
        // The latest start of a dominating block on no cycle, past its labels.
        Inst *best = start;
        for (BEFNode *b = common; b; b = b->idom)
            if (b->first && !cyclic[b->number] && b->first->number > best->number)
                best = b->first;
        candidate = best;
        if (best != start) {
            while (candidate && (candidate->opcode == OP_LABEL || candidate->opcode == OP_ALIGN))
                candidate = candidate->next;
            if (!candidate || inLoop(candidate))
                candidate = start;
        }
    }
    // A load at the start goes behind the entry code, into the entry block.
    BEFNode *block = candidate == start && argumentEntry ? argumentEntry->node : candidate->node;
    if (!block || !block->liveIn[0] || !block->defined[0])
        return start;
    // Not live into the block: every way from there writes the register
    // before reading it, and as the block dominates every read, the
    // incoming value is read nowhere (the register may hold another value
    // there, which a load would overwrite).
    if (!SmallBitVector_TestBit(reg, block->liveIn[0]))
        return nullptr;
    return candidate;
}

bool GetArgumentLocations(Object *argument, bool highHalf, bool useVirtualNumbers, bool atEntry, uint16_t *opcode,
                          Oper *source, Oper *destination, int8_t *size)
{
    VarInfo *info = CodeGen_GetVarInfo(argument);
    bool pair = info && (info->locationFlags & VARINFO_REGISTER_PAIR);
    if (highHalf && !pair)
        internal("GetArgumentLocations", 1);
    // every integer argument a register holds is four bytes, or two halves
    *size = SZ_DWORD;
    *source = StackFrame_LocalOperand(argument, highHalf ? 4 : 0);
    // The slot holds the value whether the function loads it at its start
    // or where it is needed.
    *opcode = OP_MOV;
    *destination = *source;
    uint16_t reg = highHalf ? info->highVirtualReg : variableRegisterOf(argument);
    if (reg == kNoReg)
        return false;
    uint16_t physical = reg;
    if (!atEntry) {
        // A register named nowhere any more went to memory: the argument's
        // slot is its home.
        reg = representativeOf(reg);
        physical = reg;
        if (reg >= 8 && chosenIntervals) {
            const Interval *iv = reg < chosenIntervals->size() ? &(*chosenIntervals)[reg] : nullptr;
            if (!iv || iv->physical >= 8 || iv->start == UINT32_MAX)
                return false;
            physical = iv->physical;
        }
    }
    if (!useVirtualNumbers && physical >= 8)
        internal("GetArgumentLocations", 2);
    RegClassOp(destination, OmReg, argument, useVirtualNumbers ? reg : physical, kNoReg);
    return !Oper_SameCore(source, destination);
}

void RegAll_LoadArgumentIntoRegister(Inst *before, Object *argument, bool useVirtualNumbers, bool atEntry)
{
    // The entry loads also serve functions whose parameters were made
    // without the front end's record (the generator's own tests); past the
    // allocation every argument has one.
    VarInfo *info = CodeGen_GetVarInfo(argument);
    if (!info && !atEntry)
        internal("RegAll_LoadArgumentIntoRegister", 1);
    // floating arguments are the x87 class's (FPRegAll_MoveArguments)
    int halves = info && (info->locationFlags & VARINFO_REGISTER_PAIR) ? 2 : 1;
    for (int half = 0; half < halves; ++half) {
        uint16_t opcode;
        Oper source, destination;
        int8_t size;
        if (!GetArgumentLocations(argument, half == 1, useVirtualNumbers, atEntry, &opcode, &source, &destination,
                                  &size))
            continue;
        Inst *load = NewInst(opcode, kNoCC, &destination, &source, nullptr, size, SZ_NONE);
        if (before)
            InsInstBefore(before, load);
        else
            AppendInst(load);
    }
}

void RegAll_AllocateIntegerRegs()
{
    std::vector<Inst *> list;
    std::vector<Interval> intervals;
    RegAll_UsedNonVolatile = 0;
    bool late = lateArguments;
    lateArguments = false;
    if (late && unwinderEntersCode()) {
        // The arguments are loaded where the function begins, before the
        // registers are chosen, as without the option.
        Inst *start = functionStart();
        for (ObjectList *a = CFunc_Arguments; a; a = a->next)
            RegAll_LoadArgumentIntoRegister(start, a->object, true, true);
        late = false;
    }
    if (late) {
        // An argument whose register goes to memory lives in its own slot,
        // where its incoming value already is: it needs no load.
        for (ObjectList *a = CFunc_Arguments; a; a = a->next) {
            uint16_t reg = variableRegisterOf(a->object);
            if (reg != kNoReg)
                spillHomes.emplace(reg, StackFrame_LocalOperand(a->object));
            VarInfo *info = CodeGen_GetVarInfo(a->object);
            if (reg != kNoReg && info && (info->locationFlags & VARINFO_REGISTER_PAIR))
                spillHomes.emplace(info->highVirtualReg, StackFrame_LocalOperand(a->object, 4));
        }
    }
    RegAll_NoteOperandSizes();
    mergedRegs.clear();
    bool colouring = copts.register_coloring && optimizing();
    if (colouring) {
        GenRegAll_IntSetup();
        intList = &list;
        intIntervals = &intervals;
        GenRegAll_ColorRegs();
        colouring = integerClass.allocated;
        intList = nullptr;
        intIntervals = nullptr;
        RegAll_CurrentClass = nullptr;
    }
    if (!colouring)
        for (;;) {
            std::vector<uint16_t> spills = allocateOnce(list, intervals);
            if (spills.empty())
                break;
            spillToHomes(std::move(spills));
        }
    if (late) {
        // The registers are chosen and the spill code is in: each argument
        // is loaded where its value is first needed.
        chosenIntervals = &intervals;
        FindFirstArgumentRead(false);
        chosenIntervals = nullptr;
        list.clear();
        for (Inst *i = InstList.first; i; i = i->next)
            list.push_back(i);
    }
    uint32_t count = RegAll_NextVirtRegNumber[0];
    for (auto [merged, into] : mergedRegs) {
        // A representative may itself have been merged in a later round.
        for (auto it = mergedRegs.find(into); it != mergedRegs.end(); it = mergedRegs.find(into))
            into = it->second;
        if (merged < intervals.size() && into < intervals.size())
            intervals[merged].physical = intervals[into].physical;
    }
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
        if (intervals[r].physical == 3 || intervals[r].physical == 5 || intervals[r].physical == 6 ||
            intervals[r].physical == 7)
            RegAll_UsedNonVolatile |= 1u << intervals[r].physical;
}

void RegAll_ForceRegister(uint8_t mode, uint16_t reg, uint16_t physical)
{
    forcedRegs[uint32_t(mode) << 16 | reg] = physical;
    if (mode == OmReg) {
        if (forcedIntegerRegs.size() <= reg)
            forcedIntegerRegs.resize(size_t(reg) + 1, 0xFFFF);
        forcedIntegerRegs[reg] = physical;
    }
}

uint16_t RegAll_GetForcedRegister(uint8_t mode, uint16_t reg)
{
    // The allocators ask this for every register of every instruction.
    if (mode == OmReg)
        return reg < forcedIntegerRegs.size() ? forcedIntegerRegs[reg] : uint16_t(0xFFFF);
    auto it = forcedRegs.find(uint32_t(mode) << 16 | reg);
    return it == forcedRegs.end() ? uint16_t(0xFFFF) : it->second;
}

namespace {

std::vector<int8_t> widestSizes;  // per integer virtual register

bool narrowVirtualWrite(const Inst *inst)
{
    const Oper &o = inst->op[0];
    if (o.mode != OmReg || o.opclass != OcRegister || o.reg < 8 || o.reg == kNoReg)
        return false;
    int8_t size = Inst_OperandSize(inst, 0);
    return size >= SZ_BYTE && size < SZ_DWORD;
}

}  // namespace

void RegAll_NoteOperandSizes()
{
    widestSizes.assign(RegAll_NextVirtRegNumber[0], int8_t(-1));
    auto note = [](uint16_t reg, int8_t size) {
        if (reg >= 8 && reg < widestSizes.size() && size != SZ_NONE && size > widestSizes[reg])
            widestSizes[reg] = size;
    };
    for (Inst *inst = InstList.first; inst; inst = inst->next) {
        int8_t sizes[3];
        Inst_GetOperandSizes(inst, sizes);
        for (int k = 0; k < 3; ++k) {
            const Oper &o = inst->op[k];
            if (o.mode == OmReg && o.opclass == OcRegister)
                note(o.reg, sizes[k]);
            else if (o.opclass == OcMemory && o.mode == OmMem) {
                // an address reads the whole register
                note(o.reg, SZ_DWORD);
                note(o.index, SZ_DWORD);
            }
        }
    }
    for (Inst *inst = InstList.first; inst; inst = inst->next)
        if (narrowVirtualWrite(inst))
            inst->flags |= INST_STALE;
}

int8_t RegAll_WidestSize(uint16_t reg) { return reg < widestSizes.size() ? widestSizes[reg] : int8_t(-1); }

void RegAll_ResetVirtRegs()
{
    FPRegAll_Reset();
    for (uint16_t &n : RegAll_NextVirtRegNumber)
        n = 8;
    widestSizes.clear();
    forcedRegs.clear();
    forcedIntegerRegs.clear();
    wholeFunction.clear();
    variableRegs.clear();
    variableRegNumbers.clear();
    floatVariableRegs.clear();
    memoryVariables.clear();
    varRegEnd = 8;
    varRegsClosed = false;
    spillHomes.clear();
    spillTemps.clear();
    spillInserted.clear();
    mergedRegs.clear();
    argumentEntry = nullptr;
    nakedFunction = false;
    lateArguments = false;
    chosenIntervals = nullptr;
    intList = nullptr;
    intIntervals = nullptr;
    RegAll_CurrentClass = nullptr;
    RegAll_UsedNonVolatile = 0;
}
