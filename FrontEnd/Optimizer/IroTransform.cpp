/*
 * Simplifies linear IR expressions in place by algebraic identities, then factors integer sums.
 * The list holds operands before their users, so one forward sweep gives each node operands that
 * are already simplified. A rule rewrites the node itself, turns discarded nodes into LK_NOP
 * instead of unlinking them, and places new nodes just before the current one through gPrev. Rules
 * run in a fixed order and retest the node's kind, because an earlier rule may have made it a
 * constant or a conversion. Reference flags are set before the sweep, which uses them to drop
 * unread values, and recomputed at the end.
 */
#include "FrontEnd/Optimizer/IroTransform.h"

#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/Optimizer/IroLinear.h"
#include "FrontEnd/Optimizer/IroOpTables.h"
#include "FrontEnd/Optimizer/IroType.h"
#include "FrontEnd/Optimizer/IroUtil.h"

#include <unordered_set>
#include <utility>
#include <vector>

namespace {

constexpr const char *kModule = "FrontEnd/Optimizer/IroTransform";

[[noreturn]] void internal(int line) { CError_Internal(kModule, line); }

// The node before the one the sweep is at: new nodes a rule builds for the
// current node go right before it, after all of its operands.
LinearNode *gPrev;
// Head of the list being swept. It matters while gPrev is null, when there is no node to insert
// after.
LinearNode *gFirst;

// Callers must insert operands before the node that uses them: gPrev moves to the inserted node,
// so successive calls keep their order. The sweep continues from the current node's next, so
// inserted nodes are not visited in the same sweep.
void insertBeforeCurrent(LinearNode *node)
{
    if (gPrev) {
        IRO_InsertNodeAfter(gPrev, node);
    } else {
        node->index = IRO_NumLinear++;
        node->next = gFirst;
        // The swept list may begin in the middle of the function's list, so the global head moves
        // only when both start at the same node.
        if (IRO_FirstLinear == gFirst)
            IRO_FirstLinear = node;
        gFirst = node;
    }
    gPrev = node;
}

// Returns a node that is not yet in the list. The caller fills in the operands and then calls
// insertBeforeCurrent. `like` supplies the statement the new node belongs to.
LinearNode *newNode(uint8_t kind, uint8_t op, Type *type, LinearNode *like)
{
    LinearNode *n = IRO_AllocLinearNode(kind);
    n->op = op;
    n->type = type;
    n->statement = like->statement;
    return n;
}

bool isDiadic(const LinearNode *n) { return n && n->kind == LK_DIADIC; }
bool isMonadic(const LinearNode *n, uint8_t op) { return n && n->kind == LK_MONADIC && n->op == op; }
bool floating(const LinearNode *n) { return IRO_IsFloatingType(n->type); }
bool integral(const LinearNode *n) { return IRO_IsIntegralType(n->type); }
bool isConst(LinearNode *n) { return IRO_IsIntConstOperand(n); }
bool pure(LinearNode *n) { return !IRO_FindSideEffect(n); }
bool equal(LinearNode *a, LinearNode *b) { return IRO_ExprsSameSemantically(a, b); }

// Constants are compared as 64-bit patterns after normalization to their own type. isMinusOne
// depends on this: it expects a negative one of any signed width to have all 64 bits set.
uint64_t value(LinearNode *n)
{
    uint64_t v = IRO_IntConstValue(n);
    IRO_NormalizeConstForType(&v, n->type);
    return v;
}

bool isSigned(const LinearNode *n) { return !IRO_IsUnsigned(n->type); }

// Minus one only in a signed type: in an unsigned one the value is the
// type's maximum, and dividing by it is no negation.
bool isMinusOne(LinearNode *n)
{
    if (isConst(n))
        return isSigned(n) && value(n) == ~uint64_t(0);
    return IRO_IsFloatConstOperand(n) && IRO_IsMinusOneConst(n);
}

// A range test, so it depends on the comparison operators being numbered contiguously from ELESS
// to ENOTEQU.
bool isComparison(uint8_t op) { return op >= ELESS && op <= ENOTEQU; }

// The comparison that holds with its operands exchanged.
uint8_t swappedComparison(uint8_t op)
{
    switch (op) {
    case ELESS: return EGREATER;
    case EGREATER: return ELESS;
    case ELESSEQU: return EGREATEREQU;
    case EGREATEREQU: return ELESSEQU;
    // Equality and inequality are symmetric. Other operators pass through too, which lets
    // applyAbsorptionRules call this for EADD, EAND and EOR after swapping their operands.
    default: return op;
    }
}

// `n` takes `x`'s record: `x` is one of `n`'s operands, so its own operands
// already stand before `n`. `n` keeps its place, index and role.
void become(LinearNode *n, LinearNode *x)
{
    // These flags describe the position in the list and how the value is used, not the operation,
    // so they stay with `n` while the rest comes from `x`.
    constexpr uint32_t kRole = LN_REFFED | LN_BLOCK_START | LN_CALL_ARG;
    uint32_t index = n->index, role = n->flags & kRole;
    LinearNode *next = n->next;
    Statement *statement = n->statement;
    *n = *x;
    n->index = index;
    n->next = next;
    n->statement = statement;
    n->flags = (x->flags & ~kRole) | role;
    // The record now lives in `n`, so the old node must stop counting as an expression, or its
    // operands would have two owners. Its block start mark stays because the node is still linked
    // in the list.
    x->kind = LK_NOP;
    x->flags &= LN_BLOCK_START;
}

// N's value becomes X's: X converted to N's type when the types differ.
// `drop` is the operand tree that is not kept.
void keep(LinearNode *n, LinearNode *x, LinearNode *drop)
{
    if (drop)
        IRO_NopExprTree(drop);
    // With equal types no conversion node is needed and `n` takes over the whole record. Otherwise
    // `n` itself becomes the conversion and `x` stays where it is as the operand.
    if (IRO_TypesMatch(x->type, n->type) && n->type->kind == x->type->kind) {
        become(n, x);
        return;
    }
    // A conversion to bool must give 0 or 1, so it is built as !!x. For x = 2 the inner node gives
    // 0 and the outer one 1, where keeping the low bits would give 0.
    bool toBool = integral(n) && (static_cast<IntegralType *>(n->type)->integral & 0xFF) == IT_BOOL;
    LinearNode *operand = x;
    if (toBool) {
        LinearNode *inner = newNode(LK_MONADIC, ELOGNOT, &stsignedint, n);
        inner->a = x;
        insertBeforeCurrent(inner);
        operand = inner;
    }
    n->kind = LK_MONADIC;
    n->op = toBool ? ELOGNOT : ETYPCON;
    n->a = operand;
    n->b = n->c = nullptr;
    n->qualifiers = 0;
    // Flags outside the position and use group described the old operation and would be wrong for
    // the conversion.
    n->flags &= LN_REFFED | LN_BLOCK_START | LN_CALL_ARG;
}

// Both operand trees are discarded, so the caller must already know that neither has a side
// effect.
void toConst(LinearNode *n, uint64_t v)
{
    IRO_NopExprTree(n->a);
    IRO_NopExprTree(n->b);
    IRO_MakeIntConstNode(n, v);
}

// N becomes the negation of X, converted to N's type first.
void negate(LinearNode *n, LinearNode *x, LinearNode *drop)
{
    if (drop)
        IRO_NopExprTree(drop);
    // The order of conversion and negation matters. For an unsigned 32-bit x of 5 and a signed
    // 64-bit result, converting first gives -5, while negating first would give 4294967291.
    if (!IRO_TypesMatch(x->type, n->type)) {
        LinearNode *conv = newNode(LK_MONADIC, ETYPCON, n->type, n);
        conv->a = x;
        insertBeforeCurrent(conv);
        x = conv;
    }
    n->kind = LK_MONADIC;
    n->op = EMONMIN;
    n->a = x;
    n->b = nullptr;
}

// An assignment whose stored value becomes the constant.
void assignConst(LinearNode *n, uint64_t v)
{
    n->op = EASS;
    IRO_NopExprTree(n->b);
    n->b->type = n->type;
    IRO_MakeIntConstNode(n->b, v);
}

bool stillDiadic(LinearNode *n) { return n->kind == LK_DIADIC; }

// An integer converted from a narrower unsigned type: never negative.
bool nonNegativeWidened(LinearNode *l)
{
    // The source must be strictly narrower. An unsigned 8-bit value in an int lies in 0..255, but
    // an unsigned 32-bit value converted to a 32-bit int can come out negative.
    return isMonadic(l, ETYPCON) && integral(l) && l->a && integral(l->a) && IRO_IsUnsigned(l->a->type) &&
           IRO_TypeBits(l->a->type) < IRO_TypeBits(l->type);
}

// x / 2^k for a signed x without a division: ((x < 0) ? x + (2^k - 1) : x)
// >> k, the bias making the shift round toward zero like the division.
// The first copy of x is x itself; the other two are built after it.
void expandSignedDivision(LinearNode *n, int k)
{
    LinearNode *l = n->a;
    LinearNode *zero = newNode(LK_OPERAND, EINTCONST, l->type, n);
    IRO_MakeIntConstNode(zero, 0);
    insertBeforeCurrent(zero);
    LinearNode *test = newNode(LK_DIADIC, ELESS, &stsignedint, n);
    test->a = l;
    test->b = zero;
    insertBeforeCurrent(test);
    // Each use needs its own tree, since a node belongs to one parent. The copy is made here so
    // that it precedes the sum that reads it.
    LinearNode *biased = IRO_CopyExprTreeAfter(l, &gPrev);
    LinearNode *bias = newNode(LK_OPERAND, EINTCONST, l->type, n);
    IRO_MakeIntConstNode(bias, (uint64_t(1) << k) - 1);
    insertBeforeCurrent(bias);
    LinearNode *sum = newNode(LK_DIADIC, EADD, l->type, n);
    sum->a = biased;
    sum->b = bias;
    insertBeforeCurrent(sum);
    LinearNode *plain = IRO_CopyExprTreeAfter(l, &gPrev);
    LinearNode *select = newNode(LK_TRIADIC, ECOND, l->type, n);
    select->a = test;
    select->b = sum;
    select->c = plain;
    insertBeforeCurrent(select);
    n->op = ESHR;
    n->a = select;
    // The divisor's node is reused as the shift count, so for a division by 8 the constant changes
    // from 8 to 3.
    IRO_SetIntConstValue(n->b, uint64_t(k));
}

// A constant of 1 (k = 0) is refused here and left to the identity rules of
// applyConstantOperandRules.
bool powerOfTwo(LinearNode *n, int *k) { return isConst(n) && IRO_IsPowerOf2Const(n, k) && *k >= 1; }

// Replaces integer multiplications, divisions and remainders by a power of two with shifts and
// masks, then turns x = x op y into a compound assignment. The type and operands of `n` stay in
// place, and only the operator and the constant change, except in the signed division expansion.
void applyStrengthRules(LinearNode *n)
{
    if (!stillDiadic(n) || !integral(n))
        return;
    int k;
    LinearNode *r = n->b;
    uint32_t bits = IRO_TypeBits(n->type);
    // The exponent must be below the width of the type, because it becomes a shift count.
    if (powerOfTwo(r, &k) && uint32_t(k) < bits) {
        switch (n->op) {
        case EMUL:
        case EMULASS:
            // For example, x * 8 has k = 3 and becomes x << 3. The constant node is overwritten,
            // so no new node is needed.
            n->op = n->op == EMUL ? ESHL : ESHLASS;
            IRO_SetIntConstValue(r, uint64_t(k));
            return;
        case EDIV:
        case EDIVASS:
            if (IRO_IsUnsigned(n->type) || nonNegativeWidened(n->a)) {
                // A dividend that cannot be negative shifts like an
                // unsigned one, even in a signed type.
                n->op = n->op == EDIV ? ESHR : ESHRASS;
                IRO_SetIntConstValue(r, uint64_t(k));
            } else if (n->op == EDIV && copts.opt_branchlessexpensivethandiv && copts.opt_rebuildconditionals &&
                       pure(n->a)) {
                // The expansion reads the dividend several times and adds a selection, so it needs
                // both options and a pure dividend. A signed compound division that is not known
                // to be non-negative stays a division.
                expandSignedDivision(n, k);
            }
            return;
        case EMODULO:
        case EMODASS:
            // x % 8 becomes x & 7 for unsigned types only: with a signed x of -5 the remainder is
            // -5, but -5 & 7 is 3.
            if (IRO_IsUnsigned(n->type)) {
                n->op = n->op == EMODULO ? EAND : EANDASS;
                IRO_SetIntConstValue(r, (uint64_t(1) << k) - 1);
            }
            return;
        default: break;
        }
    }
    // x = x op y becomes x op= y; the stored value must not change x behind
    // the read, so y is free of side effects.
    if (n->op == EASS && integral(n) && isDiadic(r) && OpCompoundOfBase[r->op] != kNoOperator &&
        IRO_TypesMatch(r->type, n->type) && n->type->kind == r->type->kind && pure(n->a) &&
        !(n->a->flags & LN_BITFIELD_INDIRECT) && !(n->a->a && (n->a->a->flags & LN_BITFIELD_INDIRECT))) {
        // `same` is the second reading of the destination, which disappears, and `other` is the
        // operand that survives. A match on the right needs a commutative operator: x = y + x
        // becomes x += y, but x = y - x has no such form.
        LinearNode *other = nullptr, *same = nullptr;
        if (IRO_TreesEqual(n->a, r->a)) {
            same = r->a;
            other = r->b;
        } else if (OpCommutative[r->op] && IRO_TreesEqual(n->a, r->b)) {
            same = r->b;
            other = r->a;
        }
        if (same && pure(other)) {
            // The operator is taken from `r` before `r` is turned into a NOP. Only the duplicate
            // read and the node of the operation go; the tree of `other` moves up unchanged.
            n->op = OpCompoundOfBase[r->op];
            n->b = other;
            IRO_NopExprTree(same);
            r->kind = LK_NOP;
            // A compound assignment reads its destination as well as writing it, so the
            // destination now counts as used.
            n->a->flags |= LN_USED;
        }
    }
}

// The limit goes through the same normalization as the constant, so both sides have the same
// 64-bit form whatever the width and signedness.
bool isMax(LinearNode *c)
{
    return isConst(c) && value(c) == [&] {
        uint64_t v = IRO_TypeMaxValue(c->type);
        IRO_NormalizeConstForType(&v, c->type);
        return v;
    }();
}
bool isMin(LinearNode *c)
{
    return isConst(c) && value(c) == [&] {
        uint64_t v = IRO_TypeMinValue(c->type);
        IRO_NormalizeConstForType(&v, c->type);
        return v;
    }();
}

// The width of the value a right shift sees before promotion.
uint32_t shiftedWidth(LinearNode *n, bool *isUnsigned)
{
    LinearNode *l = n->a;
    Type *s = n->type;
    if (isMonadic(l, ETYPCON) && l->a && l->a->type)
        s = l->a->type;
    *isUnsigned = IRO_IsUnsigned(s);
    return IRO_TypeBits(s);
}

// Folds operations with 0, 1, -1 or a type's limit on either side. The first matching rule
// rewrites `n` and returns, so the later tests can rely on `l` and `r` being untouched. Floating
// operands are excluded since x * 0 is not 0 for a NaN, and impure ones since whole operands are
// thrown away.
void applyConstantOperandRules(LinearNode *n)
{
    if (!stillDiadic(n))
        return;
    LinearNode *l = n->a, *r = n->b;
    if (floating(n) || floating(l) || floating(r) || !pure(l) || !pure(r))
        return;
    uint8_t op = n->op;
    if (isConst(r) && value(r) == 0) {
        switch (op) {
        case EMUL:
        case EAND: toConst(n, 0); return;
        case EADD:
        case ESUB:
        case ESHL:
        case ESHR:
        case EXOR:
        case EOR:
        case EADDASS:
        case ESUBASS:
        case ESHLASS:
        case ESHRASS:
        case EXORASS:
        // The compound forms belong here too: x += 0 stores what is already there, so it reduces
        // to the value of x. EMULASS and EANDASS with 0 do change x and remain stores.
        case EORASS: keep(n, l, r); return;
        case EMULASS:
        case EANDASS: assignConst(n, 0); return;
        default: break;
        }
    }
    if (isConst(r) && value(r) != 0) {
        uint64_t c = value(r);
        bool sUnsigned;
        uint32_t width = shiftedWidth(n, &sUnsigned);
        // Every bit is shifted out, so the result folds to 0. A count of signed type must be
        // positive, which keeps a negative count from being taken for a huge one.
        if ((op == ESHL || op == ESHLASS) && c >= IRO_TypeBits(n->type) &&
            (IRO_IsUnsigned(r->type) || int64_t(c) > 0)) {
            if (op == ESHL)
                toConst(n, 0);
            else
                assignConst(n, 0);
            return;
        }
        // Only an unsigned value is known to give 0 here. Shifting a negative signed value right
        // brings in copies of the sign bit.
        if ((op == ESHR || op == ESHRASS) && sUnsigned && c >= width) {
            if (op == ESHR)
                toConst(n, 0);
            else
                assignConst(n, 0);
            return;
        }
    }
    if (isConst(r) && value(r) == 1) {
        switch (op) {
        case EMUL:
        case EDIV:
        case EMULASS:
        case EDIVASS: keep(n, l, r); return;
        case EMODULO: toConst(n, 0); return;
        case EMODASS: assignConst(n, 0); return;
        // x & 1 equals x, and x | 1 equals 1, only when x is already 0 or 1. For x = 6 they would
        // be 0 and 7.
        case EAND:
            if (IRO_IsBooleanValued(l))
                keep(n, l, r);
            return;
        case EOR:
            if (IRO_IsBooleanValued(l))
                toConst(n, 1);
            return;
        default: break;
        }
    }
    // x % -1 is 0, and x * -1 and x / -1 are both -x. The constant and the result must both be
    // signed, since in an unsigned division the same bits are the largest divisor.
    if (isConst(r) && isMinusOne(r)) {
        switch (op) {
        case EMODULO:
            if (isSigned(n)) {
                toConst(n, 0);
                return;
            }
            break;
        case EMODASS:
            if (isSigned(n)) {
                assignConst(n, 0);
                return;
            }
            break;
        case EMUL:
        case EDIV:
            if (isSigned(n)) {
                negate(n, l, r);
                return;
            }
            break;
        default: break;
        }
    }
    bool sameTypes = IRO_TypesMatch(l->type, r->type);
    // A value cannot lie outside its own type: for unsigned 8-bit x, x <= 255 is 1 and x > 255 is
    // 0. Both operands must have one type, or the limit would say nothing about the other operand.
    // A comparison that is not decided falls through to the left operand rules.
    if (sameTypes && isConst(r) && integral(l) && (isMax(r) || isMin(r))) {
        bool max = isMax(r), min = isMin(r);
        switch (op) {
        case ELESSEQU:
            if (max) {
                toConst(n, 1);
                return;
            }
            break;
        case EGREATER:
            if (max) {
                toConst(n, 0);
                return;
            }
            break;
        case EGREATEREQU:
            if (min) {
                toConst(n, 1);
                return;
            }
            break;
        case ELESS:
            if (min) {
                toConst(n, 0);
                return;
            }
            break;
        // The minimum with the type's maximum is the other operand, and with the type's minimum it
        // is the constant itself. EMAX is the mirror image.
        case EMIN:
            if (max)
                keep(n, l, r);
            else
                keep(n, r, l);
            return;
        case EMAX:
            if (max)
                keep(n, r, l);
            else
                keep(n, l, r);
            return;
        default: break;
        }
    }
    // With zero on the left the identities differ: 0 - y is a negation, and 0 << y is 0 for
    // whatever count. Division and remainder are not listed, so 0 / y still evaluates with its
    // divisor.
    if (isConst(l) && value(l) == 0) {
        switch (op) {
        case EMUL:
        case ESHL:
        case ESHR:
        case EAND: toConst(n, 0); return;
        case EADD:
        case EXOR:
        case EOR: keep(n, r, l); return;
        case ESUB: negate(n, r, l); return;
        default: break;
        }
    }
    if (isConst(l) && value(l) == 1) {
        if (op == EMUL)
            return keep(n, r, l);
        if (op == EAND && IRO_IsBooleanValued(r))
            return keep(n, r, l);
        if (op == EOR && IRO_IsBooleanValued(r))
            return toConst(n, 1);
    } else if (isConst(l) && isMinusOne(l) && op == EMUL && isSigned(n)) {
        return negate(n, r, l);
    }
    // The constant is on the left, so each comparison is decided by the opposite limit from the
    // block above: with unsigned 8-bit x, 255 >= x is 1 and 255 < x is 0.
    if (sameTypes && isConst(l) && integral(r) && (isMax(l) || isMin(l))) {
        bool max = isMax(l), min = isMin(l);
        switch (op) {
        case ELESSEQU:
            if (min)
                toConst(n, 1);
            return;
        case EGREATER:
            if (min)
                toConst(n, 0);
            return;
        case EGREATEREQU:
            if (max)
                toConst(n, 1);
            return;
        case ELESS:
            if (max)
                toConst(n, 0);
            return;
        case EMIN:
            if (min)
                keep(n, l, r);
            else
                keep(n, r, l);
            return;
        case EMAX:
            if (min)
                keep(n, r, l);
            else
                keep(n, l, r);
            return;
        default: return;
        }
    }
}

// Uses x op x identities: x - x and x ^ x are 0, x == x is 1, x & x is x. One or both copies
// vanish, so both must be pure. Floating values are excluded because a NaN is not equal to itself.
void applyEqualOperandRules(LinearNode *n)
{
    if (!stillDiadic(n))
        return;
    LinearNode *l = n->a, *r = n->b;
    if (floating(n) || floating(l) || floating(r) || !pure(l) || !pure(r) || !equal(l, r))
        return;
    switch (n->op) {
    case ESUB:
    case ELESS:
    case EGREATER:
    case ENOTEQU:
    case EXOR:
        if (integral(n))
            toConst(n, 0);
        return;
    case ELESSEQU:
    case EGREATEREQU:
    case EEQU: toConst(n, 1); return;
    case EAND:
    case EOR:
    case EMIN:
    case EMAX: keep(n, l, r); return;
    case ESUBASS:
    case EXORASS:
        // x -= x and x ^= x still have to store, so they become x = 0.
        if (integral(n))
            assignConst(n, 0);
        return;
    default: return;
    }
}

// (-a) op (-b) and friends.
bool applyUnaryPairRules(LinearNode *n)
{
    if (!stillDiadic(n))
        return false;
    LinearNode *l = n->a, *r = n->b;
    if (l->kind != LK_MONADIC || r->kind != LK_MONADIC || l->op != r->op)
        return false;
    uint8_t u = l->op;
    if (u != EMONMIN && u != EBINNOT && u != ELOGNOT)
        return false;
    LinearNode *a = l->a, *b = r->a;
    // Connects `n` directly to the inner operands. The two unary nodes stay in the list as NOPs.
    auto drop = [&] {
        n->a = a;
        n->b = b;
        l->kind = LK_NOP;
        r->kind = LK_NOP;
    };
    // The pair's result under one operator over the two operands: `l`
    // becomes the outer node, placed after `n`'s new operation.
    auto lift = [&](uint8_t inner) {
        // The new binary node goes before `n`, and `n` becomes the unary operator applied to it:
        // (-a) + (-b) turns into -(a + b), one negation instead of two. Keeping `n` as the root
        // leaves its users' pointers valid.
        LinearNode *op = newNode(LK_DIADIC, inner, a->type, n);
        op->a = a;
        op->b = b;
        insertBeforeCurrent(op);
        l->kind = LK_NOP;
        r->kind = LK_NOP;
        n->kind = LK_MONADIC;
        n->op = u;
        n->a = op;
        n->b = nullptr;
    };
    bool signedInt = integral(a) && isSigned(a) && integral(b) && isSigned(b);
    bool bothFloat = floating(a) && floating(b);
    // Covers the types of the unary nodes as well as their operands, so no implicit change of
    // width hides between the steps being merged.
    bool oneIntegralType = integral(a) && integral(b) && IRO_TypesMatch(a->type, b->type) &&
                           IRO_TypesMatch(a->type, l->type) && IRO_TypesMatch(b->type, r->type);
    switch (n->op) {
    case EMUL:
        if (u == EMONMIN && IRO_TypesMatch(a->type, n->type) && IRO_TypesMatch(b->type, n->type)) {
            drop();
            return true;
        }
        return false;
    case EDIV:
        // Only a signed quotient keeps its value when both signs flip.
        if (u == EMONMIN && ((signedInt && isSigned(n)) || bothFloat) && IRO_TypesMatch(a->type, n->type) &&
            IRO_TypesMatch(b->type, n->type)) {
            drop();
            return true;
        }
        return false;
    case EADD:
    case ESUB:
        if (u == EMONMIN && !floating(n) && oneIntegralType && IRO_TypesMatch(a->type, n->type)) {
            lift(n->op);
            return true;
        }
        return false;
    case ELESS:
    case EGREATER:
    case ELESSEQU:
    case EGREATEREQU:
        // Negation reverses the order of signed and floating values only.
        if (u == EMONMIN && (signedInt || bothFloat) && IRO_TypesMatch(a->type, b->type)) {
            // -a < -b becomes a > b, so the comparison is swapped, not negated.
            n->op = swappedComparison(n->op);
            drop();
            return true;
        }
        return false;
    case EEQU:
    case ENOTEQU:
        // Negation and complement map different values to different results, so equality survives
        // their removal. Logical not does not: !2 == !3 holds although 2 and 3 differ.
        if ((u == EMONMIN || u == EBINNOT) && IRO_TypesMatch(a->type, b->type) && !floating(a)) {
            drop();
            return true;
        }
        return false;
    case EAND:
        // !a & !b is !(a | b) only when a and b are integers of one type.
        if ((u == EBINNOT || u == ELOGNOT) && !floating(n) && oneIntegralType &&
            (u == ELOGNOT || IRO_TypesMatch(a->type, n->type))) {
            lift(EOR);
            return true;
        }
        return false;
    case EOR:
        // Logical not is left out here: !1 | !2 is 0, but !(1 & 2) is 1, since 1 & 2 has no common
        // bit.
        if (u == EBINNOT && !floating(n) && oneIntegralType && IRO_TypesMatch(a->type, n->type)) {
            lift(EAND);
            return true;
        }
        return false;
    case EXOR:
        // Complementing both sides cancels out: ~a ^ ~b has the same bits as a ^ b.
        if (u == EBINNOT && oneIntegralType && IRO_TypesMatch(a->type, n->type)) {
            drop();
            return true;
        }
        return false;
    default: return false;
    }
}

// Covers a negated left operand of an addition and operations of x with its own complement. Purity
// allows the operands to be exchanged and both to be discarded.
void applyNegatedOperandRules(LinearNode *n)
{
    if (!stillDiadic(n))
        return;
    LinearNode *l = n->a, *r = n->b;
    if (floating(n) || floating(l) || floating(r) || !pure(l) || !pure(r) || !integral(n))
        return;
    if (isMonadic(l, EMONMIN)) {
        if (n->op == EADD && IRO_TypesMatch(l->a->type, n->type) && IRO_TypesMatch(r->type, n->type)) {
            // (-a) + r becomes r - a.
            n->op = ESUB;
            n->a = r;
            n->b = l->a;
            l->kind = LK_NOP;
        }
        return;
    }
    // Tries the unary operand on each side. x & ~x and x & !x are 0, while x ^ ~x and x | ~x have
    // all bits set. Logical not is accepted for EAND alone, because x | !x depends on x: 4 | !4 is
    // 4.
    for (int side = 0; side < 2; ++side) {
        LinearNode *u = side ? r : l, *other = side ? l : r;
        if (u->kind != LK_MONADIC || !equal(u->a, other))
            continue;
        if (n->op == EAND && (u->op == EBINNOT || u->op == ELOGNOT))
            return toConst(n, 0);
        if ((n->op == EXOR || n->op == EOR) && u->op == EBINNOT)
            return toConst(n, ~uint64_t(0));
    }
}

// D reduced to its operand Y: Y takes D's place, the other operand goes.
void reduce(LinearNode *d, LinearNode *y) { keep(d, y, y == d->a ? d->b : d->a); }

// N compares X with D = X ± Y: it becomes Y compared with 0, X's node
// reused for the constant.
bool compareWithZero(LinearNode *n, LinearNode *d, LinearNode *x, LinearNode *y)
{
    reduce(d, y);
    IRO_NopExprTree(x);
    x->kind = LK_OPERAND;
    IRO_MakeIntConstNode(x, 0);
    n->a = d;
    n->b = x;
    return true;
}

// Removes an operand that occurs both in `n` and inside one of its operands. The result asks the
// caller to run the other rules again; it does not report every change, since the (a + b) - a
// group rewrites `n` and still returns false.
bool applyAbsorptionRules(LinearNode *n)
{
    if (!stillDiadic(n) || !pure(n) || floating(n) || floating(n->a) || floating(n->b))
        return false;
    uint8_t op = n->op;
    int match = 0;
    switch (op) {
    case EADD:
    case EEQU:
    case ENOTEQU:
    case EAND:
    case EOR:
    case ELESS:
    case EGREATER:
    case ELESSEQU:
    case EGREATEREQU:
        // Moves the nested operation to the right, so the cases below need to look for x op (x
        // ...) only. For example, (x + b) == x becomes x == (x + b).
        if (isDiadic(n->a) && (equal(n->b, n->a->a) || equal(n->b, n->a->b))) {
            std::swap(n->a, n->b);
            // Exchanging a comparison's operands takes the comparison that
            // holds the other way round.
            n->op = swappedComparison(op);
        }
        break;
    default: break;
    }
    // The exchange may have changed the comparison, so the operator is read again.
    op = n->op;
    LinearNode *x = n->a, *d = n->b;
    if (isDiadic(d) && IRO_TypesMatch(d->type, x->type)) {
        // `match` records which operand of `d` equals `x`. Subtraction needs this: x - (x - b) is
        // b, while x - (a - x) has no such reduction.
        if (equal(x, d->a))
            match = 1;
        else if (equal(x, d->b))
            match = 2;
    }
    if (match) {
        LinearNode *a = d->a, *b = d->b;
        switch (d->op) {
        case ESUB:
            if (op == EADD && match == 2) {  // x + (a - x)
                reduce(d, a);
                keep(n, d, x);
                return true;
            }
            if (op == ESUB && match == 1) {  // x - (x - b)
                reduce(d, b);
                keep(n, d, x);
                return true;
            }
            if ((op == EEQU || op == ENOTEQU) && match == 1 && integral(x))  // x == x - b
                return compareWithZero(n, d, x, b);
            break;
        case EADD:
            if (op == ESUB && integral(n)) {  // x - (x + b)
                reduce(d, match == 1 ? b : a);
                negate(n, d, x);
                return true;
            }
            if ((op == EEQU || op == ENOTEQU) && integral(x))  // x == x + b
                return compareWithZero(n, d, x, match == 1 ? b : a);
            break;
        case EAND:
        case EOR:
            // With one operator throughout, `x` needs applying once: x & (x & b) becomes x & b, by
            // reducing the inner node and leaving `n` as it is.
            if (op == d->op) {  // x & (x & b)
                reduce(d, match == 1 ? b : a);
                return true;
            }
            if (op == OpInverse[d->op]) {  // x & (x | b)
                keep(n, x, d);
                return true;
            }
            break;
        default: break;
        }
    }
    LinearNode *l = n->a, *r = n->b;
    // Here the nested operation is on the left of a subtraction, which the exchange above does not
    // cover because ESUB is not commutative.
    if (op == ESUB && isDiadic(l) && integral(n) && IRO_TypesMatch(l->type, n->type)) {
        if (l->op == EADD && equal(r, l->a)) {  // (a + b) - a
            reduce(l, l->b);
            keep(n, l, r);
            return false;
        }
        if (l->op == ESUB && equal(r, l->a)) {  // (a - b) - a
            reduce(l, l->b);
            negate(n, l, r);
            return false;
        }
        if (l->op == EADD && equal(r, l->b)) {  // (a + b) - b
            reduce(l, l->a);
            keep(n, l, r);
            return false;
        }
    }
    if ((op == ESHL || op == ESHR) && isDiadic(l) && l->op == (op == ESHL ? ESHR : ESHL) && isConst(r) &&
        isConst(l->b) && value(r) == value(l->b) && integral(n) && IRO_TypesMatch(l->type, n->type)) {
        uint64_t c = value(r);
        uint32_t w = IRO_TypeBits(n->type);
        if (w > 64)
            internal(__LINE__);
        // A count of zero or beyond the width is left alone, since the masks below are built by
        // shifting with it.
        if (c == 0 || c >= w)
            return false;
        if (op == ESHL) {  // (a >> c) << c
            reduce(l, l->a);
            n->op = EAND;
            r->type = n->type;
            // (a >> 4) << 4 only clears the low four bits, so the mask is all ones shifted left by
            // 4. This holds for signed values too, because the copies of the sign bit are shifted
            // out again.
            IRO_SetIntConstValue(r, ~uint64_t(0) << c);
            return true;
        }
        // For 32 bits and c = 8, the mask is all ones shifted right by 64 - 32 + 8 = 40, which
        // leaves the low 24 bits. A signed value would have bit 23 spread upward by the right
        // shift, which a mask cannot express.
        if (IRO_IsUnsigned(n->type)) {  // (a << c) >> c
            reduce(l, l->a);
            n->op = EAND;
            r->type = n->type;
            IRO_SetIntConstValue(r, ~uint64_t(0) >> (64 - w + c));
            return true;
        }
    }
    return false;
}

// N becomes `x outer (y inner z)` (or `(y inner z) outer x`): the operation
// the two operands shared is done once.
void factor(LinearNode *n, LinearNode *x, LinearNode *y, LinearNode *z, LinearNode *drop, uint8_t inner, uint8_t outer,
            bool sharedLeft)
{
    LinearNode *l = n->a, *r = n->b;
    LinearNode *rest = newNode(LK_DIADIC, inner, n->type, n);
    rest->a = y;
    rest->b = z;
    insertBeforeCurrent(rest);
    IRO_NopExprTree(drop);
    l->kind = LK_NOP;
    r->kind = LK_NOP;
    n->op = outer;
    n->a = sharedLeft ? x : rest;
    n->b = sharedLeft ? rest : x;
    // The flag belonged to the former operand pair, which has been replaced.
    n->flags &= ~LN_RIGHTFIRST;
}

// (x & b) | (x & d), (x | b) & (x | d) and the like: the shared part is
// taken out, or, for one operator throughout, its second copy goes.
void applySharedOperandRules(LinearNode *n)
{
    if (!stillDiadic(n) || !pure(n) || !integral(n))
        return;
    LinearNode *l = n->a, *r = n->b;
    if (!isDiadic(l) || !isDiadic(r) || floating(l) || floating(r) || !IRO_TypesMatch(l->type, n->type) ||
        !IRO_TypesMatch(r->type, n->type))
        return;
    uint8_t op = n->op;
    // These are the distributive pairs: & over | and ^, and | over &. The combination (x | b) ^ (x
    // | d) is missing because the shared bits cancel there.
    if (l->op == r->op && ((l->op == EAND && (op == EOR || op == EXOR)) || (l->op == EOR && op == EAND))) {
        // The operators are commutative, so all four pairings are tried and the first equal pair
        // is factored out.
        for (LinearNode *x : {l->a, l->b})
            for (LinearNode *y : {r->a, r->b})
                if (equal(x, y)) {
                    factor(n, x, x == l->a ? l->b : l->a, y == r->a ? r->b : r->a, y, op, l->op, true);
                    return;
                }
    }
    // Shifts by one count: (a << s) + (c << s) is (a + c) << s.
    bool shiftable = (l->op == ESHL && (op == EADD || op == ESUB || op == EAND || op == EOR || op == EXOR)) ||
                     (l->op == ESHR && (op == EAND || op == EOR || op == EXOR));
    // Right shifts take part in bitwise operations only, since an addition can carry out of the
    // bits that are lost: (1 >> 1) + (1 >> 1) is 0, but (1 + 1) >> 1 is 1. The shifted values must
    // share a type so that they are combined at one width.
    if (l->op == r->op && shiftable && equal(l->b, r->b) && IRO_TypesMatch(l->a->type, r->a->type)) {
        factor(n, l->b, l->a, r->a, r->b, op, l->op, false);
        return;
    }
    if ((n->op == EAND || n->op == EOR) && l->op == n->op && r->op == n->op && IRO_TypesMatch(l->type, n->type) &&
        IRO_TypesMatch(r->type, n->type)) {
        for (LinearNode *x : {l->a, l->b})
            if (equal(x, r->a) || equal(x, r->b)) {
                // (x & b) & (x & d) needs `x` once, so the left side shrinks to b and the copy on
                // the right remains.
                reduce(l, x == l->a ? l->b : l->a);
                return;
            }
    }
}

// Folds a comparison tested against 0 or 1: (a < b) == 0 becomes a >= b, and (a < b) != 0 becomes
// a < b. The constant may be on either side.
void applyBooleanComparisonRule(LinearNode *n)
{
    if (!stillDiadic(n) || (n->op != EEQU && n->op != ENOTEQU))
        return;
    for (int side = 0; side < 2; ++side) {
        LinearNode *p = side ? n->b : n->a, *c = side ? n->a : n->b;
        if (!isDiadic(p) || !isConst(c) || !isComparison(p->op))
            continue;
        // With a NaN both a < b and a >= b are false, so a floating comparison cannot be inverted
        // by changing its operator.
        if (floating(p->a) || floating(p->b))
            return;
        uint64_t v = value(c);
        if (v != 0 && v != 1)
            return;
        // The test is inverted for == 0 and != 1, and passes through unchanged for == 1 and != 0.
        bool negated = (n->op == EEQU) == (v == 0);
        if (negated)
            p->op = OpNegatedCompare[p->op];
        keep(n, p, c);
        return;
    }
}

// !!x, -(-x), ~~x and a + -b.
void applyUnaryRootRules(LinearNode *n)
{
    LinearNode *x = n->a;
    // All three levels must have one type, because a narrower step in between could cut off bits
    // that the inner value still has.
    if (x && x->kind == LK_MONADIC && x->op == n->op && (n->op == EMONMIN || n->op == EBINNOT) &&
        IRO_TypesMatch(x->type, n->type) && IRO_TypesMatch(x->a->type, n->type)) {
        LinearNode *inner = x->a;
        x->kind = LK_NOP;
        n->a = inner;
        keep(n, inner, nullptr);
        return;
    }
    // (double)(float)c for a value of 16 bits or fewer: float holds it
    // exactly, so the double conversion can take it directly.
    if (n->op == ETYPCON && isMonadic(x, ETYPCON) && floating(n) && IRO_TypeBits(n->type) > 32 && floating(x) &&
        IRO_TypeBits(x->type) == 32 && IRO_IsIntegralType(x->a->type) && IRO_TypeBits(x->a->type) <= 16) {
        n->a = x->a;
        x->kind = LK_NOP;
        return;
    }
    // !!x equals x only if x is already 0 or 1, so the pair is removed just over comparisons,
    // logical operators and another logical not. For x = 5 the value must stay 1.
    if (n->op == ELOGNOT && isMonadic(x, ELOGNOT)) {
        LinearNode *inner = x->a;
        bool booleanOp =
            (inner->kind == LK_DIADIC && (isComparison(inner->op) || inner->op == ELAND || inner->op == ELOR)) ||
            isMonadic(inner, ELOGNOT);
        if (booleanOp) {
            x->kind = LK_NOP;
            n->a = inner;
            keep(n, inner, nullptr);
        }
    }
}

// Folds a + -b into a - b, a - -b into a + b, and likewise x += -b into x -= b. No operand is
// dropped or moved, so neither purity nor an integer type is required here, unlike in the other
// rules.
void applyNegatedRightOperand(LinearNode *n)
{
    if (!stillDiadic(n))
        return;
    LinearNode *r = n->b;
    if (!isMonadic(r, EMONMIN) || !IRO_TypesMatch(r->type, n->type) || !IRO_TypesMatch(r->a->type, r->type))
        return;
    switch (n->op) {
    case EADD:
    case ESUB:
    case EADDASS:
    case ESUBASS:
        if (!integral(n) && !floating(n))
            return;
        n->op = OpInverse[n->op];
        n->b = r->a;
        r->kind = LK_NOP;
        return;
    default: return;
    }
}

// c ? 1 : 0 and its relatives become c's truth value.
void applySelectionRule(LinearNode *n)
{
    if (n->op != ECOND || !isConst(n->b) || !isConst(n->c) || !integral(n))
        return;
    uint64_t b = value(n->b), d = value(n->c);
    // The accepted arms are 1 and 0, or -1 and 0, in either order. The result is the truth value
    // of the condition, inverted when the true arm is 0 and negated when the other arm is -1.
    bool one = (b == 1 && d == 0) || (b == 0 && d == 1);
    bool minus = (isMinusOne(n->b) && d == 0) || (b == 0 && isMinusOne(n->c));
    if (!one && !minus)
        return;
    LinearNode *c = n->a;
    LinearNode *v;
    // With zero as the true arm the result is !c, so c ? 0 : 1 becomes !c and c ? 0 : -1 becomes
    // -!c.
    if (b == 0) {
        v = newNode(LK_MONADIC, ELOGNOT, &stsignedint, n);
        v->a = c;
        insertBeforeCurrent(v);
    } else if (IRO_IsBooleanValued(c)) {
        v = c;
    } else {
        // A condition such as 5 must count as 1, so a value not known to be 0 or 1 is compared
        // with a zero of its own type.
        LinearNode *zero = newNode(LK_OPERAND, EINTCONST, c->type, n);
        IRO_MakeIntConstNode(zero, 0);
        insertBeforeCurrent(zero);
        v = newNode(LK_DIADIC, ENOTEQU, &stsignedint, n);
        v->a = c;
        v->b = zero;
        insertBeforeCurrent(v);
    }
    // The conversion comes before the negation, so that -1 is formed in the type of the result.
    if (!IRO_TypesMatch(v->type, n->type)) {
        LinearNode *conv = newNode(LK_MONADIC, ETYPCON, n->type, n);
        conv->a = v;
        insertBeforeCurrent(conv);
        v = conv;
    }
    if (minus) {
        LinearNode *neg = newNode(LK_MONADIC, EMONMIN, n->type, n);
        neg->a = v;
        insertBeforeCurrent(neg);
        v = neg;
    }
    // The arms are constant leaves, so clearing the two nodes is enough.
    n->b->kind = LK_NOP;
    n->c->kind = LK_NOP;
    n->kind = LK_DIADIC;  // so that `keep` sees an operand pair
    n->a = v;
    n->b = nullptr;
    keep(n, v, nullptr);
}

// Factoring of integer sums: a*b + c - a*d + a*e becomes a*(b - d + e) + c.
// A sum is flattened into signed terms, each a list of factors; the factor
// the most terms share is taken out into one product, which joins the list
// as a term, until no factor is shared; then the sum is built again. Only
// pure sums of one integral type are factored, so order does not matter.
struct SumTerm {
    // Points to nodes that stay linked in the IR list. After a shared factor is removed the vector
    // may be empty, which stands for a product of 1.
    std::vector<LinearNode *> factors;
    bool negated;
};

// Bounds the search, which compares the factors of each term with those of the later ones.
// collectTerms tests the count before it adds a term, so 65 terms are still accepted and the 66th
// makes it give up.
constexpr size_t kMaxSumTerms = 64;

bool sameSumType(LinearNode *x, LinearNode *n)
{
    return IRO_TypesMatch(x->type, n->type) && x->type->kind == n->type->kind;
}

// A negated factor counts as the factor itself with the term's sign
// flipped, so that a*b + (-a)*c shares a.
void collectFactors(LinearNode *x, LinearNode *n, SumTerm &t, std::vector<LinearNode *> &inner)
{
    if (isDiadic(x) && x->op == EMUL && sameSumType(x, n) && !(x->flags & LN_BLOCK_START)) {
        inner.push_back(x);
        collectFactors(x->a, n, t, inner);
        collectFactors(x->b, n, t, inner);
        return;
    }
    if (isMonadic(x, EMONMIN) && sameSumType(x, n) && x->a && sameSumType(x->a, n) && !(x->flags & LN_BLOCK_START)) {
        inner.push_back(x);
        t.negated = !t.negated;
        collectFactors(x->a, n, t, inner);
        return;
    }
    t.factors.push_back(x);
}

// Only collects and changes no node, so a false result leaves the expression as it was.
bool collectTerms(LinearNode *x, bool negated, LinearNode *n, std::vector<SumTerm> &terms,
                  std::vector<LinearNode *> &inner)
{
    if (terms.size() > kMaxSumTerms)
        return false;
    if (isDiadic(x) && (x->op == EADD || x->op == ESUB) && sameSumType(x, n) && !(x->flags & LN_BLOCK_START)) {
        inner.push_back(x);
        // Signs combine on the way down: in a - (b - c), b is reached with `negated` true, and c
        // with true != true, which is false, so c is added.
        return collectTerms(x->a, negated, n, terms, inner) &&
               collectTerms(x->b, negated != (x->op == ESUB), n, terms, inner);
    }
    SumTerm t;
    t.negated = negated;
    collectFactors(x, n, t, inner);
    // One factor of another type rejects the whole sum, since the rebuilt nodes all take the type
    // of `n`.
    for (LinearNode *f : t.factors)
        if (!sameSumType(f, n))
            return false;
    terms.push_back(std::move(t));
    return true;
}

int findFactor(const SumTerm &t, LinearNode *f)
{
    for (size_t k = 0; k < t.factors.size(); ++k)
        if (equal(t.factors[k], f))
            return int(k);
    return -1;
}

LinearNode *buildProduct(const std::vector<LinearNode *> &factors, LinearNode *n)
{
    // Arises when the shared factor was the whole term: in a + a * b, taking out a leaves 1 and b,
    // giving a * (1 + b).
    if (factors.empty()) {
        LinearNode *one = newNode(LK_OPERAND, EINTCONST, n->type, n);
        IRO_MakeIntConstNode(one, 1);
        insertBeforeCurrent(one);
        return one;
    }
    LinearNode *product = factors[0];
    for (size_t k = 1; k < factors.size(); ++k) {
        LinearNode *m = newNode(LK_DIADIC, EMUL, n->type, n);
        m->a = product;
        m->b = factors[k];
        insertBeforeCurrent(m);
        product = m;
    }
    return product;
}

// The signed sum of the terms; `negated` tells whether it came out negated
// (every term was subtracted).
LinearNode *buildSum(const std::vector<SumTerm> &terms, LinearNode *n, bool *negated)
{
    size_t first = 0;
    while (first < terms.size() && terms[first].negated)
        ++first;
    bool allNegated = first == terms.size();
    if (allNegated)
        first = 0;
    LinearNode *sum = buildProduct(terms[first].factors, n);
    for (size_t k = 0; k < terms.size(); ++k) {
        if (k == first)
            continue;
        LinearNode *a = newNode(LK_DIADIC, terms[k].negated != allNegated ? ESUB : EADD, n->type, n);
        a->a = sum;
        a->b = buildProduct(terms[k].factors, n);
        // The node goes in after its right product has been built, since buildProduct may insert
        // multiplications that must come before it.
        insertBeforeCurrent(a);
        sum = a;
    }
    *negated = allNegated;
    return sum;
}

void factorSum(LinearNode *n)
{
    if (!stillDiadic(n) || (n->op != EADD && n->op != ESUB) || !integral(n) || !pure(n))
        return;
    std::vector<SumTerm> terms;
    std::vector<LinearNode *> inner;
    if (!collectTerms(n->a, false, n, terms, inner) || !collectTerms(n->b, n->op == ESUB, n, terms, inner))
        return;
    bool changed = false;
    // Each round replaces at least two terms by one product, so the loop ends. For a*b + c - a*d +
    // a*e, the factor a is found in three terms; the quotients b, -d and e form b - d + e, and the
    // list becomes a*(b - d + e) and c.
    for (;;) {
        // The factor the most terms share; the first such among equals.
        LinearNode *best = nullptr;
        // Starting at 1 means that a factor must occur in at least two terms to be taken.
        size_t bestCount = 1;
        for (size_t i = 0; i < terms.size(); ++i) {
            for (LinearNode *f : terms[i].factors) {
                if (isConst(f) && terms[i].factors.size() == 1)
                    continue;  // a lone constant is no product
                size_t count = 1;
                for (size_t j = i + 1; j < terms.size(); ++j)
                    count += findFactor(terms[j], f) >= 0;
                if (count > bestCount) {
                    best = f;
                    bestCount = count;
                }
            }
        }
        if (!best)
            break;
        std::vector<SumTerm> rest, quotients;
        for (SumTerm &t : terms) {
            int at = findFactor(t, best);
            if (at < 0) {
                rest.push_back(std::move(t));
                continue;
            }
            // One copy of the shared factor survives as an operand of the new product, and the
            // equal trees in the other terms are cleared.
            if (t.factors[at] != best)
                IRO_NopExprTree(t.factors[at]);
            t.factors.erase(t.factors.begin() + at);
            quotients.push_back(std::move(t));
        }
        bool negated;
        LinearNode *sum = buildSum(quotients, n, &negated);
        SumTerm product;
        // The quotient sum acts as a single factor from here on. If all the quotients were
        // subtracted, the sign moves to the product term.
        product.factors = {best, sum};
        product.negated = negated;
        rest.insert(rest.begin(), std::move(product));
        terms = std::move(rest);
        changed = true;
    }
    if (!changed)
        return;
    // The old additions, multiplications and negations are replaced by new nodes. Their leaves
    // stay, as the new nodes point to them.
    for (LinearNode *x : inner)
        x->kind = LK_NOP;
    bool negated;
    LinearNode *sum = buildSum(terms, n, &negated);
    if (negated) {
        LinearNode *neg = newNode(LK_MONADIC, EMONMIN, n->type, n);
        neg->a = sum;
        insertBeforeCurrent(neg);
        sum = neg;
    }
    uint32_t reffed = n->flags & LN_REFFED;
    become(n, sum);
    n->flags = (n->flags & ~LN_REFFED) | reffed;
}

bool skipsUnusedCheck(uint8_t op) { return op == ECOMMA || op == ELAND || op == ELOR || op == ECOND; }

// An expression whose value nobody reads and that has no effect goes.
void dropUnused(LinearNode *n)
{
    if (n->flags & LN_REFFED)
        return;
    if ((n->kind == LK_OPERAND || n->kind == LK_MONADIC || n->kind == LK_DIADIC || n->kind == LK_TRIADIC) &&
        !skipsUnusedCheck(n->op) && pure(n))
        IRO_NopExprTree(n);
}

bool integralConversion(LinearNode *n) { return isMonadic(n, ETYPCON) && integral(n); }

void stripDoubleNot(LinearNode *jump)
{
    LinearNode *c = jump->b;
    // A branch on (T)!(T)(a == b) is a branch on a != b: each conversion
    // keeps a 0 or 1.
    if (integralConversion(c) && isMonadic(c->a, ELOGNOT) && integralConversion(c->a->a) && isDiadic(c->a->a->a) &&
        c->a->a->a->op == EEQU) {
        LinearNode *test = c->a->a->a;
        c->a->a->kind = LK_NOP;
        c->a->kind = LK_NOP;
        c->kind = LK_NOP;
        // Changing == to != is an exact inversion even with a NaN, so the operands need no type
        // check.
        test->op = ENOTEQU;
        jump->b = c = test;
    }
    // A branch looks only at whether its condition is zero, so a pair of logical nots can go
    // whatever the value beneath, unlike in applyUnaryRootRules, where the value itself is kept.
    while (c && isMonadic(c, ELOGNOT) && isMonadic(c->a, ELOGNOT)) {
        LinearNode *inner = c->a->a;
        c->a->kind = LK_NOP;
        c->kind = LK_NOP;
        c = inner;
    }
    jump->b = c;
}

}  // namespace

// Requires gPrev to be the node just before `n`, since several rules insert there. Strength rules
// run before the constant rules, and both run again with the equal operand rules whenever a later
// rule exposes new operands.
void TransformDiadic(LinearNode *n)
{
    dropUnused(n);
    if (!stillDiadic(n))
        return;
    applyNegatedRightOperand(n);
    applyStrengthRules(n);
    applyConstantOperandRules(n);
    applyEqualOperandRules(n);
    if (applyUnaryPairRules(n)) {
        applyStrengthRules(n);
        applyConstantOperandRules(n);
        applyEqualOperandRules(n);
    }
    applyNegatedOperandRules(n);
    // The repeat count is capped, so nested absorptions get a few rounds and the work per node
    // stays bounded.
    for (int again = 0; again < 4 && applyAbsorptionRules(n); ++again) {
        applyStrengthRules(n);
        applyConstantOperandRules(n);
        applyEqualOperandRules(n);
    }
    applySharedOperandRules(n);
    applyBooleanComparisonRule(n);
}

void IRO_DoTransformations(LinearNode *first)
{
    // dropUnused reads LN_REFFED, so the flags must be valid before the first node is visited.
    IRO_SetReffedFlags(first);
    gFirst = first;
    gPrev = nullptr;
    for (LinearNode *n = first; n; n = n->next) {
        switch (n->kind) {
        case LK_OPERAND: dropUnused(n); break;
        case LK_MONADIC:
            dropUnused(n);
            // dropUnused may just have turned the node into a NOP, so its kind is tested again.
            if (n->kind == LK_MONADIC)
                applyUnaryRootRules(n);
            break;
        case LK_DIADIC: TransformDiadic(n); break;
        case LK_TRIADIC:
            dropUnused(n);
            if (n->kind == LK_TRIADIC)
                applySelectionRule(n);
            break;
        case LK_IF:
        case LK_IFNOT: stripDoubleNot(n); break;
        default: break;
        }
        gPrev = n;
    }
    // Only whole sums are factored: a sum that is a term of an enclosing
    // sum is factored with it.
    std::unordered_set<LinearNode *> termSums;
    for (LinearNode *n = first; n; n = n->next) {
        if (!isDiadic(n) || (n->op != EADD && n->op != ESUB) || !integral(n))
            continue;
        // Collects the sums that collectTerms would flatten into their parent. Starting from one
        // of these would miss the terms outside it: in a*b + c + a*d, a is shared only across the
        // whole sum.
        for (LinearNode *x : {n->a, n->b})
            if (isDiadic(x) && (x->op == EADD || x->op == ESUB) && sameSumType(x, n))
                termSums.insert(x);
    }
    // The second sweep starts over, so the insertion point is reset to the beginning of the list.
    gFirst = first;
    gPrev = nullptr;
    for (LinearNode *n = first; n; n = n->next) {
        if (n->kind == LK_DIADIC && !termSums.count(n))
            factorSum(n);
        gPrev = n;
    }
    // Dropped operands, moved subtrees and new nodes leave the earlier flags out of date. The
    // recomputation starts at the global head, so it covers the whole function list.
    IRO_RecomputeReffedFlags(IRO_FirstLinear);
}
