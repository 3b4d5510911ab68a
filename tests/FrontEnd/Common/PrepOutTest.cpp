#include "FrontEnd/Common/PrepOut.h"

#include "FrontEnd/C/CError.h"
#include "FrontEnd/Common/SupportBuild.h"
#include "PoolFixture.h"

#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CPrep.h"
#include "FrontEnd/Common/CPrepLexer.h"
#include "FrontEnd/Common/CPrepScanner.h"
#include "FrontEnd/Common/CPreprocessor.h"
#include "FrontEnd/Common/HandleBuffer.h"
#include "FrontEnd/Common/NameTable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <memory>
#include <string>

namespace {

class PrepOutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::memset(&copts, 0, sizeof copts);
        Compiler_StartSupport();
        copts.line_prepdump = 1;
        copts.fullpath_prepdump = 1;
        lexer_ResetStandIn();
        scanner_setup_punctuator_pairs();
        CPrep_SetAsmMode(false);
        a = File("/abs/a.c");
        Enter(a, 1);
    }
    void TearDown() override
    {
        if (HandleBuffer* out = PrepOut_OutputBuffer())
            HandleBuffer_Free(out);
        CPrep_SetAsmMode(false);
        lexer_ResetStandIn();
        std::memset(&copts, 0, sizeof copts);
        SupportBuild_Stop();
    }

    NameNode* Name(const char* text)
    {
        auto& storage = names.emplace_back(new char[sizeof(NameNode) + std::strlen(text) + 1]());
        auto* node = reinterpret_cast<NameNode*>(storage.get());
        std::strcpy(node->text, text);
        return node;
    }
    SourceFile* File(const char* name, const char* text = nullptr)
    {
        SourceFile& f = files.emplace_back();
        f.name = Name(name);
        f.text = text;
        f.length = text ? static_cast<std::uint32_t>(std::strlen(text)) : 0;
        f.textKind = kSourceTextPlain;
        return &f;
    }
    // Makes `file` the current input at `line`.
    void Enter(SourceFile* file, std::int32_t line, std::int32_t depth = 1)
    {
        lexer_StandIn.file = file;
        lexer_StandIn.fileName = file->name;
        lexer_StandIn.line = line;
        lexer_StandIn.depth = depth;
    }
    // Appends a token; identifiers are recognised by their first character.
    void Tok(const char* text, SourceFile* file, std::uint32_t line, bool white = false, std::uint32_t column = 0,
             std::uint32_t offset = 0)
    {
        LexToken t{};
        unsigned char c = static_cast<unsigned char>(text[0]);
        if (!std::strcmp(text, "\n"))
            t.code = kLexEndOfLine, text = "";
        else if (std::isalpha(c) || c == '_')
            t.code = kLexIdentifier;
        else if (std::isdigit(c))
            t.code = -1;
        else
            t.code = static_cast<std::int16_t>(c);
        t.text = text;
        t.whiteBefore = white;
        t.pos.source = file;
        t.pos.line = line;
        t.pos.column = static_cast<std::uint16_t>(column);
        t.pos.offset = offset;
        t.length = static_cast<std::uint32_t>(std::strlen(text));
        lexer_StandIn.tokens.push_back(t);
    }
    std::string Run()
    {
        PrepOut_Init();
        PrepOut_Run();
        return Output();
    }
    std::string Output()
    {
        HandleBuffer* out = PrepOut_OutputBuffer();
        if (!out)
            return "<no buffer>";
        return std::string(reinterpret_cast<const char*>(HandleBuffer_Data(out)), out->used);
    }

    std::deque<std::unique_ptr<char[]>> names;
    std::deque<SourceFile> files;
    SourceFile* a = nullptr;
};

const char kMarkerA[] = "#line 1 \"/abs/a.c\"\t/* stack depth 1 */\n";

TEST_F(PrepOutTest, LineModeFillsSmallGapsWithBlankLinesAndMarksLargeOnes)
{
    struct Case {
        std::uint32_t second;
        const char* between;
    } cases[] = {
        {10, " "},
        {11, "\n"},
        {14, "\n\n\n\n"},        // three blank lines
        {17, "\n\n\n\n\n\n\n"},  // seven line ends at most
        {18, "\n#line 18\n"},
        {30, "\n#line 30\n"},
        {5, "\n#line 5\n"},      // going back is always a marker
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.second);
        lexer_StandIn.tokens.clear();
        lexer_StandIn.next = 0;
        Enter(a, 1);
        Tok("x", a, 10);
        Tok("y", a, c.second, true);
        std::string expected = std::string(kMarkerA) + "#line 10\nx" + c.between + "y\n";
        EXPECT_EQ(Run(), expected);
        HandleBuffer_Free(PrepOut_OutputBuffer());
    }
}

TEST_F(PrepOutTest, EnteringAHeaderMarksItAndReturningMarksTheIncluder)
{
    SourceFile* h = File("/abs/inc/h.h");
    Tok("a", a, 1);
    Tok("b", h, 1);
    Tok("c", a, 2);
    lexer_StandIn.beforeToken = [&](std::size_t index) {
        if (index == 1) {
            Enter(h, 1, 2);
            PrepOut_FileEntered(h, h->name, 1, 2, false);
        } else if (index == 2) {
            lexer_StandIn.depth = 1;
        }
    };
    EXPECT_EQ(Run(), std::string(kMarkerA) +
                         "a\n"
                         "#line 1 \"/abs/inc/h.h\"\t/* stack depth 2 */\n"
                         "b\n"
                         "#line 2 \"/abs/a.c\"\t/* stack depth 1 */\n"
                         "c\n");
}

TEST_F(PrepOutTest, CommentModeWritesCommentMarkersAndFollowsEndOfLineTokens)
{
    copts.line_prepdump = 0;
    copts.fullpath_prepdump = 0;
    SourceFile* h = File("/abs/inc/h.h");
    Tok("int", a, 1);
    Tok("x", a, 1, true);
    Tok(";", a, 1);
    Tok("\n", a, 1);
    Tok("\n", a, 2);
    Tok("\n", a, 3);
    Tok("y", a, 20);
    Tok("z", h, 1);
    lexer_StandIn.beforeToken = [&](std::size_t index) {
        if (index == 7)
            PrepOut_FileEntered(h, h->name, 1, 2, false);
    };
    EXPECT_EQ(Run(), "/* #line 1 \"a.c\" */\t/* stack depth 1 */\n"
                     "int x;\n"
                     "y\n"
                     "/* #line 1 \"h.h\" */\t/* stack depth 2 */\n"
                     "z\n");
}

TEST_F(PrepOutTest, NoMarkersInSimpleForm)
{
    struct Case {
        std::uint8_t lineMode;
        const char* expected;
    } cases[] = {
        {0, "a\nb\n"},
        {1, "a b\n"},   // only directive lines and the new-line hook end lines
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.lineMode));
        copts.simple_prepdump = 1;
        copts.line_prepdump = c.lineMode;
        lexer_StandIn.tokens.clear();
        lexer_StandIn.next = 0;
        Tok("a", a, 1);
        Tok("\n", a, 1);
        Tok("b", a, 30, true);
        lexer_StandIn.beforeToken = [&](std::size_t index) {
            if (index == 2)
                PrepOut_FileEntered(File("/abs/other.h"), Name("/abs/other.h"), 1, 2, false);
        };
        EXPECT_EQ(Run(), c.expected);
        HandleBuffer_Free(PrepOut_OutputBuffer());
    }
}

TEST_F(PrepOutTest, NoMarkerForTextPushedWithoutMarkersOrPrecompiledFiles)
{
    SourceFile* pushed = File("(C-C++ Preprocessor Panel)");
    SourceFile* pch = File("/abs/p.pch");
    pch->textKind = kSourceTextPrecompiled;
    Tok("a", a, 1);
    lexer_StandIn.beforeToken = [&](std::size_t) {
        PrepOut_FileEntered(pushed, pushed->name, 1, 2, true);
        PrepOut_FileEntered(pch, pch->name, 1, 2, false);
    };
    EXPECT_EQ(Run(), std::string(kMarkerA) + "a\n");
}

TEST_F(PrepOutTest, FileNamesAreEscaped)
{
    SourceFile* odd = File("/abs/we\"ird\\name.c");
    Enter(odd, 1);
    Tok("a", odd, 1);
    EXPECT_EQ(Run(), "#line 1 \"/abs/we\\\"ird\\\\name.c\"\t/* stack depth 1 */\na\n");
}

TEST_F(PrepOutTest, PunctuationIsSeparatedOnlyWhereItCouldJoin)
{
    struct Case {
        std::vector<const char*> tokens;
        const char* text;
    } cases[] = {
        {{"a", "+", "+"}, "a+ +"},
        {{"a", "("}, "a("},
        {{"a", "-", ">"}, "a- >"},
        {{"x", "=", "-", "1"}, "x=-1"},   // "=-" is no punctuator
        {{"f", "(", ")", ";"}, "f();"},
        {{"a", "<", "<", "="}, "a< < ="},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        lexer_StandIn.tokens.clear();
        lexer_StandIn.next = 0;
        for (const char* t : c.tokens)
            Tok(t, a, 1);
        EXPECT_EQ(Run(), std::string(kMarkerA) + c.text + "\n");
        HandleBuffer_Free(PrepOut_OutputBuffer());
    }
}

TEST_F(PrepOutTest, SpaceModeCopiesTheWhiteSpaceOfTheSource)
{
    copts.space_prepdump = 1;
    const char* text = "int\t  x /*c*/= 1;\n  y";
    SourceFile* s = File("/abs/s.c", text);
    Enter(s, 1);
    Tok("int", s, 1, false, 0, 0);
    Tok("x", s, 1, true, 6, 6);
    Tok("=", s, 1, true, 13, 13);   // a comment before it gives one blank
    Tok("1", s, 1, true, 15, 15);
    Tok(";", s, 1, false, 16, 16);
    Tok("y", s, 2, true, 2, 20);
    EXPECT_EQ(Run(), "#line 1 \"/abs/s.c\"\t/* stack depth 1 */\n"
                     "int\t  x = 1;\n"
                     "  y\n");
}

TEST_F(PrepOutTest, DirectiveLines)
{
    struct Case {
        const char* what;
        std::uint8_t lineMode;
        std::uint8_t pragmas;
        const char* text;
        const char* expected;
    } cases[] = {
        {"define commented out", 1, 0, "#define X 1", "a\n/*#define X 1*/\n"},
        {"undef, comment mode", 0, 0, "# undef X", "a\n/*# undef X*/\n"},
        {"pragma kept", 1, 1, "#pragma once", "a\n#pragma once\n"},
        {"pragma dropped", 1, 0, "#pragma once", "a\n\n"},
        {"multi-line define", 1, 0, "#define X \\\r\n 1", "a\n/*#define X \\*/\n 1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        copts.line_prepdump = c.lineMode;
        copts.pragma_prepdump = c.pragmas;
        lexer_StandIn.tokens.clear();
        lexer_StandIn.next = 0;
        Enter(a, 1);
        Tok("a", a, 1);
        lexer_StandIn.beforeToken = [&](std::size_t) {};
        PrepOut_Init();
        PrepOut_Run();
        Enter(a, 2);
        PrepOut_DirectiveLine(c.text, static_cast<std::uint32_t>(std::strlen(c.text)));
        PrepOut_EndLine();
        std::string out = Output();
        std::string marker = c.lineMode ? kMarkerA : "/* #line 1 \"/abs/a.c\" */\t/* stack depth 1 */\n";
        ASSERT_EQ(out.compare(0, marker.size(), marker), 0) << out;
        EXPECT_EQ(out.substr(marker.size()), c.expected);
        HandleBuffer_Free(PrepOut_OutputBuffer());
    }
}

TEST_F(PrepOutTest, KeepsOnlyTheDirectivesTheSettingsAsk)
{
    struct Case {
        const char* name;
        std::uint8_t pragmas, macros;
        bool keep;
    } cases[] = {
        {"pragma", 1, 0, true},  {"pragma", 0, 1, false}, {"define", 0, 1, true}, {"undef", 0, 1, true},
        {"define", 1, 0, false}, {"include", 1, 1, false}, {"", 1, 1, false},     {"pragmas", 1, 1, false},
    };
    for (const Case& c : cases) {
        copts.pragma_prepdump = c.pragmas;
        copts.macro_prepdump = c.macros;
        EXPECT_EQ(PrepOut_KeepDirective(c.name), c.keep) << c.name;
    }
}

TEST_F(PrepOutTest, PrecompiledIncludes)
{
    SourceFile* sys = File("/abs/inc/win.pch");
    sys->include = new SourceInclude{nullptr, Name("win.pch"), nullptr, 0, 0, 1, 0};
    SourceFile* local = File("/abs/my.pch");
    local->include = new SourceInclude{nullptr, Name("my.pch"), nullptr, 0, 0, 0, 0};
    SourceFile* text = File("(pushed)");
    text->kind = kSourceFileKindText;
    Tok("a", a, 1);
    PrepOut_Init();
    PrepOut_Run();
    PrepOut_PrecompiledInclude(sys);
    PrepOut_EndLine();
    PrepOut_PrecompiledInclude(local);
    PrepOut_EndLine();
    PrepOut_PrecompiledInclude(text);
    EXPECT_EQ(Output(), std::string(kMarkerA) + "a\n#include <win.pch>\n#include \"my.pch\"\n#include \"(pushed)\"");
    delete sys->include;
    delete local->include;
}

TEST_F(PrepOutTest, AsmBlocksAreReadInAssemblerMode)
{
    bool modeDuringBlock = false;
    Tok("asm", a, 1);
    Tok("volatile", a, 1, true);
    Tok("{", a, 1, true);
    Tok("mov", a, 1, true);
    Tok("}", a, 1, true);
    Tok("x", a, 1, true);
    lexer_StandIn.beforeToken = [&](std::size_t index) {
        if (index == 3) {
            bool mode = CPrep_SetAsmMode(true);
            modeDuringBlock = mode;
            CPrep_SetAsmMode(mode);
        }
    };
    EXPECT_EQ(Run(), std::string(kMarkerA) + "asm volatile { mov } x\n");
    EXPECT_TRUE(modeDuringBlock);
    EXPECT_FALSE(CPrep_SetAsmMode(false));
    EXPECT_EQ(lexer_StandInCharClass(';'), 0);

    // A block that closes at the end of the line takes ';' out of the comment class.
    lexer_StandIn.tokens.clear();
    lexer_StandIn.next = 0;
    lexer_StandIn.beforeToken = nullptr;
    lexer_set_char_class(';', 7);
    HandleBuffer_Free(PrepOut_OutputBuffer());
    Tok("__asm", a, 1);
    Tok("mov", a, 1, true);
    Tok("\n", a, 1);
    Tok("y", a, 2);
    EXPECT_EQ(Run(), std::string(kMarkerA) + "__asm mov\ny\n");
    EXPECT_EQ(lexer_StandInCharClass(';'), 0);
    EXPECT_FALSE(CPrep_SetAsmMode(false));
}

TEST_F(PrepOutTest, NoMemoryForTheBuffersAbortsTheFile)
{
    RefusingHost::Install();
    RefusingHost::refuseTempAbove = 0;
    RefusingHost::refusePlain = true;
    EXPECT_THROW(PrepOut_Init(), CErrorRecovery);
    EXPECT_EQ(PrepOut_OutputBuffer(), nullptr);
    SupportBuild_SetHandleCalls(nullptr);
    CError_OutOfMemory = 0;
}

}  // namespace
