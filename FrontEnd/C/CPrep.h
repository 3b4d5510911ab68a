// The parser's side of the preprocessor: the token reader.
//
// Only the two token calls that pragma handlers use are here so far.
#pragma once

#include <cstdint>

// Reads the next token into the parser's current token; returns its code
// (0 end of input, -7 end of line).
int16_t CPrep_NextToken();

// True while more tokens follow on the current "#pragma" line.
bool CPrep_PragmaNotEndOfLine();

// Until the token reader is built: the number of tokens left on the current
// pragma line, so that pragma handlers can be tested.
extern int CPrep_StandInTokensLeftOnLine;

// Switches inline-assembler lexing on or off; answers the previous mode.
bool CPrep_SetAsmMode(bool on);
