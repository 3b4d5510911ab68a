#include "Src/CLFileOps.h"

#include <cstdint>

#include "Src/CLMain.h"
#include "Src/CLMessages.h"
#include "Src/CLPluginRequests.h"
#include "Src/Plugins/CLPlugins.h"
#include "Src/Project/CLProj.h"

int CompileEntry()
{
    // The per-file stages are not built yet: a project that holds files
    // cannot be compiled, and saying so beats claiming success.
    return Files_Count(&gTarg->files) == 0 ? 0 : 1;
}

void MarkAllFilesForCompile()
{
    for (File* file = gTarg->files.files; file; file = file->next)
        file->needsCompiling = 1;
}

bool AnyFileNeedsCompile()
{
    for (File* file = gTarg->files.files; file; file = file->next)
        if (file->compiler && file->needsCompiling)
            return true;
    return false;
}

namespace {

struct Notification {
    int code;
    uint32_t compilerBit;
    uint32_t linkerBit;
};

int NotifyPlugin(Plugin* pl, void* arg)
{
    const Notification* n = static_cast<const Notification*>(arg);
    OSType type = Plugin_GetPluginType(pl);
    uint32_t wanted;
    if (type == KXDROPINCOMPILERTYPE)
        wanted = n->compilerBit;
    else if (type == KXDROPINLINKERTYPE)
        wanted = n->linkerBit;
    else
        return 0;
    if (!wanted || !pl->cl_cb || !Plugin_CL_MatchesTarget(pl, gMain.cpu, gMain.os, false))
        return 0;
    const DropInFlags* df = Plugin_GetDropInFlags(pl);
    if (!df || !(df->dropinflags & wanted))
        return 0;
    return SendStartStopRequest(pl, n->code) ? 0 : 1;
}

}  // namespace

int SendBuildNotification(int code)
{
    Notification n = {code, 0, 0};
    switch (code) {
    case -20: case -17: case -16: n.compilerBit = 0x00000800u; break;
    case -15: case -14: n.linkerBit = 0x00040000u; break;
    case -13: case -12: n.compilerBit = 0x00004000u; n.linkerBit = 0x00080000u; break;
    case -11: case -10: n.compilerBit = 0x00008000u; n.linkerBit = 0x00100000u; break;
    case -9: case -8: n.compilerBit = 0x00010000u; n.linkerBit = 0x00200000u; break;
    case -7: case -6: n.compilerBit = 0x00020000u; n.linkerBit = 0x00400000u; break;
    default:
        CLInternalError(__FILE__, __LINE__, "Unknown request %d", code);
        return 1;
    }
    return Plugins_Apply(NotifyPlugin, &n);
}

// Until object data is written and compared, nothing on disk counts as
// current: the file is always sent to its plug-in.
bool ObjectDataMatchesDisk(File *)
{
    return false;
}
