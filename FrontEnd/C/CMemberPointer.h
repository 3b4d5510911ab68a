// Pointers to members: the member-pointer type the declarators build, the
// member-function form of function types, the constants `&C::m` and `&C::f`,
// their conversions along base paths, comparisons, `.*`/`->*` and calls
// through member-function pointers.
//
// A data member pointer is an `unsigned long`: the member's offset plus 1,
// so that 0 stays the null pointer. A member-function pointer is a 12-byte
// record {adjustment, table offset or -1, function address} that the target
// runtime's `__ptmf_*` helpers read.
#pragma once

#include <cstdint>

#include "FrontEnd/C/CDecl.h"

struct DeclaratorInfo;
struct ENode;
struct ENodeList;
struct MemberFunctionType;
struct Object;

// Kind 10: size 12 when the member is a function, else 4.
struct MemberPointerType : Type {
    Type *ty1;       // member type
    ClassType *ty2;  // class whose member is pointed to
    uint32_t qual;   // const/volatile bits of the member pointer itself
};

// Function flag of a function type reached through a member pointer: it
// carries the two hidden leading parameters.
constexpr uint32_t FUNC_FLAGS_MEMBER_POINTER = 0x80;

// ---- types -----------------------------------------------------------------

// The declarator stands on the `*` after "C::": builds the member pointer
// over the declaration's type, reads past `*` and the qualifiers after it.
void CMemPtr_MakeMemberPointerType(DeclaratorInfo *info, ClassType *tclass);
// The same with the qualifiers already read; the declared function type is
// copied before the hidden parameters go in.
void CMemPtr_NewMemberPointerType(DeclaratorInfo *info, ClassType *tclass, uint32_t qual);
// Prepends the two hidden parameters in place and answers the second.
FunctionParam *CMemPtr_AddHiddenParams(FunctionType *type);
// A member-function pointer's function type as a member declares it: the
// two hidden parameters dropped (a copy), so that a template deduces from
// it; any other type as it is.
Type *CMemPtr_WithoutHiddenParams(Type *pointed);
// The member-function form of a function type (the class, the static mark;
// `this` for a non-static member).
MemberFunctionType *CMemPtr_MakeMethodType(FunctionType *type, ClassType *tclass, bool isStatic);

// ---- expressions -----------------------------------------------------------

// An EOBJACCESS naming non-static members becomes a member-pointer value,
// chosen against `target` when one is given. `commit` false only tries.
ENode *CMemPtr_ResolveObjAccess(ENode *node, Type *target, int ignored, bool commit, bool allowLoose);
// The non-static member function a member-function name stands for against
// `target` (an instance of a member template deduced from it), without
// forming its constant; null for a data member or when none fits (reported
// when `commit`).
Object *CMemPtr_ChosenFunction(ENode *node, Type *target, bool commit);
// The one instance a set named with explicit template arguments stands for
// (`S::f<int>`), null when the arguments name none or several.
Object *CMemPtr_NamedInstance(ENode *node);
// The type of a function's address: a member pointer for a non-static
// member, the function type otherwise.
Type *CMemPtr_ValueType(Object *function);
// The data of a member-function pointer constant for an initializer image:
// null when `words` (and the function to relocate word 2 to, or null) were
// filled; otherwise the value to convert as usual.
ENode *CMemPtr_ConstantRecord(ENode *value, MemberPointerType *type, int32_t words[3], Object **function);
ENode *CMemPtr_ConvertOperand(ENode *expr, MemberPointerType *type, bool commit, bool allowLoose);
ENode *CMemPtr_NullMemberPointer(MemberPointerType *type);
ENode *CMemPtr_Convert(ENode *expr, MemberPointerType *from, MemberPointerType *to, bool commit);
ENode *CMemPtr_CastMemberPointer(ENode *expr, MemberPointerType *type, uint32_t qual);
// EEQU or ENOTEQU of two member pointers, or of one and a null constant.
ENode *CMemPtr_CompareMemberPointers(uint8_t kind, ENode *left, ENode *right);
// object.*mp for a data member pointer; `object` is a class lvalue.
ENode *CMemPtr_DataMemberAccess(Type *memberType, uint32_t qual, ENode *object, ENode *memberPointer);
// object.*mp for a member-function pointer: the EMFPOINTER a call takes.
ENode *CMemPtr_NewMFPointerNode(int ignored, ENode *object, ENode *memberPointer);
ENode *CMemPtr_CallMFPointer(ENode *node, ENodeList *arguments);
