#include "BackEnd/x86/CodeGen/FunctionCall.h"

#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CMachine.h"
#include "FrontEnd/C/CParser.h"

uint8_t FunctionCall_GetTypeFlags(Type *type) {
    if (!type || type->kind != TK_FUNC)
        return CALL_CALLER_POPS;
    auto *ft = static_cast<FunctionType *>(type);
    uint8_t flags = 0;
    if (CDecl_IsMemberFunctionType(ft))
        flags |= CALL_THIS;
    if (CMach_PassResultInHiddenArg(ft))
        flags |= CALL_HIDDEN_RESULT;
    for (FunctionParam *p = ft->args; p; p = p->next) {
        if (p == &CDecl_EllipsisParam) {
            flags |= CALL_VARARGS;
            break;
        }
        if (CDecl_IsListMarker(p))
            break;
    }
    uint32_t bits = ft->flags;
    if (flags & CALL_VARARGS)
        flags |= CALL_CALLER_POPS;
    else if (bits & (CALLCONV_STDCALL | CALLCONV_FASTCALL))
        ;
    else if ((flags & CALL_THIS) && !(bits & CALLCONV_CDECL))
        ;
    else
        flags |= CALL_CALLER_POPS;
    if ((flags & CALL_THIS) && !(flags & CALL_VARARGS) && !(bits & (CALLCONV_STDCALL | CALLCONV_CDECL)))
        flags |= CALL_THIS_IN_ECX;
    return flags;
}
