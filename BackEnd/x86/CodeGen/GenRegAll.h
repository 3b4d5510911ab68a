// Register classes and the register model of the x86 target.
//
// Only what the target description asks is here so far.
#pragma once

#include <cstdint>
#include <vector>

struct Type;

// Register-type mask bits.
enum : uint32_t {
    REGTYPE_GENERAL = 0x02,
    REGTYPE_X87 = 0x04,
    REGTYPE_MMX = 0x08,
    REGTYPE_XMM = 0x20,
};

// The register classes a value of the type may live in.
uint32_t RegAll_GetTypeRegType(Type *type, bool isRegisterStorage, bool isCompilerTemp);

// Register model, by register class (0 general, 1 x87, 2 MMX, 3 XMM) and
// physical register number 0..7.
const char *RegAll_GetRegisterName(int regClass, int reg);
uint32_t RegAll_GetScratchRegs(int regClass);  // not preserved across calls
extern uint32_t RegAll_GlobalRegisterVars[4];  // taken by global register variables

// Virtual registers: numbers 8 and up of each class (0 integer, 1 x87, 2 MMX,
// 3 XMM), never reused within a function, with the forced-register bindings
// that operand validation and overlap tests read.
extern uint16_t RegAll_NextVirtRegNumber[4];
// A new virtual register of the class. Running out of numbers reports the
// message and abandons the function (throws RegAll_FunctionAbandoned).
uint16_t RegAll_NewVirtReg(int regClass);
// A new integer virtual register as an operand; bound to a physical register.
struct Oper;
Oper RegAll_NewTemp();
Oper RegAll_NewForcedTemp(uint16_t physical);
// Whether an integer operand is an expression temporary that a code sequence
// may overwrite in place: a virtual register that belongs to no variable and
// is not bound to a physical register. A variable's register is read where
// it is and copied before anything changes it.
bool RegAll_IsTempReg(const Oper &op);
struct RegAll_FunctionAbandoned {};
// Integer registers the allocation gave to callee-saved registers (bit n for
// register n), valid after RegAll_AllocateIntegerRegs.
extern uint32_t RegAll_UsedNonVolatile;
// Integer class at the lowest optimisation level: every virtual register gets
// a physical one for the stretch of the list between its first and last
// occurrence, avoiding the physical registers that stretch names or changes;
// a virtual register marked whole-function lives across the whole list.
// When optimizing under `register_coloring` a graph colouring allocates
// instead, merging copy-connected registers and choosing spills by the
// loop-weighted cost of their uses.
void RegAll_AllocateIntegerRegs();
// XMM class: each virtual register a physical one over its stretch of the
// list; one whose stretch holds a call, or that finds none free, lives in a
// frame slot. XMM6 and XMM7 carry the slot values.
void RegAll_AllocateXMMRegs();
// The widest size code at which each integer virtual register is named
// (-1 while not recorded): RegAll_NoteOperandSizes records it over the list
// and marks stale the instructions whose effects it changes, as a write
// narrower than the register keeps its other bits and so also reads it.
// The integer allocation records it first; new instructions read it.
void RegAll_NoteOperandSizes();
int8_t RegAll_WidestSize(uint16_t reg);
void RegAll_MarkWholeFunction(uint16_t reg);
void RegAll_ForceRegister(uint8_t mode, uint16_t reg, uint16_t physical);
uint16_t RegAll_GetForcedRegister(uint8_t mode, uint16_t reg);  // 0xFFFF when not forced
void RegAll_ResetVirtRegs();

struct Object;
// Variables held in a virtual register for the whole function: `register`
// locals and parameters of a 4-byte integer or pointer type. A parameter's
// register is loaded from its stack slot where the function begins.
uint16_t RegAll_GetVariableRegister(Object *variable);  // kNoReg when in memory
// When optimizing: gives the function's register candidates their virtual
// registers before any statement's code (locals whose use weight is at
// least 2 and that are not memory-only, `register` locals, explicit register
// requests); a local met afterwards stays in memory.
//
// With `floatVariables` (a function whose x87 stack the compiler alone
// manages), the floating locals and arguments that gain most get x87
// virtual registers as well, above -O1: the x87 pass keeps them on the
// register stack. The gain is the use weight less what the calls the
// variable lives across cost (over `statements`, whose loop weights are
// depths with `weightsAreLoopDepths`).
struct Statement;
void RegAll_AssignVarVirtRegs(bool floatVariables = false, Statement *statements = nullptr,
                              bool weightsAreLoopDepths = false);
uint16_t RegAll_GetFloatVariableRegister(Object *variable);  // kNoReg when in memory
bool RegAll_IsFloatVariableRegister(uint16_t reg);
Object *RegAll_FloatVariableObject(uint16_t reg);  // null for any other register
std::vector<uint16_t> RegAll_FloatVariableRegisters();  // in the order they were given
// Gives a floating variable (a local or an argument) its x87 register.
void RegAll_AddFloatVariableRegister(Object *variable, uint16_t reg);
// After the x87 pass: the stack depth agrees on every way into each label,
// every call but those of the x87 helpers finds the stack empty, and the
// function ends with it empty (or holding only the result, with
// `resultOnStack`). Functions with inline assembler are not judged here.
bool FPRegAll_CheckStack(bool resultOnStack);
void RegAll_LoadArgumentIntoRegister(Object *argument);
