// Reaching definitions of the function's variables: for every read of a
// variable by name the assignments whose value it may see, and for every
// assignment how many reads (by name, through pointers, by calls, at the
// exit) it reaches. The records stay valid until the linear code changes;
// the passes that read them run `IRO_UseDef` again first.
#pragma once

#include <cstdint>

#include "FrontEnd/Optimizer/IroVars.h"

struct BitVector;
struct FNode;
struct LinearNode;

struct DefRecord {
    uint32_t number;
    FNode *fnode;      // null for the entry definition
    LinearNode *node;  // null for the entry definition
    IroVar *var;
    DefRecord *next;     // every definition, in creation order
    DefRecord *varNext;  // the variable's definitions, most recent first
    uint32_t useCount;
    uint8_t global;  // the variable is global or fixed-address data
    uint8_t addressed;
    uint8_t must;       // replaces the whole variable
    uint8_t deadCycle;  // only computes itself (set by dead-store removal)
    uint32_t slot;      // its place among the variable's definitions, by number
};

// The definitions reaching one read, over its variable's own definitions
// (their `slot`s): the slots in order while they are fewer than the words
// of a set of bits over them, else those bits. A set is never wider than
// what reaches or than the variable's definitions, so short-lived variables
// and variables stored in every block keep their records linear in the
// function's size.
struct ReachingSet {
    uint32_t count;
    const IroVar *var;
    uint32_t words;
    const uint32_t *bits;  // null when `slots` holds the set
    const uint32_t *slots;
};

struct UseRecord {
    uint32_t number;
    FNode *fnode;
    LinearNode *node;  // the object-reference operand that reads
    IroVar *var;
    UseRecord *next;     // every use, in creation order
    UseRecord *varNext;  // the variable's uses, most recent first
    ReachingSet *reaching;
    uint32_t reachingCount;
};

extern DefRecord *IRO_FirstDef;
extern UseRecord *IRO_FirstUse;
extern uint32_t IRO_NumDefs;
extern uint32_t IRO_NumUses;
// The definitions that reach at least one read.
extern BitVector *IRO_UsedDefs;
// Definition number -> record, for walking a use's reaching set.
extern DefRecord **IRO_DefTable;

void IRO_UseDef();
void IRO_FreeUseDefRecords();
// The variable's definitions and uses (the lists kept in its record).
inline DefRecord *IRO_VarDefs(const IroVar *var) { return static_cast<DefRecord *>(var->defs); }
inline UseRecord *IRO_VarUses(const IroVar *var) { return static_cast<UseRecord *>(var->uses); }
// Whether the definition numbered `defNumber` reaches the read: the same
// questions as on a set of bits.
bool BitVect_TestBit(uint32_t defNumber, const ReachingSet *reaching);
uint32_t BitVect_CountBits(const ReachingSet *reaching);
inline bool IRO_UseReaches(const UseRecord *u, const DefRecord *d) { return BitVect_TestBit(d->number, u->reaching); }
// The variable's definition at `slot` among its own.
DefRecord *IRO_DefBySlot(const IroVar *var, uint32_t slot);
// Each definition in the read's reaching set, by ascending number.
template <typename F> void IRO_ForEachReachingDef(const UseRecord *u, F &&visit)
{
    const ReachingSet *r = u->reaching;
    if (!r)
        return;
    if (!r->bits) {
        for (uint32_t k = 0; k < r->count; ++k)
            visit(IRO_DefBySlot(r->var, r->slots[k]));
        return;
    }
    for (uint32_t w = 0; w < r->words; ++w)
        for (uint32_t bits = r->bits[w]; bits; bits &= bits - 1)
            visit(IRO_DefBySlot(r->var, (w << 5) | uint32_t(__builtin_ctz(bits))));
}
