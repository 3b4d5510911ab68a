// The operator property tables: one byte per ENodeType answering the
// questions every pass asks of an operator. The mapping tables hold an
// ENodeType or kNoOperator.
#pragma once

#include <cstdint>

constexpr uint8_t kNoOperator = 112;

extern uint8_t OpAssigns[112];
extern uint8_t OpReadsTarget[112];
extern uint8_t OpBaseOfCompound[112];
extern uint8_t OpCompoundOfBase[112];
extern uint8_t OpInverse[112];
extern uint8_t OpNegatedCompare[112];
extern uint8_t OpAssociative[112];
extern uint8_t OpCommutative[112];

void IRO_InitOpAssigns();
void IRO_InitOpReadsTarget();
void IRO_InitOpBaseOfCompound();
void IRO_InitOpCompoundOfBase();
void IRO_InitOpInverse();
void IRO_InitOpNegatedCompare();
void IRO_InitOpAssociative();
void IRO_InitOpCommutative();
// Fills every table above; the optimizer's set-up calls it once.
void IRO_InitOpTables();
