// Calls: the calling conventions, the place of every argument, and the code
// of one call expression.
#pragma once

#include <cstdint>

#include "BackEnd/x86/CodeGen/Oper.h"

struct Type;
struct FunctionType;
struct ENode;

enum : uint8_t {
    CALL_THIS = 0x01,
    CALL_HIDDEN_RESULT = 0x02,
    CALL_VARARGS = 0x04,
    CALL_CALLER_POPS = 0x08,
    CALL_THIS_IN_ECX = 0x10,
    CALL_PTMF_SCALL = 0x20,
    CALL_VIRTUAL = 0x40,
};

// The flags 0x01-0x10 of a function type alone.
uint8_t FunctionCall_GetTypeFlags(Type *functionType);
// The flags 0x20 and 0x40 of one call expression, and all of them.
uint8_t FunctionCall_GetCallSiteFlags(ENode *call);
uint8_t FunctionCall_GetCallFlags(ENode *call);

// The register each argument arrives in, for caller and callee alike: for
// the `count` arguments in source order (the hidden result pointer and the
// object pointer included where the flags say so) regs[i] is the physical
// integer register (0 EAX, 1 ECX, 2 EDX) or -1 for the stack. Only integer,
// enum and pointer arguments of at most 4 bytes take registers; the hidden
// result pointer of a function that is not a member never does.
void FunctionCall_GetArgRegisters(FunctionType *type, uint8_t flags, Type *const *argTypes, int count, int16_t *regs);

// One argument's place (ArgSlot).
struct ArgSlot {
    ArgSlot *next;
    uint8_t kind;       // 0 stack, 1 register
    uint8_t isObject;   // carries the object pointer of a member call
    int16_t regClass;   // 0 integer (register slots)
    int16_t reg;        // physical register, -1 for stack slots
    int16_t reg2;       // second register of a pair, -1 for none
    uint32_t position;  // index in source order
    ENode *expr;
    Oper oper;  // a register slot's value until the call
};

// The slots of a call in passing order: stack arguments last one first, then
// the register arguments. Valid until the next call.
ArgSlot *FunctionCall_GetArgOrder(ENode *call, uint8_t flags);

// Generates the call `call`; with `wantResult` *result is the value's operand
// (for a struct result in EDX:EAX the low word, the high word in the next
// virtual register), else the empty operand.
void FunctionCall_GenCall(ENode *call, Oper *result, bool wantResult);

// An assignment of a call whose struct result comes back in registers
// (1, 2, 4 or 8 bytes) stores the registers into the target, whose memory
// is the result; false (nothing emitted) for any other expression.
bool FunctionCall_GenAssignCallResult(ENode *assign, Oper *result);

// A call of structure type as a value in memory: the object its hidden
// result pointer designates, or a frame temporary that receives the
// registers it returns.
Oper FunctionCall_GenStructCallValue(ENode *call);

// The callee's side: parameters that arrive in registers are stored into
// their frame slots where the function begins.
void FunctionCall_StoreRegisterParameters(FunctionType *type);
// Whether the parameter arrives in a register (it then has no stack slot).
bool FunctionCall_IsRegisterParameter(FunctionType *type, struct Object *parameter);
