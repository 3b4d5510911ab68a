// Structured exception handling: a function with a `__try` carries a
// registration record in its frame (try level at [EBP-4], scope table,
// frame handler, link into the thread's handler chain, the exception
// pointers at [EBP-20] and the saved stack pointer at [EBP-24]) and a
// scope table of one 12-byte entry per `__try`: enclosing level, filter,
// handler. The run time's frame handler calls a filter as a function, jumps
// into an `__except` handler and calls a `__finally` block as a local
// subroutine; the code keeps the try level current.
#pragma once

#include <cstdint>

struct Inst;
struct Statement;

// While a filter runs, the frame's word at [EBP-20] holds the address of
// the exception pointers' record.
inline constexpr int32_t MSExc_SEH_ExceptionPointers = -20;

// Per object file: the run time's frame handler.
void MSExc_SEH_SetupRuntime();
// Per function, before its code is generated: true when the function has
// a structured `__try`; its levels are read off the statements' actions,
// the frame's record is reserved and every variable lives in memory.
bool MSExc_SEH_InitFunction(Statement *first);
// The function being generated uses the scheme.
bool MSExc_SEH_FunctionActive();
// It has an `__except` handler, which the frame handler enters with the
// registers its own dispatch left.
bool MSExc_SEH_HasExceptHandler();
// Before each statement: emits what the scheme needs at it; true when the
// statement is generated completely.
bool MSExc_SEH_GenStatement(Statement *s);
// After a `return`'s value is computed and before its jump: runs the
// termination handlers it leaves and stores the outermost level.
void MSExc_SEH_PostStatement(Statement *s);
// A `return` at the statement runs termination handlers on its way out.
bool MSExc_SEH_ReturnRunsHandlers(const Statement *s);
// The statement lies in the filter of the level that holds it, in its
// `__except` handler, in its `__finally` block.
bool MSExc_SEH_InHandler(const Statement *s);
bool MSExc_SEH_InExceptHandler(const Statement *s);
bool MSExc_SEH_InFinallyHandler(const Statement *s);
// Where the exception record of the current `__except` handler is still
// there to be read: the start of its filter, which the run time calls for
// the exception that the handler then serves; null outside a handler.
Inst *MSExc_SEH_ExceptionRecordPoint(const Statement *s);

// After register allocation: the run time calls a filter and a
// `__finally` block as subroutines and keeps state of its own in EBX, ESI
// and EDI across the call, so those the block's code writes are saved at
// its entry and given back before its return.
void MSExc_SEH_KeepRuntimeRegisters();

// The prologue's record after `push ebp; mov ebp, esp` (after *at, which
// moves to the last instruction), the stack pointer's save once the
// prologue is complete, and the epilogue's unlinking (appended).
void MSExc_SEH_GenRegistration(Inst **at);
void MSExc_SEH_GenSaveStackPointer(Inst **at);
void MSExc_SEH_GenUnlink();
// Both registration records' steps, at the record's own offsets from EBP:
// the stack pointer stored after *at, and the record's link put back as
// the thread's first handler.
void MSExc_GenFrameStackSave(Inst **at, int32_t savedOffset);
void MSExc_GenFrameUnlink(int32_t linkOffset);

// Once the function's code section exists, before assembly: the scope
// table's section; after assembly: its entries.
void MSExc_SEH_BeginTables();
void MSExc_SEH_OutputTables();
// The end of a function.
void MSExc_SEH_Reset();
