// What a linear node reads and what it may change, as sets over the
// variable numbers of the function (bit 0: memory that is no variable of
// the function). The answers are conservative: a read or store through a
// pointer reaches every memory variable large enough for the access, a call
// every memory variable unless its function's effects say less.
#pragma once

#include <cstdint>

struct BitVector;
struct LinearNode;

// The function's memory sets, built once its variable records exist.
extern BitVector *IRO_MemoryVars;          // every memory variable
extern BitVector *IRO_WritableMemoryVars;  // those a store may change
extern BitVector *IRO_GlobalMemoryVars;    // global data, not volatile (with function effects obeyed)
extern BitVector *IRO_WorstCaseSet;
extern uint32_t IRO_MaxMemoryVarSize;  // largest writable memory variable, at most 1024

// Results of the last query.
extern BitVector *IRO_Depends;
extern BitVector *IRO_FuncKills;
extern bool IRO_CouldError;
extern bool IRO_HasSideEffects;
extern bool IRO_CallsConstFunction;
extern bool IRO_TouchesVolatile;

void IRO_ComputeMemoryVarSets();
// The variables the expression at `node` reads: a fresh `IRO_Depends` with
// `allocate`, else the current one cleared; `stopEarly` ends the walk once
// a side effect is known; `recurse` walks the operands too.
void IRO_CollectDepends(LinearNode *node, bool allocate, bool stopEarly, bool recurse);
// Adds to `IRO_FuncKills` (which it does not clear) what the node may change.
void IRO_SetFuncKills(LinearNode *node);
void IRO_SetFuncKillsCallback(LinearNode *node, int isPre, void *arg);
// Forgets the sets; they live on the optimizer heap of one function.
void IRO_ResetDependsKills();
