/*
 * Supplies scripted versions of the parser, object-writer and preprocessor entry points, driven by
 * the static fields of CompileDoubles. Tokens come from the first source that is enabled: the real
 * lexer, then the token array, then a count of tokens left on the line. Reading a token consumes
 * it and sets CurTokenCode; looking ahead in the scripted modes does neither.
 */
#include "tests/FrontEnd/C/CompileDoubles.h"

#include "BackEnd/Common/Coff/ObjGen.h"
#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/C/CPrep.h"

void CParser_ParseTranslationUnit()
{
    ++CompileDoubles::parses;
    // The call is counted even when no hook is set.
    if (CompileDoubles::parse)
        CompileDoubles::parse(Compiler_CurrentState);
}

void ObjGen_Finish(CompilerRequestState *state)
{
    if (CompileDoubles::finish)
        CompileDoubles::finish(state);
}

int16_t CPrep_NextToken()
{
    using D = CompileDoubles;
    if (D::realTokens)
        return CurTokenCode = CPrep_GetToken(true);
    if (D::tokens)
        return CurTokenCode = D::tokenIndex < D::tokenCount ? D::tokens[D::tokenIndex++] : 0;
    if (D::tokensLeftOnLine > 0) {
        --D::tokensLeftOnLine;
        return CurTokenCode = 'x';
    }
    return CurTokenCode = -7;
}

int16_t CPrep_LookAheadToken()
{
    using D = CompileDoubles;
    if (D::realTokens) {
        // The position is saved and put back, so the next read returns this token again.
        std::int32_t before;
        CPrep_GetTokenPosition(&before);
        std::int16_t code = CPrep_GetToken(true);
        CPrep_SetTokenPosition(before);
        return code;
    }
    if (D::tokens)
        return D::tokenIndex < D::tokenCount ? D::tokens[D::tokenIndex] : 0;
    return D::tokensLeftOnLine > 0 ? 'x' : -7;
}

bool CPrep_PragmaNotEndOfLine() { return CompileDoubles::tokensLeftOnLine > 0; }

const char *CPrep_GetIncludeChainText() { return CompileDoubles::includeChain; }

struct MacroRecord {
    CompileDoubles::Macro macro;
};

void CPrep_ListPredefinedMacros(CompilerRequestState *state, CPrepMacroCallback callback)
{
    for (int i = 0; i < CompileDoubles::macroCount; ++i) {
        // The record lives for one round of the loop, so the callback must not keep its address.
        MacroRecord record{CompileDoubles::macros[i]};
        callback(state, &record, record.macro.name, record.macro.value);
    }
}

const char *CPrep_GetMacroText(CompilerRequestState *, MacroRecord *macro) { return macro->macro.text; }

void CPrep_ListBuiltinDeclarations(CompilerRequestState *state, CPrepLineCallback callback)
{
    for (int i = 0; i < CompileDoubles::builtinCount; ++i)
        callback(state, CompileDoubles::builtins[i]);
}
