// A compiler error travels the whole way a user sees it: the compiler
// plug-in registered with the framework gets a real compile request for a
// project file, its diagnostics report the error at the parser's current
// token, and the framework's callbacks and console lay it out in the chosen
// message style on stderr. The request fails, so the tool would exit 1.
//
// Each run happens in a forked child so that the console's file records,
// counters and the plug-in list start fresh.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CPrep.h"
#include "FrontEnd/C/CompilerPanels.h"
#include "FrontEnd/Common/CPrepLexer.h"
#include "FrontEnd/Common/CPreprocessor.h"
#include "FrontEnd/Common/MessageTables.h"
#include "FrontEnd/Common/NameTable.h"
#include "Src/CLMain.h"
#include "Src/CLMessages.h"
#include "Src/CLPluginRequests.h"
#include "Src/CLPrefs.h"
#include "Src/Callbacks/CLBaseCallbacks.h"
#include "Src/Envir/CLIO.h"
#include "Src/MacEmul/StringTables.h"
#include "Src/Plugins/CLPlugins.h"
#include "Src/Project/CLProj.h"
#include "tests/Src/Envir/ChildRun.h"

namespace {

constexpr OSType kCpu = MakeOSType('8', '0', '8', '6');
constexpr OSType kWin = MakeOSType('w', 'i', 'n', 't');
constexpr OSType kCpp = MakeOSType('c', '+', '+', ' ');
constexpr int kUndefinedIdentifier = 41;

// Child exit codes other than the request's own 0 / 1.
constexpr int kSetupFailed = 3;

// What the parser will do on "zork;": it reads the identifier, finds no
// declaration and reports error 41 at that token.
void ReportUndefinedZork(CompilerRequestState *state)
{
    alignas(NameNode) char storage[sizeof(NameNode) + sizeof state->mainFileSpec.path];
    NameNode *name = new (storage) NameNode{};
    std::memcpy(name->text, state->mainFileSpec.path, sizeof state->mainFileSpec.path);
    SourceFile file{};
    file.name = name;
    file.kind = kSourceFileKindFile;
    file.text = state->mainFileText;
    file.length = uint32_t(state->mainFileTextLength);
    lexer_StandInTotalLines = 1;
    CPrep_StandInTokenPosition = SourceRef{&file, 0, 1, 0, 0};
    CError_Error(kUndefinedIdentifier, "zork");
    CPrep_StandInTokenPosition = {};
}

void AddPanel(const char *name, const std::string &bytes)
{
    Prefs_AddPanel(PrefPanel_New(name, bytes.data(), uint32_t(bytes.size())));
}

template <void (*Defaults)(uint8_t *)>
std::string DefaultPanel(uint32_t size)
{
    std::string bytes(size, '\0');
    Defaults(reinterpret_cast<uint8_t *>(bytes.data()));
    return bytes;
}

// The run of the tool, cut down to what one compile request needs: the
// console, the string tables, the driver's panels, the compiler's panels as
// the command-line parser stores them, a project with one target, the
// compiler registered and a.c added to the project through the callback
// the parser uses. The child exits with 0 when the request succeeded and 1
// when it failed, as the compile phase answers the driver.
void CompileInChild(uint16_t style)
{
    CLSetupConsole();
    gMain.programName = "qzcomp";
    gMain.pluginDebug = 0;
    gMain.pluginType = KXDROPINCOMPILERTYPE;
    gMain.language = kCpp;
    // The tables may be there already from the parent's earlier tests.
    if (!StaticStrings_Get(kCommandLineStringsID, 1))
        StaticStrings_Add(kCommandLineStringsName, kCommandLineStringsID, CLCommandLineStrings);
    if (!StaticStrings_Get(MsgTables_CompilerErrorsID, 1) && !MsgTables_RegisterCompilerTables())
        ::_exit(kSetupFailed);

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
    AddPanel(kPanelCompiler, DefaultPanel<CompilerPanels_CompilerDefaults>(CompilerPanel::kSize));
    AddPanel(kPanelWarnings, DefaultPanel<CompilerPanels_WarningsDefaults>(WarningsPanel::kSize));
    AddPanel(kPanelPreprocessor, DefaultPanel<CompilerPanels_PreprocessorDefaults>(PreprocessorPanel::kSize));
    AddPanel(kPanelCodeGen, DefaultPanel<CompilerPanels_CodeGenDefaults>(CodeGenPanel::kSize));
    AddPanel(kPanelGlobalOptimizer, std::string(GlobalOptimizerPanel::kSize, '\0'));
    AddPanel(kPanelLinker, std::string(158, '\0'));

    Plugins_Init();
    Proj_Initialize(&gProj);
    gTarg = Target_New("qz", kCpu, kWin, kCpp);
    Targets_Add(&gProj.targets, gTarg);

    const BasePluginCallbacks *base = nullptr;
    const CompilerLinkerPluginCallbacks *compilerLinker = nullptr;
    Compiler_GetPluginTables(&base, &compilerLinker);
    if (!RegisterStaticCompilerLinkerPlugin(base, compilerLinker))
        ::_exit(kSetupFailed);
    Plugin *compiler = Plugins_GetList();

    std::ofstream("a.c", std::ios::binary) << "zork;\n";
    OSSpec spec{};
    OS_MakeFileSpec("a.c", &spec);
    int32_t number = -1;
    if (UCBAddProjectEntry(compiler->context, &spec, 0, nullptr, &number) != 0 || number < 0)
        ::_exit(kSetupFailed);
    File *file = Files_GetFile(&gTarg->files, number);
    if (!file || file->compiler != compiler)
        ::_exit(kSetupFailed);

    CPrep_StandIn = CPrepStandIn{};
    CPrep_StandIn.onCompile = ReportUndefinedZork;
    bool compiled = SendCompilerRequest(compiler, file, kCompileCompile);
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(compiled ? 0 : 1);
}

class DiagnosticsThroughFramework : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/qzdiagXXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        char real[PATH_MAX];
        ASSERT_NE(::realpath(pattern, real), nullptr);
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
    char oldCwd_[PATH_MAX];
};

TEST_F(DiagnosticsThroughFramework, UndefinedIdentifierInEachStyleFailsTheRequest)
{
    struct Case {
        const char *name;
        uint16_t style;
        std::string err;
    } cases[] = {
        {"std", messagestyleStd,
         "### qzcomp Compiler:\n"
         "#    File: a.c\n"
         "# -------------\n"
         "#       1: zork;\n"
         "#   Error: ^\n"
         "#   undefined identifier 'zork'\n"},
        {"gcc", messagestyleGCC, "a.c:1: undefined identifier 'zork'\n"},
        {"msvs", messagestyleMSVS, "a.c(1) : error: undefined identifier 'zork'\n"},
        {"parseable", messagestyleParseable,
         "qzcomp|Compiler|Error\n"
         "(" + dir_ + "/a.c|1|0|1|0|1)\n"
         "=zork;\n"
         ">undefined identifier 'zork'\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ChildResult result = RunInChild([&] { CompileInChild(c.style); });
        EXPECT_EQ(result.Signal(), 0);
        EXPECT_EQ(result.ExitCode(), 1);
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(result.out, "");
    }
}

}  // namespace
