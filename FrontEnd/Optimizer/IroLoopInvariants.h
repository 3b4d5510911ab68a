// Assignments a loop repeats to the same effect every pass leave it for the
// loop's preheader: the value and the target's address do not change in
// the loop, nothing else in the loop writes what the assignment writes, and
// no pass reads the target before the assignment.
#pragma once

#include <cstdint>

// 1 when some assignment moved.
uint8_t IRO_PullOutInvariantAssignments();
