// The inline assembler's hooks for the rest of the compiler.
#pragma once

// Called by the front end's error reporter after an error while the lexer
// is in assembler mode.
void InlineAsm_ErrorHook();

// Parses an asm statement, block or line at the current token (after the
// keyword), appends its statements and marks the current function as
// containing inline assembler; leaves the closing ")" or "}" (or the token
// after the line) current.
void InlineAsm_ParseStatement();
