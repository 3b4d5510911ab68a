// stand-in for the inliner until it is built: every finished body is
// generated at once. A syntax check generates nothing.
#include "FrontEnd/C/CInline.h"

#include <cstring>

#include "BackEnd/x86/CodeGen/CodeGen.h"
#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CFunc.h"
#include "FrontEnd/C/CInit.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/C/CParserInstMgr.h"
#include "FrontEnd/Common/MemPool.h"

namespace {

// A constant whose value was kept in its record gets its data once code
// takes it from memory (its address, or a value that was not folded).
void markUsedConstant(ENode *node, void *)
{
    if (node->type != EOBJREF || !node->object)
        return;
    Object *o = node->object;
    if ((o->qual & Q_VALUE_KNOWN) && o->datatype == DATA_KIND_DATA)
        CInit_EmitConstObjectData(o);
}

}  // namespace

void CInline_GenFunction(Statement *statements, Object *function, bool)
{
    if (!Compiler_CurrentState || Compiler_CurrentState->syntaxCheckOnly || !CodeGen_SetupDone)
        return;
    if (!CParser_InstMgrMustGenerate(function))
        return;
    CExpr_WalkStatementExprs(statements, markUsedConstant, nullptr);
    FunctionBody body{};
    body.statements = statements;
    body.function = function;
    CodeGen_Generator(&body);
}

ENode *CInline_CopyExpression(ENode *expr, int mode)
{
    if (!expr)
        return nullptr;
    auto alloc = [mode](uint32_t size) { return mode == 1 ? Mem_GlobalAlloc(size) : Mem_FunctionAlloc(size); };
    auto *copy = static_cast<ENode *>(alloc(sizeof(ENode)));
    *copy = *expr;
    copy->left = CInline_CopyExpression(expr->left, mode);
    copy->right = CInline_CopyExpression(expr->right, mode);
    copy->third = CInline_CopyExpression(expr->third, mode);
    copy->fourth = CInline_CopyExpression(expr->fourth, mode);
    ENodeList **tail = &copy->args;
    for (ENodeList *a = expr->args; a; a = a->next) {
        auto *cell = static_cast<ENodeList *>(alloc(sizeof(ENodeList)));
        *cell = *a;
        cell->node = CInline_CopyExpression(a->node, mode);
        cell->next = nullptr;
        *tail = cell;
        tail = &cell->next;
    }
    if (expr->type == ESTRINGCONST && expr->string) {
        char *bytes = static_cast<char *>(alloc(expr->length));
        std::memcpy(bytes, expr->string, expr->length);
        copy->string = bytes;
    }
    return copy;
}
