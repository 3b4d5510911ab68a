/*
 * Answers the front end's questions about classes: which special members they have, how they are
 * copied, where a base lies, who may name a member, and how a member access becomes an expression
 * tree. Base lookups produce a ClassPath, a chain of classes from derived to base, which the
 * offset, cast and access code then walks step by step through the base records. Access checks run
 * against the current class and function in CScope and the friend list kept here. When that
 * context is not settled yet, checks are queued with their source position and replayed later
 * under a supplied class and function. CClass_Init must clear the lists held here before another
 * translation starts.
 */
#include "FrontEnd/C/CClass.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "FrontEnd/C/CABI.h"
#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CExpr.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CFunc.h"
#include "FrontEnd/C/CInt64.h"
#include "FrontEnd/C/CMemberPointer.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/C/CPrepPosition.h"
#include "FrontEnd/C/CScope.h"
#include "FrontEnd/C/CTemplFunc.h"
#include "FrontEnd/C/CTemplTool.h"
#include "FrontEnd/Common/MemPool.h"
#include "FrontEnd/Common/NameTable.h"

namespace {

[[noreturn]] void internal(int line) { CError_Internal("FrontEnd/C/CClass", line); }

// Access codes as the checks use them: 0 is open to any context, 2 to the class, its friends and
// derived classes, 1 to the class and its friends alone. This value means that the member cannot
// be named along that path whatever the context is.
constexpr uint8_t kNoAccess = 3;

// Holds one record per befriending class, added by CClass_AddFriend. Adding a record can move the
// others, so a pointer into this vector lasts only until the next new class is added.
std::vector<FriendRecord> friends;
std::vector<ClassType *> completedClasses;

bool isFunctionObject(void *entry)
{
    return CScope_EntryKind(entry) == ENTRY_OBJECT && static_cast<Object *>(entry)->type &&
           static_cast<Object *>(entry)->type->kind == TK_FUNC;
}

FunctionType *fnType(Object *o) { return static_cast<FunctionType *>(o->type); }

// Returns the first type below any nesting of arrays, so that a member such as X a[2][3] is judged
// by X.
Type *stripArrays(Type *t)
{
    while (t->kind == TK_ARRAY)
        t = static_cast<ArrayType *>(t)->element;
    return t;
}

// In a class template's own body the class may be written with its
// parameters (R(const R<T> &)): that dependent name is the class itself.
bool isReferenceTo(Type *t, ClassType *c)
{
    if (t->kind != TK_POINTER || !(static_cast<PointerType *>(t)->qual & Q_REFERENCE))
        return false;
    Type *target = static_cast<PointerType *>(t)->target;
    return target == c || (target->kind == TK_TEMPLDEP && (c->flags & CLASS_FLAGS_TEMPLATE) &&
                           CTemplTool_DependentNamesTemplate(static_cast<TemplDepType *>(target), c));
}

// Looks up a special member by its internal name: "?0" gives constructors, "?1" destructors and
// "?4" assignment operators. The result is null for a class that has no member scope yet, which
// the callers' loops take as an empty list.
ScopeObjectList *special(ClassType *c, const char *name)
{
    return c->members ? CScope_FindName(c->members, NameTable_GetName(name)) : nullptr;
}

}  // namespace

// One postponed access check. It keeps the source position along with the classes, so that a
// message raised at replay points at the place where the name was written.
struct DeferredAccess {
    ClassType *naming;
    ClassType *declaring;
    NameNode *name;
    uint8_t access;
    SourceRef position;
};
std::vector<DeferredAccess> deferredAccess;

// While set, CClass_ContextIsFriendOrMember grants this class's full access, whatever the current
// class and function are.
ClassType *CClass_FriendDeclaratorClass;

void CClass_Init()
{
    CClass_FriendDeclaratorClass = nullptr;
    deferredAccess.clear();
    deferredAccess.shrink_to_fit();
    friends.clear();
    friends.shrink_to_fit();
    completedClasses.clear();
    completedClasses.shrink_to_fit();
    CClass_ResetVTableState();
}

// Either argument may be null. With both null the call still creates an empty record for the
// class, which CClass_RestoreFriends relies on. Repeated friends are dropped, so restoring a list
// twice does not grow it.
void CClass_AddFriend(ClassType *tclass, Object *function, ClassType *friendClass)
{
    FriendRecord *r = nullptr;
    for (auto &f : friends)
        if (f.tclass == tclass)
            r = &f;
    if (!r) {
        friends.push_back({tclass, {}, {}});
        // The pointer is taken after the push_back, because growing the vector may move its
        // records.
        r = &friends.back();
    }
    if (function && std::find(r->functions.begin(), r->functions.end(), function) == r->functions.end())
        r->functions.push_back(function);
    if (friendClass && std::find(r->classes.begin(), r->classes.end(), friendClass) == r->classes.end())
        r->classes.push_back(friendClass);
}

ClassType *CClass_NoteCompletedClass(ClassType *tclass)
{
    completedClasses.push_back(tclass);
    return tclass;
}

const std::vector<ClassType *> &CClass_CompletedClasses() { return completedClasses; }

// Restored classes go in front of those already noted, in their own order, so a restored list {A,
// B} and a noted C give A, B, C.
void CClass_RestoreCompletedClasses(const std::vector<ClassType *> &classes)
{
    completedClasses.insert(completedClasses.begin(), classes.begin(), classes.end());
}

const std::vector<FriendRecord> &CClass_Friends() { return friends; }

void CClass_RestoreFriends(const std::vector<FriendRecord> &records)
{
    for (const FriendRecord &r : records) {
        for (Object *f : r.functions)
            CClass_AddFriend(r.tclass, f, nullptr);
        for (ClassType *c : r.classes)
            CClass_AddFriend(r.tclass, nullptr, c);
        // A record without friends would be lost by the two loops above, so it is recreated
        // explicitly.
        if (r.functions.empty() && r.classes.empty())
            CClass_AddFriend(r.tclass, nullptr, nullptr);
    }
}

// ---- special members -------------------------------------------------------

Object *CClass_Destructor(ClassType *tclass)
{
    for (ScopeObjectList *l = special(tclass, "?1"); l; l = l->next)
        if (isFunctionObject(l->object))
            return static_cast<Object *>(l->object);
    return nullptr;
}

// Returns the whole overload list, not one constructor. Only its first entry is tested for being a
// function, so callers that walk the list must test later entries themselves.
ScopeObjectList *CClass_Constructor(ClassType *tclass)
{
    ScopeObjectList *l = special(tclass, "?0");
    return l && isFunctionObject(l->object) ? l : nullptr;
}

// Matches a constructor with no parameters, an old-style list or a lone void. One that is callable
// without arguments only through defaults, such as X(int = 0), is not found here. Constructor
// templates are skipped.
Object *CClass_DefaultConstructor(ClassType *tclass)
{
    for (ScopeObjectList *l = special(tclass, "?0"); l; l = l->next) {
        if (!isFunctionObject(l->object))
            continue;
        Object *o = static_cast<Object *>(l->object);
        if (!(fnType(o)->flags & FUNC_FLAGS_TEMPLATE)) {
            FunctionParam *p = CABI_GetFuncArgList(o->type);
            if (!p || p == &CDecl_OldStyleParam || (p->type == &stvoid && !p->next))
                return o;
        }
    }
    return nullptr;
}

// With no qualifiers required or excluded, this takes the first constructor whose source is a
// reference to the class. Classes with sominfo are reported as having none.
Object *CClass_CopyConstructor(ClassType *tclass)
{
    return tclass->sominfo ? nullptr : CClass_CopySource(tclass, CCLASS_COPY_CONSTRUCTOR, 0, 0).first;
}

// Unlike CClass_CopySource, this also accepts an operator that takes its source by value, as in
// operator=(X).
Object *CClass_CopyAssignment(ClassType *tclass)
{
    for (ScopeObjectList *l = special(tclass, "?4"); l; l = l->next) {
        if (!isFunctionObject(l->object))
            continue;
        Object *o = static_cast<Object *>(l->object);
        if (fnType(o)->flags & FUNC_FLAGS_TEMPLATE)
            continue;
        FunctionParam *p = CABI_GetFuncArgList(o->type);
        if (p && !CDecl_IsListMarker(p) && !p->next && (p->type == tclass || isReferenceTo(p->type, tclass)))
            return o;
    }
    return nullptr;
}

// Collects the first and last overloads that can copy from a reference to the class. The bits in
// `with` must be present on the source parameter and those in `without` absent; passing 0 for both
// accepts any qualification. If nothing fits, the result is as default-constructed.
CClassCopySource CClass_CopySource(ClassType *tclass, CClassCopyKind kind, uint32_t with, uint32_t without)
{
    CClassCopySource found;
    for (ScopeObjectList *l = special(tclass, kind == CCLASS_COPY_ASSIGNMENT ? "?4" : "?0"); l; l = l->next) {
        if (!isFunctionObject(l->object))
            continue;
        Object *o = static_cast<Object *>(l->object);
        if (fnType(o)->flags & FUNC_FLAGS_TEMPLATE)
            continue;
        FunctionParam *p = CABI_GetFuncArgList(o->type);
        if (!p || CDecl_IsListMarker(p) || !isReferenceTo(p->type, tclass))
            continue;
        FunctionParam *second = p->next;
        // Decides whether the source alone is enough to call the overload. X(const X &, int = 0)
        // qualifies as a constructor because its second parameter has a default, while a trailing
        // ellipsis qualifies only for CCLASS_COPY_CALL. An assignment operator may have no second
        // parameter at all.
        const bool onlySource = !second || (kind == CCLASS_COPY_CALL && second == &CDecl_EllipsisParam) ||
                                (kind != CCLASS_COPY_ASSIGNMENT && second != &CDecl_EllipsisParam &&
                                 (CDecl_IsListMarker(second) || second->dexpr));
        if (!onlySource)
            continue;
        // Qualifiers may sit on the reference type or on the parameter, so both are merged before
        // the test. With `with` = const and `without` = volatile, const X & passes, while X & and
        // const volatile X & do not.
        const uint32_t cv = (static_cast<PointerType *>(p->type)->qual | p->qual) & (with | without);
        if (cv != with)
            continue;
        if (!found.first)
            found.first = o;
        found.last = o;
    }
    return found;
}

bool CClass_IsConstructor(Object *o) { return o && isFunctionObject(o) && (fnType(o)->flags & FUNC_FLAGS_CONSTRUCTOR); }

bool CClass_IsDestructor(Object *o) { return o && isFunctionObject(o) && (fnType(o)->flags & FUNC_FLAGS_DESTRUCTOR); }

bool CClass_HasVTable(ClassType *tclass) { return tclass->vtable != nullptr; }

bool CClass_HasVTableOrVirtualBase(ClassType *tclass) { return tclass->vtable != nullptr || tclass->vbases != nullptr; }

// Looks at direct bases only, whereas CClass_HasVTableOrVirtualBase asks the class's own virtual
// base list.
bool CClass_HasHiddenPointers(ClassType *tclass)
{
    if (tclass->vtable)
        return true;
    for (BaseClassRecord *b = tclass->bases; b; b = b->next)
        if (b->isVirtual)
            return true;
    return false;
}

namespace {

// True also for a class with no constructors, which is what lets a plain struct pass the POD and
// aggregate tests.
bool allConstructorsGenerated(ClassType *c)
{
    for (ScopeObjectList *l = special(c, "?0"); l; l = l->next)
        if (isFunctionObject(l->object) &&
            !(fnType(static_cast<Object *>(l->object))->flags & FUNC_FLAGS_COMPILER_GENERATED))
            return false;
    return true;
}

bool anyNonPublicMember(ClassType *c)
{
    for (ClassMember *m = c->ivars; m; m = m->next)
        if (m->access)
            return true;
    return false;
}

}  // namespace

// Any destructor disqualifies the class, even a generated one, while generated constructors and a
// generated copy assignment do not. Data members are then tested recursively through arrays, so
// one non-POD element type makes the enclosing class non-POD.
bool CClass_IsPODClass(ClassType *tclass)
{
    if (tclass->vtable || tclass->bases || CClass_Destructor(tclass) || !allConstructorsGenerated(tclass))
        return false;
    if (Object *a = CClass_CopyAssignment(tclass))
        if (!(fnType(a)->flags & FUNC_FLAGS_COMPILER_GENERATED))
            return false;
    if (anyNonPublicMember(tclass))
        return false;
    for (ClassMember *m = tclass->ivars; m; m = m->next) {
        Type *t = stripArrays(m->type);
        if (t->kind == TK_MEMBERPOINTER ||
            (t->kind == TK_POINTER && (static_cast<PointerType *>(t)->qual & Q_REFERENCE)) ||
            (t->kind == TK_CLASS && !CClass_IsPODClass(static_cast<ClassType *>(t))))
            return false;
    }
    return true;
}

bool CClass_HasUserConstructor(ClassType *tclass) { return !allConstructorsGenerated(tclass); }

// Weaker than the POD test: destructors, assignment operators and the member types do not matter
// here.
bool CClass_IsAggregateClass(ClassType *tclass)
{
    return !tclass->vtable && !tclass->bases && allConstructorsGenerated(tclass) && !anyNonPublicMember(tclass);
}

// The class can be copied as raw storage only if nothing in it needs code to run: no vtable,
// virtual base, destructor or user-written copy constructor, here or in a base or class-typed
// member. A generated copy constructor does not count against it.
bool CClass_HasTrivialCopyConstructor(ClassType *tclass)
{
    if (tclass->vtable || tclass->vbases || CClass_Destructor(tclass))
        return false;
    if (!tclass->sominfo)
        if (Object *c = CClass_CopyConstructor(tclass))
            if (!(fnType(c)->flags & FUNC_FLAGS_COMPILER_GENERATED))
                return false;
    for (BaseClassRecord *b = tclass->bases; b; b = b->next)
        if (!CClass_HasTrivialCopyConstructor(b->base))
            return false;
    for (ClassMember *m = tclass->ivars; m; m = m->next) {
        Type *t = stripArrays(m->type);
        if (t->kind == TK_CLASS && !CClass_HasTrivialCopyConstructor(static_cast<ClassType *>(t)))
            return false;
    }
    return true;
}

// Follows the same scheme as the copy constructor test, but reference and const members also
// defeat it, since neither can be assigned after initialisation.
bool CClass_HasTrivialAssignment(ClassType *tclass)
{
    if (tclass->vtable || tclass->vbases || CClass_Destructor(tclass))
        return false;
    if (Object *a = CClass_CopyAssignment(tclass))
        if (!(fnType(a)->flags & FUNC_FLAGS_COMPILER_GENERATED))
            return false;
    for (BaseClassRecord *b = tclass->bases; b; b = b->next)
        if (!CClass_HasTrivialAssignment(b->base))
            return false;
    for (ClassMember *m = tclass->ivars; m; m = m->next) {
        Type *t = stripArrays(m->type);
        if ((t->kind == TK_POINTER && (static_cast<PointerType *>(t)->qual & Q_REFERENCE)) ||
            CParser_IsConstType(t, m->qual) ||
            (t->kind == TK_CLASS && !CClass_HasTrivialAssignment(static_cast<ClassType *>(t))))
            return false;
    }
    return true;
}

// Decides whether passing the class by value needs a copy made through its constructor. With
// simple_class_byval set, only the triviality test counts; otherwise the mere presence of a
// destructor or copy constructor is enough, generated or not.
bool CClass_NeedsCopyForByValue(ClassType *tclass)
{
    // An instance that has been named but not defined has no reliable member list, so it must be
    // completed before its special members are searched.
    if ((tclass->flags & (CLASS_FLAGS_TEMPL_INST | CLASS_FLAGS_DEFINED)) == CLASS_FLAGS_TEMPL_INST)
        CDecl_CompleteType(tclass);
    if (copts.simple_class_byval)
        return !CClass_HasTrivialCopyConstructor(tclass);
    if (CClass_Destructor(tclass))
        return true;
    if (tclass->sominfo)
        return false;
    return CClass_CopyConstructor(tclass) != nullptr;
}

// True when no data other than class objects is found at any depth, which includes an empty class.
// Arrays are not looked through, so an array of such classes makes the answer false.
bool CClass_HasOnlyClassData(ClassType *tclass)
{
    for (BaseClassRecord *b = tclass->bases; b; b = b->next)
        if (!CClass_HasOnlyClassData(b->base))
            return false;
    for (ClassMember *m = tclass->ivars; m; m = m->next)
        if (m->type->kind != TK_CLASS || !CClass_HasOnlyClassData(static_cast<ClassType *>(m->type)))
            return false;
    return true;
}

// Searches the class's own member scope and rejects the result if the first entry found is not an
// object, for example a type name.
ScopeObjectList *CClass_FindObjectMember(ClassType *tclass, NameNode *name)
{
    ScopeObjectList *l = tclass->members ? CScope_FindName(tclass->members, name) : nullptr;
    return l && CScope_EntryKind(l->object) == ENTRY_OBJECT ? l : nullptr;
}

bool CClass_FuncHasHiddenArg(FunctionType *type)
{
    if (type->flags & 0x80)
        return true;
    return type->flags & FUNC_FLAGS_METHOD;
}

// ---- base paths ------------------------------------------------------------

namespace {

// The access of a path: the fold of the access bytes of its steps.
uint8_t pathAccess(ClassPath *path)
{
    uint8_t access = 0;
    for (; path && path->next; path = path->next) {
        // Path nodes name classes only, so the base record behind each step is looked up again. A
        // missing record means that the path does not match the hierarchy.
        BaseClassRecord *step = path->tclass->bases;
        while (step && step->base != path->next->tclass)
            step = step->next;
        if (!step)
            internal(__LINE__);
        if (step->access == 1)
            access = access == 0 ? 1 : kNoAccess;
        else if (step->access == 2 && access == 0)
            access = 2;
    }
    return access;
}

ClassPath *newPath(ClassType *c, ClassPath *next)
{
    auto *p = static_cast<ClassPath *>(Mem_FunctionAlloc(sizeof(ClassPath)));
    p->tclass = c;
    p->next = next;
    return p;
}

// Depth-first search for `base` below `root`. It tracks the offset at which the base was found so
// that two routes to one subobject can be told from two separate subobjects.
struct PathSearch {
    ClassType *root, *base;
    int64_t position = -1;
    int16_t depth = 0;
    bool ambiguous = false;

    ClassPath *search(ClassType *x, uint32_t pos, int16_t level)
    {
        ClassPath *candidate = nullptr;
        for (BaseClassRecord *b = x->bases; b; b = b->next) {
            // A virtual base has one place in the complete object, so its offset comes from the
            // root's record rather than from the route taken. A non-virtual base lies relative to
            // the class that holds it.
            uint32_t at = b->isVirtual ? CClass_GetVBase(root, b->base)->offset : pos + b->offset;
            if (b->base == base) {
                // A second hit at another offset is ambiguous: a base found at 0 and again at 8 is
                // two subobjects. In a diamond with a virtual base at 16, both routes give 16 and
                // the search goes on.
                if (position >= 0 && position != int64_t(at)) {
                    ambiguous = true;
                    return nullptr;
                }
                position = at;
                depth = level;
                candidate = newPath(base, nullptr);
                continue;
            }
            if (ClassPath *r = search(b->base, at, int16_t(level + 1))) {
                // The recursive result starts below b->base, so that class is put in front. The
                // root itself is added last, by CClass_FindBaseClassPath.
                ClassPath *full = newPath(b->base, r);
                if (!candidate || pathAccess(candidate) == kNoAccess || pathAccess(full) < pathAccess(candidate) ||
                    (pathAccess(full) == 2 && pathAccess(candidate) == 1))
                    candidate = full;
            }
        }
        return candidate;
    }
};

}  // namespace

// Strict: a class is not its own base. The types are taken as they stand and are not completed
// first.
bool CClass_IsBaseOf(ClassType *base, ClassType *derived)
{
    for (BaseClassRecord *b = derived->bases; b; b = b->next)
        if (b->base == base || CClass_IsBaseOf(base, b->base))
            return true;
    return false;
}

// The caller must know that `vbase` is a virtual base of the class; any other class ends in an
// internal error, so the result is never null.
VirtualBaseRecord *CClass_GetVBase(ClassType *tclass, ClassType *vbase)
{
    for (VirtualBaseRecord *v = tclass->vbases; v; v = v->next)
        if (v->base == vbase)
            return v;
    internal(__LINE__);
}

// Returns the chain from derived to base with both ends included, or null if no path is found,
// which covers base == derived when the class is not among its own bases. The depth is 1 for a
// direct base. An ambiguous base can still yield a path, so callers must look at the flag as well.
ClassPath *CClass_FindBaseClassPath(ClassType *derived, ClassType *base, int16_t *depth, uint8_t *ambiguous)
{
    CDecl_CompleteType(derived);
    // An instance that is still undefined ends the search here. The two outputs are left untouched
    // in that case, so callers initialise them before the call.
    if ((base->flags & (CLASS_FLAGS_TEMPL_INST | CLASS_FLAGS_DEFINED)) == CLASS_FLAGS_TEMPL_INST)
        return nullptr;
    PathSearch s{derived, base};
    ClassPath *found = s.search(derived, 0, 1);
    if (depth)
        *depth = s.depth;
    if (ambiguous)
        *ambiguous = s.ambiguous;
    return found ? newPath(derived, found) : nullptr;
}

// The return value says only whether a path exists. Ambiguity and denied access are reported as
// messages and leave the result true.
bool CClass_CheckBasePath(ClassType *derived, ClassType *base, int16_t *depth, bool checkAccess, bool report)
{
    int16_t d = 0;
    uint8_t ambiguous = 0;
    if (!CClass_FindBaseClassPath(derived, base, &d, &ambiguous))
        return false;
    if (ambiguous && report)
        CError_Error(322, static_cast<Type *>(derived), 0, static_cast<Type *>(base), 0);
    if (checkAccess)
        CClass_CheckPathAccess(nullptr, derived, base, 0, nullptr, nullptr);
    if (depth)
        *depth = d;
    return true;
}

// Turns a pointer to one end of the path into a pointer to the other. Non-virtual steps add their
// offset, or subtract it when reversed, while a virtual step loads the base's address from a
// pointer stored in the object. The incoming tree may be changed in place, so callers must use the
// returned node.
ENode *CClass_ApplyBasePath(ClassPath *path, ENode *p, bool reverse)
{
    if (ENode *kept = CTemplFunc_PatternBasePath(path, p, reverse))
        return kept;
    for (; path && path->next; path = path->next) {
        BaseClassRecord *step = path->tclass->bases;
        while (step && step->base != path->next->tclass)
            step = step->next;
        if (!step)
            internal(__LINE__);
        CTemplFunc_PatternBaseStep(path->tclass, step->isVirtual || step->offset != 0);
        if (step->isVirtual) {
            // The stored pointer leads from the derived object to the virtual base only, so there
            // is no fixed distance to subtract on the way back.
            if (reverse) {
                CError_Error(65);
                return p;
            }
            if (step->base->sominfo)
                continue;
            if (step->offset && !CExpr_AddToConstTerm(p, CInt64_FromLongLong(int32_t(step->offset)))) {
                p = CExpr_NewDiadicNode(p, CExpr_NewIntConst(&stunsignedlong, int32_t(step->offset)), EADD);
            }
            // At this point the expression is the address of the stored base pointer, hence the
            // pointer to pointer; the load that follows yields the base pointer itself.
            p->rtype = CDecl_NewPointerType(CDecl_NewPointerType(step->base));
            ENode *load = CExpr_NewMonadicNode(p, EINDIRECT);
            load->rtype = CDecl_NewPointerType(step->base);
            p = load;
        } else if (step->offset) {
            int32_t off = reverse ? -int32_t(step->offset) : int32_t(step->offset);
            Type *pt = p->rtype;
            // The offset is merged into a constant term already in the tree where possible, so
            // steps of 8 and 4 can end as a single +12. Otherwise a new EADD node is built and
            // given the pointer's type.
            if (!CExpr_AddToConstTerm(p, CInt64_FromLongLong(off))) {
                p = CExpr_NewDiadicNode(p, CExpr_NewIntConst(&stunsignedlong, off), EADD);
                p->rtype = pt;
            }
        }
        p->rtype = CDecl_NewPointerType(reverse ? path->tclass : path->next->tclass);
    }
    return p;
}

namespace {

ClassPath *reversedPath(ClassPath *p)
{
    ClassPath *r = nullptr;
    for (; p; p = p->next)
        r = newPath(p->tclass, r);
    return r;
}

}  // namespace

// Tries derived to base first. Only an explicit cast may then go from base to derived; an implicit
// one reports error 110 and returns the expression unchanged. Unrelated classes in an explicit
// cast get no adjustment and no message here.
ENode *CClass_ClassPointerCast(ENode *p, ClassType *from, ClassType *to, bool isExplicit, bool report, bool check)
{
    if (from != to) {
        int16_t depth;
        uint8_t ambiguous = 0;
        bool reverse = false;
        ClassPath *path = CClass_FindBaseClassPath(from, to, &depth, &ambiguous);
        if (!path) {
            if (!isExplicit) {
                CError_Error(110, static_cast<Type *>(from), 0, static_cast<Type *>(to), 0);
                return p;
            }
            // The path is still built from the derived class down to the base, with the roles
            // swapped, because base records can only be followed in that direction.
            path = CClass_FindBaseClassPath(to, from, &depth, &ambiguous);
            if (path) {
                reverse = true;
                if (check)
                    CClass_CheckPathAccess(nullptr, to, from, 0, nullptr, nullptr);
            }
        } else if (check) {
            CClass_CheckPathAccess(nullptr, from, to, 0, nullptr, nullptr);
        }
        if (path) {
            if (ambiguous && report)
                CError_Error(322, static_cast<Type *>(from), 0, static_cast<Type *>(to), 0);
            if (!(from->flags & CLASS_FLAGS_HANDLEOBJECT2) && !to->sominfo) {
                if (reverse) {
                    // The steps are walked from the base back to the derived class.
                    ClassPath *down = reversedPath(path);
                    // Every step is checked for a virtual base before any offset is applied, so a
                    // rejected cast hands back the expression untouched.
                    for (ClassPath *s = path; s && s->next; s = s->next) {
                        BaseClassRecord *step = s->tclass->bases;
                        while (step && step->base != s->next->tclass)
                            step = step->next;
                        if (step && step->isVirtual) {
                            CError_Error(65);
                            return p;
                        }
                    }
                    (void)down;
                    // Subtracting the offsets gives the same sum in either order, so the path can
                    // be used from the top down.
                    p = CClass_ApplyBasePath(path, p, true);
                    // The last reversed step leaves the type of the class just above the base. For
                    // D, M, B that is M, so the wanted D has to be set here.
                    p->rtype = CDecl_NewPointerType(to);
                } else {
                    p = CClass_ApplyBasePath(path, p, false);
                }
            }
        }
    }
    // An explicit cast whose result is still a bare pointer load gets an ETYPCON node of the same
    // type on top, so the cast keeps a node of its own.
    if (isExplicit && p->type == EINDIRECT && p->rtype->kind == TK_POINTER) {
        ENode *c = CExpr_NewMonadicNode(p, ETYPCON);
        c->rtype = p->rtype;
        p = c;
    }
    return p;
}

// A direct base needs just a two-node path. That keeps it clear of the general search, which could
// pick another route when the same class also appears deeper in the hierarchy.
ENode *CClass_BaseSubobjectAddress(ENode *p, ClassType *derived, ClassType *base)
{
    for (BaseClassRecord *b = derived->bases; b; b = b->next)
        if (b->base == base)
            return CClass_ApplyBasePath(newPath(derived, newPath(base, nullptr)), p, false);
    // Called for its check alone: a class that is not a direct base must be a virtual one, or
    // compilation stops with an internal error.
    CClass_GetVBase(derived, base);
    ClassPath *path = CClass_FindBaseClassPath(derived, base, nullptr, nullptr);
    if (!path)
        internal(__LINE__);
    return CClass_ApplyBasePath(path, p, false);
}

// Sums the non-virtual offsets, so steps at 8 and 4 give 12. A virtual step has no fixed distance
// and makes the result -1, which callers must test before using it as an offset.
int32_t CClass_GetPathOffset(ClassPath *path)
{
    int32_t sum = 0;
    for (; path && path->next; path = path->next) {
        BaseClassRecord *step = path->tclass->bases;
        while (step && step->base != path->next->tclass)
            step = step->next;
        if (!step) {
            CError_Error(122);
            return sum;
        }
        CTemplFunc_PatternBaseStep(path->tclass, step->isVirtual || step->offset != 0);
        if (step->isVirtual)
            return -1;
        sum += int32_t(step->offset);
    }
    return sum;
}

// Ranks paths 0, then 2, then 1, then kNoAccess. Equal ranks give false, except that a second path
// of kNoAccess loses to any first one.
bool CClass_IsMoreAccessiblePath(ClassPath *first, ClassPath *second)
{
    uint8_t a = pathAccess(first), b = pathAccess(second);
    return b == kNoAccess || (b == 1 && (a == 0 || a == 2)) || (b == 2 && a == 0);
}

namespace {

// Lists each distinct `base` subobject by its offset in `root` and notes whether some route to it
// passes through `inner`.
struct DominanceWalk {
    ClassType *root, *inner, *base;
    std::vector<std::pair<uint32_t, bool>> positions;  // base subobjects: offset, under `inner`

    void walk(ClassType *c, uint32_t at, bool under)
    {
        under = under || c == inner;
        if (c == base) {
            for (auto &p : positions)
                if (p.first == at) {
                    // A shared virtual base is met once per route. One route through `inner` is
                    // enough to mark it, whichever route comes first.
                    p.second = p.second || under;
                    return;
                }
            positions.emplace_back(at, under);
            return;
        }
        for (BaseClassRecord *b = c->bases; b; b = b->next)
            walk(b->base, b->isVirtual ? CClass_GetVBase(root, b->base)->offset : at + b->offset, under);
    }
};

}  // namespace

// True when every `base` subobject of `derived` can be reached through `inner`. If D has virtual
// base B through both M and N, M dominates B; if B is not virtual, the copy under N is outside M
// and the answer is false. `base` must occur in the hierarchy.
bool CClass_BaseDominates(ClassType *derived, ClassType *inner, ClassType *base)
{
    DominanceWalk w{derived, inner, base, {}};
    w.walk(derived, 0, false);
    if (w.positions.empty())
        internal(__LINE__);
    for (auto &p : w.positions)
        if (!p.second)
            return false;
    return true;
}

// ---- access control ----------------------------------------------------------

uint8_t CClass_GetInheritedAccess(ClassType *x, ClassType *m, uint8_t a)
{
    if (x == m)
        return a;
    uint8_t r = kNoAccess;
    for (BaseClassRecord *b = x->bases; b; b = b->next) {
        uint8_t u = CClass_GetInheritedAccess(b->base, m, a);
        // Access 1 ends at the class where it applies, so such a member contributes nothing to a
        // class derived from it.
        if (u == 1 || u == kNoAccess)
            continue;
        if (b->access > 3)
            internal(__LINE__);
        if (b->access == 1)
            u = 1;
        else if (b->access == 2 && u == 0)
            u = 2;
        else if (b->access == 3)
            u = kNoAccess;
        // Nothing beats open access, so the remaining bases need not be tried. Below that, 2
        // replaces 1, and either replaces kNoAccess.
        if (u == 0)
            return 0;
        if (u == 2 && (r == kNoAccess || r == 1))
            r = 2;
        else if (u == 1 && r == kNoAccess)
            r = 1;
    }
    return r;
}

namespace {

bool nestedIn(ScopeRecord *s, ClassType *t)
{
    for (; s; s = s->parent)
        if (s->ownerClass == t)
            return true;
    return false;
}

// The class whose scope `c` is declared in (past the parameter scope of a
// member template), or null.
ClassType *enclosingClass(ClassType *c)
{
    // The walk starts at the parent scope, since the class's own scope would name the class
    // itself.
    for (ScopeRecord *s = c && c->members ? c->members->parent : nullptr; s; s = s->parent)
        if (s->ownerClass)
            return s->ownerClass;
    return nullptr;
}

// Is `c` made from the class template `pattern`: one of its instances (a
// partial or explicit specialisation's among them), or an instance of the
// copy of the member template `pattern` that an instance of its enclosing
// template holds (A<char>::B<char> of A<T>::B)?
bool madeFrom(ClassType *c, ClassType *pattern)
{
    if (!c || !(c->flags & CLASS_FLAGS_TEMPL_INST))
        return false;
    ClassType *t = CTemplTool_AsTemplClassInst(c)->templ;
    ClassTemplateRecord *r = t ? CTemplTool_AsClassTemplate(t) : nullptr;
    if (t == pattern || (r && r->primary == pattern))
        return true;
    ClassTemplateRecord *p = CTemplTool_AsClassTemplate(pattern);
    return r && p && p->enclosing && t->name == pattern->name && madeFrom(enclosingClass(t), p->enclosing);
}

// `template <class T> friend struct A<T>::B;`: `befriended` is the member
// class of a class template, and the context class `k` (or a class it is
// nested in) is that member of one of the template's instances.
bool memberClassOfInstance(ClassType *befriended, ClassType *k)
{
    ClassType *pattern = enclosingClass(befriended);
    if (!pattern || (pattern->flags & (CLASS_FLAGS_TEMPLATE | CLASS_FLAGS_TEMPL_INST)) != CLASS_FLAGS_TEMPLATE)
        return false;
    for (ClassType *x = k; x; x = enclosingClass(x))
        if (x->name == befriended->name && madeFrom(enclosingClass(x), pattern))
            return true;
    return false;
}

// Is `function` one of the befriended? An instance of a befriended
// function template is, as its template is.
bool befriends(const FriendRecord &r, Object *function)
{
    // A null function stands for a declaration that is being read for a template, in which case
    // that template is what friendship is tested against.
    Object *templ = function ? CTemplFunc_TemplateOf(function) : CTemplFunc_DeclaringTemplate();
    auto sameTemplate = [templ](Object *f) {
        // A friend template declared in a class template's instance may be
        // a record of its own beside the one the template's definition
        // made: the same name in the same namespace is taken for it.
        return templ && f->type && f->type->kind == TK_FUNC &&
               (static_cast<FunctionType *>(f->type)->flags & FUNC_FLAGS_TEMPLATE) && f->name == templ->name &&
               f->nspace == templ->nspace;
    };
    // A member of a class template befriends that member of each instance
    // (`template <class T> friend void A<T>::f();`), the instances of a
    // member template among them.
    auto memberOfInstance = [function, templ](Object *f) {
        ClassType *pattern = f->nspace ? f->nspace->ownerClass : nullptr;
        if (!pattern || (pattern->flags & (CLASS_FLAGS_TEMPLATE | CLASS_FLAGS_TEMPL_INST)) != CLASS_FLAGS_TEMPLATE)
            return false;
        // The function and its template are both tried, because the owner of either may be the
        // instance that matches the pattern. Neither counts unless it carries the befriended
        // member's name.
        for (Object *g : {function, templ}) {
            ClassType *owner = g && g->name == f->name && g->nspace ? g->nspace->ownerClass : nullptr;
            if (madeFrom(owner, pattern))
                return true;
        }
        return false;
    };
    for (Object *f : r.functions)
        if (f == function || (templ && f == templ) || sameTemplate(f) || memberOfInstance(f))
            return true;
    return false;
}

const FriendRecord *friendsOf(ClassType *t)
{
    for (auto &f : friends)
        if (f.tclass == t)
            return &f;
    return nullptr;
}

}  // namespace

// Full access comes from being in the class, in a class or function nested in it, or in one of its
// friends. The sources are tried in turn and the first that grants access ends the search.
bool CClass_ContextIsFriendOrMember(ClassType *t)
{
    if (CClass_FriendDeclaratorClass && CClass_FriendDeclaratorClass == t)
        return true;
    // The scope chain is followed outwards, so a nested class gets the access of each class around
    // it.
    if (CScope_CurrentClass && (CScope_CurrentClass == t || nestedIn(CScope_CurrentClass->members, t)))
        return true;
    if (CScope_CurrentFunction && CScope_CurrentFunction->nspace && nestedIn(CScope_CurrentFunction->nspace, t))
        return true;
    if (const FriendRecord *r = friendsOf(t)) {
        if (CScope_CurrentFunction && befriends(*r, CScope_CurrentFunction))
            return true;
        // An instance's declaration, read for its arguments, sees what its
        // template's friendship grants.
        if (CTemplFunc_DeclaringTemplate() && befriends(*r, nullptr))
            return true;
        if (ClassType *k = CScope_CurrentClass) {
            // A friend class template befriends each of its instances.
            ClassType *templ = (k->flags & CLASS_FLAGS_TEMPL_INST) ? static_cast<TemplClassInst *>(k)->templ : nullptr;
            for (ClassType *c : r->classes)
                if (c == k || (templ && c == templ) || memberClassOfInstance(c, k))
                    return true;
        }
    }
    return false;
}

bool CClass_IsBaseAccessible(ClassType *n, ClassType *b);

namespace {

// Whether the member (declared in `m` with access `a`) is accessible named
// in `n` itself, through an object of class `o` or none.
bool accessibleNamedIn(ClassType *o, ClassType *n, ClassType *m, uint8_t a)
{
    uint8_t e = CClass_GetInheritedAccess(n, m, a);
    if (e == 0)
        return true;
    if (e == 1 || e == 2) {
        if (CClass_ContextIsFriendOrMember(n))
            return true;
        if (e == 2) {
            ClassType *k = CScope_CurrentClass;
            // For a derived class the member must still be nameable in that class, and access
            // through an object needs an object of that very class. Without an object, as with a
            // static member, the second condition falls away.
            if (k && CClass_IsBaseOf(n, k)) {
                uint8_t seen = CClass_GetInheritedAccess(k, m, a);
                if ((seen == 1 || seen == 2) && (!o || o == k))
                    return true;
            }
            // A friend of a derived class has that class's rights, so the same test is repeated
            // with each befriending class in the role of the current class.
            if (CScope_CurrentFunction)
                for (auto &f : friends)
                    if (CClass_IsBaseOf(n, f.tclass) && befriends(f, CScope_CurrentFunction)) {
                        uint8_t seen = CClass_GetInheritedAccess(f.tclass, m, a);
                        if ((seen == 1 || seen == 2) && (!o || o == f.tclass))
                            return true;
                    }
        }
    }
    return false;
}

}  // namespace

bool CClass_IsMemberAccessible(ClassType *o, ClassType *n, ClassType *m, uint8_t a)
{
    if (accessibleNamedIn(o, n, m, a))
        return true;
    // The member may still be accessible when named in some base that is
    // itself accessible: a member of the base reaches its protected member
    // through a pointer to a class derived from it. Every class reachable
    // from `n` is tried once, depth first; the stack grows with the
    // hierarchy, however deep.
    std::vector<ClassType *> stack, seen;
    for (BaseClassRecord *b = n->bases; b; b = b->next)
        stack.push_back(b->base);
    while (!stack.empty()) {
        ClassType *b = stack.back();
        stack.pop_back();
        // A class reached by several routes is tried once, which keeps repeated diamonds from
        // multiplying the work.
        if (std::find(seen.begin(), seen.end(), b) != seen.end())
            continue;
        seen.push_back(b);
        // Named in the base, a protected member is reached as there: from a
        // class derived from the base (`DerivedA::x` for a static `x` of
        // their common base, read in `DerivedB`).
        uint8_t named = CClass_GetInheritedAccess(b, m, a);
        // Naming the member in a base helps only if the conversion from `n` to that base is itself
        // allowed, so both have to hold.
        if (named != kNoAccess && accessibleNamedIn(o, b, m, a) && CClass_IsBaseAccessible(n, b))
            return true;
        for (BaseClassRecord *bb = b->bases; bb; bb = bb->next)
            stack.push_back(bb->base);
    }
    return false;
}

// Treats the base as an open member of itself and asks what access it has when named in `n`. Codes
// 1 and 2 then pass only for members and friends of `n`.
bool CClass_IsBaseAccessible(ClassType *n, ClassType *b)
{
    uint8_t e = n == b ? 0 : CClass_GetInheritedAccess(n, b, 0);
    if (e == 0)
        return true;
    if (e == 1 || e == 2)
        return CClass_ContextIsFriendOrMember(n);
    return false;
}

// Reports a denied access and returns normally either way. The naming and declaring classes are
// required, while the object class, member and name may be null; access_errors chooses between
// error and warning.
void CClass_CheckPathAccess(ClassType *objectClass, ClassType *naming, ClassType *declaring, uint8_t access,
                            Object *member, NameNode *name)
{
    if (!naming || !declaring)
        internal(__LINE__);
    // An open member named in its own class needs no check. Access 0 with neither member nor name
    // marks a pure base conversion, as the casts request it, and only the route to the base is
    // tested.
    bool ok = naming == declaring && access == 0 ? true
              : (naming != declaring && access == 0 && !member && !name)
                  ? CClass_IsBaseAccessible(naming, declaring)
                  : CClass_IsMemberAccessible(objectClass, naming, declaring, access);
    if (ok)
        return;
    if (member) {
        if (copts.access_errors)
            CError_Error(282, static_cast<Type *>(naming), 0, member);
        else
            CError_Warning(282, static_cast<Type *>(naming), 0, member);
    } else {
        const char *text = name ? name->text : "";
        if (copts.access_errors)
            CError_Error(313, static_cast<Type *>(naming), 0, static_cast<Type *>(declaring), 0, text);
        else
            CError_Warning(313, static_cast<Type *>(naming), 0, static_cast<Type *>(declaring), 0, text);
    }
}

// Queues a check without an object class or member, so the replay reports it through the name
// alone.
void CClass_AppendDeferredAccess(ClassType *naming, ClassType *declaring, uint8_t access, NameNode *name)
{
    DeferredAccess d{naming, declaring, name, access, {}};
    CPrep_GetSourceRef(&d.position, nullptr);
    deferredAccess.push_back(d);
}

namespace {

void runAccessChecks(const std::vector<DeferredAccess> &checks, ClassType *tclass, Object *function);

}  // namespace

void CClass_CheckDeferredAccess(ClassType *tclass, Object *function)
{
    if (deferredAccess.empty())
        return;
    std::vector<DeferredAccess> checks;
    // The queue is emptied before the replay, so a check queued meanwhile goes into a fresh list
    // and cannot disturb the one being walked.
    checks.swap(deferredAccess);
    runAccessChecks(checks, tclass, function);
}

// The mark is the queue's length at this moment. Passing it to one of the Since functions later
// handles just the checks added after it and leaves earlier ones to the outer declaration.
size_t CClass_DeferredAccessMark() { return deferredAccess.size(); }

void CClass_CheckDeferredAccessSince(size_t mark, ClassType *tclass, Object *function)
{
    // Covers both an empty range and a mark that lies beyond a queue shortened in the meantime.
    if (mark >= deferredAccess.size())
        return;
    std::vector<DeferredAccess> checks(deferredAccess.begin() + std::ptrdiff_t(mark), deferredAccess.end());
    deferredAccess.resize(mark);
    runAccessChecks(checks, tclass, function);
}

void CClass_DropDeferredAccessSince(size_t mark)
{
    if (mark < deferredAccess.size())
        deferredAccess.resize(mark);
}

namespace {

void runAccessChecks(const std::vector<DeferredAccess> &checks, ClassType *tclass, Object *function)
{
    // The checks must run as if inside the given class and function, so both globals are replaced
    // for the duration and put back at the end.
    ClassType *outerClass = CScope_CurrentClass;
    Object *outerFunction = CScope_CurrentFunction;
    CScope_CurrentClass = tclass;
    CScope_CurrentFunction = function;
    // The active trap is taken away during the replay, so that denied accesses do not land in a
    // trap belonging to the surrounding work.
    ErrorTrap *trap = CError_Trap;
    CError_Trap = nullptr;
    for (const DeferredAccess &d : checks) {
        SourceRef before;
        CError_SetPosOverride(&d.position, &before);
        CClass_CheckPathAccess(nullptr, d.naming, d.declaring, d.access, nullptr, d.name);
        CError_RestorePosOverride(&before);
    }
    CError_Trap = trap;
    CScope_CurrentClass = outerClass;
    CScope_CurrentFunction = outerFunction;
}

}  // namespace

void CClass_DropDeferredAccess() { deferredAccess.clear(); }

// ---- this and data members -------------------------------------------------

Object *CClass_FindThisParameter()
{
    if (CScope_CurrentFunction && CScope_CurrentClass) {
        if (CScope_ThisAvailable)
            for (ObjectList *l = CFunc_Arguments; l; l = l->next)
                if (l->object && l->object->name == this_name_node)
                    return l->object;
        CError_Error(90);
        return nullptr;
    }
    CError_Error(copts.cplusplus ? 90 : 202);
    return nullptr;
}

ENode *CClass_CreateThisExpr()
{
    Object *self = CClass_FindThisParameter();
    if (!self)
        return nullptr;
    ENode *ref = CExpr_NewObjRefNode(self, true);
    // The reference node is the address of the parameter, which is why it has one pointer level
    // more than `this`; the EINDIRECT above it loads the value.
    ref->rtype = CDecl_NewPointerType(CDecl_NewPointerType(CScope_CurrentClass));
    ENode *e = CExpr_NewMonadicNode(ref, EINDIRECT);
    e->rtype = CDecl_NewPointerType(CScope_CurrentClass);
    return e;
}

// Copies the array levels and the pointer or member pointer below them, so its qualifiers can be
// changed without touching the declared type. For int *a[3] the array and pointer are new and int
// stays shared. Other types are returned as they are.
Type *CClass_CopyTypeChain(Type *type)
{
    if (type->kind == TK_POINTER) {
        auto *p = static_cast<PointerType *>(Mem_GlobalAlloc(sizeof(PointerType)));
        *p = *static_cast<PointerType *>(type);
        return p;
    }
    if (type->kind == TK_MEMBERPOINTER) {
        auto *m = static_cast<MemberPointerType *>(Mem_GlobalAlloc(sizeof(MemberPointerType)));
        *m = *static_cast<MemberPointerType *>(type);
        return m;
    }
    if (type->kind == TK_ARRAY) {
        auto *a = static_cast<ArrayType *>(Mem_GlobalAlloc(sizeof(ArrayType)));
        *a = *static_cast<ArrayType *>(type);
        a->element = CClass_CopyTypeChain(a->element);
        return a;
    }
    return type;
}

// Combines the qualifiers of the object with those of the member. For pointers they belong on the
// pointer type itself, so a modified copy is returned and *outQual carries only the member's own;
// for other types they come back through *outQual.
Type *CClass_MemberAccessQualifiers(Type *type, uint32_t qual, uint16_t objectFlags, uint32_t *outQual)
{
    uint32_t fromObject = objectFlags & ENODE_FLAG_QUALS;
    // A mutable member ignores the object's const but still takes on its volatile.
    if (qual & Q_MUTABLE)
        fromObject &= ENODE_FLAG_VOLATILE;
    Type *inner = stripArrays(type);
    if (fromObject && (inner->kind == TK_POINTER || inner->kind == TK_MEMBERPOINTER)) {
        Type *copy = CClass_CopyTypeChain(type);
        Type *in = stripArrays(copy);
        if (in->kind == TK_POINTER)
            static_cast<PointerType *>(in)->qual |= fromObject;
        else if (in->kind == TK_MEMBERPOINTER)
            static_cast<MemberPointerType *>(in)->qual |= fromObject;
        else
            internal(__LINE__);
        *outQual = qual & (Q_CONST | Q_VOLATILE);
        return copy;
    }
    *outQual = (qual | fromObject) & (Q_CONST | Q_VOLATILE);
    return type;
}

namespace {

// Picks the type used to read a bitfield that exactly fills 1, 2 or 4 bytes. The declared type is
// kept if its size fits, which in C also requires an integer type; otherwise signedness decides.
Type *unitType(Type *base, uint32_t bytes)
{
    if (base->size == bytes && (copts.cplusplus || base->kind == TK_INT))
        return base;
    bool isUnsigned = CParser_IsUnsignedType(base);
    switch (bytes) {
    case 1: return isUnsigned ? static_cast<Type *>(&stunsignedchar) : &stsignedchar;
    case 2: return isUnsigned ? static_cast<Type *>(&stunsignedshort) : &stsignedshort;
    default: return isUnsigned ? static_cast<Type *>(&stunsignedlong) : &stsignedlong;
    }
}

}  // namespace

// Rewrites the lvalue `lv` so that it designates the member at `offset` and returns the node to
// use. The node is changed in place, so the caller must not go on using it as the whole object.
ENode *CClass_AccessMember(ENode *lv, Type *type, uint32_t qual, int32_t offset)
{
    if (ENode *named = CTemplFunc_PatternMemberAccess(lv, type, offset))
        return named;
    ClassType *objectClass = lv->rtype && lv->rtype->kind == TK_CLASS ? static_cast<ClassType *>(lv->rtype) : nullptr;
    if (objectClass && (objectClass->flags & CLASS_FLAGS_HANDLEOBJECT)) {
        // For a handle object the address holds a pointer to the object, so one more load is
        // inserted before the member offset can be applied.
        lv->left->rtype = CDecl_NewPointerType(CDecl_NewPointerType(objectClass));
        ENode *inner = lv;
        lv = CExpr_NewMonadicNode(inner, EINDIRECT);
        inner->rtype = CDecl_NewPointerType(objectClass);
    }
    BitfieldType *declared = nullptr;
    if (type->kind == TK_BITFIELD) {
        auto *bf = static_cast<BitfieldType *>(type);
        Type *b = bf->bitfieldType;
        // In C++ an enum field must keep its enum type, so it becomes a plain access only when the
        // enum's size equals the field's width, and it is never narrowed.
        bool enumBase = copts.cplusplus && b->kind == TK_ENUM;
        uint32_t p = bf->offset, w = bf->bitlength;
        Type *plain = nullptr;
        // A field that fills an aligned byte, half or whole word is read as an ordinary member. A
        // width of 8 at bit 16 becomes a one-byte access 2 bytes further on.
        if (w == 8 && p % 8 == 0 && (!enumBase || b->size == 1)) {
            plain = unitType(b, 1);
            offset += int32_t(p / 8);
        } else if (w == 16 && (p == 0 || p == 16) && (!enumBase || b->size == 2)) {
            plain = unitType(b, 2);
            offset += int32_t(p / 8);
        } else if (w == 32 && p == 0 && (!enumBase || b->size == 4)) {
            plain = unitType(b, 4);
        } else if (!enumBase && bf->size > 1) {
            uint32_t k = p / 8;
            // A field that lies inside one byte is read through that byte. Width 3 at bit 10
            // covers bits 10 to 12, so the offset grows by 1 and the field starts at bit 2 of the
            // new unit.
            if (w < 8 && (p / 8) == ((p + w - 1) / 8)) {
                // The type is copied because the declared BitfieldType is shared by every access
                // to the member.
                auto *copy = static_cast<BitfieldType *>(Mem_GlobalAlloc(sizeof(BitfieldType)));
                *copy = *bf;
                copy->bitfieldType = CParser_IsUnsignedType(b) ? static_cast<Type *>(&stunsignedchar) : &stsignedchar;
                copy->size = 1;
                copy->offset = uint8_t(p - 8 * k);
                offset += int32_t(k);
                type = copy;
            } else if (bf->size != 2 && w < 16 && (p / 16) == ((p + w - 1) / 16)) {
                // the 16-bit half the field lies in; an 8-byte unit has four
                k = (p / 16) * 2;
                auto *copy = static_cast<BitfieldType *>(Mem_GlobalAlloc(sizeof(BitfieldType)));
                *copy = *bf;
                copy->bitfieldType = CParser_IsUnsignedType(b) ? static_cast<Type *>(&stunsignedshort) : &stsignedshort;
                copy->size = 2;
                // The bit position is made relative to the chosen half. Width 10 at bit 36 gives k
                // = 4, so the access moves 4 bytes on and starts at bit 4. Width 5 at bit 6
                // crosses a byte but fits the first half, so k is 0 and the position stays 6.
                copy->offset = uint8_t(p - 8 * k);
                offset += int32_t(k);
                type = copy;
            }
        }
        if (plain)
            type = plain;
        if (type != bf)
            declared = bf;
    }
    ENode *address = lv->left;
    // The offset is applied after the bitfield step, which may have increased it.
    if (offset) {
        Type *pt = address->rtype;
        if (!CExpr_AddToConstTerm(address, CInt64_FromLongLong(offset))) {
            address = CExpr_NewDiadicNode(address, CExpr_NewIntConst(&stunsignedlong, offset), EADD);
            address->rtype = pt;
        }
    }
    uint32_t q = 0;
    Type *memberType = type->kind == TK_BITFIELD ? type : CClass_MemberAccessQualifiers(type, qual, lv->flags, &q);
    if (type->kind == TK_BITFIELD) {
        // A bitfield's type is not copied for qualifiers, so they travel on the node's flags.
        // Combining them this way relies on the Q_ and ENODE_FLAG_ bits having the same values.
        q = (qual | (lv->flags & ENODE_FLAG_QUALS)) & (Q_CONST | Q_VOLATILE);
        if (qual & Q_MUTABLE)
            q = (qual | (lv->flags & ENODE_FLAG_VOLATILE)) & (Q_CONST | Q_VOLATILE);
        // The EBITFIELD node sits between the load and the address and carries the field's
        // position and width, while the load itself has the underlying type.
        ENode *b = CExpr_NewMonadicNode(address, EBITFIELD);
        b->rtype = type;
        lv->left = b;
        lv->rtype = static_cast<BitfieldType *>(type)->bitfieldType;
    } else {
        address->rtype = CDecl_NewPointerType(memberType);
        lv->left = address;
        lv->rtype = memberType;
    }
    // The object's qualifiers are replaced, not added to; otherwise the const of the object would
    // stick to a mutable member.
    lv->flags = uint16_t((lv->flags & ~ENODE_FLAG_QUALS) | (q & ENODE_FLAG_QUALS));
    // The unit read is the code generator's business; the language goes on
    // seeing the declared type.
    if (declared)
        CExpr_NoteBitfieldAccess(lv, declared->bitfieldType, declared->bitlength);
    return lv;
}

// Returns the member's offset, or -1 if not found, -2 if found through two bases, -3 if reached
// through a virtual base. Callers must test for these before using the result. *out may have been
// written even when the result is -2 or -3.
int32_t CClass_FindDataMemberOffset(ClassType *tclass, NameNode *name, ClassMember **out)
{
    // A member of the class itself hides those of the same name in its bases, so the bases are
    // searched only when this loop finds nothing.
    for (ClassMember *m = tclass->ivars; m; m = m->next)
        if (m->name == name) {
            if (out)
                *out = m;
            return m->offset;
        }
    int32_t result = -1;
    for (BaseClassRecord *b = tclass->bases; b; b = b->next) {
        int32_t r = CClass_FindDataMemberOffset(b->base, name, out);
        if (r == -1)
            continue;
        // These two codes are passed up unchanged, since adding a base offset would turn them into
        // a plausible offset.
        if (r == -2 || r == -3)
            return r;
        if (b->isVirtual)
            return -3;
        if (result != -1)
            return -2;
        // The result is relative to the class being searched: a member at 4 in a base at 8 gives
        // 12. The loop carries on, because a hit in a later base makes the name ambiguous.
        result = r + int32_t(b->offset);
    }
    return result;
}
