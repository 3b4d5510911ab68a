// Records the optimizer's tests build by hand: zeroed, kept alive by the
// test's stores, and the constant and reference expressions that operand
// nodes hold.
#pragma once

#include <cstdint>
#include <cstring>
#include <deque>

#include "FrontEnd/C/CExpr2.h"

template <typename T> T *Zeroed(std::deque<T> &store) {
    store.emplace_back();
    T *p = &store.back();
    std::memset(static_cast<void *>(p), 0, sizeof *p);
    return p;
}

inline ENode *IntNode(std::deque<ENode> &store, int64_t value, Type *type) {
    ENode *e = Zeroed(store);
    e->type = EINTCONST;
    e->rtype = type;
    e->intval.lo = uint32_t(uint64_t(value));
    e->intval.hi = int32_t(uint32_t(uint64_t(value) >> 32));
    return e;
}

inline ENode *FloatNode(std::deque<ENode> &store, double value, Type *type) {
    ENode *e = Zeroed(store);
    e->type = EFLOATCONST;
    e->rtype = type;
    e->floatval = value;
    return e;
}

inline ENode *RefNode(std::deque<ENode> &store, Object *object) {
    ENode *e = Zeroed(store);
    e->type = EOBJREF;
    e->object = object;
    return e;
}
