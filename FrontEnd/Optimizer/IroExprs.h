// The expression list: one record per linear node whose value another node
// uses and that the back end finds worth keeping in a register, with what
// the value depends on and whether computing it has effects or may fault.
// Common subexpressions and the loop passes build on it.
#pragma once

#include <cstdint>

struct BitVector;
struct FNode;
struct LinearNode;
struct Object;

struct ExprRecord;

struct ExprRecordList {
    ExprRecord *record;
    ExprRecordList *next;
};

struct ExprRecord {
    uint8_t flags;  // 4: accepted by the back end's second candidate test only
    uint32_t number;
    LinearNode *root;
    Object *temp;
    FNode *fnode;
    BitVector *depends;
    uint32_t classNumber;
    ExprRecordList *reachingComputations;
    uint8_t globalCandidate;
    uint8_t couldError;
    uint8_t sideEffects;
    uint8_t constCall;
    LinearNode *srFactor;
    void *srInduction;
    LinearNode *srBase;
    ExprRecord *next;
};

extern ExprRecord *IRO_FirstExpr;
extern ExprRecord *IRO_LastExpr;
extern uint32_t IRO_NumExprs;
// Filled by `IRO_FindKilledExprClasses`; the caller allocates it for its
// number of classes.
extern BitVector *IRO_KilledExprClasses;

// Rebuilds the list over the flow nodes of `flowNodeSet` (all when null).
void IRO_CollectExpressions(BitVector *flowNodeSet, bool acceptSecondTest);
void IRO_RemoveExprRecord(ExprRecord *record);
// Drops, in one pass, every record whose root no longer links to it.
void IRO_RemoveUnlinkedExprRecords();
void IRO_DumpExprs();
// The classes of the expressions that the node may invalidate; false when
// it kills none.
bool IRO_FindKilledExprClasses(LinearNode *node);
// Once the records have their class numbers: indexes the classes by the
// variables they depend on, so that a kill looks only at the classes of
// the variables it changes. The index lasts until the next collection.
void IRO_IndexExprClasses();
// Forgets the list; its records live in the optimizer pool.
void IRO_ResetExprs();
