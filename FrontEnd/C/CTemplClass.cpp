#include "FrontEnd/C/CTemplClass.h"

#include <cstring>

#include "FrontEnd/C/CBrowse.h"
#include "FrontEnd/C/CClass.h"
#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CMangler.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/C/CScope.h"
#include "FrontEnd/C/CTempl.h"
#include "FrontEnd/Common/MemPool.h"
#include "FrontEnd/Common/NameTable.h"
#include "FrontEnd/C/CExpr2.h"

ClassTemplateRecord *CTemplClass_Chain = nullptr;

namespace {

[[noreturn]] void internal(int line) { CError_Internal("CTemplClass.cpp", line); }

int16_t next() { return CurTokenCode = CPrep_GetToken(true); }

template <typename T> T *globalRecord()
{
    T *r = static_cast<T *>(Mem_GlobalAlloc(sizeof(T)));
    Mem_Clear(r, sizeof(T));
    return r;
}

ClassTemplateRecord *asTemplate(Type *type)
{
    if (!type || type->kind != TK_CLASS)
        return nullptr;
    auto *c = static_cast<ClassType *>(type);
    if (!(c->flags & CLASS_FLAGS_TEMPLATE) || (c->flags & CLASS_FLAGS_TEMPL_INST))
        return nullptr;
    return static_cast<ClassTemplateRecord *>(c);
}

ClassTemplateRecord *newRecord(ScopeRecord *scope, NameNode *name, TemplateParam *params, uint8_t key, bool enter)
{
    ClassTemplateRecord *r = globalRecord<ClassTemplateRecord>();
    CDecl_DeclareClass(scope, name, r, key, enter);
    r->flags |= CLASS_FLAGS_TEMPLATE;
    r->templ.params = params;
    r->templ.isClassTemplate = 1;
    r->chainNext = CTemplClass_Chain;
    CTemplClass_Chain = r;
    // The body sees the parameters: its scope opens inside theirs.
    r->members->parent = CScope_Current;
    return r;
}

// The defaults of a redeclaration go to the parameters that had none.
void mergeDefaults(TemplateParam *old, TemplateParam *now)
{
    for (; old && now; old = old->next, now = now->next) {
        if (old->kind == TEMPL_PARAM_TYPE && !old->first && now->first) {
            old->first = now->first;
            old->qual = now->qual;
        } else if (old->kind == TEMPL_PARAM_NONTYPE && !old->defaultExpr) {
            old->defaultExpr = now->defaultExpr;
        } else if (old->kind == TEMPL_PARAM_TEMPLATE && !old->second) {
            old->second = now->second;
        }
        // The definition's names are the ones its body uses.
        if (now->name)
            old->name = now->name;
    }
}

// `;` ends the declaration, `:` or `{` starts the body.
void declarationEnd(ClassTemplateRecord *r, uint8_t key)
{
    if (CurTokenCode == ';')
        return;
    if (CurTokenCode != ':' && CurTokenCode != '{') {
        CError_Error(22);
        return;
    }
    DeclaratorInfo info{};
    info.type = r;
    CDecl_ParseClassSpecifier(&info, key, true, 0);
    if (CurTokenCode != ';') {
        CError_ErrorSkipConstruct(24);
        return;
    }
    SourceFile *file = nullptr;
    uint32_t start = 0;
    CTempl_DeclarationStart(&file, &start);
    CBrowse_AddClassTemplate(r, file, start, CPrep_BrowserFileOffset() + 1);
}

bool hasDefault(const TemplateParam *p)
{
    return p->kind == TEMPL_PARAM_TYPE ? p->first != nullptr
           : p->kind == TEMPL_PARAM_NONTYPE ? p->defaultExpr != nullptr
                                            : p->second != nullptr;
}

// The arguments of a partial specialisation are its own parameters in
// order: it specialises nothing.
bool isIdentityArgList(TemplArg *args, TemplateParam *params)
{
    for (; args && params; args = args->next, params = params->next) {
        if (args->kind != params->kind)
            return false;
        if (args->kind == TEMPL_PARAM_NONTYPE) {
            ENode *e = args->expr;
            if (!e || e->type != ETEMPLDEP || e->subkind != 0 || (e->payloadWord & 0xFFFFFF) !=
                (uint32_t(params->position) | uint32_t(params->level) << 16))
                return false;
        } else {
            auto *t = args->type && args->type->kind == TK_TEMPLDEP ? static_cast<TemplDepType *>(args->type) : nullptr;
            if (!t || (t->dtype != 0 && t->dtype != 11) || args->qual ||
                (reinterpret_cast<uintptr_t>(t->first) & 0xFFFFFF) !=
                    (uintptr_t(params->position) | uintptr_t(params->level) << 16))
                return false;
        }
    }
    return !args && !params;
}

}  // namespace

void CTemplClass_DeclareClassTemplate(TemplateParam *params, ClassType *enclosing, uint8_t key, bool friendDecl)
{
    next();
    uint8_t eflags = 0, novtable = 0, intrinsic = 0;
    void *uuid = nullptr;
    uint32_t alignBits = 0;
    CDecl_ParseClassDeclSpec(&eflags, &uuid, &novtable, &alignBits, &intrinsic);
    if (CurTokenCode != CTOK_IDENT) {
        CError_Error(8);
        return;
    }
    NameNode *name = CurTokenName;
    if (friendDecl) {
        if (!enclosing)
            internal(__LINE__);
        Type *found = CScope_FindTypeName(enclosing->members, name);
        ClassTemplateRecord *r = asTemplate(found);
        if (!found) {
            for (TemplateParam *p = params; p; p = p->next)
                p->level = 0;
            r = newRecord(CScope_FindNonClassNamespace(enclosing->members), name, params, key, true);
            r->eflags |= eflags;
        } else if (!r || !CTemplTool_EqualParamLists(r->templ.params, params)) {
            CError_Error(33, name->text);
        }
        next();
        if (r)
            CClass_AddFriend(enclosing, nullptr, r);
        if (CurTokenCode != ';')
            CError_Error(102);
        return;
    }
    ScopeRecord *scope = enclosing ? enclosing->members : CScope_FindDeclarationScope(CScope_Current);
    ClassTemplateRecord *r = nullptr;
    ScopeObjectList *list = CScope_FindName(scope, name);
    for (ScopeObjectList *l = list; l && !r; l = l->next)
        if (CScope_EntryKind(l->object) == ENTRY_TYPENAME)
            r = asTemplate(static_cast<TypeNameEntry *>(l->object)->type);
    next();
    const bool body = CurTokenCode == ':' || CurTokenCode == '{';
    if (!r && list) {
        CError_Error(33, name->text);
        r = newRecord(scope, name, params, key, false);
    } else if (!r) {
        r = newRecord(scope, name, params, key, true);
        if (alignBits || intrinsic)
            CError_Error(385, alignBits ? "align" : "intrinsic");
        if (enclosing && (enclosing->flags & CLASS_FLAGS_TEMPLATE))
            r->templ.origin = &CTemplTool_AsClassTemplate(enclosing)->templ;
    } else if (!CTemplTool_EqualParamLists(r->templ.params, params)) {
        CError_Error(33, name->text);
        if (body)
            r = newRecord(scope, name, params, key, false);
    } else {
        if (body && (r->flags & CLASS_FLAGS_DEFINED)) {
            CError_Error(33, name->text);
            r = newRecord(scope, name, params, key, false);
        } else {
            mergeDefaults(r->templ.params, params);
            if (body)
                r->members->parent = CScope_Current;
        }
    }
    r->eflags |= eflags;
    if (novtable)
        r->flags |= CLASS_FLAGS_NOVTABLE;
    if (uuid) {
        if (r->uuid && std::memcmp(r->uuid, uuid, 16))
            CError_Error(320, static_cast<Type *>(r), 0);
        r->uuid = uuid;
    }
    declarationEnd(r, key);
}

void CTemplClass_DeclarePartialSpec(TemplateParam *params, ClassType *enclosing, uint8_t key)
{
    next();
    uint8_t eflags = 0, novtable = 0, intrinsic = 0;
    void *uuid = nullptr;
    uint32_t alignBits = 0;
    CDecl_ParseClassDeclSpec(&eflags, &uuid, &novtable, &alignBits, &intrinsic);
    if (CurTokenCode != CTOK_IDENT) {
        CError_Error(8);
        return;
    }
    NameNode *name = CurTokenName;
    ScopeRecord *scope = enclosing ? enclosing->members : CScope_FindDeclarationScope(CScope_Current);
    Type *found = CScope_FindTypeName(scope, name);
    ClassTemplateRecord *primary = asTemplate(found);
    if (!primary) {
        if (found)
            CError_Error(33, name->text);
        else
            CError_Error(41, name->text);
        return;
    }
    if (next() != '<')
        internal(__LINE__);
    for (TemplateParam *p = params; p; p = p->next)
        if (hasDefault(p)) {
            CError_Error(245);
            break;
        }
    TemplArg *args = CTempl_ParseTemplArgList(primary->templ.params, true);
    next();
    TemplArg *a = args;
    TemplateParam *p = primary->templ.params;
    for (; a && p; a = a->next, p = p->next)
        if (a->kind != p->kind)
            break;
    if (a || p) {
        CError_Error(245);
        return;
    }
    if (isIdentityArgList(args, params))
        CError_Error(245);
    PartialSpecEntry *entry = primary->partialSpecs;
    for (; entry; entry = entry->next)
        if (CTemplTool_EqualParamLists(entry->templ->templ.params, params) &&
            CTemplTool_EqualTemplArgs(entry->args, args))
            break;
    const bool body = CurTokenCode == ':' || CurTokenCode == '{';
    ClassTemplateRecord *r;
    if (entry) {
        r = entry->templ;
        if (body && (r->flags & CLASS_FLAGS_DEFINED)) {
            CError_Error(33, name->text);
            r = newRecord(scope, name, params, key, false);
            r->primary = primary;
        } else if (body) {
            mergeDefaults(r->templ.params, params);
            r->members->parent = CScope_Current;
        }
    } else {
        r = newRecord(scope, name, params, key, false);
        r->primary = primary;
        entry = globalRecord<PartialSpecEntry>();
        entry->templ = r;
        entry->args = args;
        entry->next = primary->partialSpecs;
        primary->partialSpecs = entry;
    }
    r->eflags |= eflags;
    declarationEnd(r, key);
}

ClassTemplateRecord *CTemplClass_OwningTemplate(ClassType *tclass)
{
    return CTemplTool_AsClassTemplate(tclass);
}

TemplClassInst *CTemplClass_GetInstance(ClassType *classTemplate, TemplArg *args, TemplArg *written)
{
    ClassTemplateRecord *r = CTemplClass_OwningTemplate(classTemplate);
    if (written && r->instances)
        internal(__LINE__);
    for (ClassTemplateInstance *i = r->instances; i; i = static_cast<ClassTemplateInstance *>(i->nextInstance))
        if (CTemplTool_EqualTemplArgs(i->args, args))
            return i;
    return CTemplClass_NewInstance(classTemplate, args, written);
}

TemplClassInst *CTemplClass_NewInstance(ClassType *classTemplate, TemplArg *args, TemplArg *written)
{
    ClassTemplateRecord *r = CTemplClass_OwningTemplate(classTemplate);
    if (r->primary)
        internal(__LINE__);
    ClassTemplateInstance *inst = globalRecord<ClassTemplateInstance>();
    inst->kind = TK_CLASS;
    inst->flags = CLASS_FLAGS_TEMPL_INST;
    inst->mode = r->mode;
    inst->align = 1;
    inst->eflags = r->eflags;
    inst->args = args;
    inst->templ = r;
    inst->name = CMangler_TemplateInstanceName(r->name, written ? written : args);
    // The instance's scope sits where the template's does, past the
    // template's parameters.
    ScopeRecord *parent = r->members->parent;
    while (parent && parent->templateParams)
        parent = parent->parent;
    inst->members = CScope_NewNamespace(inst->name, true);
    inst->members->ownerClass = inst;
    inst->members->parent = parent;
    CScope_AddTypeName(inst->members, r->name, inst);
    inst->nextInstance = r->instances;
    r->instances = inst;
    return inst;
}

TemplMemberDef *CTemplClass_AddMemberDefinition(ClassTemplateRecord *templ, Object *member, const TokenList *tokens)
{
    for (TemplMemberDef *d = templ->memberDefs; d; d = d->next)
        if (d->member == member) {
            CError_Error(234, member);
            return d;
        }
    TemplMemberDef *d = globalRecord<TemplMemberDef>();
    d->member = member;
    d->tokens = *tokens;
    d->next = templ->memberDefs;
    templ->memberDefs = d;
    return d;
}

void CTemplClass_AddBaseAction(ClassTemplateRecord *templ, Type *base, uint8_t access, bool isVirtual)
{
    ClassTemplateAction *a = globalRecord<ClassTemplateAction>();
    a->kind = 3;
    CPrep_GetSourceRef(&a->position, nullptr);
    a->payload = base;
    a->access = access;
    a->isVirtual = isVirtual;
    a->next = templ->actions;
    templ->actions = a;
}

bool CTemplClass_Instantiate(ClassType *) { return false; }

void CTemplClass_Reset() { CTemplClass_Chain = nullptr; }
