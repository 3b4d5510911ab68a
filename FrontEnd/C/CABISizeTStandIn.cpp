// stand-in: the class ABI module names the target's size_t; until it is
// built the record lives here.
#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CParser.h"

Type *CABI_GetSizeTType() { return &stunsignedint; }
