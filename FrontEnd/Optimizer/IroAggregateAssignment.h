// Assignments of whole structures split into one assignment per member, so
// that the member-level passes see the members.
#pragma once

#include <cstdint>

struct LinearNode;
struct Type;

// The destination and source addresses and the structure type of a plain
// assignment of a whole structure that can be split; false otherwise.
bool IRO_IsDecomposableAssignment(LinearNode *node, LinearNode **destination, LinearNode **source, Type **type);
// Splits every such assignment of the list; true when one was split.
bool IRO_DecomposeAssignments();
// Member copies from one structure into another that is then used whole
// become one copy of the whole structure before that use; true when one did.
bool IRO_RecomposeAssignments();
// The order recomposition candidates are applied in, below 0 when the first
// (score, copies replaced, first bit, length) goes before the second.
int IRO_CompareRecomposeCandidates(double scoreA, uint32_t countA, uint32_t firstA, uint32_t lengthA, double scoreB,
                                   uint32_t countB, uint32_t firstB, uint32_t lengthB);
