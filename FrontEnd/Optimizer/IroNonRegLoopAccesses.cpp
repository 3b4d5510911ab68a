/*
 * Moves a global or address-taken local that a loop keeps accessing in memory into a temporary for
 * the length of that loop. For a global g = 5 and a body g += i with i from 0 to 3, the preheader
 * gets t = g, the body becomes t += i, and the exit gets g = t, one store of 11. A first walk over
 * the loop gathers accesses by name as candidates, and a second drops those that something else in
 * the loop may touch. Only then are the copies linked in and the gathered operands renamed.
 */
#include "FrontEnd/Optimizer/IroNonRegLoopAccesses.h"

#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CFunc.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/Optimizer/BitVector.h"
#include "FrontEnd/Optimizer/IroDependsKills.h"
#include "FrontEnd/Optimizer/IroFlowgraph.h"
#include "FrontEnd/Optimizer/IroHooks.h"
#include "FrontEnd/Optimizer/IroLinear.h"
#include "FrontEnd/Optimizer/IroLog.h"
#include "FrontEnd/Optimizer/IroLoop.h"
#include "FrontEnd/Optimizer/IroLoopTransform.h"
#include "FrontEnd/Optimizer/IroType.h"
#include "FrontEnd/Optimizer/IroUtil.h"
#include "FrontEnd/Optimizer/IroVars.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

bool isObjRef(const LinearNode *n) { return n && n->kind == LK_OPERAND && n->enode && n->enode->type == EOBJREF; }

// One variable and its accesses in the loop. Once set, invalid is never cleared, so one unsuitable
// access rules the variable out however many good ones follow. The type is that of the first
// access, and it becomes the type of the temporary.
struct Candidate {
    Object *object = nullptr;
    Type *type = nullptr;
    bool invalid = false;
    bool written = false;
    std::vector<LinearNode *> refs;  // the address operands of the accesses
};

template <typename Visit> void forLoopNodes(LoopRecord *loop, Visit visit)
{
    IRO_ForEachLoopMember(loop, [&visit](FNode *f) {
        for (LinearNode *n = f->first; n; n = n->next) {
            visit(n);
            // The node list runs on past the block, so the walk has to stop at the block's own
            // last node.
            if (n == f->last)
                break;
        }
    });
}

bool keepable(const Object *o, const LinearNode *access)
{
    if (!o || (o->datatype != DATA_KIND_DATA && o->datatype != DATA_KIND_LOCAL))
        return false;
    if (CParser_IsVolatileObject(o) || !o->type || !access->type)
        return false;
    // Whole integer or pointer values: the x87 would keep a floating one
    // wider than its memory holds.
    if (!IRO_IsIntegralType(access->type) && !IRO_IsPointerType(access->type))
        return false;
    // The access must cover the whole object: a 2-byte access to a 4-byte variable is refused,
    // since the temporary would stand for only part of it.
    return access->type->size == o->type->size &&
           !CParser_IsVolatileType(access->type, access->qualifiers & (LQ_CONST | LQ_VOLATILE));
}

LinearNode *newNode(uint8_t kind, uint8_t op, Type *type, uint32_t flags, const LinearNode *like)
{
    LinearNode *n = IRO_AllocLinearNode(kind);
    n->op = op;
    n->type = type;
    n->flags = flags;
    n->statement = like ? like->statement : nullptr;
    return n;
}

LinearNode *objRef(Object *o, uint32_t flags, const LinearNode *like)
{
    ENode *ref = CExpr_NewObjRefNode(o, false);
    LinearNode *a = newNode(LK_OPERAND, EOBJREF, IRO_OptimizerType(ref->rtype), flags | LN_IND | LN_IMMIND, like);
    a->enode = ref;
    return a;
}

// to = from, both plain variables, linked after `*after`.
void copyVar(LinearNode **after, Object *to, Object *from, Type *type, const LinearNode *like)
{
    LinearNode *fromAddr = objRef(from, LN_REFFED, like);
    IRO_InsertNodeAfter(*after, fromAddr);
    LinearNode *load = newNode(LK_MONADIC, EINDIRECT, type, LN_REFFED, like);
    load->a = fromAddr;
    IRO_InsertNodeAfter(fromAddr, load);
    LinearNode *toAddr = objRef(to, LN_REFFED | LN_ASSIGNED, like);
    IRO_InsertNodeAfter(load, toAddr);
    LinearNode *target = newNode(LK_MONADIC, EINDIRECT, type, LN_REFFED | LN_ASSIGNED, like);
    target->a = toAddr;
    IRO_InsertNodeAfter(toAddr, target);
    LinearNode *assign = newNode(LK_DIADIC, EASS, type, 0, like);
    assign->a = target;
    assign->b = load;
    IRO_InsertNodeAfter(target, assign);
    *after = assign;
}

// Null when the point is the block's first node or is not in the block; callers must handle both.
LinearNode *before(FNode *f, LinearNode *point)
{
    for (LinearNode *n = f->first; n && n != point; n = n->next)
        if (n->next == point)
            return n;
    return nullptr;
}

// A variable without a record has no bit to test, so it counts as touched.
void invalidate(std::unordered_map<Object *, Candidate> &cands, const BitVector *set)
{
    for (auto &[o, c] : cands) {
        auto *v = static_cast<IroVar *>(o->iroVar);
        if (!v || BitVect_TestBit(v->index, set))
            c.invalid = true;
    }
}

bool transform(LoopRecord *loop)
{
    IRO_AnalyzeLoop(loop);
    // The value is written back at one place, hence the single exit. A call or inline assembly
    // could use the variable's memory while the current value sits in the temporary.
    if (!IRO_FindOutsidePredecessors(loop) || (loop->flags & (LP_HAS_CALLS | LP_HAS_ASM)) || loop->loopExitNum != 1 ||
        !loop->loopExitSuccessor)
        return false;
    bool leaves = false;
    forLoopNodes(loop, [&](LinearNode *n) {
        leaves |= n->kind == LK_RETURN || n->kind == LK_END || n->kind == LK_GOTOEXPR || n->kind == LK_ASM ||
                  n->kind == LK_FUNCCALL || n->kind == LK_BEGINCATCH || n->kind == LK_ENDCATCH ||
                  n->kind == LK_ENDCATCHDTOR;
    });
    if (leaves)
        return false;
    std::unordered_map<Object *, Candidate> cands;
    std::unordered_set<LinearNode *> accounted;
    // Accesses by name.
    forLoopNodes(loop, [&](LinearNode *n) {
        // A bitfield access is left out of accounted, so the second walk sees its operand as a
        // foreign use and invalidates the variable.
        if (n->kind != LK_MONADIC || n->op != EINDIRECT || !isObjRef(n->a) || (n->flags & LN_BITFIELD_INDIRECT))
            return;
        Object *o = n->a->enode->object;
        auto *v = o ? static_cast<IroVar *>(o->iroVar) : nullptr;
        bool inMemory = v && (v->addressed || o->datatype == DATA_KIND_DATA);
        if (!inMemory)
            return;
        accounted.insert(n->a);
        Candidate &c = cands[o];
        c.object = o;
        // All accesses must agree in size and kind: a 4-byte integer access followed by a 4-byte
        // pointer access to the same variable rules it out.
        if (!keepable(o, n) || (c.type && (c.type->size != n->type->size || c.type->kind != n->type->kind)))
            c.invalid = true;
        if (!c.type)
            c.type = n->type;
        if (n->flags & LN_ASSIGNED)
            c.written = true;
        c.refs.push_back(n->a);
    });
    if (cands.empty())
        return false;
    // Anything else that reads or writes them: a use of the name that is
    // no access of its own (an address taken, a member), and an access
    // through a pointer, by what it reads and by what it changes.
    BitVector *kills;
    BitVect_Alloc(&kills, IRO_NumVars + 1u);
    forLoopNodes(loop, [&](LinearNode *n) {
        if (isObjRef(n) && !accounted.count(n)) {
            auto it = cands.find(n->enode->object);
            if (it != cands.end())
                it->second.invalid = true;
            return;
        }
        bool pointerAccess = n->kind == LK_MONADIC && n->op == EINDIRECT && !isObjRef(n->a);
        if (!pointerAccess && !IRO_IsAssignmentNode(n))
            return;
        if (pointerAccess) {
            IRO_CollectDepends(n, false, false, false);
            invalidate(cands, IRO_Depends);
        }
        BitVect_Clear(kills);
        // IRO_SetFuncKills records into the global set, so that is pointed at the local one for
        // this call and then restored. The local set is cleared for each node, so it holds the
        // kills of that node alone.
        BitVector *saved = IRO_FuncKills;
        IRO_FuncKills = kills;
        IRO_SetFuncKills(n);
        IRO_FuncKills = saved;
        // A store by name is an access; a store through a pointer may
        // reach the variable in memory.
        if (!(IRO_IsAssignmentNode(n) && n->a && n->a->kind == LK_MONADIC && n->a->op == EINDIRECT &&
              isObjRef(n->a->a) && accounted.count(n->a->a)))
            invalidate(cands, kills);
    });
    std::vector<Candidate *> valid;
    for (auto &[o, c] : cands)
        if (!c.invalid && IRO_GetVarRecord(o, false, true))
            valid.push_back(&c);
    if (valid.empty())
        return false;
    // The same order every time: by the first access's place in the list.
    std::sort(valid.begin(), valid.end(),
              [](const Candidate *a, const Candidate *b) { return a->refs.front()->index < b->refs.front()->index; });
    FNode *exit = nullptr;
    LinearNode *exitPoint = nullptr;
    IRO_GetLoopExitNode(loop, &exit, &exitPoint);
    if (!exit || !exitPoint)
        return false;
    LinearNode *point = nullptr;
    bool created = false;
    IRO_GetOrCreatePreheader(loop, loop->header, loop->fallInNode, &point, &created);
    if (!point)
        return false;
    // The load copies go in just ahead of the preheader's insertion point, so a node must precede
    // it there.
    LinearNode *load = before(loop->preheader, point);
    // The exit node (made afresh when the exit target had other entries) is
    // reached from the loop alone.
    IRO_GetLoopExitNode(loop, &exit, &exitPoint);
    if (!load || !exit || !exitPoint)
        return false;
    // The write-back must follow the exit's label, or a jump to that label would skip it. Without
    // a label it goes ahead of the exit point, and if that is the block's first node, the whole
    // function's list is searched for the node linked in front of it.
    LinearNode *store = exit->first->kind == LK_LABEL ? exit->first : before(exit, exitPoint);
    if (!store)
        for (LinearNode *n = IRO_FirstLinear; n; n = n->next)
            if (n->next == exit->first) {
                store = n;
                break;
            }
    if (!store)
        return false;
    for (Candidate *c : valid) {
        Object *temp = CFunc_NewTemporaryLocal(c->type);
        IRO_GetVarRecord(temp, true, true);
        IRO_Log("Keeping variable %d in a temporary across the loop at %d\n",
                int(static_cast<IroVar *>(c->object->iroVar)->index), int(loop->header->index));
        // Loaded even if the loop only writes the variable: when the write sits on a path not
        // taken, the copy at the exit must put back the old value.
        copyVar(&load, temp, c->object, c->type, load);
        if (c->written && !CParser_IsReadOnlyType(c->object->type, c->object->qual))
            copyVar(&store, c->object, temp, c->type, store);
        // Only the address operand changes; the indirections and assignments above it stay as they
        // are and now work on the temporary.
        for (LinearNode *r : c->refs)
            r->enode = CExpr_NewObjRefNode(temp, false);
    }
    return true;
}

}  // namespace

uint8_t IRO_OptimizeNonRegAccesses()
{
    if (IRO_CurrentFunctionHasTry())
        return 0;
    // The callback's result tells whether the loop was changed.
    return IRO_RepeatLoopRounds(transform, true);
}
