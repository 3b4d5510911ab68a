// The loop unroller: an innermost loop whose iteration count is a constant
// and whose body has no control flow, calls or assembler runs several
// copies of its body per pass; one whose count is known only at run time
// gets a loop of such passes before it, and itself runs what is left.
#pragma once

#include <cstdint>

struct LoopRecord;

// How many body copies a pass of the unrolled loop runs, from the loop's
// constant count, the requested factor and the options: 0 when the loop
// runs fewer times than one stride; the count itself when it is at most
// `opt_full_unroll_limit` (complete unrolling); otherwise the requested
// factor, or with `opt_findoptimalunrollfactor` the factor from it down
// that leaves the least work over.
uint64_t ComputeUnrollFactor(const LoopRecord *loop, int32_t vectorStride, uint64_t unrollFactor);
// Whether the loop has the shape and count the unroller needs.
bool IsLoopUnrollable(LoopRecord *loop);
// Every unrollable loop of the function; true when one changed.
bool IRO_LoopUnroller();
