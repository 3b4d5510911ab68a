// stand-in: the records and the grading entry points of implicit conversion
// sequences, declared here until the conversion module lands with them;
// overload resolution (COverload) is written against exactly these names.
#pragma once

#include <cstdint>

struct ENode;
struct Object;
struct Type;

// One standard conversion sequence. Exact match is the absence of both
// promotion and conversion.
struct ConvMatch {
    Type *sourceType;       // after array/function decay
    Type *targetType;       // for a reference target the referred type
    uint32_t sourceQual;
    uint32_t targetQual;
    uint8_t qualificationAdjusted;
    uint8_t promotion;
    uint8_t conversion;
    uint8_t referenceBinding;
    uint8_t rvalueReferenceTarget;
    uint8_t rvalueBound;
};

// 0 none needed or no implicit object argument, 1 ellipsis, 2 user-defined,
// 3 standard; larger is better.
enum ConversionRank : uint8_t {
    CONV_RANK_NONE = 0,
    CONV_RANK_ELLIPSIS = 1,
    CONV_RANK_USER = 2,
    CONV_RANK_STANDARD = 3,
};

struct ImplicitConvSeq {
    uint8_t rank;
    ConvMatch standard;     // rank 3
    Object *function;       // rank 2: converting constructor or conversion function
    ConvMatch userStandard; // rank 2: the standard sequence it carries
};

bool CConv_StandardConversion(ENode *e, Type *type, uint32_t qual, bool allowRvalueBinding, ConvMatch *match);
ENode *CConv_UserDefinedConversion(ENode *e, Type *type, uint32_t qual, ImplicitConvSeq *out, bool build,
                                   bool allowExplicitConstructors, bool nonConstReference);
bool CConv_IsBetterConversion(const ConvMatch *a, const ConvMatch *b);
// Defined with the expression module's own stand-ins today.
ENode *CConv_Convert(ENode *e, Type *type, uint32_t qual, bool isExplicit, bool checkAccess);
