// The x86 back end's answers to the optimizer: the level settings and the
// hook table it hands over.
#pragma once

#include <cstdint>

struct CompilerRequestState;
struct LinearNode;
struct AsmEffects;
struct ENode;
struct Object;
struct Statement;
struct Type;

// Builds the hook table and initializes the optimizer with it (per file).
void X86Opt_RegisterHooks();
// The vector hooks: the register sizes for integer and floating vectors, the
// loop-invariant candidate test (never a shift count), the reduction test
// and whether the code generator has a vector instruction for an operator.
int X86Opt_VectorSizeSSE2();
int X86Opt_VectorSizeSSE();
bool X86Opt_IsInvariantCandidate(LinearNode *node);
bool X86Opt_IsVectorReduction(LinearNode *node);
bool X86Opt_IsVectorOperation(uint8_t op, Type *type, bool uniform);
bool X86Opt_IsAddressTerm(LinearNode *node);
// Whether the expression is worth computing once and keeping in a
// register for its reuses (hook slot 0).
bool X86Opt_IsSubable(LinearNode *node);
void X86Opt_InitSubableOperators();
// The routine computing a quotient and a remainder together (slot 18), and
// one computing a sine and a cosine (slot 19), for the two operations, or
// null; only for a function optimized at level 3 or above.
Object *X86Opt_DivModRoutine(LinearNode *a, LinearNode *b);
Object *X86Opt_SinCosRoutine(LinearNode *a, LinearNode *b);
// What an inline-asm statement reads, writes and where it may go (slot 4).
void X86Opt_GetAsmEffects(Statement *statement, AsmEffects *effects);
// Puts a known constant or another local in place of an operand that names
// `object` (slot 5); leaves the instruction when no operand qualifies.
void X86Opt_PropagateConstIntoAsm(Statement *statement, Object *object, ENode *value);
// A copy of the statement with its own instruction record (slot 6).
Statement *X86Opt_CopyAsmStatement(Statement *statement);
// Whether an expression of the node's type may be propagated (slot 16).
bool X86Opt_CanPropagateExpr(LinearNode *node);
// Whether the expression calls alloca (flag bit 0: look for it by name;
// with a realigned frame, any direct call counts), and so whether a direct
// call's argument must be computed into a temporary first (slot 3).
bool X86Opt_CallsAlloca(ENode *e, int flags);
bool X86Opt_ArgNeedsTemp(ENode *argument, ENode *call);
// The order in which the code generator evaluates a call's arguments
// (slot 2): order[i] is the source position of the i-th argument computed,
// one entry per argument of the call's list (a hidden result pointer and an
// object pointer included). A built-in function the code generator expands
// keeps its own fixed order; any other call goes in passing order.
int X86Opt_GetArgOrder(ENode *call, uint16_t *order);
// The output file's name with ".log".
void X86Opt_LogFileName(char *buffer, int size);

// Applies `optimization_level` to the optimizer switches of the settings
// record: the level switches, then the x86 choices.
void X86Opt_SetOptimizationLevel(CompilerRequestState *state);
