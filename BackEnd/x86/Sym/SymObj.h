// The type side of the symbolic (.SYM) debug records: every variable record
// carries a 32-bit type ID; small positive IDs name built-in types, every
// other type gets a negative ID and a big-endian record in the type buffer.
#pragma once

#include <cstdint>
#include <vector>

struct Type;
struct ArrayType;

// Per file: clears the caches, the incomplete list and the unnamed count.
void SymObj_Init();
// The type ID of a variable called `name` (the string check and "__somself"
// depend on it).
int32_t SymObj_GetVarTypeID(const char *name, Type *type);
int32_t SymObj_GetArrayTypeID(const char *name, ArrayType *type);
// 1 (length-prefixed) or 16 (C string) when `name` looks like a string of
// `element`, else 0; only with `symstringtypes` on.
int32_t SymObj_GetStringType(const char *name, Type *element);
// Writes the complete form of aggregates that were incomplete when first
// written, under the IDs they already have.
void SymObjTypeNameClose();
// Compiler-made type names met so far in this file.
uint32_t SymObj_UnnamedCount();
