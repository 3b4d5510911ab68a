/*
 * Writes a per-module text dump of script statements that describe functions and the stack slots
 * of their arguments and locals. CodeGen_OpenStats creates the stream, CodeGen_DumpFunctionStats
 * appends one block per call, and CodeGen_CloseStats ends it. All three share one stream pointer,
 * and while it is null the dump and close calls do nothing. Later lines refer to the script
 * variables $m and $f, so the module line must come first and each function line before its
 * locals.
 */
#include "BackEnd/x86/CodeGen/CodeGenStats.h"

#include <cstring>
#include <string>

#include "BackEnd/x86/CodeGen/GenRegAll.h"
#include "BackEnd/x86/CodeGen/StackFrame.h"
#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CErrorFormat.h"
#include "FrontEnd/C/CFunc.h"
#include "FrontEnd/C/CMangler.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/Common/DumpUtils.h"
#include "FrontEnd/Common/NameTable.h"
#include "Src/Library/PluginAPI.h"
#include "Src/Library/PluginOS.h"

namespace {

DumpStream *stats = nullptr;

// Splits at the last '/': "src/a.c" gives "a.c", and a path without a slash comes back whole.
std::string lastComponent(const std::string &path)
{
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void dumpLocal(Object *object)
{
    Dump_Printf(stats, "$l = NewLocal($f, \"%s\");\n", CError_GetObjectName(object));
    // Every local lives in its frame slot: there is no incoming or final
    // register to report yet.
    int base;
    int32_t displacement;
    // A local for which no location is found keeps its NewLocal line but gets no stack_loc.
    if (StackFrame_GetFinalLocalLocation(object, &base, &displacement))
        Dump_Printf(stats, "$l->{stack_loc} = {reg => %s, regnum => %d, offset => %d};\n",
                    RegAll_GetRegisterName(0, base), base, int(displacement));
}

}  // namespace

void CodeGen_OpenStats()
{
    // A second call while a dump is open keeps the current stream.
    if (stats)
        return;
    CompilerRequestState *state = Compiler_CurrentState;
    if (!state)
        return;
    IDEFileSpec directory{};
    KXGetOutputFileDirectory(state->context, &directory);
    std::string source = lastComponent(state->mainFileSpec.path);
    char name[512];
    std::snprintf(name, sizeof name, "%s", source.c_str());
    PluginOS_ChangeExtension(name, ".stats", 0);
    std::string path = directory.path;
    if (!path.empty() && path.back() != '/')
        path += '/';
    path += name;
    if (path.size() > 255)
        path.resize(255);
    stats = Dump_New(state->context);
    if (!stats || !Dump_Open(stats, path.c_str())) {
        // Either the allocation or the open may have failed; just the latter leaves a stream to
        // dispose of.
        if (stats)
            Dump_Dispose(stats);
        stats = nullptr;
        return;
    }
    Dump_Printf(stats, "$m = NewSourceModule(\"%s\");\n", source.c_str());
}

void CodeGen_CloseStats()
{
    if (!stats)
        return;
    Dump_CloseQuiet(stats);
    Dump_Dispose(stats);
    // Turns later dump calls into no-ops and lets CodeGen_OpenStats start a new dump.
    stats = nullptr;
}

void CodeGen_DumpFunctionStats(Object *function)
{
    if (!stats || !function)
        return;
    Dump_Printf(stats, "$f = NewFunction($m, \"%s\");\n", CError_GetObjectName(function));
    Dump_Printf(stats, "$f->{mangled_name} = \"%s\";\n", CMangler_GetLinkName(function)->text);
    // The argument and local lists are globals, not reached through `function`, so the call must
    // come while they still describe it.
    for (ObjectList *a = CFunc_Arguments; a; a = a->next)
        dumpLocal(a->object);
    for (ObjectList *l = CFunc_Locals; l; l = l->next)
        dumpLocal(l->object);
    Dump_Printf(stats, "\n");
}
