// Single-precision floating point on the 3DNow! extension of the MMX
// registers: with the `3dnow` option the float pseudo-operations whose
// values can all live in MMX registers become 3DNow!/MMX instructions; the
// rest stay for the x87 register-stack pass.
#pragma once

#include <cstdint>

struct Oper;

// Runs once per function after statement code generation and before the MMX
// allocator and the x87 pass: decides for every floating virtual register
// whether it lives in an MMX register or stays with the x87 unit, and
// rewrites the pseudo-ops of the MMX-class registers. The MMX registers are
// the x87 stack, so no x87 value is live across the code it writes; values
// change units only through memory.
void generate_mmx_code();

// The operand MMX code uses for `in` (written into `out`, which is
// returned): an MMX-class floating register becomes its MMX register,
// anything else is copied unchanged. Valid during generate_mmx_code.
Oper *FixupK63D(const Oper *in, Oper *out);

// True for an MMX register operand, and for a floating virtual register that
// generate_mmx_code gave the MMX class.
bool K63DFloat_IsMMOperand(const Oper *op);

// Gives a floating virtual register not yet decided to the x87 unit, with
// every instruction of its stretch; false when it was decided already.
// Valid during generate_mmx_code.
bool K63DFloat_ForceX87(uint16_t reg);
