#include "FrontEnd/Optimizer/IroDeadStore.h"

#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/Optimizer/BitVector.h"
#include "FrontEnd/Optimizer/IroFlowgraph.h"
#include "FrontEnd/Optimizer/IroLinear.h"
#include "FrontEnd/Optimizer/IroLog.h"
#include "FrontEnd/Optimizer/IroType.h"
#include "FrontEnd/Optimizer/IroUseDef.h"
#include "FrontEnd/Optimizer/IroUtil.h"

namespace {

bool inLoop(const FNode *f) { return f && f->loopDepth > 0; }

Object *objRefObject(const LinearNode *n)
{
    return n && n->kind == LK_OPERAND && n->enode && n->enode->type == EOBJREF ? n->enode->object : nullptr;
}

// The object an assigning node stores into by name: `*(&x)`.
Object *directTarget(const LinearNode *assign)
{
    const LinearNode *t = assign->a;
    if (!t || t->kind != LK_MONADIC || t->op != EINDIRECT)
        return nullptr;
    return objRefObject(t->a);
}

// The statement-level node that consumes the value read at `operand`.
LinearNode *consumingRoot(LinearNode *operand)
{
    LinearNode *n = operand;
    while (n && (n->flags & LN_REFFED))
        n = n->next;
    return n;
}

bool onlyComputesItself(IroVar *var)
{
    for (DefRecord *d = IRO_VarDefs(var); d; d = d->varNext) {
        if (!d->node || !inLoop(d->fnode))
            continue;
        for (UseRecord *u = IRO_VarUses(var); u; u = u->varNext) {
            if (!BitVect_TestBit(d->number, u->reaching))
                continue;
            if (!inLoop(u->fnode) || (u->node->flags & LN_CALL_ARG))
                return false;
            LinearNode *root = consumingRoot(u->node);
            if (!root || !IRO_IsAssignmentNode(root) || directTarget(root) != var->object)
                return false;
            if (IRO_FindSideEffect(root->a))
                return false;
            if (root->kind == LK_DIADIC && root->b && IRO_FindSideEffect(root->b))
                return false;
        }
    }
    return true;
}

void markDeadCycles()
{
    for (DefRecord *d = IRO_FirstDef; d; d = d->next) {
        IroVar *v = d->var;
        if (!d->node || d->global || d->addressed || v->handlerRead || d->deadCycle || !inLoop(d->fnode))
            continue;
        if (!onlyComputesItself(v))
            continue;
        for (DefRecord *o = IRO_VarDefs(v); o; o = o->varNext)
            if (o->node && inLoop(o->fnode))
                o->deadCycle = 1;
    }
}

bool mustStay(const DefRecord *d)
{
    LinearNode *n = d->node;
    if (BitVect_TestBit(d->number, IRO_UsedDefs) && !d->deadCycle)
        return true;
    // The pass loop runs before pointer analysis: nothing tells which
    // stores through pointers read an addressed variable.
    if (d->addressed)
        return true;
    if (n->kind == LK_ASM)
        return true;
    if (n->type && CParser_IsVolatileType(n->type, n->qualifiers & (LQ_CONST | LQ_VOLATILE)))
        return true;
    return CParser_IsVolatileObject(d->var->object);
}

void nopNode(LinearNode *n)
{
    n->kind = LK_NOP;
    n->flags &= LN_BLOCK_START;
}

// The store goes; what its operands do besides stays.
bool removeUnusedStore(LinearNode *n)
{
    if (IRO_FindSideEffect(n->a))
        return false;
    LinearNode *value = n->kind == LK_DIADIC ? n->b : nullptr;
    IRO_NopExprTree(n->a);
    if (value)
        IRO_NopOutExpr(value);
    nopNode(n);
    return true;
}

uint8_t baseOperator(uint8_t op) { return op == EDIVASS || op == EMODASS ? 0 : CExpr_CompoundAssignOperator(op); }

// The target of a store read as a value instead.
void loadOnly(LinearNode *target)
{
    target->flags &= ~(LN_ASSIGNED | LN_USED);
    target->a->flags &= ~(LN_ASSIGNED | LN_USED);
}

bool wholeWord(const Type *t) { return t && (t->kind == TK_INT || t->kind == TK_POINTER) && t->size >= 4; }

// A store that also reads its target, whose value another node takes: the
// node computes the value without storing it (x += v becomes x + v, ++x
// becomes x + 1, x++ the old x). Whole-word integers only, where the
// operation in the target's type is the assignment's value.
bool computeWithoutStore(LinearNode *n)
{
    LinearNode *t = n->a;
    if (!wholeWord(n->type) || !t->type || t->type->size != n->type->size)
        return false;
    if (n->kind == LK_DIADIC) {
        uint8_t base = baseOperator(n->op);
        if (!base || !n->b || !n->b->type || n->b->type->kind != TK_INT || n->type->kind != TK_INT ||
            (base != ESHL && base != ESHR && n->b->type != n->type && n->b->type->size != n->type->size))
            return false;
        if (base != ESHL && base != ESHR && IRO_IsUnsigned(n->b->type) != IRO_IsUnsigned(n->type))
            return false;
        loadOnly(t);
        n->op = base;
        return true;
    }
    if (n->op == EPOSTINC || n->op == EPOSTDEC) {
        LinearNode *user = IRO_FindOperandUser(n);
        LinearNode **slot = user ? IRO_FindOperandSlot(user, n) : nullptr;
        if (!slot)
            return false;
        loadOnly(t);
        *slot = t;
        nopNode(n);
        return true;
    }
    if (n->op != EPREINC && n->op != EPREDEC)
        return false;
    uint64_t step = 1;
    Type *stepType = n->type;
    if (n->type->kind == TK_POINTER) {
        const Type *target = static_cast<const PointerType *>(n->type)->target;
        if (!target || target->size == 0)
            return false;
        step = target->size;
        stepType = &stunsignedlong;
    }
    LinearNode *k = IRO_AllocLinearNode(LK_OPERAND);
    k->type = stepType;
    k->statement = n->statement;
    IRO_MakeIntConstNode(k, step);
    k->flags = LN_REFFED;
    IRO_InsertNodeAfter(t, k);
    loadOnly(t);
    n->kind = LK_DIADIC;
    n->op = n->op == EPREINC ? EADD : ESUB;
    n->b = k;
    return true;
}

// A plain store whose value another node reads: the reader takes the value.
bool removeReferencedStore(LinearNode *n, FNode *block)
{
    if (!directTarget(n) || IRO_FindSideEffect(n->a))
        return false;
    if (n->a->a->flags & LN_BITFIELD_INDIRECT)
        return false;
    // The x87 holds a floating value in its own width until a store rounds
    // it: the reader of the stored value needs the store.
    if (n->type && n->type->kind == TK_FLOAT)
        return false;
    // A store that also reads its target is first written as the plain
    // store of the value it computes, as the front end writes it (x += v as
    // x = x + v with its conversions, ++x as x = x + 1). Where the front end
    // writes another shape (x -= 7 as x + -7), a whole-word store still
    // computes its value in place.
    if ((n->kind != LK_DIADIC || n->op != EASS) && !IRO_RewriteSelfAssignment(n, block))
        return computeWithoutStore(n);
    LinearNode *user = IRO_FindOperandUser(n);
    if (!user)
        return false;
    LinearNode **slot = IRO_FindOperandSlot(user, n);
    *slot = n->b;
    IRO_NopExprTree(n->a);
    nopNode(n);
    return true;
}

}  // namespace

LinearNode **IRO_FindOperandSlot(LinearNode *user, LinearNode *child)
{
    switch (user->kind) {
    case LK_MONADIC:
    case LK_GOTOEXPR:
    case LK_RETURN:
    case LK_BEGINCATCH:
    case LK_ENDCATCH:
    case LK_ENDCATCHDTOR: return user->a == child ? &user->a : nullptr;
    case LK_DIADIC: return user->a == child ? &user->a : user->b == child ? &user->b : nullptr;
    case LK_TRIADIC:
        return user->a == child ? &user->a : user->b == child ? &user->b : user->c == child ? &user->c : nullptr;
    case LK_IF:
    case LK_IFNOT:
    case LK_SWITCH: return user->b == child ? &user->b : nullptr;
    case LK_FUNCCALL:
        if (user->callee == child)
            return &user->callee;
        for (int i = 0; i < user->argCount; ++i)
            if (user->args[i] == child)
                return &user->args[i];
        return nullptr;
    default: return nullptr;
    }
}

LinearNode *IRO_FindOperandUser(LinearNode *node)
{
    for (LinearNode *n = node->next; n; n = n->next) {
        if (n->kind != LK_NOP && IRO_FindOperandSlot(n, node))
            return n;
        if (n->kind != LK_NOP && !(n->flags & LN_REFFED))
            return nullptr;
    }
    return nullptr;
}

bool IRO_DeadStore()
{
    if (!copts.opt_dead_assignments)
        return false;
    markDeadCycles();
    bool removed = false;
    for (DefRecord *d = IRO_FirstDef; d; d = d->next) {
        LinearNode *n = d->node;
        if (!n || n->kind == LK_NOP || mustStay(d))
            continue;
        uint32_t index = n->index;
        if (!(n->flags & LN_REFFED)) {
            if (!removeUnusedStore(n))
                continue;
            IRO_Log("Removing dead assignment %d\n", int(index));
        } else {
            if (!removeReferencedStore(n, d->fnode))
                continue;
            IRO_Log("Removing referenced dead assignment %d\n", int(index));
        }
        d->useCount = 0;
        removed = true;
    }
    return removed;
}
