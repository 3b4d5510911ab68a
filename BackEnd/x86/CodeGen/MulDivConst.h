// Multiplication, division and remainder of 32-bit integers by a constant:
// shift-and-add sequences for products, reciprocal multiplications for
// quotients and remainders. Instructions are appended at the insertion point.
#pragma once

#include <cstdint>

#include "BackEnd/x86/CodeGen/Oper.h"

// *result = the operand that holds x × k (mod 2^32); k is a constant operand.
void CodeGen_GenMulByConst(Oper *result, Oper x, Oper k);
// d = s × 2^n for 0 <= n <= 31 (d and s registers).
void CodeGen_GenShlByConst(Oper d, Oper s, int n);
// *result = x / k, or x % k with `remainder`; C's truncating division.
void CodeGen_GenSignedDivByConst(Oper *result, Oper x, Oper k, bool remainder);
void CodeGen_GenUnsignedDivByConst(Oper *result, Oper x, Oper k, bool remainder);

// The reciprocals, exposed for tests: the signed magic of 3 <= d <= 2^31-2
// (not a power of two) and the unsigned magic of an odd d >= 3 below 2^31.
struct SignedMagic {
    uint32_t multiplier;
    int shift;
    bool addBack;
};
struct UnsignedMagic {
    uint32_t multiplier;
    int shift;
    bool increment;
};
SignedMagic CodeGen_SignedMagic(uint32_t d);
UnsignedMagic CodeGen_UnsignedMagic(uint32_t c);

struct Type;
// The expression code's hook: a doubleword multiplication with a constant
// factor, or division or remainder by a constant, of operator `kind` (an
// ENode kind, plain or compound) on operands a and b of `type`. Returns false
// (nothing emitted) for every other operation.
bool GenExpr_GenByConst(uint8_t kind, Oper a, Oper b, const Type *type, Oper *result);
