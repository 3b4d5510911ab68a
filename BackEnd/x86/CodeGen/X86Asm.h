// The inline assembler's operand parser.
//
// Only the register-name parser is here so far.
#pragma once

#include <cstdint>

struct Oper;

// True when `word` names a register: fills the operand (mode = register class
// + 1, register number) and the size code (0 to 5 for 1, 2, 4, 8, 10 and 16
// bytes).
bool AsmExpr_ParseRegister(const char *word, int insideAddress, Oper *op, int16_t *sizeCode);
