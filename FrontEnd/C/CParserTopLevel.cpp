// Stand-in: the parser's top-level loop is not built yet.
#include "FrontEnd/C/CParser.h"

#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/Common/CPrepLexer.h"

void CParser_ParseTopLevel(CompilerRequestState*) { lexer_not_implemented(nullptr, "the C/C++ parser"); }
