#include "FrontEnd/Optimizer/IroInvariantExprs.h"

#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CFunc.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/Optimizer/BitVector.h"
#include "FrontEnd/Optimizer/IroDependsKills.h"
#include "FrontEnd/Optimizer/IroEval.h"
#include "FrontEnd/Optimizer/IroFlowgraph.h"
#include "FrontEnd/Optimizer/IroHooks.h"
#include "FrontEnd/Optimizer/IroLinear.h"
#include "FrontEnd/Optimizer/IroLog.h"
#include "FrontEnd/Optimizer/IroLoop.h"
#include "FrontEnd/Optimizer/IroLoopTransform.h"
#include "FrontEnd/Optimizer/IroType.h"
#include "FrontEnd/Optimizer/IroUtil.h"
#include "FrontEnd/Optimizer/IroVars.h"

#include <vector>

namespace {

bool wholeValue(const Type *t)
{
    return t && (IRO_IsIntegralType(const_cast<Type *>(t)) || IRO_IsPointerType(const_cast<Type *>(t)));
}

// A tree the loop may compute before it: invariant, integer or pointer
// valued, without effects, faults or volatile reads, made of constants,
// loads of named variables and arithmetic that cannot trap.
bool movable(LinearNode *n)
{
    if (!n || !(n->flags & LN_LOOP_INVARIANT) || (n->flags & LN_COULD_ERROR) || !wholeValue(n->type))
        return false;
    switch (n->kind) {
    case LK_OPERAND:
        // An object's address may move too: its variable then escapes
        // (`escape`). The mark of a store's target on the object's address
        // says what the store writes, not that the address changes: the
        // stored element's address leaves as a read one does.
        return n->enode && (n->op == EINTCONST || n->op == EOBJREF);
    case LK_MONADIC:
        switch (n->op) {
        case EINDIRECT: {
            if (n->flags & LN_ASSIGNED)
                return false;
            LinearNode *a = n->a;
            if ((n->flags & LN_BITFIELD_INDIRECT) || !a || a->kind != LK_OPERAND || a->op != EOBJREF || !a->enode ||
                !a->enode->object)
                return false;
            Object *o = a->enode->object;
            return !CParser_IsVolatileObject(o) &&
                   !CParser_IsVolatileType(n->type, n->qualifiers & (LQ_CONST | LQ_VOLATILE)) && o->type &&
                   n->type->size == o->type->size;
        }
        case EMONMIN:
        case EBINNOT: return movable(n->a);
        case ETYPCON: return wholeValue(n->a ? n->a->type : nullptr) && movable(n->a);
        default: return false;
        }
    case LK_DIADIC:
        switch (n->op) {
        case EADD:
        case ESUB:
        case EMUL:
        case EAND:
        case EOR:
        case EXOR: return movable(n->a) && movable(n->b);
        case ESHL:
        case ESHR:
            // A count the type cannot shift by is left where it is.
            return IRO_IsIntConstOperand(n->b) && IRO_IntConstValue(n->b) < 32 && movable(n->a);
        default: return false;
        }
    default: return false;
    }
}

// Worth a temporary: some operation, not a lone constant or load, and not
// an operation of constants alone (folding's work).
bool worthMoving(LinearNode *n)
{
    if (n->kind != LK_DIADIC && !(n->kind == LK_MONADIC && n->op != EINDIRECT))
        return false;
    return !(IRO_IsConstOperand(n->a) && (!n->b || IRO_IsConstOperand(n->b)));
}

LinearNode *newNode(uint8_t kind, uint8_t op, Type *type, uint32_t flags, const LinearNode *like)
{
    LinearNode *n = IRO_AllocLinearNode(kind);
    n->op = op;
    n->type = type;
    n->flags = flags;
    n->index = IRO_NumLinear++;
    n->statement = like ? like->statement : nullptr;
    return n;
}

// conv(a ± b), a conversion between integers of one width over a sum
// whose one side may leave the loop and the other not, becomes
// conv(a) ± conv(b) in the conversion's place; any other conversion is
// returned as it is. The sum wraps the same in either type.
LinearNode *throughConversion(LinearNode *conv)
{
    LinearNode *s = conv->a;
    if (!s || s->kind != LK_DIADIC || (s->op != EADD && s->op != ESUB) || !s->type || !conv->type ||
        !IRO_IsIntegralType(s->type) || !IRO_IsIntegralType(conv->type) || s->type->size != conv->type->size ||
        s->type->size != 4 || movable(s->a) == movable(s->b))
        return conv;
    for (LinearNode **side : {&s->a, &s->b}) {
        LinearNode *operand = *side;
        LinearNode *widened =
            newNode(LK_MONADIC, ETYPCON, conv->type, LN_REFFED | (operand->flags & LN_LOOP_INVARIANT), conv);
        widened->a = operand;
        IRO_InsertNodeAfter(operand, widened);
        IRO_FoldNode(widened);
        *side = widened;
    }
    s->type = conv->type;
    s->flags |= conv->flags & ~LN_BLOCK_START;
    // The conversion's place in the list becomes a Nop; the sum, already
    // before it, takes its users.
    conv->kind = LK_NOP;
    conv->flags &= LN_BLOCK_START;
    conv->a = nullptr;
    return s;
}

// The multiplier a product or a shift left by a constant stands for; 0
// when it is neither.
uint64_t multiplier(const LinearNode *n)
{
    if (!n || n->kind != LK_DIADIC || !IRO_IsIntConstOperand(n->b))
        return 0;
    uint64_t c = IRO_IntConstValue(n->b);
    if (n->op == EMUL)
        return c;
    if (n->op == ESHL && c < 32)
        return uint64_t(1) << c;
    return 0;
}

// (x * c1) * c2 as x * (c1 * c2), the same value in the type's wrapping
// arithmetic, when both products are of one integer width; a conversion
// of that width between them (a subscript widened to the address type)
// moves onto x, since it changes no bit.
void joinScales(LinearNode *p)
{
    LinearNode *inner = p->a, *conv = nullptr;
    if (!p->type || !IRO_IsIntegralType(p->type) || !inner)
        return;
    if (inner->kind == LK_MONADIC && inner->op == ETYPCON && inner->type == p->type) {
        conv = inner;
        inner = conv->a;
    }
    uint64_t outer = multiplier(p), scale = multiplier(inner);
    if (!outer || !scale || !inner->type || !IRO_IsIntegralType(inner->type) || inner->type->size != p->type->size ||
        (inner->flags & LN_LOOP_INVARIANT) || (conv && (conv->flags & LN_LOOP_INVARIANT)))
        return;
    uint64_t joined = outer * scale;
    IRO_NormalizeConstForType(&joined, p->type);
    p->op = EMUL;
    if (conv) {
        conv->a = inner->a;
        p->a = conv;
    } else {
        p->a = inner->a;
    }
    p->b->type = p->type;
    IRO_MakeIntConstNode(p->b, joined);
    IRO_NopExprTree(inner->b);
    inner->kind = LK_NOP;
    inner->flags &= LN_BLOCK_START;
    inner->a = inner->b = nullptr;
}

// (x + k) * c with k invariant and c a constant becomes x * c + k * c, so
// that k * c can leave the loop; the same for x - k, k + x and k - x, and
// for a shift left by a constant.
// Multiplication distributes over addition in the type's wrapping
// arithmetic, so the value is unchanged.
void distribute(LinearNode *m)
{
    if (!m)
        return;
    if (m->kind == LK_MONADIC) {
        distribute(m->a);
        return;
    }
    if (m->kind != LK_DIADIC)
        return;
    distribute(m->a);
    distribute(m->b);
    // A shift by a constant count is a multiply by a power of two.
    if (!IRO_IsIntConstOperand(m->b) || (m->op != EMUL && !(m->op == ESHL && IRO_IntConstValue(m->b) < 32)) ||
        (m->flags & LN_LOOP_INVARIANT) || !m->type || !IRO_IsIntegralType(m->type))
        return;
    LinearNode *s = m->a, *c = m->b;
    // An element's scaling often multiplies a subscript widened to the
    // address type: a conversion of the same width changes no bit, so the
    // sum under it may be taken apart as well.
    if (s && s->kind == LK_MONADIC && s->op == ETYPCON && s->type == m->type)
        m->a = s = throughConversion(s);
    if (!s || s->kind != LK_DIADIC || (s->op != EADD && s->op != ESUB) || s->type != m->type)
        return;
    bool leftMoves = movable(s->a), rightMoves = movable(s->b);
    if (leftMoves == rightMoves)
        return;
    LinearNode *products[2];
    LinearNode *operands[2] = {s->a, s->b};
    for (int k = 0; k < 2; ++k) {
        LinearNode *at = operands[k];
        LinearNode *scale = IRO_CopyExprTreeAfter(c, &at);
        LinearNode *p = newNode(LK_DIADIC, m->op, m->type, LN_REFFED, m);
        p->a = operands[k];
        p->b = scale;
        if (k == 0 ? leftMoves : rightMoves) {
            p->flags |= LN_LOOP_INVARIANT;
            scale->flags |= LN_LOOP_INVARIANT;
        }
        IRO_InsertNodeAfter(at, p);
        // A constant's product is a constant, which the regrouping of the
        // address leaves for the addressing mode.
        if (IRO_IsIntConstOperand(operands[k]))
            IRO_FoldNode(p);
        products[k] = p;
    }
    // The product that stays may scale a scaled value, as an element's
    // size scales a subscript (i * 4) * 4: one product, i * 16, is what
    // strength reduction takes as a step of the induction.
    joinScales(leftMoves ? products[1] : products[0]);
    IRO_Log("Distributing the multiply %d over a partly invariant sum\n", int(m->index));
    m->op = s->op;
    m->a = products[0];
    m->b = products[1];
    s->kind = LK_NOP;
    s->flags &= LN_BLOCK_START;
    IRO_NopExprTree(c);
    // The product that stays may hold a sum of its own under a conversion,
    // as an unrolled copy's (i + 1) does: its invariant part leaves too.
    distribute(leftMoves ? products[1] : products[0]);
}

// The terms an address adds up, left to right, through the sums of its
// own width; false when a term is of another width.
bool addressTerms(LinearNode *n, uint32_t width, std::vector<LinearNode *> &terms, std::vector<LinearNode *> &sums)
{
    while (n && n->kind == LK_DIADIC && n->op == EADD && n->type && n->type->size == width) {
        sums.push_back(n);
        if (!addressTerms(n->a, width, terms, sums))
            return false;
        n = n->b;
    }
    if (!n || !n->type || n->type->size != width)
        return false;
    terms.push_back(n);
    return true;
}

// The sum an access adds up, regrouped as (the terms that may leave the
// loop) + (the others) + (the constants), so that the first group is one
// tree of its own for the motion to take, and the constants stay for the
// addressing mode. In the type's wrapping arithmetic the order of the
// terms does not change the value. The terms stay where they are in the
// list; only the sums are new.
void regroupAddress(LinearNode *access)
{
    LinearNode *top = access->a;
    if (!top || top->kind != LK_DIADIC || top->op != EADD || !top->type || IRO_FindSideEffect(top))
        return;
    std::vector<LinearNode *> terms, sums;
    if (!addressTerms(top, top->type->size, terms, sums))
        return;
    // A term's group: 0 may leave the loop, 1 stays, 2 a constant.
    auto group = [](LinearNode *t) { return IRO_IsIntConstOperand(t) ? 2 : movable(t) ? 0 : 1; };
    std::vector<LinearNode *> order;
    size_t leading = 0;
    bool pointer = false;
    for (int g = 0; g < 3; ++g)
        for (LinearNode *t : terms)
            if (group(t) == g) {
                order.push_back(t);
                leading += g == 0;
                pointer |= IRO_IsPointerType(t->type);
            }
    // One movable term moves as well where it is; without a pointer term
    // the sums would not be addresses.
    if (leading < 2 || !pointer)
        return;
    // Already in that shape: each sum adds the next term to the ones before.
    bool shaped = true;
    LinearNode *cur = top;
    for (size_t k = order.size() - 1; k > 0 && shaped; --k) {
        shaped = cur->kind == LK_DIADIC && cur->op == EADD && cur->b == order[k];
        cur = cur->a;
    }
    if (shaped && cur == order[0])
        return;
    LinearNode *sum = order[0], *after = top;
    for (size_t k = 1; k < order.size(); ++k) {
        LinearNode *t = order[k];
        Type *type = IRO_IsPointerType(sum->type) ? sum->type : t->type;
        uint32_t flags = k == order.size() - 1 ? top->flags : LN_REFFED;
        if (k < leading)
            flags |= LN_LOOP_INVARIANT;
        LinearNode *add = newNode(LK_DIADIC, EADD, type, flags, top);
        add->a = sum;
        add->b = t;
        IRO_InsertNodeAfter(after, add);
        after = sum = add;
    }
    access->a = sum;
    for (LinearNode *old : sums) {
        old->kind = LK_NOP;
        old->flags &= LN_BLOCK_START;
    }
}

using Root = InvariantRoot;

void collectRoots(LinearNode **slot, std::vector<Root> &roots)
{
    LinearNode *n = *slot;
    if (!n)
        return;
    if (movable(n)) {
        // An invariant address leaves its constant offset in the loop, where
        // the addressing mode adds it for nothing.
        while (n->kind == LK_DIADIC && IRO_IsPointerType(n->type) && (n->op == EADD || n->op == ESUB)) {
            if (IRO_IsIntConstOperand(n->b))
                slot = &n->a;
            else if (n->op == EADD && IRO_IsIntConstOperand(n->a))
                slot = &n->b;
            else
                break;
            n = *slot;
        }
        if (worthMoving(n))
            roots.push_back({slot, n});
        return;
    }
    switch (n->kind) {
    case LK_MONADIC: collectRoots(&n->a, roots); break;
    case LK_DIADIC:
        // An assignment's target is left alone; its address may move.
        if (IRO_IsAssignmentNode(n) && n->a && n->a->kind == LK_MONADIC && n->a->op == EINDIRECT)
            collectRoots(&n->a->a, roots);
        else
            collectRoots(&n->a, roots);
        collectRoots(&n->b, roots);
        break;
    default: break;
    }
}

// The variables whose addresses the tree computes: held in a temporary,
// each is reached through a pointer from now on, and the kills of the
// stores through it must name it at once (the next loop's analysis reads
// them before the variables' flags are refreshed).
void escape(LinearNode *n)
{
    if (!n)
        return;
    if (n->kind == LK_OPERAND && n->enode && n->enode->type == EOBJREF && n->enode->object) {
        IRO_GetVarRecord(n->enode->object, false, false);
        return;
    }
    if (n->kind == LK_MONADIC && n->op == EINDIRECT)
        return;
    if (n->kind == LK_MONADIC || n->kind == LK_DIADIC)
        escape(n->a);
    if (n->kind == LK_DIADIC)
        escape(n->b);
}

// A load of `temp` linked after `*after`.
LinearNode *loadOf(Object *temp, Type *type, LinearNode **after, uint32_t flags, const LinearNode *like)
{
    ENode *ref = CExpr_NewObjRefNode(temp, false);
    LinearNode *a =
        newNode(LK_OPERAND, EOBJREF, IRO_OptimizerType(ref->rtype), LN_REFFED | LN_IND | LN_IMMIND | flags, like);
    a->enode = ref;
    IRO_InsertNodeAfter(*after, a);
    LinearNode *load = newNode(LK_MONADIC, EINDIRECT, type, LN_REFFED | flags, like);
    load->a = a;
    IRO_InsertNodeAfter(a, load);
    *after = load;
    return load;
}

bool assignsThroughAddress(const LinearNode *n)
{
    return IRO_IsAssignmentNode(const_cast<LinearNode *>(n)) && n->a && n->a->kind == LK_MONADIC &&
           n->a->op == EINDIRECT;
}

// Each statement of the loop that assigns, and each test. An expression
// statement that assigns nothing is dead or all effect: nothing of it moves.
template <typename Visit> void forEachMovingStatement(LoopRecord *loop, Visit visit)
{
    IRO_ForEachLoopMember(loop, [&visit](FNode *f) {
        for (LinearNode *n = f->first; n; n = n->next) {
            if (!(n->flags & LN_REFFED) && (assignsThroughAddress(n) || n->kind == LK_IF || n->kind == LK_IFNOT))
                visit(n);
            if (n == f->last)
                break;
        }
    });
}

bool moveFrom(LoopRecord *loop)
{
    IRO_AnalyzeLoop(loop);
    if (!IRO_FindOutsidePredecessors(loop) || (loop->flags & LP_HAS_ASM))
        return false;
    IRO_DistributePartiallyInvariantMultiplies(loop);
    IRO_MoveInvariantsInAddressExpr(loop);
    std::vector<Root> roots;
    IRO_MarkInvariantExprRoots(loop, roots);
    if (roots.empty())
        return false;
    LinearNode *point = nullptr;
    bool created = false;
    IRO_GetOrCreatePreheader(loop, loop->header, loop->fallInNode, &point, &created);
    if (!point)
        return false;
    LinearNode *after = IRO_NodeBefore(loop->preheader, point);
    if (!after)
        return false;
    struct Moved {
        LinearNode *copy;
        Object *temp;
    };
    std::vector<Moved> moved;
    for (const Root &r : roots) {
        Object *temp = nullptr;
        for (const Moved &m : moved)
            if (m.copy->type == r.node->type && IRO_TreesEqual(m.copy, r.node)) {
                temp = m.temp;
                break;
            }
        if (!temp) {
            temp = CFunc_NewTemporaryLocal(r.node->type);
            IRO_GetVarRecord(temp, true, true);
            LinearNode *copy = IRO_CopyExprTreeAfter(r.node, &after);
            copy->flags |= LN_REFFED;
            // Taken from a store's address, the copy may carry the store's
            // mark on its object; before the loop it only reads the address.
            IRO_WalkTree(
                copy,
                [](LinearNode *n, int pre, void *) {
                    if (pre && n->kind == LK_OPERAND)
                        n->flags &= ~(LN_ASSIGNED | LN_USED);
                },
                nullptr);
            ENode *ref = CExpr_NewObjRefNode(temp, false);
            LinearNode *a = newNode(LK_OPERAND, EOBJREF, IRO_OptimizerType(ref->rtype),
                                    LN_REFFED | LN_IND | LN_IMMIND | LN_ASSIGNED, r.node);
            a->enode = ref;
            IRO_InsertNodeAfter(after, a);
            LinearNode *target = newNode(LK_MONADIC, EINDIRECT, r.node->type, LN_REFFED | LN_ASSIGNED, r.node);
            target->a = a;
            IRO_InsertNodeAfter(a, target);
            LinearNode *assign = newNode(LK_DIADIC, EASS, r.node->type, 0, r.node);
            assign->a = target;
            assign->b = copy;
            IRO_InsertNodeAfter(target, assign);
            after = assign;
            moved.push_back({copy, temp});
            escape(copy);
            IRO_Log("Moving invariant expression %d to a temporary\n", int(r.node->index));
        }
        LinearNode *at = r.node;
        LinearNode *load = loadOf(temp, r.node->type, &at, 0, r.node);
        *r.slot = load;
        IRO_NopExprTree(r.node);
    }
    return true;
}

}  // namespace

void IRO_DistributePartiallyInvariantMultiplies(LoopRecord *loop)
{
    forEachMovingStatement(loop, [](LinearNode *n) {
        bool test = n->kind == LK_IF || n->kind == LK_IFNOT;
        distribute(test ? n->b : n->a->a);
        if (n->kind == LK_DIADIC)
            distribute(n->b);
    });
}

void IRO_MoveInvariantsInAddressExpr(LoopRecord *loop)
{
    IRO_ForEachLoopMember(loop, [](FNode *f) {
        for (LinearNode *n = f->first; n; n = n->next) {
            if (n->kind == LK_MONADIC && n->op == EINDIRECT && !(n->flags & LN_BITFIELD_INDIRECT))
                regroupAddress(n);
            if (n == f->last)
                break;
        }
    });
}

void IRO_MarkInvariantExprRoots(LoopRecord *loop, std::vector<InvariantRoot> &roots)
{
    forEachMovingStatement(loop, [&roots](LinearNode *n) {
        if (n->kind == LK_IF || n->kind == LK_IFNOT) {
            collectRoots(&n->b, roots);
            return;
        }
        collectRoots(&n->a->a, roots);
        if (n->kind == LK_DIADIC)
            collectRoots(&n->b, roots);
    });
}

uint8_t IRO_MoveInvariantExpressions()
{
    if (IRO_CurrentFunctionHasTry())
        return 0;
    return IRO_RepeatLoopRounds(moveFrom, true);
}
