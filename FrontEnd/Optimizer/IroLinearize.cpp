/*
 * Turns a function's statements into the optimizer's linear list, in three steps. A scan first
 * refuses bodies with kinds the later steps would stop on. Pre-linearization then splits
 * conditionals, logical operators, commas and null checks into statements, branches and
 * temporaries, rewriting the expression trees in place. Linearization last walks each tree
 * operands first and appends nodes in evaluation order, ending in an End node. The current
 * statement, the list ends and the leaf and barrier words are shared state that the steps set as
 * they go, and the flag recomputation at the end serves passes that have changed the trees.
 */
#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CExcept.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CFunc.h"
#include "FrontEnd/C/CIRNames.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/Common/IroMalloc.h"
#include "FrontEnd/Common/MemPool.h"
#include "FrontEnd/Common/NameTable.h"
#include "FrontEnd/Optimizer/IroAddress.h"
#include "FrontEnd/Optimizer/IroHooks.h"
#include "FrontEnd/Optimizer/IroLinear.h"
#include "FrontEnd/Optimizer/IroExprRegeneration.h"
#include "FrontEnd/Optimizer/IroLog.h"
#include "FrontEnd/Optimizer/IroOpTables.h"
#include "FrontEnd/Optimizer/IroType.h"
#include "FrontEnd/Optimizer/IroUtil.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

LinearNode *IRO_FirstLinear = nullptr;
LinearNode *IRO_LastLinear = nullptr;
uint32_t IRO_NumLinear = 0;
// Nodes and split-off statements take their statement, position and weight from here, so it has to
// be set before they are made. Outside the walks it is null.
Statement *IRO_CurrentStatement = nullptr;
// Set for a function with a try, a catch start or inline assembly the optimizer can't follow.
bool IRO_OptimizationBarrier = false;
// Starts true in pre-linearization; a call, or a target hook that objects to a node, clears it.
// Linearization does not reset it.
bool IRO_IsLeafFunction = false;
bool IRO_HasDivision = false;
bool IRO_HasModulo = false;
bool IRO_HasSinCall = false;
bool IRO_HasCosCall = false;

namespace {

constexpr const char *kModule = "FrontEnd/Optimizer/IroLinearize";

[[noreturn]] void internal(int line) { CError_Internal(kModule, line); }

bool isMonadic(uint8_t t)
{
    // The range tests here and in the next two predicates depend on the order of the ENodeType
    // values; a kind inserted inside a range changes class without a word from the compiler.
    return t <= EFORCELOAD || t == ETYPCON || t == EBITFIELD || (t >= EVECPREINC && t <= EVECSUBACROSS);
}

// Two-operand operators and assignments that become diadic nodes.
bool isDiadic(uint8_t t)
{
    // The logical operators lie inside the range but are left out: their right operand may not be
    // evaluated, which a diadic node can't express.
    return (t >= EMUL && t <= EBSET && t != ELAND && t != ELOR) || (t >= EVECASS && t <= EVECSHRASS) ||
           (t >= EVECDIV && t <= EVECMODASS);
}

// Decides evaluation order alone. The marking of written targets goes by OpAssigns, which is
// consulted for one-operand forms as well.
bool isAssignment(uint8_t t)
{
    return (t >= EASS && t <= EORASS) || t == EBCLR || t == EBSET || t == EVECASS ||
           (t >= EVECADDASS && t <= EVECSHRASS) || t == EVECDIVASS || t == EVECMODASS;
}

bool isOperandKind(uint8_t t)
{
    return t == EINTCONST || t == EFLOATCONST || t == ESTRINGCONST || t == EOBJREF || t == ELABEL;
}

// A missing type counts as void, so callers need no null test before asking.
bool isVoid(const Type *t) { return !t || t->kind == TK_VOID; }

// ---- the eligibility scan -----------------------------------------------

uint8_t badKind = 0;
// Without pre-linearization the conditional forms have no linear node.
bool conditionalFormsAllowed = true;
bool canLinearize(Statement *s);

// Answers whether the later steps can carry the tree. The depth limit bounds the recursion here
// and so in those steps, which walk the same tree. badKind keeps the kind visited last, for the
// log line of a refusal.
bool exprOk(const ENode *e, int depth)
{
    if (!e || depth > 2000)
        return false;
    badKind = e->type;
    uint8_t t = e->type;
    if (isOperandKind(t) || t == ESCOPEBEGIN || t == ESCOPEEND)
        return true;
    if (!conditionalFormsAllowed && (t == ECOND || t == ELAND || t == ELOR || t == ENULLCHECK || t == EPRECOMP))
        return false;
    // A leaf here: it stands for the value of the null check with the same number, which preExpr
    // looks up.
    if (t == EPRECOMP)
        return true;
    // The three void tests mirror newTemp, which stops on a void type: each of these forms needs a
    // temporary for its result. A null check may borrow the type of its left operand, so it fails
    // just when both are void.
    if (t == EFORCELOAD && isVoid(e->rtype))
        return false;
    if ((t == ELAND || t == ELOR) && isVoid(e->rtype))
        return false;
    if (t == ENULLCHECK && isVoid(e->rtype) && (!e->left || isVoid(e->left->rtype)))
        return false;
    if (isMonadic(t)) {
        // A conditional form must not be what an increment writes.
        if (OpAssigns[t] && e->left && (e->left->type == ECOND || e->left->type == ECOMMA))
            return false;
        return exprOk(e->left, depth + 1);
    }
    if (isDiadic(t) || t == ELAND || t == ELOR) {
        if (OpAssigns[t] && e->left && (e->left->type == ECOND || e->left->type == ECOMMA))
            return false;
        return exprOk(e->left, depth + 1) && exprOk(e->right, depth + 1);
    }
    if (t == ECOND)
        return exprOk(e->left, depth + 1) && exprOk(e->right, depth + 1) && exprOk(e->third, depth + 1);
    if (t == ENULLCHECK)
        return exprOk(e->left, depth + 1) && exprOk(e->right, depth + 1);
    if (t == EFUNCCALL || t == EFUNCCALLP) {
        int n = 0;
        // The count has to fit the 16-bit argCount of a call node and the 16-bit entries of the
        // argument order; 30000 arguments pass, 30001 do not.
        for (ENodeList *a = e->args; a; a = a->next)
            if (!exprOk(a->node, depth + 1) || ++n > 30000)
                return false;
        return exprOk(e->left, depth + 1);
    }
    return false;
}

// ---- appending ------------------------------------------------------------

void append(LinearNode *n)
{
    n->index = IRO_NumLinear++;
    n->next = nullptr;
    if (IRO_LastLinear)
        IRO_LastLinear->next = n;
    else
        IRO_FirstLinear = n;
    IRO_LastLinear = n;
}

void appendExprNode(LinearNode *n)
{
    append(n);
    // The hook is asked while the function still counts as a leaf, and one yes settles it.
    if (IRO_IsLeafFunction && IRO_Hooks[15] && reinterpret_cast<bool (*)(LinearNode *, int)>(IRO_Hooks[15])(n, 1))
        IRO_IsLeafFunction = false;
}

// The node keeps a pointer to the expression record instead of a copy, so an operand's record has
// to outlive the linear form.
LinearNode *operandNode(ENode *e)
{
    LinearNode *n = IRO_AllocLinearNode(LK_OPERAND);
    n->enode = e;
    n->op = e->type;
    n->qualifiers = e->flags;
    n->type = IRO_OptimizerType(e->rtype);
    return n;
}

bool isObjRefOperand(const LinearNode *n)
{
    return n && n->kind == LK_OPERAND && n->enode && n->enode->type == EOBJREF;
}

bool isIntConstOperand(const LinearNode *n)
{
    return n && n->kind == LK_OPERAND && n->enode && n->enode->type == EINTCONST;
}

// The single object-reference term of an address sum, or null.
LinearNode *singleObjectTerm(LinearNode *add)
{
    std::vector<LinearNode *> terms;
    IRO_DecomposeAddress(add, terms);
    LinearNode *found = nullptr;
    int count = 0;
    for (LinearNode *t : terms)
        if (isObjRefOperand(t)) {
            found = t;
            ++count;
        }
    return count == 1 ? found : nullptr;
}

bool acceptsAddressTerm(LinearNode *n)
{
    // Without a target hook no term is accepted, so markSubs marks just sums and indirections.
    if (IRO_Hooks[1])
        return reinterpret_cast<bool (*)(LinearNode *)>(IRO_Hooks[1])(n);
    return false;
}

// Goes down through nested sums: in (p + i) + 8 both additions are marked, and then those terms
// that are loads or that the target accepts.
void markSubs(LinearNode *add)
{
    add->flags |= LN_SUBS;
    for (LinearNode *o : {add->a, add->b}) {
        if (!o)
            continue;
        if (o->kind == LK_DIADIC && o->op == EADD) {
            markSubs(o);
        } else if (acceptsAddressTerm(o) || (o->kind == LK_MONADIC && o->op == EINDIRECT)) {
            o->flags |= LN_SUBS;
        }
    }
}

// Marks what an indirection reads through. The immediate address gets both LN_IND and LN_IMMIND,
// while an object inside it gets LN_IND alone. For an access through x + 8 the sum has both marks
// and x has the first.
void setAddressFlags(LinearNode *ind)
{
    LinearNode *a = ind->a;
    if (!a)
        return;
    LinearNode *look = a;
    // A bit-field node sits between the indirection and the real address, so the object is sought
    // below it, while the immediate mark still goes on the bit-field node.
    if (look->kind == LK_MONADIC && look->op == EBITFIELD && look->a) {
        look = look->a;
        if (isObjRefOperand(look))
            look->flags |= LN_IND;
    }
    if (look->kind == LK_DIADIC && look->op == EADD) {
        if (isObjRefOperand(look->a) && isIntConstOperand(look->b))
            look->a->flags |= LN_IND;
        if (LinearNode *t = singleObjectTerm(look))
            t->flags |= LN_IND;
    }
    a->flags |= LN_IND | LN_IMMIND;
    if (a->kind == LK_DIADIC && a->op == EADD)
        markSubs(a);
}

// ---- pre-linearization ------------------------------------------------------

Statement *preHead, *preAfter;
struct Precomp {
    uint32_t id;
    Object *temp;
};
// Temporaries of the null checks met in the current statement, by number, so that a later EPRECOMP
// can read the value computed there.
std::vector<Precomp> precomps;

std::vector<ENode *> spentExprs;

// Takes the records of operators and calls. Those of operands and scope markers are not handed in,
// because their linear nodes still point at them. A shared subtree can bring in the same record
// twice.
void spend(ENode *e)
{
    if (Mem_InFunctionPool(e))
        spentExprs.push_back(e);
}

// Makes a statement that runs before the current one and inherits its position, weight and
// exception actions. With S1 done and S2 current, two calls give S1, new1, new2, S2, so the order
// of calls is the order of execution.
Statement *newStatement(uint8_t kind)
{
    auto *s = static_cast<Statement *>(Mem_FunctionAlloc(sizeof(Statement)));
    std::memset(static_cast<void *>(s), 0, sizeof *s);
    Statement *c = IRO_CurrentStatement;
    s->type = kind;
    if (c) {
        s->flags = c->flags & ~0x01;
        s->loopWeight = c->loopWeight;
        s->actions = c->actions;
        s->sourcePos = c->sourcePos;
    }
    // Inserted in order before the current statement.
    if (preAfter) {
        // The successor is the current statement or whatever already stands before it. Without a
        // predecessor the current statement is the first of the function, and the new one becomes
        // the head.
        s->next = preAfter->next;
        preAfter->next = s;
    } else {
        s->next = c;
        if (!preHead)
            preHead = s;
    }
    preAfter = s;
    return s;
}

ENode *newNode(uint8_t kind, Type *type)
{
    ENode *e = CExpr_NewENode(kind);
    e->rtype = type;
    return e;
}

// Builds a fresh indirection over an object reference on each call, as a variable is read or
// written in these trees. Since preExpr rewrites nodes in place, uses of a temporary must not
// share one.
ENode *tempRef(Object *t)
{
    ENode *ref = newNode(EOBJREF, CDecl_NewPointerType(t->type));
    ref->object = t;
    ENode *e = newNode(EINDIRECT, t->type);
    e->left = ref;
    e->cost = 1;
    return e;
}

void expressionStatement(ENode *e) { newStatement(ST_EXPRESSION)->expr = e; }

void assignTemp(Object *t, ENode *value)
{
    ENode *a = newNode(EASS, t->type);
    a->left = tempRef(t);
    a->right = value;
    // An assignment costs at least 1, even of a constant with cost 0.
    a->cost = value->cost > 1 ? value->cost : 1;
    expressionStatement(a);
}

Object *newTemp(Type *type)
{
    // A void value has no storage; callers test for it first or rely on the scan having refused
    // it.
    if (isVoid(type))
        internal(__LINE__);
    return CFunc_NewTemporaryLocal(type);
}

CodeLabel *newLabel() { return CFunc_NewLabel(); }

// Ties the label to its statement in both directions. A jump may name the label before this is
// called, as the forward jumps of preExpr do.
void labelStatement(CodeLabel *l)
{
    Statement *s = newStatement(ST_LABEL);
    s->label = l;
    l->stmt = s;
}

void jump(uint8_t kind, CodeLabel *l, ENode *cond)
{
    Statement *s = newStatement(kind);
    s->label = l;
    s->expr = cond;
}

// Overwrites the node itself, so the parent's pointer stays good and now reads the temporary.
// Whatever is still needed of the old node, its operands, type or number, has to be saved before
// the call.
void replaceByTemp(ENode *e, Object *t)
{
    // No temporary means that nobody reads the value; a constant 0 fills the place, because the
    // tree needs some node there.
    if (!t) {
        std::memset(static_cast<void *>(e), 0, sizeof *e);
        e->type = EINTCONST;
        e->rtype = &stsignedlong;
        return;
    }
    ENode *r = tempRef(t);
    *e = *r;
}

ENode *convertTo(ENode *v, Type *type)
{
    if (!IRO_TypesMatch(v->rtype, type)) {
        ENode *c = newNode(ETYPCON, type);
        c->left = v;
        c->cost = v->cost ? v->cost : 1;
        return c;
    }
    return v;
}

void preExpr(ENode *e, ENode *parent, bool discard, bool argument);

// The order the call's arguments are evaluated in: the target's when it
// defines one, else the last argument first. Statements split off the
// arguments, and the linear order the analyses read as evaluation order,
// follow it, so they agree with the code that computes the arguments.
std::vector<uint16_t> argumentOrder(ENode *call, size_t n)
{
    // Entries are argument positions in source order: three arguments give 2, 1, 0 unless the
    // target's hook rewrites them.
    std::vector<uint16_t> order(n);
    for (size_t i = 0; i < n; ++i)
        order[i] = uint16_t(n - 1 - i);
    if (n && copts.opt_defineargorder && IRO_Hooks[kArgOrderSlot]) {
        reinterpret_cast<ArgOrderHook>(IRO_Hooks[kArgOrderSlot])(call, order.data());
        // An argument named twice or left out would be computed twice or
        // dropped.
        std::vector<bool> seen(n, false);
        for (uint16_t i : order) {
            if (i >= n || seen[i])
                internal(__LINE__);
            seen[i] = true;
        }
    }
    return order;
}

// Handles the arguments in evaluation order and the callee last, the same sequence
// IRO_LinearizeExpr uses, so split-off statements and remaining operands agree.
void preCall(ENode *e)
{
    IRO_IsLeafFunction = false;
    std::vector<ENode *> args;
    for (ENodeList *a = e->args; a; a = a->next)
        args.push_back(a->node);
    size_t n = args.size();
    std::vector<uint16_t> order = argumentOrder(e, n);
    // Arguments that must be ready before the call passes anything go into
    // temporaries first; what the target then says about the order is asked
    // of the call as it now stands.
    std::vector<bool> toTemp(n, false);
    if (IRO_Hooks[3]) {
        bool any = false;
        for (size_t i = 0; i < n; ++i)
            any |= toTemp[i] = reinterpret_cast<bool (*)(ENode *, ENode *)>(IRO_Hooks[3])(args[i], e);
        // Taking arguments out rewrites them into reads of temporaries, which can alter what the
        // target answers, hence the second request for an order.
        if (any) {
            for (uint16_t i : order)
                if (toTemp[i])
                    preExpr(args[i], e, false, true);
            order = argumentOrder(e, n);
        }
    }
    for (uint16_t i : order)
        if (!toTemp[i])
            preExpr(args[i], e, false, false);
    preExpr(e->left, e, false, false);
}

// Rewrites the tree under e so that no conditional form, comma, null check or forced load is left,
// and emits the statements that compute them before the current one. With discard set nobody reads
// the value, so a comma makes no temporary for it. With argument set, the target is asked once
// more whether the finished value needs a temporary.
void preExpr(ENode *e, ENode *parent, bool discard, bool argument)
{
    uint8_t t = e->type;
    if (isMonadic(t)) {
        preExpr(e->left, e, false, false);
        if (t == EFORCELOAD) {
            if (isVoid(e->rtype))
                internal(__LINE__);
            // The operand pointer is saved, because replaceByTemp wipes the node that holds it.
            ENode *operand = e->left;
            Object *temp = newTemp(e->rtype);
            assignTemp(temp, operand);
            replaceByTemp(e, temp);
        }
    } else if (t == ECOND) {
        preExpr(e->left, e, false, false);
        bool isVoidE = isVoid(e->rtype);
        Object *temp = isVoidE ? nullptr : newTemp(e->rtype);
        // For c ? x : y the output is: IfNot c goto L1; T = x; goto L2; L1: T = y; L2. The node
        // then reads T. Each arm is processed after the jump or label that guards it, so what is
        // split off an arm runs just when that arm is chosen.
        ENode *c = e->left, *a = e->right, *b = e->third;
        CodeLabel *l1 = newLabel();
        jump(ST_IFNGOTO, l1, c);
        preExpr(a, e, isVoidE, false);
        // An arm can be void although the whole has a value, as a throw is in C++; it is then
        // evaluated without an assignment.
        if (temp && !isVoid(a->rtype))
            assignTemp(temp, a);
        else
            expressionStatement(a);
        CodeLabel *l2 = newLabel();
        jump(ST_GOTO, l2, nullptr);
        labelStatement(l1);
        preExpr(b, e, isVoidE, false);
        if (temp && !isVoid(b->rtype))
            assignTemp(temp, b);
        else
            expressionStatement(b);
        labelStatement(l2);
        replaceByTemp(e, temp);
        // The early returns pass over the argument test at the end: the node is already a plain
        // read of a temporary or an unread constant.
        return;
    } else if (t == ELAND || t == ELOR) {
        bool isAnd = t == ELAND;
        Object *temp = newTemp(e->rtype);
        ENode *a = e->left, *b = e->right;
        Type *type = e->rtype;
        // The result is set ahead of the tests: for a && b, T = 0; IfNot a goto L; IfNot b goto L;
        // T = 1; L. With a = 1 and b = 0 the second branch jumps and T stays 0. For a || b
        // constants and branches are reversed: T = 1, and T = 0 is reached when both are zero.
        assignTemp(temp, CExpr_NewIntConst(type, isAnd ? 0 : 1));
        preExpr(a, e, false, false);
        CodeLabel *l = newLabel();
        jump(isAnd ? ST_IFNGOTO : ST_IFGOTO, l, a);
        preExpr(b, e, false, false);
        jump(isAnd ? ST_IFNGOTO : ST_IFGOTO, l, b);
        assignTemp(temp, CExpr_NewIntConst(type, isAnd ? 1 : 0));
        labelStatement(l);
        replaceByTemp(e, temp);
        return;
    } else if (t == ECOMMA) {
        ENode *a = e->left, *b = e->right;
        // The left side is processed and emitted in full before the right side is touched, which
        // keeps the sequence point of the comma.
        preExpr(a, e, true, false);
        expressionStatement(a);
        preExpr(b, e, discard, false);
        if (!isVoid(e->rtype) && !discard) {
            Object *temp = newTemp(e->rtype);
            assignTemp(temp, b);
            replaceByTemp(e, temp);
        } else {
            // With the value unread both sides stand as statements of their own, so "a, b;" leaves
            // a, b and a constant 0 in the original statement.
            expressionStatement(b);
            replaceByTemp(e, nullptr);
        }
        return;
    } else if (t == ENULLCHECK) {
        ENode *v = e->left, *f = e->right;
        uint32_t id = e->number;
        Type *type = isVoid(e->rtype) ? v->rtype : e->rtype;
        // The output is: T = v; IfNot T goto L; T = f; L. For v = 0 the branch skips f and the
        // result is the null itself. If f is void, T keeps v.
        preExpr(v, e, false, false);
        Object *temp = newTemp(type);
        // Recorded before the right side is processed, since an EPRECOMP inside it asks for this
        // number.
        precomps.push_back({id, temp});
        assignTemp(temp, convertTo(v, type));
        CodeLabel *l = newLabel();
        jump(ST_IFNGOTO, l, tempRef(temp));
        preExpr(f, e, false, false);
        if (!isVoid(f->rtype))
            assignTemp(temp, convertTo(f, type));
        else
            expressionStatement(f);
        labelStatement(l);
        replaceByTemp(e, temp);
        return;
    } else if (t == EPRECOMP) {
        // Searches from the newest entry back, so the latest null check with this number wins.
        // Finding none means the value was never computed, and compilation stops.
        for (auto it = precomps.rbegin(); it != precomps.rend(); ++it)
            if (it->id == e->number) {
                replaceByTemp(e, it->temp);
                return;
            }
        internal(__LINE__);
    } else if (t == EFUNCCALL || t == EFUNCCALLP) {
        preCall(e);
    } else if (isDiadic(t)) {
        // Operands of equal cost keep the source order, as the code
        // generator keeps it where nothing is taken out of them.
        bool leftFirst = e->right->cost <= e->left->cost &&
                         (!isAssignment(t) || copts.opt_useexpressioncostswhenlinearizingassignments);
        if (leftFirst) {
            preExpr(e->left, e, false, false);
            preExpr(e->right, e, false, false);
        } else {
            preExpr(e->right, e, false, false);
            preExpr(e->left, e, false, false);
        }
    } else if (!isOperandKind(t) && t != ESCOPEBEGIN && t != ESCOPEEND && t != ESETCONST) {
        internal(__LINE__);
    }
    if (argument && IRO_Hooks[3] && reinterpret_cast<bool (*)(ENode *, ENode *)>(IRO_Hooks[3])(e, parent) &&
        !isVoid(e->rtype)) {
        Object *temp = newTemp(e->rtype);
        // A copy is assigned because replaceByTemp overwrites e; assigning e itself would leave
        // the temporary being set from its own value.
        assignTemp(temp, CExpr_CopyNode(e));
        replaceByTemp(e, temp);
    }
}

// ---- linearization ----------------------------------------------------------

bool keepScopeMarkers()
{
    const CompilerOptions &o = copts;
    for (uint8_t on : {o.opt_common_subs,         o.opt_loop_invariants,     o.opt_propagation,
                       o.opt_dead_assignments,    o.opt_strength_reduction,  o.opt_dead_code,
                       o.opt_lifetimes,           o.opt_unroll_loops,        o.opt_vectorize_loops,
                       o.opt_level_above_3,       o.opt_scalarize,           o.opt_treetransformation,
                       o.opt_arithtransformation, o.opt_rebuildconditionals, o.opt_rebuildlogicals,
                       o.opt_removeemptyloops,    o.opt_rotateloops,         o.opt_optimizenonregaccess,
                       o.opt_markcounterloops,    o.opt_marknonregtemps,     o.opt_collapselogicalselectionintobittest,
                       o.opt_reverseloops,        o.opt_foldconstants,       o.opt_optimizecontrolflow})
        if (on)
            return false;
    return true;
}

void setReffed(LinearNode *n)
{
    auto ref = [](LinearNode *o) {
        if (o)
            o->flags |= LN_REFFED;
    };
    // A kind above LK_END is no node kind at all, so it stops the compilation; the other kinds
    // without operands are passed over.
    if (!IRO_ForEachOperand(n, ref) && n->kind > LK_END)
        internal(__LINE__);
}

// What a recompute wipes. updateFlags sets again the assigned, used, indirection and subscript
// marks alone, so marks such as LN_LOOP_INVARIANT and LN_COULD_ERROR are gone until their pass
// sets them anew. Block starts, loop ends, argument marks and the operand order are kept.
constexpr uint32_t kRecomputedFlags = LN_ASSIGNED | 0x8 | LN_USED | LN_IND | LN_SUBS | LN_LOOP_INVARIANT | LN_RIS |
                                      LN_IMMIND | LN_COULD_ERROR | LN_INV_ASS_CAND;

void clearTree(LinearNode *n)
{
    if (!n)
        return;
    n->flags &= ~kRecomputedFlags;
    if (n->kind == LK_OPERAND || n->kind == LK_SCOPEMARKER || IRO_ForEachChild(n, clearTree))
        return;
    IRO_Log("Oh, oh, bad expression type in TravExprToUpdateFlags at: %d\n", int(n->index));
    internal(__LINE__);
}

// Applies the same marking rules as IRO_LinearizeExpr to a tree that already exists. Marks are set
// on nodes below the current one, so the tree has to be cleared as a whole beforehand: clearing on
// the way would wipe some.
void updateFlags(LinearNode *n)
{
    if (!n)
        return;
    switch (n->kind) {
    case LK_OPERAND:
    case LK_SCOPEMARKER: return;
    case LK_MONADIC:
        updateFlags(n->a);
        // A one-operand assignment, such as an increment, reads the old value as well as writing,
        // hence the true.
        if (OpAssigns[n->op])
            IRO_MarkAssignedTarget(n->a, true);
        if (n->op == EINDIRECT || n->op == EVECINDIRECT)
            setAddressFlags(n);
        return;
    case LK_DIADIC:
        updateFlags(n->a);
        updateFlags(n->b);
        // The table tells x = y, which writes x, from x += y, which also reads it.
        if (OpAssigns[n->op])
            IRO_MarkAssignedTarget(n->a, OpReadsTarget[n->op]);
        return;
    case LK_TRIADIC:
        updateFlags(n->a);
        updateFlags(n->b);
        updateFlags(n->c);
        return;
    case LK_FUNCCALL:
        updateFlags(n->callee);
        for (int i = n->argCount - 1; i >= 0; --i)
            updateFlags(n->args[i]);
        return;
    default:
        IRO_Log("Oh, oh, bad expression type in TravExprToUpdateFlags at: %d\n", int(n->index));
        internal(__LINE__);
    }
}

const char *typeNames[ENODE_TYPE_COUNT];

void dumpOperand(const ENode *e)
{
    switch (e->type) {
    case EINTCONST:
        // The halves go through uint32_t so that a low half with its top bit set isn't
        // sign-extended over the high one. High 1 and low 2 print as 4294967298.
        IRO_Log("%lld", static_cast<long long>(
                            int64_t(uint64_t(uint32_t(e->intval.lo)) | uint64_t(uint32_t(e->intval.hi)) << 32)));
        break;
    case EFLOATCONST: IRO_Log("%g", e->floatval); break;
    case ESTRINGCONST: {
        IRO_Log("\"");
        const char *p = e->string ? e->string : "";
        // The length counts the terminating zero, which is not printed; a length of 0 prints an
        // empty string.
        uint32_t n = e->length ? e->length - 1 : 0;
        uint32_t start = 0;
        // The first byte of a Pascal string is its length: with 3 there, n becomes 4 and the loop
        // prints bytes 1 to 3. Zero bytes inside are printed as \x00, while another string ends at
        // its first zero.
        if (e->pascal) {
            IRO_Log("\\p");
            n = uint8_t(p[0]);
            start = 1;
            n += 1;
        }
        for (uint32_t i = start; i < n && (e->pascal || p[i]); ++i) {
            char c = p[i];
            switch (c) {
            case 0: IRO_Log("\\x00"); break;
            case '\a': IRO_Log("\\a"); break;
            case '\b': IRO_Log("\\b"); break;
            case '\t': IRO_Log("\\t"); break;
            case '\n': IRO_Log("\\n"); break;
            case '\v': IRO_Log("\\v"); break;
            case '\f': IRO_Log("\\f"); break;
            case '\r': IRO_Log("\\r"); break;
            case '"':
            case '\'':
            case '?':
            case '\\': IRO_Log("\\%c", c); break;
            default: IRO_Log("%c", c); break;
            }
        }
        IRO_Log("\"");
        break;
    }
    case EOBJREF:
    case ESCOPEBEGIN:
    case ESCOPEEND: IRO_Log("%s", e->object && e->object->name ? e->object->name->text : ""); break;
    case ELABEL:
        IRO_Log("%s", e->label && e->label->uniquename ? e->label->uniquename->text
                      : e->label && e->label->name     ? e->label->name->text
                                                       : "");
        break;
    default: break;
    }
}

const char *labelName(const CodeLabel *l)
{
    if (!l)
        return "";
    if (l->name)
        return l->name->text;
    return l->uniquename ? l->uniquename->text : "";
}

// Prints operands ahead of their user, so the numbers on a line refer to lines already printed.
// The arguments come in source order, whatever order they are evaluated in.
void dumpTree(LinearNode *n)
{
    if (!n)
        return;
    switch (n->kind) {
    case LK_MONADIC: dumpTree(n->a); break;
    case LK_DIADIC:
        dumpTree(n->a);
        dumpTree(n->b);
        break;
    case LK_TRIADIC:
        dumpTree(n->a);
        dumpTree(n->b);
        dumpTree(n->c);
        break;
    case LK_FUNCCALL:
        for (int i = 0; i < n->argCount; ++i)
            dumpTree(n->args[i]);
        dumpTree(n->callee);
        break;
    default: break;
    }
    IRO_DumpLinearNode(n);
}

}  // namespace

bool IRO_CanLinearize(Statement *statements)
{
    // With pre-linearization off nothing would split the conditional forms, and IRO_LinearizeExpr
    // has no case for them, so the scan has to refuse them.
    conditionalFormsAllowed = copts.opt_prelinearize;
    bool ok = true;
    for (Statement *s = statements; s && ok; s = s->next) {
        IRO_CurrentStatement = s;
        ok = canLinearize(s);
    }
    // The loop stops at the first refusal, so the current statement is still the refused one when
    // it is logged.
    if (!ok)
        IRO_Log("Statement kind %d, expression kind %d (%s)\n", int(IRO_CurrentStatement->type), int(badKind),
                IRO_ENodeTypeName(badKind));
    IRO_CurrentStatement = nullptr;
    return ok;
}

namespace {

// The kinds accepted here have to match the switches of IRO_PreLinearize and IRO_Linearize, which
// stop the compilation on others. A return may lack an expression; for the other kinds with one,
// exprOk refuses null.
bool canLinearize(Statement *s)
{
    {
        switch (s->type) {
        case ST_NOP:
        case ST_LABEL:
        case ST_GOTO:
        case ST_ASM: break;
        case ST_RETURN:
            if (s->expr && !exprOk(s->expr, 0))
                return false;
            break;
        case ST_EXPRESSION:
        case ST_SWITCH:
        case ST_IFGOTO:
        case ST_IFNGOTO:
        case ST_BEGINCATCH:
        case ST_ENDCATCH:
        case ST_ENDCATCHDTOR:
        case ST_GOTOEXPR:
            if (!exprOk(s->expr, 0))
                return false;
            break;
        default: return false;
        }
    }
    return true;
}

}  // namespace

// Gives a zeroed arena node that is not yet in the list. Its statement is the current one, which
// is null once linearization has ended; a pass adding code later can use IRO_NewLinearNodeLike to
// take the statement of a neighbour.
LinearNode *IRO_AllocLinearNode(uint8_t kind)
{
    auto *n = static_cast<LinearNode *>(IroMalloc_ArenaAlloc(sizeof(LinearNode)));
    std::memset(static_cast<void *>(n), 0, sizeof *n);
    n->kind = kind;
    n->statement = IRO_CurrentStatement;
    return n;
}

LinearNode *IRO_NewLinearNodeLike(uint8_t kind, uint8_t op, Type *type, uint32_t flags, const LinearNode *like)
{
    LinearNode *n = IRO_AllocLinearNode(kind);
    n->op = op;
    n->type = type;
    n->flags = flags;
    n->statement = like->statement;
    return n;
}

void IRO_ResetLinear()
{
    IRO_FirstLinear = IRO_LastLinear = nullptr;
    IRO_NumLinear = 0;
    IRO_CurrentStatement = nullptr;
    IRO_OptimizationBarrier = IRO_IsLeafFunction = false;
    IRO_HasDivision = IRO_HasModulo = IRO_HasSinCall = IRO_HasCosCall = false;
    preHead = preAfter = nullptr;
    precomps.clear();
    // The swap frees the vector's storage, which clear would keep from one function to the next.
    std::vector<ENode *>().swap(spentExprs);
}

void IRO_SortSpentExprs()
{
    // Sorting brings repeats together for unique; std::less is used because it orders pointers
    // into unrelated blocks. This has to run before records are taken, or one record could be
    // given out twice and two new nodes would overwrite each other.
    std::sort(spentExprs.begin(), spentExprs.end(), std::less<ENode *>());
    spentExprs.erase(std::unique(spentExprs.begin(), spentExprs.end()), spentExprs.end());
}

ENode *IRO_TakeSpentExpr()
{
    if (spentExprs.empty())
        return nullptr;
    ENode *e = spentExprs.back();
    spentExprs.pop_back();
    return e;
}

void IRO_SaveLinearState(LinearState &state)
{
    // The values are matched by position with the fields of LinearState, so a change there must be
    // made here too. Just the ends of the list are saved, not its nodes.
    state = {IRO_FirstLinear,         IRO_LastLinear,     IRO_NumLinear,   IRO_CurrentStatement,
             IRO_OptimizationBarrier, IRO_IsLeafFunction, IRO_HasDivision, IRO_HasModulo,
             IRO_HasSinCall,          IRO_HasCosCall,     preHead,         preAfter};
}

void IRO_RestoreLinearState(const LinearState &state)
{
    IRO_FirstLinear = state.first;
    IRO_LastLinear = state.last;
    IRO_NumLinear = state.numLinear;
    IRO_CurrentStatement = state.currentStatement;
    IRO_OptimizationBarrier = state.barrier;
    IRO_IsLeafFunction = state.leaf;
    IRO_HasDivision = state.division;
    IRO_HasModulo = state.modulo;
    IRO_HasSinCall = state.sinCall;
    IRO_HasCosCall = state.cosCall;
    preHead = state.preHead;
    preAfter = state.preAfter;
    // The null-check temporaries are not part of the saved state, so a round trip in the middle of
    // pre-linearizing a statement would lose them.
    precomps.clear();
}

// Expects a body the scan has accepted. New statements are linked before the current one, so
// s->next is untouched and the walk does not visit them. The head can change if the first
// statement is split, so the caller must go on with the returned one.
Statement *IRO_PreLinearize(Statement *statements)
{
    IRO_FirstLinear = IRO_LastLinear = nullptr;
    preHead = preAfter = nullptr;
    IRO_IsLeafFunction = true;
    for (Statement *s = statements; s; s = s->next) {
        IRO_CurrentStatement = s;
        // Null-check numbers are matched within one statement.
        precomps.clear();
        switch (s->type) {
        case ST_EXPRESSION:
        case ST_SWITCH:
        case ST_IFGOTO:
        case ST_IFNGOTO:
        case ST_BEGINCATCH:
        case ST_ENDCATCH:
        case ST_ENDCATCHDTOR:
        // The value of an expression statement is unread at the top; the other kinds here use
        // theirs.
        case ST_GOTOEXPR: preExpr(s->expr, nullptr, s->type == ST_EXPRESSION, false); break;
        case ST_RETURN:
            if (s->expr)
                preExpr(s->expr, nullptr, false, false);
            break;
        case ST_NOP:
        case ST_LABEL:
        case ST_GOTO:
        case ST_ASM: break;
        default: internal(__LINE__);
        }
        if (!preHead)
            preHead = s;
        // Puts what the next statement splits off between this one and it.
        preAfter = s;
    }
    IRO_CurrentStatement = nullptr;
    precomps.clear();
    return preHead;
}

// Marks the indirection a store goes through and the object it names. For x = 1 both get
// LN_ASSIGNED, for x += 1 LN_USED as well. A target that is no indirection is left unmarked.
void IRO_MarkAssignedTarget(LinearNode *target, bool reads)
{
    if (!target || target->kind != LK_MONADIC || (target->op != EINDIRECT && target->op != EVECINDIRECT))
        return;
    uint32_t bits = LN_ASSIGNED | (reads ? uint32_t(LN_USED) : 0u);
    target->flags |= bits;
    LinearNode *a = target->a;
    if (!a)
        return;
    if (a->kind == LK_MONADIC && a->op == EBITFIELD && a->a)
        a = a->a;
    if (a->kind == LK_OPERAND) {
        a->flags |= bits;
    } else if (a->kind == LK_DIADIC && a->op == EADD) {
        // For a field such as x + 8 the object on the left is marked directly; the search after it
        // also finds a lone object elsewhere in the sum, as in (i + x) + 8.
        if (isObjRefOperand(a->a)) {
            if (isIntConstOperand(a->b))
                a->a->flags |= LN_ASSIGNED;
            if (reads)
                a->a->flags |= LN_USED;
        }
        if (LinearNode *t = singleObjectTerm(a))
            t->flags |= bits;
    }
}

void IRO_MarkSubscriptOperands(LinearNode *node) { markSubs(node); }

// Marks the whole tree, including the callee and arguments of a call nested in the argument.
void IRO_MarkArgumentTree(LinearNode *node)
{
    if (!node)
        return;
    node->flags |= LN_CALL_ARG;
    IRO_ForEachChild(node, IRO_MarkArgumentTree);
}

// Appends the tree's nodes with operands before users and returns the root, which is then the last
// node of the list. Expects the conditional forms to be gone already. Flags that depend on the
// user, such as those of an address or a written target, are set when the user is made.
LinearNode *IRO_LinearizeExpr(ENode *e)
{
    uint8_t t = e->type;
    if (isMonadic(t)) {
        // Done before the operands are visited, since the order of the sum's terms fixes the order
        // of the nodes.
        if (copts.opt_rearrangemultiplesubscripts && t == EINDIRECT && e->left && e->left->type == EADD)
            IRO_RearrangeSubscripts(e->left);
        LinearNode *operand = IRO_LinearizeExpr(e->left);
        LinearNode *n = IRO_AllocLinearNode(LK_MONADIC);
        n->a = operand;
        n->op = t;
        n->qualifiers = e->flags;
        n->type = IRO_OptimizerType(e->rtype);
        if (OpAssigns[t])
            IRO_MarkAssignedTarget(operand, true);
        if (t == EINDIRECT || t == EVECINDIRECT)
            setAddressFlags(n);
        appendExprNode(n);
        spend(e);
        return n;
    }
    if (isDiadic(t)) {
        if (copts.opt_intelcompareoplinearizationhack && e->left && e->left->rtype &&
            e->left->rtype->kind == TK_FLOAT) {
            // The costs are overwritten to force an order: for <= the pair 2 and 1 makes the left
            // side come first, for >= the pair 1 and 2 makes it the right.
            if (t == ELESSEQU) {
                e->left->cost = 2;
                e->right->cost = 1;
            } else if (t == EGREATEREQU) {
                e->left->cost = 1;
                e->right->cost = 2;
            }
        }
        bool rightFirst;
        // A comma has to evaluate its left side first whatever the costs say. Otherwise the dearer
        // side leads, and a tie goes to the right: costs 2 and 2 linearize the right operand
        // first.
        if (t == ECOMMA)
            rightFirst = false;
        else if (isAssignment(t) && !copts.opt_useexpressioncostswhenlinearizingassignments)
            rightFirst = true;
        else
            rightFirst = e->right->cost >= e->left->cost;
        LinearNode *l, *r;
        if (rightFirst) {
            r = IRO_LinearizeExpr(e->right);
            l = IRO_LinearizeExpr(e->left);
        } else {
            l = IRO_LinearizeExpr(e->left);
            r = IRO_LinearizeExpr(e->right);
        }
        LinearNode *n = IRO_AllocLinearNode(LK_DIADIC);
        n->a = l;
        n->b = r;
        // Keeps the chosen order on the node, as a and b hold the source sides and don't show it.
        if (rightFirst)
            n->flags |= LN_RIGHTFIRST;
        n->op = t;
        n->qualifiers = e->flags;
        n->type = IRO_OptimizerType(e->rtype);
        if (OpAssigns[t])
            IRO_MarkAssignedTarget(l, OpReadsTarget[t]);
        if (t == EDIV)
            IRO_HasDivision = true;
        if (t == EMODULO)
            IRO_HasModulo = true;
        appendExprNode(n);
        spend(e);
        return n;
    }
    if (isOperandKind(t)) {
        LinearNode *n = operandNode(e);
        appendExprNode(n);
        return n;
    }
    if (t == EFUNCCALL || t == EFUNCCALLP) {
        IRO_IsLeafFunction = false;
        std::vector<ENode *> args;
        for (ENodeList *a = e->args; a; a = a->next)
            args.push_back(a->node);
        int n = int(args.size());
        // A call without arguments still asks for one slot, so the request is not for zero bytes.
        auto **array = static_cast<LinearNode **>(IroMalloc_ArenaAlloc(uint32_t(sizeof(LinearNode *) * (n ? n : 1))));
        // Filled in evaluation order but indexed by source position: with order 2, 1, 0 the third
        // argument's nodes come first in the list, yet args[0] is still the first argument.
        for (uint16_t i : argumentOrder(e, size_t(n))) {
            array[i] = IRO_LinearizeExpr(args[i]);
            IRO_MarkArgumentTree(array[i]);
        }
        LinearNode *callee = IRO_LinearizeExpr(e->left);
        LinearNode *c = IRO_AllocLinearNode(LK_FUNCCALL);
        c->pascalCall = t == EFUNCCALLP;
        // Fits, because the scan refuses calls with more than 30000 arguments.
        c->argCount = int16_t(n);
        c->args = array;
        c->callee = callee;
        c->callType = reinterpret_cast<Type *>(e->functype);
        c->op = t;
        c->qualifiers = e->flags;
        c->type = IRO_OptimizerType(e->rtype);
        // Asked after the callee, arguments and types are filled in, since the test is given the
        // finished call node.
        if (IRO_IsSinCall(c, nullptr))
            IRO_HasSinCall = true;
        if (IRO_IsCosCall(c, nullptr))
            IRO_HasCosCall = true;
        appendExprNode(c);
        spend(e);
        return c;
    }
    if (t == ESCOPEBEGIN || t == ESCOPEEND) {
        if (!keepScopeMarkers())
            return nullptr;
        LinearNode *n = IRO_AllocLinearNode(LK_SCOPEMARKER);
        n->enode = e;
        n->op = t;
        n->qualifiers = e->flags;
        n->type = IRO_OptimizerType(e->rtype);
        appendExprNode(n);
        return n;
    }
    internal(__LINE__);
}

namespace {

// True for assembly whose effects can be listed and which does not jump away. An instruction that
// can't be described counts as opaque.
bool asmDescribed(const LinearNode *n)
{
    AsmEffects effects;
    return IRO_DescribeAsm(n, &effects) && !effects.unknownEffects && !effects.transfersControl;
}

}  // namespace

// Builds the list afresh from statements that have passed the scan. A statement's tree is appended
// first and its own node after it, so a branch stands behind its condition.
void IRO_Linearize(Statement *statements)
{
    IRO_FirstLinear = IRO_LastLinear = nullptr;
    IRO_NumLinear = 0;
    IRO_CurrentStatement = nullptr;
    IRO_OptimizationBarrier = false;
    IRO_HasDivision = IRO_HasModulo = IRO_HasSinCall = IRO_HasCosCall = false;
    if (IRO_CurrentFunctionHasTry())
        IRO_OptimizationBarrier = true;
    // A try block the front end made (a new-expression's clean-up) has a
    // handler too, whose reads the dataflow cannot see from the code it
    // guards.
    for (Statement *s = statements; s && !IRO_OptimizationBarrier; s = s->next)
        if (s->type == ST_BEGINCATCH)
            IRO_OptimizationBarrier = true;
    for (Statement *s = statements; s; s = s->next) {
        IRO_CurrentStatement = s;
        LinearNode *n = nullptr;
        switch (s->type) {
        case ST_NOP: n = IRO_AllocLinearNode(LK_NOP); break;
        case ST_LABEL:
            n = IRO_AllocLinearNode(LK_LABEL);
            n->label = s->label;
            n->flags |= LN_BLOCK_START;
            break;
        case ST_GOTO:
            n = IRO_AllocLinearNode(LK_GOTO);
            n->label = s->label;
            break;
        // An expression statement gets no node of its own: its root stands for it and is known by
        // having no LN_REFFED, as no other node reads it.
        case ST_EXPRESSION: IRO_LinearizeExpr(s->expr); break;
        case ST_SWITCH: {
            LinearNode *sel = IRO_LinearizeExpr(s->expr);
            n = IRO_AllocLinearNode(LK_SWITCH);
            n->switchTable = s->switchInfo;
            n->b = sel;
            break;
        }
        case ST_IFGOTO:
        case ST_IFNGOTO: {
            LinearNode *cond = IRO_LinearizeExpr(s->expr);
            n = IRO_AllocLinearNode(s->type == ST_IFGOTO ? LK_IF : LK_IFNOT);
            n->label = s->label;
            n->b = cond;
            break;
        }
        case ST_RETURN: {
            LinearNode *v = s->expr ? IRO_LinearizeExpr(s->expr) : nullptr;
            n = IRO_AllocLinearNode(LK_RETURN);
            n->a = v;
            break;
        }
        case ST_BEGINCATCH:
        case ST_ENDCATCH:
        case ST_ENDCATCHDTOR:
        case ST_GOTOEXPR: {
            LinearNode *v = IRO_LinearizeExpr(s->expr);
            n = IRO_AllocLinearNode(s->type == ST_BEGINCATCH     ? LK_BEGINCATCH
                                    : s->type == ST_ENDCATCH     ? LK_ENDCATCH
                                    : s->type == ST_ENDCATCHDTOR ? LK_ENDCATCHDTOR
                                                                 : LK_GOTOEXPR);
            n->a = v;
            break;
        }
        case ST_ASM:
            n = IRO_AllocLinearNode(LK_ASM);
            n->asmStatement = s;
            // The passes follow an instruction the back end can describe and
            // whose transfers stay within the flow graph; any other makes
            // the function opaque.
            if (!copts.optimizewithasm || !asmDescribed(n))
                IRO_OptimizationBarrier = true;
            break;
        default: internal(__LINE__);
        }
        if (n)
            append(n);
    }
    IRO_CurrentStatement = nullptr;
    // Made after the current statement is cleared, so it belongs to none. It starts a block of its
    // own, which gives the last real block a successor in the list.
    LinearNode *end = IRO_AllocLinearNode(LK_END);
    end->flags |= LN_BLOCK_START;
    append(end);
    IRO_SetReffedFlags(IRO_FirstLinear);
}

// Restores index equal to list position after passes have added or removed nodes. The counter is
// left at the number of nodes, where append goes on counting.
void IRO_RenumberNodes()
{
    uint32_t i = 0;
    for (LinearNode *n = IRO_FirstLinear; n; n = n->next)
        n->index = i++;
    IRO_NumLinear = i;
}

void IRO_SetReffedFlags(LinearNode *first)
{
    // The clearing is finished before marking starts, so a mark can't be wiped again wherever an
    // operand stands relative to its user.
    for (LinearNode *n = first; n; n = n->next)
        n->flags &= ~LN_REFFED;
    for (LinearNode *n = first; n; n = n->next)
        setReffed(n);
}

void TravExprToUpdateFlags(LinearNode *node)
{
    // This order matters: updateFlags just adds bits, so stale ones would survive without the
    // clearing.
    clearTree(node);
    updateFlags(node);
}

namespace {

// The flags of the tree under a statement's root `n` (a node no other node
// reads), from its operands up.
void updateStatementFlags(LinearNode *n)
{
    switch (n->kind) {
    case LK_OPERAND:
    case LK_MONADIC:
    case LK_DIADIC:
    case LK_TRIADIC:
    case LK_SCOPEMARKER:
    case LK_FUNCCALL: TravExprToUpdateFlags(n); break;
    case LK_GOTOEXPR:
    case LK_BEGINCATCH:
    case LK_ENDCATCH:
    case LK_ENDCATCHDTOR: TravExprToUpdateFlags(n->a); break;
    case LK_IF:
    case LK_IFNOT:
    case LK_SWITCH: TravExprToUpdateFlags(n->b); break;
    case LK_RETURN:
        if (n->a)
            TravExprToUpdateFlags(n->a);
        break;
    default:
        if (n->kind > LK_END)
            internal(__LINE__);
        break;
    }
}

}  // namespace

void IRO_RecomputeReffedFlags(LinearNode *first)
{
    IRO_SetReffedFlags(first);
    // With LN_REFFED fresh, a node without it is the root of a statement. Starting from roots
    // alone visits each tree from the top; starting at an inner node would clear marks its user
    // had set.
    for (LinearNode *n = first; n; n = n->next)
        if (!(n->flags & LN_REFFED))
            updateStatementFlags(n);
}

void IRO_RecomputeReffedFlagsIn(LinearNode *first, LinearNode *last)
{
    if (!first || !last)
        return;
    // The three loops include last and stop there, so last has to be reachable from first. They
    // stay separate for the same reasons as in the whole-list version: clear, then mark, then use
    // the marks to find the roots.
    for (LinearNode *n = first;; n = n->next) {
        n->flags &= ~LN_REFFED;
        if (n == last)
            break;
    }
    for (LinearNode *n = first;; n = n->next) {
        setReffed(n);
        if (n == last)
            break;
    }
    for (LinearNode *n = first;; n = n->next) {
        if (!(n->flags & LN_REFFED))
            updateStatementFlags(n);
        if (n == last)
            break;
    }
}

void IRO_InitENodeTypeNames()
{
    for (int i = 0; i < ENODE_TYPE_COUNT; ++i)
        typeNames[i] = CIRNames_ENodeTypeName(i);
}

const char *IRO_ENodeTypeName(int kind)
{
    // Gives an empty string for a kind out of range and for one whose name has not been filled in
    // yet, so it can be passed to the log as it is.
    if (kind < 0 || kind >= ENODE_TYPE_COUNT || !typeNames[kind])
        return "";
    return typeNames[kind];
}

void IRO_DumpLinearNode(LinearNode *n)
{
    if (!IRO_IsLogging() || !n)
        return;
    IRO_Log("%4d: ", int(n->index));
    // A missing operand, such as a dropped scope marker, prints as -1.
    auto idx = [](LinearNode *o) { return o ? int(o->index) : -1; };
    switch (n->kind) {
    case LK_NOP: IRO_Log("Nop"); break;
    case LK_OPERAND:
        IRO_Log("Operand ");
        dumpOperand(n->enode);
        break;
    case LK_MONADIC: IRO_Log("%s %d", IRO_ENodeTypeName(n->op), idx(n->a)); break;
    case LK_DIADIC: IRO_Log("%s %d %d", IRO_ENodeTypeName(n->op), idx(n->a), idx(n->b)); break;
    case LK_TRIADIC: IRO_Log("%s %d %d %d", IRO_ENodeTypeName(n->op), idx(n->a), idx(n->b), idx(n->c)); break;
    case LK_SCOPEMARKER:
        IRO_Log("%s ", IRO_ENodeTypeName(n->op));
        dumpOperand(n->enode);
        break;
    case LK_FUNCCALL:
        IRO_Log("Funccall %d(", idx(n->callee));
        // The format changes after the first argument, which gives "Funccall 9(3,6)" for callee 9
        // and arguments 3 and 6.
        for (int i = 0; i < n->argCount; ++i)
            IRO_Log(i ? ",%d" : "%d", idx(n->args[i]));
        IRO_Log(")");
        break;
    case LK_GOTO: IRO_Log("Goto %s", labelName(n->label)); break;
    case LK_GOTOEXPR: IRO_Log("GotoExpr %d", idx(n->a)); break;
    case LK_IF: IRO_Log("If %d %s", idx(n->b), labelName(n->label)); break;
    case LK_IFNOT: IRO_Log("IfNot %d %s", idx(n->b), labelName(n->label)); break;
    case LK_RETURN:
        IRO_Log("Return ");
        if (n->a)
            IRO_Log("%d", idx(n->a));
        break;
    case LK_LABEL: IRO_Log("Label %s", labelName(n->label)); break;
    case LK_SWITCH: IRO_Log("Switch %d", idx(n->b)); break;
    case LK_STMT11:
    case LK_STMT10: break;
    case LK_BEGINCATCH: IRO_Log("BeginCatch %d", idx(n->a)); break;
    case LK_ENDCATCH: IRO_Log("EndCatch %d", idx(n->a)); break;
    case LK_ENDCATCHDTOR: IRO_Log("EndCatchDtor %d", idx(n->a)); break;
    case LK_ASM: IRO_Log("Asm"); break;
    case LK_END: IRO_Log("End"); break;
    default: internal(__LINE__);
    }
    static const struct {
        uint32_t bit;
        const char *text;
    } kFlags[] = {{LN_ASSIGNED, " <assigned>"},
                  {LN_USED, " <used>"},
                  {LN_IND, " <ind>"},
                  {LN_SUBS, " <subs>"},
                  {LN_LOOP_INVARIANT, " <loop invariant>"},
                  {LN_BEGIN_LOOP, " <begin loop>"},
                  {LN_END_LOOP, " <end loop>"},
                  {LN_RIS, " <ris>"},
                  {LN_IMMIND, " <immind>"},
                  {LN_REFFED, " <reffed>"},
                  {LN_VEC_OP, " <vec op>"},
                  {LN_VEC_OP_BASE, " <vec op_base>"},
                  {LN_COUNTER_LOOP, " <counter loop>"},
                  {LN_BITFIELD_INDIRECT, " <bitfield_indirect>"},
                  {LN_COULD_ERROR, " <could_error>"},
                  {LN_INV_ASS_CAND, " <inv_ass_cand>"}};
    for (const auto &f : kFlags)
        if (n->flags & f.bit)
            IRO_Log("%s", f.text);
    if (n->qualifiers & LQ_VOLATILE)
        IRO_Log(" <volatile>");
    // The volatility of the object itself is held apart from the qualifiers of the node that names
    // it, so both are printed.
    if (isObjRefOperand(n) && n->enode->object && (n->enode->object->qual & 0x2))
        IRO_Log(" <volatile obj>");
    IRO_Log("\n");
}

void IRO_DumpLinearTree(LinearNode *root)
{
    if (IRO_IsLogging())
        dumpTree(root);
}

void IRO_DumpLinearList(LinearNode *first)
{
    if (!IRO_IsLogging())
        return;
    for (LinearNode *n = first; n; n = n->next)
        IRO_DumpLinearNode(n);
}
