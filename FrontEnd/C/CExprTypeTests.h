// The small tests of types and node qualifiers that the expression builders
// ask again and again.
#pragma once

#include <cstdint>

#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CExpr2.h"

namespace CExprTypes {

// Classifies types by their kind tag and reads pointer qualifiers, integral codes and node
// qualifier bits, changing nothing. The combined tests check the kind first and cast only
// afterwards, so they take a non-null type of whatever kind.
inline uint32_t quals(const ENode *e) { return e->flags & ENODE_FLAG_QUALS; }
inline bool isInt(const Type *t) { return t->kind == TK_INT; }
inline bool isFloat(const Type *t) { return t->kind == TK_FLOAT; }
inline bool isEnum(const Type *t) { return t->kind == TK_ENUM; }
inline bool isPtr(const Type *t) { return t->kind == TK_POINTER; }
inline bool isClass(const Type *t) { return t->kind == TK_CLASS; }
inline bool isArith(const Type *t) { return isInt(t) || isFloat(t); }
// The cast is unchecked, as in ptrQual and codeOf, so the caller must have established the kind
// first.
inline Type *targetOf(const Type *t) { return static_cast<const PointerType *>(t)->target; }
inline uint32_t ptrQual(const Type *t) { return static_cast<const PointerType *>(t)->qual; }
inline bool isReference(const Type *t) { return isPtr(t) && (ptrQual(t) & Q_REFERENCE); }
inline uint32_t codeOf(const Type *t) { return static_cast<const IntegralType *>(t)->integral & 0xFF; }
inline bool isBool(const Type *t) { return isInt(t) && codeOf(t) == IT_BOOL; }

}  // namespace CExprTypes
