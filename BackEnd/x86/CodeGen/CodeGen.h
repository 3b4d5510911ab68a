// The x86 back end's front-end interface.
//
// Only the hooks that the target description and the compiler entry call
// are here so far.
#pragma once

#include <cstdint>

// The back end's initialise and terminate hooks, run on the compiler's
// initialise and terminate requests.
void CodeGen_Init();
void CodeGen_Term();

// Selects the runtime routine that a throw expression calls for the current
// exception model.

// Set once the back end has been set up for the current file.
extern bool CodeGen_SetupDone;

struct MsgContext;
struct Statement;

// The back end's message context over the "x86 Compiler Errors" table.
extern MsgContext *CodeGen_MessageContext;

struct Object;

// The per-function code-label counter (the next label number to be issued;
// the driver starts it at 1, label 0 is the exit label) and the link id of an
// object, which the object generator hands out.
extern uint32_t CodeGen_LabelCount;
int32_t CodeGen_GetLinkID(Object *object);
// Label objects: a code label's own symbol in the object file, made on
// first use (one per label and function), for label addresses that
// relocate against the label (`coff_labels`). A label object's link ID
// declares its symbol at the label's place, which the function's layout
// must have fixed. The numbered form finds the function's label of that
// number or makes one named "@number$function counter"; 0xFFFFFFFF gives
// none.
struct CodeLabel;
Object *CodeGen_GetLabelObject(Object *function, CodeLabel *label);
Object *CodeGen_GetNumberedLabelObject(uint32_t label);
CodeLabel *CodeGen_GetObjectCLabel(Object *object);

struct SourceRef;

// The back end's record of one local variable or argument, hung on the
// object (`Object::alias`) when the front end declares it. The use weight
// and the memory-only mark say whether and how strongly register allocation
// should favour the local; they are set by CodeGen_WeighLocals until the
// optimizer weighs the locals itself.
struct VarInfo {
    Object *owner;          // the function compiled when the local was declared
    int32_t useWeight;      // 100 for a `register` local (5 when optimizing for size)
    uint16_t localNumber;   // per-compilation sequence number
    uint8_t memoryOnly;     // 1: volatile or inline-assembler memory; 2: its address escapes
    uint8_t optimizerUse;   // set by each weighed use
    uint8_t locationFlags;  // VARINFO_ bits
    uint8_t regClass;       // 0 integer, 1 x87, 2 MMX, 3 XMM
    uint16_t virtualReg, highVirtualReg;
    uint16_t incomingReg, requestedReg;  // packed register codes, 0 none
};
enum : uint8_t {
    VARINFO_ARGUMENT = 0x01,
    VARINFO_IN_REGISTER = 0x02,
    VARINFO_REGISTER_PAIR = 0x04,
    VARINFO_SCOPE_MARK = 0x80,
};
// A new cleared record, numbered; the local's declaration sets the weight of
// a `register` local afterwards.
VarInfo *CodeGen_NewVarInfo();
// The record of a local or argument, null for any other object.
VarInfo *CodeGen_GetVarInfo(Object *object);
// Weighs the uses of the function's locals over its statements: each
// reference adds its statement's loop weight; a local whose address is
// taken or that is `volatile` becomes memory-only. Runs where the optimizer
// does not weigh them.
void CodeGen_WeighLocals(Statement *statements, bool weightsAreLoopDepths);

// The statement being generated (null between functions) and its source
// position, the loop depth of that statement (0 outside loops; every
// instruction appended meanwhile carries it), a new label number from the
// label counter, and the exception-throw routine.
struct Statement;
extern Statement *CodeGen_CurrentStatement;
const SourceRef *CodeGen_CurrentStatementPos();
extern uint8_t CodeGen_CurrentLoopDepth;
// How many loops hold the statement: its loop weight read back to a depth
// (with `weightsAreLoopDepths` the weight is the depth), at most 255.
uint8_t CodeGen_LoopDepthOfStatement(const Statement *s, bool weightsAreLoopDepths);
uint32_t CodeGen_NewLabel();
extern Object *CodeGen_ThrowFunction;
// Whether a call of the function object may come back: not when its type
// carries the noreturn mark or it is the exception-throw routine (by name).
bool CodeGen_CallMayReturn(const Object *object);

// The back-end driver's per-function records: the reference of the
// function's own code start while its code and tables are written (label
// addresses relocate against it; -1 between functions); whether the frame
// is laid out (cleared when the frame is reset, set once the layout has
// fixed the locals' offsets: until then instruction lengths are not known
// and the code cannot be laid out); and, while the function's code is laid
// out, whether its body carries source positions (line records are made
// only then).
extern int32_t CodeGen_CurrentFunctionRef;
extern bool CodeGen_FrameLaidOut;
extern bool CodeGen_HasSourcePositions;

struct FunctionBody;
struct Statement;
struct FunctionType;
struct Oper;
struct Inst;

// The back-end driver: generates one function body into the object being
// built. A function abandoned by a reported error gets no code.
void CodeGen_Generator(FunctionBody *body);
// The code of a this-adjusting thunk: with a virtual-base offset of 0 or
// more the displacement stored at that offset from `this` is added, then
// the delta, then a jump to the target. `this` is the stack argument of a
// variadic, __stdcall or __cdecl target, else ECX. With `pathCount` loads,
// `this` then moves by `toComplete` and follows the virtual-base pointers
// at `path[0]`, `path[1]`, ... before the delta.
void CodeGen_GenThunk(Object *thunk, Object *target, int32_t delta, int32_t vbaseOffset, int32_t toComplete = 0,
                      const int32_t *path = nullptr, int pathCount = 0);
// The instruction list as a thunk's whole code, in a function section of
// its own; the list, registers and frame are empty afterwards.
void CodeGen_WriteThunkCode(Object *thunk);
// Once per object file, before the first and after the last function.
void CodeGen_Setup();
void CodeGen_Cleanup();
// Appends the code of every statement at the insertion point.
void CodeGen_GenStatements(Statement *statements, Object *function);
// The operand that carries the function's result (the empty operand for
// none), and its register-type mask.
void CodeGen_GetReturnOp(FunctionType *type, Oper *out);
uint32_t CodeGen_GetReturnClass(FunctionType *type);
// The runtime routine that allocates stack (count in EAX, address back in
// EAX, ECX and EDX preserved), declared by CodeGen_Setup.
extern Object *CodeGen_StackAllocObject;
// An external function of the target's runtime that the back end calls.
Object *CodeGen_NewRuntimeFunction(const char *name);
Oper *CodeGen_GetRuntimeObjectOp(Object *object, Oper *out);
// Fills `count` bytes at `dest` with the 32-bit `value` pattern: the
// instructions go after *after, which advances. Uses EAX, ECX and EDI.
void CodeGen_GenSetBytes(Inst **after, const Oper *dest, const Oper *value, uint32_t count);
// Copies `size` bytes from memory or, up to 4 bytes, from a constant to the
// memory operand `dest`, after *after, which advances.
void CodeGen_GenMoveBytes(Inst **after, const Oper *dest, const Oper *src, uint32_t size);
// The forms the intrinsics call. With `addressFlag` the operands are
// addresses (of the destination and source) rather than the memory itself;
// with `registerFlag` the string forms take fresh registers bound to EAX,
// ECX, EDI and ESI instead of those registers themselves.
void CodeGen_GenMoveBytes(Inst **after, const Oper *dest, const Oper *src, uint32_t size, bool addressFlag,
                          bool registerFlag);
// Stores `count` units (size code BYTE, WORD or DWORD) of `value` from
// `dest` on; the count and the value may be constants or run-time values.
void CodeGen_GenSetBytes(Inst **after, const Oper *dest, const Oper *value, const Oper *count, int8_t unit,
                         bool addressFlag, bool registerFlag);
// The value replicated to fill a doubleword: a constant is folded, a
// register is masked and multiplied.
void vector_expand_value(Inst **after, Oper *value, int8_t unit);
// Pushes `size` bytes of a memory operand (or a 4- or 8-byte constant) so
// that the first byte ends at the lowest address; the instructions go after
// `after`, the last is returned, and `counter` (when given) grows by 4 a push.
Inst *CodeGen_GenPushBytes(Inst *after, const Oper *src, uint32_t size, uint32_t *counter);
// The string form of a block move: MOVSD (counted with REP when that is
// shorter), then MOVSW and MOVSB; uses EDI, ESI and ECX.
void CodeGen_GenMoveBytesString(Inst **after, const Oper *dest, const Oper *src, uint32_t size);

struct ENode;
// Expression pre-analysis: whether `e` contains a call, and the rewriting
// that stores the other operand of a floating operation with a call into a
// temporary first.
bool CodeGen_HasFuncCalls(ENode *e);
void CodeGen_PullOutFloatCalls(ENode **slot);

// Reports that code generation for `what` is not built yet and ends the
// compilation of the file (does not return).
[[noreturn]] void CodeGen_NotImplemented(const char *what);
