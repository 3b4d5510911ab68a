// Inline expansion of calls: before a body goes to code generation, calls of
// functions with a packed body are replaced by copies of that body, in
// passes, within the size and depth limits of the options.
#include "FrontEnd/C/CInline.h"

#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "BackEnd/x86/CodeGen/InlineAsm.h"
#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CExcept.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CFunc.h"
#include "FrontEnd/C/CInit.h"
#include "FrontEnd/C/CMachine.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/Common/MemPool.h"

// Expands calls by rewriting the statement list of one function in place. CInline_ExpandFunction
// sets up gState and runs passes. In each pass processStatement either replaces a whole-statement
// call through expandCall or lets expandExpr walk the tree, which substitutes expression-class
// bodies directly and queues other calls to be placed in front of the statement. For each callee,
// bindArguments fills the map that the copier reads back through CInline_ExpansionLocal, so a body
// must be copied before the next binding. Calls under a condition are first exposed by lowering.
// CInline_ExpandingFunction has to be set before each run, since the size estimate compares
// callees with it.
Object *CInline_ExpandingFunction;

namespace {

[[noreturn]] void internal(int line) { CError_Internal("FrontEnd/C/CInline", line); }

// Tested in the function type's flags by eligible; it admits a function that lacks the inline
// qualifier.
constexpr uint32_t FUNC_FLAGS_AUTO_INLINE = 0x800;
// One statement queues at most 16 calls in a walk; the 17th sets needsLowering instead. Saved
// operands do not count towards this.
constexpr int kMaxStatementCalls = 16;

// One argument or local of the callee in the expansion being made.
struct MapEntry {
    uint32_t number;
    // At most one of replacement and substitute is set. Both stay null for a local the body does
    // not refer to.
    Object *replacement;
    ENode *substitute;
};

// The functions a call was copied out of: a call met again inside the
// expansion of its own callee stays a call, so recursion ends.
struct Ancestry {
    // The link to the expansion this one was made inside; null for a call that stood in the
    // function's own text.
    const Ancestry *up;
    Object *function;
};

// What goes in front of a statement: an inline call's body, or the save of
// an operand evaluated before such a call into a temporary (made when the
// statement's calls are expanded, so that a statement lowered instead keeps
// its operands).
struct Hoisted {
    ENode *call;
    // Null for a call entry. For a save it is the address of the argument slot, not the value,
    // because processStatement both reads the operand from it and writes the load of the temporary
    // back into it.
    ENode **operand;
};

// Lives on the stack of CInline_ExpandFunction, so nothing in it outlasts one function.
struct ExpandState {
    std::vector<MapEntry> map;
    std::unordered_map<uint32_t, size_t> mapIndex;  // entries by local number
    int16_t pass = 0;
    // Set when a pass expanded, folded or lowered something. Without bottom-up inlining, a pass
    // that leaves it false is the last.
    bool changed = false;
    bool needFold = false;
    // False while walking an operand that may not run, or may not run first; a body placed in
    // front of the statement would run regardless.
    bool hoistAllowed = false;
    bool needsLowering = false;
    // The size above which a body is refused in bottom-up mode; it stays 0 in the other mode,
    // which does not consult it.
    uint32_t limit = 0;
    std::vector<Hoisted> calls;
    // Counted apart from calls.size(), since that vector also holds saves.
    size_t hoistedCalls = 0;
    // Keyed by the address of the call node, so an entry holds for that one copy and not for other
    // calls of the same function.
    std::unordered_map<const ENode *, const Ancestry *> ancestry;
    // Calls left alone because of recursion. finishExpr needs this to report them, as their callee
    // does have a body.
    std::unordered_set<const ENode *> refused;
    // Owns the links that ancestry and the `up` pointers refer to. Each link is allocated
    // separately, so its address stays valid while the vector grows.
    std::vector<std::unique_ptr<Ancestry>> chains;
};
// Null when no expansion is running, which CInline_ExpansionLocal answers with false.
ExpandState *gState;

// Puts a module pointer back when its scope ends, also when an internal
// error unwinds through it.
template <typename T> struct Restore {
    T *&slot;
    T *saved;
    // The old value is taken in the initializer list, before the body overwrites the slot. Nested
    // uses therefore unwind to the previous value rather than to null.
    Restore(T *&s, T *value) : slot(s), saved(s) { slot = value; }
    ~Restore() { slot = saved; }
    // A copy would write the saved value back a second time, at the wrong moment.
    Restore(const Restore &) = delete;
    Restore &operator=(const Restore &) = delete;
};

FunctionType *functionType(Object *o)
{
    return o && o->type && o->type->kind == TK_FUNC ? static_cast<FunctionType *>(o->type) : nullptr;
}

bool isCall(const ENode *e) { return e && (e->type == EFUNCCALL || e->type == EFUNCCALLP); }

// Null for a call through anything but a plain object reference. The alias is resolved here so
// that body lookups and the pointer comparison in inAncestry see the same object for every name of
// a function.
Object *calleeOf(const ENode *call)
{
    if (!isCall(call) || !call->left || call->left->type != EOBJREF || !call->left->object)
        return nullptr;
    return CParser_ResolveAlias(call->left->object);
}

bool inAncestry(const ENode *call, Object *callee)
{
    auto it = gState->ancestry.find(call);
    for (const Ancestry *a = it == gState->ancestry.end() ? nullptr : it->second; a; a = a->up)
        if (a->function == callee)
            return true;
    return false;
}

// Every call of a copy made from `callee`'s body descends from it.
void noteDescent(ENode *copy, const ENode *call, Object *callee)
{
    // The new link hangs on the chain of the call being expanded. If f's body calls g and g's body
    // calls f, expanding f marks the copied g call with {f}; expanding that marks the copied f
    // call with {g, f}, and canInlineCall then refuses it.
    auto it = gState->ancestry.find(call);
    gState->chains.push_back(
        std::make_unique<Ancestry>(Ancestry{it == gState->ancestry.end() ? nullptr : it->second, callee}));
    const Ancestry *a = gState->chains.back().get();
    struct Ctx {
        const Ancestry *a;
    } ctx{a};
    CExpr_WalkExpr(
        copy,
        [](ENode *e, void *c) {
            if (isCall(e))
                gState->ancestry[e] = static_cast<Ctx *>(c)->a;
        },
        &ctx);
}

int32_t expandedSize(ENode *e, int32_t size, int depth);

// Adds to a running total and stops once it passes the limit, so a result above the limit means
// just "too big" and is no exact size. Each statement counts 1 plus its expression.
int32_t bodySize(InlineBody *b, int32_t size, int depth)
{
    size += b->statementCount;
    for (int i = 0; i < b->statementCount && size <= int32_t(gState->limit); ++i) {
        const InlineStatement &s = b->statements[i];
        // A packed switch keeps its controlling expression in switchInfo, not in the statement's
        // own expr.
        if (s.kind == ST_SWITCH && s.switchInfo)
            size = expandedSize(s.switchInfo->expr, size, depth);
        else if (s.expr)
            size = expandedSize(s.expr, size, depth);
    }
    return size;
}

bool eligible(Object *o, const ENode *ref)
{
    FunctionType *ft = functionType(o);
    if (!ft || !((o->qual & Q_INLINE) || (ft->flags & FUNC_FLAGS_AUTO_INLINE)))
        return false;
    // This flag on the callee reference marks a call that does not go through the virtual table.
    // Without it a function that has a virtual slot is not eligible, since the body that runs is
    // not known here.
    bool direct = ref && (ref->flags & ENODE_FLAG_80);
    if (o->datatype == DATA_KIND_FUNCTION) {
        // The vector deleting destructor of a class whose destructor is
        // virtual is called through the table unless the call is direct.
        ClassType *c;
        int32_t slot;
        return direct || !CParser_GetVirtualFunctionSlot(o, &c, &slot);
    }
    return o->datatype == DATA_KIND_VFUNCTION && direct;
}

// The size of a tree for the bottom-up budget, cut short past the limit.
int32_t expandedSize(ENode *e, int32_t size, int depth)
{
    // `size` is the total so far, not the size of this tree. A node costs 1 and a conditional 2:
    // `a + b` on two variables is one add, two loads and two object references, so 5.
    if (!e || size > int32_t(gState->limit))
        return size;
    if (isCall(e)) {
        Object *o = calleeOf(e);
        InlineBody *b = o ? CInline_GetBody(o) : nullptr;
        if (b && eligible(o, e->left)) {
            if (depth > 0)
                size = bodySize(b, size, depth - 1);
            else if (o != CInline_ExpandingFunction)
                size = int32_t(gState->limit) + 1;
        } else {
            // A call that stays a call costs 1 for itself; its callee reference is not counted,
            // but its arguments are, below.
            size += 1;
        }
        for (ENodeList *a = e->args; a && size <= int32_t(gState->limit); a = a->next)
            size = expandedSize(a->node, size, depth);
        return size;
    }
    size += e->type == ECOND ? 2 : 1;
    size = expandedSize(e->left, size, depth);
    size = expandedSize(e->right, size, depth);
    size = expandedSize(e->third, size, depth);
    return size;
}

// Empty statements and scope marks cost nothing. Labels, gotos and assembler cost 1, anything else
// 1 plus its expression.
int32_t statementsSize(Statement *s, int depth)
{
    int32_t size = 0;
    for (; s; s = s->next) {
        switch (s->type) {
        case ST_NOP: break;
        case ST_LABEL:
        case ST_GOTO:
        case ST_ASM: size += 1; break;
        case ST_EXPRESSION:
            if (s->expr && (s->expr->type == ESCOPEBEGIN || s->expr->type == ESCOPEEND))
                break;
            [[fallthrough]];
        default: size = expandedSize(s->expr, size + 1, depth); break;
        }
    }
    return size;
}

// The body has its own return only as its last statement.
bool returnsAtEnd(InlineBody *b)
{
    // The first return found decides. A body without a return gives false too, as it has no value
    // to put in the place of the call.
    for (int i = 0; i < b->statementCount; ++i)
        if (b->statements[i].kind == ST_RETURN)
            return i == b->statementCount - 1;
    return false;
}

// The tests that protect correctness come first and hold under every option; the size and depth
// limits follow. expandExpr and processStatement rely on a true answer meaning that the callee
// resolves, has a body and takes as many arguments as the call passes.
bool canInlineCall(ENode *call)
{
    ENode *ref = call->left;
    Object *o = calleeOf(call);
    if (!o || !eligible(o, ref))
        return false;
    InlineBody *b = CInline_GetBody(o);
    FunctionType *ft = functionType(o);
    if (!b || b->inlineClass == INLINE_CLASS_NONE || ft->args == &CDecl_OldStyleParam)
        return false;
    // A result through a hidden pointer: the pointer the body stores through
    // is the value of the expansion.
    if (ft->result && CMach_PassResultInHiddenArg(ft) && (b->argumentCount == 0 || !b->locals[0].referenced))
        return false;
    // bindArguments pairs actuals with locals by position, so the counts have to agree. This keeps
    // out calls that pass extra arguments to a variadic function.
    int argc = 0;
    for (ENodeList *a = call->args; a; a = a->next)
        ++argc;
    if (argc != b->argumentCount)
        return false;
    // A call copied out of its own callee's body stays a call: expanding it
    // again would never end.
    if (inAncestry(call, o)) {
        // Remembered so that finishExpr can warn about this call although its callee has a packed
        // body.
        gState->refused.insert(call);
        return false;
    }
    // Overrides the size and depth limits below, but not the recursion test above, which is what
    // lets the passes come to an end.
    if (copts.always_inline)
        return true;
    if (!copts.inline_bottom_up) {
        if (gState->pass == 0 || copts.inline_depth > 0)
            return true;
        // With no explicit depth, later passes take ever smaller bodies: up to 10 statements in
        // pass 1, 7 in pass 2, 3 after that. A body of 8 statements is thus expanded in pass 1 but
        // stays a call in pass 2.
        int16_t most = gState->pass == 1 ? 10 : gState->pass == 2 ? 7 : 3;
        return b->statementCount <= most;
    }
    // Levels of nested calls that later passes can still expand. With inline_depth 3 this is 2 in
    // pass 0 and 0 in pass 2; with inline_depth 0 it runs from 7 down to 0.
    int remaining = copts.inline_depth == 0 ? 7 - gState->pass : copts.inline_depth - gState->pass - 1;
    // On the last level a function declared inline is accepted whatever its size.
    if (copts.inline_bottom_up_once && (o->qual & Q_INLINE) && remaining <= 0)
        return true;
    // A cheap refusal before the trees are walked: each statement counts at least 1 in bodySize.
    if (b->statementCount > int32_t(gState->limit))
        return false;
    return bodySize(b, 0, remaining < 0 ? 0 : remaining) <= int32_t(gState->limit);
}

// ---- folding ----------------------------------------------------------------

bool isIntConst(const ENode *e) { return e && e->type == EINTCONST; }
bool isFloatConst(const ENode *e) { return e && e->type == EFLOATCONST; }
// Expects a constant: whatever is not an integer constant is read as a floating one.
bool isZero(const ENode *e)
{
    return isIntConst(e) ? (e->intval.lo == 0 && e->intval.hi == 0) : CMach_FloatIsZero(e->floatval);
}

Type *truthType() { return copts.cplusplus && copts.bool_ ? static_cast<Type *>(&stbool) : &stsignedint; }

// Reduces a value to 0 or 1. A constant is decided at once, so 5 gives 1; anything else is wrapped
// in two logical negations.
ENode *truthValue(ENode *e)
{
    if (isIntConst(e) || isFloatConst(e))
        return CExpr_NewIntConst(truthType(), isZero(e) ? 0 : 1);
    ENode *n = CExpr_NewMonadicNode(CExpr_NewMonadicNode(e, ELOGNOT), ELOGNOT);
    n->rtype = n->left->rtype = truthType();
    return n;
}

// Maps node kinds to the operator tokens that the CMach_Calc functions take; 0 for a kind that has
// none.
int16_t operatorOf(uint8_t kind)
{
    switch (kind) {
    case EMUL: return '*';
    case EDIV: return '/';
    case EMODULO: return '%';
    case EADD: return '+';
    case ESUB: return '-';
    case ESHL: return CTOK_SHL;
    case ESHR: return CTOK_SHR;
    case EAND: return '&';
    case EXOR: return '^';
    case EOR: return '|';
    case ELESS: return '<';
    case EGREATER: return '>';
    case ELESSEQU: return CTOK_LE;
    case EGREATEREQU: return CTOK_GE;
    case EEQU: return CTOK_EQ;
    case ENOTEQU: return CTOK_NE;
    default: return 0;
    }
}

bool isIntegralType(const Type *t) { return t && (t->kind == TK_INT || t->kind == TK_ENUM); }
bool isFloatType(const Type *t) { return t && t->kind == TK_FLOAT; }

// Callback of CExpr_TransformExpr: returns the replacement for a node, or the node itself when
// nothing can be folded. Substituted constant arguments are what mostly makes folding possible
// here.
ENode *foldConstants(ENode *e, void *)
{
    ENode *l = e->left, *r = e->right;
    // Gives the replacement the type of the node it stands for, since truthValue builds its result
    // in the truth type.
    auto typed = [e](ENode *n) {
        n->rtype = e->rtype;
        return n;
    };
    switch (e->type) {
    case EMONMIN:
    case EBINNOT:
    case ELOGNOT:
        if (isIntConst(l) && isIntegralType(l->rtype)) {
            if (e->type == ELOGNOT)
                return typed(CExpr_NewIntConst(e->rtype, isZero(l) ? 1 : 0));
            ENode *c = CExpr_NewInt64Const(e->rtype,
                                           CMach_CalcIntMonadic(e->rtype, e->type == EMONMIN ? '-' : '~', l->intval));
            return c;
        }
        if (isFloatConst(l) && e->type != EBINNOT) {
            if (e->type == ELOGNOT)
                return typed(CExpr_NewIntConst(e->rtype, CMach_FloatIsZero(l->floatval) ? 1 : 0));
            return typed(CExpr_NewFloatConst(e->rtype, CMach_CalcFloatMonadic(e->rtype, '-', l->floatval)));
        }
        break;
    case EMUL:
    case EDIV:
    case EMODULO:
    case EADD:
    case ESUB:
    case ESHL:
    case ESHR:
    case EAND:
    case EXOR:
    case EOR:
    case ELESS:
    case EGREATER:
    case ELESSEQU:
    case EGREATEREQU:
    case EEQU:
    case ENOTEQU: {
        // Relies on the comparison kinds lying together in the enumeration, from ELESS to ENOTEQU.
        bool compare = e->type >= ELESS && e->type <= ENOTEQU;
        int16_t op = operatorOf(e->type);
        // Arithmetic folds only if the left operand is as wide as the result. A comparison is
        // computed in the operand type instead, because its result type says nothing about the
        // operands' width or sign.
        if (isIntConst(l) && isIntConst(r) && isIntegralType(l->rtype) && isIntegralType(r->rtype) &&
            isIntegralType(e->rtype) && (compare || l->rtype->size == e->rtype->size)) {
            // Division by a constant zero is left in the tree unfolded.
            if ((e->type == EDIV || e->type == EMODULO) && (r->intval.lo == 0 && r->intval.hi == 0))
                break;
            CInt64 v = CMach_CalcIntDiadic(compare ? l->rtype : e->rtype, l->intval, op, r->intval);
            return CExpr_NewInt64Const(e->rtype, v);
        }
        if (isFloatConst(l) && isFloatConst(r) && isFloatType(l->rtype) && isFloatType(r->rtype) &&
            e->type != EMODULO && e->type != ESHL && e->type != ESHR && e->type != EAND && e->type != EXOR &&
            e->type != EOR) {
            if (compare)
                return typed(CExpr_NewIntConst(
                    e->rtype, CMach_CalcFloatDiadicBool(l->rtype, l->floatval, op, r->floatval) ? 1 : 0));
            if (isFloatType(e->rtype))
                return typed(
                    CExpr_NewFloatConst(e->rtype, CMach_CalcFloatDiadic(e->rtype, l->floatval, op, r->floatval)));
        }
        break;
    }
    case ELAND:
        // A constant left side settles whether the right side runs: zero drops it unevaluated,
        // anything else leaves its truth value.
        if (isIntConst(l) || isFloatConst(l))
            return typed(isZero(l) ? CExpr_NewIntConst(e->rtype, 0) : truthValue(r));
        // A nonzero right side leaves the truth of the left. A zero right side is not folded,
        // because the left side must still be evaluated.
        if ((isIntConst(r) || isFloatConst(r)) && !isZero(r))
            return typed(truthValue(l));
        break;
    case ELOR:
        // The mirror of the case above: a nonzero left side gives 1 and drops the right, a zero
        // one leaves the truth of the right.
        if (isIntConst(l) || isFloatConst(l))
            return typed(isZero(l) ? truthValue(r) : CExpr_NewIntConst(e->rtype, 1));
        if ((isIntConst(r) || isFloatConst(r)) && isZero(r))
            return typed(truthValue(l));
        break;
    case ETYPCON:
        // The conversion is made by computing value + 0 in the target type.
        if (isIntConst(l) && isIntegralType(e->rtype) && isIntegralType(l->rtype))
            return CExpr_NewInt64Const(e->rtype, CMach_CalcIntDiadic(e->rtype, l->intval, '+', CInt64{}));
        break;
    case ECOND:
        if (isIntConst(l) || isFloatConst(l)) {
            ENode *chosen = isZero(l) ? e->third : r;
            bool voidChosen = !chosen->rtype || chosen->rtype->kind == TK_VOID;
            bool voidCond = !e->rtype || e->rtype->kind == TK_VOID;
            // Folding to a void arm is refused while the conditional itself has a value, as the
            // enclosing expression would lose its operand's type.
            if (!voidChosen || voidCond)
                return chosen;
        }
        break;
    default: break;
    }
    return e;
}

ENode *fold(ENode *e) { return e ? CExpr_TransformExpr(e, foldConstants, nullptr) : e; }

// ---- binding and copying ----------------------------------------------------------

Object *newLocal(Type *type, uint32_t qual, uint16_t sclass)
{
    Object *o = CParser_NewLocalObject(nullptr, true);
    o->name = CParser_GetUniqueName();
    o->type = type;
    // The local is filled by an ordinary assignment, so it is not made const even if the callee's
    // was.
    o->qual = qual & ~Q_CONST;
    o->sclass = sclass;
    CFunc_SetupLocalVarInfo(o);
    return o;
}

// Decides for each local of the callee whether it gets storage, is replaced by the actual
// argument, or vanishes. Returns the expression that evaluates and stores the actuals, or null if
// there is nothing to evaluate. The map of the previous expansion is discarded.
ENode *bindArguments(InlineBody *b, ENodeList *actuals)
{
    gState->map.assign(size_t(b->localCount), MapEntry{});
    gState->mapIndex.clear();
    for (int i = 0; i < b->localCount; ++i)
        gState->mapIndex.emplace(b->locals[i].number, size_t(i));
    std::vector<ENode *> parts;
    ENodeList *a = actuals;
    // Indexed by the two storage class bits of the packed flags.
    static const uint16_t kSclass[] = {SCLASS_NONE, SCLASS_REGISTER, SCLASS_AUTO, SCLASS_NONE};
    for (int i = 0; i < b->localCount; ++i) {
        const InlineLocal &l = b->locals[i];
        MapEntry &m = gState->map[size_t(i)];
        m.number = l.number;
        bool argument = l.flags & INLINE_LOCAL_ARGUMENT;
        ENode *actual = argument && a ? a->node : nullptr;
        if (argument && a)
            a = a->next;
        // No storage is made for a local the body does not refer to, but an actual that may have
        // effects is still evaluated.
        if (!l.referenced) {
            if (actual && CInline_NeedsTemporary(actual))
                parts.push_back(actual);
            continue;
        }
        // An argument that is never changed and whose actual can be evaluated repeatedly with the
        // same result needs no local: for f(3), each use of the parameter becomes 3, which folding
        // can then work on.
        if (actual && l.readOnly && !CInline_NeedsTemporary(actual)) {
            m.substitute = actual;
            continue;
        }
        m.replacement = newLocal(l.type, l.qual, kSclass[l.flags & INLINE_LOCAL_SCLASS_MASK]);
        // A register request goes with the local, and so does the place
        // a diagnostic about it names.
        m.replacement->registerNumber = l.reg;
        if (l.reg && l.name)
            m.replacement->name = l.name;
        if (l.position.source)
            CFunc_SetDeclaringPosition(m.replacement, l.position);
        if (l.flags & INLINE_LOCAL_NEEDED)
            m.replacement->flags |= OBJECT_FLAGS_NEEDED;
        if (actual)
            parts.push_back(CExpr_NewAssignment(CExpr_NewObjectLValue(m.replacement), actual));
    }
    for (; a; a = a->next)
        parts.push_back(a->node);
    // The last argument is evaluated first, as a call evaluates them.
    ENode *init = nullptr;
    // Each part goes in front of those before it: for actuals a, b, c the result is (c, (b, a)).
    for (ENode *p : parts)
        init = init ? CExpr_NewCommaExpr(p, init) : p;
    return init;
}

// The calls in the copy are marked before folding, which may rearrange the tree. A null expression
// passes through as null.
ENode *copyExpanded(ENode *packed, const std::vector<CodeLabel *> &labels, const ENode *call, Object *callee)
{
    ENode *c = CInline_CopyForExpansion(packed, labels.data(), labels.size());
    if (c)
        noteDescent(c, call, callee);
    return fold(c);
}

// A value returned through the hidden pointer: the store, then the pointer
// itself, which is what the call gives.
ENode *withHiddenResult(Object *callee, InlineBody *b, ENode *value)
{
    FunctionType *ft = functionType(callee);
    if (!ft->result || !CMach_PassResultInHiddenArg(ft) || !value)
        return value;
    // Arguments come first among the locals and the hidden pointer is the first argument.
    // canInlineCall has checked that the body refers to it, so bindArguments gave it either a
    // local or a substitute.
    const MapEntry &m = gState->map[0];
    ENode *pointer;
    if (m.replacement)
        pointer = CExpr_NewObjectLValue(m.replacement);
    else if (m.substitute)
        pointer = CInline_CopyExpression(m.substitute, 0);
    else
        internal(__LINE__);
    pointer->rtype = b->locals[0].type;
    ENode *c = CExpr_NewCommaExpr(value, pointer);
    c->rtype = pointer->rtype;
    return c;
}

bool loadsOrCalls(ENode *e)
{
    bool found = false;
    CExpr_WalkExpr(
        e,
        [](ENode *n, void *c) {
            if (n->type == EINDIRECT || isCall(n))
                *static_cast<bool *>(c) = true;
        },
        &found);
    return found;
}

// A returned value that reads memory or calls is taken when the expansion
// is reached, after the initialisation of the arguments, not wherever the
// code of the enclosing expression would read it. Only values the back end
// holds in one register are forced.
ENode *forcedLoad(ENode *v)
{
    if (!v || v->type == EFORCELOAD || !loadsOrCalls(v))
        return v;
    const Type *t = v->rtype;
    // Values wider than 4 bytes, floating values and classes are returned as they are.
    if (!t || !(t->kind == TK_INT || t->kind == TK_ENUM || t->kind == TK_POINTER) || t->size > 4 || t->size == 0)
        return v;
    ENode *f = CExpr_NewMonadicNode(v, EFORCELOAD);
    f->rtype = v->rtype;
    f->flags = uint16_t(v->flags & ~ENODE_FLAG_QUALS);
    return f;
}

// The call replaced by the callee's expressions: the argument
// initialisation, the body's expressions, the returned value.
ENode *substitute(Object *callee, InlineBody *b, ENode *call)
{
    // The parts are chained from left to right, ((init, part1), part2), so the returned value ends
    // up as the value of the whole.
    ENode *chain = bindArguments(b, call->args);
    std::vector<CodeLabel *> none;
    for (int i = 0; i < b->statementCount; ++i) {
        const InlineStatement &s = b->statements[i];
        ENode *part = nullptr;
        // A body of the expression class may hold just expressions and returns; another kind of
        // statement is an internal error. It has no labels either, hence the empty label list.
        if (s.kind == ST_EXPRESSION) {
            if (s.expr && (s.expr->type == ESCOPEBEGIN || s.expr->type == ESCOPEEND))
                continue;
            part = copyExpanded(s.expr, none, call, callee);
        } else if (s.kind == ST_RETURN) {
            part = copyExpanded(s.expr, none, call, callee);
            if (functionType(callee)->result && CMach_PassResultInHiddenArg(functionType(callee)))
                part = withHiddenResult(callee, b, part);
            else
                part = forcedLoad(part);
        } else {
            internal(__LINE__);
        }
        if (part)
            chain = chain ? CExpr_NewCommaExpr(chain, part) : part;
    }
    // A body that leaves nothing to evaluate still has to yield a node; a zero typed like the call
    // stands for it.
    if (!chain)
        chain = CExpr_NewIntZero();
    chain->rtype = call->rtype;
    chain->flags = uint16_t(chain->flags & ~ENODE_FLAG_QUALS);
    // Makes processStatement fold the whole statement and count the pass as a change. Calls inside
    // the substituted body are not walked now; a later pass meets them.
    gState->needFold = true;
    return fold(chain);
}

// The copy shares expression, label, position and actions with the model, so callers reset what
// does not belong to the new statement.
Statement *newStatement(const Statement &model)
{
    auto *s = static_cast<Statement *>(Mem_FunctionAlloc(sizeof(Statement)));
    *s = model;
    s->next = nullptr;
    return s;
}

// One call expanded at statement level: T becomes the argument
// initialisation, the callee's statements follow, then the return label and
// (with `keep`) the statement as it was. Returns the last statement made.
Statement *expandCall(Object *callee, Statement *t, InlineBody *b, ENode *call, CodeLabel *label, Object *result,
                      bool keep)
{
    // T is overwritten below but must keep its address, since the statement before it links to it.
    // Its old contents and successor are therefore taken first.
    const Statement model = *t;
    Statement *after = t->next;
    ENode *init = bindArguments(b, call->args);
    t->label = nullptr;
    t->switchInfo = nullptr;
    if (init) {
        t->type = ST_EXPRESSION;
        t->expr = fold(init);
    } else {
        t->type = ST_NOP;
        t->expr = nullptr;
    }
    // Indexed by packed statement number, with entries just for labels. All are made before any
    // statement is copied, because a jump may go forward. Each expansion gets its own, so two
    // copies of one body do not share targets.
    std::vector<CodeLabel *> labels(size_t(b->statementCount), nullptr);
    for (int i = 0; i < b->statementCount; ++i)
        if (b->statements[i].kind == ST_LABEL)
            labels[size_t(i)] = CFunc_NewLabel();
    // A jump whose target is out of range or is not a label statement is an internal error.
    auto labelAt = [&labels](uint16_t i) {
        if (i >= labels.size() || !labels[i])
            internal(__LINE__);
        return labels[i];
    };
    Statement *last = t;
    auto append = [&last](Statement *s) {
        last->next = s;
        last = s;
    };
    for (int i = 0; i < b->statementCount; ++i) {
        const InlineStatement &p = b->statements[i];
        Statement *s = newStatement(model);
        // Otherwise the copies keep the position of the calling statement, taken over from the
        // model.
        if (copts.debuginline)
            s->sourcePos = p.position;
        s->type = p.kind;
        s->flags = p.flags;
        // A packed weight of 1 means no extra nesting, so it adds nothing: a call at weight 3 and
        // a body statement at weight 4 give 6. A weight of 0 also adds nothing.
        s->loopWeight = uint16_t(model.loopWeight + (p.weight ? p.weight - 1 : 0));
        s->label = nullptr;
        s->switchInfo = nullptr;
        s->expr = nullptr;
        // A statement without actions of its own keeps those of the calling statement, copied with
        // the model.
        if (p.actions)
            s->actions = CInline_UnpackExpansionActions(p.actions, model.actions, labels.data(), labels.size());
        switch (p.kind) {
        case ST_NOP: break;
        case ST_LABEL:
            s->label = labels[size_t(i)];
            s->label->stmt = s;
            break;
        case ST_GOTO: s->label = labelAt(p.target); break;
        case ST_EXPRESSION:
        case ST_BEGINCATCH:
        case ST_ENDCATCH:
        case ST_ENDCATCHDTOR:
        case ST_GOTOEXPR: s->expr = copyExpanded(p.expr, labels, call, callee); break;
        case ST_IFGOTO:
        case ST_IFNGOTO:
            s->expr = copyExpanded(p.expr, labels, call, callee);
            s->label = labelAt(p.target);
            break;
        case ST_SWITCH: {
            InlineSwitch *sw = p.switchInfo;
            s->expr = copyExpanded(sw->expr, labels, call, callee);
            auto *info = static_cast<SwitchInfo *>(Mem_FunctionAlloc(sizeof(SwitchInfo)));
            Mem_Clear(info, sizeof *info);
            info->type = sw->type;
            info->defaultlabel = labelAt(sw->defaultTarget);
            // Appending through the tail pointer keeps the cases in their packed order.
            SwitchCase **tail = &info->cases;
            for (int n = 0; n < sw->valueCases; ++n) {
                auto *c = static_cast<SwitchCase *>(Mem_FunctionAlloc(sizeof(SwitchCase)));
                Mem_Clear(c, sizeof *c);
                c->label = labelAt(sw->cases[n].target);
                c->low = sw->cases[n].low;
                c->high = sw->cases[n].high;
                *tail = c;
                tail = &c->next;
            }
            s->switchInfo = info;
            break;
        }
        case ST_ASM:
            InlineAsm_UnpackAsmStatement(
                s, labels.data(), uint32_t(labels.size()),
                [](int32_t n) { return CInline_UnpackLocalRef(uint32_t(n), false); }, p.asmBlock, p.asmSize);
            break;
        case ST_RETURN:
            // A return becomes up to two statements: the value's use, then a jump to the return
            // label. With `result` the value is stored there. Without it the value goes into a
            // copy of the calling statement, so `return f();` becomes `return v;` and a
            // conditional jump keeps its target.
            if (p.expr) {
                ENode *v = withHiddenResult(callee, b, copyExpanded(p.expr, labels, call, callee));
                if (result) {
                    s->type = ST_EXPRESSION;
                    s->expr = CExpr_NewAssignment(CExpr_NewObjectLValue(result), v);
                } else {
                    // The value takes the call's place in the statement.
                    s->type = model.type;
                    s->label = model.label;
                    s->switchInfo = model.switchInfo;
                    s->expr = v;
                    // The value of a call made as a statement is not used, so it is dropped unless
                    // evaluating it has effects.
                    if (s->type == ST_EXPRESSION && !CInline_HasSideEffects(v)) {
                        s->type = ST_NOP;
                        s->expr = nullptr;
                    }
                }
                append(s);
                if (label) {
                    Statement *g = newStatement(model);
                    g->type = ST_GOTO;
                    g->expr = nullptr;
                    g->switchInfo = nullptr;
                    g->label = label;
                    append(g);
                }
                // The statements for this return are already linked in; the append below would add
                // the first one twice.
                continue;
            }
            // A return without a value jumps past the rest of the body. Without a label it stays a
            // return if the caller's statement was one, and becomes empty otherwise.
            if (label) {
                s->type = ST_GOTO;
                s->label = label;
            } else if (model.type == ST_RETURN) {
                s->type = ST_RETURN;
            } else {
                s->type = ST_NOP;
            }
            break;
        default: internal(__LINE__);
        }
        append(s);
    }
    if (label) {
        Statement *l = newStatement(model);
        l->type = ST_LABEL;
        l->expr = nullptr;
        l->switchInfo = nullptr;
        l->label = label;
        label->stmt = l;
        append(l);
        // This copy shares its expression tree with the original statement. processStatement
        // relies on that: it overwrites the call node afterwards and so changes the kept
        // statement.
        if (keep)
            append(newStatement(model));
    }
    // The pass continues after the returned statement, so calls inside the copied body wait for
    // the next pass.
    last->next = after;
    return last;
}

// ---- expressions -------------------------------------------------------------------

ENode *expandExpr(ENode *e);

bool isScalar(const Type *t)
{
    return t && (t->kind == TK_INT || t->kind == TK_FLOAT || t->kind == TK_ENUM || t->kind == TK_POINTER);
}

// True when `e` reads memory: statements made in front of it (an expanded
// body's stores) could change what it gives.
bool readsMemory(const ENode *e)
{
    if (!e)
        return false;
    if (e->type == EINDIRECT)
        return true;
    for (const ENodeList *a = e->args; a; a = a->next)
        if (readsMemory(a->node))
            return true;
    return readsMemory(e->left) || readsMemory(e->right) || readsMemory(e->third);
}

ENode *loadOf(Object *t);
ENode *assignTo(Object *t, ENode *value);

// Such a call is later overwritten with a read of its result local, so it needs no save.
bool isHoisted(const ENode *e)
{
    for (const Hoisted &h : gState->calls)
        if (h.call == e)
            return true;
    return false;
}

// A call's arguments are evaluated from the last to the first: the calls
// hoisted out of them keep that order. A hoisted body runs in front of the
// statement, so the arguments evaluated before its call are computed into
// temporaries in front of it: they still happen first and see what they saw.
void expandArguments(ENodeList *list)
{
    std::vector<ENodeList *> args;
    for (ENodeList *a = list; a; a = a->next)
        args.push_back(a);
    std::vector<ENodeList *> earlier;
    for (auto it = args.rbegin(); it != args.rend(); ++it) {
        // Entries queued from here on belong to the argument being walked.
        size_t before = gState->calls.size();
        (*it)->node = expandExpr((*it)->node);
        if (gState->calls.size() > before) {
            // In f(g(), x++) the x++ is evaluated first. If g is queued, its body would run in
            // front of the statement and so before x++; a save of x++ is therefore queued ahead of
            // g.
            std::vector<Hoisted> saves;
            for (ENodeList *a : earlier) {
                ENode *value = a->node;
                if (isHoisted(value) || !isScalar(value->rtype) ||
                    !(CInline_HasSideEffects(value) || readsMemory(value)))
                    continue;
                saves.push_back({nullptr, &a->node});
            }
            // Inserted before the calls just queued but after older entries, which keeps the whole
            // queue in evaluation order.
            gState->calls.insert(gState->calls.begin() + ptrdiff_t(before), saves.begin(), saves.end());
            // These arguments are settled now; a later queued call must not save them again.
            earlier.clear();
        }
        earlier.push_back(*it);
    }
}

// Keeps calls from being queued while walking `e`. Expression-class bodies are still substituted
// there, as they stay inside the tree.
ENode *expandConditional(ENode *e)
{
    bool saved = gState->hoistAllowed;
    gState->hoistAllowed = false;
    e = expandExpr(e);
    gState->hoistAllowed = saved;
    return e;
}

ENode *expandExpr(ENode *e)
{
    if (!e)
        return e;
    uint8_t k = e->type;
    switch (k) {
    case ELAND:
    case ELOR:
    // The right side of a comma does run, but after the left; a body moved in front of the
    // statement would run before it. It is treated like a conditional operand for that reason.
    case ECOMMA:
    case ENULLCHECK:
        e->left = expandExpr(e->left);
        e->right = expandConditional(e->right);
        return e;
    case ECOND:
        e->left = expandExpr(e->left);
        e->right = expandConditional(e->right);
        e->third = expandConditional(e->third);
        return e;
    case EFUNCCALL:
    case EFUNCCALLP: {
        e->left = expandExpr(e->left);
        // Arguments are walked before the call itself is judged, so for f(g()) the body of g is
        // queued, and later placed, ahead of that of f.
        expandArguments(e->args);
        if (!canInlineCall(e))
            return e;
        Object *callee = calleeOf(e);
        InlineBody *b = CInline_GetBody(callee);
        if (b->inlineClass == INLINE_CLASS_EXPRESSION)
            return substitute(callee, b, e);
        if (gState->hoistAllowed && gState->hoistedCalls < size_t(kMaxStatementCalls)) {
            // The call node stays in the tree for now; processStatement overwrites it once the
            // body is in place.
            gState->calls.push_back({e, nullptr});
            ++gState->hoistedCalls;
        } else
            gState->needsLowering = true;
        return e;
    }
    case EINITTRYCATCH:
        e->left = expandExpr(e->left);
        e->right = expandExpr(e->right);
        e->third = expandExpr(e->third);
        e->fourth = expandExpr(e->fourth);
        return e;
    default: break;
    }
    // The range tests here and below rely on the order of the node kinds: up to EFORCELOAD they
    // are handled through the left operand alone.
    if (k <= EFORCELOAD || k == ETYPCON || k == EBITFIELD) {
        e->left = expandExpr(e->left);
        // Substituting a returned value may put a forced load directly under another; one is
        // enough.
        if (k == EFORCELOAD && e->left && e->left->type == EFORCELOAD)
            return e->left;
        return e;
    }
    if ((k >= EMUL && k <= EBSET) || k == EMFPOINTER || k == ENEWEXCEPTION || k == ENEWEXCEPTIONARRAY ||
        k == EPOINTERSTAR || k == EDOTSTAR) {
        e->left = expandExpr(e->left);
        e->right = expandExpr(e->right);
        return e;
    }
    // The access node is replaced by its operand, so lower treats one it still meets as an
    // internal error.
    if (k == EOBJACCESS && e->left)
        return expandExpr(e->left);
    return e;
}

// ---- lowering ------------------------------------------------------------------

// The statements that lowering produces, in order, in front of the
// statement being lowered.
struct Lowering {
    // Statements made by lowering start as copies of this, so they carry the position, weight and
    // actions of the statement being lowered.
    Statement model;
    std::vector<Statement *> made;
};
Lowering *gLowering;

Statement *lowered(uint8_t kind, ENode *expr, CodeLabel *label)
{
    Statement *s = newStatement(gLowering->model);
    s->type = kind;
    s->expr = expr;
    s->label = label;
    s->switchInfo = nullptr;
    if (kind == ST_LABEL)
        label->stmt = s;
    gLowering->made.push_back(s);
    return s;
}

ENode *loadOf(Object *t) { return CExpr_NewObjectLValue(t); }
ENode *assignTo(Object *t, ENode *value) { return CExpr_NewAssignment(CExpr_NewObjectLValue(t), value); }

ENode *doubleNot(ENode *e, Type *type)
{
    ENode *n = CExpr_NewMonadicNode(CExpr_NewMonadicNode(e, ELOGNOT), ELOGNOT);
    n->rtype = n->left->rtype = type;
    return n;
}

bool isVoidType(const Type *t) { return !t || t->kind == TK_VOID; }

// The types a temporary can hold in lowering; wider than isScalar, as classes and member pointers
// are included. The type must not be null.
bool hasValueForm(const Type *t)
{
    switch (t->kind) {
    case TK_INT:
    case TK_FLOAT:
    case TK_ENUM:
    case TK_STRUCT:
    case TK_CLASS:
    case TK_MEMBERPOINTER:
    case TK_POINTER: return true;
    default: return false;
    }
}

ENode *lower(ENode *e);

// Lowers operands in the order they are evaluated. When a later one makes
// statements, an earlier one with side effects, or one that reads memory
// those statements may write, is computed into a temporary in front of them,
// so that it still happens first and sees what it saw.
void lowerInOrder(const std::vector<ENode **> &operands)
{
    struct Done {
        ENode **slot;
        size_t mark;  // statements made before the operand's
    };
    std::vector<Done> done;
    for (ENode **slot : operands) {
        *slot = lower(*slot);
        // The mark is taken after the operand has been lowered, so its own statements lie before
        // it and a save inserted there still follows them.
        done.push_back({slot, gLowering->made.size()});
    }
    size_t end = gLowering->made.size();
    for (size_t i = done.size(); i-- > 0;) {
        ENode *&value = *done[i].slot;
        // A mark equal to the end means that no later operand made statements, so the value can
        // stay where it is.
        if (done[i].mark == end || !(CInline_HasSideEffects(value) || readsMemory(value)) || !isScalar(value->rtype))
            continue;
        Object *t = CFunc_NewTemporaryLocal(value->rtype);
        Statement *s = newStatement(gLowering->model);
        s->type = ST_EXPRESSION;
        s->expr = assignTo(t, value);
        s->label = nullptr;
        s->switchInfo = nullptr;
        gLowering->made.insert(gLowering->made.begin() + ptrdiff_t(done[i].mark), s);
        value = loadOf(t);
        end = gLowering->made.size();
        // The insertion moved everything behind it by one. With marks 0 and 2, saving the first
        // operand at 0 turns the second mark into 3.
        for (size_t j = i + 1; j < done.size(); ++j)
            ++done[j].mark;
    }
}

// The parts of `e` evaluated only under a condition become statements; what
// remains of `e` is returned.
ENode *lower(ENode *e)
{
    if (!e)
        return e;
    uint8_t k = e->type;
    switch (k) {
    case ELAND:
    case ELOR: {
        // `a && b` becomes: if not (t = !!a) go to skip; t = !!b; skip. The value is then t, which
        // already holds 0 when b was skipped. For `||` the jump is taken on true.
        CodeLabel *skip = CFunc_NewLabel();
        if (!hasValueForm(e->rtype))
            internal(__LINE__);
        Object *t = CFunc_NewTemporaryLocal(e->rtype);
        ENode *left = lower(e->left);
        lowered(k == ELAND ? ST_IFNGOTO : ST_IFGOTO, assignTo(t, doubleNot(left, e->rtype)), skip);
        ENode *right = lower(e->right);
        lowered(ST_EXPRESSION, assignTo(t, doubleNot(right, e->rtype)), nullptr);
        lowered(ST_LABEL, nullptr, skip);
        return loadOf(t);
    }
    case ECOMMA: lowered(ST_EXPRESSION, lower(e->left), nullptr); return lower(e->right);
    case ECOND: {
        // One arm may be void, such as a throw, so the type comes from the arm that has one. With
        // no value at all, no temporary is made and a void zero is returned.
        Type *type = !isVoidType(e->right->rtype) ? e->right->rtype : e->third->rtype;
        Object *t = nullptr;
        if (!isVoidType(type) && !isVoidType(e->rtype)) {
            if (!hasValueForm(type))
                internal(__LINE__);
            t = CFunc_NewTemporaryLocal(type);
        }
        CodeLabel *otherwise = CFunc_NewLabel(), *done = CFunc_NewLabel();
        lowered(ST_IFNGOTO, lower(e->left), otherwise);
        ENode *x = lower(e->right);
        lowered(ST_EXPRESSION, t ? assignTo(t, x) : x, nullptr);
        lowered(ST_GOTO, nullptr, done);
        lowered(ST_LABEL, nullptr, otherwise);
        ENode *y = lower(e->third);
        lowered(ST_EXPRESSION, t ? assignTo(t, y) : y, nullptr);
        lowered(ST_LABEL, nullptr, done);
        if (t)
            return loadOf(t);
        ENode *zero = CExpr_NewIntZero();
        zero->rtype = &stvoid;
        return zero;
    }
    case ENULLCHECK: {
        // The tested pointer goes to a temporary; the guarded part reads it
        // from there and runs only when it is not null.
        Type *type = e->left->rtype;
        if (!type || !hasValueForm(type))
            internal(__LINE__);
        Object *t = CFunc_NewTemporaryLocal(type);
        CodeLabel *skip = CFunc_NewLabel();
        lowered(ST_IFNGOTO, assignTo(t, lower(e->left)), skip);
        struct Replace {
            uint32_t number;
            Object *t;
        } replace{e->number, t};
        // The guarded part refers to the tested pointer through placeholder nodes with this
        // check's number. They are overwritten in place with loads of the temporary, keeping their
        // own type, and this has to happen before the guarded part is lowered.
        CExpr_WalkExpr(
            e->right,
            [](ENode *n, void *c) {
                auto *r = static_cast<Replace *>(c);
                if (n->type == EPRECOMP && n->number == r->number) {
                    Type *type = n->rtype;
                    *n = *loadOf(r->t);
                    n->rtype = type;
                }
            },
            &replace);
        ENode *guarded = lower(e->right);
        // The guarded result goes into the same temporary as the pointer. When the guarded part is
        // skipped, the temporary still holds null, and that is the value of the check.
        bool value = !isVoidType(e->rtype) && guarded && !isVoidType(guarded->rtype);
        if (value) {
            ENode *v = guarded;
            if (v->rtype != type) {
                v = CExpr_NewMonadicNode(v, ETYPCON);
                v->rtype = type;
            }
            lowered(ST_EXPRESSION, assignTo(t, v), nullptr);
        } else {
            lowered(ST_EXPRESSION, guarded, nullptr);
        }
        lowered(ST_LABEL, nullptr, skip);
        ENode *result = loadOf(t);
        if (isVoidType(e->rtype)) {
            result = CExpr_NewIntZero();
            result->rtype = &stvoid;
        } else if (e->rtype != type) {
            result = CExpr_NewMonadicNode(result, ETYPCON);
            result->rtype = e->rtype;
        }
        return result;
    }
    case EFUNCCALL:
    case EFUNCCALLP: {
        // In the order the arguments are evaluated: the last first.
        e->left = lower(e->left);
        std::vector<ENode **> args;
        for (ENodeList *a = e->args; a; a = a->next)
            args.insert(args.begin(), &a->node);
        lowerInOrder(args);
        return e;
    }
    case EFORCELOAD: {
        ENode *x = e->left;
        // Nested forced loads collapse into one; the value is then taken into a temporary at
        // exactly this point of the order.
        while (x && x->type == EFORCELOAD)
            x = x->left;
        x = lower(x);
        if (!x || isVoidType(x->rtype))
            return x;
        if (!hasValueForm(x->rtype))
            internal(__LINE__);
        Object *t = CFunc_NewTemporaryLocal(x->rtype);
        lowered(ST_EXPRESSION, assignTo(t, x), nullptr);
        return loadOf(t);
    }
    case EOBJACCESS: internal(__LINE__);
    default: break;
    }
    if (k <= EFORCELOAD || k == ETYPCON || k == EBITFIELD) {
        e->left = lower(e->left);
        return e;
    }
    if (k >= EASS && k <= EORASS) {
        // The target stays the place it names.
        e->left = lower(e->left);
        e->right = lower(e->right);
        return e;
    }
    if ((k >= EMUL && k <= EBSET) || k == EMFPOINTER || k == EPOINTERSTAR || k == EDOTSTAR) {
        lowerInOrder({&e->left, &e->right});
        return e;
    }
    return e;
}

// Lowers T's expression: the statements made take T's place, followed by T
// with what remains of its expression.
bool lowerStatement(Statement *t)
{
    // The model is copied from T here, before T is overwritten at the end.
    Lowering l{*t, {}};
    ENode *rest;
    {
        Restore<Lowering> current(gLowering, &l);
        rest = lower(t->expr);
    }
    if (l.made.empty()) {
        t->expr = rest;
        return false;
    }
    Statement *tail = newStatement(*t);
    tail->expr = rest;
    tail->next = t->next;
    // The links are set before the first statement is copied into T, so that T takes over its
    // successor along with the rest.
    for (size_t i = 0; i + 1 < l.made.size(); ++i)
        l.made[i]->next = l.made[i + 1];
    l.made.back()->next = tail;
    Statement *first = l.made.front();
    *t = *first;
    // A label must point to the statement now in the list, not to the one that was copied from.
    if (t->type == ST_LABEL)
        t->label->stmt = t;
    // The first statement made now lives in T.
    return true;
}

// ---- passes ----------------------------------------------------------------------

bool processed(const Statement *s)
{
    switch (s->type) {
    case ST_EXPRESSION:
    case ST_SWITCH:
    case ST_IFGOTO:
    case ST_IFNGOTO:
    case ST_GOTOEXPR: return s->expr != nullptr;
    case ST_RETURN: return s->expr != nullptr;
    default:
        if (s->type > ST_ASM)
            internal(__LINE__);
        return false;
    }
}

void simplify(Statement *t)
{
    for (bool again = true; again;) {
        again = false;
        // The value of an expression statement is unused, so a non-volatile read on top is dropped
        // and just its address is evaluated. A volatile read stays.
        if (t->type == ST_EXPRESSION && t->expr && t->expr->type == EINDIRECT &&
            !(t->expr->flags & ENODE_FLAG_VOLATILE)) {
            t->expr = t->expr->left;
            // a bit-field read leaves its storage's address, whose
            // evaluation may call or assign (`(f(), g()->m)` as a statement)
            if (t->expr->type == EBITFIELD)
                t->expr = t->expr->left;
            if (t->expr->type == EOBJREF)
                t->expr = CExpr_NewIntZero();
            again = true;
        }
        // `return (a(), b());` is split into `a();` and `return b();`. The right part moves to a
        // new statement of the original kind, which the pass reaches next, and each call then
        // stands alone in its statement.
        if (t->expr && t->expr->type == ECOMMA) {
            auto *rest = static_cast<Statement *>(Mem_FunctionAlloc(sizeof(Statement)));
            *rest = *t;
            rest->expr = t->expr->right;
            t->next = rest;
            t->type = ST_EXPRESSION;
            t->label = nullptr;
            t->switchInfo = nullptr;
            t->expr = t->expr->left;
            again = true;
        }
    }
}

// One statement of a pass; returns the last statement it leaves in place.
Statement *processStatement(Statement *t)
{
    simplify(t);
    ENode *e = t->expr;
    if (isCall(e) && e->left && e->left->type == EOBJREF) {
        if (canInlineCall(e)) {
            Object *callee = calleeOf(e);
            InlineBody *b = CInline_GetBody(callee);
            // An expression statement takes a body of any shape, since its returns can jump to a
            // label behind it. Another kind needs the value exactly once, at the end; otherwise
            // the call goes through a result local below.
            if (t->type == ST_EXPRESSION || returnsAtEnd(b)) {
                CodeLabel *label = t->type == ST_EXPRESSION ? CFunc_NewLabel() : nullptr;
                gState->changed = true;
                return expandCall(callee, t, b, e, label, nullptr, false);
            }
        }
    }
    gState->hoistAllowed = true;
    gState->needsLowering = false;
    gState->needFold = false;
    gState->calls.clear();
    gState->hoistedCalls = 0;
    t->expr = expandExpr(t->expr);
    if (gState->needsLowering) {
        // Calls evaluated only under a condition are reached once the
        // conditions are statements.
        gState->needsLowering = false;
        gState->hoistAllowed = true;
        // The entries of the first walk refer to the tree as it was before lowering and are
        // collected anew.
        gState->calls.clear();
        gState->hoistedCalls = 0;
        if (lowerStatement(t)) {
            // T now holds the first statement that lowering made. The others follow it in the list
            // and are reached by the same pass.
            t->expr = expandExpr(t->expr);
            gState->changed = true;
        }
    }
    if (gState->needFold) {
        t->expr = fold(t->expr);
        gState->changed = true;
    }
    std::vector<Hoisted> calls;
    calls.swap(gState->calls);
    gState->hoistedCalls = 0;
    // Moves along so that it is the statement holding the original expression; each entry is
    // placed directly in front of it, which keeps the queue's order.
    Statement *at = t;
    for (const Hoisted &h : calls) {
        if (!h.call) {
            // `at` is the statement as it was: the save takes its place and
            // the statement follows.
            ENode *value = *h.operand;
            Object *temp = CFunc_NewTemporaryLocal(value->rtype);
            *h.operand = loadOf(temp);
            Statement *rest = newStatement(*at);
            rest->next = at->next;
            at->type = ST_EXPRESSION;
            at->expr = assignTo(temp, value);
            at->label = nullptr;
            at->switchInfo = nullptr;
            at->next = rest;
            at = rest;
            continue;
        }
        ENode *call = h.call;
        Object *callee = calleeOf(call);
        InlineBody *b = CInline_GetBody(callee);
        FunctionType *ft = functionType(callee);
        if (!ft)
            internal(__LINE__);
        bool isVoid = !call->rtype || call->rtype->kind == TK_VOID;
        Object *result = isVoid ? nullptr : newLocal(call->rtype, 0, SCLASS_NONE);
        at = expandCall(callee, at, b, call, CFunc_NewLabel(), result, true);
        // The call node is overwritten in place, so whatever refers to it reads the result. `x =
        // f(1) + 2;` becomes the argument setup, the body with `r = value`, the return label, then
        // `x = r + 2;`.
        ENode *value = result ? CExpr_NewObjectLValue(result) : CExpr_NewIntZero();
        if (!result)
            value->rtype = call->rtype;
        *call = *value;
        gState->changed = true;
    }
    return at;
}

struct FinishContext {
    bool warn;
    const SourceRef *position;  // of the statement being walked
};

// What the final body refers to is needed: every object is marked used (a
// packed inline callee is so queued), a compound literal gets its object;
// calls of inline functions left as calls are reported when asked.
void finishExpr(ENode *node, void *context)
{
    auto *c = static_cast<FinishContext *>(context);
    if (c->warn && isCall(node) && node->left && node->left->type == EOBJREF && node->left->object) {
        Object *o = CParser_ResolveAlias(node->left->object);
        // Reported when an inline function has no packed body or its call was refused as
        // recursive. A call left because of the size or depth limits alone is not reported.
        if ((o->qual & Q_INLINE) && (!CInline_GetBody(o) || (gState && gState->refused.count(node)))) {
            if (c->position && c->position->source)
                CError_SetErrorToken(c->position);
            CError_Warning(243, o);
        }
    }
    if (node->type == ECOMPOUNDLITERAL)
        CInit_CompoundLiteral(node);
    if (node->type == EOBJREF && node->object)
        CInline_MarkObjectUsed(node->object);
}

}  // namespace

// False when no expansion runs or the number is not a local of the callee last bound. True with
// both results null means a local that bindArguments found unreferenced.
bool CInline_ExpansionLocal(uint32_t number, Object **replacement, ENode **substitute)
{
    if (!gState)
        return false;
    auto it = gState->mapIndex.find(number);
    if (it == gState->mapIndex.end())
        return false;
    const MapEntry &m = gState->map[it->second];
    *replacement = m.replacement;
    *substitute = m.substitute;
    return true;
}

void CInline_ResetExpansion() { CInline_ExpandingFunction = nullptr; }

// Volatile reads count as effects too: an expression dropped for having
// none must not lose an access to a device register.
bool CInline_HasSideEffects(ENode *e)
{
    if (!e)
        return false;
    switch (e->type) {
    case EPOSTINC:
    case EPOSTDEC:
    case EPREINC:
    case EPREDEC:
    case EFUNCCALL:
    case EFUNCCALLP:
    case EFORCELOAD:
    case ESTMT:
    case EINSTRUCTION: return true;
    default: break;
    }
    if (e->type >= EASS && e->type <= EORASS)
        return true;
    if (e->rtype && e->rtype->kind == TK_POINTER && e->type == EINDIRECT && (e->flags & ENODE_FLAG_VOLATILE))
        return true;
    if (e->type == EINDIRECT && (e->flags & ENODE_FLAG_VOLATILE))
        return true;
    return CInline_HasSideEffects(e->left) || CInline_HasSideEffects(e->right) || CInline_HasSideEffects(e->third);
}

// Stricter than CInline_HasSideEffects: it asks whether a tree may be evaluated later, and any
// number of times, inside the callee's body and still give the same value. Where that is
// uncertain, the answer is true and the argument gets a local.
bool CInline_NeedsTemporary(ENode *e)
{
    if (!e)
        return false;
    switch (e->type) {
    case EPOSTINC:
    case EPOSTDEC:
    case EPREINC:
    case EPREDEC:
    case EFORCELOAD:
    case EFUNCCALL:
    case EFUNCCALLP:
    case ENULLCHECK:
    case EPRECOMP:
    case ELABEL:
    case ESCOPEBEGIN:
    case ESCOPEEND:
    case EMFPOINTER:
    case ETEMP:
    case EINSTRUCTION:
    case ESTMT:
    case ECOMPOUNDLITERAL:
    case EOBJACCESS:
    case ETEMPLDEP:
    case ECTORINIT:
    case EINITTRYCATCH:
    case ENEWEXCEPTION:
    case ENEWEXCEPTIONARRAY: return true;
    case EINTCONST:
    case EFLOATCONST:
    case EOBJREF: return false;
    case ESTRINGCONST: return copts.dont_reuse_strings != 0;
    // Just a direct read of a named object can qualify. A read through a pointer may see what the
    // body stores.
    case EINDIRECT: {
        ENode *a = e->left;
        if (!a || a->type != EOBJREF || !a->object || (e->flags & ENODE_FLAG_VOLATILE))
            return true;
        Object *o = a->object;
        if (o->qual & Q_VOLATILE)
            return true;
        // A local that is not needed in memory cannot be reached through a pointer, so the
        // callee's body cannot change it.
        if (o->datatype == DATA_KIND_LOCAL)
            return (o->flags & OBJECT_FLAGS_NEEDED) != 0;
        // only an object that is itself const keeps its value over the
        // body (a pointer to const data may still move)
        return !CParser_IsConstObject(o);
    }
    default: break;
    }
    if (e->type >= EASS && e->type <= EORASS)
        return true;
    if (e->type >= ENODE_TYPE_COUNT)
        internal(__LINE__);
    return CInline_NeedsTemporary(e->left) || CInline_NeedsTemporary(e->right) || CInline_NeedsTemporary(e->third);
}

Statement *CInline_ExpandFunction(Statement *statements)
{
    ExpandState state;
    Restore<ExpandState> current(gState, &state);
    // With inlining off the passes are skipped, but the final walk below still runs, since it
    // marks what the body uses.
    if (!copts.dont_inline && copts.inline_depth >= 0) {
        if (copts.inline_bottom_up) {
            int depth = copts.inline_depth ? copts.inline_depth : 8;
            // The limit is halved, 100 to 50 to 25, until the estimate for the whole function fits
            // the total or the limit has come down to 1.
            for (state.limit = copts.inline_max_size; state.limit > 1; state.limit >>= 1)
                if (statementsSize(statements, depth) <= int32_t(copts.inline_max_total_size))
                    break;
        }
        for (state.pass = 0;; ++state.pass) {
            state.changed = false;
            // `t` is set to the last statement left by the expansion, so freshly copied bodies are
            // not expanded in the pass that made them.
            for (Statement *t = statements; t; t = t->next)
                if (processed(t))
                    t = processStatement(t);
            // Bottom-up passes go on without a change, because canInlineCall counts fewer nested
            // levels in each pass and may accept later what it refused before.
            if (!copts.inline_bottom_up && !state.changed)
                break;
            // An inline_depth of 3 allows passes 0 to 2. With depth 0 there are four passes, or
            // eight in bottom-up mode. Under always_inline without bottom-up, the loop ends when a
            // pass changes nothing.
            bool more;
            if (copts.always_inline && !copts.inline_bottom_up)
                more = true;
            else if (copts.inline_depth > 0)
                more = state.pass + 1 < copts.inline_depth;
            else if (!copts.inline_bottom_up)
                more = state.pass <= 2;
            else
                more = state.pass + 1 <= 7;
            if (!more)
                break;
        }
    }
    // This walk comes after the last pass so that functions whose calls were all expanded are not
    // marked used by those calls.
    FinishContext finish{copts.warn_notinlined && !copts.dont_inline, nullptr};
    for (Statement *s = statements; s; s = s->next) {
        finish.position = &s->sourcePos;
        if (s->type == 0 || s->type > ST_ASM)
            internal(__LINE__);
        if (s->expr && s->type != ST_ASM)
            CExpr_WalkExpr(s->expr, finishExpr, &finish);
        // Objects named in the exception actions do not appear in the expressions, so they are
        // marked separately.
        CExcept_MarkActionsUsed(s->actions);
    }
    // Still the first statement: expansion and lowering overwrite a statement in place and add
    // others behind it, so the head of the list does not move.
    return statements;
}
