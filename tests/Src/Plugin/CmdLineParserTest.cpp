// The parser plug-in's tool questions and the standard handlers that work
// without a framework behind them: tool and panel matching, stage codes,
// environment options, install-relative paths, the final file check, pragma
// lines and the path and file checks made before any framework call.
#include <cstdlib>
#include <string>
#include <vector>

#include "Src/Library/ParserHandlers.h"
#include "Src/Library/ParserHelpers-cc.h"
#include "Src/MacEmul/Memory.h"
#include "Src/Plugin/CmdLineParser.h"
#include "Src/Plugins/CLPlugins.h"
#include "tests/Src/Plugin/ParserTestSupport.h"

namespace {

using parsertest::messages;

// Calls the parser's questions and handlers directly, mostly from tables of inputs and expected
// results, and then reads what they left behind. The fixture describes one tool in the record used
// through pTool and zeroes pCmdLine, so each test starts from known switches. Results show up in
// return values, in the globals parseopts, pCmdLine and gPrefixText, and in the messages() list.
// Tests that work on arguments must first install their own vector with
// ParserState_SetCommandLine. Recoverable failures return 0 or throw CLPRecoveryJump, while a
// broken tool record ends the process and needs a death test.
constexpr OSType kComp = MakeOSType('C', 'o', 'm', 'p');
constexpr OSType kCpp = MakeOSType('c', '+', '+', ' ');
constexpr OSType k8086 = MakeOSType('8', '0', '8', '6');
constexpr OSType kWint = MakeOSType('w', 'i', 'n', 't');
// Wildcard code, honoured on both sides: a question may pass it for a field that does not matter,
// and the tool may carry it as its own cpu.
constexpr OSType kAny = MakeOSType('*', '*', '*', '*');

// SetUp gives numPrefPanels as 2 for this array, so a name added here needs that count raised too.
const char *const kPanels[] = {"C/C++ Compiler", "CmdLine Panel"};

// Fixture with one complete tool record. Tests may change tool and pCmdLine freely, but a test
// that redirects pTool puts it back before it ends.
class CmdLineParserTest : public parsertest::ParserTest {
protected:
    void SetUp() override
    {
        ParserTest::SetUp();
        tool.plugintype = kComp;
        tool.language = kCpp;
        tool.cpu = k8086;
        tool.os = kWint;
        tool.numPrefPanels = 2;
        tool.prefPanels = kPanels;
        tool.toolInfo = "Test Tool";
        tool.copyright = "2026";
        // pCmdLine is a global shared with the code under test; this copy lets TearDown put back
        // the values from before the zeroed ones.
        savedCmdLine = pCmdLine;
        pCmdLine = {};
    }

    void TearDown() override
    {
        pCmdLine = savedCmdLine;
        if (gPrefixText) {
            DisposeHandle(gPrefixText);
            gPrefixText = nullptr;
        }
        ParserState_Clear();
        ParserTest::TearDown();
    }

    // Copies the strings out of parseopts.args so that a whole argument vector can be compared at
    // once. A command line has to be installed first.
    std::vector<std::string> arguments() const
    {
        std::vector<std::string> out;
        for (int i = 0; i < parseopts.args->argc; i++)
            out.push_back(parseopts.args->argv[i]);
        return out;
    }

    CmdLinePanel savedCmdLine{};
};

// Each of the four codes must agree or be the wildcard on one side. The same '6502' question fails
// in row three against an '8086' tool and passes in row four, where the tool's own cpu is the
// wildcard.
TEST_F(CmdLineParserTest, ToolMatchesEachCodeOrWildcard)
{
    struct Row {
        OSType type, language, cpu, os;
        OSType toolCpu;
        bool match;
    } rows[] = {
        {kAny, kAny, kAny, kAny, k8086, true},
        {kComp, kCpp, k8086, kWint, k8086, true},
        {kComp, kCpp, MakeOSType('6', '5', '0', '2'), kWint, k8086, false},
        {kComp, kCpp, MakeOSType('6', '5', '0', '2'), kWint, kAny, true},
        {MakeOSType('L', 'i', 'n', 'k'), kAny, kAny, kAny, k8086, false},
        {kComp, MakeOSType('r', 'e', 'z', ' '), kAny, kAny, k8086, false},
    };
    for (const Row &row : rows) {
        tool.cpu = row.toolCpu;
        EXPECT_EQ(ParserToolMatches(row.type, row.language, row.cpu, row.os), row.match)
            << std::hex << row.type << " " << row.cpu;
    }
}

// Every name asked for must be among the tool's panels, in whatever order and case; one stranger
// such as "x86 Linker" spoils the match. Zero names match even with a null list.
TEST_F(CmdLineParserTest, PanelsMatchIgnoringCase)
{
    const char *lower[] = {"c/c++ compiler"};
    const char *both[] = {"CMDLINE PANEL", "C/C++ Compiler"};
    const char *unknown[] = {"C/C++ Compiler", "x86 Linker"};
    EXPECT_TRUE(ParserToolMatchesPanels(1, lower));
    EXPECT_TRUE(ParserToolMatchesPanels(2, both));
    EXPECT_FALSE(ParserToolMatchesPanels(2, unknown));
    EXPECT_TRUE(ParserToolMatchesPanels(0, nullptr));
}

// Without a record, ParserToolMatches reports an error and throws, while the plug-in entry points
// return 0 and give false through their out parameter.
TEST_F(CmdLineParserTest, NoToolRecord)
{
    pTool = nullptr;
    EXPECT_THROW(ParserToolMatches(kAny, kAny, kAny, kAny), CLPRecoveryJump);
    ASSERT_FALSE(messages().empty());
    EXPECT_EQ(messages().back().text, "No options loaded for command line\n");

    // Asked by the driver outside a request, the plug-in just does not match.
    CLPluginInfo info{kComp, kCpp, 0, nullptr, 0};
    // Starts as true so that an entry point which left the answer untouched would fail the check
    // below.
    Boolean match = true;
    EXPECT_EQ(Parser_MatchesPlugin(&info, k8086, kWint, &match), 0);
    EXPECT_FALSE(match);
    match = true;
    EXPECT_EQ(Parser_MatchesPanels(1, kPanels, &match), 0);
    EXPECT_FALSE(match);

    // A record without the banner texts is a programming error.
    ToolVersionInfo bare{};
    bare.toolInfo = "Tool";
    // The pattern is a regular expression, hence the escaped parentheses and bars. A death test
    // runs its statement in a child process, so the dying call changes nothing in this one.
    EXPECT_DEATH(SetParserToolInfo(&bare), "pTool->toolInfo && \\(parseopts.toolVersion \\|\\| pTool->copyright\\)");
    EXPECT_DEATH(SetParserToolInfo(nullptr), "Src/Plugin/Targets");
    bare.copyright = "2026";
    EXPECT_TRUE(SetParserToolInfo(&bare));
    bare.toolInfo = nullptr;
    EXPECT_DEATH(SetParserToolInfo(&bare), "SetParserToolInfo");
    // pTool was nulled above, and bare is a local that ends with this test.
    pTool = &tool;
}

// Codes are read in pairs of letters, each owning one bit: Pp 1, Cg 2, Ds 4, Dp 8. A minus clears
// the bits of the code after it and a plus sets them again: "Cg-Pp+Ds" starting from 1 goes to 3,
// then 2, then 6. Cg, Pp and Ds also choose output mode 1, 2 or 3, even when negated, and the last
// one in the string decides.
TEST_F(CmdLineParserTest, StageCodes)
{
    struct Row {
        const char *codes;
        bool negated;
        uint16_t before, after;
        int16_t mode;
    } rows[] = {
        {"Cg", false, 0, 2, 1},       {"Cg", true, 2, 0, 1},    {"-Cg", false, 2, 0, 1},   {"Pp", false, 0, 1, 2},
        {"Ds", false, 0, 4, 3},       {"Dp", false, 0, 8, 0},   {"DpCg", false, 0, 10, 1}, {"PpCgDs", false, 0, 7, 3},
        {"Cg-Pp+Ds", false, 1, 6, 3}, {"Cg|Ds", true, 7, 1, 3},
    };
    for (const Row &row : rows) {
        pCmdLine.stages = row.before;
        parseopts.outputMode = 0;
        parseopts.actionGiven = false;
        // Flag 0x8 marks the option as negated, which turns the default for every code from set to
        // clear: "Cg|Ds" takes 7 down to 1.
        EXPECT_EQ(StageHandler("x", const_cast<char *>(row.codes), nullptr, row.negated ? 0x8 : 0), 1);
        EXPECT_EQ(pCmdLine.stages, row.after) << row.codes;
        EXPECT_EQ(parseopts.outputMode, row.mode) << row.codes;
        EXPECT_TRUE(parseopts.actionGiven);
    }
    parseopts.actionGiven = false;
    // An empty string is accepted but does not count as an action, so actionGiven stays false.
    EXPECT_EQ(StageHandler("x", const_cast<char *>(""), nullptr, 0), 1);
    EXPECT_FALSE(parseopts.actionGiven);

    // The error quotes the whole string and then the remainder from the first unknown code.
    EXPECT_THROW(StageHandler("x", const_cast<char *>("CgXy"), nullptr, 0), CLPRecoveryJump);
    EXPECT_EQ(messages().back().text, "Bad stage settings in CgXy (Xy)\n");
}

// Blanks, tabs and newlines split the string, double quotes keep "a b" together, a backslash makes
// a quote literal, and '#' becomes '='. The four new arguments go in after "--qz-compat" and
// before "a.c".
TEST_F(CmdLineParserTest, EnvironmentOptionsGoAfterLeadingDoubleDashArguments)
{
    const char *argv[] = {"qzcomp", "--qz-compat", "a.c"};
    KXArgVector args{3, const_cast<char **>(argv), nullptr};
    ParserState_SetCommandLine(&args);
    ParseEnvironmentOptions(" -v\t\"a b\"  x\\\"y\nm#n ");
    EXPECT_EQ(arguments(), (std::vector<std::string>{"qzcomp", "--qz-compat", "-v", "a b", "x\"y", "m=n", "a.c"}));

    // A string of blanks yields no argument, so the count stays at 3 + 4 = 7.
    ParseEnvironmentOptions("   ");
    EXPECT_EQ(parseopts.args->argc, 7);
}

// The program name and two directories are stripped, leaving "/opt/qz", before the relative part
// is added with '\' turned into '/' and ';' into ':'. "/opt/qz/Lib" has 11 characters and needs 12
// with its nul, so size 12 succeeds and 11 fails. "/bin/qzcomp" has too few directories to strip.
TEST_F(CmdLineParserTest, InstallRelativePath)
{
    struct Row {
        const char *program;
        const char *relative;
        const char *prefix;
        int size;
        const char *before;
        int result;
        const char *after;
    } rows[] = {
        {"/opt/qz/bin/x86/qzcomp", "/Include\\Sub;x", nullptr, 256, "", 1, "/opt/qz/Include/Sub:x"},
        {"/opt/qz/bin/x86/qzcomp", "/Lib", "-L", 256, "a:", 1, "a:-L/opt/qz/Lib"},
        {"/opt/qz/bin/x86/qzcomp", "/Lib", nullptr, 12, "", 1, "/opt/qz/Lib"},
        {"/opt/qz/bin/x86/qzcomp", "/Lib", nullptr, 11, "", 0, ""},
        {"/bin/qzcomp", "/Lib", nullptr, 256, "keep", 0, ""},
    };
    for (const Row &row : rows) {
        const char *argv[] = {row.program};
        KXArgVector args{1, const_cast<char **>(argv), nullptr};
        ParserState_SetCommandLine(&args);
        char buffer[256];
        // The buffer's old content matters: success appends to it, as "a:" shows, and failure
        // empties it, as "keep" shows.
        std::snprintf(buffer, sizeof buffer, "%s", row.before);
        EXPECT_EQ(GetInstallRelativePath(buffer, row.size, row.relative, row.prefix), row.result) << row.program;
        EXPECT_STREQ(buffer, row.after) << row.program;
    }
}

TEST_F(CmdLineParserTest, FindEnvironmentVariable)
{
    setenv("QZ_TEST_SECOND", "two", 1);
    unsetenv("QZ_TEST_FIRST");
    const char *name = nullptr;
    // The names are separated by nuls and the list ends at an empty name, formed by the written
    // nul and the literal's own terminator. A variable that is not set is skipped without a
    // message when a later one exists.
    const char *value = FindEnvironmentVariable("QZ_TEST_FIRST\0QZ_TEST_SECOND\0", true, &name);
    ASSERT_NE(value, nullptr);
    EXPECT_STREQ(value, "two");
    EXPECT_STREQ(name, "QZ_TEST_SECOND");
    EXPECT_TRUE(messages().empty());

    unsetenv("QZ_TEST_SECOND");
    // When all names fail there is one warning, naming the last one tried, and name is reset to
    // null.
    EXPECT_EQ(FindEnvironmentVariable("QZ_TEST_FIRST\0QZ_TEST_SECOND\0", true, &name), nullptr);
    EXPECT_EQ(name, nullptr);
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].text, "Environment variable 'QZ_TEST_SECOND' not found");
    EXPECT_EQ(messages()[0].kind, CLP_WARNING);
}

// Settles what to build from the files counted and the actions given. With a file and no action,
// stages becomes 2, the Cg bit, and state 3. With state 2 already set it stays 2 and toDisk
// receives the stage bits. A Pp stage alone gives state 2, so nothing is linked.
TEST_F(CmdLineParserTest, CheckFilesToBuild)
{
    struct Row {
        const char *name;
        int filesNamed, notFound;
        bool otherActions, actionGiven;
        uint16_t state, stages;
        int result;
        uint16_t stateAfter, stagesAfter, toDiskAfter;
        const char *error;
    } rows[] = {
        {"help alone", 0, 0, true, false, 0, 0, 1, 1, 0, 0, nullptr},
        {"nothing at all", 0, 0, false, false, 0, 0, 0, 0, 0, 0, "Nothing to do:  no source or object files specified"},
        {"a file not found", 2, 1, false, false, 0, 0, 0, 0, 0, 0,
         "Some of the files specified could not be found;  build aborted"},
        {"a file: compile and link", 1, 0, false, false, 0, 0, 1, 3, 2, 0, nullptr},
        {"-c: compile to a file", 1, 0, false, false, 2, 0, 1, 2, 2, 2, nullptr},
        {"preprocess only stops linking", 1, 0, false, true, 0, 1, 1, 2, 1, 0, nullptr},
        {"compile stage keeps linking", 1, 0, false, true, 0, 2, 1, 3, 2, 0, nullptr},
    };
    for (const Row &row : rows) {
        // The call writes to these globals, so every input is set afresh; otherwise one row's
        // result would feed the next.
        messages().clear();
        parseopts.good = true;
        parseopts.noArgs = false;
        parseopts.filesNamed = row.filesNamed;
        parseopts.filesNotFound = row.notFound;
        parseopts.hasOtherActions = row.otherActions;
        parseopts.actionGiven = row.actionGiven;
        pCmdLine.state = row.state;
        pCmdLine.stages = row.stages;
        pCmdLine.toDisk = 0;
        EXPECT_EQ(CheckFilesToBuild(true), row.result) << row.name;
        if (row.error) {
            ASSERT_EQ(messages().size(), 1u) << row.name;
            EXPECT_EQ(messages()[0].text, row.error);
            // Rows that expect an error leave their "after" columns unchecked.
            continue;
        }
        EXPECT_TRUE(messages().empty()) << row.name;
        EXPECT_EQ(pCmdLine.state, row.stateAfter) << row.name;
        EXPECT_EQ(pCmdLine.stages, row.stagesAfter) << row.name;
        EXPECT_EQ(pCmdLine.toDisk, row.toDiskAfter) << row.name;
    }
}

TEST_F(CmdLineParserTest, PragmaLines)
{
    // One variable per setting. PR_UNSET produces no line at all, and the 1 in the last table
    // entry reverses the value, so "swapped" is written as off although it holds PR_ON.
    uint8_t values[] = {PR_UNSET, PR_ON, PR_OFF, PR_AUTO, PR_RESET, PR_ON};
    const Pragma table[] = {
        {&values[0], "unset_one", 0}, {&values[1], "on_one", 0},    {&values[2], "off_one", 0},
        {&values[3], "auto_one", 0},  {&values[4], "reset_one", 0}, {&values[5], "swapped", 1},
        {nullptr, nullptr, 0},
    };
    EXPECT_EQ(SetupPragmas(table), 1);
    ASSERT_NE(gPrefixText, nullptr);
    EXPECT_STREQ(*gPrefixText, "#pragma on_one on\n#pragma off_one off\n#pragma auto_one auto\n"
                               "#pragma reset_one reset\n#pragma swapped off\n");

    Handle h = nullptr;
    // Starting from a null handle, the first call creates it, which is why its address is passed.
    AddStringToHandle(&h, "ab");
    AppendToHandle(&h, "cd", 2);
    ASSERT_NE(h, nullptr);
    EXPECT_STREQ(*h, "abcd");
    // Four characters and one nul: the second append replaced the earlier terminator instead of
    // leaving it in the middle.
    EXPECT_EQ(GetHandleSize(h), 5u);
    DisposeHandle(h);
}

TEST_F(CmdLineParserTest, PathAndFileChecksBeforeTheFramework)
{
    std::string longPath(300, 'p');
    // The last 32 of the 300 characters are made distinct because the message shows just that tail
    // after "...".
    longPath.replace(268, 32, "0123456789abcdef0123456789ABCDEF");
    EXPECT_EQ(AccessPathHandler("I", nullptr, longPath.c_str(), 0), 0);
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].text,
              "Filename or directory '...0123456789abcdef0123456789ABCDEF' is too long, expected maximum 256 "
              "characters");

    // A missing directory: silent at verbosity 0, a warning above it; both
    // accept the option.
    messages().clear();
    pCmdLine.verbose = 0;
    EXPECT_EQ(AccessPathHandler("I", nullptr, "/no/such/qz/dir", 0), 1);
    EXPECT_TRUE(messages().empty());
    pCmdLine.verbose = 1;
    EXPECT_EQ(AccessPathHandler("I", nullptr, "/no/such/qz/dir", 0), 1);
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].kind, CLP_WARNING);
    EXPECT_EQ(messages()[0].text, "Specified directory '/no/such/qz/dir' not found");
    EXPECT_EQ(AccessPathHandler("I", nullptr, "", 0), 1);

    messages().clear();
    // 248 characters are already too many for a library, though below the 256 named for a path.
    std::string longLibrary(248, 'l');
    EXPECT_EQ(LibraryHandler("l", nullptr, longLibrary.c_str(), 0), 0);
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].text.rfind("Filename or directory '...", 0), 0u);

    messages().clear();
    EXPECT_EQ(FileHandler("/", nullptr, nullptr, 0), 0);
    EXPECT_EQ(messages().back().text, "'/' is a directory, not a filename; not accepted");
    EXPECT_EQ(FileHandler("/no/such/qz/file.c", nullptr, nullptr, 0), 0);
    EXPECT_EQ(messages().back().text, "Specified file '/no/such/qz/file.c' not found");
    // A directory and an absent file both count as named and as not found, the two counters that
    // make CheckFilesToBuild refuse to build.
    EXPECT_EQ(parseopts.filesNamed, 2);
    EXPECT_EQ(parseopts.filesNotFound, 2);
}

// An extension is added when asked for, when the name has none and when the kind has an entry.
// Kind 3 has none, so "deflt" stays bare. Size 8 leaves 7 characters: "longname" is shortened to
// "lon" to keep ".exe" without a warning, while "longname.x" is cut to "longnam" with one.
TEST_F(CmdLineParserTest, ComposeOutputFileName)
{
    struct Row {
        const char *name;
        const char *defaultName;
        bool addExtension;
        int kind;
        int size;
        const char *result;
        bool warned;
    } rows[] = {
        {"prog", nullptr, true, 1, 64, "prog.exe", false},   {"prog", nullptr, true, 2, 64, "prog.dll", false},
        {"prog", nullptr, false, 1, 64, "prog", false},      {"prog.bin", nullptr, true, 1, 64, "prog.bin", false},
        {"", "deflt", true, 3, 64, "deflt", false},          {"", "", true, 1, 64, "a.out", false},
        {"longname", nullptr, true, 1, 8, "lon.exe", false}, {"longname.x", nullptr, true, 1, 8, "longnam", true},
    };
    for (const Row &row : rows) {
        messages().clear();
        char out[64];
        // The trailing arguments are pairs of kind and extension, and the list has to end with -1.
        EXPECT_EQ(ComposeOutputFileName(row.name, out, row.size, false, row.addExtension, row.kind, row.defaultName, 1,
                                        ".exe", 2, ".dll", -1),
                  1);
        EXPECT_STREQ(out, row.result) << row.name;
        EXPECT_EQ(!messages().empty(), row.warned) << row.name;
    }
    // The Pascal form puts the length in the first byte, so the text is compared by count and not
    // up to a nul.
    char pascal[16];
    ComposeOutputFileName("ab", pascal, 16, true, true, 2, nullptr, 2, ".dll", -1);
    EXPECT_EQ(pascal[0], 6);
    EXPECT_EQ(std::string(pascal + 1, 6), "ab.dll");
}

}  // namespace
