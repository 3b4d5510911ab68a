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
