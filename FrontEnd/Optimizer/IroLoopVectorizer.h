// The loop vectorizer: a counted innermost loop whose statements work
// element by element on arrays gets a loop over short vectors in front of
// it. Each vector pass runs several vector copies of every statement and
// advances the induction by all the elements they cover; the scalar loop
// behind it runs the passes that are left over. A running sum over an
// array adds the horizontal sum of a vector per copy.
#pragma once

#include <cstdint>

struct LinearNode;

// Every vectorizable loop of the current function; true when one changed.
bool IRO_LoopVectorizer();
// True when no node of the tree is a vector memory access (which must
// never become a common subexpression).
bool IRO_IsFreeOfVecOpBase(LinearNode *tree);
