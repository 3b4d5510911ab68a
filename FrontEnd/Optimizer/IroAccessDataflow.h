// Reaching definitions at the grain of single bits, for the small variables
// that are read or written in part (members, bit-fields, constant-offset
// elements): one definition record per bit an access writes, one use record
// per read (or per read of unnamed memory by a call, a read through a
// pointer, inline assembler or an exit), and for each definition the first
// read that consumed it. The aggregate passes read it to see which member
// stores a use of a whole variable sees. The work is bounded: past 11200
// definition records or 1400 use records it gives up.
#pragma once

#include <cstdint>

#include "FrontEnd/Optimizer/IroUseDef.h"

struct BitVector;
struct LinearNode;
struct AccessUseRecord;

struct AccessDefRecord {
    DefRecord def;              // number, nodes, variable, must (kills the same bit)
    AccessDefRecord *nodeNext;  // the next bit definition of the same linear node
    uint32_t firstUseCount;     // reads that were first to see it on some path
    AccessUseRecord *firstUse;  // the first of those, in walk order
    uint32_t bit;               // the variable's bit it defines
    uint32_t first, length;     // the whole access, in bits
};

struct AccessUseRecord {
    UseRecord use;            // `var` null for a read of memory not named
    BitVector *reachingBits;  // definitions reaching the read
    BitVector *firstUsed;     // definitions no read saw before this one
    BitVector *unusedBefore;  // definitions no read saw on any path to it
    uint32_t first, length;   // the bits read
    uint8_t bitfield;         // read through a bit-field
    uint8_t complete;         // the bits read are known exactly
};

extern uint32_t IRO_NumAccessDefs;
extern uint32_t IRO_NumAccessUses;
extern AccessDefRecord *IRO_FirstAccessDef;
extern AccessUseRecord *IRO_FirstAccessUse;
// One byte per variable number: read or written in part somewhere.
extern uint8_t *IRO_PartialAccessVars;

// True when the records fit the limits and the dataflow was computed; false
// (no records left) when they did not. Begins by freeing the use-def records.
bool IRO_ComputeAccessDataflow();
// Releases the records; `IRO_FreeUseDefRecords` calls it.
void IRO_FreeAccessDataflow();

// The variable and the bits an indirection (a load or a store's target)
// reaches: false when it names no variable by a constant offset. `known`
// is false when the variable is named but the bits are not (a variable
// index): then the range is the whole variable.
bool IRO_AccessRange(const LinearNode *indirection, IroVar **var, uint32_t *firstBit, uint32_t *bits, bool *known,
                     bool *bitfield);
// The bit definitions a linear node makes, chained by `nodeNext`.
AccessDefRecord *IRO_AccessDefsOfNode(const LinearNode *node);
inline AccessDefRecord *IRO_VarAccessDefs(const IroVar *v) { return static_cast<AccessDefRecord *>(v->defs); }
inline AccessUseRecord *IRO_VarAccessUses(const IroVar *v) { return static_cast<AccessUseRecord *>(v->uses); }
