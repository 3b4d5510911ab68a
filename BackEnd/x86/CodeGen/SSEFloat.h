// Scalar floating point on the XMM registers: with the `sse` option the
// float pseudo-operations whose values can all live in XMM registers become
// SSE scalar instructions (single precision, and double with `sse2`); the
// rest stay for the x87 register-stack pass.
#pragma once

#include <cstdint>

struct Oper;

// Runs once per function after statement code generation and before the
// x87 pass: decides for every floating virtual register whether it lives in
// an XMM register or stays with the x87 unit, and rewrites the pseudo-ops
// of the XMM-class registers. Values cross between the units only through
// memory.
void generate_sse_code();

// The operand SSE code uses for `in` (written into `out`, which is
// returned): an XMM-class floating register becomes its XMM register,
// anything else is copied unchanged. Valid during generate_sse_code.
Oper *FixupSSE(const Oper *in, int8_t sizeCode, Oper *out);

// True for an XMM register operand, and for a floating virtual register
// that generate_sse_code gave the XMM class.
bool SSEFloat_IsXMMOperand(const Oper *op);

// Gives a floating virtual register not yet decided to the x87 unit, with
// every instruction of its stretch; false when it was decided already.
// Valid during generate_sse_code.
bool SSEFloat_ForceX87(uint16_t reg);
