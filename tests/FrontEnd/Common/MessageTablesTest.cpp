/*
 * Pins the compiler's message tables: how many texts each list holds, what chosen texts say, and
 * which codes the numbers map to. Texts are found by a table id and a number counted from one,
 * both through the plugin string call and through message contexts. The lists themselves are
 * null-terminated arrays, so number n is element n - 1. The same counts appear in several tests,
 * so adding or removing a message means changing the list sizes, the sampled numbers and the
 * context ranges together.
 */
#include "FrontEnd/Common/MessageTables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/FrontEnd/Common/HostCapture.h"
#include "Src/Library/PluginOS.h"
#include "Src/MacEmul/StringTables.h"

namespace {

// Returns the raw text with its placeholders unexpanded. The result owns its characters, so it
// outlives the local buffer.
std::string Text(int16_t id, int16_t index)
{
    char buffer[256];
    return PluginOS_GetIndCString(buffer, id, index);
}

// Counts up to the null entry. An empty text is not null and is counted, so a list with a closing
// empty entry gives one more than its messages.
int CountOf(const char *const *list)
{
    int n = 0;
    while (list[n])
        ++n;
    return n;
}

// The host capture surrounds each test. GoogleTest runs TearDown even after a failed ASSERT, so an
// early return does not leave it installed for the next test.
class MessageTablesTest : public ::testing::Test {
protected:
    void SetUp() override { HostCapture::Install(); }
    void TearDown() override { HostCapture::Remove(); }
};

TEST_F(MessageTablesTest, ListsHaveTheirTextsAndClosingEntry)
{
    struct Case {
        const char *const *list;
        int16_t id;
        // Leaves out the closing empty entry: the first list has 403 texts, and CountOf gives 404
        // for it.
        int texts;    // message texts
        bool closed;  // one empty text before the null entry
    };
    const Case cases[] = {
        {MsgTables_CompilerErrors, 10000, 403, true},          {MsgTables_CompilerStrings, 10100, 13, false},
        {MsgTables_X86CompilerErrors, 10001, 97, true},        {MsgTables_X86ObjectImporterErrors, 10002, 5, true},
        {MsgTables_X86LibraryImporterErrors, 10003, 14, true}, {MsgTables_X86DLLImporterErrors, 10004, 7, true},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(CountOf(c.list), c.texts + (c.closed ? 1 : 0)) << c.id;
        if (c.closed) {
            EXPECT_STREQ(c.list[c.texts], "") << c.id;
        }
        // An empty text in the middle would be a message with nothing to show, so each number is
        // checked, not just the total.
        for (int i = 0; i < c.texts; ++i) {
            // Only the unused number 286 of the front end has no text.
            if (!(c.id == 10000 && i + 1 == 286)) {
                EXPECT_NE(c.list[i][0], '\0') << c.id << " " << i + 1;
            }
        }
        // Number 1 must lead to element 0 of the list, which ties the id to this table and the
        // numbering to a start at one.
        EXPECT_EQ(StaticStrings_Get(c.id, 1), c.list[0]) << "registered under " << c.id;
    }
}

// The refusal at the end relies on the tables being registered before this test runs; on an empty
// registry the call would have nothing to collide with.
TEST_F(MessageTablesTest, RegisteredUnderTheirNames)
{
    EXPECT_STREQ(MsgTables_CompilerErrorsName, "Compiler Errors");
    EXPECT_STREQ(MsgTables_CompilerStringsName, "Compiler Strings");
    EXPECT_STREQ(MsgTables_X86CompilerErrorsName, "x86 Compiler Errors");
    EXPECT_STREQ(MsgTables_X86ObjectImporterErrorsName, "x86 Object Importer Errors");
    EXPECT_STREQ(MsgTables_X86LibraryImporterErrorsName, "x86 Library Importer Errors");
    EXPECT_STREQ(MsgTables_X86DLLImporterErrorsName, "x86 DLL Importer Errors");
    // A second registration of the same ids is refused.
    EXPECT_FALSE(MsgTables_RegisterCompilerTables());
}

// Texts are compared character by character, including line breaks, tabs, leading spaces and the
// trailing space of 10100 number 4. Placeholders are part of the text, and their kind and order
// matter to whoever supplies the arguments.
TEST_F(MessageTablesTest, TextsByNumber)
{
    struct Case {
        int16_t id;
        int16_t number;
        const char *text;
    };
    // The samples include the first and last text of each list. An entry inserted or dropped in
    // between shifts the later numbers and shows up at the last one, such as 403 of table 10000.
    const Case cases[] = {
        {10000, 1, "illegal character constant"},
        {10000, 2, "illegal string constant"},
        {10000, 9, "macro '%u' redefined"},
        {10000, 27, "illegal use of type '%t'"},
        {10000, 110, "illegal implicit conversion from '%t' to\n'%t'"},
        {10000, 150, "identifier '%u' redeclared\nwas declared as: '%t'\nnow declared as: '%t'"},
        {10000, 188, "SOM classes\tcannot be class members"},
        {10000, 206, "ambiguous message selector\nused: '%m'\nalso had: '%m'"},
        {10000, 284, "deprecated"},
        {10000, 285, "illegal use of const/volatile function qualifier sequence"},
        {10000, 287, "no UUID defined for type '%t'"},
        {10000, 324,
         "types that are declared in parameter lists ('%u') go out of scope at the end of the function "
         "declaration/definition,\nthis is probably not what you want (maybe use a forward declaration?)"},
        {10000, 331, "system does not support converting from '%u',\ntreating as ASCII"},
        {10000, 333, "unknown escape sequence '\\%u'"},
        {10000, 336, "    (corresponding #line reference)"},
        {10000, 337, "    (location of previous definition)"},
        {10000, 359, "cannot execute instrumenter '%u' (%u)\n(command line: '%u')\n%u"},
        {10000, 360, "instrumenter '%u' failed with exit code %i\n(command line: '%u')\n%u"},
        {10000, 400, "a pointer/array type was expected for this operation instead of '%t'"},
        {10000, 403, "`%u' is deprecated (declared at %u:%i)"},
        {10100, 1, "### Error: Compilation aborted at end of file ###"},
        {10100, 2, "Save precompiled header as..."},
        {10100, 3, "### Error while creating precompiled headerfile (OSErr %ld) ###"},
        {10100, 4, "### Error while writing precompiled headerfile (OSErr %ld) ### "},
        {10100, 6, "ran out of registers--turn on Global Optimization for this function"},
        {10100, 7, "### Error: Out of memory ###"},
        {10100, 13, "Recompiling instrumented code..."},
        {10001, 1, "too many errors reported, quitting"},
        {10001, 3, "internal errors written to machine listing"},
        {10001, 4, "illegal operand: %m"},
        {10001, 7, " or "},
        {10001, 18, "missing closing ')'"},
        {10001, 73,
         "too many virtual %s registers allocated in function (%d);\nreduce its size or reduce optimizations and "
         "recompile"},
        {10001, 93, "register '%s' has a fixed use in this function or is allocated to another local"},
        {10001, 97,
         "too many virtual %s registers allocated in function (%d);\nreduce its size or enable global optimizations "
         "and recompile"},
        {10002, 1, "Internal error"},
        {10002, 2, "Too many errors reported"},
        {10002, 3, "Cannot read object file '%s'"},
        {10002, 4, "Out of memory allocating %d bytes"},
        {10002, 5, "Invalid object file '%s' or format not recognized"},
        {10003, 1, "Internal error"},
        {10003, 3, "Cannot read archive file '%s'"},
        {10003, 10, "Corrupted archive detected (transferred in ASCII mode?)"},
        {10003, 11, "Bad magic signature (expected '!<arch>\\n')"},
        {10003, 14, "Could not read section header (member %d, section %d)"},
        {10004, 1, "Internal error"},
        {10004, 5, "Invalid image '%s': %s"},
        {10004, 6, "Image '%s' contains no exports"},
        {10004, 7, "Image '%s' contains no named exports"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Text(c.id, c.number), c.text) << c.id << " " << c.number;
}

// These texts carry a part in parentheses that is not pinned; only what surrounds it is compared.
TEST_F(MessageTablesTest, InternalErrorTextsNameTheFailure)
{
    // Searching backwards from position 0 can match only at the start, so a result of 0 means the
    // text begins with this prefix.
    EXPECT_EQ(Text(10000, 325).rfind("internal scanner error (", 0), 0u);
    EXPECT_EQ(Text(10001, 2).rfind("internal compiler error (", 0), 0u);
    std::string strings5 = Text(10100, 5);
    EXPECT_EQ(strings5.rfind("internal compiler error (", 0), 0u);
    size_t firstBreak = strings5.find('\n');
    // This must stop the test: without a line break the index below would be out of range and
    // substr would throw.
    ASSERT_NE(firstBreak, std::string::npos);
    // The parenthesis has to close right before the first line break, so the varying part stays on
    // the first line.
    EXPECT_EQ(strings5[firstBreak - 1], ')');
    EXPECT_EQ(strings5.substr(firstBreak), "\nwhile executing in file '%s' line: %ld\n(compiling '%s' in '%s')");
}

// A code is the base plus the number, for numbers up to the last one of the context: 10099 + 5 =
// 10104. A number past the last gives -1, as 405 does where the last is 404.
TEST_F(MessageTablesTest, CodesThroughTheMessageContexts)
{
    struct Case {
        int16_t id;
        // One more than the count of texts, since the closing empty entry belongs to the range: 97
        // texts give 98.
        int32_t last;
        // One less than the code of the first message; with base 0 the code equals the number.
        int32_t base;
        int32_t number;
        int32_t code;
    };
    const Case cases[] = {
        {10000, 404, 10099, 1, 10100},   {10000, 404, 10099, 5, 10104},
        {10000, 404, 10099, 403, 10502}, {10000, 404, 10099, 404, 10503},
        {10000, 404, 10099, 405, -1},    {10001, 98, 12000, 1, 12001},
        {10001, 98, 12000, 97, 12097},   {10002, 6, 0, 5, 5},
        {10003, 15, 0, 14, 14},          {10004, 8, 0, 7, 7},
    };
    for (const Case &c : cases) {
        MsgContext *context = Msg_NewContext(HostCapture::PluginContext(), c.id, 1, c.last, 0, c.base, 0, 1, 2);
        // Stops the test on null, since the calls below use the context.
        ASSERT_NE(context, nullptr);
        EXPECT_EQ(Msg_NumberToCode(context, c.number), c.code) << c.id << " " << c.number;
        // Number 404 is the empty closing entry and 405 lies outside the range, so texts are
        // compared only below the last number. There, the context and the plugin call must agree.
        if (c.number < c.last) {
            EXPECT_EQ(std::string(Msg_GetMessageText(context, c.number)), Text(c.id, int16_t(c.number)));
        }
        // Each case makes its own context, so it is disposed of before the next one is created.
        Msg_DisposeContext(&context);
    }
}

}  // namespace
