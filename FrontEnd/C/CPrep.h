// The parser's side of the preprocessor: the token reader.
//
// Only the token calls and state that pragma handlers and the diagnostics
// use are here so far, answered by the stand-ins below.
#pragma once

#include <cstdint>

#include "FrontEnd/Common/CPrepLexer.h"

// Reads the next token into the parser's current token; returns its code
// (0 end of input, -7 end of line).
int16_t CPrep_NextToken();

// The code of the token after the current one, without consuming it.
int16_t CPrep_LookAheadToken();

// True while more tokens follow on the current "#pragma" line.
bool CPrep_PragmaNotEndOfLine();

// Switches inline-assembler lexing on or off; answers the previous mode.
bool CPrep_SetAsmMode(bool on);

// The chain of files that include the current source file, or null.
const char *CPrep_GetIncludeChainText();

// The code of the current token.
extern int16_t CurTokenCode;
// Set while the inline assembler's lexing is on.
extern uint8_t AsmMode;

// STAND-INS until the token reader is built:
// - the number of tokens left on the current pragma line, so that pragma
//   handlers can be tested;
extern int CPrep_StandInTokensLeftOnLine;
// - when set, the codes CPrep_NextToken reads in turn (0 after the last);
extern const int16_t *CPrep_StandInTokens;
extern int CPrep_StandInTokenCount;
extern int CPrep_StandInTokenIndex;
// - the include chain text;
extern const char *CPrep_StandInIncludeChain;
// - the parser's current token position (the last token read, else the
//   preprocessor's position);
extern SourceRef CPrep_StandInTokenPosition;
// - the token reader's error-skipping flag and the preprocess-only flag of
//   the running compile.
extern uint8_t CPrep_StandInSkipping;
extern uint8_t CPrep_StandInPreprocessOnly;
