// stand-in for the inline assembler's statement parser: reports that inline
// assembler is not implemented and reads past the statement so the rest of
// the body is still checked.
#include "BackEnd/x86/CodeGen/InlineAsm.h"

#include "FrontEnd/C/CParser.h"
#include "FrontEnd/C/CPrep.h"
#include "FrontEnd/C/CScope.h"

void InlineAsm_ParseStatement()
{
    CParser_NotImplemented("inline assembler");
    if (CScope_CurrentFunction)
        CScope_CurrentFunction->bodyFlags |= 0x01;
    if (CurTokenCode == '(' || CurTokenCode == '{') {
        int16_t close = CurTokenCode == '(' ? ')' : '}';
        int depth = 0;
        for (;;) {
            if (CurTokenCode == '(' || CurTokenCode == '{')
                ++depth;
            else if ((CurTokenCode == ')' || CurTokenCode == '}') && --depth == 0 && CurTokenCode == close)
                return;
            if (CurTokenCode == 0)
                return;
            CParser_NextToken();
        }
    }
    // One assembler line: up to the first token of the next line.
    while (CurTokenCode != 0 && CurTokenCode != '}') {
        CParser_NextToken();
        if (Token *t = CPrep_CurrentTokenRecord(); t && t->flags2)
            return;
    }
}
