#include "BackEnd/x86/CodeGen/StackFrame.h"

#include <utility>
#include <vector>

#include <map>

#include "BackEnd/x86/CodeGen/CodeGen.h"
#include "BackEnd/x86/CodeGen/FunctionCall.h"
#include "BackEnd/x86/CodeGen/GenRegAll.h"
#include "BackEnd/x86/CodeGen/Inst.h"
#include "BackEnd/x86/CodeGen/MchLst.h"
#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CFunc.h"
#include "FrontEnd/C/CParser.h"

namespace {

struct FrameState {
    std::map<Object *, int32_t> offsets;  // from the frame pointer
    int32_t localEnd = 0;                 // negative: bytes of locals
    uint32_t argumentEnd = 8;
    uint32_t bytesToPop = 0;
} frame;

Inst *make(uint16_t opcode, int8_t size, const Oper *a = nullptr, const Oper *b = nullptr, uint16_t flags = 0) {
    Inst *inst = NewInst(opcode, kNoCC, a, b, nullptr, size, SZ_NONE);
    if (flags)
        FlagInst(inst, flags);
    return inst;
}

// Appends after `after` and returns the new instruction.
Inst *put(Inst *&after, Inst *inst) {
    after = after ? InsInstAfter(after, inst) : InsInstBefore(InstList.first, inst);
    return after;
}

uint32_t roundUp(uint32_t v, uint32_t a) { return (v + a - 1) / a * a; }

}  // namespace

void StackFrame_Reset() {
    frame = FrameState{};
    StackFrame_ClearVariableAllocs();
}

void StackFrame_AssignArgumentLocations(Object *function) {
    uint32_t offset = 8;
    FunctionType *ft = function && function->type && function->type->kind == TK_FUNC
                           ? static_cast<FunctionType *>(function->type) : nullptr;
    uint8_t flags = FunctionCall_GetTypeFlags(function ? function->type : nullptr);
    std::vector<Object *> order;
    for (ObjectList *a = CFunc_Arguments; a; a = a->next)
        order.push_back(a->object);
    // A member function's object pointer comes before its hidden result
    // pointer on the stack.
    if ((flags & CALL_THIS) && (flags & CALL_HIDDEN_RESULT) && order.size() >= 2)
        std::swap(order[0], order[1]);
    for (Object *a : order) {
        // a parameter passed in a register is stored into a local slot
        if (FunctionCall_IsRegisterParameter(ft, a))
            continue;
        frame.offsets[a] = int32_t(offset);
        offset += roundUp(a->type ? a->type->size : 4, 4);
    }
    frame.argumentEnd = offset;
    frame.bytesToPop = 0;
    if (!(flags & CALL_CALLER_POPS))
        frame.bytesToPop = offset - 8;
}

bool StackFrame_IsArgument(Object *local) {
    for (ObjectList *a = CFunc_Arguments; a; a = a->next)
        if (a->object == local)
            return true;
    return false;
}

int32_t StackFrame_GetLocalOffset(Object *local) {
    auto it = frame.offsets.find(local);
    if (it != frame.offsets.end())
        return it->second;
    uint32_t size = local->type && local->type->size ? local->type->size : 4;
    uint32_t align = size >= 4 ? 4 : size;
    int32_t end = frame.localEnd - int32_t(size);
    end = -int32_t(roundUp(uint32_t(-end), align));
    frame.localEnd = end;
    frame.offsets[local] = end;
    return end;
}

int32_t StackFrame_NewSpillLocation(uint32_t size) {
    int32_t end = frame.localEnd - int32_t(roundUp(size, 4));
    end = -int32_t(roundUp(uint32_t(-end), 4));
    frame.localEnd = end;
    return end;
}

uint32_t StackFrame_ArgumentBytesToPop() { return frame.bytesToPop; }

void StackFrame_GenAllocation(Inst **at, uint32_t bytes, bool inPrologue) {
    auto place = [at](Inst *inst) { return at ? put(*at, inst) : AppendInst(inst); };
    if (!bytes)
        return;
    Oper esp = Oper_Register(4), n = Oper_Immediate(bytes);
    if (copts.disable_stackalloc) {
        place(make(OP_SUB, SZ_DWORD, &esp, &n, inPrologue ? INST_STACKALLOC : 0));
        return;
    }
    if (bytes > 4095) {
        // The runtime routine touches every page on the way down, so that
        // the guard page below the stack is met in order.
        Oper count = inPrologue ? Oper_Register(0) : RegAll_NewForcedTemp(0), target;
        place(make(OP_MOV, SZ_DWORD, &count, &n));
        CodeGen_GetRuntimeObjectOp(CodeGen_StackAllocObject, &target);
        // the call lowers ESP by the bytes instead of removing arguments
        Oper delta = Oper_Immediate(uint32_t(-int32_t(bytes)));
        place(NewInst(OP_CALL, kNoCC, &target, &delta, nullptr, SZ_NEAR, SZ_NONE));
        return;
    }
    if (!inPrologue) {
        Oper top = Oper_Memory(4, 0), zero = Oper_Immediate(0);
        place(make(OP_OR, SZ_DWORD, &top, &zero, INST_VOLATILE));
    }
    place(make(OP_SUB, SZ_DWORD, &esp, &n, inPrologue ? INST_STACKALLOC : 0));
}

void StackFrame_GenPrologueAndEpilogue(Type *) {
    static const uint16_t kSaveOrder[3] = {3, 6, 7};
    uint32_t saved = 0;
    for (uint16_t r : kSaveOrder)
        if (RegAll_UsedNonVolatile & (1u << r))
            saved += 4;
    // The locals sit below the saved registers; an inline-assembler operand
    // such as arr[ebx] addresses a local with an index too.
    for (Inst *i = InstList.first; i; i = i->next)
        for (Oper &op : i->op)
            if (op.opclass == OcMemory && op.mode == OmMem && op.reg == 5 && op.disp < 0) {
                op.disp -= int32_t(saved);
                i->flags |= INST_STALE;
            }

    Oper ebp = Oper_Register(5), esp = Oper_Register(4), eax = Oper_Register(0);
    Inst *at = nullptr;
    put(at, make(OP_PUSH, SZ_DWORD, &ebp, nullptr, INST_STACKALLOC));
    put(at, make(OP_MOV, SZ_DWORD, &ebp, &esp, INST_STACKALLOC));
    for (uint16_t r : kSaveOrder)
        if (RegAll_UsedNonVolatile & (1u << r)) {
            Oper o = Oper_Register(r);
            put(at, make(OP_PUSH, SZ_DWORD, &o, nullptr, INST_SAVERESTORE));
        }
    uint32_t localSize = frame.localEnd ? roundUp(uint32_t(-frame.localEnd), 4) : 0;
    if (localSize) {
        StackFrame_GenAllocation(&at, localSize, true);
        if (copts.fill_stack) {
            Oper pattern = Oper_Immediate(0xCCCCCCCC);
            if (localSize > 15) {
                // ECX and EDI carry nothing yet at this point of the prologue
                Oper edi = Oper_Register(7), ecx = Oper_Register(1);
                bool ediSaved = RegAll_UsedNonVolatile & 0x80;
                int pushes = 0;
                put(at, make(OP_PUSH, SZ_DWORD, &ecx));
                ++pushes;
                if (!ediSaved) {
                    put(at, make(OP_PUSH, SZ_DWORD, &edi));
                    ++pushes;
                }
                Oper dest = Oper_Memory(4, 4 * pushes);
                CodeGen_GenSetBytes(&at, &dest, &pattern, localSize);
                if (!ediSaved)
                    put(at, make(OP_POP, SZ_DWORD, &edi));
                put(at, make(OP_POP, SZ_DWORD, &ecx));
            } else {
                put(at, make(OP_MOV, SZ_DWORD, &eax, &pattern));
                for (uint32_t k = 0; k < localSize; k += 4) {
                    Oper m = Oper_Memory(4, int32_t(k));
                    put(at, make(OP_MOV, SZ_DWORD, &m, &eax));
                }
            }
        }
    }

    // The epilogue at the exit label.
    Oper exitLabel;
    LabelOp(&exitLabel, 0);
    InstList.current = InstList.last;
    AppendInst(make(OP_LABEL, SZ_NONE, &exitLabel));
    if (saved) {
        Oper m = Oper_Memory(5, -int32_t(saved));
        AppendInst(make(OP_LEA, SZ_DWORD, &esp, &m, INST_STACKALLOC));
        for (int k = 2; k >= 0; --k)
            if (RegAll_UsedNonVolatile & (1u << kSaveOrder[k])) {
                Oper o = Oper_Register(kSaveOrder[k]);
                AppendInst(make(OP_POP, SZ_DWORD, &o, nullptr, INST_SAVERESTORE));
            }
        AppendInst(make(OP_POP, SZ_DWORD, &ebp, nullptr, INST_STACKALLOC));
    } else {
        AppendInst(make(OP_LEAVE, SZ_NONE, nullptr, nullptr, INST_STACKALLOC));
    }
    if (frame.bytesToPop == 0) {
        AppendInst(make(OP_RETN, SZ_NONE));
    } else if (frame.bytesToPop < 0x10000) {
        Oper n = Oper_Immediate(frame.bytesToPop);
        AppendInst(make(OP_RETN, SZ_NONE, &n));
    } else {
        Oper ecx = Oper_Register(1), n = Oper_Immediate(frame.bytesToPop);
        AppendInst(make(OP_POP, SZ_DWORD, &ecx));
        AppendInst(make(OP_ADD, SZ_DWORD, &esp, &n));
        AppendInst(make(OP_PUSH, SZ_DWORD, &ecx));
        AppendInst(make(OP_RETN, SZ_NONE));
    }
}

// ---------------------------------------------------------------------------
// Location queries of the debug records and the statistics dump. Every
// function has an EBP frame; locals sit below the registers the prologue
// saves, parameters above the return address.

namespace {

uint32_t savedRegisterBytes() {
    uint32_t saved = 0;
    for (uint16_t r : {3, 6, 7})
        if (RegAll_UsedNonVolatile & (1u << r))
            saved += 4;
    return saved;
}

}  // namespace

bool StackFrame_HasObjectLocation(Object *object) { return frame.offsets.count(object) != 0; }

bool StackFrame_IsObjectLocationValid(Object *) { return true; }

bool StackFrame_GetFinalLocalLocation(Object *object, int *base, int32_t *displacement) {
    auto it = frame.offsets.find(object);
    if (it == frame.offsets.end())
        return false;
    *base = 5;
    *displacement = it->second < 0 ? it->second - int32_t(savedRegisterBytes()) : it->second;
    return true;
}

void StackFrame_GetObjectLocation(Object *object, ObjLocation *location) {
    *location = ObjLocation{};
    int base;
    int32_t displacement;
    if (!StackFrame_GetFinalLocalLocation(object, &base, &displacement))
        return;
    location->kind[0] = ObjLocEBPFrame;
    location->value[0] = displacement;
    if (object->type && object->type->size == 8 && object->type->kind == TK_INT) {
        location->kind[1] = ObjLocEBPFrame;
        location->value[1] = displacement + 4;
    }
}

bool StackFrame_IsLocationContiguous(const ObjLocation &location, uint32_t size) {
    if (location.kind[0] == ObjLocNone || location.kind[1] == ObjLocNone)
        return true;
    return location.kind[0] == location.kind[1] && location.kind[0] >= ObjLocEBPFrame &&
           location.value[1] == location.value[0] + int32_t(size / 2);
}

// ---- pointers of variable-length arrays put on the stack -------------------

namespace {

std::vector<Object *> variableAllocs;

}  // namespace

void StackFrame_ClearVariableAllocs() { variableAllocs.clear(); }

void StackFrame_AddVariableAlloc(Object *pointer) { variableAllocs.push_back(pointer); }

bool StackFrame_IsVariableAlloc(Object *pointer) {
    for (Object *o : variableAllocs)
        if (o == pointer)
            return true;
    return false;
}
