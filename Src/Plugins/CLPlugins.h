// The plug-in registry: the list of registered plug-ins and the questions
// the framework asks about them.
//
// Only the members that the console's message headers need are here for now
// (type, language, object-code flags and the lookup of the compiler for a
// target); the callback tables, the checks made on registration and the
// other lookups join this module with the registry proper.
#pragma once

#include <cstdint>

#include "Src/CLMain.h"

constexpr OSType MakeOSType(char a, char b, char c, char d)
{
    return (OSType(uint8_t(a)) << 24) | (OSType(uint8_t(b)) << 16) | (OSType(uint8_t(c)) << 8) | OSType(uint8_t(d));
}

constexpr OSType KXDROPINCOMPILERTYPE = MakeOSType('C', 'o', 'm', 'p');
constexpr OSType KXDROPINLINKERTYPE = MakeOSType('L', 'i', 'n', 'k');
constexpr OSType KXDROPINPARSERTYPE = MakeOSType('P', 'a', 'r', 's');
constexpr OSType KXDROPINDRIVERTYPE = MakeOSType('c', 'l', 'd', 'r');
constexpr OSType KXANYTYPE = MakeOSType('*', '*', '*', '*');

#pragma pack(push, 2)
// Drop-in flags record that a plug-in describes itself with (version 2).
struct DropInFlags {
    int16_t rsrcversion;
    OSType dropintype;
    uint16_t earliestCompatibleAPIVersion;
    uint32_t dropinflags;
    OSType edit_language;
    uint16_t newestAPIVersion;
};
#pragma pack(pop)
static_assert(sizeof(DropInFlags) == 18);

// Object-code conventions of a compiler-linker plug-in (the leading fields).
struct ObjectFlags {
    int16_t version;
    uint32_t flags;   // 0x80000000 makes object code, 0x40000000 resources or imports
};

struct Plugin {
    DropInFlags flags;
    bool hasCompilerLinker;       // has a compiler-linker table
    const ObjectFlags* objectFlags;   // none: no GetObjectFlags callback
    OSType targetCpu;             // the one target the plug-in lists
    OSType targetOs;
    Plugin* next;
};

void Plugins_Init();
bool Plugins_Add(Plugin* pl);
const DropInFlags* Plugin_GetDropInFlags(Plugin* pl, int32_t* size);
OSType Plugin_GetPluginType(Plugin* pl);
// None for a compiler without GetObjectFlags; the default record for other
// plug-ins without one.
const ObjectFlags* Plugin_CL_GetObjectFlags(Plugin* pl);
Plugin* Plugins_MatchTarget(Plugin* start, OSType cpu, OSType os, OSType type, OSType lang);
