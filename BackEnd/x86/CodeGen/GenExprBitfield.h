// Bit-field reads and writes: the storage unit that holds the field is
// loaded (one to four bytes, or two words for a field of a 64-bit type),
// the field is extracted with shifts and a mask, and a write merges the
// new bits into the unit and stores it back.
#pragma once

#include <cstdint>

#include "BackEnd/x86/CodeGen/Oper.h"

struct ENode;

// EBITFIELD itself, or EINDIRECT of it.
bool GenExpr_IsBitfieldRef(ENode *expr);
// A read, EINDIRECT of EBITFIELD: *result is a register (a register pair
// for a 64-bit field) holding the field's value.
void GenExpr_GenBitFieldIndirect(ENode *expr, Oper *result);
// An assignment, compound assignment, increment or decrement of a field.
void GenExpr_GenBitfieldExpr(ENode *expr, Oper *result, bool wantResult, int8_t size);
void GenExpr_GenBitFieldAssign(ENode *expr, Oper *result, bool wantResult);
// GenExpr's hook: true (and *result set) when `expr` is a read of a field
// or an assignment-type node whose target is one.
bool GenExpr_GenBitfieldNode(ENode *expr, bool wantResult, Oper *result);
bool GenExpr_SetupBitfield();
