#include "FrontEnd/C/CTemplFunc.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "FrontEnd/C/CClass.h"
#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CErrorFormat.h"
#include "FrontEnd/C/CExpr.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CExprConvMatch.h"
#include "FrontEnd/C/CExprTypeTests.h"
#include "FrontEnd/C/CInline.h"
#include "FrontEnd/C/CMangler.h"
#include "FrontEnd/C/CMemberPointer.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/C/CPrepPosition.h"
#include "FrontEnd/C/CScope.h"
#include "FrontEnd/C/CTempl.h"
#include "FrontEnd/C/CTemplClass.h"
#include "FrontEnd/Common/MemPool.h"
#include "FrontEnd/Common/NameTable.h"

using namespace CExprTypes;

namespace {

int16_t next() { return CurTokenCode = CPrep_GetToken(true); }

// Members of class-template instances that an explicit specialisation
// declares: true once their own definition has been read (or when only
// declared, defined in another unit), so the template's is passed over.
std::unordered_map<Object *, bool> specialisedMembers;

// Members of instances named by explicit instantiations, with where: each
// must have been defined by the end of the unit.
std::vector<std::pair<Object *, SourceRef>> explicitMembers;

template <typename T> T *globalRecord()
{
    T *r = static_cast<T *>(Mem_GlobalAlloc(sizeof(T)));
    Mem_Clear(r, sizeof(T));
    return r;
}

FuncTemplateRecord *chain = nullptr;
std::unordered_map<Object *, FuncTemplateRecord *> records;
struct InstanceOf {
    FuncTemplateRecord *templ;
    FuncTemplInstance *instance;
    FuncTemplInstance *user;  // the instance whose body first used this one
};
std::unordered_map<Object *, InstanceOf> instances;

// The arguments as the decorated name shows them: a non-type argument is a
// constant or the object it names (a member's address names the member).
TemplArg *instanceArgs(Object *function)
{
    auto it = instances.find(function);
    if (it == instances.end())
        return nullptr;
    FuncTemplInstance *inst = it->second.instance;
    if (inst->nameArgs)
        return inst->nameArgs;
    TemplArg *head = nullptr, **tail = &head;
    for (TemplArg *a = inst->args; a; a = a->next) {
        TemplArg *copy = static_cast<TemplArg *>(Mem_GlobalAlloc(sizeof(TemplArg)));
        *copy = *a;
        copy->next = nullptr;
        if (ENode *e = a->kind == TEMPL_PARAM_NONTYPE ? a->expr : nullptr) {
            if (e->type == EINDIRECT && e->left && e->left->type == EOBJREF)
                e = e->left;
            if (e->type == EOBJACCESS && CTemplTool_MemberArgEntry(e) &&
                CScope_EntryKind(CTemplTool_MemberArgEntry(e)) == ENTRY_MEMBERVAR) {
                // A data member is written by its offset.
            } else if (e->type == EOBJACCESS) {
                Object *named = nullptr;
                for (ScopeObjectList *l = static_cast<CallInfo *>(e->payload)->candidates; l && !named; l = l->next)
                    if (CScope_EntryKind(l->object) == ENTRY_OBJECT)
                        named = static_cast<Object *>(l->object);
                e = named ? CExpr_NewObjRefNode(named, false) : CExpr_NewIntZero();
            } else if (e->type != EINTCONST && e->type != EOBJREF) {
                e = CExpr_NewIntZero();
            }
            copy->expr = CInline_CopyExpression(e, 1);
        }
        *tail = copy;
        tail = &copy->next;
    }
    inst->nameArgs = head;
    return head;
}

constexpr uint32_t kCv = Q_CONST | Q_VOLATILE;

size_t paramCount(const FuncTemplateRecord *r)
{
    size_t n = 0;
    for (TemplateParam *p = r->templ.params; p; p = p->next)
        ++n;
    return n;
}

uint8_t paramLevel(const FuncTemplateRecord *r) { return r->templ.params ? r->templ.params->level : 0; }

// A set of functions named as an argument (`&S::f`), kept with the instance
// past the function it was written in: the node, its call record and its
// list of candidates in the global pool, without the object of a call.
ENode *globalSet(ENode *e)
{
    auto *node = static_cast<ENode *>(Mem_GlobalAlloc(sizeof(ENode)));
    std::memcpy(static_cast<void *>(node), e, sizeof(ENode));
    auto *info = globalRecord<CallInfo>();
    *info = *static_cast<CallInfo *>(e->payload);
    info->object = nullptr;
    ScopeObjectList **tail = &info->candidates;
    for (ScopeObjectList *l = static_cast<CallInfo *>(e->payload)->candidates; l; l = l->next) {
        auto *cell = globalRecord<ScopeObjectList>();
        cell->object = l->object;
        *tail = cell;
        tail = &cell->next;
    }
    *tail = nullptr;
    node->payload = info;
    return node;
}

// The member a set named as an argument stands for.
Object *namedMember(ENode *e)
{
    for (ScopeObjectList *l = static_cast<CallInfo *>(e->payload)->candidates; l; l = l->next)
        if (CScope_EntryKind(l->object) == ENTRY_OBJECT)
            return static_cast<Object *>(l->object);
    return nullptr;
}

// Two argument lists name one instance; a member's address is known by
// the member.
bool sameArgs(TemplArg *a, TemplArg *b)
{
    for (; a && b; a = a->next, b = b->next) {
        ENode *x = a->kind == TEMPL_PARAM_NONTYPE ? a->expr : nullptr;
        ENode *y = b->kind == TEMPL_PARAM_NONTYPE ? b->expr : nullptr;
        if (x && y && (x->type == EOBJACCESS || y->type == EOBJACCESS)) {
            if (x->type != y->type || namedMember(x) != namedMember(y) ||
                CTemplTool_MemberArgEntry(x) != CTemplTool_MemberArgEntry(y))
                return false;
            continue;
        }
        TemplArg one = *a, other = *b;
        one.next = other.next = nullptr;
        if (!CTemplTool_EqualTemplArgs(&one, &other))
            return false;
    }
    return !a && !b;
}

// Whether a non-type argument can be what its parameter of type `t` takes:
// an integer for an integral parameter, an address for a pointer (`f<3>`
// is no `template <void *>`'s and `f<&x>` no `template <int>`'s).
bool fitsNonTypeParam(ENode *e, Type *t)
{
    if (!t || !e->rtype || CTemplTool_IsDependentType(t) || CTemplTool_IsDependentExpr(e))
        return true;
    const uint8_t k = e->rtype->kind;
    const bool address = k == TK_POINTER || k == TK_ARRAY || k == TK_FUNC;
    if (t->kind == TK_INT || t->kind == TK_ENUM)
        return !address && k != TK_MEMBERPOINTER;
    if (t->kind == TK_POINTER)
        return !(e->type == EINTCONST && (k == TK_INT || k == TK_ENUM));
    return true;
}

// The explicit arguments fill the first entries; false when there are more
// than parameters or one is of the wrong kind.
bool bindExplicit(FuncTemplateRecord *r, TemplArg *explicitArgs, std::vector<TemplArg *> &bound)
{
    bound.assign(paramCount(r), nullptr);
    TemplateParam *p = r->templ.params;
    size_t i = 0;
    for (TemplArg *a = explicitArgs; a; a = a->next, p = p->next, ++i) {
        if (!p || a->kind != p->kind)
            return false;
        TemplArg *copy = globalRecord<TemplArg>();
        *copy = *a;
        copy->next = nullptr;
        copy->position = p->position;
        copy->level = p->level;
        if (a->kind == TEMPL_PARAM_NONTYPE && (!a->expr || !fitsNonTypeParam(a->expr, static_cast<Type *>(p->first))))
            return false;
        if (a->kind == TEMPL_PARAM_TEMPLATE && a->type && a->type->kind == TK_CLASS)
            if (ClassTemplateRecord *given = CTemplTool_AsClassTemplate(static_cast<ClassType *>(a->type)))
                if (!CTempl_TemplTemplParamsFit(static_cast<TemplateParam *>(p->first), given->templ.params))
                    return false;
        if (a->kind == TEMPL_PARAM_NONTYPE && a->expr->type == EOBJACCESS)
            copy->expr = globalSet(a->expr);
        bound[i] = copy;
    }
    return true;
}

// An integral argument has its parameter's type, whether written (`f<10>`
// of an unsigned parameter) or deduced (an array's bound, counted as a
// pointer difference): the body's uses of the parameter see that type.
ENode *asParamType(ENode *e, TemplateParam *p, TemplArg *before)
{
    if (!e || (e->type != EINTCONST && e->type != EOBJACCESS) || !p->first)
        return e;
    Type *t = static_cast<Type *>(p->first);
    if (CTemplTool_IsDependentType(t))
        t = CTemplTool_SubstDefaultType(t, before, nullptr);
    // A set of functions given for a pointer to function is the one the
    // pointer's type takes (`bar<A::foo<0> >` with a static member
    // template), as the body uses it through the pointer.
    if (e->type == EOBJACCESS) {
        if (!t || t->kind != TK_POINTER || static_cast<PointerType *>(t)->target->kind != TK_FUNC)
            return e;
        ENode *chosen = CExpr_ConvertForInit(e, t, 0, false);
        while (chosen->type == ETYPCON && chosen->left)
            chosen = chosen->left;
        return chosen->type == EOBJREF ? chosen : e;
    }
    if (!t || (t->kind != TK_INT && t->kind != TK_ENUM) || e->rtype == t)
        return e;
    ENode *converted = CExpr_ConvertForInit(e, t, 0, false);
    return converted && converted->type == EINTCONST ? converted : e;
}

// The argument list of a complete table, null when an entry is unbound.
TemplArg *argList(FuncTemplateRecord *r, const std::vector<TemplArg *> &bound)
{
    TemplArg *head = nullptr, **tail = &head;
    TemplateParam *p = r->templ.params;
    for (TemplArg *b : bound) {
        if (!b)
            return nullptr;
        TemplArg *a = globalRecord<TemplArg>();
        *a = *b;
        a->next = nullptr;
        a->position = p->position;
        a->level = p->level;
        if (a->kind == TEMPL_PARAM_NONTYPE)
            a->expr = CInline_CopyExpression(asParamType(a->expr, p, head), 1);
        *tail = a;
        tail = &a->next;
        p = p->next;
    }
    return head;
}

// The arguments bound so far, as a list that substitution reads; null when
// none is.
TemplArg *boundSoFar(FuncTemplateRecord *r, const std::vector<TemplArg *> &bound)
{
    TemplArg *head = nullptr, **tail = &head;
    TemplateParam *p = r->templ.params;
    for (TemplArg *b : bound) {
        if (b) {
            TemplArg *a = globalRecord<TemplArg>();
            *a = *b;
            a->next = nullptr;
            a->position = p->position;
            a->level = p->level;
            *tail = a;
            tail = &a->next;
        }
        p = p->next;
    }
    return head;
}

// The parameters of a function type after the object parameter.
FunctionParam *ownParams(FunctionType *ft)
{
    FunctionParam *p = ft->args;
    if ((ft->flags & FUNC_FLAGS_METHOD) && p && !CDecl_IsListMarker(p)) {
        p = p->next;
        // A constructor of a class with virtual bases: the most-derived flag.
        ClassType *c = static_cast<MemberFunctionType *>(ft)->theclass;
        if ((ft->flags & FUNC_FLAGS_CONSTRUCTOR) && c && (c->flags & CLASS_FLAGS_HAS_VBASES) && !c->sominfo && p &&
            !CDecl_IsListMarker(p))
            p = p->next;
    }
    // `(void)` is the empty list.
    if (p && !CDecl_IsListMarker(p) && p->type == &stvoid && !p->next)
        return nullptr;
    return p;
}

bool isClassTemplateId(Type *t)
{
    if (t->kind == TK_TEMPLDEP)
        return static_cast<TemplDepType *>(t)->dtype == 2 || static_cast<TemplDepType *>(t)->dtype == 4;
    return t->kind == TK_CLASS && (static_cast<ClassType *>(t)->flags & CLASS_FLAGS_TEMPL_INST) &&
           CTemplTool_IsDependentType(t);
}

// Derived to base: the bases of `a`, depth first, until one matches.
bool matchBase(Type *p, uint32_t pq, ClassType *a, uint32_t aq, uint8_t level, std::vector<TemplArg *> &bound,
               int depth)
{
    if (depth > 64)
        return false;
    CDecl_CompleteType(a);
    for (BaseClassRecord *b = a->bases; b; b = b->next)
        if (CTemplClass_MatchType(p, pq, b->base, aq, level, bound))
            return true;
    for (BaseClassRecord *b = a->bases; b; b = b->next)
        if (matchBase(p, pq, b->base, aq, level, bound, depth + 1))
            return true;
    return false;
}

Type *withoutOwnCv(Type *t)
{
    if (t->kind != TK_POINTER || !(static_cast<PointerType *>(t)->qual & kCv))
        return t;
    auto *copy = static_cast<PointerType *>(Mem_GlobalAlloc(sizeof(PointerType)));
    *copy = *static_cast<PointerType *>(t);
    copy->qual &= ~kCv;
    return copy;
}

// `const T &` (or `T const`) against a pointer: the const is the pointer's
// own, whose record holds its own qualifiers, as a call binds it.
bool matchesWithOwnCv(Type *p, uint32_t pq, Type *a, uint32_t aq, uint8_t level, std::vector<TemplArg *> &bound)
{
    if (p->kind != TK_TEMPLDEP || !isPtr(a) || isReference(a) || !(pq & ~ptrQual(a) & kCv))
        return false;
    auto *copy = static_cast<PointerType *>(Mem_GlobalAlloc(sizeof(PointerType)));
    *copy = *static_cast<PointerType *>(a);
    copy->qual |= pq & kCv;
    return CTemplClass_MatchType(p, pq, copy, aq, level, bound);
}

// The argument type with the cv-qualifiers a qualification conversion
// adds under its outer pointer to reach the parameter's: `const T *` takes
// an `int **` as `int *const *`, so T is `int *`; null when there is
// nothing to add.
Type *withParamCv(Type *p, uint32_t pq, Type *a)
{
    if (!isPtr(p) || isReference(p) || !isPtr(a) || isReference(a))
        return nullptr;
    Type *pt = targetOf(p), *at = targetOf(a);
    if (!isPtr(at) || isReference(at))
        return nullptr;
    Type *inner = nullptr;
    uint32_t add = 0;
    if (pt->kind == TK_TEMPLDEP) {
        add = pq & ~ptrQual(at) & kCv;
    } else if (isPtr(pt) && !isReference(pt)) {
        inner = withParamCv(pt, pq, at);
        // What is added deeper needs a const at every level above it.
        if (inner && !(ptrQual(pt) & Q_CONST))
            return nullptr;
        add = ptrQual(pt) & ~ptrQual(at) & kCv;
    } else {
        return nullptr;
    }
    if (!inner && !add)
        return nullptr;
    auto *target = static_cast<PointerType *>(Mem_GlobalAlloc(sizeof(PointerType)));
    *target = *static_cast<PointerType *>(inner ? inner : at);
    target->qual |= add;
    auto *outer = static_cast<PointerType *>(Mem_GlobalAlloc(sizeof(PointerType)));
    *outer = *static_cast<PointerType *>(a);
    outer->target = target;
    return outer;
}

// One parameter against one argument type for a call (or, with
// `ordering`, for partial ordering): the adjustments first, then the
// structural match, the qualification attempt and derived to base.
bool deduceArg(Type *p, uint32_t pq, Type *a, uint32_t aq, uint8_t level, std::vector<TemplArg *> &bound, bool ordering)
{
    pq &= kCv;
    aq &= kCv;
    const bool byReference = isReference(p);
    if (byReference) {
        pq |= ptrQual(p) & kCv;
        p = targetOf(p);
    } else {
        if (a->kind == TK_ARRAY) {
            a = CDecl_NewPointerType(static_cast<ArrayType *>(a)->element);
        } else if (a->kind == TK_FUNC) {
            a = CDecl_NewPointerType(a);
            aq = 0;
        } else {
            a = withoutOwnCv(a);
            if (!isPtr(a))
                aq = 0;
        }
        p = withoutOwnCv(p);
        if (!isPtr(p))
            pq = 0;
    }
    if (ordering && isReference(a)) {
        aq |= ptrQual(a) & kCv;
        a = targetOf(a);
    }
    if (CTemplClass_MatchType(p, pq, a, aq, level, bound))
        return true;
    // The parameter may be more qualified than the argument: `const T*`
    // takes a `char*`, `const T&` a plain lvalue.
    if (!ordering && (pq & ~aq) && CTemplClass_MatchType(p, pq, a, aq | pq, level, bound))
        return true;
    if (!ordering && matchesWithOwnCv(p, pq, a, aq, level, bound))
        return true;
    // `T *const &` binds an `int *` lvalue: the reference adds the const to
    // the pointer's own qualifiers.
    if (!ordering && byReference && isPtr(p) && isPtr(a) && !isReference(a) && (ptrQual(p) & ~ptrQual(a) & kCv)) {
        auto *copy = static_cast<PointerType *>(Mem_GlobalAlloc(sizeof(PointerType)));
        *copy = *static_cast<PointerType *>(a);
        copy->qual |= ptrQual(p) & kCv;
        if (CTemplClass_MatchType(p, pq, copy, aq, level, bound) ||
            ((pq & ~aq) && CTemplClass_MatchType(p, pq, copy, aq | pq, level, bound)))
            return true;
    }
    if (!ordering)
        if (Type *converted = withParamCv(p, pq, a))
            if (CTemplClass_MatchType(p, pq, converted, aq, level, bound) ||
                ((pq & ~aq) && CTemplClass_MatchType(p, pq, converted, aq | pq, level, bound)))
                return true;
    if (ordering && (aq & ~pq) && CTemplClass_MatchType(p, pq | aq, a, aq, level, bound))
        return true;
    if (ordering)
        return false;
    Type *pt = p, *at = a;
    if (isPtr(p) && isPtr(a)) {
        pt = targetOf(p);
        at = targetOf(a);
    }
    if (isClassTemplateId(pt) && at->kind == TK_CLASS)
        return matchBase(pt, pq, static_cast<ClassType *>(at), aq | pq, level, bound, 0);
    return false;
}

// An argument naming a set of functions: the first that deduces wins; one
// that is a template gives nothing.
}  // namespace

int CTemplFunc_TemplatesInSet(ScopeObjectList *list)
{
    int n = 0;
    for (; list; list = list->next)
        if (CScope_EntryKind(list->object) == ENTRY_OBJECT) {
            Object *o = static_cast<Object *>(list->object);
            while (o->datatype == DATA_KIND_ALIAS && o->alias)
                o = static_cast<Object *>(o->alias);
            n += o->type && o->type->kind == TK_FUNC &&
                 (static_cast<FunctionType *>(o->type)->flags & FUNC_FLAGS_TEMPLATE);
        }
    return n;
}

namespace {

bool deduceFromSet(Type *p, uint32_t pq, ENode *e, uint8_t level, std::vector<TemplArg *> &bound)
{
    // Explicit arguments that name one instance (`&S::f<int>`, `f<int>`)
    // give its type (a member pointer for a member). Of several templates,
    // when that type does not fit, they leave the set to be chosen from by
    // the parameter's type, which the other arguments deduce.
    if (e->type == EOBJACCESS)
        if (Object *named = CMemPtr_NamedInstance(e)) {
            if (CTemplFunc_TemplatesInSet(static_cast<CallInfo *>(e->payload)->candidates) < 2)
                return deduceArg(p, pq, CMemPtr_ValueType(named), 0, level, bound, false);
            std::vector<TemplArg *> before = bound;
            if (deduceArg(p, pq, CMemPtr_ValueType(named), 0, level, bound, false))
                return true;
            bound = before;
            return true;
        }
    // `&C::m` for a data member has the one type `T C::*`.
    if (e->type == EOBJACCESS) {
        const auto *info = static_cast<CallInfo *>(e->payload);
        const auto *member = info->candidates && CScope_EntryKind(info->candidates->object) == ENTRY_MEMBERVAR
                                 ? static_cast<const MemberVarEntry *>(info->candidates->object)
                                 : nullptr;
        if (info->flags[1] && member && member->member && (info->memberClass || info->namingClass)) {
            ENode *value = CMemPtr_ResolveObjAccess(e, nullptr, 0, false, false);
            return value->rtype && deduceArg(p, pq, value->rtype, 0, level, bound, false);
        }
    }
    if (e->type == EINDIRECT)
        e = e->left;
    ScopeObjectList one{nullptr, e->object};
    ScopeObjectList *list = e->type == EOBJACCESS ? static_cast<CallInfo *>(e->payload)->candidates : &one;
    for (ScopeObjectList *l = list; l; l = l->next) {
        if (CScope_EntryKind(l->object) != ENTRY_OBJECT)
            continue;
        auto *o = static_cast<Object *>(l->object);
        if (o->type && o->type->kind == TK_FUNC && (static_cast<FunctionType *>(o->type)->flags & FUNC_FLAGS_TEMPLATE))
            return true;
    }
    for (ScopeObjectList *l = list; l; l = l->next) {
        if (CScope_EntryKind(l->object) != ENTRY_OBJECT)
            continue;
        auto *o = static_cast<Object *>(l->object);
        // A member function's address is a member pointer, also for a
        // parameter that is a template's parameter alone (`CB cb` of
        // `&A::ok`); the address of one function (`&f`) is a pointer,
        // which `const T &` binds whole.
        const bool members = e->type == EOBJACCESS && static_cast<CallInfo *>(e->payload)->flags[1];
        Type *t = o->type && (p->kind == TK_MEMBERPOINTER || members) ? CMemPtr_ValueType(o) : o->type;
        if (e->type == EOBJREF && e->rtype && isPtr(e->rtype) && p->kind != TK_MEMBERPOINTER)
            t = e->rtype;
        if (t && deduceArg(p, pq, t, 0, level, bound, false))
            return true;
    }
    return false;
}

bool namesFunctions(ENode *e)
{
    // One function template named alone is an lvalue of its type.
    if (e->type == EINDIRECT && e->left && e->left->type == EOBJREF && e->left->object &&
        e->left->object->type && e->left->object->type->kind == TK_FUNC &&
        (static_cast<FunctionType *>(e->left->object->type)->flags & FUNC_FLAGS_TEMPLATE))
        return true;
    return e->type == EOBJACCESS ||
           (e->type == EOBJREF && e->object && e->object->type && e->object->type->kind == TK_FUNC);
}

// Whether a parameter type names a parameter of `level` that the explicit
// arguments (the first `given`) left open, outside qualified names: `T *`
// does, `typename T::type *` and `A<T> *` with T given do not. Another
// takes no part in deduction.
bool deducesSomething(Type *t, uint8_t level, size_t count, size_t given);

FuncTemplInstance *newInstance(FuncTemplateRecord *r, TemplArg *args, ScopeRecord *argScope, DeclaratorInfo *d,
                               NameNode *name);

bool hasDefault(FunctionParam *p) { return p && !CDecl_IsListMarker(p) && p->dexpr; }

// The instances made while a body is read remember the instance whose body
// it is, so that the chain shows how deep instantiation goes.
FuncTemplInstance *currentInstance()
{
    if (!CScope_CurrentFunction)
        return nullptr;
    auto it = instances.find(CScope_CurrentFunction);
    return it == instances.end() ? nullptr : it->second.instance;
}

}  // namespace

FunctionType *CTemplFunc_MethodType(FunctionType *type, ClassType *tclass, bool isStatic)
{
    MemberFunctionType *m = CMemPtr_MakeMethodType(type, tclass, isStatic);
    // A constructor of a class with virtual bases takes the most-derived
    // flag after `this`.
    if ((m->flags & FUNC_FLAGS_CONSTRUCTOR) && (tclass->flags & CLASS_FLAGS_HAS_VBASES) && !tclass->sominfo &&
        m->args && !CDecl_IsListMarker(m->args)) {
        FunctionParam *flag = CDecl_NewFuncParam();
        flag->type = &stunsignedint;
        flag->next = m->args->next;
        m->args->next = flag;
    }
    return m;
}

void CTemplFunc_AddTemplate(FuncTemplateRecord *r)
{
    r->next = chain;
    chain = r;
    records[r->function] = r;
    CMangler_InstanceArgs = instanceArgs;
}

FuncTemplateRecord *CTemplFunc_Chain() { return chain; }

void CTemplFunc_RestoreInstance(FuncTemplateRecord *r, FuncTemplInstance *inst, FuncTemplInstance *user)
{
    instances[inst->object] = {r, inst, user};
}

FuncTemplInstance *CTemplFunc_InstanceRecord(Object *instance)
{
    auto it = instances.find(instance);
    return it == instances.end() ? nullptr : it->second.instance;
}

FuncTemplInstance *CTemplFunc_InstanceUser(Object *instance)
{
    auto it = instances.find(instance);
    return it == instances.end() ? nullptr : it->second.user;
}

FuncTemplateRecord *CTemplFunc_RecordOf(Object *templ)
{
    auto it = records.find(templ);
    return it == records.end() ? nullptr : it->second;
}

namespace {
Object *declaringTemplate = nullptr;
}  // namespace

Object *CTemplFunc_DeclaringTemplate() { return declaringTemplate; }

Object *CTemplFunc_TemplateOf(Object *instance)
{
    auto it = instances.find(instance);
    return it == instances.end() ? nullptr : it->second.templ->function;
}

namespace {

// Where an instance's argument scope lies: the scope its declaration and
// body are read in.
ScopeRecord *readingScope(FuncTemplateRecord *r)
{
    if (r->readingScope)
        return r->readingScope;
    return r->definitionScope ? r->definitionScope : r->function->nspace;
}

// The declaration's specifiers and declarator, its tokens inserted.
void readDeclaration(FuncTemplateRecord *r, DeclaratorInfo *info)
{
    next();
    if (static_cast<FunctionType *>(r->function->type)->flags & FUNC_FLAGS_CONSTRUCTOR) {
        // `explicit X(U u)`: the declarator after the specifiers.
        while (CurTokenCode != CTOK_IDENT && CurTokenCode != '(' && CurTokenCode != '{' && CurTokenCode != ';' &&
               CurTokenCode != CTOK_EOF)
            next();
        info->type = &stvoidptr;
        info->member = 1;
        CDecl_ParseDeclarator(info);
        if (info->type && info->type->kind == TK_FUNC)
            static_cast<FunctionType *>(info->type)->flags |= FUNC_FLAGS_CONSTRUCTOR;
        info->qual |= r->function->qual & (Q_INLINE | Q_EXPLICIT);
    } else {
        // A friend's declaration is read as it was written, in its class.
        info->friendAllowed = r->readingScope != nullptr;
        CParser_GetDeclSpecs(info, true);
        CDecl_ParseDeclarator(info);
    }
}

}  // namespace

FuncTemplInstance *CTemplFunc_GetInstance(FuncTemplateRecord *r, TemplArg *args)
{
    if (!CTemplTool_NarrowMemberArgs(r->templ.params, &args))
        return nullptr;
    for (FuncTemplInstance *i = r->instances; i; i = i->next)
        if (sameArgs(i->args, args))
            return i;
    if (!r->declaration.count)
        return nullptr;
    ScopeRecord *home = r->function->nspace;
    ScopeRecord *argScope = CTemplTool_NewArgScope(readingScope(r), r->templ.params, args);
    DeclaratorInfo info{};
    auto *templType = static_cast<FunctionType *>(r->function->type);
    if (templType->flags & FUNC_FLAGS_CONVERSION) {
        // A conversion template has no parameters of its own: its instance is
        // its type with the result put in.
        auto *ft = static_cast<FunctionType *>(Mem_GlobalAlloc(sizeof(MemberFunctionType)));
        std::memcpy(static_cast<void *>(ft), templType, sizeof(MemberFunctionType));
        uint32_t q = templType->resultQual;
        ft->result = CTemplTool_SubstDefaultType(templType->result, args, &q);
        ft->resultQual = q;
        if (CTemplTool_IsDependentType(ft->result) || !CTemplTool_SignatureTakes(templType, args))
            return nullptr;
        info.type = ft;
        info.qual = r->function->qual;
        return newInstance(r, args, argScope, &info, CMangler_ConversionFuncName(ft->result, q));
    }
    const size_t accessMark = CClass_DeferredAccessMark();
    {
        // The declaration is read again where the parameter names stand for
        // the arguments: its type is the instance's. An argument list the
        // declaration cannot take (`typename T::type` of a T without it) is
        // no instance: the template is then no candidate, and nothing is
        // reported.
        ErrorTrap trap{CError_Trap};
        CError_Trap = &trap;
        TemplReplayTokenState tokenState;
        ScopeState saved;
        CScope_SetNamespaceScope(CTemplClass_NamespaceOf(home), &saved);
        CScope_Current = argScope;
        CScope_CurrentClass = home && home->ownerClass ? home->ownerClass : nullptr;
        int32_t index;
        CPrep_InsertTokens(&r->declaration, &index);
        auto leave = [&] {
            CPrep_RemoveTokens(&r->declaration, index);
            CScope_RestoreScope(&saved);
            CError_Trap = trap.previous;
        };
        Object *outerTemplate = declaringTemplate;
        declaringTemplate = r->function;
        try {
            readDeclaration(r, &info);
            declaringTemplate = outerTemplate;
        } catch (CErrorTrapJump &jump) {
            declaringTemplate = outerTemplate;
            if (jump.trap != &trap) {
                leave();
                throw;
            }
            info.type = nullptr;
        } catch (...) {
            declaringTemplate = outerTemplate;
            leave();
            throw;
        }
        leave();
    }
    // The reading mends what no declaration may name (`T*` of a reference
    // is read as a pointer to int) where the template's own type shows it:
    // such arguments make no instance.
    if (!info.type || info.type->kind != TK_FUNC || !CTemplTool_SignatureTakes(templType, args)) {
        CClass_DropDeferredAccessSince(accessMark);
        return nullptr;
    }
    if (r->tclass)
        info.type = CTemplFunc_MethodType(static_cast<FunctionType *>(info.type), r->tclass, r->isStatic);
    // The declaration read is the last one, the definition: the defaults an
    // earlier declaration gave are the template's (one that names the
    // template's parameters is read for the instance where a call takes it).
    for (FunctionParam *u = ownParams(static_cast<FunctionType *>(info.type)), *v = ownParams(templType);
         u && v && !CDecl_IsListMarker(u) && !CDecl_IsListMarker(v); u = u->next, v = v->next)
        if (!u->dexpr && v->dexpr)
            u->dexpr = v->dexpr;
    FuncTemplInstance *inst = newInstance(
        r, args, argScope, &info, (templType->flags & FUNC_FLAGS_CONSTRUCTOR) ? CMangler_ConstructorName : r->name);
    // The names its declaration uses are the instance's to reach.
    CClass_CheckDeferredAccessSince(accessMark, r->tclass, inst->object);
    return inst;
}

namespace {

FuncTemplInstance *newInstance(FuncTemplateRecord *r, TemplArg *args, ScopeRecord *argScope, DeclaratorInfo *d,
                               NameNode *name)
{
    DeclaratorInfo &info = *d;
    ScopeRecord *home = r->function->nspace;
    info.name = name;
    info.storageclass = r->function->sclass;
    Object *o = CParser_NewFunctionObject(&info);
    o->nspace = home;
    o->access = r->function->access;
    o->name = name;
    o->sclass = r->function->sclass;
    o->qual |= (r->function->qual & ~Q_INLINE) | Q_INLINE;
    o->linkName = nullptr;
    static_cast<FunctionType *>(o->type)->flags &= ~(FUNC_FLAGS_DEFINED | FUNC_FLAGS_TEMPLATE);
    FuncTemplInstance *inst = globalRecord<FuncTemplInstance>();
    inst->args = args;
    inst->object = o;
    inst->argScope = argScope;
    inst->next = r->instances;
    r->instances = inst;
    instances[o] = {r, inst, currentInstance()};
    return inst;
}

// Whether `e` converts to a parameter of `templ` that names none of the
// template's parameters. The conversion may try `templ`'s own instances for
// the same argument again (a constructor template taking its own class);
// that nested try converts nothing, or the search would never end.
bool convertsForDeduction(Object *templ, ENode *e, FunctionParam *p)
{
    static std::vector<std::pair<Object *, ENode *>> checking;
    for (const auto &c : checking)
        if (c.first == templ && c.second == e)
            return false;
    checking.emplace_back(templ, e);
    struct Done {
        ~Done() { checking.pop_back(); }
    } done;
    return CConv_CanImplicitlyConvert(e, p->type, p->qual);
}

}  // namespace

Object *CTemplFunc_DeduceFromCall(Object *templ, TemplArg *explicitArgs, ENodeList *args)
{
    FuncTemplateRecord *r = CTemplFunc_RecordOf(templ);
    if (!r)
        return nullptr;
    std::vector<TemplArg *> bound;
    if (!bindExplicit(r, explicitArgs, bound))
        return nullptr;
    const uint8_t level = paramLevel(r);
    size_t given = 0;
    for (TemplArg *a = explicitArgs; a; a = a->next)
        ++given;
    FunctionParam *p = ownParams(static_cast<FunctionType *>(templ->type));
    // What deduction matches the arguments against: with explicit arguments
    // the parameters they are put into; under `new_calldeduction off` the
    // template's own, the explicit arguments already bound in the table. Which
    // parameters take part is read from the template's own either way. A
    // substitution that fails here is left to the instance's own reading,
    // which reports an error inside a class it instantiates (`A<void>::type`
    // of an `A` that needs `T::type`) where dropping the template would hide
    // it.
    FunctionParam *q = p;
    if (explicitArgs && copts.new_calldeduction) {
        TemplSubstContext ctx{{boundSoFar(r, bound)}};
        ctx.tentative = true;
        ctx.signature = true;
        bool changed = false;
        q = CTemplTool_SubstParamList(p, &changed, &ctx);
        if (ctx.failed)
            q = p;
    }
    for (ENodeList *l = args; l; l = l->next, p = p->next, q = q->next) {
        if (!p)
            return nullptr;
        if (CDecl_IsListMarker(p))
            break;
        if (p->type->kind == TK_VOID)
            return nullptr;
        ENode *e = l->node;
        if (!CTemplTool_IsDependentType(p->type)) {
            // An argument its non-dependent parameter cannot take rules the
            // template out before its declaration is read for an instance.
            if (!namesFunctions(e) && e->rtype && !convertsForDeduction(templ, e, p))
                return nullptr;
            continue;
        }
        // A parameter whose type names its template's parameters only
        // inside qualified names deduces nothing: its argument is converted
        // to the instance's parameter type instead.
        if (!deducesSomething(p->type, level, bound.size(), given))
            continue;
        if (namesFunctions(e)) {
            if (!deduceFromSet(q->type, q->qual, e, level, bound))
                return nullptr;
            continue;
        }
        if (!e->rtype || !deduceArg(q->type, q->qual, CExpr_LanguageType(e), quals(e), level, bound, false))
            return nullptr;
    }
    if (p && !CDecl_IsListMarker(p) && p->type->kind != TK_VOID && !hasDefault(p) &&
        !(args == nullptr && p->type->kind == TK_VOID))
        return nullptr;
    TemplArg *list = argList(r, bound);
    if (!list && !bound.empty())
        return nullptr;
    FuncTemplInstance *inst = CTemplFunc_GetInstance(r, list);
    return inst ? inst->object : nullptr;
}

Object *CTemplFunc_InstantiateForType(Object *templ, Type *target, TemplArg *explicitArgs)
{
    FuncTemplateRecord *r = CTemplFunc_RecordOf(templ);
    if (!r || !target || target->kind != TK_FUNC)
        return nullptr;
    std::vector<TemplArg *> bound;
    if (!bindExplicit(r, explicitArgs, bound))
        return nullptr;
    auto *ft = static_cast<FunctionType *>(templ->type);
    auto *want = static_cast<FunctionType *>(target);
    // A result that shows no parameter deduces nothing; the instance's own
    // type is compared below.
    if (CTemplTool_IsDependentType(ft->result) &&
        !CTemplClass_MatchType(ft->result, ft->resultQual, want->result, want->resultQual, paramLevel(r), bound))
        return nullptr;
    // A parameter that the explicit arguments give whole deduces nothing:
    // the instance's own parameter, adjusted as parameters are (`T` given
    // as int[2] is int*), is compared below.
    TemplArg *given = explicitArgs ? boundSoFar(r, bound) : nullptr;
    FunctionParam *u = ownParams(ft), *v = ownParams(want);
    for (; u && v && !CDecl_IsListMarker(u) && !CDecl_IsListMarker(v); u = u->next, v = v->next) {
        uint32_t uq = u->qual, vq = v->qual;
        Type *ut = CParser_RemoveTopQualifiers(u->type, &uq), *vt = CParser_RemoveTopQualifiers(v->type, &vq);
        if (given && CTemplTool_IsDependentType(ut)) {
            TemplSubstContext ctx{{given}};
            ctx.tentative = true;
            uint32_t sq = uq;
            Type *s = CTemplTool_SubstType(ut, &sq, &ctx);
            if (!ctx.failed && !CTemplTool_IsDependentType(s))
                continue;
        }
        if (!CTemplClass_MatchType(ut, uq, vt, vq, paramLevel(r), bound))
            return nullptr;
    }
    if ((u && !CDecl_IsListMarker(u)) || (v && !CDecl_IsListMarker(v)))
        return nullptr;
    TemplArg *list = argList(r, bound);
    if (!list && !bound.empty())
        return nullptr;
    FuncTemplInstance *inst = CTemplFunc_GetInstance(r, list);
    if (!inst)
        return nullptr;
    auto *got = static_cast<FunctionType *>(inst->object->type);
    if (!CParser_TypesMatch(got->result, want->result))
        return nullptr;
    u = ownParams(got);
    v = ownParams(want);
    for (; u && v && !CDecl_IsListMarker(u) && !CDecl_IsListMarker(v); u = u->next, v = v->next)
        if (!CParser_TypesMatch(u->type, v->type))
            return nullptr;
    return inst->object;
}

Object *CTemplFunc_InstanceForArgs(Object *templ, TemplArg *explicitArgs)
{
    FuncTemplateRecord *r = CTemplFunc_RecordOf(templ);
    if (!r || !explicitArgs)
        return nullptr;
    std::vector<TemplArg *> bound;
    if (!bindExplicit(r, explicitArgs, bound))
        return nullptr;
    TemplArg *list = argList(r, bound);
    if (!list)
        return nullptr;
    FuncTemplInstance *inst = CTemplFunc_GetInstance(r, list);
    return inst ? inst->object : nullptr;
}

Object *CTemplFunc_DeduceFromFuncType(Object *templ, Type *target, uint32_t qual)
{
    FuncTemplateRecord *r = CTemplFunc_RecordOf(templ);
    if (!r || !target)
        return nullptr;
    std::vector<TemplArg *> bound(paramCount(r), nullptr);
    auto *ft = static_cast<FunctionType *>(templ->type);
    // Where the target is a value or the type a reference refers to, a
    // result that is a reference deduces from the type it refers to
    // (`operator Ref<U> &()` for `static_cast<Ref<int> &>`), and the
    // top-level qualifiers of neither side take part: the conversion that
    // follows the call checks them.
    Type *result = ft->result;
    uint32_t resultQual = ft->resultQual;
    if (!isReference(target)) {
        if (isReference(result))
            result = targetOf(result);
        resultQual = 0;
        qual &= ~kCv;
    }
    if (!CTemplClass_MatchType(result, resultQual, target, qual, paramLevel(r), bound))
        return nullptr;
    TemplArg *list = argList(r, bound);
    if (!list)
        return nullptr;
    FuncTemplInstance *inst = CTemplFunc_GetInstance(r, list);
    return inst ? inst->object : nullptr;
}

Object *CTemplFunc_ConversionInstance(ClassType *tclass, Type *type, uint32_t qual)
{
    // Of the conversion templates that deduce for the type, the most
    // specialised names it; where none is more specialised than every
    // other, the call is ambiguous, as the implicit conversion is.
    std::vector<std::pair<Object *, Object *>> fits;
    ConvFuncIterator it;
    CExpr_ConvFuncIterInit(&it, tclass);
    while (Object *f = CExpr_ConvFuncIterNext(&it)) {
        if (!(static_cast<FunctionType *>(f->type)->flags & FUNC_FLAGS_TEMPLATE))
            continue;
        if (Object *inst = CTemplFunc_DeduceFromFuncType(f, type, qual))
            fits.emplace_back(f, inst);
    }
    if (fits.empty())
        return nullptr;
    size_t best = 0;
    for (size_t i = 1; i < fits.size(); ++i)
        if (CTemplFunc_IsMoreSpecializedConversion(fits[i].first, fits[best].first))
            best = i;
    CTemplFunc_UseInstance(fits[best].second);
    CErrorObjectList *rivals = nullptr;
    for (size_t i = 0; i < fits.size(); ++i)
        if (i != best && !CTemplFunc_IsMoreSpecializedConversion(fits[best].first, fits[i].first)) {
            auto *cell = static_cast<CErrorObjectList *>(Mem_FunctionAlloc(sizeof(CErrorObjectList)));
            cell->object = fits[i].second;
            cell->next = rivals;
            rivals = cell;
        }
    if (rivals)
        CError_OverloadedFunctionError(fits[best].second, rivals);
    return fits[best].second;
}

void CTemplFunc_TakeParamNames(FuncTemplateRecord *r, FunctionType *definition)
{
    // Instances made before the definition was read have the parameter names
    // of the declaration, and the names of the template's parameters bound
    // as the declaration wrote them; the body uses the definition's.
    for (FuncTemplInstance *i = r->instances; i; i = i->next) {
        if (!i->object || i->instantiated || !i->object->type || i->object->type->kind != TK_FUNC)
            continue;
        i->argScope = CTemplTool_NewArgScope(readingScope(r), r->templ.params, i->args);
        FunctionParam *u = ownParams(static_cast<FunctionType *>(i->object->type));
        for (FunctionParam *v = ownParams(definition); u && v && !CDecl_IsListMarker(u) && !CDecl_IsListMarker(v);
             u = u->next, v = v->next)
            u->name = v->name;
    }
}

void CTemplFunc_UseReferencedInstances(FuncTemplateRecord *r)
{
    for (FuncTemplInstance *i = r->instances; i; i = i->next)
        if (i->object && (i->object->flags & OBJECT_FLAGS_REFERENCED))
            CTemplFunc_UseInstance(i->object);
}

void CTemplFunc_UseInstance(Object *instance)
{
    auto it = instances.find(instance);
    if (it == instances.end())
        return;
    FuncTemplInstance *inst = it->second.instance;
    FuncTemplateRecord *r = it->second.templ;
    if (inst->instantiated || inst->explicitlySpecialised || inst->elsewhere || !r->body.count)
        return;
    inst->instantiated = 1;
    // The chain of instantiations that led here, oldest first: the depth
    // limit and the chain of message 215 see it. Used inside a body being
    // read, it is the one under way; used later, that of the instances
    // whose bodies used it.
    std::vector<TemplChainLink> chain = CTemplTool_CurrentChain();
    if (chain.empty()) {
        for (FuncTemplInstance *u = it->second.user; u && chain.size() <= templateDepthLimit;) {
            chain.push_back({u->object, true});
            auto up = instances.find(u->object);
            u = up == instances.end() ? nullptr : up->second.user;
        }
        std::reverse(chain.begin(), chain.end());
    }
    if (CTemplFunc_UsesPackedBody(r, inst))
        CTemplFunc_QueuePackedBody(r, inst, std::move(chain));
    else
        CTemplClass_QueueFunctionBody(instance, &r->body, inst->argScope, std::move(chain));
}

namespace {

// Marks the parameters of `level` that a type names.
void markParams(Type *t, uint8_t level, std::vector<bool> &named, int depth = 0);

void markArgs(TemplArg *args, uint8_t level, std::vector<bool> &named, int depth)
{
    for (TemplArg *a = args; a; a = a->next) {
        if (a->kind != TEMPL_PARAM_NONTYPE) {
            if (a->type)
                markParams(a->type, level, named, depth + 1);
        } else if (ENode *e = a->expr; e && e->type == ETEMPLDEP && e->subkind == 0 &&
                                       ((e->payloadWord >> 16) & 0xFF) == level &&
                                       (e->payloadWord & 0xFFFF) < named.size()) {
            named[e->payloadWord & 0xFFFF] = true;
        }
    }
}

void markParams(Type *t, uint8_t level, std::vector<bool> &named, int depth)
{
    for (; t && depth < 64; ++depth) {
        switch (t->kind) {
        case TK_TEMPLDEP: {
            auto *d = static_cast<TemplDepType *>(t);
            if (d->dtype == 0 || d->dtype == 11) {
                const uintptr_t word = reinterpret_cast<uintptr_t>(d->first);
                if (((word >> 16) & 0xFF) == level && (word & 0xFFFF) < named.size())
                    named[word & 0xFFFF] = true;
            } else if (d->dtype == 2) {
                markArgs(static_cast<TemplArg *>(d->second), level, named, depth);
            } else if (d->dtype == 4) {
                markParams(static_cast<Type *>(d->first), level, named, depth + 1);
                markArgs(static_cast<TemplArg *>(d->second), level, named, depth);
            } else if (d->dtype == 3) {
                markParams(static_cast<Type *>(d->first), level, named, depth + 1);
                if (ENode *e = static_cast<ENode *>(d->second);
                    e && e->type == ETEMPLDEP && e->subkind == 0 && (e->payloadWord & 0xFFFF) < named.size())
                    named[e->payloadWord & 0xFFFF] = true;
            }
            return;
        }
        case TK_POINTER: t = static_cast<PointerType *>(t)->target; continue;
        case TK_ARRAY: t = static_cast<ArrayType *>(t)->element; continue;
        case TK_CLASS:
            if (static_cast<ClassType *>(t)->flags & CLASS_FLAGS_TEMPL_INST)
                markArgs(static_cast<TemplClassInst *>(t)->args, level, named, depth);
            return;
        case TK_MEMBERPOINTER:
            markParams(static_cast<MemberPointerType *>(t)->ty2, level, named, depth + 1);
            t = static_cast<MemberPointerType *>(t)->ty1;
            continue;
        case TK_FUNC: {
            auto *f = static_cast<FunctionType *>(t);
            for (FunctionParam *p = f->args; p && !CDecl_IsListMarker(p); p = p->next)
                markParams(p->type, level, named, depth + 1);
            t = f->result;
            continue;
        }
        default: return;
        }
    }
}

bool deducesSomething(Type *t, uint8_t level, size_t count, size_t given)
{
    std::vector<bool> named(count, false);
    markParams(t, level, named);
    for (size_t i = given; i < count; ++i)
        if (named[i])
            return true;
    return false;
}

// A parameter named only where nothing deduces it (`typename C<T>::type`)
// is still one the type uses: ordering needs it deduced as well.
void markQualifiedParams(Type *t, uint8_t level, std::vector<bool> &named)
{
    while (t && (t->kind == TK_POINTER || t->kind == TK_ARRAY))
        t = t->kind == TK_POINTER ? static_cast<PointerType *>(t)->target : static_cast<ArrayType *>(t)->element;
    auto *d = t && t->kind == TK_TEMPLDEP ? static_cast<TemplDepType *>(t) : nullptr;
    if (d && d->dtype == 1)
        markParams(static_cast<Type *>(d->first), level, named);
}

// A type's outermost cv-qualifiers removed: a pointer's are its record's
// own, another type's the word beside it.
void dropOuterCv(Type *&t, uint32_t &qual)
{
    if (t && isPtr(t))
        t = withoutOwnCv(t);
    else if (t && t->kind != TK_ARRAY)
        qual = 0;
}

// `positions`: how many leading parameters take part, for a call the
// arguments it gives (the others take their defaults); -1 for all.
bool atLeastAsSpecialized(Object *a, Object *b, bool withResult, int positions = -1)
{
    FuncTemplateRecord *rb = CTemplFunc_RecordOf(b);
    if (!rb || !a->type || a->type->kind != TK_FUNC)
        return false;
    std::vector<TemplArg *> bound(paramCount(rb), nullptr);
    // A declaration that names an instance by its type orders by the result
    // type too (`T f()` and `T *f()`).
    auto *fa = static_cast<FunctionType *>(a->type), *fb = static_cast<FunctionType *>(b->type);
    if (withResult && CTemplTool_IsDependentType(fb->result) &&
        !CTemplClass_MatchType(fb->result, fb->resultQual, fa->result, fa->resultQual, paramLevel(rb), bound))
        return false;
    FunctionParam *u = ownParams(static_cast<FunctionType *>(a->type));
    FunctionParam *v = ownParams(static_cast<FunctionType *>(b->type));
    for (int k = 0; v && !CDecl_IsListMarker(v) && k != positions; u = u->next, v = v->next, ++k) {
        if (!u || CDecl_IsListMarker(u))
            return false;
        Type *ut = u->type, *vt = v->type;
        uint32_t uq = u->qual & kCv, vq = v->qual & kCv;
        if (isReference(ut)) {
            uq |= ptrQual(ut) & kCv;
            ut = targetOf(ut);
        }
        if (isReference(vt)) {
            vq |= ptrQual(vt) & kCv;
            vt = targetOf(vt);
        }
        // Unless both bind references, whose qualifiers order them (`const
        // T &` before `T &`), the outer qualifiers take no part: `const T
        // *const &` orders against `T *` as `const T *` does.
        if (!isReference(u->type) || !isReference(v->type)) {
            dropOuterCv(ut, uq);
            dropOuterCv(vt, vq);
        }
        // A function type takes no cv-qualifiers: `const T &` binds a
        // function as `T &` does.
        if (ut && ut->kind == TK_FUNC)
            vq = 0;
        if (vt && vt->kind == TK_FUNC)
            uq = 0;
        if (CTemplTool_IsDependentType(vt)) {
            if (!CTemplClass_MatchType(vt, vq, ut, uq, paramLevel(rb), bound) &&
                !matchesWithOwnCv(vt, vq, ut, uq, paramLevel(rb), bound))
                return false;
        } else if (!CParser_TypesMatch(ut, vt) || uq != vq) {
            return false;
        }
    }
    // Parameters the function parameters do not name (given explicitly, or
    // named by the result alone) take no part in the ordering of calls.
    std::vector<bool> named(bound.size(), withResult);
    if (!withResult) {
        int k = 0;
        for (FunctionParam *p = ownParams(fb); p && !CDecl_IsListMarker(p) && k != positions; p = p->next, ++k) {
            markParams(p->type, paramLevel(rb), named);
            markQualifiedParams(p->type, paramLevel(rb), named);
        }
    }
    for (size_t i = 0; i < bound.size(); ++i)
        if (!bound[i] && named[i])
            return false;
    return true;
}

}  // namespace

bool CTemplFunc_AtLeastAsSpecialized(Object *a, Object *b) { return atLeastAsSpecialized(a, b, false); }

bool CTemplFunc_IsMoreSpecialized(Object *a, Object *b)
{
    return CTemplFunc_AtLeastAsSpecialized(a, b) && !CTemplFunc_AtLeastAsSpecialized(b, a);
}

bool CTemplFunc_IsMoreSpecializedForCall(Object *a, Object *b, int argCount)
{
    return atLeastAsSpecialized(a, b, false, argCount) && !atLeastAsSpecialized(b, a, false, argCount);
}

bool CTemplFunc_IsMoreSpecializedConversion(Object *a, Object *b)
{
    // Conversion templates have no parameters of their own: their result
    // types order them (`operator Box<T>()` before `operator T()`).
    return atLeastAsSpecialized(a, b, true) && !atLeastAsSpecialized(b, a, true);
}

namespace {

// The function templates of the declared name in the declaration's scope.
std::vector<Object *> templatesNamed(DeclaratorInfo *info)
{
    std::vector<Object *> found;
    ScopeRecord *scope = info->qualifyingScope ? info->qualifyingScope : CScope_Current;
    for (; scope && found.empty(); scope = scope->parent) {
        for (ScopeObjectList *l = CScope_FindName(scope, info->name); l; l = l->next) {
            if (CScope_EntryKind(l->object) != ENTRY_OBJECT)
                continue;
            auto *o = static_cast<Object *>(l->object);
            if (o->type && o->type->kind == TK_FUNC &&
                (static_cast<FunctionType *>(o->type)->flags & FUNC_FLAGS_TEMPLATE))
                found.push_back(o);
        }
        if (info->qualifyingScope)
            break;
    }
    return found;
}

// The instance a declaration names: of the templates that yield its type,
// the most specialised.
FuncTemplInstance *namedInstance(DeclaratorInfo *info, TemplArg *explicitArgs)
{
    std::vector<std::pair<Object *, Object *>> fits;
    for (Object *t : templatesNamed(info))
        if (Object *inst = CTemplFunc_InstantiateForType(t, info->type, explicitArgs))
            fits.emplace_back(t, inst);
    // `template <> S::operator int()`: the name is the instance's, the
    // templates are the class's conversion templates its result deduces.
    ScopeRecord *scope = info->qualifyingScope ? info->qualifyingScope : CScope_Current;
    if (fits.empty() && info->conversion && !explicitArgs && scope && scope->ownerClass && info->type &&
        info->type->kind == TK_FUNC) {
        auto *ft = static_cast<FunctionType *>(info->type);
        ConvFuncIterator it;
        CExpr_ConvFuncIterInit(&it, scope->ownerClass);
        while (Object *f = CExpr_ConvFuncIterNext(&it))
            if (static_cast<FunctionType *>(f->type)->flags & FUNC_FLAGS_TEMPLATE)
                if (Object *inst = CTemplFunc_DeduceFromFuncType(f, ft->result, ft->resultQual))
                    fits.emplace_back(f, inst);
    }
    if (fits.empty())
        return nullptr;
    size_t best = 0;
    for (size_t i = 1; i < fits.size(); ++i)
        if (atLeastAsSpecialized(fits[i].first, fits[best].first, true) &&
            !atLeastAsSpecialized(fits[best].first, fits[i].first, true))
            best = i;
    return instances[fits[best].second].instance;
}

}  // namespace

namespace {

// Where a function template's declaration names it; null when its tokens
// were not kept.
const SourceRef *templateNamePosition(const FuncTemplateRecord *r)
{
    const TokenList &d = r->declaration;
    for (uint32_t i = 0; i < d.count; ++i)
        if (d.tokens[i].name == r->name)
            return &d.tokens[i].pos;
    return d.count ? &d.tokens[0].pos : nullptr;
}

// The fault is the template's: the report points at its name.
void noBody(FuncTemplateRecord *r)
{
    SourceRef saved;
    CError_SetPosOverride(templateNamePosition(r), &saved);
    CError_Error(134, r->function);
    CError_RestorePosOverride(&saved);
}

// An explicit instantiation is the one definition the other units link to:
// external, not a copy of its own.
void defineExplicitly(Object *o)
{
    // An instance whose body was read before, as an inline one, is generated
    // from the body it keeps.
    CInline_MarkObjectUsed(o);
    if (o->sclass != SCLASS_STATIC) {
        o->qual &= ~Q_INLINE;
        o->sclass = SCLASS_EXTERN;
    }
    CTemplFunc_UseInstance(o);
    CInline_MarkObjectUsed(o);
}

struct AwaitingBody {
    FuncTemplInstance *instance;
    FuncTemplateRecord *templ;
};
// Explicit instantiations whose template has its body still to come.
std::vector<AwaitingBody> awaitingBody;

}  // namespace

void CTemplFunc_ExplicitInstantiation(DeclaratorInfo *info, TemplArg *explicitArgs, bool elsewhere)
{
    FuncTemplInstance *inst = namedInstance(info, explicitArgs);
    if (!inst) {
        CError_Error(139);
        return;
    }
    auto &entry = instances[inst->object];
    if (elsewhere) {
        if (!inst->instantiated)
            inst->elsewhere = 1;
        inst->object->qual &= ~Q_INLINE;
        return;
    }
    inst->elsewhere = 0;
    if (!entry.templ->body.count) {
        // A member template of a class-template instance gets its body when
        // the instance's out-of-class definitions are read, after this
        // declaration.
        if (entry.templ->tclass && (entry.templ->tclass->flags & CLASS_FLAGS_TEMPL_INST)) {
            awaitingBody.push_back({inst, entry.templ});
            return;
        }
        noBody(entry.templ);
        return;
    }
    defineExplicitly(inst->object);
}

bool CTemplFunc_SettleExplicitInstances()
{
    std::vector<AwaitingBody> waiting;
    waiting.swap(awaitingBody);
    for (const AwaitingBody &w : waiting) {
        if (w.templ->body.count)
            defineExplicitly(w.instance->object);
        else
            noBody(w.templ);
    }
    return !waiting.empty();
}

Object *CTemplFunc_ExplicitSpecialization(DeclaratorInfo *info, TemplArg *explicitArgs)
{
    FuncTemplInstance *inst = namedInstance(info, explicitArgs);
    if (!inst) {
        CError_Error(236);
        return nullptr;
    }
    if (inst->instantiated && !inst->explicitlySpecialised) {
        CError_Error(236);
        return nullptr;
    }
    inst->explicitlySpecialised = 1;
    Object *o = inst->object;
    // A specialisation is an ordinary function: inline only when written so.
    if (info->qual & Q_INLINE)
        o->qual |= Q_INLINE;
    else
        o->qual &= ~Q_INLINE;
    // Its parameter names are the specialisation's.
    FunctionParam *u = ownParams(static_cast<FunctionType *>(o->type));
    for (FunctionParam *v = ownParams(static_cast<FunctionType *>(info->type)); u && v; u = u->next, v = v->next)
        u->name = v->name;
    return o;
}

namespace {

// The member function of a class-template instance (not a member template)
// that a qualified declaration names by its type, or null.
Object *instanceMember(DeclaratorInfo *info)
{
    ClassType *owner = info->qualifyingScope->ownerClass;
    CDecl_CompleteType(owner);
    auto *ft = static_cast<FunctionType *>(info->type);
    for (ScopeObjectList *l = CScope_FindName(owner->members, info->name); l; l = l->next) {
        if (CScope_EntryKind(l->object) != ENTRY_OBJECT)
            continue;
        auto *o = static_cast<Object *>(l->object);
        if (!o->type || o->type->kind != TK_FUNC || (static_cast<FunctionType *>(o->type)->flags & FUNC_FLAGS_TEMPLATE))
            continue;
        auto *mine = static_cast<FunctionType *>(o->type);
        if (CParser_TypesMatch(mine, CMemPtr_MakeMethodType(ft, owner, !(mine->flags & FUNC_FLAGS_METHOD))))
            return o;
    }
    return nullptr;
}

}  // namespace

void CTemplFunc_InstantiateMember(DeclaratorInfo *info, TemplArg *explicitArgs, bool elsewhere)
{
    Object *o = explicitArgs ? nullptr : instanceMember(info);
    if (!o) {
        if (!templatesNamed(info).empty())
            CTemplFunc_ExplicitInstantiation(info, explicitArgs, elsewhere);
        else
            CError_Error(139);
        return;
    }
    if (elsewhere)
        return;
    // The one definition other units link to, generated here (a body
    // already read is queued while the member is still inline).
    SourceRef raw{}, flat{};
    CPrep_GetCurrentSourceRef(&raw, &flat);
    explicitMembers.emplace_back(o, raw);
    CInline_MarkObjectUsed(o);
    o->qual &= ~Q_INLINE;
    if (o->sclass != SCLASS_STATIC)
        o->sclass = SCLASS_EXTERN;
}

Object *CTemplFunc_MemberSpecialization(DeclaratorInfo *info, TemplArg *explicitArgs)
{
    Object *o = explicitArgs ? nullptr : instanceMember(info);
    if (!o) {
        if (!templatesNamed(info).empty())
            return CTemplFunc_ExplicitSpecialization(info, explicitArgs);
        CError_Error(236);
        return nullptr;
    }
    // The definition names the parameters: a copy of the type takes their
    // names, the instance's other members keep theirs.
    auto *mine = static_cast<FunctionType *>(o->type);
    // A static member's type may be the shorter record.
    auto *copy = static_cast<MemberFunctionType *>(Mem_GlobalAlloc(sizeof(MemberFunctionType)));
    std::memset(static_cast<void *>(copy), 0, sizeof(MemberFunctionType));
    std::memcpy(static_cast<void *>(copy), mine,
                (mine->flags & FUNC_FLAGS_METHOD) ? sizeof(MemberFunctionType) : sizeof(FunctionType));
    FunctionParam **tail = &copy->args;
    FunctionParam *p = mine->args;
    for (; p && !CDecl_IsListMarker(p); p = p->next) {
        auto *q = static_cast<FunctionParam *>(Mem_GlobalAlloc(sizeof(FunctionParam)));
        *q = *p;
        *tail = q;
        tail = &q->next;
    }
    *tail = p;
    FunctionParam *u = ownParams(copy);
    for (FunctionParam *v = ownParams(static_cast<FunctionType *>(info->type));
         u && v && !CDecl_IsListMarker(u) && !CDecl_IsListMarker(v); u = u->next, v = v->next)
        u->name = v->name;
    o->type = copy;
    // An ordinary function: inline only when written so.
    if (info->qual & Q_INLINE) {
        o->qual |= Q_INLINE;
    } else {
        o->qual &= ~Q_INLINE;
        if (o->sclass != SCLASS_STATIC)
            o->sclass = SCLASS_EXTERN;
    }
    specialisedMembers[o] = !(CurTokenCode == '{' || CurTokenCode == ':' || CurTokenCode == CTOK_TRY);
    return o;
}

void CTemplFunc_DataMemberSpecialization(DeclaratorInfo *info)
{
    ClassType *owner = info->qualifyingScope->ownerClass;
    CDecl_CompleteType(owner);
    Object *member = nullptr;
    for (ScopeObjectList *l = CScope_FindName(owner->members, info->name); l && !member; l = l->next)
        if (CScope_EntryKind(l->object) == ENTRY_OBJECT)
            member = static_cast<Object *>(l->object);
    if (!member) {
        CError_Error(41, info->name->text);
        return;
    }
    if (member->datatype != DATA_KIND_DATA || !member->nspace || member->nspace->ownerClass != owner) {
        CError_Error(236);
        return;
    }
    // Read as the definition of a static data member of an ordinary class;
    // only a declaration with an initializer defines it, once.
    if (CurTokenCode == '=' || CurTokenCode == '(') {
        if (specialisedMembers.count(member) && (member->flags & OBJECT_FLAGS_DEFINED)) {
            CError_Error(234, member);
            return;
        }
        specialisedMembers.erase(member);
        CDecl_DeclareVariable(info, 0, false);
    }
    specialisedMembers[member] = true;
}

bool CTemplFunc_PassOverDataDefinition(Object *member)
{
    auto it = specialisedMembers.find(member);
    if (it == specialisedMembers.end() || member->datatype != DATA_KIND_DATA)
        return false;
    TokenList ignored{};
    CPrep_CollectDeclarationTokens(&ignored, nullptr);
    return true;
}

void CTemplFunc_CheckExplicitMembers()
{
    for (auto &[o, where] : explicitMembers) {
        if (static_cast<FunctionType *>(o->type)->flags & FUNC_FLAGS_DEFINED)
            continue;
        SourceRef saved;
        CError_SetPosOverride(&where, &saved);
        CError_Error(134, o);
        CError_RestorePosOverride(&saved);
    }
    explicitMembers.clear();
}

bool CTemplFunc_PassOverBody(Object *function)
{
    auto it = specialisedMembers.find(function);
    if (it == specialisedMembers.end())
        return false;
    if (!it->second) {
        // The template's definition may have been read for the instance
        // already: the specialisation's replaces it.
        it->second = true;
        auto *ft = static_cast<FunctionType *>(function->type);
        if (ft->flags & FUNC_FLAGS_DEFINED) {
            ft->flags &= ~FUNC_FLAGS_DEFINED;
            CInline_SetBody(function, nullptr);
        }
        return false;
    }
    TokenList ignored{};
    CPrep_CollectTokens(&ignored, nullptr);
    static_cast<FunctionType *>(function->type)->flags |= FUNC_FLAGS_DEFINED;
    return true;
}

bool CTemplFunc_HasSpecialisedBody(const Object *function)
{
    auto it = specialisedMembers.find(const_cast<Object *>(function));
    return it != specialisedMembers.end() && it->second;
}

TemplArg *CTemplFunc_DeclaratorArgs(NameNode *name, ScopeRecord *qualifier)
{
    DeclaratorInfo info{};
    info.name = name;
    info.qualifyingScope = qualifier;
    std::vector<Object *> found = templatesNamed(&info);
    if (found.empty())
        return nullptr;
    TemplArg *args = CTempl_ParseTemplArgList(CTemplFunc_RecordOf(found.front())->templ.params, true);
    if (CurTokenCode == '>')
        next();
    return args;
}

void CTemplFunc_Reset()
{
    chain = nullptr;
    records.clear();
    specialisedMembers.clear();
    explicitMembers.clear();
    awaitingBody.clear();
    instances.clear();
    CMangler_InstanceArgs = nullptr;
    CTemplFunc_ResetBodies();
}
