// The stack frame of the function being generated: where locals and
// parameters live, the prologue and the epilogue.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

struct Object;
struct Type;

// One slot of the frame: a parameter's (offset 8 and up), a local's or a
// spill slot's (below 0, offsets from the frame pointer before the saved
// registers are placed). A spill slot belongs to a compiler temporary made
// for it. Locals that share bytes are merged into a slot of their own, the
// end of the merged-into chain; the layout fills in the uses.
struct StackLocation {
    uint32_t number;  // in the order made, from 0
    int32_t offset;
    uint32_t size, alignment;
    Object *object;          // null for a merged slot
    bool temporary = false;  // a spill slot: its object is the compiler's
    int32_t firstUse = -1;   // list positions of the first and last frame
    int32_t lastUse = -1;    // reference naming it, -1 for none
    uint32_t usage = 0;      // frame references naming it
    StackLocation *mergedInto = nullptr;
    bool addressed = false;  // its address is taken, or it must stay in memory
    // The list positions where it holds its bytes, as sorted disjoint runs
    // (both ends included), once the layout has found them.
    bool hasLifetime = false;
    std::vector<std::pair<uint32_t, uint32_t>> lifetime;
};
// One slot's line of the machine listing: its number, where it went or
// lies, its size and alignment, and, once the layout has run, its uses and
// lifetime. A null slot prints "(none)".
void StackFrame_DumpLocation(const StackLocation *location);

void StackFrame_Reset();
// A local's or parameter's slot operand before the frame is laid out: the
// object (given its slot here when it has none) and a displacement inside
// it, on the placeholder base EBP.
struct Oper StackFrame_LocalOperand(Object *local, int32_t displacement = 0);
// After the prologue: every such operand becomes the memory operand of its
// slot's final base and displacement (the object is dropped); from ESP,
// measured at its own instruction.
void StackFrame_FixupLocalOperands();
// The base register a local operand is addressed through: the final one
// once the frame is chosen, the placeholder before.
uint16_t StackFrame_GetLocalOperandBase(const struct Oper *op);
// The slot an object's bytes lie in, following the slots it was merged
// into; null for none.
const StackLocation *StackFrame_GetFinalStackLocation(const Object *object);
// The offset from the frame base, before the layout moves it, that a local
// operand or an [EBP + d] operand without index or segment names; false for
// another.
bool StackFrame_FrameOffset(const struct Oper *op, int32_t *offset);
// The slot made for a local or parameter (its first, even once merged),
// null for none.
const StackLocation *StackFrame_GetStackLocation(const Object *object);
// Parameter offsets from the frame pointer (first at 8) and the bytes the
// function pops on return.
void StackFrame_AssignArgumentLocations(Object *function);
// The frame-pointer displacement of a local or parameter; a local gets its
// place below the saved registers on first use.
int32_t StackFrame_GetLocalOffset(Object *local);
bool StackFrame_IsArgument(Object *local);
// A frame slot of `size` bytes for a value that lives in memory, on a
// multiple of `align` (a power of two) from the frame's aligned base: a new
// compiler temporary owns it, and the result is that temporary's local
// operand (displacement 0), resolved with the others after allocation.
struct Oper StackFrame_NewSpillLocation(uint32_t size, uint32_t align = 4);
// The frame would gain from an alignment of `align` bytes (a power of
// two): an aligned frame gets at least that much.
void StackFrame_SuggestAlignment(uint32_t align);
// The frame is aligned at run time to at least `align` bytes (a power of
// two), where the function's frame can be.
void StackFrame_RequireAlignment(uint32_t align);
// After register allocation: locals and spill slots that are never live at
// the same time share frame bytes, and the locals area shrinks to fit.
// Nothing changes when some frame reference cannot be told apart.
void StackFrame_LayoutLocals();
// A whole-slot store to a local whose address is never taken, when nothing
// reads the slot before it is written again or the function ends, goes.
void StackFrame_RemoveDeadStores();
// After register allocation: moves the locals below the saved registers and
// builds the prologue at the start of the list and the epilogue at the exit
// label at its end.
void StackFrame_GenPrologueAndEpilogue(Type *resultType);
// In place of them for a naked function: only the exit label, at the end of
// the program's code.
void StackFrame_GenNakedFrame();
// Before integer register allocation (which must know whether EBX is
// taken), once per function: chooses the frame. A function whose slots want
// more than the stack's 4 bytes is aligned at run time, its locals
// addressed from ESP where the stack's depth is known at every
// instruction, else from EBX, which the allocator then leaves alone (EBP
// stays the frame pointer for the parameters). Where that cannot be (the
// exception models' frames, EBX named by inline assembler), an error when
// the alignment was asked for, a warning when it matters, else nothing.
// An optimized function whose stack depth is known everywhere, outside the
// exception models' frames, goes without a frame pointer.
void StackFrame_ChooseFrame();
// Once the frame is chosen: whether [EBP + d] is a frame slot (EBP is the
// frame pointer, or the frame is not chosen yet), and whether the integer
// allocator may give EBP out (an ESP frame at -O2 and up whose slots are
// all named by their own references; the prologue then saves EBP).
bool StackFrame_EBPAddressesFrame();
bool StackFrame_EBPAllocatable();
uint32_t StackFrame_ArgumentBytesToPop();
// After XMM allocation: a function of the SSE conventions keeps XMM4..XMM7
// for its caller, so those its code names get a 16-byte slot each, which
// the prologue fills and the epilogue reads back.
void StackFrame_ReserveXMMSaveArea();
// Lowers ESP by `bytes`: above 4095 through the runtime's stack allocation,
// which probes each page; after *at (moved to the last instruction) in the
// prologue, at the insertion point when `at` is null.
void StackFrame_GenAllocation(struct Inst **at, uint32_t bytes, bool inPrologue);
// Adds `bytes` to the displacement of every ESP-based memory operand from
// `first` through `last`: code that addressed the stack top as it was
// before ESP was lowered by `bytes` now addresses it from the lowered one.
// Folds neighbouring constant additions to and subtractions from ESP into
// one (none when they cancel), where the flags they leave are unread.
void StackFrame_MergeESPAdjustments();
void StackFrame_UpdateSPOffsets(struct Inst *first, struct Inst *last, int32_t bytes);

// Where a variable lives once its function's code is final, for the debug
// records: a register (number plus the class's base) or a displacement from
// a frame register; the second pair is the high half of a 64-bit variable.
enum : uint8_t {
    ObjLocNone = 0,
    ObjLocRegister = 1,
    ObjLocFPRegister = 2,
    ObjLocEBPFrame = 3,
    ObjLocESPFrame = 4,
    ObjLocEBXFrame = 5,
};
struct ObjLocation {
    uint8_t kind[2];
    int32_t value[2];
};
bool StackFrame_HasObjectLocation(Object *object);
bool StackFrame_IsObjectLocationValid(Object *object);
void StackFrame_GetObjectLocation(Object *object, ObjLocation *location);
bool StackFrame_IsLocationContiguous(const ObjLocation &location, uint32_t size);
// The final base register and displacement of a variable's frame slot;
// false when it has none.
bool StackFrame_GetFinalLocalLocation(Object *object, int *base, int32_t *displacement);
// A memory operand of `bytes` bytes, without index, that lies in the
// function's own frame: a local or a parameter (not a saved register or the
// return address). Such a slot dies when the function returns. [EBP + d]
// counts while EBP is the frame pointer; [ESP + d] is read with d measured
// from the slot of the return address, whatever ESP is at `inst`.
bool StackFrame_IsBelowLocals(const struct Inst *inst, const struct Oper *op, uint32_t bytes);

// The local pointers of this function's variable-length arrays whose
// storage was put on the stack instead of the heap, so that their release
// generates nothing.
void StackFrame_ClearVariableAllocs();
void StackFrame_AddVariableAlloc(Object *pointer);
bool StackFrame_IsVariableAlloc(Object *pointer);
