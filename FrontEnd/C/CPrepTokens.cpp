// Stand-in of the parser's token stream until it is built: nothing reads
// tokens in the programs yet, and what asks finds the end of the input.
#include "FrontEnd/C/CPrep.h"

#include "FrontEnd/Common/CPrepLexer.h"

int16_t CPrep_NextToken() { return CurTokenCode = 0; }

int16_t CPrep_LookAheadToken() { return 0; }

bool CPrep_PragmaNotEndOfLine() { return false; }

const char *CPrep_GetIncludeChainText() { return lexer_context_text(false, false); }
