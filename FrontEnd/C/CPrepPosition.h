// What the parser's token reader tells the diagnostics: the position of the
// token the parser read last, and whether the reader is skipping tokens
// after a syntax error. The token reader sets them; the diagnostics read
// them.
#pragma once

#include <cstdint>

#include "FrontEnd/Common/CPrepLexer.h"

// The position of the parser's current token; before the parser has read
// one, the lexer's current position.
void CPrep_GetTokenPosition(SourceRef* out);
void CPrep_SetTokenPosition(const SourceRef* ref);
bool CPrep_IsSkipping();
void CPrep_SetSkipping(bool on);
// Start of every file: no token read, not skipping.
void CPrep_ResetTokenPosition();
