// stand-in for the name decorator's guard names until it is built: a link
// name of the stand-in form (not decorated, so not beginning with '?')
// takes "$guard" at its end; a decorated one is not implemented.
#include <string>

#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CMangler.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/Common/NameTable.h"

void CMangler_GuardName(Object *guard, Object *guarded)
{
    if (!guard || guard->datatype != DATA_KIND_DATA)
        CError_Internal("FrontEnd/C/CMangler", __LINE__);
    NameNode *name = guarded ? CMangler_GetLinkName(guarded) : nullptr;
    if (!name)
        CError_Internal("FrontEnd/C/CMangler", __LINE__);
    if (name->text[0] == '?') {
        CParser_NotImplemented("guard names of decorated objects");
        return;
    }
    guard->linkName = NameTable_GetName((std::string(name->text) + "$guard").c_str());
}
