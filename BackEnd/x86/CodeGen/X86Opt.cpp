#include "BackEnd/x86/CodeGen/X86Opt.h"

#include "BackEnd/x86/CodeGen/FEInterface.h"
#include "BackEnd/x86/CodeGen/FunctionCall.h"
#include "BackEnd/x86/CodeGen/InlineAsm.h"
#include "BackEnd/x86/CodeGen/Inst.h"
#include "BackEnd/x86/CodeGen/Intrinsics.h"
#include "BackEnd/x86/CodeGen/Vector.h"
#include "FrontEnd/Optimizer/IroDependenceAnalysis.h"
#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/Optimizer/IroHooks.h"
#include "FrontEnd/Optimizer/IroLinear.h"
#include "FrontEnd/Optimizer/IroOptimizer.h"
#include "FrontEnd/Optimizer/IroUtil.h"
#include "FrontEnd/Optimizer/IroVars.h"
#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CFunc.h"
#include "FrontEnd/Common/MemPool.h"
#include "FrontEnd/Common/NameTable.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/C/CScope.h"
#include "Src/Library/PluginAPI.h"

#include <climits>
#include <cstring>
#include <string>
#include <unordered_set>

void X86Opt_SetOptimizationLevel(CompilerRequestState *state)
{
    IRO_SetLevelSwitches(state);
    CompilerOptions &o = *state->options;
    bool above2 = o.optimization_level > 2;
    o.opt_useexpressioncostswhenlinearizingassignments = 1;
    if (!o.use_sahf && !o.use_fcmov && !o.use_fcomi && !o.k63d && !o.sse)
        o.opt_intelcompareoplinearizationhack = 1;
    o.opt_rebuildlogicals = above2;
    o.opt_rearrangemultiplesubscripts = 1;
    o.opt_returnloopdepthinstatementvalue = 1;
    o.opt_defineargorder = 1;
    o.opt_movepostops = 1;
    bool conditionalMoves = o.use_cmov || o.use_fcmov || o.use_fcomi;
    o.opt_rebuildconditionals = conditionalMoves && above2;
    o.opt_generateconditionalassignments = conditionalMoves && above2;
    o.opt_findoptimalunrollfactor = 1;
    o.opt_findoptimalvectorunrollfactor = 1;
    o.opt_unrollpostloop = 1;
    o.opt_unrollvectorpostloop = 1;
    o.opt_unroll_instr_count = 100;
    o.opt_unpromoteenumtointconversions = 1;
    o.opt_docrossconversionofinductionreference = 1;
    o.opt_collapselogicalselectionintobittest_uselonglong = 1;
    o.opt_moveinvariantsinaddressexpr = 0;
    o.opt_branchlessexpensivethandiv = 0;
    o.opt_decomposeaggregates = 0;
    o.opt_recomposeaggregates = 0;
    o.opt_scalarizeliveranges = 0;
    o.opt_vectorize_loops = above2 && CodeGen_VectorizeSwitch;
}

namespace {

// The forms an x86 address computes for free: a scale of 2, 4 or 8, or a
// shift by less than 4, of a value of at most 4 bytes.
bool isAddressTerm(LinearNode *n)
{
    if (!n || n->kind != LK_DIADIC || !n->type || n->type->size > 4)
        return false;
    LinearNode *c = n->b;
    if (!c || c->kind != LK_OPERAND || !c->enode || c->enode->type != EINTCONST)
        return false;
    uint32_t v = c->enode->intval.lo;
    if (n->op == EMUL)
        return c->enode->intval.hi == 0 && (v == 2 || v == 4 || v == 8);
    if (n->op == ESHL)
        return v < 4;
    return false;
}

uint8_t OpSubable[112];

// A local that may live in a register: reloading it costs nothing.
bool registerLocal(LinearNode *address)
{
    if (!address || address->kind != LK_OPERAND || !address->enode || address->enode->type != EOBJREF)
        return false;
    Object *o = address->enode->object;
    if (!o || o->datatype != DATA_KIND_LOCAL)
        return false;
    auto *v = static_cast<IroVar *>(o->iroVar);
    return !v || (!v->addressed && IRO_IsRegisterCandidate(o));
}

// Values kept in a temporary: integers and pointers. The floating unit
// computes wider than a floating type, and the temporary would round what
// the recomputation keeps exact.
bool keepableType(const Type *t) { return t && (t->kind == TK_INT || t->kind == TK_ENUM || t->kind == TK_POINTER); }

bool isSubable(LinearNode *n)
{
    if (!n || !keepableType(n->type))
        return false;
    switch (n->kind) {
    case LK_MONADIC:
        if (n->op < 112 && OpSubable[n->op] && !(n->flags & LN_SUBS))
            return true;
        if (n->op == EINDIRECT) {
            if (n->flags & (LN_ASSIGNED | LN_BITFIELD_INDIRECT))
                return false;
            if (!(n->flags & LN_IND))
                return n->a && n->a->kind != LK_OPERAND;
            return !registerLocal(n->a);
        }
        if (n->op == ETYPCON)
            return n->type->kind == TK_INT && n->a && n->a->type && n->type->size >= n->a->type->size;
        return false;
    case LK_DIADIC:
        if ((n->op == EADD || n->op == ESUB) && IRO_IsIntConstOperand(n->b) && n->a && n->a->kind == LK_MONADIC &&
            n->a->op == EINDIRECT && registerLocal(n->a->a))
            return false;
        // A local's address plus an offset is a frame address the access
        // forms anyway; held in a temporary it would be an address of the
        // local that escapes after the variables were marked, and stores
        // through it would not count as stores to the local.
        if ((n->op == EADD || n->op == ESUB) && n->a && n->a->kind == LK_OPERAND && n->a->enode &&
            n->a->enode->type == EOBJREF && n->a->enode->object && n->a->enode->object->datatype == DATA_KIND_LOCAL)
            return false;
        return n->op < 112 && OpSubable[n->op] && !(n->flags & LN_SUBS);
    case LK_FUNCCALL: {
        const Type *t = n->callType;
        if (!t || t->kind != TK_FUNC)
            return false;
        uint8_t effects = static_cast<const FunctionType *>(t)->extra;
        return (effects & 0x01) && (effects & 0x02) && !(effects & 0x10);
    }
    case LK_OPERAND:
        if (copts.opt_pulloutconstants && n->enode && n->enode->type == EINTCONST)
            return n->enode->intval.hi != 0 || n->enode->intval.lo >= 256;
        return false;
    default: return false;
    }
}

}  // namespace

void X86Opt_InitSubableOperators()
{
    for (uint8_t &e : OpSubable)
        e = 0;
    for (int op : {EMONMIN, EBINNOT, ELOGNOT, EMUL, EMULV, EDIV, EMODULO, EADDV, ESUBV, EADD, ESUB, ESHL, ESHR, EAND,
                   EXOR, EOR, EMIN, EMAX})
        OpSubable[op] = 1;
}

bool X86Opt_IsSubable(LinearNode *node) { return isSubable(node); }

bool X86Opt_IsAddressTerm(LinearNode *node) { return isAddressTerm(node); }

void X86Opt_LogFileName(char *buffer, int size)
{
    CompilerRequestState *state = Compiler_CurrentState;
    if (!state || size <= 0)
        return;
    IDEFileSpec spec{};
    if (KXGetSuggestedObjectFileSpec(state->context, state->mainFileNumber, &spec) != kKXNoErr || !spec.path[0])
        return;
    std::string name = spec.path;
    size_t slash = name.find_last_of('/');
    size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        name.resize(dot);
    name += ".log";
    if (name.size() >= size_t(size))
        return;
    std::memcpy(buffer, name.c_str(), name.size() + 1);
}

int X86Opt_VectorSizeSSE2() { return copts.sse2 ? 16 : 8; }

int X86Opt_VectorSizeSSE() { return copts.sse || copts.sse2 ? 16 : 8; }

namespace {

bool isShiftOp(uint8_t op)
{
    switch (op) {
    case ESHL:
    case ESHR:
    case ESHLASS:
    case ESHRASS:
    case EVECSHL:
    case EVECSHR:
    case EVECSHLASS:
    case EVECSHRASS: return true;
    default: return false;
    }
}

// Whether `node` is the count of a shift, directly or through conversions:
// a count stays a scalar in a register the shift reads. The counts of the
// function are gathered once per list; an answer made stale by a later edit
// only moves or keeps a count, which is correct either way.
bool isShiftCount(LinearNode *node)
{
    static LinearNode *list = nullptr, *end = nullptr;
    static uint32_t numbered = 0;
    static std::unordered_set<const LinearNode *> counts;
    if (list != IRO_FirstLinear || end != IRO_LastLinear || numbered != IRO_NumLinear) {
        list = IRO_FirstLinear;
        end = IRO_LastLinear;
        numbered = IRO_NumLinear;
        counts.clear();
        for (LinearNode *n = IRO_FirstLinear; n; n = n->next)
            if (n->kind == LK_DIADIC && isShiftOp(n->op))
                for (LinearNode *c = n->b; c; c = c->kind == LK_MONADIC && c->op == ETYPCON ? c->a : nullptr)
                    counts.insert(c);
    }
    return counts.count(node) != 0;
}

bool sameLocation(LinearNode *target, LinearNode *load)
{
    return load && load->kind == LK_MONADIC && load->op == EINDIRECT && IRO_TreesEqual(target->a, load->a);
}

}  // namespace

bool X86Opt_IsInvariantCandidate(LinearNode *node) { return IRO_IsInvariantNonIndNode(node) && !isShiftCount(node); }

// Only additions and subtractions: the vector loop adds the lanes' partial
// results at the end, which a product or quotient does not survive. A
// floating sum changes its rounding when reordered, so it is accepted only
// without strict IEEE arithmetic.
bool X86Opt_IsVectorReduction(LinearNode *node)
{
    if (!node || node->kind != LK_DIADIC || !node->a || node->a->kind != LK_MONADIC || node->a->op != EINDIRECT ||
        !node->a->a || !(node->a->a->flags & LN_LOOP_INVARIANT))
        return false;
    LinearNode *target = node->a;
    Type *t = target->type;
    bool typeOk = t && ((t->kind == TK_FLOAT && t->size == 4 && (copts.k63d || copts.sse) && !copts.ieeefp) ||
                        (t->kind == TK_INT && t->size == 2 && copts.mmx));
    if (!typeOk)
        return false;
    if (node->op == EADDASS || node->op == ESUBASS)
        return true;
    if (node->op != EASS)
        return false;
    LinearNode *value = node->b;
    if (value->kind == LK_MONADIC && value->op == ETYPCON && value->type && value->type->kind == TK_INT && value->a &&
        value->a->type && value->a->type->kind == TK_INT && value->a->type->size > value->type->size)
        value = value->a;
    if (value->kind != LK_DIADIC || (value->op != EADD && value->op != ESUB))
        return false;
    auto loadsTarget = [&](LinearNode *v) {
        if (v->kind == LK_MONADIC && v->op == ETYPCON && v->a)
            v = v->a;
        return sameLocation(target, v);
    };
    if (loadsTarget(value->a))
        return true;
    if (value->op == EADD && loadsTarget(value->b)) {
        LinearNode *l = value->a;
        value->a = value->b;
        value->b = l;
        return true;
    }
    return false;
}

bool X86Opt_IsVectorOperation(uint8_t op, Type *type, bool uniform)
{
    return Vector_RegisterKindFor(op, type, uniform) != 0;
}

namespace {

bool integralOrPointer(const Type *t)
{
    return t && (t->kind == TK_INT || t->kind == TK_ENUM || t->kind == TK_POINTER);
}

// The level in force for the function being optimized: a pragma inside the
// file changes it after the table was built.
bool combinedOperationsOn() { return copts.optimization_level > 2; }

}  // namespace

// The code generator expands the routine as one 32-bit DIV or IDIV, by
// the dividend's type: other widths have no expansion.
Object *X86Opt_DivModRoutine(LinearNode *a, LinearNode *b)
{
    if (!combinedOperationsOn() || !a || !b || !integralOrPointer(a->type) || !integralOrPointer(b->type) ||
        a->type->size != 4 || b->type->size != 4)
        return nullptr;
    for (LinearNode *x : {a->a, a->b, b->a, b->b})
        if (!x || !integralOrPointer(x->type) || x->type->size != 4)
            return nullptr;
    return CodeGen_DivModRoutine();
}

Object *X86Opt_SinCosRoutine(LinearNode *a, LinearNode *b)
{
    if (!combinedOperationsOn() || !a || !b || !a->type || !b->type || a->type->kind != TK_FLOAT ||
        b->type->kind != TK_FLOAT)
        return nullptr;
    return CodeGen_SinCosRoutine();
}

namespace {

bool isFunctionObject(const Object *o)
{
    return o && (o->datatype == DATA_KIND_FUNCTION || o->datatype == DATA_KIND_VFUNCTION);
}

uint8_t accessKind(const Oper &o)
{
    bool read = o.flags & OPER_READ, written = o.flags & (OPER_WRITTEN | OPER_PARTIAL);
    return read && written ? 4 : written ? 1 : read ? 0 : 0xFF;
}

void addEntry(AsmEffects *e, uint8_t access, Object *object, int32_t offset, uint32_t size)
{
    if (e->entryCount >= 16) {
        e->unknownEffects = 1;
        return;
    }
    e->entries[e->entryCount++] = AsmEffects::Entry{access, object, offset, size};
}

// Memory the operand reaches that no entry names.
void noteUnnamedMemory(AsmEffects *e, const Oper &o)
{
    if (o.flags & OPER_READ)
        e->readsMemory = 1;
    if (o.flags & (OPER_WRITTEN | OPER_PARTIAL))
        e->writesMemory = 1;
}

// Effects-word bits the optimizer cannot describe: raw bytes that may
// encode any instruction, port and control-register traffic, serializing
// instructions.
constexpr uint32_t kUnknownEffectBits = efRawData | efSerialize | efReadsPort | efWritesPort;

bool isDirective(uint16_t opcode)
{
    return opcode <= OP_NOOPTIMIZE || opcode == OP_NOOP || (opcode >= OP_PS_FLOAD && opcode < OP_END);
}

// Where a control transfer goes that the flow graph cannot follow: a
// return, a register, a computed address, anything but a code label of
// this function (a jump to another function leaves as a return does).
bool leavesKnownFlow(const Inst &inst)
{
    if (Inst_IsReturn(&inst) || inst.opcode == OP_IRET || inst.opcode == OP_IRETD)
        return true;
    const Oper &t = inst.op[0];
    bool call = Inst_IsCall(&inst);
    // `$+n` lands n bytes past its label, at no statement of the flow graph.
    if (t.mode == OmCLabel)
        return call || t.labelOffset != 0;
    if (inst.opcode == OP_INT || inst.opcode == OP_INT3 || inst.opcode == OP_INTO)
        return false;
    if (call && t.mode == OmNameRef && isFunctionObject(t.ref))
        return false;
    return true;
}

}  // namespace

void X86Opt_GetAsmEffects(Statement *statement, AsmEffects *effects)
{
    std::memset(static_cast<void *>(effects), 0, sizeof *effects);
    const Inst *held = InlineAsm_StatementInst(statement);
    if (!held) {
        effects->unknownEffects = 1;
        return;
    }
    // The read and written bits and the effects word come from the opcode
    // table; computed on a copy, the statement's record stays as the
    // assembler made it.
    Inst inst = *held;
    inst.flags |= INST_EFFECTSSTALE;
    uint32_t word = Inst_GetEffects(&inst);
    int8_t sizes[3];
    Inst_GetOperandSizes(&inst, sizes);
    const OpcodeInfo &row = OpcodeTable[inst.opcode];
    for (int i = 0; i < 3; ++i) {
        const Oper &o = inst.op[i];
        int32_t access = Inst_SizeCodeBytes(sizes[i]);
        bool local = o.mode == OmAsmLocal || o.mode == OmAsmLocalMem;
        if (o.mode == OmNameRef && !(inst.opcode == OP_LEA && i == 1)) {
            if (o.ref)
                addEntry(effects, 3, o.ref, int32_t(o.value), uint32_t(access));
            continue;
        }
        bool memory = o.opclass == OcMemory && o.mode != OmAsmLocalMem;
        if (!local && !(memory && o.ref)) {
            if (memory)
                noteUnnamedMemory(effects, o);
            continue;
        }
        uint8_t kind = accessKind(o);
        if (kind == 0xFF)
            continue;
        if (!o.ref || access == 0) {
            effects->unknownEffects = 1;
            continue;
        }
        // A register pointer in brackets is the memory it points to while
        // it lives in a register, and its own slot otherwise.
        if (o.mode == OmAsmLocalMem && o.ref->type && o.ref->type->kind == TK_POINTER &&
            o.ref->sclass == SCLASS_REGISTER) {
            noteUnnamedMemory(effects, o);
            addEntry(effects, kind == 0 ? 0 : 4, o.ref, -1, uint32_t(access));
            continue;
        }
        if (o.mode == OmAsmLocal) {
            int32_t own = o.ref->type ? int32_t(o.ref->type->size) : 0;
            // A read takes the whole local; what is written is what the
            // instruction stores.
            addEntry(effects, kind, o.ref, 0, uint32_t(kind == 0 && own ? own : access));
            if (kind == 0 && (row.opClasses[i] & OtImmediate) && own && access != own)
                addEntry(effects, 0, o.ref, 0, uint32_t(access));
        } else {
            bool registers = o.reg != kNoReg || o.index != kNoReg;
            addEntry(effects, kind, o.ref, registers ? -1 : o.disp, uint32_t(access));
        }
    }
    // A code label's address in a register or in memory may be jumped to
    // from anywhere: the flow graph cannot follow it.
    for (int i = 0; i < 3; ++i) {
        const Oper &o = inst.op[i];
        bool target = i == 0 && (word & efTransfer) && o.mode == OmCLabel;
        if (!target && (o.mode == OmCLabel || (o.opclass == OcMemory && o.clabel)))
            effects->unknownEffects = 1;
    }
    if (inst.opcode == OP_LEA && (inst.op[1].mode == OmAsmLocal || inst.op[1].mode == OmAsmLocalMem) && inst.op[1].ref)
        addEntry(effects, 3, inst.op[1].ref, 0, uint32_t(Inst_SizeCodeBytes(sizes[1])));
    if (word & efReadsMemory)
        effects->readsMemory = 1;
    if (word & efWritesMemory)
        effects->writesMemory = 1;
    if (word & kUnknownEffectBits)
        effects->unknownEffects = 1;
    if (isDirective(inst.opcode))
        effects->fixedPosition = effects->pseudo = 1;
    if ((held->flags & INST_VOLATILE) || (word & efSerialize))
        effects->fixedPosition = 1;
    if (word & efTransfer) {
        if (leavesKnownFlow(inst))
            effects->transfersControl = 1;
        if (Inst_IsCall(&inst) || inst.opcode == OP_INT || inst.opcode == OP_INT3 || inst.opcode == OP_INTO)
            effects->calls = 1;
        if (!(word & efMayContinue))
            effects->noFallThrough = 1;
        if (inst.op[0].mode == OmCLabel && inst.op[0].clabel && !Inst_IsCall(&inst))
            effects->labels[effects->labelCount++] = inst.op[0].clabel;
    }
}

namespace {

bool namesObject(const Oper &o, const Object *object, bool orMemory)
{
    return o.ref == object && (o.mode == OmAsmLocal || (orMemory && o.mode == OmAsmLocalMem));
}

// The register classes a local that may live in a register needs there,
// as operand-class bits; 0 when it lives in memory (no constraint).
uint16_t registerClassesOf(Object *object)
{
    if (!object || object->datatype != DATA_KIND_LOCAL || !IRO_IsRegisterCandidate(object) || !object->type)
        return 0;
    const Type *t = object->type;
    if (t->kind == TK_INT || t->kind == TK_ENUM || t->kind == TK_POINTER)
        return t->size <= 4 ? OtIntReg : 0;
    if (t->kind == TK_STRUCT) {
        uint8_t kind = static_cast<const StructType *>(t)->stype;
        if (kind >= 4 && kind <= 7)
            return t->size == 8 ? OtMMReg : OtXMMReg;
    }
    return 0;
}

bool firstOperandForm(uint16_t op, bool hasSecond)
{
    switch (op) {
    case OP_PUSH:
    case OP_MUL:
    case OP_DIV: return true;
    case OP_IMUL:
    case OP_FADD:
    case OP_FMUL:
    case OP_FCOM:
    case OP_FSUB:
    case OP_FSUBR:
    case OP_FDIV:
    case OP_FDIVR:
    case OP_FLD: return !hasSecond;
    default: return false;
    }
}

bool secondOperandForm(uint16_t op, bool hasSecond)
{
    switch (op) {
    case OP_MOV:
    case OP_ADD:
    case OP_ADC:
    case OP_SUB:
    case OP_SBB:
    case OP_OR:
    case OP_XOR:
    case OP_AND:
    case OP_TEST:
    case OP_MOVQ:
    case OP_PACKSSDW:
    case OP_PACKSSWB:
    case OP_PACKUSWB:
    case OP_PADDB:
    case OP_PADDD:
    case OP_PADDSB:
    case OP_PADDSW:
    case OP_PADDUSB:
    case OP_PADDUSW:
    case OP_PADDW:
    case OP_PAND:
    case OP_PANDN:
    case OP_PCMPEQB:
    case OP_PCMPEQD:
    case OP_PCMPEQW:
    case OP_PCMPGTB:
    case OP_PCMPGTD:
    case OP_PCMPGTW:
    case OP_PMADDWD:
    case OP_PMULHW:
    case OP_PMULLW:
    case OP_POR:
    case OP_PSLLD:
    case OP_PSLLQ:
    case OP_PSLLW:
    case OP_PSRAD:
    case OP_PSRAW:
    case OP_PSRLQ:
    case OP_PSRLW:
    case OP_PSUBB:
    case OP_PSUBD:
    case OP_PSUBSB:
    case OP_PSUBSW:
    case OP_PSUBUSB:
    case OP_PSUBUSW:
    case OP_PSUBW:
    case OP_PUNPCKHBW:
    case OP_PUNPCKHDQ:
    case OP_PUNPCKHWD:
    case OP_PUNPCKLBW:
    case OP_PUNPCKLDQ:
    case OP_PUNPCKLWD:
    case OP_PAVGB:
    case OP_PAVGW:
    case OP_PMAXSW:
    case OP_PMAXUB:
    case OP_PMINSW:
    case OP_PMINUB:
    case OP_PMULHUW:
    case OP_PSADBW:
    case OP_PF2ID:
    case OP_PFACC:
    case OP_PFADD:
    case OP_PFCMPEQ:
    case OP_PFCMPGE:
    case OP_PFCMPGT:
    case OP_PFMAX:
    case OP_PFMIN:
    case OP_PFMUL:
    case OP_PFRCP:
    case OP_PFRCPIT1:
    case OP_PFRCPIT2:
    case OP_PFRSQIT1:
    case OP_PFRSQRT:
    case OP_PFSUB:
    case OP_PFSUBR:
    case OP_PI2FD:
    case OP_PAVGUSB:
    case OP_PMULHRW:
    case OP_PF2IW:
    case OP_PFNACC:
    case OP_PFPNACC:
    case OP_PI2FW:
    case OP_PSWAPD:
    case OP_PSHUFW: return true;
    case OP_IMUL: return hasSecond;
    default: return false;
    }
}

}  // namespace

// 64-bit and floating values would go through a pool constant: not built,
// so such a value leaves the instruction as it is, which the caller allows.
void X86Opt_PropagateConstIntoAsm(Statement *statement, Object *object, ENode *value)
{
    Inst *inst = InlineAsm_StatementInst(statement);
    if (!inst || !object || !value)
        return;
    const OpcodeInfo &row = OpcodeTable[inst->opcode];
    Oper *op = inst->op;
    if (value->type == EINTCONST) {
        int64_t v = int64_t(uint64_t(value->intval.lo) | uint64_t(uint32_t(value->intval.hi)) << 32);
        if (v < INT32_MIN || v > INT32_MAX)
            return;
        int8_t sizes[3];
        Inst_GetOperandSizes(inst, sizes);
        for (int i = 0; i < 3; ++i) {
            if (!namesObject(op[i], object, false) || !(row.opClasses[i] & OtImmediate) || (i == 0 && row.writesOp1))
                continue;
            // An immediate wider than its operand has no encoding.
            int32_t bytes = Inst_SizeCodeBytes(sizes[i]);
            if ((bytes == 1 && (v < -128 || v > 255)) || (bytes == 2 && (v < -32768 || v > 65535)))
                return;
            ConstOp(&op[i], uint32_t(value->intval.lo));
            return;
        }
        return;
    }
    if (value->type != EOBJREF || !value->object)
        return;
    Object *other = value->object;
    uint16_t classes = registerClassesOf(other);
    bool hasSecond = op[1].opclass != OcNone;
    auto admits = [&](int slot) { return !classes || (Inst_GetOperandRegClasses(inst, slot) & classes); };
    if (firstOperandForm(inst->opcode, hasSecond)) {
        if (namesObject(op[0], object, true) && admits(0)) {
            op[0].ref = other;
        }
        return;
    }
    if (!secondOperandForm(inst->opcode, hasSecond) || !namesObject(op[1], object, false) || !admits(1))
        return;
    // Two memory operands have no encoding.
    bool firstInRegister = op[0].opclass == OcRegister && op[0].mode != OmAsmLocal;
    bool firstMayBeRegister = op[0].mode == OmAsmLocal && registerClassesOf(op[0].ref);
    if (!firstInRegister && !firstMayBeRegister && !classes)
        return;
    op[1].ref = other;
}

Statement *X86Opt_CopyAsmStatement(Statement *statement)
{
    auto *copy = static_cast<Statement *>(Mem_FunctionAlloc(sizeof(Statement)));
    *copy = *statement;
    copy->next = nullptr;
    if (statement->expr) {
        copy->expr = CExpr_CopyNode(statement->expr);
        if (const Inst *inst = InlineAsm_StatementInst(statement)) {
            auto *instCopy = static_cast<Inst *>(Mem_FunctionAlloc(sizeof(Inst)));
            *instCopy = *inst;
            instCopy->next = instCopy->prev = nullptr;
            copy->expr->payload = instCopy;
        }
    }
    return copy;
}

// A 64-bit value lives in a register pair: copying its expression to
// another use costs two registers for its whole way there.
bool X86Opt_CanPropagateExpr(LinearNode *node) { return !node || !node->type || node->type->size != 8; }

namespace {

bool allocaName(const Object *f)
{
    if (!f->name)
        return false;
    const char *n = f->name->text;
    if (std::strcmp(n, "alloca") && std::strcmp(n, "_alloca") && std::strcmp(n, "__alloca"))
        return false;
    if (!copts.cplusplus)
        return true;
    const ScopeRecord *s = f->nspace;
    if (!s || s == CScope_GlobalNamespace)
        return true;
    return s->parent == CScope_GlobalNamespace && s->name && !std::strcmp(s->name->text, "std");
}

}  // namespace

bool X86Opt_CallsAlloca(ENode *e, int flags)
{
    if (!e)
        return false;
    uint8_t t = e->type;
    if (t <= EFORCELOAD || t == ETYPCON || t == EBITFIELD)
        return X86Opt_CallsAlloca(e->left, flags);
    if ((t >= EMUL && t <= EBSET) || t == ENULLCHECK || t == EPOINTERSTAR || t == EDOTSTAR)
        return X86Opt_CallsAlloca(e->left, flags) || X86Opt_CallsAlloca(e->right, flags);
    if (t == ECOND || t == ECONDASS)
        return X86Opt_CallsAlloca(e->left, flags) || X86Opt_CallsAlloca(e->right, flags) ||
               X86Opt_CallsAlloca(e->third, flags);
    if (t != EFUNCCALL && t != EFUNCCALLP)
        return false;
    if (!e->left || e->left->type != EOBJREF || !e->left->object)
        return false;
    if ((flags & 1) && allocaName(e->left->object))
        return true;
    // A realigned frame is set up anew around every direct call.
    if (copts.global_align_stack_frame)
        return true;
    for (ENodeList *a = e->args; a; a = a->next)
        if (X86Opt_CallsAlloca(a->node, flags & ~6))
            return true;
    return X86Opt_CallsAlloca(e->left, flags);
}

// An argument that moves the stack pointer (alloca) must be computed
// before the call pushes anything, whether the call is direct or through
// a pointer: the pushed arguments would end up inside the allocation.
bool X86Opt_ArgNeedsTemp(ENode *argument, ENode *call) { return call && X86Opt_CallsAlloca(argument, 1); }

int X86Opt_GetArgOrder(ENode *call, uint16_t *order)
{
    if (Intrinsics_ArgumentOrder(call, order))
        return 1;
    uint16_t i = 0;
    for (ArgSlot *s = FunctionCall_GetArgOrder(call, FunctionCall_GetCallFlags(call)); s; s = s->next)
        order[i++] = uint16_t(s->position);
    return 1;
}

void X86Opt_RegisterHooks()
{
    X86Opt_InitSubableOperators();
    OptHookTable table{};
    table.slots[0] = reinterpret_cast<OptHook>(&X86Opt_IsSubable);
    table.slots[1] = reinterpret_cast<OptHook>(&X86Opt_IsAddressTerm);
    table.slots[kArgOrderSlot] = reinterpret_cast<OptHook>(&X86Opt_GetArgOrder);
    table.slots[3] = reinterpret_cast<OptHook>(&X86Opt_ArgNeedsTemp);
    table.slots[kAsmEffectsSlot] = reinterpret_cast<OptHook>(&X86Opt_GetAsmEffects);
    table.slots[5] = reinterpret_cast<OptHook>(&X86Opt_PropagateConstIntoAsm);
    table.slots[6] = reinterpret_cast<OptHook>(&X86Opt_CopyAsmStatement);
    table.slots[7] = reinterpret_cast<OptHook>(&X86Opt_VectorSizeSSE2);
    table.slots[8] = reinterpret_cast<OptHook>(&X86Opt_VectorSizeSSE);
    table.slots[9] = reinterpret_cast<OptHook>(&X86Opt_IsInvariantCandidate);
    table.slots[10] = reinterpret_cast<OptHook>(&X86Opt_IsVectorReduction);
    table.slots[11] = reinterpret_cast<OptHook>(&X86Opt_IsVectorOperation);
    table.slots[13] = reinterpret_cast<OptHook>(&X86Opt_LogFileName);
    // Both slots are filled whatever the level: each function's own level
    // decides when they are asked.
    table.slots[16] = reinterpret_cast<OptHook>(&X86Opt_CanPropagateExpr);
    table.slots[18] = reinterpret_cast<OptHook>(&X86Opt_DivModRoutine);
    table.slots[19] = reinterpret_cast<OptHook>(&X86Opt_SinCosRoutine);
    IRO_InitOptimizer(&table);
}
