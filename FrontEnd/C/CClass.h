// C++ class support: special members, friends, base-class paths and
// conversions, access control, `this` and data-member lvalues.
#pragma once

#include <cstddef>
#include <vector>

#include "FrontEnd/C/CDecl.h"

struct ClassPath;
struct ENode;
struct ScopeObjectList;

// The friend registry and the completed-class list are emptied.
void CClass_Init();
void CClass_AddFriend(ClassType *tclass, Object *function, ClassType *friendClass);
ClassType *CClass_NoteCompletedClass(ClassType *tclass);

// Special members, found in the class's own member scope only.
Object *CClass_Destructor(ClassType *tclass);
ScopeObjectList *CClass_Constructor(ClassType *tclass);
Object *CClass_DefaultConstructor(ClassType *tclass);
Object *CClass_CopyConstructor(ClassType *tclass);
Object *CClass_CopyAssignment(ClassType *tclass);
// Which functions copy an object of `tclass` from a reference to it.
enum CClassCopyKind {
    CCLASS_COPY_CONSTRUCTOR,  // (K &) or (const K &), any further parameters defaulted
    CCLASS_COPY_CALL,         // a constructor callable with the source alone: a copy constructor or (K &, ...)
    CCLASS_COPY_ASSIGNMENT,   // operator=(K &) or operator=(const K &), no further parameter
};
struct CClassCopySource {
    Object *first = nullptr;
    Object *last = nullptr;
};
// The first and the last non-template function of `kind` whose source
// reference, taking the qualifiers of the parameter and of its reference
// together, has every qualifier of `with` and none of `without`, in the
// order of the class's member scope. The source must be a reference to
// `tclass` itself, not to a base or another instance of its template.
CClassCopySource CClass_CopySource(ClassType *tclass, CClassCopyKind kind, uint32_t with, uint32_t without);
bool CClass_IsConstructor(Object *object);
bool CClass_IsDestructor(Object *object);

bool CClass_HasVTable(ClassType *tclass);
// The class has a virtual function table or any virtual base.
bool CClass_HasVTableOrVirtualBase(ClassType *tclass);
bool CClass_HasHiddenPointers(ClassType *tclass);
bool CClass_FuncHasHiddenArg(FunctionType *type);
bool CClass_IsPODClass(ClassType *tclass);
// A constructor of the class is the user's (value-initialisation then
// calls it instead of zero-filling the object first).
bool CClass_HasUserConstructor(ClassType *tclass);
bool CClass_IsAggregateClass(ClassType *tclass);
bool CClass_HasTrivialCopyConstructor(ClassType *tclass);
bool CClass_HasTrivialAssignment(ClassType *tclass);
// An object passed or returned by value goes through its copy constructor.
bool CClass_NeedsCopyForByValue(ClassType *tclass);
// Every base and data member is of class type, recursively.
bool CClass_HasOnlyClassData(ClassType *tclass);
// The member's object list when its first entry is an object, else null.
ScopeObjectList *CClass_FindObjectMember(ClassType *tclass, NameNode *name);

// Virtual functions (CClassVirtual.cpp). Whether `candidate` overrides
// `base`: 0 no, 1 yes, 2 yes with a covariant result that needs a
// conversion; `report` reports a difference in the result type only.
int CClass_SameVirtualSignature(Object *base, Object *candidate, bool report);
bool CClass_OverridesBaseVirtual(ClassType *tclass, NameNode *name, Object *function);
// Before layout: final overriders, the abstract flag, hidden virtual
// functions, construction displacements.
void CClass_PrepareVirtuals(ClassType *tclass);
// The first pure virtual function that is a final overrider, or null.
Object *CClass_FindPureVirtual(ClassType *tclass);
// The classes that the base functions overridden by `function` with a
// covariant result needing conversion return pointers to; the entry function
// made for one of them; the entry functions' bodies queued from the
// overrider's packed body.
std::vector<ClassType *> CClass_CovariantBaseResults(Object *function, bool own);
Object *CClass_CovariantEntry(Object *function, ClassType *result);
struct InlineBody;
void CClass_MakeCovariantBodies(Object *function, InlineBody *body);

// Base paths.
bool CClass_IsBaseOf(ClassType *base, ClassType *derived);
// The virtual-base record of `vbase` in `tclass` (its offset there); an
// internal error when the class has no such virtual base.
VirtualBaseRecord *CClass_GetVBase(ClassType *tclass, ClassType *vbase);
ClassPath *CClass_FindBaseClassPath(ClassType *derived, ClassType *base, int16_t *depth, uint8_t *ambiguous);
bool CClass_CheckBasePath(ClassType *derived, ClassType *base, int16_t *depth, bool checkAccess, bool report);
ENode *CClass_ApplyBasePath(ClassPath *path, ENode *pointer, bool reverse);
ENode *CClass_ClassPointerCast(ENode *pointer, ClassType *from, ClassType *to, bool isExplicit, bool report,
                               bool checkAccess);
ENode *CClass_BaseSubobjectAddress(ENode *pointer, ClassType *derived, ClassType *base);
int32_t CClass_GetPathOffset(ClassPath *path);
// True when every `base` subobject of `derived` lies inside an `inner`
// subobject.
bool CClass_BaseDominates(ClassType *derived, ClassType *inner, ClassType *base);
// True when the first base path gives better access than the second.
bool CClass_IsMoreAccessiblePath(ClassPath *first, ClassPath *second);

// Access control.
uint8_t CClass_GetInheritedAccess(ClassType *x, ClassType *m, uint8_t access);
bool CClass_ContextIsFriendOrMember(ClassType *tclass);
// While a friend function's declarator is read: the class that befriends
// it, whose members the declarator (default arguments, types) may name.
extern ClassType *CClass_FriendDeclaratorClass;
bool CClass_IsMemberAccessible(ClassType *objectClass, ClassType *naming, ClassType *declaring, uint8_t access);
bool CClass_IsBaseAccessible(ClassType *naming, ClassType *base);
void CClass_CheckPathAccess(ClassType *objectClass, ClassType *naming, ClassType *declaring, uint8_t access,
                            Object *member, NameNode *name);
// A member type named at namespace scope before the declarator that may
// make the declaration a member or friend of its class: checked once the
// declarator is known, at the position where it was named.
void CClass_AppendDeferredAccess(ClassType *naming, ClassType *declaring, uint8_t access, NameNode *name);
// Runs the checks kept since the declaration began, from the context of
// the class its declarator's qualified name names (or none) and of the
// function it declares (or none); none are kept after.
void CClass_CheckDeferredAccess(ClassType *tclass, Object *function);
// A declaration begins: the checks of one left unchecked are dropped.
void CClass_DropDeferredAccess();
// Where the kept checks end now. A declaration read within another (an
// instance's, read where it is first named) has its own checks: those
// kept since `mark` run from its context, or are dropped when it
// declares nothing; the enclosing declaration's stay.
std::size_t CClass_DeferredAccessMark();
void CClass_CheckDeferredAccessSince(std::size_t mark, ClassType *tclass, Object *function);
void CClass_DropDeferredAccessSince(std::size_t mark);

// `this` and data members.
Object *CClass_FindThisParameter();
ENode *CClass_CreateThisExpr();
ENode *CClass_AccessMember(ENode *lvalue, Type *type, uint32_t qual, int32_t offset);
Type *CClass_MemberAccessQualifiers(Type *type, uint32_t qual, uint16_t objectFlags, uint32_t *outQual);
Type *CClass_CopyTypeChain(Type *type);
// The offset, or -1 not found, -2 ambiguous, -3 through a virtual base.
int32_t CClass_FindDataMemberOffset(ClassType *tclass, NameNode *name, ClassMember **member);

// The classes completed in this unit, in the order they were completed.
const std::vector<ClassType *> &CClass_CompletedClasses();
// A loaded precompiled header's classes come first.
void CClass_RestoreCompletedClasses(const std::vector<ClassType *> &classes);
// The friends each class has named, for a precompiled header to keep and
// give back to the compile that loads it.
struct FriendRecord {
    ClassType *tclass;
    std::vector<Object *> functions;
    std::vector<ClassType *> classes;
};
const std::vector<FriendRecord> &CClass_Friends();
void CClass_RestoreFriends(const std::vector<FriendRecord> &records);

// Virtual-function table data, thunks and deferred class output
// (CClassVTable.cpp).
//
// A this-adjusting thunk: code that adds `adjustment` (and, with a
// displacement slot, the construction displacement read at `displacement`
// from the incoming `this`; -1 none) and jumps to the target.
struct CClassThunk {
    Object *thunk;
    Object *target;
    int32_t adjustment;
    int32_t second;        // always 0
    int32_t displacement;  // -1: none
    // For an overrider in a virtual base, read under a displacement: the
    // move from the slot's subobject to the complete class and the offsets
    // of the virtual-base pointers followed from there.
    int32_t toComplete = 0;
    std::vector<int32_t> basePath;
};
// The table's data object of a laid-out class whose table is `size` bytes
// (class layout calls it); decides first whether the class has a key
// function, whose definition then carries the table.
Object *CClass_MakeVTableObject(ClassType *tclass, int32_t size);
// Builds the image of the class's table and declares the object's data.
void CClass_BuildVTableData(ClassType *tclass, Object *table);
// The thunk of the list for (target, adjustment, displacement and the way
// to the overrider's virtual base), made on first need.
Object *CClass_GetThunk(Object *target, int32_t adjustment, int32_t displacement, int32_t toComplete = 0,
                        const std::vector<int32_t> &basePath = {});
const std::vector<CClassThunk> &CClass_Thunks();
// True when some table, type descriptor or member was emitted; the
// end-of-unit loop calls it until nothing more is.
bool CClass_EmitPendingClassData();
void CClass_ExportImplicitMembers(ClassType *tclass);
// The code of every thunk, at the end of the unit.
void CClass_GenerateThunks();
// Empties the thunk list and the marks of the completed classes.
void CClass_ResetVTableState();
