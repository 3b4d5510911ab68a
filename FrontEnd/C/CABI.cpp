#include "FrontEnd/C/CABI.h"

#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CParser.h"

FunctionParam *CABI_GetFuncArgList(Type *type)
{
    if (!type || type->kind != TK_FUNC)
        CError_Internal("CABI.cpp", __LINE__);
    FunctionType *function = static_cast<FunctionType *>(type);
    FunctionParam *args = function->args;
    // Member functions carry their object parameter first.
    if ((function->flags & FUNC_FLAGS_METHOD) && args && args != &CDecl_EllipsisParam &&
        args != &CDecl_OldStyleParam)
        args = args->next;
    return args;
}
