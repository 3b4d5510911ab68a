// stand-in: the implicit conversion of a value to a target type, until the
// conversion module with its ranking of conversion sequences is built.
#pragma once

#include <cstdint>

struct ENode;
struct Type;

// The value converted as an assignment converts it; reports a value that
// does not convert and gives a usable node all the same.
ENode *CConv_ImplicitConvert(ENode *value, Type *type, uint32_t qual, bool isInitialization);
