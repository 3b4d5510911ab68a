// stand-in for the inliner until it is built: every finished body is
// generated at once. A syntax check generates nothing.
#include "FrontEnd/C/CInline.h"

#include "BackEnd/x86/CodeGen/CodeGen.h"
#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CFunc.h"

void CInline_GenFunction(Statement *statements, Object *function, bool)
{
    if (!Compiler_CurrentState || Compiler_CurrentState->syntaxCheckOnly || !CodeGen_SetupDone)
        return;
    FunctionBody body{};
    body.statements = statements;
    body.function = function;
    CodeGen_Generator(&body);
}
