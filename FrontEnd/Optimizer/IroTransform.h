// The algebraic rewriting of the linear form's expression trees: strength
// reduction, neutral and absorbing constants, equal, negated and paired
// operands, nested operations and common factors of sums.
#pragma once

struct LinearNode;

// Rewrites the list that starts at `first`.
void IRO_DoTransformations(LinearNode *first);
// The rule groups for one diadic node, in their order.
void TransformDiadic(LinearNode *node);
