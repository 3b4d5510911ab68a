/*
 * Checks the text a preprocess request writes: tokens, line breaks, file markers and directive
 * lines. The fixture connects the writer to the real lexer through callbacks, so running a source
 * fills an output buffer that the tests compare as a string. Some tests then call the writer's
 * entry points directly to add events that the short source does not cause. The global options
 * steer the form of the output and must be set before the run they are meant for.
 */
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
#include <vector>

namespace {

// In simple form the event is held back here; the other forms pass it on to the writer, which
// decides about a marker.
void FileEvent(SourceFile *file, NameNode *name, std::int32_t line, std::int32_t depth, bool internal, int)
{
    if (!copts.simple_prepdump)
        PrepOut_FileEntered(file, name, line, depth, internal);
}

// The writer over the real lexer: the text of a main file is read the way a
// preprocess request reads it.
class PrepOutTest : public PoolTest {
protected:
    void SetUp() override
    {
        PoolTest::SetUp();
        // The options are global, so they are cleared before a test sets its own and again in
        // TearDown.
        std::memset(&copts, 0, sizeof copts);
        Compiler_StartSupport();
        copts.line_prepdump = 1;
        copts.fullpath_prepdump = 1;
        CPrep_SetAsmMode(false);
        NameTable_Init();
        PrepCallbacks hooks{};
        hooks.fileEvent = FileEvent;
        hooks.newLine = PrepOut_EndLine;
        hooks.keepDirective = PrepOut_KeepDirective;
        hooks.directiveText = PrepOut_DirectiveLine;
        CPreprocessor_Setup(nullptr, nullptr, &hooks);
    }
    void TearDown() override
    {
        // There is no buffer if a test did not run the writer or if its setup failed.
        if (HandleBuffer *out = PrepOut_OutputBuffer())
            HandleBuffer_Free(out);
        CPreprocessor_Cleanup();
        CPrep_SetAsmMode(false);
        std::memset(&copts, 0, sizeof copts);
        PoolTest::TearDown();
    }

    SourceFile *File(const char *name, const std::string &text = "")
    {
        // The file refers to the stored copy of the text, not to the argument, which may be a
        // temporary.
        texts.push_back(text);
        SourceFile &f = files.emplace_back();
        f.name = NameTable_GetName(name);
        f.text = texts.back().c_str();
        f.length = static_cast<std::uint32_t>(texts.back().size());
        f.textKind = kSourceTextPlain;
        return &f;
    }
    // Preprocesses `text` as the main file `name`.
    std::string Run(const std::string &text, const char *name = "/abs/a.c")
    {
        // Must come before the push, because entering the main file already writes its marker to
        // the output.
        PrepOut_Init();
        EXPECT_TRUE(lexer_push_file(File(name, text), false, true));
        PrepOut_Run();
        return Output();
    }
    std::string Output()
    {
        HandleBuffer *out = PrepOut_OutputBuffer();
        if (!out)
            return "<no buffer>";
        // The length comes from the buffer's own count, so the text need not be terminated.
        return std::string(reinterpret_cast<const char *>(HandleBuffer_Data(out)), out->used);
    }
    // Makes a second Run possible within one test: it releases the old output and sets the
    // preprocessor up again with the same hooks. The options and the name table are left as they
    // are.
    void Again()
    {
        HandleBuffer_Free(PrepOut_OutputBuffer());
        CPreprocessor_Cleanup();
        PrepCallbacks hooks{};
        hooks.fileEvent = FileEvent;
        hooks.newLine = PrepOut_EndLine;
        hooks.keepDirective = PrepOut_KeepDirective;
        hooks.directiveText = PrepOut_DirectiveLine;
        CPreprocessor_Setup(nullptr, nullptr, &hooks);
    }

    // Deques do not move their elements when they grow at the end, so the pointers handed out by
    // File and the text pointers inside the files stay valid.
    std::deque<std::string> texts;
    std::deque<SourceFile> files;
};

const char kMarkerA[] = "#line 1 \"/abs/a.c\"\t/* stack depth 0 */\n";

std::string Lines(int count) { return std::string(static_cast<std::size_t>(count), '\n'); }

TEST_F(PrepOutTest, LineModeFillsSmallGapsWithBlankLinesAndMarksLargeOnes)
{
    struct Case {
        int second;
        const char *between;
    } cases[] = {
        {10, " "},
        {11, "\n"},
        {14, "\n\n\n\n"},          // three blank lines
        {18, "\n\n\n\n\n\n\n\n"},  // seven blank lines at most after x's line end
        {19, "\n#line 19\n"},
        {30, "\n#line 30\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.second);
        std::string text = Lines(9) + "x" + (c.second == 10 ? std::string(" ") : Lines(c.second - 10)) + "y\n";
        EXPECT_EQ(Run(text), std::string(kMarkerA) + "#line 10\nx" + c.between + "y\n");
        Again();
    }
    // Going back, here through #line, is always a marker.
    EXPECT_EQ(Run("\n\n\n\nx\n#line 2\ny\n"), std::string(kMarkerA) + "\n\n\n\nx\n#line 2\ny\n");
}

TEST_F(PrepOutTest, EnteringAHeaderMarksItAndReturningMarksTheIncluder)
{
    SourceFile *h = File("/abs/inc/h.h");
    EXPECT_EQ(Run("a\n"), std::string(kMarkerA) + "a\n");
    SourceFile *a = lexer_get_current_file();
    // The entries are reported by hand, as if a header had been included and left again. Each one
    // names its file in full, unlike the short markers used for gaps within a file.
    PrepOut_FileEntered(h, h->name, 1, 2, false);
    PrepOut_FileEntered(a, a->name, 2, 1, false);
    EXPECT_EQ(Output(), std::string(kMarkerA) + "a\n"
                                                "#line 1 \"/abs/inc/h.h\"\t/* stack depth 2 */\n"
                                                "#line 2 \"/abs/a.c\"\t/* stack depth 1 */\n");
}

TEST_F(PrepOutTest, CommentModeWritesCommentMarkersAndFollowsEndOfLineTokens)
{
    copts.line_prepdump = 0;
    copts.fullpath_prepdump = 0;
    SourceFile *h = File("/abs/inc/h.h");
    std::string out = Run("int x;\n\n\n" + Lines(16) + "y\n");
    PrepOut_FileEntered(h, h->name, 1, 2, false);
    EXPECT_EQ(Output(), "/* #line 1 \"a.c\" */\t/* stack depth 0 */\n"
                        "int x;\n"
                        "y\n"
                        "/* #line 1 \"h.h\" */\t/* stack depth 2 */\n");
}

TEST_F(PrepOutTest, NoMarkersInSimpleForm)
{
    for (std::uint8_t lineMode : {0, 1}) {
        SCOPED_TRACE(int(lineMode));
        copts.simple_prepdump = 1;
        copts.line_prepdump = lineMode;
        EXPECT_EQ(Run("a\n" + Lines(28) + " b\n"), "a\nb\n");
        // This call bypasses the FileEvent hook, so it shows that the writer itself also leaves
        // the marker out in simple form.
        PrepOut_FileEntered(File("/abs/other.h"), NameTable_GetName("/abs/other.h"), 1, 2, false);
        EXPECT_EQ(Output(), "a\nb\n");
        Again();
    }
}

TEST_F(PrepOutTest, NoMarkerForTextPushedWithoutMarkersOrPrecompiledFiles)
{
    SourceFile *pushed = File("(C-C++ Preprocessor Panel)");
    SourceFile *pch = File("/abs/p.pch");
    pch->textKind = kSourceTextPrecompiled;
    EXPECT_EQ(Run("a\n"), std::string(kMarkerA) + "a\n");
    // The last argument flags the text as internal, and that alone suppresses the marker. The
    // precompiled file below is left out because of its text kind.
    PrepOut_FileEntered(pushed, pushed->name, 1, 2, true);
    PrepOut_FileEntered(pch, pch->name, 1, 2, false);
    EXPECT_EQ(Output(), std::string(kMarkerA) + "a\n");
}

TEST_F(PrepOutTest, FileNamesAreEscaped)
{
    // Quotes and backslashes in the name each get a backslash, so the marker stays a valid string
    // literal. The source has no final line end, but the output gets one.
    EXPECT_EQ(Run("a", "/abs/we\"ird\\name.c"), "#line 1 \"/abs/we\\\"ird\\\\name.c\"\t/* stack depth 0 */\na\n");
}

TEST_F(PrepOutTest, TokensKeepTheirSeparation)
{
    struct Case {
        const char *source;
        const char *text;
    } cases[] = {
        {"a + +", "a + +"}, {"a(", "a("},
        {"x=-1", "x=-1"},  // "=-" is no punctuator
        {"f();", "f();"},   {"L\"s\" 'c' \"t\"", "L\"s\" 'c' \"t\""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Run(c.source), std::string(kMarkerA) + c.text + "\n");
        Again();
    }
}

TEST_F(PrepOutTest, SpaceModeCopiesTheWhiteSpaceOfTheSource)
{
    copts.space_prepdump = 1;
    // Tabs and repeated blanks come through unchanged. The comment disappears, and the blank
    // before it stays.
    EXPECT_EQ(Run("int\t  x /*c*/= 1;\n  y", "/abs/s.c"), "#line 1 \"/abs/s.c\"\t/* stack depth 0 */\n"
                                                          "int\t  x = 1;\n"
                                                          "  y\n");
}

TEST_F(PrepOutTest, DirectiveLines)
{
    struct Case {
        const char *what;
        std::uint8_t lineMode;
        std::uint8_t pragmas;
        const char *text;
        const char *expected;
    } cases[] = {
        {"define commented out", 1, 0, "#define X 1", "a\n/*#define X 1*/\n"},
        {"undef, comment mode", 0, 0, "# undef X", "a\n/*# undef X*/\n"},
        {"pragma kept", 1, 1, "#pragma once", "a\n#pragma once\n"},
        {"pragma dropped", 1, 0, "#pragma once", "a\n\n"},
        {"multi-line define", 1, 0, "#define X \\\r\n 1", "a\n/*#define X \\*/\n 1\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        copts.line_prepdump = c.lineMode;
        copts.pragma_prepdump = c.pragmas;
        Run("a\n");
        PrepOut_DirectiveLine(c.text, static_cast<std::uint32_t>(std::strlen(c.text)));
        PrepOut_EndLine();
        std::string out = Output();
        std::string marker = c.lineMode ? kMarkerA : "/* #line 1 \"/abs/a.c\" */\t/* stack depth 0 */\n";
        // Stops the test if the marker is wrong, because substr throws when the output is shorter
        // than the marker.
        ASSERT_EQ(out.compare(0, marker.size(), marker), 0) << out;
        EXPECT_EQ(out.substr(marker.size()), c.expected);
        Again();
    }
}

TEST_F(PrepOutTest, PragmaLinesOfTheSourceAreKeptWhenAsked)
{
    copts.pragma_prepdump = 1;
    EXPECT_EQ(Run("a\n#pragma once\nb\n"), std::string(kMarkerA) + "a\n#pragma once\nb\n");
}

TEST_F(PrepOutTest, KeepsOnlyTheDirectivesTheSettingsAsk)
{
    struct Case {
        const char *name;
        std::uint8_t pragmas, macros;
        bool keep;
    } cases[] = {
        {"pragma", 1, 0, true},  {"pragma", 0, 1, false},  {"define", 0, 1, true}, {"undef", 0, 1, true},
        {"define", 1, 0, false}, {"include", 1, 1, false}, {"", 1, 1, false},      {"pragmas", 1, 1, false},
    };
    for (const Case &c : cases) {
        copts.pragma_prepdump = c.pragmas;
        copts.macro_prepdump = c.macros;
        EXPECT_EQ(PrepOut_KeepDirective(c.name), c.keep) << c.name;
    }
}

TEST_F(PrepOutTest, PrecompiledIncludes)
{
    SourceFile *sys = File("/abs/inc/win.pch");
    // The 1 near the end of the record marks a system include, which is written with angle
    // brackets; the 0 in the second record gives quotes. The test owns both records and deletes
    // them below.
    sys->include = new SourceInclude{nullptr, NameTable_GetName("win.pch"), nullptr, 0, 0, 1, 0};
    SourceFile *local = File("/abs/my.pch");
    local->include = new SourceInclude{nullptr, NameTable_GetName("my.pch"), nullptr, 0, 0, 0, 0};
    SourceFile *text = File("(pushed)");
    // A file of this kind needs no include record: its own name is written, in quotes.
    text->kind = kSourceFileKindText;
    Run("a");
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
    EXPECT_EQ(Run("asm volatile { mov } x"), std::string(kMarkerA) + "asm volatile { mov } x\n");
    // The call returns the mode that was set before, so false shows that the closing brace had
    // already switched assembler mode off.
    EXPECT_FALSE(CPrep_SetAsmMode(false));
    EXPECT_FALSE(scanner_is_comment_char(';'));
    Again();

    // A block that closes at the end of the line takes ';' out of the comment class.
    scanner_set_comment_char(';', true);
    // The block has no braces, so it must end with its line and y is read in normal mode again.
    EXPECT_EQ(Run("__asm mov\ny\n"), std::string(kMarkerA) + "__asm mov\ny\n");
    EXPECT_FALSE(scanner_is_comment_char(';'));
    EXPECT_FALSE(CPrep_SetAsmMode(false));
}

TEST_F(PrepOutTest, NoMemoryForTheBuffersAbortsTheFile)
{
    RefusingHost::Install();
    // Temporary and plain requests are both refused, which leaves no way to get a buffer. Install
    // clears the refusals, so it has to run first.
    RefusingHost::refuseTempAbove = 0;
    RefusingHost::refusePlain = true;
    EXPECT_THROW(PrepOut_Init(), CErrorRecovery);
    EXPECT_EQ(PrepOut_OutputBuffer(), nullptr);
    SupportBuild_SetHandleCalls(nullptr);
    // This flag is global and would otherwise still be set for the tests that follow.
    CError_OutOfMemory = 0;
}

}  // namespace
