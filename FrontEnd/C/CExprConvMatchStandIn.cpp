// stand-in: implicit conversions as the scalar assignment of the expression
// parser's stand-in block does them; the conversion module replaces this file.
#include "FrontEnd/C/CExprConvMatchStandIn.h"

#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CExpr.h"
#include "FrontEnd/C/CExpr2.h"

ENode *CConv_Convert(ENode *e, Type *type, uint32_t qual, bool isExplicit, bool);

ENode *CConv_ImplicitConvert(ENode *value, Type *type, uint32_t qual, bool)
{
    value = CExpr_DecayAndFoldConstObject(value);
    if (value->rtype == type)
        return value;
    switch (type->kind) {
    case TK_INT: case TK_FLOAT: case TK_ENUM: case TK_POINTER: case TK_MEMBERPOINTER:
        return CConv_Convert(value, type, qual, false, false);
    default:
        return value;
    }
}
