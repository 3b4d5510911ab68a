/*
 * Renders the help screens from small option tables and compares them with the expected text, in
 * places character for character. A test registers its lists, sets the flags, width or key in
 * parseopts and calls Help_Dispatch, whose output reaches captureText through the display hook and
 * is read back with text(). The tables, the variables they point to and the syntax settings are
 * globals, so the "default" notes depend on what those variables hold when help is written. Lists
 * must be registered before the dispatch, and the hook must be restored afterwards.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Src/MacEmul/Memory.h"
#include "Src/Plugin/CmdLineParser.h"
#include "Src/Plugin/Help.h"
#include "Src/Plugin/Parameter.h"
#include "tests/Src/Plugin/ParserTestSupport.h"

using namespace parsertest;

namespace {

// Texts in the order they were displayed. The list outlives a single test, so SetUp empties it.
std::vector<std::string> &shown()
{
    static std::vector<std::string> list;
    return list;
}

// Copies exactly as many bytes as the handle holds, so a stray nul at the end would make the
// comparisons fail.
bool captureText(Handle text)
{
    shown().emplace_back(*text, GetHandleSize(text));
    return true;
}

// The lines of a screen W columns wide: every line is padded to W - 1
// columns; an empty entry is the bare empty line that ends a list.
std::string screen(int width, const std::vector<std::string> &lines)
{
    std::string out;
    for (const std::string &line : lines) {
        // A line may have at most width - 1 characters, because the unsigned subtraction would
        // otherwise wrap to a huge count. An entry of one blank gives a full padded line, unlike
        // the empty entry.
        if (!line.empty())
            out += line + std::string(static_cast<size_t>(width - 1) - line.size(), ' ');
        out += '\n';
    }
    return out;
}

// Fills the line completely, so screen() adds no padding to it.
std::string rule(int width, char c) { return std::string(static_cast<size_t>(width - 1), c); }

// ---- the test tables --------------------------------------------------------

uint8_t verbose, quiet, hidden, warnings;
// Its size must match the 64 given in pathParam. The help text reports one less, 63 characters,
// which leaves room for the nul.
char pathBuffer[64];

// Selecting this option would store 1 in verbose. SetUp leaves the variable at 0, so the two
// differ and the help shows no "default".
SET_T setVerbose = {{PT_SET, PF_NOARG, nullptr, nullptr}, 1, 1, &verbose};
// Where the short name begins the long one, the two are merged: "v|verbose" is shown as
// "-v[erbose]".
Option verboseOption = {"v|verbose", 0, &setVerbose, nullptr, nullptr, "verbose output"};

// Stores 0, which is what quiet already holds, so this option is marked "default".
SET_T setQuiet = {{PT_SET, PF_NOARG, nullptr, nullptr}, 1, 0, &quiet};
// OF_NEG_NO is what puts "[no]" in front of the name.
Option quietOption = {"q|quiet", OF_NEG_NO, &setQuiet, nullptr, nullptr, "no messages"};

// The name "path" appears both after the option and in the note on its length; the empty buffer is
// reported as "default is none".
STRING_T pathParam = {{PT_STRING, 0, "path", nullptr}, 64, 0, pathBuffer};
// OF_PREFIX gives the '+' in "-I+path", since the argument is glued to the option. The "~~" in a
// help text is replaced by the option character of the current syntax.
Option includeOption = {"I",     OF_PREFIX, &pathParam,
                        nullptr, nullptr,   "add a directory to the search path; see also ~~nostdinc"};

SET_T setHidden = {{PT_SET, PF_NOARG, nullptr, nullptr}, 1, 1, &hidden};
// Left out of the help unless HELP_SECRET is set.
Option secretOption = {"zz", OF_SECRET, &setHidden, nullptr, nullptr, "secret switch"};

Option longOption = {"long",  0,       nullptr,
                     nullptr, nullptr, "a help text long enough to wrap over several lines of the description column"};

// With no help text the option appears on neither of the standard screens, even though it isn't
// secret.
Option noHelpOption = {"nohelp", 0, nullptr, nullptr, nullptr, nullptr};

SET_T setAll = {{PT_SET, PF_NOARG, nullptr, nullptr}, 1, 2, &warnings};
// Both keywords write to the same variable. It is 0 at the start, so "off" carries the default
// note and "all", with value 2, does not.
SET_T setOff = {{PT_SET, PF_NOARG, nullptr, nullptr}, 1, 0, &warnings};
Option warnAll = {"all", 0, &setAll, nullptr, nullptr, "all warnings"};
Option warnOff = {"off", 0, &setOff, nullptr, nullptr, "no warnings"};
Option *warnKeywords[] = {&warnAll, &warnOff, nullptr};
// OL_LIST_OF adds "[,...]" to the placeholder, and without a name of its own the list is called
// "keyword".
OptionList warnList = {nullptr, OL_LIST_OF, warnKeywords};
Option warnOption = {"w|warnings", OF_SUBLIST, nullptr, &warnList, nullptr, "warning messages"};

// Lists end with a null pointer, and their order here is the order on the screen.
Option *generalOptions[] = {&verboseOption, &quietOption,  &includeOption, &secretOption,
                            &longOption,    &noHelpOption, &warnOption,    nullptr};
OptionList generalList = {"General Options", OL_LINKER, generalOptions};

// Holds nothing but the terminator. Such a list prints no header, unlike one whose options were
// all removed by a search.
Option *emptyOptions[] = {nullptr};
OptionList emptyList = {"Empty Options", OL_LINKER, emptyOptions};

// Notes of the option categories and optional parameters.
uint8_t level;
char nameBuffer[32];
SET_T setGlobal = {{PT_SET, PF_NOARG, nullptr, nullptr}, 1, 1, &level};
Option globalOption = {"g|global", OF_GLOBAL | OF_CASED, &setGlobal, nullptr, nullptr, "a global switch"};
// PF_OPTARG puts the parameter in brackets and words its note as "if parameter specified".
STRING_T optionalName = {{PT_STRING, PF_OPTARG, "name", nullptr}, 32, 0, nameBuffer};
// OF_NO_DEFAULT drops the "default is none" that keyOptional shows for the very same parameter.
Option optionalOption = {"o|opt", OF_NO_DEFAULT, &optionalName, nullptr, nullptr, "optional name"};
SET_T setOld = {{PT_SET, PF_NOARG, nullptr, nullptr}, 1, 2, &level};
// For a deprecated option the help text names the replacement: "~~new" becomes "instead use -new".
Option deprecatedOption = {"old", OF_DEPRECATED, &setOld, nullptr, nullptr, "~~new"};
// Has a parameter, yet the screen shows neither its name nor its length, as the option is ignored.
Option ignoredOption = {"ign", OF_IGNORED | OF_COMPAT, &optionalName, nullptr, nullptr, "does nothing"};
Option meaninglessOption = {"mean", OF_MEANINGLESS, nullptr, nullptr, nullptr, "for another target"};
Option keyOptional = {"name", 0, &optionalName, nullptr, nullptr, "keyword with a name"};
Option *keyOptions[] = {&keyOptional, nullptr};
// The list's name replaces "keyword" as the placeholder, and OL_ONE_OF leaves out the "[,...]".
OptionList keyList = {"choice", OL_ONE_OF, keyOptions};
// OF_SUBLIST_OPTIONAL brackets the placeholder, giving "-k [choice]".
Option keyedOption = {"k", OF_SUBLIST | OF_SUBLIST_OPTIONAL, nullptr, &keyList, nullptr, "keywords"};
Option *categoryOptions[] = {&globalOption, &optionalOption, &deprecatedOption, &ignoredOption, &meaninglessOption,
                             &keyedOption,  nullptr};
OptionList categoryList = {"Categories", OL_LINKER, categoryOptions};

// A compiler's lists: options of the compiler, of the linker, and of both.
uint8_t compileOnly, debugInfo;
SET_T setCompileOnly = {{PT_SET, PF_NOARG, nullptr, nullptr}, 1, 1, &compileOnly};
// Carries no tool flag, so it counts as an option of the compiler, the tool of its list.
Option compileOption = {"c", 0, &setCompileOnly, nullptr, nullptr, "compile only"};
SET_T setDebug = {{PT_SET, PF_NOARG, nullptr, nullptr}, 1, 1, &debugInfo};
// Flagged for both tools, which makes it the one option left under tool=both.
Option debugOption = {"g", OF_TOOL_COMPILER | OF_TOOL_LINKER, &setDebug, nullptr, nullptr, "debug information"};
Option *compilerOptions[] = {&compileOption, &debugOption, nullptr};
OptionList compilerList = {"Compiler", OL_COMPILER, compilerOptions};
char libraryPath[64];
STRING_T libraryParam = {{PT_STRING, 0, "path", nullptr}, 64, 0, libraryPath};
// The linker flag is redundant in the linker's own list, but ToolNotes also puts this option in a
// compiler list, where it produces a note.
Option libraryOption = {"L", OF_PREFIX | OF_TOOL_LINKER, &libraryParam, nullptr, nullptr, "library path"};
Option *linkerOptions[] = {&libraryOption, nullptr};
OptionList linkerList = {"Linker", OL_LINKER, linkerOptions};

// Fixture that captures the help instead of showing it and sets the usual flags and width, which a
// test then changes as needed.
class HelpTest : public ParserTest {
protected:
    void SetUp() override
    {
        ParserTest::SetUp();
        shown().clear();
        // The hook is global, so the earlier function is kept for TearDown; later tests would
        // otherwise go on writing into shown().
        previousDisplay = Help_SetDisplay(captureText);
        // The banner goes to the framework, which these tests do not run.
        gVersionShown = true;
        parseopts.cols = 80;
        // Normal help for the running tool. The bit 0x80 is HELP_NORMAL; the case with 0x600
        // further down leaves it out.
        parseopts.helpFlags = 0x680;
        // The "default" notes compare these variables with the option values, so a leftover value
        // would change the expected screens.
        verbose = quiet = hidden = warnings = 0;
    }

    void TearDown() override
    {
        Help_SetDisplay(previousDisplay);
        ParserTest::TearDown();
    }

    // Starts a new set with Options_Init and closes it with Options_FinishLists, so a test can
    // call this again for other lists. Only pointers are handed over; local lists must live until
    // the last Help_Dispatch that uses them.
    void registerLists(const std::vector<OptionList *> &lists)
    {
        Options_Init();
        for (OptionList *l : lists)
            Options_AddList(l);
        Options_FinishLists();
    }

    std::string text() const { return shown().empty() ? std::string("<nothing shown>") : shown().back(); }

    HelpDisplayFn previousDisplay = nullptr;
};

TEST_F(HelpTest, StandardListsAt80Columns)
{
    registerLists({&generalList, &emptyList});
    ASSERT_EQ(Help_Dispatch(), 1);
    // The '#' stands after 29 columns and the description begins two further on. Wrapped lines are
    // indented by two more, and a keyword's description by one more than an option's.
    EXPECT_EQ(text(), screen(80, {
                                     rule(80, '-'),
                                     "General Options",
                                     rule(80, '-'),
                                     "  -v[erbose]                 # verbose output",
                                     "  -[no]q[uiet]               # no messages; default",
                                     "  -I+path                    # add a directory to the search path; see also",
                                     "                             #   -nostdinc; for 'path', maximum length 63",
                                     "                             #   chars; default is none",
                                     "  -long                      # a help text long enough to wrap over several",
                                     "                             #   lines of the description column",
                                     "  -w[arnings] keyword[,...]  # warning messages",
                                     "     all                     #    all warnings",
                                     "     off                     #    no warnings; default",
                                     "                             #",
                                     "",
                                 }));
}

TEST_F(HelpTest, StandardListsAt40ColumnsCutLongWords)
{
    registerLists({&generalList});
    // At this width the left column shrinks from 29 to 15 characters. "keyword[,...]" has 13
    // characters and only 12 fit, so its last bracket moves to a line of its own.
    parseopts.cols = 40;
    ASSERT_EQ(Help_Dispatch(), 1);
    EXPECT_EQ(text(), screen(40, {
                                     rule(40, '-'),
                                     "General Options",
                                     rule(40, '-'),
                                     " -v[erbose]    # verbose output",
                                     " -[no]q[uiet]  # no messages; default",
                                     " -I+path       # add a directory to",
                                     "               #  the search path; see",
                                     "               #  also -nostdinc; for",
                                     "               #  'path', maximum",
                                     "               #  length 63 chars;",
                                     "               #  default is none",
                                     " -long         # a help text long",
                                     "               #  enough to wrap over",
                                     "               #  several lines of the",
                                     "               #  description column",
                                     " -w[arnings]   # warning messages",
                                     "  keyword[,... #",
                                     "  ]            #",
                                     "  all          #  all warnings",
                                     "  off          #  no warnings; default",
                                     "               #",
                                     "",
                                 }));
}

TEST_F(HelpTest, CategoryNotesAndOptionalParameters)
{
    registerLists({&categoryList});
    // The last three options of special standing are hidden by default, so their flags are added
    // to the normal ones to get every note on one screen.
    parseopts.helpFlags = 0x680 | HELP_DEPRECATED | HELP_IGNORED | HELP_MEANINGLESS;
    ASSERT_EQ(Help_Dispatch(), 1);
    EXPECT_EQ(text(), screen(80, {
                                     rule(80, '-'),
                                     "Categories",
                                     rule(80, '-'),
                                     "  -g[lobal]                  # global; cased; a global switch",
                                     "  -o[pt] [name]              # optional name; if parameter specified, maximum",
                                     "                             #   length 31 chars",
                                     "  -old                       # deprecated;",
                                     "                             #   instead use -new",
                                     "  -ign                       # compatibility;",
                                     "                             #   ignored;",
                                     "                             #   does nothing",
                                     "  -mean                      # for another target; meaningless for this target",
                                     "  -k [choice]                # keywords",
                                     "     name[=name]             #    keyword with a name; if parameter specified,",
                                     "                             #      maximum length 31 chars; default is none",
                                     "                             #",
                                     "",
                                 }));
}

// The normal set already includes global and optional-parameter options. Secret, deprecated,
// ignored and meaningless ones each need their own flag, which adds to the set and removes
// nothing.
TEST_F(HelpTest, HelpFlagsChooseTheCategoriesShown)
{
    registerLists({&generalList, &categoryList});
    struct Case {
        uint32_t flags;
        std::vector<std::string> shownNames;
        std::vector<std::string> hiddenNames;
    };
    const std::vector<Case> cases = {
        {0x680, {"-v[erbose]", "-g[lobal]", "-o[pt]", "-k [choice]"}, {"-zz", "-old", "-ign", "-mean"}},
        {0x680 | HELP_SECRET, {"-zz", "-v[erbose]"}, {"-old"}},
        {0x680 | HELP_DEPRECATED, {"-old"}, {"-ign", "-mean", "-zz"}},
        {0x680 | HELP_IGNORED | HELP_MEANINGLESS, {"-ign", "-mean"}, {"-old"}},
        // Without HELP_NORMAL only the categories asked for.
        {0x600 | HELP_SECRET | HELP_DEPRECATED, {"-zz", "-old"}, {"-v[erbose]", "-g[lobal]", "-ign"}},
    };
    for (const Case &c : cases) {
        parseopts.helpFlags = c.flags;
        ASSERT_EQ(Help_Dispatch(), 1);
        // The two blanks in front tie the match to the option column and the one behind it to the
        // complete name, so a mention inside a description does not count.
        for (const std::string &name : c.shownNames)
            EXPECT_NE(text().find("  " + name + " "), std::string::npos) << std::hex << c.flags << " " << name;
        for (const std::string &name : c.hiddenNames)
            EXPECT_EQ(text().find("  " + name + " "), std::string::npos) << std::hex << c.flags << " " << name;
    }
}

// Checks which headers and which options survive each tool choice. The compiler role and
// hasExecutableTool are set before the help is written because both influence it.
TEST_F(HelpTest, ToolKeywordsSelectListsAndOptions)
{
    beCompiler();
    parseopts.hasExecutableTool = true;
    registerLists({&compilerList, &linkerList});
    struct Case {
        uint32_t flags;  // as the tool keywords leave them
        std::vector<std::string> headers;
        std::vector<std::string> options;
    };
    // Under tool=both the Linker header remains although its only option, -L, is filtered out.
    // Under tool=other the shared -g stays away, because it sits in the compiler's list.
    const std::vector<Case> cases = {
        {0x680, {"Compiler"}, {"-c", "-g"}},                       // help alone: this tool
        {0xA80, {"Linker"}, {"-L+path"}},                          // tool=other
        {0xC80, {"Compiler", "Linker"}, {"-g"}},                   // tool=both
        {0xE80, {"Compiler", "Linker"}, {"-c", "-g", "-L+path"}},  // tool=all
    };
    for (const Case &c : cases) {
        parseopts.helpFlags = c.flags;
        ASSERT_EQ(Help_Dispatch(), 1);
        std::vector<std::string> headers, options;
        std::string all = text();
        // Walks the text line by line. Each line must end in a newline, the last one too: npos + 1
        // would wrap to 0 and start the walk again.
        for (size_t at = 0; at < all.size();) {
            size_t end = all.find('\n', at);
            std::string line = all.substr(at, end - at);
            at = end + 1;
            // Option lines begin with two blanks and a dash, headers in the first column. Rules
            // begin with a dash and wrapped lines with blanks, so both drop out here.
            if (line.rfind("  -", 0) == 0)
                options.push_back(line.substr(2, line.find(' ', 2) - 2));
            else if (!line.empty() && line[0] != ' ' && line[0] != '-')
                headers.push_back(line.substr(0, line.find(' ')));
        }
        EXPECT_EQ(headers, c.headers) << std::hex << c.flags;
        EXPECT_EQ(options, c.options) << std::hex << c.flags;
    }
}

TEST_F(HelpTest, ToolNotes)
{
    beCompiler();
    registerLists({&compilerList, &linkerList});
    // Asks for the options of all tools, so the two lists appear together and their notes can be
    // compared.
    parseopts.helpFlags = 0xE80;
    parseopts.hasExecutableTool = true;
    ASSERT_EQ(Help_Dispatch(), 1);
    // screen() pads the two lines to full width, so the match also proves where the note ends and
    // the description starts.
    EXPECT_NE(text().find(screen(80, {"  -g                         # passed to linker;",
                                      "                             #   debug information"})),
              std::string::npos);
    // An option of the linker in the linker's list needs no note.
    EXPECT_NE(text().find("  -L+path                    # library path;"), std::string::npos);

    // Without a separate linker program nothing is passed on.
    parseopts.hasExecutableTool = false;
    ASSERT_EQ(Help_Dispatch(), 1);
    EXPECT_NE(text().find("  -g                         # debug information"), std::string::npos);

    // A linker option in the compiler's own list is marked as such.
    Option *mixed[] = {&compileOption, &libraryOption, nullptr};
    // The list belongs to the compiler while -L is flagged for the linker; that mismatch brings
    // out "for linker;". It appears although hasExecutableTool is still false, unlike the "passed
    // to linker;" note.
    OptionList mixedList = {"Mixed", OL_COMPILER, mixed};
    registerLists({&mixedList});
    ASSERT_EQ(Help_Dispatch(), 1);
    EXPECT_NE(text().find(screen(80, {"  -L+path                    # for linker;",
                                      "                             #   library path; for 'path', maximum length 63"})),
              std::string::npos);
}

// Without HELP_GROUP the key filters options and respects case: "path" finds -I, "Path" finds
// nothing. With it the key selects whole lists by header, and an empty or unknown key selects
// none. Help_Dispatch returns 1 even when nothing matches.
TEST_F(HelpTest, SearchAndGroupKeywords)
{
    registerLists({&generalList, &categoryList});
    struct Case {
        uint32_t flags;
        const char *key;
        std::vector<std::string> headers;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    };
    const std::vector<Case> cases = {
        // search: a substring of the names or of the help text
        {0x680, "path", {"General Options", "Categories"}, {"-I+path"}, {"-v[erbose]", "-long"}},
        {0x680, "verb", {"General Options", "Categories"}, {"-v[erbose]"}, {"-I+path"}},
        {0x680, "Path", {"General Options", "Categories"}, {}, {"-I+path"}},
        // group: lists whose header holds the keyword, unfiltered
        {0x680 | HELP_GROUP, "Categ", {"Categories"}, {"-g[lobal]"}, {"-v[erbose]"}},
        {0x680 | HELP_GROUP, "Nope", {}, {}, {"-v[erbose]"}},
        {0x680 | HELP_GROUP, "", {}, {}, {"-v[erbose]"}},
    };
    for (const Case &c : cases) {
        parseopts.helpFlags = c.flags;
        std::snprintf(parseopts.helpKey, sizeof parseopts.helpKey, "%s", c.key);
        ASSERT_EQ(Help_Dispatch(), 1);
        // A header always follows the newline of its upper rule and is padded with blanks, which
        // the search string uses to avoid matches elsewhere.
        for (const char *header : {"General Options", "Categories"}) {
            bool expected = false;
            for (const std::string &h : c.headers)
                expected |= h == header;
            EXPECT_EQ(text().find(std::string("\n") + header + " ") != std::string::npos, expected) << c.key;
        }
        for (const std::string &p : c.present)
            EXPECT_NE(text().find("  " + p + " "), std::string::npos) << c.key;
        for (const std::string &a : c.absent)
            EXPECT_EQ(text().find("  " + a + " "), std::string::npos) << c.key;
    }
}

TEST_F(HelpTest, VisualCppSyntaxWritesItsOptionCharacterAndSeparator)
{
    ArgCompatMode = SYNTAX_VCSTYLE;
    // The help writes '/', the first of the two option characters. The colon appears as separator
    // before a parameter, and inside the bracket when the parameter is optional, as in
    // "/o[pt][:name]".
    argSyntax = {"/-", ',', '=', ':', '@', "", ":"};
    registerLists({&generalList, &categoryList});
    ASSERT_EQ(Help_Dispatch(), 1);
    EXPECT_NE(text().find("  /I+path                    # add a directory to the search path; see also"),
              std::string::npos);
    EXPECT_NE(text().find("#   /nostdinc;"), std::string::npos);
    EXPECT_NE(text().find("  /w[arnings]:keyword[,...]  # warning messages"), std::string::npos);
    EXPECT_NE(text().find("  /o[pt][:name]              # optional name;"), std::string::npos);
    EXPECT_NE(text().find("  /k[:choice]                # keywords"), std::string::npos);
    // Options are never case-sensitive in this syntax.
    EXPECT_NE(text().find("  /g[lobal]                  # global; a global switch"), std::string::npos);
}

TEST_F(HelpTest, SpacesPutABlankLineBeforeEachOption)
{
    // One plain option and one with keywords are enough to show that the blank line is put before
    // keywords as well.
    Option *two[] = {&verboseOption, &warnOption, nullptr};
    OptionList list = {"Two", OL_LINKER, two};
    registerLists({&list});
    parseopts.helpFlags = 0x680 | HELP_SPACES;
    ASSERT_EQ(Help_Dispatch(), 1);
    EXPECT_EQ(text(), screen(80, {
                                     rule(80, '-'),
                                     "Two",
                                     rule(80, '-'),
                                     "                             #",
                                     "  -v[erbose]                 # verbose output",
                                     "                             #",
                                     "  -w[arnings] keyword[,...]  # warning messages",
                                     "                             #",
                                     "     all                     #    all warnings",
                                     "                             #",
                                     "     off                     #    no warnings; default",
                                     "                             #",
                                     "                             #",
                                     "",
                                 }));
}

TEST_F(HelpTest, HelpForOneOption)
{
    registerLists({&generalList});
    parseopts.helpFlags = 0x680 | HELP_OPTION;
    // A marker for the option currently being parsed. The lookup must put it back, which the end
    // of the test checks after successes and failures alike.
    std::snprintf(curopt, sizeof curopt, "%s", "before");

    // Long name, name with its dash and short name must all lead to the same single line, without
    // header, rules or closing line.
    for (const char *name : {"verbose", "-verbose", "v"}) {
        std::snprintf(parseopts.helpKey, sizeof parseopts.helpKey, "%s", name);
        // Emptied on every pass so that an older text can't satisfy the comparison.
        shown().clear();
        EXPECT_EQ(Help_Dispatch(), 1) << name;
        EXPECT_EQ(text(), screen(80, {"  -v[erbose]                 # verbose output"})) << name;
    }
    EXPECT_TRUE(messages().empty());

    // A prefix option is found by its name with the argument glued on.
    std::snprintf(parseopts.helpKey, sizeof parseopts.helpKey, "%s", "Ifoo");
    EXPECT_EQ(Help_Dispatch(), 1);
    EXPECT_EQ(text().rfind("  -I+path ", 0), 0u);

    // Unknown: error 19, nothing shown.
    shown().clear();
    std::snprintf(parseopts.helpKey, sizeof parseopts.helpKey, "%s", "nope");
    EXPECT_EQ(Help_Dispatch(), 0);
    EXPECT_TRUE(shown().empty());
    ASSERT_EQ(texts(CLP_ERROR).size(), 1u);
    EXPECT_EQ(texts(CLP_ERROR)[0].rfind("Unknown option 'nope'", 0), 0u) << texts(CLP_ERROR)[0];

    // Filtered out: warning 38 with the name as written, an empty text.
    shown().clear();
    std::snprintf(parseopts.helpKey, sizeof parseopts.helpKey, "%s", "-zz");
    // A filtered option still counts as handled: the result is 1 and an empty text is displayed,
    // whereas the unknown one gives 0 and displays nothing.
    EXPECT_EQ(Help_Dispatch(), 1);
    ASSERT_EQ(texts(CLP_WARNING).size(), 1u);
    EXPECT_EQ(texts(CLP_WARNING)[0].rfind("No help available for option '-zz'", 0), 0u) << texts(CLP_WARNING)[0];
    EXPECT_EQ(text(), "");

    EXPECT_STREQ(curopt, "before");
    // The argument stack must be back at depth 0, whichever way the lookups above ended.
    EXPECT_EQ(Args_Depth(), 0);
}

// Pins the beginning and the end of the guide exactly; of what lies between, only the paragraph on
// calling the linker is checked, by its absence.
TEST_F(HelpTest, UsageGuide)
{
    registerLists({&generalList});
    parseopts.helpFlags = 0x680 | HELP_USAGE;
    ASSERT_EQ(Help_Dispatch(), 1);
    // One blank, not an empty string, since screen() would turn an empty entry into a bare newline
    // without padding.
    std::string blank = " ";
    std::string start = screen(80, {
                                       rule(80, '='),
                                       blank,
                                       "   Guide to help:",
                                       blank,
                                       "   When an option is specified as '-xxx | yy[y] | zzz', then either '-xxx',",
                                       "   '-yy', '-yyy', or '-zzz' matches the option.",
                                       blank,
                                       "   An option given as '-[no]xxx' may be given as '-xxx' or '-noxxx'; '-noxxx'",
                                       "   reverses the meaning of the option.",
                                       blank,
                                       "   For most options, the option and the parameters are separated by a space.",
                                       "   When the option's name is '-xxx+', however, the parameter must directly",
                                       "   follow the option, without the '+' (as in '-xxx45').",
                                       blank,
                                       "   A parameter included in brackets '[]' is optional. An ellipsis '...'",
                                       "   indicates that the previous type of parameter may be repeated as a list.",
                                       blank,
                                       "   -- \"cased\" indicates that the option is case-sensitive.  By default, no",
                                       "   options are case-sensitive.",
                                   });
    EXPECT_EQ(text().substr(0, start.size()), start);
    std::string end = screen(80, {
                                     blank,
                                     "   The symbols ',' and '=' separate options and parameters unconditionally; to",
                                     "   include one of these symbols in a parameter or filename, escape it (e.g.,",
                                     "   as '\\,' in qzxcomp file.c\\,v).",
                                     blank,
                                 });
    // Guards the subtraction below, which would wrap around for a text shorter than the expected
    // ending.
    ASSERT_GE(text().size(), end.size());
    EXPECT_EQ(text().substr(text().size() - end.size()), end);
    EXPECT_EQ(text().find("This tool calls the linker"), std::string::npos);

    // The compiler that runs the linker program tells about the linker options.
    beCompiler();
    parseopts.hasExecutableTool = true;
    ASSERT_EQ(Help_Dispatch(), 1);
    // The blanks before the newline are the padding to 79 columns, so the break in the sentence is
    // checked too.
    EXPECT_NE(text().find("   This tool calls the linker (unless a compiler option such as -c prevents    \n"),
              std::string::npos);

    // With this syntax the guide adds the colon to the separators, writes its examples with '/'
    // and drops the paragraph on "cased".
    ArgCompatMode = SYNTAX_VCSTYLE;
    argSyntax = {"/-", ',', '=', ':', '@', "", ":"};
    ASSERT_EQ(Help_Dispatch(), 1);
    EXPECT_NE(text().find("separated by a colon or"), std::string::npos);
    EXPECT_NE(text().find("The symbols ',' , ':', and '=' separate"), std::string::npos);
    EXPECT_NE(text().find("'/xxx | yy[y] | zzz'"), std::string::npos);
    EXPECT_EQ(text().find("\"cased\""), std::string::npos);
}

// Each word carries its own number, so a word that is lost, doubled or moved while the long text
// is wrapped changes the joined result.
TEST_F(HelpTest, TextLongerThanTheColumnRingKeepsEveryWord)
{
    std::string help;
    for (int i = 0; help.size() < 1000; ++i)
        help += "w" + std::to_string(i) + " ";
    // Uses setVerbose because its value differs from the zeroed variable; a "default" note would
    // add words that are not in help. The option points into the string, so help must not change
    // from here on.
    Option big = {"big", 0, &setVerbose, nullptr, nullptr, help.c_str()};
    Option *one[] = {&big, nullptr};
    // A null name keeps the header block away. Its rules are 79 characters long and their dashes
    // would otherwise be collected as words.
    OptionList list = {nullptr, OL_LINKER, one};
    registerLists({&list});
    ASSERT_EQ(Help_Dispatch(), 1);
    std::string words;
    std::string all = text();
    for (size_t at = 0; at < all.size();) {
        size_t end = all.find('\n', at);
        std::string line = all.substr(at, end - at);
        at = end + 1;
        // Column 31 is where the description starts, after 29 columns and "# ". Shorter lines,
        // such as the empty last one, have no description.
        if (line.size() > 31)
            words += line.substr(31);
    }
    // Blanks are ignored on both sides, because wrapping replaces them with padding and
    // indentation.
    std::string squeezed, expected;
    for (char c : words)
        if (c != ' ')
            squeezed += c;
    for (char c : help)
        if (c != ' ')
            expected += c;
    EXPECT_EQ(squeezed, expected);
}

TEST_F(HelpTest, ScreenWidthLimits)
{
    registerLists({&generalList});
    struct Case {
        uint16_t cols;
        size_t ruleLength;
    };
    // A width of 0 means the usual 80, and others are held between 10 and 256: 3 gives a rule of 9
    // characters and 300 one of 255. A width in between, such as 12, is used as it is.
    for (const Case &c : std::vector<Case>{{0, 79}, {3, 9}, {12, 11}, {256, 255}, {300, 255}}) {
        parseopts.cols = c.cols;
        ASSERT_EQ(Help_Dispatch(), 1) << c.cols;
        // The first line is the header's upper rule, and its length shows the width really used
        // minus one.
        EXPECT_EQ(text().substr(0, text().find('\n')), std::string(c.ruleLength, '-')) << c.cols;
        EXPECT_NE(text().find("#"), std::string::npos) << c.cols;
    }
}

}  // namespace
