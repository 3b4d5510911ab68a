// Constant evaluation over the linear form and the control-flow
// simplifications that follow from constants and from the shape of
// conditional code.
#pragma once

struct LinearNode;

// Folds the node when its operands are constants; nothing else changes.
void IRO_FoldNode(LinearNode *node);
// Folds every node of the tree, a node before its operands.
void IRO_FoldExprTree(LinearNode *root);
// Folds every node of the function in list order.
void IRO_ConstantFolding();
// Branches and switches on constants become gotos or go; true when one did.
bool IRO_EvaluateConditionals();
// A chain of equality tests of one variable against consecutive constants
// becomes one unsigned range test; true when a chain was merged.
bool IRO_SimplifyConditionals();
// A branch whose two sides do the same thing goes.
void IRO_SimplifyIfThenElse();
