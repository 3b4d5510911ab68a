// Floating expression code: every floating operation becomes a float
// pseudo-operation over x87-class virtual registers or memory; the x87 pass
// (StackFloat) lowers them afterwards.
#pragma once

#include <cstdint>

#include "BackEnd/x86/CodeGen/Oper.h"

struct ENode;
struct Type;

// The float pseudo-operation generators.
void GenExpr_GenFloatExpr(ENode *e, Oper *result, bool valueWanted, int8_t sizeCode);
void GenExpr_GenFloatArith(ENode *e, Oper *result);
void GenExpr_GenFloatAssignOp(ENode *e, Oper *result);
void GenExpr_GenFloatAssign(ENode *e, Oper *result);
void GenExpr_GenFloatCompare(ENode *e, bool whenTrue, bool toRegister, Oper target, int8_t targetSize);
void GenExpr_GenIntToFloat(Oper *result, int8_t floatSize, Oper src, int8_t intSize, bool isSigned);
void GenExpr_GenFloatToInt(Oper dst, int8_t intSize, bool isSigned, Oper src, int8_t floatSize);
void GenExpr_GenFloatToFloat(Oper *op, int8_t toSize, int8_t fromSize);
void GenExpr_GenIntAssignOpFloat(ENode *e, Oper dst, int8_t intSize, Oper src, int8_t floatSize, bool isSigned);
void GenExpr_GenFloatSinCos(Oper *out1, Oper *out2, Oper src, int8_t sizeCode);
bool GenExprFloat_InitConstants();

// The three power-of-two constants of the unsigned conversions (single
// precision bit patterns).
extern const uint32_t GenExprFloat_TwoTo63, GenExprFloat_TwoTo64, GenExprFloat_TwoTo32;

// The floating size code of a type: 2 single, 3 double, 4 extended.
int8_t CodeGen_FloatSizeCode(const Type *type);
// A new x87-class virtual register operand.
Oper GenExprFloat_NewReg();
// An x87 virtual register holding an expression's value, which the code may
// change in place (a variable's register is not one).
bool GenExprFloat_IsTemp(const Oper &op);

// The expression generator's entry for nodes that involve floating values
// (floating results, conversions from and to floating, compound assignments
// with a floating right operand, floating conditionals); false when `e` is
// none of these.
bool GenExprFloat_Dispatch(ENode *e, bool valueWanted, Oper *result);
// A floating value used as a condition: compares with 0.0.
void GenExprFloat_GenTruthCondition(ENode *e, bool sense, bool valueMode, const Oper *target, int8_t size);
// A call's floating result, left in ST(0) by the callee; with `wanted`
// false the value is popped.
// `from` is where the callee left the value: ST0, or XMM0 under an SSE
// convention.
void GenExprFloat_FetchResult(Type *type, Oper *result, bool wanted, const Oper &from);
// Passes a floating argument on the stack; returns the bytes pushed.
uint32_t GenExprFloat_PushArgument(ENode *expr);
// A return statement's floating value.
void GenExprFloat_GenReturn(ENode *expr);
