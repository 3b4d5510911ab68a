#include "FrontEnd/C/CTemplTool.h"

#include <cstring>
#include <unordered_map>

#include "FrontEnd/C/CABI.h"
#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CErrorFormat.h"
#include "FrontEnd/C/CExpr.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CExprNew.h"
#include "FrontEnd/C/CInline.h"
#include "FrontEnd/C/CMemberPointer.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/C/CRTTI.h"
#include "FrontEnd/C/CScope.h"
#include "FrontEnd/C/CTemplClass.h"
#include "FrontEnd/C/CTemplFunc.h"
#include "FrontEnd/Common/MemPool.h"
#include "FrontEnd/Common/NameTable.h"

TemplStack *CTemplTool_InstantiationTop = nullptr;
int16_t CTemplTool_InstantiationDepth = 0;
uint32_t templateDepthLimit = 64;

namespace {

[[noreturn]] void internal(int line) { CError_Internal("CTemplTool.cpp", line); }

template <typename T> T *globalRecord()
{
    T *r = static_cast<T *>(Mem_GlobalAlloc(sizeof(T)));
    Mem_Clear(r, sizeof(T));
    return r;
}

uint32_t identityWord(const TemplateParam *p)
{
    return uint32_t(p->position) | uint32_t(p->level) << 16 | uint32_t(p->kind) << 24;
}

// Two identity words name the same parameter: the kind byte takes no part.
bool sameParam(uintptr_t a, uintptr_t b) { return (a & 0xFFFFFF) == (b & 0xFFFFFF); }

bool typesEqual(Type *a, Type *b)
{
    if (a == b)
        return true;
    if (!a || !b)
        return false;
    return CParser_TypesMatch(a, b);
}

}  // namespace

TemplClassInst *CTemplTool_AsTemplClassInst(ClassType *tclass)
{
    if (!tclass || !(tclass->flags & CLASS_FLAGS_TEMPL_INST))
        internal(__LINE__);
    return static_cast<TemplClassInst *>(tclass);
}

ClassTemplateRecord *CTemplTool_AsClassTemplate(ClassType *tclass)
{
    if (!tclass || !(tclass->flags & CLASS_FLAGS_TEMPLATE) || (tclass->flags & CLASS_FLAGS_TEMPL_INST))
        internal(__LINE__);
    return static_cast<ClassTemplateRecord *>(tclass);
}

TemplateParam *CTemplTool_ExplicitArgParams(ScopeObjectList *set)
{
    TemplateParam *longest = nullptr;
    size_t longestCount = 0, templates = 0;
    for (ScopeObjectList *l = set; l; l = l->next) {
        if (CScope_EntryKind(l->object) != ENTRY_OBJECT)
            continue;
        auto *named = static_cast<Object *>(l->object);
        // A using-declaration's alias names the template's own parameters.
        while (named->datatype == DATA_KIND_ALIAS && named->alias)
            named = static_cast<Object *>(named->alias);
        FuncTemplateRecord *r = CTemplFunc_RecordOf(named);
        if (!r)
            continue;
        TemplateParam *a = r->templ.params, *b = longest;
        size_t count = 0;
        for (; a && b; a = a->next, b = b->next, ++count)
            if (a->kind != b->kind)
                return nullptr;
        for (; a; a = a->next)
            ++count;
        if (!longest || count > longestCount) {
            longest = r->templ.params;
            longestCount = count;
        }
        ++templates;
    }
    // Of several templates, each has its own template template parameters'
    // parameters, which its binding checks: the list read by leaves them out.
    bool templTempl = false;
    for (TemplateParam *p = longest; p && !templTempl; p = p->next)
        templTempl = p->kind == TEMPL_PARAM_TEMPLATE;
    if (templates < 2 || !templTempl)
        return longest;
    TemplateParam *head = nullptr, **tail = &head;
    for (TemplateParam *p = longest; p; p = p->next) {
        TemplateParam *copy = globalRecord<TemplateParam>();
        *copy = *p;
        copy->next = nullptr;
        if (copy->kind == TEMPL_PARAM_TEMPLATE)
            copy->first = nullptr;
        *tail = copy;
        tail = &copy->next;
    }
    return head;
}

// ---- template context -------------------------------------------------

bool CTemplTool_InTemplateContext()
{
    for (ScopeRecord *s = CScope_Current; s; s = s->parent) {
        if (s->templateParams)
            return true;
        if (s->ownerClass && (s->ownerClass->flags & CLASS_FLAGS_TEMPLATE) &&
            !(s->ownerClass->flags & CLASS_FLAGS_TEMPL_INST))
            return true;
    }
    return false;
}

ScopeRecord *CTemplTool_OpenParamScope()
{
    ScopeRecord *scope = CScope_NewNamespace(nullptr, true);
    scope->templateParams = 1;
    scope->parent = CScope_Current;
    CScope_Current = scope;
    return scope;
}

TemplDepType *CTemplTool_ParamType(TemplateParam *param)
{
    TemplDepType *t = CDecl_NewTemplDepType(param->kind == TEMPL_PARAM_TEMPLATE ? 11 : 0);
    t->first = reinterpret_cast<void *>(uintptr_t(identityWord(param)));
    t->second = param->kind == TEMPL_PARAM_TEMPLATE ? param->first : nullptr;
    return t;
}

ENode *CTemplTool_ParamExpr(TemplateParam *param)
{
    ENode *e = CExpr_NewTemplDepNode(0);
    e->payloadWord = identityWord(param);
    e->payloadType = static_cast<Type *>(param->first);
    e->payloadQual = param->qual;
    return e;
}

bool CTemplTool_DeclareTemplParam(ScopeRecord *scope, TemplateParam *param)
{
    if (!param->name)
        return true;
    if (CScope_FindName(scope, param->name)) {
        CError_Error(23, param->name->text);
        return false;
    }
    if (param->kind == TEMPL_PARAM_NONTYPE) {
        // A non-type parameter is a value: an object whose value expression
        // stands for the parameter wherever the name is used.
        Object *o = globalRecord<Object>();
        o->otype = ENTRY_KIND_OBJECT;
        o->datatype = DATA_KIND_EXPR;
        o->nspace = scope;
        o->name = param->name;
        o->type = CTemplTool_ParamType(param);
        o->qual = param->qual;
        ENode *value = CTemplTool_ParamExpr(param);
        o->alias = CInline_CopyExpression(value, 1);
        CScope_AddObject(scope, param->name, o);
    } else {
        CScope_AddTypeName(scope, param->name, CTemplTool_ParamType(param));
    }
    return true;
}

// ---- dependence --------------------------------------------------------

bool CTemplTool_IsDependentExpr(ENode *e)
{
    return e && e->rtype && (e->rtype->kind == TK_TEMPLDEP || e->rtype->kind == TK_TEMPLDEP_EXPR);
}

bool CTemplTool_NamesFunctionTemplate(const ENode *e)
{
    if (e->type == EINDIRECT)
        e = e->left;
    if (!e || e->type != EOBJREF || !e->object->type || e->object->type->kind != TK_FUNC)
        return false;
    return static_cast<FunctionType *>(e->object->type)->flags & FUNC_FLAGS_TEMPLATE;
}

ENode *CTemplTool_MakeDependentOp(ENode *left, uint8_t kind, ENode *right)
{
    ENode *e = right ? CExpr_NewDiadicNode(left, right, kind) : CExpr_NewMonadicNode(left, kind);
    e->rtype = &sttemplexpr;
    return e;
}

bool CTemplTool_ArgsAreDependent(TemplArg *args)
{
    for (TemplArg *a = args; a; a = a->next) {
        if (a->kind == TEMPL_PARAM_NONTYPE ? CTemplTool_IsDependentExpr(a->expr) : CTemplTool_IsDependentType(a->type))
            return true;
    }
    return false;
}

bool CTemplTool_IsDependentType(Type *type)
{
    // Chains of pointers and arrays can be long; the walk stays iterative
    // through them.
    while (type) {
        switch (type->kind) {
        case TK_TEMPLDEP:
        case TK_TEMPLDEP_EXPR: return true;
        case TK_POINTER: type = static_cast<PointerType *>(type)->target; continue;
        case TK_ARRAY: type = static_cast<ArrayType *>(type)->element; continue;
        case TK_MEMBERPOINTER: {
            auto *m = static_cast<MemberPointerType *>(type);
            if (CTemplTool_IsDependentType(m->ty2))
                return true;
            type = m->ty1;
            continue;
        }
        case TK_FUNC: {
            auto *f = static_cast<FunctionType *>(type);
            for (FunctionParam *p = f->args; p && !CDecl_IsListMarker(p); p = p->next)
                if (CTemplTool_IsDependentType(p->type))
                    return true;
            type = f->result;
            continue;
        }
        case TK_CLASS: {
            auto *c = static_cast<ClassType *>(type);
            if (c->flags & CLASS_FLAGS_TEMPL_INST)
                return CTemplTool_ArgsAreDependent(static_cast<TemplClassInst *>(c)->args);
            return false;
        }
        default: return false;
        }
    }
    return false;
}

TemplDepType *CTemplTool_DependentMember(Type *qualifier, NameNode *name)
{
    TemplDepType *t = CDecl_NewTemplDepType(1);
    t->first = qualifier;
    t->second = name;
    return t;
}

bool CTemplTool_IsQualifiedNameType(Type *type)
{
    if (!type || type->kind != TK_TEMPLDEP || static_cast<TemplDepType *>(type)->dtype != 1)
        return false;
    auto *qualifier = static_cast<Type *>(static_cast<TemplDepType *>(type)->first);
    return qualifier && qualifier->kind == TK_TEMPLDEP && static_cast<TemplDepType *>(qualifier)->dtype == 0;
}

bool CTemplTool_IsTemplateIdMemberType(Type *type)
{
    if (!type || type->kind != TK_TEMPLDEP || static_cast<TemplDepType *>(type)->dtype != 1)
        return false;
    auto *qualifier = static_cast<Type *>(static_cast<TemplDepType *>(type)->first);
    return qualifier && qualifier->kind == TK_TEMPLDEP && static_cast<TemplDepType *>(qualifier)->dtype == 2;
}

TemplDepType *CTemplTool_DependentClassTemplId(ClassType *classTemplate, TemplArg *args)
{
    TemplDepType *t = CDecl_NewTemplDepType(2);
    t->first = classTemplate;
    t->second = args;
    return t;
}

TemplDepType *CTemplTool_OwnTemplateId(ClassType *classTemplate)
{
    if ((classTemplate->flags & (CLASS_FLAGS_TEMPLATE | CLASS_FLAGS_TEMPL_INST)) != CLASS_FLAGS_TEMPLATE)
        return nullptr;
    ClassTemplateRecord *r = CTemplTool_AsClassTemplate(classTemplate);
    if (!r || r->primary || r->enclosing || r->templ.origin || !r->templ.params)
        return nullptr;
    TemplArg *head = nullptr, **tail = &head;
    for (TemplateParam *p = r->templ.params; p; p = p->next) {
        TemplArg *a = globalRecord<TemplArg>();
        a->kind = p->kind;
        a->position = p->position;
        a->level = p->level;
        if (p->kind == TEMPL_PARAM_NONTYPE)
            a->expr = CTemplTool_ParamExpr(p);
        else
            a->type = CTemplTool_ParamType(p);
        *tail = a;
        tail = &a->next;
    }
    return CTemplTool_DependentClassTemplId(classTemplate, head);
}

bool CTemplTool_EqualDependentExprs(ENode *a, ENode *b)
{
    if (a == b)
        return true;
    if (!a || !b || a->type != b->type)
        return false;
    switch (a->type) {
    case EINTCONST: return CInt64_GetULongLong(a->intval) == CInt64_GetULongLong(b->intval);
    case EOBJREF: return a->object == b->object;
    case EOBJACCESS: return CTemplTool_MemberArgEntry(a) == CTemplTool_MemberArgEntry(b);
    case ETEMPLDEP:
        if (a->subkind != b->subkind)
            return false;
        if (a->subkind == 0)
            return sameParam(a->payloadWord, b->payloadWord);
        if (a->subkind == 1 && (a->payloadWord != b->payloadWord || !typesEqual(a->payloadType, b->payloadType)))
            return false;
        break;
    default: break;
    }
    if (!CTemplTool_EqualDependentExprs(a->left, b->left) || !CTemplTool_EqualDependentExprs(a->right, b->right) ||
        !CTemplTool_EqualDependentExprs(a->third, b->third))
        return false;
    ENodeList *x = a->args, *y = b->args;
    for (; x && y; x = x->next, y = y->next)
        if (!CTemplTool_EqualDependentExprs(x->node, y->node))
            return false;
    return !x && !y;
}

bool CTemplTool_EqualTemplArgs(TemplArg *a, TemplArg *b)
{
    for (; a && b; a = a->next, b = b->next) {
        if (a->kind != b->kind)
            return false;
        if (a->kind == TEMPL_PARAM_NONTYPE) {
            if (!CTemplTool_EqualDependentExprs(a->expr, b->expr))
                return false;
        } else if (a->qual != b->qual || !typesEqual(a->type, b->type)) {
            return false;
        }
    }
    return !a && !b;
}

bool CTemplTool_EqualDependentTypes(TemplDepType *a, TemplDepType *b)
{
    if (a == b)
        return true;
    if (a->dtype != b->dtype)
        return false;
    switch (a->dtype) {
    case 0:
    case 11: return sameParam(reinterpret_cast<uintptr_t>(a->first), reinterpret_cast<uintptr_t>(b->first));
    case 1: return a->second == b->second && typesEqual(static_cast<Type *>(a->first), static_cast<Type *>(b->first));
    case 2:
    case 4:
        return typesEqual(static_cast<Type *>(a->first), static_cast<Type *>(b->first)) &&
               CTemplTool_EqualTemplArgs(static_cast<TemplArg *>(a->second), static_cast<TemplArg *>(b->second));
    case 3:
    case 5:
    case 6:
        return typesEqual(static_cast<Type *>(a->first), static_cast<Type *>(b->first)) &&
               CTemplTool_EqualDependentExprs(static_cast<ENode *>(a->second), static_cast<ENode *>(b->second));
    case 7: return typesEqual(static_cast<Type *>(a->first), static_cast<Type *>(b->first));
    case 9: return CTemplTool_EqualDependentExprs(static_cast<ENode *>(a->first), static_cast<ENode *>(b->first));
    default: internal(__LINE__);
    }
}

bool CTemplTool_EqualParamLists(TemplateParam *a, TemplateParam *b)
{
    for (; a && b; a = a->next, b = b->next) {
        if (a->kind != b->kind)
            return false;
        if (a->kind == TEMPL_PARAM_NONTYPE &&
            (a->qual != b->qual || !typesEqual(static_cast<Type *>(a->first), static_cast<Type *>(b->first))))
            return false;
        if (a->kind == TEMPL_PARAM_TEMPLATE &&
            !CTemplTool_EqualParamLists(static_cast<TemplateParam *>(a->first), static_cast<TemplateParam *>(b->first)))
            return false;
    }
    return !a && !b;
}

bool CTemplTool_DependentNamesTemplate(TemplDepType *dependent, ClassType *classTemplate)
{
    if (dependent->dtype != 2 || dependent->first != classTemplate)
        return false;
    // Inside another class template's definition the parameters are that
    // template's, whatever their places: `B<T>` in `template<class T>
    // class C : B<T>::type` is some instance of B, whose members only the
    // arguments tell.
    auto another = [classTemplate](ScopeRecord *from) {
        for (ScopeRecord *s = from; s; s = s->parent) {
            if (s == classTemplate->members)
                return false;
            ClassType *owner = s->ownerClass;
            if (owner && (owner->flags & CLASS_FLAGS_TEMPLATE) && !(owner->flags & CLASS_FLAGS_TEMPL_INST))
                return true;
        }
        return false;
    };
    const TemplBaseClause &clause = CTemplTool_BasesOf;
    if (another(CScope_Current) ||
        (clause.tclass && clause.instantiation == CTemplTool_InstantiationTop && another(clause.tclass->members)))
        return false;
    // A body outside the class template (a function template's) has no
    // current instantiation of it: `Kind<T>::name()` there is whichever
    // specialisation T chooses.
    if (CScope_CurrentFunction) {
        bool inside = false;
        for (ScopeRecord *s = CScope_Current; s && !inside; s = s->parent)
            inside = s == classTemplate->members;
        if (!inside)
            return false;
    }
    // The current instantiation: the arguments repeat the template's own
    // parameters in order.
    ClassTemplateRecord *r = CTemplTool_AsClassTemplate(classTemplate);
    TemplArg *a = static_cast<TemplArg *>(dependent->second);
    for (TemplateParam *p = r->templ.params; p; p = p->next, a = a->next) {
        if (!a || a->kind != p->kind)
            return false;
        if (p->kind == TEMPL_PARAM_NONTYPE) {
            if (!a->expr || a->expr->type != ETEMPLDEP || a->expr->subkind != 0 ||
                !sameParam(a->expr->payloadWord, identityWord(p)))
                return false;
        } else {
            auto *t = a->type && a->type->kind == TK_TEMPLDEP ? static_cast<TemplDepType *>(a->type) : nullptr;
            if (!t || (t->dtype != 0 && t->dtype != 11) || a->qual ||
                !sameParam(reinterpret_cast<uintptr_t>(t->first), identityWord(p)))
                return false;
        }
    }
    return !a;
}

ClassType *CTemplTool_DependentNamesPartialSpec(TemplDepType *dependent, ClassType *classTemplate)
{
    if (dependent->dtype != 2 || dependent->first != classTemplate || CScope_CurrentFunction)
        return nullptr;
    // Only a declaration outside every class template names the
    // specialisation by its own arguments: elsewhere the parameters are
    // another template's.
    for (ScopeRecord *s = CScope_Current; s; s = s->parent)
        if (s->ownerClass && (s->ownerClass->flags & (CLASS_FLAGS_TEMPLATE | CLASS_FLAGS_TEMPL_INST)))
            return nullptr;
    ClassTemplateRecord *r = CTemplTool_AsClassTemplate(classTemplate);
    for (PartialSpecEntry *e = r->partialSpecs; e; e = e->next)
        if (CTemplTool_EqualTemplArgs(e->args, static_cast<TemplArg *>(dependent->second)))
            return e->templ;
    return nullptr;
}

Type *CTemplTool_ArrayElement(Type *t)
{
    if (t && t->kind == TK_ARRAY)
        return static_cast<ArrayType *>(t)->element;
    if (t && t->kind == TK_TEMPLDEP && static_cast<TemplDepType *>(t)->dtype == 3)
        return static_cast<Type *>(static_cast<TemplDepType *>(t)->first);
    return nullptr;
}

bool CTemplTool_InsideInstance(ClassType *c)
{
    for (ScopeRecord *s = c ? c->members : nullptr; s; s = s->parent)
        if (s->ownerClass && (s->ownerClass->flags & CLASS_FLAGS_TEMPL_INST))
            return true;
    return false;
}

bool CTemplTool_IsClassTemplateName(Type *type)
{
    if (!type || type->kind != TK_CLASS)
        return false;
    auto *c = static_cast<ClassType *>(type);
    if (c->flags & CLASS_FLAGS_TEMPL_INST)
        return static_cast<TemplClassInst *>(c)->templ != nullptr;
    return (c->flags & CLASS_FLAGS_TEMPLATE) != 0;
}

ClassType *CTemplTool_OwnClassNamed(ClassType *classTemplate)
{
    auto names = [classTemplate](ClassType *c) {
        return c == classTemplate ||
               (c && (c->flags & CLASS_FLAGS_TEMPL_INST) && static_cast<TemplClassInst *>(c)->templ == classTemplate);
    };
    for (ScopeRecord *s = CScope_Current; s; s = s->parent)
        if (names(s->ownerClass))
            return s->ownerClass;
    return names(CScope_CurrentClass) ? CScope_CurrentClass : nullptr;
}

NameNode *CTemplTool_WrittenClassName(ClassType *tclass)
{
    if (tclass && (tclass->flags & CLASS_FLAGS_TEMPL_INST)) {
        ClassType *templ = static_cast<TemplClassInst *>(tclass)->templ;
        if (templ)
            return templ->name;
    }
    return tclass ? tclass->name : nullptr;
}

void CTemplTool_PushInstantiation(void *subject, bool isFunc)
{
    TemplStack *entry = static_cast<TemplStack *>(Mem_GlobalAlloc(sizeof(TemplStack)));
    Mem_Clear(entry, sizeof(TemplStack));
    entry->subject = subject;
    entry->isFunc = isFunc;
    entry->next = CTemplTool_InstantiationTop;
    CTemplTool_InstantiationTop = entry;
    // The report carries the chain of instantiations that led here; nothing
    // is compiled on after it.
    if (uint32_t(++CTemplTool_InstantiationDepth) >= templateDepthLimit) {
        CError_Error(215);
        CError_JumpToRecovery();
    }
}

void CTemplTool_PopInstantiation()
{
    if (CTemplTool_InstantiationTop)
        CTemplTool_InstantiationTop = CTemplTool_InstantiationTop->next;
    if (CTemplTool_InstantiationDepth > 0)
        --CTemplTool_InstantiationDepth;
}

std::vector<TemplChainLink> CTemplTool_CurrentChain()
{
    std::vector<TemplChainLink> chain;
    for (TemplStack *e = CTemplTool_InstantiationTop; e; e = e->next)
        chain.push_back({e->subject, e->isFunc != 0});
    return {chain.rbegin(), chain.rend()};
}

void CTemplTool_PushChain(const std::vector<TemplChainLink> &chain)
{
    for (const TemplChainLink &link : chain)
        CTemplTool_PushInstantiation(link.subject, link.isFunc);
}

void CTemplTool_PopChain(const std::vector<TemplChainLink> &chain)
{
    for (size_t i = 0; i < chain.size(); ++i)
        CTemplTool_PopInstantiation();
}

TemplBaseClause CTemplTool_BasesOf;

namespace {

// The enumerators of a class template whose values its parameters give:
// the last written value expression and how many enumerators follow it.
struct DependentEnumerator {
    ENode *base;
    int32_t count;
};
std::unordered_map<const EnumConstEntry *, DependentEnumerator> dependentEnumerators;

}  // namespace

void CTemplTool_NoteDependentEnumerator(const EnumConstEntry *entry, ENode *base, int32_t count)
{
    dependentEnumerators[entry] = {CInline_CopyExpression(base, 1), count};
}

ENode *CTemplTool_DependentEnumerator(const EnumConstEntry *entry)
{
    auto it = dependentEnumerators.find(entry);
    if (it == dependentEnumerators.end())
        return nullptr;
    ENode *value = CInline_CopyExpression(it->second.base, 0);
    if (!it->second.count)
        return value;
    return CExpr_MakeDiadicExpr(value, EADD, CExpr_NewIntConst(&stsignedlong, it->second.count));
}

void CTemplTool_Reset()
{
    dependentEnumerators.clear();
    CTemplTool_BasesOf = {};
    CTemplTool_InstantiationTop = nullptr;
    CTemplTool_InstantiationDepth = 0;
    templateDepthLimit = 64;
}

namespace {

TemplArg *argFor(TemplArg *args, uintptr_t identity)
{
    for (TemplArg *a = args; a; a = a->next)
        if (sameParam(uintptr_t(a->position) | uintptr_t(a->level) << 16, identity))
            return a;
    return nullptr;
}

}  // namespace

namespace {

// A substituted non-type argument as argument lists keep it: folded, and
// in the global pool once known.
ENode *nonTypeArgForm(ENode *e)
{
    if (CTemplTool_IsDependentExpr(e))
        return e;
    return CInline_CopyExpression(CExpr_DecayAndFoldConstObject(e), 1);
}

bool isReferenceType(const Type *t)
{
    return t && t->kind == TK_POINTER && (static_cast<const PointerType *>(t)->qual & Q_REFERENCE);
}

// A candidate's signature that its arguments make into a type no
// declaration could name: no candidate, and `int` takes its place.
Type *illegalSignature(TemplSubstContext *ctx)
{
    ctx->failed = true;
    return &stsignedint;
}

// What no array holds: references, functions and void.
bool noElement(const Type *t) { return isReferenceType(t) || t->kind == TK_FUNC || t->kind == TK_VOID; }

// An expression a signature's check may substitute: a parameter or a
// type's size. Anything else (a string, a call) would make objects and
// instances the declaration's reading has not made, so the check leaves
// it dependent.
bool checkableExpr(const ENode *e)
{
    return e->type == ETEMPLDEP && (e->subkind == 0 || (e->subkind == 1 && !(e->payloadWord & 0x100)));
}

}  // namespace

FunctionParam *CTemplTool_SubstParamList(FunctionParam *params, bool *changed, TemplSubstContext *ctx)
{
    FunctionParam *head = nullptr, **tail = &head;
    FunctionParam *p = params;
    for (; p && !CDecl_IsListMarker(p); p = p->next) {
        FunctionParam *copy = CDecl_NewFuncParam();
        *copy = *p;
        copy->next = nullptr;
        copy->type = CTemplTool_SubstType(p->type, &copy->qual, ctx);
        *changed |= copy->type != p->type;
        // `T` made void is a parameter of type void, not an empty list.
        if (ctx->signature && copy->type != p->type && copy->type->kind == TK_VOID)
            copy->type = illegalSignature(ctx);
        *tail = copy;
        tail = &copy->next;
    }
    *tail = p;  // a list marker, or null
    return head;
}

namespace {

FunctionType *substFuncType(FunctionType *f, TemplSubstContext *ctx)
{
    uint32_t rq = f->resultQual;
    Type *result = CTemplTool_SubstType(f->result, &rq, ctx);
    if (ctx->signature && (result->kind == TK_ARRAY || result->kind == TK_FUNC))
        result = illegalSignature(ctx);
    bool changed = result != f->result;
    FunctionParam *head = CTemplTool_SubstParamList(f->args, &changed, ctx);
    if (!changed)
        return f;
    const size_t size = (f->flags & FUNC_FLAGS_METHOD) ? sizeof(MemberFunctionType) : sizeof(FunctionType);
    auto *copy = static_cast<FunctionType *>(Mem_GlobalAlloc(size));
    std::memcpy(static_cast<void *>(copy), f, size);
    copy->result = result;
    copy->resultQual = rq;
    copy->args = head;
    return copy;
}

// A pointer or member-pointer record like `t` with the cv-qualifiers
// `written` added to its own word.
template <typename Record> Type *withOwnQualifiers(Record *t, uint32_t written)
{
    auto *copy = static_cast<Record *>(Mem_GlobalAlloc(sizeof(Record)));
    *copy = *t;
    copy->qual |= written;
    return copy;
}

// `type`, with qualifier word `word`, put in place of a dependent type of
// word `*qual`. The word qualifies the innermost type that is no pointer,
// so the cv-qualifiers written on the dependent type (`const T`) belong to
// the record of a pointer or member pointer put in its place
// (`int *const`), and the argument's own word qualifies what that points
// to.
Type *takeArgumentWord(Type *type, uint32_t word, uint32_t *qual)
{
    if (!qual)
        return type;
    constexpr uint32_t cv = Q_CONST | Q_VOLATILE;
    const uint32_t written = *qual & cv;
    Type *put = nullptr;
    if (written && type && type->kind == TK_POINTER && !(static_cast<PointerType *>(type)->qual & Q_REFERENCE))
        put = withOwnQualifiers(static_cast<PointerType *>(type), written);
    else if (written && type && type->kind == TK_MEMBERPOINTER)
        put = withOwnQualifiers(static_cast<MemberPointerType *>(type), written);
    if (!put) {
        *qual |= word;
        return type;
    }
    *qual = (*qual & ~cv) | word;
    return put;
}

// `T::name` with T known: the type the class declares by that name (the
// class is completed for it); what stays dependent is a member of the new
// qualifier.
Type *substMember(TemplDepType *d, uint32_t *qual, TemplSubstContext *ctx)
{
    Type *qualifier = CTemplTool_SubstType(static_cast<Type *>(d->first), nullptr, ctx);
    auto *name = static_cast<NameNode *>(d->second);
    if (qualifier == d->first)
        return d;
    if (CTemplTool_IsDependentType(qualifier))
        return CTemplTool_DependentMember(qualifier, name);
    auto unknown = [&]() -> Type * {
        if (!ctx->complete && !ctx->signature)
            return d;
        ctx->failed = true;
        if (!ctx->tentative)
            CError_Error(41, qualifier->kind == TK_CLASS
                                 ? CError_GetQualifiedName(static_cast<ClassType *>(qualifier)->members, name)
                                 : name->text);
        return &stsignedint;
    };
    if (qualifier->kind != TK_CLASS)
        return unknown();
    auto *c = static_cast<ClassType *>(qualifier);
    CDecl_CompleteType(c);
    // A member type of a base class names a type too.
    LookupResult found{};
    if (!CScope_LookupClassMember(&found, c, name, false) || !found.isType || found.objectList || !found.type)
        return unknown();
    // In a body the access is the instance's; a function type is checked
    // where its instance is made, a context that is not the function's.
    if (ctx->complete && !ctx->tentative)
        CScope_CheckMemberTypeAccess(c, &found, name);
    return takeArgumentWord(found.type, found.typedefQuals, qual);
}

bool isVariableArray(const Type *t) { return t->kind == TK_ARRAY && static_cast<const ArrayType *>(t)->variable; }

// A variable-length array of `element`, its bound joining the context's
// list; a constant bound (over a variable-length element) must not be
// negative.
Type *variableArray(Type *element, ENode *bound, TemplSubstContext *ctx)
{
    const bool constant = bound->type == EINTCONST;
    int64_t count = constant ? CInt64_GetLongLong(bound->intval) : 0;
    if (constant && count < 0 && !CParser_IsUnsignedType(bound->rtype)) {
        if (!ctx->tentative)
            CError_Error(25);
        ctx->failed = true;
        count = 1;
        bound = CExpr_NewIntConst(CABI_GetSizeTType(), 1);
    }
    if (element->size == 0 && !isVariableArray(element))
        CDecl_CompleteType(element);
    ArrayType *array = CDecl_NewArrayType(element, 0);
    array->count = uint32_t(count);
    array->variable = 1;
    array->variableByElement = constant;
    ctx->vlaBounds = CDecl_AddVLASizeRecord(ctx->vlaBounds, array, bound);
    return array;
}

// An array whose bound names parameters: once the bound is known, the
// array of that many elements; a negative bound is message 25 and one
// element.
Type *substDependentArray(TemplDepType *d, uint32_t *qual, TemplSubstContext *ctx)
{
    auto *oldElement = static_cast<Type *>(d->first);
    auto *oldBound = static_cast<ENode *>(d->second);
    Type *element = CTemplTool_SubstType(oldElement, qual, ctx);
    if (ctx->signature && noElement(element))
        element = illegalSignature(ctx);
    if (ctx->signature && !checkableExpr(oldBound))
        return d;
    ENode *bound = CTemplTool_SubstExpr(oldBound, ctx);
    if (CTemplTool_IsDependentType(element) || CTemplTool_IsDependentExpr(bound)) {
        if (element == oldElement && bound == oldBound)
            return d;
        TemplDepType *copy = CDecl_NewTemplDepType(3);
        copy->first = element;
        copy->second = CInline_CopyExpression(bound, 1);
        return copy;
    }
    bound = CExpr_DecayAndFoldConstObject(bound);
    if (ctx->variableLength && (bound->type != EINTCONST || isVariableArray(element)) && bound->rtype &&
        (bound->rtype->kind == TK_INT || bound->rtype->kind == TK_ENUM))
        return variableArray(element, bound, ctx);
    if (bound->type != EINTCONST) {
        if (!ctx->tentative)
            CError_Error(25);
        ctx->failed = true;
        return element;
    }
    int64_t count = CInt64_GetLongLong(bound->intval);
    if (count < 0 && !CParser_IsUnsignedType(bound->rtype)) {
        if (!ctx->tentative)
            CError_Error(25);
        ctx->failed = true;
        count = 1;
    }
    // A signature tried for a call or a type names no array of no elements
    // (`int (*)[M]` with M 0): that template is no candidate.
    if (count == 0 && ctx->tentative && ctx->signature)
        ctx->failed = true;
    if (element->size == 0)
        CDecl_CompleteType(element);
    ArrayType *array = CDecl_NewArrayType(element, uint32_t(element->size * uint64_t(count)));
    array->count = uint32_t(count);
    return array;
}

}  // namespace

TemplArg *CTemplTool_SubstTemplArgs(TemplArg *args, TemplSubstContext *ctx)
{
    bool changed = false;
    TemplArg *head = nullptr, **tail = &head;
    for (TemplArg *a = args; a; a = a->next) {
        TemplArg *copy = globalRecord<TemplArg>();
        *copy = *a;
        copy->next = nullptr;
        if (a->kind != TEMPL_PARAM_NONTYPE)
            copy->type = CTemplTool_SubstType(a->type, &copy->qual, ctx);
        else if (CTemplTool_IsDependentExpr(a->expr) && (!ctx->signature || checkableExpr(a->expr)))
            copy->expr = nonTypeArgForm(CTemplTool_SubstExpr(a->expr, ctx));
        changed |= copy->type != a->type || copy->expr != a->expr;
        *tail = copy;
        tail = &copy->next;
    }
    return changed ? head : args;
}

Type *CTemplTool_CheckRefToRef(Type *reference)
{
    // Substitution collapses as it goes, so a chain is only ever one deep
    // here; the walk keeps the rule whole for any caller.
    while (isReferenceType(static_cast<PointerType *>(reference)->target))
        reference = static_cast<PointerType *>(reference)->target;
    return reference;
}

Type *CTemplTool_SubstTemplateId(ClassType *classTemplate, TemplArg *args)
{
    if (CTemplTool_ArgsAreDependent(args))
        return CTemplTool_DependentClassTemplId(classTemplate, args);
    return CTemplClass_GetInstance(classTemplate, args, nullptr);
}

Type *CTemplTool_SubstDependentType(TemplDepType *d, uint32_t *qual, TemplSubstContext *ctx)
{
    if (d->dtype == 0 || d->dtype == 11) {
        TemplArg *a = argFor(ctx->bindings.args, reinterpret_cast<uintptr_t>(d->first));
        if (!a || a->kind == TEMPL_PARAM_NONTYPE || !a->type)
            return d;
        return takeArgumentWord(a->type, a->qual, qual);
    }
    if (d->dtype == 1)
        return substMember(d, qual, ctx);
    if (d->dtype == 3)
        return substDependentArray(d, qual, ctx);
    if (d->dtype == 2) {
        TemplArg *args = CTemplTool_SubstTemplArgs(static_cast<TemplArg *>(d->second), ctx);
        if (args == d->second)
            return d;
        return CTemplTool_SubstTemplateId(static_cast<ClassType *>(d->first), args);
    }
    if (d->dtype == 4) {
        // `TT<args>`: the template given for TT, with the arguments known.
        Type *templ = CTemplTool_SubstType(static_cast<Type *>(d->first), nullptr, ctx);
        TemplArg *args = CTemplTool_SubstTemplArgs(static_cast<TemplArg *>(d->second), ctx);
        if (templ == d->first && args == d->second)
            return d;
        if (!templ || templ->kind != TK_CLASS || !(static_cast<ClassType *>(templ)->flags & CLASS_FLAGS_TEMPLATE)) {
            TemplDepType *copy = CDecl_NewTemplDepType(4);
            copy->first = templ;
            copy->second = args;
            return copy;
        }
        return CTemplTool_SubstTemplateId(static_cast<ClassType *>(templ), args);
    }
    if (d->dtype == 9) {
        ENode *operand = CTemplFunc_SubstTypeofOperand(static_cast<ENode *>(d->first), ctx);
        if (CTemplTool_IsDependentExpr(operand))
            return d;
        return takeArgumentWord(operand->rtype, operand->flags & ENODE_FLAG_QUALS, qual);
    }
    return d;
}

Type *CTemplTool_SubstType(Type *type, uint32_t *qual, TemplSubstContext *ctx)
{
    if (!type || !CTemplTool_IsDependentType(type))
        return type;
    switch (type->kind) {
    case TK_TEMPLDEP: return CTemplTool_SubstDependentType(static_cast<TemplDepType *>(type), qual, ctx);
    case TK_POINTER: {
        auto *p = static_cast<PointerType *>(type);
        // The word qualifies what the pointer points to, innermost.
        uint32_t local = 0;
        Type *target = CTemplTool_SubstType(p->target, qual ? qual : &local, ctx);
        if (target == p->target)
            return type;
        if ((p->qual & Q_REFERENCE) && isReferenceType(target))
            return CTemplTool_CheckRefToRef(target);
        if (ctx->signature && ((p->qual & Q_REFERENCE) ? target->kind == TK_VOID : isReferenceType(target)))
            return illegalSignature(ctx);
        PointerType *copy = static_cast<PointerType *>(Mem_GlobalAlloc(sizeof(PointerType)));
        *copy = *p;
        copy->target = target;
        return copy;
    }
    case TK_ARRAY: {
        auto *a = static_cast<ArrayType *>(type);
        Type *element = CTemplTool_SubstType(a->element, qual, ctx);
        if (element == a->element)
            return type;
        if (ctx->signature && noElement(element))
            return illegalSignature(ctx);
        if (ctx->variableLength && isVariableArray(element))
            return variableArray(element, CExpr_NewIntConst(CABI_GetSizeTType(), int32_t(a->count)), ctx);
        if (element->size == 0)
            CDecl_CompleteType(element);
        ArrayType *copy = CDecl_NewArrayType(element, element->size * a->count);
        copy->count = a->count;
        return copy;
    }
    case TK_FUNC: return substFuncType(static_cast<FunctionType *>(type), ctx);
    case TK_MEMBERPOINTER: {
        auto *m = static_cast<MemberPointerType *>(type);
        uint32_t local = 0;
        Type *member = CTemplTool_SubstType(m->ty1, qual ? qual : &local, ctx);
        Type *owner = CTemplTool_SubstType(m->ty2, nullptr, ctx);
        if (member == m->ty1 && owner == m->ty2)
            return type;
        if (ctx->signature && owner && owner->kind != TK_CLASS && !CTemplTool_IsDependentType(owner))
            return illegalSignature(ctx);
        // `T C::*` with T a function type: a function reached through a
        // member pointer takes the hidden parameters.
        if (member && member->kind == TK_FUNC &&
            !(static_cast<FunctionType *>(member)->flags & FUNC_FLAGS_MEMBER_POINTER)) {
            auto *f = static_cast<FunctionType *>(Mem_GlobalAlloc(sizeof(FunctionType)));
            *f = *static_cast<FunctionType *>(member);
            CMemPtr_AddHiddenParams(f);
            member = f;
        }
        auto *copy = static_cast<MemberPointerType *>(Mem_GlobalAlloc(sizeof(MemberPointerType)));
        *copy = *m;
        copy->ty1 = member;
        if (owner && owner->kind == TK_CLASS)
            copy->ty2 = static_cast<ClassType *>(owner);
        return copy;
    }
    default: return type;
    }
}

bool CTemplTool_SignatureTakes(Type *type, TemplArg *args)
{
    TemplSubstContext ctx{{args}};
    ctx.tentative = true;
    ctx.signature = true;
    uint32_t qual = 0;
    CTemplTool_SubstType(type, &qual, &ctx);
    return !ctx.failed;
}

Type *CTemplTool_SubstDefaultType(Type *type, TemplArg *args, uint32_t *qual)
{
    TemplSubstContext ctx{{args}};
    return CTemplTool_SubstType(type, qual, &ctx);
}

ENode *CTemplTool_SubstDefaultExpr(ENode *expr, TemplArg *args)
{
    TemplSubstContext ctx{{args}};
    // `&C::f<T>`: a member template named with the parameters, whose set
    // is of no dependent type.
    if (expr && expr->type == EOBJACCESS && expr->payload &&
        CTemplTool_ArgsAreDependent(static_cast<TemplArg *>(static_cast<CallInfo *>(expr->payload)->templateArgs)))
        return CTemplTool_SubstNameRef(expr, nullptr, &ctx);
    if (!expr || !CTemplTool_IsDependentExpr(expr))
        return expr;
    return nonTypeArgForm(CTemplTool_SubstExpr(expr, &ctx));
}

// ---- substitution into expressions --------------------------------------

namespace {

ENode *failedZero(TemplSubstContext *ctx)
{
    ctx->failed = true;
    return CExpr_NewIntZero();
}

}  // namespace

ClassType *CTemplTool_InstanceInContext(ClassType *templ, const TemplSubstContext *ctx)
{
    if (!templ || !(templ->flags & CLASS_FLAGS_TEMPLATE) || !ctx->instance)
        return nullptr;
    for (ScopeRecord *s = ctx->instance->members; s; s = s->parent)
        if (ClassType *c = s->ownerClass;
            c && (c->flags & CLASS_FLAGS_TEMPL_INST) && CTemplTool_AsTemplClassInst(c)->templ == templ)
            return c;
    return nullptr;
}

namespace {

ClassType *declaringInstance(const Object *o, const TemplSubstContext *ctx)
{
    return CTemplTool_InstanceInContext(o->nspace ? o->nspace->ownerClass : nullptr, ctx);
}

// The instance's declarations of the name of `o`, an object its template
// declares, or null after message 294 when the first of them is no object
// (tentative: the failed flag instead).
ScopeObjectList *instanceDeclarations(const Object *o, ClassType *instance, TemplSubstContext *ctx)
{
    CDecl_CompleteType(instance);
    ScopeObjectList *found = CScope_FindLocalName(instance->members, o->name);
    if (found && CScope_EntryKind(found->object) == ENTRY_OBJECT)
        return found;
    if (!ctx->tentative)
        CError_Error(294, o->name->text, static_cast<Type *>(instance), 0);
    else
        ctx->failed = true;
    return nullptr;
}

// A static data member of the context's template named in `e` (a copy the
// substitution owns) becomes the instance's; false when the instance has
// no such object, which has been reported.
bool rebindTemplateObjects(ENode *e, TemplSubstContext *ctx)
{
    if (!e)
        return true;
    if (e->type == EOBJREF && e->object && e->object->otype == ENTRY_KIND_OBJECT &&
        e->object->datatype == DATA_KIND_DATA) {
        if (ClassType *instance = declaringInstance(e->object, ctx)) {
            ScopeObjectList *found = instanceDeclarations(e->object, instance, ctx);
            if (!found)
                return false;
            e->object = static_cast<Object *>(found->object);
        }
    }
    bool ok = true;
    for (ENode *o : {e->left, e->right, e->third, e->fourth})
        ok = rebindTemplateObjects(o, ctx) && ok;
    for (ENodeList *l = e->args; l; l = l->next)
        ok = rebindTemplateObjects(l->node, ctx) && ok;
    return ok;
}

// An array named for a pointer parameter (the argument is its address):
// the address of its first element, as the parameter's value; null for
// any other argument.
ENode *firstElementAddress(ENode *value)
{
    if (value->type != EOBJREF || !value->object || !value->object->type || value->object->type->kind != TK_ARRAY)
        return nullptr;
    ENode *array = CExpr_NewIndirection(value, value->object->type);
    array->flags = uint16_t((array->flags & ~ENODE_FLAG_QUALS) | (value->object->qual & ENODE_FLAG_QUALS));
    return CExpr_PointerGeneration(array);
}

// A parameter's argument as a value of its own: the builders fold into
// their operands, and the argument list is shared by every use.
ENode *paramValue(ENode *e, TemplSubstContext *ctx)
{
    TemplArg *a = argFor(ctx->bindings.args, e->payloadWord);
    if (!a)
        return e;
    if (a->kind != TEMPL_PARAM_NONTYPE || !a->expr) {
        if (ctx->tentative)
            return failedZero(ctx);
        internal(__LINE__);
    }
    ENode *value = CTemplTool_MemberFunctionArgValue(CInline_CopyExpression(a->expr, 0));
    // A reference parameter's argument is the object's address; used by
    // name it is the object.
    if (a->qual == 1 && !CTemplTool_IsDependentExpr(value)) {
        if (!value->rtype || value->rtype->kind != TK_POINTER)
            internal(__LINE__);
        return CExpr_NewIndirection(value, static_cast<PointerType *>(value->rtype)->target);
    }
    if (ENode *first = firstElementAddress(value))
        return first;
    return value;
}

Type *substOperandType(ENode *e, uint32_t *qual, TemplSubstContext *ctx)
{
    *qual = e->payloadQual;
    return CTemplTool_SubstType(e->payloadType, qual, ctx);
}

// `x.name` or `x->name`: the member of the class x becomes, found as a
// member access names it.
ENode *substMemberAccess(ENode *e, TemplSubstContext *ctx)
{
    ENode *object = CTemplTool_SubstExpr(e->left, ctx);
    auto *name = static_cast<NameNode *>(e->payload);
    if (CTemplTool_IsDependentExpr(object) || CTemplTool_IsDependentType(object->rtype)) {
        ENode *copy = CExpr_CopyNode(e);
        copy->left = object;
        return copy;
    }
    if (!name) {
        if (!ctx->tentative)
            CError_Error(50);
        return failedZero(ctx);
    }
    if (ctx->tentative) {
        // Nothing reported: a class that has the member, reached through a
        // pointer when `->` was written.
        Type *t = object->rtype;
        if ((e->payloadWord & 1) && t && t->kind == TK_POINTER)
            t = static_cast<PointerType *>(t)->target;
        LookupResult found{};
        if (!t || t->kind != TK_CLASS || !CScope_LookupClassMember(&found, static_cast<ClassType *>(t), name, false))
            return failedZero(ctx);
    }
    // As the access reads with the instance's types: `->` through the
    // class's operator-> chain.
    return CExpr_ParseMemberAccess(object, name, (e->payloadWord & 1) != 0);
}

// `x.~T` or `p->~T` (bit 1 of the access's word; bit 0 is the arrow).
bool isDestructorAccess(const ENode *e)
{
    return e && e->type == ETEMPLDEP && e->subkind == 20 && (e->payloadWord & 2);
}

// `x.~T()` or `p->~T()`: the destructor of the class the object has in the
// instance, or nothing for a scalar.
ENode *substDestructorCall(ENode *e, TemplSubstContext *ctx)
{
    ENode *object = CTemplTool_SubstExpr(e->left->left, ctx);
    if (CTemplTool_IsDependentExpr(object) || CTemplTool_IsDependentType(object->rtype)) {
        ENode *access = CExpr_CopyNode(e->left);
        access->left = object;
        ENode *copy = CExpr_CopyNode(e);
        copy->left = access;
        return copy;
    }
    return CExpr_DestructorCall(object, (e->left->payloadWord & 1) != 0);
}

// A member the instance's class gives for a qualified name: a virtual
// function so named is called as that class's own, not through the table.
ENode *qualifiedMemberExpr(LookupResult *found)
{
    for (ScopeObjectList *l = found->objectList; l; l = l->next)
        if (CScope_EntryKind(l->object) == ENTRY_OBJECT &&
            static_cast<Object *>(l->object)->datatype == DATA_KIND_VFUNCTION) {
            found->qualified = 1;
            if (ENode *set = CExpr_MemberFunctionAccess(found, nullptr))
                return set;
        }
    return CExpr_MakeLookupResultExpr(found, nullptr, false);
}

// `T::f(args)` (or `B<T>::f(args)`) was read as a conversion to the type
// T::f: where the instance's T::f is no type but a function or an object,
// it is called. Null when the form is not that or the member is a type.
ENode *substQualifiedCall(ENode *e, TemplSubstContext *ctx)
{
    if (!CTemplTool_IsQualifiedNameType(e->payloadType) && !CTemplTool_IsTemplateIdMemberType(e->payloadType))
        return nullptr;
    auto *d = static_cast<TemplDepType *>(e->payloadType);
    Type *qualifier = CTemplTool_SubstType(static_cast<Type *>(d->first), nullptr, ctx);
    if (!qualifier || qualifier->kind != TK_CLASS)
        return nullptr;
    auto *c = static_cast<ClassType *>(qualifier);
    CDecl_CompleteType(c);
    auto *name = static_cast<NameNode *>(d->second);
    LookupResult found{};
    if (!CScope_LookupClassMember(&found, c, name, false)) {
        // As the name read again in the instance reports it.
        if (!ctx->tentative)
            CError_Error(41, CError_GetQualifiedName(c->members, name));
        return failedZero(ctx);
    }
    if (found.isType && !found.objectList)
        return nullptr;
    ENode *callee = qualifiedMemberExpr(&found);
    return CExpr_MakeCall(callee, CTemplTool_SubstExprList(e->args, ctx));
}

ENode *substDependentNode(ENode *e, TemplSubstContext *ctx)
{
    uint32_t qual = 0;
    switch (e->subkind) {
    case 0: return paramValue(e, ctx);
    case 1: {
        // A type query: sizeof, alignof and the builtin type tests.
        Type *type = substOperandType(e, &qual, ctx);
        ENode *operand = (e->payloadWord & 0x100) && e->left ? CTemplTool_SubstExpr(e->left, ctx) : nullptr;
        if (CTemplTool_IsDependentType(type) || (operand && CTemplTool_IsDependentExpr(operand))) {
            ENode *copy = CExpr_CopyNode(e);
            copy->payloadType = type;
            copy->payloadQual = qual;
            copy->left = operand ? operand : e->left;
            return copy;
        }
        // The size or alignment of an incomplete type in a candidate's
        // signature (a default `sizeof(U)` of a class it names) rules the
        // candidate out.
        const int query = int(e->payloadWord & 0xFF);
        if (ctx->signature && !operand && type && (query == 0 || query == 1)) {
            Type *t = isReferenceType(type) ? static_cast<PointerType *>(type)->target : type;
            if (t->size == 0)
                CDecl_CompleteType(t);
            if (t->size == 0)
                return failedZero(ctx);
        }
        return CExpr_BuiltinTypeQuery(query, type, qual, operand);
    }
    case 2: {
        if (ENode *call = substQualifiedCall(e, ctx))
            return call;
        Type *type = substOperandType(e, &qual, ctx);
        ENodeList *args = CTemplTool_SubstExprList(e->args, ctx);
        if (CTemplTool_IsDependentType(type)) {
            ENode *copy = CExpr_CopyNode(e);
            copy->payloadType = type;
            copy->payloadQual = qual;
            copy->args = args;
            return copy;
        }
        return CExpr_FunctionalCast(type, qual, args);
    }
    case 3: return CTemplTool_SubstQualifiedName(e, ctx);
    case 7: {
        if (isDestructorAccess(e->left))
            return substDestructorCall(e, ctx);
        // A call whose callee or arguments depend on the arguments.
        ENode *callee = e->left->type == EOBJACCESS ? CTemplTool_SubstNameRef(e->left, e->args, ctx)
                                                    : CTemplTool_SubstExpr(e->left, ctx);
        return CExpr_MakeCall(callee, CTemplTool_SubstExprList(e->args, ctx));
    }
    case 20: return substMemberAccess(e, ctx);
    case 9: return CExpr_MakeAddressOfOperator(CTemplTool_SubstExpr(e->left, ctx));
    case 10: return CExpr_MakeUnaryPlusExpr(CTemplTool_SubstExpr(e->left, ctx));
    case 11: return CExpr_MakeDerefExpr(CTemplTool_SubstExpr(e->left, ctx));
    case 14: {
        ENode *left = CTemplTool_SubstExpr(e->left, ctx);
        return CExpr_MakeIndexExpr(left, CTemplTool_SubstExpr(e->right, ctx));
    }
    case 12: {
        // `new`: the type, count, placement and initialisers substituted.
        Type *type = substOperandType(e, &qual, ctx);
        ENode *count = e->left ? CTemplTool_SubstExpr(e->left, ctx) : nullptr;
        return CExpr_NewExpr(type, qual, count, CTemplTool_SubstExprList(e->args, ctx),
                             CTemplTool_SubstExprList(e->args2, ctx), (e->payloadWord >> 8) & 1, e->payloadWord & 1);
    }
    case 13: return CExpr_DeleteExpr(CTemplTool_SubstExpr(e->left, ctx), e->payloadWord & 1, (e->payloadWord >> 8) & 1);
    case 15:
    case 16:
    case 17:
    case 18:
    case 19: {
        Type *type = e->payloadType ? substOperandType(e, &qual, ctx) : nullptr;
        ENode *operand = e->left ? CTemplTool_SubstExpr(e->left, ctx) : nullptr;
        // As a cast read in the instance takes its operand: a target other
        // than a reference takes the value (an array decays, a constant
        // folds).
        if (e->subkind != 19 && operand && type && !isReferenceType(type) && !CTemplTool_IsDependentType(type) &&
            !CTemplTool_IsDependentExpr(operand))
            operand = CExpr_DecayAndFoldConstObject(operand);
        static ENode *(*const kBuild[])(ENode *, Type *, uint32_t) = {CRTTI_DynamicCastExpr, CRTTI_StaticCastExpr,
                                                                      CRTTI_ReinterpretCastExpr, CRTTI_ConstCastExpr,
                                                                      CRTTI_TypeidExpr};
        return kBuild[e->subkind - 15](operand, type, qual);
    }
    default:
        // Forms the statements of an instance's body read again.
        return e;
    }
}

// A data member that a class template the context's instance is made from
// declares (its own or one it is nested in): the instance has its own copy.
// Members of other classes (`&S::m` for a plain `S`) stay as they are.
bool declaredByContextTemplate(const void *entry, const TemplSubstContext *ctx)
{
    if (!ctx->instance || CScope_EntryKind(entry) != ENTRY_MEMBERVAR)
        return false;
    const ClassMember *member = static_cast<const MemberVarEntry *>(entry)->member;
    for (ScopeRecord *s = ctx->instance->members; s; s = s->parent) {
        ClassType *c = s->ownerClass;
        if (!c || !(c->flags & CLASS_FLAGS_TEMPL_INST))
            continue;
        ClassType *templ = CTemplTool_AsTemplClassInst(c)->templ;
        for (ClassMember *m = templ ? templ->ivars : nullptr; m; m = m->next)
            if (m == member)
                return true;
    }
    return false;
}

// The candidates of a set that are data members of the context's
// template, which the instance has its own copies of.
bool namesTemplateMember(const CallInfo *info, const TemplSubstContext *ctx)
{
    for (ScopeObjectList *l = info->candidates; l; l = l->next)
        if (declaredByContextTemplate(l->object, ctx))
            return true;
    // `&C::f` naming C, the context's template: the instance's functions.
    return info->flags[0] && info->flags[1] && !info->object && CTemplTool_InstanceInContext(info->memberClass, ctx);
}

// An overloaded-name node the substitution changes: explicit arguments or
// an object that depend on the parameters, or template members to map.
bool nameRefDepends(ENode *e, TemplSubstContext *ctx)
{
    auto *info = static_cast<CallInfo *>(e->payload);
    return info &&
           (CTemplTool_ArgsAreDependent(static_cast<TemplArg *>(info->templateArgs)) ||
            CTemplTool_IsDependentExpr(info->object) ||
            (info->object && CTemplTool_IsDependentType(info->object->rtype)) || namesTemplateMember(info, ctx));
}

bool anyDependent(ENodeList *args)
{
    for (ENodeList *a = args; a; a = a->next)
        if (CTemplTool_IsDependentExpr(a->node) || (a->node->rtype && CTemplTool_IsDependentType(a->node->rtype)))
            return true;
    return false;
}

// An operation one of whose operands was dependent, built again.
ENode *substOperation(ENode *e, TemplSubstContext *ctx)
{
    ENode *left = e->left ? CTemplTool_SubstExpr(e->left, ctx) : nullptr;
    ENode *right = e->right ? CTemplTool_SubstExpr(e->right, ctx) : nullptr;
    switch (e->type) {
    case EPOSTINC: return CExpr_MakePostIncExpr(left);
    case EPOSTDEC: return CExpr_MakePostDecExpr(left);
    case EPREINC: return CExpr_MakePreIncExpr(left);
    case EPREDEC: return CExpr_MakePreDecExpr(left);
    case EMONMIN: return CExpr_MakeNegateExpr(left);
    case EBINNOT: return CExpr_MakeBitNotExpr(left);
    case ELOGNOT: return CExpr_MakeLogNotExpr(left);
    case ECOMMA: return CExpr_MakeCommaExpr(left, right);
    case EROTL:
    case EROTR: return CExpr_MakeRotateExpr(left, e->type, right);
    case ECOND: return CExpr_MakeConditionalExpr(left, right, CTemplTool_SubstExpr(e->third, ctx));
    default: break;
    }
    if (e->type >= EASS && e->type <= EORASS)
        return CExpr_MakeAssignmentExpr(left, e->type, right);
    if ((e->type >= EMUL && e->type <= ELOR) || e->type == EMIN || e->type == EMAX || e->type == EPOINTERSTAR ||
        e->type == EDOTSTAR)
        return CExpr_MakeDiadicExpr(left, e->type, right);
    internal(__LINE__);
}

}  // namespace

ENode *CTemplTool_SubstExpr(ENode *e, TemplSubstContext *ctx)
{
    if (!e)
        internal(__LINE__);
    // The builders fold into their operands: the template's own tree is
    // never handed to them.
    if (e->type == EOBJACCESS && nameRefDepends(e, ctx))
        return CTemplTool_SubstNameRef(e, nullptr, ctx);
    if (!CTemplTool_IsDependentExpr(e)) {
        ENode *copy = CInline_CopyExpression(e, 0);
        if (ctx->instance && !rebindTemplateObjects(copy, ctx))
            return CExpr_NewIntZero();
        return copy;
    }
    if (e->type == ETEMPLDEP)
        return substDependentNode(e, ctx);
    if (e->rtype == &sttemplexpr)
        return substOperation(e, ctx);
    // An ordinary node of a dependent type: its type and operands.
    ENode *copy = CExpr_CopyNode(e);
    uint32_t qual = e->flags & ENODE_FLAG_QUALS;
    copy->rtype = CTemplTool_SubstType(e->rtype, &qual, ctx);
    copy->flags = uint16_t((copy->flags & ~ENODE_FLAG_QUALS) | (qual & ENODE_FLAG_QUALS));
    if (e->left)
        copy->left = CTemplTool_SubstExpr(e->left, ctx);
    if (e->right)
        copy->right = CTemplTool_SubstExpr(e->right, ctx);
    if (e->third)
        copy->third = CTemplTool_SubstExpr(e->third, ctx);
    copy->args = CTemplTool_SubstExprList(e->args, ctx);
    // An object of a dependent type the template declares: the instance's.
    if (copy->type == EOBJREF && ctx->instance && copy->object && copy->object->datatype == DATA_KIND_DATA)
        if (ClassType *instance = declaringInstance(copy->object, ctx)) {
            ScopeObjectList *found = instanceDeclarations(copy->object, instance, ctx);
            if (!found)
                return CExpr_NewIntZero();
            copy->object = static_cast<Object *>(found->object);
        }
    return copy;
}

ENodeList *CTemplTool_SubstExprList(ENodeList *list, TemplSubstContext *ctx)
{
    ENodeList *head = nullptr, **tail = &head;
    for (ENodeList *l = list; l; l = l->next) {
        *tail = CExpr_NewENodeList(CTemplTool_SubstExpr(l->node, ctx));
        tail = &(*tail)->next;
    }
    return head;
}

ENode *CTemplTool_SubstQualifiedName(ENode *node, TemplSubstContext *ctx)
{
    Type *qualifier = CTemplTool_SubstType(node->payloadType, nullptr, ctx);
    auto *name = static_cast<NameNode *>(node->payload);
    if (qualifier && qualifier->kind == TK_CLASS) {
        auto *c = static_cast<ClassType *>(qualifier);
        CDecl_CompleteType(c);
        LookupResult found{};
        if (CScope_LookupClassMember(&found, c, name, !ctx->tentative))
            return qualifiedMemberExpr(&found);
        return failedZero(ctx);
    }
    if (qualifier && CTemplTool_IsDependentType(qualifier)) {
        ENode *copy = CExpr_CopyNode(node);
        copy->payloadType = qualifier;
        return copy;
    }
    if (!ctx->tentative)
        CError_Error(241, name->text);
    return failedZero(ctx);
}

namespace {

// The candidates of a name read in a class template, for its instance: the
// first of the template's own objects is looked up again in the instance,
// whose declarations of the name replace the list; a data member of the
// template is the instance's, and alone (one of another class stays).
ScopeObjectList *candidatesInInstance(ScopeObjectList *candidates, TemplSubstContext *ctx)
{
    ScopeObjectList *head = nullptr, **tail = &head;
    bool lookedUp = false;
    for (ScopeObjectList *l = candidates; l; l = l->next) {
        void *entry = l->object;
        const uint8_t kind = CScope_EntryKind(entry);
        if (kind == ENTRY_MEMBERVAR) {
            // A data member is its name's only declaration.
            auto *cell = static_cast<ScopeObjectList *>(Mem_FunctionAlloc(sizeof(ScopeObjectList)));
            cell->object = declaredByContextTemplate(entry, ctx)
                               ? CTemplTool_FindContextBinding(ctx, static_cast<MemberVarEntry *>(entry))
                               : entry;
            cell->next = nullptr;
            return cell;
        }
        if (kind != ENTRY_OBJECT)
            continue;
        auto *o = static_cast<Object *>(entry);
        if (!lookedUp) {
            if (ClassType *instance = declaringInstance(o, ctx)) {
                lookedUp = true;
                if (ScopeObjectList *found = instanceDeclarations(o, instance, ctx))
                    return found;
            }
        }
        auto *cell = static_cast<ScopeObjectList *>(Mem_FunctionAlloc(sizeof(ScopeObjectList)));
        cell->object = entry;
        cell->next = nullptr;
        *tail = cell;
        tail = &cell->next;
    }
    return head;
}

}  // namespace

ENode *CTemplTool_SubstNameRef(ENode *set, ENodeList *callArgs, TemplSubstContext *ctx)
{
    if (!set || set->type != EOBJACCESS || !set->payload)
        internal(__LINE__);
    const auto *from = static_cast<const CallInfo *>(set->payload);
    auto *info = static_cast<CallInfo *>(Mem_FunctionAlloc(sizeof(CallInfo)));
    *info = *from;
    info->candidates = candidatesInInstance(from->candidates, ctx);
    // `S<T>::f` read in S: the class words are the instance's.
    for (ClassType **c : {&info->namingClass, &info->memberClass})
        if (ClassType *instance = CTemplTool_InstanceInContext(*c, ctx))
            *c = instance;
    info->templateArgs = CTemplTool_SubstTemplArgs(static_cast<TemplArg *>(from->templateArgs), ctx);
    if (from->object)
        info->object = CTemplTool_SubstExpr(from->object, ctx);
    // A call with an argument that depends on the parameters finds its
    // functions with the instance's arguments as well; the old rule took
    // what the name finds from where the instance is read instead.
    if (callArgs && info->lookupName && !info->object && !info->flags[0] && anyDependent(callArgs) &&
        copts.old_depfunc_lookup)
        info->candidates = CScope_CollectVisibleObjects(CScope_Current, info->candidates, info->lookupName);
    // A set that names nothing is left for the call to report once
    // argument-dependent lookup has had its say.
    if (!info->candidates && !info->lookupName)
        internal(__LINE__);
    ENode *result = CExpr_CopyNode(set);
    result->payload = info;
    return result;
}

ENode *CTemplTool_InstantiateFuncExpr(Object *function, ENode *e)
{
    if (!function || !function->type || function->type->kind != TK_FUNC || !e)
        internal(__LINE__);
    TemplArg *args = nullptr, **tail = &args;
    auto append = [&](TemplArg *list) {
        for (TemplArg *a = list; a; a = a->next) {
            auto *copy = static_cast<TemplArg *>(Mem_FunctionAlloc(sizeof(TemplArg)));
            *copy = *a;
            copy->next = nullptr;
            *tail = copy;
            tail = &copy->next;
        }
    };
    if (FuncTemplInstance *instance = CTemplFunc_InstanceRecord(function))
        append(instance->args);
    TemplSubstContext ctx{{nullptr}};
    // The class-template instances the function is a member of, innermost
    // first: the nearest is where its template's members are mapped.
    for (ScopeRecord *s = function->nspace; s; s = s->parent)
        if (ClassType *c = s->ownerClass; c && (c->flags & CLASS_FLAGS_TEMPL_INST)) {
            if (!ctx.instance)
                ctx.instance = c;
            append(CTemplTool_AsTemplClassInst(c)->args);
        }
    ctx.bindings.args = args;
    // Read where the function is declared: its access, not the caller's.
    Object *caller = CScope_CurrentFunction;
    CScope_CurrentFunction = function;
    ENode *result = CTemplTool_SubstExpr(e, &ctx);
    CScope_CurrentFunction = caller;
    return result;
}

MemberVarEntry *CTemplTool_FindContextBinding(TemplSubstContext *ctx, MemberVarEntry *member)
{
    if (!ctx || !ctx->instance || !member || !member->member)
        internal(__LINE__);
    for (ScopeRecord *s = ctx->instance->members; s; s = s->parent) {
        ClassType *c = s->ownerClass;
        if (!c || !(c->flags & CLASS_FLAGS_TEMPL_INST))
            continue;
        for (ClassMember *m = c->ivars; m; m = m->next)
            if (m == member->member)
                return member;
        ClassType *templ = CTemplTool_AsTemplClassInst(c)->templ;
        bool fromTemplate = false;
        for (ClassMember *m = templ ? templ->ivars : nullptr; m && !fromTemplate; m = m->next)
            fromTemplate = m == member->member;
        if (!fromTemplate)
            continue;
        for (ScopeObjectList *l = CScope_FindLocalName(c->members, member->name); l; l = l->next)
            if (CScope_EntryKind(l->object) == ENTRY_MEMBERVAR)
                return static_cast<MemberVarEntry *>(l->object);
        internal(__LINE__);
    }
    internal(__LINE__);
}

namespace {

// Tentative parsing reads the argument again once it knows what it reads;
// reported inside the trap, the report would end the attempt instead.
bool localArgType(Type *type)
{
    if (!CError_Trap)
        CError_Error(373, type, 0);
    return false;
}

}  // namespace

namespace {

ClassType *memberOwner(Object *function)
{
    if (CDecl_IsMemberFunctionType(function->type))
        return static_cast<MemberFunctionType *>(function->type)->theclass;
    return function->nspace ? function->nspace->ownerClass : nullptr;
}

// The set `e` reduced to `entry`, kept past the function it was read in.
ENode *narrowedMemberArg(ENode *e, void *entry)
{
    auto *node = static_cast<ENode *>(Mem_GlobalAlloc(sizeof(ENode)));
    std::memcpy(static_cast<void *>(node), e, sizeof(ENode));
    auto *info = globalRecord<CallInfo>();
    *info = *static_cast<CallInfo *>(e->payload);
    info->object = nullptr;
    // An instance of a member template is named by itself.
    info->templateArgs = nullptr;
    auto *cell = globalRecord<ScopeObjectList>();
    cell->object = entry;
    info->candidates = cell;
    node->payload = info;
    return node;
}

}  // namespace

ENode *CTemplTool_ResolveMemberArg(ENode *e, Type *memberPointer, bool report)
{
    if (!e || e->type != EOBJACCESS || !memberPointer || memberPointer->kind != TK_MEMBERPOINTER)
        internal(__LINE__);
    auto *mp = static_cast<MemberPointerType *>(memberPointer);
    auto *info = static_cast<CallInfo *>(e->payload);
    if (!info || !info->candidates) {
        if (report)
            CError_Error(272);
        return nullptr;
    }
    void *first = info->candidates->object;
    if (CScope_EntryKind(first) == ENTRY_MEMBERVAR) {
        auto *member = static_cast<MemberVarEntry *>(first);
        ENode *value = info->flags[1] ? CMemPtr_ResolveObjAccess(e, nullptr, 0, report, false) : nullptr;
        auto *type = value && value->type == EINTCONST && value->rtype && value->rtype->kind == TK_MEMBERPOINTER
                         ? static_cast<MemberPointerType *>(value->rtype)
                         : nullptr;
        // No conversion applies to a member-pointer argument: the member
        // is of the parameter's class and type.
        if (!type || mp->ty1->kind == TK_FUNC || type->ty2 != mp->ty2 || !CParser_IsSameType(type->ty1, mp->ty1)) {
            if (report)
                CError_Error(47);
            return nullptr;
        }
        return narrowedMemberArg(e, member);
    }
    // Only non-static members have member pointers.
    if (!info->flags[1] || CScope_EntryKind(first) != ENTRY_OBJECT) {
        if (report)
            CError_Error(47);
        return nullptr;
    }
    Object *chosen = CMemPtr_ChosenFunction(e, mp, report);
    if (!chosen)
        return nullptr;
    if (memberOwner(chosen) != mp->ty2) {
        if (report)
            CError_Error(47);
        return nullptr;
    }
    return narrowedMemberArg(e, chosen);
}

namespace {

// The runtime's null member-function record, as a null cast to a
// member-function pointer type gives it.
bool isNullRecord(const ENode *e)
{
    while (e && (e->type == ETYPCON || e->type == EINDIRECT))
        e = e->left;
    return e && e->type == EOBJREF && e->object && e->object == CParser_Runtime.ptmfNull;
}

bool isMemberFunctionPointer(const Type *t)
{
    return t && t->kind == TK_MEMBERPOINTER && static_cast<const MemberPointerType *>(t)->ty1 &&
           static_cast<const MemberPointerType *>(t)->ty1->kind == TK_FUNC;
}

}  // namespace

bool CTemplTool_NarrowMemberArgs(TemplateParam *params, TemplArg **args)
{
    // A null member-function pointer is the runtime's null record until it
    // becomes the constant the instance is known by.
    bool any = false;
    for (TemplArg *a = *args; a && !any; a = a->next)
        any = a->kind == TEMPL_PARAM_NONTYPE && a->expr && (a->expr->type == EOBJACCESS || isNullRecord(a->expr));
    if (!any)
        return true;
    TemplArg *head = nullptr, **tail = &head;
    bool changed = false;
    TemplateParam *p = params;
    for (TemplArg *a = *args; a; a = a->next, p = p ? p->next : nullptr) {
        TemplArg *copy = globalRecord<TemplArg>();
        *copy = *a;
        copy->next = nullptr;
        *tail = copy;
        tail = &copy->next;
        if (!p || p->kind != TEMPL_PARAM_NONTYPE || a->kind != TEMPL_PARAM_NONTYPE || !a->expr ||
            (a->expr->type != EOBJACCESS && !isNullRecord(a->expr)))
            continue;
        auto *type = static_cast<Type *>(p->first);
        if (CTemplTool_IsDependentType(type))
            type = CTemplTool_SubstDefaultType(type, *args, nullptr);
        if (!type || type->kind != TK_MEMBERPOINTER || CTemplTool_IsDependentType(type))
            continue;
        if (a->expr->type != EOBJACCESS) {
            if (ENode *null = CTemplTool_NullMemberFunctionArg(a->expr, type)) {
                copy->expr = CInline_CopyExpression(null, 1);
                changed = true;
            }
            continue;
        }
        copy->expr = CTemplTool_ResolveMemberArg(a->expr, type, false);
        if (!copy->expr)
            return false;
        changed = true;
    }
    if (changed)
        *args = head;
    return true;
}

void *CTemplTool_MemberArgEntry(const ENode *e)
{
    if (!e || e->type != EOBJACCESS || !e->payload)
        return nullptr;
    const ScopeObjectList *l = static_cast<const CallInfo *>(e->payload)->candidates;
    return l ? l->object : nullptr;
}

Type *CTemplTool_MemberArgType(ENode *e)
{
    void *entry = CTemplTool_MemberArgEntry(e);
    if (!entry)
        return nullptr;
    if (CScope_EntryKind(entry) == ENTRY_OBJECT)
        return CMemPtr_ValueType(static_cast<Object *>(entry));
    ENode *value = CMemPtr_ResolveObjAccess(e, nullptr, 0, false, false);
    return value ? value->rtype : nullptr;
}

ENode *CTemplTool_NullMemberFunctionArg(ENode *e, Type *memberPointer)
{
    if (!isMemberFunctionPointer(memberPointer) || !isNullRecord(e))
        return nullptr;
    return CExpr_NewIntConst(memberPointer, 0);
}

ENode *CTemplTool_MemberFunctionArgValue(ENode *value)
{
    if (value && value->type == EINTCONST && isMemberFunctionPointer(value->rtype))
        // Kept in the global pool: an argument scope outlives the function
        // being read.
        return CInline_CopyExpression(CMemPtr_NullMemberPointer(static_cast<MemberPointerType *>(value->rtype)), 1);
    return value;
}

bool CTemplTool_CheckTemplArgType(Type *type)
{
    // Compound types are walked down to the local type they are built on;
    // chains of pointers and arrays stay iterative.
    while (type) {
        switch (type->kind) {
        case TK_CLASS:
            if (static_cast<ClassType *>(type)->flags & CLASS_FLAGS_LOCAL)
                return localArgType(type);
            return true;
        case TK_ENUM:
            if (static_cast<EnumType *>(type)->local || CScope_InLocalScope(static_cast<EnumType *>(type)->scope))
                return localArgType(type);
            return true;
        case TK_POINTER: type = static_cast<PointerType *>(type)->target; continue;
        case TK_ARRAY: type = static_cast<ArrayType *>(type)->element; continue;
        case TK_MEMBERPOINTER: {
            auto *m = static_cast<MemberPointerType *>(type);
            if (!CTemplTool_CheckTemplArgType(m->ty2))
                return false;
            type = m->ty1;
            continue;
        }
        case TK_FUNC: {
            auto *f = static_cast<FunctionType *>(type);
            for (FunctionParam *p = f->args; p && !CDecl_IsListMarker(p); p = p->next)
                if (!CTemplTool_CheckTemplArgType(p->type))
                    return false;
            type = f->result;
            continue;
        }
        default: return true;
        }
    }
    return true;
}

// ---- argument scopes -----------------------------------------------------

TemplArg *CTemplTool_BoundArgList(TemplateParam *params, const std::vector<TemplArg *> &args)
{
    TemplArg *head = nullptr, **tail = &head;
    size_t k = 0;
    for (TemplateParam *p = params; p; p = p->next, ++k) {
        if (k >= args.size() || !args[k])
            continue;
        TemplArg *a = globalRecord<TemplArg>();
        *a = *args[k];
        a->next = nullptr;
        a->position = p->position;
        a->level = p->level;
        *tail = a;
        tail = &a->next;
    }
    return head;
}

ScopeRecord *CTemplTool_NewArgScope(ScopeRecord *parent, TemplateParam *params, const std::vector<TemplArg *> &args)
{
    ScopeRecord *scope = CScope_NewNamespace(nullptr, true);
    scope->parent = parent;
    CTemplClass_SetArgScopeBindings(scope, CTemplTool_BoundArgList(params, args));
    size_t i = 0;
    for (TemplateParam *p = params; p; p = p->next, ++i) {
        TemplArg *a = i < args.size() ? args[i] : nullptr;
        if (!p->name || !a)
            continue;
        if (a->kind == TEMPL_PARAM_NONTYPE) {
            Object *o = globalRecord<Object>();
            o->otype = ENTRY_KIND_OBJECT;
            o->datatype = DATA_KIND_EXPR;
            o->nspace = scope;
            o->name = p->name;
            // The name's value: a reference parameter's is the object its
            // argument's address points to, an array's the address of its
            // first element.
            ENode *value = CTemplTool_MemberFunctionArgValue(a->expr);
            // A function named without `&` for a pointer parameter stands for
            // its address, as the parameter's type says: the name is the
            // pointer, not a function of its own to call.
            if (value && a->qual != 1 && value->type == EINDIRECT && value->rtype && value->rtype->kind == TK_FUNC &&
                value->left && value->left->type == EOBJREF)
                value = value->left;
            Type *member = value && value->type == EOBJACCESS ? CTemplTool_MemberArgType(value) : nullptr;
            if (value && !member && !CTemplTool_IsDependentExpr(value)) {
                ENode *copy = CInline_CopyExpression(value, 0);
                ENode *named = nullptr;
                if (a->qual == 1 && copy->rtype && copy->rtype->kind == TK_POINTER)
                    named = CExpr_NewIndirection(copy, static_cast<PointerType *>(copy->rtype)->target);
                else if (a->qual != 1)
                    named = firstElementAddress(copy);
                if (named)
                    value = CInline_CopyExpression(named, 1);
            }
            o->type = member ? member : value && value->rtype ? value->rtype : &stsignedint;
            o->qual = Q_CONST;
            o->alias = value;
            CScope_AddObject(scope, p->name, o);
        } else if (a->kind == TEMPL_PARAM_TEMPLATE) {
            CScope_AddTypeName(scope, p->name, a->type);
        } else {
            TypedefEntry *e = globalRecord<TypedefEntry>();
            e->kind = ENTRY_TYPEDEF;
            e->type = a->type;
            e->qual = a->qual;
            e->name = p->name;
            CScope_AddObject(scope, p->name, e);
        }
    }
    return scope;
}

ScopeRecord *CTemplTool_NewArgScope(ScopeRecord *parent, TemplateParam *params, TemplArg *args)
{
    std::vector<TemplArg *> byPosition;
    for (TemplArg *a = args; a; a = a->next)
        byPosition.push_back(a);
    return CTemplTool_NewArgScope(parent, params, byPosition);
}
