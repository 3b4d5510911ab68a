// stand-in for the inliner until it is built: every finished body is
// generated at once. A syntax check generates nothing.
#include "FrontEnd/C/CInline.h"

#include "BackEnd/x86/CodeGen/CodeGen.h"
#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CFunc.h"
#include "FrontEnd/C/CInit.h"
#include "FrontEnd/C/CParser.h"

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
    CExpr_WalkStatementExprs(statements, markUsedConstant, nullptr);
    FunctionBody body{};
    body.statements = statements;
    body.function = function;
    CodeGen_Generator(&body);
}
