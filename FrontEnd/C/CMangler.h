// Name decoration: link names of objects, the decorated names of C++
// entities in the Microsoft scheme, operator names and the interned special
// member names.
#pragma once

#include <cstdint>
#include <string>

struct ClassType;
struct NameNode;
struct Object;
struct ScopeRecord;
struct TemplArg;
struct Type;

// The readable form of an operator's interned code name ("operator new"
// ...), or null for other names.
const char *CMangler_GetOperatorName(NameNode *name);

// The interned operator-function name of an operator token, or null.
NameNode *CMangler_OperatorCode(int16_t token);

// The name of a conversion function to the type with the qualifier word's
// const and volatile bits: "?B", "?A".."?D" for a qualified target, then
// the target's encoding.
NameNode *CMangler_ConversionFuncName(Type *type, uint32_t qual);

// The object's link name, cached in the object; equal link names are one
// interned record. C names: '_' before the name ("__imp_" first for an
// imported object), functions by their calling convention ('@' and
// "@bytes" for __fastcall, "@bytes" after __stdcall names). Objects with
// C++ linkage get their decorated name; `main` stays "_main".
NameNode *CMangler_GetLinkName(Object *object);

// Interns the special member names.
void CMangler_Init();

// The special member names, interned by CMangler_Init and compared by
// identity: constructor, destructor, array, virtual-base and scalar
// deleting destructors. Null until interned.
extern NameNode *CMangler_ConstructorName;
extern NameNode *CMangler_DestructorName;
extern NameNode *CMangler_ArrayDestructorName;
extern NameNode *CMangler_VBaseDestructorName;
extern NameNode *CMangler_ScalarDeleteDestructorName;
extern NameNode *CMangler_AssignName;

// ---- the encoders ---------------------------------------------------------
// They append to the name under construction. Every name starts with
// CMangler_BeginName, which empties the text and both back-reference tables
// (ten name fragments, ten parameter encodings).

void CMangler_BeginName();
// The text built so far.
std::string &CMangler_Text();
// Interns the text built so far.
NameNode *CMangler_Intern();

// A name fragment: operator and special codes as they are, a repeated
// fragment as its back-reference digit, else the name (a leading '@'
// written '~', "@unnamed@..." as "~unnamed~...") and '@'.
void CMangler_EncodeName(const char *name);
// 0 "A@", 1..10 "0".."9", above as hex digits 'A'..'P' and '@'; '?' first
// for a negative number.
void CMangler_EncodeNumber(int64_t value);
// The type with its qualifier word; `altQual` and `forceConst` serve the
// element pointers of arrays and array parameters.
void CMangler_EncodeType(Type *type, uint32_t qual, uint32_t altQual, bool forceConst);
// Calling convention, result, parameters and "@Z" (or "XZ"/"ZZ").
void CMangler_EncodeFunctionType(Type *type, bool explicitThis);
// The type of a variable and its storage letter.
void CMangler_EncodeDataType(Object *object);
// The decorated name of a data object or function (no reset).
void CMangler_EncodeObjectName(Object *object);
// The names of a scope and the named scopes around it, innermost first; a
// class declared in a function body ends the path with "?" its number "?"
// and the function's decorated name.
void CMangler_EncodeScopePath(ScopeRecord *scope);
// The number of the next local static or local class of this name in the
// function, counted from 1.
int32_t CMangler_NextLocalIndex(Object *function, NameNode *name);
// Records a class declared in the function's body (once per class).
void CMangler_NoteLocalClass(ClassType *tclass, Object *function);
// A local class's function and number (null when it has none), and a
// class loaded from a precompiled header getting them back.
Object *CMangler_LocalHome(const ClassType *tclass, int32_t *index);
void CMangler_RestoreLocalClass(const ClassType *tclass, Object *function, int32_t index);
// The arguments of a template instance; `ofFunction` for a function
// template's, whose null member pointers are written as plain constants.
void CMangler_EncodeTemplateArgs(TemplArg *args, bool ofFunction = false);
// A use of a member-pointer type (or an array of them) that needs its
// size: the class, when only declared, keeps the member pointers of every
// field in Microsoft's decoration.
void CMangler_NoteMemberPointerSize(Type *type);
// The member slot a member function took in its class's body (its place
// in declaration order), noted before class completion clears it.
void CMangler_NoteMemberSlot(Object *function, int32_t slot);
// While set, top-level const/volatile are written ("$$C") and arrays in
// full ("$$BY").
extern uint8_t CMangler_EncodeTopQualifiers;

// The template-argument list of a function-template instance, or null; the
// template module sets it, and without it no function is an instance.
extern TemplArg *(*CMangler_InstanceArgs)(Object *function);

// ---- special decorated names (CManglerSpecial.cpp) -----------------------

// The virtual-function table of a class: "??_7" scope path "@6B@~".
NameNode *CMangler_VTableName(ClassType *tclass);
// The compiler's own run-time type descriptor: "??_R0" type "@8~".
NameNode *CMangler_TypeDescriptorName(Type *type, uint32_t qual);
// The exception tables' type descriptor: "??_R0" type "@8".
NameNode *CMangler_EHTypeDescriptorName(Type *type, uint32_t qual);
// Appends (or, without `append`, writes anew) the encoding of a type for
// the exception tables: "?A" first for a class type; not interned.
void CMangler_MangleType(Type *type, uint32_t qual, bool append);
// The name of a class-template instance: "?$" name arguments (the class
// name's '@' is added where the class is written).
NameNode *CMangler_TemplateInstanceName(NameNode *templateName, TemplArg *args);
// The lookup key "<link name>@@<class path>@" of a function in a class.
NameNode *CMangler_PathName(Object *function, ClassType *tclass);
// Stores the link name of a function's local static, of the static's guard
// and of a function-local string literal object.
void CMangler_LocalObjectName(Object *local, Object *function, int32_t scopeIndex);
void CMangler_GuardName(Object *guard, Object *guarded);
void CMangler_ResetGuardNames();  // at the start of each file
void CMangler_LocalStringName(Object *string, Object *function, int32_t index);
// A this-adjusting thunk: "@" minus the adjustment "@" and the target's
// link name; a thunk with a second adjustment or a construction-
// displacement slot (third > 0) carries all three numbers,
// "@-adj@second@third@", so that thunks that differ only in their
// displacement get different names.
// A thunk that follows virtual-base pointers carries their offsets after
// the three numbers, each ended by "@".
NameNode *CMangler_ThunkName(Object *function, int32_t adjustment, int32_t second, int32_t third,
                             const int32_t *path = nullptr, int pathCount = 0);
