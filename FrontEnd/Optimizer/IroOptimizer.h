// The optimizer's pass driver: each function goes into the linear form,
// through the passes its level switches on, and back into statements.
#pragma once

struct CompilerRequestState;

// Sets the optimizer's detail switches of the settings record from its
// `optimization_level`.
void IRO_SetLevelSwitches(CompilerRequestState *state);

struct LinearNode;
struct Object;
struct OptHookTable;
struct Statement;

// One-time set-up: the constant tables, the back end's hooks (may be null)
// and the log, switched on by the environment variable QZ_OPT_LOG.
void IRO_InitOptimizer(const OptHookTable *hooks);
void IRO_TermOptimizer();
extern bool IRO_Initialized;

// The global optimizer's entry for one function: returns the statement list
// to generate.
Statement *IRO_OptimizeFunction(Object *function, Statement *statements);
// Whether the statements the last IRO_OptimizeFunction returned carry the
// loop depth as their weight (0 outside loops) instead of the parser's
// weights (1 outside loops, times 8 a level).
extern bool IRO_WeightsAreLoopDepths;

// Warning 40 for each division or remainder by a constant zero left.
void IRO_WarnDivisionByZero(LinearNode *first);
