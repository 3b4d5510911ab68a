/*
 * Keeps the installed tool record, answers whether it fits given codes or panels, and feeds its
 * option lists to the option parser. The matching questions need a record and end in a fatal error
 * without one.
 */
#include "Src/Plugin/Targets.h"

#include <strings.h>

#include "Src/OSLib/Assert.h"
#include "Src/Plugin/Option.h"
#include "Src/Plugin/ParserState.h"
#include "Src/Plugin/ParserErrors.h"
#include "Src/Plugins/CLPlugins.h"

ToolVersionInfo *pTool;

namespace {

// The wildcard counts on either side.
bool CodeMatches(OSType query, OSType tool) { return query == KXANYTYPE || tool == KXANYTYPE || query == tool; }

void RequireTool()
{
    // CLPFatalError throws, so callers may use pTool unchecked after this.
    if (!pTool)
        CLPFatalError("No options loaded for command line\n");
}

}  // namespace

bool SetParserToolInfo(ToolVersionInfo *tool)
{
    pTool = tool;
    // A program without a name and a version or copyright text for its
    // banner is built wrong; it must not run on with a half record.
    OS_ASSERT("Src/Plugin/Targets", pTool && pTool->toolInfo && (parseopts.toolVersion || pTool->copyright),
              "pTool->toolInfo && (parseopts.toolVersion || pTool->copyright)");
    return true;
}

bool ParserToolMatches(OSType type, OSType language, OSType cpu, OSType os)
{
    RequireTool();
    return CodeMatches(type, pTool->plugintype) && CodeMatches(language, pTool->language) &&
           CodeMatches(cpu, pTool->cpu) && CodeMatches(os, pTool->os);
}

bool ParserToolMatchesPanels(int32_t numPanels, const char *const *panelNames)
{
    RequireTool();
    // An empty list of names matches.
    for (int32_t i = 0; i < numPanels; i++) {
        bool found = false;
        for (int32_t j = 0; j < pTool->numPrefPanels && !found; j++)
            found = strcasecmp(panelNames[i], pTool->prefPanels[j]) == 0;
        if (!found)
            return false;
    }
    return true;
}

bool SetupParserToolOptions()
{
    Options_Init();
    // Without a record the option parser is still set up, with no lists from here.
    if (pTool)
        for (int32_t i = 0; i < pTool->numOptionLists; i++)
            Options_AddList(pTool->optionLists[i]);
    Options_FinishLists();
    return true;
}
