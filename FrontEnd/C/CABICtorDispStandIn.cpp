// stand-in for the construction-displacement code of the constructor
// bodies until it lands: the slot's offset from the virtual base itself,
// which the thunks of the virtual-function tables read.
#include "FrontEnd/C/CABI.h"

#include "FrontEnd/C/CMachine.h"
#include "FrontEnd/C/CParser.h"

int32_t CABI_GetCtorDispOffset(ClassType *vbase, ClassType *sub)
{
    if (sub && sub != vbase) {
        CParser_NotImplemented("construction displacements seen from a base of a virtual base");
        return 1;
    }
    int32_t size = int32_t(vbase->sizeWithoutVBases);
    return size + CMach_GetMemberPadding(&stunsignedlong, size);
}
