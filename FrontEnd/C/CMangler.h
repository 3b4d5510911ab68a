// Name decoration: operator names, link names and the interned special
// member names.
//
// STAND-IN: only what the diagnostics, the object records and the
// runtime-support objects read; the name decorator fills it.
#pragma once

#include <cstdint>

struct NameNode;
struct Object;
struct Type;

// The readable form of an operator's interned code name ("operator new"
// ...), or null for other names.
const char *CMangler_GetOperatorName(NameNode *name);

// The interned operator-function name of an operator token, or null.
NameNode *CMangler_OperatorCode(int16_t token);

// The name of a conversion function to the type with the qualifier word's
// const and volatile bits.
NameNode *CMangler_ConversionFuncName(Type *type, uint32_t qual);

// The object's link name, cached in the object; equal link names are one
// interned record. C names: '_' before the name ("__imp_" first for an
// imported object), functions by their calling convention ('@' and
// "@bytes" for __fastcall, "@bytes" after __stdcall names). C++ linkage
// keeps a stand-in form (the name joined with the printed type) until the
// name decorator is built.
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

