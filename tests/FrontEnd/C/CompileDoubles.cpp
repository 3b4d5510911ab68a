#include "tests/FrontEnd/C/CompileDoubles.h"

#include "BackEnd/Common/Coff/ObjGenStandIn.h"
#include "FrontEnd/C/CParser.h"

void CParser_ParseTopLevel(CompilerRequestState* state)
{
    ++CompileDoubles::parses;
    if (CompileDoubles::parse)
        CompileDoubles::parse(state);
}

void ObjGen_Finish(CompilerRequestState* state)
{
    if (CompileDoubles::finish)
        CompileDoubles::finish(state);
}
