// The optimizer's statement-level clean-ups that the back end runs itself.
#pragma once

struct Statement;

// Removes the statements no path reaches. stand-in until the optimizer's flow
// analysis is built: removes nothing.
void COptimizer_RemoveUnreachableStatements(Statement *statements);
