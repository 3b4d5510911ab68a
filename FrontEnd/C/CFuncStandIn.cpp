// stand-in: the function-definition parser. Inline member bodies queued by
// the class parser are handed here with the body's first token current; the
// body is skipped and reported as not implemented, so that a compile that
// meets one fails. The real parser (CFunc.cpp) replaces this file.
#include "FrontEnd/C/CDecl.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/C/CPrep.h"

void CFunc_ParseFuncDef(Object *, DeclaratorInfo *, ClassType *)
{
    CParser_NotImplemented("function definitions");
    int depth = 0;
    for (int16_t t = CurTokenCode; t != CTOK_EOF; t = CurTokenCode = CPrep_GetToken(true)) {
        if (t == '{')
            ++depth;
        else if (t == '}' && --depth == 0)
            return;
    }
}
