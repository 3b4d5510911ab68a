/*
 * Checks how numbered messages turn into texts, codes and host reports, and when a report stops
 * its caller. Each test gets a fresh context, and what the library sends to the host lands in
 * HostCapture, where the assertions read it. The tests pin the order of a report's stages:
 * suppression and warning policy first, then the filter, then error counting and the host. Fatal
 * outcomes leave through a jump hook that throws here, so a test can catch the jump and check its
 * value.
 */
#include "FrontEnd/Common/Messages.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/FrontEnd/Common/HostCapture.h"
#include "FrontEnd/Common/SupportBuild.h"
#include "tests/FrontEnd/Common/PoolFixture.h"

namespace {

// Carries the jump value out of the library: 1 when the error limit is hit, -1 for a refused
// report or an internal error.
struct TestJump {
    int value;
};
// Throwing means a fatal report does not return to the code that raised it, and the try blocks
// below can read the value.
[[noreturn]] void ThrowTestJump(MsgJumpBuffer *, int value) { throw TestJump{value}; }
MsgJumpBuffer gTestJump = {ThrowTestJump};

// A context over "Compiler Errors" with plain printing (no formatting hook)
// and settings of the test's own.
class MessagesTest : public ::testing::Test {
protected:
    // The library is bound to the addresses of these four fields, so a test changes the policy by
    // plain assignment, with no further call.
    uint8_t showNumbers = 0;
    uint8_t warningsAreErrors = 0;
    uint32_t errorLimit = 0;
    uint8_t warningsOff = 0;
    MsgContext *context = nullptr;

    void SetUp() override
    {
        HostCapture::Install();
        StartSupportForTest(SupportBuild::Compiler);
        Msg_Init();
        // Must follow Msg_Init, which binds the support library's own settings and would undo this
        // binding.
        Msg_BindSettings({&showNumbers, &warningsAreErrors, &errorLimit, &warningsOff});
        // Numbers 1 to 404 map to codes by adding 10099, so 5 becomes 10104. Message 325 is the
        // internal-error text and 327 the one sent when the error limit is hit; their codes are
        // 10424 and 10426. The zero just before them is what this context adds to the error limit.
        context = Msg_NewContext(HostCapture::PluginContext(), 10000, 1, 404, 0, 10099, 0, 325, 327);
        ASSERT_NE(context, nullptr);
    }
    void TearDown() override
    {
        // The steps undo SetUp in reverse order, so the context goes while the library and the
        // capture are still running.
        Msg_DisposeContext(&context);
        Msg_Term();
        SupportBuild_Stop();
        HostCapture::Remove();
    }
    std::vector<HostReport> &Reports() { return HostCapture::reports; }
};

TEST_F(MessagesTest, NumbersCodesAndTexts)
{
    EXPECT_STREQ(Msg_GetMessageText(context, 5), "undefined preprocessor directive");
    // Number 404 has a code but no text of its own: the lookup answers with the out-of-range text,
    // just as it does for 0.
    EXPECT_STREQ(Msg_GetMessageText(context, 404), "*** Internal error:  message 404 out of range");
    EXPECT_STREQ(Msg_GetMessageText(context, 0), "*** Internal error:  message 0 out of range");
    EXPECT_EQ(Msg_NumberToCode(context, 404), 10503);
    EXPECT_EQ(Msg_NumberToCode(context, 0), -1);
    EXPECT_EQ(Msg_CodeToNumber(context, 10100), 1);
    EXPECT_EQ(Msg_CodeToNumber(context, 10503), 404);
    // 10099 and 10504 lie one step outside the two ends of the code range 10100 to 10503, so
    // neither maps back to a number.
    EXPECT_EQ(Msg_CodeToNumber(context, 10099), -1);
    EXPECT_EQ(Msg_CodeToNumber(context, 10504), -1);

    // A null context answers nothing.
    EXPECT_STREQ(Msg_GetMessageText(nullptr, 5), "");
    EXPECT_EQ(Msg_NumberToCode(nullptr, 5), -1);
    EXPECT_FALSE(Msg_Report(nullptr, MSG_ERROR, nullptr, nullptr, 5, "x", nullptr));
    EXPECT_EQ(Msg_NewContext(nullptr, 10000, 1, 404, 0, 10099, 0, 325, 327), nullptr);
    EXPECT_EQ(Msg_SetFilter(nullptr, nullptr), nullptr);
    EXPECT_TRUE(Reports().empty());
}

TEST_F(MessagesTest, SuppressedList)
{
    struct Step {
        int32_t number;
        bool add;
        bool result;
        bool suppressedAfter;
    };
    // The steps share one context and build on each other, so their order matters. The result
    // tells whether the number was in the list before the call: the first add of 7 gives false,
    // the second true, and its removal true. Numbers outside 1 to 404 are not added and do not
    // show as suppressed.
    const Step steps[] = {
        {7, false, false, false},                             // removing an absent number changes nothing
        {7, true, false, true},                               // new node
        {7, true, true, true},                                // already there
        {9, true, false, true},   {7, false, true, false},    // unlinked
        {9, true, true, true},    {405, true, false, false},  // outside the range: nothing
        {0, true, false, false},
    };
    for (const Step &s : steps) {
        EXPECT_EQ(Msg_SetSuppressed(context, s.number, s.add), s.result) << s.number << " " << s.add;
        EXPECT_EQ(Msg_IsSuppressed(context, s.number), s.suppressedAfter) << s.number;
    }
}

TEST_F(MessagesTest, WarningPolicy)
{
    struct Case {
        uint8_t off;
        uint8_t asErrors;
        bool suppressed;
        int16_t kind;  // reported kind, -1 none
    };
    const Case cases[] = {
        {0, 0, false, MSG_WARNING}, {1, 0, false, -1}, {0, 1, false, MSG_ERROR},
        {0, 0, true, -1},           {0, 1, true, -1},  // a suppressed warning never becomes an error
    };
    for (const Case &c : cases) {
        // Reports and suppression outlive a single case, so both are set anew each time round.
        Reports().clear();
        warningsOff = c.off;
        warningsAreErrors = c.asErrors;
        Msg_SetSuppressed(context, 12, c.suppressed);
        // The return value tells whether the host took the report, so it has to agree with the
        // expected kind.
        bool taken = Msg_ReportNumbered(context, MSG_WARNING, 12);
        EXPECT_EQ(taken, c.kind >= 0);
        if (c.kind < 0) {
            EXPECT_TRUE(Reports().empty());
            continue;
        }
        ASSERT_EQ(Reports().size(), 1u);
        EXPECT_EQ(Reports()[0].kind, c.kind);
        EXPECT_EQ(Reports()[0].code, 10111);
        EXPECT_EQ(Reports()[0].text, "macro(s) too complex");
        EXPECT_FALSE(Reports()[0].hasRef);
    }
}

int16_t gFilterSawType;
// Returning false drops the report. The type is stored first so the test can tell which kind the
// filter was shown.
bool DropEverything(int32_t type, int32_t, const KXMessageRef *, MsgContext *)
{
    gFilterSawType = int16_t(type);
    return false;
}

TEST_F(MessagesTest, FilterSeesWarningsTurnedIntoErrors)
{
    warningsAreErrors = 1;
    Msg_SetFilter(context, DropEverything);
    // A filter that was not called would leave -1 here and fail the check below.
    gFilterSawType = -1;
    EXPECT_FALSE(Msg_ReportNumbered(context, MSG_WARNING, 12));
    EXPECT_EQ(gFilterSawType, MSG_ERROR);
    EXPECT_TRUE(Reports().empty());
    EXPECT_EQ(Msg_ErrorCount(), 0u);  // dropped before it is counted
}

TEST_F(MessagesTest, NumberedPrefix)
{
    showNumbers = 1;
    Msg_ReportNumbered(context, MSG_ERROR, 5);
    Msg_ReportText(context, MSG_ERROR, 9, "macro '%s' again", "FOO");
    ASSERT_EQ(Reports().size(), 2u);
    // The prefix carries the code, not the message number: 5 + 10099 = 10104, and 9 + 10099 =
    // 10108.
    EXPECT_EQ(Reports()[0].text, "(10104) undefined preprocessor directive");
    EXPECT_EQ(Reports()[1].text, "(10108) macro 'FOO' again");
    // Without an argument list the fifth argument is the code itself.
    Msg_Report(context, MSG_ERROR, nullptr, nullptr, 42, "plain", nullptr);
    // The code is padded on the left to five places, so 42 gets three blanks.
    EXPECT_EQ(Reports()[2].text, "(   42) plain");
    EXPECT_EQ(Reports()[2].code, 42);
}

// The argument list is passed by address, so the values taken for message references are consumed
// from the caller's own list and a later formatting step could go on from there.
char *Expand(MsgContext *context, char *buffer, uint32_t size, const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    char *text = Msg_ExpandMessageRefs(context, buffer, size, format, &ap);
    va_end(ap);
    return text;
}

TEST_F(MessagesTest, MessageReferencesComeFirst)
{
    char buffer[256];
    // References take their arguments before the ordinary formatting starts: 12 is used up by %m,
    // which leaves 7 for %d. All %m arguments must therefore stand ahead of the others in the
    // call.
    EXPECT_STREQ(Msg_FormatMessageArgs(context, buffer, sizeof buffer, "%m: %d", 12, 7), "macro(s) too complex: 7");
    EXPECT_STREQ(Msg_FormatMessageArgs(context, buffer, sizeof buffer, "[%m|%m] %s", 3, 4, "x"),
                 "[unexpected end of file|unterminated comment] x");
    EXPECT_EQ(Msg_FormatMessageArgs(context, buffer, sizeof buffer, nullptr), nullptr);

    // The expansion is cut to the buffer; a formatted text that does not fit
    // comes back whole in a heap block.
    char small[16];
    // Sixteen bytes hold 15 characters and the terminator: the opening bracket plus the first 14
    // characters of message 12.
    EXPECT_STREQ(Expand(context, small, sizeof small, "<%m>!", 12), "<macro(s) too c");
    EXPECT_STREQ(Expand(context, small, sizeof small, "ab%mcd", 7), "abstring too lo");
    // Without a context the reference expands to an empty text.
    EXPECT_STREQ(Expand(nullptr, small, sizeof small, "%m", 7), "");
    // The full text needs 22 bytes with its terminator, so it cannot be placed in the 16 bytes of
    // small.
    char *text = Msg_FormatMessageArgs(context, small, sizeof small, "%m!", 12);
    EXPECT_STREQ(text, "macro(s) too complex!");
    EXPECT_NE(text, small);
    Msg_FreeFormatted(context, text);
}

TEST_F(MessagesTest, LongTextsComeBackWhole)
{
    std::string longText(600, 'a');
    char buffer[32];
    char *text = Msg_FormatMessageArgs(context, buffer, sizeof buffer, "%s", longText.c_str());
    // A pointer other than the caller's buffer marks a heap block that the caller must release.
    // The test stops here if it got its own buffer back, because that must not be freed.
    ASSERT_NE(text, buffer);
    EXPECT_EQ(std::string(text), longText);
    Msg_FreeFormatted(context, text);

    Msg_ReportText(context, MSG_ERROR, 1, "%s", longText.c_str());
    ASSERT_EQ(Reports().size(), 1u);
    EXPECT_EQ(Reports()[0].text, longText);
}

TEST_F(MessagesTest, ErrorLimitJumpsOut)
{
    errorLimit = 1;
    Msg_SetFatalJump(context, &gTestJump);
    // With a limit of 1 the first error is reported as usual. The second is replaced by message
    // 327 and the jump follows with value 1, so the host gets two reports and does not see message
    // 2.
    EXPECT_TRUE(Msg_ReportNumbered(context, MSG_ERROR, 1));
    try {
        Msg_ReportNumbered(context, MSG_ERROR, 2);
        FAIL() << "no jump";
    } catch (const TestJump &jump) {
        EXPECT_EQ(jump.value, 1);
    }
    ASSERT_EQ(Reports().size(), 2u);
    EXPECT_EQ(Reports()[1].text, "too many errors emitted, quitting");
    EXPECT_EQ(Reports()[1].code, 10426);
    EXPECT_EQ(Reports()[1].kind, MSG_ERROR);
    // Hitting the limit also sets the count back to zero.
    EXPECT_EQ(Msg_ErrorCount(), 0u);
    // Warnings do not count against the limit.
    EXPECT_TRUE(Msg_ReportNumbered(context, MSG_WARNING, 3));
}

TEST_F(MessagesTest, ErrorLimitWithoutAWayOut)
{
    errorLimit = 3;
    for (int i = 1; i <= 6; ++i)
        Msg_ReportNumbered(context, MSG_ERROR, i);
    // Errors 1 to 3 pass and the fourth is replaced by the limit message. With no jump set, the
    // calls for 5 and 6 return without a further report.
    ASSERT_EQ(Reports().size(), 4u);
    EXPECT_EQ(Reports()[2].code, 10102);
    EXPECT_EQ(Reports()[3].text, "too many errors emitted, quitting");
}

TEST_F(MessagesTest, ContextsAddToTheLimit)
{
    errorLimit = 5;
    MsgContext *linker = Msg_NewContext(HostCapture::PluginContext(), 11010, 1, 133, 0, 36000, 100, 2, 3);
    // The seventh argument of the new context, 100, is added to the limit already bound: 5 + 100 =
    // 105.
    EXPECT_EQ(errorLimit, 105u);
    Msg_DisposeContext(&linker);
    EXPECT_EQ(linker, nullptr);
}

TEST_F(MessagesTest, LinkerSettings)
{
    SupportSetup setup = SupportTestSetup(SupportBuild::Linker);
    setup.settings = {&Msg_LinkerSettings.showNumbers, &Msg_LinkerSettings.warningsAreErrors,
                      &Msg_LinkerSettings.errorLimit, &Msg_LinkerSettings.warningsOff};
    SupportBuild_Start(setup);
    // Nonzero values go in before Msg_Init, so the zeros found after it prove that it clears them.
    Msg_LinkerSettings = {1, 1, 7, 1};
    Msg_Init();
    EXPECT_EQ(Msg_LinkerSettings.showNumbers, 0);
    EXPECT_EQ(Msg_LinkerSettings.errorLimit, 0u);
    MsgContext *linker = Msg_NewContext(HostCapture::PluginContext(), 11010, 1, 133, 0, 36000, 100, 2, 3);
    EXPECT_EQ(Msg_LinkerSettings.errorLimit, 100u);
    // Has to come after Msg_Init, which would have cleared it again.
    Msg_LinkerSettings.warningsAreErrors = 1;
    Msg_Report(linker, MSG_WARNING, nullptr, nullptr, 36005, "w", nullptr);
    ASSERT_EQ(Reports().size(), 1u);
    EXPECT_EQ(Reports()[0].kind, MSG_ERROR);
    Msg_DisposeContext(&linker);
}

// Msg_Init binds the settings the program passed in at its start.
TEST_F(MessagesTest, InitBindsTheProgramsSettings)
{
    // This second call replaces the fixture's binding, so from here gSupportTestSettings decides
    // and the fixture's own fields have no effect.
    Msg_Init();
    gSupportTestSettings.warningsOff = 1;
    Msg_Report(context, MSG_WARNING, nullptr, nullptr, 5, "w", nullptr);
    EXPECT_TRUE(Reports().empty());
    gSupportTestSettings.warningsOff = 0;
    gSupportTestSettings.warningsAreErrors = 1;
    Msg_Report(context, MSG_WARNING, nullptr, nullptr, 5, "w", nullptr);
    ASSERT_EQ(Reports().size(), 1u);
    EXPECT_EQ(Reports()[0].kind, MSG_ERROR);
}

TEST_F(MessagesTest, RefusedReports)
{
    // The captured host now fails each report. With a jump set, a refused ordinary error counts as
    // fatal and leaves with -1.
    HostCapture::reportResult = 1;
    Msg_SetFatalJump(context, &gTestJump);
    try {
        Msg_ReportNumbered(context, MSG_ERROR, 1);
        FAIL() << "no jump";
    } catch (const TestJump &jump) {
        EXPECT_EQ(jump.value, -1);
    }
    // The internal-error message is never escalated.
    EXPECT_FALSE(Msg_ReportNumbered(context, MSG_ERROR, 325));
    // 10424 is the code of message 325, so the exemption also holds when the code is passed in
    // directly.
    EXPECT_FALSE(Msg_Report(context, MSG_ERROR, nullptr, nullptr, 10424, "internal", nullptr));
    // With no jump to take, a refused error just comes back as false.
    Msg_ClearFatalJump(context);
    EXPECT_FALSE(Msg_ReportNumbered(context, MSG_ERROR, 1));
}

TEST_F(MessagesTest, InternalErrorReport)
{
    // The second argument is the failure condition; with zero nothing is reported and no jump is
    // taken.
    Msg_ReportInternal(context, 0, "ignored", nullptr);
    EXPECT_TRUE(Reports().empty());
    Msg_SetFatalJump(context, &gTestJump);
    try {
        Msg_ReportInternal(context, 1, "in %s, line %d", "second", "Oper.cpp", 12);
        FAIL() << "no jump";
    } catch (const TestJump &jump) {
        EXPECT_EQ(jump.value, -1);
    }
    ASSERT_EQ(Reports().size(), 1u);
    const HostReport &r = Reports()[0];
    // The table counts from 0, so message 325 is entry 324. The formatted detail follows on a line
    // of its own.
    EXPECT_EQ(r.text, std::string(MsgTables_CompilerErrors[324]) + "\nin Oper.cpp, line 12");
    EXPECT_EQ(r.second, "second");
    EXPECT_EQ(r.code, 10424);
    EXPECT_EQ(r.kind, MSG_ERROR);
    EXPECT_FALSE(r.hasRef);

    Msg_ClearFatalJump(context);
    // Without a detail format the fixed text stands alone, with no trailing line break.
    Msg_ReportInternal(context, 1, nullptr, nullptr);
    EXPECT_EQ(Reports().back().text, MsgTables_CompilerErrors[324]);
    Msg_FatalExit(context);  // no jump: returns
}

TEST_F(MessagesTest, StatusLines)
{
    MsgContext *strings = Msg_NewContext(HostCapture::PluginContext(), 10100, 1, 14, 0, 0, 0, 5, 1);
    // Message 3 takes 17 as its OSErr value, while number 0 sends an empty line instead of an
    // out-of-range text.
    EXPECT_TRUE(Msg_ShowStatus(strings, 3, 17L));
    EXPECT_TRUE(Msg_ShowStatus(strings, 0));
    ASSERT_EQ(HostCapture::statuses.size(), 2u);
    EXPECT_EQ(HostCapture::statuses[0], "### Error while creating precompiled headerfile (OSErr 17) ###");
    EXPECT_EQ(HostCapture::statuses[1], "");
    Msg_DisposeContext(&strings);
}

TEST_F(MessagesTest, SourceReferences)
{
    // Mixes three kinds of line ending, and the pair after "first" counts as one break. The lines
    // begin at offsets 0, 7, 19 and 25.
    const char text[] = "first\r\nsecond line\rthird\nfourth";
    const uint32_t length = sizeof text - 1;
    KXMessageRef ref;
    struct Case {
        const char *token;  // null: by line number
        uint32_t tokenLength;
        uint32_t line;
        const char *excerpt;
        uint16_t offset;
        uint16_t length16;
        uint32_t textOffset;
        uint32_t length32;
    };
    // The 16-bit pair is relative to the excerpt, the 32-bit pair to the whole text. A token at
    // offset 14 on the line that starts at 7 gives excerpt offset 7. An empty token still marks
    // one character in the excerpt, and a length of 50 is cut to the 11 characters left on the
    // line.
    const Case cases[] = {
        {nullptr, 0, 1, "first", 0, 0, 0, 0},           {nullptr, 0, 2, "second line", 0, 0, 0, 0},
        {nullptr, 0, 3, "third", 0, 0, 0, 0},           {nullptr, 0, 4, "fourth", 0, 0, 0, 0},
        {text + 14, 4, 2, "second line", 7, 4, 14, 4},  {text + 14, 0, 2, "second line", 7, 1, 14, 0},
        {text + 7, 50, 2, "second line", 0, 11, 7, 11}, {text + 26, 3, 4, "fourth", 1, 3, 26, 3},
    };
    for (const Case &c : cases) {
        const char *excerpt = Msg_MakeSourceRef(&ref, text, length, c.token, c.tokenLength, "/src/a.c", c.line);
        EXPECT_STREQ(excerpt, c.excerpt) << c.line;
        EXPECT_STREQ(ref.sourceFile.path, "/src/a.c");
        EXPECT_EQ(ref.fileReference, c.line);
        EXPECT_EQ(ref.tokenOffset, c.offset) << c.excerpt;
        EXPECT_EQ(ref.tokenLength, c.length16) << c.excerpt;
        EXPECT_EQ(ref.selectionOffset, c.textOffset) << c.excerpt;
        EXPECT_EQ(ref.selectionLength, c.length32) << c.excerpt;
    }
    std::string longLine(300, 'x');
    // An excerpt holds at most 255 characters of its line.
    EXPECT_EQ(std::strlen(Msg_MakeSourceRef(&ref, longLine.c_str(), 300, nullptr, 0, "", 1)), 255u);
    // With no text to quote, the excerpt is empty but the line number is still filled in.
    EXPECT_STREQ(Msg_MakeSourceRef(&ref, nullptr, 0, nullptr, 0, "/f", 3), "");
    EXPECT_EQ(ref.fileReference, 3u);
}

TEST_F(MessagesTest, ResultAndErrnoTexts)
{
    struct Case {
        KXResult result;
        const char *text;
    };
    const Case cases[] = {
        {0, "no error"},
        {1, "user break"},
        {2, "request failed"},
        {3, "invalid parameter"},
        {4, "invalid callback (plugin too new for IDE?)"},
        {6, "OS error"},
        {7, "out of memory"},
        {8, "file not found"},
        {9, "file not found in project"},
        {11, "bad flags on project entry"},
        {12, "string buffer overflow"},
        {515, "object file not stored"},
        {5, "unknown error (5)"},
        {-3, "unknown error (-3)"},
    };
    for (const Case &c : cases)
        EXPECT_STREQ(Msg_ResultText(c.result), c.text) << c.result;
    // Result 10 is the one value tried here that yields no text at all, so a caller has to allow
    // for a null pointer.
    EXPECT_EQ(Msg_ResultText(10), nullptr);
    EXPECT_STREQ(Msg_ErrnoText(ENOENT), std::strerror(ENOENT));
    EXPECT_STREQ(Msg_ErrnoText(-2), "unknown error (-2)");
    // The two buffers keep the last two texts apart.
    const char *a = Msg_ResultText(5);
    const char *b = Msg_ResultText(13);
    EXPECT_STREQ(a, "unknown error (5)");
    EXPECT_STREQ(b, "unknown error (13)");
}

}  // namespace
