// stand-in for the conversion module's implicit conversion of a value to a
// type, until it lands: arrays and functions decay, equal types pass, every
// other value goes through the stand-in converter of the expression module.
#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CExpr.h"
#include "FrontEnd/C/CParser.h"

ENode *CConv_Convert(ENode *e, Type *type, uint32_t qual, bool isExplicit, bool);

ENode *CConv_ImplicitConvert(ENode *e, Type *type, uint32_t qual, bool)
{
    e = CExpr_DecayAndFoldConstObject(e);
    if (e->rtype == type)
        return e;
    if ((type->kind == TK_STRUCT || type->kind == TK_CLASS || type->kind == TK_POINTER) &&
        CParser_TypesMatch(e->rtype, type))
        return e;
    return CConv_Convert(e, type, qual, false, false);
}
