// The inline assembler: Microsoft-style __asm statements in function bodies,
// parsed into one machine instruction per statement at parse time, checked
// and generated with the function's code, packed for kept bodies, and the
// questions the rest of the compiler asks of such statements.
#pragma once

#include <cstdint>

struct CodeLabel;
struct ENode;
struct Inst;
struct Object;
struct Oper;
struct Statement;

// Called by the front end's error reporter after an error while the lexer
// is in assembler mode.
void InlineAsm_ErrorHook();

// Parses an asm statement, block or line at the current token (after the
// keyword), appends its statements and marks the current function as
// containing inline assembler; leaves the closing ")" or "}" (or the first
// token after the line) current.
void InlineAsm_ParseStatement();
// One line of a block; leaves the first token of the next line current.
void InlineAsm_ParseLine();
// The assembler's token read and its keyword mapping.
int16_t InlineAsm_NextToken();
int16_t InlineAsm_MapToken(int16_t code);

// A kind-16 statement holding `inst` (built elsewhere), after `after`.
Statement *InlineAsm_NewInstStatement(Statement *after, const Inst *inst);

// The operand keyword index of `word` (0..88), or -1.
int32_t InlineAsm_LookupKeyword(const char *word);

// Before code generation: which locals the assembler needs in memory and
// whether EBX or EBP are named explicitly.
void InlineAsm_MarkMemoryLocals(Statement *first);
extern bool InlineAsm_UsesEBX, InlineAsm_UsesEBP;
bool InlineAsm_IsMemoryLocal(const Object *local);
// The end of an object file: nothing of its functions is kept.
void InlineAsm_Reset();
// True when the instruction may be generated; reports why not.
bool InlineAsm_CheckOperands(Inst *inst);
// Appends the instruction of a kind-16 statement's node to the function's
// list, with its locals at their real locations.
void GenExpr_GenAsmInstr(ENode *node);
// The function's return-value operand, which an asm RET reads; set by the
// driver for each function.
extern const Oper *InlineAsm_ReturnOp;

// Keeping a body: one self-contained block per instruction, labels by
// statement index and locals by number.
using InlineAsmStatementIndex = int32_t (*)(Statement *stmt);
using InlineAsmLocalNumber = int32_t (*)(Object *local);
using InlineAsmLocalByNumber = Object *(*)(int32_t number);
void InlineAsm_PackAsmStatement(Statement *stmt, InlineAsmStatementIndex index, InlineAsmLocalNumber number,
                                uint8_t **block, uint32_t *size);
void InlineAsm_UnpackAsmStatement(Statement *stmt, CodeLabel *const *labelTable, uint32_t labelCount,
                                  InlineAsmLocalByNumber local, const uint8_t *block, uint32_t size);
// The byte size of a packed instruction.
uint32_t InlineAsm_PackedSize();
// What a packed instruction's operands name, for a reader that checks a
// loaded block and a writer that stores its objects as references: the
// mode, a label's statement index (or -1), a local's number (or 0), or for
// any other mode the object and the byte offset of its 8-byte slot. False
// when the block is not a packed instruction (size, opcode or operand mode
// out of range).
struct InlineAsmPackedOperand {
    uint8_t mode = 0;
    int32_t label = -1;
    int32_t local = 0;
    Object *object = nullptr;
    uint32_t objectPlace = 0;
};
bool InlineAsm_ReadPackedAsm(const uint8_t *block, uint32_t size, InlineAsmPackedOperand out[3]);
// Puts `object` into the slot that InlineAsm_ReadPackedAsm named.
void InlineAsm_SetPackedObject(uint8_t *block, uint32_t place, Object *object);

// Walks over asm statements.
CodeLabel *InlineAsm_GetJumpTarget(const Statement *stmt);
void InlineAsm_MarkLocalsUsed(const Statement *stmt);
Object *InlineAsm_GetObjectRef(const Inst *inst, int n, int *place);
const char *InlineAsm_InstText(const Statement *stmt);
// The instruction a kind-16 statement holds.
Inst *InlineAsm_StatementInst(const Statement *stmt);

// Never called; an internal error.
void Assembler();
