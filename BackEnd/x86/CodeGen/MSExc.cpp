/*
 * Implements C++ exceptions in the Microsoft x86 model, from unwind states and funclets to the
 * tables and type records the run time reads. MSExc_SpillActionVars comes first for a function: it
 * resets the shared state `st`, forces variables into memory and reserves the registration record.
 * MSExc_GenStatement and MSExc_CallState then number the states and store them ahead of calls.
 * MSExc_AddExcHandlingCode adds the handler stub and funclets, after which the registration can
 * name the stub. MSExc_BeginTables and MSExc_OutputTables write the function's tables, the latter
 * once label addresses are known. MSExc_ThrowInfo and MSExc_TypeID build the records for thrown
 * types, shared by name.
 */
#include "BackEnd/x86/CodeGen/MSExc.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "BackEnd/Common/Coff/COFF.h"
#include "BackEnd/Common/Coff/ObjGen.h"
#include "BackEnd/x86/CodeGen/Asm.h"
#include "BackEnd/x86/CodeGen/CodeGen.h"
#include "BackEnd/x86/CodeGen/GenRegAll.h"
#include "BackEnd/x86/CodeGen/Inst.h"
#include "BackEnd/x86/CodeGen/MSExcSEH.h"
#include "BackEnd/x86/CodeGen/MchLst.h"
#include "BackEnd/x86/CodeGen/Oper.h"
#include "BackEnd/x86/CodeGen/StackFrame.h"
#include "BackEnd/x86/CodeGen/X86Asm.h"
#include "FrontEnd/C/CABI.h"
#include "FrontEnd/C/CClass.h"
#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CExcept.h"
#include "FrontEnd/C/CExpr.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CFunc.h"
#include "FrontEnd/C/CInline.h"
#include "FrontEnd/C/CInt64.h"
#include "FrontEnd/C/CMangler.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/Common/MemPool.h"
#include "FrontEnd/Common/NameTable.h"

namespace {

constexpr const char *kModule = "BackEnd/x86/CodeGen/MSExc";

// The registration record's words below the frame pointer.
constexpr int32_t kState = -4, kLink = -12, kSavedESP = -16, kRecordSize = 16;
// Selects FS for the operand FS:[0], the head of the thread's chain of exception registrations.
constexpr uint8_t kSegmentFS = 12;
// The function-information record's magic of the layout without the
// specification list and flags words.
constexpr uint32_t kFuncInfoMagic = 0x19930520;
// The instruction record's condition codes.
constexpr uint8_t kCondE = 4, kCondAE = 1, kCondL = 6, kCondA = 3;

// Reports the error, then throws to abandon the function. `st` may be left half filled;
// MSExc_Reset clears it at the start of the next function.
[[noreturn]] void internal(const char *function, int line)
{
    MlInternalError(1, nullptr, kModule, function, line);
    throw RegAll_FunctionAbandoned{};
}

// The operand words of an action record are plain integers; the action's kind decides whether a
// word is a pointer and to what.
template <typename T> T *asPtr(uintptr_t w) { return reinterpret_cast<T *>(w); }

// One unwind state: the action undone when unwinding out of it, the state
// entered after it and the funclet that carries it out (label, 0 none).
struct MSExcState {
    const EHActionRecord *action;
    // A state's number is its index in the vector, and toState is -1 or a smaller index, since the
    // outer state is always numbered first.
    int32_t toState;
    uint32_t funclet;
};

struct MSExcTryBlock {
    // Identifies the try block: all its catch actions carry this object.
    Object *exceptionLocal;
    // State numbers, -1 while unknown. The try block covers tryLow to tryHigh and its handlers the
    // states after that up to catchHigh.
    int32_t tryLow = -1, tryHigh = -1, catchHigh = -1;
    std::vector<const EHActionRecord *> handlers;  // in source order
    const Statement *last = nullptr;               // the last statement of its handlers
};

// Everything kept for one function, replaced as a whole by MSExc_Reset. `stored` means that a
// state other than -1 was written, which is what makes the registration and the tables necessary.
struct State {
    bool active = false, anyTry = false, stored = false, sawLabel = false;
    std::vector<MSExcState> states;
    std::vector<MSExcTryBlock> tries;
    // Indices, not pointers, so the entries do not depend on where the vector keeps its elements.
    std::vector<size_t> open;      // indices into tries, innermost last
    // Inner blocks close before outer ones, so the table lists them inner first, the order in
    // which the run time must try them.
    std::vector<size_t> finished;  // in order of completion
    const Statement *previous = nullptr;
    // The last state store and its value, which let MSExc_GenSetState leave out a repeated store.
    Inst *cachedStore = nullptr;
    int32_t cachedState = -1;
    uint32_t stub = 0;
    Object *table = nullptr;
    COFFSection *section = nullptr;
} st;

Object *gFrameHandler = nullptr, *gGuardAbort = nullptr;
// Numbers the table symbols; it lies outside `st` so that the functions of one unit get different
// names.
uint32_t gTableCount = 0;

Inst *emit(uint16_t opcode, const Oper *a, const Oper *b, int8_t size, uint16_t flags = INST_VOLATILE)
{
    Inst *i = AppendInst(NewInst(opcode, kNoCC, a, b, nullptr, size, SZ_NONE));
    if (flags)
        FlagInst(i, flags);
    return i;
}

void emitLabel(uint32_t label)
{
    Oper l = Oper_Label(label);
    AppendInst(NewInst(OP_LABEL, kNoCC, &l, nullptr, nullptr, SZ_NONE, SZ_NONE));
}

void emitJcc(uint8_t cc, uint32_t label)
{
    Oper l = Oper_Label(label);
    AppendInst(NewInst(OP_JCC, cc, &l, nullptr, nullptr, SZ_NONE, SZ_NONE));
}

// The number is given on first use, so a reference ahead of the label and the label itself agree.
uint32_t labelNumber(CodeLabel *label)
{
    if (label->number == kNoLabel)
        label->number = CodeGen_NewLabel();
    return label->number;
}

// Catch actions of one try block share its exception local; the handlers
// of one block form a single state.
bool isCatch(const EHActionRecord *a) { return a->kind == EAT_CATCHBLOCK; }
Object *tryLocal(const EHActionRecord *a) { return asPtr<Object>(a->op2); }

// Tells whether two records stand for the same unwind step: catch actions by their exception
// local, active catch blocks by their first word, the others by CExcept_IsSameAction.
bool sameUnit(const EHActionRecord *a, const EHActionRecord *b)
{
    if (a == b)
        return true;
    if (a->kind != b->kind)
        return false;
    if (isCatch(a))
        return a->op2 == b->op2;
    if (a->kind == EAT_ACTIVECATCHBLOCK)
        return a->op1 == b->op1;
    return CExcept_IsSameAction(a, b);
}

// The chain runs from the innermost action outwards. From no states, the chain C, B, A makes A
// state 0 leading to -1, B state 1 leading to 0 and C state 2 leading to 1, and returns 2. A later
// chain B, A finds state 1 again. An empty chain gives -1.
int32_t MSExc_GetActionState(const void *chain)
{
    std::vector<const EHActionRecord *> units;
    for (auto *a = static_cast<const EHActionRecord *>(chain); a; a = a->next) {
        // These two kinds take no state of their own.
        if (a->kind == EAT_SPECIFICATION || a->kind == EAT_DEPENDENTLOCAL)
            continue;
        if (a->kind == EAT_DESTROYBASEVTTOBJECT || a->kind == EAT_DESTROYBASEVTTPOINTER ||
            a->kind > EXCEPTION_ACTION_KIND_LAST || a->kind == 0)
            internal("MSExc_GetActionState", __LINE__);
        if (isCatch(a) && !units.empty() && isCatch(units.back()) && tryLocal(units.back()) == tryLocal(a))
            continue;
        units.push_back(a);
    }
    int32_t s = -1;
    // Goes from the outermost unit inwards, because a state must name the already numbered state
    // it leads to.
    for (size_t k = units.size(); k-- > 0;) {
        const EHActionRecord *u = units[k];
        int32_t found = -1;
        // Both the action and the state it leads to must match: the same action inside a different
        // context needs a state of its own.
        for (size_t n = 0; n < st.states.size() && found < 0; ++n)
            if (st.states[n].toState == s && sameUnit(st.states[n].action, u))
                found = int32_t(n);
        if (found < 0) {
            st.states.push_back({u, s, 0});
            found = int32_t(st.states.size() - 1);
        }
        s = found;
    }
    return s;
}

// Control can reach a label from elsewhere, so the stored state is unknown there. sawLabel stays
// set for the rest of the function, and from then on even state -1 has to be stored.
void resetCache()
{
    st.cachedStore = nullptr;
    st.sawLabel = true;
}

// Creates the store without placing it. Storing -1 does not count as `stored`, since the
// registration itself starts the record at -1.
Inst *stateStore(int32_t state)
{
    Oper slot = Oper_Memory(5, kState), value = Oper_Immediate(uint32_t(state));
    Inst *i = NewInst(OP_MOV, kNoCC, &slot, &value, nullptr, SZ_DWORD, SZ_NONE);
    FlagInst(i, INST_VOLATILE);
    if (state != -1)
        st.stored = true;
    return i;
}

// Stores the state before `before` (or at the end) unless the block has
// stored it already.
void MSExc_GenSetState(int32_t state, Inst *before)
{
    // Walks back to the cached store; a label in between means that another path may have arrived
    // with another state. Only an unbroken stretch with the same state saves the store.
    if (st.cachedStore) {
        bool sameBlock = false;
        for (Inst *i = before ? before->prev : InstList.last; i; i = i->prev) {
            if (i == st.cachedStore) {
                sameBlock = true;
                break;
            }
            if (i->opcode == OP_LABEL)
                break;
        }
        if (sameBlock && st.cachedState == state)
            return;
    } else if (!st.stored && !st.sawLabel && state == -1) {
        // The record already holds -1 here, so code ahead of the first guarded part needs no
        // store.
        return;
    }
    Inst *store = stateStore(state);
    if (before)
        InsInstBefore(before, store);
    else
        AppendInst(store);
    st.cachedStore = store;
    st.cachedState = state;
}

MSExcTryBlock *findTry(Object *local)
{
    for (MSExcTryBlock &t : st.tries)
        if (t.exceptionLocal == local)
            return &t;
    return nullptr;
}

// Everything numbered since tryHigh belongs to the handlers. If states 0 and 1 exist at the first
// handler's label and the handlers add 2 and 3, tryHigh is 1 and catchHigh is 3.
void closeTry(size_t index)
{
    MSExcTryBlock &t = st.tries[index];
    if (t.tryHigh < 0)
        t.tryHigh = int32_t(st.states.size()) - 1;
    t.catchHigh = int32_t(st.states.size()) - 1;
    st.finished.push_back(index);
}

// Closes the open try blocks whose last handler statement was generated.
void closeEndedTries()
{
    // `previous` must still be the statement generated before the current one. It is a loop
    // because nested blocks may end with the same statement; the null test keeps a block without a
    // last statement from matching at the start.
    while (!st.open.empty() && st.tries[st.open.back()].last == st.previous && st.previous) {
        closeTry(st.open.back());
        st.open.pop_back();
    }
}

// Opens the try block named by the first action. The state that stands for the handlers themselves
// is its lowest state.
int32_t MSExc_Try(Statement *s)
{
    const EHActionRecord *head = s->actions;
    if (!head || !isCatch(head))
        internal("MSExc_Try", __LINE__);
    MSExcTryBlock *t = findTry(tryLocal(head));
    if (!t)
        internal("MSExc_Try", __LINE__);
    st.open.push_back(size_t(t - st.tries.data()));
    t->tryLow = MSExc_GetActionState(head);
    return t->tryLow;
}

// A handler's label: the try block's own states end before its first one.
bool FindTryBlock(CodeLabel *label)
{
    // Done for every label, whether or not it starts a handler.
    resetCache();
    for (size_t k = st.open.size(); k-- > 0;) {
        MSExcTryBlock &t = st.tries[st.open[k]];
        for (const EHActionRecord *h : t.handlers) {
            if (asPtr<CodeLabel>(h->op7) == label)
                internal("FindTryBlock", __LINE__);
            if (asPtr<CodeLabel>(h->op3) == label) {
                // Only the first handler reached sets the limit; later ones would include states
                // of the handlers before them.
                if (t.tryHigh < 0)
                    t.tryHigh = int32_t(st.states.size()) - 1;
                return true;
            }
        }
    }
    return false;
}

// A handler ends by returning the address at which the function goes on;
// the run time continues there with the try block's stack pointer.
void MSExc_EndCatch()
{
    uint32_t next = CodeGen_NewLabel();
    // The run time expects the address in EAX. The return has no operand that names it, so the
    // NOOP gives the value a use.
    Oper eax = RegAll_NewForcedTemp(0), address = Oper_Label(next);
    emit(OP_MOV, &eax, &address, SZ_DWORD, 0);
    emit(OP_NOOP, &eax, nullptr, SZ_NONE, 0);
    emit(OP_PS_RET, nullptr, nullptr, SZ_NEAR);
    emitLabel(next);
    resetCache();
}

// ---- funclets ---------------------------------------------------------------

Oper localMemory(uintptr_t word, int32_t extra = 0)
{
    // Funclets reach the function's variables through its frame, so the word must name a local,
    // and MSExc_SpillActionVars must have kept that local in memory.
    auto *o = asPtr<Object>(word);
    if (!o || o->datatype != DATA_KIND_LOCAL)
        internal("MSExc_AddExcHandlingCode", __LINE__);
    return StackFrame_LocalOperand(o, extra);
}

// The width for comparing a flag with zero. Anything not one or two bytes long, or without a type,
// is compared as a dword.
int8_t sizeOf(uintptr_t word)
{
    auto *o = asPtr<Object>(word);
    uint32_t size = o && o->type ? o->type->size : 4;
    return size == 1 ? SZ_BYTE : size == 2 ? SZ_WORD : SZ_DWORD;
}

// An object without a function type counts as one that removes its own arguments.
bool callerPops(Object *f)
{
    auto *ft = f->type && f->type->kind == TK_FUNC ? static_cast<FunctionType *>(f->type) : nullptr;
    return ft && (ft->attributes & FUNC_CALL_MASK) == FUNC_CALL_CDECL;
}

// A call from a funclet: through a local that holds the function's
// address, or direct; `bytes` of arguments the caller removes for a
// function whose convention leaves them.
void CallFunction(uintptr_t word, uint32_t bytes)
{
    auto *f = asPtr<Object>(word);
    if (!f)
        internal("CallFunction", __LINE__);
    Oper none = Oper_Immediate(0);
    // On this path `bytes` is not used; the call through a local is made with no stack arguments,
    // as for the destructor of a partly built array.
    if (f->datatype == DATA_KIND_LOCAL) {
        Oper through = localMemory(word);
        emit(OP_CALL, &through, &none, SZ_DWORD, 0);
        return;
    }
    if (f->datatype != DATA_KIND_FUNCTION && f->datatype != DATA_KIND_VFUNCTION && f->datatype != DATA_KIND_INLINEFUNC)
        internal("CallFunction", __LINE__);
    CInline_MarkObjectUsed(f);
    // With 4 bytes and a cdecl function the call notes 0 removed and an ADD of 4 to ESP follows;
    // otherwise the call notes 4 and there is no ADD.
    Oper target, removed = Oper_Immediate(callerPops(f) ? 0 : bytes);
    NameRefOp(&target, f, 0);
    emit(OP_CALL, &target, &removed, SZ_NEAR, 0);
    if (bytes && callerPops(f)) {
        Oper esp = Oper_Register(4), n = Oper_Immediate(bytes);
        emit(OP_ADD, &esp, &n, SZ_DWORD, 0);
    }
}

// The destructor a complete object of the destructor's class is destroyed
// with: the one that destroys its virtual bases too.
uintptr_t completeDestructor(uintptr_t word)
{
    auto *d = asPtr<Object>(word);
    // A null word is passed on as it is, and CallFunction then reports it.
    return d ? reinterpret_cast<uintptr_t>(CABI_GetDestructorObject(d, DTOR_VARIANT_COMPLETE)) : word;
}

// Writes the code that undoes one state's action, ending in a plain return. The object's address
// goes in ECX. Kinds with nothing to undo leave before `begin`, so their funclet stays 0 and the
// table has no address for them.
void genFunclet(MSExcState &state)
{
    const EHActionRecord *a = state.action;
    Oper ecx = Oper_Register(1), ebx = Oper_Register(3), zero = Oper_Immediate(0);
    auto imm = [](uintptr_t v) { return Oper_Immediate(uint32_t(v)); };
    auto begin = [&state]() {
        state.funclet = CodeGen_NewLabel();
        emitLabel(state.funclet);
    };
    uint32_t skip = 0, loop = 0, done = 0;
    switch (a->kind) {
    case EAT_DESTROYLOCAL: {
        begin();
        Oper m = localMemory(a->op1);
        emit(OP_LEA, &ecx, &m, SZ_DWORD, 0);
        CallFunction(completeDestructor(a->op2), 0);
        break;
    }
    case EAT_DESTROYLOCALCOND: {
        begin();
        skip = CodeGen_NewLabel();
        Oper flag = localMemory(a->op2), m = localMemory(a->op1);
        emit(OP_CMP, &flag, &zero, sizeOf(a->op2), 0);
        emitJcc(kCondE, skip);
        emit(OP_LEA, &ecx, &m, SZ_DWORD, 0);
        CallFunction(completeDestructor(a->op3), 0);
        emitLabel(skip);
        break;
    }
    case EAT_DESTROYLOCALOFFSET: {
        begin();
        Oper m = localMemory(a->op1, int32_t(a->op3));
        emit(OP_LEA, &ecx, &m, SZ_DWORD, 0);
        CallFunction(completeDestructor(a->op2), 0);
        break;
    }
    case EAT_DESTROYLOCALPOINTER: {
        begin();
        Oper m = localMemory(a->op1);
        emit(OP_MOV, &ecx, &m, SZ_DWORD, 0);
        CallFunction(completeDestructor(a->op2), 0);
        break;
    }
    case EAT_DESTROYLOCALARRAY: {
        begin();
        loop = CodeGen_NewLabel();
        // Elements are destroyed from the last to the first. Three elements of 8 bytes start EBX
        // at 16 and call for 16, 8 and 0; the next SUB borrows and ends the loop. The test follows
        // the call, so the count must be at least 1.
        Oper last = imm((a->op3 - 1) * a->op4), step = imm(a->op4);
        // EBX holds the offset because calls preserve it, and it is saved here since the funclet
        // must preserve it too.
        emit(OP_PUSH, &ebx, nullptr, SZ_DWORD, 0);
        emit(OP_MOV, &ebx, &last, SZ_DWORD, 0);
        emitLabel(loop);
        Oper m = localMemory(a->op1);
        // Register 3 is EBX, so the LEA adds the running offset to the array's address.
        m.index = 3;
        emit(OP_LEA, &ecx, &m, SZ_DWORD, 0);
        CallFunction(completeDestructor(a->op2), 0);
        emit(OP_SUB, &ebx, &step, SZ_DWORD, 0);
        emitJcc(kCondAE, loop);
        emit(OP_POP, &ebx, nullptr, SZ_DWORD, 0);
        break;
    }
    case EAT_DESTROYPARTIALARRAY: {
        begin();
        loop = CodeGen_NewLabel();
        done = CodeGen_NewLabel();
        Oper size = localMemory(a->op4), count = localMemory(a->op2), base = localMemory(a->op1);
        emit(OP_PUSH, &ebx, nullptr, SZ_DWORD, 0);
        // Size and count are read at run time, so only the elements counted so far are destroyed.
        // With size 8 and count 2, EBX goes from 16 to 8, 0 and then -8, where the signed test
        // leaves. A count of 0 destroys nothing.
        emit(OP_MOV, &ebx, &size, SZ_DWORD, 0);
        emit(OP_IMUL, &ebx, &count, SZ_DWORD, 0);
        emitLabel(loop);
        emit(OP_SUB, &ebx, &size, SZ_DWORD, 0);
        emitJcc(kCondL, done);
        emit(OP_MOV, &ecx, &base, SZ_DWORD, 0);
        emit(OP_ADD, &ecx, &ebx, SZ_DWORD, 0);
        // The word may name a local that holds the destructor's address, so it goes to
        // CallFunction unchanged.
        CallFunction(a->op3, 0);
        Oper back = Oper_Label(loop);
        emit(OP_JMP, &back, nullptr, SZ_NONE, 0);
        emitLabel(done);
        emit(OP_POP, &ebx, nullptr, SZ_DWORD, 0);
        break;
    }
    case EAT_DESTROYMEMBER:
    case EAT_DESTROYBASE: {
        begin();
        // The local holds a pointer to the enclosing object; the part's fixed offset is added to
        // it.
        Oper m = localMemory(a->op1), offset = imm(a->op3);
        emit(OP_MOV, &ecx, &m, SZ_DWORD, 0);
        emit(OP_ADD, &ecx, &offset, SZ_DWORD, 0);
        // A member is a complete object; a base part is not.
        CallFunction(a->kind == EAT_DESTROYMEMBER ? completeDestructor(a->op2) : a->op2, 0);
        break;
    }
    case EAT_DESTROYMEMBERCOND: {
        begin();
        skip = CodeGen_NewLabel();
        Oper flag = localMemory(a->op2), m = localMemory(a->op1), offset = imm(a->op4);
        emit(OP_CMP, &flag, &zero, sizeOf(a->op2), 0);
        emitJcc(kCondE, skip);
        emit(OP_MOV, &ecx, &m, SZ_DWORD, 0);
        emit(OP_ADD, &ecx, &offset, SZ_DWORD, 0);
        CallFunction(a->op3, 0);
        emitLabel(skip);
        break;
    }
    case EAT_DESTROYMEMBERARRAY: {
        begin();
        loop = CodeGen_NewLabel();
        // Same countdown as for a local array, but the base is a pointer in memory plus the
        // member's offset, so the address is built in three steps.
        Oper last = imm((a->op4 - 1) * a->op5), step = imm(a->op5), m = localMemory(a->op1), offset = imm(a->op3);
        emit(OP_PUSH, &ebx, nullptr, SZ_DWORD, 0);
        emit(OP_MOV, &ebx, &last, SZ_DWORD, 0);
        emitLabel(loop);
        emit(OP_MOV, &ecx, &m, SZ_DWORD, 0);
        emit(OP_ADD, &ecx, &offset, SZ_DWORD, 0);
        emit(OP_ADD, &ecx, &ebx, SZ_DWORD, 0);
        CallFunction(completeDestructor(a->op2), 0);
        emit(OP_SUB, &ebx, &step, SZ_DWORD, 0);
        emitJcc(kCondAE, loop);
        emit(OP_POP, &ebx, nullptr, SZ_DWORD, 0);
        break;
    }
    case EAT_DELETEPOINTER:
    case EAT_DELETELOCALPOINTER: {
        begin();
        Oper m = localMemory(a->op1);
        // The pointer is the single stack argument, hence the 4 bytes given to CallFunction.
        emit(OP_PUSH, &m, nullptr, SZ_DWORD, 0);
        CallFunction(a->op2, 4);
        break;
    }
    case EAT_DELETEPOINTERCOND: {
        begin();
        skip = CodeGen_NewLabel();
        Oper flag = localMemory(a->op3), m = localMemory(a->op1);
        emit(OP_CMP, &flag, &zero, sizeOf(a->op3), 0);
        emitJcc(kCondE, skip);
        emit(OP_PUSH, &m, nullptr, SZ_DWORD, 0);
        CallFunction(a->op2, 4);
        emitLabel(skip);
        break;
    }
    case EAT_DESTROYVLA: {
        begin();
        loop = CodeGen_NewLabel();
        uint32_t test = CodeGen_NewLabel();
        Oper bytes = localMemory(a->op2), base = localMemory(a->op1), step = imm(a->op4);
        emit(OP_PUSH, &ebx, nullptr, SZ_DWORD, 0);
        emit(OP_MOV, &ebx, &bytes, SZ_DWORD, 0);
        Oper toTest = Oper_Label(test);
        // Enters at the test, so an array of 0 bytes makes no call. With 24 bytes and a step of 8
        // the calls are for offsets 16, 8 and 0.
        emit(OP_JMP, &toTest, nullptr, SZ_NONE, 0);
        emitLabel(loop);
        emit(OP_SUB, &ebx, &step, SZ_DWORD, 0);
        emit(OP_MOV, &ecx, &base, SZ_DWORD, 0);
        emit(OP_ADD, &ecx, &ebx, SZ_DWORD, 0);
        CallFunction(completeDestructor(a->op3), 0);
        emitLabel(test);
        emit(OP_CMP, &ebx, &zero, SZ_DWORD, 0);
        emitJcc(kCondA, loop);
        emit(OP_POP, &ebx, nullptr, SZ_DWORD, 0);
        break;
    }
    case EAT_ABORTINIT: {
        // An initialiser that throws gives the guard back, so that the next
        // passage tries again.
        begin();
        auto *guard = asPtr<Object>(a->op1);
        if (!guard)
            internal("MSExc_AddExcHandlingCode", __LINE__);
        Oper address;
        NameRefOp(&address, guard, 0);
        emit(OP_PUSH, &address, nullptr, SZ_DWORD, 0);
        CallFunction(reinterpret_cast<uintptr_t>(gGuardAbort), 4);
        break;
    }
    case EAT_CATCHBLOCK:
    case EAT_ACTIVECATCHBLOCK:
    case EAT_SPECIFICATION:
    case EAT_TERMINATE: return;
    default: internal("MSExc_AddExcHandlingCode", __LINE__);
    }
    emit(OP_RETN, nullptr, nullptr, SZ_NONE, 0);
}

// ---- type records -------------------------------------------------------------

struct Bytes {
    // Bytes of a record under construction, with words stored low byte first, and the places in
    // them that need a relocation.
    std::vector<uint8_t> data;
    std::vector<ObjGenDataReloc> relocs;
    void u32(uint32_t v)
    {
        for (int k = 0; k < 4; ++k)
            data.push_back(uint8_t(v >> (8 * k)));
    }
    void ref(Object *target, uint32_t addend = 0)
    {
        // Noted before the word is appended, as the current size is the word's offset.
        relocs.push_back({nullptr, uint32_t(data.size()), target, int32_t(addend)});
        u32(addend);
    }
};

Object *recordObject(const std::string &name, uint32_t size)
{
    auto *o = static_cast<Object *>(Mem_GlobalAlloc(sizeof(Object)));
    std::memset(static_cast<void *>(o), 0, sizeof *o);
    o->otype = ENTRY_KIND_OBJECT;
    o->datatype = DATA_KIND_DATA;
    o->sclass = SCLASS_EXTERN;
    o->qual = 0x20000;  // any copy of the record will do
    o->name = NameTable_GetName(name.c_str());
    o->linkName = o->name;
    // The type only has to give the size in whole longs: 12 bytes become 3 elements, and a record
    // below 4 bytes still gets one.
    o->type = CDecl_NewArrayType(&stsignedlong, size / 4 ? size / 4 : 1);
    return o;
}

// Writes the record once per file; every later request reuses it.
Object *emitRecord(const std::string &name, Bytes &b)
{
    Object *o = recordObject(name, uint32_t(b.data.size()));
    // An existing symbol wins and the new bytes are dropped, so a record's name must spell out
    // everything its contents depend on.
    if (COFF_FindSymbol(static_cast<NameNode *>(o->linkName)) >= 0)
        return o;
    // Linked only when the list is complete, because adding an element can move the earlier ones.
    for (size_t k = 0; k + 1 < b.relocs.size(); ++k)
        b.relocs[k].next = &b.relocs[k + 1];
    ObjGen_WriteConstDataComdat(o, b.data.data(), b.relocs.empty() ? nullptr : b.relocs.data(),
                                uint32_t(b.data.size()));
    return o;
}

// Describes a data symbol that is only referred to; nothing is written for it.
Object *externData(const char *name)
{
    auto *o = static_cast<Object *>(Mem_GlobalAlloc(sizeof(Object)));
    std::memset(static_cast<void *>(o), 0, sizeof *o);
    o->otype = ENTRY_KIND_OBJECT;
    o->datatype = DATA_KIND_DATA;
    o->sclass = SCLASS_EXTERN;
    o->name = NameTable_GetName(name);
    o->linkName = o->name;
    o->type = &stsignedlong;
    return o;
}

// The decorated encoding of a type as the run time's names use it.
std::string encoding(Type *type, uint32_t qual)
{
    std::string name = CMangler_EHTypeDescriptorName(type, qual)->text;
    return name.substr(5, name.size() - 7);
}

bool isClassType(const Type *t) { return t && t->kind == TK_CLASS; }

// One type a thrown object can be caught as, and where that part lies in the object.
struct Catchable {
    Type *type;
    uint32_t offset;
};

struct BaseEntry {
    ClassType *tclass;
    uint32_t offset;
    bool isPublic, viaVirtual;
};

// Every base subobject of `c`, virtual bases once and at their place in
// the most-derived object `top`.
void listBases(ClassType *top, ClassType *c, uint32_t offset, bool isPublic, bool viaVirtual,
               std::vector<BaseEntry> &out)
{
    for (BaseClassRecord *b = c->bases; b; b = b->next) {
        // Offsets add up on the way down: a base at 4 inside a base at 8 is at 12.
        uint32_t at = offset + b->offset;
        bool virt = viaVirtual || b->isVirtual;
        if (b->isVirtual) {
            // A virtual base's place depends on the complete object, so it is looked up in the
            // list of `top` and the sum above is not used.
            at = 0;
            for (VirtualBaseRecord *v = top->vbases; v; v = v->next)
                if (v->base == b->base)
                    at = v->offset;
            bool seen = false;
            for (BaseEntry &e : out)
                if (e.tclass == b->base && e.viaVirtual && e.offset == at) {
                    // One public path is enough to reach a shared virtual base. The base is not
                    // listed again, nor are its own bases, which would otherwise look ambiguous.
                    e.isPublic = e.isPublic || (isPublic && b->access == 0);
                    seen = true;
                }
            if (seen)
                continue;
        }
        out.push_back({b->base, at, isPublic && b->access == 0, virt});
        listBases(top, b->base, at, isPublic && b->access == 0, virt, out);
    }
}

// The public bases that name a single subobject; `withVirtual` keeps
// those reached through a virtual base (a pointer's target need not be
// the most-derived object, so its virtual bases have no fixed place).
std::vector<BaseEntry> catchableBases(ClassType *c, bool withVirtual)
{
    std::vector<BaseEntry> all, kept;
    listBases(c, c, 0, true, false, all);
    for (const BaseEntry &e : all) {
        bool ambiguous = false;
        // Bases that are not public count here too. If A is a plain base of both B and C, a class
        // derived from those two can be caught as B or C but not as A.
        for (const BaseEntry &f : all)
            ambiguous = ambiguous || (&e != &f && f.tclass == e.tclass);
        if (e.isPublic && !ambiguous && (withVirtual || !e.viaVirtual))
            kept.push_back(e);
    }
    return kept;
}

// The default arguments a copy constructor takes after its source, which
// the run time does not pass, as the words to push, first parameter first;
// false when one is no constant.
bool defaultArgumentWords(Object *copy, ClassType *c, std::vector<uint32_t> *words)
{
    auto *ft = static_cast<FunctionType *>(copy->type);
    bool pastSource = false;
    for (FunctionParam *p = ft->args; p; p = p->next) {
        if (!pastSource) {
            Type *t = p->type;
            // Skips everything up to and including the reference to the class, so a flag parameter
            // ahead of the source is passed over as well.
            pastSource = t && t->kind == TK_POINTER && (static_cast<PointerType *>(t)->qual & Q_REFERENCE) &&
                         static_cast<PointerType *>(t)->target == c;
            continue;
        }
        ENode *d = p->dexpr;
        while (d && d->type == ETYPCON && d->left)
            d = d->left;
        // A default must reduce to an integer constant of at most 8 bytes once its conversions are
        // peeled off.
        if (!d || d->type != EINTCONST || !p->type || p->type->size > 8)
            return false;
        int64_t value = CInt64_GetLongLong(d->intval);
        // The low word comes first. A 64-bit default of 5 gives 5 and 0, and the caller pushes the
        // list backwards, which leaves the low word at the lower address.
        words->push_back(uint32_t(uint64_t(value)));
        if (p->type->size > 4)
            words->push_back(uint32_t(uint64_t(value) >> 32));
    }
    return true;
}

// The run time copies an object of a class with virtual bases by pushing
// the most-derived flag and then the source, while the class's copy
// constructor takes the flag first; and it passes no further arguments.
// Where the two differ a thunk pushes what the constructor takes (the
// defaults of its further parameters, the source, the flag), calls it and
// removes what the run time pushed.
Object *copyThunk(Object *copy, ClassType *c, const std::vector<uint32_t> &defaults)
{
    // The thunk is built in the shared instruction list, which ResetInsts empties, so none is made
    // while a function's code is in it.
    if (InstList.first)
        return copy;  // only between functions
    std::string name = std::string("__copythunk") + CMangler_GetLinkName(copy)->text;
    NameNode *linkName = NameTable_GetName(name.c_str());
    Object *thunk = CodeGen_NewRuntimeFunction(name.c_str());
    thunk->linkName = linkName;
    thunk->type = copy->type;
    thunk->qual |= 0x20000;  // any unit's copy will do
    if (COFF_FindSymbol(linkName) >= 0)
        return thunk;
    int32_t savedRef = CodeGen_CurrentFunctionRef;
    RegAll_ResetVirtRegs();
    ResetInsts();
    StackFrame_Reset();
    // `pushed` counts the run time's own words: the source, and the flag when there are virtual
    // bases.
    const int32_t pushed = c->vbases ? 2 : 1, n = int32_t(defaults.size());
    for (size_t i = defaults.size(); i-- > 0;) {
        Oper value = Oper_Immediate(defaults[i]);
        emit(OP_PUSH, &value, nullptr, SZ_DWORD);
    }
    // On entry the source is at ESP+4 and the flag at ESP+8. Each push moves them up by 4, and
    // pushing the source adds 4 more for the flag. With one default word they are read at 8 and
    // 16.
    Oper source = Oper_Memory(4, 4 + 4 * n);
    emit(OP_PUSH, &source, nullptr, SZ_DWORD);
    if (c->vbases) {
        Oper flag = Oper_Memory(4, 12 + 4 * n);
        emit(OP_PUSH, &flag, nullptr, SZ_DWORD);
    }
    Oper call, none = Oper_Immediate(0);
    NameRefOp(&call, copy, 0);
    emit(OP_CALL, &call, &none, SZ_NEAR);
    Oper removed = Oper_Immediate(uint32_t(4 * pushed));
    // The return address is on top again only because the constructor removes its own arguments.
    // The thunk then drops the run time's 4 or 8 bytes. ECX is not touched, so the object pointer
    // passes through.
    emit(OP_RETN, &removed, nullptr, SZ_NONE);
    CodeGen_WriteThunkCode(thunk);
    CodeGen_CurrentFunctionRef = savedRef;
    return thunk;
}

// Writes the record of one type a handler may catch: properties, type descriptor, displacement,
// size and copy constructor. Without a constructor to call the last word is 0 and the run time
// copies the bytes.
Object *catchableType(Type *type, uint32_t offset)
{
    Bytes b;
    bool isClass = isClassType(type);
    auto *c = isClass ? static_cast<ClassType *>(type) : nullptr;
    Object *copy = nullptr;
    if (c && !CClass_HasTrivialCopyConstructor(c))
        copy = CClass_CopyConstructor(c);
    // 1 marks a simple type, 4 a class with virtual bases.
    uint32_t properties = !isClass ? 1 : (c->vbases ? 4 : 0);
    b.u32(properties);
    b.ref(MSExc_TypeID(type, 0));
    b.u32(offset);
    // With -1 here the offset above is a plain displacement and no virtual base table is
    // consulted.
    b.u32(0xFFFFFFFF);
    b.u32(0);
    b.u32(type->size);
    if (copy) {
        CInline_MarkObjectUsed(copy);
        std::vector<uint32_t> defaults;
        if (!defaultArgumentWords(copy, c, &defaults))
            CodeGen_NotImplemented("copy constructors of thrown classes whose further default arguments are no "
                                   "integer constants");
        b.ref(c->vbases || !defaults.empty() ? copyThunk(copy, c, defaults) : copy);
    } else {
        b.u32(0);
    }
    std::string name = "__CT??_R0" + encoding(type, 0) + "@8";
    if (copy)
        name += CMangler_GetLinkName(copy)->text;
    name += std::to_string(type->size);
    if (offset)
        name += std::to_string(offset);
    return emitRecord(name, b);
}

// A pointer's type as the records name it: what it points to loses its
// qualifiers, which the throw information and the handler carry apart.
Type *plainPointer(Type *type)
{
    if (!type || type->kind != TK_POINTER)
        return type;
    auto *p = static_cast<PointerType *>(type);
    // A reference is described by what it refers to, so the target is reduced in turn.
    if (p->qual & Q_REFERENCE)
        return plainPointer(p->target);
    if (!(p->qual & (Q_CONST | Q_VOLATILE)))
        return type;
    // A new type is made because other code may hold the original.
    auto *plain = static_cast<PointerType *>(CDecl_NewPointerType(p->target));
    plain->qual = p->qual & ~(Q_CONST | Q_VOLATILE);
    return plain;
}

}  // namespace

void MSExc_SetupRuntime()
{
    gTableCount = 0;
    gFrameHandler = CodeGen_NewRuntimeFunction("__CxxFrameHandler3");
    gGuardAbort = CodeGen_NewRuntimeFunction("__cxa_guard_abort");
    auto *ft = static_cast<FunctionType *>(Mem_GlobalAlloc(sizeof(FunctionType)));
    Mem_Clear(ft, sizeof(FunctionType));
    ft->kind = TK_FUNC;
    ft->result = &stvoid;
    // The cdecl convention makes callerPops true, so the funclet that calls this function removes
    // the pushed guard address itself.
    ft->attributes = FUNC_CALL_CDECL;
    gGuardAbort->type = ft;
}

// Writes or reuses the type descriptor: the type_info vtable, a zero word, then the name with a
// leading dot. For int the name ".H" and its terminator take 3 bytes, and one byte of padding
// brings the record to 12.
Object *MSExc_TypeID(Type *type, uint32_t qual)
{
    type = plainPointer(type);
    std::string enc = encoding(type, qual);
    Bytes b;
    b.ref(externData("??_7type_info@@6B@"));
    b.u32(0);
    for (char ch : "." + enc)
        b.data.push_back(uint8_t(ch));
    b.data.push_back(0);
    while (b.data.size() % 4)
        b.data.push_back(0);
    return emitRecord("??_R0" + enc + "@8", b);
}

// Handles thrown class pointers for which a fixed list is not enough because a public base is
// reached through a virtual one. Returns false for everything else and leaves both outputs
// untouched.
bool MSExc_PointerCatchables(Type *type, uint32_t qual, std::vector<MSExcCatchable> *list, uint32_t *attributes)
{
    // The qualifiers are collected first, as plainPointer drops them.
    if (type->kind == TK_POINTER)
        qual |= static_cast<PointerType *>(type)->qual & (Q_CONST | Q_VOLATILE);
    type = plainPointer(type);
    if (type->kind != TK_POINTER || !isClassType(static_cast<PointerType *>(type)->target))
        return false;
    auto *p = static_cast<PointerType *>(type);
    std::vector<BaseEntry> bases = catchableBases(static_cast<ClassType *>(p->target), true);
    if (std::none_of(bases.begin(), bases.end(), [](const BaseEntry &e) { return e.viaVirtual; }))
        return false;
    list->clear();
    list->push_back({catchableType(type, 0), nullptr, nullptr});
    for (const BaseEntry &e : bases) {
        auto *bp = static_cast<PointerType *>(CDecl_NewPointerType(e.tclass));
        bp->qual = p->qual;
        // This base has no fixed offset from the pointer, so the entry carries its descriptor and
        // class in place of a finished record.
        if (e.viaVirtual)
            list->push_back({nullptr, MSExc_TypeID(bp, 0), e.tclass});
        else
            list->push_back({catchableType(bp, e.offset), nullptr, nullptr});
    }
    list->push_back({catchableType(CDecl_NewPointerType(&stvoid), 0), nullptr, nullptr});
    *attributes = (qual & Q_CONST ? 1 : 0) | (qual & Q_VOLATILE ? 2 : 0);
    return true;
}

// Lists what the thrown type can be caught as, the exact type first, then its bases, then void*
// for pointers, and returns the address of the throw record as a void* expression.
ENode *MSExc_ThrowInfo(Type *type, uint32_t qual)
{
    if (type->kind == TK_POINTER)
        qual |= static_cast<PointerType *>(type)->qual & (Q_CONST | Q_VOLATILE);
    type = plainPointer(type);
    std::vector<Catchable> list{{type, 0}};
    if (isClassType(type)) {
        // A thrown class object is the most-derived one, so its virtual bases have fixed places
        // and may be listed; for a pointer, below, they are left out.
        for (const BaseEntry &e : catchableBases(static_cast<ClassType *>(type), true))
            list.push_back({e.tclass, e.offset});
    } else if (type->kind == TK_POINTER) {
        auto *p = static_cast<PointerType *>(type);
        if (isClassType(p->target))
            for (const BaseEntry &e : catchableBases(static_cast<ClassType *>(p->target), false)) {
                auto *bp = static_cast<PointerType *>(CDecl_NewPointerType(e.tclass));
                bp->qual = p->qual;
                list.push_back({bp, e.offset});
            }
        // A thrown void* is already in the list as the type itself.
        if (p->target->kind != TK_VOID)
            list.push_back({CDecl_NewPointerType(&stvoid), 0});
    }
    std::string enc = encoding(type, 0), count = std::to_string(list.size());
    Bytes array;
    array.u32(uint32_t(list.size()));
    for (const Catchable &c : list)
        array.ref(catchableType(c.type, c.offset));
    Object *cta = emitRecord("__CTA" + count + enc, array);
    Bytes info;
    // 1 for const and 2 for volatile. These also go into the record's name: a thrown pointer to
    // const int can be caught in two ways, so its name starts with "__TI2C".
    info.u32((qual & Q_CONST ? 1 : 0) | (qual & Q_VOLATILE ? 2 : 0));
    Object *destructor = nullptr;
    if (isClassType(type))
        if (Object *d = CClass_Destructor(static_cast<ClassType *>(type)))
            destructor = CABI_GetDestructorObject(d, DTOR_VARIANT_COMPLETE);
    if (destructor) {
        CInline_MarkObjectUsed(destructor);
        info.ref(destructor);
    } else {
        info.u32(0);
    }
    info.u32(0);
    info.ref(cta);
    Object *ti = emitRecord("__TI" + count + (qual & Q_CONST ? "C" : "") + (qual & Q_VOLATILE ? "V" : "") + enc, info);
    ENode *ref = CExpr_NewObjRefNode(ti, true);
    ENode *address = CExpr_NewMonadicNode(ref, ETYPCON);
    address->rtype = &stvoidptr;
    return address;
}

// Returns whether the function needs exception handling at all. It must run before any spill
// location is taken and before code that could keep these variables in registers.
bool MSExc_SpillActionVars(Statement *first)
{
    MSExc_Reset();
    if (!copts.exceptions || !copts.cplusplus || !copts.microsoft_exceptions)
        return false;
    // A funclet finds its operands only through the frame, so the locals an action names may not
    // live in a register.
    auto keep = [](uintptr_t word) {
        auto *o = asPtr<Object>(word);
        if (o && o->datatype == DATA_KIND_LOCAL)
            if (VarInfo *info = CodeGen_GetVarInfo(o))
                info->memoryOnly = 2;
    };
    bool any = false;
    for (Statement *s = first; s; s = s->next) {
        for (const EHActionRecord *a = s->actions; a; a = a->next) {
            any = true;
            switch (a->kind) {
            case EAT_DESTROYLOCAL:
            case EAT_DESTROYLOCALOFFSET:
            case EAT_DESTROYLOCALPOINTER:
            case EAT_DESTROYLOCALARRAY:
            case EAT_DESTROYMEMBER:
            case EAT_DESTROYMEMBERARRAY:
            case EAT_DELETEPOINTER:
            case EAT_DELETELOCALPOINTER:
            case EAT_DESTROYBASE: keep(a->op1); break;
            case EAT_DESTROYLOCALCOND:
            case EAT_DESTROYMEMBERCOND:
            case EAT_DESTROYVLA:
                keep(a->op1);
                keep(a->op2);
                break;
            case EAT_DESTROYPARTIALARRAY:
                keep(a->op1);
                keep(a->op2);
                keep(a->op3);
                keep(a->op4);
                break;
            case EAT_DELETEPOINTERCOND:
                keep(a->op1);
                keep(a->op3);
                break;
            case EAT_CATCHBLOCK: {
                keep(a->op1);
                keep(a->op2);
                st.anyTry = true;
                Object *local = tryLocal(a);
                MSExcTryBlock *t = findTry(local);
                if (!t) {
                    st.tries.push_back(MSExcTryBlock{});
                    t = &st.tries.back();
                    t->exceptionLocal = local;
                }
                bool listed = false;
                for (const EHActionRecord *h : t->handlers)
                    listed = listed || h == a;
                // Handlers are taken from the statement that opens the try block, each record
                // once; other statements inside carry the same actions.
                if (!listed && s->type == ST_BEGINCATCH)
                    t->handlers.push_back(a);
                break;
            }
            default: break;
            }
        }
    }
    if (!any)
        return false;
    // Each try block ends with the last statement that names its handlers.
    for (Statement *s = first; s; s = s->next) {
        // Later statements overwrite earlier ones, so `last` ends up at the final mention of the
        // block.
        if ((s->type == ST_ENDCATCH || s->type == ST_ENDCATCHDTOR) && s->expr && s->expr->type == EOBJREF)
            if (MSExcTryBlock *t = findTry(s->expr->object))
                t->last = s;
        for (const EHActionRecord *a = s->actions; a; a = a->next)
            if (a->kind == EAT_ACTIVECATCHBLOCK)
                if (MSExcTryBlock *t = findTry(asPtr<Object>(a->op1)))
                    t->last = s;
    }
    // The run time enters handlers and the code after them with registers
    // of its own: in a function with a try block every variable lives in
    // memory.
    if (st.anyTry) {
        auto force = [](ObjectList *list) {
            for (ObjectList *l = list; l; l = l->next)
                if (VarInfo *info = CodeGen_GetVarInfo(l->object)) {
                    if (l->object->sclass == SCLASS_REGISTER && copts.warn_possunwant && !info->memoryOnly)
                        X86Error_Report(86, 1, l->object->name ? l->object->name->text : "");
                    info->memoryOnly = 2;
                }
        };
        force(CFunc_Locals);
        force(CFunc_Arguments);
    }
    Oper record = StackFrame_NewSpillLocation(kRecordSize);
    // MSExc_GenRegistration fills the record by pushes right below the frame pointer, so the
    // record must be the first 16 bytes of the frame. An earlier spill would shift it.
    if (int32_t at = 0; !StackFrame_FrameOffset(&record, &at) || at != -kRecordSize)
        internal("MSExc_SpillActionVars", __LINE__);
    st.active = true;
    st.table = static_cast<Object *>(Mem_FunctionAlloc(sizeof(Object)));
    std::memset(static_cast<void *>(st.table), 0, sizeof *st.table);
    st.table->otype = ENTRY_KIND_OBJECT;
    st.table->datatype = DATA_KIND_DATA;
    st.table->sclass = SCLASS_STATIC;
    std::string symbol = "@" + std::to_string(++gTableCount);
    auto *name = static_cast<NameNode *>(Mem_FunctionAlloc(uint32_t(sizeof(NameNode) + symbol.size() + 1)));
    std::memset(name, 0, sizeof(NameNode) + symbol.size() + 1);
    // No object file symbol yet; MSExc_BeginTables fills it in.
    name->number = -1;
    std::strcpy(name->text, symbol.c_str());
    st.table->name = name;
    st.table->linkName = name;
    return true;
}

bool MSExc_FunctionActive() { return st.active; }

// Returns true when the statement was generated here, false when the caller has to do it.
bool MSExc_GenStatement(Statement *s)
{
    if (!st.active)
        return false;
    // Must come before `previous` is replaced, as it compares with the statement just finished.
    closeEndedTries();
    st.previous = s;
    switch (s->type) {
    case ST_LABEL: {
        FindTryBlock(s->label);
        emitLabel(labelNumber(s->label));
        return true;
    }
    case ST_BEGINCATCH: {
        int32_t state = MSExc_Try(s);
        // Forgetting the cached store makes the try block's state be written afresh at its start.
        st.cachedStore = nullptr;
        st.sawLabel = true;
        MSExc_GenSetState(state, nullptr);
        Oper saved = Oper_Memory(5, kSavedESP), esp = Oper_Register(4);
        // The run time resumes after a handler with the stack pointer found in this word, so it is
        // saved on each entry to the try block.
        emit(OP_MOV, &saved, &esp, SZ_DWORD);
        return true;
    }
    case ST_ENDCATCH:
    case ST_ENDCATCHDTOR: MSExc_EndCatch(); return true;
    default: return false;
    }
}

void MSExc_CallState(Inst *call, const void *chain)
{
    if (!st.active || !call)
        return;
    // The store goes right ahead of the call, the point at which an exception can arrive. A null
    // chain asks for state -1.
    MSExc_GenSetState(MSExc_GetActionState(chain), call);
}

// A function whose actions never guarded a call stored no state and gets neither record nor
// tables.
bool MSExc_RegistrationNeeded() { return st.active && st.stored; }

// Called after the last statement. Try blocks still open are closed first, innermost first, with
// all states numbered.
void MSExc_AddExcHandlingCode()
{
    if (!st.active)
        return;
    st.previous = nullptr;
    while (!st.open.empty()) {
        closeTry(st.open.back());
        st.open.pop_back();
    }
    if (!st.stored)
        return;
    // The handler stub the record names: the table's address for the run
    // time's frame handler.
    st.stub = CodeGen_NewLabel();
    emitLabel(st.stub);
    Oper eax = Oper_Register(0), table, handler;
    NameRefOp(&table, st.table, 0);
    NameRefOp(&handler, gFrameHandler, 0);
    // The frame handler takes the table's address in EAX and the remaining arguments as the system
    // passed them, so the stub jumps and does not call.
    emit(OP_MOV, &eax, &table, SZ_DWORD);
    emit(OP_JMP, &handler, nullptr, SZ_NONE);
    // By reference, as genFunclet writes the funclet's label into the state.
    for (MSExcState &state : st.states)
        genFunclet(state);
}

// Links the record in the prologue. `at` is the instruction to insert after, null for the front of
// the list, and moves along with each insertion.
void MSExc_GenRegistration(Inst **at)
{
    auto put = [at](uint16_t opcode, const Oper *a, const Oper *b) {
        Inst *i = NewInst(opcode, kNoCC, a, b, nullptr, SZ_DWORD, SZ_NONE);
        FlagInst(i, INST_VOLATILE);
        *at = *at ? InsInstAfter(*at, i) : InsInstBefore(InstList.first, i);
    };
    Oper minusOne = Oper_Immediate(0xFFFFFFFF), stub = Oper_Label(st.stub), eax = Oper_Register(0),
         esp = Oper_Register(4);
    Oper chain;
    MemClassOp(&chain, OmMem, nullptr, 0, -1, -1, 0, kSegmentFS);
    // The order of the pushes fixes the layout. With ESP equal to EBP beforehand, -1 lands at -4,
    // the stub at -8 and the old chain head at -12; ESP then points at that link and becomes the
    // new head.
    put(OP_PUSH, &minusOne, nullptr);
    put(OP_PUSH, &stub, nullptr);
    put(OP_MOV, &eax, &chain);
    put(OP_PUSH, &eax, nullptr);
    put(OP_MOV, &chain, &esp);
}

void MSExc_GenSaveStackPointer(Inst **at) { MSExc_GenFrameStackSave(at, kSavedESP); }

void MSExc_GenUnlink() { MSExc_GenFrameUnlink(kLink); }

void MSExc_BeginTables()
{
    if (!MSExc_RegistrationNeeded())
        return;
    // The section is tied to the function's code section, so the linker keeps or drops both
    // together.
    st.section = ObjGen_CreateAssociatedSection(".data$x", ObjGen_CurrentCodeSection(), st.table->name->text, 4, false);
    static_cast<NameNode *>(st.table->linkName)->number = int32_t(ObjGen_AddObjectRef(st.section));
}

// Writes one block: a header of 32 bytes, 8 per state, 20 per try block and 16 per handler. With 3
// states, one try block and 2 handlers the try table is at 56, the handlers at 76, and the total
// is 108.
void MSExc_OutputTables()
{
    if (!MSExc_RegistrationNeeded() || !st.section)
        return;
    std::vector<uint8_t> bytes;
    auto u32 = [&bytes](uint32_t v) {
        for (int k = 0; k < 4; ++k)
            bytes.push_back(uint8_t(v >> (8 * k)));
    };
    struct Fixup {
        uint32_t offset, reference;
    };
    std::vector<Fixup> fixups;
    uint32_t self = uint32_t(static_cast<NameNode *>(st.table->linkName)->number);
    uint32_t code = uint32_t(CodeGen_CurrentFunctionRef);
    auto selfRef = [&](uint32_t value) {
        // The fixup must be noted before its word is appended, since the current size is the
        // word's offset.
        fixups.push_back({uint32_t(bytes.size()), self});
        u32(value);
    };
    auto codeRef = [&](uint32_t label) {
        fixups.push_back({uint32_t(bytes.size()), code});
        // The label's distance from the function's start, to which the relocation adds the
        // function's address.
        u32(Asm_GetLabelAddr(label) - Asm_GetStartAddr());
    };
    uint32_t states = uint32_t(st.states.size()), tries = uint32_t(st.finished.size()), handlers = 0;
    for (size_t t : st.finished)
        handlers += uint32_t(st.tries[t].handlers.size());
    u32(kFuncInfoMagic);
    u32(states);
    selfRef(32);
    u32(tries);
    // Without try blocks the pointer is a plain 0 with no relocation.
    if (tries)
        selfRef(32 + 8 * states);
    else
        u32(0);
    u32(0);
    u32(0);
    u32(0);
    for (const MSExcState &s : st.states) {
        u32(uint32_t(s.toState));
        if (s.funclet)
            codeRef(s.funclet);
        else
            u32(0);
    }
    uint32_t array = 32 + 8 * states + 20 * tries;
    // This loop and the handler loop below must use the same order, because `array` is computed
    // here for entries written there.
    for (size_t t : st.finished) {
        const MSExcTryBlock &b = st.tries[t];
        u32(uint32_t(b.tryLow));
        u32(uint32_t(b.tryHigh));
        u32(uint32_t(b.catchHigh));
        u32(uint32_t(b.handlers.size()));
        selfRef(array);
        array += 16 * uint32_t(b.handlers.size());
    }
    for (size_t t : st.finished)
        for (const EHActionRecord *h : st.tries[t].handlers) {
            auto *catchObject = asPtr<Object>(h->op1);
            auto *type = asPtr<Type>(h->op5);
            // The qualifiers of what a reference or a pointer names.
            uint32_t qual = h->op6;
            if (type && type->kind == TK_POINTER)
                qual |= static_cast<PointerType *>(type)->qual;
            if (catchObject && catchObject->type && catchObject->type->kind == TK_POINTER &&
                (static_cast<PointerType *>(catchObject->type)->qual & Q_REFERENCE))
                qual |= static_cast<PointerType *>(catchObject->type)->qual | 0x100;
            // 1 is const, 2 volatile and 8 a catch by reference, so a const reference gives 9.
            uint32_t adjectives = (qual & Q_CONST ? 1 : 0) | (qual & Q_VOLATILE ? 2 : 0) | (qual & 0x100 ? 8 : 0);
            u32(adjectives);
            // No type means a handler for everything: the word stays 0 and has no relocation.
            if (type) {
                NameNode *n = CMangler_GetLinkName(MSExc_TypeID(type, 0));
                // The reference is made once and kept in the name, so other handlers of the same
                // type use it again.
                if (n->number < 0)
                    n->number = int32_t(ObjGen_AddExternRef(n->text));
                fixups.push_back({uint32_t(bytes.size()), uint32_t(n->number)});
            }
            u32(0);
            // A handler's object that the code never reads has no place:
            // the run time then copies nothing.
            int32_t displacement = 0;
            int base = 5;
            if (type && catchObject && !StackFrame_GetFinalLocalLocation(catchObject, &base, &displacement))
                displacement = 0;
            // The run time places the caught object relative to EBP, register 5, so no other base
            // register can be used.
            if (base != 5)
                internal("MSExc_OutputTables", __LINE__);
            u32(type && catchObject ? uint32_t(displacement) : 0);
            auto *label = asPtr<CodeLabel>(h->op3);
            if (!label || label->number == kNoLabel)
                internal("MSExc_OutputTables", __LINE__);
            codeRef(label->number);
        }
    // The offsets handed to selfRef were worked out in advance from these sizes; a mismatch would
    // mean they point at the wrong entries.
    if (bytes.size() != 32 + 8 * states + 20 * tries + 16 * handlers)
        internal("MSExc_OutputTables", __LINE__);
    ObjGen_AppendSectionData(st.section, bytes.data(), uint32_t(bytes.size()));
    for (const Fixup &f : fixups)
        ObjGen_AddReloc(st.section, f.offset, f.reference, 4, 0);
}

// Assigning a fresh State also empties the vectors and the store cache, so nothing carries over
// from the function before.
void MSExc_Reset() { st = State{}; }
