// The x87 register-stack pass: turns the floating pseudo-operations over x87
// virtual registers into x87 instructions on the eight-deep register stack.
#pragma once

#include <cstdint>

// Condition codes of the instruction record as the floating code uses them.
enum : uint8_t {
    CC_B = 0,
    CC_AE = 1,
    CC_BE = 2,
    CC_A = 3,
    CC_E = 4,
    CC_NE = 5,
    CC_P = 14,
    CC_NP = 15,
    CC_U = 16,
    CC_NU = 17,
};

// Rewrites the function's instruction list; runs before integer allocation.
void StackFloat_GenInsts();

// Folds loads into the floating operation or copy that follows them in the
// block: t = load m; t = t + u (or t * u), with u used for the last time
// there, becomes u = u + m, and t is u afterwards; t = load m; u = t, with
// t used no more, becomes u = load m. Ten-byte values are not folded into
// arithmetic; variables' registers are never renamed. Returns whether it
// changed anything.
bool FPRegAll_CombineLoads();

// Memory-to-memory floating copies (a load into a temporary that only the
// next floating instruction of the block, a store, reads) become integer
// moves: the value is copied bit for bit and the x87 stack is not touched.
// Eight-byte copies are made so only on the processors where two integer
// moves beat the x87. The reads stay where the load was and the writes
// where the store was. `mask` names the register kinds the copies may use;
// the vector units' own copies are made by their lowerings, so integer
// registers are the only kind taken here.
void StackFloat_CombineLoadStore(int mask);

// After the pass: inline-assembler instructions whose pushes or pops would
// leave the eight-register stack are reported (overflow, underflow) and the
// stack model is corrected so that the rest of the function is judged as if
// the stack had been full or empty there.
void StackFloat_FixupBadInlineFPAsm();
