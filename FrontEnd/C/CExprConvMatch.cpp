/*
 * Grades, compares and builds the conversions of expressions to a target type.
 * CConv_StandardConversion describes one standard conversion in a ConvMatch,
 * CConv_IsBetterConversion ranks two of them, and CConv_UserDefinedConversion uses both to choose
 * a conversion function or a converting constructor. CConv_Convert builds the tree and calls
 * itself, CConv_BindReference and CConv_UserDefinedConversion for references and classes;
 * CConv_ImplicitConvert first asks whether the conversion exists and reports it if not. Queries
 * and building share the same search: a null output pointer or a false build flag stops it before
 * anything is built. Failed conversions are reported and give an integer zero, so that parsing can
 * go on.
 */
#include "FrontEnd/C/CExprConvMatch.h"

#include <cstring>
#include <utility>
#include <vector>

#include "FrontEnd/C/CABI.h"
#include "FrontEnd/C/CClass.h"
#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CErrorFormat.h"
#include "FrontEnd/C/CExpr.h"
#include "FrontEnd/C/CExprNew.h"
#include "FrontEnd/C/CExprTypeTests.h"
#include "FrontEnd/C/CFunc.h"
#include "FrontEnd/C/CMemberPointer.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/C/CScope.h"
#include "FrontEnd/C/CTemplFunc.h"
#include "FrontEnd/Common/MemPool.h"

namespace {

[[noreturn]] void internal(int line) { CError_Internal("FrontEnd/C/CExprConvMatch", line); }

constexpr uint32_t Q_CV = Q_CONST | Q_VOLATILE;

using namespace CExprTypes;
// An enum without a recorded underlying type is treated as signed int, so callers need no null
// test.
inline Type *underlyingOf(const Type *t)
{
    Type *u = static_cast<const EnumType *>(t)->underlying;
    return u ? u : &stsignedint;
}
inline bool isVoidPtr(const Type *t) { return isPtr(t) && targetOf(t)->kind == TK_VOID; }

// Whether `base` is `derived` itself or one of its bases, direct or indirect.
bool isBaseOrSame(ClassType *derived, ClassType *base)
{
    if (derived == base)
        return true;
    // Searches depth first and stops at the first hit. It says nothing of ambiguity or access,
    // which basePath checks when a conversion is built.
    for (BaseClassRecord *b = derived->bases; b; b = b->next)
        if (isBaseOrSame(b->base, base))
            return true;
    return false;
}

// `base` is a proper base of `derived`.
bool isProperBase(const Type *derived, const Type *base)
{
    return isClass(derived) && isClass(base) && derived != base &&
           isBaseOrSame(static_cast<ClassType *>(const_cast<Type *>(derived)),
                        static_cast<ClassType *>(const_cast<Type *>(base)));
}

// Tells whether the expression is an integer constant that may serve as a null pointer. In C an
// enum constant of value 0 qualifies too; in C++ it does not.
bool isIntegerZero(const ENode *e)
{
    if (e->type != EINTCONST || !CExpr_IsConstZero(e))
        return false;
    return isInt(e->rtype) || (!copts.cplusplus && isEnum(e->rtype));
}

// An lvalue of a const integral object whose known value is 0.
bool isKnownZeroObject(const ENode *e)
{
    if (e->type != EINDIRECT || e->left->type != EOBJREF || !isInt(e->rtype))
        return false;
    Object *o = e->left->object;
    // The value words are read only when the object is const and its value is marked as known;
    // otherwise they prove nothing about it.
    return (o->qual & Q_CONST) && (o->qual & Q_VALUE_KNOWN) && o->word2 == 0 && o->word3 == 0;
}

// The qualification walk from the first targets `t` and `s` with their leaf
// words: a level may only add cv-qualifiers, and only below levels that are
// all const.
bool qualificationWalk(Type *t, uint32_t q, Type *s, uint32_t sq, bool *adjusted)
{
    // Tracks whether each level passed so far is const in the target. For int ** to const int **
    // the first level has no const, so the const added one level down is refused; for int ** to
    // const int *const * it is accepted. Without this rule a const object could be written through
    // the converted pointer.
    bool allConst = true;
    for (;;) {
        uint32_t cvT = CParser_GetCVQualifiers(t, q) & Q_CV;
        uint32_t cvS = CParser_GetCVQualifiers(s, sq) & Q_CV;
        if (cvT != cvS) {
            // A qualifier that the source has and the target lacks is refused at whatever level it
            // occurs.
            if (cvS & ~cvT)
                return false;
            *adjusted = true;
            if (!allConst)
                return false;
        }
        if (!(cvT & Q_CONST))
            allConst = false;
        if (isPtr(t)) {
            // Callers have already matched the two chains kind by kind, so a difference here is an
            // internal error and no failed conversion.
            if (!isPtr(s))
                internal(__LINE__);
            t = targetOf(t);
            s = targetOf(s);
            continue;
        }
        if (t->kind == TK_MEMBERPOINTER) {
            if (s->kind != TK_MEMBERPOINTER)
                internal(__LINE__);
            t = static_cast<MemberPointerType *>(t)->ty1;
            s = static_cast<MemberPointerType *>(s)->ty1;
            continue;
        }
        return true;
    }
}

// The leaf-word check of the conversions to and from `void *`.
bool leafWordsAllow(Type *t, uint32_t q, Type *s, uint32_t sq, bool *adjusted)
{
    // Compares just the first targets, since void has nothing below it to walk. From const int *
    // to void * is refused, from int * to const void * is allowed and noted as an adjustment.
    uint32_t cvT = CParser_GetCVQualifiers(targetOf(t), q) & Q_CV;
    uint32_t cvS = CParser_GetCVQualifiers(targetOf(s), sq) & Q_CV;
    if (cvS & ~cvT)
        return false;
    if (cvT != cvS)
        *adjusted = true;
    return true;
}

// A bit-field whose values all fit in int promotes to int, one of 32
// unsigned bits to unsigned int, whatever its declared type.
bool bitfieldPromotes(const ENode *e, Type *t)
{
    Type *declared;
    uint32_t width;
    if (!isInt(t) || !CExpr_SourceBitfield(e, &declared, &width) || !isInt(declared))
        return false;
    // With a 32-bit int, an unsigned field of 5 bits promotes to int, an unsigned one of 32 bits
    // to unsigned int, and a signed one of 32 bits to int. Wider fields do not promote.
    uint32_t bits = stsignedint.size * 8;
    bool isUnsigned = CParser_IsUnsignedType(declared);
    if (width < bits || (!isUnsigned && width == bits))
        return codeOf(t) == IT_INT;
    return isUnsigned && width == bits && codeOf(t) == IT_UINT;
}

// Returns whether the conversion exists and sets its grade. The grade starts as a conversion and
// is raised to a promotion only in the cases named below.
bool arithmeticGrade(Type *s, Type *t, uint8_t *grade)
{
    *grade = CONV_GRADE_CONVERSION;
    if (isFloat(s)) {
        if (isFloat(t)) {
            // Among floating types only float to double is a promotion; double to float, or float
            // to long double, stays a conversion.
            if (codeOf(s) == IT_FLOAT && codeOf(t) == IT_DOUBLE)
                *grade = CONV_GRADE_PROMOTION;
            return true;
        }
        return isInt(t) || (isEnum(t) && !copts.cplusplus);
    }
    if (isInt(s)) {
        if (isFloat(t))
            return true;
        if (isInt(t)) {
            // Only integer types up to unsigned short can promote, so int to long leaves here as a
            // conversion.
            if (codeOf(s) > IT_USHORT)
                return true;
            bool sUnsigned = CParser_IsUnsignedType(s);
            // A small type promotes to int if int holds all its values, otherwise to unsigned int.
            // With 2-byte short and 4-byte int, unsigned short promotes to int, and its way to
            // unsigned int is a conversion.
            if (codeOf(t) == IT_INT && (s->size < stsignedint.size || (s->size == stsignedint.size && !sUnsigned)))
                *grade = CONV_GRADE_PROMOTION;
            else if (codeOf(t) == IT_UINT && sUnsigned && s->size == stunsignedint.size)
                *grade = CONV_GRADE_PROMOTION;
            return true;
        }
        return isEnum(t) && !copts.cplusplus;
    }
    if (isEnum(s)) {
        if (isFloat(t))
            return true;
        if (isInt(t)) {
            Type *u = underlyingOf(s);
            // An enum whose underlying type is below int follows the small integer rule above; one
            // based on int or a wider type promotes to that very type and to no other.
            if (codeOf(u) < IT_INT) {
                if (s->size == t->size && CParser_IsUnsignedType(u) && codeOf(t) == IT_UINT)
                    *grade = CONV_GRADE_PROMOTION;
                else if (codeOf(t) == IT_INT)
                    *grade = CONV_GRADE_PROMOTION;
            } else if (t == u) {
                *grade = CONV_GRADE_PROMOTION;
            }
            return true;
        }
        return isEnum(t) && !copts.cplusplus;
    }
    return false;
}

// Grades a conversion to a pointer type. The order of the tests matters: null constants and
// function sets come first since they need not have a pointer type, then string literals and void,
// and last the general comparison of the two target chains.
bool pointerGrade(ENode *e, Type *t, uint32_t q, uint8_t *grade, bool *adjusted)
{
    Type *s = e->rtype;
    uint32_t sq = quals(e);
    // A null pointer constant converts to any pointer type, so neither targets nor qualifiers are
    // compared.
    if (isIntegerZero(e) || isKnownZeroObject(e)) {
        *grade = CONV_GRADE_CONVERSION;
        return true;
    }
    // An overloaded name or a function template has no single type; only the target can pick a
    // function. The null output makes this a mere query. A lone template is put in a one-entry
    // list on the stack so that both cases use the same search.
    if (e->type == EOBJACCESS || (e->type == EOBJREF && e->object->type->kind == TK_FUNC &&
                                  (static_cast<FunctionType *>(e->object->type)->flags & FUNC_FLAGS_TEMPLATE))) {
        *grade = CONV_GRADE_EXACT;
        if (e->type == EOBJACCESS)
            return CConv_ResolveOverloadToPointer(static_cast<CallInfo *>(e->payload)->candidates,
                                                  static_cast<CallInfo *>(e->payload)->templateArgs, t, nullptr);
        ScopeObjectList one{nullptr, e->object};
        return CConv_ResolveOverloadToPointer(&one, nullptr, t, nullptr);
    }
    if (!isPtr(s))
        return false;
    Type *tt = targetOf(t), *st = targetOf(s);
    // Lets a string literal initialise a pointer to non-const characters, as in char *p = "x". The
    // source's const is removed before the walk, which would otherwise refuse to drop it.
    if (e->type == ESTRINGCONST && tt == st && !(q & Q_CONST) && !copts.no_conststringconv && isInt(st) &&
        (codeOf(st) == IT_CHAR || codeOf(st) == IT_UCHAR || codeOf(st) == IT_WCHAR_T)) {
        *grade = CONV_GRADE_EXACT;
        return qualificationWalk(tt, q, st, sq & ~Q_CONST, adjusted);
    }
    if (tt->kind == TK_VOID) {
        // Strict C++ has no implicit way from a function pointer to void *.
        if (copts.cplusplus && copts.ANSI_strict && st->kind == TK_FUNC)
            return false;
        *grade = st->kind == TK_VOID ? CONV_GRADE_EXACT : CONV_GRADE_CONVERSION;
        // GNU C lets void * take a pointer whatever its qualifiers, so the check below is skipped.
        if (copts.gcc_extensions && !copts.cplusplus)
            return true;
        return leafWordsAllow(t, q, s, sq, adjusted);
    }
    // Only C converts void * back to an object pointer implicitly, and it ranks there as exact. In
    // C++ this case falls through to the walk and fails on the differing kinds.
    if (!copts.cplusplus && st->kind == TK_VOID) {
        *grade = CONV_GRADE_EXACT;
        return leafWordsAllow(t, q, s, sq, adjusted);
    }
    // Walk both target chains while their kinds agree.
    Type *a = tt, *b = st;
    // Strips one level from both sides as long as they agree, so int ** against const int ** ends
    // at int on both sides. Qualifiers are ignored here and judged afterwards by
    // qualificationWalk, which starts again from the first targets.
    for (;;) {
        if (a->kind != b->kind)
            break;
        if (a->kind == TK_MEMBERPOINTER) {
            auto *ma = static_cast<MemberPointerType *>(a), *mb = static_cast<MemberPointerType *>(b);
            if (!CParser_TypesMatch(ma->ty2, mb->ty2))
                break;
            a = ma->ty1;
            b = mb->ty1;
            continue;
        }
        if (isPtr(a)) {
            a = targetOf(a);
            b = targetOf(b);
            continue;
        }
        bool same = a->kind == TK_FUNC && CDecl_IsMemberFunctionType(a) ? CParser_IsSameMemberType(a, b)
                                                                        : CParser_TypesMatch(a, b);
        if (same) {
            *grade = CONV_GRADE_EXACT;
            return qualificationWalk(tt, q, st, sq, adjusted);
        }
        break;
    }
    // Tests the first targets and not where the walk ended, so Derived * converts to Base * but
    // Derived ** does not convert to Base **.
    if (isProperBase(st, tt)) {
        *grade = CONV_GRADE_CONVERSION;
        return qualificationWalk(tt, q, st, sq, adjusted);
    }
    // The relaxed C mode accepts what is left as a conversion, with no look at targets or
    // qualifiers.
    if (!copts.cplusplus && copts.mpwc_relax) {
        *grade = CONV_GRADE_CONVERSION;
        return true;
    }
    return false;
}

}  // namespace

// ---- reference compatibility and matches ---------------------------------

int CConv_IsReferenceCompatible(Type *t1, uint32_t q1, Type *t2, uint32_t q2)
{
    // Returns 0 when a reference to t1 cannot bind directly to t2, 1 for the same type and 2 when
    // t1 is a proper base of t2. Callers use the 2 to know that the address needs a base
    // adjustment. The target must carry at least the source's qualifiers in all cases.
    if (!CParser_IsAtLeastAsCVQualified(CParser_GetCVQualifiers(t1, q1), CParser_GetCVQualifiers(t2, q2)))
        return 0;
    if (t1->kind == t2->kind) {
        bool match;
        if (t1->kind == TK_MEMBERPOINTER) {
            auto *m1 = static_cast<MemberPointerType *>(t1), *m2 = static_cast<MemberPointerType *>(t2);
            match = (q1 & Q_CV) == (q2 & Q_CV) && CParser_TypesMatch(m1->ty2, m2->ty2) &&
                    CParser_TypesMatch(m1->ty1, m2->ty1);
        } else if (isPtr(t1)) {
            // For pointers the qualifier word belongs to what they point to, so it must be equal
            // and not merely greater: a reference to const int * is not compatible with an int *
            // object.
            match = (q1 & Q_CV) == (q2 & Q_CV) && CParser_TypesMatch(targetOf(t1), targetOf(t2));
        } else {
            match = CParser_TypesMatch(t1, t2);
        }
        if (match)
            return 1;
    }
    if (isProperBase(t2, t1))
        return 2;
    return 0;
}

// Makes the last checks for a reference target and then fills the match. The record is written
// only on success, so a caller must not read it after a false result.
bool CConv_SetMatch(ENode *e, Type *t, uint32_t q, uint8_t grade, bool isRef, bool rvalueRefTarget, bool allowRvalue,
                    ConvMatch *m)
{
    bool rvalueBound = false;
    // A reference to non-const needs an lvalue unless the caller allows an rvalue or, in the
    // experimental mode, the target is an rvalue reference. References to const skip this block,
    // as they may bind to a temporary.
    if (isRef && !CParser_IsConstType(t, q)) {
        bool lvalue = CExpr_IsLValue(e);
        if (!copts.experimental) {
            if (!lvalue && !allowRvalue)
                return false;
        } else if (!lvalue) {
            if (!allowRvalue && !rvalueRefTarget)
                return false;
            rvalueBound = true;
        }
        // A converted value is a temporary, so double & cannot bind to an int. Class targets are
        // let through because a conversion to a base still names the original object.
        if (grade != CONV_GRADE_EXACT && !isClass(t))
            return false;
        if (!CConv_IsReferenceCompatible(t, q, e->rtype, quals(e)))
            return false;
    }
    if (isRef) {
        uint32_t cvT = CParser_GetTypeQualifiers(t, q) & Q_CV;
        uint32_t cvS = CParser_GetTypeQualifiers(e->rtype, quals(e)) & Q_CV;
        // Whatever the kind of reference, the source's qualifiers may be added to but not lost.
        if (cvT != cvS && !CParser_IsStrictlyMoreCVQualified(cvT, cvS))
            return false;
    }
    std::memset(m, 0, sizeof *m);
    m->sourceType = e->rtype;
    m->sourceQual = quals(e);
    m->targetType = t;
    m->targetQual = q;
    m->referenceBinding = isRef;
    m->rvalueRefTarget = rvalueRefTarget;
    m->rvalueBound = rvalueBound;
    switch (grade) {
    case CONV_GRADE_EXACT: break;
    case CONV_GRADE_PROMOTION: m->promotion = 1; break;
    case CONV_GRADE_CONVERSION: m->conversion = 1; break;
    default: internal(__LINE__);
    }
    return true;
}

// Tells whether a standard conversion alone leads from the expression to the type, and describes
// it in the match. A reference is graded by the type it refers to, with the binding rules left to
// CConv_SetMatch. Class conversions by constructor or conversion function are not considered.
bool CConv_StandardConversion(ENode *e, Type *t, uint32_t q, bool allowRvalue, ConvMatch *m)
{
    bool isRef = false, rvalueRefTarget = false;
    if (isReference(t)) {
        isRef = true;
        rvalueRefTarget = (ptrQual(t) & Q_MUTABLE) && copts.experimental;
        t = targetOf(t);
        // Only a reference to a pointer makes an array decay, as for const char *const & bound to
        // "x". For other references the array stays whole, so that const char (&)[2] can still
        // match it.
        if (isPtr(t))
            e = CExpr_DecayAndFoldConstObject(e);
    } else if ((e->rtype->kind == TK_ARRAY && t->kind != TK_ARRAY) ||
               (e->rtype->kind == TK_FUNC && t->kind != TK_FUNC)) {
        e = CExpr_DecayAndFoldConstObject(e);
    }
    Type *s = CExpr_LanguageType(e);
    uint8_t grade = CONV_GRADE_EXACT;
    bool adjusted = false;
    if (!isPtr(t)) {
        // Equal types are tested first, so that bool to bool counts as exact and does not fall
        // into the conversion to bool below.
        if (CParser_TypesMatch(t, s)) {
            grade = CONV_GRADE_EXACT;
        } else if (isBool(t)) {
            if (!(isArith(s) || isEnum(s) || s->kind == TK_MEMBERPOINTER || isPtr(s)))
                return false;
            grade = CONV_GRADE_CONVERSION;
        } else if (t->kind == TK_MEMBERPOINTER) {
            // A constant 0 is the null member pointer.
            if (e->type == EINTCONST && isInt(s) && CExpr_IsConstZero(e)) {
                grade = CONV_GRADE_CONVERSION;
            } else {
                if (e->type == EOBJACCESS && static_cast<CallInfo *>(e->payload)->flags[1]) {
                    e = CMemPtr_ResolveObjAccess(e, t, 0, false, false);
                    s = e->rtype;
                }
                if (s->kind != TK_MEMBERPOINTER)
                    return false;
                auto *mt = static_cast<MemberPointerType *>(t), *ms = static_cast<MemberPointerType *>(s);
                // The member types must agree; only the class may differ.
                if (!CParser_IsSameMemberType(mt->ty1, ms->ty1))
                    return false;
                if (mt->ty2 != ms->ty2) {
                    // The direction is the reverse of that for object pointers: a member of a base
                    // is also a member of the derived class, so int Base::* converts to int
                    // Derived::* and not back.
                    if (!isProperBase(mt->ty2, ms->ty2))
                        return false;
                    grade = CONV_GRADE_CONVERSION;
                }
                if (!qualificationWalk(mt->ty1, q, ms->ty1, quals(e), &adjusted))
                    return false;
            }
        } else if (isClass(s)) {
            // For a class source the only standard conversion left is to a base. A class that
            // yields a number does so by a conversion function, so false here sends the caller on
            // to look for one.
            if (!isProperBase(s, t))
                return false;
            grade = CONV_GRADE_CONVERSION;
        } else if (!arithmeticGrade(s, t, &grade)) {
            return false;
        } else if (grade == CONV_GRADE_CONVERSION && bitfieldPromotes(e, t)) {
            // arithmeticGrade sees just the declared type of a bit-field. For unsigned long x : 5
            // it grades the way to int as a conversion, which the field's width raises to a
            // promotion.
            grade = CONV_GRADE_PROMOTION;
        }
    } else if (!pointerGrade(e, t, q, &grade, &adjusted)) {
        return false;
    }
    if (!CConv_SetMatch(e, t, q, grade, isRef, rvalueRefTarget, allowRvalue, m))
        return false;
    // This has to follow CConv_SetMatch, which clears the whole record.
    m->qualAdjusted = adjusted;
    return true;
}

// ---- comparison of two standard sequences -----------------------------------

namespace {

// A pointer or member pointer turned into bool ranks below other conversions of the same grade;
// numbers turned into bool do not.
bool toBool(const ConvMatch *m)
{
    return isBool(m->targetType) && (isPtr(m->sourceType) || m->sourceType->kind == TK_MEMBERPOINTER);
}

ClassType *pointeeClass(Type *t)
{
    if (isPtr(t) && isClass(targetOf(t)))
        return static_cast<ClassType *>(targetOf(t));
    return nullptr;
}

bool properBase(ClassType *derived, ClassType *base) { return derived != base && isBaseOrSame(derived, base); }

// The two tie-breaks shared by pointers to classes and class objects.
bool classTieBreak(ClassType *aSource, ClassType *aTarget, ClassType *bSource, ClassType *bTarget)
{
    // From one source the nearer base wins. With C derived from B and B from A, C to B is better
    // than C to A.
    if (aSource == bSource && properBase(aTarget, bTarget))
        return true;
    // To one target the nearer source wins: in the same hierarchy, B to A is better than C to A.
    if (aTarget == bTarget && properBase(bSource, aSource))
        return true;
    return false;
}

bool sameApartFromTopCV(Type *a, Type *b, uint32_t aq, uint32_t bq)
{
    if (a->kind != b->kind)
        return false;
    if (a->kind == TK_MEMBERPOINTER) {
        auto *ma = static_cast<MemberPointerType *>(a), *mb = static_cast<MemberPointerType *>(b);
        return (ma->qual & Q_CV) == (mb->qual & Q_CV) && CParser_TypesMatch(ma->ty2, mb->ty2) &&
               CParser_TypesMatch(ma->ty1, mb->ty1);
    }
    if (isPtr(a))
        return (ptrQual(a) & Q_CV) == (ptrQual(b) & Q_CV) && CParser_TypesMatch(targetOf(a), targetOf(b));
    (void)aq;
    (void)bq;
    return CParser_TypesMatch(a, b);
}

}  // namespace

// True only when a is strictly better than b. A false result may mean worse or equal, so callers
// ask in both directions and take two false answers as a tie. The tests run from the coarse grade
// to the fine tie-breaks, and an early return shuts out the later ones.
bool CConv_IsBetterConversion(const ConvMatch *a, const ConvMatch *b)
{
    if (a->conversion && !b->conversion)
        return false;
    if (a->conversion && b->conversion) {
        // Both are conversions here, so the one that does not turn a pointer into bool is
        // preferred.
        bool aBool = toBool(a), bBool = toBool(b);
        if (bBool && !aBool)
            return true;
        if (aBool && !bBool)
            return false;
    }
    // A proper subsequence is better.
    if (!(a->qualAdjusted && !b->qualAdjusted) && !(a->promotion && !b->promotion) &&
        ((b->qualAdjusted && !a->qualAdjusted) || (b->promotion && !a->promotion) || (b->conversion && !a->conversion)))
        return true;
    if (!a->conversion && b->conversion)
        return true;
    if (a->promotion && !b->promotion)
        return false;
    if (b->promotion && !a->promotion)
        return true;

    // These are null unless the source is a pointer to a class, so the rules below apply only to
    // class pointers.
    ClassType *aSrc = pointeeClass(a->sourceType), *bSrc = pointeeClass(b->sourceType);
    if (aSrc && bSrc && isPtr(a->targetType) && isPtr(b->targetType)) {
        if (isVoidPtr(b->targetType)) {
            // When both targets are void *, the pointer to the base is better than the one to the
            // class derived from it.
            if (isVoidPtr(a->targetType))
                return properBase(bSrc, aSrc);
            // From the same class, a pointer to a class is preferred over void *.
            if (aSrc == bSrc && pointeeClass(a->targetType))
                return true;
        } else {
            ClassType *aDst = pointeeClass(a->targetType), *bDst = pointeeClass(b->targetType);
            if (aDst && bDst && classTieBreak(aSrc, aDst, bSrc, bDst))
                return true;
        }
    }
    if (isClass(a->sourceType) && isClass(b->sourceType) && isClass(a->targetType) && isClass(b->targetType) &&
        classTieBreak(static_cast<ClassType *>(a->sourceType), static_cast<ClassType *>(a->targetType),
                      static_cast<ClassType *>(b->sourceType), static_cast<ClassType *>(b->targetType)))
        return true;
    if (a->sourceType->kind == TK_MEMBERPOINTER && b->sourceType->kind == TK_MEMBERPOINTER &&
        a->targetType->kind == TK_MEMBERPOINTER && b->targetType->kind == TK_MEMBERPOINTER) {
        // Member pointers convert from base to derived, so the two tie-breaks are mirrored. With C
        // derived from B and B from A, int A::* to int B::* beats int A::* to int C::*, and int
        // B::* to int C::* beats int A::* to int C::*.
        auto cls = [](Type *t) { return static_cast<ClassType *>(static_cast<MemberPointerType *>(t)->ty2); };
        ClassType *as = cls(a->sourceType), *at = cls(a->targetType), *bs = cls(b->sourceType),
                  *bt = cls(b->targetType);
        if (as == bs && properBase(bt, at))
            return true;
        if (at == bt && properBase(as, bs))
            return true;
    }
    if (a->referenceBinding && b->referenceBinding) {
        // A binding recorded as taking an rvalue wins. If both or neither are, the target that is
        // not an rvalue reference wins.
        if (a->rvalueBound != b->rvalueBound)
            return a->rvalueBound;
        if (a->rvalueRefTarget != b->rvalueRefTarget)
            return !a->rvalueRefTarget;
        if (sameApartFromTopCV(a->targetType, b->targetType, a->targetQual, b->targetQual)) {
            uint32_t aCV = CParser_GetCVQualifiers(a->targetType, a->targetQual) & Q_CV;
            uint32_t bCV = CParser_GetCVQualifiers(b->targetType, b->targetQual) & Q_CV;
            // Between references to the same type the less qualified one wins, so a non-const
            // object prefers int & to const int &.
            if (CParser_IsStrictlyMoreCVQualified(bCV, aCV))
                return true;
        }
    }
    return false;
}

// ---- base-class paths -------------------------------------------------------

namespace {

// The path from `derived` to its base `base`: error 322 when the base is
// ambiguous, access checked when asked. Null when `base` is no base.
ClassPath *basePath(ClassType *derived, ClassType *base, bool checkAccess)
{
    int16_t depth = 0;
    uint8_t ambiguous = 0;
    ClassPath *path = CClass_FindBaseClassPath(derived, base, &depth, &ambiguous);
    if (!path)
        return nullptr;
    // The error does not stop the conversion: the path found is still returned, so that the caller
    // can build a tree.
    if (ambiguous)
        CError_Error(322, static_cast<Type *>(derived), 0u, static_cast<Type *>(base), 0u);
    if (checkAccess)
        CClass_CheckPathAccess(nullptr, derived, base, 0, nullptr, nullptr);
    return path;
}

// The address of the class lvalue `e` converted to its base `base`.
ENode *baseAddress(ENode *e, ClassType *base, bool checkAccess, bool nullCheck)
{
    ClassPath *path = basePath(static_cast<ClassType *>(e->rtype), base, checkAccess);
    ENode *address = CExpr_MakeAddressOf(e, false);
    // Without a path there is nothing to adjust, and the plain address serves. Otherwise nullCheck
    // says whether the adjustment must keep a null pointer null; the lvalue conversions here pass
    // false, as an lvalue names an existing object.
    if (!path)
        return address;
    return CExpr_ApplyBasePath(path, address, nullCheck);
}

ENode *indirect(ENode *address, Type *t, uint32_t q)
{
    ENode *d = CExpr_NewMonadicNode(address, EINDIRECT);
    d->rtype = t;
    d->flags = uint16_t(q & Q_CV);
    return d;
}

}  // namespace

// ---- user-defined conversions, references, overloaded sets ---------------

namespace {

// The value a conversion function yields, for grading: its result type
// (a reference result as the referred type, an lvalue when not const).
ENode *resultPlaceholder(FunctionType *ft)
{
    Type *r = ft->result;
    ENode *p = CExpr_NewENode(ETEMP);
    // A function returning int & gets an indirection marked as an lvalue, which can bind to a
    // reference to non-const. One returning int gets a plain temporary, which cannot. The node
    // serves for grading and no call is made for it.
    if (isReference(r)) {
        Type *referred = targetOf(r);
        p->temptype = referred;
        p->rtype = CDecl_NewPointerType(referred);
        ENode *d = CExpr_NewMonadicNode(p, EINDIRECT);
        d->rtype = referred;
        d->flags = uint16_t(static_cast<PointerType *>(r)->qual & Q_CV);
        if (!(d->flags & ENODE_FLAG_CONST))
            d->flags |= ENODE_FLAG_LVALUE;
        return d;
    }
    p->temptype = r;
    p->rtype = r;
    p->flags = uint16_t(ft->resultQual & Q_CV);
    return p;
}

// Between conversion functions whose results convert equally well, a
// function that is no template's instance wins over an instance, and of two
// instances the one of the more specialised template: 1 when `f` wins over
// `g`, -1 when `g` wins, 0 when neither.
int conversionTieBreak(Object *f, Object *g)
{
    Object *tf = CTemplFunc_TemplateOf(f), *tg = CTemplFunc_TemplateOf(g);
    if (!tf || !tg)
        return (tf != nullptr) == (tg != nullptr) ? 0 : tf ? -1 : 1;
    if (CTemplFunc_IsMoreSpecializedConversion(tf, tg))
        return 1;
    return CTemplFunc_IsMoreSpecializedConversion(tg, tf) ? -1 : 0;
}

// The conversion function better than every other one accepted, by its
// result's conversion and then by the tie-break; null when there is none.
const std::pair<Object *, ConvMatch> *conversionWinner(const std::vector<std::pair<Object *, ConvMatch>> &accepted)
{
    for (const auto &c : accepted) {
        bool beatsAll = true;
        for (const auto &d : accepted) {
            if (&c == &d || CConv_IsBetterConversion(&c.second, &d.second))
                continue;
            // A tie in the conversions falls to the tie-break, which must favour c outright. One
            // rival left equal is enough to rule c out, so several equal candidates give no
            // winner.
            if (CConv_IsBetterConversion(&d.second, &c.second) || conversionTieBreak(c.first, d.first) <= 0) {
                beatsAll = false;
                break;
            }
        }
        if (beatsAll)
            return &c;
    }
    return nullptr;
}

// The call of the conversion function `f` on the class object `e`.
ENode *callConversion(ENode *e, Object *f)
{
    auto *ft = static_cast<FunctionType *>(f->type);
    if (!CDecl_IsMemberFunctionType(ft))
        internal(__LINE__);
    // The call is made with the expression's own class as both naming and member class and without
    // arguments, since a conversion function takes just its object.
    CallInfo info{};
    info.namingClass = static_cast<ClassType *>(e->rtype);
    info.memberClass = info.namingClass;
    info.object = e;
    return CExpr_CallMemberFunction(&info, f, nullptr, 0, true);
}

}  // namespace

// Finds the best conversion function of the source class and the best one-argument constructor of
// the target class, lets the two compete, and builds the call of the winner. Null means that there
// is no such conversion. With build false, e itself is returned as a mere yes, and neither a call
// nor an ambiguity error is produced. With nonConstRef only functions that return a suitable
// reference take part.
ENode *CConv_UserDefinedConversion(ENode *e, Type *t, uint32_t q, ImplicitConvSeq *out, bool build, bool allowExplicit,
                                   bool nonConstRef)
{
    (void)allowExplicit;
    // Both classes are completed first, because their constructors and conversion functions are
    // looked up next.
    if (isClass(t) && t->size == 0)
        CDecl_CompleteType(t);
    if (isClass(e->rtype) && e->rtype->size == 0)
        CDecl_CompleteType(e->rtype);
    Object *best = nullptr;
    ConvMatch bestMatch{};
    bool bestExactCv = false;
    std::vector<Object *> ambiguous;
    std::vector<std::pair<Object *, ConvMatch>> accepted;
    if (isClass(e->rtype)) {
        Type *wanted = isReference(t) ? targetOf(t) : t;
        uint32_t objectCv = quals(e) & Q_CV;
        ConvFuncIterator it;
        CExpr_ConvFuncIterInit(&it, static_cast<ClassType *>(e->rtype));
        while (Object *f = CExpr_ConvFuncIterNext(&it)) {
            auto *ft = static_cast<FunctionType *>(f->type);
            // A conversion template takes part through the instance its
            // result deduces for the target.
            if (ft->flags & FUNC_FLAGS_TEMPLATE) {
                f = CTemplFunc_DeduceFromFuncType(f, wanted, q);
                if (!f)
                    continue;
                ft = static_cast<FunctionType *>(f->type);
            }
            // A reference to non-const must name an existing object, so a function that returns by
            // value, or returns a reference to an unrelated type, is no candidate.
            if (nonConstRef && (!isReference(ft->result) ||
                                !CConv_IsReferenceCompatible(wanted, q, targetOf(ft->result),
                                                             static_cast<PointerType *>(ft->result)->qual & Q_CV)))
                continue;
            FunctionParam *self = ft->args;
            if (!self || CDecl_IsListMarker(self))
                continue;
            uint32_t selfCv = self->qual & Q_CV;
            // The function must carry each qualifier the object has: a const object cannot use a
            // non-const conversion function.
            if ((objectCv & ~selfCv) != 0)
                continue;
            bool exactCv = objectCv == selfCv;
            // How well the function fits the object ranks before its result. For a non-const
            // object and the target double, operator int() wins over operator double() const,
            // whose result would fit better.
            if (!exactCv && bestExactCv)
                continue;
            ConvMatch m{};
            if (!CConv_StandardConversion(resultPlaceholder(ft), t, q, false, &m))
                continue;
            // The first function with exactly the object's qualifiers discards all those collected
            // before it, so that the outcome does not depend on the order of declaration.
            if (exactCv && !bestExactCv) {
                best = nullptr;
                ambiguous.clear();
                accepted.clear();
                bestExactCv = true;
            }
            accepted.emplace_back(f, m);
            // Keeps a running best. A strictly better match clears the ties seen so far, while an
            // equal one moves the former best to the ambiguous list and takes its place.
            if (!best || CConv_IsBetterConversion(&m, &bestMatch)) {
                best = f;
                bestMatch = m;
                ambiguous.clear();
            } else if (!CConv_IsBetterConversion(&bestMatch, &m)) {
                ambiguous.push_back(best);
                best = f;
                bestMatch = m;
            }
        }
        // The running comparison knows nothing of templates. If it ends in a tie, the accepted
        // functions are compared again, all against all, with the template tie-break added.
        if (!ambiguous.empty())
            if (const std::pair<Object *, ConvMatch> *w = conversionWinner(accepted)) {
                best = w->first;
                bestMatch = w->second;
                ambiguous.clear();
            }
    }
    // Converting constructors of the target class.
    Object *ctor = nullptr;
    ConvMatch ctorMatch{};
    std::vector<Object *> ctorAmbiguous;
    Type *constructed = isReference(t) ? targetOf(t) : t;
    // A constructor gives a temporary, to which a reference to non-const cannot bind.
    if (!nonConstRef && isClass(constructed)) {
        if (constructed->size == 0)
            CDecl_CompleteType(constructed);
        for (ScopeObjectList *l = CClass_Constructor(static_cast<ClassType *>(constructed)); l; l = l->next) {
            if (CScope_EntryKind(l->object) != ENTRY_OBJECT)
                continue;
            auto *f = static_cast<Object *>(l->object);
            // Explicit constructors take part only when the caller asks for them, as CConv_Convert
            // does for a cast.
            if (!f->type || f->type->kind != TK_FUNC || ((f->qual & Q_EXPLICIT) && !allowExplicit))
                continue;
            // A constructor template takes part through the instance its
            // deduction from the one argument gives.
            if (static_cast<FunctionType *>(f->type)->flags & FUNC_FLAGS_TEMPLATE) {
                f = CTemplFunc_DeduceFromCall(f, nullptr, CExpr_NewENodeList(e));
                if (!f)
                    continue;
            }
            FunctionParam *p = CABI_GetFuncArgList(f->type);
            // The constructor must be callable with a single argument: T(int) and T(int, int = 0)
            // stay, T() and T(int, int) are passed over.
            if (!p || CDecl_IsListMarker(p) || (p->next && (CDecl_IsListMarker(p->next) || !p->next->dexpr)))
                continue;
            // A parameter that is a reference to non-const takes no rvalue.
            if (isReference(p->type) && !((ptrQual(p->type) | p->qual) & Q_CONST) && !CExpr_IsLValue(e))
                continue;
            ConvMatch m{};
            // Only a standard conversion is tried for the argument. This keeps a chain to one
            // user-defined conversion and also keeps this search from calling itself without end.
            if (!CConv_StandardConversion(e, p->type, p->qual, false, &m))
                continue;
            if (!ctor || CConv_IsBetterConversion(&m, &ctorMatch)) {
                ctor = f;
                ctorMatch = m;
                ctorAmbiguous.clear();
            } else if (!CConv_IsBetterConversion(&ctorMatch, &m)) {
                ctorAmbiguous.push_back(ctor);
                ctor = f;
                ctorMatch = m;
            }
        }
    }
    // If both ways exist, the better standard conversion decides. In a tie the function is kept
    // and the constructor joins the ambiguous list, so the error appears once the call is built.
    if (ctor && best) {
        if (CConv_IsBetterConversion(&ctorMatch, &bestMatch)) {
            best = nullptr;
        } else if (CConv_IsBetterConversion(&bestMatch, &ctorMatch)) {
            ctor = nullptr;
        } else {
            ambiguous.push_back(ctor);
            ctor = nullptr;
        }
    }
    if (ctor) {
        if (out) {
            out->rank = CONV_RANK_USER;
            out->function = ctor;
            out->match = ctorMatch;
        }
        // A query ends here, before the instance is put to use and before an ambiguity is
        // reported.
        if (!build)
            return e;
        CTemplFunc_UseInstance(ctor);
        // The ambiguity is reported with all tied constructors, and the call of the chosen one is
        // built all the same.
        if (!ctorAmbiguous.empty()) {
            CErrorObjectList *list = nullptr;
            for (Object *o : ctorAmbiguous) {
                auto *cell = static_cast<CErrorObjectList *>(Mem_FunctionAlloc(sizeof(CErrorObjectList)));
                cell->object = o;
                cell->next = list;
                list = cell;
            }
            CError_OverloadedFunctionError(ctor, list);
        }
        auto *tclass = static_cast<ClassType *>(constructed);
        ENodeList *args = CExpr_NewENodeList(e);
        // If the class's constructor takes a virtual-base flag, the flag goes in front of the
        // source argument.
        if (ENode *flag = CABI_MakeVBaseFlagArg(tclass, tclass, true)) {
            ENodeList *cell = CExpr_NewENodeList(flag);
            cell->next = args;
            args = cell;
        }
        // A class with a destructor needs the kind of temporary that is destroyed later; others
        // use a plain one.
        ENode *temp = CClass_Destructor(tclass) ? CFunc_NewDtorTempObjectExpr(tclass) : CFunc_NewTempObjectExpr(tclass);
        CallInfo info{};
        info.namingClass = tclass;
        info.memberClass = tclass;
        info.object = indirect(temp, tclass, 0);
        ENode *call = CExpr_CallMemberFunction(&info, ctor, args, 0, true);
        if (call->type == EFUNCCALL || call->type == EFUNCCALLP) {
            // The call is given the type of a pointer to the new object, so that the indirection
            // around it stands for the object itself.
            call->rtype = CDecl_NewPointerType(tclass);
            return indirect(call, tclass, q);
        }
        return call;
    }
    if (!best)
        return nullptr;
    if (out) {
        out->rank = CONV_RANK_USER;
        out->function = best;
        out->match = bestMatch;
    }
    if (!build)
        return e;
    CTemplFunc_UseInstance(best);
    if (!ambiguous.empty()) {
        CErrorObjectList *list = nullptr;
        for (Object *o : ambiguous) {
            auto *cell = static_cast<CErrorObjectList *>(Mem_FunctionAlloc(sizeof(CErrorObjectList)));
            cell->object = o;
            cell->next = list;
            list = cell;
        }
        CError_OverloadedFunctionError(best, list);
    }
    ENode *result = callConversion(e, best);
    Type *wanted = isReference(t) ? targetOf(t) : t;
    if (CParser_TypesMatch(result->rtype, wanted))
        return result;
    // The function may return a reference to a class derived from the one wanted. The address is
    // then adjusted to the base, so the reference names the original object and not a copy.
    if (nonConstRef && isClass(result->rtype) && isClass(wanted) && isProperBase(result->rtype, wanted))
        return indirect(baseAddress(result, static_cast<ClassType *>(wanted), true, false), wanted, q);
    // What remains is the standard conversion that was graded above, for example from the int of
    // operator int() to a wanted double.
    return CConv_Convert(result, t, q, false, true);
}

namespace {

// A bit-field has no address: a reference is bound to a copy of its value.
// So is a ?: of which a branch is one.
bool isBitfieldLValue(const ENode *e)
{
    Type *declared;
    uint32_t width;
    if (e->type == ECOND && copts.cplusplus)
        return isBitfieldLValue(e->right) || isBitfieldLValue(e->third);
    return (e->type == EINDIRECT && e->left->type == EBITFIELD) || CExpr_SourceBitfield(e, &declared, &width);
}

// A class rvalue binds to a reference only where a copy of it could be
// made: some copy constructor takes a const reference (the implicit one
// does).
bool rvalueCopyCallable(ClassType *tclass)
{
    // Constructors count only where the name's first entry is one.
    if (!CClass_Constructor(tclass))
        return true;
    if (Object *f = CClass_CopySource(tclass, CCLASS_COPY_CALL, Q_CONST, Q_VOLATILE).first) {
        // Access to the copy constructor is checked although the reference binds without a copy.
        CClass_CheckPathAccess(nullptr, tclass, tclass, f->access, f, nullptr);
        return true;
    }
    // Copy constructors exist but none takes a const source, as with S(S &) alone. The rvalue
    // cannot be copied, and the error names the last one found.
    Object *last = CClass_CopySource(tclass, CCLASS_COPY_CALL, 0, 0).last;
    if (!last)
        return true;
    CError_Error(355, last);
    return false;
}

}  // namespace

// Returns the address a reference is to hold, or null when nothing suitable exists to bind to
// directly. Null without an error means that the target is const and the caller is to bind a
// converted temporary.
ENode *CConv_BindReference(ENode *e, Type *t, uint32_t q, bool noCopyCheck)
{
    // A reference to a function picks one from the overloaded set just as a pointer to that
    // function type would.
    if (t->kind == TK_FUNC && e->type == EOBJACCESS) {
        ENode *result = nullptr;
        auto *info = static_cast<CallInfo *>(e->payload);
        if (!CConv_ResolveOverloadToPointer(info->candidates, info->templateArgs, CDecl_NewPointerType(t), &result))
            return nullptr;
        return result;
    }
    if (CExpr_IsLValue(e) && !isBitfieldLValue(e)) {
        int compatible = CConv_IsReferenceCompatible(t, q, e->rtype, quals(e));
        // The same type needs no adjustment. For a derived class the address of the base part is
        // taken instead.
        if (compatible == 1)
            return CExpr_MakeAddressOf(e, false);
        if (compatible == 2 && isClass(e->rtype) && isClass(t))
            return baseAddress(e, static_cast<ClassType *>(t), true, false);
    }
    if (isClass(e->rtype)) {
        if (!CExpr_IsLValue(e) && isClass(t) && !noCopyCheck) {
            // A class rvalue binds directly when its type fits, provided that a copy of it could
            // be made.
            if (int compatible = CConv_IsReferenceCompatible(t, q, e->rtype, quals(e))) {
                if (!rvalueCopyCallable(static_cast<ClassType *>(e->rtype)))
                    return nullptr;
                if (compatible == 2)
                    return baseAddress(e, static_cast<ClassType *>(t), true, false);
                return CExpr_MakeAddressOf(e, false);
            }
        }
        // With the last argument true, only functions returning a compatible reference are
        // considered, so the result has an address to take.
        if (ENode *converted = CConv_UserDefinedConversion(e, t, q, nullptr, true, false, true))
            return CExpr_MakeAddressOf(converted, false);
    }
    // From here only a temporary could be bound, which a reference to non-const or to volatile
    // does not accept. The null below is returned with or without an error.
    if (!CParser_IsConstType(t, q)) {
        CError_Error(129);
        CError_ResetLastErrorPos();
    } else if (CParser_IsVolatileType(t, q)) {
        CError_Error(160);
        CError_ResetLastErrorPos();
    }
    return nullptr;
}

// Picks the function whose type equals the target's, without converting parameters. A null out
// makes it a query with no errors and no instance put to use. It returns false when the target is
// no pointer to function or when nothing fits.
bool CConv_ResolveOverloadToPointer(ScopeObjectList *list, void *templateArgs, Type *t, ENode **out)
{
    if (!isPtr(t) || targetOf(t)->kind != TK_FUNC)
        return false;
    Type *ft = targetOf(t);
    Object *best = nullptr;
    bool ambiguous = false;
    // A template's instance for the target type serves only where no plain
    // function does.
    Object *instance = nullptr;
    for (ScopeObjectList *l = list; l; l = l->next) {
        if (CScope_EntryKind(l->object) != ENTRY_OBJECT)
            continue;
        auto *o = static_cast<Object *>(l->object);
        if (!o->type || o->type->kind != TK_FUNC)
            continue;
        auto *f = static_cast<FunctionType *>(o->type);
        if (f->flags & FUNC_FLAGS_TEMPLATE) {
            if (CDecl_IsMemberFunctionType(f))
                continue;
            // A using-declaration names the template through an alias; the
            // instances are the template's own.
            o = CParser_ResolveAlias(o);
            if (Object *inst = CTemplFunc_InstantiateForType(o, ft, static_cast<TemplArg *>(templateArgs))) {
                // An earlier instance is given up only for one whose template is more specialised.
                if (instance && instance != inst && !CTemplFunc_IsMoreSpecialized(o, CTemplFunc_TemplateOf(instance)))
                    continue;
                instance = inst;
            }
            continue;
        }
        // Explicit template arguments, as in f<int>, can name only a template, so plain functions
        // drop out.
        if (templateArgs)
            continue;
        if (CDecl_IsMemberFunctionType(f))
            continue;
        if (!CParser_TypesMatch(f, ft))
            continue;
        // The same function may appear twice, for example through a using-declaration, so a second
        // match is ambiguous only if it is another object.
        if (!best)
            best = o;
        else if (!CParser_IsSameObject(best, o))
            ambiguous = true;
    }
    if (!best)
        best = instance;
    if (!best)
        return false;
    if (!out)
        return true;
    // A using-declaration's alias stands for the function it names, whose
    // address is taken.
    best = CParser_ResolveAlias(best);
    CTemplFunc_UseInstance(best);
    if (ambiguous)
        CError_Error(100);
    if (best->datatype == DATA_KIND_INLINEFUNC)
        CError_Error(76);
    ENode *ref = CExpr_NewObjRefNode(best, true);
    ref->rtype = CDecl_NewPointerType(best->type);
    *out = ref;
    return true;
}

// Returns null when base is unrelated, and e untouched when it is already of that class. Without
// makeLValue the path is still looked up, so ambiguity and access are reported, but e comes back
// with its derived type.
ENode *CConv_ConvertToBaseClass(ENode *e, Type *base, uint32_t qual, bool checkAccess, bool pathFlag, bool makeLValue)
{
    if (!isProperBase(e->rtype, base) && e->rtype != base)
        return nullptr;
    if (e->rtype == base)
        return e;
    ClassPath *path = basePath(static_cast<ClassType *>(e->rtype), static_cast<ClassType *>(base), checkAccess);
    if (!makeLValue || !path)
        return e;
    return indirect(CExpr_ApplyBasePath(path, CExpr_MakeAddressOf(e, false), pathFlag), base, qual);
}

// ---- implicit and main conversion -----------------------------------------

namespace {

bool classCandidate(ENode *e, Type *t)
{
    // Constructors and conversion functions can help only where a class stands on one side, so
    // other pairs spare themselves the search.
    return isClass(e->rtype) || isClass(t) || (isReference(t) && isClass(targetOf(t)));
}

void implicitError(ENode *e, Type *t, uint32_t q) { CError_Error(110, e->rtype, quals(e), t, q); }

// An arithmetic value brought to an arithmetic type.
ENode *arithmetic(ENode *e, Type *t, uint32_t q)
{
    // A conversion already present is given the new type and not wrapped in another when kind,
    // size, signedness and qualifiers agree, as from int to a long of equal size. This changes the
    // node that was passed in.
    if (e->type == ETYPCON && e->rtype->kind == t->kind && e->rtype->size == t->size &&
        CParser_IsUnsignedType(e->rtype) == CParser_IsUnsignedType(t) && quals(e) == q) {
        e->rtype = t;
        e->flags |= ENODE_FLAG_80;
        return e;
    }
    ENode *c = CExpr_MakeTypeConversion(e, t);
    // If the conversion folded or reused a node, only its qualifiers are replaced and its other
    // flags survive.
    if (c != e && c->type == ETYPCON && c->left == e)
        c->flags = uint16_t(q | ENODE_FLAG_80);
    else
        c->flags = uint16_t((c->flags & ~ENODE_FLAG_QUALS) | q);
    return c;
}

ENode *retype(ENode *e, Type *t, uint32_t q)
{
    // The flags of an indirection describe the object it reads, so new qualifiers go on a
    // conversion node around it. Any other node is changed in place.
    if (e->type == EINDIRECT && quals(e) != q) {
        ENode *c = CExpr_NewMonadicNode(e, ETYPCON);
        c->rtype = t;
        c->flags = uint16_t(q);
        return c;
    }
    e->rtype = t;
    e->flags = uint16_t((e->flags & ~ENODE_FLAG_QUALS) | q);
    return e;
}

ENode *typcon(ENode *e, Type *t)
{
    ENode *c = CExpr_NewMonadicNode(e, ETYPCON);
    c->rtype = t;
    c->flags = 0;
    return c;
}

// A converted pointer's qualifiers are those of the type it was converted
// to: `(const int *)0` points to const as `(const int *)p` does.
ENode *pointerValue(ENode *c, uint32_t q)
{
    c->flags = uint16_t((c->flags & ~ENODE_FLAG_QUALS) | (q & Q_CV));
    return c;
}

}  // namespace

// A mere query: it reports nothing itself, builds no conversion and drops the match. Standard
// conversions are tried first, and the class search runs only if they fail.
bool CConv_CanImplicitlyConvert(ENode *e, Type *t, uint32_t q)
{
    ConvMatch m;
    if (CConv_StandardConversion(e, t, q, false, &m))
        return true;
    if (classCandidate(e, t)) {
        // An array stays whole for a class's constructors, which may take
        // it by reference (`T(const char (&)[N])`).
        ENode *source =
            isReference(t) || (isClass(t) && e->rtype->kind == TK_ARRAY) ? e : CExpr_DecayAndFoldConstObject(e);
        // The distinction matters because a reference to non-const accepts only conversion
        // functions that return a reference.
        bool nonConstRef = isReference(t) && !CParser_IsConstType(targetOf(t), q);
        return CConv_UserDefinedConversion(source, t, q, nullptr, false, false, nonConstRef) != nullptr;
    }
    return false;
}

// Asks first and converts afterwards, so a plain failure gives one error naming both types. The
// steps below the test only prepare that message.
ENode *CConv_ImplicitConvert(ENode *e, Type *t, uint32_t q, bool checkAccess)
{
    if (CConv_CanImplicitlyConvert(e, t, q))
        return CConv_Convert(e, t, q, false, checkAccess);
    // The message names the member pointer a member's name stands for.
    if (e->type == EOBJACCESS && static_cast<CallInfo *>(e->payload)->flags[1] &&
        CScope_EntryKind(static_cast<CallInfo *>(e->payload)->candidates->object) == ENTRY_MEMBERVAR)
        e = CMemPtr_ResolveObjAccess(e, nullptr, 0, false, false);
    // An overloaded set has no type to print, so its first function stands in for it in the
    // message.
    if (e->type == EOBJACCESS) {
        auto *list = static_cast<CallInfo *>(e->payload)->candidates;
        for (; list; list = list->next)
            if (CScope_EntryKind(list->object) == ENTRY_OBJECT) {
                e = CExpr_NewObjRefNode(static_cast<Object *>(list->object), false);
                break;
            }
    }
    if (e->type != EOBJACCESS)
        e = CExpr_DecayAndFoldConstObject(e);
    implicitError(e, t, q);
    return CExpr_NewIntZero();
}

// Builds the conversion of e to t, as a cast when isExplicit is set. The cases are taken in a
// fixed order: equal types, void, references, function sets, classes, and then the scalar types by
// the kind of the target. Some branches change e in place, so the caller must go on with the
// returned node.
ENode *CConv_Convert(ENode *e, Type *t, uint32_t q, bool isExplicit, bool checkAccess)
{
    // That flag tells of a particular object and is no part of a type, so it must not reach the
    // converted value.
    q &= ~uint32_t(Q_VALUE_KNOWN);
    if (copts.cpp_extensions && e->type != EOBJACCESS && CParser_IsAtLeastAsCVQualified(q & Q_CV, quals(e)) &&
        CParser_TypesMatch(e->rtype, t)) {
        e = CExpr_FoldConstObject(e);
        return retype(e, t, q & Q_CV);
    }
    if (t->kind == TK_VOID) {
        ENode *c = typcon(e, t);
        c->flags = uint16_t(q & Q_CV);
        return c;
    }
    if (isReference(t)) {
        Type *referred = targetOf(t);
        if (!isExplicit) {
            // A null result sends the code below on to make a temporary, and this also happens
            // after BindReference has reported an error.
            ENode *bound = CConv_BindReference(e, referred, q, false);
            if (bound)
                return bound;
            ENode *v = e;
            // The temporary must have the referred type: const double & bound to an int first
            // needs the int as a double.
            if (!CParser_TypesMatch(e->rtype, referred))
                v = CConv_Convert(e, referred, q, false, true);
            // A bit-field has no address to bind to, so a copy of its value is bound.
            if (isBitfieldLValue(v))
                return CExpr_CopyToTemporary(v, true);
            if (CExpr_IsLValue(v))
                return CExpr_MakeAddressOf(v, false);
            // If the value can be turned into an indirection its address is used directly,
            // otherwise it is stored in a temporary.
            ENode *lv = CExpr_MakeLValue(v, false, false);
            if (lv->type == EINDIRECT)
                return CExpr_MakeAddressOf(lv, false);
            return CExpr_CopyToTemporary(v, true);
        }
        if (isClass(e->rtype)) {
            auto *from = static_cast<ClassType *>(e->rtype);
            // A cast to a reference names the same object, seen as its own class, a base or a
            // derived class. The address is adjusted and no object is created.
            if (CExpr_IsLValue(e) && isClass(referred)) {
                auto *to = static_cast<ClassType *>(referred);
                if (to == from || isProperBase(from, to))
                    return indirect(baseAddress(e, to, checkAccess, false), referred, q);
                if (isProperBase(to, from))
                    return indirect(
                        CClass_ClassPointerCast(CExpr_MakeAddressOf(e, false), from, to, true, true, checkAccess),
                        referred, q);
            }
            // The cast designates the object the conversion function's
            // reference refers to, as the other forms above do.
            if (ENode *converted = CConv_UserDefinedConversion(e, referred, q, nullptr, true, false, true))
                return indirect(CExpr_MakeAddressOf(converted, false), referred, q);
            // A reference to const is bound as an initialisation binds it:
            // to a temporary holding what a conversion function gives by
            // value.
            if (CParser_IsConstType(referred, q) && !CParser_IsVolatileType(referred, q) &&
                CConv_UserDefinedConversion(e, referred, q, nullptr, false, false, false))
                return indirect(CConv_Convert(e, t, q, false, checkAccess), referred, q);
        }
        // The pointer type may stay in the tree, which a deferred body
        // keeps past the function's pool.
        PointerType *pointer = CDecl_NewPointerType(referred);
        // Without the reference marks this is an ordinary pointer type, so the rules for pointers
        // can decide about the object's address.
        pointer->qual = static_cast<PointerType *>(t)->qual & ~uint32_t(Q_REFERENCE | Q_MUTABLE);
        // The object itself when its address converts implicitly; else the
        // reference binds as an initialisation would (a reference to const
        // to a converted temporary); else the object's address is
        // reinterpreted, so `(int &)u` of an `unsigned long u` names u.
        ENode *converted = nullptr;
        ENode *lvalue = e->type == EINDIRECT ? e : CExpr_MakeLValue(e, false, false);
        if (lvalue->type == EINDIRECT) {
            ENode *address = CExpr_MakeAddressOf(lvalue, false);
            if (CConv_CanImplicitlyConvert(address, pointer, 0))
                converted = CConv_Convert(address, pointer, 0, false, checkAccess);
        }
        if (!converted && CConv_CanImplicitlyConvert(e, t, q))
            converted = CConv_Convert(e, t, q, false, checkAccess);
        if (!converted)
            converted = CConv_Convert(CExpr_MakeAddressOf(e, false), pointer, 0, true, checkAccess);
        // Each of the three ways gives an address, and the indirection makes the cast an lvalue of
        // the referred type.
        ENode *d = CExpr_NewMonadicNode(converted, EINDIRECT);
        d->rtype = referred;
        d->flags = uint16_t(q & Q_CV);
        return d;
    }
    if ((e->rtype->kind == TK_ARRAY && t->kind != TK_ARRAY && !isClass(t)) ||
        (e->rtype->kind == TK_FUNC && t->kind != TK_FUNC))
        e = CExpr_DecayAndFoldConstObject(e);
    else if (!isClass(t))
        // A class's constructor may take the object by reference and keep
        // its address, so a constant object stays itself for it.
        e = CExpr_FoldConstObject(e);
    if (t->kind != TK_MEMBERPOINTER &&
        (e->type == EOBJACCESS || (e->type == EOBJREF && e->object->type->kind == TK_FUNC &&
                                   (static_cast<FunctionType *>(e->object->type)->flags & FUNC_FLAGS_TEMPLATE)))) {
        // Puts a lone function template into list form, so that templates and overloaded sets
        // share one search. Member pointer targets are left out above, since
        // CMemPtr_ConvertOperand deals with them further down.
        ScopeObjectList one{nullptr, e->object};
        ScopeObjectList *list = e->type == EOBJACCESS ? static_cast<CallInfo *>(e->payload)->candidates : &one;
        void *templateArgs = e->type == EOBJACCESS ? static_cast<CallInfo *>(e->payload)->templateArgs : nullptr;
        ENode *result = nullptr;
        if (CConv_ResolveOverloadToPointer(list, templateArgs, t, &result))
            return result;
        // A class target is not given up yet, as one of its constructors may accept the function.
        if (!isClass(t)) {
            CError_Error(isExplicit ? 148 : 110, &stillegal, 0u, t, q & Q_CV);
            return CExpr_NewIntZero();
        }
    }
    Type *s = e->rtype;
    if (isClass(s) || isClass(t)) {
        if (isClass(s) && s->size == 0)
            CDecl_CompleteType(s);
        // The value is returned without a copy constructor call; where a copy is needed, the
        // caller has to make it.
        if (isClass(t) && CParser_TypesMatch(s, t))
            return e;
        if (isClass(t) && isProperBase(s, t)) {
            auto *tc = static_cast<ClassType *>(t);
            // Where copying the base takes no real constructor, the base part of the object is
            // used directly. Otherwise the search below finds the copy constructor and calls it.
            if (!CClass_CopyConstructor(tc) || CClass_HasTrivialCopyConstructor(tc)) {
                ENode *lv = CExpr_IsLValue(e) ? e : CExpr_MakeLValue(e, false, false);
                if (lv->type == EINDIRECT)
                    return indirect(baseAddress(lv, tc, checkAccess, false), t, q);
            }
        }
        if (ENode *converted = CConv_UserDefinedConversion(e, t, q, nullptr, true, isExplicit, false))
            return converted;
        CError_Error(isExplicit ? 148 : 110, s, quals(e), t, q & Q_CV);
        return CExpr_NewIntZero();
    }
    // Only implicit conversions stop here. A cast to the same type goes on, and the switch below
    // handles it like other casts.
    if (!isExplicit && CParser_TypesMatch(s, t))
        return retype(e, t, q & Q_CV);
    if (!isExplicit && copts.warn_implicitconv && ((isInt(s) || isFloat(s)) && (isInt(t) || isFloat(t))))
        CExpr_WarnImplicitArithConv(e, t);
    switch (t->kind) {
    case TK_INT:
        // bool is an integer kind but converts by a test against zero and not by truncation, so
        // that 256 becomes true. It therefore has to be caught before the general integer path.
        if (isBool(t)) {
            if (isArith(s) || isEnum(s) || s->kind == TK_MEMBERPOINTER || isPtr(s))
                return CExpr_ConvertToBool(e, isExplicit);
            break;
        }
        // The enum is first reduced to its underlying type, and s must follow, because the tests
        // below look at s.
        if (isEnum(s))
            e = CExpr_EnumToUnderlying(e), s = e->rtype;
        if (isArith(s))
            return arithmetic(e, t, q & Q_CV);
        if (isPtr(s)) {
            if (copts.warn_any_ptr_int_conv)
                CError_Warning(388);
            if (t->size < s->size && copts.warn_ptr_int_conv)
                CError_Warning(283);
            // A pointer made from a constant, as in (int)(char *)5, folds back to an integer
            // constant. The inner node is reused with the new type.
            if (e->type == ETYPCON && e->left->type == EINTCONST) {
                ENode *c = e->left;
                c->intval = CExpr_CalcIntAdd(t, &stunsignedlong, c->intval);
                c->rtype = t;
                return c;
            }
            // A 4-byte integer takes the pointer's bits in one step. Other sizes go through
            // unsigned long first, so that the change of size is one between integers.
            if (t->size == 4)
                return typcon(e, t);
            return typcon(typcon(e, &stunsignedlong), t);
        }
        break;
    case TK_FLOAT:
        if (isEnum(s))
            e = CExpr_EnumToUnderlying(e), s = e->rtype;
        if (isArith(s))
            return arithmetic(e, t, q & Q_CV);
        break;
    case TK_ENUM: {
        if (!isArith(s) && !isEnum(s))
            break;
        if (!isExplicit && s != t && copts.extended_errorcheck)
            CError_Warning(110, s, quals(e), t, q & Q_CV);
        // The value is brought to the underlying type first, so that it is cut to the right size,
        // and then merely relabelled. A constant stays a constant node, which keeps it usable
        // where a constant is required.
        ENode *v = CConv_Convert(e, underlyingOf(t), q, isExplicit, checkAccess);
        if (v->type == EINTCONST) {
            v->rtype = t;
            return v;
        }
        ENode *c = typcon(v, t);
        c->flags = uint16_t(q & Q_CV);
        return c;
    }
    case TK_MEMBERPOINTER: {
        auto *to = static_cast<MemberPointerType *>(t);
        // An operand such as 0 or the name of a member is first made into a member pointer. If
        // that fails, the break leads to the common error below.
        if (s->kind != TK_MEMBERPOINTER) {
            e = CMemPtr_ConvertOperand(e, to, true, isExplicit);
            s = e->rtype;
        }
        if (s->kind != TK_MEMBERPOINTER)
            break;
        ENode *c = CMemPtr_Convert(e, static_cast<MemberPointerType *>(s), to, checkAccess);
        return c;
    }
    case TK_POINTER:
        if (isEnum(s))
            e = CExpr_EnumToUnderlying(e), s = e->rtype;
        if (isInt(s)) {
            if (copts.warn_any_ptr_int_conv && !CExpr_IsConstZero(e))
                CError_Warning(389);
            // Integers of other sizes are brought to unsigned long first, the mirror of the
            // pointer-to-integer case above.
            if (s->size != 4)
                e = CConv_Convert(e, &stunsignedlong, 0, true, false);
            return pointerValue(typcon(e, t), q);
        }
        if (isPtr(s)) {
            // Pointers to two different classes may need their address adjusted, so a change of
            // type alone would not do. Toward a base the path is applied here, and other pairs go
            // to CExpr_ClassPointerConvert.
            if (isClass(targetOf(s)) && isClass(targetOf(t)) && targetOf(s) != targetOf(t)) {
                auto *from = static_cast<ClassType *>(targetOf(s));
                auto *to = static_cast<ClassType *>(targetOf(t));
                // A null pointer stays null, down from a base as up to one.
                if (ClassPath *path = isProperBase(from, to) ? basePath(from, to, checkAccess) : nullptr)
                    e = CExpr_ApplyBasePath(path, e, true);
                else
                    e = CExpr_ClassPointerConvert(e, from, to, isExplicit, checkAccess);
            }
            // A conversion on top of the tree is retyped and not wrapped again, so (int *)(char
            // *)p keeps a single node.
            if (e->type == ETYPCON) {
                e->rtype = t;
                return pointerValue(e, q);
            }
            return pointerValue(typcon(e, t), q);
        }
        break;
    default: break;
    }
    // Each scalar case that found no way breaks out of the switch to here. The error number
    // differs between a cast and an implicit conversion.
    CError_Error(isExplicit ? 148 : 110, s, quals(e), t, q & Q_CV);
    return CExpr_NewIntZero();
}
