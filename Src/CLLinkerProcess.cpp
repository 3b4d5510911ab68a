#include "Src/CLLinkerProcess.h"

#include "Src/CLMessages.h"
#include "Src/Plugins/CLPlugins.h"

namespace {

const char* LinkerKind(uint32_t dropinflags)
{
    if (dropinflags & kLinkerIsPreLinker)
        return "pre-linker";
    if (dropinflags & kLinkerIsPostLinker)
        return "post-linker";
    return "linker";
}

}  // namespace

int ExecuteLinker(Plugin* tool, uint32_t dropinflags, File*, const char*, const char*)
{
    // Starting the linker program is not built yet: report it as a tool that
    // cannot be found, so a link never passes for done.
    CLReportError(66, LinkerKind(dropinflags), Plugin_GetDropInName(tool));
    return 0;
}

int MarkTemporaryObjects()
{
    return 1;
}

int DeleteTemporaryObjects()
{
    return 1;
}
