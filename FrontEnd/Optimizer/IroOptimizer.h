// The optimizer's set-up: the target-independent switches of an
// optimization level.
//
// Only the level switches are here so far; the optimizer proper joins this
// module later.
#pragma once

struct CompilerRequestState;

// Sets the optimizer's detail switches of the settings record from its
// `optimization_level`.
void IRO_SetLevelSwitches(CompilerRequestState* state);

struct Object;
struct Statement;
// The global optimizer's entry for one function: returns the statement list
// to generate. stand-in until the optimizer is built: the list unchanged.
Statement *IRO_OptimizeFunction(Object *function, Statement *statements);
