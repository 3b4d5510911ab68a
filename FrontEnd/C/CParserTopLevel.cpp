// Stand-in of the parser's top level until it is built: it reads the whole
// token stream, so that every directive and pragma of the file takes
// effect and every token is read, then reports that the parser is not
// implemented: nothing was compiled.
#include "FrontEnd/C/CParser.h"

#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CPrep.h"
#include "FrontEnd/Common/CPrepLexer.h"

void CParser_ParseTopLevel(CompilerRequestState*)
{
    while (CPrep_NextToken() != 0)
        CPrep_ResetTokenBuffer();
    lexer_not_implemented(nullptr, "the C/C++ parser");
}
