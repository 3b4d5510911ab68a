/*
 * Narrows integer arithmetic on the linear node list in two passes. The marking resets each node's
 * narrowType to its type, then walks the statement roots; where an assignment or a return yields a
 * small integer, unpromote is asked whether the operand tree can be computed in that type. A dry
 * run with `rewrite` false comes before the same call with `rewrite` true, so a refusal deep in
 * the tree leaves no half-changed nodes. The second pass copies narrowType into type and unlinks
 * integer conversions that no longer change anything.
 */
#include "FrontEnd/Optimizer/IroUnpromote.h"

#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/Optimizer/IroHooks.h"
#include "FrontEnd/Optimizer/IroLinear.h"
#include "FrontEnd/Optimizer/IroType.h"
#include "FrontEnd/Optimizer/IroUtil.h"

namespace {

constexpr const char *kModule = "FrontEnd/Optimizer/IroType";

// Integral and enumeration types, `bool` left out: its conversion tests for
// zero instead of keeping the low bits, so nothing is computed in it.
bool integralLike(const Type *t)
{
    if (!t)
        return false;
    if (t->kind == TK_ENUM)
        return true;
    return t->kind == TK_INT && (static_cast<const IntegralType *>(t)->integral & 0xFF) != IT_BOOL &&
           (static_cast<const IntegralType *>(t)->integral & 0xFF) <= IT_ULONGLONG;
}

// Orders the sizes 1, 2, 4 and 8 as 0 to 3. Other sizes and null give -1, which compares below
// every real class, so callers that need a usable size test for it separately.
int sizeClass(const Type *t)
{
    switch (t ? t->size : 0) {
    case 1: return 0;
    case 2: return 1;
    case 4: return 2;
    case 8: return 3;
    default: return -1;
    }
}

// Both integral or both enumerations; the two may mix under the switch.
bool sameKind(const Type *a, const Type *b)
{
    if (!integralLike(a) || !integralLike(b))
        return false;
    return a->kind == b->kind || copts.opt_unpromoteenumtointconversions;
}

Type *signedPartner(Type *t)
{
    switch (t->size) {
    case 1: return &stsignedchar;
    case 2: return &stsignedshort;
    case 4:
        return (t->kind == TK_INT && (static_cast<IntegralType *>(t)->integral & 0xFF) >= IT_LONG)
                   ? static_cast<Type *>(&stsignedlong)
                   : &stsignedint;
    case 8: return &stsignedlonglong;
    default: CError_Internal(kModule, __LINE__);
    }
}

// The type a node narrowed to `type` takes. A node that keeps its width keeps
// its own type, so its signedness stays with it; a node that becomes
// narrower computes only the low bits its user keeps, and the addition,
// subtraction, multiplication, left shift and bitwise operations give those
// bits whatever the signedness: it takes `type` as it stands, and the
// conversions around it become empty.
Type *narrowedTo(LinearNode *node, Type *type)
{
    Type *own = node->narrowType;
    if (own && own->size == type->size && integralLike(own)) {
        if (own->kind == TK_ENUM || type->kind == TK_ENUM)
            return own;
        // At equal width the node takes the family of `type` but its own sign: with a 4-byte
        // `long`, an `unsigned int` node asked for `long` becomes `unsigned long`.
        return IRO_IsUnsigned(own) == IRO_IsUnsigned(type) ? type
               : IRO_IsUnsigned(own)                       ? IRO_UnsignedPartner(type)
                                                           : signedPartner(type);
    }
    return type;
}

Type *narrower(Type *a, Type *b) { return b && b->size < a->size ? b : a; }

bool readsBitField(const LinearNode *load)
{
    return (load->flags & LN_BITFIELD_INDIRECT) || (load->type && load->type->kind == TK_BITFIELD) ||
           (load->a && load->a->kind == LK_MONADIC && load->a->op == EBITFIELD);
}

// Matches a 2-byte integer converted to 4 bytes, such as `(int)s` for a short `s`.
bool isWideningMultiplyOperand(LinearNode *conv)
{
    if (!conv || conv->kind != LK_MONADIC || conv->op != ETYPCON || !conv->narrowType || conv->narrowType->size != 4)
        return false;
    Type *from = conv->a ? conv->a->narrowType : nullptr;
    return integralLike(from) && from->size == 2 && sameKind(conv->narrowType, from);
}

bool unpromote(Type *type, LinearNode *x, bool rewrite);

// Accepts without asking the operand tree, because the conversion itself can be retargeted to cut
// the value. A refusal further down therefore stops here: the operand keeps its width and this
// node does the narrowing.
bool unpromoteConversion(Type *type, LinearNode *x, bool rewrite)
{
    LinearNode *d = x->a;
    Type *from = d ? d->narrowType : nullptr;
    if (!d || !integralLike(from) || !sameKind(from, type))
        return false;
    if (!rewrite)
        return true;
    // A conversion already narrower than the request must keep its cut: `(signed char)i` with i =
    // 300 gives 44, but retargeted to a 2-byte type it would give 300.
    if (sizeClass(x->narrowType) < sizeClass(type))
        return true;
    // A quotient or a right shift gives other low bits in a narrower type.
    bool keeps = d->kind == LK_DIADIC && (d->op == ESHR || d->op == EDIV || d->op == EMODULO || d->op == ESHRASS ||
                                          d->op == EDIVASS || d->op == EVECSHR);
    if (!keeps && unpromote(type, d, false))
        unpromote(type, d, true);
    x->narrowType = narrowedTo(x, type);
    return true;
}

bool unpromoteDiadic(Type *type, LinearNode *x, bool rewrite)
{
    // A node narrower than the request stays at its own width, and its operands are then asked for
    // that width.
    Type *t = narrower(type, x->narrowType);
    bool ok = integralLike(x->a->narrowType) && integralLike(x->b->narrowType) && sameKind(x->a->narrowType, t) &&
              sameKind(x->b->narrowType, t) &&
              (x->op != EMUL || sizeClass(t) != 0 || copts.opt_unpromotemultipliestochartype) &&
              unpromote(t, x->a, false) && unpromote(t, x->b, false);
    // Both operands have agreed by now, so neither is narrowed while the other refuses. Sums
    // survive the cut: 200 + 100 in 8 bits gives 44, the low byte of 300.
    if (ok && rewrite) {
        unpromote(t, x->a, true);
        unpromote(t, x->b, true);
        x->narrowType = narrowedTo(x, t);
    }
    // Handles a product that is still 4 or 8 bytes wide. Its two widening conversions are set back
    // to their 2-byte source types, while the multiply keeps its wide type, and this counts as
    // success even if the plain narrowing was refused.
    if (x->op == EMUL && copts.opt_dospecialmultiplyunpromotion) {
        int s = sizeClass(x->narrowType);
        if ((s == 2 || s == 3) && isWideningMultiplyOperand(x->a) && isWideningMultiplyOperand(x->b)) {
            if (rewrite) {
                unpromote(x->a->a->narrowType, x->a, true);
                unpromote(x->b->a->narrowType, x->b, true);
            }
            return true;
        }
    }
    return ok;
}

// The request travels from user to operand. For `c = a + b` on signed chars, the conversion to
// char passes it to the `int` addition, which passes it to the two widening conversions; all end
// up as signed char, and the later pass drops the three conversions.
bool unpromote(Type *type, LinearNode *x, bool rewrite)
{
    if (!x || !integralLike(type))
        return false;
    switch (x->kind) {
    case LK_OPERAND:
        if (!x->enode)
            return false;
        if (x->enode->type == EINTCONST) {
            if (rewrite && integralLike(x->narrowType))
                x->narrowType = narrowedTo(x, type);
            return true;
        }
        // An object reference is accepted but keeps its narrowType.
        return x->enode->type == EOBJREF;
    case LK_MONADIC:
        switch (x->op) {
        case EINDIRECT: {
            int sx = sizeClass(x->narrowType), st = sizeClass(type);
            // A load cannot supply more bits than it reads, so a wider request is refused. A
            // volatile load is refused at any width, as its access must stay as written.
            if (!integralLike(x->narrowType) || sx < 0 || sx < st || (x->qualifiers & LQ_VOLATILE))
                return false;
            // Narrowing changes the load's type but not its address, so the shorter read must find
            // the low bits there. A bit-field may start at any bit of its unit, so it is not
            // shortened.
            if (sx > st && readsBitField(x))
                return false;
            if (rewrite)
                x->narrowType = narrowedTo(x, type);
            return true;
        }
        case EMONMIN:
        case EBINNOT: {
            Type *t = narrower(type, x->narrowType);
            if (!integralLike(x->a->narrowType) || !sameKind(x->a->narrowType, t) || !unpromote(t, x->a, false))
                return false;
            if (rewrite) {
                unpromote(t, x->a, true);
                // Reads the operand's narrowType, so it must come after the operand's rewrite.
                x->narrowType = narrowedTo(x, x->a->narrowType);
            }
            return true;
        }
        case ETYPCON: return unpromoteConversion(type, x, rewrite);
        default: return false;
        }
    case LK_DIADIC:
        switch (x->op) {
        case EMUL:
        case EADD:
        case ESUB:
        case ESHL:
        case EAND:
        case EXOR:
        case EOR: return unpromoteDiadic(type, x, rewrite);
        // Right shifts, quotients and remainders need the high bits: 256 >> 1 has the low byte
        // 128, but shifting the low byte of 256 gives 0.
        default: return false;
        }
    default: return false;
    }
}

// Lists the assignments whose stored result depends only on the low bits of the right operand.
// Division is not among them: `c /= 256` on a char gives 0, while 256 cut to a byte would be a
// zero divisor.
bool narrowsRightOperand(uint8_t op)
{
    switch (op) {
    case EASS:
    case EMULASS:
    case EADDASS:
    case ESUBASS:
    case EANDASS:
    case EXORASS:
    case EORASS: return true;
    default: return false;
    }
}

// Recurses into all operands but the last and loops on that one, so a long chain on the right does
// not deepen the stack.
void walkExpr(LinearNode *n)
{
    while (n) {
        switch (n->kind) {
        case LK_OPERAND:
        case LK_SCOPEMARKER: return;
        case LK_MONADIC: n = n->a; break;
        case LK_DIADIC: {
            Type *t = n->narrowType;
            // The count of a shift is no part of the value: a narrowed count
            // would lose its high bits.
            if (narrowsRightOperand(n->op) && integralLike(t) && sizeClass(t) >= 0 && sizeClass(t) <= 2 &&
                integralLike(n->b->narrowType) && n->b->narrowType->kind == t->kind &&
                !(n->op == EMULASS && sizeClass(t) == 0 && !copts.opt_unpromotemultipliestochartype) &&
                !(n->a->qualifiers & LQ_VOLATILE) && unpromote(t, n->b, false))
                unpromote(t, n->b, true);
            // The walk goes on below a narrowed assignment, since its operands may contain further
            // assignments.
            walkExpr(n->a);
            n = n->b;
            break;
        }
        case LK_TRIADIC:
            walkExpr(n->a);
            walkExpr(n->b);
            n = n->c;
            break;
        case LK_FUNCCALL:
            for (int i = 0; i < n->argCount; ++i)
                walkExpr(n->args[i]);
            n = n->callee;
            break;
        default: return;
        }
    }
}

}  // namespace

bool IRO_UnpromoteExpr(Type *type, LinearNode *node, bool rewrite) { return unpromote(type, node, rewrite); }

void IRO_MarkUnpromotableTypesLinear()
{
    // Discards the choices of an earlier marking, so each run starts from the current types.
    for (LinearNode *n = IRO_FirstLinear; n; n = n->next)
        n->narrowType = n->type;
    for (LinearNode *n = IRO_FirstLinear; n; n = n->next) {
        // Referenced nodes are operands and are reached through their statement's root.
        if (n->flags & LN_REFFED)
            continue;
        switch (n->kind) {
        case LK_NOP:
        case LK_GOTO:
        case LK_LABEL:
        case LK_ASM:
        case LK_END:
        case LK_STMT10:
        case LK_STMT11: break;
        case LK_OPERAND:
        case LK_MONADIC:
        case LK_DIADIC:
        case LK_TRIADIC:
        case LK_FUNCCALL:
        case LK_SCOPEMARKER: walkExpr(n); break;
        case LK_IF:
        case LK_IFNOT:
        case LK_SWITCH: walkExpr(n->b); break;
        case LK_BEGINCATCH:
        case LK_ENDCATCH:
        case LK_ENDCATCHDTOR:
        case LK_GOTOEXPR: walkExpr(n->a); break;
        case LK_RETURN:
            if (n->a && IRO_CurrentFunction) {
                Type *t = n->a->narrowType;
                // The returned expression already has its final type; this pushes that type down,
                // so that in `(char)(a + b)` the addition is narrowed too.
                if (integralLike(t) && sizeClass(t) >= 0 && sizeClass(t) <= 2 && unpromote(t, n->a, false))
                    unpromote(t, n->a, true);
                walkExpr(n->a);
            }
            break;
        default: CError_Internal(kModule, __LINE__);
        }
    }
}

void IRO_UnpromoteTypesLinear(LinearNode *first, LinearNode *last, bool mark)
{
    // The marking covers the whole function even when the range to rewrite is shorter.
    if (mark)
        IRO_MarkUnpromotableTypesLinear();
    for (LinearNode *n = first; n; n = n->next) {
        // Nodes without a narrowType keep their type.
        if (n->narrowType && n->narrowType != n->type) {
            n->type = n->narrowType;
            if (n->kind == LK_OPERAND && n->enode && n->enode->type == EINTCONST)
                n->enode = IRO_NewIntConstENode(IRO_IntConstValue(n), n->type);
        }
        // Integer conversions that keep the type they are given go (the
        // front end's mark on its implicit conversions does not keep them:
        // floating conversions, which propagation marks to stay, are never
        // dropped here); the operands stand before their users, so each
        // operand has its type already.
        auto drop = [](LinearNode *&slot) {
            LinearNode *c = slot;
            if (!c || c->kind != LK_MONADIC || c->op != ETYPCON || !c->a || !integralLike(c->type) ||
                !IRO_TypesMatch(c->type, c->a->type))
                return;
            // The user now points straight at the operand. The conversion stays linked as a no-op,
            // so the list walk is undisturbed. Chains collapse from the inside: an inner
            // conversion is dropped when the outer one is visited, and the outer one when its user
            // is.
            slot = c->a;
            c->kind = LK_NOP;
            c->a = nullptr;
            c->flags &= ~LN_REFFED;
        };
        switch (n->kind) {
        case LK_MONADIC:
        case LK_GOTOEXPR:
        case LK_RETURN:
        case LK_BEGINCATCH:
        case LK_ENDCATCH:
        case LK_ENDCATCHDTOR: drop(n->a); break;
        case LK_DIADIC:
            drop(n->a);
            drop(n->b);
            break;
        case LK_TRIADIC:
            drop(n->a);
            drop(n->b);
            drop(n->c);
            break;
        case LK_IF:
        case LK_IFNOT:
        case LK_SWITCH: drop(n->b); break;
        case LK_FUNCCALL:
            for (int i = 0; i < n->argCount; ++i)
                drop(n->args[i]);
            break;
        default: break;
        }
        // Tested after the work, so `last` itself is rewritten; a null `last` runs to the end of
        // the list.
        if (n == last)
            break;
    }
}
