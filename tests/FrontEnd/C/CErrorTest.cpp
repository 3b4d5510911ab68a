#include "tests/FrontEnd/C/CompileDoubles.h"
#include "FrontEnd/C/CError.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BackEnd/x86/CodeGen/CodeGen.h"
#include "BackEnd/x86/CodeGen/MchLst.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/C/CScope.h"
#include "FrontEnd/C/CPrep.h"
#include "FrontEnd/Common/CPreprocessor.h"
#include "FrontEnd/Common/SourceText.h"
#include "HostCapture.h"

namespace {

constexpr int16_t kEOL = -7;
constexpr int16_t kElse = 316;
constexpr int16_t kIdent = -3;

// A source file "/src/t.c" and positions in it.
class CErrorTest : public CompilerMessagesTest {
protected:
    FixedName path{"/src/t.c"};
    const char *text = "int x = ;\nfoo bar;\n";
    SourceFile file{};

    void SetUp() override
    {
        CompilerMessagesTest::SetUp();
        file.name = path.node;
        file.text = text;
        file.length = uint32_t(std::strlen(text));
    }
    SourceRef At(uint32_t offset, uint32_t line) { return SourceRef{&file, offset, line, 0, 0}; }

    // Reads the stand-in token stream from the first entry on.
    void Tokens(const std::vector<int16_t> &codes)
    {
        tokens = codes;
        CompileDoubles::tokens = tokens.data();
        CompileDoubles::tokenCount = int(tokens.size());
        CompileDoubles::tokenIndex = 0;
        CPrep_NextToken();
    }
    std::vector<int16_t> tokens;
};

TEST_F(CErrorTest, ErrorAtAPosition)
{
    LinesRead(7);
    SourceRef ref = At(8, 1);
    CError_SetErrorToken(&ref);
    CError_Error(24);
    ASSERT_EQ(Reports().size(), 1u);
    const HostReport &r = Reports()[0];
    EXPECT_EQ(r.kind, MSG_ERROR);
    EXPECT_EQ(r.code, 10123);
    EXPECT_EQ(r.text, "';' expected");
    ASSERT_TRUE(r.hasRef);
    EXPECT_EQ(r.path, "/src/t.c");
    EXPECT_EQ(r.line, 1u);
    EXPECT_EQ(r.tokenOffset, 8);
    EXPECT_EQ(r.tokenLength, 1);
    EXPECT_EQ(r.second, "int x = ;");
    EXPECT_EQ(HostCapture::lines, std::vector<int32_t>{7});
    EXPECT_EQ(CError_AnyErrors, 1);

    // The position served one report; the next one is at the parser's token.
    ClearReports();
    TokenPosition(At(14, 2));
    CError_Error(41, "bar");
    ASSERT_EQ(Reports().size(), 1u);
    EXPECT_EQ(Reports()[0].text, "undefined identifier 'bar'");
    EXPECT_EQ(Reports()[0].line, 2u);
    EXPECT_EQ(Reports()[0].tokenOffset, 4);
    EXPECT_EQ(Reports()[0].second, "foo bar;");
}

TEST_F(CErrorTest, PositionChoice)
{
    SourceRef token = At(10, 2);
    SourceRef override = At(0, 1);
    TokenPosition(token);

    struct Case {
        const char *what;
        bool noPosition;
        bool useOverride;
        bool hasRef;
        uint32_t line;
    };
    const Case cases[] = {
        {"current token", false, false, true, 2},
        {"override", false, true, true, 1},
        {"no position", true, true, false, 0},
    };
    for (const Case &c : cases) {
        ClearReports();
        SourceRef saved;
        CError_SetPosOverride(c.useOverride ? &override : nullptr, &saved);
        if (c.noPosition)
            CError_SetNoPosition();
        CError_Error(8);
        ASSERT_EQ(Reports().size(), 1u) << c.what;
        EXPECT_EQ(Reports()[0].hasRef, c.hasRef) << c.what;
        EXPECT_EQ(Reports()[0].line, c.line) << c.what;
        if (!c.hasRef) {
            EXPECT_EQ(Reports()[0].second, "") << c.what;
        }
        CError_RestorePosOverride(&saved);
    }
    // After a message without position the next one has its position again.
    ClearReports();
    CError_Error(8);
    EXPECT_TRUE(Reports()[0].hasRef);
    // Out of memory: no positions any more.
    ClearReports();
    CError_OutOfMemory = 1;
    CError_Error(8);
    EXPECT_FALSE(Reports()[0].hasRef);
}

TEST_F(CErrorTest, WarningPolicy)
{
    struct Case {
        uint8_t suppressAll;
        uint8_t asErrors;
        bool suppressed;  // this warning's number on the context's list
        int16_t kind;     // -1: nothing reported
    };
    const Case cases[] = {
        {0, 0, false, MSG_WARNING}, {1, 0, false, -1}, {0, 1, false, MSG_ERROR}, {0, 0, true, -1}, {0, 1, true, -1},
    };
    for (const Case &c : cases) {
        ClearReports();
        copts.suppress_warnings = c.suppressAll;
        copts.warning_errors = c.asErrors;
        Msg_SetSuppressed(Compiler_MessageContext, 9, c.suppressed);
        CError_Warning(9, "FOO");
        if (c.kind < 0) {
            EXPECT_TRUE(Reports().empty());
            continue;
        }
        ASSERT_EQ(Reports().size(), 1u);
        EXPECT_EQ(Reports()[0].kind, c.kind);
        EXPECT_EQ(Reports()[0].code, 10108);
        EXPECT_EQ(Reports()[0].text, "macro 'FOO' redefined");
    }
}

TEST_F(CErrorTest, ShowMessageNumbers)
{
    copts.showmessagenumber = 1;
    CError_Error(5);
    ASSERT_EQ(Reports().size(), 1u);
    EXPECT_EQ(Reports()[0].text, "(10104) undefined preprocessor directive");
}

TEST_F(CErrorTest, ErrorLimit)
{
    copts.maxerrorcount = 2;
    for (int i = 0; i < 2; ++i) {
        NextLine();
        CError_Error(8);
    }
    NextLine();
    try {
        CError_Error(8);
        FAIL() << "no jump";
    } catch (const CErrorRecovery &recovery) {
        EXPECT_FALSE(recovery.outOfMemory);
        EXPECT_EQ(recovery.value, 1);
    }
    ASSERT_EQ(Reports().size(), 3u);
    EXPECT_EQ(Reports()[2].text, "too many errors emitted, quitting");
    EXPECT_EQ(Reports()[2].code, 10426);
    EXPECT_FALSE(Reports()[2].hasRef);
}

TEST_F(CErrorTest, PerLineThrottle)
{
    Tokens({kIdent, kIdent});  // current: the first; one more to skip to
    CError_Error(8);
    for (int i = 0; i < 50; ++i)
        CError_Error(21);
    EXPECT_EQ(Reports().size(), 1u);
    EXPECT_EQ(CompileDoubles::tokenIndex, 1);
    // The fifty-first moves the parser on by one token and starts again.
    CError_Error(21);
    EXPECT_EQ(Reports().size(), 1u);
    EXPECT_EQ(CompileDoubles::tokenIndex, 2);
    for (int i = 0; i < 50; ++i)
        CError_Error(21);
    EXPECT_EQ(Reports().size(), 1u);
    // At the end of input the cascade ends the compile.
    try {
        CError_Error(21);
        FAIL() << "no jump";
    } catch (const CErrorRecovery &) {
    }
    ASSERT_EQ(Reports().size(), 2u);
    EXPECT_EQ(Reports()[1].text, "### Error: Compilation aborted at end of file ###");
    EXPECT_EQ(Reports()[1].code, 10120);
    EXPECT_EQ(Reports()[1].kind, MSG_ERROR);
    EXPECT_FALSE(Reports()[1].hasRef);
}

TEST_F(CErrorTest, WarningsAndTheLastErrorLine)
{
    CError_Warning(9, "A");
    CError_Warning(9, "B");  // warnings do not set the line
    CError_Error(8);
    CError_Warning(9, "C");  // dropped like an error on that line
    NextLine();
    CError_Warning(9, "D");
    ASSERT_EQ(Reports().size(), 4u);
    EXPECT_EQ(Reports()[0].text, "macro 'A' redefined");
    EXPECT_EQ(Reports()[1].text, "macro 'B' redefined");
    EXPECT_EQ(Reports()[3].text, "macro 'D' redefined");
    // In assembler mode the line is not throttled.
    ClearReports();
    AsmMode = 1;
    CError_Error(8);
    CError_Error(8);
    EXPECT_EQ(Reports().size(), 2u);
}

TEST_F(CErrorTest, ErrorCheckMode)
{
    struct Case {
        uint32_t expectedCode;
        int errors;
        int warnings;
        int32_t expectedCount;
        size_t reports;  // what the host sees in the end
        bool mismatch;   // error 315 among them
    };
    const Case cases[] = {
        {0, 1, 0, -1, 0, false}, {0, 0, 1, -1, 0, false},  // warnings count too
        {0, 0, 0, -1, 1, true},  {0, 2, 0, 2, 0, false},     {0, 1, 1, 1, 1, true},
        {0, 1, 0, 0, 1, true},   {10107, 1, 0, 1, 0, false},  // message 8 is the expected one
    };
    for (const Case &c : cases) {
        ClearReports();
        CError_BeginErrorCheck(c.expectedCode);
        for (int i = 0; i < c.errors; ++i) {
            NextLine();
            CError_Error(8);
        }
        for (int i = 0; i < c.warnings; ++i) {
            NextLine();
            CError_Warning(9, "W");
        }
        NextLine();
        CError_EndErrorCheck(c.expectedCount);
        ASSERT_EQ(Reports().size(), c.reports) << c.expectedCount;
        if (c.mismatch) {
            EXPECT_EQ(Reports().back().text, "no matching error(s) reported in error check mode");
        }
    }
    // With an expected code, other messages are reported as usual unless
    // they fall on the line of the last counted one.
    ClearReports();
    CError_BeginErrorCheck(10107);
    CError_Error(8);
    CError_Error(24);
    NextLine();
    CError_Error(24);
    CError_EndErrorCheck(1);
    ASSERT_EQ(Reports().size(), 1u);
    EXPECT_EQ(Reports()[0].code, 10123);

    // While only preprocessing nothing is checked.
    ClearReports();
    CompilerRequestState state{};
    state.preprocessMode = 1;
    Compiler_CurrentState = &state;
    CError_BeginErrorCheck(0);
    CError_EndErrorCheck(3);
    Compiler_CurrentState = nullptr;
    EXPECT_TRUE(Reports().empty());
}

TEST_F(CErrorTest, ErrorTraps)
{
    ErrorTrap trap{CError_Trap};
    CError_Trap = &trap;
    try {
        CError_Error(8);
        FAIL() << "no jump";
    } catch (const CErrorTrapJump &jump) {
        EXPECT_EQ(jump.trap, &trap);
        EXPECT_EQ(jump.value, 1);
    }
    CError_Warning(9, "X");
    CError_ErrorNoTrap(8);
    EXPECT_THROW(CError_ErrorSkipTokens(8), CErrorTrapJump);
    CError_Trap = trap.previous;
    EXPECT_TRUE(Reports().empty());
    CError_ErrorNoTrap(8);
    EXPECT_EQ(Reports().size(), 1u);
}

TEST_F(CErrorTest, InternalErrors)
{
    FixedName function("compute");
    Object object{};
    object.name = function.node;
    CScope_CurrentFunction = &object;
    CompilerRequestState state{};
    std::snprintf(state.mainFileSpec.path, sizeof state.mainFileSpec.path, "%s", "/home/u/main.c");
    Compiler_CurrentState = &state;
    try {
        CError_Internal("CParser.cpp", 123);
        FAIL() << "no jump";
    } catch (const CErrorRecovery &) {
    }
    CScope_CurrentFunction = nullptr;
    Compiler_CurrentState = nullptr;
    ASSERT_EQ(Reports().size(), 1u);
    const HostReport &r = Reports()[0];
    EXPECT_EQ(r.kind, MSG_ERROR);
    EXPECT_EQ(r.code, 10424);
    EXPECT_EQ(r.text.rfind("internal compiler error (", 0), 0u) << r.text;
    EXPECT_NE(r.text.find(")\nwhile executing in file 'CParser.cpp' line: 123\n(compiling 'compute' in 'main.c')"),
              std::string::npos)
        << r.text;

    // Only the first internal error of a compile is visible.
    EXPECT_THROW(CError_Internal("CDecl.cpp", 9), CErrorRecovery);
    EXPECT_EQ(Reports().size(), 1u);

    // A message number outside the table is an internal error.
    CError_Init();
    ClearReports();
    EXPECT_THROW(CError_Error(404), CErrorRecovery);
    EXPECT_THROW(CError_Warning(0), CErrorRecovery);
    ASSERT_EQ(Reports().size(), 1u);
    EXPECT_NE(Reports()[0].text.find("while executing in file 'CError.cpp' line: "), std::string::npos);
}

TEST_F(CErrorTest, BackEndInternalErrors)
{
    CodeGen_MessageContext = Msg_NewContext(HostCapture::PluginContext(), 10001, 1, 98, 0, 12000, 0, 2, 1);
    Msg_SetFatalJump(CodeGen_MessageContext, &CError_RecoveryPoint);
    EXPECT_THROW(MlInternalError(1, nullptr, "BackEnd/x86/CodeGen/GenExpr", "CodeGen_SplitLoHi", 40), CErrorRecovery);
    EXPECT_THROW(MlInternalError(1, nullptr, "BackEnd/x86/CodeGen/Oper", nullptr, 7), CErrorRecovery);
    Msg_DisposeContext(&CodeGen_MessageContext);
    ASSERT_EQ(Reports().size(), 2u);
    EXPECT_EQ(Reports()[0].code, 12002);
    EXPECT_EQ(Reports()[0].text.rfind("internal compiler error (", 0), 0u);
    EXPECT_NE(Reports()[0].text.find(
                  ")\nwhile executing in file GenExpr: 'CodeGen_SplitLoHi' (line 40)\n(compiling '' in '')"),
              std::string::npos)
        << Reports()[0].text;
    EXPECT_NE(Reports()[1].text.find(")\nwhile executing in file Oper, line 7\n"), std::string::npos);

    // Without the back end's context the front end's reports it.
    EXPECT_THROW(MlInternalError(1, nullptr, "BackEnd/x86/CodeGen/Oper", "Oper_Validate", 3), CErrorRecovery);
    ASSERT_EQ(Reports().size(), 3u);
    EXPECT_EQ(Reports()[2].code, 10424);
    EXPECT_NE(Reports()[2].text.find("while executing in file Oper: 'Oper_Validate' (line 3)"), std::string::npos);
}

TEST_F(CErrorTest, FatalAndOutOfMemory)
{
    EXPECT_THROW(CError_FatalError(3), CErrorRecovery);
    ASSERT_EQ(Reports().size(), 1u);
    EXPECT_EQ(Reports()[0].text, "unexpected end of file");
    try {
        CError_Abort();
    } catch (const CErrorRecovery &recovery) {
        EXPECT_TRUE(recovery.outOfMemory);
    }
    EXPECT_EQ(CError_OutOfMemory, 1);
}

TEST_F(CErrorTest, UserBreakWhileReporting)
{
    CompilerRequestState state{};
    KXMemHandle objectData = reinterpret_cast<KXMemHandle>(&state);
    state.objectData.objectData = objectData;
    Compiler_CurrentState = &state;
    HostCapture::displayResult = 1;
    EXPECT_THROW(CError_Error(8), CErrorRecovery);
    Compiler_CurrentState = nullptr;
    EXPECT_EQ(Reports().size(), 1u);
    EXPECT_EQ(state.objectData.objectData, nullptr);  // nothing of the file is stored
}

TEST_F(CErrorTest, RefusedReportEndsTheCompile)
{
    HostCapture::reportResult = 1;
    try {
        CError_Error(8);
        FAIL() << "no jump";
    } catch (const CErrorRecovery &recovery) {
        EXPECT_EQ(recovery.value, -1);
    }
}

TEST_F(CErrorTest, LineReference)
{
    FixedName realPath("/src/real.c");
    SourceFile real{};
    real.name = realPath.node;
    real.text = "a\nb\nint x = ;\n";
    real.length = uint32_t(std::strlen(real.text));
    SourceFile mapped = file;
    mapped.kind = kSourceFileKindLine;
    mapped.parent = SourceRef{&file, 0, 1, 0, 0};
    mapped.target = &real;
    mapped.givenLine = 3;
    SourceRef ref{&mapped, 8, 1, 0, 0};
    for (int both = 0; both < 2; ++both) {
        ClearReports();
        copts.msg_show_lineref = 1;
        copts.msg_show_realref = uint8_t(both);
        CError_SetErrorToken(&ref);
        CError_Warning(9, "M");
        ASSERT_EQ(Reports().size(), size_t(1 + both));
        // Only the line reference: the renumbered place; both: the real
        // place, then the renumbered one.
        EXPECT_EQ(Reports()[0].path, both ? "/src/t.c" : "/src/real.c");
        if (both) {
            EXPECT_EQ(Reports()[1].text, "    (corresponding #line reference)");
            EXPECT_EQ(Reports()[1].kind, MSG_WARNING);
            EXPECT_EQ(Reports()[1].code, 10435);
            EXPECT_EQ(Reports()[1].path, "/src/real.c");
        }
    }
    // The records live on this stack: their line tables must not outlive them.
    sourcetext_free_lines(&real);
    sourcetext_free_lines(&mapped);
}

TEST_F(CErrorTest, Notes)
{
    CError_Note("see %u (%i)", "here", 3L);  // formatted by the front end's formatter
    ASSERT_EQ(Reports().size(), 1u);
    EXPECT_EQ(Reports()[0].kind, MSG_NOTE);
    EXPECT_EQ(Reports()[0].code, -1);
    EXPECT_EQ(Reports()[0].text, "see here (3)");
    // Notes pass the filter too: on the line of an error they are dropped.
    NextLine();
    CError_Error(8);
    CError_Note("dropped");
    EXPECT_EQ(Reports().size(), 2u);
}

TEST_F(CErrorTest, QualifierErrors)
{
    // Counted in an error check: they all fall on one line.
    CError_BeginErrorCheck(10313);
    CError_QualifierError(0x3);
    CError_EndErrorCheck(2);
    EXPECT_TRUE(Reports().empty());

    struct Case {
        uint32_t qual;
        const char *text;
    };
    const Case cases[] = {
        {0x1, "illegal use of 'const'"},
        {0x200000, "illegal use of 'restrict'"},
        {0x20, "illegal use of '& reference type'"},
        {0x2000, "illegal use of '__declspec(nothrow)'"},
        {0x04000000, "illegal use of '__attribute__((aligned(?)))'"},
        {0x4000, "illegal type qualifier(s)"},
    };
    for (const Case &c : cases) {
        ClearReports();
        CError_QualifierError(c.qual);
        ASSERT_EQ(Reports().size(), 1u) << c.qual;
        EXPECT_EQ(Reports()[0].text, c.text);
    }
    ClearReports();
    CError_QualifierError(0);
    EXPECT_TRUE(Reports().empty());
}

TEST_F(CErrorTest, TemplateArgumentListErrors)
{
    struct Case {
        int16_t token;
        uint8_t flag;
        int32_t code;
    };
    const Case cases[] = {{'[', 0, 374 + 10099}, {'[', 1, 374 + 10099}, {'x', 0, 131 + 10099}, {'x', 1, 375 + 10099}};
    for (const Case &c : cases) {
        ClearReports();
        CError_TemplateArgListError(c.token, c.flag);
        ASSERT_EQ(Reports().size(), 1u);
        EXPECT_EQ(Reports()[0].code, c.code);
    }
}

TEST_F(CErrorTest, SkippingTokens)
{
    struct Case {
        const char *what;
        std::vector<int16_t> tokens;  // the first is the current token
        int consumed;                 // tokens read after the current one
        int16_t current;              // token current afterwards
    };
    const Case cases[] = {
        {"paren group", {'(', kIdent, ',', '(', kIdent, ')', ')', kIdent, ';'}, 7, kIdent},
        {"stops before ;", {kIdent, kIdent, ';', kIdent}, 2, ';'},
        {"stops before else", {kIdent, '+', kElse}, 2, kElse},
        {"commas inside brackets", {'[', ',', ']', ','}, 3, ','},
        {"blank line", {kIdent, kEOL, kEOL, kIdent}, 1, kEOL},
        {"end of input", {kIdent, kIdent}, 1, 0},
        {"at end of input", {}, 0, 0},
    };
    for (const Case &c : cases) {
        Tokens(c.tokens);
        int start = CompileDoubles::tokenIndex;
        CError_SkipTokens();
        EXPECT_EQ(CompileDoubles::tokenIndex - start, c.consumed) << c.what;
        EXPECT_EQ(CurTokenCode, c.current) << c.what;
        EXPECT_FALSE(CPrep_IsSkipping()) << c.what;
    }

    Tokens({'(', kIdent, ')', kIdent});
    CError_ErrorSkipTokens(16);
    EXPECT_EQ(CurTokenCode, kIdent);
    EXPECT_EQ(CompileDoubles::tokenIndex, 4);

    ClearReports();
    Tokens({';', kIdent});
    CError_ErrorSkipToken(8);
    EXPECT_EQ(CurTokenCode, ';');
    NextLine();
    Tokens({kIdent, ';'});
    CError_ErrorSkipToken(8);
    EXPECT_EQ(CurTokenCode, ';');
    EXPECT_EQ(Reports().size(), 2u);

    NextLine();
    Tokens({kIdent, ',', kIdent, ')', kIdent, ';', kIdent});
    CError_ErrorSkipConstruct(22);
    EXPECT_EQ(CurTokenCode, ';');

    Tokens({'{', kIdent, '{', '}', ';', '}', kIdent, ';', '}', kIdent});
    CError_SkipBlock();
    EXPECT_EQ(CurTokenCode, '}');
    EXPECT_EQ(CompileDoubles::tokenIndex, 9);
    Tokens({kIdent, '}'});
    CError_SkipBlock();
    EXPECT_EQ(CompileDoubles::tokenIndex, 1);
}

}  // namespace
