// The translation unit: the loop over its top-level declarations and the
// end-of-unit work. It lives alone in this file so that the compile tests
// can put a parse of their own in its place.
#include "FrontEnd/C/CInline.h"
#include "FrontEnd/C/CParser.h"

#include "FrontEnd/C/CClass.h"
#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CInit.h"
#include "FrontEnd/C/CPrep.h"
#include "FrontEnd/C/CTemplClass.h"
#include "FrontEnd/C/CTemplFunc.h"

void CParser_ParseTranslationUnit()
{
    if (CParser_NextToken() == CTOK_EOF) {
        CParser_SetDeclarationPosition(nullptr);
        if (!copts.cplusplus && copts.ANSI_strict)
            CError_Error(3);
    } else {
        for (;;) {
            CParser_SetDeclarationPosition(nullptr);
            DeclaratorInfo info{};
            info.atNamespaceScope = 1;
            CParser_ParseDeclaration(&info);
            do
                CTemplClass_InstantiatePending();
            while (copts.cplusplus && CTemplFunc_InstantiatePending());
            if (CurTokenCode == CTOK_EOF)
                break;
            // Nothing before this point reads the buffered tokens again.
            CPrep_ResetTokenBuffer();
            if (CParser_NextToken() == CTOK_EOF)
                break;
        }
    }
    if (copts.cplusplus)
        CTemplFunc_CheckExplicitMembers();
    copts.defer_codegen = 0;
    if (Compiler_CurrentState && Compiler_CurrentState->precompiling) {
        CTemplClass_CompleteMemberClasses();
        CInline_EndPrecompiledHeader();
    }
    CParser_EndDeclaration(true);
    if (!(Compiler_CurrentState && Compiler_CurrentState->precompiling)) {
        CInline_GenerateDeferredFunctions();
        CParser_EndDeclaration(true);
    }
    // The deferred inline functions join here, before the thunks, as the
    // inliner is built.
    CClass_GenerateThunks();
    CInit_DefineTentativeObjects();
    CInit_EmitDeferredPCHData();
    CompilerRequestState *state = Compiler_CurrentState;
    if (!(state && state->precompiling))
        CParser_EndDeclaration(true);
}
