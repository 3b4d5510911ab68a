// C++ class queries.
//
// Only the queries that the target description asks are here so far.
#pragma once

#include "FrontEnd/C/CDecl.h"

// A class with no destructor, only compiler-generated constructors and copy
// assignment, and only such bases and members.
bool CClass_IsPODClass(ClassType *tclass);

// The class has a virtual function table or any virtual base.
bool CClass_HasVTableOrVirtualBase(ClassType *tclass);

// A pure virtual function of the class (declared or inherited and not
// overridden), or null. STAND-IN: always null until class layout is built.
Object *CClass_FindPureVirtual(ClassType *tclass);

struct ClassPath;

// The virtual-base record of `vbase` in `tclass` (its offset there); an
// internal error when the class has no such virtual base.
VirtualBaseRecord *CClass_GetVBase(ClassType *tclass, ClassType *vbase);

// True when every `base` subobject of `derived` lies inside an `inner`
// subobject.
bool CClass_BaseDominates(ClassType *derived, ClassType *inner, ClassType *base);

// True when the first base path gives better access than the second.
bool CClass_IsMoreAccessiblePath(ClassPath *first, ClassPath *second);
