#include "FrontEnd/C/CTemplClass.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "FrontEnd/C/CABI.h"
#include "FrontEnd/C/CBrowse.h"
#include "FrontEnd/C/CClass.h"
#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CMangler.h"
#include "FrontEnd/C/CMemberPointer.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/C/CParserAttributes.h"
#include "FrontEnd/C/CScope.h"
#include "FrontEnd/C/CTempl.h"
#include "FrontEnd/C/CTemplFunc.h"
#include "FrontEnd/Common/MemPool.h"
#include "FrontEnd/Common/NameTable.h"
#include "FrontEnd/C/CExpr.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CFunc.h"
#include "FrontEnd/C/CInline.h"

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

// The end-of-line records a recorder keeps are no tokens of the body.
void dropNewlines(TokenList *list)
{
    uint32_t to = 0;
    for (uint32_t from = 0; from < list->count; ++from)
        if (list->tokens[from].code != CTOK_EOL)
            list->tokens[to++] = list->tokens[from];
    list->count = to;
}

// The instances read a class body again (`:` or `{` current): its tokens
// are kept, and the stream goes back to the body's start for the
// template's own reading.
void keepBody(TokenList *body)
{
    int16_t code = CurTokenCode;
    int32_t position;
    CPrep_GetTokenPosition(&position);
    CPrep_CollectTokens(body, nullptr);
    CPrep_SetTokenPosition(position);
    CPrep_DropNewlinesAhead();
    CurTokenCode = code;
    dropNewlines(body);
}

void readInlineBodies(ClassTemplateRecord *r);

// The class template's body (its first token current) read as a template.
void readTemplateBody(ClassTemplateRecord *r, uint8_t key)
{
    DeclaratorInfo info{};
    info.type = r;
    CDecl_ParseClassSpecifier(&info, key, true, 0);
    readInlineBodies(r);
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
    keepBody(&r->body);
    readTemplateBody(r, key);
    if (CurTokenCode == CTOK_ATTRIBUTE) {
        // Attributes that change no layout (`__may_alias__`) are read; an
        // alignment would have to reach every instance, which nothing
        // carries there.
        ClassType scratch{};
        scratch.kind = TK_CLASS;
        CParser_ParseAttribute(&scratch, nullptr);
        if (scratch.align)
            CError_Error(259);
    }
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
    return p->kind == TEMPL_PARAM_TYPE      ? p->first != nullptr
           : p->kind == TEMPL_PARAM_NONTYPE ? p->defaultExpr != nullptr
                                            : p->second != nullptr;
}

// A partial specialisation takes no default arguments: reported once.
void reportDefaults(TemplateParam *params)
{
    for (TemplateParam *p = params; p; p = p->next)
        if (hasDefault(p)) {
            CError_Error(245);
            return;
        }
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
            if (!e || e->type != ETEMPLDEP || e->subkind != 0 ||
                (e->payloadWord & 0xFFFFFF) != (uint32_t(params->position) | uint32_t(params->level) << 16))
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

// The class a class is declared in, or null.
ClassType *enclosingClass(ClassType *c)
{
    for (ScopeRecord *s = c->members ? c->members->parent : nullptr; s; s = s->parent)
        if (s->ownerClass)
            return s->ownerClass;
    return nullptr;
}

}  // namespace

namespace {

// A class template's friend template (`template <T> friend class N;`) is
// declared when the pattern is read, with the parameter types it wrote; an
// instance's body reads the same friend with its own arguments in them
// (`template <int> friend class N;`), and names the template the pattern
// declared.
bool sameFriendOfPattern(TemplateParam *declared, TemplateParam *instance)
{
    for (; declared && instance; declared = declared->next, instance = instance->next) {
        if (declared->kind == TEMPL_PARAM_NONTYPE && instance->kind == TEMPL_PARAM_NONTYPE &&
            CTemplTool_IsDependentType(static_cast<Type *>(declared->first)))
            continue;
        TemplateParam one = *declared, other = *instance;
        one.next = other.next = nullptr;
        if (!CTemplTool_EqualParamLists(&one, &other))
            return false;
    }
    return !declared && !instance;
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
        // An instance's own name, in the instance or in a class derived
        // from it, is the instance: the friend is its template (`template
        // <class U> friend struct B;` in B<T>, or in D : B<D>).
        if (!r && found && found->kind == TK_CLASS &&
            (static_cast<ClassType *>(found)->flags & CLASS_FLAGS_TEMPL_INST) &&
            (found == enclosing || CClass_IsBaseOf(static_cast<ClassType *>(found), enclosing))) {
            r = asTemplate(static_cast<TemplClassInst *>(found)->templ);
            if (r && r->primary)
                r = asTemplate(r->primary);
        }
        if (!found) {
            for (TemplateParam *p = params; p; p = p->next)
                p->level = 0;
            r = newRecord(CScope_FindNonClassNamespace(enclosing->members), name, params, key, true);
            r->eflags |= eflags;
        } else if (r && !CTemplTool_EqualParamLists(r->templ.params, params) &&
                   (enclosing->flags & CLASS_FLAGS_TEMPL_INST) && sameFriendOfPattern(r->templ.params, params)) {
            // The first instance gives the types; another instance with
            // other types declares another template, which clashes.
            for (TemplateParam *p = params; p; p = p->next)
                p->level = 0;
            r->templ.params = params;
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
    if (enclosing && name == enclosing->name) {
        // The name in the class is the class itself: a member template of
        // that name would make the class a scope of its own members.
        CError_Error(142);
        r = newRecord(scope, name, params, key, false);
    } else if (!r && list) {
        CError_Error(33, name->text);
        r = newRecord(scope, name, params, key, false);
    } else if (!r) {
        r = newRecord(scope, name, params, key, true);
        if (alignBits || intrinsic)
            CError_Error(385, alignBits ? "align" : "intrinsic");
        if (enclosing && (enclosing->flags & CLASS_FLAGS_TEMPLATE)) {
            r->enclosing = CTemplTool_AsClassTemplate(enclosing);
            r->templ.origin = &r->enclosing->templ;
        }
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

namespace {
void declarePartialSpec(ClassTemplateRecord *primary, ScopeRecord *scope, TemplateParam *params, TemplArg *args,
                        uint8_t key, uint8_t eflags);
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
    reportDefaults(params);
    TemplArg *args = CTempl_ParseTemplArgList(primary->templ.params, true);
    next();
    declarePartialSpec(primary, scope, params, args, key, eflags);
}

namespace {

// The partial specialisation of `primary` by `args`, declared in `scope`
// (the token after its argument list current).
void declarePartialSpec(ClassTemplateRecord *primary, ScopeRecord *scope, TemplateParam *params, TemplArg *args,
                        uint8_t key, uint8_t eflags)
{
    NameNode *name = primary->name;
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
    // A member the pattern names is the one its parameter's type takes.
    if (!CTemplTool_NarrowMemberArgs(primary->templ.params, &args))
        CError_Error(47);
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

}  // namespace

ClassTemplateRecord *CTemplClass_OwningTemplate(ClassType *tclass) { return CTemplTool_AsClassTemplate(tclass); }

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

ClassTemplateRecord *CTemplClass_OutermostTemplate(ClassType *tclass)
{
    ClassTemplateRecord *found = nullptr;
    for (ClassType *c = tclass; c;) {
        if (c->flags & CLASS_FLAGS_TEMPL_INST)
            break;
        if (!(c->flags & CLASS_FLAGS_TEMPLATE)) {
            c = enclosingClass(c);
            continue;
        }
        found = CTemplTool_AsClassTemplate(c);
        // A member class template's scope leads past its parameters to
        // the namespace: its record names the template it is declared in,
        // and a partial specialisation's primary does.
        ClassTemplateRecord *around = found->enclosing ? found->enclosing
                                      : found->primary ? found->primary->enclosing
                                                       : nullptr;
        c = around ? around : enclosingClass(c);
    }
    return found;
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

bool CTemplClass_MatchPartialSpec(PartialSpecEntry *spec, TemplArg *args, TemplMatchBindings &b)
{
    TemplateParam *params = spec->templ->templ.params;
    size_t count = 0;
    for (TemplateParam *p = params; p; p = p->next)
        ++count;
    b.args.assign(count, nullptr);
    b.level = params ? params->level : 0;
    if (!CTemplFunc_MatchArgLists(spec->args, args, b)) {
        // A member of a parameter (`T::template B`, `typename T::type`)
        // deduces nothing: the other arguments bind the parameters, and the
        // specialisation's arguments with them put in must be the instance's.
        // Ordering two specialisations (dependent arguments) passes over it.
        b.args.assign(count, nullptr);
        b.computed.clear();
        b.loose = true;
        bool fits = CTemplFunc_MatchArgLists(spec->args, args, b);
        b.loose = false;
        if (!fits)
            return false;
        for (TemplArg *a : b.args)
            if (!a)
                return false;
        if (CTemplTool_ArgsAreDependent(args))
            return CTemplFunc_ComputedArgsAgree(b, true);
        TemplSubstContext ctx{{CTemplTool_BoundArgList(params, b.args)}};
        ctx.tentative = true;
        TemplArg *written = CTemplTool_SubstTemplArgs(spec->args, &ctx);
        if (ctx.failed || CTemplTool_ArgsAreDependent(written) || !CTemplTool_EqualTemplArgs(written, args))
            return false;
    }
    for (TemplArg *a : b.args)
        if (!a)
            return false;
    return CTemplFunc_ComputedArgsAgree(b, true);
}

bool CTemplClass_AtLeastAsSpecialized(PartialSpecEntry *a, PartialSpecEntry *other)
{
    TemplMatchBindings b;
    return CTemplClass_MatchPartialSpec(other, a->args, b);
}

PartialSpecEntry *CTemplClass_FindPartialSpec(ClassTemplateRecord *primary, TemplArg *args, TemplMatchBindings &chosen)
{
    std::vector<std::pair<PartialSpecEntry *, TemplMatchBindings>> fitting;
    for (PartialSpecEntry *e = primary->partialSpecs; e; e = e->next) {
        TemplMatchBindings b;
        if (CTemplClass_MatchPartialSpec(e, args, b))
            fitting.emplace_back(e, std::move(b));
    }
    if (fitting.empty())
        return nullptr;
    size_t best = 0;
    for (size_t i = 1; i < fitting.size(); ++i)
        if (CTemplClass_AtLeastAsSpecialized(fitting[i].first, fitting[best].first) &&
            !CTemplClass_AtLeastAsSpecialized(fitting[best].first, fitting[i].first))
            best = i;
    for (size_t i = 0; i < fitting.size(); ++i)
        if (i != best && !(CTemplClass_AtLeastAsSpecialized(fitting[best].first, fitting[i].first) &&
                           !CTemplClass_AtLeastAsSpecialized(fitting[i].first, fitting[best].first))) {
            CError_Error(247);
            break;
        }
    chosen = std::move(fitting[best].second);
    return fitting[best].first;
}

namespace {

// ---- argument scopes -----------------------------------------------------

// The arguments an argument scope's parameters stand for, by those
// parameters' positions and level: what substitution into the template's
// own readings binds.
std::unordered_map<ScopeRecord *, TemplArg *> argScopeBindings;

std::vector<TemplArg *> argsByPosition(TemplArg *args)
{
    std::vector<TemplArg *> v;
    for (TemplArg *a = args; a; a = a->next)
        v.push_back(a);
    return v;
}

// An argument scope's names and bindings again, above `parent`.
ScopeRecord *argScopeAbove(ScopeRecord *scope, ScopeRecord *parent)
{
    ScopeRecord *copy = CScope_NewNamespace(nullptr, true);
    copy->parent = parent;
    CScope_AppendNames(copy, scope);
    if (auto it = argScopeBindings.find(scope); it != argScopeBindings.end())
        argScopeBindings[copy] = it->second;
    return copy;
}

// The namespace scope around a scope.
ScopeRecord *namespaceOf(ScopeRecord *scope)
{
    while (scope && (scope->ownerClass || scope->templateParams || !scope->name) && scope->parent)
        scope = scope->parent;
    return scope;
}

// ---- replay --------------------------------------------------------------

// Work the instances left for the end of the namespace-scope declaration:
// an inline member body, or an out-of-class definition read in its
// argument scope.
struct PendingWork {
    Object *function;  // a body
    TokenList tokens;
    ScopeRecord *argScope;  // a definition, or the scope of a function-template instance's body
    ScopeRecord *nspace;
    void *instance;
    bool isFunc;
    std::vector<TemplChainLink> chain;  // the instantiations that led to it, oldest first
    uint8_t memberTemplateLevel;        // a member template's definition: the level of its parameters
    // Such a definition under other names for the class's parameters (or
    // an enclosing class's): the scope binding them above the instance's
    // members, where the member template's instances are read.
    ScopeRecord *memberTemplateNames;
    // An out-of-class definition read where it was written: the instance's
    // body made from it with these arguments.
    TemplMemberDef *packedDef;
    TemplArg *packedArgs;
    // An out-of-class definition read from its tokens: the instance's
    // function it defines, when it is one of the class's own.
    Object *defines;
};
std::vector<PendingWork> pending;

// Where an instance made from a template reads that template's
// out-of-class member definitions, kept so that a definition written after
// the instance was made is read by it too.
struct InstanceReplay {
    ClassTemplateRecord *source;
    ScopeRecord *outer;
    std::vector<TemplArg *> args;
};
std::unordered_map<ClassTemplateRecord *, std::vector<std::pair<TemplClassInst *, InstanceReplay>>> replays;

// Does the definition of `m`, a member of `source` or of a class nested in
// it, start with a template head of its own after the source's list?
bool headedDefinition(Object *m, ClassTemplateRecord *source)
{
    if (m->type && m->type->kind == TK_FUNC && (static_cast<FunctionType *>(m->type)->flags & FUNC_FLAGS_TEMPLATE))
        return true;
    for (ClassType *c = m->nspace ? m->nspace->ownerClass : nullptr; c && c != source; c = enclosingClass(c))
        if (c->flags & CLASS_FLAGS_TEMPLATE)
            return true;
    return false;
}

// The instantiations under way when a member body of `instance` is
// queued, the instance's own making left out: a class made while another
// instance's body is read is nested in it, and so is every body it gets.
std::vector<TemplChainLink> chainBefore(void *instance)
{
    std::vector<TemplChainLink> chain = CTemplTool_CurrentChain();
    if (!chain.empty() && chain.back().subject == instance)
        chain.pop_back();
    return chain;
}

// The member function of `inst` that stands where `m` stands among the
// functions of its name in `source` (the instance's class body is read from
// the same tokens); null when there is none such.
Object *instanceFunction(ClassType *source, ClassType *inst, Object *m)
{
    ScopeObjectList *mine = CScope_FindName(source->members, m->name);
    ScopeObjectList *theirs = CScope_FindName(inst->members, m->name);
    for (; mine && theirs; mine = mine->next, theirs = theirs->next)
        if (mine->object == m) {
            auto *o = static_cast<Object *>(theirs->object);
            bool function = o->otype == ENTRY_KIND_OBJECT && o->type && o->type->kind == TK_FUNC;
            return function ? o : nullptr;
        }
    return nullptr;
}

// An out-of-class definition read packed: the instance's function made from
// it, when its arguments let it be (else the definition is read again).
bool queuePackedDefinition(TemplClassInst *inst, const InstanceReplay &at, TemplMemberDef *d)
{
    if (!d->member->nspace || d->member->nspace != at.source->members)
        return false;
    Object *mine = instanceFunction(at.source, inst, d->member);
    if (!mine || (static_cast<FunctionType *>(mine->type)->flags & FUNC_FLAGS_DEFINED))
        return false;
    TemplArg *args = CTemplTool_BoundArgList(at.source->templ.params, at.args);
    // The function found must be the one the definition's type names.
    TemplSubstContext ctx;
    ctx.bindings.args = args;
    ctx.tentative = true;
    Type *type = CTemplTool_SubstType(d->member->type, nullptr, &ctx);
    if (ctx.failed || !type || type->kind != TK_FUNC ||
        !CTemplFunc_SameMemberSignature(static_cast<FunctionType *>(type), static_cast<FunctionType *>(mine->type)))
        return false;
    if (!CTemplFunc_PackedBodyFits(d->member, mine, args, d->packed))
        return false;
    PendingWork w{};
    w.function = mine;
    w.instance = inst;
    w.chain = chainBefore(inst);
    w.packedDef = d;
    w.packedArgs = args;
    pending.push_back(w);
    return true;
}

void queueMemberDefinition(TemplClassInst *inst, const InstanceReplay &at, TemplMemberDef *d)
{
    if (d->packed && queuePackedDefinition(inst, at, d))
        return;
    PendingWork w{};
    w.tokens = d->declaration;
    // A definition under other parameter names than the class's: its names
    // must stay visible after the qualifier, where the instance's scope
    // brings only the class's, so its arguments lie over that scope.
    bool renamed = false;
    for (TemplateParam *a = d->params, *b = at.source->templ.params; a && b; a = a->next, b = b->next)
        renamed |= a->name != b->name;
    // A member template's definition is read outside the instance: the
    // qualifier puts its own template head's parameters, and these names
    // with them, above the instance's members. The names an enclosing
    // instance's replay gave the definition lie between.
    const bool headed = headedDefinition(d->member, at.source);
    TemplateParam *params = d->params ? d->params : at.source->templ.params;
    ScopeRecord *outer = at.outer;
    if (d->outerNames && d->outerNames->parent == at.outer)
        outer = d->outerNames;
    w.argScope = CTemplTool_NewArgScope(
        renamed && !headed && d->member->type && d->member->type->kind == TK_FUNC ? inst->members : outer, params,
        at.args);
    w.nspace = namespaceOf(at.outer);
    w.instance = inst;
    w.chain = chainBefore(inst);
    if (headed) {
        ScopeRecord *names = outer != at.outer ? argScopeAbove(outer, inst->members) : inst->members;
        if (renamed)
            names = CTemplTool_NewArgScope(names, params, at.args);
        if (names != inst->members)
            w.memberTemplateNames = names;
        // The next list is one level below the source's; the classes the
        // definition is read inside count their own levels.
        int level = (at.source->templ.params ? at.source->templ.params->level : 0) + 1;
        for (ScopeRecord *s = at.outer; s; s = s->parent)
            if (s->ownerClass && (s->ownerClass->flags & (CLASS_FLAGS_TEMPLATE | CLASS_FLAGS_TEMPL_INST)))
                --level;
        w.memberTemplateLevel = uint8_t(std::max(level, 1));
    } else if (d->member->nspace && d->member->nspace == at.source->members) {
        w.defines = instanceFunction(at.source, inst, d->member);
    }
    pending.push_back(w);
}
// The instances (and member classes of instances) named by explicit
// instantiations: every member function is generated once the pending work
// is read.
std::vector<ClassType *> explicitInstances;

int32_t declarationStart = -1;
TemplateParam *declarationParams = nullptr;

bool readPackedBody(const PendingWork &w);

void readPending(PendingWork &w)
{
    TemplReplayNoTrap noTrap;
    TemplReplayTokenState tokenState;
    CTemplTool_PushChain(w.chain);
    CTemplTool_PushInstantiation(w.instance, w.isFunc);
    if (w.packedDef) {
        // An explicit specialisation of the member may have come since.
        if (!(static_cast<FunctionType *>(w.function->type)->flags & FUNC_FLAGS_DEFINED)) {
            TemplSubstContext ctx;
            ctx.bindings.args = w.packedArgs;
            ctx.complete = true;
            CTemplFunc_InstantiateBody(&ctx, w.function, w.packedDef->packed, w.packedDef->member->nspace->ownerClass);
        }
        CTemplTool_PopInstantiation();
        CTemplTool_PopChain(w.chain);
        return;
    }
    if (w.function && readPackedBody(w)) {
        CTemplTool_PopInstantiation();
        CTemplTool_PopChain(w.chain);
        return;
    }
    int32_t index;
    CPrep_InsertTokens(&w.tokens, &index);
    next();
    if (w.function) {
        DeclaratorInfo info{};
        static_cast<FunctionType *>(w.function->type)->flags &= ~FUNC_FLAGS_DEFINED;
        CFunc_ParseFuncDef(w.function, &info, nullptr, true, 0, w.argScope);
    } else {
        ScopeState saved;
        CScope_SetNamespaceScope(w.nspace, &saved);
        CScope_Current = w.argScope;
        DeclaratorInfo info{};
        info.atNamespaceScope = 1;
        if (w.memberTemplateLevel)
            CTempl_ReplayMemberTemplate(w.memberTemplateLevel, w.memberTemplateNames);
        CParser_ParseDeclaration(&info);
        CScope_RestoreScope(&saved);
    }
    CPrep_RemoveTokens(&w.tokens, index);
    CTemplTool_PopInstantiation();
    CTemplTool_PopChain(w.chain);
}

// A default argument of a member of an instance that the instance's
// arguments do not let be read: read where a call uses it, its errors then
// reported, and never when no call does.
using DeferredDefault = TemplDeferredDefault;
// Keyed by the parameter's placeholder expression, which copies of the
// parameter list share.
std::unordered_map<ENode *, DeferredDefault> deferredDefaults;
// The kind of the placeholder dependent expression of a deferred default.
constexpr uint8_t kDeferredDefaultKind = 26;

// How many tokens a default argument read in a class template took, with
// its terminator, by the position of its first token: an instance reads the
// same tokens again and so knows where the default ends, `<` and `,` of
// template arguments included.
struct PositionKey {
    const void *source;
    uint32_t offset, line, column;
    bool operator==(const PositionKey &o) const
    {
        return source == o.source && offset == o.offset && line == o.line && column == o.column;
    }
};
struct PositionHash {
    size_t operator()(const PositionKey &k) const
    {
        return std::hash<const void *>()(k.source) ^ (size_t(k.offset) * 0x9e3779b1u) ^ (size_t(k.line) << 7) ^
               k.column;
    }
};
struct DefaultExtent {
    int32_t tokens;
    ENode *templ;    // as the template itself read it
    bool converted;  // to the parameter's type, which depends on no argument
};
std::unordered_map<PositionKey, DefaultExtent, PositionHash> defaultExtents;

// Inline member bodies of class templates: noted while the class body is
// read, read packed once it is complete, and found again by their text
// when an instance's copy of the class body queues its own.
std::vector<std::pair<ClassTemplateRecord *, TemplMemberDef *>> unreadBodies;
std::unordered_map<PositionKey, std::vector<TemplMemberDef *>, PositionHash> packedBodies;

PositionKey bodyKey(const TokenList &body)
{
    const SourceRef &pos = body.tokens[0].pos;
    return {pos.source, pos.offset, pos.line, pos.column};
}

// The same tokens, line ends aside (an instance reads the class body
// without them).
bool sameBody(const TokenList &a, const TokenList &b)
{
    uint32_t i = 0, j = 0;
    for (;;) {
        while (i < a.count && a.tokens[i].code == CTOK_EOL)
            ++i;
        while (j < b.count && b.tokens[j].code == CTOK_EOL)
            ++j;
        if (i == a.count || j == b.count)
            return i == a.count && j == b.count;
        const Token &x = a.tokens[i++], &y = b.tokens[j++];
        if (x.code != y.code || x.name != y.name || x.pos.source != y.pos.source || x.pos.offset != y.pos.offset)
            return false;
    }
}

// A template whose members see no other template's parameters: the
// instance's own arguments are all its bodies need.
bool outermostTemplate(const ClassTemplateRecord *r)
{
    if (r->enclosing || r->templ.origin)
        return false;
    int lists = 0;
    for (const ScopeRecord *s = r->members->parent; s; s = s->parent) {
        if (s->ownerClass || s->parameters)
            return false;
        lists += s->templateParams != 0;
    }
    return lists <= 1;
}

// Where each instance read its class body from, and with which arguments.
std::unordered_map<TemplClassInst *, InstanceReplay> instanceSources;

// An inline member of an instance whose template's body was read packed:
// the instance's body made from it, true; false leaves it to the tokens.
bool readPackedBody(const PendingWork &w)
{
    auto bodies = w.tokens.count ? packedBodies.find(bodyKey(w.tokens)) : packedBodies.end();
    ClassType *owner = w.function->nspace ? w.function->nspace->ownerClass : nullptr;
    if (bodies == packedBodies.end() || !owner || !(owner->flags & CLASS_FLAGS_TEMPL_INST))
        return false;
    auto at = instanceSources.find(static_cast<TemplClassInst *>(owner));
    if (at == instanceSources.end())
        return false;
    const InstanceReplay &replay = at->second;
    TemplMemberDef *def = nullptr;
    for (TemplMemberDef *d : bodies->second)
        if (d->member->nspace == replay.source->members && sameBody(d->tokens, w.tokens))
            def = d;
    if (!def)
        return false;
    // The arguments bind the parameters of the template the body was read in.
    TemplArg *args = CTemplTool_BoundArgList(replay.source->templ.params, replay.args);
    if (!CTemplFunc_PackedBodyFits(def->member, w.function, args, def->packed))
        return false;
    TemplSubstContext ctx;
    ctx.bindings.args = args;
    ctx.complete = true;
    static_cast<FunctionType *>(w.function->type)->flags &= ~FUNC_FLAGS_DEFINED;
    CTemplFunc_InstantiateBody(&ctx, w.function, def->packed, def->member->nspace->ownerClass);
    return true;
}

void readInlineBodies(ClassTemplateRecord *r)
{
    std::vector<TemplMemberDef *> mine;
    size_t kept = 0;
    for (auto &entry : unreadBodies) {
        if (entry.first == r)
            mine.push_back(entry.second);
        else
            unreadBodies[kept++] = entry;
    }
    unreadBodies.resize(kept);
    if (!outermostTemplate(r))
        return;
    for (TemplMemberDef *d : mine) {
        CTemplFunc_ParseClassTemplMemberBody(r, d, true);
        if (d->packed)
            packedBodies[bodyKey(d->tokens)].push_back(d);
    }
}

// The bindings of the argument scopes around a scope, innermost first: a
// member of Outer<int>::In<char> sees both lists.
TemplArg *bindingsAround(ScopeRecord *scope)
{
    TemplArg *head = nullptr, **tail = &head;
    for (ScopeRecord *s = scope; s; s = s->parent) {
        auto it = argScopeBindings.find(s);
        if (it == argScopeBindings.end())
            continue;
        for (TemplArg *a = it->second; a; a = a->next) {
            TemplArg *copy = globalRecord<TemplArg>();
            *copy = *a;
            copy->next = nullptr;
            *tail = copy;
            tail = &copy->next;
        }
    }
    return head;
}

// An object declared in a class template: an instance has its own.
bool inClassTemplate(const Object *o)
{
    for (ScopeRecord *s = o->nspace; s; s = s->parent)
        if (s->ownerClass && (s->ownerClass->flags & CLASS_FLAGS_TEMPLATE) &&
            !(s->ownerClass->flags & CLASS_FLAGS_TEMPL_INST))
            return true;
    return false;
}

// `e` names an object a class template declares.
bool namesOwnObject(const ENode *e)
{
    if (!e)
        return false;
    if (e->type == EOBJREF && e->object && e->object->otype == ENTRY_KIND_OBJECT && inClassTemplate(e->object))
        return true;
    for (const ENode *o : {e->left, e->right, e->third, e->fourth})
        if (namesOwnObject(o))
            return true;
    for (const ENodeList *l = e->args; l; l = l->next)
        if (namesOwnObject(l->node))
            return true;
    return false;
}

// `instance`, or an instance it is nested in, is made from `templ`.
bool madeFrom(ClassType *instance, const ClassType *templ)
{
    if (!instance || !templ || !(templ->flags & CLASS_FLAGS_TEMPLATE))
        return false;
    for (ScopeRecord *s = instance->members; s; s = s->parent)
        if (ClassType *c = s->ownerClass;
            c && (c->flags & CLASS_FLAGS_TEMPL_INST) && CTemplTool_AsTemplClassInst(c)->templ == templ)
            return true;
    return false;
}

// A static data member that the template of `instance`, or of an instance
// it is nested in, declares: substitution takes the instance's.
bool instanceHasCounterpart(const Object *o, ClassType *instance)
{
    return o->datatype == DATA_KIND_DATA && madeFrom(instance, o->nspace ? o->nspace->ownerClass : nullptr);
}

// `&C::m` or `&C::f`, C the template of `instance` (or of one it is nested
// in) and the member its own: substitution names the instance's member.
bool instanceMemberPointer(const ENode *e, ClassType *instance)
{
    const auto *info = static_cast<const CallInfo *>(e->payload);
    if (!info || !info->flags[0] || !info->flags[1] || info->object || info->templateArgs || !info->candidates ||
        info->namingClass != info->memberClass || !madeFrom(instance, info->memberClass))
        return false;
    for (const ScopeObjectList *l = info->candidates; l; l = l->next) {
        const uint8_t kind = CScope_EntryKind(l->object);
        if (kind == ENTRY_OBJECT) {
            const auto *o = static_cast<const Object *>(l->object);
            if (!o->nspace || o->nspace->ownerClass != info->memberClass)
                return false;
        } else if (kind != ENTRY_MEMBERVAR || l->next) {
            return false;
        }
    }
    return true;
}

// The callee of a dependent call `f(t)` by an unqualified name that only
// functions outside any class template answered: the template's reading
// keeps the functions visible where it was written, and the instance's call
// adds those the arguments' namespaces give.
bool freeFunctionSet(const ENode *callee)
{
    if (!callee || callee->type != EOBJACCESS || !callee->payload)
        return false;
    const auto *info = static_cast<const CallInfo *>(callee->payload);
    if (!info->lookupName || info->object || info->flags[0] || !info->candidates)
        return false;
    for (const ScopeObjectList *l = info->candidates; l; l = l->next)
        if (CScope_EntryKind(l->object) != ENTRY_OBJECT || inClassTemplate(static_cast<const Object *>(l->object)))
            return false;
    return true;
}

// The template's reading of a default or a constant can be built for an
// instance by substitution: its dependent forms are those substitution
// rebuilds, and it names no object of the template (whose counterpart is
// the instance's) but the static data members of `instance`'s template,
// which substitution rebinds. Calls of free functions by an unqualified
// name keep what the template saw; other calls and names that depend on the
// arguments are read again instead.
bool substitutable(ENode *e, ClassType *instance = nullptr)
{
    if (!e)
        return true;
    switch (e->type) {
    case ETEMPLDEP:
        switch (e->subkind) {
        case 0:
        case 1:
        case 2:
        case 3:
        case 9:
        case 10:
        case 11:
        case 14:
        case 15:
        case 16:
        case 17:
        case 18:
        case 19: break;
        case 7:
            if (!freeFunctionSet(e->left))
                return false;
            for (ENodeList *l = e->args; l; l = l->next)
                if (!substitutable(l->node, instance))
                    return false;
            return true;
        default: return false;
        }
        break;
    case EOBJREF:
        if (!e->object || e->object->otype != ENTRY_KIND_OBJECT ||
            (inClassTemplate(e->object) && !instanceHasCounterpart(e->object, instance)))
            return false;
        break;
    case EOBJACCESS:
        if (!instanceMemberPointer(e, instance))
            return false;
        break;
    case ECTORINIT:
    case ESTMT: return false;
    default: break;
    }
    for (ENode *o : {e->left, e->right, e->third, e->fourth})
        if (!substitutable(o, instance))
            return false;
    for (ENodeList *l = e->args; l; l = l->next)
        if (!substitutable(l->node, instance))
            return false;
    return true;
}

PositionKey currentTokenKey()
{
    const SourceRef &pos = CPrep_CurrentTokenRecord()->pos;
    return {pos.source, pos.offset, pos.line, pos.column};
}

// Up to the `,` or `)` that ends a default argument, bracket pairs
// balanced; the terminator is left current.
void skipDefault()
{
    int depth = 0;
    for (;; next()) {
        int16_t c = CurTokenCode;
        if (c == 0 || (depth == 0 && (c == ',' || c == ')' || c == ';')))
            return;
        if (c == '(' || c == '[' || c == '{')
            ++depth;
        else if (c == ')' || c == ']' || c == '}')
            --depth;
    }
}

}  // namespace

namespace {

// A default of a function template's instance, whose declaration is read
// again in its argument scope: the template's reading with the arguments
// put in, when substitution builds all of it.
bool functionInstanceDefault(FunctionParam *param)
{
    if (CTemplTool_InTemplateContext())
        return false;
    auto known = defaultExtents.find(currentTokenKey());
    if (known == defaultExtents.end() || !substitutable(known->second.templ))
        return false;
    TemplArg *bindings = bindingsAround(CScope_Current);
    if (!bindings)
        return false;
    ENode *value = known->second.templ;
    if (!known->second.converted) {
        TemplSubstContext ctx{{bindings}};
        value = CTemplTool_SubstExpr(value, &ctx);
        if (CTemplTool_IsDependentExpr(value) || CTemplTool_IsDependentType(param->type))
            return false;
        value = CExpr_ConvertForInit(value, param->type, param->qual, true);
    }
    for (int32_t i = 1; i < known->second.tokens && CurTokenCode; ++i)
        next();
    param->dexpr = CInline_CopyExpression(value, 1);
    return true;
}

}  // namespace

bool CTemplClass_IsPatternMemberPointer(Type *type)
{
    if (!type || type->kind != TK_MEMBERPOINTER)
        return false;
    ClassType *c = static_cast<MemberPointerType *>(type)->ty2;
    for (ScopeRecord *s = c ? c->members : nullptr; s; s = s->parent)
        if (s->ownerClass && (s->ownerClass->flags & CLASS_FLAGS_TEMPLATE) &&
            !(s->ownerClass->flags & CLASS_FLAGS_TEMPL_INST))
            return true;
    return false;
}

bool CTemplClass_InstanceDefaultArgument(FunctionParam *param)
{
    if (!CTemplTool_InsideInstance(CScope_CurrentClass) || !CTemplTool_InstantiationTop)
        return functionInstanceDefault(param);
    int32_t start = 0;
    CPrep_GetTokenPosition(&start);
    --start;
    auto known = defaultExtents.find(currentTokenKey());
    ENode *templ = nullptr;
    bool converted = false;
    if (known != defaultExtents.end()) {
        for (int32_t i = 1; i < known->second.tokens && CurTokenCode; ++i)
            next();
        if (substitutable(known->second.templ, CScope_CurrentClass))
            templ = known->second.templ, converted = known->second.converted;
    } else {
        skipDefault();
    }
    int32_t end = 0;
    CPrep_GetTokenPosition(&end);
    DeferredDefault d{};
    CPrep_CopyTokenRange(&d.tokens, start, end);
    // The class's members, not the parameter list's scope, which goes with
    // the declaration; the class's scopes lead to the argument scope.
    d.scope = CScope_CurrentClass->members;
    d.tclass = CScope_CurrentClass;
    d.instance = CTemplTool_InstantiationTop->subject;
    d.type = param->type;
    d.qual = param->qual;
    d.templ = templ;
    d.converted = converted;
    ENode *placeholder = CExpr_NewTemplDepNode(kDeferredDefaultKind);
    ENode *kept = CInline_CopyExpression(placeholder, 1);
    deferredDefaults.emplace(kept, d);
    param->dexpr = kept;
    return true;
}

int32_t CTemplClass_DefaultArgumentStart()
{
    int32_t start = 0;
    CPrep_GetTokenPosition(&start);
    return start - 1;
}

namespace {

// The key of the reading that began at `start`, found by stepping back to
// its first token and on again to the current one; `end` is where the
// reading stands now.
PositionKey keyOfReadingAt(int32_t start, int32_t *end)
{
    CPrep_GetTokenPosition(end);
    int32_t at = *end;
    CPrep_RestoreTokenPosition(start);
    next();
    PositionKey key = currentTokenKey();
    CPrep_RestoreTokenPosition(at);
    return key;
}

}  // namespace

void CTemplClass_NoteDefaultArgument(int32_t start, FunctionParam *param)
{
    if (!CTemplTool_InTemplateContext() || (CurTokenCode != ',' && CurTokenCode != ')'))
        return;
    int32_t end = 0;
    PositionKey key = keyOfReadingAt(start, &end);
    // The first reading is the template's own; an instance that reads a
    // member template's text again has bound the outer arguments in it.
    const bool converted = !CTemplTool_IsDependentType(param->type) && !CTemplTool_IsDependentExpr(param->dexpr) &&
                           !CTemplClass_IsPatternMemberPointer(param->type);
    auto [it, fresh] = defaultExtents.try_emplace(key, DefaultExtent{end - start, param->dexpr, converted});
    if (!fresh)
        it->second.tokens = end - start;
}

namespace {

// The integral constants of class templates (bounds, widths, enumerator
// values), as the template read them, by their first token.
std::unordered_map<PositionKey, DefaultExtent, PositionHash> constantExtents;

}  // namespace

ENode *CTemplClass_InstanceConstant()
{
    if (!CTemplTool_InsideInstance(CScope_CurrentClass) || !CTemplTool_InstantiationTop)
        return nullptr;
    auto known = constantExtents.find(currentTokenKey());
    if (known == constantExtents.end() || !substitutable(known->second.templ, CScope_CurrentClass))
        return nullptr;
    // The names that depend on no argument stay those the template saw;
    // what is still dependent (a member template's own parameters) is read
    // again. Its static data members are the instance's.
    TemplSubstContext ctx{{bindingsAround(CScope_Current)}};
    ctx.instance = CScope_CurrentClass;
    ENode *value = CTemplTool_SubstExpr(known->second.templ, &ctx);
    if (CTemplTool_IsDependentExpr(value))
        return nullptr;
    for (int32_t i = 1; i < known->second.tokens && CurTokenCode; ++i)
        next();
    return CExpr_DecayAndFoldConstObject(value);
}

namespace {

// The in-class initialisers of a class template's integral static
// constants whose values depend on its parameters.
std::unordered_map<Object *, ENode *> dependentValues;

}  // namespace

void CTemplClass_NoteDependentValue(Object *member, ENode *value)
{
    dependentValues[member] = CInline_CopyExpression(value, 1);
}

const ENode *CTemplClass_KeptDependentValue(const Object *member)
{
    auto it = dependentValues.find(const_cast<Object *>(member));
    return it == dependentValues.end() ? nullptr : it->second;
}

ENode *CTemplClass_DependentValue(Object *member)
{
    auto it = dependentValues.find(member);
    return it == dependentValues.end() ? nullptr : CInline_CopyExpression(it->second, 1);
}

void CTemplClass_NoteConstant(int32_t start, ENode *value)
{
    if (!CTemplTool_InTemplateContext() || CTemplTool_InsideInstance(CScope_CurrentClass))
        return;
    int32_t end = 0;
    PositionKey key = keyOfReadingAt(start, &end);
    constantExtents.try_emplace(key, DefaultExtent{end - start, CInline_CopyExpression(value, 1), false});
}

ENode *CTemplClass_DeferredDefault(FunctionParam *param)
{
    auto it = param->dexpr ? deferredDefaults.find(param->dexpr) : deferredDefaults.end();
    if (it == deferredDefaults.end())
        return nullptr;
    DeferredDefault &d = it->second;
    if (d.value)
        return d.value;
    TemplReplayNoTrap noTrap;
    TemplReplayTokenState tokenState;
    CTemplTool_PushInstantiation(d.instance, false);
    ScopeState saved;
    CScope_SetNamespaceScope(namespaceOf(d.scope), &saved);
    CScope_Current = d.scope;
    CScope_CurrentClass = d.tclass;
    ENode *value = nullptr;
    bool converted = false;
    if (d.templ && d.converted && !namesOwnObject(d.templ)) {
        value = d.templ;
        converted = true;
    } else if (d.templ) {
        // The names that depend on no argument stay those the template
        // saw where it was defined; its static data members are the
        // instance's.
        TemplSubstContext ctx{{bindingsAround(d.scope)}};
        ctx.instance = d.tclass;
        // Reported where the default is written, as a reading of its
        // tokens would be.
        SourceRef before;
        if (d.tokens.count)
            CError_SetPosOverride(&d.tokens.tokens[0].pos, &before);
        value = CTemplTool_SubstExpr(d.templ, &ctx);
        if (d.tokens.count)
            CError_RestorePosOverride(&before);
        if (CTemplTool_IsDependentExpr(value))
            value = nullptr;
        converted = value && d.converted;
    }
    if (!value) {
        int32_t index;
        CPrep_InsertTokens(&d.tokens, &index);
        next();
        value = CExpr_ParseAssignmentExpr();
        CPrep_RemoveTokens(&d.tokens, index);
    }
    if (!converted)
        value = CExpr_ConvertForInit(value, d.type, d.qual, true);
    CScope_RestoreScope(&saved);
    CTemplTool_PopInstantiation();
    d.value = CInline_CopyExpression(value, 1);
    return d.value;
}

bool CTemplClass_MatchType(Type *pattern, uint32_t pq, Type *actual, uint32_t aq, uint8_t level,
                           std::vector<TemplArg *> &bound)
{
    TemplMatchBindings b;
    b.args = bound;
    b.level = level;
    b.loose = true;
    if (!CTemplFunc_MatchTypes(pattern, pq, actual, aq, b))
        return false;
    if (!CTemplFunc_ComputedArgsAgree(b, false))
        return false;
    bound = std::move(b.args);
    return true;
}

ScopeRecord *CTemplClass_NamespaceOf(ScopeRecord *scope) { return namespaceOf(scope); }

void CTemplClass_QueueFunctionBody(Object *function, const TokenList *tokens, ScopeRecord *argScope,
                                   std::vector<TemplChainLink> chain)
{
    PendingWork w{};
    w.chain = std::move(chain);
    w.function = function;
    w.tokens = *tokens;
    w.argScope = argScope;
    w.instance = function;
    w.isFunc = true;
    pending.push_back(w);
}

void CTemplClass_SetDeclarationStart(int32_t index, TemplateParam *params)
{
    declarationStart = index;
    declarationParams = params;
}

void CTemplClass_GetDeclarationStart(int32_t *index, TemplateParam **params)
{
    *index = declarationStart;
    *params = declarationParams;
}

void CTemplClass_KeepDeclaration(TemplMemberDef *def)
{
    if (declarationStart < 0)
        return;
    int32_t end;
    CPrep_GetTokenPosition(&end);
    CPrep_CopyTokenRange(&def->declaration, declarationStart, end);
    def->params = declarationParams;
    declarationStart = -1;
}

bool CTemplClass_QueueMemberBody(Object *function, ClassType *context, const TokenList *tokens)
{
    ClassType *owner = function->nspace ? function->nspace->ownerClass : nullptr;
    if (!CTemplTool_InsideInstance(owner))
        owner = context;
    if (!CTemplTool_InsideInstance(owner))
        return false;
    for (ScopeRecord *s = owner->members; s; s = s->parent)
        if (s->ownerClass && (s->ownerClass->flags & CLASS_FLAGS_TEMPL_INST) &&
            static_cast<TemplClassInst *>(s->ownerClass)->explicitlyInstantiated == 2) {
            // Defined where the instance is instantiated.
            static_cast<FunctionType *>(function->type)->flags &= ~FUNC_FLAGS_DEFINED;
            return true;
        }
    if (tokens->count) {
        PendingWork w{};
        w.function = function;
        w.tokens = *tokens;
        for (ScopeRecord *s = owner->members; s; s = s->parent)
            if (s->ownerClass && (s->ownerClass->flags & CLASS_FLAGS_TEMPL_INST))
                w.instance = s->ownerClass;
        w.chain = chainBefore(w.instance);
        // A friend defined in its class is read in the class's scope.
        if (!CDecl_IsMemberFunctionType(function->type) && context)
            w.argScope = context->members;
        pending.push_back(w);
    }
    return true;
}

namespace {

// A class member of a class template defined outside it
// (`template<class T> struct A<T>::In { ... };`): the body of the
// template's class, read again for each instance's own copy.
using MemberClassDef = TemplMemberClassDef;
std::unordered_map<ClassTemplateRecord *, std::vector<MemberClassDef>> memberClassDefs;
// The member templates of instances that an explicit specialisation
// defined (`template<> template<class U> struct A<int>::In`).
std::unordered_set<ClassTemplateRecord *> specialisedMembers;
// A partial specialisation of a member template is read again for an
// instance, in a scope that binds the class's parameters.
bool readingInstanceSpec = false;

// A definition may name the parameters otherwise than the declaration did:
// the body is read by the definition's names.
void takeDefinitionNames(TemplateParam *declared, TemplateParam *defined)
{
    for (; declared && defined; declared = declared->next, defined = defined->next)
        declared->name = defined->name;
}

// A definition of `r` outside its class under `params`: with other
// parameters, or `again` for one defined already, message 33 and false, the
// class key at `start` current again; otherwise the declared list takes the
// definition's names and defaults.
bool takeDefinition(ClassTemplateRecord *r, TemplateParam *params, bool again, int32_t start)
{
    if (again || !CTemplTool_EqualParamLists(r->templ.params, params)) {
        CError_Error(33, r->name->text);
        CPrep_RestoreTokenPosition(start);
        CurTokenCode = CPrep_RereadCurrentToken(true);
        return false;
    }
    takeDefinitionNames(r->templ.params, params);
    mergeDefaults(r->templ.params, params);
    return true;
}

// The definition's parameter names (`outer` and `own`, the lists of its
// two heads) in a scope of their own above `members`, where the member
// template's body reads them: the scope the declaration opened lies under
// the qualifying class's members while the declaration is read.
ScopeRecord *definitionNames(ScopeRecord *members, TemplateParam *outer, TemplateParam *own)
{
    ScopeRecord *names = CTemplTool_OpenParamScope();
    names->parent = members;
    for (TemplateParam *list : {outer, own})
        for (TemplateParam *p = list; p; p = p->next)
            CTemplTool_DeclareTemplParam(names, p);
    return names;
}

// The member template an instance's class body defined, made ready for a
// definition of its own: an empty class again, its instances kept.
void undefine(ClassTemplateRecord *r, uint8_t key)
{
    ClassTemplateRecord keep = *r;
    ScopeRecord *parent = r->members->parent;
    *r = ClassTemplateRecord{};
    CDecl_DeclareClass(parent, keep.name, r, key, false);
    r->flags |= CLASS_FLAGS_TEMPLATE | (keep.flags & CLASS_FLAGS_LOCAL);
    r->chainNext = keep.chainNext;
    r->templ = keep.templ;
    r->instances = keep.instances;
    r->enclosing = keep.enclosing;
    r->eflags = keep.eflags;
    replays.erase(r);
    memberClassDefs.erase(r);
}

// Reads `body` (from the base clause or `{` to `}`) as the definition of
// `mine`, a member class of `inst`, in the instance's scope.
void readMemberClassBody(TemplClassInst *inst, ClassType *mine, uint8_t key, const TokenList &body)
{
    CTemplTool_PushInstantiation(inst, false);
    {
        TemplReplayNoTrap noTrap;
        TemplReplayTokenState tokenState;
        ScopeState saved;
        CScope_SetNamespaceScope(namespaceOf(inst->members), &saved);
        CScope_Current = inst->members;
        CScope_CurrentClass = inst;
        int32_t index;
        CPrep_InsertTokens(&body, &index);
        next();
        DeclaratorInfo info{};
        info.type = mine;
        CDecl_ParseClassSpecifier(&info, key, false, 0);
        CPrep_RemoveTokens(&body, index);
        CScope_RestoreScope(&saved);
    }
    CTemplTool_PopInstantiation();
}

// Reads the definition into the instance's copy of the class, with the
// definition's parameter names bound to the instance's arguments.
void defineMemberClass(TemplClassInst *inst, const std::vector<TemplArg *> &args, const MemberClassDef &d)
{
    if (d.partialSpec) {
        // The declaration read again with the class's parameters bound to
        // the instance's arguments: the instance's member template gets the
        // partial specialisation.
        CTemplTool_PushInstantiation(inst, false);
        {
            TemplReplayNoTrap noTrap;
            TemplReplayTokenState tokenState;
            ScopeState saved;
            CScope_SetNamespaceScope(namespaceOf(inst->members), &saved);
            CScope_Current = CTemplTool_NewArgScope(inst->members, d.params, args);
            ScopeRecord *names = CTemplTool_OpenParamScope();
            for (TemplateParam *p = d.memberParams; p; p = p->next)
                CTemplTool_DeclareTemplParam(names, p);
            int32_t index;
            CPrep_InsertTokens(&d.body, &index);
            next();
            const bool was = std::exchange(readingInstanceSpec, true);
            CTemplClass_DefineMemberClass(d.memberParams, false);
            readingInstanceSpec = was;
            CPrep_RemoveTokens(&d.body, index);
            CScope_RestoreScope(&saved);
        }
        CTemplTool_PopInstantiation();
        return;
    }
    Type *t = CScope_FindLocalTypeName(inst->members, d.name);
    auto *mine = t && t->kind == TK_CLASS ? static_cast<ClassType *>(t) : nullptr;
    if (!mine || (mine->flags & CLASS_FLAGS_DEFINED) || !mine->members)
        return;
    ScopeRecord *argScope = CTemplTool_NewArgScope(mine->members->parent, d.params, args);
    if (d.memberParams) {
        // The instance's member template: read as a template whose body
        // sees the instance's arguments and its own parameters.
        ClassTemplateRecord *r = asTemplate(mine);
        if (!r || !CTemplTool_EqualParamLists(r->templ.params, d.memberParams))
            return;
        takeDefinitionNames(r->templ.params, d.memberParams);
        CTemplTool_PushInstantiation(inst, false);
        {
            TemplReplayNoTrap noTrap;
            TemplReplayTokenState tokenState;
            ScopeState saved;
            CScope_SetNamespaceScope(namespaceOf(inst->members), &saved);
            CScope_Current = argScope;
            ScopeRecord *names = CTemplTool_OpenParamScope();
            for (TemplateParam *p = r->templ.params; p; p = p->next)
                CTemplTool_DeclareTemplParam(names, p);
            r->members->parent = names;
            r->body = d.body;
            int32_t index;
            CPrep_InsertTokens(&d.body, &index);
            next();
            readTemplateBody(r, d.key);
            CPrep_RemoveTokens(&d.body, index);
            CScope_RestoreScope(&saved);
        }
        CTemplTool_PopInstantiation();
        return;
    }
    mine->members->parent = argScope;
    readMemberClassBody(inst, mine, d.key, d.body);
}

}  // namespace

bool CTemplClass_DefineMemberClass(TemplateParam *params, bool specialised)
{
    const uint8_t key = CurTokenCode == CTOK_STRUCT  ? CLASS_MODE_STRUCT
                        : CurTokenCode == CTOK_UNION ? CLASS_MODE_UNION
                                                     : CLASS_MODE_CLASS;
    int32_t start;
    CPrep_GetTokenPosition(&start);
    next();
    LookupResult r{};
    ClassType *c = nullptr;
    if (CScope_ParseTagName(&r) && r.type && r.type->kind == TK_CLASS && r.qualified)
        c = static_cast<ClassType *>(r.type);
    ClassType *owner = c ? enclosingClass(c) : nullptr;
    ClassTemplateRecord *templ = owner && (owner->flags & CLASS_FLAGS_TEMPLATE) &&
                                         !(owner->flags & CLASS_FLAGS_TEMPL_INST) && !(c->flags & CLASS_FLAGS_TEMPLATE)
                                     ? CTemplTool_AsClassTemplate(owner)
                                     : nullptr;
    const bool body = CurTokenCode == '{' || CurTokenCode == ':';
    // An explicit specialisation is a class of its own, whose member
    // templates are defined as a plain class's are.
    const bool plainOwner = !owner || !(owner->flags & (CLASS_FLAGS_TEMPLATE | CLASS_FLAGS_TEMPL_INST)) ||
                            ((owner->flags & CLASS_FLAGS_TEMPL_INST) && !specialised &&
                             CTemplTool_AsTemplClassInst(owner)->explicitlySpecialised);
    if (c && body && (c->flags & CLASS_FLAGS_TEMPLATE) && !(c->flags & CLASS_FLAGS_TEMPL_INST) && plainOwner &&
        CScope_Current->templateParams) {
        // `template<class T> struct S::In { ... }` of a class template
        // declared in a class or namespace: its definition, whose body sees
        // the names of where the template was declared.
        auto *r = CTemplTool_AsClassTemplate(c);
        if (!takeDefinition(r, params, r->flags & CLASS_FLAGS_DEFINED, start))
            return false;
        if (owner && (owner->flags & CLASS_FLAGS_TEMPL_INST)) {
            r->members->parent = definitionNames(owner->members, nullptr, params);
        } else {
            CScope_Current->parent = owner ? owner->members : namespaceOf(r->members->parent);
            r->members->parent = CScope_Current;
        }
        declarationEnd(r, key);
        return true;
    }
    auto *id = r.type && r.type->kind == TK_TEMPLDEP && r.qualified ? static_cast<TemplDepType *>(r.type) : nullptr;
    if (id && id->dtype == 2 && CurTokenCode == '>' && CScope_Current->templateParams) {
        // `template<class T> struct S::In<T*> { ... }`: a partial
        // specialisation of a member template of a class, declared outside
        // it; its body sees the class's members.
        auto *spec = static_cast<ClassType *>(id->first);
        ClassType *in = enclosingClass(spec);
        TemplateParam *classParams = nullptr;
        int32_t kept;
        CTemplClass_GetDeclarationStart(&kept, &classParams);
        ClassTemplateRecord *outer = in && !(in->flags & CLASS_FLAGS_TEMPL_INST) ? asTemplate(in) : nullptr;
        if (asTemplate(spec) && in) {
            // In a class template (`template<class T> template<class U>
            // struct A<T>::In<U*>`), for the template's member template
            // and for each instance's own.
            MemberClassDef d{spec->name, key, classParams, {}, params, 1};
            const bool perInstance = outer && classParams && classParams != params;
            reportDefaults(params);
            next();
            // The body sees the class's members and the definition's names;
            // read again for an instance it sees the arguments already.
            if (!(in->flags & (CLASS_FLAGS_TEMPLATE | CLASS_FLAGS_TEMPL_INST)))
                CScope_Current->parent = in->members;
            else if (!readingInstanceSpec)
                definitionNames(in->members, perInstance ? classParams : nullptr, params);
            declarePartialSpec(asTemplate(spec), in->members, params, static_cast<TemplArg *>(id->second), key, 0);
            if (perInstance && CurTokenCode == ';') {
                int32_t end;
                CPrep_GetTokenPosition(&end);
                CPrep_CopyTokenRange(&d.body, start - 1, end);
                dropNewlines(&d.body);
                if (auto made = replays.find(outer); made != replays.end())
                    for (auto &[inst, at] : made->second)
                        defineMemberClass(inst, at.args, d);
                memberClassDefs[outer].push_back(std::move(d));
            }
            return true;
        }
    }
    ClassTemplateRecord *member = c && !(c->flags & CLASS_FLAGS_TEMPL_INST) ? asTemplate(c) : nullptr;
    if (member && body && CScope_Current->templateParams && owner && (owner->flags & CLASS_FLAGS_TEMPL_INST) &&
        specialised) {
        // `template<> template<class U> struct A<int>::In { ... }`: the
        // member template of the instance takes this definition in place of
        // the one the class template gave it.
        if (!takeDefinition(member, params, specialisedMembers.count(member), start))
            return false;
        specialisedMembers.insert(member);
        if (member->flags & CLASS_FLAGS_DEFINED)
            undefine(member, key);
        member->members->parent = definitionNames(owner->members, nullptr, params);
        declarationEnd(member, key);
        return true;
    }
    TemplateParam *classParams = nullptr;
    int32_t kept;
    CTemplClass_GetDeclarationStart(&kept, &classParams);
    ClassTemplateRecord *outer = owner && !(owner->flags & CLASS_FLAGS_TEMPL_INST) ? asTemplate(owner) : nullptr;
    if (member && body && outer && classParams && classParams != params && CScope_Current->templateParams) {
        // `template<class T> template<class U> struct A<T>::In { ... }`: a
        // member template of a class template, defined for the template and
        // read again into each instance's own member template.
        if (!takeDefinition(member, params, member->flags & CLASS_FLAGS_DEFINED, start))
            return false;
        member->members->parent = definitionNames(owner->members, classParams, params);
        declarationEnd(member, key);
        MemberClassDef d{c->name, key, classParams, member->body, params, 0};
        if (auto made = replays.find(outer); made != replays.end())
            for (auto &[inst, at] : made->second)
                defineMemberClass(inst, at.args, d);
        memberClassDefs[outer].push_back(std::move(d));
        return true;
    }
    bool templated = c && (c->flags & (CLASS_FLAGS_TEMPLATE | CLASS_FLAGS_TEMPL_INST));
    for (ClassType *k = owner; k && !templated; k = enclosingClass(k))
        templated = k->flags & (CLASS_FLAGS_TEMPLATE | CLASS_FLAGS_TEMPL_INST);
    if (owner && !templated && body)
        // `template<class T> struct S::In { ... }`: neither In nor a class
        // around it is a template, so the head declares nothing.
        CError_Error(130);
    if (!templ || (CurTokenCode != '{' && CurTokenCode != ':')) {
        // Not a class member of a class template: read as any other.
        CPrep_RestoreTokenPosition(start);
        CurTokenCode = CPrep_RereadCurrentToken(true);
        return false;
    }
    // A second definition is reported by the class reader, which reads it
    // into a class of its own; the instances keep the first.
    const bool defined = c->flags & CLASS_FLAGS_DEFINED;
    MemberClassDef d{c->name, key, params, {}, nullptr, 0};
    keepBody(&d.body);
    DeclaratorInfo info{};
    info.type = c;
    CDecl_ParseClassSpecifier(&info, key, true, 0);
    if (CurTokenCode != ';')
        CError_ErrorSkipConstruct(24);
    if (defined)
        return true;
    // Instances made before the definition was read take it now.
    if (auto made = replays.find(templ); made != replays.end())
        for (auto &[inst, at] : made->second)
            defineMemberClass(inst, at.args, d);
    memberClassDefs[templ].push_back(std::move(d));
    return true;
}

namespace {

// The instance whose class body is being read: member classes defined in
// it wait until they must be complete.
TemplClassInst *bodyInstance = nullptr;

struct KeptMemberClass {
    TemplClassInst *instance;
    uint8_t key;
    TokenList body;  // from the base clause or `{` to `}`
};
std::unordered_map<ClassType *, KeptMemberClass> keptMemberClasses;
// Their order of declaration, for reading all that are left.
std::vector<ClassType *> keptMemberOrder;

}  // namespace

bool CTemplClass_DeferMemberClass(ClassType *member, uint8_t key)
{
    TemplClassInst *inst = bodyInstance;
    if (!inst || !member->name || !member->members || CScope_Current != inst->members ||
        member->members->parent != inst->members ||
        (member->flags & (CLASS_FLAGS_DEFINED | CLASS_FLAGS_TEMPLATE | CLASS_FLAGS_TEMPL_INST)) ||
        keptMemberClasses.count(member))
        return false;
    const int16_t code = CurTokenCode;
    int32_t position;
    CPrep_GetTokenPosition(&position);
    KeptMemberClass kept{inst, key, {}};
    // The body is read once; the stream goes back to its start only when
    // the class must be read now.
    CPrep_CollectTokens(&kept.body, nullptr);
    CPrep_DropNewlinesAhead();
    dropNewlines(&kept.body);
    if (!kept.body.count || next() != ';') {
        // Declarators after the body (`struct In { } m;`) need the class
        // now.
        CPrep_SetTokenPosition(position);
        CPrep_DropNewlinesAhead();
        CurTokenCode = code;
        return false;
    }
    keptMemberClasses.emplace(member, kept);
    keptMemberOrder.push_back(member);
    return true;
}

bool CTemplClass_CompleteMemberClass(ClassType *member)
{
    auto it = keptMemberClasses.find(member);
    if (it == keptMemberClasses.end())
        return false;
    KeptMemberClass kept = it->second;
    keptMemberClasses.erase(it);
    // An explicit specialisation has given the class a body of its own.
    if (member->flags & CLASS_FLAGS_DEFINED)
        return true;
    TemplClassInst *around = std::exchange(bodyInstance, nullptr);
    readMemberClassBody(kept.instance, member, kept.key, kept.body);
    bodyInstance = around;
    return true;
}

void CTemplClass_CompleteMemberClasses()
{
    while (!keptMemberOrder.empty()) {
        std::vector<ClassType *> order;
        order.swap(keptMemberOrder);
        for (ClassType *c : order)
            CTemplClass_CompleteMemberClass(c);
    }
}

bool CTemplClass_Instantiate(ClassType *c)
{
    if (c->flags & CLASS_FLAGS_DEFINED)
        return true;
    TemplClassInst *inst = CTemplTool_AsTemplClassInst(c);
    if (inst->instantiated || inst->explicitlySpecialised)
        return false;
    ClassTemplateRecord *r = CTemplClass_OwningTemplate(inst->templ);
    if (CTemplTool_ArgsAreDependent(inst->args))
        return false;
    if (inst->choosingSpec)
        return false;
    TemplMatchBindings bound;
    ClassTemplateRecord *source = r;
    PartialSpecEntry *spec;
    {
        inst->choosingSpec = 1;
        struct Chosen {
            TemplClassInst *inst;
            ~Chosen() { inst->choosingSpec = 0; }
        } chosen{inst};
        spec = CTemplClass_FindPartialSpec(r, inst->args, bound);
    }
    if (spec)
        source = spec->templ;
    else
        bound.args = argsByPosition(inst->args);
    if (!(source->flags & CLASS_FLAGS_DEFINED) || !source->body.count)
        return false;
    inst->instantiated = 1;
    inst->mode = source->mode;

    ScopeRecord *outer = inst->members->parent;
    if (source != r) {
        // A partial specialisation of an instance's member template written
        // outside the class under other names for the class's parameters
        // was read with those names bound above the instance's members: its
        // body reads them there again.
        ScopeRecord *written = source->members->parent;
        while (written && written->templateParams)
            written = written->parent;
        if (written && argScopeBindings.count(written))
            outer = written;
    }
    ScopeRecord *argScope = CTemplTool_NewArgScope(outer, source->templ.params, bound.args);
    inst->members->parent = argScope;

    CTemplTool_PushInstantiation(inst, false);
    {
        TemplReplayNoTrap noTrap;
        TemplReplayTokenState tokenState;
        ScopeState saved;
        CScope_SetNamespaceScope(namespaceOf(outer), &saved);
        CScope_Current = argScope;
        CScope_CurrentClass = nullptr;
        int32_t index;
        CPrep_InsertTokens(&source->body, &index);
        next();
        DeclaratorInfo info{};
        info.type = inst;
        TemplClassInst *around = std::exchange(bodyInstance, inst);
        CDecl_ParseClassSpecifier(&info, inst->mode, false, 0);
        bodyInstance = around;
        CPrep_RemoveTokens(&source->body, index);
        CScope_RestoreScope(&saved);
    }
    CTemplTool_PopInstantiation();
    if (auto defs = memberClassDefs.find(source); defs != memberClassDefs.end())
        for (const MemberClassDef &d : defs->second)
            defineMemberClass(inst, bound.args, d);

    // An instance's member functions are generated where they are used, as
    // inline ones are: each unit that uses an instance has its own.
    ScopeIterator it;
    CScope_InitObjectIterator(&it, inst->members);
    while (Object *o = CScope_NextObject(&it)) {
        if (o->otype != ENTRY_KIND_OBJECT || !o->type)
            continue;
        if (o->type->kind == TK_FUNC)
            o->qual |= Q_INLINE;
        else if (o->datatype == DATA_KIND_DATA)
            // Its static data members too: one of each unit's definitions is
            // kept, and a dynamic initialiser runs once.
            o->qual |= Q_SELECTANY;
    }

    // The out-of-class definitions of the members, oldest first.
    if (inst->explicitlyInstantiated != 2) {
        auto &made = replays[source];
        made.push_back({inst, {source, outer, bound.args}});
        instanceSources[inst] = made.back().second;
        std::vector<TemplMemberDef *> defs;
        for (TemplMemberDef *d = source->memberDefs; d; d = d->next)
            if (d->declaration.count)
                defs.push_back(d);
        for (auto it = defs.rbegin(); it != defs.rend(); ++it)
            queueMemberDefinition(inst, made.back().second, *it);
    }
    return (inst->flags & CLASS_FLAGS_DEFINED) != 0;
}

void CTemplClass_ReadMemberDefinition(ClassTemplateRecord *templ, TemplMemberDef *d, FunctionType *written)
{
    if (!copts.parse_mfunc_templ || !d->tokens.count || !d->declaration.count || !d->params ||
        !outermostTemplate(templ) || d->member->nspace != templ->members || !d->member->type ||
        d->member->type->kind != TK_FUNC)
        return;
    // The body finds the class's parameters through the class, or under
    // other names through a scope of the definition's own: its list must
    // stand for the class's parameter by parameter.
    TemplateParam *a = d->params, *b = templ->templ.params;
    for (; a && b; a = a->next, b = b->next)
        if (a->name != b->name && (a->kind != b->kind || a->position != b->position || a->level != b->level ||
                                   a->kind == TEMPL_PARAM_TEMPLATE ||
                                   (a->kind == TEMPL_PARAM_NONTYPE &&
                                    !CParser_TypesMatch(static_cast<Type *>(a->first), static_cast<Type *>(b->first)))))
            return;
    if (a || b)
        return;
    CTemplFunc_ParseClassTemplMemberDefinition(templ, d, false, written);
}

void CTemplClass_DefineInInstances(ClassTemplateRecord *templ, TemplMemberDef *d)
{
    auto made = replays.find(templ);
    if (!d->declaration.count || made == replays.end())
        return;
    for (auto &[inst, at] : made->second)
        queueMemberDefinition(inst, at, d);
}

namespace {

// Member bodies of instances that nothing has referred to yet: an instance's
// member function is read once something refers to it, and never when
// nothing does, so a member that the instance's arguments cannot take is no
// error while it is unused. Virtual functions fill the class's tables, and
// the members of an explicitly instantiated class are all generated, so
// theirs are read at once; so is everything while a precompiled header is
// written, which keeps no waiting work.
std::vector<PendingWork> waitingMembers;

bool inExplicitInstance(const Object *f)
{
    for (ScopeRecord *s = f->nspace; s; s = s->parent)
        if (s->ownerClass && std::find(explicitInstances.begin(), explicitInstances.end(), s->ownerClass) !=
                                 explicitInstances.end())
            return true;
    return false;
}

bool waitsForUse(const PendingWork &w)
{
    Object *f = w.function ? w.function : w.defines;
    if (!f || !f->type || f->type->kind != TK_FUNC || f->datatype != DATA_KIND_FUNCTION || !f->nspace ||
        !f->nspace->ownerClass || (Compiler_CurrentState && Compiler_CurrentState->precompiling))
        return false;
    auto *ft = static_cast<FunctionType *>(f->type);
    if (ft->attributes & FUNC_ATTR_DLLEXPORT)
        return false;
    if (CDecl_IsMemberFunctionType(ft)) {
        ClassType *c = static_cast<MemberFunctionType *>(ft)->theclass;
        if (c && (c->eflags & 0x04))  // an exported class's members are all emitted
            return false;
    }
    return !(f->flags & (OBJECT_FLAGS_REFERENCED | OBJECT_FLAGS_NEEDED)) && !inExplicitInstance(f);
}

// Moves the waiting members that have been referred to since onto the
// pending list; true when there were any.
bool wakeReferredMembers()
{
    size_t kept = 0;
    const size_t before = pending.size();
    for (PendingWork &w : waitingMembers)
        if (waitsForUse(w))
            waitingMembers[kept++] = std::move(w);
        else
            pending.push_back(std::move(w));
    waitingMembers.resize(kept);
    return pending.size() != before;
}

}  // namespace

bool CTemplClass_ReadReferredMembers()
{
    if (!wakeReferredMembers())
        return false;
    CTemplClass_InstantiatePending();
    return true;
}

void CTemplClass_InstantiatePending()
{
    do {
        // Reading one may instantiate more: the list grows while it is read.
        for (size_t i = 0; i < pending.size(); ++i) {
            PendingWork w = pending[i];
            if (waitsForUse(w))
                waitingMembers.push_back(w);
            else
                readPending(w);
        }
        pending.clear();
    } while (wakeReferredMembers());
    for (ClassType *inst : explicitInstances) {
        ScopeIterator it;
        CScope_InitObjectIterator(&it, inst->members);
        while (Object *o = CScope_NextObject(&it))
            if (o->otype == ENTRY_KIND_OBJECT && o->type && o->type->kind == TK_FUNC &&
                (static_cast<FunctionType *>(o->type)->flags & FUNC_FLAGS_DEFINED))
                CInline_MarkObjectUsed(o);
    }
    explicitInstances.clear();
}

bool CTemplClass_ExplicitInstantiation(ClassType *c, bool elsewhere)
{
    if (!(c->flags & CLASS_FLAGS_TEMPL_INST)) {
        // A member class of an instance (`template struct A<int>::In;`) was
        // made with its instance: only its members are generated here.
        CDecl_CompleteType(c);
        if (!(c->flags & CLASS_FLAGS_DEFINED))
            return false;
        if (!elsewhere)
            explicitInstances.push_back(c);
        return true;
    }
    TemplClassInst *inst = CTemplTool_AsTemplClassInst(c);
    if (!(c->flags & CLASS_FLAGS_DEFINED) && !inst->instantiated)
        inst->explicitlyInstantiated = elsewhere ? 2 : 1;
    if (!CTemplClass_Instantiate(c))
        return false;
    if (!elsewhere)
        explicitInstances.push_back(inst);
    return true;
}

std::vector<TemplKeptExtent> CTemplClass_KeptExtents()
{
    std::vector<TemplKeptExtent> out;
    for (auto *map : {&defaultExtents, &constantExtents})
        for (const auto &[key, e] : *map) {
            SourceRef pos{};
            pos.source = static_cast<SourceFile *>(const_cast<void *>(key.source));
            pos.offset = key.offset;
            pos.line = key.line;
            pos.column = uint16_t(key.column);
            out.push_back({pos, e.tokens, e.templ, e.converted, map == &constantExtents});
        }
    return out;
}

void CTemplClass_RestoreExtent(const TemplKeptExtent &e)
{
    PositionKey key{e.pos.source, e.pos.offset, e.pos.line, e.pos.column};
    (e.constant ? constantExtents : defaultExtents)[key] = DefaultExtent{e.tokens, e.templ, e.converted};
}

std::vector<TemplKeptReplay> CTemplClass_Replays(ClassTemplateRecord *templ)
{
    std::vector<TemplKeptReplay> out;
    auto made = replays.find(templ);
    if (made != replays.end())
        for (auto &[inst, at] : made->second)
            out.push_back({inst, at.source, at.outer, at.args});
    return out;
}

void CTemplClass_RestoreReplay(ClassTemplateRecord *templ, const TemplKeptReplay &r)
{
    replays[templ].push_back({r.instance, {r.source, r.outer, r.args}});
}

const std::vector<TemplMemberClassDef> *CTemplClass_MemberClasses(ClassTemplateRecord *templ)
{
    auto it = memberClassDefs.find(templ);
    return it == memberClassDefs.end() ? nullptr : &it->second;
}

void CTemplClass_RestoreMemberClass(ClassTemplateRecord *templ, const TemplMemberClassDef &d)
{
    memberClassDefs[templ].push_back(d);
}

TemplArg *CTemplClass_ArgScopeBindings(ScopeRecord *scope)
{
    auto it = argScopeBindings.find(scope);
    return it == argScopeBindings.end() ? nullptr : it->second;
}

void CTemplClass_SetArgScopeBindings(ScopeRecord *scope, TemplArg *bindings) { argScopeBindings[scope] = bindings; }

bool CTemplClass_Settled() { return pending.empty() && explicitInstances.empty(); }

const TemplDeferredDefault *CTemplClass_FindDeferredDefault(ENode *placeholder)
{
    auto it = deferredDefaults.find(placeholder);
    return it == deferredDefaults.end() ? nullptr : &it->second;
}

void CTemplClass_RestoreDeferredDefault(ENode *placeholder, const TemplDeferredDefault &d)
{
    deferredDefaults[placeholder] = d;
}

void CTemplClass_NoteInlineBody(ClassTemplateRecord *templ, TemplMemberDef *d)
{
    if (d->tokens.count && !d->packed)
        unreadBodies.push_back({templ, d});
}

void CTemplClass_RestorePackedBody(TemplMemberDef *d)
{
    // An inline member's body is found again by the tokens of the instance's
    // copy of the class body; a definition outside the class by its record.
    if (d->packed && d->tokens.count && !d->declaration.count)
        packedBodies[bodyKey(d->tokens)].push_back(d);
}

void CTemplClass_Reset()
{
    CTemplClass_Chain = nullptr;
    pending.clear();
    pending.shrink_to_fit();
    waitingMembers.clear();
    waitingMembers.shrink_to_fit();
    explicitInstances.clear();
    replays.clear();
    instanceSources.clear();
    bodyInstance = nullptr;
    keptMemberClasses.clear();
    keptMemberOrder.clear();
    unreadBodies.clear();
    packedBodies.clear();
    deferredDefaults.clear();
    argScopeBindings.clear();
    constantExtents.clear();
    defaultExtents.clear();
    dependentValues.clear();
    memberClassDefs.clear();
    specialisedMembers.clear();
    readingInstanceSpec = false;
    declarationStart = -1;
    declarationParams = nullptr;
}
