// Conditions: compares, truth tests, && and || as jump chains, conditions
// as 0/1 values, and c ? a : b in its branch form.
#pragma once

#include <cstdint>

#include "BackEnd/x86/CodeGen/Oper.h"

struct ENode;
struct Statement;

// The node flag of a ?: or conditional assignment that may be generated
// branch-free, with conditional moves.
inline constexpr uint16_t GENEXPR_FLAG_BRANCHFREE = 0x0004;

// The condition code of a relation (ELESS … ENOTEQU) for a signed (1) or an
// unsigned or equality (0) compare.
uint8_t GenExpr_ConditionCode(uint8_t relation, int signedness);
// Sets the flags for the test whether an integer or pointer value is not 0.
void GenExpr_GenTruthTest(ENode *expr, uint8_t *relation, int *signedness);
// Sets the flags for any condition; the relation to test is the condition
// itself (sense true) or its negation (sense false). The signedness is -1
// for a floating compare whose unordered (NaN) outcome matters; then
// `unorderedHolds`, when given, says whether the tested condition counts as
// true for unordered operands (the negation of a relation is not the
// relation of the opposite condition code once NaN is involved).
void GenExpr_GenCondExpr(ENode *expr, bool sense, uint8_t *relation, int *signedness, bool *unorderedHolds = nullptr);
// Jump mode (valueMode false): branch to the label `target` when the
// condition's truth equals `sense`. Value mode: `target` (an integer
// register of size code `size`) becomes 1 when it does, else 0.
void GenExpr_GenCondition(ENode *expr, bool sense, bool valueMode, const Oper *target, int8_t size);
// A statement's conditional jump to the numbered label.
void GenExpr_GenCondBranch(ENode *expr, uint32_t label, bool whenTrue);
// A relation or logical operator used as a value (the empty operand when
// the value is not wanted).
Oper GenExpr_GenConditionValue(ENode *expr, bool wantResult);
// c ? a : b (ECOND) and d = c ? a : d (ECONDASS, `result` the destination
// already generated): with conditional moves where the node is marked
// branch-free, else as a branch diamond.
void GenExpr_GenCondAssign(Oper *result, bool wantResult, int8_t size, ENode *node);
// destination := source when condition code `cc` holds; the destination is
// an integer register.
void GenExpr_GenCMOVInst(uint8_t cc, const Oper &destination, Oper source, int8_t size);

// Marks the ?: and conditional assignments of the statements' expressions
// that may be generated branch-free. The cost allowed grows with the
// statement's execution weight (1 outside loops, 8 in one, 64 in two ...);
// with `weightsAreLoopDepths` the statements carry loop depths instead.
void GenExpr_MatchConditionals(Statement *statements, bool weightsAreLoopDepths);
// The execution weight of a loop depth: 1, 8, 64 ... up to 4096, then one
// more per level.
uint32_t GenExpr_WeightOfLoopDepth(uint32_t depth);
