// The inline assembler's register-name parser and the back end's messages.
#pragma once

#include <cstdint>

struct Oper;

// True when `word` names a register: fills the operand (mode = register class
// + 1, register number) and the size code (0 to 5 for 1, 2, 4, 8, 10 and 16
// bytes).
bool AsmExpr_ParseRegister(const char *word, int insideAddress, Oper *op, int16_t *sizeCode);

// The back end's numbered messages: message n of "x86 Compiler Errors" is
// reported under code 12000 + n.
struct Inst;
struct SourceRef;
void X86Error_Report(int32_t message, int isWarning, ...);
void X86Error_ErrorAt(int32_t message, const SourceRef *pos, ...);
void X86Error_WarningAt(int32_t message, const SourceRef *pos, ...);
void X86Error_InstError(const Inst *inst, int32_t message, ...);
void X86Error_InstWarning(const Inst *inst, int32_t message, ...);
char *X86Error_OperandKinds(uint16_t mask, char *buffer);
