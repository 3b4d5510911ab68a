// A variable in memory that a loop reaches only by its own name lives in a
// new temporary while the loop runs: loaded in the preheader, stored back
// after the loop when the loop writes it.
#pragma once

#include <cstdint>

// 1 when some loop changed.
uint8_t IRO_OptimizeNonRegAccesses();
