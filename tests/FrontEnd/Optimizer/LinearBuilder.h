// Records the optimizer's tests build by hand: zeroed, kept alive by the
// test's stores, and the constant and reference expressions that operand
// nodes hold.
#pragma once

#include <cstdint>
#include <cstring>
#include <deque>

#include "FrontEnd/C/CExpr2.h"
#include "FrontEnd/Optimizer/IroLinear.h"

template <typename T> T *Zeroed(std::deque<T> &store)
{
    store.emplace_back();
    T *p = &store.back();
    std::memset(static_cast<void *>(p), 0, sizeof *p);
    return p;
}

// A local variable of the function being optimized.
inline Object *LocalObject(std::deque<Object> &store, Type *type)
{
    Object *o = Zeroed(store);
    o->datatype = DATA_KIND_LOCAL;
    o->type = type;
    return o;
}

inline ENode *IntNode(std::deque<ENode> &store, int64_t value, Type *type)
{
    ENode *e = Zeroed(store);
    e->type = EINTCONST;
    e->rtype = type;
    e->intval.lo = uint32_t(uint64_t(value));
    e->intval.hi = int32_t(uint32_t(uint64_t(value) >> 32));
    return e;
}

inline ENode *FloatNode(std::deque<ENode> &store, double value, Type *type)
{
    ENode *e = Zeroed(store);
    e->type = EFLOATCONST;
    e->rtype = type;
    e->floatval = value;
    return e;
}

inline ENode *RefNode(std::deque<ENode> &store, Object *object)
{
    ENode *e = Zeroed(store);
    e->type = EOBJREF;
    e->object = object;
    return e;
}

// Appends a new node to the list that `head` and `tail` hold, numbered in
// the order the nodes are made.
inline LinearNode *AppendLinear(LinearNode *&head, LinearNode *&tail, uint8_t kind, uint8_t op, Type *type,
                                LinearNode *a, LinearNode *b)
{
    LinearNode *n = IRO_AllocLinearNode(kind);
    n->op = op;
    n->type = type;
    n->a = a;
    n->b = b;
    n->index = IRO_NumLinear++;
    (tail ? tail->next : head) = n;
    tail = n;
    return n;
}
