// Run-time type information: the type descriptor objects that virtual
// tables point at, and their data (the type's readable name and, for a
// class, the table of its bases with their offsets).
#pragma once

#include <cstdint>

struct Object;
struct Type;

// The descriptor object of a type; a class's is made on first request and
// kept in the class record.
Object *CRTTI_GetTypeInfoObject(Type *type, uint32_t qual);
// Declares the descriptor's 8 bytes: the address of the pooled readable
// name and the address of the class's base table, or 0.
void CRTTI_WriteTypeDescriptor(Object *descriptor, Type *type, uint32_t qual);
