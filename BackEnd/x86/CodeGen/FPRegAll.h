// The x87 class ahead of the register-stack pass: the depth the stack has
// before every instruction, whether the variables' registers may keep stack
// slots at all, and the services that change the depth at a point.
#pragma once

#include <cstdint>

struct Inst;
struct BEFNode;

// The class driver, run before the stack pass: folds loads into the
// operation or copy that follows them, finds the depth of the stack before
// every instruction and, where that depth cannot be followed through the
// whole function (or the function's ways in are not all the compiler's
// own), sends every variable's register to its frame slot. `threeDNowCall`:
// the function has the 3DNow! convention.
void GenRegAll_ColorFPRegs(bool threeDNowCall);
// Where the function's value goes (the mode of its return-value operand),
// set before the driver runs.
void FPRegAll_SetReturnMode(uint8_t mode);

// Whether GenRegAll_ColorFPRegs of the current function left the variables'
// registers in their frame slots.
bool FPRegAll_VariablesSpilled();

// The depth check over the pseudo-operations: every instruction's `fpDepth`
// (the top index before it, 8 = empty) and each block's depth at entry and
// exit. A temporary of one block is pushed where it is first named and
// popped where it is last named; variables' registers, and temporaries that
// live across blocks, are not counted. False when an instruction's effect
// cannot be known or two ways into a block bring different depths.
bool FPRegAll_CheckStack();
int32_t FPRegAll_BlockEntryDepth(const BEFNode *block);  // -1: not reached
int32_t FPRegAll_BlockExitDepth(const BEFNode *block);

// Changes the depth by d at a point: -d FLDZ placeholders for d < 0; for
// d > 0 pops, two at a time with FUCOMPP (which, unlike FCOMPP, raises no
// invalid-operation flag for a quiet NaN left there) and a single one with
// FSTP ST(0) (FFREEP ST(0) on the Athlons). AdjustAfter chains the new instructions
// after `inst`, AdjustBefore puts them in front of it; both return the last
// instruction made (or `inst` when d is 0).
Inst *FPRegAll_AdjustAfter(Inst *inst, int32_t d);
Inst *FPRegAll_AdjustBefore(Inst *inst, int32_t d);

// The module's state of one function.
void FPRegAll_Reset();
