#include "BackEnd/x86/CodeGen/MSExcSEH.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "BackEnd/Common/Coff/COFF.h"
#include "BackEnd/Common/Coff/ObjGen.h"
#include "BackEnd/x86/CodeGen/Asm.h"
#include "BackEnd/x86/CodeGen/CodeGen.h"
#include "BackEnd/x86/CodeGen/GenExpr.h"
#include "BackEnd/x86/CodeGen/GenRegAll.h"
#include "BackEnd/x86/CodeGen/InlineAsm.h"
#include "BackEnd/x86/CodeGen/Inst.h"
#include "BackEnd/x86/CodeGen/MchLst.h"
#include "BackEnd/x86/CodeGen/Oper.h"
#include "BackEnd/x86/CodeGen/StackFrame.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CExcept.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CFunc.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/Common/MemPool.h"
#include "FrontEnd/Common/NameTable.h"

namespace {

constexpr const char *kModule = "BackEnd/x86/CodeGen/MSExcSEH";

// The registration record's words below the frame pointer.
constexpr int32_t kTryLevel = -4, kLink = -16, kSavedESP = -24, kRecordSize = 24;
constexpr uint8_t kSegmentFS = 12;

[[noreturn]] void internal(const char *function, int line)
{
    MlInternalError(1, nullptr, kModule, function, line);
    throw RegAll_FunctionAbandoned{};
}

// One `__try`, numbered in statement order.
struct SEHTryLevel {
    int32_t index;
    int32_t enclosing;  // -1 at the outermost level
    const EHActionRecord *action;
    Object *exceptionLocal;
    CodeLabel *filter;   // null for `__finally`
    CodeLabel *handler;  // the `__except` handler or the `__finally` block
    Statement *filterStatement, *handlerStatement;
    // The `__finally` level whose block holds this level's `__try`, or -1.
    // A `__finally` block runs as a subroutine on a stack below the
    // function's, so an `__except` handler inside it takes back the stack
    // pointer the block had at its entry, kept in `blockESP`.
    int32_t inFinally;
    Oper blockESP;
    bool keepsESP;  // a `__finally` whose block holds an `__except`
    // The return of what the run time calls as a subroutine, the filter or
    // the `__finally` block (null when every way through it leaves it
    // otherwise).
    Inst *calledReturn;
};

// Where a statement stands: the level whose guarded body is executing
// there, and the level whose filter or handler holds it.
struct Place {
    int32_t level = -1;
    int32_t handlerOf = -1;
    bool inFilter = false;
};

struct State {
    bool active = false;
    std::vector<SEHTryLevel> levels;
    std::unordered_map<const EHActionRecord *, int32_t> byAction;
    std::unordered_map<const Object *, int32_t> byLocal;
    std::unordered_map<const CodeLabel *, const Statement *> labels;
    std::unordered_map<const Statement *, Place> places;
    std::vector<const CodeLabel *> addressed;  // labels whose address is taken: a computed goto's targets
    int32_t current = -1;                      // the level the code stored last, in list order
    Object *table = nullptr;
    COFFSection *section = nullptr;
} st;

Object *gFrameHandler = nullptr, *gLocalUnwind = nullptr;

uint32_t labelNumber(CodeLabel *label)
{
    if (label->number == kNoLabel)
        label->number = CodeGen_NewLabel();
    return label->number;
}

Inst *emit(uint16_t opcode, const Oper *a, const Oper *b, int8_t size, uint16_t flags = INST_VOLATILE)
{
    Inst *i = AppendInst(NewInst(opcode, kNoCC, a, b, nullptr, size, SZ_NONE));
    if (flags)
        FlagInst(i, flags);
    return i;
}

void storeLevel(int32_t level)
{
    Oper slot = Oper_Memory(5, kTryLevel), value = Oper_Immediate(uint32_t(level));
    emit(OP_MOV, &slot, &value, SZ_DWORD);
    st.current = level;
}

int32_t levelOf(const EHActionRecord *chain)
{
    for (const EHActionRecord *a = chain; a; a = a->next)
        if (a->kind == EAT_CATCHBLOCK) {
            auto it = st.byAction.find(a);
            if (it != st.byAction.end())
                return it->second;
        }
    return -1;
}

Place placeOf(const Statement *s)
{
    auto it = st.places.find(s);
    return it == st.places.end() ? Place{} : it->second;
}

int32_t targetLevel(const CodeLabel *label)
{
    auto it = st.labels.find(label);
    if (it == st.labels.end())
        internal("MSExc_SEH_CheckSkipCatch", __LINE__);
    return placeOf(it->second).level;
}

bool encloses(int32_t outer, int32_t inner)
{
    for (int32_t l = inner; l >= 0; l = st.levels[size_t(l)].enclosing)
        if (l == outer)
            return true;
    return outer < 0;
}

// Leaving the levels from `from` out to `to`: each `__finally` on the way
// runs, innermost first (each sets the level it runs in), then the
// target's level is stored. A guarded body's own end and `__leave` (whose
// jump may have been carried on to where the enclosing bodies end too)
// call the termination handlers; any other jump out of a body is an
// abnormal termination, which the run time's local unwind carries out, so
// that the handlers can tell.
void genExit(int32_t from, int32_t to, const Statement *jump)
{
    bool abnormal = !jump || !(jump->flags & STMT_FLAG_GUARDEDEXIT), finally = false;
    for (int32_t l = from; l >= 0 && !encloses(l, to); l = st.levels[size_t(l)].enclosing)
        finally = finally || !st.levels[size_t(l)].filter;
    if (abnormal && finally) {
        Oper level = Oper_Immediate(uint32_t(to)), frame = Oper_Register(RegAll_NewVirtReg(0));
        Oper record = Oper_Memory(5, kLink), unwind, none = Oper_Immediate(0);
        Oper esp = Oper_Register(4), bytes = Oper_Immediate(8);
        NameRefOp(&unwind, gLocalUnwind, 0);
        emit(OP_PUSH, &level, nullptr, SZ_DWORD, 0);
        emit(OP_LEA, &frame, &record, SZ_DWORD, 0);
        emit(OP_PUSH, &frame, nullptr, SZ_DWORD, 0);
        emit(OP_CALL, &unwind, &none, SZ_NEAR, 0);
        emit(OP_ADD, &esp, &bytes, SZ_DWORD, 0);
    } else {
        for (int32_t l = from; l >= 0 && !encloses(l, to); l = st.levels[size_t(l)].enclosing) {
            const SEHTryLevel &level = st.levels[size_t(l)];
            if (level.filter)
                continue;
            Oper handler = Oper_Label(labelNumber(level.handler)), none = Oper_Immediate(0);
            emit(OP_CALLI, &handler, &none, SZ_NEAR, 0);
        }
    }
    storeLevel(to);
}

void jumpTo(CodeLabel *label)
{
    Oper l = Oper_Label(labelNumber(label));
    emit(OP_JMP, &l, nullptr, SZ_NONE, 0);
}

// A `switch` jumps to one of several places: all of them must lie where it
// stands.
void checkSwitch(Statement *s, int32_t level)
{
    SwitchInfo *si = s->switchInfo;
    if (!si)
        return;
    bool bad = si->defaultlabel && targetLevel(si->defaultlabel) != level;
    for (SwitchCase *c = si->cases; c && !bad; c = c->next)
        bad = targetLevel(c->label) != level;
    if (bad) {
        SourceRef saved;
        CError_SetPosOverride(&s->sourcePos, &saved);
        CError_Error(298);
        CError_RestorePosOverride(&saved);
    }
}

void noteAddressedLabel(ENode *e, void *)
{
    if (e->type == ELABEL && e->label)
        st.addressed.push_back(e->label);
}

// A computed goto may go to any label whose address is taken: when those
// lie at one level outside this one, the jump leaves the levels between
// as a goto would (the target waits in a register meanwhile); targets on
// more than one level cannot all be served by one exit.
bool checkComputedGoto(Statement *s, int32_t level)
{
    std::vector<int32_t> levels;
    for (const CodeLabel *label : st.addressed) {
        auto it = st.labels.find(label);
        int32_t l = it == st.labels.end() ? level : placeOf(it->second).level;
        if (std::find(levels.begin(), levels.end(), l) == levels.end())
            levels.push_back(l);
    }
    bool several = levels.size() > 1;
    int32_t to = levels.empty() ? level : levels[0];
    if (to == level && !several)
        return false;
    if (several) {
        SourceRef saved;
        CError_SetPosOverride(&s->sourcePos, &saved);
        CError_Error(298);
        CError_RestorePosOverride(&saved);
        return false;
    }
    Oper target = GenExpr(s->expr, true), held = Oper_Register(RegAll_NewVirtReg(0));
    emit(OP_MOV, &held, &target, SZ_DWORD, 0);
    genExit(level, to, s);
    emit(OP_JMP, &held, nullptr, SZ_DWORD, 0);
    return true;
}

// An assembler jump to a label at another level leaves the levels between
// as a goto does; a conditional one becomes a branch around that exit.
bool checkAsmJump(Statement *s, int32_t level)
{
    CodeLabel *target = InlineAsm_GetJumpTarget(s);
    if (!target || targetLevel(target) == level)
        return false;
    int32_t to = targetLevel(target);
    GenExpr_GenAsmInstr(s->expr);
    Inst *jump = InstList.last;
    if (jump && jump->opcode != OP_JMP) {
        Inst *taken = InvertBranchAround(jump, true);
        if (!taken) {
            SourceRef saved;
            CError_SetPosOverride(&s->sourcePos, &saved);
            CError_Error(298);
            CError_RestorePosOverride(&saved);
            return true;
        }
        jump = taken;
    }
    if (!jump)
        internal("MSExc_SEH_CheckSkipCatch", __LINE__);
    Inst *after = jump->next;
    RemoveInst(jump);
    if (after)
        RemoveInst(after);
    genExit(level, to, s);
    AppendInst(jump);
    if (after)
        AppendInst(after);
    return true;
}

// The filter's value goes back to the frame handler in EAX.
void MSExc_SEH_GenFilterReturn(SEHTryLevel &level)
{
    Oper value = StackFrame_LocalOperand(level.exceptionLocal);
    Oper eax = RegAll_NewForcedTemp(0);
    emit(OP_MOV, &eax, &value, SZ_DWORD, 0);
    emit(OP_NOOP, &eax, nullptr, SZ_NONE, 0);
    level.calledReturn = emit(OP_PS_RET, nullptr, nullptr, SZ_NEAR);
}

// The handler's label: an `__except` handler is entered with the stack
// pointer of the frame handler and takes the function's back; both kinds
// run in the enclosing level.
bool MSExc_SEH_CheckCatchLabel(Statement *s, SEHTryLevel &level)
{
    Oper l = Oper_Label(labelNumber(s->label));
    emit(OP_LABEL, &l, nullptr, SZ_NONE, 0);
    Oper esp = Oper_Register(4);
    if (level.filter) {
        Oper saved = level.inFinally >= 0 ? st.levels[size_t(level.inFinally)].blockESP : Oper_Memory(5, kSavedESP);
        emit(OP_MOV, &esp, &saved, SZ_DWORD);
    } else if (level.keepsESP) {
        emit(OP_MOV, &level.blockESP, &esp, SZ_DWORD);
    }
    storeLevel(level.enclosing);
    return true;
}

// A `__finally` block returns to the code that called it, unless a
// `return` or a jump of its own leaves it: the epilogue takes the stack
// back from the frame pointer whoever called the block.
void MSExc_SEH_EndCatch(SEHTryLevel &level, const Statement *s)
{
    // The block's own end (marked as a guarded exit) may be followed by
    // the function's closing `return` once its jump is folded away.
    const Statement *n = s->next;
    bool leaves = n && !(s->flags & STMT_FLAG_GUARDEDEXIT) &&
                  (n->type == ST_RETURN || ((n->type == ST_GOTO || n->type == ST_IFGOTO || n->type == ST_IFNGOTO) &&
                                            !(n->flags & STMT_FLAG_GUARDEDEXIT)));
    if (!level.filter && !leaves)
        level.calledReturn = emit(OP_PS_RET, nullptr, nullptr, SZ_NEAR);
}

// A jump that leaves the levels it sits in.
bool MSExc_SEH_CheckSkipCatch(Statement *s, int32_t level)
{
    int32_t to = targetLevel(s->label);
    if (to == level)
        return false;
    genExit(level, to, s);
    jumpTo(s->label);
    return true;
}

void add_seh_trystack(int32_t index) { storeLevel(index); }

}  // namespace

void MSExc_SEH_SetupRuntime()
{
    gFrameHandler = CodeGen_NewRuntimeFunction("__SEHFrameHandler");
    gLocalUnwind = CodeGen_NewRuntimeFunction("__SEHLocalUnwind");
}

bool MSExc_SEH_InitFunction(Statement *first)
{
    MSExc_SEH_Reset();
    for (Statement *s = first; s; s = s->next) {
        if (s->type == ST_LABEL && s->label)
            st.labels[s->label] = s;
        if (s->expr)
            CExpr_WalkExpr(s->expr, noteAddressedLabel, nullptr);
        if (s->type != ST_BEGINCATCH)
            continue;
        const EHActionRecord *a = s->actions;
        if (!a || a->kind != EAT_CATCHBLOCK)
            internal("add_seh_trystack", __LINE__);
        SEHTryLevel level{};
        level.index = int32_t(st.levels.size());
        level.inFinally = -1;
        level.enclosing = levelOf(a->next);
        level.action = a;
        level.exceptionLocal = reinterpret_cast<Object *>(a->op2);
        level.filter = reinterpret_cast<CodeLabel *>(a->op7);
        level.handler = reinterpret_cast<CodeLabel *>(a->op3);
        if (!level.handler || !level.exceptionLocal)
            internal("add_seh_trystack", __LINE__);
        st.byAction[a] = level.index;
        st.byLocal[level.exceptionLocal] = level.index;
        st.levels.push_back(level);
    }
    if (st.levels.empty())
        return false;
    st.active = true;
    for (SEHTryLevel &level : st.levels) {
        auto find = [](CodeLabel *label) -> Statement * {
            auto it = st.labels.find(label);
            return it == st.labels.end() ? nullptr : const_cast<Statement *>(it->second);
        };
        level.handlerStatement = find(level.handler);
        level.filterStatement = level.filter ? find(level.filter) : nullptr;
        if (!level.handlerStatement || (level.filter && !level.filterStatement) ||
            level.filterStatement == level.handlerStatement)
            internal("get_try_block_info", __LINE__);
    }
    // Each statement's place: the innermost structured action of its
    // chain names the level; an active handler is its level's filter from
    // the filter's label up to the handler's.
    int32_t filterOf = -1;
    for (Statement *s = first; s; s = s->next) {
        Place p;
        p.level = levelOf(s->actions);
        for (const EHActionRecord *a = s->actions; a; a = a->next) {
            if (a->kind == EAT_CATCHBLOCK && st.byAction.count(a))
                break;
            if (a->kind == EAT_ACTIVECATCHBLOCK) {
                auto it = st.byLocal.find(reinterpret_cast<Object *>(a->op1));
                if (it != st.byLocal.end()) {
                    p.handlerOf = it->second;
                    break;
                }
            }
        }
        if (s->type == ST_LABEL)
            for (const SEHTryLevel &level : st.levels) {
                if (s == level.filterStatement)
                    filterOf = level.index;
                if (s == level.handlerStatement && filterOf == level.index)
                    filterOf = -1;
            }
        p.inFilter = filterOf >= 0 && p.handlerOf == filterOf;
        st.places[s] = p;
    }
    // Which `__finally` block holds each level: the level's own `__try`
    // lies in a guarded body (that level's holder counts) or in a handler
    // (a `__finally` itself, or an `__except` handler and its holder).
    for (SEHTryLevel &level : st.levels) {
        for (const EHActionRecord *a = level.action->next; a; a = a->next) {
            if (a->kind == EAT_CATCHBLOCK && st.byAction.count(a)) {
                level.inFinally = st.levels[size_t(st.byAction.at(a))].inFinally;
                break;
            }
            if (a->kind == EAT_ACTIVECATCHBLOCK) {
                auto it = st.byLocal.find(reinterpret_cast<Object *>(a->op1));
                if (it == st.byLocal.end())
                    continue;
                const SEHTryLevel &holder = st.levels[size_t(it->second)];
                level.inFinally = holder.filter ? holder.inFinally : holder.index;
                break;
            }
        }
        if (level.filter && level.inFinally >= 0)
            st.levels[size_t(level.inFinally)].keepsESP = true;
    }
    // The frame handler enters the handlers with the registers of its own:
    // every variable lives in memory.
    for (ObjectList *l = CFunc_Locals; l; l = l->next)
        if (VarInfo *info = CodeGen_GetVarInfo(l->object))
            info->memoryOnly = 2;
    for (ObjectList *l = CFunc_Arguments; l; l = l->next)
        if (VarInfo *info = CodeGen_GetVarInfo(l->object))
            info->memoryOnly = 2;
    // The record lies right below the saved frame pointer.
    Oper record = StackFrame_NewSpillLocation(kRecordSize);
    if (int32_t at = 0; !StackFrame_FrameOffset(&record, &at) || at != -kRecordSize)
        internal("MSExc_SEH_InitFunction", __LINE__);
    for (SEHTryLevel &level : st.levels)
        if (level.keepsESP)
            level.blockESP = StackFrame_NewSpillLocation(4);
    st.table = static_cast<Object *>(Mem_FunctionAlloc(sizeof(Object)));
    std::memset(st.table, 0, sizeof *st.table);
    st.table->otype = ENTRY_KIND_OBJECT;
    st.table->datatype = DATA_KIND_DATA;
    st.table->sclass = SCLASS_STATIC;
    auto *name = static_cast<NameNode *>(Mem_FunctionAlloc(uint32_t(sizeof(NameNode) + 16)));
    std::memset(name, 0, sizeof(NameNode) + 16);
    name->number = -1;
    std::strcpy(name->text, ".xdata$x");
    st.table->name = name;
    st.table->linkName = name;
    st.current = -1;
    return true;
}

bool MSExc_SEH_FunctionActive() { return st.active; }

bool MSExc_SEH_HasExceptHandler()
{
    return std::any_of(st.levels.begin(), st.levels.end(), [](const SEHTryLevel &l) { return l.filter != nullptr; });
}

bool MSExc_SEH_GenStatement(Statement *s)
{
    Place p = placeOf(s);
    if (p.inFilter)
        return false;
    for (SEHTryLevel &level : st.levels)
        if (s == level.handlerStatement) {
            if (level.filter)
                MSExc_SEH_GenFilterReturn(level);
            return MSExc_SEH_CheckCatchLabel(s, level);
        }
    if (s->type == ST_BEGINCATCH) {
        add_seh_trystack(st.byAction.at(s->actions));
        return true;
    }
    if (p.level != st.current)
        storeLevel(p.level);
    switch (s->type) {
    case ST_ENDCATCH:
    case ST_ENDCATCHDTOR: {
        Object *local = s->expr && s->expr->type == EOBJREF ? s->expr->object : nullptr;
        auto it = st.byLocal.find(local);
        if (it == st.byLocal.end())
            internal("MSExc_SEH_EndCatch", __LINE__);
        MSExc_SEH_EndCatch(st.levels[size_t(it->second)], s);
        return true;
    }
    case ST_GOTO: return s->label && MSExc_SEH_CheckSkipCatch(s, p.level);
    case ST_IFGOTO:
    case ST_IFNGOTO: {
        int32_t to = targetLevel(s->label);
        if (to == p.level)
            return false;
        // The exit becomes a jump around the code that leaves the levels.
        uint32_t around = CodeGen_NewLabel();
        CodeGen_PullOutFloatCalls(&s->expr);
        GenExpr_GenCondBranch(s->expr, around, s->type != ST_IFGOTO);
        genExit(p.level, to, s);
        jumpTo(s->label);
        Oper l = Oper_Label(around);
        emit(OP_LABEL, &l, nullptr, SZ_NONE, 0);
        st.current = p.level;
        return true;
    }
    case ST_SWITCH: checkSwitch(s, p.level); return false;
    case ST_GOTOEXPR: return checkComputedGoto(s, p.level);
    case ST_ASM: return checkAsmJump(s, p.level);
    default: return false;
    }
}

bool MSExc_SEH_ReturnRunsHandlers(const Statement *s)
{
    Place p = placeOf(s);
    if (!st.active || p.level < 0 || p.inFilter)
        return false;
    for (int32_t l = p.level; l >= 0; l = st.levels[size_t(l)].enclosing)
        if (!st.levels[size_t(l)].filter)
            return true;
    return false;
}

void MSExc_SEH_PostStatement(Statement *s)
{
    Place p = placeOf(s);
    if (p.level < 0 || p.inFilter)
        return;
    if (!MSExc_SEH_ReturnRunsHandlers(s)) {
        storeLevel(-1);
        return;
    }
    // The termination handlers must not lose the value being returned.
    Oper eax = Oper_Register(0), edx = Oper_Register(2);
    emit(OP_PUSH, &eax, nullptr, SZ_DWORD);
    emit(OP_PUSH, &edx, nullptr, SZ_DWORD);
    genExit(p.level, -1, nullptr);
    emit(OP_POP, &edx, nullptr, SZ_DWORD);
    emit(OP_POP, &eax, nullptr, SZ_DWORD);
}

bool MSExc_SEH_InHandler(const Statement *s) { return st.active && placeOf(s).inFilter; }

bool MSExc_SEH_InExceptHandler(const Statement *s)
{
    Place p = placeOf(s);
    return st.active && !p.inFilter && p.handlerOf >= 0 && st.levels[size_t(p.handlerOf)].filter;
}

bool MSExc_SEH_InFinallyHandler(const Statement *s)
{
    Place p = placeOf(s);
    return st.active && p.handlerOf >= 0 && !st.levels[size_t(p.handlerOf)].filter;
}

Inst *MSExc_SEH_ExceptionRecordPoint(const Statement *s)
{
    Place p = placeOf(s);
    if (!st.active || p.handlerOf < 0)
        return nullptr;
    const SEHTryLevel &level = st.levels[size_t(p.handlerOf)];
    for (Inst *i = InstList.first; level.filter && i; i = i->next)
        if (i->opcode == OP_LABEL && i->op[0].value == labelNumber(level.filter))
            return i;
    return nullptr;
}

void MSExc_SEH_KeepRuntimeRegisters()
{
    static const uint16_t kKept[3] = {3, 6, 7};
    for (const SEHTryLevel &level : st.levels) {
        // The code runs from its label to its return; where either is gone
        // as unreachable, the run time never gets control back from it.
        if (!level.calledReturn)
            continue;
        CodeLabel *label = level.filter ? level.filter : level.handler;
        Inst *entry = InstList.first;
        while (entry && !(entry->opcode == OP_LABEL && entry->op[0].value == labelNumber(label)))
            entry = entry->next;
        uint32_t written = 0;
        Inst *i = entry;
        for (; i && i != level.calledReturn; i = i->next) {
            // the allocator's registers replace the virtual ones
            i->flags |= INST_STALE;
            Inst_ComputeEffects(i, INST_STALE);
            written |= i->regDefs[0];
        }
        if (!i)
            continue;
        Inst *at = entry;
        for (uint16_t r : kKept)
            if (written & (1u << r)) {
                Oper o = Oper_Register(r);
                Inst *push = NewInst(OP_PUSH, kNoCC, &o, nullptr, nullptr, SZ_DWORD, SZ_NONE);
                FlagInst(push, INST_VOLATILE | INST_SAVERESTORE);
                at = InsInstAfter(at, push);
            }
        for (int k = 2; k >= 0; --k)
            if (written & (1u << kKept[k])) {
                Oper o = Oper_Register(kKept[k]);
                Inst *pop = NewInst(OP_POP, kNoCC, &o, nullptr, nullptr, SZ_DWORD, SZ_NONE);
                FlagInst(pop, INST_VOLATILE | INST_SAVERESTORE);
                InsInstBefore(level.calledReturn, pop);
            }
    }
}

void MSExc_SEH_GenRegistration(Inst **at)
{
    auto put = [at](uint16_t opcode, const Oper *a, const Oper *b) {
        Inst *i = NewInst(opcode, kNoCC, a, b, nullptr, SZ_DWORD, SZ_NONE);
        FlagInst(i, INST_VOLATILE);
        *at = *at ? InsInstAfter(*at, i) : InsInstBefore(InstList.first, i);
    };
    Oper minusOne = Oper_Immediate(0xFFFFFFFF), table, handler, eax = Oper_Register(0), esp = Oper_Register(4);
    NameRefOp(&table, st.table, 0);
    NameRefOp(&handler, gFrameHandler, 0);
    Oper chain;
    MemClassOp(&chain, OmMem, nullptr, 0, -1, -1, 0, kSegmentFS);
    put(OP_PUSH, &minusOne, nullptr);
    put(OP_PUSH, &table, nullptr);
    put(OP_PUSH, &handler, nullptr);
    put(OP_MOV, &eax, &chain);
    put(OP_PUSH, &eax, nullptr);
    put(OP_MOV, &chain, &esp);
}

void MSExc_GenFrameStackSave(Inst **at, int32_t savedOffset)
{
    Oper saved = Oper_Memory(5, savedOffset), esp = Oper_Register(4);
    Inst *i = NewInst(OP_MOV, kNoCC, &saved, &esp, nullptr, SZ_DWORD, SZ_NONE);
    FlagInst(i, INST_VOLATILE);
    *at = InsInstAfter(*at, i);
}

void MSExc_GenFrameUnlink(int32_t linkOffset)
{
    Oper ecx = Oper_Register(1), link = Oper_Memory(5, linkOffset), chain;
    MemClassOp(&chain, OmMem, nullptr, 0, -1, -1, 0, kSegmentFS);
    emit(OP_MOV, &ecx, &link, SZ_DWORD);
    emit(OP_MOV, &chain, &ecx, SZ_DWORD);
}

void MSExc_SEH_GenSaveStackPointer(Inst **at) { MSExc_GenFrameStackSave(at, kSavedESP); }

void MSExc_SEH_GenUnlink() { MSExc_GenFrameUnlink(kLink); }

void MSExc_SEH_BeginTables()
{
    if (!st.active)
        return;
    // The run time only reads the table.
    st.section = ObjGen_CreateAssociatedSection(".data$x", ObjGen_CurrentCodeSection(), ".xdata$x", 4, false);
    static_cast<NameNode *>(st.table->linkName)->number = int32_t(ObjGen_AddObjectRef(st.section));
}

void MSExc_SEH_OutputTables()
{
    if (!st.active || !st.section)
        return;
    std::vector<uint8_t> bytes;
    auto u32 = [&bytes](uint32_t v) {
        for (int k = 0; k < 4; ++k)
            bytes.push_back(uint8_t(v >> (8 * k)));
    };
    auto address = [](CodeLabel *label) {
        if (!label || label->number == kNoLabel)
            internal("MSExc_SEH_OutputTables", __LINE__);
        return Asm_GetLabelAddr(label->number) - Asm_GetStartAddr();
    };
    std::vector<uint32_t> relocated;
    for (const SEHTryLevel &level : st.levels) {
        u32(uint32_t(level.enclosing));
        if (level.filter) {
            relocated.push_back(uint32_t(bytes.size()));
            u32(address(level.filter));
        } else {
            u32(0);
        }
        relocated.push_back(uint32_t(bytes.size()));
        u32(address(level.handler));
    }
    ObjGen_AppendSectionData(st.section, bytes.data(), uint32_t(bytes.size()));
    for (uint32_t offset : relocated)
        ObjGen_AddReloc(st.section, offset, uint32_t(CodeGen_CurrentFunctionRef), 4, 0);
}

void MSExc_SEH_Reset() { st = State{}; }
