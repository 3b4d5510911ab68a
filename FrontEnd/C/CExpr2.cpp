#include "FrontEnd/C/CExpr2.h"

bool CExpr_IsLValue(ENode *expr) { return expr && (expr->type == EINDIRECT || expr->type == EOBJREF); }
