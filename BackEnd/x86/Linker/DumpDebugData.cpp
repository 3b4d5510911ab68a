// The SYM debug-data dump. Stand-in: it reports "not implemented" where
// its dump would stand.
#include "BackEnd/x86/Linker/DumpParts.h"

void Dump_DumpSYMDebugData(const COFFReadSection *, const COFFReadSection *, void (*)(const char *, int32_t))
{
    // stand-in
    Dump_Error("SYM debug data dump: not implemented");
}
