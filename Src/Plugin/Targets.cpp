#include "Src/Plugin/Targets.h"

#include "Src/CLMain.h"

ToolVersionInfo* pTool;

bool SetParserToolInfo(ToolVersionInfo* tool)
{
    pTool = tool;
    return tool && tool->toolInfo && tool->copyright;
}

// The command-line parser plug-in and its "Parser Strings" are not built
// yet: nothing is registered, so the driver finds no parser.
bool RegisterParserResources()
{
    return true;
}

bool RegisterParserPlugin()
{
    return true;
}
