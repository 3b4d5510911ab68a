#include "FrontEnd/C/CABIBody.h"

#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CExcept.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CFunc.h"
#include "FrontEnd/C/CInline.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/C/CScope.h"
#include "FrontEnd/Common/MemPool.h"

namespace {

// Lives only while one body is built.
Statement *gCursor = nullptr;

}  // namespace

void CABIBody_SetCursor(Statement *after) { gCursor = after; }

Statement *CABIBody_Cursor() { return gCursor; }

Statement *CABIBody_Statement(uint8_t kind)
{
    Statement *s;
    if (!gCursor || gCursor == CFunc_InsertionPoint())
        s = CFunc_AppendStatement(kind);
    else
        s = CFunc_InsertStatement(kind, gCursor);
    gCursor = s;
    return s;
}

Statement *CABIBody_Append(ENode *expression)
{
    Statement *s = CABIBody_Statement(ST_EXPRESSION);
    s->expr = expression;
    return s;
}

void CABIBody_Jump(uint8_t kind, ENode *condition, CodeLabel *target)
{
    Statement *s = CABIBody_Statement(kind);
    s->expr = condition;
    s->label = target;
}

void CABIBody_Label(CodeLabel *label)
{
    Statement *s = CABIBody_Statement(ST_LABEL);
    s->label = label;
    label->stmt = s;
}

void CABIBody_Generate(ClassType *, Object *function, const std::function<void(Statement *)> &build)
{
    if (!function->type || function->type->kind != TK_FUNC)
        CError_Internal("FrontEnd/C/CABI", __LINE__);
    ScopeState saved;
    CScope_SetFunctionScope(function, &saved);
    auto *head = static_cast<Statement *>(Mem_FunctionAlloc(sizeof(Statement)));
    Mem_Clear(head, sizeof(Statement));
    CFunc_SetupNewFunction(nullptr, head, false);
    uint8_t sym = copts.sym;
    copts.sym = 0;
    CFunc_SetupFunctionParameters(nullptr, function, nullptr, false);
    static_cast<FunctionType *>(function->type)->flags |= FUNC_FLAGS_DEFINED;
    build(head);
    CABIBody_Finish(function, head, false);
    copts.sym = sym;
    CScope_RestoreScope(&saved);
    gCursor = nullptr;
}

void CABIBody_Finish(Object *function, Statement *head, bool check)
{
    gCursor = nullptr;
    if (check)
        CFunc_CheckFunctionBody(function, head);
    CFunc_PostProcessStatements(head);
    CExcept_ProcessFunctionBody(head);
    CInline_GenFunction(head, function, false);
}

ENode *CABIBody_DirectCall(Object *function, Type *result)
{
    ENode *ref = CExpr_NewObjRefNode(function, true);
    ref->flags |= ENODE_FLAG_80;
    CInline_QueueGeneratedFunction(function);
    ENode *call = CExpr_NewENode(EFUNCCALL);
    call->cost = 200;
    call->left = ref;
    call->functype = static_cast<FunctionType *>(function->type);
    call->rtype = result;
    return call;
}
