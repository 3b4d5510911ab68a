// stand-in: calls of constructors with their object's address as `this`,
// until the member-call builder passes `this` for every member function.
// Overload resolution has chosen the constructor, so the arguments fit.
#include "FrontEnd/C/CABI.h"
#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CExpr.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CParser.h"

ENode *CExpr_StandInConstructorCall(ENode *object, Object *function, FunctionType *f, ENodeList *args)
{
    if (!object || object->type != EINDIRECT || !(f->flags & FUNC_FLAGS_CONSTRUCTOR)) {
        CExpr_NotImplemented("member function calls");
        return CExpr_NewIntZero();
    }
    ENodeList *list = CExpr_NewENodeList(object->left), *tail = list;
    FunctionParam *p = f->args ? f->args->next : nullptr;  // after `this`
    for (ENodeList *a = args; a; a = a->next) {
        ENode *value = a->node;
        if (p && CDecl_IsListMarker(p)) {
            value = CExpr_PromoteVarArg(value, p == &CDecl_EllipsisParam);
        } else if (p) {
            value = CExpr_ConvertForInit(value, p->type, p->qual, true);
            p = p->next;
        }
        tail = tail->next = CExpr_NewENodeList(value);
    }
    ENode *operand = CExpr_NewObjRefNode(function, true);
    operand->rtype = CDecl_NewPointerType(f);
    for (; p && !CDecl_IsListMarker(p) && p->dexpr; p = p->next)
        tail = tail->next = CExpr_NewENodeList(CExpr_GetDefaultArgument(operand, p));
    ENode *call = CExpr_NewENode(EFUNCCALL);
    call->cost = 4;
    call->left = operand;
    call->args = list;
    call->functype = f;
    call->rtype = f->result;
    function->flags |= OBJECT_FLAGS_REFERENCED;
    return call;
}
