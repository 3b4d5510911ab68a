// stand-in: the smallest grading of implicit conversions that overload
// resolution needs until the conversion module lands: exact matches,
// integral and floating promotions, arithmetic, null-pointer, void* and
// bool conversions; references bind only to their own type (or, to const,
// as a copy). No user-defined conversions.
#include "FrontEnd/C/CExprConvStandIn.h"

#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CParser.h"

namespace {

uint32_t codeOf(const Type *t) { return static_cast<const IntegralType *>(t)->integral & 0xFF; }
bool isReference(const Type *t)
{
    // References share the pointer kind and differ only by the Q_REFERENCE bit, so a bare
    // TK_POINTER test accepts both.
    return t->kind == TK_POINTER && (static_cast<const PointerType *>(t)->qual & Q_REFERENCE);
}
bool isArithmetic(const Type *t) { return t->kind == TK_INT || t->kind == TK_FLOAT || t->kind == TK_ENUM; }

bool isPromotion(const Type *from, const Type *to)
{
    // The `<` relies on the order of the integral codes: those below IT_INT promote to int. short
    // to long is therefore a conversion.
    if (to->kind == TK_INT && codeOf(to) == IT_INT)
        return from->kind == TK_ENUM || (from->kind == TK_INT && codeOf(from) < IT_INT);
    return to->kind == TK_FLOAT && codeOf(to) == IT_DOUBLE && from->kind == TK_FLOAT && codeOf(from) == IT_FLOAT;
}

}  // namespace

bool CConv_StandardConversion(ENode *e, Type *type, uint32_t qual, bool, ConvMatch *match)
{
    *match = {};
    Type *from = e->rtype;
    const bool reference = isReference(type);
    // Decay applies only to non-reference targets; a reference is compared with the undecayed
    // array or function type.
    if (reference)
        type = static_cast<PointerType *>(type)->target;
    else if (from->kind == TK_ARRAY)
        from = CDecl_NewPointerType(static_cast<ArrayType *>(from)->element);
    else if (from->kind == TK_FUNC)
        from = CDecl_NewPointerType(from);
    match->sourceType = from;
    match->targetType = type;
    match->sourceQual = e->flags & 3;
    match->targetQual = qual;
    match->referenceBinding = reference;
    // By value, qualifiers don't matter. A reference may not drop them: a const int expression
    // fails for `int&` and never reaches the copy cases below.
    if (CParser_IsSameType(from, type))
        return !reference || CParser_IsAtLeastAsCVQualified(qual, e->flags & 3);
    // From here on a reference would bind to a converted copy, which needs const: an int argument
    // fits `const double&` but not `double&`.
    if (reference && !(qual & Q_CONST))
        return false;
    if (type->kind == TK_INT && codeOf(type) == IT_BOOL &&
        (isArithmetic(from) || from->kind == TK_POINTER)) {
        match->conversion = 1;
        return true;
    }
    // TK_ENUM is absent as a target, so int to enum falls through to false.
    if ((type->kind == TK_INT || type->kind == TK_FLOAT) && isArithmetic(from)) {
        (isPromotion(from, type) ? match->promotion : match->conversion) = 1;
        return true;
    }
    if (type->kind == TK_POINTER) {
        if (from->kind == TK_INT && e->type == EINTCONST && CExpr_IsConstZero(e)) {
            match->conversion = 1;
            return true;
        }
        if (from->kind != TK_POINTER)
            return false;
        Type *to = static_cast<PointerType *>(type)->target;
        Type *src = static_cast<PointerType *>(from)->target;
        // Neither promotion nor conversion is set, so this grades equal to an exact match.
        if (CParser_IsSameType(src, to)) {
            match->qualificationAdjusted = 1;
            return true;
        }
        // One way only: `int*` to `void*` converts, `void*` to `int*` does not.
        if (to->kind == TK_VOID) {
            match->conversion = 1;
            return true;
        }
    }
    return false;
}

ENode *CConv_UserDefinedConversion(ENode *, Type *, uint32_t, ImplicitConvSeq *, bool, bool, bool)
{
    // `out` is left unwritten.
    return nullptr;
}

bool CConv_IsBetterConversion(const ConvMatch *a, const ConvMatch *b)
{
    // Equal grades make neither better, whichever way round they are passed.
    auto grade = [](const ConvMatch *m) { return m->conversion ? 2 : m->promotion ? 1 : 0; };
    return grade(a) < grade(b);
}
