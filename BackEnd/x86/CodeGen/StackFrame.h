// The stack frame of the function being generated: where locals and
// parameters live, the prologue and the epilogue.
#pragma once

#include <cstdint>

struct Object;
struct Type;

void StackFrame_Reset();
// Parameter offsets from the frame pointer (first at 8) and the bytes the
// function pops on return.
void StackFrame_AssignArgumentLocations(Object *function);
// The frame-pointer displacement of a local or parameter; a local gets its
// place below the saved registers on first use.
int32_t StackFrame_GetLocalOffset(Object *local);
bool StackFrame_IsArgument(Object *local);
// A frame slot of `size` bytes for a register that lives in memory.
int32_t StackFrame_NewSpillLocation(uint32_t size);
// After register allocation: moves the locals below the saved registers and
// builds the prologue at the start of the list and the epilogue at the exit
// label at its end.
void StackFrame_GenPrologueAndEpilogue(Type *resultType);
uint32_t StackFrame_ArgumentBytesToPop();
// Lowers ESP by `bytes`: above 4095 through the runtime's stack allocation,
// which probes each page; after *at (moved to the last instruction) in the
// prologue, at the insertion point when `at` is null.
void StackFrame_GenAllocation(struct Inst **at, uint32_t bytes, bool inPrologue);
