// Function-template bodies read where the template is defined and kept
// packed, and the instance bodies made from them: the packed body is
// unpacked into the instance's function and the instance's arguments are
// put in for the template's parameters, statement by statement; no token is
// read again.
#include "FrontEnd/C/CTemplFunc.h"

#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "FrontEnd/C/CClass.h"
#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CExcept.h"
#include "FrontEnd/C/CExpr.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CExprNew.h"
#include "FrontEnd/C/CFunc.h"
#include "FrontEnd/C/CFuncCtorInit.h"
#include "FrontEnd/C/CIRNames.h"
#include "FrontEnd/C/CInit.h"
#include "FrontEnd/C/CInline.h"
#include "FrontEnd/C/CMachine.h"
#include "FrontEnd/C/CMemberPointer.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/C/CPrep.h"
#include "FrontEnd/C/CScope.h"
#include "FrontEnd/C/CTemplClass.h"
#include "FrontEnd/Common/MemPool.h"
#include "FrontEnd/Common/NameTable.h"

namespace {

[[noreturn]] void internal(int line) { CError_Internal("FrontEnd/C/CTemplFuncBody", line); }

int16_t next() { return CurTokenCode = CPrep_GetToken(true); }

// What the body read at the definition holds that the packed road does not
// instantiate: the body is then read again from its tokens for each
// instance, as without the option.
struct BodyRefused {};

struct PendingBody {
    FuncTemplateRecord *templ;
    FuncTemplInstance *instance;
    std::vector<TemplChainLink> chain;  // the instantiations that led to it, oldest first
};
std::vector<PendingBody> pendingBodies;

// The kind-22 action of a local whose type is now known: the destruction of
// the object, or nothing (false: the action leaves every chain).
bool resolveDependentLocal(EHActionRecord *a)
{
    auto *local = reinterpret_cast<Object *>(a->op1);
    if (!a->op2 || !local)
        return false;
    Type *t = local->type;
    Type *element = t;
    while (element->kind == TK_ARRAY)
        element = static_cast<ArrayType *>(element)->element;
    if (element->kind != TK_CLASS)
        return false;
    Object *dtor = CClass_Destructor(static_cast<ClassType *>(element));
    if (!dtor)
        return false;
    if (t == element) {
        a->kind = EAT_DESTROYLOCAL;
        a->op2 = reinterpret_cast<uintptr_t>(dtor);
        a->op3 = 0;
        return true;
    }
    if (!t->size || !element->size)
        internal(__LINE__);
    a->kind = EAT_DESTROYLOCALARRAY;
    a->op2 = reinterpret_cast<uintptr_t>(dtor);
    a->op3 = uintptr_t(t->size / element->size);
    a->op4 = uintptr_t(element->size);
    return true;
}

// Tails are shared by the chains of later statements: a converted action is
// converted for all of them, an unlinked one is gone from every chain that
// reaches it through a kept action.
void substActionTypes(EHActionRecord **field)
{
    for (EHActionRecord **link = field; *link;) {
        EHActionRecord *a = *link;
        if (a->kind == EAT_DEPENDENTLOCAL) {
            if (!resolveDependentLocal(a)) {
                *link = a->next;
                continue;
            }
            CExcept_HasActions = true;
        }
        link = &a->next;
    }
}

// How many arrays of known length lie between a pointer and a parameter
// type at its root (`T (*)[4]`: 1, `T *`: 0), or -1 for any other type.
// The template's arithmetic on such a pointer counts in that type's units
// (its size one): an offset folded across the arrays (`m[1][2]` read as
// `m` plus 6) is still a count of them, which the instance scales by its
// own size of that type.
int unitDepth(const Type *t)
{
    if (!t || t->kind != TK_POINTER)
        return -1;
    int depth = 0;
    const Type *target = static_cast<const PointerType *>(t)->target;
    for (; target && target->kind == TK_ARRAY; ++depth)
        target = static_cast<const ArrayType *>(target)->element;
    return target && target->kind == TK_TEMPLDEP ? depth : -1;
}

// A pointer to a pointer: its steps have their size already.
bool pointerSizedTarget(const Type *t)
{
    return t && t->kind == TK_POINTER && static_cast<const PointerType *>(t)->target &&
           static_cast<const PointerType *>(t)->target->kind == TK_POINTER;
}

enum class Scaling { none, count, difference };

// The pointer arithmetic of `e` that the instance's element size scales:
// an offset added to or taken from a pointer, or the distance of two.
Scaling scalingOf(const ENode *e)
{
    if (!e || e->rtype == &sttemplexpr)
        return Scaling::none;
    switch (e->type) {
    case EADD:
    case ESUB:
    case EADDASS:
    case ESUBASS:
        if (unitDepth(e->rtype) >= 0)
            return Scaling::count;
        if (e->type == ESUB && e->left && e->right && unitDepth(e->left->rtype) >= 0 && unitDepth(e->right->rtype) >= 0)
            return Scaling::difference;
        return Scaling::none;
    default: return Scaling::none;
    }
}

// The class template whose member body is read packed; while an instance's
// body is made from such a body, that template and the instance, whose
// `this`, member functions and members the body's take.
ClassType *packedClass = nullptr;
ClassType *patternClass = nullptr;
ClassType *instanceClass = nullptr;
TemplSubstContext *instanceContext = nullptr;

Type *ownTemplateId();

// A named class that `own` declares.
bool declaredClassOf(const ClassType *c, const ClassType *own)
{
    return c->members && c->members->parent == own->members && c->name;
}

// A plain class that `own` declares (no template, nor an instance of one
// of its member templates): each instance of `own` has its own of that
// name.
bool plainClassOf(const ClassType *c, const ClassType *own)
{
    return declaredClassOf(c, own) && !(c->flags & (CLASS_FLAGS_TEMPLATE | CLASS_FLAGS_TEMPL_INST));
}

// An enumeration of `own` whose values depend on nothing: the same
// constants in every instance, of the instance's enumeration.
bool constantEnumOf(const Type *t, const ClassType *own)
{
    if (!t || t->kind != TK_ENUM)
        return false;
    const auto *e = static_cast<const EnumType *>(t);
    return e->scope == own->members && e->enumerators && !CDecl_EnumDependsOnParameters(e);
}

// The class whose member body is read packed, or a class it declares: its
// name as each instance reads it (`C<T...>`, `C<T...>::Name`), the
// instance's own; null for any other type.
Type *ownClassAsId(Type *t)
{
    if (!packedClass || !t || t->kind != TK_CLASS)
        return nullptr;
    if (t == packedClass)
        return ownTemplateId();
    auto *c = static_cast<ClassType *>(t);
    if (!declaredClassOf(c, packedClass))
        return nullptr;
    TemplDepType *member = CDecl_NewTemplDepType(1);
    member->first = ownTemplateId();
    member->second = c->name;
    return member;
}

// A copy of the pointer `p` to `target` instead, or null for no target.
Type *pointerWithTarget(const PointerType *p, Type *target)
{
    if (!target)
        return nullptr;
    auto *copy = static_cast<PointerType *>(Mem_GlobalAlloc(sizeof(PointerType)));
    *copy = *p;
    copy->target = target;
    return copy;
}

// `t`, the class whose member body is read packed or a pointer or
// reference whose root (through pointers) is that class, with the class
// named as its own template-id; null for any other type. The class by value
// is then a dependent type, which each instance passes and returns as its
// own copying rules decide.
Type *ownRootAsId(Type *t)
{
    if (Type *own = ownClassAsId(t))
        return own;
    if (!packedClass || !t || t->kind != TK_POINTER)
        return nullptr;
    auto *p = static_cast<PointerType *>(t);
    return pointerWithTarget(p, ownRootAsId(p->target));
}

// The instance's enumeration for one the pattern declares: the one its
// first enumerator's name names there.
Type *instanceEnum(EnumType *t)
{
    const auto *first = static_cast<const EnumConstEntry *>(t->enumerators);
    if (!first)
        internal(__LINE__);
    for (ScopeObjectList *l = CScope_FindName(instanceClass->members, first->name); l; l = l->next)
        if (CScope_EntryKind(l->object) == ENTRY_ENUMCONST) {
            Type *theirs = static_cast<EnumConstEntry *>(l->object)->type;
            if (!theirs || theirs->kind != TK_ENUM)
                internal(__LINE__);
            return theirs;
        }
    internal(__LINE__);
}

// The instance's class for one the pattern declares: the one of its name.
Type *instanceNested(ClassType *c)
{
    for (ScopeObjectList *l = CScope_FindName(instanceClass->members, c->name); l; l = l->next)
        if (CScope_EntryKind(l->object) == ENTRY_TYPENAME) {
            Type *theirs = static_cast<TypeNameEntry *>(l->object)->type;
            if (theirs && theirs->kind == TK_CLASS)
                return theirs;
        }
    internal(__LINE__);
}

// The same qualifiers and parameters after `this`, b's parameter types read
// through `map` first.
template <class Map> bool sameMemberSignature(const FunctionType *a, const FunctionType *b, Map map)
{
    constexpr uint32_t cv = FUNC_FLAGS_CONST | FUNC_FLAGS_VOLATILE;
    if ((a->flags & cv) != (b->flags & cv))
        return false;
    auto skipThis = [](FunctionParam *p) {
        return p && !CDecl_IsListMarker(p) && p->name == this_name_node ? p->next : p;
    };
    FunctionParam *x = skipThis(a->args), *y = skipThis(b->args);
    for (; x && y && !CDecl_IsListMarker(x) && !CDecl_IsListMarker(y); x = x->next, y = y->next)
        if (!CParser_TypesMatch(x->type, map(y->type)))
            return false;
    return x == y;
}

// `t` with the pattern, or a class it declares, at its root (through
// pointers and references) the instance's.
Type *mapPattern(Type *t)
{
    if (!t || !patternClass)
        return t;
    if (t == patternClass)
        return instanceClass;
    if (t->kind == TK_ENUM && static_cast<EnumType *>(t)->scope == patternClass->members)
        return instanceEnum(static_cast<EnumType *>(t));
    if (t->kind == TK_CLASS && plainClassOf(static_cast<ClassType *>(t), patternClass))
        return instanceNested(static_cast<ClassType *>(t));
    if (t->kind == TK_MEMBERPOINTER && static_cast<MemberPointerType *>(t)->ty2 == patternClass) {
        auto *copy = static_cast<MemberPointerType *>(Mem_GlobalAlloc(sizeof(MemberPointerType)));
        *copy = *static_cast<MemberPointerType *>(t);
        copy->ty2 = instanceClass;
        return copy;
    }
    if (t->kind != TK_POINTER)
        return t;
    auto *p = static_cast<PointerType *>(t);
    Type *target = mapPattern(p->target);
    if (target == p->target)
        return t;
    auto *copy = static_cast<PointerType *>(CClass_CopyTypeChain(t));
    copy->target = target;
    return copy;
}

// The instance's member function for one of the pattern's: the one of the
// same name and parameters.
Object *instanceMember(Object *o)
{
    if (o->datatype == DATA_KIND_DATA) {
        // A static data member: the instance's of the same name.
        for (ScopeObjectList *l = CScope_FindName(instanceClass->members, o->name); l; l = l->next) {
            auto *c = static_cast<Object *>(l->object);
            if (c->otype == ENTRY_KIND_OBJECT && c->datatype == DATA_KIND_DATA)
                return c;
        }
        internal(__LINE__);
    }
    // A function whose type depends on the parameters has the instance's
    // arguments in the instance.
    auto *wanted = static_cast<FunctionType *>(o->type);
    if (instanceContext && CTemplTool_IsDependentType(wanted)) {
        Type *substituted = CTemplTool_SubstType(wanted, nullptr, instanceContext);
        if (!substituted || substituted->kind != TK_FUNC)
            internal(__LINE__);
        wanted = static_cast<FunctionType *>(substituted);
    }
    // Parameters that point to the class itself point to the instance there.
    auto sameSignature = [wanted](const FunctionType *theirs) {
        return sameMemberSignature(theirs, wanted, mapPattern);
    };
    Object *found = nullptr;
    for (ScopeObjectList *l = CScope_FindName(instanceClass->members, o->name); l; l = l->next) {
        auto *c = static_cast<Object *>(l->object);
        if (c->otype != ENTRY_KIND_OBJECT || !c->type || c->type->kind != TK_FUNC ||
            !sameSignature(static_cast<FunctionType *>(c->type)))
            continue;
        if (found)
            internal(__LINE__);
        found = c;
    }
    if (!found || found->datatype != o->datatype)
        internal(__LINE__);
    return found;
}

bool isPatternMember(const Object *o)
{
    return patternClass && o && o->datatype != DATA_KIND_LOCAL && o->nspace == patternClass->members;
}

// The candidates of a call the pattern's member functions offered: the
// instance's of the same name.
void mapCallInfo(ENode *e)
{
    auto *info = static_cast<CallInfo *>(e->payload);
    bool mine = info->namingClass == patternClass || info->memberClass == patternClass;
    for (ScopeObjectList *l = info->candidates; l && !mine; l = l->next)
        mine = static_cast<Object *>(l->object)->otype == ENTRY_KIND_OBJECT &&
               isPatternMember(static_cast<Object *>(l->object));
    if (!mine)
        return;
    auto *copy = static_cast<CallInfo *>(Mem_FunctionAlloc(sizeof(CallInfo)));
    *copy = *info;
    if (copy->namingClass == patternClass)
        copy->namingClass = instanceClass;
    if (copy->memberClass == patternClass)
        copy->memberClass = instanceClass;
    // Functions the class's bases declare (a base's member template named
    // from the class) are the instance's as they are.
    if (info->candidates) {
        auto *first = static_cast<Object *>(info->candidates->object);
        if (first->otype == ENTRY_KIND_OBJECT && isPatternMember(first))
            copy->candidates = CScope_FindName(instanceClass->members, first->name);
        // A data member the pattern declares, named for its address: the
        // instance's of that name.
        if (CScope_EntryKind(first) == ENTRY_MEMBERVAR &&
            (info->memberClass ? info->memberClass : info->namingClass) == patternClass)
            copy->candidates =
                CScope_FindName(instanceClass->members, static_cast<MemberVarEntry *>(info->candidates->object)->name);
    }
    e->payload = copy;
}

// A node of a member body: the pattern's types, member functions and call
// candidates become the instance's.
void mapPatternNode(ENode *e)
{
    e->rtype = mapPattern(e->rtype);
    if (e->type == EFUNCCALL && e->left && e->left->type == EOBJREF && isPatternMember(e->left->object))
        e->functype = static_cast<FunctionType *>(instanceMember(e->left->object)->type);
    if (e->type == EOBJREF && isPatternMember(e->object)) {
        Object *theirs = instanceMember(e->object);
        e->object = theirs;
        if (e->rtype && e->rtype->kind == TK_POINTER && static_cast<PointerType *>(e->rtype)->target->kind == TK_FUNC)
            e->rtype = CDecl_NewPointerType(theirs->type);
    }
    if (e->type == EOBJACCESS && e->payload)
        mapCallInfo(e);
}

// A read of a constant static data member the instance has a value for:
// the value, as the instance's own body folds it where it reads the
// member (the template had none to fold when its value depends on the
// arguments, and one of a dependent type is read as the instance's type).
void foldInstanceConstant(ENode *e)
{
    if (e->type != EINDIRECT || !e->left || e->left->type != EOBJREF || !e->left->object)
        return;
    Object *o = e->left->object;
    if (o->datatype != DATA_KIND_DATA || o->nspace != instanceClass->members || !(o->qual & Q_VALUE_KNOWN))
        return;
    if (CTemplTool_IsDependentType(e->rtype))
        e->rtype = o->type;
    CExpr_FoldConstObject(e);
}

// `f` on each operand the tree of `e` holds: the four operands and the
// elements of both lists.
template <typename F> void forEachOperand(ENode *e, F f)
{
    for (ENode *o : {e->left, e->right, e->third, e->fourth})
        f(o);
    for (ENodeList *list : {e->args, e->args2})
        for (ENodeList *l = list; l; l = l->next)
            f(l->node);
}

// A call of a member function the instance has as its own, of a result
// whose class the template did not know: the instance's member gives it
// through the caller's storage, for which the template's call has no
// argument. A virtual member's call keeps the function, which the
// instance calls through its table with the same arguments, the storage
// first.
bool resultThroughStorage(const ENode *e)
{
    if (e->type != EFUNCCALL || !e->left || e->left->type != EOBJREF || !isPatternMember(e->left->object) ||
        !e->left->object->type || e->left->object->type->kind != TK_FUNC)
        return false;
    auto *was = static_cast<FunctionType *>(e->left->object->type);
    return was->result && CTemplTool_IsDependentType(was->result) && !CMach_PassResultInHiddenArg(was) &&
           CMach_PassResultInHiddenArg(instanceMember(e->left->object)->type);
}

bool isBaseOfThis(const ENode *e) { return e && e->type == ETEMPLDEP && e->subkind == TEMPLDEP_BASE_OF_THIS; }

// The mark of a kept step from the class to a base whose pointer may be
// null (it is not `this`).
constexpr uint32_t kBaseStepMayBeNull = 1;

// A pointer converted to a base as the instance's class places it (the
// pointer itself already the instance's). The node keeps the type the
// template's tree gave it (a member at the base's start reads through it
// retyped).
void instanceBaseOfThis(ENode *e)
{
    if (!isBaseOfThis(e))
        return;
    ENode *self = e->left;
    Type *to = e->payloadType;
    if (!self || !self->rtype || self->rtype->kind != TK_POINTER || !to || to->kind != TK_CLASS ||
        static_cast<PointerType *>(self->rtype)->target != instanceClass)
        internal(__LINE__);
    Type *typed = e->rtype;
    auto *base = static_cast<ClassType *>(to);
    // A pointer that may be null stays null, unless the template's
    // conversion already checks it (its value read once, `EPRECOMP`).
    if ((e->payloadWord & kBaseStepMayBeNull) && self->type != EPRECOMP)
        *e = *CExpr_ClassPointerConvert(self, instanceClass, base, false, false);
    else
        *e = *CClass_ClassPointerCast(self, instanceClass, base, false, true, false);
    e->rtype = typed;
}

bool isMemberPointerValue(const ENode *e) { return e && e->type == ETEMPLDEP && e->subkind == TEMPLDEP_MEMBER_POINTER; }

// A member-pointer value into the class made for the instance's class (its
// operand and type already the instance's): a member's address from the
// member of that name the instance declares, a conversion along the
// instance's own path to the base.
void instanceMemberPointer(ENode *e)
{
    if (!isMemberPointerValue(e))
        return;
    ENode *value = e->left;
    if (!value || !e->rtype || e->rtype->kind != TK_MEMBERPOINTER)
        internal(__LINE__);
    auto *to = static_cast<MemberPointerType *>(e->rtype);
    if (value->type == EOBJACCESS)
        *e = *CMemPtr_ResolveObjAccess(value, to, 0, true, false);
    else if (value->rtype && value->rtype->kind == TK_MEMBERPOINTER)
        *e = *CMemPtr_Convert(value, static_cast<MemberPointerType *>(value->rtype), to, true);
    else
        internal(__LINE__);
}

// The arguments of a parameter's type (`T t`) that the instance passes as
// pointers: also those its argument makes an array or a function, which the
// parameter list adjusts to a pointer.
std::unordered_set<const Object *> pointerArguments;

// A read of such an argument, or its address, as the template's tree has
// it: of the argument's own type (substituting the parameter's type would
// give the array or function the parameter list adjusted).
bool readsPointerArgument(ENode *e)
{
    ENode *ref = e->type == EINDIRECT ? e->left : e;
    if (!ref || ref->type != EOBJREF || !pointerArguments.count(ref->object))
        return false;
    e->rtype = e == ref ? CDecl_NewPointerType(ref->object->type) : ref->object->type;
    return true;
}

// The plain reads of objects typed by a pointer to or an array of a
// parameter type take the instance's type, and the arithmetic on such
// pointers its element size.
void retype(ENode *e, TemplSubstContext *ctx)
{
    if (!e)
        return;
    const bool throughStorage = patternClass && resultThroughStorage(e);
    if (patternClass)
        mapPatternNode(e);
    Scaling scaling = scalingOf(e);
    const int depth = scaling == Scaling::none ? 0 : unitDepth(scaling == Scaling::count ? e->rtype : e->left->rtype);
    if (!readsPointerArgument(e) && e->rtype && e->rtype != &sttemplexpr && !CTemplTool_IsDependentExpr(e) &&
        !CTemplTool_NamesFunctionTemplate(e) && CTemplTool_IsDependentType(e->rtype)) {
        uint32_t qual = e->flags & ENODE_FLAG_QUALS;
        e->rtype = CTemplTool_SubstType(e->rtype, &qual, ctx);
        e->flags = uint16_t((e->flags & ~ENODE_FLAG_QUALS) | (qual & ENODE_FLAG_QUALS));
    }
    forEachOperand(e, [ctx](ENode *o) { retype(o, ctx); });
    if (throughStorage) {
        // The call as the instance's own calls are built: the result's
        // storage first, the value read from it.
        ENode *call = CExpr_CopyNode(e);
        call->rtype = e->functype->result;
        *e = *CExpr_FinishCall(call);
    }
    if (patternClass) {
        foldInstanceConstant(e);
        instanceBaseOfThis(e);
        instanceMemberPointer(e);
    }
    if (e->type == EOBJACCESS && e->payload) {
        // `f<T>(x)`: the instance's explicit arguments.
        auto *info = static_cast<CallInfo *>(e->payload);
        if (patternClass)
            retype(info->object, ctx);
        auto *args = static_cast<TemplArg *>(info->templateArgs);
        if (CTemplTool_ArgsAreDependent(args))
            info->templateArgs = CTemplTool_SubstTemplArgs(args, ctx);
    }
    if (scaling == Scaling::none)
        return;
    const Type *pointer = scaling == Scaling::count ? e->rtype : e->left->rtype;
    Type *element = static_cast<const PointerType *>(pointer)->target;
    for (int d = 0; d < depth; ++d)
        element = static_cast<ArrayType *>(element)->element;
    CDecl_CompleteType(element);
    CDecl_CheckCompleteType(element);
    if (element->size <= 1)
        return;
    ENode *size = CExpr_NewIntConst(scaling == Scaling::count ? e->right->rtype : e->rtype, int32_t(element->size));
    if (scaling == Scaling::count) {
        e->right = CExpr_MakeMulExpr(e->right, size);
        return;
    }
    // The distance counts elements: the byte difference divided by the size.
    ENode *bytes = CExpr_CopyNode(e);
    e->type = EDIV;
    e->left = bytes;
    e->right = size;
}

ENode *subst(ENode *e, TemplSubstContext *ctx)
{
    return e && CTemplTool_IsDependentExpr(e) ? CTemplTool_SubstExpr(e, ctx) : e;
}

bool isLocalDefinition(const ENode *e) { return e && e->type == ETEMPLDEP && e->subkind == TEMPLDEP_LOCAL_DEFINITION; }
bool isLocalStatic(const ENode *e) { return e && e->type == ETEMPLDEP && e->subkind == TEMPLDEP_LOCAL_STATIC; }

// An index of a designator: a constant, or one the instance's arguments
// must make a constant (else message 25 and index 0).
ENode *substIndex(ENode *e, TemplSubstContext *ctx)
{
    if (!e || !CTemplTool_IsDependentExpr(e))
        return e;
    e = CExpr_DecayAndFoldConstObject(CTemplTool_SubstExpr(e, ctx));
    if (e->type != EINTCONST) {
        CError_Error(25);
        return CExpr_NewIntZero();
    }
    return e;
}

Designator *substDesignator(const ENode *e, TemplSubstContext *ctx)
{
    auto *d = static_cast<Designator *>(Mem_FunctionAlloc(sizeof(Designator)));
    d->firstIndex = substIndex(e->left, ctx);
    d->lastIndex = substIndex(e->right, ctx);
    d->member = static_cast<NameNode *>(e->payload);
    return d;
}

// A brace list kept in a template body, its values substituted: the
// elements the initialiser code reads, in the same order and nesting.
InitElement *substInitList(ENodeList *elements, TemplSubstContext *ctx)
{
    InitElement *first = nullptr, **tail = &first;
    for (ENodeList *l = elements; l; l = l->next) {
        auto *element = static_cast<InitElement *>(Mem_FunctionAlloc(sizeof(InitElement)));
        Mem_Clear(element, sizeof(InitElement));
        ENode *e = l->node;
        if (!e)
            internal(__LINE__);
        if (e->type == ETEMPLDEP && e->subkind == TEMPLDEP_BRACED_LIST)
            element->nested = substInitList(e->args, ctx);
        else if (e->type == ETEMPLDEP && e->subkind == TEMPLDEP_DESIGNATOR)
            element->designator = substDesignator(e, ctx);
        else if (CTemplTool_IsDependentExpr(e))
            element->value = CExpr_DecayAndFoldConstObject(CTemplTool_SubstExpr(e, ctx));
        else
            element->value = e;
        *tail = element;
        tail = &element->next;
    }
    return first;
}

// The instance's local for one of the template's own (the body's copy of
// it keeps its number and name), or null.
Object *instanceLocal(const Object *pattern)
{
    for (ObjectList *list : {CFunc_Arguments, CFunc_Locals})
        for (ObjectList *l = list; l; l = l->next)
            if (l->object->localNumber == pattern->localNumber && l->object->name == pattern->name &&
                l->object != pattern)
                return l->object;
    return nullptr;
}

bool namesLocal(const ENode *e)
{
    if (!e)
        return false;
    if (e->object && e->object->datatype == DATA_KIND_LOCAL)
        return true;
    bool found = false;
    forEachOperand(const_cast<ENode *>(e), [&found](ENode *o) { found = found || namesLocal(o); });
    return found;
}

void rebindLocals(ENode *e)
{
    if (!e)
        return;
    if (e->object && e->object->datatype == DATA_KIND_LOCAL) {
        e->object = instanceLocal(e->object);
        if (!e->object)
            internal(__LINE__);
    }
    forEachOperand(e, [](ENode *o) { rebindLocals(o); });
}

// A local's type whose array bounds name the template's locals (those of
// a variable-length array, which the types keep as written) with the
// bounds naming the instance's: the type itself when none does.
Type *instanceBounds(Type *t)
{
    if (t->kind == TK_ARRAY) {
        auto *a = static_cast<ArrayType *>(t);
        Type *element = instanceBounds(a->element);
        if (element == a->element)
            return t;
        auto *copy = static_cast<ArrayType *>(Mem_FunctionAlloc(sizeof(ArrayType)));
        *copy = *a;
        copy->element = element;
        return copy;
    }
    if (t->kind != TK_TEMPLDEP || static_cast<TemplDepType *>(t)->dtype != 3)
        return t;
    auto *d = static_cast<TemplDepType *>(t);
    auto *bound = static_cast<ENode *>(d->second);
    Type *element = instanceBounds(static_cast<Type *>(d->first));
    if (element == d->first && !namesLocal(bound))
        return t;
    TemplDepType *copy = CDecl_NewTemplDepType(3);
    copy->first = element;
    copy->second = bound;
    if (namesLocal(bound)) {
        copy->second = CInline_CopyExpression(bound, 0);
        rebindLocals(static_cast<ENode *>(copy->second));
    }
    return copy;
}

// The object a kept definition defines, of `datatype`, its type
// substituted. A local's type may become a variable-length array; its
// bounds to evaluate are then left in `bounds`, the type left incomplete.
Object *definedObject(const ENode *e, uint8_t datatype, TemplSubstContext *ctx, VLASizeRecord **bounds = nullptr)
{
    if (!e->left || e->left->type != EOBJREF || !e->left->object || e->left->object->datatype != datatype)
        internal(__LINE__);
    Object *local = e->left->object;
    if (CTemplTool_IsDependentType(local->type)) {
        uint32_t qual = local->qual;
        if (bounds) {
            const bool outerVariable = ctx->variableLength;
            VLASizeRecord *outerBounds = ctx->vlaBounds;
            ctx->variableLength = true;
            ctx->vlaBounds = nullptr;
            local->type = CTemplTool_SubstType(instanceBounds(local->type), &qual, ctx);
            *bounds = ctx->vlaBounds;
            ctx->variableLength = outerVariable;
            ctx->vlaBounds = outerBounds;
        } else {
            local->type = CTemplTool_SubstType(local->type, &qual, ctx);
        }
        local->qual = qual;
    }
    if (bounds && *bounds)
        return local;
    CDecl_CompleteType(local->type);
    return local;
}

// The initialiser a kept definition holds, its values substituted; null
// when it has none.
Initializer *keptInitializer(const ENode *e, TemplSubstContext *ctx)
{
    Initializer *init = nullptr;
    if (e->payloadWord) {
        init = static_cast<Initializer *>(Mem_FunctionAlloc(sizeof(Initializer)));
        Mem_Clear(init, sizeof(Initializer));
        init->kind = uint8_t(e->payloadWord - 1);
        if (init->kind == INIT_KIND_EXPR) {
            if (!e->args)
                internal(__LINE__);
            init->value = CTemplTool_SubstExpr(e->args->node, ctx);
        } else if (init->kind == INIT_KIND_ARGS) {
            init->value = CTemplTool_SubstExprList(e->args, ctx);
        } else if (init->kind == INIT_KIND_LIST) {
            init->value = substInitList(e->args, ctx);
        } else {
            internal(__LINE__);
        }
    }
    return init;
}

// The definition at `at` made: `initialise` builds its statements after
// `at`; the last statement built is the answer.
template <typename F> Statement *defineAt(Statement *at, Object *object, F initialise)
{
    at->type = ST_NOP;
    at->expr = nullptr;
    Statement *after = at->next;
    CExcept_CurrentActions = at->actions;
    initialise();
    CDecl_CheckCompleteType(object->type);
    Statement *last = at;
    while (last->next && last->next != after)
        last = last->next;
    return last;
}

// Whether the statement at `at` runs at most once per call: outside every
// loop, and no jump after it comes back to it or before it.
bool runsOncePerCall(Statement *first, Statement *at)
{
    if (at->loopWeight != 1)
        return false;
    std::unordered_set<CodeLabel *> before;
    for (Statement *s = first; s && s != at; s = s->next)
        if (s->type == ST_LABEL && s->label)
            before.insert(s->label);
    for (Statement *s = at; s; s = s->next) {
        if (s->type == ST_GOTOEXPR)
            return false;
        if ((s->type == ST_GOTO || s->type == ST_IFGOTO || s->type == ST_IFNGOTO) && before.count(s->label))
            return false;
    }
    return true;
}

// The reads of `local` in `e` (its address, the array) take its type,
// which no substitution of the template's type gives again: the bound is
// known only at run time.
void typeVariableArrayReads(ENode *e, Object *local)
{
    if (!e)
        return;
    if (e->type == EOBJREF && e->object == local)
        e->rtype = CDecl_NewPointerType(local->type);
    else if (e->type == EINDIRECT && e->left && e->left->type == EOBJREF && e->left->object == local)
        e->rtype = local->type;
    forEachOperand(e, [local](ENode *o) { typeVariableArrayReads(o, local); });
    if (e->type == EOBJACCESS && e->payload)
        typeVariableArrayReads(static_cast<CallInfo *>(e->payload)->object, local);
}

// A local whose type the instance makes a variable-length array: after
// `at` the sizes of its arrays, then its allocation (on the stack when it
// runs once per call). Where the template's body destroyed the local, the
// block is released; the local, which has no storage of its own, gives
// its lifetime markers to the array's address. An initialiser is message
// 75 and left out. The last statement built is the answer.
Statement *defineVariableArray(Statement *first, Statement *at, Object *local, VLASizeRecord *bounds)
{
    if (at->expr->payloadWord)
        CError_Error(75);
    at->type = ST_NOP;
    at->expr = nullptr;
    CExcept_CurrentActions = at->actions;
    Statement *allocation = CFunc_EvaluateVLASizes(bounds, at);
    CFunc_DeclareLocalVLA(local, allocation);
    Object *address = CDecl_FindArgumentRecord(local->type)->pointer;
    if (!address)
        internal(__LINE__);
    if (runsOncePerCall(first, allocation))
        allocation->flags |= STMT_FLAG_ONCEPERCALL;
    for (Statement *s = first; s; s = s->next) {
        for (EHActionRecord *a = s->actions; a; a = a->next)
            if (a->kind == EAT_DEPENDENTLOCAL && reinterpret_cast<Object *>(a->op1) == local) {
                a->kind = EAT_DELETELOCALPOINTER;
                a->op1 = reinterpret_cast<uintptr_t>(address);
                a->op2 = reinterpret_cast<uintptr_t>(CParser_Runtime.vlaFree);
                CExcept_HasActions = true;
            }
        if (s->type == ST_EXPRESSION && s->expr && (s->expr->type == ESCOPEBEGIN || s->expr->type == ESCOPEEND) &&
            s->expr->object == local) {
            s->expr->object = address;
            continue;
        }
        typeVariableArrayReads(s->expr, local);
        if (s->type == ST_SWITCH && s->switchInfo)
            for (auto *d = static_cast<DependentCase *>(s->switchInfo->dependentcases); d; d = d->next) {
                typeVariableArrayReads(d->lowexpr, local);
                typeVariableArrayReads(d->highexpr, local);
            }
    }
    for (ObjectList **cell = &CFunc_Locals; *cell; cell = &(*cell)->next)
        if ((*cell)->object == local) {
            *cell = (*cell)->next;
            break;
        }
    return allocation;
}

// A local the template declared with a dependent type or initialiser: its
// type and initialiser substituted, its initialisation built after `at`;
// the last statement built is the answer.
Statement *defineLocal(Statement *at, TemplSubstContext *ctx, Statement *first)
{
    VLASizeRecord *bounds = nullptr;
    Object *local = definedObject(at->expr, DATA_KIND_LOCAL, ctx, &bounds);
    if (bounds)
        return defineVariableArray(first, at, local, bounds);
    Initializer *init = keptInitializer(at->expr, ctx);
    return defineAt(at, local, [&] { CInit_InitializeAutoObject(local, init, at, false); });
}

// A static local of the instance (made by `ownStatics`): named as the
// instance's own, its initialisation guarded.
Statement *defineStatic(Statement *at, TemplSubstContext *ctx)
{
    Object *object = definedObject(at->expr, DATA_KIND_DATA, ctx);
    Initializer *init = keptInitializer(at->expr, ctx);
    CFunc_MakeStaticLocalGlobal(object);
    return defineAt(at, object, [&] { CInit_InitializeStaticData(object, init, at, true); });
}

// Every reference in `e` to a static of the template's body becomes one to
// the instance's own.
void mapStatics(ENode *e, const std::unordered_map<Object *, Object *> &own)
{
    if (!e)
        return;
    if (e->object) {
        auto it = own.find(e->object);
        if (it != own.end())
            e->object = it->second;
    }
    forEachOperand(e, [&own](ENode *o) { mapStatics(o, own); });
    if (e->type == EOBJACCESS && e->payload) {
        auto *info = static_cast<CallInfo *>(e->payload);
        mapStatics(info->object, own);
        for (TemplArg *a = static_cast<TemplArg *>(info->templateArgs); a; a = a->next)
            mapStatics(a->expr, own);
    }
}

// The instance's own objects for the statics of the template's body, put
// in wherever the unpacked body refers to them.
void ownStatics(Statement *first)
{
    std::unordered_map<Object *, Object *> own;
    for (Statement *s = first; s; s = s->next)
        if (s->type == ST_EXPRESSION && isLocalStatic(s->expr)) {
            Object *pattern = s->expr->left->object;
            auto *copy = static_cast<Object *>(Mem_GlobalAlloc(sizeof(Object)));
            *copy = *pattern;
            own.emplace(pattern, copy);
        }
    if (own.empty())
        return;
    for (Statement *s = first; s; s = s->next)
        mapStatics(s->expr, own);
}

// Every place of the body that takes the address of an argument in
// `byAddress` (one whose class the instance copies for by-value passing,
// which the template read as a value) takes the address the argument holds.
void readThroughAddress(ENode *e, const std::unordered_set<Object *> &byAddress, std::unordered_set<ENode *> &made)
{
    if (!e || made.count(e))
        return;
    if (e->type == EOBJREF && e->object && byAddress.count(e->object)) {
        ENode *ref = CExpr_NewObjRefNode(e->object, false);
        made.insert(ref);
        e->type = EINDIRECT;
        e->object = nullptr;
        e->left = ref;
        made.insert(e);
        return;
    }
    forEachOperand(e, [&](ENode *o) { readThroughAddress(o, byAddress, made); });
    if (e->type == EOBJACCESS && e->payload)
        readThroughAddress(static_cast<CallInfo *>(e->payload)->object, byAddress, made);
    if (e->type == ECTORINIT)
        for (auto *entry = static_cast<CtorInitializer *>(e->payload); entry; entry = entry->next)
            for (ENodeList *l = entry->arguments; l; l = l->next)
                readThroughAddress(l->node, byAddress, made);
}

// `value` is the address a returned reference of type `result` takes:
// a plain pointer to the referred type.
bool isReferenceAddress(const ENode *value, Type *result)
{
    if (result->kind != TK_POINTER || !(static_cast<PointerType *>(result)->qual & Q_REFERENCE) || !value->rtype ||
        value->rtype->kind != TK_POINTER)
        return false;
    const auto *p = static_cast<const PointerType *>(value->rtype);
    return !(p->qual & Q_REFERENCE) && CParser_TypesMatch(p->target, static_cast<PointerType *>(result)->target);
}

// The arguments take the instance's parameter types; a class the ABI
// copies for by-value passing arrives by address, and a result passed
// through a hidden pointer gets that argument. True when the template's
// body had no such argument: its returns hold values still to be written
// there.
bool setupArguments(Object *function, Statement *first)
{
    std::unordered_set<Object *> byAddress;
    auto *ft = static_cast<FunctionType *>(function->type);
    NameNode *hiddenName = NameTable_GetName("@temp_ptr@");
    // A constructor of an instance that gained virtual bases through its
    // arguments takes the most-derived flag after `this`, which the
    // template's own body never had.
    if ((ft->flags & FUNC_FLAGS_CONSTRUCTOR) && patternClass && instanceClass &&
        (instanceClass->flags & CLASS_FLAGS_HAS_VBASES) && !instanceClass->sominfo &&
        !(patternClass->flags & CLASS_FLAGS_HAS_VBASES)) {
        if (!CFunc_Arguments)
            internal(__LINE__);
        Object *flag = CParser_NewLocalObject(nullptr, false);
        flag->name = no_name_node;
        flag->type = &stunsignedint;
        CFunc_SetupLocalVarInfo(flag);
        auto *cell = static_cast<ObjectList *>(Mem_FunctionAlloc(sizeof(ObjectList)));
        cell->object = flag;
        cell->next = CFunc_Arguments->next;
        CFunc_Arguments->next = cell;
    }
    FunctionParam *p = ft->args;
    bool hidden = false;
    for (ObjectList *a = CFunc_Arguments; a; a = a->next) {
        Object *o = a->object;
        if (o->name == hiddenName) {
            hidden = true;
            continue;
        }
        if (!p || CDecl_IsListMarker(p))
            internal(__LINE__);
        if (patternClass)
            o->type = mapPattern(o->type);
        if (CTemplTool_IsDependentType(o->type)) {
            if (o->datatype != DATA_KIND_LOCAL)
                internal(__LINE__);
            if (o->type->kind == TK_TEMPLDEP && p->type->kind == TK_POINTER)
                pointerArguments.insert(o);
            o->type = p->type;
            o->qual = p->qual;
            CDecl_CheckCompleteType(o->type);
            if (o->type->kind == TK_CLASS && CClass_NeedsCopyForByValue(static_cast<ClassType *>(o->type))) {
                PointerType *ref = CDecl_NewReferenceType(o->type);
                ref->qual |= 0x200000 | (o->qual & (Q_CONST | Q_VOLATILE));
                o->type = ref;
                byAddress.insert(o);
            }
        }
        p = p->next;
    }
    if (!byAddress.empty()) {
        std::unordered_set<ENode *> made;
        for (Statement *s = first; s; s = s->next) {
            readThroughAddress(s->expr, byAddress, made);
            if (s->type == ST_SWITCH && s->switchInfo)
                for (auto *d = static_cast<DependentCase *>(s->switchInfo->dependentcases); d; d = d->next) {
                    readThroughAddress(d->lowexpr, byAddress, made);
                    readThroughAddress(d->highexpr, byAddress, made);
                }
        }
    }
    if (ft->result && ft->result->kind != TK_VOID)
        CDecl_CompleteType(ft->result);
    if (!hidden && CMach_PassResultInHiddenArg(ft)) {
        Object *o = CParser_NewLocalObject(nullptr, false);
        o->name = hiddenName;
        o->type = CDecl_NewPointerType(ft->result);
        CFunc_SetupLocalVarInfo(o);
        auto *cell = static_cast<ObjectList *>(Mem_FunctionAlloc(sizeof(ObjectList)));
        cell->object = o;
        cell->next = CFunc_Arguments;
        CFunc_Arguments = cell;
        return true;
    }
    return false;
}

// The dependent forms the substitution rebuilds: parameters, type
// queries, functional and named casts, `T::name`, `&`, unary `+`, `*`, `[]`,
// calls, member access, `new` and `delete`, the operators and the
// definitions of locals.
// Declared in a class template itself (not in an instance).
bool inPatternScope(const ScopeRecord *scope)
{
    for (const ScopeRecord *s = scope; s; s = s->parent)
        if (s->ownerClass && (s->ownerClass->flags & CLASS_FLAGS_TEMPLATE))
            return true;
    return false;
}

// A type of a class template's own members (not of an instance): the body
// took a dependent name for its pattern.
bool namesPattern(Type *t)
{
    while (t && (t->kind == TK_POINTER || t->kind == TK_ARRAY))
        t = t->kind == TK_POINTER ? static_cast<PointerType *>(t)->target : static_cast<ArrayType *>(t)->element;
    // A member pointer into the class: the instance's points into its own.
    if (t && t->kind == TK_MEMBERPOINTER)
        return CTemplClass_IsPatternMemberPointer(t);
    // An enumeration declared in a class template: each instance has its own.
    if (t && t->kind == TK_ENUM)
        return inPatternScope(static_cast<EnumType *>(t)->scope);
    if (!t || t->kind != TK_CLASS)
        return false;
    return inPatternScope(static_cast<ClassType *>(t)->members) ||
           (static_cast<ClassType *>(t)->flags & CLASS_FLAGS_TEMPLATE);
}

// The class whose member body is read packed, through pointers.
bool rootIsPackedClass(Type *t)
{
    while (t && t->kind == TK_POINTER)
        t = static_cast<PointerType *>(t)->target;
    return packedClass && t == packedClass;
}

// The class whose member body is read packed or a class it declares,
// through pointers: passed by address alike in every instance.
bool rootIsOwnClass(Type *t)
{
    while (t && t->kind == TK_POINTER)
        t = static_cast<PointerType *>(t)->target;
    return packedClass && t && t->kind == TK_CLASS &&
           (t == packedClass || plainClassOf(static_cast<ClassType *>(t), packedClass));
}

// A type named through a dependent qualifier (`typename T::type`,
// `Outer<T>::Inner`): its substitution may come out as the template's own
// member, so such a body is left to its tokens.
bool namesDependentMember(Type *t)
{
    while (t && (t->kind == TK_POINTER || t->kind == TK_ARRAY))
        t = t->kind == TK_POINTER ? static_cast<PointerType *>(t)->target : static_cast<ArrayType *>(t)->element;
    return t && t->kind == TK_TEMPLDEP && static_cast<TemplDepType *>(t)->dtype != 0;
}

// The arguments of its primary template a partial specialisation matches,
// written with its own parameters; null for any other class template.
TemplArg *partialSpecArgs(ClassTemplateRecord *spec)
{
    if (spec->primary)
        for (PartialSpecEntry *p = spec->primary->partialSpecs; p; p = p->next)
            if (p->templ == spec)
                return p->args;
    return nullptr;
}

// `C<T...>::Name` of the class whose member body is read packed, named
// with its own parameters: the instance's own member.
bool namesOwnMember(Type *t)
{
    if (!packedClass || t->kind != TK_TEMPLDEP || static_cast<TemplDepType *>(t)->dtype != 1)
        return false;
    auto *q = static_cast<Type *>(static_cast<TemplDepType *>(t)->first);
    if (!q || q->kind != TK_TEMPLDEP || static_cast<TemplDepType *>(q)->dtype != 2)
        return false;
    auto *id = static_cast<TemplDepType *>(q);
    if (id->first == packedClass)
        return true;
    // A partial specialisation's name: its primary with the arguments it
    // matches.
    ClassTemplateRecord *primary = static_cast<ClassTemplateRecord *>(packedClass)->primary;
    return primary && id->first == primary &&
           id->second == partialSpecArgs(static_cast<ClassTemplateRecord *>(packedClass));
}

// Whether some bound of the array type (behind pointers) names a local:
// one only the run time knows.
bool runTimeBound(Type *t)
{
    while (t && t->kind == TK_POINTER)
        t = static_cast<PointerType *>(t)->target;
    for (; t; t = CTemplTool_ArrayElement(t))
        if (t->kind == TK_TEMPLDEP && static_cast<TemplDepType *>(t)->dtype == 3 &&
            namesLocal(static_cast<ENode *>(static_cast<TemplDepType *>(t)->second)))
            return true;
    return false;
}

// The types of the locals of the bodies read at the definition that are
// variable-length arrays of a dependent bound or element type.
std::unordered_set<const Type *> variableLengthLocals;

// The element of such a local's type, also for the local's address; the
// type itself for any other (so `new T[n]` stays a type of unknown bound).
Type *runTimeArrayElement(Type *t)
{
    Type *element = t;
    while (element && element->kind == TK_POINTER)
        element = static_cast<PointerType *>(element)->target;
    if (!element || !variableLengthLocals.count(element))
        return t;
    while (Type *inner = CTemplTool_ArrayElement(element))
        element = inner;
    return element;
}

// The element of an array whose bound the parameters give (`T m[2][N]`,
// behind pointers and arrays too), which each instance makes of its own
// constant; the type itself for any other.
Type *constantBoundElement(Type *t)
{
    Type *root = t;
    while (root && (root->kind == TK_POINTER || root->kind == TK_ARRAY))
        root = root->kind == TK_POINTER ? static_cast<PointerType *>(root)->target
                                        : static_cast<ArrayType *>(root)->element;
    if (!root || root->kind != TK_TEMPLDEP || static_cast<TemplDepType *>(root)->dtype != 3 ||
        namesLocal(static_cast<ENode *>(static_cast<TemplDepType *>(root)->second)))
        return t;
    return constantBoundElement(static_cast<Type *>(static_cast<TemplDepType *>(root)->first));
}

// Inside the body a member type named through a parameter (`typename
// T::type`) is the instance's member, found where the instance is made, and
// a class template named with dependent arguments (`Box<T>`) the instance
// those arguments make.
bool namesUnreadMember(Type *t)
{
    t = constantBoundElement(runTimeArrayElement(t));
    if (!namesDependentMember(t))
        return false;
    while (t->kind == TK_POINTER || t->kind == TK_ARRAY)
        t = t->kind == TK_POINTER ? static_cast<PointerType *>(t)->target : static_cast<ArrayType *>(t)->element;
    // The type of a kept `__typeof__` operand is found as the operand is.
    const uint8_t dtype = static_cast<TemplDepType *>(t)->dtype;
    return !CTemplTool_IsQualifiedNameType(t) && dtype != 2 && dtype != 9 && !namesOwnMember(t);
}

// `this` of the member body read packed, or the object it points to: the
// instance's takes its place.
bool isThisForm(const ENode *e)
{
    while (e && (e->type == EINDIRECT || e->type == ETYPCON))
        e = e->left;
    return packedClass && e && e->type == EOBJREF && e->object && e->object->name == this_name_node &&
           e->object->datatype == DATA_KIND_LOCAL;
}

bool mappableEnum(const Type *t);
bool mappableFunction(const Object *o);

// `this` of the member body read packed, the object it points to, or what a
// call of a function the instance has as its own gives behind a pointer or
// reference to the class (`bump()`, `*self()`): in the instance, an object
// of the instance's own class, whose members it reaches by name.
bool isOwnObjectForm(const ENode *e)
{
    while (e && (e->type == EINDIRECT || e->type == ETYPCON))
        e = e->left;
    if (isThisForm(e))
        return true;
    if (!packedClass || !e || e->type != EFUNCCALL || !e->left || e->left->type != EOBJREF || !e->left->object ||
        !mappableFunction(e->left->object))
        return false;
    Type *result = static_cast<const FunctionType *>(e->left->object->type)->result;
    return result && result->kind == TK_POINTER && rootIsPackedClass(result);
}

// A call of a function the instance has as its own that gives a class the
// class declares behind a pointer or reference (`Node *first()`,
// `Node &at(int)`): in the instance the call gives the instance's class of
// that name, as the instance's function is found giving it, and the
// members reached through it are named (`CTemplFunc_PatternMemberAccess`).
bool givesDeclaredClass(const ENode *e)
{
    if (!packedClass || e->type != EFUNCCALL || !e->left || e->left->type != EOBJREF || !e->left->object ||
        !mappableFunction(e->left->object) || !e->rtype || e->rtype->kind != TK_POINTER)
        return false;
    Type *result = static_cast<const FunctionType *>(e->left->object->type)->result;
    return result && result->kind == TK_POINTER && !rootIsPackedClass(result) && rootIsOwnClass(result) &&
           rootIsOwnClass(e->rtype);
}

// A function of the class whose member body is read packed, called as its
// instance's own: its type apart from `this` must be the same in every
// instance.
bool mappableFunction(const Object *o)
{
    if (!packedClass || o->nspace != packedClass->members || o->otype != ENTRY_KIND_OBJECT ||
        (o->datatype != DATA_KIND_FUNCTION && o->datatype != DATA_KIND_INLINEFUNC &&
         o->datatype != DATA_KIND_VFUNCTION) ||
        o->type->kind != TK_FUNC)
        return false;
    // Declared in the class, not an instance of one of its member templates
    // (which each instance of the class makes anew).
    bool declared = false;
    for (ScopeObjectList *l = CScope_FindName(packedClass->members, o->name); l && !declared; l = l->next)
        declared = l->object == o;
    if (!declared)
        return false;
    const auto *ft = static_cast<const FunctionType *>(o->type);
    if (ft->flags & (FUNC_FLAGS_TEMPLATE | FUNC_FLAGS_CONSTRUCTOR | FUNC_FLAGS_DESTRUCTOR | FUNC_FLAGS_CONVERSION))
        return false;
    // The class's enumerations whose values depend on nothing are the
    // instance's, of the same values.
    // So are pointers and references to the class itself or a class it
    // declares, which pass an address alike in every instance.
    auto fits = [](Type *t) {
        return mappableEnum(t) || (t->kind == TK_POINTER && rootIsOwnClass(t)) ||
               (!namesPattern(t) && !namesUnreadMember(t));
    };
    if (!fits(ft->result))
        return false;
    for (const FunctionParam *p = ft->args; p && !CDecl_IsListMarker(p); p = p->next)
        if (p->name != this_name_node && !fits(p->type))
            return false;
    return true;
}

// A static data member of the class whose member body is read packed, read
// or written as its instance's own (of the instance's type when its type
// depends on the arguments). A constant the body has folded is checked
// against each instance's value where the instance is made; one whose value
// depends on the arguments is folded as the instance's.
bool mappableData(const Object *o)
{
    if (!packedClass || o->nspace != packedClass->members || o->otype != ENTRY_KIND_OBJECT ||
        o->datatype != DATA_KIND_DATA || !o->type || namesPattern(o->type))
        return false;
    for (ScopeObjectList *l = CScope_FindName(packedClass->members, o->name); l; l = l->next)
        if (l->object == o)
            return !l->next;
    return false;
}

// What names the template's own entities: only `this`, the functions an
// instance has as its own and its static data members are taken over.
bool namesPatternEntity(const ENode *e)
{
    if (e->object && e->object->datatype != DATA_KIND_LOCAL && inPatternScope(e->object->nspace) &&
        !mappableFunction(e->object) && !(e->type == EOBJREF && mappableData(e->object)))
        return true;
    if (e->type == EOBJACCESS && e->payload) {
        const auto *info = static_cast<const CallInfo *>(e->payload);
        for (const ScopeObjectList *l = info->candidates; l; l = l->next) {
            const auto *o = static_cast<const Object *>(l->object);
            if (o->otype == ENTRY_KIND_OBJECT && inPatternScope(o->nspace) && !mappableFunction(o))
                return true;
        }
        for (const ClassType *c : {info->namingClass, info->memberClass})
            if (c && c != packedClass && namesPattern(const_cast<ClassType *>(c)))
                return true;
    }
    return false;
}

// `this` of the class read packed, or the object it points to, as an
// operand of `e`: only a member access, a call of a member function that
// the instance has as its own, or a conversion that keeps it a pointer
// takes the instance's; anything else (a deduction from it, an operator
// on it) was settled for the template itself.
bool thisFormsPlaced(const ENode *e)
{
    auto patternThis = [](const ENode *o) { return o && isOwnObjectForm(o) && rootIsPackedClass(o->rtype); };
    bool placed =
        e->type == EINDIRECT || e->type == ETYPCON || (e->type == ETEMPLDEP && e->subkind == 20) || isBaseOfThis(e);
    // `typeid` of the object: the instance's, of its own type.
    placed |= e->type == ETEMPLDEP && e->subkind == 19;
    // The address of a base: bases come first and are no instance's own,
    // so each sits where the template puts it.
    if (e->type == EADD && e->right && e->right->type == EINTCONST && e->rtype && e->rtype->kind == TK_POINTER &&
        !namesPattern(e->rtype))
        placed = true;
    if (e->type == EFUNCCALL && e->left && e->left->type == EOBJREF && e->left->object &&
        mappableFunction(e->left->object))
        placed = true;
    // A call through a member-function pointer (`(this->*pf)()`) passes
    // the object's address to the run-time routine, as any instance's.
    if (e->type == EFUNCCALL && e->left && e->left->type == EOBJREF &&
        e->left->object == CParser_Runtime.ptmfStaticCall)
        placed = true;
    // A local's initializer (after `=` or in parentheses): the local is
    // initialised from the instance's `this` or object as from any value.
    bool initializes = e->type == ETEMPLDEP && e->subkind == TEMPLDEP_LOCAL_DEFINITION &&
                       (e->payloadWord == INIT_KIND_EXPR + 1 || e->payloadWord == INIT_KIND_ARGS + 1);
    if (placed || initializes)
        return !patternThis(e->right) && !patternThis(e->third) && !patternThis(e->fourth) &&
               (e->type == EFUNCCALL || initializes || !e->args) && !e->args2;
    // A call or conversion the template left to the instance (`C<T>::make(
    // *this)`, `self_type(*this)`, `(T)*this`) is resolved there, its
    // arguments the instance's own objects.
    if (e->type == ETEMPLDEP && e->subkind == 2 && !e->left && !e->right && !e->third && !e->fourth && !e->args2)
        return true;
    // An operator the template left to the instance (an operand is
    // dependent) is resolved there, for the instance's object.
    if (e->rtype == &sttemplexpr && e->type != ETEMPLDEP && !e->args && !e->args2)
        return true;
    bool any = false;
    forEachOperand(const_cast<ENode *>(e), [&](ENode *o) { any |= patternThis(o); });
    return !any;
}

bool substitutable(const ENode *e);

// A pointer to a member of the class whose member body is read packed (a
// local's, a value's, through pointers): the instance's points into its
// own class (`mapPattern`), and the values the body makes are the
// instance's (`TEMPLDEP_MEMBER_POINTER`).
bool ownMemberPointer(const Type *t)
{
    while (t && t->kind == TK_POINTER)
        t = static_cast<const PointerType *>(t)->target;
    if (!packedClass || !t || t->kind != TK_MEMBERPOINTER)
        return false;
    const auto *m = static_cast<const MemberPointerType *>(t);
    return m->ty2 == packedClass && !namesPattern(m->ty1) && !namesUnreadMember(m->ty1);
}

// An enumeration of the class whose member body is read packed whose
// values depend on nothing: its enumerators are the same constants in every
// instance, typed by the instance's own enumeration.
bool mappableEnum(const Type *t) { return packedClass && constantEnumOf(t, packedClass); }

// Such an enumeration, through pointers (the address of a local or
// parameter of its type).
bool rootIsMappableEnum(const Type *t)
{
    while (t && t->kind == TK_POINTER)
        t = static_cast<const PointerType *>(t)->target;
    return mappableEnum(t);
}

// A constructor's initializers as the template wrote them: each entry's
// arguments are substituted and its base or member found in the instance.
const ENode *keptCtorInits(const ENode *e)
{
    return e && e->type == ETEMPLDEP && e->subkind == 6 && e->left && e->left->type == ECTORINIT ? e->left : nullptr;
}

bool ctorInitsSubstitutable(const ENode *inits)
{
    for (const auto *entry = static_cast<const CtorInitializer *>(inits->payload); entry; entry = entry->next) {
        if (entry->built || (entry->ismember ? !entry->member || !entry->member->name : !entry->base))
            return false;
        if (!entry->ismember && (namesUnreadMember(entry->base) || namesPattern(entry->base)))
            return false;
        for (const ENodeList *l = entry->arguments; l; l = l->next)
            if (!substitutable(l->node))
                return false;
    }
    return true;
}

// The arguments of the class template's id that qualifies `B<T>::f`: the
// instance substitutes them as they are, so none may be the template's own.
bool templateIdArgsFit(Type *member)
{
    auto *id = static_cast<TemplDepType *>(static_cast<TemplDepType *>(member)->first);
    for (const TemplArg *a = static_cast<const TemplArg *>(id->second); a; a = a->next)
        if (!substitutable(a->expr) || namesPattern(a->type) || namesUnreadMember(a->type))
            return false;
    return true;
}

// The callee of a call with dependent arguments through a member-function
// pointer (`(this->*pf)(n)`): the instance calls through the pointer, its
// object (also `*this`, the instance's) and pointer read as operands.
bool isPointerCallee(const ENode *call, const ENode *callee)
{
    return call->type == ETEMPLDEP && call->subkind == 7 && callee == call->left && callee &&
           callee->type == EMFPOINTER;
}

bool substitutable(const ENode *e)
{
    if (!e)
        return true;
    if (const ENode *inits = keptCtorInits(e))
        return ctorInitsSubstitutable(inits);
    if (namesPatternEntity(e) || (packedClass && !thisFormsPlaced(e)))
        return false;
    // Nodes the packed form does not hold.
    switch (e->type) {
    case ESTMT:
    case ECTORINIT:
    case EINSTRUCTION:
    case EMFPOINTER:
    case ECOMPOUNDLITERAL: return false;
    case EOBJACCESS: {
        // The functions a dependent call names, found where the template
        // is defined, and its explicit template arguments.
        const auto *info = static_cast<const CallInfo *>(e->payload);
        if (!info || !substitutable(info->object))
            return false;
        for (const TemplArg *a = static_cast<const TemplArg *>(info->templateArgs); a; a = a->next)
            if (!substitutable(a->expr) || namesPattern(a->type) || namesUnreadMember(a->type))
                return false;
        break;
    }
    default: break;
    }
    // `P::f(args)` of a parameter P is rebuilt as the call or the conversion
    // the instance's member makes of it, and so, in a member body, is
    // `B<T>::f(args)` (a dependent base's function) when the arguments of
    // `B<T>` name nothing of the class.
    bool qualifiedCall =
        e->type == ETEMPLDEP && e->subkind == 2 &&
        (CTemplTool_IsQualifiedNameType(e->payloadType) ||
         (packedClass && CTemplTool_IsTemplateIdMemberType(e->payloadType) && templateIdArgsFit(e->payloadType)));
    if ((namesPattern(e->rtype) && !(isOwnObjectForm(e) && rootIsPackedClass(e->rtype)) &&
         !rootIsMappableEnum(e->rtype) && !givesDeclaredClass(e) && !ownMemberPointer(e->rtype) &&
         !(e->type == EINDIRECT && e->left && givesDeclaredClass(e->left))) ||
        namesUnreadMember(e->rtype) ||
        (e->type == ETEMPLDEP && !qualifiedCall && (namesPattern(e->payloadType) || namesUnreadMember(e->payloadType))))
        return false;
    // A node typed by a pointer to or an array of a parameter type was
    // built with the size unknown (`p[i]`, `p + 1` of a `T *p`): reads,
    // stores and steps take the instance's type as they are, offsets and
    // distances are scaled by it (behind arrays of known length too, whose
    // offsets count that type's units, `unitDepth`); a constant address
    // (whose offset folded into it) is not.
    if (e->rtype && e->rtype != &sttemplexpr && !CTemplTool_IsDependentExpr(const_cast<ENode *>(e)) &&
        CTemplTool_IsDependentType(e->rtype)) {
        switch (e->type) {
        case EOBJREF:
        case EINDIRECT:
        case EASS:
        case ECOMMA:
        case ECOND:
        case EPOSTINC:
        case EPOSTDEC:
        case EPREINC:
        case EPREDEC: break;
        case EFUNCCALL:
            // What a call gives behind a pointer or reference (`T *get()`)
            // is the instance's callee's result, of the instance's type.
            if (e->rtype->kind != TK_POINTER)
                return false;
            break;
        case ETYPCON:
            // A null pointer is a zero whatever the size.
            if (!e->left || (e->left->type == EINTCONST && !CExpr_IsConstZero(e->left)))
                return false;
            break;
        case EADD:
        case ESUB:
        case EADDASS:
        case ESUBASS:
            if (!e->right || (scalingOf(e) != Scaling::count && !pointerSizedTarget(e->rtype)))
                return false;
            break;
        default: return false;
        }
    }
    // An implicit conversion of a pointer to a parameter type to a pointer
    // to a known type was checked for a target without qualifiers: one to a
    // const target drops none of the instance's (a cast is kept as the cast,
    // CTemplFunc_KeepsPointerCast).
    if (e->type == ETYPCON && e->left && e->rtype && e->rtype->kind == TK_POINTER &&
        !CTemplTool_IsDependentType(e->rtype) && e->left->rtype && e->left->rtype != &sttemplexpr &&
        e->left->rtype->kind == TK_POINTER && CTemplTool_IsDependentType(e->left->rtype) &&
        !(static_cast<const PointerType *>(e->rtype)->qual & Q_CONST))
        return false;
    if (e->type == ETEMPLDEP) {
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
        case 19:
        case 7:
        case 12:
        case 13:
        case 20:
        case TEMPLDEP_LOCAL_DEFINITION:
        case TEMPLDEP_BRACED_LIST:
        case TEMPLDEP_LOCAL_STATIC:
        case TEMPLDEP_DESIGNATOR:
        case TEMPLDEP_BASE_OF_THIS:
        case TEMPLDEP_MEMBER_POINTER: break;
        default: return false;
        }
    } else if (e->rtype == &sttemplexpr) {
        uint8_t k = e->type;
        if (!(k == EPOSTINC || k == EPOSTDEC || k == EPREINC || k == EPREDEC || k == EMONMIN || k == EBINNOT ||
              k == ELOGNOT || k == ECOMMA || k == EROTL || k == EROTR || k == ECOND || (k >= EASS && k <= EORASS) ||
              (k >= EMUL && k <= ELOR) || k == EMIN || k == EMAX || k == EPOINTERSTAR || k == EDOTSTAR))
            return false;
    }
    for (const ENode *o : {e->left, e->right, e->third, e->fourth})
        if (!(isPointerCallee(e, o) ? substitutable(o->right) && (isThisForm(o->left) || substitutable(o->left))
                                    : substitutable(o)))
            return false;
    for (const ENodeList *list : {e->args, e->args2})
        for (const ENodeList *l = list; l; l = l->next)
            if (!substitutable(l->node))
                return false;
    return true;
}

// Whether every member of the template's class agrees with the instance's
// class as `agrees` (member, instance's class) judges; true when the two
// functions are no members or of one class.
template <typename Agrees> bool membersAgree(const Object *templ, const Object *instance, Agrees agrees)
{
    const ClassType *from = templ->nspace ? templ->nspace->ownerClass : nullptr;
    const ClassType *to = instance->nspace ? instance->nspace->ownerClass : nullptr;
    if (!from || !to || from == to)
        return true;
    ScopeIterator it;
    CScope_InitObjectIterator(&it, from->members);
    while (const Object *o = CScope_NextObject(&it))
        if (!agrees(o, to))
            return false;
    return true;
}

// The constants of the template's class that the body may have folded
// have the same values in the instance's class: a value that reads as
// known in the template may still come from something an instance gives
// another value (an enumerator the arguments decide).
bool foldedConstantsAgree(const Object *templ, const Object *instance)
{
    return membersAgree(templ, instance, [](const Object *o, const ClassType *to) {
        if (o->datatype != DATA_KIND_DATA || !(o->qual & Q_VALUE_KNOWN))
            return true;
        for (ScopeObjectList *m = CScope_FindName(to->members, o->name); m; m = m->next) {
            const auto *c = static_cast<const Object *>(m->object);
            if (c->otype == ENTRY_KIND_OBJECT && c->datatype == DATA_KIND_DATA && (c->qual & Q_VALUE_KNOWN) &&
                c->word2 == o->word2 && c->word3 == o->word3)
                return true;
        }
        return false;
    });
}

// A parameter of a dependent type that the instance makes an array or
// function is adjusted to a pointer, which the body's reads of it take
// (readsPointerArgument); a class the instance passes by address is read
// through it, and a result through the caller's storage is converted into
// it.

bool packedRoadFits(Object *templ, Object *instance, TemplArg *args)
{
    auto *templType = static_cast<FunctionType *>(templ->type);
    auto *ft = static_cast<FunctionType *>(instance->type);
    if (!foldedConstantsAgree(templ, instance))
        return false;
    FunctionParam *t = templType->args;
    for (FunctionParam *p = ft->args; p && !CDecl_IsListMarker(p) && t && !CDecl_IsListMarker(t);
         p = p->next, t = t->next) {
        if (!CTemplTool_IsDependentType(t->type))
            continue;
        TemplSubstContext ctx;
        ctx.bindings.args = args;
        ctx.tentative = true;
        Type *substituted = CTemplTool_SubstType(t->type, nullptr, &ctx);
        if (!substituted)
            return false;
        // A reference to a function: the qualifiers written on the
        // parameter's type do not apply to it, which its tokens settle.
        if (substituted->kind == TK_POINTER && (static_cast<PointerType *>(substituted)->qual & Q_REFERENCE) &&
            static_cast<PointerType *>(substituted)->target &&
            static_cast<PointerType *>(substituted)->target->kind == TK_FUNC)
            return false;
    }
    return true;
}

// A constructor's initializers for the instance `c`: a copy of each entry,
// in the same order, with its arguments substituted, a base's type
// substituted and a member's entry the instance's member of that name; the
// entries are built from the last to the first, as they were written.
CtorInitializer *substCtorInits(CtorInitializer *chain, ClassType *c, TemplSubstContext *ctx)
{
    std::vector<CtorInitializer *> entries;
    for (CtorInitializer *e = chain; e; e = e->next)
        entries.push_back(e);
    CtorInitializer *rest = nullptr;
    for (size_t i = entries.size(); i-- > 0;) {
        CtorInitializer *from = entries[i];
        if (from->built)
            internal(__LINE__);
        auto *entry = static_cast<CtorInitializer *>(Mem_FunctionAlloc(sizeof(CtorInitializer)));
        *entry = *from;
        entry->next = rest;
        for (ENodeList *l = entry->arguments; l; l = l->next)
            retype(l->node, ctx);
        entry->arguments = CTemplTool_SubstExprList(entry->arguments, ctx);
        if (entry->ismember) {
            ClassMember *found = nullptr;
            for (ClassMember *m = c->ivars; m && !found; m = m->next)
                if (m->name == from->member->name)
                    found = m;
            if (!found)
                internal(__LINE__);
            entry->member = found;
        } else if (CTemplTool_IsDependentType(entry->base)) {
            uint32_t qual = 0;
            entry->base = CTemplTool_SubstType(entry->base, &qual, ctx);
        }
        CFunc_BuildCtorInitializer(entry);
        rest = entry;
    }
    return rest;
}

// The cases whose values the instance's arguments give: each bound must
// come out an integer constant (else the case is dropped after message 25);
// the switch's type and its other cases then check them as written cases.
void addDependentCases(SwitchInfo *si, TemplSubstContext *ctx)
{
    auto *pending = static_cast<DependentCase *>(si->dependentcases);
    si->dependentcases = nullptr;
    if (!si->type)
        internal(__LINE__);
    for (DependentCase *d = pending; d; d = d->next) {
        SourceRef before;
        bool atCase = d->label && d->label->stmt && d->label->stmt->sourcePos.source;
        if (atCase)
            CError_SetPosOverride(&d->label->stmt->sourcePos, &before);
        ENode *low = CTemplTool_SubstExpr(d->lowexpr, ctx);
        ENode *high = d->highexpr ? CTemplTool_SubstExpr(d->highexpr, ctx) : nullptr;
        if (low->type != EINTCONST || (high && high->type != EINTCONST))
            CError_Error(25);
        else
            CFunc_AddSwitchCase(si, low, high, d->label);
        if (atCase)
            CError_RestorePosOverride(&before);
    }
}

}  // namespace

bool CTemplFunc_UsesPackedBody(FuncTemplateRecord *r, FuncTemplInstance *inst)
{
    return r->packed && packedRoadFits(r->function, inst->object, inst->args);
}

namespace {

// The member functions of the template's class that the packed body names
// itself (a direct call, an address): the instance takes each one's
// counterpart as the template's tree holds it.
void namedMembers(const ENode *e, const ClassType *c, std::unordered_set<const Object *> &named)
{
    if (!e)
        return;
    if (e->type == EOBJREF && e->object && e->object->datatype != DATA_KIND_LOCAL && e->object->nspace == c->members)
        named.insert(e->object);
    if (e->type == EOBJACCESS && e->payload)
        namedMembers(static_cast<const CallInfo *>(e->payload)->object, c, named);
    forEachOperand(const_cast<ENode *>(e), [&](ENode *o) { namedMembers(o, c, named); });
}

// The members each packed member body names, found the first time an
// instance has a member that would make one matter: a body is walked once
// however many instances ask.
std::unordered_map<const InlineBody *, std::unordered_set<const Object *>> namedByBody;

const std::unordered_set<const Object *> &membersNamedBy(const InlineBody *body, const ClassType *from)
{
    auto [at, added] = namedByBody.try_emplace(body);
    if (added)
        for (int i = 0; i < body->statementCount; ++i)
            namedMembers(body->statements[i].expr, from, at->second);
    return at->second;
}

// The member functions the template's class declares without `virtual`
// stay plain in the instance: one that overrides a base's virtual function
// only for some arguments (its parameter of a parameter's type, or any
// member of a class whose dependent base has it) is called through the
// table there, which a call the body read at the definition made of it
// does not do. A body that does not name such a member itself (a call by
// name, `this->f()` of a dependent base's, is made by the instance) is the
// instance's as it is, the overrider's own among them. A destructor is no
// matter: no body read there calls it, and the instance's destructions are
// made for the instance.
bool virtualsAgree(const Object *templ, const Object *instance, const InlineBody *body)
{
    const ClassType *from = templ->nspace ? templ->nspace->ownerClass : nullptr;
    return membersAgree(templ, instance, [&](const Object *o, const ClassType *to) {
        if (o->otype != ENTRY_KIND_OBJECT || !o->type || o->type->kind != TK_FUNC ||
            o->datatype == DATA_KIND_VFUNCTION ||
            (static_cast<const FunctionType *>(o->type)->flags & FUNC_FLAGS_DESTRUCTOR))
            return true;
        for (ScopeObjectList *m = CScope_FindName(to->members, o->name); m; m = m->next) {
            const auto *c = static_cast<const Object *>(m->object);
            if (c->otype == ENTRY_KIND_OBJECT && c->datatype == DATA_KIND_VFUNCTION)
                return !membersNamedBy(body, from).count(o);
        }
        return true;
    });
}

}  // namespace

bool CTemplFunc_PackedBodyFits(Object *templ, Object *instance, TemplArg *args, const InlineBody *body)
{
    // A result of a dependent type through the caller's storage is written
    // there by each return, as the instance converts its value. The calls of
    // members of dependent types are the instance's own: an argument of a
    // parameter's type is copied as the instance's parameter takes it, and a
    // result the instance's member gives through the caller's storage gets
    // that storage, whether the call is direct or through the table.
    return virtualsAgree(templ, instance, body) && packedRoadFits(templ, instance, args);
}

void CTemplFunc_CheckTemplateBody(Statement *statements)
{
    for (Statement *s = statements; s; s = s->next) {
        if (s->type == ST_ASM || !substitutable(s->expr))
            CTemplFunc_RefuseBody();
        if (s->type == ST_SWITCH && s->switchInfo)
            for (auto *d = static_cast<DependentCase *>(s->switchInfo->dependentcases); d; d = d->next)
                if (!substitutable(d->lowexpr) || !substitutable(d->highexpr))
                    CTemplFunc_RefuseBody();
    }
}

bool CTemplFunc_SameMemberSignature(const FunctionType *a, const FunctionType *b)
{
    return sameMemberSignature(a, b, [](Type *t) { return t; });
}

void CTemplFunc_RefuseBody()
{
    if (CFunc_TemplateBody)
        throw BodyRefused{};
}

namespace {

// A brace list as the packed body keeps it: its values, each nested list
// a braced-list node, each designator a designator node.
ENodeList *keepInitList(InitElement *chain)
{
    ENodeList *first = nullptr, **tail = &first;
    for (InitElement *element = chain; element; element = element->next) {
        ENode *e = element->value;
        if (const Designator *d = element->designator) {
            e = CExpr_NewTemplDepNode(TEMPLDEP_DESIGNATOR);
            e->left = d->firstIndex;
            e->right = d->lastIndex;
            e->payload = d->member;
        } else if (!e) {
            e = CExpr_NewTemplDepNode(TEMPLDEP_BRACED_LIST);
            e->args = keepInitList(element->nested);
        }
        *tail = CExpr_NewENodeList(e);
        tail = &(*tail)->next;
    }
    return first;
}

}  // namespace

namespace {

// The statement that keeps the definition of `local` for the instances.
void keepDefinition(Object *local, Initializer *init, uint8_t subkind)
{
    if ((init && init->kind != INIT_KIND_EXPR && init->kind != INIT_KIND_ARGS && init->kind != INIT_KIND_LIST) ||
        namesUnreadMember(local->type))
        CTemplFunc_RefuseBody();
    ENode *e = CExpr_NewTemplDepNode(subkind);
    ENode *ref = CExpr_NewENode(EOBJREF);
    ref->object = local;
    ref->rtype = local->type;
    e->left = ref;
    e->payloadWord = init ? uint32_t(init->kind) + 1 : 0;
    if (init && init->kind == INIT_KIND_LIST)
        e->args = keepInitList(static_cast<InitElement *>(init->value));
    else if (init)
        e->args = init->kind == INIT_KIND_EXPR ? CExpr_NewENodeList(static_cast<ENode *>(init->value))
                                               : static_cast<ENodeList *>(init->value);
    Statement *s = CFunc_AppendStatement(ST_EXPRESSION);
    s->expr = e;
    // The initialisation's messages are where the token road reports them:
    // at the end of the declarator.
    SourceRef raw{};
    CPrep_GetCurrentSourceRef(&raw, &s->sourcePos);
}

}  // namespace

bool CTemplFunc_PointsToRunTimeArray(Type *t) { return t && t->kind == TK_POINTER && runTimeBound(t); }

void CTemplFunc_VariableLengthLocal(Object *local, Initializer *init)
{
    if (runTimeBound(local->type))
        variableLengthLocals.insert(local->type);
    CTemplFunc_DependentLocal(local, init);
}

void CTemplFunc_DependentLocal(Object *local, Initializer *init)
{
    keepDefinition(local, init, TEMPLDEP_LOCAL_DEFINITION);
    // Later statements see the local's destruction once its type is known.
    CExcept_RegisterDependentLocal(local, 1);
}

void CTemplFunc_LocalStatic(Object *local, Initializer *init) { keepDefinition(local, init, TEMPLDEP_LOCAL_STATIC); }

namespace {

// Reads a template's body (its tokens, from `{`) now, for a copy of its
// function so that the template keeps its own state, and packs it; null
// when the body holds what the packed road does not instantiate.
InlineBody *packBody(Object *function, TokenList *tokens, ScopeRecord *scope, const FunctionType *names = nullptr)
{
    auto *pattern = static_cast<Object *>(Mem_GlobalAlloc(sizeof(Object)));
    *pattern = *function;
    const size_t size = CDecl_IsMemberFunctionType(function->type) ? sizeof(MemberFunctionType) : sizeof(FunctionType);
    auto *pt = static_cast<FunctionType *>(Mem_GlobalAlloc(uint32_t(size)));
    std::memcpy(static_cast<void *>(pt), function->type, size);
    pt->flags &= ~(FUNC_FLAGS_DEFINED | FUNC_FLAGS_TEMPLATE);
    pattern->type = pt;
    if (names) {
        // The body sees the parameters by the names its definition gives.
        FunctionParam **link = &pt->args;
        const FunctionParam *n = names->args;
        if (n && !CDecl_IsListMarker(n) && n->name == this_name_node)
            n = n->next;
        for (FunctionParam *a = pt->args; a && !CDecl_IsListMarker(a); a = a->next) {
            auto *copy = static_cast<FunctionParam *>(Mem_GlobalAlloc(sizeof(FunctionParam)));
            *copy = *a;
            if (a->name != this_name_node) {
                if (!n || CDecl_IsListMarker(n))
                    return nullptr;
                copy->name = n->name;
                n = n->next;
            }
            *link = copy;
            link = &copy->next;
        }
        if (n && !CDecl_IsListMarker(n))
            return nullptr;
    }
    if (packedClass) {
        // The class and the classes it declares, by value or behind pointers
        // and references, in the parameters, and by value in the result: the
        // body reads them as the instance's. A pointer or reference result
        // stays the template's, so that `return this;` and `return *this;`
        // convert where they are read (the instance's takes the same
        // address).
        if (Type *mapped = ownClassAsId(pt->result))
            pt->result = mapped;
        FunctionParam **link = &pt->args;
        for (FunctionParam *a = pt->args; a && !CDecl_IsListMarker(a); a = a->next) {
            auto *copy = static_cast<FunctionParam *>(Mem_GlobalAlloc(sizeof(FunctionParam)));
            *copy = *a;
            if (a->name != this_name_node)
                if (Type *mapped = ownRootAsId(a->type))
                    copy->type = mapped;
            *link = copy;
            link = &copy->next;
        }
    }
    auto *body = static_cast<InlineBody *>(Mem_GlobalAlloc(sizeof(InlineBody)));
    Mem_Clear(body, sizeof(InlineBody));

    ErrorTrap trap{CError_Trap};
    CError_Trap = &trap;
    ErrorTrap *strict = CError_StrictTrap;
    CError_StrictTrap = &trap;
    TemplReplayTokenState tokenState;
    ScopeState saved;
    CScope_SaveScope(&saved);
    int32_t index;
    CPrep_InsertTokens(tokens, &index);
    // A constructor's body may begin with its initializers.
    int16_t opening = next();
    bool ok = opening == '{' || (opening == ':' && (pt->flags & FUNC_FLAGS_CONSTRUCTOR));
    CFunc_TemplateBody = body;
    auto leave = [&] {
        CFunc_TemplateBody = nullptr;
        CError_StrictTrap = strict;
        CPrep_RemoveTokens(tokens, index);
        CScope_RestoreScope(&saved);
        CError_Trap = trap.previous;
        if (!ok) {
            CFunc_ClearStatementState();
            CFunc_SetCurrentBlock(nullptr);
        }
    };
    try {
        if (ok) {
            DeclaratorInfo info{};
            CFunc_ParseFuncDef(pattern, &info, nullptr, false, 0, scope);
        }
    } catch (CErrorTrapJump &jump) {
        if (jump.trap != &trap) {
            ok = false;
            leave();
            throw;
        }
        ok = false;
    } catch (BodyRefused &) {
        ok = false;
    } catch (...) {
        ok = false;
        leave();
        throw;
    }
    leave();
    return ok ? body : nullptr;
}

// A parameter or the result naming what the packed road leaves to the
// tokens; a member's `this` names its class, which the instance's takes, and
// so do `own`, the class whose member it is, and pointers and references to
// it.
bool signatureFits(const FunctionType *ft, const ClassType *own = nullptr)
{
    auto refersToOwn = [own](Type *t) {
        if (!own || !t)
            return false;
        while (t && t->kind == TK_POINTER)
            t = static_cast<PointerType *>(t)->target;
        if (t && t->kind == TK_CLASS) {
            const auto *c = static_cast<const ClassType *>(t);
            return c == own || declaredClassOf(c, own);
        }
        return constantEnumOf(t, own);
    };
    if (namesUnreadMember(ft->result) || (namesPattern(ft->result) && !refersToOwn(ft->result)))
        return false;
    for (FunctionParam *p = ft->args; p && !CDecl_IsListMarker(p); p = p->next)
        if (namesUnreadMember(p->type) || (namesPattern(p->type) && p->name != this_name_node && !refersToOwn(p->type)))
            return false;
    return true;
}

}  // namespace

bool CTemplFunc_ParseFuncTemplBody(FuncTemplateRecord *r)
{
    if (!r->body.count || r->tclass || r->templ.origin)
        return false;
    auto *ft = static_cast<FunctionType *>(r->function->type);
    if (!signatureFits(ft))
        return false;
    r->packed = packBody(r->function, &r->body, CScope_Current);
    return r->packed != nullptr;
}

namespace {

// A member body that names its class or what the class declares (`this`,
// members, nested types, enumerators): the body read at the definition
// would hold the template's own entities, folded (`sizeof`) or called,
// where each instance has its own; such bodies are read from their tokens.
bool namesOwnClass(const TokenList &tokens, ClassTemplateRecord *templ)
{
    for (uint32_t i = 0; i < tokens.count; ++i) {
        const Token &t = tokens.tokens[i];
        if (t.code == CTOK_THIS)
            return true;
        if (t.code == CTOK_IDENT && t.name &&
            (t.name == templ->name || t.name == this_name_node || CScope_FindName(templ->members, t.name)))
            return true;
    }
    return false;
}

// A class template with a dependent base (a base that names the
// parameters), which is no base of the template.
bool hasDependentBase(ClassTemplateRecord *templ)
{
    for (ClassTemplateAction *a = templ->actions; a; a = a->next)
        if (a->kind == 3)
            return true;
    return false;
}

// A class template whose members an instance reaches as the template
// does. Data members are found by name in the instance, virtual functions
// through the instance's own table, and a virtual base through the pointer
// the object holds before the data members (where that pointer, or a base,
// can lie elsewhere in an instance, the step is kept for the instance,
// CTemplFunc_PatternBasePath).
// A dependent base's members named through `this->`, its id (`B<T>::x`,
// `B<T>::f()`) or a parameter's name (`B::f()`) and a conversion of `this`
// to it are made in the instance; an unqualified name is not looked up in
// it. Beside it the other bases move (`basesMove`): the steps from `this`
// to them are made in the instance too. Its member bodies may use `this`,
// its data members and member functions.
bool membersReachable(ClassTemplateRecord *templ) { return !templ->sominfo && !templ->objectModel; }

// A class whose bases the instance places otherwise than the template: a
// dependent base beside others.
bool basesMove(ClassTemplateRecord *templ) { return hasDependentBase(templ) && (templ->bases || templ->vbases); }

// A static data member the instance's body reaches by name (one of the
// class's own making as the class's own member of that name,
// CTemplFunc_PatternStaticMember).
bool staticDataFits(const Object *o, ClassTemplateRecord *templ)
{
    return o->datatype == DATA_KIND_DATA && o->nspace == templ->members && o->type;
}

// The class's name at `at` only qualifies one of its functions or static
// data members (`C::count`, `C::make()`): the tree keeps the member itself,
// which the instance takes over by name; the name as a type (a local, a
// cast, a nested type after it) would stay the template's.
bool qualifiesStaticMember(const TokenList &tokens, uint32_t at, ClassTemplateRecord *templ)
{
    if (at + 2 >= tokens.count || tokens.tokens[at + 1].code != CTOK_COLONCOLON)
        return false;
    const Token &member = tokens.tokens[at + 2];
    if (member.code != CTOK_IDENT || !member.name ||
        (at + 3 < tokens.count && tokens.tokens[at + 3].code == CTOK_COLONCOLON))
        return false;
    ScopeObjectList *found = CScope_FindName(templ->members, member.name);
    for (ScopeObjectList *l = found; l; l = l->next)
        if (*static_cast<const uint8_t *>(l->object) != ENTRY_KIND_OBJECT)
            return false;
    return found != nullptr;
}

// A typedef of the class itself or of a class it declares (`typedef Box
// self_type;`): a type read through it is the instance's, as the class's own
// name is (CTemplFunc_PatternOwnType).
bool namesOwnClassItself(const Type *t, const ClassTemplateRecord *templ)
{
    return t && t->kind == TK_CLASS && (t == templ || declaredClassOf(static_cast<const ClassType *>(t), templ));
}

// A member body of such a class that names what the instance does not take
// over by name: an enumerator of an enumeration another class declares, a
// typedef of the class's own types, or the class beside a name with
// `offsetof` in it.
bool namesUnmappedMember(const TokenList &tokens, ClassTemplateRecord *templ)
{
    // An offset taken by a name of its own of the class (through its name,
    // `*this` or a member type) would be the template's; sizes and
    // alignments the instance folds for its own types
    // (CTemplFunc_PatternQueryType), identities and types (`typeid`,
    // `__typeof__`) it names as its own (CTemplFunc_PatternIdentityType,
    // CTemplFunc_PatternTypeofType).
    bool query = false, namesClass = false;
    for (uint32_t i = 0; i < tokens.count; ++i) {
        const Token &t = tokens.tokens[i];
        namesClass |= t.code == CTOK_THIS;
        if (t.code != CTOK_IDENT || !t.name)
            continue;
        if (t.name == this_name_node)
            return true;
        // The class's name as a type is read as the class named with its
        // own parameters; beside a type query it would fold the template's.
        if (t.name == templ->name && !qualifiesStaticMember(tokens, i, templ))
            namesClass = true;
        if (std::strstr(t.name->text, "offsetof"))
            query = true;
        for (ScopeObjectList *l = CScope_FindName(templ->members, t.name); l; l = l->next) {
            auto kind = *static_cast<const uint8_t *>(l->object);
            namesClass |= kind == 1;
            // A member type that is the class or one of its own types: a
            // use the tree does not keep (a handler's type) would stay the
            // template's.
            if (kind == 0) {
                const Type *t = static_cast<const EnumConstEntry *>(l->object)->type;
                if (!t || t->kind != TK_ENUM || static_cast<const EnumType *>(t)->scope != templ->members)
                    return true;
                continue;
            }
            if (kind == 1 && namesPattern(static_cast<const TypedefEntry *>(l->object)->type) &&
                !namesOwnClassItself(static_cast<const TypedefEntry *>(l->object)->type, templ))
                return true;
            if (kind == ENTRY_KIND_OBJECT) {
                const auto *o = static_cast<const Object *>(l->object);
                if (o->datatype != DATA_KIND_FUNCTION && o->datatype != DATA_KIND_INLINEFUNC &&
                    o->datatype != DATA_KIND_VFUNCTION && !staticDataFits(o, templ))
                    return true;
            }
        }
    }
    return query && namesClass;
}

}  // namespace

void CTemplFunc_ParseClassTemplMemberBody(ClassTemplateRecord *templ, TemplMemberDef *def, bool first)
{
    CTemplFunc_ParseClassTemplMemberDefinition(templ, def, first, nullptr);
}

void CTemplFunc_ParseClassTemplMemberDefinition(ClassTemplateRecord *templ, TemplMemberDef *def, bool first,
                                                const FunctionType *written)
{
    if (!first && !def->params) {
        CError_Error(130);
        return;
    }
    auto *ft = static_cast<FunctionType *>(def->member->type);
    const bool reachable = membersReachable(templ) && def->member->nspace == templ->members;
    if (!def->tokens.count || (ft->flags & FUNC_FLAGS_TEMPLATE) || !signatureFits(ft, reachable ? templ : nullptr))
        return;
    if (reachable ? namesUnmappedMember(def->tokens, templ) : namesOwnClass(def->tokens, templ))
        return;
    // A definition that names the class's parameters otherwise sees its own
    // names, which name the same parameters, around the class's scope.
    ScopeRecord *renamed = nullptr;
    for (TemplateParam *a = first ? nullptr : def->params, *b = templ->templ.params; a && b; a = a->next, b = b->next)
        if (a->name != b->name && !renamed) {
            renamed = CScope_NewNamespace(nullptr, true);
            renamed->templateParams = 1;
            renamed->parent = templ->members;
        }
    if (renamed)
        for (TemplateParam *a = def->params; a; a = a->next)
            if (!CTemplTool_DeclareTemplParam(renamed, a))
                return;
    ClassType *outer = packedClass;
    packedClass = reachable ? templ : nullptr;
    try {
        def->packed = packBody(def->member, &def->tokens, renamed, written);
    } catch (...) {
        packedClass = outer;
        throw;
    }
    packedClass = outer;
}

namespace {

// A table pointer or virtual-base pointers the class brings itself take
// slots as wide as the class's alignment, which a member of a parameter's
// type sets in each instance: the bases after them, and the virtual bases,
// lie where the template cannot know.
bool basesPlacedByInstance(ClassType *c)
{
    for (ClassMember *m = c->ivars; m; m = m->next)
        if (m->type && CTemplTool_IsDependentType(m->type))
            return true;
    return false;
}

// The first step of `path` from the class goes to a base that is virtual
// or does not lie at 0.
bool firstStepMoves(ClassPath *path)
{
    for (BaseClassRecord *b = path->tclass->bases; b; b = b->next)
        if (b->base == path->next->tclass)
            return b->isVirtual || b->offset != 0;
    return false;
}

}  // namespace

void CTemplFunc_PatternBaseStep(ClassType *from, bool moved)
{
    if (!CFunc_TemplateBody || !packedClass || from != packedClass || !moved)
        return;
    // Where no step is kept for the instance (a member pointer's offset).
    if (basesPlacedByInstance(packedClass))
        CTemplFunc_RefuseBody();
}

ENode *CTemplFunc_PatternMemberAccess(ENode *lv, Type *type, int32_t offset)
{
    if (!CFunc_TemplateBody || !packedClass || !lv->rtype || lv->rtype->kind != TK_CLASS)
        return nullptr;
    auto *owner = static_cast<ClassType *>(lv->rtype);
    // What a call of the instance's own function gives behind a pointer or
    // reference to a class the class declares (`first()->next`): its
    // members lie where the instance's class of that name puts them.
    const bool declared = lv->type == EINDIRECT && lv->left && givesDeclaredClass(lv->left);
    if (owner != packedClass && !declared)
        return nullptr;
    if (type->kind == TK_BITFIELD || lv->type != EINDIRECT || (!declared && !isOwnObjectForm(lv)))
        CTemplFunc_RefuseBody();
    ClassMember *found = nullptr;
    for (ClassMember *m = owner->ivars; m; m = m->next)
        if (m->offset == offset && m->type == type) {
            // Members the template could not tell apart (of a size it
            // does not know) are left to the tokens.
            if (found || m->anonymous || !m->name)
                CTemplFunc_RefuseBody();
            found = m;
        }
    if (!found)
        CTemplFunc_RefuseBody();
    ENode *d = CExpr_NewTemplDepNode(20);
    d->left = lv;
    d->payload = found->name;
    d->payloadWord = 0;
    return d;
}

ENode *CTemplFunc_DependentBaseMember(ENode *object, ClassType *c, NameNode *name)
{
    if (!CFunc_TemplateBody || !packedClass || c != packedClass || !name ||
        !hasDependentBase(static_cast<ClassTemplateRecord *>(packedClass)) || !isOwnObjectForm(object))
        return nullptr;
    // A member of the template itself hides the bases' of that name.
    LookupResult found{};
    if (CScope_LookupClassMember(&found, c, name, false))
        return nullptr;
    ENode *d = CExpr_NewTemplDepNode(20);
    d->left = object;
    d->payload = name;
    d->payloadWord = 0;
    return d;
}

ENode *CTemplFunc_DependentBaseQualifiedMember(ENode *object, ClassType *c)
{
    if (!CFunc_TemplateBody || !packedClass || c != packedClass || CurTokenCode != CTOK_IDENT ||
        !hasDependentBase(static_cast<ClassTemplateRecord *>(packedClass)) || !isThisForm(object))
        return nullptr;
    // `this->n < k`: a member of that name is no template's id.
    NameNode *name = CurTokenName;
    LookupResult member{};
    if (CScope_LookupClassMember(&member, c, name, false))
        return nullptr;
    LookupResult named{};
    if (!CScope_LookupTypeOrNamespace(CScope_Current, name, &named) || !named.isType || !named.type ||
        named.type->kind != TK_CLASS || !(static_cast<ClassType *>(named.type)->flags & CLASS_FLAGS_TEMPLATE))
        return nullptr;
    // `this->B<T>::x` names what `B<T>::x` names in a member body: the
    // member of the instance's base, reached through its own `this`.
    LookupResult lookup{};
    if (!CScope_ParseExpressionName(&lookup) || !lookup.isType || lookup.objectList ||
        !CTemplTool_IsTemplateIdMemberType(lookup.type))
        CTemplFunc_RefuseBody();
    // The builders start on the name's last token.
    CPrep_RestorePreviousToken();
    CurTokenCode = CPrep_CurrentTokenRecord()->code;
    return CExpr_MakeNameExpr(&lookup, nullptr, false);
}

ENode *CTemplFunc_OwnValueMember(ScopeObjectList *list, bool qualified, ENode *object)
{
    if (!CFunc_TemplateBody || !packedClass || !list || qualified || CurTokenCode == '<')
        return nullptr;
    NameNode *name = nullptr;
    bool givesClass = false;
    for (ScopeObjectList *l = list; l; l = l->next) {
        if (CScope_EntryKind(l->object) != ENTRY_OBJECT)
            return nullptr;
        auto *o = static_cast<Object *>(l->object);
        if (o->nspace != packedClass->members || !o->type || o->type->kind != TK_FUNC ||
            !CDecl_IsMemberFunctionType(o->type))
            return nullptr;
        name = o->name;
        givesClass |= static_cast<FunctionType *>(o->type)->result == packedClass;
    }
    if (!givesClass || (object && !isThisForm(object)))
        return nullptr;
    // The class by value is the instance's, returned as its copying rules
    // decide (in registers or through the caller's storage), and what the
    // body does with it (its members, calls on it, a local made from it)
    // is the instance's too: the call is kept by name, which each instance
    // makes of its own function on its own object.
    if (!object) {
        ENode *self = CClass_CreateThisExpr();
        if (!self)
            return nullptr;
        object = CExpr_NewMonadicNode(self, EINDIRECT);
        object->rtype = packedClass;
    }
    ENode *d = CExpr_NewTemplDepNode(20);
    d->left = object;
    d->payload = name;
    d->payloadWord = 0;
    return d;
}

ENode *CTemplFunc_OwnStaticCall(ScopeObjectList *list)
{
    if (!CFunc_TemplateBody || !packedClass || !list || CurTokenCode != '(')
        return nullptr;
    bool unmapped = false;
    for (ScopeObjectList *l = list; l; l = l->next) {
        if (CScope_EntryKind(l->object) != ENTRY_OBJECT)
            return nullptr;
        auto *o = static_cast<Object *>(l->object);
        if (o->nspace != packedClass->members || !o->type || o->type->kind != TK_FUNC ||
            CDecl_IsMemberFunctionType(o->type) || (static_cast<FunctionType *>(o->type)->flags & FUNC_FLAGS_TEMPLATE))
            return nullptr;
        unmapped |= !mappableFunction(o);
    }
    if (!unmapped)
        return nullptr;
    // The class by value in the function's type is the instance's, passed
    // and returned as its copying rules decide: the call is read as the
    // instance's own class names it, and the instance resolves it among its
    // own functions of that name.
    TemplDepType *member = CDecl_NewTemplDepType(1);
    member->first = ownTemplateId();
    member->second = static_cast<Object *>(list->object)->name;
    return CExpr_ParseFunctionalCast(member, 0);
}

bool CTemplFunc_KeepsReturnValue(const ENode *value, Type *result)
{
    if (!CFunc_TemplateBody || !packedClass || !result || result->kind != TK_POINTER || !value->rtype)
        return false;
    auto templateId = [](const Type *t) {
        return t && t->kind == TK_TEMPLDEP && static_cast<const TemplDepType *>(t)->dtype == 2;
    };
    Type *target = static_cast<PointerType *>(result)->target;
    // `return this;` or `return *this;` giving a dependent base (`B<T> *`,
    // `B<T> &`): no base of the template, so the instance converts its own
    // `this` to its own base.
    if (isThisForm(value) && rootIsPackedClass(value->rtype))
        return templateId(target);
    // `return p;` of a `C *p` (read as `C<T> *`) giving another base: the
    // instance converts it for its own layout.
    return value->rtype->kind == TK_POINTER && templateId(static_cast<PointerType *>(value->rtype)->target) && target &&
           target->kind == TK_CLASS && target != packedClass;
}

ENode *CTemplFunc_PatternBasePath(ClassPath *path, ENode *p, bool reverse)
{
    if (!CFunc_TemplateBody || !packedClass || !path || !path->next || path->tclass != packedClass ||
        !(basesMove(static_cast<ClassTemplateRecord *>(packedClass)) ||
          (basesPlacedByInstance(packedClass) && firstStepMoves(path))))
        return nullptr;
    // A step back from a base to the class is the template's own (the
    // class named as a type in a cast reads as the instance's, whose
    // conversion the instance makes).
    if (reverse || !p->rtype || p->rtype->kind != TK_POINTER ||
        static_cast<PointerType *>(p->rtype)->target != packedClass)
        CTemplFunc_RefuseBody();
    ClassPath *last = path;
    while (last->next)
        last = last->next;
    ENode *d = CExpr_NewTemplDepNode(TEMPLDEP_BASE_OF_THIS);
    d->left = p;
    d->payloadType = last->tclass;
    // Anything but `this` may be null, which the instance's step keeps.
    d->payloadWord = isThisForm(p) ? 0 : kBaseStepMayBeNull;
    d->rtype = CDecl_NewPointerType(last->tclass);
    return d;
}

bool CTemplFunc_ReadsPatternMembers() { return CFunc_TemplateBody && packedClass; }

ENode *CTemplFunc_PatternMemberPointer(ENode *value, Type *type)
{
    auto intoClass = [](const Type *t) {
        return t && t->kind == TK_MEMBERPOINTER && static_cast<const MemberPointerType *>(t)->ty2 == packedClass;
    };
    if (!CTemplFunc_ReadsPatternMembers() || !value || !(intoClass(type) || intoClass(value->rtype)))
        return nullptr;
    ENode *d = CExpr_NewTemplDepNode(TEMPLDEP_MEMBER_POINTER);
    d->left = value;
    d->rtype = type;
    // The member's own qualifiers travel with the value, as with a constant.
    d->flags = value->flags;
    return d;
}

namespace {

// `C<T...>`, the class template whose member body is read packed named with
// its own parameters as its arguments: in each instance the arguments make
// that instance.
Type *ownTemplateId()
{
    auto *templ = static_cast<ClassTemplateRecord *>(packedClass);
    // A partial specialisation is named by its primary template with the
    // arguments it matches, written with its own parameters: each instance
    // takes its own arguments for them.
    if (ClassTemplateRecord *primary = templ->primary) {
        TemplArg *args = partialSpecArgs(templ);
        if (!args)
            internal(__LINE__);
        return CTemplTool_DependentClassTemplId(primary, args);
    }
    TemplArg *args = nullptr, **tail = &args;
    for (TemplateParam *p = templ->templ.params; p; p = p->next) {
        auto *a = static_cast<TemplArg *>(Mem_GlobalAlloc(sizeof(TemplArg)));
        Mem_Clear(a, sizeof(TemplArg));
        a->kind = p->kind;
        a->position = p->position;
        a->level = p->level;
        if (p->kind == TEMPL_PARAM_NONTYPE)
            a->expr = CInline_CopyExpression(CTemplTool_ParamExpr(p), 1);
        else
            a->type = CTemplTool_ParamType(p);
        *tail = a;
        tail = &a->next;
    }
    return CTemplTool_DependentClassTemplId(packedClass, args);
}

}  // namespace

ENode *CTemplFunc_PatternEnumerator(const EnumConstEntry *entry)
{
    if (!CFunc_TemplateBody || !packedClass || !entry->type || entry->type->kind != TK_ENUM)
        return nullptr;
    const auto *tenum = static_cast<const EnumType *>(entry->type);
    if (tenum->scope != packedClass->members || !CDecl_EnumDependsOnParameters(tenum))
        return nullptr;
    // `C<T...>::name`: the instance's own enumerator of that name.
    ENode *e = CExpr_NewTemplDepNode(3);
    e->payloadType = ownTemplateId();
    e->payload = entry->name;
    return e;
}

ENode *CTemplFunc_PatternStaticMember(Object *o)
{
    if (!CFunc_TemplateBody || !packedClass || o->datatype != DATA_KIND_DATA || o->nspace != packedClass->members ||
        !namesPattern(o->type))
        return nullptr;
    ENode *e = CExpr_NewTemplDepNode(3);
    e->payloadType = ownTemplateId();
    e->payload = o->name;
    return e;
}

bool CTemplFunc_KeepsPointerCast(const ENode *operand, Type *type)
{
    if (!CFunc_TemplateBody || !type || type->kind != TK_POINTER || CTemplTool_IsDependentType(type) ||
        (static_cast<const PointerType *>(type)->qual & Q_CONST))
        return false;
    Type *from = operand ? operand->rtype : nullptr;
    return from && from != &sttemplexpr && (from->kind == TK_POINTER || from->kind == TK_ARRAY) &&
           CTemplTool_IsDependentType(from);
}

Type *CTemplFunc_PatternOwnType(Type *type) { return CFunc_TemplateBody ? ownClassAsId(type) : nullptr; }

namespace {

// An array of `a`'s length of the class's own `element` as each instance
// names it (its size the instance's), or null for no element.
Type *arrayOfOwnElement(const ArrayType *a, Type *element)
{
    if (!element)
        return nullptr;
    ArrayType *copy = CDecl_NewArrayType(element, 0);
    copy->count = a->count;
    return copy;
}

// An enumeration the class declares as each instance names it
// (`C<T...>::Kind`); one without a name cannot be named so.
Type *ownEnumAsId(EnumType *e)
{
    if (!e->name)
        CTemplFunc_RefuseBody();
    TemplDepType *member = CDecl_NewTemplDepType(1);
    member->first = ownTemplateId();
    member->second = e->name;
    return member;
}

// A queried type of the class's own making as each instance reads it: the
// class or a class it declares by value (arrays of them included), or one
// of its enumerations whose values depend on the parameters, which each
// instance sizes for its own values; null for a type whose size and
// alignment are the same in every instance. An enumeration of that kind
// without a name cannot be named so.
Type *ownQueryType(Type *t)
{
    if (!t)
        return nullptr;
    if (Type *own = ownClassAsId(t))
        return own;
    if (t->kind == TK_ENUM) {
        auto *e = static_cast<EnumType *>(t);
        if (e->scope != packedClass->members || !CDecl_EnumDependsOnParameters(e))
            return nullptr;
        return ownEnumAsId(e);
    }
    if (t->kind != TK_ARRAY)
        return nullptr;
    auto *a = static_cast<ArrayType *>(t);
    return arrayOfOwnElement(a, ownQueryType(a->element));
}

}  // namespace

Type *CTemplFunc_PatternQueryType(Type *type)
{
    if (!CFunc_TemplateBody || !packedClass)
        return nullptr;
    if (Type *own = ownQueryType(type))
        return own;
    // Anything else of the template's own layout (a member pointer into it,
    // a class template it declares) would fold the template's size.
    Type *root = type;
    while (root && root->kind == TK_ARRAY)
        root = static_cast<ArrayType *>(root)->element;
    if (root && root->kind != TK_ENUM && namesPattern(root) && !CTemplTool_IsDependentType(root))
        CTemplFunc_RefuseBody();
    return nullptr;
}

namespace {

// A type of the class's own making as each instance names it, where the
// type itself counts and not only its size: the class or a class it
// declares, any enumeration it declares (each instance has its own, also
// of values that depend on nothing), and pointers and arrays of them; null
// for a type the same in every instance.
Type *ownNamedType(Type *t)
{
    if (!t)
        return nullptr;
    if (Type *own = ownClassAsId(t))
        return own;
    switch (t->kind) {
    case TK_ENUM:
        return static_cast<EnumType *>(t)->scope == packedClass->members ? ownEnumAsId(static_cast<EnumType *>(t))
                                                                         : nullptr;
    case TK_POINTER:
        return pointerWithTarget(static_cast<PointerType *>(t), ownNamedType(static_cast<PointerType *>(t)->target));
    case TK_ARRAY: {
        auto *a = static_cast<ArrayType *>(t);
        return arrayOfOwnElement(a, ownNamedType(a->element));
    }
    default: return nullptr;
    }
}

// `ownNamedType` of a type a member body read packed names; anything else
// of the template's own making (a member pointer into it) would stay the
// template's.
Type *ownNamedTypeOrRefuse(Type *t)
{
    if (!CFunc_TemplateBody || !packedClass || !t)
        return nullptr;
    if (Type *own = ownNamedType(t))
        return own;
    if (namesPattern(t) && !CTemplTool_IsDependentType(t))
        CTemplFunc_RefuseBody();
    return nullptr;
}

}  // namespace

Type *CTemplFunc_PatternIdentityType(Type *type) { return ownNamedTypeOrRefuse(type); }

Type *CTemplFunc_PatternTypeofType(ENode *e)
{
    if (!CFunc_TemplateBody)
        return nullptr;
    // The type of a dependent expression is the one each instance finds
    // for it: the operand is kept in the type (its value is never read).
    if (e->rtype == &sttemplexpr) {
        if (!substitutable(e))
            CTemplFunc_RefuseBody();
        TemplDepType *typeOf = CDecl_NewTemplDepType(9);
        typeOf->first = CInline_CopyExpression(e, 1);
        return typeOf;
    }
    return ownNamedTypeOrRefuse(e->rtype);
}

ENode *CTemplFunc_SubstTypeofOperand(ENode *operand, TemplSubstContext *ctx)
{
    // The operand still names the template's `this` and members: read as
    // the instance's, as the body's own statements are.
    ENode *copy = CInline_CopyExpression(operand, 0);
    retype(copy, ctx);
    return subst(copy, ctx);
}

bool CTemplFunc_InstantiateBody(TemplSubstContext *ctx, Object *function, InlineBody *body, ClassType *pattern,
                                bool dependentResult)
{
    auto *ft = static_cast<FunctionType *>(function->type);
    if (function->type->kind != TK_FUNC)
        internal(__LINE__);
    if (!function->nspace)
        internal(__LINE__);
    ClassType *instance = pattern ? function->nspace->ownerClass : nullptr;
    if (pattern && !instance)
        internal(__LINE__);
    // A member the program specialises keeps the specialisation's body.
    if (pattern && CTemplFunc_HasSpecialisedBody(function)) {
        ft->flags |= FUNC_FLAGS_DEFINED;
        return true;
    }
    ClassType *outerPattern = patternClass, *outerInstance = instanceClass;
    patternClass = pattern;
    instanceClass = instance;
    TemplSubstContext *outerInstanceContext = instanceContext;
    instanceContext = ctx;
    // The template's own members that substitution meets are the instance's.
    ClassType *outerContext = ctx->instance;
    if (instance)
        ctx->instance = instance;
    DeclaratorInfo info{};
    CParser_UpdateObjectAttributes(function, &info);
    ft->flags |= FUNC_FLAGS_DEFINED;
    uint8_t warnNoSideEffect = copts.warn_no_side_effect;
    copts.warn_no_side_effect = 0;
    uint8_t saved[CMACH_BACKEND_OPTIONS_SIZE];
    CMach_SaveBackEndOptions(saved);
    CMach_RestoreBackEndOptions(body->options);

    ScopeState scope;
    CScope_SetFunctionScope(function, &scope);
    auto *head = static_cast<Statement *>(Mem_FunctionAlloc(sizeof(Statement)));
    Mem_Clear(head, sizeof(Statement));
    CFunc_SetupNewFunction(nullptr, head, false);
    VLASizeRecord *outerSizes = CDecl_SwapArgumentRecords(nullptr);
    SourceRef declaration = CParser_DeclarationPosition;
    if (body->declarationPos.source)
        CParser_DeclarationPosition = body->declarationPos;
    Statement *first = CInline_UnpackFunctionBody(function, body);
    // The body's clean-ups (a handler's end among them) are placed when the
    // instance's body is finished, as for a body just read: only if it has
    // actions, which no parse of this body has recorded.
    for (Statement *s = first; s && !CExcept_HasActions; s = s->next)
        CExcept_HasActions = s->actions != nullptr;
    const bool resultStorageAdded = setupArguments(function, first);
    // Locals of the class's enumerations (or pointers to the class) are of
    // the instance's.
    if (patternClass)
        for (ObjectList *l = CFunc_Locals; l; l = l->next)
            l->object->type = mapPattern(l->object->type);
    ownStatics(first);
    const bool unconvertedReturns = dependentResult || (instance && ft->result == instance) || resultStorageAdded;

    // The reader's line stays where the instance was asked for: each line
    // of the body reports as it would read again, once.
    const SourceRef *line = nullptr;
    for (Statement *s = first; s; s = s->next) {
        SourceRef before;
        CError_SetPosOverride(&s->sourcePos, &before);
        if (!line || line->source != s->sourcePos.source || line->line != s->sourcePos.line)
            CError_ResetLastErrorPos();
        line = &s->sourcePos;
        // The statements an initialisation or expression adds take this
        // chain: it must hold no action of a local of unknown type.
        if (s->actions)
            substActionTypes(&s->actions);
        CExcept_CurrentActions = s->actions;
        retype(s->expr, ctx);
        switch (s->type) {
        case ST_NOP:
        case ST_LABEL:
        case ST_GOTO:
        case ST_ASM: break;
        case ST_EXPRESSION:
            if (isLocalDefinition(s->expr) || isLocalStatic(s->expr)) {
                Statement *last = isLocalStatic(s->expr) ? defineStatic(s, ctx) : defineLocal(s, ctx, first);
                substActionTypes(&s->actions);
                CError_RestorePosOverride(&before);
                s = last;
                continue;
            }
            if (keptCtorInits(s->expr)) {
                ClassType *c = CScope_CurrentClass;
                if (!c)
                    internal(__LINE__);
                ENode *inits = s->expr->left;
                inits->payload = substCtorInits(static_cast<CtorInitializer *>(inits->payload), c, ctx);
                s->expr = inits;
                CFunc_CheckMemberInitializers(c, static_cast<CtorInitializer *>(inits->payload));
                break;
            }
            s->expr = subst(s->expr, ctx);
            break;
        case ST_SWITCH:
            if (CTemplTool_IsDependentExpr(s->expr)) {
                s->expr = CExpr_ClassToIntegral(CTemplTool_SubstExpr(s->expr, ctx));
                if (s->switchInfo)
                    s->switchInfo->type = s->expr->rtype;
            }
            if (s->switchInfo)
                addDependentCases(s->switchInfo, ctx);
            break;
        case ST_IFGOTO:
        case ST_IFNGOTO:
            if (CTemplTool_IsDependentExpr(s->expr))
                s->expr = CExpr_ConditionOperand(CTemplTool_SubstExpr(s->expr, ctx));
            break;
        case ST_RETURN:
            // A value the template could not convert: a dependent one, or
            // any value of a dependent result type (the class itself by
            // value is read as the class named with its parameters), and
            // any value of a result the instance gives through the caller's
            // storage where the template did not. A
            // reference to the class the template's return made is the
            // address of the object (the instance's, as it is mapped).
            if (s->expr && (CTemplTool_IsDependentExpr(s->expr) || !ft->result || s->expr->rtype->kind == TK_VOID ||
                            unconvertedReturns ||
                            (!CParser_TypesMatch(s->expr->rtype, ft->result) &&
                             !(patternClass && isReferenceAddress(s->expr, ft->result))))) {
                ENode *value = subst(s->expr, ctx);
                if (value->rtype->kind == TK_VOID) {
                    // `return g();` of a T that is void: the call, then a
                    // return without value.
                    s->type = ST_EXPRESSION;
                    s->expr = value;
                    substActionTypes(&s->actions);
                    Statement *ret = CFunc_InsertStatement(ST_RETURN, s);
                    ret->actions = s->actions;
                    ret->sourcePos = s->sourcePos;
                } else {
                    s->expr = CFunc_ConvertReturnValue(value);
                }
            }
            break;
        case ST_BEGINCATCH:
        case ST_ENDCATCH:
        case ST_ENDCATCHDTOR:
        case ST_GOTOEXPR: s->expr = subst(s->expr, ctx); break;
        default: internal(__LINE__);
        }
        if (s->actions)
            substActionTypes(&s->actions);
        CError_RestorePosOverride(&before);
    }
    if (!first) {
        first = head;
        head->type = ST_NOP;
    }
    if (!CError_AnyErrors)
        CFunc_FinishFunctionBody(function, first, true, false, false);
    CParser_DeclarationPosition = declaration;
    CScope_RestoreScope(&scope);
    CDecl_SwapArgumentRecords(outerSizes);
    CFunc_ClearStatementState();
    CFunc_SetCurrentBlock(nullptr);
    CMach_RestoreBackEndOptions(saved);
    copts.warn_no_side_effect = warnNoSideEffect;
    patternClass = outerPattern;
    instanceClass = outerInstance;
    instanceContext = outerInstanceContext;
    ctx->instance = outerContext;
    return true;
}

void CTemplFunc_QueuePackedBody(FuncTemplateRecord *r, FuncTemplInstance *inst, std::vector<TemplChainLink> chain)
{
    pendingBodies.push_back({r, inst, std::move(chain)});
}

bool CTemplFunc_InstantiatePending()
{
    bool any = CTemplFunc_SettleExplicitInstances();
    // An instance may use more: the list grows while it is worked.
    for (size_t i = 0; i < pendingBodies.size(); ++i) {
        PendingBody w = pendingBodies[i];
        TemplReplayNoTrap noTrap;
        CTemplTool_PushChain(w.chain);
        CTemplTool_PushInstantiation(w.instance->object, true);
        TemplSubstContext ctx;
        ctx.bindings.args = w.instance->args;
        ctx.complete = true;
        const auto *templType = static_cast<FunctionType *>(w.templ->function->type);
        CTemplFunc_InstantiateBody(&ctx, w.instance->object, w.templ->packed, nullptr,
                                   CTemplTool_IsDependentType(templType->result));
        CTemplTool_PopInstantiation();
        CTemplTool_PopChain(w.chain);
        any = true;
    }
    pendingBodies.clear();
    return any;
}

void CTemplFunc_ResetBodies()
{
    namedByBody.clear();
    variableLengthLocals.clear();
    pointerArguments.clear();
    pendingBodies.clear();
    pendingBodies.shrink_to_fit();
}
