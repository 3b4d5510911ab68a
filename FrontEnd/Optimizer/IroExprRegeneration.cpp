#include "FrontEnd/Optimizer/IroExprRegeneration.h"

#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/Common/NameTable.h"
#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CFunc.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/C/CScope.h"
#include "FrontEnd/Common/IroMalloc.h"
#include "FrontEnd/Optimizer/BitVector.h"
#include "FrontEnd/Optimizer/IroDependsKills.h"
#include "FrontEnd/Optimizer/IroFlowgraph.h"
#include "FrontEnd/Optimizer/IroHooks.h"
#include "FrontEnd/Optimizer/IroJump.h"
#include "FrontEnd/Optimizer/IroLinear.h"
#include "FrontEnd/Optimizer/IroLog.h"
#include "FrontEnd/Optimizer/IroOpTables.h"
#include "FrontEnd/Optimizer/IroType.h"
#include "FrontEnd/Optimizer/IroUseDef.h"
#include "FrontEnd/Optimizer/IroUtil.h"
#include "FrontEnd/Optimizer/IroVars.h"

#include <cstring>
#include <unordered_map>
#include <vector>

namespace {

using CombinedRoutine = Object *(*)(LinearNode *a, LinearNode *b);

[[noreturn]] void internal(int line) { CError_Internal("FrontEnd/Optimizer/IroExprRegeneration", line); }

BitVector *newSet()
{
    BitVector *v;
    BitVect_Alloc(&v, IRO_NumVars + 1);
    return v;
}

// The sets may differ in size: temporaries made on the way add variables.
bool meets(const BitVector *a, const BitVector *b)
{
    uint32_t n = a->size < b->size ? a->size : b->size;
    for (uint32_t i = 0; i < n; ++i)
        if (a->data[i] & b->data[i])
            return true;
    return false;
}

void addTo(const BitVector *from, BitVector *to)
{
    uint32_t n = from->size < to->size ? from->size : to->size;
    for (uint32_t i = 0; i < n; ++i)
        to->data[i] |= from->data[i];
}

// A flow node already changed in this sweep: its edges are stale until the
// graph is rebuilt.
bool touched(std::initializer_list<const FNode *> nodes)
{
    for (const FNode *f : nodes)
        if (!f || f->visited)
            return true;
    return false;
}

void touch(std::initializer_list<FNode *> nodes)
{
    for (FNode *f : nodes)
        f->visited = 1;
}

bool isRoot(const LinearNode *n) { return n->kind != LK_NOP && !(n->flags & LN_REFFED); }

// The statement-level nodes of a block, in order.
std::vector<LinearNode *> rootsOf(const FNode *f)
{
    std::vector<LinearNode *> roots;
    for (LinearNode *n = f->first; n; n = n->next) {
        if (isRoot(n))
            roots.push_back(n);
        if (n == f->last)
            break;
    }
    return roots;
}

bool isBranch(const LinearNode *n) { return n && (n->kind == LK_IF || n->kind == LK_IFNOT); }

bool scalarType(const Type *t)
{
    return t && (t->kind == TK_INT || t->kind == TK_ENUM || t->kind == TK_POINTER || t->kind == TK_FLOAT);
}

// A store through a direct target: `*&v = value` of a scalar, not
// volatile, not a bit-field. The variable comes back in `var`.
bool plainStore(const LinearNode *n, Object **var)
{
    if (!n || n->kind != LK_DIADIC || n->op != EASS || !scalarType(n->type))
        return false;
    const LinearNode *t = n->a;
    if (!t || t->kind != LK_MONADIC || t->op != EINDIRECT || (t->flags & LN_BITFIELD_INDIRECT) ||
        (t->qualifiers & LQ_VOLATILE))
        return false;
    const LinearNode *address = t->a;
    if (!address || address->kind != LK_OPERAND || !address->enode || address->enode->type != EOBJREF ||
        !address->enode->object)
        return false;
    if (CParser_IsVolatileType(t->type, t->qualifiers & (Q_CONST | Q_VOLATILE)))
        return false;
    *var = address->enode->object;
    return true;
}

bool localStore(const LinearNode *n, Object **var) { return plainStore(n, var) && (*var)->datatype == DATA_KIND_LOCAL; }

bool isIntConstValue(LinearNode *n, uint64_t v) { return IRO_IsIntConstOperand(n) && IRO_IntConstValue(n) == v; }

// The variable's address, for a read (`assigned` false) or as a target.
LinearNode *addressOf(Object *var, bool assigned, const LinearNode *like, LinearNode **after)
{
    ENode *ref = CExpr_NewObjRefNode(var, false);
    LinearNode *a =
        IRO_NewLinearNodeLike(LK_OPERAND, EOBJREF, IRO_OptimizerType(ref->rtype),
                              LN_REFFED | LN_IND | LN_IMMIND | (assigned ? uint32_t(LN_ASSIGNED) : 0u), like);
    a->enode = ref;
    IRO_InsertNodeAfter(*after, a);
    *after = a;
    return a;
}

LinearNode *varAccess(Object *var, Type *type, bool assigned, const LinearNode *like, LinearNode **after)
{
    LinearNode *address = addressOf(var, assigned, like, after);
    LinearNode *load =
        IRO_NewLinearNodeLike(LK_MONADIC, EINDIRECT, type, LN_REFFED | (assigned ? uint32_t(LN_ASSIGNED) : 0u), like);
    load->a = address;
    IRO_InsertNodeAfter(*after, load);
    *after = load;
    return load;
}

// The list node before `node`, found from the start of its block (or of
// the list); null when `node` heads the list.
LinearNode *nodeBefore(LinearNode *node)
{
    LinearNode *before = nullptr;
    for (LinearNode *n = IRO_FirstLinear; n && n != node; n = n->next)
        before = n;
    return before;
}

// A place to link new nodes in front of `node`: the node before it, or a
// new Nop heading the list.
LinearNode *placeBefore(LinearNode *node)
{
    if (LinearNode *before = nodeBefore(node))
        return before;
    LinearNode *head = IRO_AllocLinearNode(LK_NOP);
    head->statement = node->statement;
    head->index = IRO_NumLinear++;
    head->next = IRO_FirstLinear;
    IRO_FirstLinear = head;
    return head;
}

// A label made a Nop no longer starts a block: the code around it becomes
// one block when the graph is rebuilt, which the enclosing shapes need.
void nop(LinearNode *n)
{
    if (!n)
        return;
    if (n->kind == LK_LABEL)
        n->flags &= ~LN_BLOCK_START;
    n->kind = LK_NOP;
}

// Puts `replacement` where `parent` reads `child`.
bool replaceOperand(LinearNode *parent, LinearNode *child, LinearNode *replacement)
{
    LinearNode **slots[] = {&parent->a, &parent->b, &parent->c, &parent->callee};
    for (LinearNode **s : slots)
        if (*s == child) {
            *s = replacement;
            return true;
        }
    if (parent->kind == LK_FUNCCALL)
        for (int i = 0; i < parent->argCount; ++i)
            if (parent->args[i] == child) {
                parent->args[i] = replacement;
                return true;
            }
    return false;
}

void noteParents(LinearNode *n, LinearNode *root, std::unordered_map<LinearNode *, LinearNode *> &parents,
                 std::unordered_map<LinearNode *, LinearNode *> &roots)
{
    roots[n] = root;
    auto child = [&](LinearNode *c) {
        if (c) {
            parents[c] = n;
            noteParents(c, root, parents, roots);
        }
    };
    switch (n->kind) {
    case LK_MONADIC:
    case LK_GOTOEXPR:
    case LK_RETURN:
    case LK_BEGINCATCH:
    case LK_ENDCATCH:
    case LK_ENDCATCHDTOR: child(n->a); break;
    case LK_DIADIC:
        child(n->a);
        child(n->b);
        break;
    case LK_TRIADIC:
        child(n->a);
        child(n->b);
        child(n->c);
        break;
    case LK_IF:
    case LK_IFNOT:
    case LK_SWITCH: child(n->b); break;
    case LK_FUNCCALL:
        child(n->callee);
        for (int i = 0; i < n->argCount; ++i)
            child(n->args[i]);
        break;
    default: break;
    }
}

// What the tree at `node` reads, as a fresh set; `effects` tells whether it
// has side effects.
BitVector *dependsOf(LinearNode *node, bool *effects)
{
    IRO_CollectDepends(node, true, false, true);
    *effects = IRO_HasSideEffects || IRO_TouchesVolatile;
    return IRO_Depends;
}

// What the nodes from `first` through `last` may change, skipping the
// trees of the nodes in `skip`, meets `reads`.
bool rangeKills(LinearNode *first, LinearNode *last, BitVector *reads, const std::vector<LinearNode *> &skip)
{
    std::unordered_map<LinearNode *, bool> skipped;
    for (LinearNode *s : skip) {
        std::unordered_map<LinearNode *, LinearNode *> parents, roots;
        noteParents(s, s, parents, roots);
        for (auto &r : roots)
            skipped[r.first] = true;
    }
    BitVector *kills = newSet();
    IRO_FuncKills = kills;
    for (LinearNode *n = first; n; n = n->next) {
        if (n->kind == LK_TRIADIC && n->op == ECONDASS) {
            // What the assignment it stands for changes.
            LinearNode store = *n;
            store.kind = LK_DIADIC;
            store.op = EASS;
            store.a = n->b;
            store.b = n->c;
            IRO_SetFuncKills(&store);
        } else if (n->kind != LK_NOP && !skipped.count(n)) {
            IRO_SetFuncKills(n);
        }
        if (n == last)
            break;
    }
    return meets(kills, reads);
}

// ---- logical expressions -------------------------------------------------------

// Between the store to the flag and the test, and in the second test's
// block, only the tests' own trees may stand.
bool onlyTheTest(const std::vector<LinearNode *> &roots, size_t from)
{
    return roots.size() == from + 1 && isBranch(roots.back());
}

// The one read of the flag, by name in the first statement of the join
// block, when nothing else reads it, no other definition reaches it and
// nothing else in that statement has an effect the moved evaluation could
// cross; else null.
LinearNode *singleRead(Object *t, LinearNode *firstStore, LinearNode *secondStore, FNode *j,
                       const std::vector<LinearNode *> &rj)
{
    auto *v = static_cast<IroVar *>(t->iroVar);
    if (!v || v->addressed || rj.size() < 2)
        return nullptr;
    UseRecord *only = IRO_VarUses(v);
    if (!only || only->varNext || only->fnode != j || only->reachingCount != 2)
        return nullptr;
    bool firstSeen = false, secondSeen = false;
    for (DefRecord *d = IRO_VarDefs(v); d; d = d->varNext) {
        bool reaches = BitVect_TestBit(d->number, only->reaching);
        if (d->node == firstStore)
            firstSeen = reaches;
        else if (d->node == secondStore)
            secondSeen = reaches;
        else if (reaches)
            return nullptr;
    }
    if (!firstSeen || !secondSeen)
        return nullptr;
    LinearNode *root = rj[1];
    std::unordered_map<LinearNode *, LinearNode *> parents, roots;
    noteParents(root, root, parents, roots);
    auto p = parents.find(only->node);
    if (p == parents.end())
        return nullptr;
    LinearNode *read = p->second;
    if (read->kind != LK_MONADIC || read->op != EINDIRECT || !IRO_TypesMatch(read->type, secondStore->type) ||
        !roots.count(read))
        return nullptr;
    // Every other part of the statement is free of effects, but for the
    // calls the read is an argument of: they run after their arguments,
    // the moved evaluation among them.
    std::vector<LinearNode *> parts;
    switch (root->kind) {
    case LK_IF:
    case LK_IFNOT: parts = {root->b}; break;
    case LK_RETURN: parts = {root->a}; break;
    case LK_FUNCCALL: parts = {root}; break;
    case LK_DIADIC:
        if (root->op != EASS)
            return nullptr;
        parts = {root->a, root->b};
        break;
    default: return nullptr;
    }
    std::unordered_map<LinearNode *, bool> callsAbove;
    for (auto up = parents.find(read); up != parents.end(); up = parents.find(up->second))
        if (up->second->kind == LK_FUNCCALL)
            callsAbove[up->second] = true;
    for (LinearNode *part : parts) {
        if (!part)
            return nullptr;
        std::unordered_map<LinearNode *, LinearNode *> sub, subRoots;
        noteParents(part, part, sub, subRoots);
        for (auto &n : subRoots) {
            LinearNode *x = n.first;
            if (x == read || x == read->a || callsAbove.count(x))
                continue;
            if (IRO_IsSideEffectNode(x) || (x->kind == LK_TRIADIC && OpAssigns[x->op]))
                return nullptr;
            if (x->type && CParser_IsVolatileType(x->type, x->qualifiers & (Q_CONST | Q_VOLATILE)))
                return nullptr;
        }
    }
    return read;
}

bool rebuildLogical(FNode *f)
{
    if (f->numSucc != 2)
        return false;
    std::vector<LinearNode *> rf = rootsOf(f);
    if (rf.size() < 2 || !isBranch(rf.back()))
        return false;
    LinearNode *first = rf[rf.size() - 2], *test1 = rf.back();
    Object *t;
    if (!localStore(first, &t) || !IRO_IsIntConstOperand(first->b))
        return false;
    uint64_t k = IRO_IntConstValue(first->b);
    if (k > 1 || (k == 1) != (test1->kind == LK_IF))
        return false;
    FNode *g = f->nextNode;
    FNode *h = g ? g->nextNode : nullptr;
    FNode *j = h ? h->nextNode : nullptr;
    if (!j || g->numPred != 1 || h->numPred != 1 || h->numSucc != 1 || j->numPred != 3 || touched({f, g, h, j}))
        return false;
    if (IRO_LabelNode(test1->label) != j)
        return false;
    std::vector<LinearNode *> rg = rootsOf(g), rh = rootsOf(h), rj = rootsOf(j);
    if (!onlyTheTest(rg, 0) || rg.back()->kind != test1->kind || rg.back()->label != test1->label)
        return false;
    LinearNode *test2 = rg.back();
    Object *t2;
    if (rh.size() != 1 || !localStore(rh[0], &t2) || t2 != t || !isIntConstValue(rh[0]->b, 1 - k) ||
        !IRO_TypesMatch(rh[0]->type, first->type))
        return false;
    if (rj.empty() || rj[0]->kind != LK_LABEL || rj[0]->label != test1->label)
        return false;
    LinearNode *second = rh[0];
    if (!IRO_SameExceptionActions(first->statement, second->statement) ||
        !IRO_SameExceptionActions(test1->statement, test2->statement))
        return false;
    // The logical node replaces the second store's value, in the second
    // store's place: both conditions are evaluated before it, and nothing
    // but the tests stands between.
    touch({f, g, h, j});
    LinearNode *logical =
        IRO_NewLinearNodeLike(LK_DIADIC, test1->kind == LK_IF ? ELOR : ELAND, second->type, LN_REFFED, second);
    logical->a = test1->b;
    logical->b = test2->b;
    LinearNode *at = second->b;
    IRO_NopExprTree(second->b);
    IRO_InsertNodeAfter(at, logical);
    second->b = logical;
    IRO_NopExprTree(first);
    nop(test1);
    nop(test2);
    // The flag's only read takes the logical node itself, so that a test of
    // it branches on the conditions directly.
    if (LinearNode *read = singleRead(t, first, second, j, rj)) {
        std::unordered_map<LinearNode *, LinearNode *> parents, roots;
        for (LinearNode *r : rj)
            noteParents(r, r, parents, roots);
        auto p = parents.find(read);
        if (p != parents.end() && replaceOperand(p->second, read, logical)) {
            if (read->flags & LN_CALL_ARG)
                IRO_MarkArgumentTree(logical);
            IRO_NopExprTree(read);
            IRO_NopExprTree(second->a);
            nop(second);
        }
    }
    IRO_Log("Rebuilt %s at %d\n", logical->op == ELOR ? "ELOR" : "ELAND", int(logical->index));
    return true;
}

// ---- conditional expressions ----------------------------------------------------

// A block of nothing but labels, Nops and a Return of a value.
LinearNode *returnOnly(const FNode *f, bool labelFirst, CodeLabel *label)
{
    std::vector<LinearNode *> roots = rootsOf(f);
    size_t i = 0;
    if (labelFirst) {
        if (roots.empty() || roots[0]->kind != LK_LABEL || roots[0]->label != label)
            return nullptr;
        i = 1;
    }
    if (roots.size() != i + 1 || roots[i]->kind != LK_RETURN || !roots[i]->a || !scalarType(roots[i]->a->type))
        return nullptr;
    return roots[i];
}

bool rebuildCondReturn(FNode *f)
{
    if (f->numSucc != 2 || !isBranch(f->last))
        return false;
    LinearNode *branch = f->last;
    FNode *n = f->nextNode, *s = IRO_LabelNode(branch->label);
    if (!n || !s || n == s || n->numSucc || s->numSucc || n->numPred != 1 || s->numPred != 1 || touched({f, n, s}))
        return false;
    LinearNode *rn = returnOnly(n, false, nullptr), *rs = returnOnly(s, true, branch->label);
    if (!rn || !rs || !IRO_TypesMatch(rn->a->type, rs->a->type) ||
        !IRO_SameExceptionActions(branch->statement, rn->statement) ||
        !IRO_SameExceptionActions(branch->statement, rs->statement))
        return false;
    // The selection takes the place of the second return, which follows
    // the first: both values stand before it, and only roots count.
    if (n->nextNode != s)
        return false;
    touch({f, n, s});
    LinearNode *nv = rn->a, *sv = rs->a;
    LinearNode *cond = IRO_NewLinearNodeLike(LK_TRIADIC, ECOND, nv->type, LN_REFFED, rs);
    cond->a = branch->b;
    cond->b = branch->kind == LK_IF ? sv : nv;
    cond->c = branch->kind == LK_IF ? nv : sv;
    IRO_InsertNodeAfter(sv, cond);
    rs->a = cond;
    nop(rn);
    nop(rootsOf(s)[0]);
    nop(branch);
    IRO_Log("Rebuilt ECOND return at %d\n", int(cond->index));
    return true;
}

// An arm of a diamond: an optional label (the one given), one plain store
// to a local, an optional goto to `join`.
LinearNode *armStore(const FNode *f, CodeLabel *label, CodeLabel *join, LinearNode **jump)
{
    std::vector<LinearNode *> roots = rootsOf(f);
    size_t i = 0;
    *jump = nullptr;
    if (label) {
        if (roots.empty() || roots[0]->kind != LK_LABEL || roots[0]->label != label)
            return nullptr;
        i = 1;
    }
    if (i >= roots.size())
        return nullptr;
    LinearNode *store = roots[i++];
    if (i < roots.size()) {
        if (roots[i]->kind != LK_GOTO || roots[i]->label != join || i + 1 != roots.size())
            return nullptr;
        *jump = roots[i];
    }
    Object *var;
    return localStore(store, &var) ? store : nullptr;
}

bool rebuildCondAtJoin(FNode *j)
{
    if (j->numPred != 2 || !j->first || j->first->kind != LK_LABEL)
        return false;
    FNode *p1 = IRO_NodeTable[j->pred[0]], *p2 = IRO_NodeTable[j->pred[1]];
    if (p1->numSucc != 1 || p2->numSucc != 1 || p1->numPred != 1 || p2->numPred != 1 || p1->pred[0] != p2->pred[0])
        return false;
    FNode *d = IRO_NodeTable[p1->pred[0]];
    if (d->numSucc != 2 || !isBranch(d->last) || !IRO_Dominates(d, j) || touched({d, p1, p2, j}))
        return false;
    LinearNode *branch = d->last;
    FNode *other = d->nextNode, *taken = IRO_LabelNode(branch->label);
    if (!other || !taken || other == taken || other->nextNode != taken || taken->nextNode != j)
        return false;
    if (!((other == p1 && taken == p2) || (other == p2 && taken == p1)))
        return false;
    CodeLabel *joinLabel = j->first->label;
    LinearNode *otherJump, *takenJump;
    LinearNode *so = armStore(other, nullptr, joinLabel, &otherJump);
    LinearNode *st = armStore(taken, branch->label, joinLabel, &takenJump);
    if (!so || !st || !otherJump)
        return false;
    Object *vo, *vt;
    localStore(so, &vo);
    localStore(st, &vt);
    if (vo != vt || !IRO_TypesMatch(so->type, st->type) || !IRO_TypesMatch(so->a->type, st->a->type) ||
        !IRO_SameExceptionActions(branch->statement, so->statement) ||
        !IRO_SameExceptionActions(branch->statement, st->statement))
        return false;
    // Both stores are definitions the use-def records know.
    if (IroVar *v = static_cast<IroVar *>(vo->iroVar)) {
        bool foundO = false, foundT = false;
        touch({d, p1, p2, j});
        for (DefRecord *r = IRO_VarDefs(v); r; r = r->varNext) {
            foundO |= r->node == so;
            foundT |= r->node == st;
        }
        if (!foundO || !foundT)
            return false;
    } else {
        return false;
    }
    // The variable's one read, at the join and reached by the two stores
    // alone, takes the selection itself.
    std::vector<LinearNode *> rj = rootsOf(j);
    LinearNode *read = singleRead(vo, so, st, j, rj);
    Type *type = st->type;
    Type *targetType = st->a->type;
    bool takenWhenTrue = branch->kind == LK_IF;
    LinearNode *takenValue = st->b, *otherValue = so->b;
    IRO_NopExprTree(so->a);
    nop(so);
    nop(otherJump);
    nop(takenJump);
    nop(rootsOf(taken)[0]);
    nop(branch);
    IRO_NopExprTree(st->a);
    // The taken arm's store becomes the selection in place; the join stores it.
    st->kind = LK_TRIADIC;
    st->op = ECOND;
    st->flags = LN_REFFED;
    st->a = branch->b;
    st->b = takenWhenTrue ? takenValue : otherValue;
    st->c = takenWhenTrue ? otherValue : takenValue;
    if (read) {
        std::unordered_map<LinearNode *, LinearNode *> parents, roots;
        for (LinearNode *r : rj)
            noteParents(r, r, parents, roots);
        auto p = parents.find(read);
        if (p != parents.end() && replaceOperand(p->second, read, st)) {
            if (read->flags & LN_CALL_ARG)
                IRO_MarkArgumentTree(st);
            IRO_NopExprTree(read);
            IRO_Log("Rebuilt ECOND read at %d\n", int(p->second->index));
            return true;
        }
    }
    LinearNode *at = j->first;
    LinearNode *target = varAccess(vo, targetType, true, st, &at);
    LinearNode *assign = IRO_NewLinearNodeLike(LK_DIADIC, EASS, type, 0, st);
    assign->a = target;
    assign->b = st;
    IRO_InsertNodeAfter(at, assign);
    if (j->last == j->first)
        j->last = assign;
    IRO_Log("Rebuilt ECOND at join %d\n", int(assign->index));
    return true;
}

// ---- conditional assignments ----------------------------------------------------

struct Arm {
    FNode *node;
    LinearNode *store, *label, *jump;
};

// One arm: an optional label (the one given), one store through a direct
// target, an optional goto.
bool condArm(FNode *f, CodeLabel *label, Arm *arm)
{
    std::vector<LinearNode *> roots = rootsOf(f);
    *arm = {f, nullptr, nullptr, nullptr};
    size_t i = 0;
    if (label) {
        if (roots.empty() || roots[0]->kind != LK_LABEL || roots[0]->label != label)
            return false;
        arm->label = roots[0];
        i = 1;
    }
    if (i >= roots.size())
        return false;
    arm->store = roots[i++];
    if (i < roots.size()) {
        if (roots[i]->kind != LK_GOTO || i + 1 != roots.size())
            return false;
        arm->jump = roots[i];
    }
    Object *var;
    if (plainStore(arm->store, &var))
        return true;
    // An increment or compound store whose value nothing reads is taken as
    // the plain store it is (x += v as x = x + v).
    return !(arm->store->flags & LN_REFFED) && IRO_RewriteSelfAssignment(arm->store, f) && plainStore(arm->store, &var);
}

// The code generator makes conditional assignments of integers of one,
// two, four and eight bytes, enumerations, pointers and floating values.
bool condAssignable(const LinearNode *store)
{
    const Type *t = store->a->type;
    if (!t || !IRO_TypesMatch(store->type, store->a->type))
        return false;
    if (t->kind == TK_FLOAT)
        return true;
    return (t->kind == TK_INT || t->kind == TK_ENUM || t->kind == TK_POINTER) &&
           (t->size == 1 || t->size == 2 || t->size == 4 || t->size == 8);
}

// A tree of operators and operands only, which can be copied.
bool copyable(const LinearNode *n)
{
    switch (n->kind) {
    case LK_OPERAND: return true;
    case LK_MONADIC: return copyable(n->a);
    case LK_DIADIC: return copyable(n->a) && copyable(n->b);
    case LK_TRIADIC: return copyable(n->a) && copyable(n->b) && copyable(n->c);
    default: return false;
    }
}

// The condition as a new tree after `*after`: a read of the temporary, or
// the condition negated.
LinearNode *negated(LinearNode *cond, LinearNode **after)
{
    LinearNode *n =
        IRO_NewLinearNodeLike(LK_MONADIC, ELOGNOT, IRO_OptimizerType(IRO_LogicalResultType()), LN_REFFED, cond);
    n->a = cond;
    IRO_InsertNodeAfter(*after, n);
    *after = n;
    return n;
}

void toCondAssign(LinearNode *store, LinearNode *cond)
{
    LinearNode *target = store->a, *value = store->b;
    store->kind = LK_TRIADIC;
    store->op = ECONDASS;
    store->a = cond;
    store->b = target;
    store->c = value;
}

bool buildCondAssignment(FNode *f)
{
    if (f->numSucc != 2 || !isBranch(f->last))
        return false;
    LinearNode *branch = f->last;
    FNode *labelled = IRO_LabelNode(branch->label), *a = f->nextNode;
    if (!labelled || !a || a == labelled || a->numPred != 1 || a->numSucc != 1 || touched({f, a, labelled}))
        return false;
    Arm fall, taken{};
    if (!condArm(a, nullptr, &fall))
        return false;
    FNode *join = IRO_NodeTable[a->succ[0]];
    bool twoArms = join != labelled;
    if (touched({join}))
        return false;
    if (twoArms) {
        if (labelled->numPred != 1 || labelled->numSucc != 1 || IRO_NodeTable[labelled->succ[0]] != join ||
            a->nextNode != labelled || !condArm(labelled, branch->label, &taken) || !fall.jump || !join->first ||
            join->first->kind != LK_LABEL || fall.jump->label != join->first->label)
            return false;
        if (taken.jump && taken.jump->label != join->first->label)
            return false;
    } else {
        if (fall.jump ? fall.jump->label != branch->label : a->nextNode != labelled)
            return false;
    }
    if (!IRO_SameExceptionActions(branch->statement, fall.store->statement) ||
        (twoArms && !IRO_SameExceptionActions(branch->statement, taken.store->statement)))
        return false;
    const CompilerOptions &o = copts;
    LinearNode *cond = branch->b;
    touch({f, a, labelled, join});
    // The arm run when an If is not taken, or when an IfNot is, sees the
    // condition negated.
    bool fallNegated = branch->kind == LK_IF;
    if (twoArms && o.opt_rebuildconditionals && IRO_TreesEqual(fall.store->a, taken.store->a)) {
        LinearNode *thenStore = fallNegated ? taken.store : fall.store;
        LinearNode *elseStore = fallNegated ? fall.store : taken.store;
        // The selection stands where the later of the two stores stood.
        LinearNode *later = taken.store;
        LinearNode *sel = IRO_NewLinearNodeLike(LK_TRIADIC, ECOND, later->type, LN_REFFED, later);
        sel->a = cond;
        sel->b = thenStore->b;
        sel->c = elseStore->b;
        LinearNode *at = later->b;
        IRO_InsertNodeAfter(at, sel);
        later->b = sel;
        IRO_NopExprTree(fall.store->a);
        nop(fall.store);
    } else {
        if (!condAssignable(fall.store) || (twoArms && !condAssignable(taken.store)))
            return false;
        LinearNode *fallCond = cond, *takenCond = nullptr;
        if (twoArms) {
            bool effects;
            BitVector *reads = dependsOf(cond, &effects);
            BitVector *kills = newSet();
            IRO_FuncKills = kills;
            IRO_WalkTree(fall.store, IRO_SetFuncKillsCallback, nullptr);
            bool changes = meets(kills, reads);
            auto subable = reinterpret_cast<bool (*)(LinearNode *)>(IRO_Hooks[0]);
            bool worth = o.opt_common_subs && subable && subable(cond) && !effects;
            if (effects || changes || worth || !copyable(cond)) {
                if (!o.opt_common_subs)
                    return false;
                Object *temp = CFunc_NewTemporaryLocal(cond->type);
                IRO_GetVarRecord(temp, true, true);
                LinearNode *at = cond;
                LinearNode *target = varAccess(temp, cond->type, true, cond, &at);
                LinearNode *save = IRO_NewLinearNodeLike(LK_DIADIC, EASS, cond->type, 0, branch);
                save->a = target;
                save->b = cond;
                IRO_InsertNodeAfter(at, save);
                at = fall.store->b;
                fallCond = varAccess(temp, cond->type, false, cond, &at);
                at = taken.store->b;
                takenCond = varAccess(temp, cond->type, false, cond, &at);
            } else {
                LinearNode *at = taken.store->b;
                takenCond = IRO_CopyExprTreeAfter(cond, &at);
            }
        }
        LinearNode *at = fall.store->b;
        if (fallNegated)
            fallCond = negated(fallCond, &at);
        toCondAssign(fall.store, fallCond);
        if (twoArms) {
            at = taken.store->b;
            if (!fallNegated)
                takenCond = negated(takenCond, &at);
            toCondAssign(taken.store, takenCond);
        }
    }
    nop(branch);
    // The arm's jump goes where it leads: to the taken arm that now follows,
    // or to a join somewhere else.
    if (twoArms || a->nextNode == labelled)
        nop(fall.jump);
    nop(taken.label);
    IRO_Log("Built conditional assignment at %d\n", int(fall.store->index));
    return true;
}

// ---- combined operations ------------------------------------------------------

// An operand the combined call may read again: a constant, or a read by
// name of a variable that is not volatile.
Object *plainRead(LinearNode *n)
{
    if (!n || n->kind != LK_MONADIC || n->op != EINDIRECT || (n->qualifiers & LQ_VOLATILE) ||
        (n->flags & LN_BITFIELD_INDIRECT))
        return nullptr;
    LinearNode *a = n->a;
    if (!a || a->kind != LK_OPERAND || !a->enode || a->enode->type != EOBJREF || !a->enode->object)
        return nullptr;
    if (CParser_IsVolatileType(n->type, n->qualifiers & (Q_CONST | Q_VOLATILE)))
        return nullptr;
    return a->enode->object;
}

bool integerNode(const LinearNode *n) { return n && n->type && n->type->kind == TK_INT; }

// Operators over integers that cannot fault: the combined call may compute
// their trees again before the earlier statement.
bool harmlessOperator(const LinearNode *n)
{
    if (n->kind == LK_MONADIC)
        return n->op == EMONMIN || n->op == EBINNOT || (n->op == ETYPCON && integerNode(n->a));
    switch (n->op) {
    case EADD:
    case ESUB:
    case EMUL:
    case ESHL:
    case ESHR:
    case EAND:
    case EOR:
    case EXOR: return true;
    default: return false;
    }
}

// Equal operands, compared node by node as the variables' equality does:
// constants, reads by name, and integer arithmetic over them (an unrolled
// copy divides by `i + 1` twice). That no store between the two operations
// changes what they read is `operandsStable`'s part.
bool sameOperand(LinearNode *x, LinearNode *y, int depth = 0)
{
    if (!x || !y || !IRO_TypesMatch(x->type, y->type))
        return false;
    if (IRO_IsIntConstOperand(x) && IRO_IsIntConstOperand(y))
        return IRO_IntConstValue(x) == IRO_IntConstValue(y);
    if (Object *vx = plainRead(x))
        return vx == plainRead(y);
    if (depth >= 4 || x->kind != y->kind || x->op != y->op || !integerNode(x) ||
        ((x->qualifiers ^ y->qualifiers) & (LQ_CONST | LQ_VOLATILE)) ||
        (x->kind != LK_MONADIC && x->kind != LK_DIADIC) || !harmlessOperator(x))
        return false;
    if (x->kind == LK_MONADIC)
        return sameOperand(x->a, y->a, depth + 1);
    return sameOperand(x->a, y->a, depth + 1) && sameOperand(x->b, y->b, depth + 1);
}

struct BlockTrees {
    std::unordered_map<LinearNode *, LinearNode *> parents, roots;
    std::vector<LinearNode *> order;  // the roots in order
};

void collectTrees(FNode *f, BlockTrees *t)
{
    for (LinearNode *r : rootsOf(f)) {
        t->order.push_back(r);
        noteParents(r, r, t->parents, t->roots);
    }
}

// The earlier of the two statements and the place before it where the
// combined call goes: after the statement before it in the block, or in
// front of the block's first node.
LinearNode *FindCombinedInsertPoint(LinearNode *a, LinearNode *b, const BlockTrees &t, LinearNode **rootOut)
{
    auto ra = t.roots.find(a), rb = t.roots.find(b);
    if (ra == t.roots.end() || rb == t.roots.end())
        internal(__LINE__);
    for (size_t i = 0; i < t.order.size(); ++i)
        if (t.order[i] == ra->second || t.order[i] == rb->second) {
            *rootOut = t.order[i];
            return i ? t.order[i - 1] : nullptr;
        }
    internal(__LINE__);
}

// The call `routine(operands..., &first, &second)` linked after `*after`.
LinearNode *BuildCombinedCall(Object *routine, const std::vector<LinearNode *> &operands, Object *first, Object *second,
                              Type *type, LinearNode *like, LinearNode **after)
{
    int count = int(operands.size()) + 2;
    auto **args = static_cast<LinearNode **>(IroMalloc_ArenaAlloc(uint32_t(sizeof(LinearNode *) * count)));
    for (size_t i = 0; i < operands.size(); ++i)
        args[i] = IRO_CopyExprTreeAfter(operands[i], after);
    args[count - 2] = varAccess(first, type, true, like, after);
    args[count - 1] = varAccess(second, type, true, like, after);
    for (int i = 0; i < count; ++i)
        IRO_MarkArgumentTree(args[i]);
    ENode *ref = CExpr_NewObjRefNode(routine, false);
    LinearNode *callee = IRO_NewLinearNodeLike(LK_OPERAND, EOBJREF, IRO_OptimizerType(ref->rtype), LN_REFFED, like);
    callee->enode = ref;
    IRO_InsertNodeAfter(*after, callee);
    *after = callee;
    LinearNode *call = IRO_NewLinearNodeLike(
        LK_FUNCCALL, EFUNCCALL, IRO_OptimizerType(static_cast<FunctionType *>(routine->type)->result), 0, like);
    call->callee = callee;
    call->argCount = int16_t(count);
    call->args = args;
    call->callType = routine->type;
    IRO_InsertNodeAfter(*after, call);
    *after = call;
    IRO_IsLeafFunction = false;
    return call;
}

Object *combinedTemp(Type *type)
{
    Object *temp = CFunc_NewTemporaryLocal(type);
    if (IroVar *v = IRO_GetVarRecord(temp, true, true))
        v->useWeight = 2;
    return temp;
}

// Reads the temporary where `op` stood; the tree of `op` goes.
void substitute(LinearNode *op, Object *temp, const BlockTrees &t)
{
    auto p = t.parents.find(op);
    if (p != t.parents.end()) {
        LinearNode *at = op;
        LinearNode *read = varAccess(temp, op->type, false, op, &at);
        if (!replaceOperand(p->second, op, read))
            internal(__LINE__);
    }
    IRO_NopExprTree(op);
}

// The combined call stands before the earlier statement and reads the
// operands there: legal only when nothing from there to the later
// operation may change what they read, and they have no effect.
bool operandsStable(FNode *f, LinearNode *from, LinearNode *laterRoot, const std::vector<LinearNode *> &operands,
                    const std::vector<LinearNode *> &ops)
{
    BitVector *reads = newSet();
    for (LinearNode *x : operands) {
        bool effects;
        BitVector *d = dependsOf(x, &effects);
        if (effects)
            return false;
        addTo(d, reads);
    }
    LinearNode *first = from ? from->next : f->first;
    return !rangeKills(first, laterRoot, reads, ops);
}

void replaceCombined(FNode *f, BlockTrees &t, LinearNode *a, LinearNode *b, Object *routine,
                     const std::vector<LinearNode *> &operands, LinearNode *firstOp, LinearNode *secondOp)
{
    LinearNode *root;
    LinearNode *from = FindCombinedInsertPoint(a, b, t, &root);
    Type *type = firstOp->type;
    Object *t1 = combinedTemp(type), *t2 = combinedTemp(type);
    LinearNode *at = from ? from : placeBefore(f->first);
    LinearNode *before = at;
    BuildCombinedCall(routine, operands, t1, t2, type, root, &at);
    if (!from)
        f->first = before->next;
    substitute(firstOp, t1, t);
    substitute(secondOp, t2, t);
}

bool isSinOrCos(LinearNode *call, const char *name, LinearNode **argument)
{
    if (!call || call->kind != LK_FUNCCALL || call->argCount != 1 || !call->callee)
        return false;
    LinearNode *c = call->callee;
    if (c->kind != LK_OPERAND || !c->enode || c->enode->type != EOBJREF || !c->enode->object)
        return false;
    Object *o = c->enode->object;
    if (!o->name || std::strcmp(o->name->text, name) != 0 || !o->type || o->type->kind != TK_FUNC)
        return false;
    if (copts.cplusplus && o->nspace && o->nspace != CScope_GlobalNamespace && !CScope_IsStdNamespace(o->nspace))
        return false;
    if (!IRO_IsFloatingType(call->type) || !call->args[0] || !IRO_IsFloatingType(call->args[0]->type))
        return false;
    if (argument)
        *argument = call->args[0];
    return true;
}

bool combineBlock(FNode *f)
{
    auto divMod = reinterpret_cast<CombinedRoutine>(IRO_Hooks[18]);
    auto sinCos = reinterpret_cast<CombinedRoutine>(IRO_Hooks[19]);
    bool wantDiv = divMod && IRO_HasDivision && IRO_HasModulo;
    bool wantSin = sinCos && IRO_HasSinCall && IRO_HasCosCall;
    std::vector<LinearNode *> candidates;
    for (LinearNode *n = f->first; n; n = n->next) {
        if (n->kind == LK_DIADIC && (n->op == EDIV || n->op == EMODULO) && wantDiv)
            candidates.push_back(n);
        else if (n->kind == LK_FUNCCALL && wantSin && (IRO_IsSinCall(n, nullptr) || IRO_IsCosCall(n, nullptr)))
            candidates.push_back(n);
        if (n == f->last)
            break;
    }
    if (candidates.size() < 2)
        return false;
    BlockTrees t;
    collectTrees(f, &t);
    bool changed = false;
    std::vector<bool> done(candidates.size(), false);
    for (size_t i = 0; i < candidates.size(); ++i) {
        for (size_t k = i + 1; k < candidates.size() && !done[i]; ++k) {
            if (done[k])
                continue;
            LinearNode *a = candidates[i], *b = candidates[k];
            if (a->kind == LK_DIADIC && b->kind == LK_DIADIC) {
                if (a->op == b->op)
                    continue;
                IRO_Log("Examining div+mod at %d,%d\n", int(a->index), int(b->index));
                LinearNode *div = a->op == EDIV ? a : b, *mod = a->op == EDIV ? b : a;
                LinearNode *root;
                LinearNode *from = FindCombinedInsertPoint(a, b, t, &root);
                LinearNode *laterRoot = t.roots[root == t.roots[a] ? b : a];
                // Signed and unsigned pairs share the routine, which the
                // code generator expands by the dividend's type: both nodes
                // must have one type.
                bool same = sameOperand(a->a, b->a) && sameOperand(a->b, b->b) && IRO_TypesMatch(a->type, b->type) &&
                            operandsStable(f, from, laterRoot, {a->a, a->b}, {a, b});
                Object *routine = same ? divMod(a, b) : nullptr;
                if (!routine) {
                    IRO_Log("Not combined div+mod at %d,%d\n", int(a->index), int(b->index));
                    continue;
                }
                IRO_Log("Replacing div/mod at %d/%d...\n", int(div->index), int(mod->index));
                replaceCombined(f, t, a, b, routine, {div->a, div->b}, div, mod);
            } else if (a->kind == LK_FUNCCALL && b->kind == LK_FUNCCALL) {
                LinearNode *xa, *xb;
                bool aSin = IRO_IsSinCall(a, &xa);
                bool bSin = IRO_IsSinCall(b, &xb);
                if (aSin == bSin)
                    continue;
                if (!aSin)
                    IRO_IsCosCall(a, &xa);
                if (!bSin)
                    IRO_IsCosCall(b, &xb);
                IRO_Log("Examining sin+cos at %d,%d\n", int(a->index), int(b->index));
                LinearNode *sn = aSin ? a : b, *cs = aSin ? b : a;
                LinearNode *root;
                LinearNode *from = FindCombinedInsertPoint(a, b, t, &root);
                LinearNode *laterRoot = t.roots[root == t.roots[a] ? b : a];
                bool same = sameOperand(xa, xb) && IRO_TypesMatch(a->type, b->type) &&
                            operandsStable(f, from, laterRoot, {xa}, {a, b});
                Object *routine = same ? sinCos(sn, cs) : nullptr;
                if (!routine) {
                    IRO_Log("Not combined sin+cos at %d,%d\n", int(a->index), int(b->index));
                    continue;
                }
                IRO_Log("Replacing sin/cos at %d/%d...\n", int(sn->index), int(cs->index));
                replaceCombined(f, t, a, b, routine, {sn->args[0]}, sn, cs);
            } else {
                continue;
            }
            done[i] = done[k] = true;
            changed = true;
            // The block's trees changed: find them again.
            t = BlockTrees{};
            collectTrees(f, &t);
        }
    }
    return changed;
}

// ---- the steps ------------------------------------------------------------------

void rebuildGraph()
{
    IRO_RemoveLabels();
    IRO_RecomputeReffedFlags(IRO_FirstLinear);
    IRO_BuildflowGraph(IRO_FirstLinear);
    IRO_UseDef();
}

// Sweeps until one changes nothing. A rewrite marks the flow nodes it read
// or changed, and no other rewrite of the sweep looks at them; the graph is
// rebuilt between sweeps. Each rewrite removes a branch, so the sweeps end.
template <typename Step> bool sweep(Step step)
{
    bool any = false;
    for (;;) {
        for (FNode *f = IRO_FirstNode; f; f = f->nextNode)
            f->visited = 0;
        bool changed = false;
        for (FNode *f = IRO_FirstNode; f; f = f->nextNode)
            changed |= !f->visited && step(f);
        if (!changed)
            break;
        any = true;
        rebuildGraph();
    }
    return any;
}

void RebuildLogicalExpressions()
{
    IRO_Log("Rebuilding ELORs and ELANDs\n");
    if (sweep(rebuildLogical))
        IRO_TraceAfterPass("RebuildLogicalExpressions", true);
}

void RebuildCondExpressions()
{
    IRO_Log("Rebuilding ECONDs\n");
    if (sweep([](FNode *f) { return rebuildCondReturn(f) || rebuildCondAtJoin(f); }))
        IRO_TraceAfterPass("RebuildCondExpressions", true);
}

void GenerateCondAssignments()
{
    IRO_Log("Generating ECONDASSes\n");
    if (sweep(buildCondAssignment))
        IRO_TraceAfterPass("GenerateCondAssignments", true);
}

void GenerateCombinedOperations()
{
    IRO_Log("Generating combined DIV+MOD / SIN+COS\n");
    bool changed = false;
    for (FNode *f = IRO_FirstNode; f; f = f->nextNode)
        changed |= combineBlock(f);
    if (changed) {
        IRO_RecomputeReffedFlags(IRO_FirstLinear);
        IRO_BuildflowGraph(IRO_FirstLinear);
        IRO_TraceAfterPass("GenerateCombinedOperations", true);
    }
}

}  // namespace

bool IRO_IsSinCall(LinearNode *call, LinearNode **argument) { return isSinOrCos(call, "sin", argument); }

bool IRO_IsCosCall(LinearNode *call, LinearNode **argument) { return isSinOrCos(call, "cos", argument); }

void IRO_RegenerateExpressions()
{
    const CompilerOptions &o = copts;
    bool combined =
        (IRO_Hooks[18] && IRO_HasDivision && IRO_HasModulo) || (IRO_Hooks[19] && IRO_HasSinCall && IRO_HasCosCall);
    bool shapes = o.opt_rebuildlogicals || o.opt_rebuildconditionals || o.opt_generateconditionalassignments;
    if (!combined && !shapes)
        return;
    IRO_RecomputeReffedFlags(IRO_FirstLinear);
    IRO_BuildflowGraph(IRO_FirstLinear);
    IRO_UseDef();
    if (o.opt_rebuildlogicals)
        RebuildLogicalExpressions();
    if (o.opt_rebuildconditionals) {
        IRO_UseDef();
        RebuildCondExpressions();
    }
    if (o.opt_generateconditionalassignments)
        GenerateCondAssignments();
    if (combined)
        GenerateCombinedOperations();
    if (shapes)
        IRO_RecomputeReffedFlags(IRO_FirstLinear);
}
