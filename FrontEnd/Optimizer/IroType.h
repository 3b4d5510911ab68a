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
