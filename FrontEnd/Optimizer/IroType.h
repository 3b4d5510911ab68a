// The optimizer's view of types.
//
// Only the type match is here so far; type unpromotion joins this module
// later.
#pragma once

struct Type;

// True when the optimizer treats the two types as the same: the same
// record, bit-fields of one base type at the same position and width, two
// pointers, or types the front end calls equal.
bool IRO_TypesMatch(Type *a, Type *b);

// The type as the optimizer keeps it on its nodes. The code generator reads
// these types back, so they are the front end's records unchanged.
Type *IRO_OptimizerType(Type *type);

#include <cstdint>

// The type's width in bits, 0 for a type without a size.
uint32_t IRO_TypeBits(const Type *type);
bool IRO_IsUnsigned(const Type *type);
// Sign- or zero-extends the constant from the type's size (1, 2 or 4
// bytes); a `bool` keeps only 0 or 1.
void IRO_NormalizeConstForType(uint64_t *value, const Type *type);
uint64_t IRO_TypeMinValue(const Type *type);
uint64_t IRO_TypeMaxValue(const Type *type);
bool IRO_IsIntegralType(const Type *type);
bool IRO_IsFloatingType(const Type *type);
bool IRO_IsPointerType(const Type *type);
// The unsigned built-in type of the size of an integral, enumeration or
// pointer type (`int` and `unsigned int` give `unsigned int`, `long` and
// `unsigned long` give `unsigned long`); any other type is an internal
// error.
Type *IRO_UnsignedPartner(const Type *type);
// The type of a comparison or logical operation: `bool` in C++ with the
// bool switch on, else `int`.
Type *IRO_LogicalResultType();
