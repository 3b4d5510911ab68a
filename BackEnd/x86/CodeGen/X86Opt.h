// The x86 back end's answers to the optimizer.
//
// Only the optimization-level settings are here so far.
#pragma once

struct CompilerRequestState;

// Applies `optimization_level` to the optimizer switches of the settings
// record: the level switches, then the x86 choices.
void X86Opt_SetOptimizationLevel(CompilerRequestState* state);
