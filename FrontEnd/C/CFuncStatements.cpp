// The statement list of the function being compiled: the builders every
// part of the front end uses to append or insert statements, labels,
// compiler-made locals and the per-function state they share.
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "BackEnd/x86/CodeGen/CodeGen.h"
#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CExcept.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CFunc.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/C/CPrep.h"
#include "FrontEnd/C/CPrepPosition.h"
#include "FrontEnd/C/CScope.h"
#include "FrontEnd/Common/MemPool.h"

ObjectList *CFunc_Locals = nullptr;
CodeLabel *CFunc_UserLabels = nullptr;
bool CFunc_HasStatementExprs = false;

namespace {

Statement *gInsertionPoint = nullptr;
// Where the next local goes: a walk from the head for each local made a
// function with thousands of locals and temporaries quadratic.
ObjectList **gLocalsTail = &CFunc_Locals;
SourceRef gCurrentPos{};
int32_t gWeight = 1;

template <typename T> T *functionRecord()
{
    T *record = static_cast<T *>(Mem_FunctionAlloc(sizeof(T)));
    Mem_Clear(record, sizeof(T));
    return record;
}

EHActionRecord *currentActions() { return CExcept_CurrentActions; }

// Temporaries asked for outside any body, by a namespace-scope initializer
// or a default argument read at its declaration: no function has a frame
// for them yet. Each stands in until its expression is copied into a body,
// which takes a local of its own in its place.
std::unordered_set<const Object *> gOuterTemporaries;

void adoptOuterTemporary(ENode *e, void *context)
{
    if (e->type != EOBJREF || !e->object || !gOuterTemporaries.count(e->object))
        return;
    auto &taken = *static_cast<std::unordered_map<const Object *, Object *> *>(context);
    Object *&local = taken[e->object];
    if (!local)
        local = CFunc_NewTemporaryLocal(e->object->type);
    e->object = local;
}

Statement *newStatement(uint8_t kind)
{
    if (kind < ST_NOP || kind > ST_ASM || (kind >= 9 && kind <= 11))
        CError_Internal("FrontEnd/C/CFunc", __LINE__);
    Statement *s = functionRecord<Statement>();
    s->type = kind;
    return s;
}

}  // namespace

void CFunc_SetCurrentStatementPos()
{
    SourceRef raw{};
    CPrep_GetCurrentSourceRef(&raw, &gCurrentPos);
}

Statement *CFunc_AppendStatement(uint8_t kind)
{
    Statement *s = newStatement(kind);
    s->sourcePos = gCurrentPos;
    s->loopWeight = uint16_t(gWeight);
    s->actions = currentActions();
    if (gInsertionPoint)
        gInsertionPoint->next = s;
    gInsertionPoint = s;
    return s;
}

Statement *CFunc_InsertStatement(uint8_t kind, Statement *after)
{
    Statement *s = newStatement(kind);
    s->sourcePos = after->sourcePos;
    s->loopWeight = after->loopWeight;
    s->actions = after->actions;
    s->next = after->next;
    after->next = s;
    if (gInsertionPoint == after)
        gInsertionPoint = s;
    return s;
}

Statement *CFunc_DuplicateStatement(uint8_t kind, Statement *stmt)
{
    Statement *copy = functionRecord<Statement>();
    *copy = *stmt;
    stmt->next = copy;
    stmt->type = kind;
    stmt->flags = 0;
    if (copy->type == ST_LABEL && copy->label && copy->label->stmt == stmt)
        copy->label->stmt = copy;
    if (gInsertionPoint == stmt)
        gInsertionPoint = copy;
    return stmt;
}

CodeLabel *CFunc_NewLabel()
{
    CodeLabel *l = functionRecord<CodeLabel>();
    l->uniquename = l->name = CParser_GetUniqueName();
    l->number = 0xFFFFFFFF;
    return l;
}

CodeLabel *CFunc_FindLabel()
{
    for (CodeLabel *l = CFunc_UserLabels; l; l = l->next)
        if (l->name == CurTokenName)
            return l;
    return nullptr;
}

void CFunc_SetupLocalVarInfo(Object *object)
{
    VarInfo *info = CodeGen_NewVarInfo();
    if (object->sclass == SCLASS_REGISTER)
        info->useWeight = copts.optimize_for_size ? 5 : 100;
    object->alias = info;
}

void CFunc_SetupLocalObject(Object *object)
{
    ObjectList *cell = functionRecord<ObjectList>();
    cell->object = object;
    if (!CFunc_Locals)
        gLocalsTail = &CFunc_Locals;
    while (*gLocalsTail)
        gLocalsTail = &(*gLocalsTail)->next;
    *gLocalsTail = cell;
    gLocalsTail = &cell->next;
}

Object *CFunc_NewTemporaryLocal(Type *type)
{
    if (!CScope_CurrentFunction) {
        // It outlives the declaration's pool, as the expression does.
        Object *o = CParser_NewLocalObject(nullptr, false, true);
        o->name = CParser_GetUniqueName();
        o->type = type;
        o->sclass = SCLASS_AUTO;
        gOuterTemporaries.insert(o);
        return o;
    }
    Object *o = CParser_NewLocalObject(nullptr, true);
    o->name = CParser_GetUniqueName();
    o->type = type;
    o->sclass = SCLASS_AUTO;
    CFunc_SetupLocalVarInfo(o);
    return o;
}

void CFunc_AdoptOuterTemporaries(ENode *expr)
{
    if (gOuterTemporaries.empty() || !CScope_CurrentFunction)
        return;
    std::unordered_map<const Object *, Object *> taken;
    CExpr_WalkExpr(expr, adoptOuterTemporary, &taken);
}

void CFunc_ForgetOuterTemporaries() { gOuterTemporaries.clear(); }

ENode *CFunc_NewTempObjectExpr(Type *type)
{
    ENode *e = CExpr_NewTempNode(type, false);
    // Only class objects with destructors need one; no class here has one
    // until the class support is built.
    e->needsDestruction = 0;
    return e;
}

ENode *CFunc_NewDtorTempObjectExpr(Type *type)
{
    ENode *e = CExpr_NewTempNode(type, false);
    e->needsDestruction = 1;
    return e;
}

void CFunc_RaiseLoopWeight()
{
    if (gWeight < 4096)
        gWeight *= 8;
    else if (gWeight < 61440)
        gWeight += 4096;
    else
        gWeight += 1;
}

void CFunc_LowerLoopWeight()
{
    if (gWeight <= 4096)
        gWeight >>= 3;
    else if (gWeight <= 61440)
        gWeight -= 4096;
    else
        gWeight -= 1;
    if (gWeight < 1)
        gWeight = 1;
}

int32_t CFunc_CurrentWeight() { return gWeight; }
Statement *CFunc_InsertionPoint() { return gInsertionPoint; }
void CFunc_SetInsertionPoint(Statement *s) { gInsertionPoint = s; }

// Part of the function set-up that the statement state owns.
void CFunc_ResetStatementState(Statement *head)
{
    std::memset(static_cast<void *>(head), 0, sizeof *head);
    head->type = ST_NOP;
    head->loopWeight = 1;
    head->sourcePos = gCurrentPos;
    gInsertionPoint = head;
    gWeight = 1;
    CFunc_ForgetSwitchCases();
    CFunc_UserLabels = nullptr;
    CFunc_Locals = nullptr;
    gLocalsTail = &CFunc_Locals;
    CFunc_Arguments = nullptr;
}

void CFunc_ClearStatementState()
{
    gInsertionPoint = nullptr;
    gCurrentPos = SourceRef{};
    CFunc_ForgetSwitchCases();
    gWeight = 1;
    CFunc_UserLabels = nullptr;
    CFunc_Locals = nullptr;
    gLocalsTail = &CFunc_Locals;
    CFunc_Arguments = nullptr;
    CFunc_HasStatementExprs = false;
}

Object *CFunc_NewLocalAlias(Object *object, NameNode *name)
{
    Object *alias = functionRecord<Object>();
    *alias = *object;
    alias->datatype = DATA_KIND_ALIAS;
    alias->name = name;
    alias->alias = object;
    alias->linkName = nullptr;
    return alias;
}

namespace {

// The statements of an element loop go at the insertion point, or behind
// `after` (which then advances) when one is given.
Statement *loopStatement(Statement **after, uint8_t kind)
{
    if (!*after)
        return CFunc_AppendStatement(kind);
    *after = CFunc_InsertStatement(kind, *after);
    return *after;
}

ENode *pointerVariable(ENode *temp, Type *ptrtype)
{
    ENode *e = CExpr_NewMonadicNode(temp, EINDIRECT);
    e->rtype = ptrtype;
    return e;
}

ENode *assign(uint8_t kind, ENode *left, ENode *right, Type *type)
{
    ENode *e = CExpr_NewDiadicNode(left, right, kind);
    e->rtype = type;
    return e;
}

}  // namespace

Statement *CFunc_GenArrayLoop(Statement *after, Type *ptrtype, ENode *start, ENode *end, ENode *step, ENode *start2,
                              CFuncArrayLoopCallback callback)
{
    bool appending = after == nullptr;
    ENode *p1 = CExpr_NewTempNode(ptrtype, true);
    loopStatement(&after, ST_EXPRESSION)->expr = assign(EASS, pointerVariable(p1, ptrtype), start, ptrtype);
    ENode *p2 = nullptr;
    if (start2) {
        p2 = CExpr_NewTempNode(ptrtype, true);
        loopStatement(&after, ST_EXPRESSION)->expr = assign(EASS, pointerVariable(p2, ptrtype), start2, ptrtype);
    }
    CodeLabel *top = CFunc_NewLabel();
    Statement *label = loopStatement(&after, ST_LABEL);
    label->label = top;
    top->stmt = label;
    if (callback)
        if (ENode *body = callback(pointerVariable(p1, ptrtype), p2 ? pointerVariable(p2, ptrtype) : nullptr))
            loopStatement(&after, ST_EXPRESSION)->expr = body;
    if (step) {
        loopStatement(&after, ST_EXPRESSION)->expr = assign(EADDASS, pointerVariable(p1, ptrtype), step, ptrtype);
        if (p2)
            loopStatement(&after, ST_EXPRESSION)->expr =
                assign(EADDASS, pointerVariable(p2, ptrtype), CExpr_CopyNode(step), ptrtype);
    }
    Statement *test = loopStatement(&after, ST_IFNGOTO);
    ENode *equal = CExpr_NewDiadicNode(pointerVariable(p1, ptrtype), end, EEQU);
    equal->rtype = &stbool;
    test->expr = equal;
    test->label = top;
    test->flags |= STMT_FLAG_LOOPTEST;
    return appending ? nullptr : after;
}
