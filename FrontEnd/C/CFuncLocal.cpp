// Declarations inside a function body: each declarator becomes a reference
// to a global (extern), a global with a local link name (static) or a local
// variable, with the lifetime marker that the enclosing block's close
// matches and the initializer handed to the initializer module.
#include <cstring>
#include <string>
#include <unordered_map>

#include "FrontEnd/C/CABI.h"
#include "FrontEnd/C/CClass.h"
#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CExcept.h"
#include "FrontEnd/C/CExpr.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CFunc.h"
#include "FrontEnd/C/CInit.h"
#include "FrontEnd/C/CInline.h"
#include "FrontEnd/C/CTemplFunc.h"
#include "FrontEnd/C/CMangler.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/C/CPrep.h"
#include "FrontEnd/C/CPrepPosition.h"
#include "FrontEnd/C/CScope.h"
#include "FrontEnd/C/CSOM.h"
#include "FrontEnd/Common/MemPool.h"
#include "FrontEnd/Common/NameTable.h"

uint8_t CFunc_LocalCLinkage = 0;

namespace {

std::unordered_map<Object *, SourceRef> gDeclaringPos;
uint32_t gStaticLocalCounter = 0;

bool isVLA(Type *t) { return t->kind == TK_ARRAY && static_cast<ArrayType *>(t)->variable; }

Object *firstObject(ScopeObjectList *list)
{
    for (; list; list = list->next)
        if (CScope_EntryKind(list->object) == ENTRY_OBJECT)
            return static_cast<Object *>(list->object);
    return nullptr;
}

// false when the name is unusable here (a namespace name)
bool checkConflicts(ScopeRecord *scope, NameNode *name, bool reportObjects)
{
    for (ScopeObjectList *n = CScope_FindName(scope, name); n; n = n->next) {
        switch (CScope_EntryKind(n->object)) {
        case ENTRY_ENUMCONST:
        case ENTRY_TYPEDEF: CError_Error(223, name->text); return true;
        case ENTRY_NAMESPACE: CError_Error(222, name->text); return false;
        case ENTRY_OBJECT:
            if (reportObjects) {
                CError_Error(234, static_cast<Object *>(n->object));
                return true;
            }
            break;
        default: break;
        }
    }
    return true;
}

void warnHiddenLocals(NameNode *name)
{
    if (!copts.warn_hiddenlocals)
        return;
    for (ScopeRecord *s = CScope_Current->parent; s && !s->permanent; s = s->parent)
        if (Object *o = firstObject(CScope_FindName(s, name)))
            CError_Warning(369, o);
}

// Enters a block's object once; a second object of the name (already
// reported) replaces the first, but functions of one name are overloads.
void addToBlock(NameNode *name, Object *object)
{
    ScopeNameEntry *e = CScope_FindNameEntry(CScope_Current, name);
    if (e)
        for (ScopeObjectList *l = &e->first; l; l = l->next)
            if (l->object == object)
                return;
    if (e && CScope_EntryKind(e->first.object) == ENTRY_OBJECT && !e->first.next) {
        // `int f(int); int f(double);` in one block: both are seen.
        auto *earlier = static_cast<Object *>(e->first.object);
        if (!(earlier->type && earlier->type->kind == TK_FUNC && object->type && object->type->kind == TK_FUNC)) {
            e->first.object = object;
            return;
        }
    }
    CScope_AddObject(CScope_Current, name, object);
}

void emitScopeBegin(Object *object)
{
    if (isVLA(object->type))
        return;
    ENode *begin = CExpr_NewENode(ESCOPEBEGIN);
    begin->rtype = &stvoid;
    begin->object = object;
    CFunc_AppendStatement(ST_EXPRESSION)->expr = begin;
    CFunc_RegisterBlockLocal(object);
}

Object *declareExtern(DeclaratorInfo *info)
{
    if (isVLA(info->type)) {
        CError_Error(372);
        info->type = &stsignedint;
    }
    ScopeRecord *ns = CScope_FindNonClassNamespace(CScope_Current);
    if (!checkConflicts(ns, info->name, false))
        return nullptr;
    Object *global = firstObject(CScope_FindName(ns, info->name));
    constexpr uint32_t kAgree = 0x1e061c07;
    // Arrays of one element type agree when one of them leaves the bound
    // out; the block sees the bound either gives.
    Type *seen = nullptr;
    if (global) {
        Type *was = global->type, *now = info->type;
        bool arrays =
            was->kind == TK_ARRAY && now->kind == TK_ARRAY && (!was->size || !now->size) &&
            CParser_TypesMatch(static_cast<ArrayType *>(was)->element, static_cast<ArrayType *>(now)->element);
        if ((!arrays && !CParser_TypesMatch(was, now)) || (global->qual & kAgree) != (info->qual & kAgree))
            CError_Error(150, info->name->text, global->type, global->qual, info->type, info->qual);
        else if (arrays && !was->size)
            seen = now;
    } else {
        ScopeRecord *savedNs = CScope_CurrentNamespace;
        CScope_CurrentNamespace = ns;
        global = CParser_NewGlobalDataObject(info);
        CScope_CurrentNamespace = savedNs;
        global->nspace = ns;
        global->sclass = SCLASS_EXTERN;
        CScope_AddObject(ns, info->name, global);
    }
    Object *alias = CFunc_NewLocalAlias(global, info->name);
    if (seen)
        alias->type = seen;
    addToBlock(info->name, alias);
    return nullptr;
}

Object *declareStatic(DeclaratorInfo *info)
{
    if (isVLA(info->type)) {
        CError_Error(372);
        info->type = &stsignedint;
    }
    Object *o = CParser_NewDataObjectFromDecl(info);
    o->datatype = DATA_KIND_DATA;
    o->nspace = CScope_GlobalNamespace;
    if (!CDecl_CheckVarType(o->type))
        return nullptr;
    constexpr uint32_t kRefused = 0xe1f9e3f8;
    if (o->qual & kRefused) {
        CError_QualifierError(o->qual & kRefused);
        o->qual &= ~kRefused;
    }
    addToBlock(info->name, o);
    warnHiddenLocals(info->name);
    emitScopeBegin(o);
    if (CFunc_TemplateBody) {
        // One object per instance: each instance makes its own.
        CParser_UpdateObjectAttributes(o, info);
        CTemplFunc_LocalStatic(o, CInit_ParseInitializer(o->type, true));
        return nullptr;
    }
    CFunc_MakeStaticLocalGlobal(o);
    CParser_UpdateObjectAttributes(o, info);
    Initializer *init = CInit_ParseInitializer(o->type, true);
    CInit_InitializeStaticData(o, init, nullptr, true);
    CDecl_CheckCompleteType(o->type);
    return nullptr;
}

bool dependentElements(const InitElement *chain)
{
    auto dependent = [](const ENode *v) { return v && CTemplTool_IsDependentExpr(const_cast<ENode *>(v)); };
    for (const InitElement *e = chain; e; e = e->next)
        if (dependent(e->value) || dependentElements(e->nested) ||
            (e->designator && (dependent(e->designator->firstIndex) || dependent(e->designator->lastIndex))))
            return true;
    return false;
}

bool dependentInitializer(const Initializer *init)
{
    if (!init)
        return false;
    if (init->kind == INIT_KIND_LIST)
        return dependentElements(static_cast<const InitElement *>(init->value));
    if (init->kind == INIT_KIND_EXPR)
        return CTemplTool_IsDependentExpr(static_cast<ENode *>(init->value));
    if (init->kind == INIT_KIND_ARGS)
        for (auto *l = static_cast<ENodeList *>(init->value); l; l = l->next)
            if (CTemplTool_IsDependentExpr(l->node))
                return true;
    return false;
}

// A variable-length array type of a template's body as the instances
// read it: each of its variable-length arrays becomes an array of the
// bound its declarator wrote, which the instance's arguments make a
// constant or leave to run time.
Type *keptBounds(Type *t, VLASizeRecord *bounds)
{
    if (t->kind == TK_ARRAY && !isVLA(t)) {
        auto *a = static_cast<ArrayType *>(t);
        Type *element = keptBounds(a->element, bounds);
        if (element == a->element)
            return t;
        auto *copy = static_cast<ArrayType *>(Mem_GlobalAlloc(sizeof(ArrayType)));
        *copy = *a;
        copy->element = element;
        return copy;
    }
    if (t->kind == TK_TEMPLDEP && static_cast<TemplDepType *>(t)->dtype == 3) {
        auto *d = static_cast<TemplDepType *>(t);
        Type *element = keptBounds(static_cast<Type *>(d->first), bounds);
        if (element == d->first)
            return t;
        TemplDepType *copy = CDecl_NewTemplDepType(3);
        copy->first = element;
        copy->second = d->second;
        return copy;
    }
    if (!isVLA(t))
        return t;
    VLASizeRecord *r = bounds;
    while (r && r->type != t)
        r = r->next;
    if (!r || !r->dimension)
        CError_Internal("FrontEnd/C/CFunc", __LINE__);
    TemplDepType *d = CDecl_NewTemplDepType(3);
    d->first = keptBounds(static_cast<ArrayType *>(t)->element, bounds);
    d->second = CInline_CopyExpression(r->dimension, 1);
    return d;
}

// A variable-length array anywhere in the type (behind a pointer too).
bool holdsVLA(Type *t)
{
    for (; t; t = t->kind == TK_POINTER ? static_cast<PointerType *>(t)->target : CTemplTool_ArrayElement(t))
        if (isVLA(t))
            return true;
    return false;
}

Object *declareAuto(DeclaratorInfo *info, Token *token)
{
    if (info->storageclass == SCLASS_MUTABLE) {
        CError_Error(214, "mutable");
        info->storageclass = SCLASS_NONE;
    } else if (info->storageclass != SCLASS_NONE && info->storageclass != SCLASS_AUTO &&
               info->storageclass != SCLASS_REGISTER) {
        CError_Internal("FrontEnd/C/CFunc", __LINE__);
    }
    if (!CDecl_CheckVarType(info->type))
        return nullptr;
    constexpr uint32_t kRefused = 0xe1fffff4;
    if (info->qual & kRefused) {
        CError_QualifierError(info->qual & kRefused);
        info->qual &= ~kRefused;
    }
    Object *o = CParser_NewLocalObject(info, false);
    CFunc_SetupLocalVarInfo(o);
    if (token) {
        SourceRef pos = token->pos;
        CPrep_FlattenSourceRef(&pos);
        gDeclaringPos[o] = pos;
    }
    o->registerNumber = info->registerNumber;
    addToBlock(info->name, o);
    warnHiddenLocals(info->name);
    emitScopeBegin(o);
    // A variable-length array whose bound or element type the instance
    // gives is made by each instance; any other is made as the body says.
    if (CFunc_TemplateBody && info->vlaList && CTemplTool_IsDependentType(o->type)) {
        // Its lifetime marker, which the instance moves to the array's
        // address.
        const bool marked = !isVLA(o->type);
        o->type = keptBounds(o->type, info->vlaList);
        if (holdsVLA(o->type))
            CTemplFunc_RefuseBody();
        if (!marked)
            emitScopeBegin(o);
        CTemplFunc_VariableLengthLocal(o, CInit_ParseInitializer(o->type, true));
        CFunc_SetupLocalObject(o);
        return o;
    }
    if (info->vlaList)
        CFunc_EvaluateVLASizes(info->vlaList, nullptr);
    if (isVLA(o->type)) {
        CFunc_DeclareLocalVLA(o, nullptr);
        return nullptr;
    }
    if (o->type->kind == TK_CLASS && static_cast<ClassType *>(o->type)->sominfo) {
        Type *somClass = o->type;
        bool hasInitializer = CurTokenCode == '=' || CurTokenCode == '(';
        CSOM_LocalObject(o, hasInitializer);
        if (hasInitializer)
            CInit_ParseInitializer(somClass, true);
        CFunc_SetupLocalObject(o);
        return o;
    }
    if (CFunc_TemplateBody && CTemplFunc_PointsToRunTimeArray(o->type))
        CTemplFunc_RefuseBody();
    Initializer *init = CInit_ParseInitializer(o->type, true);
    if (CFunc_TemplateBody && (CTemplTool_IsDependentType(o->type) || dependentInitializer(init))) {
        CTemplFunc_VariableLengthLocal(o, init);
        CFunc_SetupLocalObject(o);
        return o;
    }
    CInit_InitializeAutoObject(o, init, nullptr, false);
    if (o->type->kind != TK_ARRAY || o->type->size)
        CDecl_CheckCompleteType(o->type);
    CFunc_SetupLocalObject(o);
    return o;
}

}  // namespace

Object *CFunc_DeclareUninitializedLocal(DeclaratorInfo *info)
{
    if (!checkConflicts(CScope_Current, info->name, true))
        return nullptr;
    Object *o = CParser_NewLocalObject(info, false);
    o->sclass = SCLASS_AUTO;
    CFunc_SetupLocalVarInfo(o);
    addToBlock(info->name, o);
    emitScopeBegin(o);
    CFunc_SetupLocalObject(o);
    return o;
}

const SourceRef *CFunc_DeclaringPosition(Object *object)
{
    auto it = gDeclaringPos.find(object);
    return it == gDeclaringPos.end() ? nullptr : &it->second;
}

void CFunc_SetDeclaringPosition(Object *object, const SourceRef &position) { gDeclaringPos[object] = position; }

void CFunc_ResetLocalDeclarations()
{
    gDeclaringPos.clear();
    gStaticLocalCounter = 0;
}

void CFunc_ParseLocalDeclaration()
{
    CFunc_SetCurrentStatementPos();
    DeclaratorInfo spec{};
    spec.cLinkage = CFunc_LocalCLinkage;
    spec.variableLength = copts.c9x;
    CParser_GetDeclSpecs(&spec, false);
    if (CurTokenCode == ';') {
        CParser_DeclareWithoutDeclarator(&spec, true);
        return;
    }
    // `extern P table[2];` declares a global, whose class may be completed
    // later.
    spec.incompleteElement = spec.storageclass == SCLASS_EXTERN;
    for (;;) {
        Token token = *CPrep_CurrentTokenRecord();
        DeclaratorInfo d = spec;
        d.name = nullptr;
        CDecl_ParseDeclarator(&d);
        if (!d.name) {
            CError_Error(35);
            return;
        }
        if (d.storageclass == SCLASS_TYPEDEF) {
            // The size of a variable-length typedef is fixed where it is
            // declared, whatever its bound's variables do later.
            if (d.vlaList)
                CFunc_EvaluateVLASizes(d.vlaList, nullptr);
            CDecl_DeclareTypedef(&d, 0);
        } else if (d.type->kind == TK_FUNC) {
            if (CurTokenCode == '{') {
                CError_Error(28, d.name->text);
                return;
            }
            // A block's function declaration declares the function of the
            // enclosing namespace.
            ScopeState saved;
            CScope_SaveScope(&saved);
            CScope_Current = CScope_FindNonClassNamespace(CScope_Current);
            bool isNew = false;
            Object *f = CDecl_DeclareFunction(&d, nullptr, &isNew, false);
            CScope_RestoreScope(&saved);
            if (!f)
                return;
            // The block sees the function before any member of the class a
            // member function's body would find, and before the
            // namespace's other overloads.
            if (copts.cplusplus && CScope_Current != CScope_FindNonClassNamespace(CScope_Current))
                addToBlock(d.name, f);
        } else {
            CFunc_ParseLocalDeclarator(&d, &token);
        }
        if (CurTokenCode != ',')
            return;
        CParser_NextToken();
    }
}

Object *CFunc_ParseLocalDeclarator(DeclaratorInfo *info, Token *token)
{
    Object *f = CScope_CurrentFunction;
    if (!f || (f->datatype != DATA_KIND_FUNCTION && f->datatype != DATA_KIND_VFUNCTION))
        CError_Internal("FrontEnd/C/CFunc", __LINE__);
    if (info->qualifyingScope)
        CError_Error(22);
    CDecl_CompleteType(info->type);
    // `extern` again for what an earlier `extern` of the block named
    // declares the same global once more: its types must agree, which the
    // global's check sees to.
    bool externAgain = false;
    if (info->storageclass == SCLASS_EXTERN)
        for (ScopeObjectList *n = CScope_FindName(CScope_Current, info->name); n; n = n->next) {
            auto *o = static_cast<Object *>(n->object);
            if (CScope_EntryKind(o) == ENTRY_OBJECT && o->datatype == DATA_KIND_ALIAS && o->alias &&
                static_cast<Object *>(o->alias)->nspace == CScope_FindNonClassNamespace(CScope_Current))
                externAgain = true;
        }
    if (!checkConflicts(CScope_Current, info->name, !externAgain))
        return nullptr;
    if (info->storageclass == SCLASS_EXTERN)
        return declareExtern(info);
    if (info->storageclass == SCLASS_STATIC)
        return declareStatic(info);
    return declareAuto(info, token);
}

NameNode *CFunc_MakeStaticLocalGlobal(Object *object)
{
    if (object->datatype != DATA_KIND_DATA)
        CError_Internal("FrontEnd/C/CFunc", __LINE__);
    Object *f = CScope_CurrentFunction;
    bool shared = f && ((f->qual & Q_SELECTANY) || ((f->qual & Q_INLINE) && f->sclass != SCLASS_STATIC));
    NameNode *link;
    if (f && (f->qual & Q_CPP_LINKAGE)) {
        CMangler_LocalObjectName(object, f, CMangler_NextLocalIndex(f, object->name));
        link = static_cast<NameNode *>(object->linkName);
        if (shared) {
            object->qual |= Q_SELECTANY;
            object->sclass = SCLASS_NONE;
        }
    } else if (shared) {
        std::string text = std::string(object->name->text) + "@" + CMangler_GetLinkName(f)->text + "@" +
                           std::to_string(gStaticLocalCounter++);
        link = NameTable_GetName(text.c_str());
        object->qual |= Q_SELECTANY;
        object->sclass = SCLASS_NONE;
        object->linkName = link;
    } else {
        NameNode *visible = object->name;
        object->name = CParser_UniqueNameWithPrefix(visible->text);
        object->linkName = nullptr;
        link = CMangler_GetLinkName(object);
        object->name = visible;
    }
    return link;
}

// ---- variable-length arrays ------------------------------------------------

namespace {

// Whether an allocation made here runs at most once per call: outside every
// loop, and with no label before it that a later jump could come back to.
bool runsOncePerCall()
{
    if (CFunc_CurrentWeight() != 1)
        return false;
    for (CodeLabel *l = CFunc_UserLabels; l; l = l->next)
        if (l->stmt)
            return false;
    return true;
}

Statement *sizeStatement(Statement *at, Object *temp, ENode *size)
{
    ENode *assign = CExpr_MakeAssignmentExpr(CExpr_NewObjectLValue(temp), EASS, size);
    if (!at) {
        emitScopeBegin(temp);
        CFunc_AppendStatement(ST_EXPRESSION)->expr = assign;
        return nullptr;
    }
    if (at->type != ST_NOP)
        CError_Internal("FrontEnd/C/CFunc", __LINE__);
    at->type = ST_EXPRESSION;
    at->expr = assign;
    at->flags = 0;
    Statement *nop = CFunc_InsertStatement(ST_NOP, at);
    nop->sourcePos = at->sourcePos;
    nop->loopWeight = at->loopWeight;
    nop->actions = at->actions;
    return nop;
}

}  // namespace

Statement *CFunc_EvaluateVLASizes(VLASizeRecord *records, Statement *at)
{
    for (VLASizeRecord *r = records, *next; r; r = next) {
        next = r->next;
        if (!r->dimension)
            continue;
        ENode *element = CExpr_BuiltinTypeQuery(0, r->type->element, 0, nullptr);
        ENode *size = CExpr_MulExpr(element, r->dimension);
        r->size = CFunc_NewTemporaryLocal(CABI_GetSizeTType());
        if (Statement *nop = sizeStatement(at, r->size, size))
            at = nop;
        CDecl_PushVLASizeRecord(r);
    }
    return at;
}

void CFunc_DeclareLocalVLA(Object *object, Statement *at)
{
    Type *element = object->type;
    while (element->kind == TK_ARRAY)
        element = static_cast<ArrayType *>(element)->element;
    if (element->kind == TK_CLASS) {
        auto *tclass = static_cast<ClassType *>(element);
        if (CClass_Destructor(tclass) || CClass_DefaultConstructor(tclass))
            CParser_NotImplemented("variable-length arrays of classes with constructors or destructors");
    }
    VLASizeRecord *record = CDecl_FindArgumentRecord(object->type);
    if (record->pointer) {
        // A second array of one variable-length typedef: its own address,
        // the typedef's size.
        auto *copy = static_cast<ArrayType *>(Mem_GlobalAlloc(sizeof(ArrayType)));
        *copy = *static_cast<ArrayType *>(object->type);
        auto *own = static_cast<VLASizeRecord *>(Mem_FunctionAlloc(sizeof(VLASizeRecord)));
        *own = *record;
        own->type = copy;
        own->pointer = nullptr;
        CDecl_PushVLASizeRecord(own);
        object->type = copy;
        record = own;
    }
    Object *p = CFunc_NewTemporaryLocal(CDecl_NewPointerType(static_cast<ArrayType *>(object->type)->element));
    p->name = object->name;
    record->pointer = p;
    ENode *call =
        CExpr_FuncCallExpr(CParser_Runtime.vlaAlloc, CExpr_NewObjectLValue(record->size), nullptr, nullptr, nullptr);
    if (!call->rtype || call->rtype->kind != TK_POINTER)
        CError_Internal("FrontEnd/C/CFunc", __LINE__);
    call->rtype = p->type;
    ENode *assign = CExpr_MakeAssignmentExpr(CExpr_NewObjectLValue(p), EASS, call);
    if (at) {
        if (at->type != ST_NOP)
            CError_Internal("FrontEnd/C/CFunc", __LINE__);
        at->type = ST_EXPRESSION;
        at->expr = assign;
        at->flags = 0;
        return;
    }
    emitScopeBegin(p);
    Statement *s = CFunc_AppendStatement(ST_EXPRESSION);
    s->expr = assign;
    if (runsOncePerCall())
        s->flags |= STMT_FLAG_ONCEPERCALL;
    CExcept_RegisterDeleteLocalPointer(p, CParser_Runtime.vlaFree);
    CFunc_AppendStatement(ST_EXPRESSION)->expr = CExpr_NewIntZero();
}
