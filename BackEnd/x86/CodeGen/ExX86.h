// The compiler's own exception tables: every call that may throw is
// recorded with the action chain in force at it, and after the function the
// chains and the call sites become read-only data that the run time's
// unwinder reads when an exception passes the function.
#pragma once

#include <cstdint>

struct Object;
struct Statement;

// Before a function's code is generated.
void ExX86_InitFunction();
// The locals the actions name live in the frame, where the unwinder finds
// them.
void ExX86_KeepActionLocalsInMemory(Statement *statements);
// A call instruction at `codeOffset` in the function runs under `chain`.
void ExX86_AddCallSite(uint32_t codeOffset, const void *chain);
// Where a local lives at run time, as the unwinder reads it.
uint32_t ExX86_LocalRef(Object *local);
// After the function's code is placed: its table and directory entry.
void ExX86_WriteAction(Object *function);
