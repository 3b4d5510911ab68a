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
uint8_t CPrep_StandInPreprocessOnly = 0;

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
