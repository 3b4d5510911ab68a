// A compiler error travels the whole way a user sees it: the compiler
// plug-in registered with the framework gets a real compile request for a
// project file, its diagnostics report the error at the parser's current
// token, and the framework's callbacks and console lay it out in the chosen
// message style on stderr. The request fails, so the tool would exit 1.
//
// Each run happens in a forked child so that the console's file records,
// counters and the plug-in list start fresh.
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CPrep.h"
#include "FrontEnd/C/CPrepPosition.h"
#include "FrontEnd/Common/CPrepScanner.h"
#include "FrontEnd/C/CompilerPanels.h"
#include "FrontEnd/Common/CPrepLexer.h"
#include "FrontEnd/Common/CPreprocessor.h"
#include "FrontEnd/Common/NameTable.h"
#include "tests/FrontEnd/C/CompileDoubles.h"
#include "tests/Src/Envir/ChildRun.h"
#include "tests/support/FrameworkFixture.h"

namespace {

constexpr int kUndefinedIdentifier = 41;

// What the parser will do on "zork;": it reads the identifier, finds no
// declaration and reports error 41 at that token.
void ReportUndefinedZork(CompilerRequestState *)
{
    LexToken token{};
    lexer_next_token(&token);
    CompileDoubles_CurrentTokenAt(token.pos);
    CError_Error(kUndefinedIdentifier, "zork");
}

void AddPanel(const char *name, const std::string &bytes)
{
    Prefs_AddPanel(PrefPanel_New(name, bytes.data(), uint32_t(bytes.size())));
}

template <void (*Defaults)(uint8_t *)> std::string DefaultPanel(uint32_t size)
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
    FrameworkChild_Start(style);
    AddPanel(kPanelCompiler, DefaultPanel<CompilerPanels_CompilerDefaults>(CompilerPanel::kSize));
    AddPanel(kPanelWarnings, DefaultPanel<CompilerPanels_WarningsDefaults>(WarningsPanel::kSize));
    AddPanel(kPanelPreprocessor, DefaultPanel<CompilerPanels_PreprocessorDefaults>(PreprocessorPanel::kSize));
    AddPanel(kPanelCodeGen, DefaultPanel<CompilerPanels_CodeGenDefaults>(CodeGenPanel::kSize));
    AddPanel(kPanelGlobalOptimizer, std::string(GlobalOptimizerPanel::kSize, '\0'));
    AddPanel(kPanelLinker, std::string(158, '\0'));

    const BasePluginCallbacks *base = nullptr;
    const CompilerLinkerPluginCallbacks *compilerLinker = nullptr;
    Compiler_GetPluginTables(&base, &compilerLinker);
    Plugin *compiler = FrameworkChild_Register(base, compilerLinker);
    File *file = FrameworkChild_AddFile(compiler, "a.c", "zork;\n");

    CompileDoubles::Reset();
    CompileDoubles::parse = ReportUndefinedZork;
    bool compiled = SendCompilerRequest(compiler, file, kCompileCompile);
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(compiled ? 0 : 1);
}

class DiagnosticsThroughFramework : public ScratchDirTest {
protected:
    DiagnosticsThroughFramework() : ScratchDirTest("qzdiag") {}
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
         "#   Error: ^^^^\n"
         "#   undefined identifier 'zork'\n"},
        {"gcc", messagestyleGCC, "a.c:1: undefined identifier 'zork'\n"},
        {"msvs", messagestyleMSVS, "a.c(1) : error: undefined identifier 'zork'\n"},
        {"parseable", messagestyleParseable,
         "qzcomp|Compiler|Error\n"
         "(" +
             dir_ +
             "/a.c|1|0|4|0|4)\n"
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
