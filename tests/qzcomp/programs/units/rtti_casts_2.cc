// The second unit of rtti_casts.cc: its own descriptors of the same types.
#include "../../../runtime/typeinfo.h"
#include "rtti_casts.h"

const type_info &IntType() { return typeid(int); }
const type_info &DerivedType() { return typeid(Derived); }
const type_info &DoublePointerType() { return typeid(double *); }
const type_info &DynamicType(const Base &b) { return typeid(b); }
