// The x86 back end's answers to the optimizer: the level settings and the
// hook table it hands over.
#pragma once

struct CompilerRequestState;
struct LinearNode;

// Builds the hook table and initializes the optimizer with it (per file).
void X86Opt_RegisterHooks();
bool X86Opt_IsAddressTerm(LinearNode *node);
// Whether the expression is worth computing once and keeping in a
// register for its reuses (hook slot 0).
bool X86Opt_IsSubable(LinearNode *node);
void X86Opt_InitSubableOperators();
// The output file's name with ".log".
void X86Opt_LogFileName(char *buffer, int size);

// Applies `optimization_level` to the optimizer switches of the settings
// record: the level switches, then the x86 choices.
void X86Opt_SetOptimizationLevel(CompilerRequestState* state);
