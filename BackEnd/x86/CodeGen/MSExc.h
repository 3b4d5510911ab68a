// C++ exceptions under the Microsoft run time: a function with clean-up
// actions keeps a state number in its frame's registration record (state
// at [EBP-4], handler stub at [EBP-8], link at [EBP-12], the try block's
// stack pointer at [EBP-16]), stores the state before every call that may
// throw, and describes its states in a read-only table (FuncInfo, unwind
// map, try-block map, handler arrays) that the run time's frame handler
// walks. Handlers are entered as subroutines with the function's frame
// pointer and return the address at which the function goes on. A throw
// passes the object and its throw information (the catchable types with
// their type descriptors) to `_CxxThrowException`.
#pragma once

#include <cstdint>
#include <vector>

struct ClassType;
struct ENode;
struct Inst;
struct Object;
struct Statement;
struct Type;

// Per object file: the frame handler and the guard release.
void MSExc_SetupRuntime();
// Per function, before its locals get places: true when the function's
// statements carry actions; the locals the actions name (every local, in a
// function with a try block) live in memory and the record is reserved.
bool MSExc_SpillActionVars(Statement *first);
// The function being generated uses the scheme.
bool MSExc_FunctionActive();
// Before each statement: emits what the scheme needs at it; true when the
// statement is generated completely.
bool MSExc_GenStatement(Statement *s);
// Right after a call that may throw is emitted: stores the state of the
// chain in force there before it.
void MSExc_CallState(Inst *call, const void *chain);
// After the body: the handler stub and the unwind funclets.
void MSExc_AddExcHandlingCode();
// A state was stored: the frame gets the registration record.
bool MSExc_RegistrationNeeded();
// The prologue's record after `push ebp; mov ebp, esp` (after *at, which
// moves to the last instruction), the stack pointer's save once the
// prologue is complete, and the epilogue's unlinking (appended).
void MSExc_GenRegistration(Inst **at);
void MSExc_GenSaveStackPointer(Inst **at);
void MSExc_GenUnlink();
// Once the function's code section exists, before assembly: the table's
// section; after assembly: the table.
void MSExc_BeginTables();
void MSExc_OutputTables();
// The type descriptor of a type, and the address of the throw information
// of a thrown type (the records are emitted once per file, as COMDATs
// that pick any copy).
Object *MSExc_TypeID(Type *type, uint32_t qual);
ENode *MSExc_ThrowInfo(Type *type, uint32_t qual);
// A catchable type of a thrown pointer. The run time adjusts the pointer by
// a displacement; a base behind a virtual-base pointer lies where the
// pointed-to object decides, so its record is built where the throw is
// (record null): a pointer to `base`, described by `typeDescriptor`.
struct MSExcCatchable {
    Object *record;
    Object *typeDescriptor;
    ClassType *base;
};
// For a pointer to a class with such bases: its catchable types in the
// array's order and the throw information's attribute word; false for any
// other thrown type, whose throw information MSExc_ThrowInfo gives.
bool MSExc_PointerCatchables(Type *type, uint32_t qual, std::vector<MSExcCatchable> *list, uint32_t *attributes);
// The end of a function.
void MSExc_Reset();
