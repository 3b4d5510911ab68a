// Running the peer tools and Wine from tests: a command's exit status with
// its standard output and error together, so a failing expectation can show
// what the tool said.
#pragma once

#include <cstdio>
#include <string>

#include <sys/wait.h>

struct ToolResult {
    int status = -1;     // exit status, -1 when the command could not run or was killed
    std::string output;  // standard output and standard error
};

inline ToolResult RunTool(const std::string &command)
{
    ToolResult result;
    FILE *pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe)
        return result;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        result.output.append(buffer, n);
    int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// Runs a Windows program under Wine in the build tree's shared prefix. Tests
// run in parallel, and two Wine processes creating one prefix at the same
// time can leave it half made, so the first to come creates it under a lock
// and waits for its server to finish before anyone runs a program in it.
// The server it then starts stays up between programs for a while, so that
// the runs of a test suite do not each start and stop one. A program still
// running after `seconds` (0: no limit) is stopped; the status is then 124.
// `args` follow the program on its command line as they are (quoted by the
// caller); a program that opens files by relative names runs in `cwd`.
inline ToolResult RunUnderWine(const std::string &exe, int seconds = 0, const std::string &args = "",
                               const std::string &cwd = "")
{
    const std::string prefix = std::string(QZ_BINARY_DIR) + "/wineprefix";
    const std::string env = "WINEDEBUG=-all WINEPREFIX='" + prefix + "' ";
    ToolResult made = RunTool("flock '" + prefix + ".lock' sh -c \"test -f '" + prefix + "/system.reg' || { " + env +
                              "wineboot -i >/dev/null 2>&1; " + env + "wineserver -w; " + env +
                              "wineserver -p30 >/dev/null 2>&1; }\"");
    if (made.status != 0)
        return made;
    const std::string limit = seconds > 0 ? "timeout -k 5 " + std::to_string(seconds) + " " : "";
    const std::string command = (cwd.empty() ? "" : "cd '" + cwd + "' && ") + env + limit + "wine '" + exe + "'" +
                                (args.empty() ? "" : " " + args);
    ToolResult ran = RunTool(command);
    // A wineserver that ends its idle time just as the program connects
    // drops the connection, before the program starts or while it runs on a
    // loaded machine: that run says nothing about the program, so it is made
    // again.
    if (ran.output.find("wine client error:") != std::string::npos)
        ran = RunTool(command);
    if (seconds > 0 && ran.status == 137)  // it ignored the first signal
        ran.status = 124;
    return ran;
}
