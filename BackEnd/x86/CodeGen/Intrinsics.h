// Calls expanded in line: the table of intrinsic functions (library
// functions such as memcpy, strlen, abs or sqrt, compiler helpers such as
// _alloca and __clear, port access and the bit functions), the test of a
// call against it and the expansions of each family.
#pragma once

#include <cstdint>

struct ENode;
struct Object;
struct Oper;

// Offers a call before anything else is generated for it: true when it was
// expanded (and *result set when `wantResult`), false when the caller must
// emit an ordinary call. A `__builtin_X` call that is not expanded is
// redirected to X first.
bool Intrinsics_GenCall(ENode *call, Oper *result, bool wantResult);
// The preprocessor's __has_intrinsic: only names that always expand.
uint8_t Intrinsics_HasIntrinsic(const char *name);
// The signature letters of the row a `__builtin_X` call would be matched
// against (the row of X's "__builtin_" form, else a compiler helper named
// `__builtin_X` or X); null when no row knows the name.
const char *Intrinsics_BuiltinSignature(const char *name);
// The evaluation order of an intrinsic call's arguments (positions over the
// argument list, a hidden result argument included) for the optimizer;
// 0 when the call would not be expanded.
int Intrinsics_ArgumentOrder(ENode *call, uint16_t *order);
// Once per object file: the x87 helpers of the transcendental forms and the
// pooled constants start afresh.
void Intrinsics_Setup();
// The end of the object file: its objects are forgotten.
void Intrinsics_Cleanup();
// The runtime routines the x87 pass calls: the reduction of an argument out
// of FSIN's range, and the power of a base that is not positive.
Object *Intrinsics_ReduceRoutine();
Object *Intrinsics_InlinePowRoutine();
