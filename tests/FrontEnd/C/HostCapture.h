// The compiler's message context set up as a compile request does it
// (tables registered, formatter, recovery point, filter) over the recording
// host of the support tests.
#pragma once

#include "tests/FrontEnd/C/CompileDoubles.h"
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "BackEnd/x86/CodeGen/CodeGen.h"
#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CPrep.h"
#include "FrontEnd/C/CPrepPosition.h"
#include "FrontEnd/Common/CPrepScanner.h"
#include "FrontEnd/Common/CPreprocessor.h"
#include "FrontEnd/Common/MemPool.h"
#include "FrontEnd/Common/SupportBuild.h"
#include "tests/FrontEnd/Common/HostCapture.h"

// The compiler's message context and diagnostics state around each test.
class CompilerMessagesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::memset(&copts, 0, sizeof copts);
        HostCapture::Install();
        Compiler_StartSupport();
        ASSERT_EQ(Mem_InitPools(CError_Abort), 0);
        Msg_Init();
        Compiler_MessageContext = Msg_NewContext(HostCapture::PluginContext(), 10000, 1, 404, 0, 10099, 0, 325, 327);
        ASSERT_NE(Compiler_MessageContext, nullptr);
        Msg_SetFormatter(Compiler_MessageContext, CError_FormatMessage);
        Msg_SetFatalJump(Compiler_MessageContext, &CError_RecoveryPoint);
        CError_Init();
        CError_OutOfMemory = 0;
        CError_AnyErrors = CError_FunctionErrors = 0;
        // The lexer reads a text of empty lines, so that a test can move to
        // a fresh source line (the per-line throttle keys on the line count).
        NameTable_Init();
        CPreprocessor_Setup(HostCapture::PluginContext(), Compiler_MessageContext, nullptr);
        static const std::string kLines(100000, '\n');
        lexer_push_string("(lines)", kLines.c_str(), std::uint32_t(kLines.size()), true);
        NextLine();
        NoTokenPosition();
        CompileDoubles::tokens = nullptr;
        CompileDoubles::tokenCount = CompileDoubles::tokenIndex = 0;
        CurTokenCode = 0;
        AsmMode = 0;
    }
    void TearDown() override
    {
        CPreprocessor_Cleanup();
        Msg_DisposeContext(&Compiler_MessageContext);
        Mem_FreeAllPools();
        Msg_Term();
        SupportBuild_Stop();
        HostCapture::Remove();
        std::memset(&copts, 0, sizeof copts);
        CompileDoubles::Reset();
        CPrep_ResetTokenPosition();
        CPrep_FreeTokenBuffer();
        CError_Trap = nullptr;
    }
    static std::vector<HostReport> &Reports() { return HostCapture::reports; }
    // Forgets the reports and moves to a fresh source line, so that the
    // per-line throttle does not drop the next message.
    static void ClearReports()
    {
        HostCapture::reports.clear();
        NextLine();
        CError_ResetLastErrorPos();
    }
    // Has the lexer read `text` (which must end with a line end) to its end,
    // carrying out its directives.
    static void ReadThroughLexer(const std::string &text)
    {
        std::string source = text + "qz_end_of_test\n";
        char *copy = static_cast<char *>(Mem_GlobalAlloc(std::uint32_t(source.size() + 1)));
        std::memcpy(copy, source.c_str(), source.size() + 1);
        lexer_push_string("t.c", copy, std::uint32_t(source.size()), false);
        LexToken token{};
        while (lexer_next_token(&token) != 0)
            if (token.code == -3 && !std::strcmp(token.text, "qz_end_of_test"))
                break;
        lexer_pop_stream();
    }
    // Reads one more line of the lexer's text.
    static void NextLine()
    {
        LexToken token{};
        lexer_next_token(&token);
    }
    // Reads lines until `count` lines were read in all.
    static void LinesRead(int32_t count)
    {
        while (lexer_get_total_lines() < count)
            NextLine();
    }
    static void TokenPosition(const SourceRef &ref) { CompileDoubles_CurrentTokenAt(ref); }
    // The parser's token has no position: reports carry none.
    static void NoTokenPosition()
    {
        SourceRef none{};
        CompileDoubles_CurrentTokenAt(none);
    }
    static int Count(int16_t kind)
    {
        int n = 0;
        for (const HostReport &r : HostCapture::reports)
            n += r.kind == kind;
        return n;
    }
    // The message number of the last report under the code base, 0 for none.
    static int32_t LastNumber(int32_t codeBase)
    {
        return HostCapture::reports.empty() ? 0 : HostCapture::reports.back().code - codeBase;
    }
    static int16_t LastKind() { return HostCapture::reports.empty() ? -1 : HostCapture::reports.back().kind; }
};
