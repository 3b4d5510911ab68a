// Integer expression code: ENode trees become instructions over virtual
// registers, appended at the list's insertion point.
#pragma once

#include <cstdint>

#include "BackEnd/x86/CodeGen/Oper.h"

struct ENode;
struct Object;
struct Type;

// Evaluates `expr`; with `wantResult` the value's operand (a register,
// memory or constant operand) is returned, else the empty operand.
Oper GenExpr(ENode *expr, bool wantResult);
// Branches to `label` when `expr` is true (`whenTrue`) or false.
void GenExpr_GenCondBranch(ENode *expr, uint32_t label, bool whenTrue);
// The operand an lvalue designates (a variable's register or memory).
Oper GenExpr_GenAddress(ENode *lvalue);
// The 32-bit object in memory that `expr` reads, under conversions between
// 32-bit integers, or null.
ENode *GenExpr_WordInMemory(ENode *expr);
// Whether generating `expr` writes nothing and reads no volatile object.
bool GenExpr_ReadsOnly(const ENode *expr);
// Forgets the operands null checks computed, at the start of a function.
void GenExpr_ResetPrecomputed();
// An aggregate value under the conversions that only change its qualifiers
// (an indirection through a pointer to const is wrapped in one): the node
// whose bytes are the value.
ENode *GenExpr_SkipQualifierChange(ENode *expr);
// A structure (or member-function pointer record) value in memory: the
// object an indirection designates, the target of an assignment once done,
// or a frame temporary that a call's registers, a ?: or a comma expression
// leave it in.
Oper GenExpr_GenStructValue(ENode *expr);
// Moves the value of a return statement into the return operand.
void GenExpr_GenReturnExpr(ENode *expr, const Oper *returnOp);
// The type the arithmetic of a compound assignment into `target` from a
// value of type `value` is done in.
const Type *GenExpr_CompoundOperationType(const Type *target, const Type *value);
// a op b on 32-bit values of `type` (a binary ENodeType), normalized to the
// type: a new register or `a` itself when it is a temporary.
Oper GenExpr_GenIntDiadicExpr(uint8_t kind, Oper a, Oper b, const Type *type);
// Narrows a 32-bit register value to the representation of a char, short or
// enum `type`; a bool is cut to its low byte only with `boolInLowByte` (a
// call's result sets only AL), elsewhere it already reads 0 or 1.
void GenExpr_NarrowRegister(const Oper &r, const Type *type, bool boolInLowByte);
// The size code of an integer move of `type`.
int8_t CodeGen_MoveSizeCode(const Type *type);
