/*
 * Answers questions about a front-end type's identity, width, signedness and range. The constant
 * and limit functions take their width from IRO_TypeBits and their sign rule from IRO_IsUnsigned,
 * so a change to either shifts all of them together. Pointers count as unsigned, and values travel
 * in a 64-bit word extended from the type's own width.
 */
#include "FrontEnd/Optimizer/IroType.h"

#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CParser.h"

bool IRO_TypesMatch(Type *a, Type *b)
{
    if (a == b)
        return true;
    if (!a || !b)
        return false;
    if (a->kind == TK_BITFIELD && b->kind == TK_BITFIELD) {
        auto *x = static_cast<BitfieldType *>(a), *y = static_cast<BitfieldType *>(b);
        return x->bitfieldType == y->bitfieldType && x->offset == y->offset && x->bitlength == y->bitlength;
    }
    if (a->kind == TK_POINTER && b->kind == TK_POINTER)
        return true;
    return CParser_IsSameType(a, b);
}

Type *IRO_OptimizerType(Type *type) { return type; }

uint32_t IRO_TypeBits(const Type *type) { return type ? 8 * type->size : 0; }

bool IRO_IsUnsigned(const Type *type) { return type && (type->kind == TK_POINTER || CParser_IsUnsignedType(type)); }

bool IRO_IsIntegralType(const Type *type) { return type && type->kind == TK_INT; }

bool IRO_IsFloatingType(const Type *type) { return type && type->kind == TK_FLOAT; }

bool IRO_IsPointerType(const Type *type) { return type && type->kind == TK_POINTER; }

void IRO_NormalizeConstForType(uint64_t *value, const Type *type)
{
    if (!type)
        return;
    // `bool` tests for zero before any bits are cut: 256 becomes 1, where masking to 8 bits would
    // give 0.
    if (type->kind == TK_INT && (static_cast<const IntegralType *>(type)->integral & 0xFF) == IT_BOOL) {
        *value = *value != 0;
        return;
    }
    uint32_t bits = IRO_TypeBits(type);
    // A 64-bit value already fills the word, and the shift by 64 below would be undefined.
    if (bits == 0 || bits >= 64)
        return;
    uint64_t mask = (uint64_t(1) << bits) - 1;
    uint64_t v = *value & mask;
    // In a signed 8-bit type 0xFF has bit 7 set and becomes all ones, that is -1; in an unsigned
    // one it stays 255.
    if (!IRO_IsUnsigned(type) && (v >> (bits - 1)) & 1)
        v |= ~mask;
    *value = v;
}

uint64_t IRO_TypeMinValue(const Type *type)
{
    uint32_t bits = IRO_TypeBits(type);
    if (IRO_IsUnsigned(type) || bits == 0 || bits > 64)
        return 0;
    // Sign-extended like a normalized constant: 8 bits give 0xFFFFFFFFFFFFFF80, or -128.
    return ~uint64_t(0) << (bits - 1);
}

uint64_t IRO_TypeMaxValue(const Type *type)
{
    uint32_t bits = IRO_TypeBits(type);
    if (bits == 0 || bits > 64)
        bits = 64;
    uint64_t all = bits == 64 ? ~uint64_t(0) : (uint64_t(1) << bits) - 1;
    return IRO_IsUnsigned(type) ? all : all >> 1;
}

Type *IRO_UnsignedPartner(const Type *type)
{
    if (type && (type->kind == TK_INT || type->kind == TK_ENUM || type->kind == TK_POINTER)) {
        if (type->kind == TK_INT) {
            // `long` can have the size of `int`, so the switch on size alone could not tell them
            // apart.
            int code = static_cast<const IntegralType *>(type)->integral & 0xFF;
            if (code == IT_LONG || code == IT_ULONG)
                return &stunsignedlong;
        }
        switch (type->size) {
        case 1: return &stunsignedchar;
        case 2: return &stunsignedshort;
        case 4: return &stunsignedint;
        case 8: return &stunsignedlonglong;
        default: break;
        }
    }
    CError_Internal("FrontEnd/Optimizer/IroType", __LINE__);
}

Type *IRO_LogicalResultType() { return copts.cplusplus && copts.bool_ ? &stbool : &stsignedint; }
