// Conditions: compares, truth tests, && and || as jump chains, conditions
// as 0/1 values, and c ? a : b in its branch form.
#pragma once

#include <cstdint>

#include "BackEnd/x86/CodeGen/Oper.h"

struct ENode;

// The condition code of a relation (ELESS … ENOTEQU) for a signed (1) or an
// unsigned or equality (0) compare.
uint8_t GenExpr_ConditionCode(uint8_t relation, int signedness);
// Sets the flags for the test whether an integer or pointer value is not 0.
void GenExpr_GenTruthTest(ENode *expr, uint8_t *relation, int *signedness);
// Sets the flags for any condition; the relation to test is the condition
// itself (sense true) or its negation (sense false).
void GenExpr_GenCondExpr(ENode *expr, bool sense, uint8_t *relation, int *signedness);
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
// already generated), branch form.
void GenExpr_GenCondAssign(Oper *result, bool wantResult, int8_t size, ENode *node);
