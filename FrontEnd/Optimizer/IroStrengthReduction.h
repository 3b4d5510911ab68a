// Strength reduction: an expression that combines a basic induction
// variable with a loop-invariant factor (i * f, i << k, b + i, b + i * f,
// i / d, i >> k) becomes a temporary set once before the loop and advanced
// together with the induction variable.
#pragma once

struct LinearNode;
struct LoopRecord;

// Marks, with `ris`, the root of each reducible expression of the loop's
// expression records and fills the record's factor, induction and base.
void IRO_MarkStrengthReductionCandidates(LoopRecord *loop);
// Replaces the marked expressions by temporaries initialized at the
// insertion point (the preheader's last node: before it when it is a
// jump, after it when the preheader falls into the loop) and advanced next
// to the induction's update. Equal expressions share one temporary.
void IRO_DoStrengthReduction(LoopRecord *loop, LinearNode *insertionPoint);
// The driver's step: every loop with a preheader that ends in a goto or
// falls into the loop, innermost first. True when something changed.
bool IRO_ReduceLoopStrength();
