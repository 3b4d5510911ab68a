// stand-in until the statement code lands: a compiler temporary is a fresh
// automatic local of the current function, from the global pool.
#include "FrontEnd/C/CFuncTempStandIn.h"

#include <cstring>

#include "FrontEnd/C/CParser.h"
#include "FrontEnd/Common/MemPool.h"

Object *CFunc_NewTemporaryLocal(Type *type) {
    auto *o = static_cast<Object *>(Mem_GlobalAlloc(sizeof(Object)));
    std::memset(o, 0, sizeof *o);
    o->otype = ENTRY_KIND_OBJECT;
    o->datatype = DATA_KIND_LOCAL;
    o->sclass = SCLASS_AUTO;
    o->type = type;
    o->name = CParser_GetUniqueName();
    return o;
}
