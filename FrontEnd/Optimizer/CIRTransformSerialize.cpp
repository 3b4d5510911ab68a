/*
 * Takes assignments and calls out of larger expressions and makes them statements in front. The
 * entry point walks each flowgraph block, where a node without LN_REFFED ends a tree, and hands
 * each tree that qualifies to serializeTree. Effects are pulled out in list order; each is copied
 * into a chain of new nodes, and its old place receives a read of a temporary or of the assigned
 * target. Trees that cannot be split this way are left alone. The LN_REFFED flags must be right
 * before the walk, and they are recomputed after it.
 */
#include "FrontEnd/Optimizer/CIRTransform.h"

#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CFunc.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/Common/IroMalloc.h"
#include "FrontEnd/Optimizer/IroDeadStore.h"
#include "FrontEnd/Optimizer/IroFlowgraph.h"
#include "FrontEnd/Optimizer/IroLinear.h"
#include "FrontEnd/Optimizer/IroOpTables.h"
#include "FrontEnd/Optimizer/IroType.h"
#include "FrontEnd/Optimizer/IroUtil.h"

#include <vector>

namespace {

// A chain of new nodes, linked into the list later as one piece.
struct Chain {
    // Nodes are appended in evaluation order, operands before their user. The statement must be
    // set before the first add, which stamps it on each node together with a new index.
    LinearNode *first = nullptr, *last = nullptr;
    Statement *statement = nullptr;

    LinearNode *add(LinearNode *n)
    {
        n->index = IRO_NumLinear++;
        n->statement = statement;
        n->next = nullptr;
        if (last)
            last->next = n;
        else
            first = n;
        last = n;
        return n;
    }
    LinearNode *make(uint8_t kind, uint8_t op, Type *type, uint32_t flags)
    {
        LinearNode *n = IRO_AllocLinearNode(kind);
        n->op = op;
        n->type = type;
        n->flags = flags;
        return add(n);
    }
};

// Copies a whole tree and appends it operand first, so the root comes last in the chain. The
// copies lose LN_BLOCK_START, as only the first node of a block may carry it. Call arguments are
// appended from last to first, then the callee, then the call itself.
LinearNode *copyTree(LinearNode *n, Chain &c)
{
    auto *copy = static_cast<LinearNode *>(IroMalloc_ArenaAlloc(sizeof(LinearNode)));
    *copy = *n;
    copy->flags &= ~LN_BLOCK_START;
    switch (n->kind) {
    case LK_OPERAND:
    case LK_SCOPEMARKER: break;
    case LK_MONADIC: copy->a = copyTree(n->a, c); break;
    case LK_DIADIC:
        copy->a = copyTree(n->a, c);
        copy->b = copyTree(n->b, c);
        break;
    case LK_FUNCCALL:
        copy->args = static_cast<LinearNode **>(IroMalloc_ArenaAlloc(sizeof(LinearNode *) * (n->argCount + 1)));
        for (int i = n->argCount - 1; i >= 0; --i)
            copy->args[i] = copyTree(n->args[i], c);
        copy->callee = copyTree(n->callee, c);
        break;
    default: return nullptr;
    }
    return c.add(copy);
}

// A read of `temp` (or, with `assigned`, the target of a store to it).
LinearNode *tempAccess(Object *temp, Type *type, bool assigned, Chain &c)
{
    ENode *ref = CExpr_NewObjRefNode(temp, false);
    const uint32_t mark = assigned ? uint32_t(LN_ASSIGNED) : 0u;
    LinearNode *address =
        c.make(LK_OPERAND, EOBJREF, IRO_OptimizerType(ref->rtype), LN_REFFED | LN_IND | LN_IMMIND | mark);
    address->enode = ref;
    LinearNode *load = c.make(LK_MONADIC, EINDIRECT, type, LN_REFFED | mark);
    load->a = address;
    return load;
}

// The nodes of the value must already be in the chain, so that they come before the store. The
// store has no flags, hence no LN_REFFED, and so ends a tree of its own.
void assignTemp(Object *temp, Type *type, LinearNode *value, Chain &c)
{
    LinearNode *target = tempAccess(temp, type, true, c);
    LinearNode *store = c.make(LK_DIADIC, EASS, type, 0);
    store->a = target;
    store->b = value;
}

// The node's value, read back where the node stood.
void replaceBy(LinearNode *old, Chain &c, LinearNode *value)
{
    // Without a user whose operand can be redirected nothing is changed. Otherwise the chain is
    // linked directly behind the old node, still ahead of the user.
    LinearNode *user = IRO_FindOperandUser(old);
    LinearNode **slot = user ? IRO_FindOperandSlot(user, old) : nullptr;
    if (!slot)
        return;
    c.last->next = old->next;
    old->next = c.first;
    if (IRO_LastLinear == old)
        IRO_LastLinear = c.last;
    *slot = value;
    // Comes last because it clears the entire old tree; whatever is still needed from it was
    // copied into the chains before.
    IRO_NopExprTree(old);
}

// A copy of an assignment's target read as a value.
LinearNode *targetValue(LinearNode *target, Chain &c)
{
    // Remembers where the copy begins, since the chain may already hold the store itself, whose
    // target must keep its LN_ASSIGNED flag.
    LinearNode *before = c.last;
    LinearNode *copy = copyTree(target, c);
    for (LinearNode *n = before ? before->next : c.first; n; n = n->next)
        n->flags &= ~(LN_ASSIGNED | LN_USED);
    copy->flags |= LN_REFFED;
    return copy;
}

bool scalarValue(const Type *t)
{
    return t && (t->kind == TK_INT || t->kind == TK_FLOAT || t->kind == TK_POINTER || t->kind == TK_ENUM);
}

bool isAssigning(const LinearNode *n)
{
    return (n->kind == LK_MONADIC || n->kind == LK_DIADIC) && n->op < 112 && OpAssigns[n->op];
}

// The tree can be taken apart: no operand runs only under a condition, and
// every value pulled out fits a temporary.
bool serializable(LinearNode *first, LinearNode *root, bool *nested)
{
    *nested = false;
    for (LinearNode *n = first; n && n != root; n = n->next) {
        if (n->kind == LK_NOP || !(n->flags & LN_REFFED))
            continue;
        if (n->kind == LK_TRIADIC || n->kind == LK_SWITCH ||
            ((n->kind == LK_DIADIC) && (n->op == ELAND || n->op == ELOR)))
            return false;
        if (isAssigning(n)) {
            *nested = true;
            // The result may read the target back, which would be one more access to a volatile
            // object, so such trees are refused. Values that are not scalar are refused as well.
            if (!scalarValue(n->type) ||
                (n->a && n->a->type && CParser_IsVolatileType(n->a->type, n->a->qualifiers & (LQ_CONST | LQ_VOLATILE))))
                return false;
        } else if (n->kind == LK_FUNCCALL && !scalarValue(n->type)) {
            return false;
        }
    }
    if (root->kind == LK_DIADIC && (root->op == ELAND || root->op == ELOR))
        return false;
    return true;
}

// Pulls the assignments and calls used as operands out of one tree, into
// statements put before `first` (after `prev`).
void serializeTree(LinearNode *prev, LinearNode *first, LinearNode *root, FNode *f)
{
    // The effects are collected before anything changes, because replaceBy relinks the list.
    // Operands precede their users, so an inner effect is handled first, and the copy of an outer
    // one then contains the read that replaced it. With a = b = c + f() the result is t = f(); b =
    // c + t; a = b.
    std::vector<LinearNode *> pulled;
    for (LinearNode *n = first; n && n != root; n = n->next)
        if (n->kind != LK_NOP && (n->flags & LN_REFFED) && (isAssigning(n) || n->kind == LK_FUNCCALL))
            pulled.push_back(n);
    Chain statements;
    statements.statement = root->statement;
    for (size_t i = 0; i < pulled.size(); ++i) {
        LinearNode *n = pulled[i];
        // A store's value is read back from its target, unless a later
        // effect pulled out before the expression may change the target
        // first: then a temporary keeps it.
        const bool keepValue = i + 1 < pulled.size();
        Chain value;
        value.statement = n->statement;
        if (n->kind == LK_FUNCCALL) {
            Object *temp = CFunc_NewTemporaryLocal(n->type);
            Chain s;
            s.statement = root->statement;
            // The copied call becomes the operand of the store to the temporary, so it is marked
            // as referenced.
            LinearNode *call = copyTree(n, s);
            call->flags |= LN_REFFED;
            assignTemp(temp, n->type, call, s);
            statements.last ? void(statements.last->next = s.first) : void(statements.first = s.first);
            statements.last = s.last;
            replaceBy(n, value, tempAccess(temp, n->type, false, value));
        } else if (n->op == EPOSTINC || n->op == EPOSTDEC) {
            Object *temp = CFunc_NewTemporaryLocal(n->type);
            Chain s;
            s.statement = root->statement;
            // The old value is saved before the step runs, because that is the value of the
            // expression: y = p++ becomes t = p; p++; y = t.
            assignTemp(temp, n->type, targetValue(n->a, s), s);
            LinearNode *step = copyTree(n, s);
            // Without the flag the copied step ends a tree, which makes it a statement.
            step->flags &= ~LN_REFFED;
            statements.last ? void(statements.last->next = s.first) : void(statements.first = s.first);
            statements.last = s.last;
            replaceBy(n, value, tempAccess(temp, n->type, false, value));
        } else {
            Chain s;
            s.statement = root->statement;
            LinearNode *store = copyTree(n, s);
            store->flags &= ~LN_REFFED;
            Object *temp = keepValue ? CFunc_NewTemporaryLocal(n->type) : nullptr;
            if (temp)
                assignTemp(temp, n->type, targetValue(n->a, s), s);
            statements.last ? void(statements.last->next = s.first) : void(statements.first = s.first);
            statements.last = s.last;
            replaceBy(n, value, temp ? tempAccess(temp, n->type, false, value) : targetValue(n->a, value));
        }
    }
    if (!statements.first)
        return;
    // Links the collected statements between the previous tree and this one. With no previous tree
    // they become the head of the whole list.
    statements.last->next = first;
    if (prev)
        prev->next = statements.first;
    else
        IRO_FirstLinear = statements.first;
    // When the tree opened its block, the block must now begin at the new statements, and the
    // block-start mark moves with it; otherwise they would lie outside the block.
    if (f->first == first) {
        f->first = statements.first;
        if (first->flags & LN_BLOCK_START) {
            statements.first->flags |= LN_BLOCK_START;
            first->flags &= ~LN_BLOCK_START;
        }
    }
}

}  // namespace

bool IRO_SerializeAllAssignments()
{
    IRO_RecomputeReffedFlags(IRO_FirstLinear);
    LinearNode *prev = nullptr;
    for (FNode *f = IRO_FirstNode; f; f = f->nextNode) {
        LinearNode *first = f->first;
        // Taken before any rewriting. New nodes go in front of a tree's root, so the end of the
        // block does not move.
        LinearNode *stop = f->last ? f->last->next : nullptr;
        for (LinearNode *n = f->first; n && n != stop;) {
            // Saved before the tree is rewritten; n is its root and stays in the list.
            LinearNode *next = n->next;
            if (n->kind != LK_NOP && !(n->flags & LN_REFFED)) {
                bool nested = false;
                // Trees without a nested effect are left as they are, as are those that fail the
                // checks.
                if (serializable(first, n, &nested) && nested)
                    serializeTree(prev, first, n, f);
                prev = n;
                first = next;
            }
            n = next;
        }
        // The nodes after the block's last root belong to no tree.
        for (LinearNode *n = first; n && n != stop; n = n->next)
            prev = n;
    }
    IRO_RecomputeReffedFlags(IRO_FirstLinear);
    return false;
}
