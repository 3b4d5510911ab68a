// The C++ ABI of the x86 target: how classes are laid out (table pointer,
// bases, virtual-base pointers, members, virtual bases), the virtual-table
// slots, and the small type questions of the ABI.
#pragma once

#include "FrontEnd/C/CDecl.h"

struct VTableBuildInfo;

// Lays out a completed class once; sets its size, alignment, offsets and
// table slots, and flags it complete.
void CABI_LayoutClass(VTableBuildInfo *info, ClassType *tclass);
// Places the data members from the class's current size on.
void CABI_LayoutDataMembers(ClassType *tclass);
int16_t CABI_GetNaturalAlignment(ClassType *tclass);
bool CABI_ContainsSubobject(ClassType *a, int32_t aOffset, ClassType *s, int32_t sOffset);
Object *CABI_FindOverriddenInPrimary(ClassType *tclass, Object *function);
void CABI_AddVTable(ClassType *tclass);
int32_t CABI_GetVTableAddressPoint(ClassType *tclass);
int16_t CABI_AlignPadding(Type *type, uint32_t qual, int32_t offset);
BitfieldType *CABI_ReverseBitfield(BitfieldType *type);
int CABI_GetHiddenParamCount();
Type *CABI_GetSizeTType();
Type *CABI_GetPtrDiffType();
int32_t CABI_GetNewArrayHeaderSize();
bool CABI_IsNonSOMClass(ClassType *tclass);

// The parameter list of a function type without the ABI's implicit
// parameters (`this`, and a constructor's most-derived flag); an internal
// error for a type that is not a function type.
FunctionParam *CABI_GetFuncArgList(Type *type);

// The function object of a destructor variant: 0 the destructor, 1 the
// complete-object destructor, 2 the vector deleting and 3 the scalar
// deleting destructor.
Object *CABI_GetDestructorObject(Object *dtor, uint8_t variant);
// The offset of the construction-displacement slot that follows virtual
// base `vbase`, from the subobject `sub` of it (none: from the virtual base).
int32_t CABI_GetCtorDispOffset(ClassType *vbase, ClassType *sub);
