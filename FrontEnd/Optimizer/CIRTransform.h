// Rewrites of front-end expression trees for the code that cannot keep a
// form as it stands.
#pragma once

struct ENode;

// a op= b as a = a op b, a complicated address evaluated once into a
// temporary; a target that is no object is error 43 and gives the error
// node.
ENode *CIRTransform_ExpandCompoundAssign(ENode *e);
// Drops the comparisons and conversions whose values nobody reads, in place.
ENode *CIRTransform_SimplifyUnusedValues(ENode *e, bool valueNeeded);
void CIRTransform_Setup();
void CIRTransform_Cleanup();

// Under `opt_serializeassignments`: every assignment used inside a larger
// expression, and every call beside it, becomes a statement of its own
// before the expression, so that each statement changes at most the
// variable it assigns.
bool IRO_SerializeAllAssignments();
