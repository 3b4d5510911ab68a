#include "BackEnd/x86/CodeGen/FunctionCall.h"
#include "BackEnd/x86/CodeGen/MSExc.h"
#include "BackEnd/x86/CodeGen/GenExprFloat.h"

#include <cstring>
#include <vector>

#include "BackEnd/x86/CodeGen/CodeGen.h"
#include "BackEnd/x86/CodeGen/GenExpr.h"
#include "BackEnd/x86/CodeGen/GenExprLongLong.h"
#include "BackEnd/x86/CodeGen/GenRegAll.h"
#include "BackEnd/x86/CodeGen/Intrinsics.h"
#include "BackEnd/x86/CodeGen/Vector.h"
#include "BackEnd/x86/CodeGen/Inst.h"
#include "BackEnd/x86/CodeGen/MchLst.h"
#include "BackEnd/x86/CodeGen/StackFrame.h"
#include "FrontEnd/C/CClass.h"
#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CExcept.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CFunc.h"
#include "FrontEnd/C/CMachine.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/Common/NameTable.h"
#include "FrontEnd/Optimizer/IroUtil.h"

namespace {

constexpr const char *kModule = "BackEnd/x86/CodeGen/FunctionCall";

[[noreturn]] void internal(const char *step, int line)
{
    MlInternalError(1, nullptr, kModule, step, line);
    throw RegAll_FunctionAbandoned{};
}

Inst *emit(uint16_t opcode, int8_t size, const Oper *a = nullptr, const Oper *b = nullptr, const Oper *c = nullptr,
           int8_t size2 = SZ_NONE)
{
    return AppendInst(NewInst(opcode, kNoCC, a, b, c, size, size2));
}

uint32_t roundUp4(uint32_t n) { return (n + 3) & ~3u; }

bool isIntegerKind(const Type *t)
{
    return t && (t->kind == TK_INT || t->kind == TK_ENUM || t->kind == TK_POINTER || t->kind == TK_ARRAY ||
                 (t->kind == TK_MEMBERPOINTER && t->size == 4));
}
// A data member pointer is a 4-byte integer; only the 12-byte record of a
// member-function pointer travels as a block.
bool isStructKind(const Type *t)
{
    return t && (t->kind == TK_STRUCT || t->kind == TK_CLASS || (t->kind == TK_MEMBERPOINTER && t->size > 4));
}
bool isVector(const Type *t)
{
    if (!t || t->kind != TK_STRUCT)
        return false;
    uint8_t k = static_cast<const StructType *>(t)->stype;
    return k >= STRUCT_KIND_M64 && k <= STRUCT_KIND_M128I;
}

// The function type a callee expression calls: its own type or the target
// of its pointer type.
FunctionType *getFunctionType(ENode *callee)
{
    Type *t = callee->rtype;
    if (t && t->kind == TK_POINTER)
        t = static_cast<PointerType *>(t)->target;
    if ((!t || t->kind != TK_FUNC) && callee->type == EOBJREF && callee->object)
        t = callee->object->type;
    if (!t || t->kind != TK_FUNC)
        internal("get_function_type", 152);
    return static_cast<FunctionType *>(t);
}

bool registerEligible(const Type *t)
{
    return t && (t->kind == TK_INT || t->kind == TK_ENUM || t->kind == TK_POINTER) && t->size <= 4;
}

struct SlotState {
    std::vector<ArgSlot> slots;
    ArgSlot *head = nullptr;
} slotState;

// Stores a structure result of 1, 2, 4 or 8 bytes that came back in
// registers (`lo`, and the next virtual register for the high word) into
// memory.
void storeRegisterResult(const Oper &dest, const Oper &lo, const Type *t)
{
    switch (t->size) {
    case 1:
    case 2: {
        // a byte store needs a register with a byte form: the allocation
        // gives one to a register stored at byte size
        Oper v = RegAll_NewTemp();
        emit(OP_MOV, SZ_DWORD, &v, &lo);
        emit(OP_MOV, t->size == 1 ? SZ_BYTE : SZ_WORD, &dest, &v);
        break;
    }
    case 4: emit(OP_MOV, SZ_DWORD, &dest, &lo); break;
    case 8: {
        Oper hi = Oper_Register(uint16_t(lo.reg + 1)), high = dest;
        high.disp += 4;
        emit(OP_MOV, SZ_DWORD, &dest, &lo);
        emit(OP_MOV, SZ_DWORD, &high, &hi);
        break;
    }
    default: internal("cleanup_function_and_arguments", 1510);
    }
}

// Copies `size` bytes from `src` to [ESP].
void copyBlockToStack(const Oper &src, uint32_t size)
{
    Oper top = Oper_Memory(4, 0);
    Inst *at = InstList.current;
    CodeGen_GenMoveBytesString(&at, &top, &src, size);
    InstList.current = at;
}

Oper espOp()
{
    Oper o;
    return *RegClassOp(&o, OmReg, nullptr, 4, kNoReg);
}

// The stack slot `total` bytes below the stack top as it was before the
// call's reservation; the reservation's size is added once it is known.
Oper argumentSlot(uint32_t total)
{
    Oper slot = Oper_Memory(4, -int32_t(total));
    slot.flags |= MOVED_ARGUMENT;
    return slot;
}

// A 32-bit value a store can take: a register or a constant as it is; a
// byte or word in memory widened by its signedness, any other memory
// loaded first.
Oper storableWord(const Oper &v, const Type *type)
{
    if (v.opclass == OcRegister || v.opclass == OcConstant)
        return v;
    Oper r = RegAll_NewTemp();
    if (type && type->size < 4 && (type->size == 1 || type->size == 2))
        emit(CParser_IsUnsignedType(type) ? OP_MOVZX : OP_MOVSX, type->size == 1 ? SZ_BYTE : SZ_WORD, &r, &v, nullptr,
             SZ_DWORD);
    else
        emit(OP_MOV, SZ_DWORD, &r, &v);
    return r;
}

// Stores one stack argument into the reserved area; returns the new total.
uint32_t storeArgument(ENode *expr, uint32_t total, bool *blockStored)
{
    Type *type = expr->rtype;
    if (isIntegerKind(type)) {
        Oper v = GenExpr(expr, true);
        if (CodeGen_IsLongLongType(type)) {
            Oper lo, hi;
            CodeGen_SplitLoHi(v, &lo, &hi);
            total += 8;
            Oper low = argumentSlot(total), high = argumentSlot(total - 4);
            Oper l = storableWord(lo, nullptr), h = storableWord(hi, nullptr);
            emit(OP_MOV, SZ_DWORD, &low, &l);
            emit(OP_MOV, SZ_DWORD, &high, &h);
            return total;
        }
        total += 4;
        Oper slot = argumentSlot(total), w = storableWord(v, type);
        emit(OP_MOV, SZ_DWORD, &slot, &w);
        return total;
    }
    if (type && type->kind == TK_FLOAT) {
        int8_t size = CodeGen_FloatSizeCode(type);
        uint32_t bytes = size == 2 ? 4 : size == 3 ? 8 : roundUp4(type->size);
        total += bytes;
        Oper slot = argumentSlot(total);
        Oper v = GenExpr(expr, true);
        if (v.opclass == OcMemory && size != 4) {
            // copied as integers, bit for bit, as a push of memory does
            Inst *at = InstList.current;
            CodeGen_GenMoveBytes(&at, &slot, &v, bytes);
            InstList.current = at;
        } else {
            emit(OP_PS_FSTORE, size, &slot, &v);
        }
        return total;
    }
    if (isStructKind(type)) {
        // a vector is passed as its bytes, like any structure
        Oper m = GenExpr_GenStructValue(expr);
        total += roundUp4(type->size);
        Oper slot = argumentSlot(total);
        Inst *at = InstList.current;
        CodeGen_GenMoveBytes(&at, &slot, &m, type->size);
        InstList.current = at;
        *blockStored = true;
        return total;
    }
    GenExpr(expr, false);
    return total;
}

// Passes one stack argument; returns the bytes pushed.
uint32_t putArgument(ENode *expr)
{
    Type *type = expr->rtype;
    if (isIntegerKind(type)) {
        Oper v = GenExpr(expr, true);
        if (CodeGen_IsLongLongType(type)) {
            Oper lo, hi;
            CodeGen_SplitLoHi(v, &lo, &hi);
            emit(OP_PUSH, SZ_DWORD, &hi);
            emit(OP_PUSH, SZ_DWORD, &lo);
            return 8;
        }
        if (v.opclass == OcMemory && !copts.optimize_for_size && !copts.use_movsx_movzx) {
            // a push of a register rather than of memory
            Oper r = RegAll_NewTemp();
            emit(OP_MOV, SZ_DWORD, &r, &v);
            v = r;
        }
        emit(OP_PUSH, SZ_DWORD, &v);
        return 4;
    }
    if (type && type->kind == TK_FLOAT)
        return GenExprFloat_PushArgument(expr);
    if (isStructKind(type)) {
        // a vector is pushed as its bytes, like any structure
        uint32_t size = type->size;
        Oper m = GenExpr_GenStructValue(expr);
        if (size > 127 || (copts.func_setup_with_mov && size > 15)) {
            uint32_t rounded = roundUp4(size);
            StackFrame_GenAllocation(nullptr, rounded, false);
            copyBlockToStack(m, size);
            return rounded;
        }
        uint32_t pushed = 0;
        InstList.current = CodeGen_GenPushBytes(InstList.current, &m, size, &pushed);
        return pushed;
    }
    // void, function and label values pass nothing
    GenExpr(expr, false);
    return 0;
}

// Whether generating the expression calls a function: a call, or a 64-bit
// operation the runtime performs.
int findCall(ENode **slot, int, void *arg)
{
    ENode *e = *slot;
    bool *found = static_cast<bool *>(arg);
    if (e->type == EFUNCCALL || e->type == EFUNCCALLP) {
        *found = true;
        return 0;
    }
    switch (e->type) {
    case EMUL:
    case EMULASS:
    case EDIV:
    case EDIVASS:
    case EMODULO:
    case EMODASS:
    case ESHL:
    case ESHLASS:
    case ESHR:
    case ESHRASS:
    case EROTL:
    case EROTR:
        if (CodeGen_IsLongLongType(e->rtype) && !GenExpr_IsLongLongOpInline(e))
            *found = true;
        break;
    default: break;
    }
    return 1;
}

bool hasCall(ENode *e)
{
    bool found = false;
    if (e)
        IRO_WalkENodeTree(&e, findCall, IRO_WALK_PRE, &found);
    return found;
}

// The value of a call returning a struct in registers: low word in the
// result, the high word of an 8-byte struct in the next virtual register.
void fetchResult(Type *type, Oper *result)
{
    Oper a = RegAll_NewForcedTemp(0);
    if (type->size > 4 && type->size <= 8) {
        Oper d = RegAll_NewForcedTemp(2);
        emit(OP_NOOP, SZ_NONE, &a, &d);
        uint16_t lo = RegAll_NewVirtReg(0), hi = RegAll_NewVirtReg(0);
        Oper rl = Oper_Register(lo), rh = Oper_Register(hi);
        emit(OP_MOV, SZ_DWORD, &rl, &a);
        emit(OP_MOV, SZ_DWORD, &rh, &d);
        *result = rl;
        return;
    }
    emit(OP_NOOP, SZ_NONE, &a);
    Oper r = RegAll_NewTemp();
    emit(OP_MOV, SZ_DWORD, &r, &a);
    *result = r;
}

// The slot of a virtual function in the table the object points to:
// [[object] + slot offset].
Oper virtualTarget(ENode *callee, const Oper &object)
{
    ClassType *tclass;
    int32_t offset;
    if (!CParser_GetVirtualFunctionSlot(callee->object, &tclass, &offset))
        internal("setup_function_and_arguments", 1105);
    Oper table = RegAll_NewTemp();
    Oper at = Oper_Memory(object.reg, 0);
    emit(OP_MOV, SZ_DWORD, &table, &at);
    return Oper_Memory(table.reg, offset);
}

}  // namespace

uint8_t FunctionCall_GetTypeFlags(Type *type)
{
    if (!type || type->kind != TK_FUNC)
        return CALL_CALLER_POPS;
    auto *ft = static_cast<FunctionType *>(type);
    uint8_t flags = 0;
    // A member function's type, or the type reached through a member
    // function pointer, which carries the object and the record in front.
    if (CClass_FuncHasHiddenArg(ft))
        flags |= CALL_THIS;
    if (ft->result && CMach_PassResultInHiddenArg(ft))
        flags |= CALL_HIDDEN_RESULT;
    for (FunctionParam *p = ft->args; p; p = p->next) {
        if (p == &CDecl_EllipsisParam) {
            flags |= CALL_VARARGS;
            break;
        }
        if (CDecl_IsListMarker(p))
            break;
    }
    uint32_t bits = ft->attributes;
    if (flags & CALL_VARARGS)
        flags |= CALL_CALLER_POPS;
    else if (bits & (FUNC_CALL_STDCALL | FUNC_CALL_FASTCALL))
        ;
    else if ((flags & CALL_THIS) && !(bits & FUNC_CALL_CDECL))
        ;
    else
        flags |= CALL_CALLER_POPS;
    if ((flags & CALL_THIS) && !(flags & CALL_VARARGS) && !(bits & (FUNC_CALL_STDCALL | FUNC_CALL_CDECL)))
        flags |= CALL_THIS_IN_ECX;
    return flags;
}

uint8_t FunctionCall_GetCallSiteFlags(ENode *call)
{
    ENode *callee = call->left;
    uint8_t flags = 0;
    if (callee && callee->type == EOBJREF && callee->object && callee->object->name &&
        std::strcmp(callee->object->name->text, "__ptmf_scall") == 0)
        flags |= CALL_PTMF_SCALL;
    ClassType *tclass;
    int32_t offset;
    if (callee && callee->type == EOBJREF && callee->object && !(callee->flags & ENODE_FLAG_80) &&
        CParser_GetVirtualFunctionSlot(callee->object, &tclass, &offset))
        flags |= CALL_VIRTUAL;
    return flags;
}

uint8_t FunctionCall_GetCallFlags(ENode *call)
{
    return uint8_t(FunctionCall_GetTypeFlags(getFunctionType(call->left)) | FunctionCall_GetCallSiteFlags(call));
}

void FunctionCall_GetArgRegisters(FunctionType *type, uint8_t flags, Type *const *argTypes, int count, int16_t *regs)
{
    for (int i = 0; i < count; ++i)
        regs[i] = -1;
    int16_t sequence[3];
    int available = 0;
    if (type->attributes & FUNC_CALL_FASTCALL) {
        sequence[0] = 1;
        sequence[1] = 2;
        available = 2;
    } else if (flags & CALL_THIS_IN_ECX) {
        sequence[0] = 1;
        available = 1;
    } else if (type->registerParams > 0) {
        sequence[0] = 0;
        sequence[1] = 2;
        sequence[2] = 1;
        available = type->registerParams > 3 ? 3 : type->registerParams;
    }
    // A hidden result pointer is the first argument and the object pointer
    // the next; the object pointer takes its register first.
    std::vector<int> order;
    bool both = (flags & CALL_HIDDEN_RESULT) && (flags & CALL_THIS);
    for (int i = 0; i < count; ++i)
        order.push_back(both && i < 2 ? 1 - i : i);
    int next = 0;
    for (int i : order) {
        if (next == available)
            break;
        if (i == 0 && (flags & CALL_HIDDEN_RESULT) && !(flags & CALL_THIS))
            continue;
        if (!registerEligible(argTypes[i]))
            continue;
        regs[i] = sequence[next++];
    }
}

ArgSlot *FunctionCall_GetArgOrder(ENode *call, uint8_t flags)
{
    FunctionType *ft = getFunctionType(call->left);
    std::vector<ENode *> args;
    std::vector<Type *> types;
    for (ENodeList *a = call->args; a; a = a->next) {
        args.push_back(a->node);
        types.push_back(a->node->rtype);
    }
    int count = int(args.size());
    std::vector<int16_t> regs(args.size());
    if (count)
        FunctionCall_GetArgRegisters(ft, flags, types.data(), count, regs.data());
    slotState.slots.assign(args.size(), ArgSlot{});
    slotState.head = nullptr;
    ArgSlot **tail = &slotState.head;
    auto link = [&](int i, uint8_t kind) {
        ArgSlot &s = slotState.slots[std::size_t(i)];
        s.kind = kind;
        s.reg = kind ? regs[std::size_t(i)] : -1;
        s.reg2 = -1;
        s.position = uint32_t(i);
        s.expr = args[std::size_t(i)];
        NoneOp(&s.oper);
        *tail = &s;
        tail = &s.next;
    };
    // The object argument of a member call; one not passed in ECX is pushed
    // after everything else, so that it ends on the stack top even below a
    // hidden result pointer.
    int object = -1;
    if (flags & CALL_THIS) {
        object = (flags & CALL_HIDDEN_RESULT) ? 1 : 0;
        if (object >= count)
            internal("FunctionCall_GetArgOrder", 416);
        if (!args[std::size_t(object)]->rtype || args[std::size_t(object)]->rtype->kind != TK_POINTER)
            internal("FunctionCall_GetArgOrder", (flags & CALL_THIS_IN_ECX) ? 416 : 431);
    }
    // The member-pointer record's address follows the object argument of a
    // call through a member function pointer; the routine it goes to finds
    // it on the stack top.
    int record = -1;
    if ((flags & CALL_PTMF_SCALL) && object >= 0) {
        record = object + 1;
        if (record >= count || !args[std::size_t(record)]->rtype ||
            args[std::size_t(record)]->rtype->kind != TK_POINTER)
            internal("FunctionCall_GetArgOrder", 452);
        regs[std::size_t(record)] = -1;
    }
    int stackObject = object >= 0 && regs[std::size_t(object)] < 0 ? object : -1;
    // stack arguments last one first, so that the first ends lowest
    for (int i = count - 1; i >= 0; --i)
        if (regs[std::size_t(i)] < 0 && i != stackObject && i != record)
            link(i, 0);
    if (stackObject >= 0) {
        link(stackObject, 0);
        slotState.slots[std::size_t(stackObject)].isObject = 1;
    }
    if (record >= 0)
        link(record, 0);
    // then EDX, ECX, EAX
    for (int16_t r : {int16_t(2), int16_t(1), int16_t(0)})
        for (int i = 0; i < count; ++i)
            if (regs[std::size_t(i)] == r) {
                link(i, 1);
                if (i == object)
                    slotState.slots[std::size_t(i)].isObject = 1;
            }
    *tail = nullptr;
    return slotState.head;
}

void FunctionCall_GenCall(ENode *call, Oper *result, bool wantResult)
{
    NoneOp(result);
    if (Intrinsics_GenCall(call, result, wantResult))
        return;
    FunctionType *ft = getFunctionType(call->left);
    uint8_t flags = FunctionCall_GetCallFlags(call);
    // With every frame kept aligned, the stack is lowered before the
    // arguments by what brings it to the alignment at the call; the amount
    // is known once they are all passed.
    Inst *alignment = nullptr;
    if (copts.global_align_stack_frame) {
        Oper esp = espOp(), zero = Oper_Immediate(0);
        alignment = emit(OP_SUB, SZ_DWORD, &esp, &zero);
    }
    uint32_t total = 0;
    // An argument can hold a call of its own, which orders its own slots in
    // the shared list: this call keeps a copy of its order.
    std::vector<ArgSlot> slots;
    for (ArgSlot *s = FunctionCall_GetArgOrder(call, flags); s; s = s->next)
        slots.push_back(*s);
    ENode *callee = call->left;
    // Stores into an area reserved at once instead of pushes, unless a call
    // among the arguments would move the stack top under the stores, or one
    // small argument is all there is.
    bool nested = hasCall(callee);
    for (ArgSlot &slot : slots)
        nested = nested || hasCall(slot.expr);
    bool store = copts.func_setup_with_mov && !nested && !slots.empty() &&
                 (slots.size() >= 2 || (slots[0].expr->rtype && slots[0].expr->rtype->size > 2));
    Inst *reservation = nullptr;
    bool blockStored = false;
    if (store) {
        Oper esp = espOp(), zero = Oper_Immediate(0);
        reservation = emit(OP_SUB, SZ_DWORD, &esp, &zero);
    }
    Oper target;
    NoneOp(&target);
    for (ArgSlot &slot : slots) {
        ArgSlot *s = &slot;
        if (s->kind == 0) {
            if (s->isObject && (flags & CALL_VIRTUAL)) {
                // the object pointer is needed twice: passed, and for its table
                Oper v = GenExpr(s->expr, true);
                Oper base = RegAll_NewTemp();
                emit(OP_MOV, SZ_DWORD, &base, &v);
                total += 4;
                if (store) {
                    Oper at = argumentSlot(total);
                    emit(OP_MOV, SZ_DWORD, &at, &base);
                } else {
                    emit(OP_PUSH, SZ_DWORD, &base);
                }
                target = virtualTarget(callee, base);
                continue;
            }
            if (store)
                total = storeArgument(s->expr, total, &blockStored);
            else
                total += putArgument(s->expr);
            continue;
        }
        if (!isIntegerKind(s->expr->rtype))
            internal("setup_function_and_arguments", 1005);
        Oper v = GenExpr(s->expr, true);
        s->oper = RegAll_NewTemp();
        emit(OP_MOV, SZ_DWORD, &s->oper, &v);
        if (s->isObject && (flags & CALL_VIRTUAL))
            target = virtualTarget(callee, s->oper);
    }
    if (store) {
        if (!total) {
            RemoveInst(reservation);
        } else {
            // the slots were addressed below the old stack top
            StackFrame_UpdateSPOffsets(reservation->next, InstList.current, int32_t(total));
            if (blockStored && !copts.disable_stackalloc) {
                // a large area is met page by page
                Inst *at = reservation->prev;
                RemoveInst(reservation);
                StackFrame_GenAllocation(&at, total, false);
            } else {
                reservation->op[1] = Oper_Immediate(total);
                Inst_ComputeEffects(reservation, INST_STALE);
            }
        }
    }
    uint32_t pad = 0;
    if (alignment) {
        uint32_t a = copts.stack_alignment > 4 ? copts.stack_alignment : 4;
        int64_t p = int64_t(a) - int64_t(total % a) - 8;
        pad = uint32_t(p < 0 ? p + a : p);
        if (pad) {
            alignment->op[1] = Oper_Immediate(pad);
            Inst_ComputeEffects(alignment, INST_STALE);
        } else {
            NoopAwayInst(alignment);
        }
    }
    // the call target
    bool direct = callee->type == EOBJREF && callee->object &&
                  (callee->object->datatype == DATA_KIND_FUNCTION || callee->object->datatype == DATA_KIND_VFUNCTION);
    if (flags & CALL_VIRTUAL) {
        if (target.mode == OmNone)
            internal("setup_function_and_arguments", 1105);
    } else if (direct) {
        NameRefOp(&target, callee->object, 0);
    } else {
        target = GenExpr(callee, true);
        if (target.mode != OmReg) {
            Oper r = RegAll_NewTemp();
            emit(OP_MOV, SZ_DWORD, &r, &target);
            target = r;
        }
    }
    // A call through a member-function pointer goes to the routine that
    // finds the function and adjusts the object; it removes the record's
    // address itself and leaves the arguments as the member function's own
    // convention has them. Without the object in ECX the routine that
    // adjusts the object on the stack is called instead.
    if (flags & CALL_PTMF_SCALL) {
        bool ecxSlot = false;
        for (ArgSlot &slot : slots)
            if (slot.kind == 1 && slot.reg == 1)
                ecxSlot = true;
        if (!ecxSlot) {
            if (!direct || std::strcmp(callee->object->name->text, "__ptmf_scall") != 0)
                internal("setup_function_and_arguments", 1165);
            NameRefOp(&target, CParser_NewRuntimeFunction(&stvoid, NameTable_GetName("__ptmf_scalls"), 0, 0), 0);
        }
        total = total >= 4 ? total - 4 : 0;
    }
    // register arguments go into their registers last, so nothing between
    // needs them
    std::vector<Oper> held;
    for (ArgSlot &slot : slots)
        if (ArgSlot *s = &slot; s->kind == 1) {
            Oper r = RegAll_NewForcedTemp(uint16_t(s->reg));
            emit(OP_MOV, SZ_DWORD, &r, &s->oper);
            held.push_back(r);
        }
    Inst *callInst;
    if (target.mode == OmNone)
        internal("do_function_call", 1250);
    if (target.mode == OmConst) {
        Oper r = RegAll_NewTemp();
        emit(OP_MOV, SZ_DWORD, &r, &target);
        callInst = emit(OP_CALL, SZ_INDIRECT, &r);
    } else if (target.mode == OmNameRef) {
        if (ft->attributes & FUNC_ATTR_DLLIMPORT) {
            // through the import slot the object names
            Oper slot;
            MemClassOp(&slot, OmMem, target.ref, 0, -1, -1, 0, 0);
            callInst = emit(OP_CALL, SZ_DWORD, &slot);
        } else {
            callInst = emit(OP_CALL, SZ_NEAR, &target);
        }
    } else {
        callInst = emit(OP_CALL, SZ_DWORD, &target);
    }
    // The bytes the callee removes, for the stack-pointer bookkeeping.
    uint32_t removed = ((flags & CALL_PTMF_SCALL) ? 4 : 0) + (!(flags & CALL_CALLER_POPS) ? total : 0);
    if (removed)
        callInst->op[1] = Oper_Immediate(removed);
    // The unwinder finds the call by its return address and runs the
    // statement's actions when an exception leaves the callee.
    if (copts.exceptions && !copts.microsoft_exceptions && CodeGen_CurrentStatement &&
        CodeGen_CurrentStatement->actions &&
        CExcept_CallMayThrow(direct ? callee->object : nullptr, !direct || (flags & CALL_VIRTUAL)))
        Inst_SetExcState(callInst, CodeGen_CurrentStatement->actions);
    // Under the Microsoft run time every call that may throw stores its
    // state, also the one of no actions after a try block.
    if (MSExc_FunctionActive() && CodeGen_CurrentStatement &&
        CExcept_CallMayThrow(direct ? callee->object : nullptr, !direct || (flags & CALL_VIRTUAL)))
        MSExc_CallState(callInst, CodeGen_CurrentStatement->actions);
    // the argument registers are taken until the call
    if (!held.empty())
        emit(OP_NOOP, SZ_NONE, &held[0], held.size() > 1 ? &held[1] : nullptr, held.size() > 2 ? &held[2] : nullptr);
    if (uint32_t release = ((flags & CALL_CALLER_POPS) ? total : 0) + pad) {
        if (release <= 8 && !copts.func_setup_with_mov) {
            Oper ecx = RegAll_NewForcedTemp(1);
            for (uint32_t k = 0; k < release; k += 4)
                emit(OP_POP, SZ_DWORD, &ecx);
        } else {
            Oper esp = espOp(), bytes = Oper_Immediate(release);
            emit(OP_ADD, SZ_DWORD, &esp, &bytes);
        }
    }
    if (call->rtype && call->rtype->kind == TK_FLOAT) {
        // the callee leaves its value on the x87 stack, wanted or not; the
        // vector conventions leave it in XMM0 or MM0
        Oper from;
        CodeGen_GetReturnOp(ft, &from);
        bool vector = from.mode == OmXMMReg || from.mode == OmMMReg;
        GenExprFloat_FetchResult(call->rtype, result, wantResult, vector ? from : StdOp_ST0);
        return;
    }
    if (!wantResult)
        return;
    if (flags & CALL_HIDDEN_RESULT) {
        *result = GenExpr(call->args->node, true);
        return;
    }
    Type *rt = call->rtype;
    if (!rt || rt->kind == TK_VOID)
        return;
    // a floating result was taken from the x87 above
    if (rt->kind == TK_FLOAT)
        internal("cleanup_function_and_arguments", 1505);
    if (isVector(rt)) {
        *result = Vector_FetchResult(rt);
        return;
    }
    if (rt->kind == TK_FUNC || rt->kind == TK_BITFIELD)
        internal("cleanup_function_and_arguments", 1510);
    fetchResult(rt, result);
    if (isIntegerKind(rt))
        GenExpr_NarrowRegister(*result, rt, true);
}

bool FunctionCall_GenAssignCallResult(ENode *assign, Oper *result)
{
    ENode *call = assign->right;
    Type *t = assign->left->rtype;
    if (!call || (call->type != EFUNCCALL && call->type != EFUNCCALLP) || !isStructKind(t) || isVector(t))
        return false;
    if (FunctionCall_GetCallFlags(call) & CALL_HIDDEN_RESULT)
        return false;
    Oper lo;
    FunctionCall_GenCall(call, &lo, true);
    Oper dest = GenExpr_GenAddress(GenExpr_SkipQualifierChange(assign->left));
    storeRegisterResult(dest, lo, t);
    // the value of an aggregate assignment is its target, as a block copy's is
    *result = dest;
    return true;
}

Oper FunctionCall_GenStructCallValue(ENode *call)
{
    Oper value;
    FunctionCall_GenCall(call, &value, true);
    // through a hidden argument the value is the result pointer
    if (FunctionCall_GetCallFlags(call) & CALL_HIDDEN_RESULT) {
        if (value.mode != OmReg) {
            Oper r = RegAll_NewTemp();
            emit(OP_MOV, SZ_DWORD, &r, &value);
            value = r;
        }
        return Oper_Memory(value.reg, 0);
    }
    if (isVector(call->rtype))
        return Vector_StoreValue(value, call->rtype->size);
    Oper temp = StackFrame_NewSpillLocation(call->rtype->size);
    storeRegisterResult(temp, value, call->rtype);
    return temp;
}

namespace {

// The callee's parameters and the registers they arrive in.
void parameterRegisters(FunctionType *type, std::vector<Object *> &params, std::vector<int16_t> &regs)
{
    std::vector<Type *> types;
    for (ObjectList *a = CFunc_Arguments; a; a = a->next) {
        params.push_back(a->object);
        types.push_back(a->object->type);
    }
    regs.assign(params.size(), -1);
    if (!params.empty())
        FunctionCall_GetArgRegisters(type, FunctionCall_GetTypeFlags(type), types.data(), int(params.size()),
                                     regs.data());
}

}  // namespace

bool FunctionCall_IsRegisterParameter(FunctionType *type, Object *parameter)
{
    if (!type)
        return false;
    std::vector<Object *> params;
    std::vector<int16_t> regs;
    parameterRegisters(type, params, regs);
    for (std::size_t i = 0; i < params.size(); ++i)
        if (params[i] == parameter)
            return regs[i] >= 0;
    return false;
}

void FunctionCall_StoreRegisterParameters(FunctionType *type)
{
    if (!type)
        return;
    std::vector<Object *> params;
    std::vector<int16_t> regs;
    parameterRegisters(type, params, regs);
    for (std::size_t i = 0; i < params.size(); ++i) {
        if (regs[i] < 0)
            continue;
        Oper r = RegAll_NewForcedTemp(uint16_t(regs[i]));
        Oper slot = StackFrame_LocalOperand(params[i]);
        int8_t size = params[i]->type->size == 1 ? SZ_BYTE : params[i]->type->size == 2 ? SZ_WORD : SZ_DWORD;
        if (size == SZ_BYTE && regs[i] > 3)
            internal("FunctionCall_StoreRegisterParameters", 1);
        emit(OP_MOV, size, &slot, &r);
    }
}
