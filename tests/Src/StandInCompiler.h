// What the driver tests' stand-in compiler says of itself besides its entry
// point and drop-in flags: its name, its one x86 Windows target, and that it
// makes code into .obj files.
#pragma once

#include <cstdint>

#include "Src/Plugins/CLPlugins.h"

inline int16_t StandInCompiler_GetName(const char **name)
{
    *name = "Test Compiler";
    return 0;
}

inline int16_t StandInCompiler_GetTargetList(const TargetList **targets)
{
    static const OSType cpu = MakeOSType('8', '0', '8', '6');
    static const OSType os = MakeOSType('w', 'i', 'n', 't');
    static const TargetList list = {1, 1, &cpu, 1, &os};
    *targets = &list;
    return 0;
}

inline int16_t StandInCompiler_GetObjectFlags(const ObjectFlags **flags)
{
    static const ObjectFlags of = {2, kObjectFlagsGeneratesCode, "obj", "", "", "", "", "", 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                   0};
    *flags = &of;
    return 0;
}
