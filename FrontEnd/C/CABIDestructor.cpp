// Destructors: the variants of a class's destructor, calls of them, and
// the statements of every destructor body (the compiler-made variants in
// full, and the member and base destruction after a user-written body).
#include <vector>

#include "FrontEnd/C/CMangler.h"
#include "FrontEnd/C/CABI.h"
#include "FrontEnd/C/CABIBody.h"
#include "FrontEnd/C/CClass.h"
#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CExpr.h"
#include "FrontEnd/C/CExcept.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CFunc.h"
#include "FrontEnd/C/CInline.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/C/CScope.h"
#include "FrontEnd/Common/MemPool.h"
#include "FrontEnd/Common/NameTable.h"

namespace {

[[noreturn]] void internal(int line) { CError_Internal("FrontEnd/C/CABI", line); }

const char *variantName(ClassType *c, uint8_t v)
{
    switch (v) {
    case DTOR_VARIANT_BASE: return "?1";
    case DTOR_VARIANT_COMPLETE: return (c->flags & CLASS_FLAGS_HAS_VBASES) ? "?_D" : "?1";
    case DTOR_VARIANT_VECTOR_DELETE: return "?_E";
    case DTOR_VARIANT_SCALAR_DELETE: return "?_G";
    default: internal(__LINE__);
    }
}

ClassType *classOf(Object *d)
{
    if (!d || !d->type || !CDecl_IsMemberFunctionType(d->type))
        internal(__LINE__);
    return static_cast<MemberFunctionType *>(d->type)->theclass;
}

bool isDeletingVariant(uint8_t v) { return v == DTOR_VARIANT_VECTOR_DELETE || v == DTOR_VARIANT_SCALAR_DELETE; }

Type *stripArrays(Type *t)
{
    while (t->kind == TK_ARRAY)
        t = static_cast<ArrayType *>(t)->element;
    return t;
}

// The deletion flags: the function's argument after `this`.
ENode *flagsArgument()
{
    ObjectList *a = CFunc_Arguments;
    if (!a || !a->next || !a->next->object || a->next->object->type->kind != TK_INT)
        internal(__LINE__);
    return CExpr_NewObjectLValue(a->next->object);
}

// flags & bit, compared with 0.
ENode *flagTest(uint32_t bit)
{
    ENode *e = CExpr_NewDiadicNode(flagsArgument(), CExpr_NewIntConst(&stunsignedint, int32_t(bit)), EAND);
    e->rtype = &stunsignedint;
    ENode *t = CExpr_NewDiadicNode(e, CExpr_NewIntConst(&stunsignedint, 0), ENOTEQU);
    t->rtype = &stsignedint;
    return t;
}

ENode *thisIsNonNull()
{
    ENode *t = CExpr_NewDiadicNode(CABI_ThisExpr(nullptr, 0), CExpr_NewIntConst(&stvoidptr, 0), ENOTEQU);
    t->rtype = &stsignedint;
    return t;
}

void checkDestructorAccess(ClassType *naming, ClassType *declaring, Object *dtor)
{
    CClass_CheckPathAccess(nullptr, naming, declaring, dtor->access, dtor, nullptr);
}

// The subobjects a destructor destroys, each with the statement that does
// it: until then a throw from the body or from another part's destructor
// must still destroy it.
struct DestroyedPart {
    Statement *statement;
    Object *destructor;
    int32_t offset;
    int32_t count;  // elements of a member array, 0 for one object
    int32_t elementSize;
    bool isMember;
};
std::vector<DestroyedPart> gDestroyed;

void destroyMember(ClassMember *m)
{
    Type *t = stripArrays(m->type);
    if (t->kind != TK_CLASS)
        return;
    auto *k = static_cast<ClassType *>(t);
    Object *dtor = CClass_Destructor(k);
    if (!dtor)
        return;
    checkDestructorAccess(k, k, dtor);
    Object *complete = CABI_GetDestructorObject(dtor, DTOR_VARIANT_COMPLETE);
    if (m->type->kind == TK_CLASS) {
        Statement *s = CABIBody_Append(
            CABI_MakeDestructorCall(dtor, CABI_ThisExpr(k, m->offset), DTOR_VARIANT_COMPLETE, true, false));
        gDestroyed.push_back({s, dtor, int32_t(m->offset), 0, 0, true});
        return;
    }
    uint32_t count = k->size ? m->type->size / k->size : 0;
    ENode *address = CExpr_NewObjRefNode(complete, true);
    Statement *s = CABIBody_Append(CExpr_FuncCallExpr(CParser_Runtime.destroyArray, CABI_ThisExpr(nullptr, m->offset),
                                                      address, CExpr_NewIntConst(&stsignedlong, int32_t(k->size)),
                                                      CExpr_NewIntConst(&stsignedlong, int32_t(count))));
    if (count)
        gDestroyed.push_back({s, dtor, int32_t(m->offset), int32_t(count), int32_t(k->size), true});
}

// Puts the parts destroyed so far into the chains from the statement
// after `from` on, each up to its own destruction, in construction order
// (the reverse of destruction), so that the last one built is innermost.
void coverDestroyedParts(Statement *from)
{
    if (copts.exceptions && CFunc_Arguments && CFunc_Arguments->object)
        for (size_t i = gDestroyed.size(); i-- > 0;) {
            const DestroyedPart &p = gDestroyed[i];
            Object *self = CFunc_Arguments->object;
            if (p.count)
                CExcept_RegisterMemberArray(from, self, p.offset, p.destructor, p.count, p.elementSize, p.statement);
            else
                CExcept_RegisterMemberOrBase(from, self, p.offset, p.destructor, nullptr, p.isMember ? 1 : 0,
                                             p.statement);
        }
    gDestroyed.clear();
}

// In a destructor with a function-try block: the jump from the end of the
// guarded body past the handlers (the statement in front of the first
// handler's label); `begin` becomes the try's first statement.
Statement *functionTryBodyEnd(Statement *head, Statement **beginOut)
{
    Statement *begin = head;
    while (begin && begin->type != ST_BEGINCATCH)
        begin = begin->next;
    *beginOut = begin;
    if (!begin || !begin->actions || begin->actions->kind != EAT_CATCHBLOCK)
        internal(__LINE__);
    auto *handler = reinterpret_cast<CodeLabel *>(begin->actions->op3);
    for (Statement *s = begin; s->next; s = s->next)
        if (s->next->type == ST_LABEL && s->next->label == handler)
            return s;
    internal(__LINE__);
}

}  // namespace

Object *CABI_GetDestructorObject(Object *d, uint8_t v)
{
    ClassType *c = classOf(d);
    if (c->sominfo)
        return d;
    NameNode *name = NameTable_GetName(variantName(c, v));
    if (name == d->name)
        return d;
    for (ScopeObjectList *l = CScope_FindName(c->members, name); l; l = l->next)
        if (CScope_EntryKind(l->object) == ENTRY_OBJECT && static_cast<Object *>(l->object)->type &&
            static_cast<Object *>(l->object)->type->kind == TK_FUNC)
            return static_cast<Object *>(l->object);
    internal(__LINE__);
}

ENode *CABI_MakeDestructorCall(Object *d, ENode *p, uint8_t v, bool nonVirtual, bool withDelete)
{
    Object *variant = CABI_GetDestructorObject(d, v);
    ENode *ref = CExpr_NewObjRefNode(variant, true);
    if (nonVirtual)
        ref->flags |= ENODE_FLAG_80;
    d->flags |= OBJECT_FLAGS_REFERENCED;
    CInline_QueueGeneratedFunction(variant);
    if (variant != d)
        CInline_QueueGeneratedFunction(d);
    ENode *call = CExpr_NewENode(EFUNCCALL);
    call->cost = 200;
    call->rtype = &stvoid;
    call->left = ref;
    call->functype = static_cast<FunctionType *>(d->type);
    call->args = CExpr_NewENodeList(p);
    bool takesFlags =
        variant->name == CMangler_ArrayDestructorName || variant->name == CMangler_ScalarDeleteDestructorName;
    if (takesFlags || (variant->datatype == DATA_KIND_VFUNCTION && !nonVirtual))
        call->args->next = CExpr_NewENodeList(CExpr_NewIntConst(&stunsignedint, withDelete ? 1 : 0));
    return call;
}

void CABI_DestroyMembers(Statement *at, ClassType *, ClassMember *members)
{
    std::vector<ClassMember *> order;
    for (ClassMember *m = members; m; m = m->next) {
        if (m->type->kind == TK_ARRAY && m->type->size == 0)
            break;
        order.push_back(m);
    }
    CABIBody_SetCursor(at);
    for (auto it = order.rbegin(); it != order.rend(); ++it)
        destroyMember(*it);
}

namespace {

// Destroys the base subobjects {class, offset}, the last one first.
void destroyInReverse(Statement *at, ClassType *c, const std::vector<std::pair<ClassType *, int32_t>> &parts)
{
    CABIBody_SetCursor(at);
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
        ClassType *k = it->first;
        Object *dtor = CClass_Destructor(k);
        if (!dtor)
            continue;
        checkDestructorAccess(c, k, dtor);
        Statement *s = CABIBody_Append(
            CABI_MakeDestructorCall(dtor, CABI_ThisExpr(k, it->second), DTOR_VARIANT_BASE, true, false));
        gDestroyed.push_back({s, dtor, it->second, 0, 0, false});
    }
}

}  // namespace

void CABI_DestroyBases(Statement *at, ClassType *c, BaseClassRecord *bases)
{
    std::vector<std::pair<ClassType *, int32_t>> parts;
    for (BaseClassRecord *b = bases; b; b = b->next)
        if (!b->isVirtual)
            parts.emplace_back(b->base, int32_t(b->offset));
    destroyInReverse(at, c, parts);
}

void CABI_DestroyVirtualBases(Statement *at, ClassType *c, VirtualBaseRecord *vbases)
{
    std::vector<std::pair<ClassType *, int32_t>> parts;
    for (VirtualBaseRecord *v = vbases; v; v = v->next)
        parts.emplace_back(v->base, int32_t(v->offset));
    destroyInReverse(at, c, parts);
}

void CABI_BuildDestructorCode(Statement *head, ClassType *c, uint8_t v, bool tryBlock)
{
    bool som = c->sominfo != nullptr;
    if (som)
        v = DTOR_VARIANT_BASE;
    // Returns leave through the destruction of members and bases. With a
    // function-try block that destruction ends the guarded body, so that the
    // handlers see the parts destroyed; a return from a handler leaves
    // without it.
    CodeLabel *end = CFunc_NewLabel(), *done = nullptr;
    Statement *bodyJump = nullptr, *bodyLast = nullptr, *covered = head;
    if (tryBlock) {
        bodyJump = functionTryBodyEnd(head, &covered);
        done = CFunc_NewLabel();
    }
    bool inHandlers = false;
    Statement *previous = head;
    for (Statement *s = head->next; s; previous = s, s = s->next) {
        if (s == bodyJump) {
            bodyLast = previous;
            inHandlers = true;
        }
        if (s->type != ST_RETURN)
            continue;
        if (s->expr)
            internal(__LINE__);
        if (!s->next) {
            previous->next = nullptr;
            CFunc_SetInsertionPoint(previous);
            break;
        }
        s->type = ST_GOTO;
        s->label = inHandlers ? done : end;
    }

    // The prologue goes in front of the body's own statements.
    CABIBody_SetCursor(head);
    CodeLabel *skip = nullptr;
    if (isDeletingVariant(v)) {
        skip = CFunc_NewLabel();
        CABIBody_Jump(ST_IFNGOTO, thisIsNonNull(), skip);
    }
    if (v == DTOR_VARIANT_VECTOR_DELETE) {
        CodeLabel *scalar = CFunc_NewLabel();
        CABIBody_Jump(ST_IFNGOTO, flagTest(DTOR_DELETE_ARRAY), scalar);
        Object *dtor = CClass_Destructor(c);
        if (!dtor)
            internal(__LINE__);
        ENode *complete = CExpr_NewObjRefNode(CABI_GetDestructorObject(dtor, DTOR_VARIANT_COMPLETE), true);
        CABIBody_Append(
            CExpr_FuncCallExpr(CParser_Runtime.destroyNewArray, CABI_ThisExpr(nullptr, 0), complete, nullptr, nullptr));
        CABIBody_Jump(ST_GOTO, nullptr, skip);
        CABIBody_Label(scalar);
    }
    if (v == DTOR_VARIANT_BASE && c->vtable && !(c->flags & CLASS_FLAGS_NOVTABLE) && c->vtable->object) {
        CABI_ResetStoreList();
        CABIVTableContext context{};
        context.complete = context.current = c;
        context.store = 1;
        CABI_StoreVTablePointers(&context);
    }
    if (!som && (c->flags & CLASS_FLAGS_VBASE_CTOR_OFFSET))
        CABI_StoreCtorDisplacements(c);
    if (v != DTOR_VARIANT_BASE) {
        Object *dtor = CClass_Destructor(c);
        if (!dtor)
            internal(__LINE__);
        uint8_t inner = v == DTOR_VARIANT_COMPLETE ? DTOR_VARIANT_BASE : DTOR_VARIANT_COMPLETE;
        CABIBody_Append(CABI_MakeDestructorCall(dtor, CABI_ThisExpr(c, 0), inner, true, false));
    }

    // The epilogue: destruction in reverse order, freeing, the result.
    Statement *last = CFunc_InsertionPoint();
    CABIBody_SetCursor(bodyLast ? bodyLast : last);
    // Outside the body's locals, which are destroyed on the way there
    // (before the members), and which a return does not jump into.
    EHActionRecord *bodyActions = CExcept_CurrentActions;
    if (!bodyLast)
        CExcept_CurrentActions = head->actions;
    CABIBody_Label(end);
    gDestroyed.clear();
    if (v == DTOR_VARIANT_BASE && !(c->flags & CLASS_FLAGS_HANDLEOBJECT))
        CABI_DestroyMembers(CABIBody_Cursor(), c, c->ivars);
    if (v == DTOR_VARIANT_BASE && !som)
        CABI_DestroyBases(CABIBody_Cursor(), c, c->bases);
    if (v == DTOR_VARIANT_COMPLETE && (c->flags & CLASS_FLAGS_HAS_VBASES))
        CABI_DestroyVirtualBases(CABIBody_Cursor(), c, c->vbases);
    if (bodyLast) {
        // Inside the guarded body, outside its locals.
        for (Statement *s = bodyLast->next; s != bodyJump; s = s->next)
            s->actions = bodyJump->actions;
        CABIBody_SetCursor(CFunc_InsertionPoint());
        CABIBody_Label(done);
    }
    coverDestroyedParts(covered);
    if (skip) {
        CABIBody_Jump(ST_IFNGOTO, flagTest(DTOR_DELETE_FREE), skip);
        if (copts.reg_class_allocs)
            CABIBody_Append(CExpr_FuncCallExpr(CParser_Runtime.unregisterClassObject, CABI_ThisExpr(nullptr, 0),
                                               nullptr, nullptr, nullptr));
        bool sizeNeeded = false;
        Object *dealloc = CParser_FindDeallocationFunc(c, nullptr, false, false, &sizeNeeded);
        if (dealloc)
            CABIBody_Append(CExpr_FuncCallExpr(
                dealloc, CABI_ThisExpr(nullptr, 0),
                sizeNeeded ? CExpr_NewIntConst(&stunsignedint, int32_t(c->size)) : nullptr, nullptr, nullptr));
        CABIBody_Label(skip);
    }
    Statement *r = CABIBody_Statement(ST_RETURN);
    if (!som)
        r->expr = CABI_ThisExpr(nullptr, 0);
    CExcept_CurrentActions = bodyActions;
}

void CABI_GenerateDestructor(ClassType *c, Object *d)
{
    if (CError_AnyErrors || d->access == 3)
        return;
    uint8_t variant = DTOR_VARIANT_BASE;
    if (Object *dtor = CClass_Destructor(c)) {
        const uint8_t order[] = {DTOR_VARIANT_BASE, DTOR_VARIANT_VECTOR_DELETE, DTOR_VARIANT_SCALAR_DELETE,
                                 DTOR_VARIANT_COMPLETE};
        bool found = false;
        for (uint8_t v : order)
            if (CABI_GetDestructorObject(dtor, v) == d) {
                variant = v;
                found = true;
                break;
            }
        if (!found)
            internal(__LINE__);
    }
    CABIBody_Generate(c, d, [&](Statement *head) { CABI_BuildDestructorCode(head, c, variant, false); });
}

void CABI_FinishDestructor(Object *function, Statement *head, ClassType *c, bool check, bool tryBlock)
{
    if (!c)
        internal(__LINE__);
    CABI_BuildDestructorCode(head, c, DTOR_VARIANT_BASE, tryBlock);
    CABIBody_Finish(function, head, check);
}
