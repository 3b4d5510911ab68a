// Member access: object.member and pointer->member, data members named
// through a class, and the conversion of a derived-class pointer along a
// base path.
#include "FrontEnd/C/CABI.h"
#include "FrontEnd/C/CClass.h"
#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CExpr.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CMangler.h"
#include "FrontEnd/C/COverload.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/C/CParserTentative.h"
#include "FrontEnd/C/CPrep.h"
#include "FrontEnd/C/CSOM.h"
#include "FrontEnd/C/CScope.h"
#include "FrontEnd/C/CTemplFunc.h"
#include "FrontEnd/C/CTemplTool.h"
#include "FrontEnd/Common/MemPool.h"
#include "FrontEnd/Common/NameTable.h"

#include <vector>

// Defined with the lvalue and template helpers of the expression code.
ENode *CExpr_MakeLValue(ENode *e, bool modifiable, bool report);
bool CTemplTool_IsDependentExpr(ENode *e);
bool CTemplTool_IsDependentType(Type *type);

namespace {

[[noreturn]] void internal(int line) { CError_Internal("FrontEnd/C/CExpr", line); }

void next() { CurTokenCode = CPrep_NextToken(); }

bool isPointer(const Type *t) { return t->kind == TK_POINTER; }

ENode *deref(ENode *e) { return CExpr_DerefReference(e); }

// The `()` after a pseudo-destructor name: the object is evaluated and
// nothing is destroyed.
ENode *pseudoDestructorCall(ENode *object)
{
    if (CurTokenCode != '(') {
        CError_Error(15);
    } else if (next(), CurTokenCode != ')') {
        CError_Error(16);
    } else {
        next();
    }
    ENode *e = CExpr_NewMonadicNode(object, ETYPCON);
    e->rtype = &stvoid;
    return e;
}

// Stores a struct rvalue in a temporary so that its members have an address.
ENode *inTemporary(ENode *object)
{
    ENode *temp = CExpr_NewTempNode(object->rtype, true);
    ENode *target = CExpr_NewMonadicNode(temp, EINDIRECT);
    target->rtype = object->rtype;
    ENode *assign = CExpr_NewDiadicNode(target, object, EASS);
    assign->rtype = object->rtype;
    ENode *copy = CExpr_NewTempNode(object->rtype, false);
    *copy = *temp;
    ENode *comma = CExpr_NewDiadicNode(assign, copy, ECOMMA);
    comma->rtype = copy->rtype;
    ENode *e = CExpr_NewMonadicNode(comma, EINDIRECT);
    e->rtype = object->rtype;
    return e;
}

// The class an `operator->` result delegates to, or null.
ClassType *delegatedClass(Type *result)
{
    if (result->kind == TK_POINTER && (static_cast<PointerType *>(result)->qual & Q_REFERENCE))
        result = static_cast<PointerType *>(result)->target;
    return result->kind == TK_CLASS ? static_cast<ClassType *>(result) : nullptr;
}

// Whether every `operator->` of the class returns one of the classes the
// chain has passed through: calling one would only come back.
bool delegatesBack(ClassType *c, const std::vector<ClassType *> &visited)
{
    LookupResult found{};
    if (!CScope_FindClassMember(c, &found, CMangler_OperatorCode(CTOK_ARROW)))
        return false;
    bool any = false;
    for (ScopeObjectList *n = found.objectList; n; n = n->next) {
        if (CScope_EntryKind(n->object) != ENTRY_OBJECT)
            continue;
        auto *o = static_cast<Object *>(n->object);
        if (!o->type || o->type->kind != TK_FUNC)
            continue;
        ClassType *next = delegatedClass(static_cast<FunctionType *>(o->type)->result);
        bool back = next == c;
        for (ClassType *v : visited)
            back = back || v == next;
        if (!back)
            return false;
        any = true;
    }
    return any;
}

// The result of the class's `operator->`, or null when it has none.
ENode *overloadedArrow(ENode *object)
{
    OverloadOperatorResult out{};
    if (!CConv_OverloadedOperator(CTOK_ARROW, object, nullptr, &out) || !out.call)
        return nullptr;
    return out.call;
}

}  // namespace

ENode *CExpr_ApplyBasePath(ClassPath *path, ENode *pointer, bool nullCheck)
{
    if (!path)
        internal(__LINE__);
    if (!isPointer(pointer->rtype)) {
        CError_Error(65);
        return pointer;
    }
    bool needsCheck = false;
    ClassPath *last = path;
    for (ClassPath *p = path; p->next; p = p->next) {
        BaseClassRecord *b = p->tclass->bases;
        while (b && b->base != p->next->tclass)
            b = b->next;
        if (!b) {
            CError_Error(65);
            while (last->next)
                last = last->next;
            return CExpr_NewIntConst(CDecl_NewPointerType(last->tclass), 0);
        }
        if ((b->isVirtual && !b->base->sominfo) || (!b->isVirtual && b->offset))
            needsCheck = true;
    }
    if (nullCheck && needsCheck && !(pointer->type == EOBJREF))
        return CExpr_NullCheckedBasePath(path, pointer);
    return CClass_ApplyBasePath(path, pointer, false);
}

ENode *CExpr_MemberObjectAddress(ENode *object, ClassType *naming, ClassType *declaring, Object *member,
                                 ClassPath *path)
{
    if (!naming || !declaring)
        internal(__LINE__);
    ENode *pointer;
    ClassType *from;
    if (!object) {
        if (!CScope_CurrentFunction || !CScope_ThisAvailable) {
            CError_Error(122);
            return nullptr;
        }
        from = CScope_CurrentClass;
        // A member of an enclosing class has no object in a nested class's
        // member function: its `this` is of another class.
        if (from && from != naming && !CClass_IsBaseOf(naming, from) && !(from->flags & CLASS_FLAGS_TEMPLATE) &&
            !(naming->flags & CLASS_FLAGS_TEMPLATE)) {
            CError_Error(122);
            return nullptr;
        }
        pointer = CClass_CreateThisExpr();
        if (!pointer)
            return nullptr;
    } else {
        object = CExpr_MakeLValue(object, false, false);
        if (object->type != EINDIRECT || object->rtype->kind != TK_CLASS) {
            CError_Error(122);
            return nullptr;
        }
        from = static_cast<ClassType *>(object->rtype);
        pointer = object->left;
        pointer->flags |= object->flags & ENODE_FLAG_QUALS;
        if (pointer->type <= EPREDEC) {
            ENode *c = CExpr_NewMonadicNode(pointer, ETYPCON);
            c->rtype = pointer->rtype;
            pointer = c;
        }
    }
    if (from != naming)
        pointer = CClass_ClassPointerCast(pointer, from, naming, false, true, true);
    if (naming != declaring)
        pointer = CClass_ClassPointerCast(pointer, naming, declaring, false, true, false);
    if (path)
        pointer = CClass_ApplyBasePath(path, pointer, false);
    for (Object *a = member; a && a->datatype == DATA_KIND_ALIAS && a->alias; a = static_cast<Object *>(a->alias)) {
        if (a->nspace && a->nspace->ownerClass && a->nspace->ownerClass != declaring)
            pointer = CClass_ClassPointerCast(pointer, declaring, a->nspace->ownerClass, false, true, false);
    }
    ClassType *final = declaring;
    ENode *e = CExpr_NewMonadicNode(pointer, EINDIRECT);
    e->rtype = final;
    e->flags = pointer->flags & ENODE_FLAG_QUALS;
    pointer->flags &= uint16_t(~ENODE_FLAG_QUALS);
    return e;
}

ENode *CExpr_MakeMemberAccessExpr(ENode *object, ClassType *declaring, ClassType *naming, MemberVarEntry *member)
{
    if (!object && !CScope_CurrentClass) {
        CError_Error(122);
        return CExpr_NewIntZero();
    }
    if (object && object->rtype->kind != TK_CLASS) {
        CError_Error(122);
        return CExpr_NewIntZero();
    }
    if (!naming)
        naming = object ? static_cast<ClassType *>(object->rtype) : CScope_CurrentClass;
    if (!declaring)
        internal(__LINE__);
    MemberVarEntry *real = member;
    while (real->original)
        real = real->original;
    CClass_CheckPathAccess(object ? static_cast<ClassType *>(object->rtype) : nullptr, naming, declaring,
                           member->access, nullptr, member->name);
    if (declaring->sominfo) {
        // Instance data lie where the run-time puts them.
        ENode *data = CSOM_MemberAccess(declaring, object);
        if (!data)
            return CExpr_NewIntZero();
        if (!real->member)
            internal(__LINE__);
        return CClass_AccessMember(data, real->type, real->qual, real->member->offset);
    }
    ENode *subobject = CExpr_MemberObjectAddress(object, naming, declaring, nullptr, member->path);
    if (!subobject)
        return CExpr_NewIntZero();
    if (!real->member)
        internal(__LINE__);
    return CClass_AccessMember(subobject, real->type, real->qual, real->member->offset);
}

namespace {

// A name found in a class through an object.
ENode *classMember(ENode *object, ClassType *c)
{
    CDecl_CompleteType(c);
    if (!(c->flags & CLASS_FLAGS_DEFINED))
        CError_Error(37, static_cast<Type *>(c), 0);
    next();
    if (CurTokenCode == CTOK_TEMPLATE) {
        next();
        // `f.template operator()<T>(x)`: an operator template's name.
        if (CurTokenCode != CTOK_IDENT && CurTokenCode != CTOK_OPERATOR)
            CError_Error(8);
    }
    LookupResult lookup{};
    // `d.B<int>::i`: a class template's id qualifies the member.
    bool qualifiedById = false;
    if (CurTokenCode == CTOK_IDENT && CPrep_LookAheadToken() == '<') {
        LookupResult probe{};
        qualifiedById = CScope_LookupClassMember(&probe, c, CurTokenName, false) && probe.isType;
    }
    if (CurTokenCode == CTOK_IDENT && CPrep_LookAheadToken() == '<' && !qualifiedById)
        if (ENode *kept = CTemplFunc_DependentBaseQualifiedMember(object, c))
            return kept;
    if (CurTokenCode == CTOK_IDENT && CPrep_LookAheadToken() != CTOK_COLONCOLON && !qualifiedById) {
        NameNode *name = CurTokenName;
        next();
        if (ENode *kept = CTemplFunc_DependentBaseMember(object, c, name))
            return kept;
        if (!CScope_LookupClassMember(&lookup, c, name, true))
            return CExpr_NewIntZero();
        return deref(CExpr_MakeLookupResultExpr(&lookup, object, false));
    }
    if (!CScope_ParseMemberName(c, &lookup, false))
        return CExpr_NewIntZero();
    if (lookup.pseudoDestructor) {
        // The class has no destructor of its own to call.
        return pseudoDestructorCall(object);
    }
    return deref(CExpr_MakeLookupResultExpr(&lookup, object, false));
}

ENode *structMember(ENode *object, StructType *s)
{
    next();
    if (CurTokenCode != CTOK_IDENT) {
        CError_Error(8);
        return CExpr_NewIntZero();
    }
    NameNode *name = CurTokenName;
    next();
    StructField *f = CParser_FindStructMember(s, name);
    if (!f) {
        if (!s->size)
            CError_Error(37, static_cast<Type *>(s), 0);
        else
            CError_Error(294, name->text, static_cast<Type *>(s), 0);
        return CExpr_NewIntZero();
    }
    if (object->type != EINDIRECT || !isPointer(object->left->rtype)) {
        CError_Error(50);
        return CExpr_NewIntZero();
    }
    return deref(CClass_AccessMember(object, f->type, f->qual, int32_t(f->offset)));
}

// The type a pseudo-destructor names at the current token: a type name
// or type keywords; null when the tokens name none. A type name's own
// qualifiers (typedef const int I; i.~I()) do not count: the object's
// unqualified type is what is compared.
Type *pseudoDestructorType(ScopeRecord *scope)
{
    if (CurTokenCode == CTOK_IDENT || (CurTokenCode >= CTOK_AUTO && CurTokenCode <= 307)) {
        const bool byName = CurTokenCode == CTOK_IDENT;
        DeclaratorInfo info{};
        if (scope != CScope_Current)
            info.qualifyingScope = scope;
        CParser_GetDeclSpecs(&info, false);
        if (info.storageclass || (info.qual && !byName))
            CError_Error(47);
        return info.type;
    }
    return nullptr;
}

// `x.~T()`, `p->N::T::~T()` on an object of scalar type: the object is
// evaluated and nothing is destroyed.
ENode *pseudoDestructor(ENode *object)
{
    ScopeRecord *scope = CScope_Current;
    auto fail = [] {
        CError_Error(42);
        CError_Error(50);
        next();
        return CExpr_NewIntZero();
    };
    if (CurTokenCode == CTOK_COLONCOLON) {
        scope = CScope_GlobalNamespace;
        next();
    }
    while (CurTokenCode != '~') {
        Type *t = nullptr;
        if (CurTokenCode == CTOK_IDENT && CPrep_LookAheadToken() == CTOK_COLONCOLON) {
            NameNode *name = CurTokenName;
            LookupResult outer{};
            ScopeObjectList *list =
                scope == CScope_Current ? CScope_LookupUnqualified(&outer, name) : CScope_FindName(scope, name);
            ScopeRecord *inner = nullptr;
            for (ScopeObjectList *n = list; n && !inner && !t; n = n->next) {
                uint8_t kind = CScope_EntryKind(n->object);
                if (kind == ENTRY_NAMESPACE) {
                    inner = static_cast<NamespaceEntry *>(n->object)->nspace;
                } else if (kind == ENTRY_TYPEDEF || kind == ENTRY_TYPENAME) {
                    LookupResult found{};
                    if (CScope_SetLookupResult(&found, n, name, 1) && found.type) {
                        if (found.type->kind == TK_CLASS)
                            inner = static_cast<ClassType *>(found.type)->members;
                        else
                            t = found.type;
                    }
                }
            }
            if (inner) {
                scope = inner;
                next();
                next();
                continue;
            }
        }
        if (t)
            next();
        else
            t = pseudoDestructorType(scope);
        if (!t || CurTokenCode != CTOK_COLONCOLON)
            return fail();
        if (!CParser_TypesMatch(t, object->rtype))
            CError_Error(47);
        next();
        if (CurTokenCode != '~')
            return fail();
    }
    next();
    Type *t = pseudoDestructorType(scope);
    if (!t)
        return fail();
    if (!CParser_TypesMatch(t, object->rtype))
        CError_Error(47);
    return pseudoDestructorCall(object);
}

// `x.name` or `x->name` of a dependent x (`.`/`->` current): the member
// is known only in an instance, whose body is read again; here it is a
// dependent form. The name is passed over: an identifier, `template` and
// a name with its argument list, an operator function's name or `~` and
// a class name.
ENode *dependentMemberAccess(ENode *object, bool isArrow)
{
    ENode *d = CExpr_NewTemplDepNode(20);
    d->left = object;
    d->payloadWord = isArrow;
    next();
    const bool templateWritten = CurTokenCode == CTOK_TEMPLATE;
    if (templateWritten)
        next();
    // `~T`: the instance calls the destructor of what the object is, or
    // does nothing for a scalar (CExpr_DestructorCall).
    if (CurTokenCode == '~') {
        d->payloadWord |= 2;
        next();
    }
    if (CurTokenCode == CTOK_IDENT) {
        d->payload = CurTokenName;
        next();
        if (templateWritten && CurTokenCode == '<') {
            int depth = 0;
            do {
                if (CurTokenCode == '<')
                    ++depth;
                else if (CurTokenCode == '>')
                    --depth;
                next();
            } while (depth > 0 && CurTokenCode != CTOK_EOF && CurTokenCode != ';');
        }
    } else if (CurTokenCode == CTOK_OPERATOR) {
        int16_t token = 0;
        Type *type = nullptr;
        uint32_t qual = 0;
        if (CParser_ParseOperatorName(&token, true, true, &type, &qual)) {
            // By a name that names parameters the instance would find the
            // conversion template itself, not the instance it deduces: a
            // body read at its definition is left to its tokens.
            if (!token && type && CTemplTool_IsDependentType(type))
                CTemplFunc_RefuseBody();
            d->payload = CurTokenName;
        }
    } else {
        CError_Error(8);
    }
    return d;
}

}  // namespace

namespace {

// The member an instance's substitution names by its recorded name, found
// in the class the object now has.
ENode *recordedMember(ENode *object, NameNode *name)
{
    Type *t = object->rtype;
    if (t->kind != TK_CLASS || !copts.cplusplus) {
        CError_Error(t->kind == TK_STRUCT ? 91 : 50);
        return CExpr_NewIntZero();
    }
    auto *c = static_cast<ClassType *>(t);
    CDecl_CompleteType(c);
    if (!(c->flags & CLASS_FLAGS_DEFINED))
        CError_Error(37, t, 0u);
    LookupResult found{};
    if (!name || !CScope_LookupClassMember(&found, c, name, true))
        return CExpr_NewIntZero();
    return CExpr_DerefReference(CExpr_MakeLookupResultExpr(&found, object, false));
}

}  // namespace

namespace {

// The object `p->` reaches: through the class's operator-> chain to a
// pointer, and what it points to; null (reported) when it reaches no
// pointer.
ENode *arrowTarget(ENode *object)
{
    std::vector<ClassType *> visited;
    for (;;) {
        Type *t = object->rtype;
        if (t->kind == TK_CLASS && copts.cplusplus) {
            auto *c = static_cast<ClassType *>(t);
            bool again = false;
            for (ClassType *v : visited)
                again = again || v == c;
            // Each step of a chain through class-template instances
            // may name a new class (`a<n>` returning `a<n + 1>`), so
            // the chain is also cut where a nest of instances would be.
            if (again || delegatesBack(c, visited) || visited.size() >= templateDepthLimit) {
                CError_Error(309);
            } else if (ENode *r = overloadedArrow(object)) {
                visited.push_back(c);
                object = CExpr_DecayAndFoldConstObject(r);
                continue;
            }
        }
        if (isPointer(t)) {
            ENode *e = CExpr_NewMonadicNode(object, EINDIRECT);
            e->rtype = static_cast<PointerType *>(t)->target;
            return e;
        }
        CError_Error(400, t, uint32_t(object->flags & ENODE_FLAG_QUALS));
        return nullptr;
    }
}

}  // namespace

ENode *CExpr_DestructorCall(ENode *object, bool isArrow)
{
    object = CExpr_DecayAndFoldConstObject(object);
    if (isArrow && !(object = arrowTarget(object)))
        return CExpr_NewIntZero();
    if (object->rtype->kind == TK_CLASS && copts.cplusplus) {
        auto *c = static_cast<ClassType *>(object->rtype);
        CDecl_CompleteType(c);
        LookupResult found{};
        if (CScope_LookupClassMember(&found, c, CMangler_DestructorName, false))
            return CExpr_MakeCall(CExpr_MakeLookupResultExpr(&found, object, false), nullptr);
    }
    // A scalar, or a class without a destructor of its own: the object is
    // evaluated and nothing is destroyed.
    ENode *e = CExpr_NewMonadicNode(object, ETYPCON);
    e->rtype = &stvoid;
    return e;
}

ENode *CExpr_ParseMemberAccess(ENode *object, void *memberName, bool isArrow)
{
    object = CExpr_DecayAndFoldConstObject(object);
    if (!memberName && (CTemplTool_IsDependentExpr(object) || CTemplTool_IsDependentType(object->rtype)))
        return dependentMemberAccess(object, isArrow);
    if (isArrow) {
        ENode *target = arrowTarget(object);
        if (!target) {
            if (memberName)
                return CExpr_NewIntZero();
            next();
            if (CurTokenCode == CTOK_IDENT)
                next();
            return object;
        }
        object = target;
    }
    if ((object->type == EFUNCCALL && (object->rtype->kind == TK_STRUCT || object->rtype->kind == TK_CLASS)) ||
        (object->rtype->kind == TK_STRUCT && object->type != EINDIRECT))
        object = inTemporary(object);
    if (memberName)
        return recordedMember(object, static_cast<NameNode *>(memberName));
    switch (object->rtype->kind) {
    case TK_CLASS:
        if (copts.cplusplus)
            return classMember(object, static_cast<ClassType *>(object->rtype));
        break;
    case TK_STRUCT: return structMember(object, static_cast<StructType *>(object->rtype));
    default: break;
    }
    if (copts.cplusplus) {
        // A pseudo-destructor call: `~`, a qualifier or a type must follow.
        int16_t t = CPrep_LookAheadToken();
        bool keyword = t >= CTOK_AUTO && t <= 307;
        if (t != '~' && t != CTOK_COLONCOLON && t != CTOK_IDENT && !keyword) {
            CError_Error(50);
            next();
            return CExpr_NewIntZero();
        }
        next();
        return pseudoDestructor(object);
    } else {
        CError_Error(50);
        next();
    }
    if (CurTokenCode == CTOK_IDENT)
        next();
    return CExpr_NewIntZero();
}
