// Source positions of the token stream and diagnostics at the lexer's
// position: where the parser's current token came from, flattened through
// pushed texts to a real file; the lexer's current token on a #pragma line,
// at which the pragma handlers report; and whether the parser is skipping
// tokens after a syntax error.
#pragma once

#include <cstdint>

#include "FrontEnd/Common/CPrepLexer.h"

struct Token;
struct SourceFile;

// The token's position when given and set; else the current token's; else,
// while nothing was read since the buffer was reset, the lexer's position.
void CPrep_GetSourceRef(SourceRef *out, const Token *token);
void CPrep_GetCurrentSourceRef(SourceRef *raw, SourceRef *flat);
bool CPrep_FlattenSourceRef(SourceRef *ref);
std::uint32_t CPrep_GetSourceRefOffset(const SourceRef *ref);
// Browse positions: 1 + the offset of the current token.
std::uint32_t CPrep_BrowserFileOffset();
void CPrep_BrowserFilePosition(SourceFile **file, std::uint32_t *offset);

// Raises the range's line and offset to the current position (flattened).
std::uint32_t CPrep_ExtendSourceRange(SourceRef *range, const Token *token);
// The file of a position, for the object generator's line records: each
// change of file is announced once.
void CPrep_SetDebugSourceFile(const SourceRef *ref);
// The file-name part of the main file's (or the current file's) name,
// quoted when asked, in `buffer` or in a new global-pool buffer.
char *CPrep_CurrentFileName(char *buffer, bool mainFile, bool quoted);
SourceFile *CPrep_BrowserCurrentFile();
// Reports with the assembler's lexing off for the duration.
void CPrep_ReportOutsideAsm(std::int32_t code, const char *text, bool isWarning);

// The lexer's current token on a directive line: pragma readers set it,
// the reports below point at it.
void CPrep_SetLexerToken(const LexToken *token);
const LexToken *CPrep_LexerToken();
void CPrep_Error(int number);
void CPrep_ErrorArg(int number, const char *arg);
[[noreturn]] void CPrep_FatalError(int number);
void CPrep_Warning(int number);
void CPrep_WarningArg(int number, const char *arg);
const char *CPrep_ContextText();

bool CPrep_IsSkipping();
void CPrep_SetSkipping(bool on);
// Start and end of every file: no lexer token, not skipping.
void CPrep_ResetTokenPosition();
