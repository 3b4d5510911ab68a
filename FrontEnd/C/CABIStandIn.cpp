// stand-in: the destructor variants, the constructor wrapper, the handle
// allocator and the virtual-base flag of the class ABI module, as small as
// the construction and delete builders need them until that module has them.
#include "FrontEnd/C/CABI.h"
#include "FrontEnd/C/CClass.h"
#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CExprNew.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/C/CScope.h"
#include "FrontEnd/Common/NameTable.h"

Type *CABI_GetSizeTType();

namespace {

// Gives the first plain object entered under the name, passing over entries of other kinds, or
// null when there is none.
Object *member(ClassType *tclass, const char *name)
{
    for (ScopeObjectList *l = CScope_FindName(tclass->members, NameTable_GetName(name)); l; l = l->next)
        if (CScope_EntryKind(l->object) == ENTRY_OBJECT)
            return static_cast<Object *>(l->object);
    return nullptr;
}

// The class comes from the scope that owns the function, so a function outside a class gives null.
ClassType *classOf(Object *function)
{
    ScopeRecord *s = function->nspace;
    return s ? s->ownerClass : nullptr;
}

}  // namespace

// Null means that the constructor or destructor takes no such argument. Otherwise it is a size_t
// constant: 1 for a most derived object, 0 for a base subobject.
ENode *CABI_MakeVBaseFlagArg(ClassType *tclass, ClassType *, bool mostDerived)
{
    if (tclass->sominfo || !tclass->vbases)
        return nullptr;
    return CExpr_NewIntConst(CABI_GetSizeTType(), mostDerived ? 1 : 0);
}

// Variants 2 and 3 must already be entered in the class under their special names, as must variant
// 1 when the class has virtual bases. A failed lookup is an internal error, while variant 0 is the
// given destructor itself.
Object *CABI_GetDestructorObject(Object *destructor, uint8_t variant)
{
    if (!CDecl_IsMemberFunctionType(destructor->type))
        CError_Internal("FrontEnd/C/CABI", __LINE__);
    ClassType *tclass = classOf(destructor);
    if (!tclass || tclass->sominfo)
        return destructor;
    const char *name = nullptr;
    switch (variant) {
    case 0: return destructor;
    case 1:
        if (!tclass->vbases)
            return destructor;
        name = "?_D";
        break;
    case 2: name = "?_E"; break;
    case 3: name = "?_G"; break;
    default: CError_Internal("FrontEnd/C/CABI", __LINE__);
    }
    Object *o = member(tclass, name);
    if (!o)
        CError_Internal("FrontEnd/C/CABI", __LINE__);
    return o;
}

ENode *CABI_MakeDestructorCall(Object *destructor, ENode *address, uint8_t variant, uint8_t nonVirtual,
                               uint8_t deleteFlag)
{
    Object *d = CABI_GetDestructorObject(destructor, variant);
    ENode *ref = CExpr_NewObjRefNode(d, true);
    // The reference and the call take their type from the destructor passed in, even when another
    // variant's object is called.
    ref->rtype = CDecl_NewPointerType(destructor->type);
    if (nonVirtual)
        ref->flags |= ENODE_FLAG_80;
    ENode *call = CExpr_NewENode(EFUNCCALL);
    call->cost = 200;
    call->left = ref;
    call->rtype = &stvoid;
    call->functype = static_cast<FunctionType *>(destructor->type);
    call->args = CExpr_NewENodeList(address);
    // The delete flag follows the address for the two deleting variants and for a virtual call.
    // Variant 0 of a virtual destructor thus gets the flag when nonVirtual is 0, but the address
    // alone when it is 1.
    bool deleting = d->name == NameTable_GetName("?_E") || d->name == NameTable_GetName("?_G");
    if (deleting || (d->datatype == DATA_KIND_VFUNCTION && !nonVirtual))
        call->args->next = CExpr_NewENodeList(CExpr_NewIntConst(&stunsignedint, deleteFlag ? 1 : 0));
    destructor->flags |= OBJECT_FLAGS_REFERENCED;
    return call;
}

Object *CABI_GetDefaultCtorWrapper(ClassType *tclass)
{
    // A constructor whose parameters all have defaults is called through
    // the "__defctor" wrapper, which the class ABI module makes.
    for (ScopeObjectList *l = CClass_Constructor(tclass); l; l = l->next) {
        if (CScope_EntryKind(l->object) != ENTRY_OBJECT)
            continue;
        FunctionParam *p = CABI_GetFuncArgList(static_cast<Object *>(l->object)->type);
        // One parameter without a default clears this, as b does in (int a = 1, int b). An empty
        // parameter list leaves it true, and a list marker ends the walk.
        bool allDefaults = true;
        for (; p && !CDecl_IsListMarker(p); p = p->next)
            allDefaults &= p->dexpr != nullptr;
        if (allDefaults) {
            CParser_NotImplemented("default construction through default arguments");
            return nullptr;
        }
    }
    // Reached when no constructor in the list can be called without arguments.
    CError_Error(104);
    return nullptr;
}

// Null without a diagnostic means that the class is not a handle class, or is a SOM class, and
// needs no allocator.
Object *CABI_GetHandleAllocator(ClassType *tclass)
{
    if (tclass->sominfo || !(tclass->flags & CLASS_FLAGS_HANDLEOBJECT))
        return nullptr;
    CParser_NotImplemented("constructors of handle classes");
    return nullptr;
}
