// The x86 back end's answers to the optimizer: the level settings and the
// hook table it hands over.
#pragma once

struct CompilerRequestState;
struct LinearNode;
struct Object;

// Builds the hook table and initializes the optimizer with it (per file).
void X86Opt_RegisterHooks();
bool X86Opt_IsAddressTerm(LinearNode *node);
// Whether the expression is worth computing once and keeping in a
// register for its reuses (hook slot 0).
bool X86Opt_IsSubable(LinearNode *node);
void X86Opt_InitSubableOperators();
// The routine computing a quotient and a remainder together (slot 18), and
// one computing a sine and a cosine (slot 19), for the two operations, or
// null; only for a function optimized at level 3 or above.
Object *X86Opt_DivModRoutine(LinearNode *a, LinearNode *b);
Object *X86Opt_SinCosRoutine(LinearNode *a, LinearNode *b);
// The output file's name with ".log".
void X86Opt_LogFileName(char *buffer, int size);

// Applies `optimization_level` to the optimizer switches of the settings
// record: the level switches, then the x86 choices.
void X86Opt_SetOptimizationLevel(CompilerRequestState* state);
