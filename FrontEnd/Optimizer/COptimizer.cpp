#include "FrontEnd/Optimizer/COptimizer.h"

// stand-in: nothing is removed until the flow analysis exists.
void COptimizer_RemoveUnreachableStatements(Statement *) {}
