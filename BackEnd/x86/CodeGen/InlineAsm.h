// The inline assembler's hooks for the rest of the compiler.
#pragma once

// Called by the front end's error reporter after an error while the lexer
// is in assembler mode.
void InlineAsm_ErrorHook();
