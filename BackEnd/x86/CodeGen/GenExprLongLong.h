// 64-bit integer expressions: every `long long` value is a pair of 32-bit
// halves (a register pair n, n + 1; memory at disp and disp + 4; or a
// constant), worked on with instruction pairs, inline shift, rotate and
// multiply sequences, or the runtime's 64-bit helpers.
#pragma once

#include <cstdint>

#include "BackEnd/x86/CodeGen/Oper.h"

struct ENode;
struct Type;

// An integer or enumeration type of 8 bytes.
bool CodeGen_IsLongLongType(const Type *type);
// The low and the high half of a 64-bit operand, each used as a DWORD.
void CodeGen_SplitLoHi(const Oper &op, Oper *lo, Oper *hi);

// GenExpr's entry for a node of 64-bit type: objects, constants,
// conversions, calls, ?:, the comma and every operator.
Oper GenExpr_GenLongLongNode(ENode *expr, bool wantResult);
// The operators (ENodeType 0..46) of a 64-bit node; *result is a register
// pair, or for assignments the target itself.
void GenExpr_GenLongLongExpr(ENode *expr, Oper *result, bool wantResult, int8_t size);
// Whether the node's 64-bit operation is expanded inline (false: a helper
// call).
bool GenExpr_IsLongLongOpInline(ENode *expr);
// A conversion of a 64-bit value to 32 bits or fewer (bool included).
Oper GenExpr_GenLongLongNarrow(ENode *conversion, bool wantResult);
// The value of `expr` in memory (a pooled constant or a frame temporary).
void GenExpr_GenLongLongMemOperand(ENode *expr, Oper *out, bool wantResult);
// A 64-bit value of a return statement into EDX:EAX.
void GenExpr_GenLongLongReturn(ENode *expr);

// Stores two halves into the 64-bit destination.
void GenLongStoreHalves(Oper dest, Oper lo, Oper hi);
// Loads a 64-bit or 8-byte result's halves into EDX:EAX for the return.
void GenLong_ReturnHalves(const Oper &lo, const Oper &hi);
// A 64-bit copy; halves between two memory operands go through a register.
void GenLongMove(Oper dest, Oper src);
// A fresh register pair (two consecutive integer virtual registers).
Oper GenLong_NewPair();
// A register pair the caller may change: the operand itself when it is a
// temporary pair, else a copy.
Oper GenLong_ToTempPair(const Oper &op);
// a := a op b on 64-bit operands for the operators with an instruction-pair
// form (EADD, ESUB, EAND, EOR, EXOR and their compound kinds); a is a
// register pair or memory, b anything.
void GenLong_GenPairOp(uint8_t kind, const Oper &a, const Oper &b);
// A register pair shifted by a constant 0..63, in place.
void GenLong_ShiftPairByConst(const Oper &pair, bool left, bool arithmetic, int count);
// A register pair shifted in place by a 32-bit count operand (0..63).
void GenLong_ShiftPair(const Oper &pair, bool left, bool arithmetic, const Oper &count);

// a op b through the runtime helper of the operator kind (a division,
// remainder, product, shift or rotate kind, plain or compound), signed
// unless `unsignedOp`; an operand of 32 bits is widened by the signedness
// of its type. The result is a fresh pair.
Oper GenLong_GenRtlOp(uint8_t kind, bool unsignedOp, const Oper &a, const Type *aType, const Oper &b,
                      const Type *bType);
// Whether the division or remainder of the node works on unsigned values
// (for a compound assignment: the common type of target and value).
bool GenLong_IsUnsignedOperation(ENode *expr);

// Compares of 64-bit operands: jump mode branches to the label `target`,
// value mode sets the integer register `target` (of size code `size`).
void GenLLCompare(ENode *relation, bool sense, bool valueMode, const Oper *target, int8_t size);
// Sets the flags for the test whether a 64-bit value is not 0.
void GenExpr_GenLongLongTruthTest(ENode *expr);

// Per object file: declares the ten runtime helpers; and releases them.
bool GenExpr_SetupLongLong();
void GenExpr_CleanupLongLong();
