// The inline assembler's operand parser and the per-line state it shares
// with the line parser.
#pragma once

#include <cstdint>

#include "BackEnd/x86/CodeGen/Oper.h"
#include "FrontEnd/C/CPrep.h"

struct Inst;
struct Type;

struct AsmParseContext {
    uint16_t opcode;
    int32_t index;
    uint8_t inBrackets;
};

// What SIZE, SIZEOF, LENGTH and TYPE read of a name.
struct AsmNameInfo {
    uint32_t count;
    uint32_t elementSize;
};

// The line being parsed: operands, their declared sizes, the first token of
// the mnemonic (0) and of each operand, and which operand used '$'.
struct InlineAsmLineState {
    Oper ops[3];
    int8_t sizes[3];
    Token tokens[4];
    int32_t dollar;
};
extern InlineAsmLineState InlineAsm_Line;
// The assembler's previous, current and error-position tokens.
extern Token InlineAsm_PrevToken, InlineAsm_CurToken, InlineAsm_ErrorToken;

void AsmExpr_ParseOperand(AsmParseContext *ctx, Oper *op, int8_t *size);
void AsmExpr_ParseBracket(AsmParseContext *ctx, Oper *op, int8_t *size);
void AsmExpr_ParseOr(AsmParseContext *ctx, Oper *op, int8_t *size);
void AsmExpr_ParseAnd(AsmParseContext *ctx, Oper *op, int8_t *size);
void AsmExpr_ParseAdd(AsmParseContext *ctx, Oper *op, int8_t *size);
void AsmExpr_ParseMul(AsmParseContext *ctx, Oper *op, int8_t *size);
void AsmExpr_ParseUnary(AsmParseContext *ctx, Oper *op, int8_t *size);
void AsmExpr_ParsePrimary(AsmParseContext *ctx, Oper *op, int8_t *size);
bool AsmExpr_FindName(AsmParseContext *ctx, Oper *op, int8_t *size, bool thisFlag, AsmNameInfo *info);
void GetField(Type *type, Oper *op, int8_t *size, AsmNameInfo *info);

// A parsed instruction with the parser's rewrites applied (function pool).
Inst *InlineAsm_NewAsmInst(uint16_t prefixes, uint16_t opcode, uint8_t cc, int8_t size, int8_t size2, Oper *op1,
                           Oper *op2, Oper *op3, uint16_t flags);
