// The shared main of the framework programs. It lives apart from the rest of
// the start-up code because it calls the hooks that only a program's tool
// glue defines.
#include <cstdio>

#include "Src/CLMain.h"
#include "Src/OSLib/Posix.h"

int CLMain(int argc, char **argv, const char *buildDate, const char *buildTime)
{
    // The hold is lifted by a destructor, so the early returns of a failed start release it just
    // as the normal end does.
    struct DirectoryHold {
        DirectoryHold() { OS_HoldCurrentDirectory(true); }
        ~DirectoryHold() { OS_HoldCurrentDirectory(false); }
    } directory;
    if (CLStartup(argc, argv, buildDate, buildTime) != 0)
        return 1;

    // Each group runs only when the one before it succeeded, and within a pair the target's
    // registration is skipped when the parser's has failed.
    if (!RegisterParserResources() || !RegisterStaticTargetResources()) {
        std::fputs("\nFATAL ERROR:  Could not initialize resource strings\n", stderr);
        return 1;
    }
    if (!RegisterParserPlugin() || !RegisterStaticTargetPlugins()) {
        std::fputs("\nFATAL ERROR:  Could not initialize built-in plugins\n", stderr);
        return 1;
    }
    if (!RegisterStaticParserToolInfo()) {
        std::fputs("\nFATAL ERROR:  Could not initialize options\n", stderr);
        return 1;
    }

    // CLRunDriver takes no arguments, so the target, the plug-in type and the parser language are
    // fetched from the glue and stored before it is called.
    OSType cpu = 0;
    OSType os = 0;
    GetStaticTarget(&cpu, &os);
    SetStaticTarget(cpu, os);
    OSType language = 0;
    OSType type = 0;
    GetStaticPluginType(&language, &type);
    SetPluginInfo(language, type);
    OSType parserLanguage = 0;
    GetStaticParserPluginType(&parserLanguage);
    SetParserLanguage(parserLanguage);

    // Status 0 prints nothing, 2 is reported as a user break and any other value as an error;
    // CLTerminate turns the status into the program's result.
    int status = CLRunDriver();
    if (status == 2)
        std::fputs("\nUser break, cancelled...\n", stderr);
    else if (status != 0)
        std::fputs("\nErrors caused tool to abort.\n", stderr);
    return CLTerminate(status);
}
