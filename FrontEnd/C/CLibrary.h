// Checks of declarations of the ISO C99 standard library's functions: a
// function declared with external C linkage at file scope (or in namespace
// std) whose name the library knows is compared with the library's
// prototype, and when it matches (and, with strict header checking, comes
// from the right header) its type is marked as the standard function and
// gets the library's attribute bits in its declspec flags.
#pragma once

#include <cstdint>

struct Object;
struct Type;
struct NameNode;

// Function-type flag of a recognised standard function.
constexpr uint32_t FUNC_FLAGS_STDLIB = 0x1000000;

// Per file: builds the sorted index, clears the implemented header and the
// debug level.
void CLibrary_Init();
// End of the file: the index and the per-file settings are dropped.
void CLibrary_Cleanup();
void CLibrary_ResetImplementedHeader();
// The preprocessor moved to another source file.
void CLibrary_NoteFileChange();
// Compares a newly declared function with the library's prototype of its
// name; true when it was recognised (and marked).
bool CLibrary_CheckStdFunction(Object *function);
// Decodes one type of a signature at *cursor (advanced past it); the
// qualifier flags: 1 const, 2 volatile, 4 qualifiers not compared. Null
// when a quoted type name names no type.
Type *CLibrary_DecodeSignature(const char **cursor, uint32_t *flags);
// #pragma implements_std_header("name"): false for a malformed line.
bool CLibrary_PragmaImplementsStdHeader();
// #pragma debug_stdlibfuncchecking: one more level of notes.
bool CLibrary_PragmaDebugStdlibFuncChecking();

// What the pragmas set, for tests.
NameNode *CLibrary_ImplementedHeader();
uint32_t CLibrary_DebugLevel();
