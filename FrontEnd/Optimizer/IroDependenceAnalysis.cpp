/*
 * Decides whether the stores of one loop may touch memory that its loads or its other stores
 * touch, in a way that matters when iterations run several at a time. IRO_CollectLoopAssignments
 * has to run first: it walks the loop's blocks and records the store and the loads of the
 * assignments it finds, with their addresses split into base, variable and constant terms. The
 * records stay in the shared state `st`, where StoreLoadOverlap and StoreStoreOverlap pair them up
 * and let decide judge each pair. Addresses are rewritten on scratch copies, so the function's own
 * trees keep their shape; only vector flags are set on the real nodes.
 */
#include "FrontEnd/Optimizer/IroDependenceAnalysis.h"

#include <cstring>

#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/Common/IroMalloc.h"
#include "FrontEnd/Optimizer/BitVector.h"
#include "FrontEnd/Optimizer/IroFlowgraph.h"
#include "FrontEnd/Optimizer/IroHooks.h"
#include "FrontEnd/Optimizer/IroLinear.h"
#include "FrontEnd/Optimizer/IroLoop.h"
#include "FrontEnd/Optimizer/IroPointerAnalysis.h"
#include "FrontEnd/Optimizer/IroType.h"
#include "FrontEnd/Optimizer/IroUtil.h"
#include "FrontEnd/Optimizer/IroVars.h"

namespace {

constexpr const char *kModule = "FrontEnd/Optimizer/IroDependenceAnalysis";

// Holds one loop at a time: the next collection replaces it whole, so answers about an earlier
// loop must be taken before that.
struct State {
    LoopRecord *loop = nullptr;
    IRO_MemRefCallback callback = nullptr;
    LoopAssignment *head = nullptr, *tail = nullptr;
    int32_t assignments = 0, refs = 0;
    MemRef *lastStore = nullptr;
} st;

// Callers count on the zeroing: null links end the lists, and a reference without flags is the
// most cautious answer.
void *alloc(uint32_t size)
{
    void *p = IroMalloc_ArenaAlloc(size);
    std::memset(p, 0, size);
    return p;
}

Type *typeOf(const LinearNode *n) { return n->narrowType ? n->narrowType : n->type; }

bool isIndirection(const LinearNode *n)
{
    return n && n->kind == LK_MONADIC && (n->op == EINDIRECT || n->op == EVECINDIRECT);
}

bool isIntConst(const LinearNode *n) { return n && n->kind == LK_OPERAND && n->enode && n->enode->type == EINTCONST; }

int64_t constOf(const LinearNode *n) { return int64_t(IRO_IntConstValue(const_cast<LinearNode *>(n))); }

// Null when the loop has no known induction; isInduction then says no to everything, and no
// reference gets a unit stride.
Object *inductionObject()
{
    return st.loop && st.loop->induction && st.loop->induction->var ? st.loop->induction->var->object : nullptr;
}

bool isInduction(Object *o)
{
    Object *iv = inductionObject();
    return o && iv && CParser_IsSameObject(o, iv);
}

// A scratch copy of an address tree: it never joins the linear list.
LinearNode *copyTree(LinearNode *n)
{
    if (!n)
        return nullptr;
    auto *c = static_cast<LinearNode *>(alloc(sizeof(LinearNode)));
    *c = *n;
    // The struct copy brought the original's link along; left in place it would lead from the
    // scratch tree into the function's list.
    c->next = nullptr;
    c->a = copyTree(n->a);
    c->b = copyTree(n->b);
    c->c = copyTree(n->c);
    if (n->kind == LK_FUNCCALL) {
        c->callee = copyTree(n->callee);
        // The copy needs an argument array of its own, since storing the copied arguments through
        // the shared pointer would change the original call.
        c->args = static_cast<LinearNode **>(alloc(sizeof(LinearNode *) * (n->argCount > 0 ? n->argCount : 1)));
        for (int i = 0; i < n->argCount; ++i)
            c->args[i] = copyTree(n->args[i]);
    }
    return c;
}

LinearNode *intConst(int64_t value, Type *type)
{
    auto *c = static_cast<LinearNode *>(alloc(sizeof(LinearNode)));
    c->kind = LK_OPERAND;
    c->type = c->narrowType = type;
    c->enode = IRO_NewIntConstENode(uint64_t(value), type);
    return c;
}

// Works from the leaves up and drops conversions that leave the type as it is, which would
// otherwise hide a sum or product from the rewriting. It edits the tree in place and may return
// another root, so the caller must use the result. Calls are not entered.
LinearNode *stripConversions(LinearNode *n)
{
    if (!n || n->kind == LK_OPERAND || n->kind == LK_FUNCCALL)
        return n;
    n->a = stripConversions(n->a);
    n->b = stripConversions(n->b);
    n->c = stripConversions(n->c);
    if (n->kind == LK_MONADIC && n->op == ETYPCON && n->a) {
        Type *to = typeOf(n), *from = IRO_OptimizerType(typeOf(n->a));
        if (to == from || IRO_TypesMatch(to, from))
            return n->a;
    }
    return n;
}

bool integralNode(const LinearNode *n) { return IRO_IsIntegralType(IRO_OptimizerType(typeOf(n))); }

// One rewriting walk over the address, before the operands; true when it
// changed something.
LinearNode *normalizeOnce(LinearNode *n, bool *changed)
{
    if (!n || (n->kind != LK_DIADIC && n->kind != LK_MONADIC))
        return n;
    if (n->kind == LK_DIADIC && integralNode(n)) {
        Type *t = IRO_OptimizerType(typeOf(n));
        // A shift becomes a product, so later steps meet one form of scaling: i << 2 turns into i
        // * 4. The limit of 62 keeps the factor positive in a signed 64-bit value.
        if (n->op == ESHL && isIntConst(n->b) && constOf(n->b) >= 0 && constOf(n->b) < 63) {
            n->op = EMUL;
            n->b = intConst(int64_t(1) << constOf(n->b), t);
            *changed = true;
        } else if (n->op == EMUL && isIntConst(n->a) && isIntConst(n->b)) {
            *changed = true;
            // Multiplied as unsigned so that an overflow wraps instead of being undefined.
            return intConst(int64_t(uint64_t(constOf(n->a)) * uint64_t(constOf(n->b))), t);
        } else if (n->op == EMUL && isIntConst(n->b) && n->a->kind == LK_DIADIC && n->a->op == EADD) {
            // Distributes the factor over the sum. (i * 2 + 3) * 4 becomes i * 8 + 3 * 4 here, and
            // the next round folds 3 * 4 into 12.
            LinearNode *sum = n->a, *c = n->b;
            auto scaled = [&](LinearNode *x) {
                if (x->kind == LK_DIADIC && x->op == EMUL && isIntConst(x->b)) {
                    x->b = intConst(int64_t(uint64_t(constOf(x->b)) * uint64_t(constOf(c))), typeOf(x->b));
                    return x;
                }
                // The product node is copied for its operator and type; both halves may need one,
                // so neither can reuse the original.
                auto *m = static_cast<LinearNode *>(alloc(sizeof(LinearNode)));
                *m = *n;
                m->a = x;
                m->b = intConst(constOf(c), typeOf(c));
                return m;
            };
            sum->a = scaled(sum->a);
            sum->b = scaled(sum->b);
            *changed = true;
            return sum;
        }
    }
    n->a = normalizeOnce(n->a, changed);
    if (n->kind == LK_DIADIC)
        n->b = normalizeOnce(n->b, changed);
    return n;
}

LinearNode *normalize(LinearNode *address)
{
    address = stripConversions(address);
    // Each round distributes or folds one level at least; a bound keeps a
    // pathological tree from running long.
    for (int round = 0; round < 64; ++round) {
        bool changed = false;
        address = normalizeOnce(address, &changed);
        if (!changed)
            break;
    }
    return address;
}

// True when the conversion keeps every value of the source type. Unsigned short to a four-byte int
// passes; unsigned int to an int of the same size does not, as large values would turn negative,
// and neither does signed to unsigned.
bool valuePreserving(const LinearNode *conv)
{
    if (!conv || conv->kind != LK_MONADIC || conv->op != ETYPCON || !conv->a)
        return false;
    Type *to = typeOf(conv), *from = typeOf(conv->a);
    if (!IRO_IsIntegralType(to) || !IRO_IsIntegralType(from))
        return false;
    bool uto = IRO_IsUnsigned(to), ufrom = IRO_IsUnsigned(from);
    return (uto == ufrom && to->size >= from->size) || (ufrom && !uto && to->size > from->size);
}

// Every read of the induction inside `t`.
void searchInduction(LinearNode *t, MemRef *ref, bool *seen)
{
    if (!t)
        return;
    // `seen` is shared by all the terms of one address, so a second read of the induction is
    // noticed even in another term.
    if (isIndirection(t) && isInduction(IRO_GetDirectLoadVar(t))) {
        ref->flags |= MR_IV_INDIRECT;
        if (*seen)
            ref->flags |= MR_IV_TWICE;
        *seen = true;
        return;
    }
    if (t->kind == LK_OPERAND || t->kind == LK_SCOPEMARKER)
        return;
    searchInduction(t->a, ref, seen);
    searchInduction(t->b, ref, seen);
    searchInduction(t->c, ref, seen);
    if (t->kind == LK_FUNCCALL) {
        searchInduction(t->callee, ref, seen);
        for (int i = 0; i < t->argCount; ++i)
            searchInduction(t->args[i], ref, seen);
    }
}

// Sets the flags decide works from. A plain object address is direct; a sum is split into terms;
// any other shape, or a sum with several bases, returns without MR_ONE_BASE, and decide then
// cannot compare by object.
void classify(MemRef *ref, LinearNode *address, uint32_t elementSize)
{
    AddrTerms *terms = ref->terms;
    if (address->kind == LK_OPERAND && address->enode && address->enode->type == EOBJREF) {
        ref->flags |= MR_DIRECT | MR_ONE_BASE;
        terms->numBaseTerms = 1;
        IRO_PushNodeCell(address, &terms->BaseTerms, alloc);
        return;
    }
    if (address->kind != LK_DIADIC || address->op != EADD)
        return;
    IRO_DecomposeAddress(address, terms, alloc);
    if (terms->numBaseTerms > 1)
        return;
    if (terms->numBaseTerms == 1)
        ref->flags |= MR_ONE_BASE;
    bool seen = false;
    for (AddrTermCell *cell = terms->VarTerms; cell; cell = cell->next) {
        LinearNode *t = cell->node, *x = nullptr, *k = nullptr, *ind = nullptr;
        // Four shapes count as linear: a variable's load or a value-preserving conversion of one,
        // each alone or times a constant. Anything else marks the address nonlinear and is still
        // searched for the induction.
        if (t->kind == LK_DIADIC && t->op == EMUL && isIntConst(t->b)) {
            LinearNode *l = t->a;
            if (IRO_GetDirectLoadVar(l))
                x = l, k = t->b;
            else if (valuePreserving(l) && IRO_GetDirectLoadVar(l->a))
                x = l, ind = l->a, k = t->b;
        } else if (isIndirection(t)) {
            x = ind = t;
        } else if (valuePreserving(t) && isIndirection(t->a)) {
            x = t, ind = t->a;
        }
        if (!x) {
            ref->flags |= MR_NONLINEAR;
            searchInduction(t, ref, &seen);
            continue;
        }
        LinearNode *load = ind ? ind : x;
        if (!isInduction(IRO_GetDirectLoadVar(load))) {
            searchInduction(t, ref, &seen);
            continue;
        }
        if (seen)
            ref->flags |= MR_IV_TWICE;
        seen = true;
        // The induction must advance the address by exactly one element. For four-byte elements,
        // base + i * 4 matches and base + i * 8 is a bad stride; an unscaled i matches one-byte
        // elements only.
        bool unit = k ? uint64_t(constOf(k)) == uint64_t(elementSize) : elementSize == 1;
        if (!unit) {
            ref->flags |= MR_BAD_STRIDE;
            continue;
        }
        ref->flags |= MR_UNIT_STRIDE;
        ref->node->flags |= LN_VEC_OP | LN_VEC_OP_BASE;
        // The factor moves from the term into `coefficient`, leaving the bare index for decide to
        // compare; a null coefficient means an unscaled index.
        ref->coefficient = k;
        if (k)
            cell->node = x;
        if (st.callback)
            st.callback(elementSize, ref);
    }
    // A later term can spoil an earlier match, as when the induction occurs in two terms, so the
    // unit stride and the node's vector flags are taken back once all terms are known.
    if ((ref->flags & MR_UNIT_STRIDE) && (ref->flags & (MR_BAD_STRIDE | MR_IV_TWICE | MR_NONLINEAR))) {
        ref->flags &= ~MR_UNIT_STRIDE;
        ref->node->flags &= ~(LN_VEC_OP | LN_VEC_OP_BASE);
    }
}

MemRef *makeRef(LinearNode *node)
{
    auto *ref = static_cast<MemRef *>(alloc(sizeof(MemRef)));
    // Numbers follow collection order, loads before the store of their assignment; decide uses
    // them to tell which access comes first.
    ref->num = ++st.refs;
    ref->node = node;
    ref->terms = static_cast<AddrTerms *>(alloc(sizeof(AddrTerms)));
    // A store that is no indirection (a bit-field) keeps no flags: it
    // depends strongly on everything.
    if (!isIndirection(node) || !node->a)
        return ref;
    // Normalizing rewrites in place, hence the copy.
    LinearNode *address = normalize(copyTree(node->a));
    IRO_InitAddrTerms(ref->terms, address);
    Type *t = typeOf(node);
    classify(ref, address, t ? t->size : 0);
    return ref;
}

// Operands go first, so a load used inside another load's address gets the lower number and the
// earlier place in the list.
void collectLoads(LinearNode *n, LoopAssignment *a)
{
    if (!n)
        return;
    if (n->kind != LK_OPERAND && n->kind != LK_SCOPEMARKER) {
        collectLoads(n->a, a);
        collectLoads(n->b, a);
        collectLoads(n->c, a);
        if (n->kind == LK_FUNCCALL) {
            collectLoads(n->callee, a);
            for (int i = 0; i < n->argCount; ++i)
                collectLoads(n->args[i], a);
        }
    }
    if (isIndirection(n)) {
        MemRef *ref = makeRef(n);
        (a->lastLoad ? a->lastLoad->next : a->loads) = ref;
        a->lastLoad = ref;
    }
}

// Finds an assignment whose value is used inside the statement, as in x = (y = z) + 1. The inner
// store gets no record of its own, so decide answers kStrong for the whole statement. The root and
// the induction's update do not count.
bool embeddedAssign(LinearNode *n, LinearNode *root, LinearNode *update)
{
    if (!n)
        return false;
    if (n != root && n != update && (n->flags & LN_REFFED) && IRO_IsAssignmentNode(n))
        return true;
    if (n->kind == LK_OPERAND || n->kind == LK_SCOPEMARKER)
        return false;
    if (embeddedAssign(n->a, root, update) || embeddedAssign(n->b, root, update) || embeddedAssign(n->c, root, update))
        return true;
    if (n->kind == LK_FUNCCALL) {
        if (embeddedAssign(n->callee, root, update))
            return true;
        for (int i = 0; i < n->argCount; ++i)
            if (embeddedAssign(n->args[i], root, update))
                return true;
    }
    return false;
}

// Only kStrong makes the overlap queries answer true; kWeak is a dependence that the given vector
// size tolerates.
enum Dependence { kNone, kWeak, kStrong };

Object *baseObject(const MemRef *r)
{
    LinearNode *b = r->terms->BaseTerms ? r->terms->BaseTerms->node : nullptr;
    return b && b->enode ? b->enode->object : nullptr;
}

int64_t constSum(const MemRef *r)
{
    int64_t sum = 0;
    for (AddrTermCell *c = r->terms->ConstTerms; c; c = c->next)
        sum = int64_t(uint64_t(sum) + uint64_t(constOf(c->node)));
    return sum;
}

// The induction's start value, known only when it is set by a plain assignment.
LinearNode *initValue(LoopRecord *loop)
{
    InductionVar *iv = loop->induction;
    return iv && iv->init && iv->init->kind == LK_DIADIC && iv->init->op == EASS ? iv->init->b : nullptr;
}

// Judges the store `s` of `a` against `x`, a load or the store of `b`. The tests run from the
// least known to the most: later ones rely on a single shared base object, then on equal indexes,
// so their order matters.
Dependence decide(LoopAssignment *a, MemRef *s, LoopAssignment *b, MemRef *x, int32_t ivs, int32_t fvs, bool strict)
{
    Type *t = typeOf(s->node);
    // The vector size in bytes for the stored type; zero for a type that is neither integral nor
    // floating, which turns the possible kWeak answers into kStrong.
    int32_t vs = IRO_IsIntegralType(t) ? ivs : IRO_IsFloatingType(t) ? fvs : 0;
    if (a->hasEmbeddedAssign || b->hasEmbeddedAssign)
        return kStrong;
    // Without a single base object only pointer analysis can tell the
    // accesses apart; without its maps (inside the pass loop) it answers
    // "may overlap", or by type alone in its type mode.
    if (!(s->flags & MR_ONE_BASE) || !(x->flags & MR_ONE_BASE)) {
        if (!copts.opt_pointer_analysis || !isIndirection(s->node) || !isIndirection(x->node))
            return kStrong;
        return IRO_AccessesMayAlias(IRO_CurrentFunction, s->node->a, x->node->a) ? kStrong : kNone;
    }
    Object *os = baseObject(s), *ox = baseObject(x);
    if (!os || !ox)
        return kStrong;
    if (!CParser_IsSameObject(os, ox)) {
        if ((s->flags & MR_DIRECT) && (x->flags & MR_DIRECT))
            return kNone;
        // With different base objects, an access still counts as dependent when the induction sits
        // in its address in a form that was not recognised.
        for (const MemRef *r : {s, x})
            if ((r->flags & MR_IV_INDIRECT) && !(r->flags & (MR_DIRECT | MR_UNIT_STRIDE)))
                return vs ? kWeak : kStrong;
        return kNone;
    }
    AddrTerms *ts = s->terms, *tx = x->terms;
    // Both accesses name the same object with no index, so every iteration meets the same
    // location, as in s = s + a[i].
    if (!ts->VarTerms && !ts->ConstTerms && !tx->VarTerms && !tx->ConstTerms)
        return vs ? kWeak : kStrong;
    if (!(s->flags & MR_UNIT_STRIDE) || !(x->flags & MR_UNIT_STRIDE))
        return kStrong;
    if (!ts->VarTerms || ts->numVarTerms != tx->numVarTerms)
        return kStrong;
    for (AddrTermCell *p = ts->VarTerms, *q = tx->VarTerms; p || q; p = p->next, q = q->next)
        if (!p || !q || !IRO_TreesEqual(p->node, q->node))
            return kStrong;
    int64_t cs = constSum(s), cx = constSum(x);
    // Same index and same offset: the two meet only within one iteration, as in a[i] = a[i] + 1.
    if (cs == cx)
        return kNone;
    // The distance in bytes, subtracted as unsigned so that offsets far apart do not overflow.
    uint64_t d = cs > cx ? uint64_t(cs) - uint64_t(cx) : uint64_t(cx) - uint64_t(cs);
    LinearNode *bound = IRO_GetLoopBound(st.loop), *init = initValue(st.loop);
    if (isIntConst(bound) && isIntConst(init)) {
        // The bytes the index covers when start and bound are constants. From 0 while i < 100 over
        // four-byte elements gives 100 * 4 = 400, and with <= it gives 101 * 4 = 404. Accesses
        // further apart than that do not meet.
        int64_t span = constOf(bound) - constOf(init);
        if (st.loop->testExpr && st.loop->testExpr->op == ELESSEQU)
            span += 1;
        if (s->coefficient)
            span *= constOf(s->coefficient);
        if (int64_t(d) > span)
            return kNone;
    }
    if (strict)
        return kStrong;
    // The earlier access runs ahead in memory, so grouping iterations keeps the order. In a[i] =
    // a[i + 1] the load has the lower number and the offsets are 0 and 4: each element is read
    // before a later iteration overwrites it. A strict query has already returned kStrong.
    if (x->num < s->num ? cs < cx : cs > cx)
        return kNone;
    Type *tx2 = typeOf(x->node);
    uint32_t es = t ? t->size : 0, ex = tx2 ? tx2->size : 0;
    if (es != ex)
        return kStrong;
    // A zero size would be a division by zero just below.
    if (es == 0)
        CError_Internal(kModule, __LINE__);
    // With 16-byte vectors and four-byte elements, perVector is 4. a[i + 4] = a[i] has distance 4
    // and is weak, since one vector's store never reaches its own loads; a[i + 1] = a[i] has
    // distance 1 and is strong.
    uint64_t perVector = uint64_t(uint32_t(vs)) / es, distance = d / es;
    if (perVector == 0)
        return kStrong;
    return distance >= perVector ? kWeak : kStrong;
}

}  // namespace

// Returns the records in block order, or null when there are none; `refCount` may be null. A
// statement that IRO_IsAssignmentNode rejects gets no record, so the overlap queries say nothing
// about its memory accesses.
LoopAssignment *IRO_CollectLoopAssignments(LoopRecord *loop, IRO_MemRefCallback callback, int32_t *refCount)
{
    st = State{};
    st.loop = loop;
    st.callback = callback;
    LinearNode *update = loop->induction ? loop->induction->update : nullptr;
    for (FNode *fn = IRO_FirstNode; fn; fn = fn->nextNode) {
        if (!IRO_IsLoopMember(loop, fn))
            continue;
        for (LinearNode *n = fn->first; n; n = n->next) {
            if (!(n->flags & LN_REFFED) && n != update && IRO_IsAssignmentNode(n)) {
                auto *a = static_cast<LoopAssignment *>(alloc(sizeof(LoopAssignment)));
                a->node = n;
                a->hasEmbeddedAssign = embeddedAssign(n, n, update);
                if (n->kind == LK_DIADIC) {
                    collectLoads(n->b, a);
                    // A plain assignment does not read its target, so only the loads inside the
                    // target's address count; a compound one reads the target itself as well.
                    collectLoads(n->op == EASS ? n->a->a : n->a, a);
                } else {
                    collectLoads(n->a, a);
                }
                // Made after the loads so that its number is higher, which the direction test in
                // decide needs.
                a->store = makeRef(n->a);
                a->num = ++st.assignments;
                (st.tail ? st.tail->next : st.head) = a;
                st.tail = a;
            }
            // The nodes' links may run on past the block, so the walk must stop at the block's own
            // last node.
            if (n == fn->last)
                break;
        }
    }
    st.lastStore = st.tail ? st.tail->store : nullptr;
    if (refCount)
        *refCount = st.refs;
    return st.head;
}

// Pairs each store with the loads of all the assignments, its own included. True means a strong
// dependence was found; `ivs` and `fvs` are vector sizes in bytes for integral and floating data.
bool StoreLoadOverlap(int32_t ivs, int32_t fvs, uint8_t strict, int32_t)
{
    bool anyLoad = false;
    for (LoopAssignment *b = st.head; b; b = b->next)
        anyLoad |= b->loads != nullptr;
    for (LoopAssignment *a = st.head; a; a = a->next) {
        // Without any load the inner loops have nothing to compare, so a store with no single base
        // is reported here.
        if (!anyLoad && !(a->store->flags & MR_ONE_BASE))
            return true;
        for (LoopAssignment *b = st.head; b; b = b->next)
            for (MemRef *x = b->loads; x; x = x->next)
                if (decide(a, a->store, b, x, ivs, fvs, strict) == kStrong)
                    return true;
    }
    return false;
}

// Each pair is judged once, the earlier store first; a store is not compared with itself.
bool StoreStoreOverlap(int32_t ivs, int32_t fvs, uint8_t strict, int32_t)
{
    for (LoopAssignment *a = st.head; a; a = a->next)
        for (LoopAssignment *b = a->next; b; b = b->next)
            if (decide(a, a->store, b, b->store, ivs, fvs, strict) == kStrong)
                return true;
    return false;
}

// Afterwards both overlap queries answer false until the next collection. The records themselves
// are not released here.
void IRO_ClearLoopAssignments()
{
    st.head = st.tail = nullptr;
    st.lastStore = nullptr;
}

MemRef *IRO_LastLoopStore() { return st.lastStore; }

LoopAssignment *IRO_LoopAssignments() { return st.head; }

bool IRO_IsInvariantNonIndNode(LinearNode *node)
{
    // The range test relies on the expression kinds lying together, from LK_OPERAND to
    // LK_FUNCCALL.
    return node && node->kind >= LK_OPERAND && node->kind <= LK_FUNCCALL && (node->flags & LN_LOOP_INVARIANT) &&
           !(node->flags & LN_IND);
}

bool IRO_IsValuePreservingConversion(LinearNode *conv) { return valuePreserving(conv); }
