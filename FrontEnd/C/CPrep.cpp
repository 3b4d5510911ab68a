#include "FrontEnd/C/CPrep.h"

int16_t CurTokenCode = 0;
uint8_t AsmMode = 0;

int CPrep_StandInTokensLeftOnLine = 0;
const int16_t *CPrep_StandInTokens = nullptr;
int CPrep_StandInTokenCount = 0;
int CPrep_StandInTokenIndex = 0;
const char *CPrep_StandInIncludeChain = nullptr;
SourceRef CPrep_StandInTokenPosition = {};
uint8_t CPrep_StandInSkipping = 0;

int16_t CPrep_NextToken() {
    if (CPrep_StandInTokens) {
        CurTokenCode = CPrep_StandInTokenIndex < CPrep_StandInTokenCount
                           ? CPrep_StandInTokens[CPrep_StandInTokenIndex++]
                           : 0;
        return CurTokenCode;
    }
    if (CPrep_StandInTokensLeftOnLine > 0) {
        --CPrep_StandInTokensLeftOnLine;
        return CurTokenCode = 'x';
    }
    return CurTokenCode = -7;
}

int16_t CPrep_LookAheadToken() {
    if (CPrep_StandInTokens)
        return CPrep_StandInTokenIndex < CPrep_StandInTokenCount ? CPrep_StandInTokens[CPrep_StandInTokenIndex] : 0;
    return CPrep_StandInTokensLeftOnLine > 0 ? 'x' : -7;
}

bool CPrep_PragmaNotEndOfLine() { return CPrep_StandInTokensLeftOnLine > 0; }

const char *CPrep_GetIncludeChainText() { return CPrep_StandInIncludeChain; }

bool CPrep_SetAsmMode(bool on)
{
    bool previous = AsmMode != 0;
    AsmMode = on;
    return previous;
}

#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/Common/HandleBuffer.h"
#include "FrontEnd/Common/Messages.h"
#include "FrontEnd/Common/PrepOut.h"
#include "Src/Library/PluginAPI.h"
#include "Src/Library/PluginOS.h"

std::uint8_t prefix_while_precompiling = 0;
CPrepStandIn CPrep_StandIn;

namespace {

const PragmaRow kStandInPragmas[] = {
    {"once", 0xFFFF, nullptr, nullptr},
    {"warning_errors", 0x06D, nullptr, nullptr},
    {nullptr, 0, nullptr, nullptr},
};

}  // namespace

const PragmaRow* CPrep_PragmaTable = kStandInPragmas;

struct MacroRecord {
    CPrepStandIn::Macro macro;
};

bool CPrep_CompileFile(CompilerRequestState* state)
{
    ++CPrep_StandIn.compiles;
    CPrep_StandIn.lastRequest = state->request;
    CError_AnyErrors = 0;
    CError_FunctionErrors = 0;
    if (state->request != 0)
        return !CPrep_StandIn.fail;
    // stand-in: the dependency scan needs the real preprocessor; until then
    // the run says so instead of failing without a reason.
    if (state->preprocessMode == 2 && !CPrep_StandIn.onCompile) {
        KXReportMessage(state->context, nullptr, "finding the dependencies of a file is not implemented", nullptr,
                        MSG_ERROR, 0);
        return false;
    }
    bool ok = true;
    if (Compiler_MessageContext)
        Msg_SetFatalJump(Compiler_MessageContext, &CError_RecoveryPoint);
    try {
        CError_Init();
        if (CPrep_StandIn.onCompile)
            CPrep_StandIn.onCompile(state);
        if (state->preprocessMode == 1 && !CPrep_StandIn.noText) {
            PrepOut_Init();
            PrepOut_Run();
        }
    } catch (const CErrorRecovery&) {
        ok = false;
    }
    if (HandleBuffer* out = PrepOut_OutputBuffer()) {
        if (ok) {
            HandleBuffer_Compact(out);
            state->objectData.objectData = PluginOS_DetachHandleData(&out->handle);
        }
        HandleBuffer_Free(out);
    }
    // A file that reported errors did not compile, even though its parse
    // ran to the end.
    return ok && !CError_AnyErrors && !CPrep_StandIn.fail;
}

void CPrep_BuildPragmaTable() { ++CPrep_StandIn.pragmaTableBuilds; }

void CPrep_ListPredefinedMacros(CompilerRequestState* state, CPrepMacroCallback callback)
{
    for (int i = 0; i < CPrep_StandIn.macroCount; ++i) {
        MacroRecord record{CPrep_StandIn.macros[i]};
        callback(state, &record, record.macro.name, record.macro.value);
    }
}

const char* CPrep_GetMacroText(CompilerRequestState*, MacroRecord* macro) { return macro->macro.text; }

void CPrep_ListBuiltinDeclarations(CompilerRequestState* state, CPrepLineCallback callback)
{
    for (int i = 0; i < CPrep_StandIn.builtinCount; ++i)
        callback(state, CPrep_StandIn.builtins[i]);
}
