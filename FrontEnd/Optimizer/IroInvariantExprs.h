// Expressions a loop computes to the same value every pass are computed
// once before it: each largest such tree of integer or pointer arithmetic
// over constants and plain variables (one that cannot fault and has no
// effect) goes to the preheader as an assignment to a temporary,
// which the loop reads instead; equal trees share one temporary.
#pragma once

#include <cstdint>
#include <vector>

struct LinearNode;
struct LoopRecord;

// A largest invariant tree of the loop and the operand slot that holds it.
struct InvariantRoot {
    LinearNode **slot;
    LinearNode *node;
};

// (x + k) * c with k invariant and c a constant becomes x * c + k * c in
// every statement and test of the loop (the invariant marks already set),
// so that k * c can leave the loop.
void IRO_DistributePartiallyInvariantMultiplies(LoopRecord *loop);
// Each access of the loop through a sum adds the terms that may leave the
// loop first, then the others, then the constants: p + i + 8 + q becomes
// ((p + q) + i) + 8.
void IRO_MoveInvariantsInAddressExpr(LoopRecord *loop);
// The loop's largest invariant trees worth a temporary, in layout order;
// an assignment's target stays, its address may move. An invariant
// address keeps its constant offset in the loop: of q + 16, q moves.
void IRO_MarkInvariantExprRoots(LoopRecord *loop, std::vector<InvariantRoot> &roots);
// 1 when some expression moved.
uint8_t IRO_MoveInvariantExpressions();
