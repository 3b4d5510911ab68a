#include "FrontEnd/C/CExcept.h"

#include <unordered_set>
#include <vector>

#include "FrontEnd/C/CABI.h"
#include "FrontEnd/C/CClass.h"
#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CExprNew.h"
#include "FrontEnd/C/CExprTypeTests.h"
#include "FrontEnd/C/CFunc.h"
#include "FrontEnd/C/CInline.h"
#include "FrontEnd/C/CMachine.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/C/CScope.h"
#include "FrontEnd/Common/MemPool.h"
#include "FrontEnd/Common/NameTable.h"

EHActionRecord *CExcept_CurrentActions = nullptr;
bool CExcept_HasActions = false;
bool CExcept_ExceptionMagic = false;

namespace {

[[noreturn]] void internal(int line) { CError_Internal("FrontEnd/C/CExcept", line); }

template <typename T> T *asPtr(uintptr_t word) { return reinterpret_cast<T *>(word); }
uintptr_t word(const void *p) { return reinterpret_cast<uintptr_t>(p); }
Object *objectOp(uintptr_t w) { return asPtr<Object>(w); }

EHActionRecord *newAction(uint8_t kind)
{
    auto *a = static_cast<EHActionRecord *>(Mem_FunctionAlloc(sizeof(EHActionRecord)));
    Mem_Clear(a, sizeof(EHActionRecord));
    a->kind = kind;
    return a;
}

EHActionRecord *push(uint8_t kind)
{
    EHActionRecord *a = newAction(kind);
    a->next = CExcept_CurrentActions;
    CExcept_CurrentActions = a;
    return a;
}

ENode *sizeConstant(int32_t value) { return CExpr_NewIntConst(CABI_GetSizeTType(), value); }

ENode *functionAddress(Object *function)
{
    ENode *ref = CExpr_NewObjRefNode(function, true);
    ref->rtype = CDecl_NewPointerType(function->type);
    return ref;
}

ENode *localValue(Object *local)
{
    ENode *e = CExpr_NewMonadicNode(CExpr_NewObjRefNode(local, true), EINDIRECT);
    e->rtype = local->type;
    return e;
}

ENode *offsetAddress(Object *local, uintptr_t offset)
{
    ENode *ref = CExpr_NewObjRefNode(local, true);
    if (!offset)
        return ref;
    ENode *sum = CExpr_NewDiadicNode(ref, CExpr_NewIntConst(&stunsignedlong, int32_t(offset)), EADD);
    sum->rtype = ref->rtype;
    return sum;
}

// A direct call of the complete-object destructor on `address`.
ENode *destructorCall(Object *destructor, ENode *address)
{
    ENode *call = CABI_MakeDestructorCall(destructor, address, DTOR_VARIANT_COMPLETE, true, false);
    if (call->type != EFUNCCALL || call->left->type != EOBJREF)
        internal(__LINE__);
    return call;
}

ENode *destroyArrayCall(ENode *address, Object *destructor, ENode *elementSize, ENode *count)
{
    ENode *call = CExpr_FuncCallExpr(CParser_Runtime.destroyArray, address,
                                     functionAddress(CABI_GetDestructorObject(destructor, DTOR_VARIANT_COMPLETE)),
                                     elementSize, count);
    call->rtype = &stvoid;
    return call;
}

Statement *insertExpression(Statement *after, ENode *e, EHActionRecord *chain)
{
    Statement *s = CFunc_InsertStatement(ST_EXPRESSION, after);
    s->expr = e;
    s->actions = chain;
    return s;
}

// A part of a local aggregate or array under construction: destroyed only
// when a later part throws, since the whole object's action replaces the
// parts' once all are built.
bool isPart(const EHActionRecord *a) { return a->kind == EAT_DESTROYLOCALOFFSET && a->op4 == 1; }

// Member, base and specification actions sit behind all local ones.
bool isOuterKind(uint8_t kind)
{
    switch (kind) {
    case EAT_DESTROYMEMBER:
    case EAT_DESTROYMEMBERCOND:
    case EAT_DESTROYMEMBERARRAY:
    case EAT_SPECIFICATION:
    case EAT_DESTROYBASE:
    case EAT_DESTROYBASEVTTOBJECT:
    case EAT_DESTROYBASEVTTPOINTER: return true;
    default: return false;
    }
}

}  // namespace

namespace {

// The subobjects a constructor has built, in order: each action covers the
// statements after the one that built it. They are put into the chains
// once the whole body is there, since later constructions are inserted
// between the first one and the body.
// A destructor's subobjects are covered the other way round: from the
// body's start up to the statement that destroys each (`until`).
struct PendingMember {
    Statement *built;
    EHActionRecord *action;
    Statement *until;
};
std::vector<PendingMember> gPendingMembers;

void registerMember(Statement *statement, EHActionRecord *action, Statement *until)
{
    if (!copts.exceptions || !statement)
        return;
    gPendingMembers.push_back({statement, action, until});
    CExcept_HasActions = true;
}

void insertPendingMembers()
{
    for (const PendingMember &p : gPendingMembers)
        if (p.built->next && p.built->next != p.until)
            CExcept_InsertMemberAction(p.built->next, p.action, p.until);
    gPendingMembers.clear();
}

}  // namespace

void CExcept_InitFunction()
{
    gPendingMembers.clear();
    CExcept_CurrentActions = nullptr;
    CExcept_HasActions = false;
    CExcept_ExceptionMagic = false;
}

ENode *CExcept_RegisterLocal(Object *local, int32_t offset, Object *destructor)
{
    EHActionRecord *a = push(offset ? EAT_DESTROYLOCALOFFSET : EAT_DESTROYLOCAL);
    a->op1 = word(local);
    a->op2 = word(destructor);
    a->op3 = uintptr_t(uint32_t(offset));
    CExcept_HasActions = true;
    return offsetAddress(local, uint32_t(offset));
}

void CExcept_RegisterLocalPart(Object *local, int32_t offset, Object *destructor)
{
    EHActionRecord *a = push(EAT_DESTROYLOCALOFFSET);
    a->op1 = word(local);
    a->op2 = word(destructor);
    a->op3 = uintptr_t(uint32_t(offset));
    a->op4 = 1;
    CExcept_HasActions = true;
}

void CExcept_RegisterLocalCond(Object *local, Object *flag, Object *destructor)
{
    EHActionRecord *a = push(EAT_DESTROYLOCALCOND);
    a->op1 = word(local);
    a->op2 = word(flag);
    a->op3 = word(destructor);
    CExcept_HasActions = true;
}

EHActionRecord *CExcept_AbortInitAction(Object *guard, EHActionRecord *chain)
{
    EHActionRecord *a = newAction(EAT_ABORTINIT);
    a->op1 = word(guard);
    a->next = chain;
    CExcept_HasActions = true;
    return a;
}

EHActionRecord *CExcept_EndAbortInit(Object *guard, EHActionRecord *chain)
{
    if (chain && chain->kind == EAT_ABORTINIT && objectOp(chain->op1) == guard)
        return chain->next;
    return chain;
}

void CExcept_RegisterDependentLocal(Object *local, uint8_t flag)
{
    EHActionRecord *a = push(EAT_DEPENDENTLOCAL);
    a->op1 = word(local);
    a->op2 = flag;
    CExcept_HasActions = true;
}

void CExcept_RegisterLocalArray(Object *local, Object *destructor, int32_t count, int32_t elementSize)
{
    EHActionRecord *a = push(EAT_DESTROYLOCALARRAY);
    a->op1 = word(local);
    a->op2 = word(destructor);
    a->op3 = uintptr_t(uint32_t(count));
    a->op4 = uintptr_t(uint32_t(elementSize));
    CExcept_HasActions = true;
}

void CExcept_RegisterLocalPointer(Object *pointer, Object *destructor)
{
    EHActionRecord *a = push(EAT_DESTROYLOCALPOINTER);
    a->op1 = word(pointer);
    a->op2 = word(destructor);
    CExcept_HasActions = true;
}

void CExcept_RegisterDeleteLocalPointer(Object *local, Object *deallocation)
{
    EHActionRecord *a = push(EAT_DELETELOCALPOINTER);
    a->op1 = word(local);
    a->op2 = word(deallocation);
    CExcept_HasActions = true;
}

void CExcept_RegisterMemberOrBase(Statement *statement, Object *thisArgument, int32_t offset, Object *destructor,
                                  Object *flagLocal, uint8_t isMember, Statement *until)
{
    EHActionRecord *a;
    if (isMember) {
        a = newAction(EAT_DESTROYMEMBER);
        a->op3 = uintptr_t(uint32_t(offset));
    } else if (flagLocal) {
        // A virtual base, built only by the most derived class's constructor.
        a = newAction(EAT_DESTROYMEMBERCOND);
        a->op2 = word(flagLocal);
        a->op3 = word(destructor);
        a->op4 = uintptr_t(uint32_t(offset));
    } else {
        a = newAction(EAT_DESTROYBASE);
        a->op3 = uintptr_t(uint32_t(offset));
    }
    a->op1 = word(thisArgument);
    if (a->kind != EAT_DESTROYMEMBERCOND)
        a->op2 = word(destructor);
    registerMember(statement, a, until);
}

void CExcept_RegisterMemberArray(Statement *statement, Object *thisArgument, int32_t offset, Object *destructor,
                                 int32_t count, int32_t elementSize, Statement *until)
{
    EHActionRecord *a = newAction(EAT_DESTROYMEMBERARRAY);
    a->op1 = word(thisArgument);
    a->op2 = word(destructor);
    a->op3 = uintptr_t(uint32_t(offset));
    a->op4 = uintptr_t(uint32_t(count));
    a->op5 = uintptr_t(uint32_t(elementSize));
    registerMember(statement, a, until);
}

void CExcept_RegisterPartialMemberArray(Statement *statement, Statement *until, Object *first, Object *count,
                                        Object *destructor, Object *size)
{
    EHActionRecord *a = newAction(EAT_DESTROYPARTIALARRAY);
    a->op1 = word(first);
    a->op2 = word(count);
    a->op3 = word(destructor);
    a->op4 = word(size);
    registerMember(statement, a, until);
}

void CExcept_InsertMemberAction(Statement *first, EHActionRecord *action, Statement *until)
{
    EHActionRecord *anchor = nullptr;
    for (EHActionRecord *a = first ? first->actions : nullptr; a; a = a->next) {
        if (a->kind == EAT_CATCHBLOCK) {
            for (EHActionRecord *b = a; b; b = b->next)
                if (b->kind != EAT_CATCHBLOCK)
                    internal(__LINE__);
            anchor = a;
            break;
        }
        if (isOuterKind(a->kind)) {
            anchor = a;
            break;
        }
    }
    if (anchor) {
        action->next = anchor;
        for (Statement *s = first; s && s != until; s = s->next) {
            if (CExcept_IsSameAction(s->actions, anchor)) {
                s->actions = action;
                continue;
            }
            EHActionRecord *a = s->actions;
            for (; a && a != action; a = a->next)
                if (CExcept_IsSameAction(a->next, anchor)) {
                    a->next = action;
                    break;
                }
            if (!a) {
                // A statement outside what the anchor covers: the handlers of
                // a constructor's function-try block, which run once the
                // members and bases registered before are gone.
                EHActionRecord *b = anchor;
                while (b && b->kind != EAT_SPECIFICATION && isOuterKind(b->kind))
                    b = b->next;
                for (; b; b = b->next)
                    if (b->kind != EAT_CATCHBLOCK)
                        internal(__LINE__);
            }
        }
        return;
    }
    for (Statement *s = first; s && s != until; s = s->next) {
        if (!s->actions) {
            s->actions = action;
            continue;
        }
        EHActionRecord *tail = s->actions;
        while (tail->next)
            tail = tail->next;
        if (tail != action)
            tail->next = action;
    }
}

bool CExcept_IsSameAction(const EHActionRecord *a, const EHActionRecord *b)
{
    if (a == b)
        return true;
    if (!a || !b || a->kind != b->kind)
        return false;
    switch (a->kind) {
    case EAT_DESTROYLOCAL:
    case EAT_DESTROYLOCALCOND:
    case EAT_DESTROYLOCALPOINTER:
    case EAT_DESTROYLOCALARRAY:
    case EAT_DESTROYPARTIALARRAY:
    case EAT_ACTIVECATCHBLOCK:
    case EAT_ABORTINIT:
    case EAT_DESTROYVLA: return a->op1 == b->op1;
    case EAT_DESTROYLOCALOFFSET:
    case EAT_DESTROYMEMBER:
    case EAT_DESTROYMEMBERARRAY:
    case EAT_DESTROYBASE: return a->op1 == b->op1 && a->op3 == b->op3;
    case EAT_DESTROYMEMBERCOND:
    case EAT_DESTROYBASEVTTOBJECT:
    case EAT_DESTROYBASEVTTPOINTER: return a->op1 == b->op1 && a->op4 == b->op4;
    case EAT_DELETEPOINTER:
    case EAT_DELETELOCALPOINTER: return a->op1 == b->op1 && a->op2 == b->op2;
    case EAT_DELETEPOINTERCOND: return a->op3 == b->op3;
    case EAT_CATCHBLOCK: return a->op3 == b->op3 && a->op7 == b->op7;
    case EAT_SPECIFICATION: return a->op2 == b->op2;
    case EAT_TERMINATE: return true;
    default: internal(__LINE__);
    }
}

int32_t CExcept_ActionChainDepth(const EHActionRecord *a, const EHActionRecord *b)
{
    if (a == b)
        return 0;
    int32_t lengthA = CExcept_ActionChainDepth(a), lengthB = CExcept_ActionChainDepth(b);
    if (lengthB < lengthA)
        return -1;
    int32_t difference = lengthB - lengthA;
    for (int32_t i = 0; i < difference; ++i)
        b = b->next;
    if (b == a)
        return difference;
    while (a && b) {
        if (a == b)
            return difference;
        if (!CExcept_IsSameAction(a, b))
            return -1;
        a = a->next;
        b = b->next;
    }
    return a == b ? difference : -1;
}

int32_t CExcept_ActionChainDepth(const void *chain)
{
    int32_t n = 0;
    for (auto *a = static_cast<const EHActionRecord *>(chain); a; a = a->next)
        ++n;
    return n;
}

uint8_t CExcept_InnermostActionKind(const void *chain)
{
    return chain ? static_cast<const EHActionRecord *>(chain)->kind : 0;
}

bool CExcept_ActionIsLocal(const EHActionRecord *action)
{
    if (!action)
        return false;
    switch (action->kind) {
    case EAT_DESTROYLOCALOFFSET: return !isPart(action);
    case EAT_DESTROYLOCAL:
    case EAT_DESTROYLOCALARRAY:
    case EAT_DELETELOCALPOINTER:
    case EAT_ACTIVECATCHBLOCK:
    case EAT_DESTROYVLA: return true;
    case EAT_DEPENDENTLOCAL: return action->op2 != 0;
    case 0:
    case EAT_DESTROYLOCALCOND:  // a temporary of an initializer, whose end destroys it
    case EAT_DESTROYLOCALPOINTER:
    case EAT_DESTROYMEMBER:
    case EAT_DESTROYMEMBERCOND:
    case EAT_DESTROYMEMBERARRAY:
    case EAT_CATCHBLOCK:
    case EAT_TERMINATE:
    case EAT_DESTROYBASE:
    case EAT_ABORTINIT:
    case EAT_DESTROYBASEVTTOBJECT:
    case EAT_DESTROYBASEVTTPOINTER: return false;
    default: internal(__LINE__);
    }
}

bool CExcept_CallMayThrow(Object *function, bool forced)
{
    if (!copts.optEH || forced || !function || !function->type || function->type->kind != TK_FUNC)
        return true;
    if (function->bodyFlags & OBJECT_BODY_TRY)
        return true;
    // Kept on the object, not its type: functions declared through one
    // typedef share the type.
    if (function->bodyFlags & OBJECT_BODY_CANNOT_THROW)
        return false;
    return true;
}

void CExcept_MarkActionsUsed(const EHActionRecord *chain)
{
    auto mark = [](uintptr_t w) {
        if (Object *o = objectOp(w))
            CInline_MarkObjectUsed(o);
    };
    for (const EHActionRecord *a = chain; a; a = a->next) {
        switch (a->kind) {
        case EAT_DESTROYLOCAL:
        case EAT_DESTROYLOCALOFFSET:
        case EAT_DESTROYLOCALPOINTER:
        case EAT_DESTROYLOCALARRAY:
        case EAT_DESTROYMEMBER:
        case EAT_DESTROYMEMBERARRAY:
        case EAT_DELETEPOINTER:
        case EAT_DELETELOCALPOINTER:
        case EAT_DELETEPOINTERCOND:
        case EAT_DESTROYBASE: mark(a->op2); break;
        case EAT_DESTROYLOCALCOND:
        case EAT_DESTROYPARTIALARRAY:
        case EAT_DESTROYMEMBERCOND:
        case EAT_DESTROYVLA: mark(a->op3); break;
        case EAT_DESTROYBASEVTTOBJECT:
        case EAT_DESTROYBASEVTTPOINTER:
            mark(a->op2);
            mark(a->op3);
            break;
        case EAT_CATCHBLOCK:
        case EAT_ACTIVECATCHBLOCK:
        case EAT_SPECIFICATION:
        case EAT_TERMINATE:
        case EAT_ABORTINIT:
        case EAT_DEPENDENTLOCAL: break;
        default: internal(__LINE__);
        }
    }
}

Statement *CExcept_MakeCleanupStatement(EHActionRecord *action, Statement *after)
{
    ENode *code = nullptr;
    switch (action->kind) {
    case EAT_DESTROYLOCAL:
        code = destructorCall(objectOp(action->op2), CExpr_NewObjRefNode(objectOp(action->op1), true));
        break;
    case EAT_DESTROYLOCALOFFSET:
        if (isPart(action))
            return after;
        code = destructorCall(objectOp(action->op2), offsetAddress(objectOp(action->op1), action->op3));
        break;
    case EAT_DESTROYLOCALARRAY:
        if (!action->op2) {
            code = CExpr_NewIntZero();
            break;
        }
        code = destroyArrayCall(CExpr_NewObjRefNode(objectOp(action->op1), true), objectOp(action->op2),
                                sizeConstant(int32_t(action->op4)), sizeConstant(int32_t(action->op3)));
        break;
    case EAT_DELETELOCALPOINTER: {
        Object *deallocation = objectOp(action->op2);
        code = CExpr_FuncCallExpr(deallocation, localValue(objectOp(action->op1)), nullptr, nullptr, nullptr);
        code->rtype = &stvoid;
        break;
    }
    case EAT_ACTIVECATCHBLOCK: {
        Statement *s = CFunc_InsertStatement(action->op2 ? ST_ENDCATCHDTOR : ST_ENDCATCH, after);
        s->expr = CExpr_NewObjRefNode(objectOp(action->op1), true);
        s->actions = action->next;
        return s;
    }
    case EAT_DESTROYVLA: {
        if (!action->op3) {
            code = CExpr_NewIntZero();
            break;
        }
        ENode *count = CExpr_NewDiadicNode(localValue(objectOp(action->op2)), sizeConstant(int32_t(action->op4)), EDIV);
        count->rtype = CABI_GetSizeTType();
        code = destroyArrayCall(localValue(objectOp(action->op1)), objectOp(action->op3),
                                sizeConstant(int32_t(action->op4)), count);
        break;
    }
    case EAT_DEPENDENTLOCAL:
        if (!action->op2)
            return after;
        code = CExpr_NewTemplDepNode(25);
        code->object = objectOp(action->op1);
        code->rtype = &stvoid;
        break;
    case 0:
    case EAT_DESTROYLOCALCOND:
    case EAT_DESTROYLOCALPOINTER:
    case EAT_DESTROYPARTIALARRAY:
    case EAT_DESTROYMEMBER:
    case EAT_DESTROYMEMBERCOND:
    case EAT_DESTROYMEMBERARRAY:
    case EAT_DELETEPOINTER:
    case EAT_DELETEPOINTERCOND:
    case EAT_CATCHBLOCK:
    case EAT_SPECIFICATION:
    case EAT_TERMINATE:
    case EAT_DESTROYBASE:
    case EAT_ABORTINIT:
    case EAT_DESTROYBASEVTTOBJECT:
    case EAT_DESTROYBASEVTTPOINTER: return after;
    default: internal(__LINE__);
    }
    return insertExpression(after, code, action->next);
}

// ---- the pragmas ----------------------------------------------------------

void CExcept_PragmaTerminate() { push(EAT_TERMINATE); }

void CExcept_PragmaMagic() { CExcept_ExceptionMagic = true; }

void CExcept_PragmaArrayInit()
{
    static const char *const kNames[] = {"ptr", "i", "dtor", "size"};
    Object *locals[4];
    for (int i = 0; i < 4; ++i) {
        NameNode *name = NameTable_GetName(kNames[i]);
        Object *found = nullptr;
        for (ScopeRecord *scope = CScope_Current; scope && !found; scope = scope->parent)
            for (ScopeObjectList *l = CScope_FindName(scope, name); l; l = l->next)
                if (CScope_EntryKind(l->object) == ENTRY_OBJECT) {
                    found = static_cast<Object *>(l->object);
                    break;
                }
        if (!found || found->datatype != DATA_KIND_LOCAL)
            internal(__LINE__);
        found->flags |= OBJECT_FLAGS_REFERENCED;
        locals[i] = found;
    }
    EHActionRecord *a = push(EAT_DESTROYPARTIALARRAY);
    a->op1 = word(locals[0]);
    a->op2 = word(locals[1]);
    a->op3 = word(locals[2]);
    a->op4 = word(locals[3]);
}

// ---- the pass over a finished body -----------------------------------------

namespace {

// The local made for each temporary id of the body being finished.
struct TemporaryLocal {
    uint32_t id;
    Object *local;
};
std::vector<TemporaryLocal> gTemporaries;

// A temporary that needs destruction at the end of its full expression.
struct TemporaryRecord {
    Object *local;
    Object *destructor;
    Object *flag;             // constructed only where the flag is set; null: always
    bool always;              // the flag serves the unwinder only: built on every path
    EHActionRecord *hoisted;  // built by a statement of its own before: its action
};

bool unwindsTemporaries() { return copts.exceptions && copts.cplusplus; }

// The state of the statement being split.
struct SplitState {
    Statement *statement;
    Statement *insertion;  // where set-up statements go (before the statement)
    std::vector<TemporaryRecord> records;
    std::unordered_set<const ENode *> conditional;  // nodes evaluated only sometimes
    std::vector<EHActionRecord *> frees;            // memory of new-expressions under construction
    // Calls that nothing with an effect precedes in any order of evaluation:
    // they may run as statements of their own.
    std::unordered_set<const ENode *> first;
    std::unordered_set<const ENode *> inPlace;  // temporaries built inside the statement
    EHActionRecord *chain;                      // in force after the temporaries built so far
    int ordered = 0;                            // temporaries to destroy and new-expressions to lower
    // Zero fills of value-initialised temporaries, which the constructor
    // call around each builds.
    std::unordered_set<const ENode *> zeroFills;
};

enum SplitMode : uint8_t { SPLIT_EXPRESSION, SPLIT_VALUE, SPLIT_PLAIN };

Object *temporaryLocal(ENode *temp, bool *fresh)
{
    *fresh = true;
    if (temp->number)
        for (const TemporaryLocal &t : gTemporaries)
            if (t.id == temp->number) {
                *fresh = false;
                return t.local;
            }
    Object *local = CFunc_NewTemporaryLocal(temp->temptype);
    if (temp->number)
        gTemporaries.push_back({temp->number, local});
    return local;
}

ENode *refTo(Object *local, ENode *like)
{
    ENode *ref = CExpr_NewObjRefNode(local, true);
    ref->rtype = like->rtype;
    return ref;
}

Object *classDestructor(Type *type)
{
    if (!type || type->kind != TK_CLASS)
        internal(__LINE__);
    Object *d = CClass_Destructor(static_cast<ClassType *>(type));
    if (!d)
        internal(__LINE__);
    return d;
}

ENode *assignChar(Object *flag, int32_t value)
{
    ENode *e = CExpr_NewDiadicNode(localValue(flag), CExpr_NewIntConst(&stchar, value), EASS);
    e->rtype = &stchar;
    return e;
}

bool isDestroyedTemp(const ENode *e) { return e && e->type == ETEMP && e->needsDestruction; }

void markConditional(ENode *node, void *context) { static_cast<SplitState *>(context)->conditional.insert(node); }

// Nodes below the operands that run only sometimes; and how many nodes
// leave work whose order is the order of evaluation.
void findConditional(ENode *node, void *context)
{
    auto *st = static_cast<SplitState *>(context);
    if (isDestroyedTemp(node) || node->type == ENEWEXCEPTION || node->type == ENEWEXCEPTIONARRAY ||
        node->type == EINITTRYCATCH)
        ++st->ordered;
    if (st->conditional.count(node))
        return;
    switch (node->type) {
    case ELAND:
    case ELOR:
    case ECOMMA:
    case ENULLCHECK: CExpr_WalkExpr(node->right, markConditional, context); break;
    case ECOND:
        CExpr_WalkExpr(node->right, markConditional, context);
        CExpr_WalkExpr(node->third, markConditional, context);
        break;
    default: break;
    }
}

// Reads of named objects, constants and arithmetic on them: what may run
// before or after a call without a difference.
bool isPure(const ENode *e)
{
    if (!e)
        return true;
    if (e->flags & ENODE_FLAG_VOLATILE)
        return false;
    switch (e->type) {
    case EINTCONST:
    case EFLOATCONST:
    case ESTRINGCONST:
    case EOBJREF: return true;
    case ETEMP: return !e->needsDestruction;
    case EINDIRECT: return e->left->type == EOBJREF && !(e->left->object && (e->left->object->qual & Q_VOLATILE));
    case EMONMIN:
    case EBINNOT:
    case ELOGNOT:
    case ETYPCON:
    case EBITFIELD: return isPure(e->left);
    case ECOND: return isPure(e->left) && isPure(e->right) && isPure(e->third);
    default:
        if ((e->type >= EMUL && e->type <= ELOR) || (e->type >= ECOMMA && e->type <= EBSET))
            return isPure(e->left) && isPure(e->right);
        return false;
    }
}

// Marks the nodes every one of whose siblings on the way from the root is
// pure, so that nothing with an effect runs before them.
void markFirst(ENode *e, SplitState *st)
{
    st->first.insert(e);
    std::vector<ENode *> children;
    uint8_t k = e->type;
    if (k == EINDIRECT || k == EMONMIN || k == EBINNOT || k == ELOGNOT || k == ETYPCON || k == EBITFIELD ||
        k == EFORCELOAD) {
        children.push_back(e->left);
    } else if (k >= EMUL && k <= EBSET && k != ELAND && k != ELOR && k != ECOMMA) {
        children = {e->left, e->right};
    } else if (k == EFUNCCALL || k == EFUNCCALLP) {
        children.push_back(e->left);
        for (ENodeList *a = e->args; a; a = a->next)
            children.push_back(a->node);
    } else {
        return;
    }
    for (size_t i = 0; i < children.size(); ++i) {
        if (!children[i])
            continue;
        bool clean = true;
        for (size_t j = 0; j < children.size() && clean; ++j)
            clean = j == i || isPure(children[j]);
        if (clean)
            markFirst(children[i], st);
    }
}

void findZeroFills(ENode *node, void *context)
{
    if ((node->type == EFUNCCALL || node->type == EFUNCCALLP) && node->args && node->functype &&
        (node->functype->flags & FUNC_FLAGS_CONSTRUCTOR))
        if (ENode **temp = CExpr_ZeroFilledTemp(node->args->node); temp && isDestroyedTemp(*temp))
            static_cast<SplitState *>(context)->zeroFills.insert(node->args->node);
}

bool buildsInPlace(ENode *node, SplitState *st)
{
    struct Finder {
        SplitState *st;
        bool found;
    } f{st, false};
    CExpr_WalkExpr(
        node,
        [](ENode *n, void *context) {
            auto *finder = static_cast<Finder *>(context);
            if (finder->st->inPlace.count(n))
                finder->found = true;
        },
        &f);
    return f.found;
}

// A class temporary that a call constructs (its first or second argument):
// destroyed after the statement, under a flag when the call runs only
// sometimes.
ENode *splitNode(ENode *e, void *context)
{
    auto *st = static_cast<SplitState *>(context);
    if ((e->type == EFUNCCALL || e->type == EFUNCCALLP) && !st->zeroFills.count(e)) {
        // A member function other than a constructor only uses the object
        // its `this` names: a temporary there was built before the call
        // (or has nothing to build), and the call's value is its own.
        const bool usesThis =
            e->functype && (e->functype->flags & FUNC_FLAGS_METHOD) && !(e->functype->flags & FUNC_FLAGS_CONSTRUCTOR);
        ENodeList *second = e->args ? e->args->next : nullptr;
        for (ENodeList *a = usesThis ? second : e->args; a && a != (second ? second->next : nullptr); a = a->next) {
            // A zero-filled temporary is built by the constructor call
            // that takes the fill's value, once the fill is done.
            ENode **slot = st->zeroFills.count(a->node) ? CExpr_ZeroFilledTemp(a->node) : &a->node;
            if (!isDestroyedTemp(*slot))
                continue;
            ENode *temp = *slot;
            bool fresh;
            Object *local = temporaryLocal(temp, &fresh);
            *slot = refTo(local, temp);
            if (!fresh)
                return e;
            TemporaryRecord record{local, classDestructor(temp->temptype), nullptr, false, nullptr};
            bool conditional = st->conditional.count(e);
            // Nothing before it has an effect: the call becomes a statement
            // of its own, after which the temporary is destroyed when an
            // exception leaves.
            if (!conditional && st->first.count(e) && st->insertion != st->statement && !buildsInPlace(e, st)) {
                st->insertion = insertExpression(st->insertion, e, st->chain);
                if (unwindsTemporaries()) {
                    EHActionRecord *a = newAction(EAT_DESTROYLOCAL);
                    a->op1 = word(local);
                    a->op2 = word(record.destructor);
                    a->next = st->chain;
                    st->chain = a;
                    record.hoisted = a;
                    CExcept_HasActions = true;
                }
                st->records.push_back(record);
                ENode *result = refTo(local, temp);
                result->rtype = e->rtype;
                return result;
            }
            // An exception may leave the statement once the temporary is
            // built: the unwinder destroys it where its flag is set.
            if (conditional || unwindsTemporaries()) {
                record.flag = CFunc_NewTemporaryLocal(&stchar);
                record.always = !conditional;
                // Only the unwinder may read it: the optimizer keeps its stores.
                if (record.always)
                    record.flag->qual |= Q_VOLATILE;
                st->insertion = insertExpression(st->insertion, assignChar(record.flag, 0), st->statement->actions);
                ENode *built = CExpr_NewDiadicNode(e, assignChar(record.flag, 1), ECOMMA);
                built->rtype = &stchar;
                ENode *result = CExpr_NewDiadicNode(built, refTo(local, temp), ECOMMA);
                result->rtype = e->rtype;
                // The flag changes nothing in the order of evaluation.
                built->cost = result->cost = e->cost;
                st->records.push_back(record);
                st->inPlace.insert(result);
                return result;
            }
            st->records.push_back(record);
            st->inPlace.insert(e);
            return e;
        }
        return e;
    }
    // A temporary that needs destruction waits for the call that builds it.
    if (e->type != ETEMP || e->needsDestruction)
        return e;
    bool fresh;
    return refTo(temporaryLocal(e, &fresh), e);
}

// A temporary that needs destruction but is built by no call of its own
// (its members are filled in place) is destroyed like one that is.
ENode *splitRemaining(ENode *e, void *context)
{
    auto *st = static_cast<SplitState *>(context);
    if (e->type != ETEMP)
        return e;
    bool fresh;
    Object *local = temporaryLocal(e, &fresh);
    if (!fresh)
        return refTo(local, e);
    TemporaryRecord record{local, classDestructor(e->temptype), nullptr, false, nullptr};
    if (!st->conditional.count(e)) {
        st->records.push_back(record);
        return refTo(local, e);
    }
    // Built only sometimes: a flag set where it is says whether to destroy
    // it after the statement, or when an exception leaves the statement.
    record.flag = CFunc_NewTemporaryLocal(&stchar);
    st->insertion = insertExpression(st->insertion, assignChar(record.flag, 0), st->statement->actions);
    st->records.push_back(record);
    ENode *ref = refTo(local, e);
    ENode *result = CExpr_NewDiadicNode(assignChar(record.flag, 1), ref, ECOMMA);
    result->rtype = ref->rtype;
    return result;
}

ENode *voidNode(ENode *e)
{
    ENode *v = CExpr_NewMonadicNode(e, ETYPCON);
    v->rtype = &stvoid;
    return v;
}

Statement *insertAfter(Statement *after, uint8_t kind, EHActionRecord *chain)
{
    Statement *s = CFunc_InsertStatement(kind, after);
    s->actions = chain;
    return s;
}

Statement *insertLabel(Statement *after, CodeLabel *label, EHActionRecord *chain)
{
    Statement *s = insertAfter(after, ST_LABEL, chain);
    s->label = label;
    label->stmt = s;
    return s;
}

// A new-expression whose memory goes back through a call the unwinder
// cannot make (a placement or sized deallocation function): the
// construction becomes a try block of its own whose handler makes the call
// and throws the exception on. The node becomes the pointer.
ENode *expandInitTryCatch(ENode *e, SplitState *st)
{
    EHActionRecord *outer = st->chain;
    CodeLabel *handler = CFunc_NewLabel(), *done = CFunc_NewLabel();
    Object *exceptionLocal = CFunc_NewTemporaryLocal(CDecl_NewArrayType(&stsignedlong, 24));
    EHActionRecord *catchAll = newAction(EAT_CATCHBLOCK);
    catchAll->op2 = word(exceptionLocal);
    catchAll->op3 = word(handler);
    catchAll->next = outer;
    EHActionRecord *active = newAction(EAT_ACTIVECATCHBLOCK);
    active->op1 = word(exceptionLocal);
    active->op2 = 1;
    active->next = outer;
    CExcept_HasActions = true;

    ENode *allocated = CExpr_NewDiadicNode(e->left, CExpr_NewIntConst(&stsignedint, 0), ENOTEQU);
    allocated->rtype = &stsignedint;
    Statement *at = insertAfter(st->insertion, ST_IFNGOTO, outer);
    at->expr = allocated;
    at->label = done;
    at = insertLabel(at, CFunc_NewLabel(), outer);
    at = insertAfter(at, ST_BEGINCATCH, catchAll);
    at->expr = CExpr_NewObjRefNode(exceptionLocal, true);
    at = insertExpression(at, voidNode(e->right), catchAll);
    at = insertAfter(at, ST_GOTO, catchAll);
    at->label = done;
    at = insertLabel(at, handler, active);
    at = insertExpression(at, e->third, active);
    at = insertExpression(at, CExcept_RethrowCall(), active);
    at = CExcept_MakeCleanupStatement(active, at);
    st->insertion = insertLabel(at, done, outer);
    return e->fourth;
}

// A new-expression whose construction may need its memory freed again
// becomes the allocation, the construction when the memory is there, and
// the pointer. While the constructor runs a flag is set, under which the
// unwinder frees the memory when the constructor throws.
ENode *lowerNewCleanup(ENode *e, void *context)
{
    auto *st = static_cast<SplitState *>(context);
    e = splitNode(e, context);
    if (e->type != ENEWEXCEPTION && e->type != ENEWEXCEPTIONARRAY && e->type != EINITTRYCATCH)
        return e;
    if (e->type == EINITTRYCATCH && unwindsTemporaries() && !st->conditional.count(e) && st->first.count(e) &&
        st->insertion != st->statement && !buildsInPlace(e, st))
        return expandInitTryCatch(e, st);
    ENode *pointer = e->type == EINITTRYCATCH ? e->fourth : CExpr_NewObjectLValue(e->third->object);
    ENode *tested = CExpr_NewDiadicNode(e->left, CExpr_NewIntConst(&stsignedint, 0), ENOTEQU);
    tested->rtype = &stsignedint;
    ENode *construction = e->right;
    if (e->type == ENEWEXCEPTION && e->object && unwindsTemporaries()) {
        Object *flag = CFunc_NewTemporaryLocal(&stchar);
        flag->qual |= Q_VOLATILE;
        st->insertion = insertExpression(st->insertion, assignChar(flag, 0), st->statement->actions);
        ENode *set = CExpr_NewDiadicNode(assignChar(flag, 1), voidNode(construction), ECOMMA);
        set->rtype = &stvoid;
        construction = CExpr_NewDiadicNode(set, assignChar(flag, 0), ECOMMA);
        construction->rtype = &stchar;
        EHActionRecord *a = newAction(EAT_DELETEPOINTERCOND);
        a->op1 = word(e->third->object);
        a->op2 = word(e->object);
        a->op3 = word(flag);
        st->frees.push_back(a);
    }
    ENode *built = CExpr_NewENode(ECOND);
    built->left = tested;
    built->right = voidNode(construction);
    built->third = voidNode(CExpr_NewIntConst(&stsignedint, 0));
    built->rtype = &stvoid;
    ENode *result = CExpr_NewDiadicNode(built, pointer, ECOMMA);
    result->rtype = e->rtype;
    return result;
}

// A new-expression whose memory goes back through a try block of its own
// needs to run first in its statement, unconditionally. Where it stands
// under a condition or after other effects, the statement is lowered in
// front of it: the operands evaluated before it become temporaries that
// statements in front set (in clang's order: left operand, earlier
// argument, right side of an assignment first), a conditional, `&&` or
// `||` around it becomes jumps. Each new-expression is lowered once.
struct FrontLowering {
    Statement *statement;
    Statement *at;  // where the next statement goes
    ENode *target;
    bool emit;
};
std::unordered_set<const ENode *> gLoweredNews;

bool containsNode(ENode *e, const ENode *target)
{
    struct Finder {
        const ENode *target;
        bool found;
    } f{target, false};
    if (!e)
        return false;
    CExpr_WalkExpr(
        e,
        [](ENode *n, void *context) {
            auto *finder = static_cast<Finder *>(context);
            if (n == finder->target)
                finder->found = true;
        },
        &f);
    return f.found;
}

// A value a temporary can hold by plain assignment.
bool isScalarValue(const Type *t)
{
    return t && (t->kind == TK_INT || t->kind == TK_ENUM || t->kind == TK_POINTER || t->kind == TK_FLOAT) &&
           t->size <= 8;
}

Statement *frontStatement(FrontLowering *l, uint8_t kind)
{
    l->at = insertAfter(l->at, kind, l->statement->actions);
    return l->at;
}

void frontExpression(FrontLowering *l, ENode *e) { frontStatement(l, ST_EXPRESSION)->expr = e; }

void frontLabel(FrontLowering *l, CodeLabel *label)
{
    Statement *s = frontStatement(l, ST_LABEL);
    s->label = label;
    label->stmt = s;
}

// `value` evaluated in front into a new temporary; the temporary's value.
ENode *frontTemporary(FrontLowering *l, ENode *value)
{
    Object *t = CFunc_NewTemporaryLocal(value->rtype);
    ENode *store = CExpr_NewDiadicNode(localValue(t), value, EASS);
    store->rtype = value->rtype;
    frontExpression(l, store);
    return localValue(t);
}

// `e` rewritten for what runs in front of the target; null when that cannot
// be done (nothing is emitted while only checking).
ENode *lowerFront(FrontLowering *l, ENode *e)
{
    if (e == l->target)
        return e;
    switch (e->type) {
    case ECOMMA:
        if (containsNode(e->left, l->target)) {
            ENode *left = lowerFront(l, e->left);
            if (!left)
                return nullptr;
            if (l->emit)
                frontExpression(l, left);
            return e->right;
        }
        if (l->emit)
            frontExpression(l, e->left);
        return lowerFront(l, e->right);
    case ECOND:
    case ELAND:
    case ELOR: {
        if (containsNode(e->left, l->target)) {
            ENode *left = lowerFront(l, e->left);
            if (!left)
                return nullptr;
            e->left = left;
            return e;
        }
        bool isVoid = e->rtype->kind == TK_VOID;
        if (!isVoid && !isScalarValue(e->rtype))
            return nullptr;
        if (!l->emit)
            return e;
        Object *t = isVoid ? nullptr : CFunc_NewTemporaryLocal(e->rtype);
        auto store = [&](ENode *value) {
            if (!t)
                return value;
            ENode *a = CExpr_NewDiadicNode(localValue(t), value, EASS);
            a->rtype = e->rtype;
            return a;
        };
        CodeLabel *end = CFunc_NewLabel();
        if (e->type == ECOND) {
            CodeLabel *otherwise = CFunc_NewLabel();
            Statement *test = frontStatement(l, ST_IFNGOTO);
            test->expr = e->left;
            test->label = otherwise;
            frontExpression(l, store(e->right));
            frontStatement(l, ST_GOTO)->label = end;
            frontLabel(l, otherwise);
            frontExpression(l, store(e->third));
        } else {
            frontExpression(l, store(CExpr_NewIntConst(e->rtype, e->type == ELOR ? 1 : 0)));
            Statement *test = frontStatement(l, e->type == ELAND ? ST_IFNGOTO : ST_IFGOTO);
            test->expr = e->left;
            test->label = end;
            ENode *truth = CExpr_NewDiadicNode(e->right, CExpr_NewIntConst(e->right->rtype, 0), ENOTEQU);
            truth->rtype = e->rtype;
            frontExpression(l, store(truth));
        }
        frontLabel(l, end);
        return t ? localValue(t) : voidNode(CExpr_NewIntZero());
    }
    default: break;
    }
    // The operands in the order clang evaluates them; the one holding the
    // target is lowered, those before it are made temporaries.
    std::vector<ENode **> order;
    uint8_t k = e->type;
    if (k == EINDIRECT || k == EMONMIN || k == EBINNOT || k == ELOGNOT || k == ETYPCON || k == EBITFIELD ||
        k == EFORCELOAD || k <= EPREDEC) {
        order.push_back(&e->left);
    } else if (k >= EASS && k <= EORASS) {
        order = {&e->right, &e->left};
    } else if ((k >= EMUL && k <= EOR) || (k >= EMIN && k <= EBSET)) {
        order = {&e->left, &e->right};
    } else if (k == EFUNCCALL || k == EFUNCCALLP) {
        // Arguments last to first, as for the Microsoft target.
        for (ENodeList *a = e->args; a; a = a->next)
            order.insert(order.begin(), &a->node);
        if (!isPure(e->left) && !containsNode(e->left, l->target))
            return nullptr;
        if (containsNode(e->left, l->target))
            order.insert(order.begin(), &e->left);
    } else {
        return nullptr;
    }
    for (size_t i = 0; i < order.size(); ++i) {
        ENode **operand = order[i];
        if (containsNode(*operand, l->target)) {
            ENode *lowered = lowerFront(l, *operand);
            if (!lowered)
                return nullptr;
            // Operands after it with effects might still run first: the
            // value holding the target is computed in front as well.
            bool effectsAfter = false;
            for (size_t j = i + 1; j < order.size(); ++j)
                effectsAfter = effectsAfter || !isPure(*order[j]);
            if (effectsAfter &&
                (lowered->type == EINITTRYCATCH
                     ? !isScalarValue(lowered->rtype)
                     : !isScalarValue(lowered->rtype) || (operand == &e->left && k >= EASS && k <= EORASS)))
                return nullptr;
            if (l->emit)
                *operand = effectsAfter ? frontTemporary(l, lowered) : lowered;
            return e;
        }
        if (isPure(*operand))
            continue;
        // An lvalue operand stays where it is: only values are kept.
        if ((operand == &e->left && k >= EASS && k <= EORASS) || k <= EPREDEC || !isScalarValue((*operand)->rtype))
            return nullptr;
        if (l->emit)
            *operand = frontTemporary(l, *operand);
    }
    return nullptr;
}

// Lowers statement `s` in front of its first new-expression that needs it,
// inserting the statements after `before`; whether it did.
bool lowerInFrontOfNew(Statement *s, Statement *before)
{
    if (!unwindsTemporaries() || !s->expr || !before || before == s)
        return false;
    struct Finder {
        SplitState *st;
        ENode *found;
    } f{nullptr, nullptr};
    auto find = [](ENode *n, void *context) {
        auto *finder = static_cast<Finder *>(context);
        if (!finder->found && n->type == EINITTRYCATCH && !gLoweredNews.count(n) &&
            (!finder->st || finder->st->conditional.count(n) || !finder->st->first.count(n)))
            finder->found = n;
    };
    CExpr_WalkExpr(s->expr, find, &f);
    if (!f.found)
        return false;
    SplitState st{};
    st.statement = s;
    CExpr_WalkExpr(s->expr, findConditional, &st);
    markFirst(s->expr, &st);
    f = Finder{&st, nullptr};
    CExpr_WalkExpr(s->expr, find, &f);
    if (!f.found)
        return false;
    gLoweredNews.insert(f.found);
    FrontLowering check{s, before, f.found, false};
    if (!lowerFront(&check, s->expr))
        return false;
    FrontLowering l{s, before, f.found, true};
    s->expr = lowerFront(&l, s->expr);
    return true;
}

ENodeList *reversedArguments(ENodeList *args)
{
    ENodeList *reversed = nullptr;
    for (; args; args = args->next) {
        ENodeList *cell = CExpr_NewENodeList(args->node);
        cell->next = reversed;
        reversed = cell;
    }
    return reversed;
}

void reverseCallArguments(ENode *e, void *)
{
    if (e->type == EFUNCCALL || e->type == EFUNCCALLP)
        e->args = reversedArguments(e->args);
}

template <CExprRewriter rewrite> ENode *backInOrder(ENode *e, void *context)
{
    reverseCallArguments(e, nullptr);
    return rewrite(e, context);
}

// A call's arguments are evaluated last to first (the last is pushed
// first): the walk meets the temporaries they build in the order they are
// built, so that they are destroyed in the reverse of it. Every call has its
// arguments back in order before it is itself rewritten.
// Only where two such pieces of work meet does their order matter.
template <CExprRewriter rewrite> ENode *transformInEvaluationOrder(ENode *e, SplitState *st)
{
    if (st->ordered < 2)
        return CExpr_TransformExpr(e, rewrite, st);
    CExpr_WalkExpr(e, reverseCallArguments, nullptr);
    return CExpr_TransformExpr(e, backInOrder<rewrite>, st);
}

// Temporaries of one statement become locals; those that need destruction
// are destroyed, newest first, once the statement's value is computed.
void splitStatementTemporaries(Statement *s, SplitMode mode, Statement *before)
{
    SplitState st;
    st.statement = s;
    st.insertion = before;
    st.chain = s->actions;
    CExpr_WalkExpr(s->expr, findConditional, &st);
    CExpr_WalkExpr(s->expr, findZeroFills, &st);
    markFirst(s->expr, &st);
    s->expr = transformInEvaluationOrder<lowerNewCleanup>(s->expr, &st);
    s->expr = transformInEvaluationOrder<splitRemaining>(s->expr, &st);
    EHActionRecord *outer = s->actions;
    s->actions = st.chain;
    for (EHActionRecord *a : st.frees) {
        a->next = s->actions;
        s->actions = a;
        CExcept_HasActions = true;
    }
    if (st.records.empty())
        return;
    Statement *at = s;
    EHActionRecord *chain = outer;
    for (const TemporaryRecord &r : st.records) {
        if (!r.flag)
            continue;
        EHActionRecord *a = newAction(EAT_DESTROYLOCALCOND);
        a->op1 = word(r.local);
        a->op2 = word(r.flag);
        a->op3 = word(r.destructor);
        a->next = s->actions;
        s->actions = a;
        CExcept_HasActions = true;
    }
    if (mode != SPLIT_EXPRESSION) {
        // The value (or, with a hidden result, the whole computation) runs
        // first; the statement itself then uses what it left.
        Statement *computed = CFunc_InsertStatement(ST_EXPRESSION, st.insertion);
        computed->actions = s->actions;
        s->actions = chain;
        if (mode == SPLIT_VALUE) {
            Type *type = s->expr->rtype;
            if (s->type == ST_RETURN && type->kind == TK_CLASS && CClass_Destructor(static_cast<ClassType *>(type)))
                internal(__LINE__);
            Object *value = CFunc_NewTemporaryLocal(type);
            ENode *store = CExpr_NewDiadicNode(localValue(value), s->expr, EASS);
            store->rtype = type;
            computed->expr = store;
            s->expr = localValue(value);
        } else {
            computed->expr = s->expr;
            s->expr = CExpr_NewIntZero();
        }
        at = computed;
    }
    // While a temporary is destroyed, those built before it still are alive.
    EHActionRecord *live = st.chain;
    for (auto it = st.records.rbegin(); it != st.records.rend(); ++it) {
        if (it->hoisted) {
            if (live != it->hoisted)
                internal(__LINE__);
            live = live->next;
        }
        chain = live;
        if (it->flag && !it->always) {
            CodeLabel *skip = CFunc_NewLabel();
            Statement *test = CFunc_InsertStatement(ST_IFNGOTO, at);
            ENode *flag = localValue(it->flag);
            ENode *set = CExpr_NewDiadicNode(flag, CExpr_NewIntConst(&stchar, 0), ENOTEQU);
            set->rtype = &stsignedint;
            test->expr = set;
            test->label = skip;
            test->actions = chain;
            at = insertExpression(test, destructorCall(it->destructor, CExpr_NewObjRefNode(it->local, true)), chain);
            Statement *label = CFunc_InsertStatement(ST_LABEL, at);
            label->label = skip;
            label->actions = chain;
            skip->stmt = label;
            at = label;
        } else {
            at = insertExpression(at, destructorCall(it->destructor, CExpr_NewObjRefNode(it->local, true)), chain);
        }
    }
}

void findThrowingCall(ENode *e, void *context)
{
    bool *found = static_cast<bool *>(context);
    if (*found)
        return;
    // A statement expression's own statements are not walked here.
    if (e->type == ESTMT) {
        *found = true;
        return;
    }
    if (e->type != EFUNCCALL && e->type != EFUNCCALLP)
        return;
    ENode *callee = e->left;
    if (!callee || callee->type != EOBJREF || !callee->object) {
        *found = true;
        return;
    }
    Object *f = callee->object;
    ClassType *tclass;
    int32_t offset;
    bool isVirtual = f->datatype == DATA_KIND_VFUNCTION && !(callee->flags & ENODE_FLAG_80) &&
                     CParser_GetVirtualFunctionSlot(f, &tclass, &offset);
    if (CExcept_CallMayThrow(f, isVirtual))
        *found = true;
}

// Whether anything the body runs can raise an exception.
bool bodyMayThrow(Statement *head)
{
    bool found = false;
    for (Statement *s = head; s && !found; s = s->next) {
        switch (s->type) {
        case ST_EXPRESSION:
        case ST_SWITCH:
        case ST_IFGOTO:
        case ST_IFNGOTO:
        case ST_RETURN:
        case ST_BEGINCATCH:
        case ST_ENDCATCH:
        case ST_ENDCATCHDTOR:
        case ST_GOTOEXPR: CExpr_WalkExpr(s->expr, findThrowingCall, &found); break;
        // what inline assembler calls is not known
        case ST_ASM: found = true; break;
        default: break;
        }
    }
    return found;
}

// An exception that leaves the function and is none of the types its
// specification lists enters code that calls the run time's handler of
// unexpected exceptions, which does not come back.
void enforceSpecification(Statement *head, const ThrowSpec *list)
{
    std::vector<Object *> types;
    for (const ThrowSpec *t = list; t; t = t->next)
        if (t->type) {
            // A listed reference or qualified type lets its plain type pass.
            Type *type = t->type;
            if (CExprTypes::isReference(type))
                type = static_cast<PointerType *>(type)->target;
            types.push_back(CExcept_TypeIDObject(type, 0));
        }
    EHActionRecord *spec = newAction(EAT_SPECIFICATION);
    spec->op1 = types.size();
    // Kept beyond the function: a body packed for inlining shares it.
    auto **array =
        static_cast<Object **>(Mem_GlobalAlloc(uint32_t(types.size() ? types.size() : 1) * sizeof(Object *)));
    for (size_t i = 0; i < types.size(); ++i)
        array[i] = types[i];
    spec->op2 = word(array);
    Statement *last = head;
    for (Statement *s = head; s; s = s->next) {
        last = s;
        if (!s->actions) {
            s->actions = spec;
            continue;
        }
        EHActionRecord *a = s->actions;
        while (a->next && a != spec)
            a = a->next;
        if (a != spec)
            a->next = spec;
    }
    CExcept_HasActions = true;
    if (last->type != ST_GOTO && last->type != ST_RETURN) {
        last = CFunc_InsertStatement(ST_RETURN, last);
        last->expr = nullptr;
    }
    CodeLabel *unexpected = CFunc_NewLabel();
    Statement *label = CFunc_InsertStatement(ST_LABEL, last);
    label->label = unexpected;
    label->actions = nullptr;
    unexpected->stmt = label;
    Object *record = CFunc_NewTemporaryLocal(CDecl_NewArrayType(&stsignedlong, 24));
    spec->op3 = word(unexpected);
    spec->op4 = word(record);
    EHActionRecord *active = newAction(EAT_ACTIVECATCHBLOCK);
    active->op1 = word(record);
    active->op2 = 1;
    ENode *call =
        CExpr_FuncCallExpr(CParser_Runtime.unexpected, CExpr_NewObjRefNode(record, true), nullptr, nullptr, nullptr);
    Statement *report = insertExpression(label, call, active);
    CodeLabel *stay = CFunc_NewLabel();
    Statement *end = CFunc_InsertStatement(ST_LABEL, report);
    end->label = stay;
    end->actions = nullptr;
    stay->stmt = end;
    Statement *loop = CFunc_InsertStatement(ST_GOTO, end);
    loop->label = stay;
    loop->actions = nullptr;
}

}  // namespace

void CExcept_ProcessFunctionBody(Statement *head)
{
    insertPendingMembers();
    gTemporaries.clear();
    bool hiddenResult = CScope_CurrentFunction && CScope_CurrentFunction->type &&
                        CScope_CurrentFunction->type->kind == TK_FUNC &&
                        CMach_PassResultInHiddenArg(CScope_CurrentFunction->type);
    gLoweredNews.clear();
    Statement *previous = nullptr;
    for (Statement *s = head; s;) {
        Statement *next = s->next;
        Statement *before = previous ? previous : s;
        bool lowerable = s->type == ST_EXPRESSION || s->type == ST_IFGOTO || s->type == ST_IFNGOTO ||
                         (s->type == ST_RETURN && !hiddenResult);
        if (lowerable && previous && lowerInFrontOfNew(s, previous)) {
            // The statements now in front are processed in turn.
            s = previous->next;
            continue;
        }
        switch (s->type) {
        case ST_EXPRESSION:
        case ST_BEGINCATCH:
        case ST_ENDCATCH:
        case ST_ENDCATCHDTOR:
        case ST_GOTOEXPR:
            if (s->expr)
                splitStatementTemporaries(s, SPLIT_EXPRESSION, before);
            break;
        case ST_SWITCH:
        case ST_IFGOTO:
        case ST_IFNGOTO:
            if (s->expr)
                splitStatementTemporaries(s, SPLIT_VALUE, before);
            break;
        case ST_RETURN:
            if (s->expr)
                splitStatementTemporaries(s, hiddenResult ? SPLIT_PLAIN : SPLIT_VALUE, before);
            break;
        default: break;
        }
        // What the split put behind the statement is done.
        while (s->next != next)
            s = s->next;
        previous = s;
        s = next;
    }
    gTemporaries.clear();
    gLoweredNews.clear();
    Object *function = CScope_CurrentFunction;
    if (!function)
        return;
    if (!bodyMayThrow(head)) {
        function->bodyFlags |= OBJECT_BODY_CANNOT_THROW;
        return;
    }
    // The Microsoft run time ignores specifications, as its compilers do.
    if (copts.exceptions && !copts.microsoft_exceptions && function->type && function->type->kind == TK_FUNC)
        if (auto *list = static_cast<const ThrowSpec *>(static_cast<FunctionType *>(function->type)->exspecs))
            enforceSpecification(head, list);
}
