// The optimizer's pass driver: each function goes into the linear form,
// through the passes its level switches on, and back into statements.
#pragma once

struct CompilerRequestState;

// Sets the optimizer's detail switches of the settings record from its
// `optimization_level`.
void IRO_SetLevelSwitches(CompilerRequestState* state);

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

// Warning 40 for each division or remainder by a constant zero left.
void IRO_WarnDivisionByZero(LinearNode *first);
