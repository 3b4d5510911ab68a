// Register classes and the register model of the x86 target.
//
// Only what the target description asks is here so far.
#pragma once

#include <cstddef>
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

// Graph colouring, written once for every class that uses it: the current
// class builds the graph of its registers, the colouring takes off the
// graph those with fewer neighbours than the physical registers left to
// them, the cheapest spill when none is left (optimistically: it may still
// find a colour), and colours them in reverse order. What becomes of the
// registers that find none is the class's: spill code and another round,
// or a home in memory.
struct ColourGraph {
    std::vector<uint16_t> nodes;  // the registers to colour
    // by register number:
    std::vector<std::vector<uint16_t>> neighbours;  // registers that may not share its colour
    std::vector<uint32_t> blocked;                  // physical registers it may not take
    std::vector<uint16_t> favored;                  // taken first when free (kNoReg: none)
    std::vector<uint32_t> refCount;                 // its mentions
    std::vector<uint64_t> cost;                     // what a spill's loads and stores cost
    std::vector<uint64_t> span;                     // the positions its value holds a register
    // Registers that cannot be spilled (their value is already a spill's):
    // one that finds no colour takes a spillable neighbour's instead.
    std::vector<uint8_t> lastResort;
    // Where its stretch begins and ends (empty: the class keeps no order of
    // positions): with `parallelize_registers` a colour whose last holder
    // ended just before, or whose next one starts just after, is taken
    // after the others.
    std::vector<uint32_t> start, end;
    std::vector<uint32_t> sought;   // physical registers ranked above their like
    std::vector<uint32_t> shunned;  // physical registers taken only when no other is free
    std::vector<uint16_t> colour;   // the result (kNoReg: none)
    void resize(size_t count);
};

struct RegClassInfo {
    const char *name;
    uint32_t physRegCount;
    uint32_t allocatable;              // the physical registers it may give
    std::vector<uint16_t> allocOrder;  // tried in this order
    // Run once before the first round (null: nothing to do): the x87 class
    // marks the regions of its stack slots.
    void (*markStackUsage)();
    // Builds a round's graph; false when the function is too large for
    // colouring.
    bool (*buildGraph)(ColourGraph &graph);
    // Takes the registers that found no colour; true when they were
    // rewritten to memory and the class colours again.
    bool (*spill)(const ColourGraph &graph, const std::vector<uint16_t> &victims);
    // Takes the colours of the last round.
    void (*assign)(const ColourGraph &graph);
    bool allocated;  // false: colouring gave up and the class allocates otherwise
    // Run once before the first round with `opt_dead_assignments` (null:
    // the class keeps every definition): the instructions whose only effect
    // is a value no instruction reads become NOOPs.
    void (*removeDeadStores)() = nullptr;
    // The physical registers the function may change without saving: one
    // outside them that no register of this round has taken yet ranks below
    // those already taken, so that few need a save.
    uint32_t scratch = 0xFFFFFFFFu;
};
extern RegClassInfo *RegAll_CurrentClass;
// What a mention weighs in a spill's cost, by the loops that hold it.
uint64_t RegAll_LoopWeight(uint8_t depth);
// Colours the current class.
void GenRegAll_ColorRegs();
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
Object *RegAll_FloatVariableObject(uint16_t reg);       // null for any other register
std::vector<uint16_t> RegAll_FloatVariableRegisters();  // in the order they were given
// Gives a floating variable (a local or an argument) its x87 register.
void RegAll_AddFloatVariableRegister(Object *variable, uint16_t reg);
// A floating variable whose value another unit's lowering took over: the x87
// passes no longer keep or load it.
void RegAll_DropFloatVariableRegister(uint16_t reg);
// After the x87 pass: the stack depth agrees on every way into each label,
// every call but those of the x87 helpers finds the stack empty, and the
// function ends with it empty (or holding only the result, with
// `resultOnStack`). Functions with inline assembler are not judged here.
bool FPRegAll_CheckStack(bool resultOnStack);

// Arguments held in integer registers come from their frame slots (a
// register parameter is stored there first). Without
// `late_argument_loading` every one is loaded where the function begins;
// with it the integer allocation places each load where the value is
// first needed, once the registers are chosen and before its spill code,
// and an argument whose incoming value nothing reads is not loaded.
//
// Marks the end of the entry code generated so far: a load at the
// function's start goes after it, behind the stores of register
// parameters. `naked`: a function of inline assembler alone, whose
// arguments nothing loads.
void RegAll_MarkArgumentEntry(bool naked);
// Places the loads of all arguments: at the insertion point with
// `atEntry` (the entry code being generated), otherwise where
// FindFirstVRRead says, after the integer registers were chosen.
void FindFirstArgumentRead(bool atEntry);
// The instruction before which the argument's register `reg` must be
// loaded, null when the incoming value is never read. The load goes where
// the register is first named when that block dominates every place the
// register is live from there on and lies on no cycle of the flow graph;
// otherwise at the start of the latest such block that dominates them
// all; otherwise where the function begins.
struct Inst;
// What every argument's load point reads of the function: its start, its
// instructions by number, each register's first mention and the blocks on
// cycles of the flow graph, found once for all the arguments.
struct ArgumentReadWork;
Inst *FindFirstVRRead(ArgumentReadWork &work, uint16_t reg, Object *argument);
// The same with work of its own.
Inst *FindFirstVRRead(uint16_t reg, Object *argument);
// Builds and inserts the load(s) of one argument before `before` (null:
// at the insertion point); nothing when it lives in memory or its register
// went there.
void RegAll_LoadArgumentIntoRegister(Inst *before, Object *argument, bool useVirtualNumbers, bool atEntry);
// Where the argument (its high half of a register pair with `highHalf`)
// comes from and goes to, with the move and its size code; false when the
// two are one place. Past allocation (not `atEntry`) a register whose value
// went to memory lives in the argument's own slot.
bool GetArgumentLocations(Object *argument, bool highHalf, bool useVirtualNumbers, bool atEntry, uint16_t *opcode,
                          Oper *source, Oper *destination, int8_t *size);
