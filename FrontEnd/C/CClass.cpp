#include "FrontEnd/C/CClass.h"

#include "FrontEnd/C/CParser.h"
#include "FrontEnd/C/CScope.h"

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
