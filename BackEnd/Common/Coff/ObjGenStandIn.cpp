// Stand-in: the object generator is not built yet.
#include "BackEnd/Common/Coff/ObjGenStandIn.h"

#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/Common/Messages.h"

void ObjGen_Finish(CompilerRequestState*)
{
    if (Compiler_MessageContext)
        Msg_Report(Compiler_MessageContext, MSG_ERROR, nullptr, nullptr, 0, "object generation is not implemented",
                   nullptr);
}
