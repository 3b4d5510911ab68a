/*
 * Builds the types, constants and expressions of C++ pointers to members. A pointer to a data
 * member is a 4-byte word holding the member's offset plus one, with 0 as null; a pointer to a
 * member function is a 12-byte record of this-adjustment, virtual slot offset (-1 if not virtual)
 * and function address. Declarators produce the types, whose function part carries two hidden
 * parameters in front. A named member arrives as an EOBJACCESS node; `resolve` picks the member it
 * means, and the value can then be converted between related classes, compared, or applied to an
 * object. Data pointers are handled with plain integer arithmetic, while function records are
 * passed by address to the runtime's ptmf helpers.
 */
#include "FrontEnd/C/CMemberPointer.h"

#include <cstring>

#include "FrontEnd/C/CClass.h"
#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CExpr.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CFunc.h"
#include "FrontEnd/C/CInit.h"
#include "FrontEnd/C/CMachine.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/C/CPrep.h"
#include "FrontEnd/C/CScope.h"
#include "FrontEnd/C/CTemplFunc.h"
#include "FrontEnd/Common/MemPool.h"

namespace {

[[noreturn]] void internal(int line) { CError_Internal("FrontEnd/C/CMemberPointer", line); }

// The copy is shallow: a copied function type still shares its parameter nodes with the original.
// Callers may replace the head of the list in the copy but must not change the nodes.
template <class T> T *globalCopy(const T &record)
{
    auto *copy = static_cast<T *>(Mem_GlobalAlloc(sizeof(T)));
    std::memcpy(static_cast<void *>(copy), &record, sizeof(T));
    return copy;
}

MemberPointerType *newMemberPointer(Type *member, ClassType *tclass, uint32_t qual)
{
    auto *m = static_cast<MemberPointerType *>(Mem_GlobalAlloc(sizeof(MemberPointerType)));
    std::memset(static_cast<void *>(m), 0, sizeof *m);
    m->kind = TK_MEMBERPOINTER;
    // The size also tells the two representations apart later: CMemPtr_Convert refuses a
    // conversion between types of different size.
    m->size = member->kind == TK_FUNC ? 12 : 4;
    m->ty1 = member;
    m->ty2 = tclass;
    m->qual = qual;
    return m;
}

bool isMemberPointer(const Type *t) { return t && t->kind == TK_MEMBERPOINTER; }
// Accepts null and types of any kind, so callers can ask before they know that they have a member
// pointer.
bool isFunctionMember(const Type *t)
{
    return isMemberPointer(t) && static_cast<const MemberPointerType *>(t)->ty1->kind == TK_FUNC;
}

// The same value seen with another type of its size; an lvalue stays one.
ENode *retype(ENode *e, Type *type)
{
    // Constants and lvalues are copied, so the caller's node keeps its own type and an EINDIRECT
    // can still have its address taken. Other expressions are wrapped in a type-conversion node.
    if (e->type == EINTCONST || e->type == EINDIRECT) {
        ENode *c = CExpr_CopyNode(e);
        c->rtype = type;
        return c;
    }
    ENode *c = CExpr_NewMonadicNode(e, ETYPCON);
    c->rtype = type;
    return c;
}

ENode *ulongConst(int32_t value) { return CExpr_NewIntConst(&stunsignedlong, value); }

// A temporary of the function being compiled, as an lvalue; outside a
// function (static initializers) the expression's own temporary node.
ENode *temporary(Type *type)
{
    if (CScope_CurrentFunction)
        return CExpr_NewObjectLValue(CFunc_NewTemporaryLocal(type));
    ENode *d = CExpr_NewMonadicNode(CExpr_NewTempNode(type, true), EINDIRECT);
    d->rtype = type;
    return d;
}

// The address of a member-function pointer value; a value that is no lvalue
// is stored in a temporary first.
ENode *addressOf(ENode *e)
{
    if (e->type == EINDIRECT)
        return CExpr_MakeAddressOf(e, false);
    ENode *t = temporary(e->rtype);
    // Builds (t = e, &t). The comma makes the store happen before the address is used, and the
    // assignment gets its own copy of the temporary's node.
    ENode *assign = CExpr_NewDiadicNode(CExpr_CopyNode(t), e, EASS);
    assign->rtype = e->rtype;
    ENode *address = CExpr_MakeAddressOf(t, false);
    ENode *comma = CExpr_NewDiadicNode(assign, address, ECOMMA);
    comma->rtype = address->rtype;
    return comma;
}

// The runtime helpers receive every record address as a plain `void *`.
ENode *voidPointer(ENode *address)
{
    ENode *c = retype(address, &stvoidptr);
    return c;
}

// The type must be an integer: a data member pointer constant that happens to be 0 is already
// typed and is not taken for the literal.
bool isNullConstant(const ENode *e) { return e->type == EINTCONST && e->rtype->kind == TK_INT && CExpr_IsConstZero(e); }

// A method type names its class itself. Other functions, such as static members, are looked up
// through their namespace; the result is null for a function outside any class.
ClassType *ownerOf(Object *function)
{
    if (CDecl_IsMemberFunctionType(function->type))
        return static_cast<MemberFunctionType *>(function->type)->theclass;
    return function->nspace ? function->nspace->ownerClass : nullptr;
}

bool isNonStaticMember(Object *o) { return o->type && o->type->kind == TK_FUNC && CDecl_IsMemberFunctionType(o->type); }

// The function type a member-function pointer to `function` designates: its
// method type without its own `this`, with the two hidden parameters.
FunctionType *pointerFunctionType(Object *function)
{
    auto *method = static_cast<FunctionType *>(function->type);
    if (!method->args || CDecl_IsListMarker(method->args))
        internal(__LINE__);
    // For `int S::f(int)` the method's parameters are (this, int) and the result's are (object,
    // record, int). Working on a copy leaves the method's own type as declared.
    FunctionType *f = globalCopy(*method);
    f->args = method->args->next;
    f->flags &= ~uint32_t(FUNC_FLAGS_DEFINED | FUNC_FLAGS_METHOD);
    CMemPtr_AddHiddenParams(f);
    return f;
}

// A non-static member function's member-pointer constant: an anonymous
// static 12-byte object {0, -1, &f} or {0, slot offset, 0}.
ENode *functionConstant(Object *function, bool commit)
{
    ClassType *tclass = ownerOf(function);
    if (!tclass)
        internal(__LINE__);
    MemberPointerType *type = newMemberPointer(pointerFunctionType(function), tclass, 0);
    Object *o = CParser_NewDataObject();
    o->name = CParser_GetUniqueName();
    o->type = type;
    o->sclass = SCLASS_STATIC;
    o->datatype = DATA_KIND_DATA;
    o->nspace = CScope_GlobalNamespace;
    CScope_AddGlobalObject(o);
    // Without `commit` the object exists with its type and name but gets no data, and the function
    // is not marked as referenced.
    if (commit) {
        uint8_t data[12] = {};
        InitReloc *relocs = nullptr;
        ClassType *slotClass = nullptr;
        int32_t slot = 0;
        CMach_InitIntMem(&stsignedlong, CInt64_FromLongLong(0), data);
        // A virtual function is recorded by its slot offset with a zero address. If no slot is
        // found, the function is recorded by address like a non-virtual one.
        if (function->datatype == DATA_KIND_VFUNCTION && CParser_GetVirtualFunctionSlot(function, &slotClass, &slot)) {
            CMach_InitIntMem(&stsignedlong, CInt64_FromLongLong(slot), data + 4);
            CMach_InitIntMem(&stunsignedlong, CInt64_FromLongLong(0), data + 8);
        } else {
            CMach_InitIntMem(&stsignedlong, CInt64_FromLongLong(-1), data + 4);
            CMach_InitIntMem(&stunsignedlong, CInt64_FromLongLong(0), data + 8);
            // The address is not known yet, so the third word is written as 0 and a relocation at
            // byte 8 supplies it. Marking the function referenced goes with that use of its
            // address.
            relocs = static_cast<InitReloc *>(Mem_GlobalAlloc(sizeof(InitReloc)));
            *relocs = InitReloc{nullptr, function, 8, 0};
            function->flags |= OBJECT_FLAGS_REFERENCED;
        }
        CInit_DeclareData(o, data, relocs, 12);
    }
    return CExpr_DerefReference(CExpr_NewObjectLValue(o));
}

// The integer zero gives the caller a well-formed expression to go on with after the error.
ENode *zeroAfter(int error)
{
    CError_Error(error);
    return CExpr_NewIntZero();
}

Object *followAlias(Object *o)
{
    while (o->datatype == DATA_KIND_ALIAS && o->alias)
        o = static_cast<Object *>(o->alias);
    return o;
}

// A member function is reached as a pointer only through `&` applied to its
// qualified name; anything else is accepted with one warning.
void checkImplicitForm(CallInfo *info, Type *target)
{
    if (isMemberPointer(target) && !(info->flags[0] && (info->flags[2] & 2))) {
        CError_Warning(232);
        // Marking the node as the `&` form keeps a second resolution of the same node from warning
        // again.
        info->flags[0] = 1;
        info->flags[2] |= 2;
    }
}

void checkAccess(CallInfo *info, Object *function)
{
    ClassType *own = ownerOf(function);
    // Access is judged along the path from the class that was named to the class that holds the
    // member. With the extensions on, or when either class is unknown, the function's own class
    // stands for both.
    if (copts.cpp_extensions || !info->namingClass || !info->memberClass)
        CClass_CheckPathAccess(nullptr, own, own, function->access, function, nullptr);
    else
        CClass_CheckPathAccess(nullptr, info->namingClass, info->memberClass, function->access, function, nullptr);
}

}  // namespace

// ==== types ======================================================================

FunctionParam *CMemPtr_AddHiddenParams(FunctionType *type)
{
    // Changes the type in place, so callers pass a copy of their own. `int (int)` becomes (object,
    // record, int), and the returned second parameter is the one whose `next` is the first written
    // parameter. A lone `void` is dropped, as it would otherwise count as a third parameter.
    FunctionParam *rest = type->args;
    if (rest && !CDecl_IsListMarker(rest) && rest->type == &stvoid && !rest->next)
        rest = nullptr;
    // A private copy of the void pointer type takes the const, because `stvoidptr` is shared by
    // everything that uses it.
    auto *pointer = static_cast<PointerType *>(Mem_GlobalAlloc(sizeof(PointerType)));
    *pointer = stvoidptr;
    pointer->qual = Q_CONST;
    FunctionParam *second = CDecl_NewFuncParam();
    second->name = this_name_node;
    second->type = pointer;
    second->qual = Q_CONST;
    second->next = rest;
    FunctionParam *first = CDecl_NewFuncParam();
    first->name = this_name_node;
    first->type = pointer;
    // The function's own const and volatile are repeated on the object parameter, so they remain
    // visible in the parameter list.
    if (type->flags & FUNC_FLAGS_CONST)
        first->qual |= Q_CONST;
    if (type->flags & FUNC_FLAGS_VOLATILE)
        first->qual |= Q_VOLATILE;
    first->next = second;
    type->args = first;
    type->flags |= FUNC_FLAGS_MEMBER_POINTER;
    return second;
}

void CMemPtr_MakeMemberPointerType(DeclaratorInfo *info, ClassType *tclass)
{
    // The function type may be another's (a typedef's, a template
    // argument's): the hidden parameters go on a copy.
    Type *current = info->type;
    if (current->kind == TK_FUNC) {
        auto *copy = globalCopy(*static_cast<FunctionType *>(current));
        CMemPtr_AddHiddenParams(copy);
        current = copy;
    }
    MemberPointerType *m = newMemberPointer(current, tclass, 0);
    // The token that is current on entry is consumed first. Qualifiers after it, as in `S::*
    // const`, belong to the member pointer and not to the member.
    CurTokenCode = CPrep_NextToken();
    m->qual = CDecl_ParseCVQualifiers();
    info->type = m;
}

void CMemPtr_NewMemberPointerType(DeclaratorInfo *info, ClassType *tclass, uint32_t qual)
{
    // A template's `C::*`, C a parameter, holds the dependent type until an
    // instance gives the class.
    const bool isClass = tclass->kind == TK_CLASS;
    // The class fields may be read only when `tclass` really is a class, hence the `isClass` test
    // in front. On this error the declarator's type is left as it was.
    if (isClass && (tclass->flags & CLASS_FLAGS_HANDLEOBJECT)) {
        CError_Error(92);
        return;
    }
    // Here the type becomes `int` after the error, so the declaration goes on with a usable type.
    if (isClass && tclass->sominfo) {
        CError_Error(191);
        info->type = &stsignedint;
        return;
    }
    Type *current = info->type;
    if (current->kind == TK_FUNC) {
        auto *copy = globalCopy(*static_cast<FunctionType *>(current));
        CMemPtr_AddHiddenParams(copy);
        current = copy;
    }
    info->type = newMemberPointer(current, tclass, qual);
}

MemberFunctionType *CMemPtr_MakeMethodType(FunctionType *type, ClassType *tclass, bool isStatic)
{
    // A type that already is a method comes back unchanged, so calling this twice does not add a
    // second `this`.
    if (type->flags & FUNC_FLAGS_METHOD)
        return static_cast<MemberFunctionType *>(type);
    auto *m = static_cast<MemberFunctionType *>(Mem_GlobalAlloc(sizeof(MemberFunctionType)));
    std::memset(static_cast<void *>(m), 0, sizeof *m);
    // Only the FunctionType part is copied over the zeroed record; the class and the static mark
    // are then set on the new type, and the caller's type gets neither.
    static_cast<FunctionType &>(*m) = *type;
    m->theclass = tclass;
    m->isStatic = isStatic;
    constexpr uint32_t cv = FUNC_FLAGS_CONST | FUNC_FLAGS_VOLATILE;
    // A const or volatile qualifies `this`, so it is an error on a static member, a constructor or
    // a destructor. The method type is still built.
    if ((m->flags & cv) && (isStatic || (m->flags & (FUNC_FLAGS_CONSTRUCTOR | FUNC_FLAGS_DESTRUCTOR))))
        CError_Error(285);
    // A static member keeps the short form's meaning: no `this`, and the
    // implicit-this flag stays clear so that calls treat it as a plain function.
    if (!isStatic) {
        m->flags |= FUNC_FLAGS_METHOD;
        CDecl_AddThisParameter(m, tclass);
    }
    return m;
}

// ==== member-pointer constants ===================================================

Type *CMemPtr_WithoutHiddenParams(Type *pointed)
{
    // A data member's type has no parameters to drop (and no function's fields).
    if (!pointed || pointed->kind != TK_FUNC)
        return pointed;
    auto *ft = static_cast<FunctionType *>(pointed);
    // Undoes CMemPtr_AddHiddenParams. A type without the flag, or without two real parameters in
    // front, is returned as it is.
    if (!(ft->flags & FUNC_FLAGS_MEMBER_POINTER) || !ft->args || CDecl_IsListMarker(ft->args) || !ft->args->next ||
        CDecl_IsListMarker(ft->args->next))
        return pointed;
    FunctionType *f = globalCopy(*ft);
    f->args = ft->args->next->next;
    // (object, record, int) gives (int), while (object, record) alone gives (void), the form in
    // which an empty parameter list is written.
    if (!f->args) {
        f->args = CDecl_NewFuncParam();
        f->args->type = &stvoid;
    }
    f->flags &= ~uint32_t(FUNC_FLAGS_MEMBER_POINTER);
    return f;
}

namespace {

// The member a member-pointer name stands for; with `chosenOut` a chosen
// non-static member function is handed back instead of its constant.
ENode *resolve(ENode *node, Type *target, bool commit, bool allowLoose, Object **chosenOut)
{
    if (node->type != EOBJACCESS)
        internal(__LINE__);
    auto *info = static_cast<CallInfo *>(node->payload);
    // Without this flag the node does not name a member as a value, and it goes back untouched.
    if (!info->flags[1])
        return node;
    if (!info->candidates)
        internal(__LINE__);
    if (!copts.cpp_extensions) {
        if (info->object)
            return zeroAfter(232);
        checkImplicitForm(info, target);
    }
    // The first candidate decides the case: a data member is settled at once, while functions
    // still have to be chosen among.
    void *first = info->candidates->object;
    if (CScope_EntryKind(first) == ENTRY_MEMBERVAR) {
        auto *member = static_cast<MemberVarEntry *>(first);
        if (info->namingClass && info->memberClass)
            CClass_CheckPathAccess(nullptr, info->namingClass, info->memberClass, member->access, nullptr,
                                   member->name);
        ClassType *tclass = info->memberClass ? info->memberClass : info->namingClass;
        if (!tclass || !member->member)
            internal(__LINE__);
        // The offset is stored plus one, so a member at offset 0 has the value 1 and differs from
        // null; one at offset 8 has the value 9. CMemPtr_DataMemberAccess takes the one off again.
        ENode *c = CExpr_NewIntConst(newMemberPointer(member->type, tclass, 0), member->member->offset + 1);
        c->flags = uint16_t(member->qual & ENODE_FLAG_QUALS);
        return c;
    }
    if (target && !isMemberPointer(target))
        return zeroAfter(232);

    Object *chosen = nullptr;
    if (!target && info->templateArgs) {
        // `&S::f<int>`: the explicit arguments name the instance.
        chosen = CMemPtr_NamedInstance(node);
        if (!chosen) {
            if (commit)
                CError_Error(47);
            return CExpr_NewIntZero();
        }
        if (commit)
            CTemplFunc_UseInstance(chosen);
        // A static member function has no `this`, so its value is an ordinary function and not a
        // record.
        if (!isNonStaticMember(chosen))
            return CExpr_DerefReference(CExpr_NewObjectLValue(chosen));
    } else if (!target) {
        // With no target type nothing can choose between overloads, so any further function among
        // the candidates makes the name ambiguous.
        for (ScopeObjectList *l = info->candidates->next; l; l = l->next)
            if (CScope_EntryKind(l->object) == ENTRY_OBJECT) {
                CError_Error(100);
                return CExpr_NewIntZero();
            }
        if (CScope_EntryKind(first) != ENTRY_OBJECT)
            internal(__LINE__);
        chosen = followAlias(static_cast<Object *>(first));
        if (!chosen->type || chosen->type->kind != TK_FUNC)
            internal(__LINE__);
        auto *ft = static_cast<FunctionType *>(chosen->type);
        if (!isNonStaticMember(chosen))
            return CExpr_DerefReference(CExpr_NewObjectLValue(chosen));
        // A member template named without arguments has nothing to deduce
        // from.
        if (ft->flags & FUNC_FLAGS_TEMPLATE)
            return zeroAfter(47);
    } else {
        auto *mt = static_cast<MemberPointerType *>(target);
        // The first pass wants an exact match with the target's function type. The second runs
        // only with `allowLoose` and after the first found nothing; it drops the match, but still
        // needs a single function to remain.
        for (int pass = 0; pass < 2 && !chosen; ++pass) {
            if (pass == 1 && !allowLoose)
                break;
            for (ScopeObjectList *l = info->candidates; l; l = l->next) {
                if (CScope_EntryKind(l->object) != ENTRY_OBJECT)
                    continue;
                Object *o = followAlias(static_cast<Object *>(l->object));
                if (!isNonStaticMember(o))
                    continue;
                auto *ft = static_cast<FunctionType *>(o->type);
                if (ft->flags & FUNC_FLAGS_TEMPLATE) {
                    // A member template is the instance deduced from the target.
                    if (mt->ty1->kind != TK_FUNC)
                        continue;
                    // The hidden parameters are taken off the target first, so the template's
                    // arguments are deduced from the signature as it was written.
                    o = CTemplFunc_InstantiateForType(o, CMemPtr_WithoutHiddenParams(mt->ty1),
                                                      static_cast<TemplArg *>(info->templateArgs));
                    if (!o)
                        continue;
                } else if (info->templateArgs) {
                    // Explicit template arguments can only mean a template, so ordinary overloads
                    // are passed over.
                    continue;
                }
                // The candidate's type is given its hidden parameters too, so that both sides have
                // the same shape when compared.
                if (pass == 0 && mt->ty1->kind == TK_FUNC && !CParser_IsSameMemberType(mt->ty1, pointerFunctionType(o)))
                    continue;
                // A function cannot match a data member target exactly. A cast can still pick one
                // in the loose pass, and CMemPtr_Convert then rejects it by its size.
                if (pass == 0 && mt->ty1->kind != TK_FUNC)
                    continue;
                // Meeting the same function again, for instance through an alias, is no ambiguity;
                // a second, different one is.
                if (chosen && chosen != o) {
                    if (commit)
                        CError_Error(100);
                    return CExpr_NewIntZero();
                }
                chosen = o;
            }
        }
        if (!chosen) {
            if (commit)
                CError_Error(47);
            return CExpr_NewIntZero();
        }
        if (commit)
            CTemplFunc_UseInstance(chosen);
    }
    chosen = followAlias(chosen);
    // The address of a destructor cannot be taken, however it was chosen.
    if (static_cast<FunctionType *>(chosen->type)->flags & FUNC_FLAGS_DESTRUCTOR)
        return zeroAfter(47);
    if (commit)
        checkAccess(info, chosen);
    // A null result means that `*chosenOut` is set. A non-null result is a finished value instead:
    // a data member, a static function, the untouched node or the zero after an error.
    if (chosenOut) {
        *chosenOut = chosen;
        return nullptr;
    }
    return functionConstant(chosen, commit);
}

}  // namespace

// Finds the one instance that the explicit arguments select. The result is null when no candidate
// accepts them and also when two different ones do.
Object *CMemPtr_NamedInstance(ENode *node)
{
    if (node->type != EOBJACCESS)
        return nullptr;
    auto *info = static_cast<CallInfo *>(node->payload);
    if (!info->templateArgs)
        return nullptr;
    Object *chosen = nullptr;
    for (ScopeObjectList *l = info->candidates; l; l = l->next) {
        if (CScope_EntryKind(l->object) != ENTRY_OBJECT)
            continue;
        Object *o = CTemplFunc_InstanceForArgs(followAlias(static_cast<Object *>(l->object)),
                                               static_cast<TemplArg *>(info->templateArgs));
        if (!o || o == chosen)
            continue;
        if (chosen)
            return nullptr;
        chosen = o;
    }
    return chosen;
}

// Tells which non-static member function a name stands for, without building its constant. Data
// members, static functions and failed choices all give null.
Object *CMemPtr_ChosenFunction(ENode *node, Type *target, bool commit)
{
    if (node->type != EOBJACCESS)
        return nullptr;
    auto *info = static_cast<CallInfo *>(node->payload);
    if (!info || !info->flags[1] || !info->candidates || CScope_EntryKind(info->candidates->object) == ENTRY_MEMBERVAR)
        return nullptr;
    Object *chosen = nullptr;
    if (resolve(node, target, commit, false, &chosen))
        return nullptr;
    return chosen;
}

// The type that `&` of this function has: a member pointer into the function's own class, or the
// plain function type when it takes no `this`.
Type *CMemPtr_ValueType(Object *function)
{
    if (!isNonStaticMember(function))
        return function->type;
    return newMemberPointer(pointerFunctionType(function), ownerOf(function), 0);
}

ENode *CMemPtr_ResolveObjAccess(ENode *node, Type *target, int, bool commit, bool allowLoose)
{
    if (!CTemplFunc_ReadsPatternMembers())
        return resolve(node, target, commit, allowLoose, nullptr);
    // A member of a class template whose body is read packed: its offset
    // and function are the instance's, so the name is kept for it; no
    // constant is made for the template's own function.
    Object *chosen = nullptr;
    // Asking for the function instead of its constant keeps a global object from being created for
    // a name that is kept as it stands.
    ENode *value = resolve(node, target, commit, allowLoose, &chosen);
    if (ENode *kept = CTemplFunc_PatternMemberPointer(node, value ? value->rtype : CMemPtr_ValueType(chosen))) {
        if (value)
            kept->flags = value->flags;
        return kept;
    }
    return value ? value : functionConstant(chosen, commit);
}

// Null means that `words` holds the record, with `*function` naming the function whose address
// belongs in the third word. Any other result is an expression the caller must use instead, and
// `words` is then not filled.
ENode *CMemPtr_ConstantRecord(ENode *value, MemberPointerType *type, int32_t words[3], Object **function)
{
    *function = nullptr;
    if (value->type != EOBJACCESS || type->ty1->kind != TK_FUNC)
        return value;
    Object *chosen = nullptr;
    if (ENode *other = resolve(value, type, true, false, &chosen))
        return other;
    ClassType *own = ownerOf(chosen);
    int32_t adjustment = 0;
    if (own != type->ty2) {
        // Reached through a base: the object's address moves to the base
        // the function belongs to, when that is a fixed distance.
        ClassPath *path = CClass_FindBaseClassPath(type->ty2, own, nullptr, nullptr);
        // A missing path and one without a fixed offset both end up negative. The constant
        // returned then is that of the function's own class, with no adjustment applied.
        adjustment = path ? CClass_GetPathOffset(path) : -1;
        if (adjustment < 0)
            return functionConstant(chosen, true);
    }
    ClassType *slotClass = nullptr;
    int32_t slot = 0;
    // For a function from a base at offset 8 the words are {8, 4, 0} if it is virtual with slot
    // offset 4, and {8, -1, 0} plus `*function` if it is not.
    words[0] = adjustment;
    if (chosen->datatype == DATA_KIND_VFUNCTION && CParser_GetVirtualFunctionSlot(chosen, &slotClass, &slot)) {
        words[1] = slot;
        words[2] = 0;
    } else {
        words[1] = -1;
        words[2] = 0;
        *function = chosen;
        chosen->flags |= OBJECT_FLAGS_REFERENCED;
    }
    return nullptr;
}

ENode *CMemPtr_NullMemberPointer(MemberPointerType *type)
{
    // A null data pointer is simply 0, which no real member uses. A null function pointer is the
    // runtime's shared null record, read through a new node that is given the wanted type.
    if (type->ty1->kind != TK_FUNC)
        return CExpr_NewIntConst(type, 0);
    ENode *e = CExpr_NewObjectLValue(CParser_Runtime.ptmfNull);
    e->rtype = type;
    return e;
}

// Gives a type to the operands that have none yet, literal zeros and member names. A value that
// already is a member pointer is returned as it is, and changing its class is left to
// CMemPtr_Convert.
ENode *CMemPtr_ConvertOperand(ENode *expr, MemberPointerType *type, bool commit, bool allowLoose)
{
    if (isNullConstant(expr))
        return CMemPtr_NullMemberPointer(type);
    if (expr->type == EOBJACCESS)
        return CMemPtr_ResolveObjAccess(expr, type, 0, commit, allowLoose);
    return expr;
}

// ==== conversions ================================================================

ENode *CMemPtr_Convert(ENode *expr, MemberPointerType *from, MemberPointerType *to, bool commit)
{
    if (!from->ty2 || from->ty2->kind != TK_CLASS || !to->ty2 || to->ty2->kind != TK_CLASS)
        internal(__LINE__);
    // A data member pointer and a member-function record never stand for
    // each other, not even in one class.
    if (from->size != to->size) {
        CError_Error(148, static_cast<Type *>(from), 0u, static_cast<Type *>(to), 0u);
        return CExpr_NewIntZero();
    }
    // Within one class the stored value stays the same, whatever the member types are, so only the
    // type changes.
    if (from->ty2 == to->ty2)
        return retype(expr, to);
    if (ENode *kept = CTemplFunc_PatternMemberPointer(expr, to))
        return kept;
    int16_t depth = 0;
    uint8_t ambiguous = 0;
    bool negate = false;
    // A pointer to a member of a base becomes a pointer to a member of a
    // class derived from it: the path runs from the target's class.
    ClassPath *path = CClass_FindBaseClassPath(to->ty2, from->ty2, &depth, &ambiguous);
    if (path) {
        if (commit)
            CClass_CheckPathAccess(nullptr, to->ty2, from->ty2, 0, nullptr, nullptr);
    } else {
        // The other direction, from a derived class to its base, uses the same distance with the
        // opposite sign.
        path = CClass_FindBaseClassPath(from->ty2, to->ty2, &depth, &ambiguous);
        negate = true;
        if (path && commit)
            CClass_CheckPathAccess(nullptr, from->ty2, to->ty2, 0, nullptr, nullptr);
    }
    if (!path) {
        CError_Error(148, static_cast<Type *>(from), 0u, static_cast<Type *>(to), 0u);
        return CExpr_NewIntZero();
    }
    if (ambiguous) {
        CError_Error(322, static_cast<Type *>(from), 0u, static_cast<Type *>(to), 0u);
        return CExpr_NewIntZero();
    }
    int32_t offset = CClass_GetPathOffset(path);
    // A negative path offset means there is no fixed distance to add, so the conversion is
    // refused.
    if (offset < 0) {
        CError_Error(148, static_cast<Type *>(from), 0u, static_cast<Type *>(to), 0u);
        return CExpr_NewIntZero();
    }
    // With B at offset 8 in D, a pointer to the member at offset 4 of B holds 5 and becomes 13 for
    // D. Going back adds -8 and gives 5 again.
    if (negate)
        offset = -offset;
    if (offset == 0)
        return retype(expr, to);
    if (to->ty1->kind == TK_FUNC) {
        // The helper gets the distance, the source record and a temporary, and the pointer it
        // returns is read as the converted value. Passing addresses is why a source that is no
        // lvalue is stored first.
        ENode *temp = CExpr_MakeAddressOf(temporary(to), false);
        ENode *call = CExpr_FuncCallExpr(CParser_Runtime.ptmfCast, CExpr_NewIntConst(&stsignedlong, offset),
                                         voidPointer(addressOf(expr)), voidPointer(temp), nullptr);
        call->rtype = CDecl_NewPointerType(to);
        ENode *d = CExpr_NewMonadicNode(call, EINDIRECT);
        d->rtype = to;
        return d;
    }
    if (expr->type == EINTCONST) {
        ENode *c = CExpr_CopyNode(expr);
        // Null must stay null: adding the distance to 0 would turn it into a pointer to some
        // member. The sum is taken in unsigned arithmetic, so a negative distance wraps to the
        // right value.
        if (!CExpr_IsConstZero(c))
            c->intval = CInt64_FromULongLong(uint32_t(c->intval.lo + uint32_t(offset)));
        c->rtype = to;
        return c;
    }
    // The value is read once: (t = e) != 0 ? t + d : 0.
    ENode *temp = temporary(&stunsignedlong);
    // Each use gets its own copy of the indirection and of the address below it, so the assignment
    // and the sum share no nodes.
    auto lvalue = [&] {
        ENode *c = CExpr_CopyNode(temp);
        c->left = CExpr_CopyNode(temp->left);
        return c;
    };
    ENode *assign = CExpr_NewDiadicNode(lvalue(), retype(expr, &stunsignedlong), EASS);
    assign->rtype = &stunsignedlong;
    ENode *test = CExpr_NewDiadicNode(assign, ulongConst(0), ENOTEQU);
    CExpr_SetTruthResultType(test);
    ENode *sum = CExpr_NewDiadicNode(lvalue(), ulongConst(offset), EADD);
    sum->rtype = &stunsignedlong;
    ENode *cond = CExpr_NewENode(ECOND);
    cond->left = test;
    cond->right = sum;
    cond->third = ulongConst(0);
    cond->rtype = &stunsignedlong;
    // Added up in a wider type and capped at 200, since the cost field has only eight bits and
    // would wrap.
    unsigned cost = unsigned(test->cost) + 1 + sum->cost;
    cond->cost = uint8_t(cost > 200 ? 200 : cost);
    return retype(cond, to);
}

ENode *CMemPtr_CastMemberPointer(ENode *expr, MemberPointerType *type, uint32_t qual)
{
    if (!isMemberPointer(expr->rtype)) {
        // A cast names its target outright, so a function name may also match loosely here.
        if (expr->type == EOBJACCESS)
            expr = CMemPtr_ResolveObjAccess(expr, type, 0, false, true);
        else if (isNullConstant(expr))
            expr = CMemPtr_NullMemberPointer(type);
    }
    if (!isMemberPointer(expr->rtype))
        return zeroAfter(65);
    // Without `commit` the access along the class path is not checked for an explicit cast.
    ENode *e = CMemPtr_Convert(expr, static_cast<MemberPointerType *>(expr->rtype), type, false);
    // The qualifiers of the cast replace those of the operand.
    e->flags = uint16_t((e->flags & ~ENODE_FLAG_QUALS) | (qual & ENODE_FLAG_QUALS));
    return e;
}

// ==== comparisons ================================================================

ENode *CMemPtr_CompareMemberPointers(uint8_t kind, ENode *left, ENode *right)
{
    bool l = isMemberPointer(left->rtype), r = isMemberPointer(right->rtype);
    if (!l && !r)
        internal(__LINE__);
    auto build = [kind](ENode *a, ENode *b) { return kind == EEQU ? CExpr_EquExpr(a, b) : CExpr_NotEquExpr(a, b); };
    if (l && r) {
        auto *lt = static_cast<MemberPointerType *>(left->rtype), *rt = static_cast<MemberPointerType *>(right->rtype);
        // The left operand is brought to the right one's type, whether that means going to a
        // derived class or to a base.
        if (!CParser_TypesMatch(lt, rt))
            left = CMemPtr_Convert(left, lt, rt, true);
        // Data member pointers are single words, so equal members compare equal and null equals
        // null as plain unsigned numbers.
        if (!isFunctionMember(right->rtype))
            return build(retype(left, &stunsignedlong), retype(right, &stunsignedlong));
    } else {
        ENode *other = l ? right : left;
        // Besides a second member pointer, only a literal zero may stand on the other side.
        if (!isNullConstant(other))
            return zeroAfter(45);
        ENode *pointer = l ? left : right;
        if (!isFunctionMember(pointer->rtype))
            return build(retype(pointer, &stunsignedlong), ulongConst(0));
    }
    ENode *call;
    if (l && r && !isNullConstant(left) && !isNullConstant(right))
        call = CExpr_FuncCallExpr(CParser_Runtime.ptmfCompare, voidPointer(addressOf(left)),
                                  voidPointer(addressOf(right)), nullptr, nullptr);
    else
        call = CExpr_FuncCallExpr(CParser_Runtime.ptmfTest, voidPointer(addressOf(l ? left : right)), nullptr, nullptr,
                                  nullptr);
    call->cost = 4;
    // Both helpers yield a true value for "different" or "not null". That is the answer for != as
    // it stands, and for == it is negated.
    if (kind != EEQU)
        return call;
    ENode *n = CExpr_NewMonadicNode(call, ELOGNOT);
    CExpr_SetTruthResultType(n);
    return n;
}

// ==== .* and ->* =================================================================

ENode *CMemPtr_DataMemberAccess(Type *memberType, uint32_t qual, ENode *object, ENode *memberPointer)
{
    if (object->type != EINDIRECT || !object->rtype || object->rtype->kind != TK_CLASS)
        internal(__LINE__);
    ENode *address = object->left;
    Type *addressType = address->rtype;
    // Takes off the one that the constant added. For an object at 0x1000 and the value 9, the
    // member is at 0x1000 + 8 = 0x1008.
    ENode *offset = CExpr_AddExpr(retype(memberPointer, &stunsignedlong), CExpr_NewIntConst(&stunsignedlong, -1));
    // The address is added to as an unsigned number; as a class pointer it would be scaled by the
    // size of the class.
    ENode *sum = retype(CExpr_AddExpr(retype(address, &stunsignedlong), offset), addressType);
    ENode *lvalue = CExpr_NewENode(EINDIRECT);
    // A bit-field is read through its underlying type, with an EBITFIELD node between the
    // indirection and the address to keep the field's own type.
    if (memberType->kind == TK_BITFIELD) {
        auto *bf = static_cast<BitfieldType *>(memberType);
        sum->rtype = CDecl_NewPointerType(bf->bitfieldType);
        ENode *b = CExpr_NewMonadicNode(sum, EBITFIELD);
        b->rtype = memberType;
        lvalue->left = b;
        lvalue->rtype = bf->bitfieldType;
    } else {
        sum->rtype = CDecl_NewPointerType(memberType);
        lvalue->left = sum;
        lvalue->rtype = memberType;
    }
    lvalue->cost = lvalue->left->cost;
    lvalue->flags = uint16_t(qual & ENODE_FLAG_QUALS);
    return CExpr_DerefReference(lvalue);
}

ENode *CMemPtr_NewMFPointerNode(int, ENode *object, ENode *memberPointer)
{
    if (object->type != EINDIRECT || !object->rtype || object->rtype->kind != TK_CLASS)
        internal(__LINE__);
    // The node only holds the object and the pointer together until CMemPtr_CallMFPointer turns it
    // into a call. Its type is void because it has no value of its own.
    ENode *e = CExpr_NewENode(EMFPOINTER);
    e->left = object;
    e->right = memberPointer;
    e->rtype = &stvoid;
    e->cost = 4;
    return e;
}

ENode *CMemPtr_CallMFPointer(ENode *node, ENodeList *arguments)
{
    if (node->type != EMFPOINTER || !isFunctionMember(node->right->rtype))
        internal(__LINE__);
    auto *type = static_cast<FunctionType *>(static_cast<MemberPointerType *>(node->right->rtype)->ty1);
    ENode *pointerAddress = addressOf(node->right);
    if (!pointerAddress->rtype || pointerAddress->rtype->kind != TK_POINTER)
        internal(__LINE__);
    // `(s.*pm)(5)` becomes helper(&s, &pm, 5). The first two arguments must stand in the order of
    // the hidden parameters.
    ENodeList *all = CExpr_NewENodeList(CExpr_MakeAddressOf(node->left, false));
    all->next = CExpr_NewENodeList(voidPointer(pointerAddress));
    all->next->next = arguments;
    FunctionParam *p = type->args;
    for (ENodeList *a = all; a; a = a->next) {
        // The parameters have run out while arguments remain.
        if (!p) {
            CError_Error(63);
            return CExpr_NewIntZero();
        }
        // `p` is not moved past a list marker, so every further argument is promoted in the same
        // way.
        if (p == &CDecl_EllipsisParam || p == &CDecl_OldStyleParam) {
            a->node = CExpr_PromoteVarArg(a->node, p == &CDecl_EllipsisParam);
            continue;
        }
        // The two hidden arguments are built to their parameters' types.
        if (a != all && a != all->next)
            a->node = CExpr_ConvertForInit(a->node, p->type, p->qual, true);
        p = p->next;
    }
    // Parameters left over need default values. Testing the first is enough, since in C++ those
    // after a defaulted parameter have defaults as well.
    if (p && !CDecl_IsListMarker(p) && !p->dexpr) {
        CError_Error(63);
        return CExpr_NewIntZero();
    }
    // Every such call goes to one runtime helper, which is given the type of the pointed-to
    // function so that the result and the parameters are those of the real target. The remaining
    // parameters are handed on for their defaults to be filled in.
    ENode *helper = CExpr_NewObjRefNode(CParser_Runtime.ptmfStaticCall, true);
    helper->rtype = CDecl_NewPointerType(type);
    return CExpr_DerefReference(CExpr_MakeCallWithDefaults(helper, all, type, CDecl_IsListMarker(p) ? nullptr : p));
}
