// Chains of tests of one expression against constants (x == 3 || x == 5 ||
// ..., and the dual x != 3 && x != 5 && ...) rewritten, in the front end's
// trees before linearization, into range checks and bit tests of a mask.
#pragma once

#include "FrontEnd/C/CInt64.h"

#include <cstdint>

struct ENode;
struct Statement;

// One chain being collected.
struct SelectionValue {
    CInt64 value;
    SelectionValue *next;
};

struct SelectionRecord {
    ENode *chainRoot;
    ENode *testedExpr;
    CInt64 minValue, maxValue;  // compared signed
    SelectionValue *values;     // ascending, distinct
    uint32_t testCount;         // leaves taken, duplicates included
    uint8_t isUnsigned;         // the values were reordered for an unsigned comparison
};

void IRO_CollapseLogicalSelections(Statement *statements);
// The walk's step at one slot: true when the walk is to descend into the
// node now in the slot.
int NormalizeLogicalOrdering(ENode **slot);
// False when `expr` is not the record's tested expression; else the value
// joins the record.
bool AddSelectionValue(SelectionRecord *record, ENode *expr, CInt64 value);
