// The inliner's entry for finished function bodies: generates a body at
// once or keeps it for inlining and later generation.
#pragma once

struct ENode;

struct Object;
struct Statement;

void CInline_GenFunction(Statement *statements, Object *function, bool oldStyle);
// A deep copy of an expression tree; mode 1 copies it into the global pool,
// so that it outlives the function being compiled (default arguments).
ENode *CInline_CopyExpression(ENode *expr, int mode);

// Compiler-made member functions (implicit constructors, destructors and
// their variants, copy assignments) are queued once when a call of them is
// built, and generated between declarations; true when any was generated.
void CInline_QueueGeneratedFunction(Object *function);
bool CInline_GeneratePending();
// Empties the queues (a file ends).
void CInline_Init();

// Marks the object (and what its alias chain leads to) needed in memory; a
// constant whose value was kept gets its data.
void CInline_MarkObjectUsed(Object *object);

// The unit's start-up function: runs the dynamic initializations of its
// global objects in order; its address goes where the start-up code finds
// it. Called at the end of the unit, and before the start-up section
// changes.
void CInline_GenerateDeferredFunctions();
