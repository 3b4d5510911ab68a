#include "FrontEnd/C/CPrepPosition.h"

namespace {

SourceRef gTokenPosition{};
bool gHaveTokenPosition = false;
bool gSkipping = false;

}  // namespace

void CPrep_GetTokenPosition(SourceRef* out)
{
    if (gHaveTokenPosition)
        *out = gTokenPosition;
    else
        lexer_get_current_sourceref(out);
}

void CPrep_SetTokenPosition(const SourceRef* ref)
{
    gHaveTokenPosition = ref != nullptr;
    gTokenPosition = ref ? *ref : SourceRef{};
}

bool CPrep_IsSkipping() { return gSkipping; }
void CPrep_SetSkipping(bool on) { gSkipping = on; }

void CPrep_ResetTokenPosition()
{
    gTokenPosition = {};
    gHaveTokenPosition = false;
    gSkipping = false;
}
