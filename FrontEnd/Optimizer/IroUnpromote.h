// Type unpromotion: C computes on small integers in `int`; where the result
// is stored back into a small integer anyway, the computation can be done in
// the narrow type. The marking chooses, node by node, the type each
// expression may be computed in (`narrowType`); the rewrite gives the nodes
// those types and drops the conversions that became empty.
#pragma once

struct LinearNode;
struct Type;

// `narrowType` for every node of the function's linear list.
void IRO_MarkUnpromotableTypesLinear();
// Whether `node` may be computed in `type`; with `rewrite` its `narrowType`
// and its operands' are set to match.
bool IRO_UnpromoteExpr(Type *type, LinearNode *node, bool rewrite);
// The nodes from `first` through `last` take their `narrowType`; with `mark`
// the marking runs first.
void IRO_UnpromoteTypesLinear(LinearNode *first, LinearNode *last, bool mark);
