#include "FrontEnd/C/CPrep.h"

int CPrep_StandInTokensLeftOnLine = 0;

int16_t CPrep_NextToken() {
    if (CPrep_StandInTokensLeftOnLine > 0) {
        --CPrep_StandInTokensLeftOnLine;
        return 'x';
    }
    return -7;
}

bool CPrep_PragmaNotEndOfLine() { return CPrep_StandInTokensLeftOnLine > 0; }

namespace {
bool gAsmMode = false;
}

bool CPrep_SetAsmMode(bool on)
{
    bool previous = gAsmMode;
    gAsmMode = on;
    return previous;
}
