// Constructors: the code every constructor runs before its own
// statements (virtual-base pointers and virtual bases in the most-derived
// call, non-virtual bases, table pointers, construction displacements, data
// members), the compiler-made default and copy constructors, and the
// `this` expression of all implicit bodies.
#include <vector>

#include "FrontEnd/C/CExcept.h"
#include "FrontEnd/C/CABI.h"
#include "FrontEnd/C/CABIBody.h"
#include "FrontEnd/C/CClass.h"
#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CExpr.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CFunc.h"
#include "FrontEnd/C/CFuncCtorInit.h"
#include "FrontEnd/C/CInline.h"
#include "FrontEnd/C/CInt64.h"
#include "FrontEnd/C/CMangler.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/C/CSOM.h"
#include "FrontEnd/C/CScope.h"
#include "FrontEnd/Common/MemPool.h"
#include "FrontEnd/Common/NameTable.h"

namespace {

[[noreturn]] void internal(int line) { CError_Internal("FrontEnd/C/CABI", line); }

// Pointer positions stored once per function: table pointers (kind 0) and
// virtual-base pointers (kind 1); a position inside a virtual base is
// keyed by that base too.
struct StoreEntry {
    int32_t offset;
    uint8_t kind;
    ClassType *within;
};
std::vector<StoreEntry> gStores;
// The complete class whose constructor is being built.
ClassType *gComplete = nullptr;
// The class whose elements the array-construction loop builds.
ClassType *gLoopClass = nullptr;

bool claimStore(int32_t offset, uint8_t kind, ClassType *within)
{
    for (const StoreEntry &e : gStores)
        if (e.offset == offset && e.kind == kind && e.within == within)
            return false;
    gStores.push_back({offset, kind, within});
    return true;
}

Type *stripArrays(Type *t)
{
    while (t->kind == TK_ARRAY)
        t = static_cast<ArrayType *>(t)->element;
    return t;
}

ENode *addOffset(ENode *p, int32_t offset)
{
    if (!offset)
        return p;
    Type *t = p->rtype;
    if (CExpr_AddToConstTerm(p, CInt64_FromLongLong(offset)))
        return p;
    ENode *e = CExpr_NewDiadicNode(p, CExpr_NewIntConst(&stunsignedlong, offset), EADD);
    e->rtype = t;
    return e;
}

// The most-derived flag: the argument after `this`.
Object *mostDerivedArgument()
{
    ObjectList *a = CFunc_Arguments;
    if (!a || !a->next || !a->next->object || a->next->object->type->kind != TK_INT)
        internal(__LINE__);
    return a->next->object;
}

Object *thisArgument()
{
    if (!CFunc_Arguments || !CFunc_Arguments->object)
        internal(__LINE__);
    return CFunc_Arguments->object;
}

bool needsVBaseFlag(ClassType *k) { return !k->sominfo && (k->flags & CLASS_FLAGS_HAS_VBASES); }

bool callableWithoutArguments(Object *ctor)
{
    FunctionParam *p = CABI_GetFuncArgList(ctor->type);
    return !p || CDecl_IsListMarker(p) || (p->type == &stvoid && !p->next) || p->dexpr;
}

// The class's constructor callable without arguments; `any` tells whether
// it has constructors at all.
Object *defaultConstructor(ClassType *k, bool *any)
{
    Object *chosen = nullptr;
    *any = false;
    for (ScopeObjectList *l = CClass_Constructor(k); l; l = l->next) {
        if (CScope_EntryKind(l->object) != ENTRY_OBJECT)
            continue;
        auto *o = static_cast<Object *>(l->object);
        if (!o->type || o->type->kind != TK_FUNC || (static_cast<FunctionType *>(o->type)->flags & FUNC_FLAGS_TEMPLATE))
            continue;
        *any = true;
        if (!callableWithoutArguments(o))
            continue;
        if (chosen) {
            CError_Error(100);
            break;
        }
        chosen = o;
    }
    return chosen;
}

ENode *arrayElementConstruct(ENode *element, ENode *)
{
    bool noDefault = false;
    ENode *e = CABI_DefaultConstruct(gLoopClass, nullptr, element, true, false, &noDefault);
    return e ? e : CExpr_NewIntConst(&stsignedint, 0);
}

// Constructs `count` elements of `k` at `address` with `ctor`, destroyed
// by `dtor` when a later element fails.
void constructArray(ClassType *k, Object *ctor, Object *dtor, ENode *address, uint32_t count)
{
    if (dtor) {
        ENode *call = CExpr_FuncCallExpr6(
            CParser_Runtime.constructArray, address, CExpr_NewObjRefNode(CABI_ArrayHelperConstructor(k, ctor), true),
            CExpr_NewObjRefNode(dtor, true), CExpr_NewIntConst(CABI_GetSizeTType(), int32_t(k->size)),
            CExpr_NewIntConst(CABI_GetSizeTType(), int32_t(count)), nullptr);
        CABIBody_Append(call);
        return;
    }
    Type *pointer = CDecl_NewPointerType(k);
    address->rtype = pointer;
    // The end is folded into a tree of its own: `address` may be `this`
    // plus the member's offset, whose constant a shallow copy would share,
    // and the loop would then start at its end.
    ENode *end = addOffset(CInline_CopyExpression(address, 0), int32_t(k->size * count));
    if (end == address)
        internal(__LINE__);
    gLoopClass = k;
    Statement *last =
        CFunc_GenArrayLoop(CABIBody_Cursor(), pointer, address, end,
                           CExpr_NewIntConst(&stunsignedlong, int32_t(k->size)), nullptr, arrayElementConstruct);
    gLoopClass = nullptr;
    if (last)
        CABIBody_SetCursor(last);
}

CtorInitializer *initializerFor(CtorInitializer *list, Type *base, ClassMember *member)
{
    for (CtorInitializer *e = list; e; e = e->next)
        if ((base && !e->ismember && e->base == base) || (member && e->ismember && e->member == member)) {
            if (!e->built)
                internal(__LINE__);
            return e;
        }
    return nullptr;
}

// One base: its mem-initializer, a copy, or its default construction.
void constructBase(ClassType *c, ClassType *b, int32_t offset, bool isVirtual, bool copy, CtorInitializer *list)
{
    ENode *e;
    if (copy) {
        e = CABI_CopyBasePart(c, b, offset, true, isVirtual);
    } else if (CtorInitializer *entry = initializerFor(list, b, nullptr)) {
        e = entry->expression;
    } else {
        bool noDefault = false;
        e = CABI_DefaultConstruct(b, c, CABI_ThisExpr(b, offset), false, true, &noDefault);
        if (noDefault)
            CError_Error(114, static_cast<Type *>(c), 0, static_cast<Type *>(b), 0);
    }
    // A base without a constructor to call is built all the same: from here
    // on a throw destroys it.
    Object *dtor = CClass_Destructor(b);
    if (!e && !dtor)
        return;
    Statement *s = CABIBody_Append(e ? e : CExpr_NewIntConst(&stsignedint, 0));
    if (dtor)
        CExcept_RegisterMemberOrBase(s, thisArgument(), offset, dtor, isVirtual ? mostDerivedArgument() : nullptr, 0);
}

void constructMember(ClassType *c, ClassMember *m, CtorInitializer *list)
{
    CtorInitializer *entry = initializerFor(list, nullptr, m);
    // A value-initialised array of class objects is zero-filled where its
    // elements need it; its elements are then built as by default.
    if (entry && m->type->kind == TK_ARRAY && stripArrays(m->type)->kind == TK_CLASS) {
        if (entry->expression)
            CABIBody_Append(entry->expression);
        entry = nullptr;
    }
    if (entry) {
        if (!entry->expression)
            return;
        Statement *s = CABIBody_Append(entry->expression);
        Type *t = stripArrays(m->type);
        if (t->kind == TK_CLASS)
            if (Object *dtor = CClass_Destructor(static_cast<ClassType *>(t))) {
                auto *k = static_cast<ClassType *>(t);
                if (m->type->kind == TK_CLASS)
                    CExcept_RegisterMemberOrBase(s, thisArgument(), m->offset, dtor, nullptr, 1);
                else
                    CExcept_RegisterMemberArray(s, thisArgument(), m->offset, dtor, int32_t(m->type->size / k->size),
                                                int32_t(k->size));
            }
        return;
    }
    if (m->type->kind == TK_CLASS) {
        auto *k = static_cast<ClassType *>(m->type);
        bool noDefault = false;
        ENode *e = CABI_DefaultConstruct(k, nullptr, CABI_ThisExpr(k, m->offset), true, true, &noDefault);
        if (noDefault)
            CError_Error(115, static_cast<Type *>(c), 0, m->name ? m->name->text : "");
        if (Object *dtor = CClass_Destructor(k)) {
            Statement *s = CABIBody_Append(e ? e : CExpr_NewIntConst(&stsignedint, 0));
            CExcept_RegisterMemberOrBase(s, thisArgument(), m->offset, dtor, nullptr, 1);
        } else if (e) {
            CABIBody_Append(e);
        }
        return;
    }
    Type *t = stripArrays(m->type);
    if (m->type->kind != TK_ARRAY || t->kind != TK_CLASS)
        return;
    auto *k = static_cast<ClassType *>(t);
    if (!k->size)
        return;
    Object *dtor = CClass_Destructor(k);
    uint32_t count = m->type->size / k->size;
    if (CClass_Constructor(k)) {
        Object *ctor = CClass_DefaultConstructor(k);
        if (!ctor) {
            // One whose parameters all have default arguments.
            bool any = false;
            ctor = defaultConstructor(k, &any);
        }
        if (!ctor) {
            CError_Error(104);
            CError_Error(115, static_cast<Type *>(c), 0, m->name ? m->name->text : "");
            return;
        }
        Object *complete = dtor ? CABI_GetDestructorObject(dtor, DTOR_VARIANT_COMPLETE) : nullptr;
        constructArray(k, ctor, complete, CABI_ThisExpr(k, m->offset), count);
    } else if (dtor) {
        // Elements without a constructor are built all the same: from here
        // on a throw destroys them.
        CABIBody_Append(CExpr_NewIntConst(&stsignedint, 0));
    } else {
        return;
    }
    if (dtor)
        CExcept_RegisterMemberArray(CABIBody_Cursor(), thisArgument(), m->offset, dtor, int32_t(count),
                                    int32_t(k->size));
}

// A chain of loads through virtual-base pointers, shortest first.
bool findPath(ClassType *x, ClassType *v, CABIVBasePath *out, int depth)
{
    if (depth > 64)
        return false;
    for (BaseClassRecord *b = x->bases; b; b = b->next)
        if (b->isVirtual && b->base == v) {
            out->offsets[0] = int32_t(b->offset);
            out->count = 1;
            return true;
        }
    bool found = false;
    CABIVBasePath best{};
    for (BaseClassRecord *b = x->bases; b; b = b->next) {
        CABIVBasePath sub{};
        if (!findPath(b->base, v, &sub, depth + 1))
            continue;
        if (b->isVirtual) {
            if (sub.count >= 16)
                continue;
            for (int i = sub.count; i > 0; --i)
                sub.offsets[i] = sub.offsets[i - 1];
            sub.offsets[0] = int32_t(b->offset);
            ++sub.count;
        } else {
            sub.offsets[0] += int32_t(b->offset);
        }
        if (!found || sub.count < best.count) {
            best = sub;
            found = true;
        }
    }
    if (found)
        *out = best;
    return found;
}

// The virtual-base subobjects a walk has been through: each is one object,
// walked once however many paths lead to it.
std::vector<ClassType *> gWalked;

bool firstVisit(ClassType *vbase)
{
    for (ClassType *k : gWalked)
        if (k == vbase)
            return false;
    gWalked.push_back(vbase);
    return true;
}

ENode *initVBasePointers(ClassType *x, ClassType *v, int32_t o, ENode *e, int depth)
{
    if (depth > 64)
        return e;
    for (BaseClassRecord *b = x->bases; b; b = b->next)
        if (b->isVirtual && b->base == v && claimStore(o + int32_t(b->offset), 1, nullptr))
            e = CExpr_NewAssignment(
                CExpr_NewIndirection(CABI_ThisExpr(nullptr, o + int32_t(b->offset)), CDecl_NewPointerType(v)), e);
    for (BaseClassRecord *b = x->bases; b; b = b->next) {
        if (!b->isVirtual)
            e = initVBasePointers(b->base, v, o + int32_t(b->offset), e, depth + 1);
        else if (firstVisit(b->base))
            e = initVBasePointers(b->base, v, int32_t(CClass_GetVBase(gComplete, b->base)->offset), e, depth + 1);
    }
    return e;
}

}  // namespace

void CABI_ResetStoreList() { gStores.clear(); }

void CABI_ResetLifetimeState()
{
    gStores.clear();
    gStores.shrink_to_fit();
    gWalked.clear();
    gWalked.shrink_to_fit();
    gComplete = nullptr;
    gLoopClass = nullptr;
    CABIBody_SetCursor(nullptr);
}

ENode *CABI_ThisExpr(ClassType *k, int32_t offset)
{
    Object *self = thisArgument();
    if (!self->type || self->type->kind != TK_POINTER)
        internal(__LINE__);
    if (k && k->sominfo)
        return addOffset(CSOM_SomSelf(k, CExpr_NewObjectLValue(self)), offset);
    ENode *e = CExpr_NewObjectLValue(self);
    e->rtype = k ? static_cast<Type *>(CDecl_NewPointerType(k)) : &stvoidptr;
    if (k && (k->flags & CLASS_FLAGS_HANDLEOBJECT)) {
        e->rtype = CDecl_NewPointerType(e->rtype);
        e = CExpr_NewIndirection(e, CDecl_NewPointerType(k));
    }
    return addOffset(e, offset);
}

ENode *CABI_ConstructorCallNode(Object *ctor, ENode *address, ENode *mostDerived, ENodeList *args)
{
    auto *ft = static_cast<FunctionType *>(ctor->type);
    if (!ft || ft->kind != TK_FUNC || !CDecl_IsMemberFunctionType(ft))
        internal(__LINE__);
    ClassType *k = static_cast<MemberFunctionType *>(ft)->theclass;
    ENode *call = CABIBody_DirectCall(ctor, CDecl_NewPointerType(k));
    ENodeList *list = CExpr_NewENodeList(address);
    ENodeList *tail = list;
    if (needsVBaseFlag(k)) {
        tail->next = CExpr_NewENodeList(mostDerived ? mostDerived : CExpr_NewIntConst(&stunsignedint, 1));
        tail = tail->next;
    }
    FunctionParam *p = CABI_GetFuncArgList(ft);
    for (ENodeList *a = args; a; a = a->next) {
        tail->next = CExpr_NewENodeList(a->node);
        tail = tail->next;
        if (p && !CDecl_IsListMarker(p))
            p = p->next;
    }
    for (; p && !CDecl_IsListMarker(p) && p->type != &stvoid; p = p->next) {
        if (!p->dexpr)
            break;
        tail->next = CExpr_NewENodeList(CExpr_GetDefaultArgument(call->left, p));
        tail = tail->next;
    }
    call->args = list;
    return call;
}

ENode *CABI_DefaultConstruct(ClassType *k, ClassType *naming, ENode *p, bool mostDerived, bool check, bool *noDefault)
{
    *noDefault = false;
    bool any = false;
    Object *ctor = defaultConstructor(k, &any);
    if (!ctor) {
        *noDefault = any;
        return nullptr;
    }
    if (check)
        CClass_CheckPathAccess(nullptr, naming ? naming : k, k, ctor->access, ctor, nullptr);
    if (!p->rtype || p->rtype->kind != TK_POINTER)
        internal(__LINE__);
    return CABI_ConstructorCallNode(ctor, p, CExpr_NewIntConst(&stunsignedint, mostDerived ? 1 : 0), nullptr);
}

Object *CABI_GetDefaultCtorWrapper(ClassType *k)
{
    bool any = false;
    Object *ctor = defaultConstructor(k, &any);
    if (!ctor) {
        CError_Error(104);
        return nullptr;
    }
    if (!CDecl_IsMemberFunctionType(ctor->type))
        internal(__LINE__);
    NameNode *name = NameTable_GetName("__defctor");
    if (ScopeObjectList *l = CScope_FindName(k->members, name)) {
        auto *o = static_cast<Object *>(l->object);
        if (CScope_EntryKind(o) != ENTRY_OBJECT || !o->type || o->type->kind != TK_FUNC)
            internal(__LINE__);
        return o;
    }
    auto *t = static_cast<MemberFunctionType *>(Mem_GlobalAlloc(sizeof(MemberFunctionType)));
    Mem_Clear(t, sizeof(MemberFunctionType));
    t->kind = TK_FUNC;
    t->size = 4;
    t->result = &stvoidptr;
    t->flags = FUNC_FLAGS_METHOD;
    t->theclass = k;
    CDecl_SetDefaultCallConv(t);
    // The array helpers pass `this` alone; the wrapper passes the
    // most-derived flag itself.
    CDecl_AddThisParameter(t, k);
    Object *o = CParser_NewCompilerFunctionObject();
    o->name = name;
    o->type = t;
    o->qual = 0x80010;
    o->nspace = k->members;
    CScope_AddObject(k->members, name, o);
    CParser_QueueDeferredBody2(o, ctor);
    return o;
}

Object *CABI_GetHandleAllocator(ClassType *c)
{
    if (c->sominfo || !(c->flags & CLASS_FLAGS_HANDLEOBJECT))
        return nullptr;
    if (NameNode *newName = CMangler_OperatorCode(CTOK_NEW))
        for (ScopeObjectList *l = CScope_FindName(c->members, newName); l; l = l->next) {
            if (CScope_EntryKind(l->object) != ENTRY_OBJECT)
                continue;
            auto *o = static_cast<Object *>(l->object);
            if (!o->type || o->type->kind != TK_FUNC)
                continue;
            FunctionParam *p = CABI_GetFuncArgList(o->type);
            if (p && !CDecl_IsListMarker(p) && p->type == &stunsignedint && !p->next)
                return o;
        }
    return CParser_Runtime.newHandle;
}

Object *CABI_ArrayHelperConstructor(ClassType *k, Object *ctor)
{
    if (ctor && (needsVBaseFlag(k) || ctor != CClass_DefaultConstructor(k)))
        return CABI_GetDefaultCtorWrapper(k);
    return ctor;
}

ENode *CABI_InitVBasePointers(ClassType *x, ClassType *v, int32_t o, ENode *value)
{
    gWalked.clear();
    return initVBasePointers(x, v, o, value, 0);
}

bool CABI_FindVBasePath(ClassType *x, ClassType *v, CABIVBasePath *out)
{
    *out = CABIVBasePath{};
    return findPath(x, v, out, 0);
}

void CABI_StoreVTablePointers(CABIVTableContext *ctx)
{
    ClassType *complete = ctx->complete;
    if (ctx->current == complete && !ctx->virtualBase)
        gWalked.clear();
    if (ctx->store && claimStore(ctx->objectOffset, 0, ctx->virtualBase)) {
        ENode *table = CExpr_NewObjRefNode(complete->vtable->object, true);
        table->rtype = &stcharptr;
        ENode *value = addOffset(table, ctx->tableOffset + CABI_GetVTableAddressPoint(ctx->current));
        value->rtype = &stvoidptr;
        ENode *target;
        if (ctx->virtualBase) {
            ENode *base = CClass_BaseSubobjectAddress(CABI_ThisExpr(complete, 0), complete, ctx->virtualBase);
            target = addOffset(base, ctx->objectOffset);
        } else {
            target = CABI_ThisExpr(nullptr, ctx->objectOffset);
        }
        target->rtype = CDecl_NewPointerType(&stvoidptr);
        CABIBody_Append(CExpr_NewAssignment(CExpr_NewIndirection(target, &stvoidptr), value));
    }
    for (BaseClassRecord *b = ctx->current->bases; b; b = b->next) {
        if (!b->base->vtable)
            continue;
        CABIVTableContext sub = *ctx;
        sub.current = b->base;
        if (!b->isVirtual) {
            sub.objectOffset = ctx->objectOffset + int32_t(b->offset);
            sub.tableOffset = ctx->tableOffset + int32_t(b->vtableWord);
            sub.store = !b->noTablePointer;
        } else {
            if (!firstVisit(b->base))
                continue;
            VirtualBaseRecord *v = CClass_GetVBase(complete, b->base);
            sub.virtualBase = b->base;
            sub.objectOffset = 0;
            sub.tableOffset = int32_t(v->vtableWord);
            sub.store = 1;
        }
        CABI_StoreVTablePointers(&sub);
    }
}

void CABI_StoreCtorDisplacements(ClassType *c)
{
    // A local of the constructor or destructor being built, made for its
    // first displacement.
    Object *temp = nullptr;
    for (VirtualBaseRecord *v = c->vbases; v; v = v->next) {
        if (!v->constructionDisplacement)
            continue;
        CABIVBasePath path;
        if (!CABI_FindVBasePath(c, v->base, &path))
            internal(__LINE__);
        ENode *address = CABI_ThisExpr(nullptr, 0);
        for (int i = 0; i < path.count; ++i) {
            ENode *at = addOffset(address, path.offsets[i]);
            at->rtype = CDecl_NewPointerType(&stvoidptr);
            address = CExpr_NewIndirection(at, &stvoidptr);
        }
        if (!temp)
            temp = CFunc_NewTemporaryLocal(&stvoidptr);
        CABIBody_Append(CExpr_NewAssignment(CExpr_NewObjectLValue(temp), address));
        ENode *slot = addOffset(CExpr_NewObjectLValue(temp), CABI_GetCtorDispOffset(v->base, nullptr));
        slot->rtype = CDecl_NewPointerType(&stunsignedlong);
        ENode *difference = CExpr_NewDiadicNode(
            CExpr_MakeTypeConversion(CABI_ThisExpr(nullptr, int32_t(v->offset)), &stunsignedlong),
            CExpr_MakeTypeConversion(CExpr_NewObjectLValue(temp), &stunsignedlong), ESUB);
        difference->rtype = &stunsignedlong;
        CABIBody_Append(CExpr_NewAssignment(CExpr_NewIndirection(slot, &stunsignedlong), difference));
    }
}

int32_t CABI_FindNonVirtualBaseOffset(ClassType *c, ClassType *base, int32_t offset)
{
    if (c == base)
        return offset;
    for (BaseClassRecord *b = c->bases; b; b = b->next) {
        if (b->isVirtual)
            continue;
        int32_t found = CABI_FindNonVirtualBaseOffset(b->base, base, offset + int32_t(b->offset));
        if (found >= 0)
            return found;
    }
    return -1;
}

int32_t CABI_GetCtorDispOffset(ClassType *v, ClassType *s)
{
    int32_t offset = int32_t(v->sizeWithoutVBases);
    int32_t at = offset;
    if (s && s != v) {
        int32_t inner = CABI_FindNonVirtualBaseOffset(v, s, 0);
        if (inner < 0)
            internal(__LINE__);
        offset -= inner;
    }
    // The slot's padding follows the packing the virtual base was defined
    // under, not whatever is in force where a constructor or a table that
    // finds the slot happens to be generated.
    const uint8_t saved = copts.structalignment;
    if (v->eflags >> 4)
        copts.structalignment = uint8_t((v->eflags >> 4) - 1);
    const int32_t padding = CABI_AlignPadding(&stunsignedlong, 0, at);
    copts.structalignment = saved;
    return offset + padding;
}

void CABI_BuildConstructorCode(Statement *head, ClassType *c, bool copy, bool tryBlock)
{
    gComplete = c;
    CtorInitializer *list = nullptr;
    Statement *at = head;
    for (Statement *s = head->next; s; s = s->next)
        if (s->type == ST_EXPRESSION && s->expr && s->expr->type == ECTORINIT) {
            list = static_cast<CtorInitializer *>(s->expr->payload);
            s->type = ST_NOP;
            s->expr = nullptr;
            at = s;
            break;
        }
    CABIBody_SetCursor(at);

    if (Object *allocator = CABI_GetHandleAllocator(c)) {
        CodeLabel *ready = CFunc_NewLabel();
        ENode *self = CExpr_NewObjectLValue(thisArgument());
        ENode *nonNull = CExpr_NewDiadicNode(self, CExpr_NewIntConst(self->rtype, 0), ENOTEQU);
        nonNull->rtype = &stsignedint;
        CABIBody_Jump(ST_IFGOTO, nonNull, ready);
        ENode *made = CExpr_FuncCallExpr(allocator, CExpr_NewIntConst(&stunsignedint, int32_t(c->size)), nullptr,
                                         nullptr, nullptr);
        ENode *target = CExpr_NewObjectLValue(thisArgument());
        made->rtype = target->rtype;
        ENode *stored =
            CExpr_NewDiadicNode(CExpr_NewAssignment(target, made), CExpr_NewIntConst(target->rtype, 0), ENOTEQU);
        stored->rtype = &stsignedint;
        CABIBody_Jump(ST_IFGOTO, stored, ready);
        CABIBody_Statement(ST_RETURN);
        CABIBody_Label(ready);
    }
    if (tryBlock) {
        Statement *s = head;
        while (s && s->type != ST_BEGINCATCH)
            s = s->next;
        if (!s)
            internal(__LINE__);
        CABIBody_SetCursor(s);
    }
    if (!c->sominfo) {
        if (c->flags & CLASS_FLAGS_HAS_VBASES) {
            CodeLabel *skip = CFunc_NewLabel();
            ENode *flag = CExpr_NewDiadicNode(CExpr_NewObjectLValue(mostDerivedArgument()),
                                              CExpr_NewIntConst(&stunsignedint, 1), EAND);
            flag->rtype = &stunsignedint;
            ENode *set = CExpr_NewDiadicNode(flag, CExpr_NewIntConst(&stunsignedint, 0), ENOTEQU);
            set->rtype = &stsignedint;
            CABIBody_Jump(ST_IFNGOTO, set, skip);
            CABI_ResetStoreList();
            for (VirtualBaseRecord *v = c->vbases; v; v = v->next) {
                ENode *value = CABI_ThisExpr(v->base, int32_t(v->offset));
                ENode *e = CABI_InitVBasePointers(c, v->base, 0, value);
                if (e != value)
                    CABIBody_Append(e);
            }
            for (VirtualBaseRecord *v = c->vbases; v; v = v->next)
                constructBase(c, v->base, int32_t(v->offset), true, copy, list);
            CABIBody_Label(skip);
        }
        for (BaseClassRecord *b = c->bases; b; b = b->next)
            if (!b->isVirtual)
                constructBase(c, b->base, int32_t(b->offset), false, copy, list);
        if (c->vtable && !(c->flags & CLASS_FLAGS_NOVTABLE) && c->vtable->object) {
            CABI_ResetStoreList();
            CABIVTableContext context{};
            context.complete = context.current = c;
            context.store = 1;
            CABI_StoreVTablePointers(&context);
        }
        if (c->flags & CLASS_FLAGS_VBASE_CTOR_OFFSET)
            CABI_StoreCtorDisplacements(c);
    }
    if (copy)
        CABI_CopyMembers(c, true);
    else
        for (ClassMember *m = c->ivars; m; m = m->next)
            constructMember(c, m, list);
    if (!c->sominfo)
        for (Statement *s = head->next; s; s = s->next)
            if (s->type == ST_RETURN) {
                if (s->expr)
                    internal(__LINE__);
                s->expr = CABI_ThisExpr(nullptr, 0);
            }
    gComplete = nullptr;
}

void CABI_FinishConstructor(Object *function, Statement *head, bool copy, bool check, bool tryBlock)
{
    ClassType *c = CScope_CurrentClass;
    if (!c)
        internal(__LINE__);
    CABI_BuildConstructorCode(head, c, copy, tryBlock);
    CABIBody_Finish(function, head, check);
}

namespace {

void generateConstructor(ClassType *c, Object *ctor, bool copy)
{
    if (CError_AnyErrors || ctor->access == 3)
        return;
    if (c->eflags & 0x02)
        ctor->qual |= Q_DLLIMPORT;
    else if (c->eflags & 0x04)
        ctor->qual |= 0x21000;
    CABIBody_Generate(c, ctor, [&](Statement *head) {
        if (needsVBaseFlag(c))
            mostDerivedArgument()->name = CParser_GetUniqueName();
        Statement *r = CFunc_AppendStatement(ST_RETURN);
        (void)r;
        CABI_BuildConstructorCode(head, c, copy, false);
    });
}

}  // namespace

void CABI_GenerateDefaultConstructor(ClassType *c, Object *ctor) { generateConstructor(c, ctor, false); }

void CABI_GenerateCopyConstructor(ClassType *c, Object *ctor) { generateConstructor(c, ctor, true); }
