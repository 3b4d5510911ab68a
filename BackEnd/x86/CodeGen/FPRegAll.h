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

// What became of a variable's register: kept in one stack slot over the
// region that holds its lifetime, or spilled to its frame slot.
enum : uint8_t {
    VRUnassigned = 0,
    VRAssigned = 2,
    VRSpilled = 6,
    VRForcedOut = 8,
};

// The slot (the top index after its value was pushed; 7 = bottom) a
// variable's register keeps wherever it is live, or -1 when it lives in its
// frame slot.
int8_t FPRegAll_VariableSlot(uint16_t reg);
// Sends a register of the class to its frame home.
void FPRegAll_Spill(uint16_t reg);
// A register's frame home, made on first use: a variable's own object, or
// for any other register a new slot as wide as its value.
struct Oper;
Oper FPRegAll_Home(uint16_t reg);

// The colouring's steps, run by GenRegAll_ColorFPRegs. The regions: from
// each block, those it dominates, not through a block of MMX code nor past
// a call, and without a way in from outside but through the head. A
// variable whose lifetime lies inside a region that starts with an empty
// stack (and is not live into its head) is owned by it; the slots the
// region's own values need are reserved there, as are all slots at a call.
// The rest are spilled.
void MarkStackUsageInRegion();
// Makes every way into a block bring the depth its slots need: placeholders
// and pops at block entries and exits, or on an edge of its own (a new label
// at the end of the function that the branch is retargeted to), and pops
// before calls and exits.
void FPRegAll_AdjustStack();
// An argument kept in a slot is loaded there in the entry block, in place
// of its placeholder.
void FPRegAll_MoveArguments();
// Whether the instruction is a placeholder or a pop that FPRegAll_AdjustStack
// made; the register of the argument an instruction loads into its slot (0
// for any other instruction).
bool FPRegAll_IsAdjustment(const Inst *inst);
uint16_t FPRegAll_ArgumentLoad(const Inst *inst);

// How many leading operands of an x87 instruction get a whole new value
// (the rest are read).
int FPRegAll_OperandsDefined(const Inst *inst);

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
