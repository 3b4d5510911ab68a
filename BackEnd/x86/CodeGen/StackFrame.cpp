#include "BackEnd/x86/CodeGen/StackFrame.h"

#include <utility>
#include <vector>

#include <limits>
#include <map>
#include <unordered_map>

#include "BackEnd/x86/CodeGen/CodeGen.h"
#include "BackEnd/x86/CodeGen/FunctionCall.h"
#include "BackEnd/x86/CodeGen/GenRegAll.h"
#include "BackEnd/x86/CodeGen/InlineAsm.h"
#include "BackEnd/x86/CodeGen/Inst.h"
#include "BackEnd/x86/CodeGen/MchLst.h"
#include "BackEnd/x86/CodeGen/MSExc.h"
#include "BackEnd/x86/CodeGen/MSExcSEH.h"
#include "BackEnd/x86/CodeGen/Vector.h"
#include "BackEnd/x86/CodeGen/X86Asm.h"
#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CExcept.h"
#include "FrontEnd/C/CFunc.h"
#include "FrontEnd/C/CMachine.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/Common/MemPool.h"

#include "BackEnd/x86/CodeGen/BEFlowGraph.h"
#include "BackEnd/x86/CodeGen/CodeGen.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <deque>
#include <unordered_map>

namespace {

struct FrameState {
    // Every slot of the frame in the order made: parameters, locals, spill
    // slots, and the slots that locals sharing bytes were merged into. A
    // deque keeps the records in place as more are made.
    std::deque<StackLocation> locations;
    std::unordered_map<const Object *, StackLocation *> byObject;
    int32_t localEnd = 0;  // negative: bytes of locals
    uint32_t argumentEnd = 8;
    uint32_t bytesToPop = 0;
    // Without a frame pointer the frame is addressed from ESP, which then
    // stays put between the prologue and the epilogue.
    bool espFrame = false;
    // An ESP frame whose every slot reference names its slot until the
    // fixup: EBP addresses nothing of the frame and is one more register
    // for the allocator, which the prologue saves with the others.
    bool ebpFree = false;
    uint32_t localSize = 0;
    // Slots of volatile locals and parameters, measured from the return
    // address and sorted; built on the first frame-slot query.
    bool volatileSlotsBuilt = false;
    std::vector<std::pair<int64_t, int64_t>> volatileSlots;
    std::vector<int64_t> volatileReach;  // the largest end among the first k + 1 slots
    // Slots that want more than the stack's 4 bytes: locals declared with
    // an alignment (or whose type asks for more than 8), which the frame
    // must give them, and those that gain from one (8-byte scalars, 16-byte
    // vectors and vector spills). An aligned frame is rounded down to the
    // alignment at run time; its locals are addressed from ESP or from EBX,
    // which the prologue points at the aligned top of the locals area.
    std::map<Object *, uint32_t> aligns;  // those locals' alignments
    uint32_t alignment = 4;               // the frame's: the largest asked for
    bool dynamic = false;                 // the frame is to be aligned at run time
    bool required = false;                // ...and a failure to do so is an error
    bool declared = false;                // some local's alignment is its declaration's
    bool ebxFrame = false;
    // Locals addressed from ESP below the aligned top of the locals area,
    // parameters from EBP, which keeps the entry ESP for the epilogue.
    bool espAligned = false;
    uint32_t alignedSize = 0;  // the locals area rounded up to the alignment
    // With every frame kept aligned, the bytes between the saved registers
    // and the locals that put the locals on an 8-byte boundary from EBP.
    uint32_t shift = 0;
    Inst *baseHold = nullptr;  // keeps EBX from the allocator until the prologue
    // Addressed from ESP, the most used locals go nearest the stack top.
    bool espOrdered = false;
    bool decided = false;        // the frame's kind is chosen
    bool sseConvention = false;  // __ssecall or __sse2call: XMM4..XMM7 are the caller's
    uint32_t xmmSaved = 0;       // XMM4..XMM7 kept in the save area, by bit
    const StackLocation *xmmArea = nullptr;
    bool exitLabelPlaced = false;  // the epilogue's label is in the list
    // Addressed from ESP, the bytes pushed below the frame before each
    // instruction of the body, found by the prologue for the fixup.
    std::unordered_map<const Inst *, int32_t> depth;
} frame;

[[noreturn]] void internal(const char *function, int line)
{
    MlInternalError(1, nullptr, "BackEnd/x86/CodeGen/StackFrame", function, line);
    throw RegAll_FunctionAbandoned{};
}

Inst *make(uint16_t opcode, int8_t size, const Oper *a = nullptr, const Oper *b = nullptr, uint16_t flags = 0)
{
    Inst *inst = NewInst(opcode, kNoCC, a, b, nullptr, size, SZ_NONE);
    if (flags)
        FlagInst(inst, flags);
    return inst;
}

// Appends after `after` and returns the new instruction.
Inst *put(Inst *&after, Inst *inst)
{
    after = after ? InsInstAfter(after, inst) : InsInstBefore(InstList.first, inst);
    return after;
}

uint32_t roundUp(uint32_t v, uint32_t a) { return (v + a - 1) / a * a; }

// The alignment of a local's slot: the one declared for it, else up to 4.
uint32_t localAlign(Object *local, uint32_t size)
{
    auto it = frame.aligns.find(local);
    return it != frame.aligns.end() ? it->second : size >= 4 ? 4 : size;
}

bool powerOfTwo(uint32_t v) { return v && !(v & (v - 1)); }

// Whether a frame that merely gains from an alignment gets one: with every
// frame kept aligned by its size instead, never.
bool mayAlign() { return !copts.global_align_stack_frame && (copts.auto_align_stack || frame.dynamic); }

StackLocation *newLocation(Object *object, int32_t offset, uint32_t size, uint32_t alignment)
{
    StackLocation &l = frame.locations.emplace_back();
    l.number = uint32_t(frame.locations.size() - 1);
    l.offset = offset;
    l.size = size;
    l.alignment = alignment;
    l.object = object;
    if (object)
        frame.byObject[object] = &l;
    return &l;
}

// An object's slot, where it lies once merged.
StackLocation *locationOf(const Object *object)
{
    auto it = object ? frame.byObject.find(object) : frame.byObject.end();
    if (it == frame.byObject.end())
        return nullptr;
    StackLocation *l = it->second;
    while (l->mergedInto)
        l = l->mergedInto;
    return l;
}

}  // namespace

const StackLocation *StackFrame_GetFinalStackLocation(const Object *object) { return locationOf(object); }

namespace {

// The callee-saved registers the prologue keeps: EBP among them only when
// the allocator had it (inline assembler naming EBP marks it used too).
uint32_t savedRegisters() { return RegAll_UsedNonVolatile & (frame.ebpFree ? 0xE8u : 0xC8u); }

Oper localOperand(Object *object, int32_t displacement)
{
    Oper op;
    return *MemClassOp(&op, OmLocal, object, displacement, 5, -1, 0, 0);
}

// A compiler temporary of `size` bytes, an array of char that no scope or
// list of the function names; it lives as long as the function's pool.
Object *newTemporary(uint32_t size)
{
    auto *type = static_cast<ArrayType *>(Mem_FunctionAlloc(sizeof(ArrayType)));
    Mem_Clear(type, sizeof *type);
    type->kind = TK_ARRAY;
    type->size = size;
    type->element = &stchar;
    type->count = size;
    auto *object = static_cast<Object *>(Mem_FunctionAlloc(sizeof(Object)));
    Mem_Clear(object, sizeof *object);
    object->otype = ENTRY_KIND_OBJECT;
    object->datatype = DATA_KIND_LOCAL;
    object->sclass = SCLASS_AUTO;
    object->type = type;
    return object;
}

}  // namespace

Oper StackFrame_LocalOperand(Object *local, int32_t displacement)
{
    StackFrame_GetLocalOffset(local);
    return localOperand(local, displacement);
}

bool StackFrame_FrameOffset(const Oper *op, int32_t *offset)
{
    if (op->opclass != OcMemory || op->index != kNoReg || op->segment)
        return false;
    if (op->mode == OmLocal) {
        const StackLocation *l = locationOf(op->ref);
        if (!l)
            internal("StackFrame_FrameOffset", 1);
        *offset = l->offset + op->disp;
        return true;
    }
    if (op->mode != OmMem || op->reg != 5 || frame.ebpFree)
        return false;
    *offset = op->disp;
    return true;
}

bool StackFrame_EBPAddressesFrame() { return !frame.ebpFree; }
bool StackFrame_EBPAllocatable() { return frame.ebpFree; }

uint16_t StackFrame_GetLocalOperandBase(const Oper *op)
{
    if (op->opclass != OcMemory || op->mode != OmLocal)
        internal("StackFrame_GetLocalOperandBase", 1);
    if (!frame.decided)
        return op->reg;
    int base;
    int32_t displacement;
    if (!StackFrame_GetFinalLocalLocation(op->ref, &base, &displacement))
        internal("StackFrame_GetLocalOperandBase", 2);
    return uint16_t(base);
}

namespace {

// A whole vector in a slot on a multiple of 16 from an aligned base moves
// aligned; `offset` is the operand's place in the frame before the
// prologue moves it.
void alignVectorMove(Inst *i, const Oper &op, int32_t offset)
{
    if ((frame.ebxFrame || frame.espAligned) && frame.alignment >= 16 && offset < 0 && i->opcode == OP_MOVUP &&
        !(i->flags & INST_INLINEASM) && op.index == kNoReg && !op.segment && offset % 16 == 0)
        i->opcode = OP_MOVAP;
}

}  // namespace

void StackFrame_FixupLocalOperands()
{
    for (Inst *i = InstList.first; i; i = i->next)
        for (Oper &op : i->op) {
            if (op.opclass != OcMemory || op.mode != OmLocal)
                continue;
            const StackLocation *l = locationOf(op.ref);
            int base;
            int32_t displacement;
            if (!l || !StackFrame_GetFinalLocalLocation(op.ref, &base, &displacement))
                internal("StackFrame_FixupLocalOperands", 1);
            alignVectorMove(i, op, l->offset + op.disp);
            if (base == 4) {
                auto at = frame.depth.find(i);
                if (at == frame.depth.end())
                    internal("StackFrame_FixupLocalOperands", 2);
                displacement += at->second;
            }
            op.mode = OmMem;
            op.ref = nullptr;
            op.reg = uint16_t(base);
            op.disp += displacement;
            i->flags |= INST_STALE;
        }
}

void StackFrame_Reset()
{
    frame = FrameState{};
    // offsets are not fixed until the next layout
    CodeGen_FrameLaidOut = false;
    StackFrame_ClearVariableAllocs();
    // An alignment set for the whole stack is asked of every frame.
    if (copts.stack_alignment > 4 && powerOfTwo(copts.stack_alignment) && !copts.global_align_stack_frame) {
        frame.alignment = copts.stack_alignment;
        frame.dynamic = true;
    }
}

void StackFrame_SuggestAlignment(uint32_t align)
{
    if (!powerOfTwo(align))
        internal("StackFrame_SuggestAlignment", 1);
    frame.alignment = std::max(frame.alignment, align);
    if (align > 7 && mayAlign())
        frame.dynamic = true;
}

void StackFrame_RequireAlignment(uint32_t align)
{
    StackFrame_SuggestAlignment(align);
    frame.dynamic = frame.required = true;
}

void StackFrame_AssignArgumentLocations(Object *function)
{
    uint32_t offset = 8;
    FunctionType *ft = function && function->type && function->type->kind == TK_FUNC
                           ? static_cast<FunctionType *>(function->type)
                           : nullptr;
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
        uint32_t size = roundUp(a->type ? a->type->size : 4, 4);
        if (StackLocation *l = locationOf(a)) {
            l->offset = int32_t(offset);
            l->size = size;
        } else {
            newLocation(a, int32_t(offset), size, 4);
        }
        offset += size;
    }
    frame.argumentEnd = offset;
    frame.sseConvention = ft && (ft->attributes & (FUNC_CALL_SSECALL | FUNC_CALL_SSE2CALL));
    frame.bytesToPop = 0;
    if (!(flags & CALL_CALLER_POPS))
        frame.bytesToPop = offset - 8;
}

bool StackFrame_IsArgument(Object *local)
{
    for (ObjectList *a = CFunc_Arguments; a; a = a->next)
        if (a->object == local)
            return true;
    return false;
}

int32_t StackFrame_GetLocalOffset(Object *local)
{
    if (const StackLocation *l = locationOf(local))
        return l->offset;
    uint32_t size = local->type && local->type->size ? local->type->size : 4;
    // Declared for the local, or for its type, the alignment is a must; a
    // double's 8 bytes and a 16-byte vector's 16 are a gain, had where the
    // frame is aligned anyway or may be aligned for them.
    if (local->type && !StackFrame_IsArgument(local)) {
        uint32_t wanted = uint32_t(CMach_GetObjectAlign(local));
        bool vector = local->type->kind == TK_STRUCT && local->type->size == 16 &&
                      static_cast<const StructType *>(local->type)->stype >= STRUCT_KIND_M128 &&
                      static_cast<const StructType *>(local->type)->stype <= STRUCT_KIND_M128I;
        if ((wanted > 8 || ((local->qual & Q_ALIGNED_MASK) && wanted > 4)) && powerOfTwo(wanted)) {
            frame.aligns[local] = wanted;
            frame.declared = true;
            StackFrame_RequireAlignment(wanted);
        } else if (uint32_t gain = vector ? 16 : wanted == 8 ? 8 : 0; gain) {
            StackFrame_SuggestAlignment(gain);
            if (mayAlign())
                frame.aligns[local] = gain;
        }
    }
    uint32_t align = localAlign(local, size);
    int32_t end = frame.localEnd - int32_t(size);
    end = -int32_t(roundUp(uint32_t(-end), align));
    frame.localEnd = end;
    newLocation(local, end, size, align);
    return end;
}

Oper StackFrame_NewSpillLocation(uint32_t size, uint32_t align)
{
    if (!powerOfTwo(align))
        internal("StackFrame_NewSpillLocation", 1);
    align = std::max<uint32_t>(align, 4);
    size = roundUp(size, 4);
    int32_t end = frame.localEnd - int32_t(size);
    end = -int32_t(roundUp(uint32_t(-end), align));
    frame.localEnd = end;
    StackLocation *l = newLocation(newTemporary(size), end, size, align);
    l->temporary = true;
    return localOperand(l->object, 0);
}

uint32_t StackFrame_ArgumentBytesToPop() { return frame.bytesToPop; }

void StackFrame_ReserveXMMSaveArea()
{
    if (!copts.sse || !frame.sseConvention || frame.xmmArea)
        return;
    for (Inst *i = InstList.first; i; i = i->next)
        for (const Oper &o : i->op)
            if (o.mode == OmXMMReg && o.reg >= 4 && o.reg < 8)
                frame.xmmSaved |= 1u << o.reg;
    if (!frame.xmmSaved)
        return;
    uint32_t count = uint32_t(std::popcount(frame.xmmSaved));
    frame.xmmArea = locationOf(StackFrame_NewSpillLocation(16 * count, 16).ref);
    if (!copts.optimize_for_size)
        StackFrame_SuggestAlignment(16);
}

void StackFrame_GenAllocation(Inst **at, uint32_t bytes, bool inPrologue)
{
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

void StackFrame_UpdateSPOffsets(Inst *first, Inst *last, int32_t bytes)
{
    for (Inst *i = first; i; i = i->next) {
        for (Oper &op : i->op)
            if (op.opclass == OcMemory && op.mode == OmMem && op.reg == 4) {
                op.disp += bytes;
                i->flags |= INST_STALE;
            }
        if (i == last)
            break;
    }
}

namespace {

// The bytes pushed below the frame before each instruction, the stack top
// being the frame's lowest slot; false when some instruction moves ESP by
// an amount not known here, names ESP or EBP other than as a base, or is
// inline assembler, or when two paths reach one place at different depths.
bool computeSPOffsets(std::vector<int32_t> &sp)
{
    std::map<uint32_t, int32_t> atLabel;
    auto meet = [&](uint32_t label, int32_t depth) {
        auto [it, fresh] = atLabel.emplace(label, depth);
        return fresh || it->second == depth;
    };
    int32_t cur = 0;
    bool fallsThrough = true;
    for (Inst *i = InstList.first; i; i = i->next) {
        if (i->flags & INST_INLINEASM)
            return false;
        if (i->opcode == OP_LABEL) {
            if (i->op[0].mode != OmLabel)
                return false;
            auto it = atLabel.find(i->op[0].value);
            if (it != atLabel.end()) {
                if (fallsThrough && it->second != cur)
                    return false;
                cur = it->second;
            } else {
                atLabel[i->op[0].value] = cur;
            }
            fallsThrough = true;
            sp.push_back(cur);
            continue;
        }
        sp.push_back(cur);
        uint8_t uses, defs;
        int32_t delta;
        Inst_GetImplicitIntEffects(i, &uses, &defs, &delta);
        if (delta == kUnknownDelta)
            return false;
        bool adjustsESP = (i->opcode == OP_ADD || i->opcode == OP_SUB) && i->op[0].mode == OmReg && i->op[0].reg == 4 &&
                          i->op[1].mode == OmConst;
        // the runtime's stack allocation of a size it is given in a register
        if ((i->opcode == OP_CALL || i->opcode == OP_CALLI) && i->op[0].ref == CodeGen_StackAllocObject &&
            i->op[1].mode != OmConst)
            return false;
        // EBP given to the allocator holds values like any other register.
        bool ebpFrameBase = !frame.ebpFree;
        for (const Oper &op : i->op) {
            if (op.mode == OmReg && ((op.reg == 5 && ebpFrameBase) || (op.reg == 4 && !adjustsESP)))
                return false;
            if (op.opclass == OcMemory && op.mode == OmMem &&
                (op.index == 4 || (ebpFrameBase && (op.index == 5 || (op.reg == 5 && op.index != kNoReg))) ||
                 op.segment))
                return false;
            if (op.mode == OmCLabel)
                return false;
            // a pop into memory addresses it after moving ESP
            if (i->opcode == OP_POP && op.opclass == OcMemory)
                return false;
        }
        bool jump = i->opcode == OP_JMP || i->opcode == OP_JCC || i->opcode == OP_LOOP || i->opcode == OP_LOOPE ||
                    i->opcode == OP_LOOPNE || i->opcode == OP_JCXZ || i->opcode == OP_JECXZ;
        if (jump) {
            if (i->op[0].mode != OmLabel || !meet(i->op[0].value, cur))
                return false;
        }
        cur += delta;
        fallsThrough = !(i->opcode == OP_JMP || i->opcode == OP_RET || i->opcode == OP_RETN);
    }
    // the epilogue finds the stack where the prologue left it
    auto exit = atLabel.find(0);
    return cur == 0 && (exit == atLabel.end() || exit->second == 0);
}

// Whether the function can go without a frame pointer: optimized, and the
// depth of the stack below the frame known at every instruction.
bool canOmitFramePointer(std::vector<int32_t> &sp)
{
    if (copts.optimization_level < 1 || copts.use_frame || copts.disableopts || copts.fill_stack ||
        frame.bytesToPop >= 0x10000)
        return false;
    // The own exception model's unwinder walks the chain of frame pointers:
    // a C++ function that calls keeps its own, so that every caller with
    // handlers or clean-up actions stays on the chain.
    if (copts.cplusplus && copts.exceptions && !copts.microsoft_exceptions)
        for (Inst *i = InstList.first; i; i = i->next)
            if (i->opcode == OP_CALL || i->opcode == OP_CALLI)
                return false;
    return computeSPOffsets(sp);
}

}  // namespace

namespace {

// Whether the frame is aligned at run time, and from which register its
// locals are then addressed.
void chooseAlignment()
{
    uint32_t slotAlign = 4;
    for (const auto &[object, align] : frame.aligns)
        slotAlign = std::max(slotAlign, align);
    for (const StackLocation &l : frame.locations)
        if (!l.object || l.temporary)
            slotAlign = std::max(slotAlign, l.alignment);
    bool hasLocals = frame.localEnd < 0;
    // Optimized, a frame whose slots gain from an alignment gets it.
    if (!frame.dynamic && (copts.optimization_level >= 2 || frame.required) && frame.alignment > 4 && slotAlign > 4 &&
        hasLocals && !copts.global_align_stack_frame)
        frame.dynamic = frame.required = true;
    bool align = frame.dynamic && frame.alignment > 4 && slotAlign > 4 && hasLocals;
    // Asked for by the source, not merely a gain.
    bool matters = (copts.stack_alignment > 4 || frame.declared) && slotAlign > 4;
    auto refuse = [&](int32_t message, int32_t warning) {
        if (frame.required && matters)
            X86Error_Report(message, 0);
        else if (matters && copts.warn_stack_alignment)
            X86Error_Report(warning, 1);
        frame.dynamic = false;
    };
    if (!align) {
        frame.dynamic = false;
        return;
    }
    // The exception records are found from EBP and the saved stack pointer,
    // and handlers come back with EBX as the unwinder leaves it.
    if (MSExc_SEH_FunctionActive() || MSExc_RegistrationNeeded() || MSExc_FunctionActive()) {
        refuse(81, 79);
        return;
    }
    // The own exception model's tables (a call under clean-up actions or
    // handlers has them) name a local by its place from EBP or, in an
    // aligned frame, from EBX, which the unwinder restores frame by frame;
    // ESP's depth at a call is nothing it can know.
    bool tables = false;
    if (copts.exceptions && !copts.microsoft_exceptions)
        for (Inst *i = InstList.first; i && !tables; i = i->next)
            tables = (i->opcode == OP_CALL || i->opcode == OP_CALLI) && i->excState;
    // Where the stack's depth below the frame is known at every instruction
    // (no run-time allocation, inline assembler or jump through a table),
    // the locals are addressed from ESP.
    std::vector<int32_t> sp;
    if (!tables && !copts.disableopts && computeSPOffsets(sp)) {
        frame.espAligned = true;
        return;
    }
    // Also an instruction that reads or writes EBX without naming it
    // (CPUID, XLAT, CMPXCHG8B, POPAD), or names it beside EBP.
    bool ebx = InlineAsm_UsesEBX;
    for (Inst *i = InstList.first; i && !ebx; i = i->next) {
        if (!(i->flags & INST_INLINEASM))
            continue;
        Inst_ComputeEffects(i, INST_STALE);
        ebx = ((i->regUses[0] | i->regDefs[0]) >> 3) & 1;
        for (const Oper &o : i->op)
            ebx = ebx || (o.mode == OmReg && o.reg == 3) ||
                  (o.opclass == OcMemory && o.mode == OmMem && (o.reg == 3 || o.index == 3));
    }
    if (ebx) {
        refuse(80, 80);
        return;
    }
    // A register forced into EBX over the whole list keeps the allocator
    // off it; the prologue then gives EBX its value.
    Oper base = RegAll_NewForcedTemp(3), zero = Oper_Immediate(0);
    RegAll_MarkWholeFunction(base.reg);
    frame.baseHold = make(OP_MOV, SZ_DWORD, &base, &zero, INST_VOLATILE);
    InsInstBefore(InstList.first, frame.baseHold);
    frame.ebxFrame = true;
}

// Also an exception frame that keeps its registration record below EBP.
bool structuredFrame() { return MSExc_SEH_FunctionActive() || MSExc_RegistrationNeeded(); }

}  // namespace

void StackFrame_ChooseFrame()
{
    if (frame.decided)
        internal("StackFrame_ChooseFrame", 1);
    chooseAlignment();
    std::vector<int32_t> sp;
    bool omit = canOmitFramePointer(sp);
    frame.espOrdered = !frame.ebxFrame && omit;
    frame.espFrame = omit && !structuredFrame() && !MSExc_FunctionActive() && !frame.ebxFrame && !frame.espAligned;
    // EBP is given out only where nothing but a slot's own reference
    // reaches the frame (a plain [EBP + d] would be read as a slot), and
    // not under the debug records, which describe the frame from EBP.
    frame.ebpFree = frame.espFrame && copts.optimization_level >= 2 && !copts.sym;
    for (Inst *i = InstList.first; i && frame.ebpFree; i = i->next)
        for (const Oper &op : i->op)
            if ((op.mode == OmReg && op.reg == 5) ||
                (op.opclass == OcMemory && op.mode != OmLocal && (op.reg == 5 || op.index == 5)))
                frame.ebpFree = false;
    frame.decided = true;
}

namespace {

// The epilogue starts at the exit label, placed once at the list's end.
void placeExitLabel()
{
    if (frame.exitLabelPlaced)
        return;
    frame.exitLabelPlaced = true;
    Oper exitLabel;
    LabelOp(&exitLabel, 0);
    InstList.current = InstList.last;
    AppendInst(make(OP_LABEL, SZ_NONE, &exitLabel));
}

// The caller's XMM4..XMM7 that the code names go into their area after
// the prologue and come back at the exit label, before ESP moves; their
// frame references are then placed as every other.
void saveXMMRegisters()
{
    if (!frame.xmmSaved)
        return;
    placeExitLabel();
    Inst *at = nullptr;
    Oper area = localOperand(frame.xmmArea->object, 0);
    for (uint16_t r = 4; r < 8; ++r) {
        if (!(frame.xmmSaved & (1u << r)))
            continue;
        Oper xmm;
        RegClassOp(&xmm, OmXMMReg, nullptr, r, kNoReg);
        put(at, make(OP_MOVUP, SZ_DWORD, &area, &xmm, INST_SAVERESTORE));
        AppendInst(make(OP_MOVUP, SZ_DWORD, &xmm, &area, INST_SAVERESTORE));
        area.disp += 16;
    }
}

}  // namespace

void StackFrame_GenNakedFrame()
{
    if (!frame.decided || frame.exitLabelPlaced)
        internal("StackFrame_GenNakedFrame", 1);
    // The program's own code sets up EBP: parameters stay above it and
    // locals below it, and a `return` reaches the end of the code, which
    // is the program's too.
    frame.localSize = frame.localEnd ? roundUp(uint32_t(-frame.localEnd), 4) : 0;
    placeExitLabel();
}

void StackFrame_GenPrologueAndEpilogue(Type *)
{
    if (!frame.decided || frame.exitLabelPlaced)
        internal("StackFrame_GenPrologueAndEpilogue", 1);
    if (frame.ebxFrame) {
        NoopAwayInst(frame.baseHold);
        frame.baseHold = nullptr;
        RegAll_UsedNonVolatile |= 1u << 3;
    }
    static const uint16_t kSaveOrder[4] = {5, 3, 6, 7};
    uint32_t savedMask = savedRegisters();
    uint32_t saved = 0;
    for (uint16_t r : kSaveOrder)
        if (savedMask & (1u << r))
            saved += 4;
    uint32_t localSize = frame.localEnd ? roundUp(uint32_t(-frame.localEnd), 4) : 0;
    frame.localSize = localSize;
    saveXMMRegisters();
    std::vector<int32_t> sp;
    // A structured-exception frame keeps its registration record right
    // below the frame pointer and the saved registers below the locals.
    // A C++ frame under the Microsoft run time keeps its own record there.
    bool microsoft = MSExc_RegistrationNeeded();
    bool structured = structuredFrame();
    // The frame was chosen from the depths before register allocation,
    // which adds no instruction that moves ESP.
    if (frame.espFrame && !computeSPOffsets(sp))
        internal("StackFrame_ComputeSPOffsets", 1);
    if (frame.espAligned) {
        if (!computeSPOffsets(sp) || structured)
            internal("dynamic_align_stack_frame", 1);
        frame.alignedSize = roundUp(localSize, frame.alignment);
    }
    if (copts.global_align_stack_frame && !structured && !frame.ebxFrame && !frame.espAligned) {
        // The caller calls on an aligned stack: the frame's size keeps the
        // stack so aligned at the calls this function makes.
        uint32_t a = copts.stack_alignment > 4 ? copts.stack_alignment : 4;
        if (!frame.espFrame && saved % 8) {
            localSize += 4;
            frame.shift = 4;
        }
        uint32_t d = frame.espFrame ? 4 : 0;
        localSize += (a + d - (localSize + saved) % a) % a;
        frame.localSize = localSize;
    }
    Oper ebp = Oper_Register(5), esp = Oper_Register(4), eax = Oper_Register(0);
    if (frame.espFrame) {
        // The locals sit right above the frame's stack top, the saved
        // registers above them, then the return address and the parameters;
        // what is pushed below moves them all further from ESP.
        size_t n = 0;
        for (Inst *i = InstList.first; i; i = i->next, ++n) {
            frame.depth[i] = sp[n];
            for (Oper &op : i->op)
                if (op.opclass == OcMemory && op.mode == OmMem && op.reg == 5 && !frame.ebpFree) {
                    op.reg = 4;
                    op.disp += sp[n] + int32_t(localSize) + (op.disp < 0 ? 0 : int32_t(saved) - 4);
                    i->flags |= INST_STALE;
                }
        }
        Inst *at = nullptr;
        for (uint16_t r : kSaveOrder)
            if (savedMask & (1u << r)) {
                Oper o = Oper_Register(r);
                put(at, make(OP_PUSH, SZ_DWORD, &o, nullptr, INST_SAVERESTORE));
            }
        StackFrame_GenAllocation(&at, localSize, true);
        placeExitLabel();
        if (localSize) {
            Oper n = Oper_Immediate(localSize);
            AppendInst(make(OP_ADD, SZ_DWORD, &esp, &n, INST_STACKALLOC));
        }
        for (int k = 3; k >= 0; --k)
            if (savedMask & (1u << kSaveOrder[k])) {
                Oper o = Oper_Register(kSaveOrder[k]);
                AppendInst(make(OP_POP, SZ_DWORD, &o, nullptr, INST_SAVERESTORE));
            }
        if (frame.bytesToPop == 0) {
            AppendInst(make(OP_RETN, SZ_NONE));
        } else {
            Oper n = Oper_Immediate(frame.bytesToPop);
            AppendInst(make(OP_RETN, SZ_NONE, &n));
        }
        return;
    }
    // The locals sit below the saved registers; an inline-assembler operand
    // such as arr[ebx] addresses a local with an index too.
    // In an aligned frame they are measured from EBX instead.
    size_t n = 0;
    for (Inst *i = InstList.first; i; i = i->next, ++n) {
        if (frame.espAligned)
            frame.depth[i] = sp[n];
        for (Oper &op : i->op)
            if (!structured && op.opclass == OcMemory && op.mode == OmMem && op.reg == 5 && op.disp < 0) {
                alignVectorMove(i, op, op.disp);
                if (frame.ebxFrame) {
                    op.reg = 3;
                } else if (frame.espAligned) {
                    op.reg = 4;
                    op.disp += int32_t(frame.alignedSize) + sp[n];
                } else {
                    op.disp -= int32_t(saved + frame.shift);
                }
                i->flags |= INST_STALE;
            }
    }

    Inst *at = nullptr;
    put(at, make(OP_PUSH, SZ_DWORD, &ebp, nullptr, INST_STACKALLOC));
    put(at, make(OP_MOV, SZ_DWORD, &ebp, &esp, INST_STACKALLOC));
    if (microsoft) {
        MSExc_GenRegistration(&at);
        StackFrame_GenAllocation(&at, localSize - 12, true);
    } else if (structured) {
        MSExc_SEH_GenRegistration(&at);
        StackFrame_GenAllocation(&at, localSize - 16, true);
    }
    for (uint16_t r : kSaveOrder)
        if (savedMask & (1u << r)) {
            Oper o = Oper_Register(r);
            put(at, make(OP_PUSH, SZ_DWORD, &o, nullptr, INST_SAVERESTORE));
        }
    if (microsoft)
        MSExc_GenSaveStackPointer(&at);
    else if (structured)
        MSExc_SEH_GenSaveStackPointer(&at);
    if (localSize && !structured) {
        if (frame.espAligned) {
            // Enough room to round ESP down to the alignment and still hold
            // the locals, which sit below the aligned top of the area.
            uint32_t a = frame.alignment;
            StackFrame_GenAllocation(&at, localSize + a - 4, true);
            Oper mask = Oper_Immediate(uint32_t(0) - a);
            put(at, make(OP_AND, SZ_DWORD, &esp, &mask, INST_STACKALLOC));
            localSize = frame.alignedSize;
        } else if (frame.ebxFrame) {
            // Enough room to round ESP down to the alignment and still hold
            // the locals; EBX is the aligned top of them.
            uint32_t a = frame.alignment;
            StackFrame_GenAllocation(&at, localSize + a - 4, true);
            Oper mask = Oper_Immediate(uint32_t(0) - a), ebx = Oper_Register(3);
            put(at, make(OP_AND, SZ_DWORD, &esp, &mask, INST_STACKALLOC));
            localSize = roundUp(localSize, a);
            Oper top = Oper_Memory(4, int32_t(localSize));
            put(at, make(OP_LEA, SZ_DWORD, &ebx, &top, INST_STACKALLOC));
        } else {
            StackFrame_GenAllocation(&at, localSize, true);
        }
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
    placeExitLabel();
    if (microsoft)
        MSExc_GenUnlink();
    else if (structured)
        MSExc_SEH_GenUnlink();
    if (saved) {
        Oper m = Oper_Memory(5, -int32_t(saved + (structured ? localSize : 0)));
        AppendInst(make(OP_LEA, SZ_DWORD, &esp, &m, INST_STACKALLOC));
        for (int k = 3; k >= 0; --k)
            if (savedMask & (1u << kSaveOrder[k])) {
                Oper o = Oper_Register(kSaveOrder[k]);
                AppendInst(make(OP_POP, SZ_DWORD, &o, nullptr, INST_SAVERESTORE));
            }
        if (structured)
            AppendInst(make(OP_LEAVE, SZ_NONE, nullptr, nullptr, INST_STACKALLOC));
        else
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
// Location queries of the debug records and the statistics dump. In an EBP
// frame locals sit below the registers the prologue saves, parameters above
// the return address; without a frame pointer both are addressed from ESP.

namespace {

uint32_t savedRegisterBytes()
{
    uint32_t saved = 0;
    for (uint16_t r : {3, 5, 6, 7})
        if (savedRegisters() & (1u << r))
            saved += 4;
    return saved;
}

}  // namespace

bool StackFrame_HasObjectLocation(Object *object)
{
    return locationOf(object) != nullptr || RegAll_KeptFloatRegister(object) >= 0 ||
           RegAll_FloatVariableSpillSlot(object);
}

const StackLocation *StackFrame_GetStackLocation(const Object *object)
{
    auto it = object ? frame.byObject.find(object) : frame.byObject.end();
    return it != frame.byObject.end() ? it->second : nullptr;
}

bool StackFrame_IsObjectLocationValid(Object *) { return true; }

bool StackFrame_GetFinalLocalLocation(Object *object, int *base, int32_t *displacement)
{
    const StackLocation *l = locationOf(object);
    if (!l)
        return false;
    int32_t offset = l->offset;
    if (frame.espFrame) {
        *base = 4;
        *displacement = offset + int32_t(frame.localSize) + (offset < 0 ? 0 : int32_t(savedRegisterBytes()) - 4);
        return true;
    }
    if (frame.ebxFrame && offset < 0) {
        *base = 3;
        *displacement = offset;
        return true;
    }
    if (frame.espAligned && offset < 0) {
        *base = 4;
        *displacement = offset + int32_t(frame.alignedSize);
        return true;
    }
    *base = 5;
    *displacement = offset < 0 && !MSExc_SEH_FunctionActive() && !MSExc_RegistrationNeeded()
                        ? offset - int32_t(savedRegisterBytes() + frame.shift)
                        : offset;
    return true;
}

namespace {

// Where a frame object lies, measured from the return address: the
// parameters above it, then (downwards) the saved frame pointer when there
// is one, the saved registers and the locals.
int64_t returnRelative(int32_t offset)
{
    int64_t saved = savedRegisterBytes(), below = frame.espFrame ? 0 : 4;
    return int64_t(offset) - (offset < 0 ? saved + below + frame.shift : 4);
}

bool touchesVolatile(int64_t start, int64_t end)
{
    if (!frame.volatileSlotsBuilt) {
        frame.volatileSlotsBuilt = true;
        for (const StackLocation &l : frame.locations)
            if (Object *object = l.object;
                object && object->type && CParser_IsVolatileType(object->type, object->qual)) {
                int64_t at = returnRelative(locationOf(object)->offset);
                frame.volatileSlots.emplace_back(at, at + std::max<int64_t>(object->type->size, 1));
            }
        std::sort(frame.volatileSlots.begin(), frame.volatileSlots.end());
        for (const auto &slot : frame.volatileSlots)
            frame.volatileReach.push_back(
                std::max(slot.second, frame.volatileReach.empty() ? slot.second : frame.volatileReach.back()));
    }
    // Locals may share slots: of the slots starting before `end`, the one
    // reaching furthest decides.
    auto it = std::lower_bound(frame.volatileSlots.begin(), frame.volatileSlots.end(),
                               std::make_pair(end, std::numeric_limits<int64_t>::min()));
    size_t k = size_t(it - frame.volatileSlots.begin());
    return k && frame.volatileReach[k - 1] > start;
}

}  // namespace

bool StackFrame_IsBelowLocals(const Inst *, const Oper *op, uint32_t bytes)
{
    if (op->opclass != OcMemory || op->index != kNoReg || op->segment || MSExc_SEH_FunctionActive())
        return false;
    // An aligned frame's locals lie at no fixed distance from the return
    // address.
    if ((frame.ebxFrame || frame.espAligned) && (op->mode != OmMem || op->reg != 5 || op->disp < 0))
        return false;
    int64_t start;
    if (op->mode == OmLocal) {
        const StackLocation *l = locationOf(op->ref);
        if (!l)
            return false;
        start = returnRelative(l->offset) + op->disp;
    } else if (op->mode == OmMem && !op->ref && op->reg == 5 && !frame.espFrame) {
        start = int64_t(op->disp) - 4;
    } else if (op->mode == OmMem && !op->ref && op->reg == 4) {
        start = op->disp;
    } else {
        return false;
    }
    int64_t end = start + int64_t(bytes), localsTop = returnRelative(-1) + 1;
    bool parameter = start >= 4 && end <= int64_t(frame.argumentEnd) - 4;
    bool local = end <= localsTop && start >= localsTop - int64_t(frame.localSize - frame.shift);
    return bytes && (parameter || local) && !touchesVolatile(start, end);
}

void StackFrame_GetObjectLocation(Object *object, ObjLocation *location)
{
    *location = ObjLocation{};
    if (int reg = RegAll_KeptFloatRegister(object); reg >= 0) {
        location->kind[0] = ObjLocRegister;
        location->value[0] = reg;
        return;
    }
    // A variable the XMM allocation left in a spill slot is there, not in
    // its own slot.
    Object *slot = RegAll_FloatVariableSpillSlot(object);
    int base;
    int32_t displacement;
    if (!StackFrame_GetFinalLocalLocation(slot ? slot : object, &base, &displacement))
        return;
    uint8_t kind = base == 4 ? ObjLocESPFrame : base == 3 ? ObjLocEBXFrame : ObjLocEBPFrame;
    location->kind[0] = kind;
    location->value[0] = displacement;
    if (object->type && object->type->size == 8 && object->type->kind == TK_INT) {
        location->kind[1] = kind;
        location->value[1] = displacement + 4;
    }
}

bool StackFrame_IsLocationContiguous(const ObjLocation &location, uint32_t size)
{
    if (location.kind[0] == ObjLocNone || location.kind[1] == ObjLocNone)
        return true;
    return location.kind[0] == location.kind[1] && location.kind[0] >= ObjLocEBPFrame &&
           location.value[1] == location.value[0] + int32_t(size / 2);
}

// ---------------------------------------------------------------------------
// Sharing frame slots between locals whose lifetimes are disjoint.

namespace {

// A run of list positions, both ends included.
struct Run {
    uint32_t first, last;
};

// One slot of the locals area: a local's or a spill slot's bytes.
struct Location {
    int32_t offset;
    uint32_t size, align;
    Object *object;  // null for a spill slot
    StackLocation *record;
    bool addressed = false;
    bool used = false;
    uint32_t usage = 0;     // frame operands that name it
    std::vector<Run> live;  // where it holds its bytes, sorted and disjoint
    int32_t newOffset = 0;
    int group = -1;
};

// What one instruction does to one location: reads it, or writes all of
// it without reading (which ends the lifetime before it).
struct Access {
    uint32_t position;
    uint32_t location;
    bool kill;
};

// Whether a frame access lies wholly inside a location, and which.
int findLocation(const std::vector<Location> &locations, int32_t disp)
{
    // locations are sorted by offset, lowest first
    size_t lo = 0, hi = locations.size();
    while (lo < hi) {
        size_t mid = (lo + hi) / 2;
        if (locations[mid].offset <= disp)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo == 0)
        return -1;
    const Location &l = locations[lo - 1];
    return disp < l.offset + int32_t(l.size) ? int(lo - 1) : -1;
}

bool writesWholeOperand(const Inst *inst)
{
    switch (inst->opcode) {
    case OP_MOV:
    case OP_FST:
    case OP_FSTP:
    case OP_FIST:
    case OP_FISTP: return true;
    default: return false;
    }
}

// Sorts runs and joins those that overlap or touch.
void normalizeRuns(std::vector<Run> &runs)
{
    std::sort(runs.begin(), runs.end(), [](const Run &a, const Run &b) { return a.first < b.first; });
    size_t kept = 0;
    for (const Run &r : runs) {
        if (kept && r.first <= runs[kept - 1].last + 1)
            runs[kept - 1].last = std::max(runs[kept - 1].last, r.last);
        else
            runs[kept++] = r;
    }
    runs.resize(kept);
}

void setLifetime(StackLocation *record, const std::vector<Run> &runs)
{
    record->hasLifetime = true;
    record->lifetime.clear();
    for (const Run &r : runs)
        record->lifetime.emplace_back(r.first, r.last);
}

// The lifetime of a group of locations sharing one slot: disjoint runs by
// their first position.
struct RunSet {
    std::map<uint32_t, uint32_t> runs;
    bool intersects(const std::vector<Run> &other) const
    {
        for (const Run &r : other) {
            auto it = runs.upper_bound(r.last);
            if (it != runs.begin() && std::prev(it)->second >= r.first)
                return true;
        }
        return false;
    }
    void add(const std::vector<Run> &other)
    {
        for (const Run &r : other)
            runs.emplace(r.first, r.last);
    }
};

// A location tries at most this many of the slots it might share before it
// takes a slot of its own: the first-fit search would otherwise grow with
// the square of the locations in a function of very many slots live at
// once. Below this many slots the search is never cut short.
const size_t kMaxSharingTries = 4096;

}  // namespace

namespace {

// The lifetimes of the function's frame slots; with `overlap`, slots never
// live at once share bytes; with `deadStores`, a whole-slot MOV whose value
// nothing reads becomes a NOOP. Liveness is found one location at a time
// over the blocks it is live in, so the work grows with the function's
// accesses and the extent of each location's lifetime, not with locations
// times instructions.
void layoutLocals(bool overlap, bool deadStores)
{
    // Every slot of the locals area, by offset.
    std::vector<Location> locations;
    for (StackLocation &record : frame.locations) {
        if (record.offset >= 0 || record.mergedInto)
            continue;
        record.firstUse = record.lastUse = -1;
        Location l{};
        l.record = &record;
        l.offset = record.offset;
        l.size = record.size;
        l.align = record.alignment;
        l.object = record.object;
        locations.push_back(l);
    }
    if (locations.empty() || (overlap && locations.size() < 2))
        return;
    std::sort(locations.begin(), locations.end(),
              [](const Location &a, const Location &b) { return a.offset < b.offset; });
    for (size_t k = 1; k < locations.size(); ++k)
        if (locations[k - 1].offset + int32_t(locations[k - 1].size) > locations[k].offset)
            return;
    for (Location &l : locations)
        if (VarInfo *info = l.object ? CodeGen_GetVarInfo(l.object) : nullptr; info && info->memoryOnly)
            l.addressed = true;

    std::vector<Inst *> list;
    for (Inst *i = InstList.first; i; i = i->next)
        list.push_back(i);
    if (list.size() >= std::numeric_limits<uint32_t>::max() / 2)
        return;
    // The accesses of each instruction, in list order. A frame reference
    // the table cannot place, or EBP used as anything but a frame base,
    // leaves the layout as it is.
    std::vector<Access> accesses;
    std::vector<uint8_t> accessCount(list.size());
    for (size_t n = 0; n < list.size(); ++n) {
        Inst *inst = list[n];
        for (int slot = 0; slot < 3; ++slot) {
            const Oper &op = inst->op[slot];
            if (op.mode == OmReg && op.reg == 5 && !frame.ebpFree)
                return;
            if (op.opclass != OcMemory || (op.mode != OmMem && op.mode != OmLocal))
                continue;
            if (op.index == 5 && !frame.ebpFree)
                return;
            // A local operand follows its own slot when the layout moves it,
            // so one that reaches past its slot leaves the layout alone.
            int32_t disp = op.disp;
            const StackLocation *own = nullptr;
            if (op.mode == OmLocal) {
                own = locationOf(op.ref);
                if (!own)
                    internal("StackFrame_LayoutLocals", 1);
                disp += own->offset;
            } else if (op.reg != 5 || frame.ebpFree) {
                continue;
            }
            if (disp >= 0)
                continue;
            int k = findLocation(locations, disp);
            if (k < 0 || (own && locations[size_t(k)].record != own))
                return;
            Location &l = locations[size_t(k)];
            l.used = true;
            ++l.usage;
            // An access that runs past its location's end would be split by
            // moving the location.
            int8_t size = inst->size;
            int32_t bytes = size >= 0 && size <= 5 ? Inst_GetInstSizeBytes(inst, size) : 0;
            if (disp + bytes > l.offset + int32_t(l.size))
                return;
            if (inst->opcode == OP_LEA || op.index != kNoReg)
                l.addressed = true;
            bool kill = slot == 0 && writesWholeOperand(inst) && disp == l.offset &&
                        uint32_t(Inst_GetInstSizeBytes(inst, inst->size)) == l.size;
            accesses.push_back({uint32_t(n), uint32_t(k), kill});
            ++accessCount[n];
        }
    }

    for (const Location &l : locations) {
        l.record->usage = l.usage;
        l.record->addressed = l.addressed;
    }
    for (const Access &a : accesses) {
        StackLocation *record = locations[a.location].record;
        if (record->firstUse < 0)
            record->firstUse = int32_t(a.position);
        record->lastUse = int32_t(a.position);
    }

    // The flow graph's blocks as runs of list positions, and their
    // predecessors. An empty block still passes liveness on from its
    // successors. The unwinder enters a handler (a catch block, the code of
    // an exception specification) from any call whose actions name it, an
    // edge the flow graph lacks: a block here ends after each such call
    // and leads to the handlers as well as on, so that what a handler reads
    // stays live up to the calls that may reach it.
    BEF_RefreshFlowgraph();
    std::vector<BEFNode *> nodes;
    for (BEFNode *b = BEF_FirstNode; b; b = b->next)
        nodes.push_back(b);
    std::unordered_map<const Inst *, uint32_t> index;
    index.reserve(list.size());
    for (size_t n = 0; n < list.size(); ++n)
        index[list[n]] = uint32_t(n);
    const uint32_t none = std::numeric_limits<uint32_t>::max();
    // The handlers a position's instruction may unwind into, as flow-graph
    // nodes.
    auto handlersOf = [](const Inst *inst, std::vector<BEFNode *> &out) {
        out.clear();
        for (auto *a = static_cast<const EHActionRecord *>(inst->excState); a; a = a->next) {
            if (a->kind != EAT_CATCHBLOCK && a->kind != EAT_SPECIFICATION)
                continue;
            auto *label = reinterpret_cast<const CodeLabel *>(a->op3);
            if (BEFNode *h = label && label->number != 0xFFFFFFFF ? BEF_FindLabelNode(label->number) : nullptr)
                out.push_back(h);
        }
        return !out.empty();
    };
    std::vector<uint32_t> blockFirst, blockLast;
    std::vector<uint32_t> blockAt(list.size(), none);  // the block holding each position
    std::vector<uint32_t> firstBlockOf(nodes.size());  // by flow-graph node
    std::unordered_map<const BEFNode *, uint32_t> nodeIndex;
    nodeIndex.reserve(nodes.size());
    for (size_t k = 0; k < nodes.size(); ++k)
        nodeIndex[nodes[k]] = uint32_t(k);
    std::vector<std::pair<uint32_t, const BEFNode *>> edges;  // block to the first block of a node
    std::vector<BEFNode *> handlers;
    for (size_t k = 0; k < nodes.size(); ++k) {
        firstBlockOf[k] = uint32_t(blockFirst.size());
        if (!nodes[k]->first || !nodes[k]->last) {
            blockFirst.push_back(none);
            blockLast.push_back(none);
            continue;
        }
        auto first = index.find(nodes[k]->first), last = index.find(nodes[k]->last);
        if (first == index.end() || last == index.end() || first->second > last->second)
            return;
        uint32_t from = first->second;
        for (uint32_t n = first->second; n <= last->second; ++n) {
            if (blockAt[n] != none)
                return;
            blockAt[n] = uint32_t(blockFirst.size());
            bool unwinds = list[n]->excState && handlersOf(list[n], handlers);
            if (unwinds)
                for (const BEFNode *h : handlers)
                    edges.push_back({uint32_t(blockFirst.size()), h});
            if (unwinds && n < last->second) {
                blockFirst.push_back(from);
                blockLast.push_back(n);
                from = n + 1;
            }
        }
        blockFirst.push_back(from);
        blockLast.push_back(last->second);
    }
    const size_t blockCount = blockFirst.size();
    std::vector<std::vector<uint32_t>> preds(blockCount);
    for (size_t k = 0; k < nodes.size(); ++k) {
        uint32_t lastBlock = k + 1 < nodes.size() ? firstBlockOf[k + 1] - 1 : uint32_t(blockCount - 1);
        for (uint32_t b = firstBlockOf[k]; b < lastBlock; ++b)
            preds[b + 1].push_back(b);
        for (uint32_t s = 0; s < nodes[k]->succCount; ++s)
            if (auto it = nodeIndex.find(nodes[k]->succs[s]); it != nodeIndex.end())
                preds[firstBlockOf[it->second]].push_back(lastBlock);
    }
    for (const auto &[block, node] : edges)
        if (auto it = nodeIndex.find(node); it != nodeIndex.end())
            preds[firstBlockOf[it->second]].push_back(block);

    // The accesses of each location, in list order (a counting sort keeps
    // an instruction's operands in slot order).
    size_t L = locations.size();
    std::vector<uint32_t> start(L + 1);
    for (const Access &a : accesses)
        ++start[a.location + 1];
    for (size_t k = 0; k < L; ++k)
        start[k + 1] += start[k];
    std::vector<Access> byLocation(accesses.size());
    {
        std::vector<uint32_t> fill(start.begin(), start.end() - 1);
        for (const Access &a : accesses)
            byLocation[fill[a.location]++] = a;
    }

    // Per location: which blocks read it before writing it whole (gen) and
    // which write it whole (kill); it is live into a block that reads it
    // first, and from there back through every predecessor that does not
    // write it whole. Then a walk back over each block it is live out of or
    // touched in gives the positions where it holds its bytes: where it is
    // live into an instruction, and at every access (even a dead store
    // occupies its slot there).
    std::vector<uint32_t> genMark(blockCount, none), killMark(blockCount, none), inMark(blockCount, none),
        outMark(blockCount, none), sweepMark(blockCount, none);
    struct Touched {
        uint32_t block, begin, end;  // the block's accesses in byLocation
    };
    std::vector<Touched> touched;
    std::vector<uint32_t> work;
    std::vector<Inst *> dead;
    for (uint32_t loc = 0; loc < L; ++loc) {
        Location &l = locations[loc];
        touched.clear();
        work.clear();
        for (uint32_t a = start[loc]; a < start[loc + 1]; ++a) {
            uint32_t b = blockAt[byLocation[a].position];
            if (b == none)
                continue;
            if (touched.empty() || touched.back().block != b || touched.back().end != a) {
                touched.push_back({b, a, a + 1});
                sweepMark[b] = loc;
            } else {
                touched.back().end = a + 1;
            }
            if (byLocation[a].kill)
                killMark[b] = loc;
            else if (killMark[b] != loc && genMark[b] != loc) {
                genMark[b] = loc;
                inMark[b] = loc;
                work.push_back(b);
            }
        }
        while (!work.empty()) {
            uint32_t b = work.back();
            work.pop_back();
            for (uint32_t p : preds[b]) {
                if (outMark[p] != loc) {
                    outMark[p] = loc;
                    if (sweepMark[p] != loc) {
                        sweepMark[p] = loc;
                        touched.push_back({p, 0, 0});
                    }
                }
                if (killMark[p] != loc && inMark[p] != loc) {
                    inMark[p] = loc;
                    work.push_back(p);
                }
            }
        }
        for (const Touched &t : touched) {
            if (blockFirst[t.block] == none)
                continue;
            bool live = outMark[t.block] == loc;
            int64_t first = blockFirst[t.block], cursor = blockLast[t.block];
            for (uint32_t a = t.end; a > t.begin;) {
                uint32_t p = byLocation[a - 1].position;
                bool read = false, killed = false;
                uint32_t here = 0;
                for (; a > t.begin && byLocation[a - 1].position == p; --a, ++here) {
                    killed |= byLocation[a - 1].kill;
                    read |= !byLocation[a - 1].kill;
                }
                if (live && int64_t(p) < cursor)
                    l.live.push_back({p + 1, uint32_t(cursor)});
                const Inst *inst = list[p];
                if (deadStores && !live && here == 1 && accessCount[p] == 1 && killed && inst->opcode == OP_MOV &&
                    !(inst->flags & (INST_VOLATILE | INST_FLAGSUSED)) && !l.addressed)
                    dead.push_back(list[p]);
                l.live.push_back({p, p});
                live = read || (live && !killed);
                cursor = int64_t(p) - 1;
            }
            if (live && first <= cursor)
                l.live.push_back({uint32_t(first), uint32_t(cursor)});
        }
        normalizeRuns(l.live);
        setLifetime(l.record, l.live);
    }

    for (Inst *inst : dead)
        NoopAwayInst(inst);
    if (!overlap)
        return;
    // Groups of locations that never live at once share one slot: the
    // largest first, each later one joining the first group it fits.
    std::vector<size_t> order;
    for (size_t k = 0; k < L; ++k)
        order.push_back(k);
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return locations[a].size > locations[b].size; });
    struct Group {
        uint32_t size, align;
        RunSet live;
        uint32_t usage = 0;
    };
    std::vector<Group> groups;
    std::vector<size_t> shared;  // the groups others may join, in the order made
    for (size_t k : order) {
        Location &l = locations[k];
        bool shares = l.used && !l.addressed;
        if (shares)
            for (size_t t = 0; t < shared.size() && t < kMaxSharingTries; ++t) {
                Group &g = groups[shared[t]];
                if (g.align < l.align || g.live.intersects(l.live))
                    continue;
                l.group = int(shared[t]);
                g.live.add(l.live);
                break;
            }
        if (l.group < 0) {
            l.group = int(groups.size());
            groups.push_back({l.size, l.align, {}});
            // an addressed or unused location shares with nothing
            if (shares) {
                groups.back().live.add(l.live);
                shared.push_back(groups.size() - 1);
            }
        }
        groups[size_t(l.group)].usage += l.usage;
    }
    // The most used slots first, nearest the frame base. Those that reach
    // with a one-byte displacement below this function's own saved
    // registers are packed smallest first, so that as many fit as can.
    std::vector<size_t> placed;
    for (size_t g = 0; g < groups.size(); ++g)
        placed.push_back(g);
    // equally used, the smaller first
    std::stable_sort(placed.begin(), placed.end(), [&](size_t a, size_t b) {
        return groups[a].usage != groups[b].usage ? groups[a].usage > groups[b].usage : groups[a].size < groups[b].size;
    });
    int32_t allowance = int32_t(savedRegisterBytes());
    size_t shortCount = 0;
    if (allowance <= 127) {
        int32_t trial = 0;
        while (shortCount < placed.size()) {
            const Group &g = groups[placed[shortCount++]];
            trial -= int32_t(g.size);
            trial = -int32_t(roundUp(uint32_t(-trial), g.align));
            if (trial - allowance < -127)
                break;
        }
    }
    std::stable_sort(placed.begin(), placed.begin() + std::ptrdiff_t(shortCount), [&](size_t a, size_t b) {
        return uint64_t(groups[a].size) * groups[b].align < uint64_t(groups[b].size) * groups[a].align;
    });
    // Addressed from ESP, the frame's lowest slots are the nearest.
    if (frame.espOrdered)
        std::reverse(placed.begin(), placed.end());
    std::vector<int32_t> groupOffset(groups.size());
    int32_t end = 0;
    for (size_t g : placed) {
        end -= int32_t(groups[g].size);
        end = -int32_t(roundUp(uint32_t(-end), groups[g].align));
        groupOffset[g] = end;
    }
    for (Location &l : locations) {
        l.newOffset = groupOffset[size_t(l.group)];
    }
    for (Inst *inst : list)
        for (Oper &op : inst->op) {
            if (op.opclass != OcMemory || op.mode != OmMem || op.reg != 5 || op.disp >= 0 || frame.ebpFree)
                continue;
            const Location &l = locations[size_t(findLocation(locations, op.disp))];
            op.disp = l.newOffset + (op.disp - l.offset);
            inst->flags |= INST_STALE;
        }
    // A slot that others share becomes a location of its own, which the
    // locals it holds are merged into.
    std::vector<StackLocation *> merged(groups.size(), nullptr);
    std::vector<uint32_t> members(groups.size());
    for (const Location &l : locations)
        ++members[size_t(l.group)];
    for (const Location &l : locations) {
        size_t g = size_t(l.group);
        StackLocation *record = l.record;
        if (members[g] > 1) {
            StackLocation *&into = merged[g];
            if (!into) {
                into = newLocation(nullptr, groupOffset[g], groups[g].size, groups[g].align);
                into->usage = groups[g].usage;
                std::vector<Run> runs;
                for (const auto &[first, last] : groups[g].live.runs)
                    runs.push_back({first, last});
                normalizeRuns(runs);
                setLifetime(into, runs);
            }
            if (record->firstUse >= 0 && (into->firstUse < 0 || record->firstUse < into->firstUse))
                into->firstUse = record->firstUse;
            into->lastUse = std::max(into->lastUse, record->lastUse);
            record->mergedInto = into;
            record->usage = 0;
        }
        record->offset = l.newOffset;
    }
    frame.localEnd = end;
}

}  // namespace

void StackFrame_LayoutLocals() { layoutLocals(true, false); }

void StackFrame_DumpLocation(const StackLocation *l)
{
    if (!l) {
        MlString("(none)");
        return;
    }
    MlPrintf("Local.%u", l->number);
    if (l->mergedInto) {
        const StackLocation *end = l->mergedInto;
        while (end->mergedInto)
            end = end->mergedInto;
        MlPrintf(": into Local.%u, ", end->number);
    } else {
        MlPrintf(": offset = %d, ", l->offset);
    }
    MlPrintf("size = %u, align = %u, ", l->size, l->alignment);
    if (l->addressed)
        MlString("addressed, ");
    if (!l->hasLifetime)
        return;
    MlPrintf("usage = %u, lifetime: ", l->usage);
    const char *separator = "";
    for (const auto &[first, last] : l->lifetime) {
        if (first == last)
            MlPrintf("%s%u", separator, first);
        else
            MlPrintf("%s%u-%u", separator, first, last);
        separator = ",";
    }
}

void StackFrame_RemoveDeadStores() { layoutLocals(false, true); }

// ---- pointers of variable-length arrays put on the stack -------------------

namespace {

std::vector<Object *> variableAllocs;

}  // namespace

void StackFrame_ClearVariableAllocs() { variableAllocs.clear(); }

void StackFrame_AddVariableAlloc(Object *pointer) { variableAllocs.push_back(pointer); }

bool StackFrame_IsVariableAlloc(Object *pointer)
{
    for (Object *o : variableAllocs)
        if (o == pointer)
            return true;
    return false;
}

namespace {

// ADD or SUB ESP, constant: the signed amount it adds.
bool espAdjustment(const Inst *i, int64_t *amount)
{
    if ((i->opcode != OP_ADD && i->opcode != OP_SUB) || i->size != SZ_DWORD || i->op[0].mode != OmReg ||
        i->op[0].reg != 4 || i->op[1].mode != OmConst || i->prefixes || (i->flags & (INST_VOLATILE | INST_INLINEASM)))
        return false;
    int64_t v = int32_t(i->op[1].value);
    *amount = i->opcode == OP_ADD ? v : -v;
    return true;
}

}  // namespace

void StackFrame_MergeESPAdjustments()
{
    for (Inst *i = InstList.first; i; i = i->next) {
        int64_t first, second;
        if (!espAdjustment(i, &first))
            continue;
        for (;;) {
            Inst *n = i->next;
            while (n && n->opcode == OP_NOOP)
                n = n->next;
            if (!n || !espAdjustment(n, &second) || (n->flags & INST_FLAGSUSED) || n->excState != i->excState)
                break;
            first += second;
            n->espOffset = i->espOffset;
            RemoveInst(n);
        }
        if (first == 0 && !(i->flags & INST_FLAGSUSED)) {
            NoopAwayInst(i);
            continue;
        }
        i->opcode = first < 0 ? OP_SUB : OP_ADD;
        i->op[1] = Oper_Immediate(uint32_t(first < 0 ? -first : first));
        i->flags |= INST_STALE;
        Inst_ComputeEffects(i, INST_STALE);
    }
}
