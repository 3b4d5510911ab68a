// Small builders of the front end's records for back-end tests: objects,
// expression trees and statement lists, all from the global pool.
#pragma once

#include <cstring>
#include <initializer_list>

#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/C/CFunc.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/Common/MemPool.h"
#include "FrontEnd/Common/NameTable.h"

namespace sb {

// The bytes come back zeroed and no constructor runs, so a field that a builder leaves alone reads
// as null or 0. The list builders rely on this: a new record's next link is already null and ends
// its list.
template <class T> T *make()
{
    auto *p = static_cast<T *>(Mem_GlobalAlloc(sizeof(T)));
    std::memset(static_cast<void *>(p), 0, sizeof(T));
    return p;
}

inline Type *Int() { return &stsignedint; }
inline Type *UInt() { return &stunsignedint; }
inline Type *SChar() { return &stsignedchar; }
inline Type *UChar() { return &stunsignedchar; }
inline Type *Short() { return &stsignedshort; }
inline Type *PtrTo(Type *target)
{
    auto *t = make<PointerType>();
    t->kind = TK_POINTER;
    t->size = 4;
    t->target = target;
    return t;
}
inline Type *Array(Type *element, uint32_t count)
{
    auto *t = make<ArrayType>();
    t->kind = TK_ARRAY;
    // Total size in bytes, so the element type needs its size set first: 8 elements of 2 bytes
    // give 16.
    t->size = element->size * count;
    t->element = element;
    t->count = count;
    return t;
}
inline FunctionType *Func(Type *result, std::initializer_list<Type *> params, uint32_t convention = 0)
{
    auto *t = make<FunctionType>();
    t->kind = TK_FUNC;
    t->size = 1;
    t->result = result;
    t->attributes = uint16_t(convention);  // the calling-convention word
    // tail is the address of the link to fill next, first the head and then the last record's
    // next. Parameters therefore keep their order without a special case for the first, and an
    // empty list leaves args null.
    FunctionParam **tail = &t->args;
    for (Type *p : params) {
        auto *fp = make<FunctionParam>();
        fp->type = p;
        *tail = fp;
        tail = &fp->next;
    }
    return t;
}

// Each call makes a new record, even for a name used before. Trees that mean the same variable
// must share the returned pointer.
inline Object *Obj(const char *name, uint8_t datatype, Type *type, uint16_t sclass = SCLASS_EXTERN)
{
    auto *o = make<Object>();
    o->otype = ENTRY_KIND_OBJECT;
    o->datatype = datatype;
    o->name = NameTable_GetName(name);
    o->type = type;
    o->sclass = sclass;
    return o;
}
inline Object *Local(const char *name, Type *type) { return Obj(name, DATA_KIND_LOCAL, type, SCLASS_AUTO); }
inline Object *Global(const char *name, Type *type) { return Obj(name, DATA_KIND_DATA, type); }
inline Object *Function(const char *name, FunctionType *type) { return Obj(name, DATA_KIND_FUNCTION, type); }

inline ENode *Node(uint8_t kind, Type *type, ENode *left = nullptr, ENode *right = nullptr)
{
    auto *e = make<ENode>();
    e->type = kind;
    e->rtype = type;
    e->left = left;
    e->right = right;
    return e;
}
// The value is sign-extended to 64 bits whatever the type, so an unsigned 0xFFFFFFFF passed as
// int32_t is stored as -1.
inline ENode *Const(int32_t v, Type *type = Int())
{
    ENode *e = Node(EINTCONST, type);
    e->intval = CInt64_FromLongLong(v);
    return e;
}
[[gnu::noinline]] inline Type *ElementOrSelf(Type *t)
{
    return t->kind == TK_ARRAY ? static_cast<ArrayType *>(t)->element : t;
}
// The address of an object; an array's address points at its first element.
inline ENode *Ref(Object *o)
{
    // For an array of int this is a pointer to int, so Deref gives an int and Index can step from
    // it directly.
    ENode *e = Node(EOBJREF, PtrTo(ElementOrSelf(o->type)));
    e->object = o;
    return e;
}
// The operand's type must be a PointerType, since the cast is unchecked.
inline ENode *Deref(ENode *pointer)
{
    return Node(EINDIRECT, static_cast<PointerType *>(pointer->rtype)->target, pointer);
}
inline ENode *Var(Object *o) { return Deref(Ref(o)); }
// Without a type the result takes the left operand's, and no conversion is inserted. A comparison
// of unsigned or pointer operands needs Int() passed explicitly.
inline ENode *Bin(uint8_t kind, ENode *l, ENode *r, Type *type = nullptr)
{
    return Node(kind, type ? type : l->rtype, l, r);
}
inline ENode *Un(uint8_t kind, ENode *x, Type *type = nullptr) { return Node(kind, type ? type : x->rtype, x); }
// p + i scaled by the element size, the way the front end hands it over.
inline ENode *Index(ENode *pointer, ENode *i)
{
    // With 4-byte elements, index 3 becomes a byte offset of 3 * 4 = 12.
    uint32_t size = static_cast<PointerType *>(pointer->rtype)->target->size;
    return Deref(Bin(EADD, pointer, Bin(EMUL, i, Const(int32_t(size))), pointer->rtype));
}
inline ENode *Cast(Type *to, ENode *x) { return Node(ETYPCON, to, x); }
// Arguments keep their order and are neither counted nor converted against the signature, so the
// caller gives each one the parameter's type.
inline ENode *Call(Object *f, std::initializer_list<ENode *> args)
{
    ENode *callee = Node(EOBJREF, PtrTo(f->type));
    callee->object = f;
    ENode *e = Node(EFUNCCALL, static_cast<FunctionType *>(f->type)->result, callee);
    ENodeList **tail = &e->args;
    for (ENode *a : args) {
        auto *l = make<ENodeList>();
        l->node = a;
        *tail = l;
        tail = &l->next;
    }
    return e;
}
// The condition goes left, the true value right and the false value in third. The result type is
// taken from a alone, so b should match it.
inline ENode *Cond(ENode *c, ENode *a, ENode *b)
{
    ENode *e = Node(ECOND, a->rtype, c, a);
    e->third = b;
    return e;
}

// Jumps and the label statement are tied by this pointer, so a jump may be added before its label
// is placed.
inline CodeLabel *NewLabel()
{
    auto *l = make<CodeLabel>();
    l->number = 0xFFFFFFFF;
    return l;
}

// A statement list under construction.
struct Body {
    // While the list is empty, tail points into this very object, so pass a Body by reference: a
    // copy would still append through the original's first.
    Statement *first = nullptr, **tail = &first;
    // The statement is returned so that a caller can fill fields without a parameter here, such as
    // switchInfo for ST_SWITCH.
    Statement *add(uint8_t kind, ENode *e = nullptr, CodeLabel *l = nullptr)
    {
        auto *s = make<Statement>();
        s->type = kind;
        s->loopWeight = 1;
        s->expr = e;
        s->label = l;
        *tail = s;
        tail = &s->next;
        return s;
    }
    Body &expr(ENode *e)
    {
        add(ST_EXPRESSION, e);
        return *this;
    }
    Body &label(CodeLabel *l)
    {
        add(ST_LABEL, nullptr, l);
        return *this;
    }
    Body &go(CodeLabel *l)
    {
        add(ST_GOTO, nullptr, l);
        return *this;
    }
    Body &ifTrue(ENode *e, CodeLabel *l)
    {
        add(ST_IFGOTO, e, l);
        return *this;
    }
    Body &ifFalse(ENode *e, CodeLabel *l)
    {
        add(ST_IFNGOTO, e, l);
        return *this;
    }
    Body &ret(ENode *e)
    {
        add(ST_RETURN, e);
        return *this;
    }
};

}  // namespace sb
