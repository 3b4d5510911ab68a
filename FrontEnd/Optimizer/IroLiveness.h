// Which variables are live where: per flow node the variables live on entry
// and exit, and per variable the linear nodes (by index) at which its value
// may still be read. Run on demand by the loop passes that ask whether a
// variable's value is needed after a loop.
#pragma once

#include <cstdint>

struct BitVector;
struct EHActionRecord;
struct LinearNode;
struct Object;

// Fills each flow node's `in` (live on entry) and `out` (live on exit) and
// each variable's `liveNodes`. Indices are those the linear nodes carry;
// a node made after the analysis is live for nobody until it runs again.
void IRO_ComputeLiveness();
// Adds to `uses` what a call may read (the variables in memory, and those
// the exception actions of a throwing call name), less those in `defs`.
void IRO_AddCallUses(LinearNode *call, const BitVector *defs, BitVector *uses);
// Adds to the live set what the node reads.
void IRO_CollectLiveReads(LinearNode *node, BitVector *live);
// Whether some action of the chain names the object.
bool IRO_ActionsNameObject(const EHActionRecord *actions, const Object *object);
// Whether the variable is live at the linear node (a node the analysis
// did not see, or a variable it did not know, counts as live).
bool IRO_IsLiveAt(uint32_t varIndex, const LinearNode *node);
// Forgets the analysis at the end of a function.
void IRO_ResetLiveness();
// A local reused for unrelated purposes gets a temporary for each group of
// its stores and reads (a web) between the first and the last: the register
// allocator may then place the pieces apart. Reads the use-def records.
void IRO_SplitLifetimes();
struct DefRecord;
void IRO_BuildWeb(DefRecord *def, int depth);
