#include "FrontEnd/Optimizer/IroReposition.h"

#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CFunc.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/Optimizer/BitVector.h"
#include "FrontEnd/Optimizer/IroFlowgraph.h"
#include "FrontEnd/Optimizer/IroLinear.h"
#include "FrontEnd/Optimizer/IroLoop.h"
#include "FrontEnd/Optimizer/IroType.h"
#include "FrontEnd/Optimizer/IroUtil.h"
#include "FrontEnd/Optimizer/IroVars.h"

#include <cstdint>
#include <set>
#include <utility>
#include <vector>

namespace {

// Past this many blocks the postdominator sets would cost more than the
// layout gains; such functions keep their order.
constexpr uint32_t kMaxRepositionNodes = 4000;

struct Facts {
    std::vector<uint64_t> postdom;
    std::vector<uint32_t> loops;  // indices into the loop list
    bool header = false;
    bool topTested = false;
    bool hasCall = false;
    bool endsWithReturn = false;
    bool inReady = false, inDeferred = false;
    bool pinned = false;  // kept for the end of the layout
};

struct Layout {
    std::vector<FNode *> nodes;  // old order, rank - 1
    std::vector<uint32_t> rank;  // by node index
    std::vector<Facts> facts;    // by node index
    std::vector<LoopRecord *> loops;
    uint32_t words = 0;
    std::set<uint32_t> ready, deferred;  // ranks
    std::vector<FNode *> order;

    Facts &of(const FNode *f) { return facts[f->index]; }
    bool postdominates(const FNode *s, const FNode *n)
    {
        return (facts[n->index].postdom[s->index / 64] >> (s->index % 64)) & 1;
    }
};

FNode *succ(const FNode *f, int k) { return IRO_NodeTable[f->succ[k]]; }

bool isSuccessor(const FNode *n, const FNode *s)
{
    for (uint16_t k = 0; k < n->numSucc; ++k)
        if (succ(n, k) == s)
            return true;
    return false;
}

// Control that the delinearized statements could not carry to another
// place: inline assembly, computed gotos and address-taken labels, catch
// blocks, scope markers and code under exception actions.
bool movable()
{
    for (LinearNode *n = IRO_FirstLinear; n; n = n->next) {
        switch (n->kind) {
        case LK_ASM:
        case LK_GOTOEXPR:
        case LK_BEGINCATCH:
        case LK_ENDCATCH:
        case LK_ENDCATCHDTOR:
        case LK_SCOPEMARKER:
        case LK_STMT10:
        case LK_STMT11: return false;
        case LK_OPERAND:
            if (n->enode && n->enode->type == ELABEL)
                return false;
            break;
        default: break;
        }
        if (n->statement && n->statement->actions)
            return false;
    }
    for (FNode *f = IRO_FirstNode; f; f = f->nextNode)
        if (f->last && f->last->kind == LK_FUNCCALL)
            return false;  // a call that may throw into a handler ends its block
    return true;
}

void computePostdominators(Layout &l)
{
    uint32_t count = IRO_NumNodes + 1u;
    l.words = (count + 63) / 64;
    for (FNode *f : l.nodes) {
        Facts &x = l.of(f);
        x.postdom.assign(l.words, ~uint64_t(0));
        if (f->numSucc == 0) {
            x.postdom.assign(l.words, 0);
            x.postdom[f->index / 64] |= uint64_t(1) << (f->index % 64);
        }
    }
    // Successors before predecessors (a post-order from the entry, then
    // what it does not reach): in layout order each pass would carry the
    // sets one block back, and a function of many blocks would take as many
    // passes as it has blocks.
    std::vector<FNode *> order;
    order.reserve(l.nodes.size());
    std::vector<uint8_t> seen(count, 0);
    std::vector<std::pair<FNode *, uint16_t>> stack;
    for (FNode *root : l.nodes) {
        if (seen[root->index])
            continue;
        seen[root->index] = 1;
        stack.push_back({root, 0});
        while (!stack.empty()) {
            auto &[f, k] = stack.back();
            if (k < f->numSucc) {
                FNode *s = succ(f, k++);
                if (s && !seen[s->index]) {
                    seen[s->index] = 1;
                    stack.push_back({s, 0});
                }
                continue;
            }
            order.push_back(f);
            stack.pop_back();
        }
    }
    std::vector<uint64_t> next(l.words);
    for (bool changed = true; changed;) {
        changed = false;
        for (FNode *f : order) {
            if (f->numSucc == 0)
                continue;
            next.assign(l.words, ~uint64_t(0));
            for (uint16_t k = 0; k < f->numSucc; ++k) {
                const std::vector<uint64_t> &s = l.of(succ(f, k)).postdom;
                for (uint32_t w = 0; w < l.words; ++w)
                    next[w] &= s[w];
            }
            next[f->index / 64] |= uint64_t(1) << (f->index % 64);
            if (next != l.of(f).postdom) {
                l.of(f).postdom = next;
                changed = true;
            }
        }
    }
}

void computeLoopFacts(Layout &l)
{
    IRO_FindLoops();
    uint32_t i = 0;
    for (LoopRecord *loop = IRO_LoopList; loop; loop = loop->next, ++i) {
        l.loops.push_back(loop);
        FNode *h = loop->header;
        l.of(h).header = true;
        // By the member set's words: a walk of every node per loop grows
        // with the square of a function of many loops.
        IRO_ForEachNodeNumber(loop->members, [&](uint32_t k) {
            if (k < IRO_NumNodes && IRO_NodeTable[k])
                l.of(IRO_NodeTable[k]).loops.push_back(i);
        });
        // Top-tested: the analysis finds the exit test at the header, and
        // the test's in-loop successor is another node.
        IRO_AnalyzeLoop(loop);
        l.of(h).topTested =
            !(loop->flags & LP_FORM_UNRECOGNIZABLE) && loop->testNode == h && loop->succNode && loop->succNode != h;
    }
    // The invariant marks the analysis left describe loops of the old
    // layout; no later reader may take them for current.
    for (LinearNode *n = IRO_FirstLinear; n; n = n->next)
        n->flags &= ~LN_LOOP_INVARIANT;
}

bool inLoop(Layout &l, const FNode *f, uint32_t loop)
{
    for (uint32_t k : l.of(f).loops)
        if (k == loop)
            return true;
    return false;
}

FNode *onlyDominatedSuccessor(const FNode *s)
{
    if (s->numSucc != 1)
        return nullptr;
    FNode *u = succ(s, 0);
    return u && IRO_Dominates(s, u) ? u : nullptr;
}

bool calls(Layout &l, const FNode *s)
{
    if (l.of(s).hasCall)
        return true;
    FNode *u = onlyDominatedSuccessor(s);
    return u && l.of(u).hasCall;
}

bool returns(Layout &l, const FNode *s)
{
    return l.of(s).endsWithReturn || (s->numSucc == 1 && l.of(succ(s, 0)).endsWithReturn);
}

bool headsLoop(Layout &l, const FNode *s)
{
    if (l.of(s).header)
        return true;
    FNode *u = onlyDominatedSuccessor(s);
    return u && l.of(u).header;
}

bool isDirectRegisterLocal(LinearNode *target)
{
    Object *o = IRO_GetDirectLoadVar(target);
    if (!o || o->datatype != DATA_KIND_LOCAL)
        return false;
    auto *v = static_cast<IroVar *>(o->iroVar);
    return v && !v->addressed && v->memoryOnly != 2;
}

bool stores(const FNode *s)
{
    for (LinearNode *n = s->first; n; n = n->next) {
        if (IRO_IsAssignmentNode(n) && n->a && !isDirectRegisterLocal(n->a))
            return true;
        if (n == s->last)
            break;
    }
    return false;
}

void collectReadVars(LinearNode *n, std::vector<Object *> &vars)
{
    if (!n)
        return;
    if (Object *o = IRO_GetDirectLoadVar(n))
        vars.push_back(o);
    switch (n->kind) {
    case LK_MONADIC: collectReadVars(n->a, vars); break;
    case LK_DIADIC:
        collectReadVars(n->a, vars);
        collectReadVars(n->b, vars);
        break;
    case LK_TRIADIC:
        collectReadVars(n->a, vars);
        collectReadVars(n->b, vars);
        collectReadVars(n->c, vars);
        break;
    default: break;
    }
}

bool guards(const FNode *s, std::vector<Object *> vars)
{
    for (LinearNode *n = s->first; n && !vars.empty(); n = n->next) {
        if (n->kind == LK_MONADIC && n->op == EINDIRECT) {
            Object *o = IRO_GetDirectLoadVar(n);
            for (size_t k = 0; o && k < vars.size(); ++k) {
                if (vars[k] != o)
                    continue;
                bool read = !(n->flags & LN_ASSIGNED) || (n->flags & LN_USED);
                if (read)
                    return true;
                vars.erase(vars.begin() + long(k));  // redefined before any read
                break;
            }
        }
        if (n == s->last)
            break;
    }
    return false;
}

bool pointerTyped(const LinearNode *n) { return n && n->type && IRO_IsPointerType(n->type); }

// The successor the heuristics predict for a two-way node, or null;
// `strong` tells whether a loop, pointer or call heuristic decided.
FNode *predict(Layout &l, FNode *n, bool *strong)
{
    *strong = true;
    if (n->numSucc != 2)
        return nullptr;
    FNode *s0 = succ(n, 0), *s1 = succ(n, 1);
    if (s0 == s1)
        return nullptr;
    LinearNode *branch = n->last;
    bool isBranch = branch && (branch->kind == LK_IF || branch->kind == LK_IFNOT);
    FNode *fall = n->nextNode;
    FNode *jump = fall == s0 ? s1 : s0;
    if (isBranch && fall != s0 && fall != s1)
        isBranch = false;
    LinearNode *c = isBranch ? branch->b : nullptr;
    auto taken = [&](bool holds) { return (branch->kind == LK_IF) == holds ? jump : fall; };

    // Loop branch: stay in the loop.
    if (!l.of(n).loops.empty()) {
        auto exits = [&](FNode *s) {
            for (uint32_t k : l.of(n).loops)
                if (!inLoop(l, s, k))
                    return true;
            return false;
        };
        bool e0 = exits(s0), e1 = exits(s1);
        if (e0 != e1)
            return e0 ? s1 : s0;
    }
    // Pointer: pointers are rarely null and rarely equal.
    if (c) {
        if (c->kind == LK_DIADIC && (pointerTyped(c->a) || pointerTyped(c->b))) {
            if (c->op == EEQU || c->op == ENOTEQU) {
                bool same =
                    IRO_ExprsSameSemantically(c->a, c->b) && !IRO_FindSideEffect(c->a) && !IRO_FindSideEffect(c->b);
                return taken((c->op == EEQU) == same);
            }
        } else if (c->kind == LK_MONADIC && c->op == ELOGNOT && pointerTyped(c->a) && IRO_GetDirectLoadVar(c->a)) {
            return taken(false);
        } else if (pointerTyped(c) && IRO_GetDirectLoadVar(c)) {
            return taken(true);
        }
    }
    // Call: the side without a call, unless the calling side is the one
    // every path takes anyway.
    bool c0 = calls(l, s0), c1 = calls(l, s1);
    if (c0 != c1) {
        FNode *caller = c0 ? s0 : s1;
        if (!l.postdominates(caller, n))
            return c0 ? s1 : s0;
    }
    *strong = false;
    // Opcode: values are rarely negative, floating values rarely equal.
    if (c && c->kind == LK_DIADIC && c->a && c->b) {
        if (IRO_IsIntegralType(c->a->type) && IRO_IsIntegralType(c->b->type)) {
            bool zl = IRO_IsIntConstOperand(c->a) && IRO_IsZeroConst(c->a);
            bool zr = IRO_IsIntConstOperand(c->b) && IRO_IsZeroConst(c->b);
            if (zl != zr) {
                int positive = -1;
                switch (c->op) {
                case ELESS:
                case ELESSEQU: positive = 0; break;
                case EGREATER:
                case EGREATEREQU: positive = 1; break;
                default: break;
                }
                if (positive >= 0)
                    return taken((positive == 1) == zr);
            }
        } else if (IRO_IsFloatingType(c->a->type) && IRO_IsFloatingType(c->b->type)) {
            if (c->op == EEQU)
                return taken(false);
            if (c->op == ENOTEQU)
                return taken(true);
        }
    }
    // Return: the side that goes on.
    bool r0 = returns(l, s0), r1 = returns(l, s1);
    if (r0 != r1)
        return r0 ? s1 : s0;
    // Store, loop, guard.
    bool st0 = stores(s0) && !l.postdominates(s0, n), st1 = stores(s1) && !l.postdominates(s1, n);
    if (st0 && !st1)
        return s1;
    if (st1 && !st0)
        return s0;
    bool h0 = headsLoop(l, s0) && !l.postdominates(s0, n), h1 = headsLoop(l, s1) && !l.postdominates(s1, n);
    if (h0 && !h1)
        return s0;
    if (h1 && !h0)
        return s1;
    if (c) {
        std::vector<Object *> vars;
        collectReadVars(c, vars);
        bool g0 = guards(s0, vars) && !l.postdominates(s0, n), g1 = guards(s1, vars) && !l.postdominates(s1, n);
        if (g0 && !g1)
            return s0;
        if (g1 && !g0)
            return s1;
    }
    return nullptr;
}

void place(Layout &l, FNode *n)
{
    if (n->visited)
        return;
    n->visited = 1;
    l.order.push_back(n);
}

void enqueue(Layout &l, std::set<uint32_t> &q, FNode *n)
{
    Facts &x = l.of(n);
    if (n->visited || x.inReady || x.inDeferred)
        return;
    (&q == &l.ready ? x.inReady : x.inDeferred) = true;
    q.insert(l.rank[n->index]);
}

void queueSuccessors(Layout &l, FNode *n)
{
    for (uint16_t k = 0; k < n->numSucc; ++k)
        enqueue(l, l.ready, succ(n, k));
}

// The first unplaced node of the queue, or null; placed nodes go.
FNode *take(Layout &l, std::set<uint32_t> &q)
{
    while (!q.empty()) {
        FNode *f = l.nodes[*q.begin() - 1];
        q.erase(q.begin());
        Facts &x = l.of(f);
        (&q == &l.ready ? x.inReady : x.inDeferred) = false;
        if (!f->visited)
            return f;
    }
    return nullptr;
}

void orderNodes(Layout &l, FNode *n)
{
    while (n) {
        bool next = false;  // go to taking the next node
        auto count = [&](bool withPinned, FNode **last) {
            uint32_t d = 0;
            for (uint16_t k = 0; k < n->numSucc; ++k) {
                FNode *s = succ(n, k);
                if ((!s->visited || (withPinned && l.of(s).pinned)) && IRO_Dominates(n, s)) {
                    ++d;
                    *last = s;
                }
            }
            return d;
        };
        FNode *last = nullptr;
        bool strong;
        // A block kept for the end moves up only when a strong heuristic
        // asks for it to follow.
        if (count(true, &last) >= 2 && !l.of(n).topTested) {
            FNode *p = predict(l, n, &strong);
            if (p && l.of(p).pinned && strong) {
                l.of(p).pinned = false;
                p->visited = 0;
            }
        }
        uint32_t dominated = count(false, &last);
        FNode *predicted = dominated >= 2 && !l.of(n).topTested ? predict(l, n, &strong) : nullptr;
        FNode *self = nullptr;
        if (l.of(n).topTested || (dominated >= 2 && !predicted)) {
            enqueue(l, l.ready, n);
            queueSuccessors(l, n);
            self = n;
            next = true;
        } else if (dominated == 0) {
            place(l, n);
            queueSuccessors(l, n);
            FNode *only = nullptr;
            int unplaced = 0;
            for (uint16_t k = 0; k < n->numSucc; ++k)
                if (!succ(n, k)->visited) {
                    ++unplaced;
                    only = succ(n, k);
                }
            bool ready = unplaced == 1;
            for (uint16_t k = 0; ready && k < only->numPred; ++k)
                ready = IRO_NodeTable[only->pred[k]]->visited;
            if (ready)
                n = only;
            else
                next = true;
        } else if (dominated == 1) {
            place(l, n);
            for (uint16_t k = 0; k < n->numSucc; ++k)
                if (succ(n, k) != last)
                    enqueue(l, l.ready, succ(n, k));
            n = last;
            next = n->visited;
        } else {
            FNode *other = succ(n, 0) == predicted ? succ(n, 1) : succ(n, 0);
            if (predicted == n) {
                place(l, n);
                n = other;
            } else {
                enqueue(l, l.deferred, other);
                place(l, n);
                for (uint16_t k = 0; k < n->numSucc; ++k)
                    if (succ(n, k) != predicted)
                        enqueue(l, l.ready, succ(n, k));
                n = predicted;
            }
            next = n->visited;
        }
        if (!next)
            continue;
        std::set<uint32_t> *from = &l.ready;
        FNode *t = take(l, l.ready);
        if (!t) {
            from = &l.deferred;
            t = take(l, l.deferred);
        }
        if (!t)
            return;
        if (t == self) {
            place(l, t);
            queueSuccessors(l, t);
            t = take(l, *from);
        }
        n = t;
    }
}

LinearNode *newLinear(uint8_t kind, LinearNode *like)
{
    LinearNode *n = IRO_AllocLinearNode(kind);
    n->index = IRO_NumLinear++;
    n->statement = like ? like->statement : nullptr;
    return n;
}

bool fallsThrough(const LinearNode *last)
{
    if (!last)
        return true;
    switch (last->kind) {
    case LK_GOTO:
    case LK_GOTOEXPR:
    case LK_RETURN:
    case LK_END:
    case LK_SWITCH: return false;
    default: return true;
    }
}

CodeLabel *labelOf(FNode *x)
{
    if (x->first && x->first->kind == LK_LABEL)
        return x->first->label;
    LinearNode *label = newLinear(LK_LABEL, x->first);
    label->label = CFunc_NewLabel();
    label->flags = LN_BLOCK_START;
    label->next = x->first;
    if (x->first)
        x->first->flags &= ~LN_BLOCK_START;
    else
        x->last = label;
    x->first = label;
    return label->label;
}

void fixJumps(Layout &l)
{
    for (size_t i = 0; i < l.order.size(); ++i) {
        FNode *n = l.order[i], *m = i + 1 < l.order.size() ? l.order[i + 1] : nullptr;
        FNode *x = n->nextNode;
        if (x && x != m && isSuccessor(n, x) && fallsThrough(n->last)) {
            CodeLabel *target = labelOf(x);
            LinearNode *jump = newLinear(LK_GOTO, n->last);
            jump->label = target;
            if (n->last) {
                jump->next = n->last->next;
                n->last->next = jump;
            } else {
                n->first = jump;
            }
            n->last = jump;
        }
        if (m && isSuccessor(n, m) && n->last && n->last->kind == LK_GOTO && m->first && m->first->kind == LK_LABEL &&
            m->first->label == n->last->label) {
            n->last->kind = LK_NOP;
            if (m->numPred == 1)
                m->first->kind = LK_NOP;
        }
    }
}

void relink(Layout &l)
{
    IRO_FirstLinear = IRO_LastLinear = nullptr;
    for (FNode *f : l.order) {
        if (!f->first)
            continue;
        if (IRO_LastLinear)
            IRO_LastLinear->next = f->first;
        else
            IRO_FirstLinear = f->first;
        IRO_LastLinear = f->last;
    }
    if (IRO_LastLinear)
        IRO_LastLinear->next = nullptr;
}

}  // namespace

void IRO_RepositionCode()
{
    if (!IRO_FirstNode || IRO_NumNodes > kMaxRepositionNodes || !movable())
        return;
    Layout l;
    for (FNode *f = IRO_FirstNode; f; f = f->nextNode) {
        l.nodes.push_back(f);
        if (!f->first)
            return;  // an empty block has no place of its own
    }
    if (l.nodes.size() < 3 || IRO_FirstNode->last->kind == LK_END)
        return;
    l.rank.assign(IRO_NumNodes + 1u, 0);
    l.facts.resize(IRO_NumNodes + 1u);
    for (size_t k = 0; k < l.nodes.size(); ++k)
        l.rank[l.nodes[k]->index] = uint32_t(k + 1);
    computePostdominators(l);
    computeLoopFacts(l);
    FNode *end = nullptr;
    for (FNode *f : l.nodes) {
        Facts &x = l.of(f);
        for (LinearNode *n = f->first; n; n = n->next) {
            x.hasCall |= n->kind == LK_FUNCCALL;
            if (n->kind == LK_END)
                end = f;
            if (n == f->last)
                break;
        }
        x.endsWithReturn = f->last && f->last->kind == LK_RETURN;
        f->visited = 0;
    }
    // The block that ends the function stays last: falling off its end is
    // the return. So does a return in the last block: a return anywhere
    // else is a jump to the function's exit, which the last block reaches
    // by falling through.
    std::vector<FNode *> pinned;
    FNode *lastNode = l.nodes.back();
    if (lastNode != end && lastNode->last->kind == LK_RETURN && lastNode != IRO_FirstNode)
        pinned.push_back(lastNode);
    if (end)
        pinned.push_back(end);
    for (FNode *f : pinned) {
        f->visited = 1;
        l.of(f).pinned = f != end;
    }
    orderNodes(l, IRO_FirstNode);
    for (FNode *f : l.nodes)
        if (!f->visited)
            place(l, f);
    for (FNode *f : pinned) {
        if (f != end && !l.of(f).pinned)
            continue;  // placed already
        f->visited = 0;
        place(l, f);
    }
    IRO_FreeLoops();
    fixJumps(l);
    relink(l);
    IRO_BuildflowGraph(IRO_FirstLinear);
}
