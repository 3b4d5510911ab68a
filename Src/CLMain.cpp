#include "Src/CLMain.h"

MainStartupState gMain;
MainDriverPanels gPanels;

const char* GetProgramName()
{
    return gMain.programName ? gMain.programName : "";
}

void SetStaticTarget(OSType cpu, OSType os)
{
    gMain.cpu = cpu;
    gMain.os = os;
}

void SetPluginInfo(OSType language, OSType pluginType)
{
    gMain.language = language;
    gMain.pluginType = pluginType;
}

void SetParserLanguage(OSType language)
{
    gMain.parserLanguage = language;
}
