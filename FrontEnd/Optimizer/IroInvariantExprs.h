// Expressions a loop computes to the same value every pass are computed
// once before it: each largest such tree of integer or pointer arithmetic
// over constants and plain variables (one that cannot fault and has no
// effect) goes to the preheader as an assignment to a temporary,
// which the loop reads instead; equal trees share one temporary.
#pragma once

#include <cstdint>

// 1 when some expression moved.
uint8_t IRO_MoveInvariantExpressions();
