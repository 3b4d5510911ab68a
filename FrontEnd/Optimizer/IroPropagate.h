// Propagation of assigned values into the reads that see them: constants
// and copies over the whole flow graph, whole expressions inside one block,
// and steps of increments and compound assignments into their only reads.
#pragma once

// True only when a constant went into a bit-field access.
bool IRO_CopyAndConstantPropagation();
void IRO_ExpressionPropagation();
// True when an assignment was folded into its reads.
bool IRO_PropagateSelfAssignments();
void IRO_InitPropagationTables();
