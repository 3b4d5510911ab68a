// Name decoration: operator names and the interned special member names.
//
// STAND-IN: only what the diagnostics read; the mangler fills it.
#pragma once

struct NameNode;

// The readable form of an operator's interned code name ("operator new"
// ...), or null for other names.
const char *CMangler_GetOperatorName(NameNode *name);

// The special member names, interned by CMangler_Init and compared by
// identity: constructor, destructor, array, virtual-base and scalar
// deleting destructors. Null until interned.
extern NameNode *CMangler_ConstructorName;
extern NameNode *CMangler_DestructorName;
extern NameNode *CMangler_ArrayDestructorName;
extern NameNode *CMangler_VBaseDestructorName;
extern NameNode *CMangler_ScalarDeleteDestructorName;

struct Object;

// The object's link name, interned. STAND-IN until name decoration is built:
// the C form only, '_' before the name.
NameNode *CMangler_GetLinkName(Object *object);
