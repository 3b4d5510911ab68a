// The parser's everyday reads of the token stream (the buffer itself is in
// CPrepTokenBuffer), and the include chain the diagnostics print.
#include "FrontEnd/C/CPrep.h"

#include "FrontEnd/Common/CPrepLexer.h"

std::int16_t CPrep_NextToken() { return CurTokenCode = CPrep_GetToken(true); }

std::int16_t CPrep_LookAheadToken()
{
    std::int32_t before;
    CPrep_GetTokenPosition(&before);
    std::int16_t code = CPrep_GetToken(true);
    CPrep_SetTokenPosition(before);
    return code;
}

bool CPrep_PragmaNotEndOfLine() { return CPrep_PragmaTokensQueued() || !lexer_at_end_of_line(); }

const char *CPrep_GetIncludeChainText() { return lexer_context_text(false, false); }
