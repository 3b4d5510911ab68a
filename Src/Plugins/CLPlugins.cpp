#include "Src/Plugins/CLPlugins.h"

namespace {

Plugin* gPlugins;
DropInFlags gDropInFlagsBuffer;


bool MatchesCode(OSType listed, OSType wanted, bool exact)
{
    return listed == wanted || wanted == KXANYTYPE || (!exact && listed == KXANYTYPE);
}

}  // namespace

void Plugins_Init()
{
    gPlugins = nullptr;
}

bool Plugins_Add(Plugin* pl)
{
    Plugin** scan = &gPlugins;
    while (*scan)
        scan = &(*scan)->next;
    pl->next = nullptr;
    *scan = pl;
    return true;
}

const DropInFlags* Plugin_GetDropInFlags(Plugin* pl, int32_t* size)
{
    gDropInFlagsBuffer = pl->flags;
    if (size)
        *size = sizeof(DropInFlags);
    return &gDropInFlagsBuffer;
}

OSType Plugin_GetPluginType(Plugin* pl)
{
    return pl->flags.dropintype;
}

const ObjectFlags* Plugin_CL_GetObjectFlags(Plugin* pl)
{
    static const ObjectFlags kDefault = {2, 0};
    if (pl->objectFlags)
        return pl->objectFlags;
    return pl->flags.dropintype == KXDROPINCOMPILERTYPE ? nullptr : &kDefault;
}

Plugin* Plugins_MatchTarget(Plugin* start, OSType cpu, OSType os, OSType type, OSType lang)
{
    Plugin* loose = nullptr;
    for (Plugin* pl = start ? start : gPlugins; pl; pl = pl->next) {
        if (!pl->hasCompilerLinker)
            continue;
        OSType plType = pl->flags.dropintype;
        OSType plLang = pl->flags.edit_language;
        bool typeLoose = (plType == type || type == KXANYTYPE) && MatchesCode(plLang, lang, false);
        bool typeExact = (plType == type || type == KXANYTYPE) && MatchesCode(plLang, lang, true);
        bool targetLoose = MatchesCode(pl->targetCpu, cpu, false) && MatchesCode(pl->targetOs, os, false);
        bool targetExact = MatchesCode(pl->targetCpu, cpu, true) && MatchesCode(pl->targetOs, os, true);
        if (targetExact && typeExact)
            return pl;
        if (targetLoose && typeLoose)
            loose = pl;
    }
    return loose;
}
