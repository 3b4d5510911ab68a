// The run of the tool cut down to what one compile request needs, for tests
// that send a plug-in a real request through the framework: a scratch
// working directory, and in a forked child the console, the string tables,
// the driver's panels, a project with one target, the plug-in registered and
// a file added to the project through the callback the parser uses.
#pragma once

#include <climits>
#include <cstdlib>
#include <fstream>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

#include "FrontEnd/Common/MessageTables.h"
#include "Src/CLMain.h"
#include "Src/CLMessages.h"
#include "Src/CLPluginRequests.h"
#include "Src/CLPrefs.h"
#include "Src/Callbacks/CLBaseCallbacks.h"
#include "Src/Envir/CLIO.h"
#include "Src/MacEmul/StringTables.h"
#include "Src/Plugins/CLPlugins.h"
#include "Src/Project/CLProj.h"

// Exit code of a child whose set-up failed, apart from the request's own.
constexpr int kFrameworkSetupFailed = 3;

constexpr OSType kFrameworkCpu = MakeOSType('8', '0', '8', '6');
constexpr OSType kFrameworkWin = MakeOSType('w', 'i', 'n', 't');
constexpr OSType kFrameworkCpp = MakeOSType('c', '+', '+', ' ');

// Each case runs in a fresh directory under /tmp made the working
// directory, removed again afterwards.
class ScratchDirTest : public ::testing::Test {
protected:
    explicit ScratchDirTest(const char *prefix) : prefix_(prefix) {}

    void SetUp() override
    {
        std::string pattern = "/tmp/" + prefix_ + "XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        char real[PATH_MAX];
        ASSERT_NE(::realpath(pattern.c_str(), real), nullptr);
        dir_ = real;
        ASSERT_NE(::getcwd(oldCwd_, sizeof oldCwd_), nullptr);
        ASSERT_EQ(::chdir(dir_.c_str()), 0);
    }
    void TearDown() override
    {
        ASSERT_EQ(::chdir(oldCwd_), 0);
        std::string command = "rm -rf '" + dir_ + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }

    std::string dir_;

private:
    std::string prefix_;
    char oldCwd_[PATH_MAX];
};

// In the child: the console, the string tables, and the driver's panels as
// a compile run without wrapping in message style `style`. The preference
// panels start empty.
inline void FrameworkChild_Start(uint16_t style)
{
    CLSetupConsole();
    gMain.programName = "qzcomp";
    gMain.pluginDebug = 0;
    gMain.pluginType = KXDROPINCOMPILERTYPE;
    gMain.language = kFrameworkCpp;
    // The tables may be there already from the parent's earlier tests.
    if (!StaticStrings_Get(kCommandLineStringsID, 1))
        StaticStrings_Add(kCommandLineStringsName, kCommandLineStringsID, CLCommandLineStrings);
    if (!StaticStrings_Get(MsgTables_CompilerErrorsID, 1) && !MsgTables_RegisterCompilerTables())
        ::_exit(kFrameworkSetupFailed);

    CmdLinePanel &cl = gPanels.cmdline;
    cl = CmdLinePanel{};
    cl.version = kCmdLinePanelVersion;
    cl.state = 2;
    cl.stages = 2;
    cl.maxErrors = 100;
    cl.msgStyle = style;
    cl.noWrapOutput = 1;
    cl.stderr2stdout = 2;
    gPanels.compiler = CmdLineCompilerPanel{};
    gPanels.compiler.version = kCmdLineCompilerPanelVersion;

    Prefs_Initialize();
}

// In the child: a project with one x86 Windows target, made current, and
// the plug-in registered as the only one. Answers the plug-in.
inline Plugin *FrameworkChild_Register(const BasePluginCallbacks *base,
                                       const CompilerLinkerPluginCallbacks *compilerLinker)
{
    Plugins_Init();
    Proj_Initialize(&gProj);
    gTarg = Target_New("qz", kFrameworkCpu, kFrameworkWin, kFrameworkCpp);
    Targets_Add(&gProj.targets, gTarg);
    if (!RegisterStaticCompilerLinkerPlugin(base, compilerLinker))
        ::_exit(kFrameworkSetupFailed);
    return Plugins_GetList();
}

// In the child: writes `name` holding `bytes` and adds it to the target as
// the parser does; the file must go to `plugin`.
inline File *FrameworkChild_AddFile(Plugin *plugin, const char *name, const std::string &bytes)
{
    std::ofstream(name, std::ios::binary) << bytes;
    OSSpec spec{};
    OS_MakeFileSpec(name, &spec);
    int32_t number = -1;
    if (UCBAddProjectEntry(plugin->context, &spec, 0, nullptr, &number) != 0 || number < 0)
        ::_exit(kFrameworkSetupFailed);
    File *file = Files_GetFile(&gTarg->files, number);
    if (!file || file->compiler != plugin)
        ::_exit(kFrameworkSetupFailed);
    return file;
}
