#include "FrontEnd/Optimizer/IroUnrollLoop.h"

#include <unordered_set>
#include <vector>

#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CFunc.h"
#include "FrontEnd/C/CInt64.h"
#include "FrontEnd/Common/IroMalloc.h"
#include "FrontEnd/Optimizer/BitVector.h"
#include "FrontEnd/Optimizer/IroFlowgraph.h"
#include "FrontEnd/Optimizer/IroLinear.h"
#include "FrontEnd/Optimizer/IroLog.h"
#include "FrontEnd/Optimizer/IroLoop.h"
#include "FrontEnd/Optimizer/IroLoopTransform.h"
#include "FrontEnd/Optimizer/IroType.h"
#include "FrontEnd/Optimizer/IroUtil.h"
#include "FrontEnd/Optimizer/IroVars.h"

namespace {

constexpr const char *kModule = "FrontEnd/Optimizer/IroUnrollLoop";

bool endsStatement(const LinearNode *n) { return !(n->flags & LN_REFFED) && n->kind != LK_NOP; }

// Where the loop's copies come from and go. The loop is either one block
// that ends in its test (entered at its top), or a body block that falls
// into a test block holding nothing but its label and the test (entered at
// the test). The body is every statement before the test's statement.
struct Shape {
    FNode *body = nullptr;
    FNode *test = nullptr;
    LinearNode *branch = nullptr;  // the test's If back to the body
    std::vector<LinearNode *> statements;
};

// The first node of the statement that ends at `root`, in `f`.
LinearNode *statementStart(FNode *f, LinearNode *root)
{
    LinearNode *start = f->first;
    for (LinearNode *p = f->first; p && p != root; p = p->next)
        if (endsStatement(p))
            start = p->next;
    return start;
}

bool findShape(LoopRecord *loop, Shape &s)
{
    FNode *h = loop->header;
    if (!h || loop->testNode != h || !loop->succNode || !h->last || h->last->kind != LK_IF)
        return false;
    s.test = h;
    s.branch = h->last;
    if (IRO_FindSideEffect(s.branch->b))
        return false;
    const uint32_t members = SmallBitVector_Count(loop->members);
    LinearNode *testStart = statementStart(h, s.branch);
    FNode *body = loop->succNode;
    if (members == 1 && body == h) {
        // body ... test, back to the block's label
        if (!h->first || h->first->kind != LK_LABEL || h->first->label != s.branch->label)
            return false;
        s.body = h;
        for (LinearNode *p = h->first; p && p != testStart; p = p->next)
            if (endsStatement(p) && p->kind != LK_LABEL)
                s.statements.push_back(p);
    } else if (members == 2 && body != h) {
        // The body falls into the test, which jumps back to the body's label.
        if (body->nextNode != h || body->numSucc != 1 || !body->first || body->first->kind != LK_LABEL ||
            body->first->label != s.branch->label)
            return false;
        for (LinearNode *p = h->first; p && p != testStart; p = p->next)
            if (p->kind != LK_NOP && p->kind != LK_LABEL)
                return false;
        s.body = body;
        for (LinearNode *p = body->first; p; p = p->next) {
            if (endsStatement(p) && p->kind != LK_LABEL) {
                if (p->kind == LK_GOTO || p->kind == LK_IF || p->kind == LK_IFNOT)
                    return false;
                s.statements.push_back(p);
            }
            if (p == body->last)
                break;
        }
    } else {
        return false;
    }
    // The induction's update is one of the copied statements: every copy
    // then advances it, and the tests left out would all have held.
    InductionVar *iv = loop->induction;
    bool updateCopied = false;
    for (LinearNode *root : s.statements)
        updateCopied |= root == iv->update;
    return updateCopied && iv->update->type && IRO_IsIntegralType(iv->update->type) && !iv->stepExpr;
}

LinearNode *newNode(uint8_t kind, uint8_t op, Type *type, uint32_t flags, const LinearNode *like)
{
    LinearNode *n = IRO_NewLinearNodeLike(kind, op, type, flags, like);
    n->index = IRO_NumLinear++;
    return n;
}

LinearNode *newConst(LinearList &list, int64_t value, Type *type, const LinearNode *like)
{
    LinearNode *c = newNode(LK_OPERAND, EINTCONST, type, LN_REFFED, like);
    IRO_MakeIntConstNode(c, uint64_t(value));
    return IRO_ListAppend(list, c);
}

// The inductions whose updates the copies leave out: each one a statement
// of the body stepping its variable by a constant; the loop's own and the
// temporaries strength reduction gave the loop.
struct Stepped {
    const InductionVar *iv;
    Object *var;
    int64_t step;
    int64_t offset;
};

bool offsetRead(LinearNode *n, const std::vector<Stepped> &stepped, int64_t *offset)
{
    if (n->flags & LN_ASSIGNED)
        return false;
    Object *o = IRO_GetDirectLoadVar(n);
    if (!o)
        return false;
    for (const Stepped &v : stepped)
        if (v.var == o) {
            *offset = v.offset;
            return v.offset != 0;
        }
    return false;
}

LinearNode *copyWithOffsets(LinearList &list, LinearNode *root, const std::vector<Stepped> &stepped);

// A copy of a node with new operands and no expression record.
LinearNode *copyNode(LinearList &list, const LinearNode *root, LinearNode *a, LinearNode *b, uint32_t dropFlags)
{
    auto *copy = static_cast<LinearNode *>(IroMalloc_ArenaAlloc(sizeof(LinearNode)));
    *copy = *root;
    copy->flags &= ~(LN_BLOCK_START | LN_RIS | dropFlags);
    copy->expr = nullptr;
    copy->a = a;
    copy->b = b;
    copy->index = IRO_NumLinear++;
    return IRO_ListAppend(list, copy);
}

// An address `base + i * m` (or `base + (i << k)`, or `base + i`) whose
// index reads a stepped variable: in copy k the offset joins the address
// as `(base + i * m) + k * step * m`, a constant displacement on the
// address of the first copy, rather than moving the index. Null when the
// tree is not of that form. The index, of the address's size, may convert
// the read only to a type of its size, where the product wraps as the
// address does.
LinearNode *offsetAddress(LinearList &list, LinearNode *root, const std::vector<Stepped> &stepped)
{
    if (root->kind != LK_DIADIC || root->op != EADD || !IRO_IsPointerType(root->type))
        return nullptr;
    LinearNode *index = root->b, *read = index;
    // An index narrower than the address wraps where the displacement
    // would not.
    if (!index->type || !IRO_IsIntegralType(index->type) || !root->type->size || index->type->size != root->type->size)
        return nullptr;
    uint64_t scale = 1;
    if (index->kind == LK_DIADIC && (index->op == EMUL || index->op == ESHL) && IRO_IsIntConstOperand(index->b)) {
        uint64_t m = IRO_IntConstValue(index->b);
        IRO_NormalizeConstForType(&m, index->b->type);
        if (index->op == ESHL) {
            if (int64_t(m) < 0 || m >= 8 * index->type->size)
                return nullptr;
            m = uint64_t(1) << m;
        }
        scale = m;
        read = index->a;
    }
    if (read->kind == LK_MONADIC && read->op == ETYPCON) {
        if (!read->type || !read->a->type || read->type->size != read->a->type->size)
            return nullptr;
        read = read->a;
    }
    int64_t offset;
    if (!offsetRead(read, stepped, &offset))
        return nullptr;
    LinearNode *base = copyWithOffsets(list, root->a, stepped);
    LinearNode *plain = IRO_CopyExprTree(list, index);
    LinearNode *address = copyNode(list, root, base, plain, LN_IND | LN_IMMIND);
    LinearNode *displacement = newConst(list, int64_t(uint64_t(offset) * scale), index->type, root);
    return copyNode(list, root, address, displacement, 0);
}

// A copy of the tree in which every read of a stepped variable reads the
// value the variable has that many steps further on.
LinearNode *copyWithOffsets(LinearList &list, LinearNode *root, const std::vector<Stepped> &stepped)
{
    if (LinearNode *address = offsetAddress(list, root, stepped))
        return address;
    int64_t offset;
    if (offsetRead(root, stepped, &offset)) {
        LinearNode *load = IRO_CopyExprTree(list, root);
        Type *t = IRO_IsPointerType(load->type) ? static_cast<Type *>(&stsignedint) : load->type;
        LinearNode *c = newConst(list, offset, t, root);
        LinearNode *sum = newNode(LK_DIADIC, EADD, load->type, LN_REFFED, root);
        sum->a = load;
        sum->b = c;
        return IRO_ListAppend(list, sum);
    }
    auto *copy = static_cast<LinearNode *>(IroMalloc_ArenaAlloc(sizeof(LinearNode)));
    *copy = *root;
    copy->flags &= ~(LN_BLOCK_START | LN_RIS);
    copy->expr = nullptr;
    switch (root->kind) {
    case LK_MONADIC: copy->a = copyWithOffsets(list, root->a, stepped); break;
    case LK_DIADIC:
        copy->a = copyWithOffsets(list, root->a, stepped);
        copy->b = copyWithOffsets(list, root->b, stepped);
        break;
    case LK_TRIADIC:
        copy->a = copyWithOffsets(list, root->a, stepped);
        copy->b = copyWithOffsets(list, root->b, stepped);
        copy->c = copyWithOffsets(list, root->c, stepped);
        break;
    default: return IRO_CopyExprTree(list, root);
    }
    copy->index = IRO_NumLinear++;
    return IRO_ListAppend(list, copy);
}

std::vector<Stepped> steppedInductions(const LoopRecord *loop, const Shape &s)
{
    std::vector<Stepped> stepped;
    for (const InductionVar *iv = loop->inductions; iv; iv = iv->next) {
        const LinearNode *u = iv->update;
        bool root = false;
        for (LinearNode *r : s.statements)
            root |= r == u;
        if (!root || iv->stepExpr || !u->type || !(IRO_IsIntegralType(u->type) || IRO_IsPointerType(u->type)))
            continue;
        stepped.push_back({iv, iv->var->object, CInt64_GetLongLong(IRO_GetSignedStep(iv)), 0});
    }
    return stepped;
}

// `times` passes of the body with the stepped inductions' updates left out
// and their reads offset by the steps the left-out updates would have made.
void copyBody(const Shape &s, std::vector<Stepped> stepped, LinearList &list, uint64_t times)
{
    for (uint64_t k = 0; k < times; ++k) {
        for (Stepped &v : stepped)
            v.offset = int64_t(k) * v.step;
        for (LinearNode *root : s.statements) {
            bool update = false;
            for (Stepped &v : stepped)
                if (root == v.iv->update) {
                    v.offset += v.step;
                    update = true;
                }
            if (!update)
                copyWithOffsets(list, root, stepped);
        }
    }
}

// One advance of each stepped induction by `times` of its steps.
void advanceInductions(const std::vector<Stepped> &stepped, LinearList &list, uint64_t times)
{
    for (const Stepped &v : stepped) {
        LinearNode *u = v.iv->update;
        LinearNode *target = IRO_CopyExprTree(list, u->a);
        target->flags |= LN_REFFED | LN_ASSIGNED | LN_USED;
        target->a->flags |= LN_ASSIGNED | LN_USED;
        Type *t = IRO_OptimizerType(u->type);
        Type *ct = IRO_IsPointerType(t) ? static_cast<Type *>(&stsignedint) : t;
        LinearNode *amount = newConst(list, int64_t(uint64_t(CInt64_GetLongLong(v.iv->step)) * times), ct, u);
        LinearNode *advance = newNode(LK_DIADIC, v.iv->flags & IV_DECREMENTS ? ESUBASS : EADDASS, t, 0, u);
        advance->a = target;
        advance->b = amount;
        IRO_ListAppend(list, advance);
    }
}

bool unrollForLoop(LoopRecord *loop, const Shape &s, uint64_t factor)
{
    const uint64_t count = uint64_t(CInt64_GetLongLong(loop->iterCount));
    if (factor == 0 || count == 0)
        return false;
    const uint64_t leftOver = count % factor;
    const bool once = count == factor;  // the unrolled body runs exactly once
    FNode *pre = loop->preheader;
    LinearNode *in = IRO_LoopEntryPoint(loop);
    if (factor < 2 && !once)
        return false;
    // Without the back branch the two-block loop must be entered at its body.
    if (once && s.body != s.test && in->kind != LK_GOTO)
        return false;
    IRO_Log("Unrolling loop of count %lld by %lld\n", (long long)count, (long long)factor);
    const std::vector<Stepped> stepped = steppedInductions(loop, s);
    LinearList body{};
    copyBody(s, stepped, body, factor);
    advanceInductions(stepped, body, factor);
    // The passes left over run before the loop: the loop is known to run
    // at least that often, and what is left is a multiple of the factor.
    LinearList peeled{};
    if (leftOver) {
        copyBody(s, stepped, peeled, leftOver);
        advanceInductions(stepped, peeled, leftOver);
    }
    IRO_InsertNodesAfter(s.body, s.statements.back(), body);
    for (LinearNode *root : s.statements)
        IRO_NopExprTree(root);
    if (in->kind == LK_GOTO)
        IRO_InsertNodesBefore(pre, in, peeled);
    else
        IRO_InsertNodesAfter(pre, in, peeled);
    if (once) {
        IRO_NopExprTree(s.branch);
        if (s.body != s.test)
            in->label = s.body->first->label;
    }
    return true;
}

LinearNode *varRead(LinearList &c, Object *var, uint32_t flags, const LinearNode *like)
{
    ENode *ref = CExpr_NewObjRefNode(var, false);
    LinearNode *address = newNode(LK_OPERAND, EOBJREF, IRO_OptimizerType(ref->rtype),
                                  LN_REFFED | LN_IND | LN_IMMIND | (flags & (LN_ASSIGNED | LN_USED)), like);
    address->enode = ref;
    IRO_ListAppend(c, address);
    LinearNode *load = newNode(LK_MONADIC, EINDIRECT, IRO_OptimizerType(var->type), LN_REFFED | flags, like);
    load->a = address;
    return IRO_ListAppend(c, load);
}

void assignment(LinearList &c, uint8_t op, Object *var, LinearNode *value, bool reads, const LinearNode *like)
{
    LinearNode *target = varRead(c, var, LN_ASSIGNED | (reads ? uint32_t(LN_USED) : 0u), like);
    LinearNode *assign = newNode(LK_DIADIC, op, target->type, 0, like);
    assign->a = target;
    assign->b = value;
    IRO_ListAppend(c, assign);
}

void jump(LinearList &c, uint8_t kind, LinearNode *condition, CodeLabel *to, const LinearNode *like)
{
    LinearNode *n = newNode(kind, 0, like->type, 0, like);
    n->b = condition;
    n->label = to;
    IRO_ListAppend(c, n);
}

void placeLabel(LinearList &c, CodeLabel *label, const LinearNode *like)
{
    LinearNode *n = newNode(LK_LABEL, 0, like->type, LN_BLOCK_START, like);
    n->label = label;
    IRO_ListAppend(c, n);
}

// A loop whose count is known only as code, or a constant count the
// factor does not divide when the passes left over are to stay in the
// loop: before it, a loop of block passes runs `factor` copies of the body
// per pass while the count of iterations left says more than a pass
// remains (at least one more for a loop tested at its end, which runs its
// body once whatever its count); the loop itself then runs what is left.
// The block loop is tested at its end and guarded, or with
// `opt_addgotounrolledlooptest` entered by a jump to its test.
//
//   left = count; if (!(left > need) || !condition) goto Rest;   [goto Test;]
//   Body: copies; advances; left -= factor;
//   Test: if (left > need) goto Body;
//   Rest: the loop's own entry
bool unrollWithRemainder(LoopRecord *loop, const Shape &s, uint64_t factor, std::vector<CodeLabel *> &blockLoop)
{
    if (factor < 2)
        return false;
    if (!loop->hasIterCount && (!IRO_ComputeIterationCount(loop, true) || !loop->iterCountCode.last))
        return false;
    FNode *pre = loop->preheader;
    LinearNode *in = IRO_LoopEntryPoint(loop);
    if (!pre || !in)
        return false;
    const bool testedAtEnd = s.body == s.test;
    const uint64_t need = testedAtEnd ? factor : factor - 1;
    const LinearNode *like = s.branch;
    LinearList code{};
    LinearNode *count = MakeIterationCountCode(code, loop);
    if (!count)
        return false;
    Object *left = IRO_GetDirectLoadVar(count);
    Type *u = count->type;
    CodeLabel *rest = CFunc_NewLabel(), *body = CFunc_NewLabel(), *test = CFunc_NewLabel();
    MakeUnrolledLoopGuard(loop, code, count, need, rest);
    if (copts.opt_addgotounrolledlooptest)
        jump(code, LK_GOTO, nullptr, test, like);
    placeLabel(code, body, like);
    if (!CopyLoopBody(loop, code, factor) || !MakeInductionAdvance(loop, code, factor))
        CError_Internal(kModule, __LINE__);
    assignment(code, ESUBASS, left, newConst(code, int64_t(factor), u, like), true, like);
    placeLabel(code, test, like);
    LinearNode *more = newNode(LK_DIADIC, EGREATER, IRO_LogicalResultType(), LN_REFFED, like);
    more->a = varRead(code, left, LN_USED, like);
    more->b = newConst(code, int64_t(need), u, like);
    IRO_ListAppend(code, more);
    jump(code, LK_IF, more, body, like);
    placeLabel(code, rest, like);
    if (!loop->iterCountCode.last)
        IRO_Log("Unrolling loop of count %lld by %lld with a remainder loop\n",
                (long long)CInt64_GetLongLong(loop->iterCount), (long long)factor);
    else
        IRO_Log("Unrolling loop of a variable count by %lld\n", (long long)factor);
    if (in->kind == LK_GOTO)
        IRO_InsertNodesBefore(pre, in, code);
    else
        IRO_InsertNodesAfter(pre, in, code);
    blockLoop.push_back(body);
    blockLoop.push_back(test);
    return true;
}

// The bit-array loop `while (n--) { p[i >> k] op= c << (i & m); i++; }`
// (op |=, ^= or &= with the complement; either value perhaps converted):
// 2^k iterations fall on one word, so after single steps up to a word
// boundary, passes of eight whole-word statements run while at least
// eight words' worth of iterations are due; the loop itself runs the rest.
struct WhileLoopPattern {
    LinearNode *statement = nullptr;
    LinearNode *indexExpr = nullptr;
    LinearNode *baseExpr = nullptr;
    Type *addressType = nullptr;
    LinearNode *bitExpr = nullptr;
    LinearNode *valueExpr = nullptr;
    uint64_t wordMask = 0;
    int64_t elementShift = 0;
    uint64_t unrollFactor = 0;
    InductionVar *bit = nullptr;  // i
    FNode *body = nullptr;
};

bool unsignedWord(const Type *t) { return t && IRO_IsIntegralType(t) && IRO_IsUnsigned(t) && t->size == 4; }

LinearNode *skipConversion(LinearNode *n)
{
    if (n && n->kind == LK_MONADIC && n->op == ETYPCON && n->a && n->a->type && n->type &&
        IRO_IsIntegralType(n->a->type) && IRO_IsIntegralType(n->type) && n->a->type->size == n->type->size)
        return n->a;
    return n;
}

bool readsVar(LinearNode *n, Object *var)
{
    Object *o = n ? IRO_GetDirectLoadVar(n) : nullptr;
    return o && CParser_IsSameObject(o, var);
}

uint64_t constValue(LinearNode *n) { return IRO_IntConstValue(n); }

// Whether the statement is one bit of the word `i` falls on, set, cleared
// or flipped, and the shape of it.
bool PatternMatchWhileLoop(LinearNode *st, WhileLoopPattern &w)
{
    if (st->kind != LK_DIADIC || (st->op != EORASS && st->op != EXORASS && st->op != EANDASS) || !st->type ||
        !IRO_IsIntegralType(st->type) || st->type->size > 4)
        return false;
    Object *i = w.bit->var->object;
    LinearNode *target = st->a;
    if (!target || target->kind != LK_MONADIC || target->op != EINDIRECT || !target->a ||
        target->a->kind != LK_DIADIC || target->a->op != EADD)
        return false;
    // Whole words would change how often volatile words are touched.
    if ((target->qualifiers & LQ_VOLATILE) ||
        (target->type && CParser_IsVolatileType(target->type, target->qualifiers & (LQ_CONST | LQ_VOLATILE))))
        return false;
    LinearNode *sum = target->a;
    LinearNode *base = sum->a;
    bool baseOk = IRO_GetDirectLoadVar(base) ? !readsVar(base, i) : (base->kind == LK_OPERAND && base->op == EOBJREF);
    if (!baseOk || IRO_FindSideEffect(base))
        return false;
    w.baseExpr = base;
    w.indexExpr = sum->b;
    w.addressType = sum->type;
    LinearNode *x = sum->b;
    w.elementShift = 0;
    if (x->kind == LK_DIADIC && x->op == ESHL && IRO_IsIntConstOperand(x->b)) {
        w.elementShift = int64_t(constValue(x->b));
        x = x->a;
    }
    // The words are elements: the index scaled by the element's size.
    if (w.elementShift < 0 || w.elementShift > 2 || (uint64_t(1) << w.elementShift) != st->type->size)
        return false;
    x = skipConversion(x);
    LinearNode *v = st->b;
    w.valueExpr = v;
    LinearNode *shift = nullptr;
    if (st->op == EANDASS) {
        LinearNode *c = v->kind == LK_MONADIC && v->op == ETYPCON ? v->a : v;
        if (!c || c->kind != LK_MONADIC || c->op != EBINNOT)
            return false;
        shift = c->a;
    } else {
        shift = v->kind == LK_MONADIC && v->op == ETYPCON ? v->a : v;
    }
    if (!shift || shift->kind != LK_DIADIC || shift->op != ESHL || !IRO_IsIntConstOperand(shift->a) || !shift->b ||
        shift->b->kind != LK_DIADIC || shift->b->op != EAND || !shift->type || !IRO_IsIntegralType(shift->type) ||
        shift->type->size != 4)
        return false;
    w.bitExpr = shift;
    LinearNode *mask = shift->b;
    if (x->kind != LK_DIADIC || x->op != ESHR || !readsVar(x->a, i) || !readsVar(skipConversion(mask->a), i) ||
        !IRO_IsIntConstOperand(x->b) || !IRO_IsIntConstOperand(mask->b))
        return false;
    const uint64_t k = constValue(x->b) & 0xFF, m = constValue(mask->b);
    if (k == 0 || k > 5 || ((uint64_t(1) << k) - 1) != m)
        return false;
    w.unrollFactor = uint64_t(1) << k;
    // The shifted copies of c must not overlap and must fit the word.
    const unsigned width = unsigned(st->type->size) * 8;
    const uint64_t wordBits = width == 64 ? ~uint64_t(0) : (uint64_t(1) << width) - 1;
    const uint64_t c = constValue(shift->a) & 0xFFFFFFFFu;
    uint64_t acc = 0;
    for (uint64_t j = 0; j < w.unrollFactor; ++j) {
        const uint64_t t = c << j;
        if (c == 0 || (t >> j) != c || (t & acc) || (t & ~wordBits))
            return false;
        acc |= t;
    }
    w.wordMask = st->op == EANDASS ? (~acc & wordBits) : acc;
    w.statement = st;
    return true;
}

// The tests of the loop's form, its count n and its bit index i.
bool IsWhileLoopUnrollable(LoopRecord *loop, WhileLoopPattern &w)
{
    constexpr uint32_t refused = LP_HAS_CALLS | LP_HAS_CNTRLFLOW | LP_INDUCTION_NOT_FOUND | LP_HAS_ASM |
                                 LP_HAS_NONCANONICAL_STEP | LP_FORM_UNRECOGNIZABLE | LP_IF_EXPR_NONCANONICAL |
                                 LP_IND_USED_IN_LOOP | LP_HAS_MULTIPLE_EXITS;
    w = WhileLoopPattern{};
    if (!(loop->flags & LP_WHILE_LOOP) || (loop->flags & refused) || !(loop->flags & LP_STEP_IS_NEG_ONE) ||
        !(loop->flags & LP_HAS_MULTIPLE_INDUCTIONS))
        return false;
    FNode *pre = loop->preheader, *h = loop->header, *body = loop->succNode;
    if (!pre || !h || loop->testNode != h || !body || body == h || pre->nextNode != body || body->nextNode != h ||
        !pre->last || pre->last->kind != LK_GOTO || !h->first || h->first->kind != LK_LABEL ||
        pre->last->label != h->first->label || !h->last || h->last->kind != LK_IF || !body->first ||
        body->first->kind != LK_LABEL || h->last->label != body->first->label)
        return false;
    if (int64_t(loop->bodySize) > int8_t(copts.opt_unroll_instr_count) || (h->first->flags & LN_VEC_OP_BASE))
        return false;
    if (SmallBitVector_Count(loop->members) != 2)
        return false;
    // The test is `n--` of an unsigned word and nothing else; a
    // pre-decrement leaves another count and another final n.
    LinearNode *test = loop->testExpr;
    if (!test || h->last->b != test || test->kind != LK_MONADIC || test->op != EPOSTDEC || !test->a ||
        !IRO_GetDirectLoadVar(test->a) || !unsignedWord(test->type))
        return false;
    for (LinearNode *p = h->first->next; p && p != h->last; p = p->next)
        if (endsStatement(p) && p != test)
            return false;
    // i: the other induction, read as a bit index; its update ends the body.
    std::vector<LinearNode *> roots;
    for (LinearNode *p = body->first; p; p = p->next) {
        if (endsStatement(p) && p->kind != LK_LABEL)
            roots.push_back(p);
        if (p == body->last)
            break;
    }
    if (roots.size() != 2)
        return false;
    for (InductionVar *iv = loop->inductions; iv; iv = iv->next)
        if ((iv->flags & IV_HAS_MOD) && (iv->flags & IV_HAS_DIV) && iv->update == roots[1]) {
            w.bit = iv;
            break;
        }
    InductionVar *I = w.bit;
    if (!I || !I->var || I->stepExpr || (I->flags & IV_DECREMENTS) || CInt64_GetLongLong(I->step) != 1 ||
        !unsignedWord(I->update->type) || !unsignedWord(I->var->object->type))
        return false;
    LinearNode *u = I->update;
    const bool unitStep = (u->kind == LK_MONADIC && (u->op == EPREINC || u->op == EPOSTINC)) ||
                          (u->kind == LK_DIADIC && u->op == EADDASS && IRO_IsIntConstOperand(u->b)) ||
                          (u->kind == LK_DIADIC && u->op == EASS && u->b && u->b->kind == LK_DIADIC &&
                           u->b->op == EADD && IRO_IsIntConstOperand(u->b->b));
    if (!unitStep || !readsVar(u->a, I->var->object))
        return false;
    w.body = body;
    return PatternMatchWhileLoop(roots[0], w);
}

LinearNode *binary(LinearList &list, uint8_t op, Type *type, LinearNode *a, LinearNode *b, const LinearNode *like)
{
    LinearNode *n = newNode(LK_DIADIC, op, type, LN_REFFED, like);
    n->a = a;
    n->b = b;
    return IRO_ListAppend(list, n);
}

// A read of i in n's type.
LinearNode *readAs(LinearList &list, Object *var, Type *t, const LinearNode *like)
{
    LinearNode *r = varRead(list, var, LN_USED, like);
    if (IRO_TypesMatch(r->type, t))
        return r;
    LinearNode *c = newNode(LK_MONADIC, ETYPCON, t, LN_REFFED, like);
    c->a = r;
    return IRO_ListAppend(list, c);
}

Object *newTemp(LinearList &list, Type *t, LinearNode *value, const LinearNode *like)
{
    Object *temp = CFunc_NewTemporaryLocal(t);
    IRO_GetVarRecord(temp, true, true);
    assignment(list, EASS, temp, value, false, like);
    return temp;
}

//   if (!n--) goto Skip;  T1 = n + 1; T4 = T1 + i;  if (!(T1 > F)) goto Loop;
//   One: statement; i++; if (i & (F - 1)) goto One;  goto Test;
//   Block: eight whole-word statements; i += 8F;
//   Test: if (T4 - i >= 8F) goto Block;
//   Loop: while (i != T4) { statement; i++; }  n = all ones;  Skip:
// The single steps stop at a word boundary and the blocks stop while
// fewer than eight words' worth are due, both in unsigned arithmetic
// that does not care where i wraps.
void UnrollWhileLoop(LoopRecord *loop, const WhileLoopPattern &w, std::vector<CodeLabel *> &made)
{
    FNode *pre = loop->preheader, *h = loop->header;
    LinearNode *G = pre->last, *branch = h->last, *test = loop->testExpr;
    const LinearNode *like = branch;
    Object *n = IRO_GetDirectLoadVar(test->a);
    Object *i = w.bit->var->object;
    Type *nt = IRO_OptimizerType(test->a->type);
    const uint64_t F = w.unrollFactor;
    CodeLabel *skip = CFunc_NewLabel(), *one = CFunc_NewLabel(), *block = CFunc_NewLabel(),
              *blockTest = CFunc_NewLabel();
    LinearList code{};
    jump(code, LK_IFNOT, IRO_CopyExprTree(code, test), skip, like);
    Object *t1 = newTemp(
        code, nt, binary(code, EADD, nt, varRead(code, n, LN_USED, like), newConst(code, 1, nt, like), like), like);
    Object *t4 = newTemp(
        code, nt, binary(code, EADD, nt, varRead(code, t1, LN_USED, like), readAs(code, i, nt, like), like), like);
    jump(code, LK_IFNOT,
         binary(code, EGREATER, IRO_LogicalResultType(), varRead(code, t1, LN_USED, like),
                newConst(code, int64_t(F), nt, like), like),
         G->label, like);
    placeLabel(code, one, like);
    IRO_CopyExprTree(code, w.statement);
    IRO_CopyExprTree(code, w.bit->update);
    Type *it = IRO_OptimizerType(w.bit->update->type);
    LinearNode *low =
        binary(code, EAND, it, varRead(code, i, LN_USED, like), newConst(code, int64_t(F - 1), it, like), like);
    jump(code, LK_IF, binary(code, ENOTEQU, IRO_LogicalResultType(), low, newConst(code, 0, it, like), like), one,
         like);
    jump(code, LK_GOTO, nullptr, blockTest, like);
    placeLabel(code, block, like);
    LinearNode *st = w.statement;
    Type *at = IRO_OptimizerType(w.addressType);
    Type *st_t = IRO_OptimizerType(st->type);
    const unsigned width = unsigned(st->type->size) * 8;
    const uint64_t full = (uint64_t(1) << width) - 1;
    uint8_t op = st->op;
    if ((op == EANDASS && w.wordMask == 0) || (op == EORASS && w.wordMask == full))
        op = EASS;
    for (int64_t r = 0; r < 8; ++r) {
        LinearNode *base = IRO_CopyExprTree(code, w.baseExpr);
        LinearNode *offset = newConst(code, r << w.elementShift, w.indexExpr->type, like);
        LinearNode *address = binary(code, EADD, at, binary(code, EADD, at, base, offset, like),
                                     IRO_CopyExprTree(code, w.indexExpr), like);
        LinearNode *target = newNode(LK_MONADIC, EINDIRECT, st_t, st->a->flags & ~uint32_t(LN_USED), st->a);
        if (op != EASS)
            target->flags |= LN_USED;
        target->a = address;
        IRO_ListAppend(code, target);
        LinearNode *value = newConst(code, int64_t(w.wordMask), IRO_OptimizerType(w.bitExpr->type), like);
        if (w.valueExpr->kind == LK_MONADIC && w.valueExpr->op == ETYPCON) {
            LinearNode *conv = newNode(LK_MONADIC, ETYPCON, w.valueExpr->type, LN_REFFED, w.valueExpr);
            conv->a = value;
            value = IRO_ListAppend(code, conv);
        }
        LinearNode *word = newNode(LK_DIADIC, op, st->type, st->flags & ~uint32_t(LN_REFFED), st);
        word->a = target;
        word->b = value;
        IRO_ListAppend(code, word);
    }
    assignment(code, EADDASS, i, newConst(code, int64_t(8 * F), it, like), true, like);
    placeLabel(code, blockTest, like);
    LinearNode *due = binary(code, ESUB, nt, varRead(code, t4, LN_USED, like), readAs(code, i, nt, like), like);
    jump(code, LK_IF,
         binary(code, EGREATEREQU, IRO_LogicalResultType(), due, newConst(code, int64_t(8 * F), nt, like), like), block,
         like);
    IRO_InsertNodesBefore(pre, G, code);
    // The loop's own test: i has not reached T4.
    IRO_NopExprTree(test);
    LinearList cond{};
    LinearNode *more = binary(cond, ENOTEQU, IRO_LogicalResultType(), readAs(cond, i, nt, like),
                              varRead(cond, t4, LN_USED, like), like);
    IRO_InsertNodesBefore(h, branch, cond);
    branch->b = more;
    loop->testExpr = more;
    // What a post-decrement test leaves in n when it ends the loop.
    LinearList after{};
    assignment(after, EASS, n, newConst(after, int64_t(IRO_TypeMaxValue(nt)), nt, like), false, like);
    placeLabel(after, skip, like);
    IRO_InsertNodesAfter(h, branch, after);
    IRO_Log("Unrolling bit loop by %lld bits a word\n", (long long)F);
    made.push_back(one);
    made.push_back(block);
    made.push_back(blockTest);
}

// The count of a loop the analysis gave none, from the induction's value
// where the code runs and the bound: how often an ordering test `i < n`,
// `i <= n` (or `n > i`, `n >= i`, and the downward forms) holds while i
// moves by s toward n. The distance is formed in the unsigned type of the
// test's width, so it is exact only once the first test has held, which
// the caller checks before it reads the count: then a strict test gives
// (d - 1) / s + 1 and one that takes the bound d / s + 1, neither of which
// wraps (a non-strict test over the whole range, which never ends, gives
// 0). Null for other tests.
LinearNode *countFromTest(LinearList &list, LoopRecord *loop, const LinearNode *like)
{
    LinearNode *test = loop->testExpr;
    if (!test || test->kind != LK_DIADIC)
        return nullptr;
    LinearNode *operand = IRO_GetLoopInductionOperand(loop), *bound = IRO_GetLoopBound(loop);
    Object *var = loop->induction->var->object;
    Type *t = operand ? IRO_OptimizerType(operand->type) : nullptr;
    if (!operand || !bound || !t || !IRO_IsIntegralType(t) || !bound->type || !IRO_IsIntegralType(bound->type) ||
        bound->type->size != t->size || !readsVar(operand, var) || IRO_FindSideEffect(bound))
        return nullptr;
    // The test as `i op n`.
    uint8_t op = test->op;
    if (!(loop->flags & LP_INDUCTION_AT_LEFT)) {
        switch (op) {
        case ELESS: op = EGREATER; break;
        case ELESSEQU: op = EGREATEREQU; break;
        case EGREATER: op = ELESS; break;
        case EGREATEREQU: op = ELESSEQU; break;
        default: return nullptr;
        }
    }
    const int64_t s = CInt64_GetLongLong(IRO_GetSignedStep(loop->induction));
    const bool up = op == ELESS || op == ELESSEQU;
    if (!(up ? s > 0 : (op == EGREATER || op == EGREATEREQU) && s < 0))
        return nullptr;
    const bool strict = op == ELESS || op == EGREATER;
    Type *u = IRO_IsUnsigned(t) ? t : IRO_UnsignedPartner(t);
    const uint64_t step = uint64_t(s < 0 ? -s : s);
    if (!u || step > IRO_TypeMaxValue(u))
        return nullptr;
    auto asUnsigned = [&](LinearNode *n) {
        if (IRO_OptimizerType(n->type) == u)
            return n;
        LinearNode *c = newNode(LK_MONADIC, ETYPCON, u, LN_REFFED, like);
        c->a = n;
        return IRO_ListAppend(list, c);
    };
    LinearNode *i = asUnsigned(varRead(list, var, LN_USED, like));
    LinearNode *n = asUnsigned(IRO_CopyExprTree(list, bound));
    auto diadic = [&](uint8_t o, LinearNode *a, LinearNode *b) {
        LinearNode *d = newNode(LK_DIADIC, o, u, LN_REFFED, like);
        d->a = a;
        d->b = b;
        return IRO_ListAppend(list, d);
    };
    LinearNode *d = up ? diadic(ESUB, n, i) : diadic(ESUB, i, n);
    if (strict && step == 1)
        return d;
    if (strict)
        d = diadic(ESUB, d, newConst(list, 1, u, like));
    if (step > 1) {
        int k = 0;
        while ((uint64_t(1) << k) < step)
            ++k;
        d = (uint64_t(1) << k) == step ? diadic(ESHR, d, newConst(list, k, u, like))
                                       : diadic(EDIV, d, newConst(list, int64_t(step), u, like));
    }
    return diadic(EADD, d, newConst(list, 1, u, like));
}

CodeLabel *headerLabel(const LoopRecord *loop)
{
    LinearNode *first = loop->header ? loop->header->first : nullptr;
    return first && first->kind == LK_LABEL ? first->label : nullptr;
}

}  // namespace

LinearNode *MakeIterationCountCode(LinearList &list, LoopRecord *loop)
{
    if (!loop->induction || !loop->induction->update || CInt64_GetLongLong(IRO_GetSignedStep(loop->induction)) == 0)
        CError_Internal(kModule, __LINE__);
    const LinearNode *like = loop->testExpr ? loop->testExpr : loop->induction->update;
    LinearNode *count;
    if (!loop->hasIterCount) {
        count = countFromTest(list, loop, like);
        if (!count)
            return nullptr;
    } else if (loop->iterCountCode.last) {
        count = IRO_CopyExprTree(list, loop->iterCountCode.last);
    } else {
        Type *t = IRO_OptimizerType(loop->induction->update->type);
        if (!t || !IRO_IsIntegralType(t))
            return nullptr;
        Type *u = IRO_IsUnsigned(t) ? t : IRO_UnsignedPartner(t);
        const uint64_t n = uint64_t(CInt64_GetLongLong(loop->iterCount));
        if (!u || n > IRO_TypeMaxValue(u))
            return nullptr;
        count = newConst(list, int64_t(n), u, like);
    }
    Type *u = IRO_OptimizerType(count->type);
    Object *temp = CFunc_NewTemporaryLocal(u);
    IRO_GetVarRecord(temp, true, true);
    assignment(list, EASS, temp, count, false, like);
    // A pattern for the readers to copy, in no list.
    LinearList pattern{};
    return varRead(pattern, temp, LN_USED, like);
}

LinearNode *MakeUnrolledLoopBound(LinearList &list, LoopRecord *loop, LinearNode *bound, uint64_t iterations)
{
    if (!loop->induction || !bound->type || !IRO_IsIntegralType(bound->type))
        CError_Internal(kModule, __LINE__);
    const LinearNode *like = loop->testExpr ? loop->testExpr : bound;
    Type *t = IRO_OptimizerType(bound->type);
    const int64_t span = int64_t(uint64_t(CInt64_GetLongLong(IRO_GetSignedStep(loop->induction))) * iterations);
    LinearNode *value = newNode(LK_DIADIC, ESUB, t, LN_REFFED, like);
    value->a = bound;
    value->b = newConst(list, span, t, like);
    IRO_ListAppend(list, value);
    Object *temp = CFunc_NewTemporaryLocal(t);
    IRO_GetVarRecord(temp, true, true);
    assignment(list, EASS, temp, value, false, like);
    LinearList pattern{};
    return varRead(pattern, temp, LN_USED, like);
}

void MakeUnrolledLoopGuard(LoopRecord *loop, LinearList &list, LinearNode *count, uint64_t threshold, CodeLabel *label)
{
    const LinearNode *like = loop->testExpr ? loop->testExpr : count;
    LinearNode *more = newNode(LK_DIADIC, EGREATER, IRO_LogicalResultType(), LN_REFFED, like);
    more->a = IRO_CopyExprTree(list, count);
    more->b = newConst(list, int64_t(threshold), count->type, like);
    IRO_ListAppend(list, more);
    jump(list, LK_IFNOT, more, label, like);
    if (loop->hasIterCount && loop->iterCountCond.last)
        jump(list, LK_IFNOT, IRO_CopyExprTree(list, loop->iterCountCond.last), label, like);
}

bool CopyLoopBody(LoopRecord *loop, LinearList &list, uint64_t copies)
{
    Shape s;
    if (!loop->induction || !findShape(loop, s))
        return false;
    copyBody(s, steppedInductions(loop, s), list, copies);
    return true;
}

bool MakeInductionAdvance(LoopRecord *loop, LinearList &list, uint64_t count)
{
    Shape s;
    if (!loop->induction || !findShape(loop, s))
        return false;
    advanceInductions(steppedInductions(loop, s), list, count);
    return true;
}

bool UnrollPostLoop(LoopRecord *loop, LinearList &list, uint64_t count)
{
    Shape s;
    if (!loop->induction || !findShape(loop, s))
        return false;
    const std::vector<Stepped> stepped = steppedInductions(loop, s);
    copyBody(s, stepped, list, count);
    advanceInductions(stepped, list, count);
    return true;
}

LinearNode *OffsetAddress(LinearList &list, LinearNode *root, Object *induction, int64_t offset)
{
    return offsetAddress(list, root, {{nullptr, induction, 0, offset}});
}

void NopFlowNode(FNode *f)
{
    if (!f)
        return;
    for (LinearNode *n = f->first; n; n = n->next) {
        if (n->kind != LK_LABEL) {
            n->kind = LK_NOP;
            n->flags &= LN_BLOCK_START;
        }
        if (n == f->last)
            break;
    }
}

uint64_t ComputeUnrollFactor(const LoopRecord *loop, int32_t vectorStride, uint64_t unrollFactor)
{
    if (!loop->hasIterCount)
        return unrollFactor;
    if (vectorStride <= 0)
        CError_Internal(kModule, __LINE__);
    const int64_t n = CInt64_GetLongLong(loop->iterCount);
    const int64_t stride = vectorStride;
    if (n < stride)
        return 0;
    const uint64_t q = uint64_t(n / stride), r = uint64_t(n % stride);
    uint64_t f = unrollFactor < q ? unrollFactor : q;
    if (q <= 0xFFFFFFFFu && q <= uint64_t(int8_t(copts.opt_full_unroll_limit) < 0 ? 0 : copts.opt_full_unroll_limit))
        return q;
    if (f == 0)
        return 0;
    const bool search = stride == 1 ? copts.opt_findoptimalunrollfactor : copts.opt_findoptimalvectorunrollfactor;
    if (!search)
        return f;
    // The factor with the least work left over; ties keep the larger one.
    uint64_t best = 2147483647u, result = f;
    for (uint64_t g = f; g > 0; --g) {
        uint64_t cost = (q % g) * uint64_t(stride) + r;
        if (cost < best) {
            best = cost;
            result = g;
        }
        if (g - 1 == 0 || (g - 1) * (g - 1) < q)
            break;
    }
    return result;
}

namespace {

bool unrollable(LoopRecord *loop, bool variableCount)
{
    constexpr uint32_t refused = LP_HAS_CALLS | LP_HAS_CNTRLFLOW | LP_INDUCTION_NOT_FOUND | LP_HAS_ASM |
                                 LP_HAS_NONCANONICAL_STEP | LP_FORM_UNRECOGNIZABLE | LP_HAS_MULTIPLE_EXITS |
                                 LP_WHILE_LOOP;
    if ((loop->flags & refused) || !(loop->flags & LP_HEADER_FOLLOWS_UPDATE) || !loop->induction)
        return false;
    if (!IRO_LoopEntryPoint(loop) || !loop->header->first || (loop->header->first->flags & LN_VEC_OP_BASE))
        return false;
    const int limit = int8_t(copts.opt_unroll_instr_count);
    if (int64_t(loop->bodySize) > limit)
        return false;
    LinearNode *bound = IRO_GetLoopBound(loop);
    if (!bound || !(IRO_IsIntConstOperand(bound) || (bound->flags & LN_LOOP_INVARIANT)) || IRO_FindSideEffect(bound))
        return false;
    InductionVar *iv = loop->induction;
    if (!iv->init || !IRO_GetDirectLoadVar(iv->init->a) || !iv->init->b || IRO_FindSideEffect(iv->init->b))
        return false;
    // A count that is no constant is unrolled on its own round; a count is
    // never given for an induction that wraps before its test fails.
    if (!loop->hasIterCount && !variableCount)
        return false;
    if ((loop->flags & LP_IF_EXPR_NONCANONICAL) && loop->testExpr->op != ENOTEQU)
        return false;
    Shape s;
    return findShape(loop, s);
}

}  // namespace

bool IsLoopUnrollable(LoopRecord *loop) { return unrollable(loop, false); }

bool IRO_LoopUnroller()
{
    if (!copts.opt_unroll_loops || copts.optimize_for_size)
        return false;
    IRO_RecomputeReffedFlags(IRO_FirstLinear);
    if (!IRO_BuildflowGraph(IRO_FirstLinear))
        return false;
    IRO_FindLoops();
    std::vector<LoopRecord *> loops;
    for (LoopRecord *l = IRO_LoopList; l; l = l->next)
        loops.push_back(l);
    const int8_t requested = int8_t(copts.opt_unroll_count);
    const uint64_t wanted = requested < 0 ? 0 : uint64_t(requested);
    // A constant count the factor leaves passes over from runs them in the
    // loop itself behind a block loop when they are not to be copied.
    auto remainderWanted = [](const LoopRecord *l, uint64_t factor) {
        return !copts.opt_unrollpostloop && factor >= 2 && uint64_t(CInt64_GetLongLong(l->iterCount)) % factor != 0;
    };
    // Loops already unrolled, by the label their header starts with, which
    // the rebuild keeps.
    std::vector<CodeLabel *> done;
    // The loops taken are innermost and without branches, so one loop's
    // copies change neither the blocks nor the entry of another: one walk,
    // the later in layout first, and one rebuild at the end.
    bool changed = false, rounds = false;
    for (auto it = loops.rbegin(); it != loops.rend(); ++it) {
        LoopRecord *loop = *it;
        IRO_AnalyzeLoop(loop);
        Shape candidate;
        if ((!loop->hasIterCount && unrollable(loop, true) && findShape(loop, candidate)) ||
            (loop->flags & LP_WHILE_LOOP))
            rounds = true;
        if (!IsLoopUnrollable(loop))
            continue;
        Shape s;
        findShape(loop, s);
        uint64_t factor = ComputeUnrollFactor(loop, 1, wanted);
        if (remainderWanted(loop, factor)) {
            rounds = true;
            continue;
        }
        if (unrollForLoop(loop, s, factor)) {
            changed = true;
            done.push_back(headerLabel(loop));
        }
    }
    auto rebuild = [] {
        IRO_RecomputeReffedFlags(IRO_FirstLinear);
        IRO_BuildflowGraph(IRO_FirstLinear);
        IRO_FindLoops();
    };
    rebuild();
    if (!rounds)
        return changed;
    // Loops counted only by code, the remainders and the bit loops: their
    // guards and block loops split the preheader they go into, and one
    // loop's preheader may follow another's exit. Each such change stays in
    // its own loop and the preheader before it, and nothing of an earlier
    // loop in layout is read from there, so one more walk from the last
    // loop back takes each as it stands, and one rebuild follows.
    const std::unordered_set<CodeLabel *> unrolled(done.begin(), done.end());
    loops.clear();
    for (LoopRecord *l = IRO_LoopList; l; l = l->next)
        if (CodeLabel *label = headerLabel(l); label && !unrolled.count(label))
            loops.push_back(l);
    bool more = false;
    for (auto it = loops.rbegin(); it != loops.rend(); ++it) {
        LoopRecord *l = *it;
        IRO_AnalyzeLoop(l);
        Shape s;
        WhileLoopPattern bits;
        if (IsWhileLoopUnrollable(l, bits)) {
            UnrollWhileLoop(l, bits, done);
        } else if (requested >= 2 && !l->hasIterCount && unrollable(l, true) && findShape(l, s)) {
            if (!unrollWithRemainder(l, s, wanted, done))
                continue;
        } else if (l->hasIterCount && IsLoopUnrollable(l) && findShape(l, s) &&
                   remainderWanted(l, ComputeUnrollFactor(l, 1, wanted))) {
            if (!unrollWithRemainder(l, s, ComputeUnrollFactor(l, 1, wanted), done))
                continue;
        } else {
            continue;
        }
        more = true;
    }
    if (more)
        rebuild();
    return changed || more;
}
