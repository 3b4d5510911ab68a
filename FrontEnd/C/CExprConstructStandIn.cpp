// stand-in for the expression module's constructor call until object
// construction is built: picks the constructor without overload resolution
// (none, the copy constructor for one argument of the class, or the only
// constructor taking that many arguments, else the overload resolution's
// best candidate) and reports a class without a fitting constructor as not
// implemented.
#include "FrontEnd/C/CABI.h"
#include "FrontEnd/C/CABIBody.h"
#include "FrontEnd/C/CClass.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CExprConvMatch.h"
#include "FrontEnd/C/COverload.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/C/CScope.h"

namespace {

int countArguments(ENodeList *args)
{
    int n = 0;
    for (; args; args = args->next)
        ++n;
    return n;
}

// Stops at the list marker or at a void parameter, so (void) counts 0. The required count is the
// position of the last parameter without a default: (int, int = 0) returns 2 with 1 required.
int countParameters(FunctionParam *p, int *required)
{
    int n = 0;
    *required = 0;
    for (; p && !CDecl_IsListMarker(p) && p->type != &stvoid; p = p->next) {
        ++n;
        if (!p->dexpr)
            *required = n;
    }
    return n;
}

bool isReference(Type *t) { return t->kind == TK_POINTER && (static_cast<PointerType *>(t)->qual & Q_REFERENCE); }

}  // namespace

// Returns the call itself, or with asLvalue the object it built, as an indirection through the
// call's result. It returns null when there is nothing to call, which callers must expect.
ENode *CExpr_ConstructorCall(ClassType *k, uint8_t, ENode *address, ENodeList *args, bool asLvalue, bool noElision,
                             bool checkAccess, uint8_t, uint8_t vbaseMode)
{
    if (!address->rtype || address->rtype->kind != TK_POINTER)
        CError_Internal("FrontEnd/C/CExpr2", __LINE__);
    int given = countArguments(args);
    bool ownClass = given == 1 && args->node->rtype == k;
    // An argument of the same class without a copy constructor becomes a plain assignment to the
    // object. The caller can rule out this shortcut with noElision.
    if (!noElision && ownClass && !CClass_CopyConstructor(k)) {
        ENode *object = CExpr_NewMonadicNode(CExpr_CopyNode(address), EINDIRECT);
        object->rtype = k;
        ENode *e = CExpr_NewDiadicNode(object, args->node, EASS);
        e->rtype = k;
        return e;
    }
    ScopeObjectList *candidates = CClass_Constructor(k);
    if (!candidates) {
        // Without constructors and arguments the object needs no code at all.
        if (!given)
            return nullptr;
        if (ownClass) {
            ENode *object = CExpr_NewMonadicNode(address, EINDIRECT);
            object->rtype = k;
            ENode *e = CExpr_NewDiadicNode(object, args->node, EASS);
            e->rtype = k;
            return e;
        }
        CError_Error(75);
        return CExpr_NewIntZero();
    }
    Object *chosen = nullptr;
    if (ownClass) {
        chosen = CClass_CopyConstructor(k);
    } else {
        int matches = 0;
        for (ScopeObjectList *l = candidates; l; l = l->next) {
            if (CScope_EntryKind(l->object) != ENTRY_OBJECT)
                continue;
            auto *o = static_cast<Object *>(l->object);
            int required = 0;
            int n = countParameters(CABI_GetFuncArgList(o->type), &required);
            // The argument count must lie between required and total: (int, int = 0) fits one or
            // two arguments.
            if (given <= n && given >= required) {
                chosen = o;
                ++matches;
            }
        }
        // Counting cannot separate several fitting constructors, so the argument types decide. The
        // resolution gets the whole candidate list and a copy of the address as its object, which
        // leaves the original node for the call below.
        if (matches > 1) {
            ENode *object = CExpr_NewMonadicNode(CExpr_CopyNode(address), EINDIRECT);
            object->rtype = k;
            OverloadCallResult result{};
            CConv_ResolveCall(candidates, nullptr, args, &result, object, false);
            if (!result.best)
                return CExpr_NewIntZero();
            chosen = result.best;
        } else if (matches != 1) {
            chosen = nullptr;
        }
    }
    if (!chosen) {
        CParser_NotImplemented("constructor calls that need overload resolution");
        return CExpr_NewIntZero();
    }
    if (checkAccess)
        CClass_CheckPathAccess(nullptr, k, k, chosen->access, chosen, nullptr);
    ENodeList *converted = nullptr, **tail = &converted;
    FunctionParam *p = CABI_GetFuncArgList(chosen->type);
    // An argument that meets the list marker or has no parameter left is passed as it is.
    for (ENodeList *a = args; a; a = a->next, p = p ? p->next : nullptr) {
        ENode *value = a->node;
        if (p && !CDecl_IsListMarker(p)) {
            if (isReference(p->type) && value->type == EINDIRECT && value->rtype->kind == TK_CLASS) {
                value = value->left;
                value->rtype = p->type;
            } else {
                value = CConv_ImplicitConvert(value, p->type, p->qual, checkAccess);
            }
        }
        *tail = CExpr_NewENodeList(value);
        tail = &(*tail)->next;
    }
    // The constructor's extra argument is 1 for vbaseMode 0 and 0 for any other mode.
    ENode *call = CABI_ConstructorCallNode(chosen, address, CExpr_NewIntConst(&stunsignedint, vbaseMode == 0 ? 1 : 0),
                                           converted);
    if (!asLvalue)
        return call;
    ENode *e = CExpr_NewMonadicNode(call, EINDIRECT);
    e->rtype = k;
    return e;
}
