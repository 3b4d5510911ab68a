// stand-in for the destructor variants of the destructor code until it
// lands: only the lookup of a variant's function object, which the table
// builder needs for the slots of virtual destructors.
#include "FrontEnd/C/CABI.h"

#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CMangler.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/C/CScope.h"
#include "FrontEnd/Common/NameTable.h"

Object *CABI_GetDestructorObject(Object *dtor, uint8_t variant)
{
    if (!dtor->type || !CDecl_IsMemberFunctionType(dtor->type))
        CError_Internal("FrontEnd/C/CABI", __LINE__);
    ClassType *c = static_cast<MemberFunctionType *>(dtor->type)->theclass;
    if (c->sominfo)
        return dtor;
    const char *name;
    switch (variant) {
    case 0: name = "?1"; break;
    case 1: name = (c->flags & CLASS_FLAGS_HAS_VBASES) ? "?_D" : "?1"; break;
    case 2: name = "?_E"; break;
    case 3: name = "?_G"; break;
    default: CError_Internal("FrontEnd/C/CABI", __LINE__);
    }
    NameNode *n = NameTable_GetName(name);
    if (n == dtor->name)
        return dtor;
    for (ScopeObjectList *l = CScope_FindName(c->members, n); l; l = l->next)
        if (CScope_EntryKind(l->object) == ENTRY_OBJECT)
            return static_cast<Object *>(l->object);
    CError_Internal("FrontEnd/C/CABI", __LINE__);
}
