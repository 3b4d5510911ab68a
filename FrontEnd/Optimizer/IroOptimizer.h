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
