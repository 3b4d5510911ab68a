// The CodeView and SYM debug-data dumps. Stand-ins: each reports
// "not implemented" where its dump would stand.
#include "BackEnd/x86/Linker/DumpParts.h"

void Dump_ResetCodeViewDump() {}

void Dump_DumpCodeViewSymbols(const uint8_t *, uint32_t)
{
    // stand-in
    Dump_Error("CodeView symbol dump: not implemented");
}

void Dump_DumpCodeViewTypes(const uint8_t *, uint32_t)
{
    // stand-in
    Dump_Error("CodeView type dump: not implemented");
}

void Dump_DumpSYMDebugData(const COFFReadSection *, const COFFReadSection *, void (*)(const char *, int32_t))
{
    // stand-in
    Dump_Error("SYM debug data dump: not implemented");
}

void Dump_DumpCodeViewImage(const uint8_t *, uint32_t)
{
    // stand-in
    Dump_Error("CodeView debug data dump: not implemented");
}
