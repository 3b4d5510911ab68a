/*
 * Writes the optimizer's trace to a file that is opened lazily. IRO_OpenLog just notes the request
 * and the name hook; the first write or IRO_IsLogging call opens the file through ensureOpen, and
 * IRO_CloseLog resets the state for the next round. Everything hangs on IRO_LogOn and the static
 * file handle.
 */
#include "FrontEnd/Optimizer/IroLog.h"

#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/Common/NameTable.h"
#include "FrontEnd/Optimizer/IroFlowgraph.h"
#include "FrontEnd/Optimizer/IroHooks.h"

#include <cstdio>
#include <ctime>

bool IRO_LogOn = false;

namespace {

std::FILE *logFile = nullptr;
std::clock_t startTick = 0;
IRO_LogNameHook pendingName = nullptr;
bool pending = false;

// The file is made when the first line is written: a request that compiles
// no function leaves no empty log behind.
bool ensureOpen()
{
    if (logFile)
        return true;
    if (!pending)
        return false;
    // Cleared before the attempt, so one request leads to one fopen. If that fails, the switch
    // goes off and later log calls return at once.
    pending = false;
    char name[256] = "OPT.LOG";
    if (pendingName)
        pendingName(name, sizeof name);
    logFile = std::fopen(name, "wt");
    if (!logFile)
        IRO_LogOn = false;
    return logFile != nullptr;
}

void trace(const char *when, const char *pass, bool dump)
{
    const char *name = IRO_CurrentFunction && IRO_CurrentFunction->name ? IRO_CurrentFunction->name->text : "Init-code";
    // Counted in std::clock units since the last IRO_StartTick, so it is processor time and not
    // wall time.
    unsigned tick = unsigned(std::clock() - startTick);
    if (dump || copts.opt_alwaysdumpopts) {
        IRO_Log("Dumping function %s %s %s (tick %u)\n", name, when, pass, tick);
        IRO_Log("%s\n", "--------------------------------------------------------------------------------");
        IRO_DumpFlowGraph();
    } else {
        IRO_Log("Optimizing function %s %s %s (tick %u)\n", name, when, pass, tick);
    }
}

}  // namespace

void IRO_OpenLog(IRO_LogNameHook nameHook)
{
    // While a file is open a second request is ignored, and its name hook with it.
    if (!IRO_LogOn || logFile)
        return;
    pendingName = nameHook;
    pending = true;
}

void IRO_CloseLog()
{
    if (logFile)
        std::fclose(logFile);
    logFile = nullptr;
    pending = false;
    pendingName = nullptr;
}

void IRO_LogV(const char *format, va_list args)
{
    if (IRO_LogOn && ensureOpen())
        std::vfprintf(logFile, format, args);
}

void IRO_Log(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    IRO_LogV(format, args);
    va_end(args);
}

void IRO_FlushLog()
{
    if (logFile)
        std::fflush(logFile);
}

// Asking can itself create the file, when a request is pending.
bool IRO_IsLogging() { return IRO_LogOn && ensureOpen(); }

void IRO_StartTick() { startTick = std::clock(); }

void IRO_TraceAfterPass(const char *pass, bool dump) { trace("after", pass, dump); }

void IRO_TraceBeforePass(const char *pass, bool dump) { trace("before", pass, dump); }
