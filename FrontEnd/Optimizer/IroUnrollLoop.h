// The loop unroller: an innermost loop whose iteration count is a constant
// and whose body has no control flow, calls or assembler runs several
// copies of its body per pass; one whose count is known only at run time
// gets a loop of such passes before it, and itself runs what is left. A
// `while (n--)` loop setting, clearing or flipping one bit of an array a
// pass gets passes that write whole words.
#pragma once

#include <cstdint>

struct CodeLabel;
struct FNode;
struct LinearList;
struct LinearNode;
struct LoopRecord;
struct Object;

// How many body copies a pass of the unrolled loop runs, from the loop's
// constant count, the requested factor and the options: 0 when the loop
// runs fewer times than one stride; the count itself when it is at most
// `opt_full_unroll_limit` (complete unrolling); otherwise the requested
// factor, or with `opt_findoptimalunrollfactor` the factor from it down
// that leaves the least work over.
uint64_t ComputeUnrollFactor(const LoopRecord *loop, int32_t vectorStride, uint64_t unrollFactor);
// The building operations below serve the unroller and the vectorizer.
// The loop they copy is one block ending in its test, or a body block that
// falls into a block holding only the test; every induction stepped by a
// constant statement of the body counts as stepped in the copies.

// Appends code putting the loop's iteration count (a constant or code) into
// a new temporary of the unsigned type of the induction's width; returns a
// load of it to copy (in no list), or null for a constant count that type
// cannot hold. A loop the analysis gave no count is counted from the
// induction's value where the code runs and the bound of its ordering
// test (null for another test); that count holds only once the loop's
// first test has held there, which the caller must check first.
LinearNode *MakeIterationCountCode(LinearList &list, LoopRecord *loop);
// Appends code putting `bound` (a tree ending the list) less `iterations`
// steps of the loop's induction into a new temporary of the bound's type;
// returns a load of it to copy (in no list). The caller makes sure the
// difference stays in the type.
LinearNode *MakeUnrolledLoopBound(LinearList &list, LoopRecord *loop, LinearNode *bound, uint64_t iterations);
// Appends the branches to `label` taken unless the count is above
// `threshold` and the condition the count holds under is true.
void MakeUnrolledLoopGuard(LoopRecord *loop, LinearList &list, LinearNode *count, uint64_t threshold, CodeLabel *label);
// Appends `copies` passes of the body without the inductions' updates, the
// reads of copy k seeing each induction k steps further on; false when the
// loop is not of a shape the copies can be made of.
bool CopyLoopBody(LoopRecord *loop, LinearList &list, uint64_t copies);
// Appends one advance of each induction by `count` of its steps.
bool MakeInductionAdvance(LoopRecord *loop, LinearList &list, uint64_t count);
// `count` passes of the body and the advance: the iterations a loop left
// behind it as straight code.
bool UnrollPostLoop(LoopRecord *loop, LinearList &list, uint64_t count);
// Every node of the block but its labels becomes a Nop.
void NopFlowNode(FNode *f);
// A copy of the address `base + i * m` (or `base + (i << k)`, `base + i`)
// appended to `list` with i read `offset` further on, as a displacement
// `(base + i * m) + offset * m` on the address itself; null when `root` is
// no address of that form over `induction`.
LinearNode *OffsetAddress(LinearList &list, LinearNode *root, Object *induction, int64_t offset);
// Whether the loop has the shape and count the unroller needs.
bool IsLoopUnrollable(LoopRecord *loop);
// Every unrollable loop of the function; true when one changed.
bool IRO_LoopUnroller();
