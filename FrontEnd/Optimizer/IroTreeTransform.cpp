/*
 * Simplifies the expression trees hanging off a statement list, in place. Each rewrite is a
 * callback that gets the address of a tree's slot, so it can change the node or put another in its
 * place, even at the root. The driver at the end runs the callbacks as separate walks over one
 * statement, and the order matters: constants are first moved to the right, where the later
 * folding steps look for them. Operands are dropped only after a check that their evaluation has
 * no effect. New nodes and statements come from the function's memory pool and are not freed here.
 */
#include "FrontEnd/Optimizer/IroTreeTransform.h"

#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CFunc.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/Common/MemPool.h"
#include "FrontEnd/Optimizer/IroType.h"
#include "FrontEnd/Optimizer/IroUtil.h"

#include <cstring>
#include <vector>

namespace {

// The node starts zeroed, so a caller building a diadic node has to set `right` itself. Flags are
// zero too and must be copied by callers that replace a flagged node.
ENode *newENode(uint8_t kind, Type *type, ENode *left)
{
    auto *e = static_cast<ENode *>(Mem_FunctionAlloc(sizeof(ENode)));
    std::memset(static_cast<void *>(e), 0, sizeof *e);
    e->type = kind;
    e->rtype = type;
    e->left = left;
    // The cost comes from the left operand alone: 3 gives 4, while 200 or more, or no left
    // operand, gives 200. The cap keeps the sum inside the 8-bit field.
    e->cost = uint8_t(left && left->cost < 200 ? left->cost + 1 : 200);
    return e;
}

// -1, 0, 1 or another value (2) of an integer constant arm.
int armValue(const ENode *e)
{
    if (e->type != EINTCONST || !IRO_IsIntegralType(e->rtype))
        return 2;
    // Both halves pass through uint32_t first. Without that, a negative low half would sign-extend
    // and overwrite the high half.
    uint64_t v = uint64_t(uint32_t(e->intval.lo)) | uint64_t(uint32_t(e->intval.hi)) << 32;
    IRO_NormalizeConstForType(&v, e->rtype);
    if (v == 0)
        return 0;
    if (v == 1)
        return 1;
    // All bits set means -1 for a signed type only. In an unsigned type it is the largest value,
    // and that arm is reported as 2.
    if (v == ~uint64_t(0) && !IRO_IsUnsigned(e->rtype))
        return -1;
    return 2;
}

// c ? 1 : 0, c ? 0 : 1, c ? -1 : 0 and c ? 0 : -1 become c's truth value,
// negated or not, without a branch.
int selectCallback(ENode **slot, int, void *)
{
    ENode *e = *slot;
    if (e->type != ECOND || !IRO_IsIntegralType(e->rtype) || !e->left || !e->right || !e->third)
        return 1;
    int t = armValue(e->right), f = armValue(e->third);
    // Exactly one arm must be zero and the other 1 or -1. Two zero arms, or pairs such as 1 and
    // -1, are left as they are.
    if (!((t == 0) != (f == 0)) || t == 2 || f == 2)
        return 1;
    // One negation gives c ? 0 : 1. When the true arm is the nonzero one, a second is added: for c
    // = 5, !c is 0 and !!c is 1, as c ? 1 : 0 demands.
    ENode *v = newENode(ELOGNOT, &stsignedint, e->left);
    if (t != 0)
        v = newENode(ELOGNOT, &stsignedint, v);
    if (!IRO_TypesMatch(v->rtype, e->rtype))
        v = newENode(ETYPCON, e->rtype, v);
    // The negation comes after the conversion so that it is done in the result type: c ? -1 : 0
    // ends as -(!!c), which is -1 or 0.
    if (t == -1 || f == -1)
        v = newENode(EMONMIN, e->rtype, v);
    *slot = v;
    return 1;
}

uint64_t constValue(const ENode *e)
{
    return uint64_t(uint32_t(e->intval.lo)) | uint64_t(uint32_t(e->intval.hi)) << 32;
}

// The value is normalized to the node's type before it is split, so `e->rtype` must be set before
// the call.
void setConstValue(ENode *e, uint64_t value)
{
    IRO_NormalizeConstForType(&value, e->rtype);
    e->intval.lo = int32_t(uint32_t(value));
    e->intval.hi = int32_t(uint32_t(value >> 32));
}

// Accepts null, which lets callers test an operand without checking it first.
bool isIntConst(const ENode *e) { return e && e->type == EINTCONST && IRO_IsIntegralType(e->rtype); }

bool isVolatileNode(const ENode *e)
{
    return (e->flags & Q_VOLATILE) || (e->type == EOBJREF && e->object && CParser_IsVolatileObject(e->object));
}

// A load of a variable: the indirection through a named object's address.
bool isVariableLoad(const ENode *e)
{
    return e->type == EINDIRECT && e->left && e->left->type == EOBJREF && e->left->object && !isVolatileNode(e) &&
           !isVolatileNode(e->left);
}

// A tree that may be left out: no side effect, no volatile read, no
// division that could trap.
int findUndroppable(ENode **slot, int, void *found)
{
    ENode *e = *slot;
    if (e->type == EDIV || e->type == EMODULO) {
        *static_cast<bool *>(found) = true;
        return 0;
    }
    // Once the flag is set, later calls return 0 as well, so nothing resets the answer.
    return !*static_cast<bool *>(found);
}

// Callers ask this before they delete an operand. A division counts as undroppable even if its
// divisor is a nonzero constant, as the divisor is not examined.
bool droppable(ENode *e)
{
    if (IRO_ENodeHasSideEffects(e))
        return false;
    bool found = false;
    IRO_WalkENodeTree(&e, findUndroppable, IRO_WALK_PRE, &found);
    return !found;
}

// ---- post-operations out of expression statements ----

bool splittablePostOp(const ENode *e)
{
    // Accepts i++ and i-- on a named, non-volatile variable only. For (*p)++ the address is itself
    // a load rather than an object reference, so it is refused.
    if (e->type != EPOSTINC && e->type != EPOSTDEC)
        return false;
    const ENode *target = e->left;
    return target && target->type == EINDIRECT && !isVolatileNode(target) &&
           !CParser_IsVolatileType(target->rtype, target->flags) && target->left && target->left->type == EOBJREF &&
           target->left->object && !CParser_IsVolatileObject(target->left->object);
}

// Turns x = i++ into x = i followed by a new statement i++. The value read is the old one in both
// forms, since the increment runs after the whole expression. The caller passes expression
// statements only: a statement put after a return would not be reached, and one after a
// conditional jump would run on one path only.
void movePostOpsIn(Statement *statement, ENode **slot)
{
    ENode *e = *slot;
    if (!e)
        return;
    if (splittablePostOp(e)) {
        auto *after = static_cast<Statement *>(Mem_FunctionAlloc(sizeof(Statement)));
        *after = *statement;
        after->type = ST_EXPRESSION;
        after->expr = e;
        // The copy must not keep the label, which still belongs to the first statement; a jump
        // there has to run both.
        after->label = nullptr;
        after->switchInfo = nullptr;
        // Each new statement goes directly behind the original, so the last one split off comes
        // first: a = i++ + j++ gives a = i + j, then j++, then i++.
        after->next = statement->next;
        statement->next = after;
        // The load and its address are copied, because the post-operation keeps the originals.
        // Shared nodes would let a later in-place rewrite of one statement change the other.
        auto *load = static_cast<ENode *>(Mem_FunctionAlloc(sizeof(ENode)));
        *load = *e->left;
        auto *address = static_cast<ENode *>(Mem_FunctionAlloc(sizeof(ENode)));
        *address = *e->left->left;
        load->left = address;
        *slot = load;
        return;
    }
    if (e->type <= EFORCELOAD || e->type == ETYPCON || e->type == EBITFIELD) {
        if (e->type != EFORCELOAD)
            movePostOpsIn(statement, &e->left);
        return;
    }
    // Other kinds are not entered, so a post-operation below them stays where it is. That matters
    // wherever an operand may be skipped, as moving it out would make it run unconditionally.
    if ((e->type >= EMUL && e->type <= EOR) || (e->type >= EASS && e->type <= EORASS)) {
        movePostOpsIn(statement, &e->left);
        movePostOpsIn(statement, &e->right);
    }
}

// ---- operand order and address sums ----

bool passesAddChain(const ENode *e)
{
    return e->type == EADD && e->rtype &&
           (IRO_IsPointerType(e->rtype) || (IRO_IsIntegralType(e->rtype) && e->rtype->size == 4));
}

bool chainIsVolatile(const ENode *e)
{
    if (e->type != EADD)
        return false;
    return isVolatileNode(e) || CParser_IsVolatileType(e->rtype, e->flags) || chainIsVolatile(e->left) ||
           chainIsVolatile(e->right);
}

// Flattens nested additions from left to right: (p + 4) + i * 4 gives p, 4, i * 4. An addition of
// another type or size is kept whole as one term.
void collectAddTerms(ENode *e, std::vector<ENode *> &terms)
{
    if (passesAddChain(e)) {
        collectAddTerms(e->left, terms);
        collectAddTerms(e->right, terms);
    } else {
        terms.push_back(e);
    }
}

// The y + k of a scaled index (y + k) * m or (y + k) << m, seen through a
// conversion between 32-bit integers; null for any other term.
ENode *scaledSum(ENode *t)
{
    // The 32-bit limit makes (y + k) * m equal to y * m + k * m even when the sum wraps. A shift
    // count of 32 or more has no such multiplier and is refused.
    if ((t->type != EMUL && t->type != ESHL) || !isIntConst(t->right) || !IRO_IsIntegralType(t->rtype) ||
        t->rtype->size != 4 || (t->type == ESHL && constValue(t->right) >= 32))
        return nullptr;
    ENode *sum = t->left;
    // A conversion between integers of equal size keeps the bits, so the sum below it can be split
    // in the same way.
    if (sum->type == ETYPCON && IRO_IsIntegralType(sum->rtype) && sum->rtype->size == 4 && sum->left &&
        sum->left->rtype && IRO_IsIntegralType(sum->left->rtype) && sum->left->rtype->size == 4)
        sum = sum->left;
    if (sum->type != EADD || !isIntConst(sum->right) || !sum->rtype || sum->rtype->size != 4 ||
        !IRO_IsIntegralType(sum->rtype) || isVolatileNode(sum))
        return nullptr;
    return sum;
}

// A pointer on the left gives the sum its type, otherwise the right operand does. The base is
// therefore passed on the left.
ENode *newAdd(ENode *left, ENode *right, uint16_t flags)
{
    ENode *e = newENode(EADD, IRO_IsPointerType(left->rtype) ? left->rtype : right->rtype, left);
    e->right = right;
    e->flags = flags;
    return e;
}

// p + 4 + i*4 + 8 as (p + 12) + i*4: the constant parts of an address meet
// next to its base, where they become a displacement.
void rebuildAddress(ENode *indirect)
{
    // Everything up to the final assignment builds new nodes, so each early return leaves the
    // original address untouched.
    ENode *sum = indirect->left;
    if (chainIsVolatile(sum))
        return;
    std::vector<ENode *> terms;
    collectAddTerms(sum, terms);
    if (terms.size() < 2)
        return;
    for (ENode *t : terms) {
        if (!t->rtype || t->rtype->size != 4)
            return;  // every part is 32-bit, so regrouping wraps alike
    }
    // The index terms.size() means that no base was found. An object's address is preferred, and a
    // loaded value serves as base only when there is none; the first match ends the search.
    size_t baseAt = terms.size();
    for (size_t i = 0; i < terms.size() && baseAt == terms.size(); ++i)
        if (terms[i]->type == EOBJREF)
            baseAt = i;
    for (size_t i = 0; i < terms.size() && baseAt == terms.size(); ++i)
        if (terms[i]->type == EINDIRECT)
            baseAt = i;
    ENode *base = baseAt < terms.size() ? terms[baseAt] : nullptr;
    uint64_t constant = 0;
    Type *constType = nullptr;
    int constants = 0;
    std::vector<ENode *> rest;
    for (size_t i = 0; i < terms.size(); ++i) {
        ENode *t = terms[i];
        if (i == baseAt)
            continue;
        if (isIntConst(t)) {
            // The sum is kept in 64 bits, but only its low 32 bits matter, so negative constants
            // and wrapping come out right.
            constant += constValue(t);
            constType = constType ? constType : t->rtype;
            ++constants;
            continue;
        }
        if (ENode *scaled = scaledSum(t)) {
            uint64_t scale = t->type == EMUL ? constValue(t->right) : uint64_t(1) << constValue(t->right);
            // Takes the constant out of a scaled index: (i + 3) * 4 adds 12 and leaves i * 4. With
            // (i + 3) << 2 the scale is 1 << 2, which adds the same 12.
            constant += constValue(scaled->right) * scale;
            constType = constType ? constType : t->right->rtype;
            ++constants;
            ENode *index = scaled->left;
            // A conversion that was looked through is put back around the bare index, so the
            // product still sees an operand of the type it had.
            if (t->left != scaled) {
                index = newENode(ETYPCON, t->left->rtype, index);
                index->flags = t->left->flags;
            }
            ENode *product = newENode(t->type, t->rtype, index);
            product->right = t->right;
            product->flags = t->flags;
            t = product;
        }
        rest.push_back(t);
    }
    // Without a constant there is nothing to gather, and a plain x + k with no base already has
    // its final shape.
    if (constants == 0 || (constants == 1 && terms.size() == 2 && !base))
        return;
    if (!constType)
        constType = &stsignedint;
    // Constants that cancel modulo 2^32 leave no node: p + 4 + i + -4 becomes p + i.
    ENode *constNode = uint32_t(constant) ? IRO_NewIntConstENode(constant, constType) : nullptr;
    ENode *built = base;
    if (built && constNode) {
        built = newAdd(built, constNode, 0);
        built->cost = 1;
        constNode = nullptr;
    }
    for (ENode *t : rest) {
        if (!built) {
            built = t;
            continue;
        }
        built = newAdd(built, t, 0);
    }
    // Without a base the constant goes last, as in i * 4 + 12, keeping it on the right.
    if (constNode)
        built = built ? newAdd(built, constNode, 0) : constNode;
    if (!built)
        return;
    // The new root takes over the type and flags of the old sum, since the load above it relies on
    // them. If a single term remains, its type has to match already.
    if (built->type == EADD) {
        built->flags = sum->flags;
        built->rtype = sum->rtype;
    } else if (!IRO_TypesMatch(built->rtype, sum->rtype)) {
        return;
    }
    indirect->left = built;
}

bool commutes(uint8_t kind)
{
    return kind == EMUL || kind == EADD || kind == EAND || kind == EXOR || kind == EOR || kind == EEQU ||
           kind == ENOTEQU;
}

int normalizeCallback(ENode **slot, int, void *)
{
    ENode *e = *slot;
    // Puts a lone constant on the right, so 3 + x becomes x + 3. The later steps test only the
    // right operand for a constant. Two constants are not swapped.
    if (commutes(e->type) && IRO_IsIntegralType(e->rtype) && e->left && e->right && isIntConst(e->left) &&
        !isIntConst(e->right))
        std::swap(e->left, e->right);
    if ((e->type == EEQU || e->type == ENOTEQU) && e->left && e->right && isIntConst(e->right) &&
        e->left->type == EBINNOT && e->left->left && IRO_TypesMatch(e->left->rtype, e->right->rtype)) {
        // Rewrites ~x == c as x == ~c, reusing the complement node for the constant's side. The
        // right operand is then a complement over a constant, not yet a constant node.
        ENode *notNode = e->left;
        e->left = notNode->left;
        notNode->left = e->right;
        e->right = notNode;
    }
    if (e->type == EINDIRECT && e->left && e->left->type == EADD && copts.opt_addtogetherconstantpartsoftreeexpressions)
        rebuildAddress(e);
    return 1;
}

// ---- and/or/xor chains over one variable ----

bool bitChainOperator(uint8_t kind) { return kind == EAND || kind == EOR || kind == EXOR; }

// Running state of one walk over a chain: the operator and type that must match, the one variable
// found, and the constants folded so far.
struct BitLeaves {
    uint8_t op;
    Type *type;
    ENode *load = nullptr;
    int loads = 0;
    int constants = 0;
    uint64_t value = 0;
    bool ok = true;
};

// Each leaf must be a constant or a load of the same variable. Any other leaf clears `ok`, which
// ends the remaining recursion and makes the caller leave the chain alone.
void testBitLeaves(ENode *e, BitLeaves &leaves)
{
    if (!leaves.ok)
        return;
    if (e->type == leaves.op && IRO_TypesMatch(e->rtype, leaves.type)) {
        testBitLeaves(e->left, leaves);
        testBitLeaves(e->right, leaves);
        return;
    }
    if (isIntConst(e)) {
        uint64_t v = constValue(e);
        // The first constant is taken as it is. Starting from the initial 0 would make every &
        // chain come out as 0.
        if (leaves.constants++ == 0)
            leaves.value = v;
        else if (leaves.op == EAND)
            leaves.value &= v;
        else if (leaves.op == EOR)
            leaves.value |= v;
        else
            leaves.value ^= v;
        return;
    }
    if (isVariableLoad(e) && IRO_TypesMatch(e->rtype, leaves.type) &&
        (!leaves.load || CParser_IsSameObject(leaves.load->left->object, e->left->object))) {
        if (!leaves.load)
            leaves.load = e;
        ++leaves.loads;
        return;
    }
    leaves.ok = false;
}

int mergeBitCallback(ENode **slot, int, void *)
{
    ENode *e = *slot;
    if (!bitChainOperator(e->type) || !e->left || !e->right || !IRO_IsIntegralType(e->rtype))
        return 1;
    // At least one operand must continue the chain, so a plain x & 7 is not processed again.
    if (e->left->type != e->type && e->right->type != e->type)
        return 1;
    BitLeaves leaves{e->type, e->rtype};
    testBitLeaves(e, leaves);
    // Repeated loads are harmless for & and |, since x & x is x: (x & 12) & (x & 10) becomes x &
    // 8. With ^ two loads cancel, so exactly one is required.
    if (!leaves.ok || leaves.loads == 0 || leaves.constants == 0 || (e->type == EXOR && leaves.loads != 1))
        return 1;
    // An existing constant on the right is reused. Otherwise a new node is made whose 0 is
    // overwritten just below.
    ENode *constant = e->right;
    if (!isIntConst(constant))
        constant = IRO_NewIntConstENode(0, e->rtype);
    constant->type = EINTCONST;
    constant->rtype = e->rtype;
    setConstValue(constant, leaves.value);
    e->left = leaves.load;
    e->right = constant;
    return 1;
}

// ---- chains of an operator with constants ----

bool reassociates(uint8_t kind)
{
    return kind == EADD || kind == EMUL || kind == EAND || kind == EOR || kind == EXOR || kind == ESHL || kind == ESHR;
}

// Both values are normalized to the first node's type, so constants that differ only in unused
// upper bits compare as equal.
bool sameNodeConst(const ENode *a, const ENode *b)
{
    uint64_t x = constValue(a), y = constValue(b);
    IRO_NormalizeConstForType(&x, a->rtype);
    IRO_NormalizeConstForType(&y, a->rtype);
    return x == y;
}

int reassociateCallback(ENode **slot, int, void *)
{
    // Repeats on the same node until no rule fits: x + 1 + 2 + 3 ends as x + 6. Each round that
    // continues shortens the left operand, so the loop ends.
    for (;;) {
        ENode *e = *slot;
        if (!reassociates(e->type) || !IRO_IsIntegralType(e->rtype) || !e->left || !isIntConst(e->right))
            return 1;
        ENode *inner = e->left;
        if (inner->type == e->type && isIntConst(inner->right) && IRO_TypesMatch(inner->rtype, e->rtype) &&
            !isVolatileNode(inner)) {
            uint64_t c2 = constValue(e->right), c1 = constValue(inner->right), folded;
            if (e->type == ESHL || e->type == ESHR) {
                uint64_t width = IRO_TypeBits(e->rtype);
                if (width == 0 || c1 >= width || c2 >= width)
                    return 1;  // a count past the width is left to the processor, as without optimizing
                folded = c1 + c2;
                // Two valid counts can add up past the width. For 32 bits, (x << 20) << 15 has a
                // count of 35 and yields 0, as does an unsigned right shift; a signed right shift
                // has only sign bits left, so the count becomes 31.
                if (folded >= width) {
                    if (e->type == ESHR && !IRO_IsUnsigned(e->rtype)) {
                        folded = width - 1;
                    } else {
                        // The zero replaces x altogether, so x must be droppable. If it is not,
                        // both shifts stay.
                        if (!droppable(inner->left))
                            return 1;
                        *slot = IRO_NewIntConstENode(0, e->rtype);
                        return 1;
                    }
                }
            } else if (e->type == EADD) {
                folded = c1 + c2;
            } else if (e->type == EMUL) {
                folded = c1 * c2;
            } else if (e->type == EAND) {
                folded = c1 & c2;
            } else if (e->type == EOR) {
                folded = c1 | c2;
            } else {
                folded = c1 ^ c2;
            }
            ENode *constant = IRO_NewIntConstENode(folded, e->right->rtype);
            e->right = constant;
            e->left = inner->left;
            continue;
        }
        // Handles a constant that appears twice with one operand in between. The outer, middle and
        // innermost operators decide which of the three cases below applies.
        if ((e->type == EAND || e->type == EOR) && (inner->type == EAND || inner->type == EOR) && inner->left &&
            inner->right && IRO_TypesMatch(inner->rtype, e->rtype) &&
            (inner->left->type == EAND || inner->left->type == EOR) && isIntConst(inner->left->right) &&
            IRO_TypesMatch(inner->left->rtype, e->rtype) && sameNodeConst(e->right, inner->left->right)) {
            uint8_t op0 = e->type, op1 = inner->type, op2 = inner->left->type;
            ENode *x = inner->left->left, *y = inner->right;
            // The outer operation repeats the inner masking. With x = 10, y = 1 and c = 12, ((10 &
            // 12) | 1) & 12 is 8, and so is (10 | 1) & 12. Nothing is dropped but the constant, so
            // no check is needed.
            if (op0 == op2) {
                // ((x & c) | y) & c is (x | y) & c
                inner->left = x;
                continue;
            }
            if (op1 == op2) {
                // ((x | c) | y) & c is c
                if (!droppable(x) || !droppable(y))
                    return 1;
                *slot = IRO_NewIntConstENode(constValue(e->right), e->rtype);
                return 1;
            }
            // ((x | c) & y) & c is y & c
            if (!droppable(x))
                return 1;
            e->left = y;
            continue;
        }
        return 1;
    }
}

// ---- && and || with a known or repeated operand ----

bool booleanValued(const ENode *e)
{
    // These operators yield 0 or 1 by themselves, so truthValue can skip the double negation for
    // them.
    return (e->type >= ELESS && e->type <= ENOTEQU) || e->type == ELOGNOT || e->type == ELAND || e->type == ELOR;
}

// E's truth value, 0 or 1, in the type `type`.
ENode *truthValue(ENode *e, Type *type)
{
    ENode *v = booleanValued(e) ? e : newENode(ELOGNOT, &stsignedint, newENode(ELOGNOT, &stsignedint, e));
    if (!IRO_TypesMatch(v->rtype, type))
        v = newENode(ETYPCON, type, v);
    return v;
}

// 0 when the constant is zero, 1 otherwise.
int truthOf(const ENode *e)
{
    uint64_t v = constValue(e);
    IRO_NormalizeConstForType(&v, e->rtype);
    return v != 0;
}

// Returns the replacement, or null when the node should stay. Each result is 0 or 1 in the type of
// the original node, whatever the type of the operands.
ENode *logicalRewrite(ENode *e)
{
    ENode *l = e->left, *r = e->right;
    bool isAnd = e->type == ELAND;
    Type *type = e->rtype;
    // The left operand decides first: a constant there settles or passes
    // on, and the right one is evaluated only when it passes on.
    if (isIntConst(l))
        return truthOf(l) == isAnd ? truthValue(r, type) : IRO_NewIntConstENode(isAnd ? 0 : 1, type);
    if (isIntConst(r)) {
        // x && 1 and x || 0 depend on x alone. For x && 0 and x || 1 the result is known, but x
        // would still have been evaluated, so it has to be droppable.
        if (truthOf(r) == isAnd)
            return truthValue(l, type);
        return droppable(l) ? IRO_NewIntConstENode(isAnd ? 0 : 1, type) : nullptr;
    }
    // Floating operands get only the constant rules above.
    if (IRO_IsFloatingType(l->rtype) || IRO_IsFloatingType(r->rtype))
        return nullptr;
    // For x && x the second evaluation can go only if it has no effect, hence the check before the
    // comparison.
    if (droppable(l) && IRO_ENodesEqualStrict(l, r))
        return truthValue(l, type);
    // !a && !b is !(a || b), !a || !b is !(a && b).
    if (l->type == ELOGNOT && r->type == ELOGNOT && l->left && r->left) {
        // The operands keep their order, so b is still skipped in the same cases: in !a && !b a
        // nonzero a decides the result, just as it does in a || b.
        ENode *inner = newENode(isAnd ? ELOR : ELAND, &stsignedint, l->left);
        inner->right = r->left;
        return truthValue(newENode(ELOGNOT, &stsignedint, inner), type);
    }
    // x && !x never holds; x || !x and x || ~x always do.
    for (ENode *u : {l, r}) {
        ENode *other = u == l ? r : l;
        // The ~ form works for || only, as x and ~x cannot both be zero. For && it is not
        // constant: x = 1 gives 1 && -2, which is 1, while x = 0 gives 0.
        bool complement = u->type == ELOGNOT || (!isAnd && u->type == EBINNOT && IRO_IsIntegralType(u->rtype));
        if (complement && u->left && droppable(other) && IRO_ENodesEqualStrict(u->left, other))
            return IRO_NewIntConstENode(isAnd ? 0 : 1, type);
    }
    return nullptr;
}

int logicalCallback(ENode **slot, int, void *)
{
    ENode *e = *slot;
    if ((e->type != ELAND && e->type != ELOR) || !e->left || !e->right || !IRO_IsIntegralType(e->rtype))
        return 1;
    if (ENode *v = logicalRewrite(e))
        *slot = v;
    return 1;
}

}  // namespace

// Works on the list in place. Statement kinds not named in the switch, and statements without an
// expression, are passed over.
void IRO_TransformStatementTrees(Statement *statements)
{
    // The successor is read before any rewriting. A split-off i++ would otherwise be visited and
    // split again without end.
    for (Statement *s = statements, *following; s; s = following) {
        // Statements a step puts after this one are not visited.
        following = s->next;
        switch (s->type) {
        case ST_EXPRESSION:
        case ST_SWITCH:
        case ST_IFGOTO:
        case ST_IFNGOTO:
        case ST_RETURN:
            if (!s->expr)
                break;
            if (s->type == ST_EXPRESSION && copts.opt_movepostops)
                movePostOpsIn(s, &s->expr);
            // The walks are post-order, so a node's operands are already rewritten when the node
            // is reached, and results can build up from the leaves to the root.
            IRO_WalkENodeTree(&s->expr, normalizeCallback, IRO_WALK_POST, nullptr);
            IRO_WalkENodeTree(&s->expr, mergeBitCallback, IRO_WALK_POST, nullptr);
            IRO_WalkENodeTree(&s->expr, reassociateCallback, IRO_WALK_POST, nullptr);
            IRO_WalkENodeTree(&s->expr, selectCallback, IRO_WALK_POST, nullptr);
            if (copts.opt_arithtransformation)
                IRO_WalkENodeTree(&s->expr, logicalCallback, IRO_WALK_POST, nullptr);
            break;
        default: break;
        }
    }
}
