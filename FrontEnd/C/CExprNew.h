// Object construction, new and delete expressions, and the points where an
// expression becomes a class object or an explicitly converted value:
// constructor calls at a given address, allocation and deallocation calls,
// single objects and arrays built in allocated memory, the release of that
// memory when a constructor throws, class-object initialisation with copy
// elision, functional casts and null-preserving class-pointer conversions.
#pragma once

#include <cstdint>

#include "FrontEnd/C/CExpr2.h"

struct Type;
struct ClassType;
struct Object;
struct DeclaratorInfo;

// ---- construction, new and delete (CExprNew.cpp) --------------------------

// Constructs an object of `tclass` at `address` (a pointer expression); the
// value is the address, or with `asLvalue` the object. `mostDerived` is the
// class whose constructor passes the virtual-base flag (null: `tclass`).
ENode *CExpr_ConstructorCall(ClassType *tclass, ClassType *mostDerived, ENode *address, ENodeList *args, bool asLvalue,
                             bool noElision, bool checkAccess, uint8_t resolveFlag, uint8_t vbaseMode);
// The zero fill of `size` bytes at `address`; its value is the address.
ENode *CExpr_ZeroFill(ENode *address, uint32_t size);
// Where `e` is the zero fill of a temporary, the operand that holds the
// temporary, else null: a constructor call around the fill builds that
// temporary, and a copy of it may be elided into another object.
ENode **CExpr_ZeroFilledTemp(ENode *e);
// Value-initialisation of an object of `tclass`: a class with a
// constructor of the user's is only constructed, one without is
// zero-filled and then built by its implicit constructor, if it has one.
bool CExpr_ValueInitZeroFills(ClassType *tclass);
// The address to construct a value-initialised object at: `address`, or
// the zero fill that yields it.
ENode *CExpr_ValueInitAddress(ClassType *tclass, ENode *address);
// After the keyword `new` (current token: the one after it).
ENode *CExpr_ParseNewExpr(bool global);
// The abstract declarator of a new-type-id onto declarator->type; the
// run-time outermost dimension, when allowed and written, comes back.
ENode *CExpr_ParseNewDeclarator(DeclaratorInfo *declarator, bool allowRunTimeDimension);
ENode *CExpr_NewExpr(Type *type, uint32_t qual, ENode *count, ENodeList *placement, ENodeList *initializers,
                     bool hasParens, bool global);
ENode *CExpr_NewArray(Type *type, ENode *count, ENodeList *placement, bool valueInit, bool global, uint32_t qual);
ENode *CExpr_CallAllocFunction(Type *type, ENodeList *args, bool global, bool isArray, bool *usedGlobal);
// The node that frees the memory when construction throws, or null; its
// pointer temporary comes back in *temporary.
ENode *CExpr_NewExceptionCleanup(Type *type, ENode *allocation, bool isArray, bool global, Object **temporary);
ENode *CExpr_DeallocCall(Object *function, ENode *pointer, Type *type, bool passSize);
// After the keyword `delete` (current token: the one after it).
ENode *CExpr_ParseDeleteExpr(bool global);
ENode *CExpr_DeleteExpr(ENode *operand, bool global, bool isArray);

// ---- class-object initialisation and casts (CExprClassInit.cpp) ----------

// `object` null: a new temporary. Either `init` or `args` may be given.
ENode *CExpr_InitClassObject(ENode *object, ENode *init, ENodeList *args, ClassType *tclass, uint32_t qual,
                             bool checkAccess, bool noConvert, uint8_t ctorFlag);
ENode *CExpr_CopyClassValue(ENode *e);
ENode *CExpr_ExplicitConvert(ENode *e, Type *type, uint32_t qual);
ENode *CExpr_FunctionalCast(Type *type, uint32_t qual, ENodeList *args);
ENode *CExpr_NullCheckWrap(ENode *result, ENode *pointer);
ENode *CExpr_ClassPointerConvert(ENode *pointer, ClassType *from, ClassType *to, bool flag, bool checkAccess);
