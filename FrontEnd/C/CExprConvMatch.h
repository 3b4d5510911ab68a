// Conversions: the conversion of an expression to another type (assignments,
// arguments, returns, initializers, casts, operands), and the grading of
// implicit conversion sequences that overload resolution compares.
#pragma once

#include <cstdint>

#include "FrontEnd/C/CExpr2.h"

struct ScopeObjectList;

// One standard conversion sequence. Exact-match grade is the absence of both
// promotion and conversion.
struct ConvMatch {
    Type *sourceType;     // after array/function decay
    Type *targetType;     // for a reference target the referred type
    uint32_t sourceQual;  // the expression's flags & 3
    uint32_t targetQual;  // the target's qualifier word
    uint8_t qualAdjusted;
    uint8_t promotion;
    uint8_t conversion;
    uint8_t referenceBinding;
    uint8_t rvalueRefTarget;
    uint8_t rvalueBound;
};

// A larger rank is better.
enum ConversionRank : uint8_t {
    CONV_RANK_NONE = 0,  // no conversion needed, or no implicit object argument
    CONV_RANK_ELLIPSIS = 1,
    CONV_RANK_USER = 2,
    CONV_RANK_STANDARD = 3,
};

// One implicit conversion sequence: a standard one (rank 3), or a
// user-defined one (rank 2) through `function` followed by `match` (from the
// conversion function's result to the target, or from the argument to the
// constructor's first parameter).
struct ImplicitConvSeq {
    uint8_t rank;
    Object *function;
    ConvMatch match;
};

// Grades for CConv_SetMatch.
enum : uint8_t {
    CONV_GRADE_EXACT = 0,
    CONV_GRADE_PROMOTION = 1,
    CONV_GRADE_CONVERSION = 2,
};

ENode *CConv_Convert(ENode *e, Type *type, uint32_t qual, bool isExplicit, bool checkAccess);
ENode *CConv_ImplicitConvert(ENode *e, Type *type, uint32_t qual, bool checkAccess);
bool CConv_CanImplicitlyConvert(ENode *e, Type *type, uint32_t qual);
bool CConv_StandardConversion(ENode *e, Type *type, uint32_t qual, bool allowRvalue, ConvMatch *match);
// With `build` the built expression, else a non-null marker; null when no
// user-defined conversion exists.
ENode *CConv_UserDefinedConversion(ENode *e, Type *type, uint32_t qual, ImplicitConvSeq *out, bool build,
                                   bool allowExplicit, bool nonConstRef);
// The address of the bound object, or null when a temporary is needed.
ENode *CConv_BindReference(ENode *e, Type *type, uint32_t qual, bool noCopyCheck);
// 0 incompatible, 1 the same type, 2 `type1` is a base class of `type2`.
int CConv_IsReferenceCompatible(Type *type1, uint32_t qual1, Type *type2, uint32_t qual2);
bool CConv_IsBetterConversion(const ConvMatch *a, const ConvMatch *b);
bool CConv_SetMatch(ENode *e, Type *type, uint32_t qual, uint8_t grade, bool isReference, bool rvalueRefTarget,
                    bool allowRvalue, ConvMatch *match);
// `out` null: test only.
bool CConv_ResolveOverloadToPointer(ScopeObjectList *list, void *templateArgs, Type *type, ENode **out);
ENode *CConv_ConvertToBaseClass(ENode *e, Type *base, uint32_t qual, bool checkAccess, bool pathFlag, bool makeLValue);
