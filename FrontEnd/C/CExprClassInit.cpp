// Where an expression becomes a class object or an explicitly converted
// value: class-object initialisation with copy elision, copies through the
// copy constructor, the functional notation T(args), copy-initialisation of
// arguments, variables and return values, and class-pointer conversions
// that keep a null pointer null.
#include "FrontEnd/C/CExprNew.h"

#include "FrontEnd/C/CABI.h"
#include "FrontEnd/C/CClass.h"
#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CExpr.h"
#include "FrontEnd/C/CExprConvMatch.h"
#include "FrontEnd/C/CExprTypeTests.h"
#include "FrontEnd/C/CFunc.h"
#include "FrontEnd/C/CParser.h"

using namespace CExprTypes;

namespace {

bool derivesFrom(Type *type, ClassType *base)
{
    return type == base || (isClass(type) && CClass_IsBaseOf(base, static_cast<ClassType *>(type)));
}

// The address of a class temporary built in place, with the checks of the
// "&" operator minus its optional warnings.
ENode *addressOfTemporary(ENode *object)
{
    if (object->type == EINDIRECT && object->left->type == EBITFIELD) {
        CError_Error(45);
        return CExpr_NewIntZero();
    }
    return CExpr_MakeAddressOf(object, false);
}

}  // namespace

ENode *CExpr_InitClassObject(ENode *object, ENode *init, ENodeList *args, ClassType *tclass, uint32_t qual,
                             bool checkAccess, bool noConvert, uint8_t ctorFlag)
{
    (void)qual;
    ENode *target = object;
    if (!target) {
        target = CClass_Destructor(tclass) ? CFunc_NewDtorTempObjectExpr(tclass) : CFunc_NewTempObjectExpr(tclass);
    }
    if (init && !noConvert && !derivesFrom(init->rtype, tclass))
        init = CConv_Convert(init, tclass, 0, false, checkAccess);
    if (init) {
        args = CExpr_NewENodeList(init);
        if (CExpr_ConstructResultInPlace(init, tclass, target, true)) {
            // The constructor call that would copy is still checked, so that
            // its diagnostics do not depend on the elision. The value it
            // would copy is a temporary, so the placeholder is an rvalue: a
            // copy constructor taking S & is no candidate for it, the one
            // taking const S & is.
            ENode *placeholder = CExpr_NewMonadicNode(CFunc_NewTempObjectExpr(init->rtype), EINDIRECT);
            placeholder->rtype = init->rtype;
            placeholder->flags = uint16_t(init->flags & ENODE_FLAG_QUALS);
            CExpr_ConstructorCall(tclass, nullptr, CFunc_NewTempObjectExpr(tclass), CExpr_NewENodeList(placeholder),
                                  ctorFlag, true, checkAccess, noConvert, 0);
            return init;
        }
    }
    return CExpr_ConstructorCall(tclass, nullptr, target, args, ctorFlag, true, checkAccess, noConvert, 0);
}

ENode *CExpr_CopyClassValue(ENode *e)
{
    if (!isClass(e->rtype))
        return e;
    auto *tclass = static_cast<ClassType *>(e->rtype);
    if (!CClass_CopyConstructor(tclass))
        return e;
    return CExpr_InitClassObject(nullptr, e, nullptr, tclass, 0, true, false, 1);
}

ENode *CExpr_ExplicitConvert(ENode *e, Type *type, uint32_t qual) { return CConv_Convert(e, type, qual, true, false); }

ENode *CExpr_FunctionalCast(Type *type, uint32_t qual, ENodeList *args)
{
    if (isClass(type)) {
        auto *tclass = static_cast<ClassType *>(type);
        if (!tclass->size)
            CDecl_CompleteType(tclass);
        if (!(tclass->flags & CLASS_FLAGS_DEFINED)) {
            CError_Error(37, type, 0u);
            return CExpr_NewIntZero();
        }
        CDecl_CheckVarType(type);
        // `T()` value-initialises the temporary: the zero fill, when the
        // class needs one, is where its constructor builds it.
        ENode *target = nullptr;
        if (!args) {
            ENode *temp =
                CClass_Destructor(tclass) ? CFunc_NewDtorTempObjectExpr(tclass) : CFunc_NewTempObjectExpr(tclass);
            target = CExpr_ValueInitAddress(tclass, temp);
            if (target != temp && !CClass_Constructor(tclass)) {
                ENode *value = CExpr_NewMonadicNode(target, EINDIRECT);
                value->rtype = tclass;
                value->flags = uint16_t(qual & ENODE_FLAG_QUALS);
                return value;
            }
        }
        ENode *built = CExpr_InitClassObject(target, nullptr, args, tclass, qual, true, true, 1);
        if (isPtr(built->rtype) && !isClass(built->rtype)) {
            ENode *value = CExpr_NewMonadicNode(built, EINDIRECT);
            value->rtype = tclass;
            value->flags = uint16_t(qual & ENODE_FLAG_QUALS);
            return value;
        }
        return built;
    }
    if (!args)
        return CConv_Convert(CExpr_NewIntConst(&stsignedint, 0), type, qual, true, false);
    if (args->next)
        CError_Error(257);
    ENode *e = args->node;
    if (!isReference(type))
        e = CExpr_DecayAndFoldConstObject(e);
    return CConv_Convert(e, type, qual, true, false);
}

ENode *CExpr_ConvertForInit(ENode *e, Type *type, uint32_t qual, bool checkAccess)
{
    if (isClass(type)) {
        auto *tclass = static_cast<ClassType *>(type);
        if (!CClass_NeedsCopyForByValue(tclass)) {
            if (e->rtype == type && CClass_HasTrivialCopyConstructor(tclass))
                return e;
            return CExpr_InitClassObject(nullptr, e, nullptr, tclass, qual, checkAccess, false, 1);
        }
        ENode *built = CExpr_InitClassObject(nullptr, e, nullptr, tclass, qual, checkAccess, false, 1);
        if (isPtr(built->rtype) && targetOf(built->rtype) == tclass)
            return built;
        return addressOfTemporary(built);
    }
    if (!isReference(type))
        e = CExpr_DecayAndFoldConstObject(e);
    return CConv_ImplicitConvert(e, type, qual, checkAccess);
}

ENode *CExpr_NullCheckWrap(ENode *result, ENode *pointer)
{
    if (CExpr_IsNonZeroConstant(pointer))
        return result;
    uint32_t id = CParser_GetUniqueID();
    ENode *check = CExpr_NewDiadicNode(CExpr_CopyNode(pointer), result, ENULLCHECK);
    check->rtype = result->rtype;
    check->flags = result->flags;
    check->number = id;
    // The result now reads the value the check computed once.
    ENode *precomp = CExpr_NewENode(EPRECOMP);
    precomp->rtype = pointer->rtype;
    precomp->number = id;
    *pointer = *precomp;
    return check;
}

ENode *CExpr_ClassPointerConvert(ENode *pointer, ClassType *from, ClassType *to, bool flag, bool checkAccess)
{
    ENode *result = CClass_ClassPointerCast(pointer, from, to, flag, true, checkAccess);
    if (result == pointer || (result->type == ETYPCON && result->left == pointer))
        return result;
    return CExpr_NullCheckWrap(result, pointer);
}
