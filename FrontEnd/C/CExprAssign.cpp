// Assignment, compound assignment and the conditional operator.
#include <cstring>

#include "FrontEnd/C/CABI.h"
#include "FrontEnd/C/CClass.h"
#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CExpr.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CExprConvMatch.h"
#include "FrontEnd/C/CExprTypeTests.h"
#include "FrontEnd/C/CInline.h"
#include "FrontEnd/C/CMachine.h"
#include "FrontEnd/C/CMemberPointer.h"
#include "FrontEnd/C/COverload.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/Optimizer/CIRTransform.h"

namespace {

[[noreturn]] void internal(int line) { CError_Internal("FrontEnd/C/CExpr", line); }

using namespace CExprTypes;

int16_t tokenOf(uint8_t kind) { return kind == EASS ? int16_t('=') : int16_t(CTOK_MULASSIGN + (kind - EMULASS)); }

void operandsError(ENode *l, uint8_t kind, ENode *r)
{
    CError_Error(278, l->rtype, quals(l), CExpr_TokenSpelling(tokenOf(kind)), r->rtype, quals(r));
}

bool isBitfieldLValue(const ENode *e) { return e->type == EINDIRECT && e->left->type == EBITFIELD; }

// The value of a compound assignment: converted to the target's type only
// where that loses nothing the operation needs.
ENode *compoundValue(ENode *target, ENode *value)
{
    Type *t = target->rtype;
    if (value->rtype == t)
        return value;
    Type *v = value->rtype;
    if (!isArith(v) && !isEnum(v))
        return CConv_ImplicitConvert(value, t, 0, true);
    if (isEnum(v))
        value = CExpr_EnumToUnderlying(value), v = value->rtype;
    if (isFloat(t)) {
        if (isInt(v) || v->size <= t->size)
            return CConv_Convert(value, t, 0, false, true);
        return value;
    }
    // A target narrower than int is promoted to int, and so is the value:
    // a negative value converted to an unsigned char or short first would
    // turn into a large positive one (`us /= (signed char)-4` divides by
    // -4). A bit-field narrower than int is promoted as well, whatever its
    // declared type.
    bool narrow = t->size < stsignedint.size ||
                  (isBitfieldLValue(target) && target->left->rtype->kind == TK_BITFIELD &&
                   static_cast<BitfieldType *>(target->left->rtype)->bitlength < stsignedint.size * 8);
    bool keepsSign = !CParser_IsUnsignedType(v) && CParser_IsUnsignedType(t) && narrow;
    if (isInt(t) && isInt(v) && !keepsSign &&
        (v->size < t->size || (v->size == t->size && CParser_IsUnsignedType(v) == CParser_IsUnsignedType(t))))
        return CConv_Convert(value, t, 0, false, true);
    return value;
}

// In C an enumeration target is operated on as its underlying integer
// type. An lvalue is retyped, not converted: a conversion over it would
// leave the compound assignment nothing to store into. The object's bits
// are those of the underlying type, so reading and writing it as that type
// changes nothing else.
ENode *enumTargetAsInteger(ENode *target)
{
    if (!isEnum(target->rtype) || copts.cplusplus)
        return target;
    if (target->type != EINDIRECT)
        return CExpr_EnumToUnderlying(target);
    Type *underlying = static_cast<EnumType *>(target->rtype)->underlying;
    ENode *retyped = CExpr_CopyNode(target);
    retyped->rtype = underlying ? underlying : &stsignedint;
    return retyped;
}

ENode *node(ENode *target, uint8_t kind, ENode *value)
{
    ENode *e = CExpr_NewDiadicNode(target, value, kind);
    e->rtype = target->rtype;
    e->flags = quals(target);
    return e;
}

// A store into a bool always writes 0 or 1: the compound form becomes a
// plain assignment of the operation's value, brought to 0 or 1. A target
// that is no object was reported as such already. A value with effects is
// evaluated into a temporary first, so that the target is read after them,
// as every other compound assignment reads it (`b |= f(b)` sees what f
// stored).
ENode *boolStep(ENode *e)
{
    if (e->type < EMULASS || e->type > EORASS || !isBool(e->rtype) || e->left->type != EINDIRECT)
        return e;
    if (!CInline_HasSideEffects(e->right))
        return CIRTransform_ExpandCompoundAssign(e);
    ENode *value = e->right;
    e->right = CExpr_ValueToTemp(value);
    ENode *store = CIRTransform_ExpandCompoundAssign(e);
    ENode *comma = CExpr_NewDiadicNode(value, store, ECOMMA);
    comma->rtype = store->rtype;
    comma->flags = store->flags;
    return comma;
}

// The overloaded-operator attempt of C++ and the refusal of classes that
// have their own assignment operator.
bool overloadAttempt(ENode **left, uint8_t kind, ENode **right, ENode **result)
{
    if (!copts.cplusplus)
        return false;
    OverloadOperatorResult out{};
    if (CConv_OverloadedOperator(tokenOf(kind), *left, *right, &out)) {
        if (out.call) {
            *result = out.call;
            return true;
        }
        if (kind != EASS) {
            if (!out.left || !out.right)
                internal(__LINE__);
            *left = out.left;
            *right = out.right;
        }
    }
    if (isClass((*left)->rtype) && CClass_CopyAssignment(static_cast<ClassType *>((*left)->rtype))) {
        operandsError(*left, kind, *right);
        *result = *left;
        return true;
    }
    return false;
}

// The result written straight into a named target by a call that returns
// the target's type through a hidden argument.
ENode *resultInPlace(ENode *target, ENode *value)
{
    if (target->type != EINDIRECT || target->left->type != EOBJREF)
        return nullptr;
    ENode *v = value;
    if (v->type == ETYPCON && isFloat(v->rtype) && isFloat(v->left->rtype) && v->rtype->size == v->left->rtype->size)
        v = v->left;
    if (v->type != EINDIRECT || (v->left->type != EFUNCCALL && v->left->type != EFUNCCALLP))
        return nullptr;
    ENode *call = v->left;
    FunctionType *f = call->functype;
    if (!f || f->result != target->rtype || !CMach_PassResultInHiddenArg(f) || !call->args)
        return nullptr;
    int hiddenCount = CABI_GetHiddenParamCount();
    if (hiddenCount != 0 && hiddenCount != 1)
        CError_Internal("FrontEnd/C/CExpr2", __LINE__);
    ENodeList *hidden = call->args;
    if (hiddenCount == 1 && !(hidden = hidden->next))
        return nullptr;
    if (hidden->node->type != ETEMP)
        return nullptr;
    // The old value of a class with a destructor is destroyed by its
    // assignment, and the result's by the end of the expression: both need
    // the temporary.
    if (isClass(target->rtype) && CClass_Destructor(static_cast<ClassType *>(target->rtype)))
        return nullptr;
    // A callee that reads the target while it builds the result in it
    // would read what it wrote.
    struct Search {
        Object *object;
        bool named;
    } search{target->left->object, false};
    for (ENodeList *a = call->args; a; a = a->next)
        if (a != hidden)
            CExpr_WalkExpr(
                a->node,
                [](ENode *n, void *context) {
                    auto *search = static_cast<Search *>(context);
                    if (n->type == EOBJREF && n->object == search->object)
                        search->named = true;
                },
                &search);
    if (search.named)
        return nullptr;
    hidden->node = CExpr_MakeAddressOf(target, false);
    return v;
}

ENode *simplePath(ENode *left, uint8_t kind, ENode *right)
{
    ENode *overloaded = nullptr;
    if (overloadAttempt(&left, kind, &right, &overloaded))
        return overloaded;
    if (left->type == EINDIRECT && left->rtype->kind == TK_ARRAY) {
        if (kind == EASS && copts.gcc_extensions) {
            if (!CDecl_CheckCompleteType(left->rtype))
                return left;
            if (CParser_TypesMatch(left->rtype, right->rtype)) {
                ENode *e = CExpr_NewDiadicNode(left, right, EASS);
                e->rtype = left->rtype;
                e->flags = left->flags;
                return e;
            }
        }
        operandsError(left, kind, CExpr_DecayAndFoldConstObject(right));
        return left;
    }
    left = CExpr_DecayAndFoldConstObject(left);
    if (left->rtype->size == 0 && left->rtype->kind != TK_VOID && !CDecl_CheckCompleteType(left->rtype))
        return left;
    left = CExpr_MakeLValue(left, true, true);
    if (kind == EASS) {
        if (isClass(left->rtype) && static_cast<ClassType *>(left->rtype)->sominfo) {
            CError_Error(186);
            return left;
        }
        uint8_t saved = copts.warn_implicitconv;
        if (saved && isBitfieldLValue(left) && right->type != EINTCONST)
            copts.warn_implicitconv = 0;
        ENode *value = CConv_ImplicitConvert(right, left->rtype, left->flags, true);
        copts.warn_implicitconv = saved;
        if (ENode *inPlace = resultInPlace(left, value))
            return inPlace;
        ENode *e = CExpr_NewDiadicNode(left, value, EASS);
        e->rtype = left->rtype;
        e->flags = left->flags;
        return e;
    }
    right = CExpr_DecayAndFoldConstObject(right);
    if (isEnum(right->rtype))
        right = CExpr_EnumToUnderlying(right);
    if (!isInt(right->rtype)) {
        operandsError(left, kind, right);
        return left;
    }
    ENode *target = left;
    target = enumTargetAsInteger(target);
    if (!isInt(target->rtype)) {
        operandsError(left, kind, right);
        return left;
    }
    ENode *value = compoundValue(target, right);
    ENode *e = node(target, kind, value);
    if (kind == EANDASS ? CExpr_IsConstAllOnes(value) : CExpr_IsConstZero(value))
        return target;
    return e;
}

ENode *multiplicativePath(ENode *left, uint8_t kind, ENode *right)
{
    left = CExpr_DecayAndFoldConstObject(left);
    ENode *overloaded = nullptr;
    if (overloadAttempt(&left, kind, &right, &overloaded))
        return overloaded;
    ENode *target = left;
    target = enumTargetAsInteger(target);
    if (!(isInt(target->rtype) || (isFloat(target->rtype) && kind != EMODASS))) {
        operandsError(left, kind, CExpr_DecayAndFoldConstObject(right));
        return CExpr_NewIntZero();
    }
    target = CExpr_MakeLValue(target, true, true);
    right = CExpr_DecayAndFoldConstObject(right);
    if (isEnum(right->rtype))
        right = CExpr_EnumToUnderlying(right);
    if (kind == EMODASS && isInt(target->rtype) && isFloat(right->rtype)) {
        operandsError(target, kind, right);
        return CExpr_NewIntZero();
    }
    if (!isArith(right->rtype)) {
        operandsError(target, kind, right);
        return CExpr_NewIntZero();
    }
    ENode *value = compoundValue(target, right);
    ENode *e = node(target, kind, value);
    if ((kind == EMULASS || kind == EDIVASS) && CExpr_IsConstOne(value))
        return target;
    if (((kind == EDIVASS && !isFloat(e->rtype)) || kind == EMODASS) && CExpr_IsConstZero(value)) {
        CError_Warning(40);
        return target;
    }
    return e;
}

ENode *additivePath(ENode *left, uint8_t kind, ENode *right)
{
    bool array = left->rtype->kind == TK_ARRAY;
    left = CExpr_DecayAndFoldConstObject(left);
    if (!copts.cplusplus) {
        left = CExpr_MakeLValue(left, true, true);
        right = CExpr_DecayAndFoldConstObject(right);
    } else {
        ENode *overloaded = nullptr;
        if (overloadAttempt(&left, kind, &right, &overloaded))
            return overloaded;
        right = CExpr_DecayAndFoldConstObject(right);
        left = CExpr_MakeLValue(left, true, true);
    }
    ENode *target = left;
    target = enumTargetAsInteger(target);
    if (array || !(isArith(target->rtype) || isPtr(target->rtype))) {
        operandsError(left, kind, right);
        return left;
    }
    if (isEnum(right->rtype))
        right = CExpr_EnumToUnderlying(right);
    if (isPtr(target->rtype)) {
        if (!isInt(right->rtype)) {
            operandsError(target, kind, right);
            return left;
        }
        if (CExpr_IsConstZero(right))
            return target;
        ENode *e = kind == EADDASS ? CExpr_PointerAddInt(target, right) : CExpr_PointerSubtract(target, right);
        if (e->type == EADD && kind == EADDASS)
            e->type = EADDASS;
        else if (e->type == ESUB && kind == ESUBASS)
            e->type = ESUBASS;
        e->flags = quals(target);
        return e;
    }
    if (!isArith(right->rtype)) {
        operandsError(target, kind, right);
        return left;
    }
    if (CExpr_IsConstZero(right))
        return target;
    return node(target, kind, compoundValue(target, right));
}

}  // namespace

ENode *CExpr_MakeSimpleAssignment(ENode *left, uint8_t kind, ENode *right)
{
    return boolStep(simplePath(left, kind, right));
}

ENode *CExpr_MakeAssignmentExpr(ENode *left, uint8_t kind, ENode *right)
{
    if (CTemplTool_IsDependentExpr(left) || CTemplTool_IsDependentExpr(right))
        return CTemplTool_MakeDependentOp(left, kind, right);
    switch (kind) {
    case EASS:
    case ESHLASS:
    case ESHRASS:
    case EANDASS:
    case EXORASS:
    case EORASS: return CExpr_MakeSimpleAssignment(left, kind, right);
    case EMULASS:
    case EDIVASS:
    case EMODASS: return boolStep(multiplicativePath(left, kind, right));
    case EADDASS:
    case ESUBASS: return boolStep(additivePath(left, kind, right));
    default: break;
    }
    internal(__LINE__);
}

// ---- the conditional operator -----------------------------------------------

namespace {

ENode *mismatch(ENode *a, ENode *b)
{
    CError_Error(146, a->rtype, quals(a), b->rtype, quals(b));
    return CExpr_NewIntZero();
}

bool pointsToClass(const Type *t) { return isPtr(t) && isClass(targetOf(t)); }

// One branch brought to the class of the other (same class: the cv of
// both), whichever cv set contains the other's.
bool adjustClassBranch(ENode *&to, ENode *&from)
{
    if (!isClass(to->rtype) || !isClass(from->rtype) || !CParser_IsAtLeastAsCVQualified(quals(from), quals(to)))
        return false;
    if (to->rtype == from->rtype) {
        to->flags = uint16_t(quals(to) | quals(from));
        return true;
    }
    if (!CClass_IsBaseOf(static_cast<ClassType *>(from->rtype), static_cast<ClassType *>(to->rtype)))
        return false;
    ENode *converted = CConv_ConvertToBaseClass(to, from->rtype, quals(to), true, false, true);
    if (!converted)
        return false;
    to = converted;
    return true;
}

// Branches of which at least one is a class object: brought to one type,
// or false for a mismatch.
bool classBranches(ENode *&a, ENode *&b, ENode *)
{
    if (adjustClassBranch(a, b) || adjustClassBranch(b, a))
        return true;
    bool toB = CConv_CanImplicitlyConvert(a, b->rtype, quals(b));
    bool toA = CConv_CanImplicitlyConvert(b, a->rtype, quals(a));
    if (toB) {
        if (toA)
            CError_Error(316, a->rtype, uint32_t(quals(a)), b->rtype, uint32_t(quals(b)));
        a = CConv_Convert(a, b->rtype, quals(b), false, true);
        return true;
    }
    if (toA) {
        b = CConv_Convert(b, a->rtype, quals(a), false, true);
        return true;
    }
    OverloadOperatorResult out{};
    if (!CConv_ConditionalOperator(a, b, &out))
        return false;
    if (out.call)
        internal(__LINE__);
    a = out.left;
    b = out.right;
    return true;
}

}  // namespace

bool CExpr_IsThrowExpr(const ENode *e)
{
    return e->type == EFUNCCALL && e->rtype->kind == TK_VOID && (e->flags & ENODE_FLAG_VOLATILE);
}

ENode *CExpr_MakeConditionalExpr(ENode *cond, ENode *a, ENode *b)
{
    if (CTemplTool_IsDependentExpr(cond) || CTemplTool_IsDependentExpr(a) || CTemplTool_IsDependentExpr(b)) {
        ENode *e = CExpr_NewENode(ECOND);
        e->left = cond;
        e->right = a;
        e->third = b;
        e->rtype = &sttemplexpr;
        return e;
    }
    cond = CExpr_ConditionOperand(CExpr_DecayAndFoldConstObject(cond));
    if (a->type == EOBJACCESS)
        a = CMemPtr_ResolveObjAccess(a, nullptr, 0, true, false);
    if (b->type == EOBJACCESS)
        b = CMemPtr_ResolveObjAccess(b, nullptr, 0, true, false);
    if (a->type == EOBJACCESS)
        a = CExpr_ResolveUntargetedSet(a, true);
    if (b->type == EOBJACCESS)
        b = CExpr_ResolveUntargetedSet(b, true);
    a = CExpr_DecayAndFoldConstObject(a);
    b = CExpr_DecayAndFoldConstObject(b);
    if (!isArith(cond->rtype) && !isPtr(cond->rtype)) {
        CError_Error(45);
        return CExpr_NewIntZero();
    }
    ENode *e = CExpr_NewENode(ECOND);
    e->left = cond;
    unsigned cost = unsigned(cond->cost) + 1 + (a->cost > b->cost ? a->cost : b->cost);
    e->cost = uint8_t(cost > 200 ? 200 : cost);
    e->rtype = a->rtype;
    e->flags = uint16_t(a->flags | b->flags);
    if (CExpr_IsThrowExpr(a) || CExpr_IsThrowExpr(b)) {
        ENode *other = CExpr_IsThrowExpr(a) ? b : a;
        e->rtype = other->rtype;
        e->flags = other->flags;
        e->right = a;
        e->third = b;
        return e;
    }
    Type *at = a->rtype;
    if (a->type == EINDIRECT && b->type == EINDIRECT && CParser_TypesMatch(at, b->rtype) && quals(a) == quals(b) &&
        (at->kind == TK_STRUCT || isClass(at) ||
         (at->kind == TK_MEMBERPOINTER && static_cast<MemberPointerType *>(at)->ty1->kind != TK_FUNC)) &&
        !isBitfieldLValue(a) && !isBitfieldLValue(b)) {
        if (CExpr_IsNonZeroConstant(cond))
            return a;
        if (CExpr_IsConstZero(cond))
            return b;
        e->right = CExpr_MakeAddressOf(a, false);
        e->third = CExpr_MakeAddressOf(b, false);
        e->rtype = e->right->rtype;
        ENode *d = CExpr_NewMonadicNode(e, EINDIRECT);
        d->rtype = at;
        d->flags = uint16_t(a->flags | b->flags) & ENODE_FLAG_QUALS;
        return d;
    }
    if (isClass(a->rtype) || isClass(b->rtype)) {
        if (!classBranches(a, b, e))
            return mismatch(a, b);
        e->rtype = a->rtype;
    }
    switch (a->rtype->kind) {
    case TK_VOID:
        if (!CParser_IsSameType(a->rtype, b->rtype))
            return mismatch(a, b);
        break;
    case TK_ENUM:
        if (a->rtype == b->rtype)
            break;
        a = CExpr_EnumToUnderlying(a);
        [[fallthrough]];
    case TK_INT:
        if (isPtr(b->rtype) || b->rtype->kind == TK_MEMBERPOINTER) {
            a = CConv_Convert(a, b->rtype, quals(b), false, false);
            e->rtype = b->rtype;
            break;
        }
        [[fallthrough]];
    case TK_FLOAT:
        if (a->rtype != b->rtype) {
            if (isEnum(b->rtype))
                b = CExpr_EnumToUnderlying(b);
            if (!isArith(b->rtype))
                return mismatch(a, b);
            if (a->rtype != b->rtype)
                CExpr_ArithmeticConversion(&a, ':', &b);
        }
        e->rtype = a->rtype;
        break;
    case TK_STRUCT:
    case TK_CLASS:
        if (!CParser_IsSameType(a->rtype, b->rtype))
            return mismatch(a, b);
        break;
    case TK_MEMBERPOINTER:
        if (b->rtype->kind == TK_MEMBERPOINTER &&
            static_cast<MemberPointerType *>(b->rtype)->ty2 == static_cast<MemberPointerType *>(a->rtype)->ty2) {
            b = CConv_Convert(b, a->rtype, quals(a), false, true);
        } else if (CConv_CanImplicitlyConvert(a, b->rtype, quals(b))) {
            if (CConv_CanImplicitlyConvert(b, a->rtype, quals(a)))
                CError_Error(89);
            a = CConv_Convert(a, b->rtype, quals(b), false, true);
            e->rtype = a->rtype;
        } else if (CConv_CanImplicitlyConvert(b, a->rtype, quals(a))) {
            b = CConv_Convert(b, a->rtype, quals(a), false, true);
        } else {
            return mismatch(a, b);
        }
        break;
    case TK_POINTER:
        if (b->type == EINTCONST && isInt(b->rtype) && CExpr_IsConstZero(b)) {
            b->rtype = &stunsignedlong;
            break;
        }
        if (pointsToClass(a->rtype) && pointsToClass(b->rtype) && targetOf(a->rtype) != targetOf(b->rtype)) {
            auto *ac = static_cast<ClassType *>(targetOf(a->rtype));
            auto *bc = static_cast<ClassType *>(targetOf(b->rtype));
            if (CClass_IsBaseOf(bc, ac))
                a = CExpr_NullCheckedClassPointer(a, ac, bc);
            else if (CClass_IsBaseOf(ac, bc))
                b = CExpr_NullCheckedClassPointer(b, bc, ac);
            else
                return mismatch(a, b);
            e->rtype = a->rtype;
            break;
        }
        if (isPtr(b->rtype) && targetOf(b->rtype)->kind == TK_VOID)
            e->rtype = b->rtype;
        if (!CParser_IsSameType(a->rtype, b->rtype))
            return mismatch(a, b);
        break;
    default: return mismatch(a, b);
    }
    e->right = a;
    e->third = b;
    if (CExpr_IsNonZeroConstant(cond))
        return a;
    if (CExpr_IsConstZero(cond))
        return b;
    return e;
}
