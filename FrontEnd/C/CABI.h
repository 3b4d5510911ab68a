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
// The most-derived flag argument of a constructor call for a class with
// virtual bases (1 when the call builds them), or null for other classes.
ENode *CABI_MakeVBaseFlagArg(ClassType *tclass, ClassType *unused, bool mostDerived);
Type *CABI_GetPtrDiffType();
int32_t CABI_GetNewArrayHeaderSize();
bool CABI_IsNonSOMClass(ClassType *tclass);

// The parameter list of a function type without the ABI's implicit
// parameters (`this`, and a constructor's most-derived flag); an internal
// error for a type that is not a function type.
FunctionParam *CABI_GetFuncArgList(Type *type);

// ---- object lifetime: destructors, constructors, copies, guards ----------

struct ENode;
struct Statement;
struct FunctionParam;
struct ClassPath;

// Destructor variants as callers number them: 0 the destructor itself
// ("?1", own members and non-virtual bases), 1 the complete-object
// destructor ("?_D" with virtual bases, else "?1"), 2 the vector deleting
// destructor ("?_E"), 3 the scalar deleting destructor ("?_G").
enum : uint8_t {
    DTOR_VARIANT_BASE = 0,
    DTOR_VARIANT_COMPLETE = 1,
    DTOR_VARIANT_VECTOR_DELETE = 2,
    DTOR_VARIANT_SCALAR_DELETE = 3,
};
// Deletion flags of the deleting variants.
enum : uint32_t {
    DTOR_DELETE_FREE = 1,   // free the storage afterwards
    DTOR_DELETE_ARRAY = 2,  // the pointer came from an array new-expression
};

Object *CABI_GetDestructorObject(Object *destructor, uint8_t variant);
// A call of the variant on the object at `address`; `nonVirtual` calls it
// directly, `withDelete` passes the free flag where the variant takes one.
ENode *CABI_MakeDestructorCall(Object *destructor, ENode *address, uint8_t variant, bool nonVirtual, bool withDelete);
// Completes the statements of a destructor body at `head` (the function's
// `this` and, for the deleting variants, its flags argument set up).
void CABI_BuildDestructorCode(Statement *head, ClassType *tclass, uint8_t variant, bool tryBlock = false);
void CABI_GenerateDestructor(ClassType *tclass, Object *variantObject);
void CABI_FinishDestructor(Object *function, Statement *head, ClassType *tclass, bool check, bool tryBlock);
// Destruction statements in reverse declaration order, appended at the
// insertion point.
void CABI_DestroyMembers(Statement *at, ClassType *tclass, ClassMember *members);
void CABI_DestroyBases(Statement *at, ClassType *tclass, BaseClassRecord *bases);
void CABI_DestroyVirtualBases(Statement *at, ClassType *tclass, VirtualBaseRecord *vbases);

// The `this` of the function being built, plus `offset`; typed pointer to
// the class, or `void*` without one.
ENode *CABI_ThisExpr(ClassType *tclass, int32_t offset);
// Inserts a constructor's implicit code into the statements at `head`.
void CABI_BuildConstructorCode(Statement *head, ClassType *tclass, bool copy, bool tryBlock);
void CABI_FinishConstructor(Object *function, Statement *head, bool copy, bool check, bool tryBlock);
void CABI_GenerateDefaultConstructor(ClassType *tclass, Object *constructor);
void CABI_GenerateCopyConstructor(ClassType *tclass, Object *constructor);
// The call of the constructor callable without arguments on `address`, or
// null (`noDefault` set when the class has constructors but none fits).
ENode *CABI_DefaultConstruct(ClassType *tclass, ClassType *naming, ENode *address, bool mostDerived, bool check,
                             bool *noDefault);
// A function of `this` alone that runs the constructor callable without
// arguments: its default arguments and, in a class with virtual bases, the
// most-derived flag.
Object *CABI_GetDefaultCtorWrapper(ClassType *tclass);
// What the array helpers, which pass each element's `this` alone, call to
// build an element with the default constructor `ctor`: `ctor` itself, or
// the wrapper where `ctor` takes default arguments or the most-derived
// flag.
Object *CABI_ArrayHelperConstructor(ClassType *tclass, Object *ctor);
Object *CABI_GetHandleAllocator(ClassType *tclass);
// One chained assignment of `value` to every pointer to `vbase` inside the
// `tclass` subobject at `offset`.
ENode *CABI_InitVBasePointers(ClassType *tclass, ClassType *vbase, int32_t offset, ENode *value);
// The pointer offsets to load, from `this`, to reach `vbase`, or empty.
struct CABIVBasePath {
    int32_t offsets[16];
    int count;
};
bool CABI_FindVBasePath(ClassType *tclass, ClassType *vbase, CABIVBasePath *out);
// The walk over the table pointers of a complete class.
struct CABIVTableContext {
    ClassType *complete;
    ClassType *current;
    ClassType *virtualBase;  // the virtual base the subobject lies in, or null
    int32_t objectOffset;
    int32_t tableOffset;
    uint8_t throughVirtual;
    uint8_t store;
};
void CABI_StoreVTablePointers(CABIVTableContext *context);
void CABI_StoreCtorDisplacements(ClassType *tclass);
int32_t CABI_GetCtorDispOffset(ClassType *vbase, ClassType *subobject);
int32_t CABI_FindNonVirtualBaseOffset(ClassType *tclass, ClassType *base, int32_t offset);
// The store list of the function being built: each pointer position is
// written once.
void CABI_ResetStoreList();

// Implicit copies.
void CABI_GenerateCopyAssignment(ClassType *tclass, Object *function);
// The statements of the compiler-made copy assignment at `head`.
void CABI_BuildCopyAssignmentCode(Statement *head, ClassType *tclass);
ENode *CABI_CopyBasePart(ClassType *tclass, ClassType *base, int32_t offset, bool construct, bool isVirtual);
Statement *CABI_CopyMembers(ClassType *tclass, bool construct);
ENode *CABI_CopyArrayElement(ENode *destination, ENode *source);

// Guard variables of local statics.
Object *CABI_MakeGuardVariable(Object *guarded);
ENode *CABI_GuardTestExpr(Object *guard, bool threadSafe);
ENode *CABI_GuardSetExpr(Object *guard, bool threadSafe);

// The module's state between functions and files.
void CABI_ResetLifetimeState();
