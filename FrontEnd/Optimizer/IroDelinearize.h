// The way back from the linear form: one statement per root node, in the
// order of the flow graph's nodes, each with the execution weight of its
// block.
#pragma once

struct ENode;
struct FNode;
struct LinearNode;
struct Statement;

// With a first flow node the whole graph is converted; with none, the list
// from `firstLinear` as one block outside loops.
Statement *IRO_Delinearize(FNode *firstNode, LinearNode *firstLinear);
// The front-end tree below a linear node.
ENode *BuildExpr(LinearNode *node);
