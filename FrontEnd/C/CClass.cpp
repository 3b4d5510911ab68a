#include "FrontEnd/C/CClass.h"

#include "FrontEnd/C/CParser.h"
#include "FrontEnd/C/CScope.h"
#include "FrontEnd/C/CError.h"

#include <utility>
#include <vector>

bool CClass_IsPODClass(ClassType *tclass) {
    if (tclass->members) {
        ScopeIterator it;
        CScope_InitObjectIterator(&it, tclass->members);
        while (Object *obj = CScope_NextObject(&it)) {
            if (!obj->type || obj->type->kind != TK_FUNC)
                continue;
            uint32_t flags = static_cast<FunctionType *>(obj->type)->flags;
            if (flags & FUNC_FLAGS_DESTRUCTOR)
                return false;
            if ((flags & FUNC_FLAGS_CONSTRUCTOR) && !(flags & FUNC_FLAGS_COMPILER_GENERATED))
                return false;
        }
    }
    for (BaseClassRecord *b = tclass->bases; b; b = b->next)
        if (!CClass_IsPODClass(b->base))
            return false;
    for (ClassMember *m = tclass->ivars; m; m = m->next) {
        Type *t = m->type;
        while (t->kind == TK_ARRAY)
            t = static_cast<ArrayType *>(t)->element;
        if (t->kind == TK_CLASS && !CClass_IsPODClass(static_cast<ClassType *>(t)))
            return false;
    }
    return true;
}

bool CClass_HasVTableOrVirtualBase(ClassType *tclass) {
    return tclass->vtable != nullptr || tclass->vbases != nullptr;
}

Object *CClass_FindPureVirtual(ClassType *) { return nullptr; }

namespace {

constexpr uint8_t kNoAccess = 3;

// The access of a path: the fold of the access bytes of its steps.
uint8_t pathAccess(ClassPath *path)
{
    uint8_t access = 0;
    for (; path && path->next; path = path->next) {
        BaseClassRecord *step = path->tclass->bases;
        while (step && step->base != path->next->tclass)
            step = step->next;
        if (!step)
            CError_Internal("FrontEnd/C/CClass", __LINE__);
        if (step->access == 1)
            access = access == 0 ? 1 : kNoAccess;
        else if (step->access == 2 && access == 0)
            access = 2;
    }
    return access;
}

struct DominanceWalk {
    ClassType *root, *inner, *base;
    std::vector<std::pair<uint32_t, bool>> positions;   // base subobjects: offset, under `inner`

    void walk(ClassType *c, uint32_t at, bool under)
    {
        under = under || c == inner;
        if (c == base) {
            for (auto &p : positions)
                if (p.first == at) {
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

VirtualBaseRecord *CClass_GetVBase(ClassType *tclass, ClassType *vbase)
{
    for (VirtualBaseRecord *v = tclass->vbases; v; v = v->next)
        if (v->base == vbase)
            return v;
    CError_Internal("FrontEnd/C/CClass", __LINE__);
}

bool CClass_BaseDominates(ClassType *derived, ClassType *inner, ClassType *base)
{
    DominanceWalk w{derived, inner, base, {}};
    w.walk(derived, 0, false);
    if (w.positions.empty())
        CError_Internal("FrontEnd/C/CClass", __LINE__);
    for (auto &p : w.positions)
        if (!p.second)
            return false;
    return true;
}

bool CClass_IsMoreAccessiblePath(ClassPath *first, ClassPath *second)
{
    uint8_t a = pathAccess(first), b = pathAccess(second);
    return b == kNoAccess || (b == 1 && (a == 0 || a == 2)) || (b == 2 && a == 0);
}
