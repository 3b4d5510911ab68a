// Loop reversal: a loop counting up from L by a constant step to a constant
// bound becomes one counting down from its last value to L, the variable
// given its old final value after the loop, when no memory the loop reads or
// writes depends on the order of its passes.
#pragma once

struct LoopRecord;

// The pass over the loops of the current flow graph; true when a loop
// changed (the flow graph must then be rebuilt).
bool IRO_LoopReversal();
// The shape test of an analyzed loop: a top test `i < B`, `i <= B` or
// `i != B` with a constant bound, a constant start that the reversed loop
// can step below, an update every pass runs and a known final value.
bool IRO_LoopPassesForReversalDefault(LoopRecord *loop);
