// Counted loops: a loop whose iteration count the optimizer can give is
// reshaped for a code generator that runs loops with a counter of its own.
// The loop's test moves to the top of a new header; that test carries the
// count, the induction's start and final value and the count's validity
// condition (`begin loop`), the back branch carries `end loop`, and an
// induction update the code generator takes over is dropped when the code
// is turned back into statements. Only with `opt_markcounterloops` on.
#pragma once

#include <cstdint>

#include "FrontEnd/C/CInt64.h"

struct ENode;
struct LinearNode;
struct LoopRecord;
struct Statement;

// What the code generator is told of a counted loop; hung on the loop's
// top test (and on the header's test before the reshaping).
struct CountedLoopInfo {
    // 0: nothing for the code generator to do with the induction; 1: it
    // makes the induction's update (the variable is live at the body's
    // start and the loop reads it nowhere else); 2: the same while the
    // loop reads the variable too, whose update stays.
    uint8_t kind;
    LinearNode *removedUpdate;  // the update dropped at delinearization
    LinearNode *init;           // the induction's start assignment
    LinearNode *count;          // an unsigned long constant, or the tail of count code
    CInt64 finalValue;
    LinearNode *finalValueCode;  // the tail of the final value's code, or null
    LinearNode *countCond;       // when the count holds, or null
    LinearNode *otherIf;         // on the top test: the old test, now the back branch
};

// The statement of kind `ST_BEGINLOOP` a counted loop's top test becomes.
struct CountedLoopStatement {
    uint32_t flags;    // bit 0: the count is known
    ENode *init;       // the induction's start assignment
    ENode *update;     // the update the code generator takes over
    Statement *test;   // the top test (`ST_IFGOTO` or `ST_IFNGOTO`)
    ENode *lower;      // the induction as the test reads it
    CInt64 count;      // a constant count
    ENode *countExpr;  // else the expression computing it
    uint32_t kind;     // `CountedLoopInfo::kind`
    CInt64 finalValue;
    ENode *finalValueExpr;
    ENode *countCond;
};

// Decides whether the loop is counted; on yes marks the header's test and
// hangs a record on it.
void IsLoopCounterLoop(LoopRecord *loop);
// Reshapes a marked loop into a top-tested one; sets `*changed` when it
// made the new preheader. Does nothing when `*changed` is set on entry.
void IRO_TransformCounterLoop(LoopRecord *loop, bool *changed);
// Completes the record of a reshaped loop and decides what becomes of the
// induction's update.
void IRO_FinalizeCounterLoop(LoopRecord *loop);
// Sets `LP_INNER_LOOP` on the records that hold no other loop.
void IRO_MarkInnerLoops(LoopRecord *list);
// `loopNest` of every loop holding `inner`: the levels between them.
void IRO_ComputeLoopNest(LoopRecord *inner, LoopRecord *list);
// Takes the marking back from loops two or more levels above an innermost
// loop.
void IRO_UnmarkNestedCounterLoops(LoopRecord *list);
// The three steps over every loop of the function. True when one changed.
bool IRO_MarkCounterLoops();
