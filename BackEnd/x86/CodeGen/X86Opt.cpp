#include "BackEnd/x86/CodeGen/X86Opt.h"

#include "BackEnd/x86/CodeGen/FEInterface.h"
#include "BackEnd/x86/CodeGen/Vector.h"
#include "FrontEnd/Optimizer/IroDependenceAnalysis.h"
#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/Optimizer/IroHooks.h"
#include "FrontEnd/Optimizer/IroLinear.h"
#include "FrontEnd/Optimizer/IroOptimizer.h"
#include "FrontEnd/Optimizer/IroUtil.h"
#include "FrontEnd/Optimizer/IroVars.h"
#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CParser.h"
#include "Src/Library/PluginAPI.h"

#include <cstring>
#include <string>
#include <unordered_set>

void X86Opt_SetOptimizationLevel(CompilerRequestState* state)
{
    IRO_SetLevelSwitches(state);
    CompilerOptions& o = *state->options;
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
bool isAddressTerm(LinearNode *n) {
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
bool registerLocal(LinearNode *address) {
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
bool keepableType(const Type *t) {
    return t && (t->kind == TK_INT || t->kind == TK_ENUM || t->kind == TK_POINTER);
}

bool isSubable(LinearNode *n) {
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
        if ((n->op == EADD || n->op == ESUB) && n->a && n->a->kind == LK_OPERAND &&
            n->a->enode && n->a->enode->type == EOBJREF && n->a->enode->object &&
            n->a->enode->object->datatype == DATA_KIND_LOCAL)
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
    default:
        return false;
    }
}

}  // namespace

void X86Opt_InitSubableOperators() {
    for (uint8_t &e : OpSubable)
        e = 0;
    for (int op : {EMONMIN, EBINNOT, ELOGNOT, EMUL, EMULV, EDIV, EMODULO, EADDV, ESUBV, EADD, ESUB, ESHL, ESHR, EAND,
                   EXOR, EOR, EMIN, EMAX})
        OpSubable[op] = 1;
}

bool X86Opt_IsSubable(LinearNode *node) { return isSubable(node); }

bool X86Opt_IsAddressTerm(LinearNode *node) { return isAddressTerm(node); }

void X86Opt_LogFileName(char *buffer, int size) {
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

bool isShiftOp(uint8_t op) {
    switch (op) {
    case ESHL: case ESHR: case ESHLASS: case ESHRASS: case EVECSHL: case EVECSHR: case EVECSHLASS: case EVECSHRASS:
        return true;
    default: return false;
    }
}

// Whether `node` is the count of a shift, directly or through conversions:
// a count stays a scalar in a register the shift reads. The counts of the
// function are gathered once per list; an answer made stale by a later edit
// only moves or keeps a count, which is correct either way.
bool isShiftCount(LinearNode *node) {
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

bool sameLocation(LinearNode *target, LinearNode *load) {
    return load && load->kind == LK_MONADIC && load->op == EINDIRECT && IRO_TreesEqual(target->a, load->a);
}

}  // namespace

bool X86Opt_IsInvariantCandidate(LinearNode *node) {
    return IRO_IsInvariantNonIndNode(node) && !isShiftCount(node);
}

// Only additions and subtractions: the vector loop adds the lanes' partial
// results at the end, which a product or quotient does not survive. A
// floating sum changes its rounding when reordered, so it is accepted only
// without strict IEEE arithmetic.
bool X86Opt_IsVectorReduction(LinearNode *node) {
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

bool X86Opt_IsVectorOperation(uint8_t op, Type *type, bool uniform) {
    return Vector_RegisterKindFor(op, type, uniform) != 0;
}

namespace {

bool integralOrPointer(const Type *t) {
    return t && (t->kind == TK_INT || t->kind == TK_ENUM || t->kind == TK_POINTER);
}

// The level in force for the function being optimized: a pragma inside the
// file changes it after the table was built.
bool combinedOperationsOn() { return copts.optimization_level > 2; }

}  // namespace

// The code generator expands the routine as one 32-bit DIV or IDIV, by
// the dividend's type: other widths have no expansion.
Object *X86Opt_DivModRoutine(LinearNode *a, LinearNode *b) {
    if (!combinedOperationsOn() || !a || !b || !integralOrPointer(a->type) || !integralOrPointer(b->type) ||
        a->type->size != 4 || b->type->size != 4)
        return nullptr;
    for (LinearNode *x : {a->a, a->b, b->a, b->b})
        if (!x || !integralOrPointer(x->type) || x->type->size != 4)
            return nullptr;
    return CodeGen_DivModRoutine();
}

Object *X86Opt_SinCosRoutine(LinearNode *a, LinearNode *b) {
    if (!combinedOperationsOn() || !a || !b || !a->type || !b->type || a->type->kind != TK_FLOAT ||
        b->type->kind != TK_FLOAT)
        return nullptr;
    return CodeGen_SinCosRoutine();
}

void X86Opt_RegisterHooks() {
    X86Opt_InitSubableOperators();
    OptHookTable table{};
    table.slots[0] = reinterpret_cast<OptHook>(&X86Opt_IsSubable);
    table.slots[1] = reinterpret_cast<OptHook>(&X86Opt_IsAddressTerm);
    table.slots[7] = reinterpret_cast<OptHook>(&X86Opt_VectorSizeSSE2);
    table.slots[8] = reinterpret_cast<OptHook>(&X86Opt_VectorSizeSSE);
    table.slots[9] = reinterpret_cast<OptHook>(&X86Opt_IsInvariantCandidate);
    table.slots[10] = reinterpret_cast<OptHook>(&X86Opt_IsVectorReduction);
    table.slots[11] = reinterpret_cast<OptHook>(&X86Opt_IsVectorOperation);
    table.slots[13] = reinterpret_cast<OptHook>(&X86Opt_LogFileName);
    // Both slots are filled whatever the level: each function's own level
    // decides when they are asked.
    table.slots[18] = reinterpret_cast<OptHook>(&X86Opt_DivModRoutine);
    table.slots[19] = reinterpret_cast<OptHook>(&X86Opt_SinCosRoutine);
    IRO_InitOptimizer(&table);
}
