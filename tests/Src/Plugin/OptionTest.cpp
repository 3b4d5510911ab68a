/*
 * Feeds command lines to an option parser described by static tables, then checks the result of
 * each pass, the variables written, the handler calls and the exact message texts. The tables are
 * linked by pointers: an option refers to a parameter record or a keyword list, and a list to an
 * array of options closed by a null pointer. Callbacks append to one shared log, while set, number
 * and string parameters write file-level variables; both outlive a single test, so the fixture's
 * SetUp resets them before a command line is parsed. Later tests call name matching, lookup,
 * formatting and the context stack directly, with small tables of their own.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Src/Library/ParserHelpers.h"
#include "Src/Plugin/Parameter.h"
#include "tests/Src/Plugin/ParserTestSupport.h"

using namespace parsertest;

namespace {

// What the handlers of the test tables saw.
std::vector<std::string> &calls()
{
    // A function-local static is built on first use and then lives for the whole process, so
    // entries of one test would reach the next if SetUp did not clear it.
    static std::vector<std::string> list;
    return list;
}

// Builds an entry from the label in arg, the option name, the text if there is one, and a mark for
// negation. A callback record using this handler must therefore supply a C string as its argument,
// because arg is cast without a check. For a plain word the parser passes the word itself as the
// option and no text: 'a.c' is logged as 'file:a.c'.
int recordCall(const char *option, void *arg, const char *text, int flags)
{
    std::string entry = std::string(static_cast<const char *>(arg)) + ":" + option;
    if (text)
        entry += std::string("=") + text;
    if (flags & PARAMPARSEFLAGS_NEGATED)
        entry += " (negated)";
    calls().push_back(entry);
    return 1;
}

// The brackets keep an empty value apart from a missing one: '-DW=' logs 'define W=[]', while
// '-DX', whose value is null, logs 'define X'.
int recordDefine(const char *name, const char *value)
{
    calls().push_back(std::string("define ") + name + (value ? std::string("=[") + value + "]" : std::string()));
    return 1;
}

// ---- the test tables --------------------------------------------------------

uint8_t exactO, optLevel, peephole, space, speed, stdinc, keepSyms, optA, optB, helpUsage, toolThis, toolOther;
uint8_t mapSeen;
char mapName[64];

// Shares the spelling 'O' with prefixOOption but writes a different variable, so a test can tell
// which of the two options took the word.
SET_T setExactO = {{PT_SET, PF_NOARG, nullptr, nullptr}, 1, 1, &exactO};
Option exactOOption = {"O", 0, &setExactO, nullptr, nullptr, "optimize"};

// set0 and set4 store different numbers in the same variable, so '-O0' and '-O4' are two settings
// of one level, and the later one on the line stays in force.
SET_T set0 = {{PT_SET, PF_NOARG, nullptr, nullptr}, 1, 0, &optLevel};
SET_T set4 = {{PT_SET, PF_NOARG, nullptr, nullptr}, 1, 4, &optLevel};
SET_T setP = {{PT_SET, PF_NOARG, nullptr, nullptr}, 1, 1, &peephole};
Option o0 = {"0", 0, &set0, nullptr, nullptr, nullptr};
Option o4 = {"4", 0, &set4, nullptr, nullptr, nullptr};
Option oP = {"p", 0, &setP, nullptr, nullptr, nullptr};
Option *oKeywords[] = {&o0, &o4, &oP, nullptr};
OptionList oList = {nullptr, OL_LIST_OF, oKeywords};
// Has no parameter of its own. What is glued to the 'O' is read as keywords of oList, so '-O4,p'
// selects '4' and then 'p'.
Option prefixOOption = {"O", OF_PREFIX | OF_SUBLIST, nullptr, &oList, nullptr, "optimization level"};

// PF_VALUE makes the parameter a name that may be followed by an equals sign and a value, which
// recordDefine receives as two strings, the second null when no value was written.
VARIABLE_T defineParam = {{PT_VARIABLE, PF_OPTARG | PF_VALUE, "name", nullptr}, recordDefine, "value"};
// A bar separates the spellings of one option. OF_CASED is needed to hold 'D' and 'd' apart, and
// OF_PREFIX allows the name to be glued on, as in '-DX'.
Option defineOption = {"D|d|define", OF_CASED | OF_PREFIX, &defineParam, nullptr, nullptr, "define"};

SET_T setStdinc = {{PT_SET, PF_NOARG, nullptr, nullptr}, 1, 1, &stdinc};
// OF_NEG_NO accepts 'no' in front of the name; the set parameter then stores 0 in place of its 1.
Option stdincOption = {"stdinc", OF_NEG_NO, &setStdinc, nullptr, nullptr, nullptr};

SET_T setSpeed = {{PT_SET, PF_NOARG, nullptr, nullptr}, 1, 1, &speed};
SET_T setSpace = {{PT_SET, PF_NOARG, nullptr, nullptr}, 1, 1, &space};
NUM_T levelParam = {{PT_NUMBER, 0, "n", nullptr}, 1, 0, 0, 4, &optLevel};
Option speedKeyword = {"speed", 0, &setSpeed, nullptr, nullptr, nullptr};
// OF_ONCE turns a second use into a warning, not a refusal: the later value still overwrites the
// first.
Option levelKeyword = {"l|level", OF_ONCE, &levelParam, nullptr, nullptr, nullptr};
Option spaceKeyword = {"space", 0, &setSpace, nullptr, nullptr, nullptr};
Option *optKeywords[] = {&speedKeyword, &levelKeyword, &spaceKeyword, nullptr};
OptionList optList = {nullptr, OL_LIST_OF, optKeywords};
// Without OF_PREFIX the keywords cannot be glued to the name; they follow an equals sign or stand
// in the next word. They are not optional either, so a bare '-opt' is an error.
Option optOption = {"opt", OF_SUBLIST, nullptr, &optList, nullptr, "optimizer"};

SET_T setUsage = {{PT_SET, PF_NOARG, nullptr, nullptr}, 1, 1, &helpUsage};
SET_T setThis = {{PT_SET, PF_NOARG, nullptr, nullptr}, 1, 1, &toolThis};
SET_T setOther = {{PT_SET, PF_NOARG, nullptr, nullptr}, 1, 1, &toolOther};
Option toolThisOption = {"this", OF_GLOBAL, &setThis, nullptr, nullptr, nullptr};
Option toolOtherOption = {"other|skipped", OF_GLOBAL, &setOther, nullptr, nullptr, nullptr};
Option *toolKeywords[] = {&toolThisOption, &toolOtherOption, nullptr};
// OL_ONE_OF makes an unknown keyword an error, whereas in an OL_LIST_OF list such as optList it is
// a warning and reading goes on.
OptionList toolList = {nullptr, OL_ONE_OF, toolKeywords};
// The keywords below '-help' carry OF_GLOBAL like the option itself; options with this flag are
// carried out in the first pass.
Option usageKeyword = {"usage", OF_GLOBAL, &setUsage, nullptr, nullptr, nullptr};
Option toolKeyword = {"tool", OF_GLOBAL | OF_SUBLIST, nullptr, &toolList, nullptr, nullptr};
Option *helpKeywords[] = {&usageKeyword, &toolKeyword, nullptr};
OptionList helpList = {nullptr, OL_LIST_OF, helpKeywords};
// The argument field is not const, hence the cast; recordCall just reads the label.
GENERIC_T helpParam = {{PT_CALLBACK, PF_NOARG, nullptr, nullptr}, recordCall, const_cast<char *>("help"), nullptr};
// The name after the double bar is accepted but left out of printed names. It begins with a dash
// of its own, so the user types '--help'. OF_SUBLIST_OPTIONAL lets the option stand without
// keywords, and a following word that is not a keyword stays on the line for the next option.
Option helpOption = {
    "help||-help", OF_GLOBAL | OF_ONCE | OF_SUBLIST | OF_SUBLIST_OPTIONAL, &helpParam, &helpList, nullptr, nullptr};

// The two options point to abList, whose array points back to them. The extern declarations break
// this circle by making the addresses known before the definitions.
extern Option optionA;
extern Option optionB;
Option *abOptions[] = {&optionA, &optionB, nullptr};
OptionList abList = {nullptr, 0, abOptions};
SET_T setA = {{PT_SET, PF_NOARG, nullptr, nullptr}, 1, 1, &optA};
SET_T setB = {{PT_SET, PF_NOARG, nullptr, nullptr}, 1, 1, &optB};
// OF_CONFLICTS ties the option to the others in abList. Using both gives a warning that names the
// earlier one, but both still store their value.
Option optionA = {"a", OF_CONFLICTS, &setA, nullptr, &abList, nullptr};
Option optionB = {"b", OF_CONFLICTS, &setB, nullptr, &abList, nullptr};

// For these status options the last field supplies part of the message, and a null there selects a
// shorter text. For example, 'obs' reports 'Option is obsolete; use -new' and 'obs2' just 'Option
// is obsolete'.
Option obsoleteOption = {"obs", OF_OBSOLETE, nullptr, nullptr, nullptr, "use -new"};
Option obsoletePlain = {"obs2", OF_OBSOLETE, nullptr, nullptr, nullptr, nullptr};
// Takes one argument, since PF_NOARG is absent. The callback is there to show that an ignored
// option consumes its value without calling the handler.
GENERIC_T ignoredParam = {{PT_CALLBACK, 0, nullptr, nullptr}, recordCall, const_cast<char *>("ign"), nullptr};
Option ignoredOption = {"ign", OF_IGNORED, &ignoredParam, nullptr, nullptr, nullptr};
Option ignoredHelp = {"ign2", OF_IGNORED, nullptr, nullptr, nullptr, "no longer needed"};
Option deprecatedOption = {"dep", OF_DEPRECATED, nullptr, nullptr, nullptr, "-new"};
Option deprecatedPlain = {"dep2", OF_DEPRECATED, nullptr, nullptr, nullptr, nullptr};
// The replacement carries its own quotes because the message inserts it as it stands. The text of
// deprecatedOption has none, as that message adds them.
Option substitutedOption = {"sub|SUBST", OF_SUBSTITUTED, nullptr, nullptr, nullptr, "'-new'"};
Option warnOption = {"warnme", OF_WARN, nullptr, nullptr, nullptr, "careful with this"};
Option meaninglessOption = {"mless", OF_MEANINGLESS, nullptr, nullptr, nullptr, nullptr};

GENERIC_T fileParam = {{PT_CALLBACK, PF_NOARG, nullptr, nullptr}, recordCall, const_cast<char *>("file"), nullptr};
// Receives the plain words of the command line, such as file names. A set of lists without such an
// option makes a plain word end the parse with a warning.
Option fileOption = {"", 0, &fileParam, nullptr, nullptr, nullptr};

STRING_T mapParam = {{PT_STRING, 0, "file", nullptr}, 64, 0, mapName};
Option mapOption = {"map", OF_TOOL_LINKER, &mapParam, nullptr, nullptr, nullptr};
SET_T setKeep = {{PT_SET, PF_NOARG, nullptr, nullptr}, 1, 1, &keepSyms};
// Belongs to both tools, so the compiler stores the value and also passes the word on. With
// OF_TOOL_LINKER alone, as in mapOption, it would just pass it on.
Option keepOption = {"keep", OF_TOOL_LINKER | OF_TOOL_COMPILER, &setKeep, nullptr, nullptr, nullptr};
STRING_T libParam2 = {{PT_STRING, PF_OPTARG, "lib", nullptr}, 64, 0, nullptr};
// The last field of the parameter header chains to the next parameter. The second one is optional,
// so '-libs x' and '-libs a,b' are both complete.
STRING_T libParam = {{PT_STRING, 0, "lib", &libParam2}, 64, 0, nullptr};
Option libsOption = {"libs", OF_TOOL_LINKER, &libParam, nullptr, nullptr, nullptr};
Option disOption = {"dis", OF_TOOL_DISASSEMBLER, nullptr, nullptr, nullptr, nullptr};
// SetUp leaves xref and mapFile alone, so a test that reads them has to clear them first.
uint8_t xref;
char mapFile[64];
SET_T setXref = {{PT_SET, PF_NOARG, nullptr, nullptr}, 1, 1, &xref};
STRING_T mapFileParam = {{PT_STRING, 0, "name", nullptr}, 64, 0, mapFile};
Option xrefKeyword = {"xref", OF_TOOL_LINKER, &setXref, nullptr, nullptr, nullptr};
Option fileKeyword = {"file", OF_TOOL_LINKER, &mapFileParam, nullptr, nullptr, nullptr};
Option *mapKeywords[] = {&xrefKeyword, &fileKeyword, nullptr};
OptionList mapKeywordList = {nullptr, OL_LIST_OF, mapKeywords};
// Keywords and their values must survive being passed on as text, so this list mixes a plain
// keyword with one that takes an argument.
Option mapOptsOption = {"mapopts", OF_TOOL_LINKER | OF_SUBLIST, nullptr, &mapKeywordList, nullptr, nullptr};

// The order here is not the search order: the global list moves prefix and cased options to the
// front. The closing null ends the array, as no count is stored, so a new option has to go before
// it. Adding one also changes the expected total of 23 in GlobalListOrdersPrefixAndCasedFirst.
Option *mainOptions[] = {&helpOption,    &exactOOption,      &prefixOOption,    &defineOption,    &stdincOption,
                         &optOption,     &optionA,           &optionB,          &obsoleteOption,  &obsoletePlain,
                         &ignoredOption, &ignoredHelp,       &deprecatedOption, &deprecatedPlain, &substitutedOption,
                         &warnOption,    &meaninglessOption, &fileOption,       nullptr};
OptionList mainList = {"Main Options", OL_COMPILER, mainOptions};

Option *linkerOptions[] = {&mapOption, &keepOption, &libsOption, &disOption, &mapOptsOption, nullptr};
OptionList linkerList = {"Linker Options", OL_LINKER, linkerOptions};

Option *noDefaultOptions[] = {&stdincOption, nullptr};
// Lacks an option for plain words on purpose, to reach the 'No default handler' warning. It also
// serves as cheap filler when the limit on lists is tested.
OptionList noDefaultList = {"Bare", 0, noDefaultOptions};

class OptionParseTest : public ParserTest {
protected:
    void SetUp() override
    {
        ParserTest::SetUp();
        calls().clear();
        exactO = optLevel = peephole = space = speed = optA = optB = helpUsage = toolThis = toolOther = 0;
        mapSeen = keepSyms = 0;
        // Neither 0 nor 1, so a test can tell '-nostdinc' (0) and '-stdinc' (1) from an option
        // that was not reached (still 7).
        stdinc = 7;
        std::memset(mapName, 0, sizeof mapName);
    }
    // The string holds one result per pass. '1,1' means both succeeded, '1,0' that the second
    // failed, and '0' that the first failed and the second was not started.
    std::string run(const std::vector<std::string> &words) { return parse({&mainList, &linkerList}, words); }
};

TEST_F(OptionParseTest, ExactNameWinsOverPrefix)
{
    EXPECT_EQ(run({"-O"}), "1,1");
    EXPECT_EQ(exactO, 1);
    EXPECT_EQ(optLevel, 0);
    EXPECT_TRUE(messages().empty());
}

// The comma after a glued keyword continues the same list, so '-O4,p' sets both variables and
// 'x.c' remains a plain word.
TEST_F(OptionParseTest, PrefixWithGluedKeywords)
{
    EXPECT_EQ(run({"-O4"}), "1,1");
    EXPECT_EQ(exactO, 0);
    EXPECT_EQ(optLevel, 4);
    EXPECT_EQ(peephole, 0);
    EXPECT_EQ(run({"-O4,p", "x.c"}), "1,1");
    EXPECT_EQ(optLevel, 4);
    EXPECT_EQ(peephole, 1);
    EXPECT_EQ(calls(), (std::vector<std::string>{"file:x.c"}));
    EXPECT_TRUE(messages().empty());
}

// Covers a glued name, a name in the next word, a long spelling with a value, and an empty value,
// all reaching the same handler in command line order.
TEST_F(OptionParseTest, CasedPrefixDefine)
{
    EXPECT_EQ(run({"-DX", "-d", "Y", "-define", "Z=1", "-DW="}), "1,1");
    EXPECT_EQ(calls(), (std::vector<std::string>{"define X", "define Y", "define Z=[1]", "define W=[]"}));
    EXPECT_TRUE(messages().empty());
    // A value ends at the next separator.
    EXPECT_EQ(run({"-Dv=a=b"}), "0");
    ASSERT_FALSE(messages().empty());
    // The message names the matched spelling '-D' without the glued text, and the left-over 'b' is
    // what remains after 'v' and 'a' were read.
    EXPECT_EQ(messages()[0].text, "Unexpected additional argument 'b'\nwhile parsing option '-D'");
}

// With '-D' alone the prefix form is chosen, and it wants its parameter in the same word. The
// following 'X' is not taken as a substitute, and the handler is not called.
TEST_F(OptionParseTest, PrefixWithoutGluedParameterIsRefused)
{
    EXPECT_EQ(run({"-D", "X"}), "0");
    ASSERT_FALSE(messages().empty());
    EXPECT_EQ(messages()[0].text, "Argument(s) expected\nwhile parsing option '-D'");
    EXPECT_TRUE(calls().empty());
}

TEST_F(OptionParseTest, NegatedForm)
{
    EXPECT_EQ(run({"-nostdinc"}), "1,1");
    EXPECT_EQ(stdinc, 0);
    EXPECT_EQ(run({"-stdinc"}), "1,1");
    EXPECT_EQ(stdinc, 1);
}

// The failure comes before the second pass, so neither the file nor '-O' has any effect, although
// both are valid.
TEST_F(OptionParseTest, UnknownOptionStopsInTheFirstPass)
{
    EXPECT_EQ(run({"-zz", "a.c", "-O"}), "0");
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].kind, CLP_ERROR);
    EXPECT_EQ(messages()[0].text, "Unknown option 'zz'");
    EXPECT_TRUE(calls().empty());
    EXPECT_EQ(exactO, 0);
}

TEST_F(OptionParseTest, UnknownKeywordOfListIsAWarning)
{
    EXPECT_EQ(run({"-opt", "foo,speed", "a.c"}), "1,1");
    // Exactly one message although both passes succeeded: the warning must not be repeated by the
    // second reading of the same keywords.
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].kind, CLP_WARNING);
    EXPECT_EQ(messages()[0].text,
              "Unknown option 'foo'; expected one of 'speed, l[evel], or space'\nwhile parsing option '-opt'");
    EXPECT_EQ(speed, 1);
    EXPECT_EQ(calls(), (std::vector<std::string>{"file:a.c"}));
}

// The path in the message contains the keyword as well as the option, '-help tool', because the
// failing list is nested one level deeper.
TEST_F(OptionParseTest, UnknownKeywordOfOneOfListIsAnError)
{
    EXPECT_EQ(run({"-help", "tool=them"}), "0");
    ASSERT_FALSE(messages().empty());
    EXPECT_EQ(messages()[0].kind, CLP_ERROR);
    EXPECT_EQ(messages()[0].text,
              "Unknown option 'them'; expected one of 'this, or other|skipped'\nwhile parsing option '-help tool'");
}

// 'a.c' is not a keyword of helpList, so '-help' is complete without it and the word goes to the
// file handler. In the second line, '=' opens the inner list of 'tool'.
TEST_F(OptionParseTest, OptionalKeywordsLeaveTheWord)
{
    EXPECT_EQ(run({"-help", "a.c"}), "1,1");
    EXPECT_EQ(calls(), (std::vector<std::string>{"help:help", "file:a.c"}));
    EXPECT_TRUE(messages().empty());
    EXPECT_EQ(run({"--help", "usage,tool=other", "b.c"}), "1,1");
    EXPECT_EQ(helpUsage, 1);
    EXPECT_EQ(toolOther, 1);
    EXPECT_EQ(toolThis, 0);
}

TEST_F(OptionParseTest, RepeatedKeywordWarnsAndKeepsTheLast)
{
    EXPECT_EQ(run({"-opt", "level=1,level=2"}), "1,1");
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].kind, CLP_WARNING);
    EXPECT_EQ(messages()[0].text, "Option should not be specified multiple times\nwhile parsing option '-opt level'");
    EXPECT_EQ(optLevel, 2);
}

// '-opt' may appear twice without a warning, since OF_ONCE belongs to the 'level' keyword and not
// to the option.
TEST_F(OptionParseTest, KeywordForms)
{
    EXPECT_EQ(run({"-opt=speed"}), "1,1");
    EXPECT_EQ(speed, 1);
    EXPECT_EQ(run({"-opt", "space", "-opt", "l=3"}), "1,1");
    EXPECT_EQ(space, 1);
    EXPECT_EQ(optLevel, 3);
    EXPECT_TRUE(messages().empty());
}

// A comma separates arguments from each other but does not introduce the first one, so 'speed' is
// left over here; '-opt=speed' is the accepted form.
TEST_F(OptionParseTest, CommaAfterOptionWordIsRefused)
{
    EXPECT_EQ(run({"-opt,speed"}), "0");
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].text, "Unexpected additional argument 'speed'\nwhile parsing option '-opt'");
    EXPECT_EQ(speed, 0);
}

TEST_F(OptionParseTest, MissingKeywords)
{
    EXPECT_EQ(run({"-opt"}), "0") << "keywords are read in the first pass too";
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].text, "Argument(s) expected\nwhile parsing option '-opt'");
}

TEST_F(OptionParseTest, KeywordParameterErrorCarriesThePath)
{
    // The first pass accepts the keyword and its value; the bad number is reported in the second
    // pass, hence '1,0' and not '0'.
    EXPECT_EQ(run({"-opt", "level=x", "a.c"}), "1,0");
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].text, "Invalid decimal constant 'x'\nwhile parsing option '-opt level'");
    EXPECT_TRUE(calls().empty()) << "the rest of the command line is skipped";
}

TEST_F(OptionParseTest, ConflictingOptions)
{
    EXPECT_EQ(run({"-a", "-b"}), "1,1");
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].kind, CLP_WARNING);
    EXPECT_EQ(messages()[0].text, "Option overrides the effect of 'a'; only one of '-a, or -b' should be specified\n"
                                  "while parsing option '-b'");
    EXPECT_EQ(optA, 1);
    EXPECT_EQ(optB, 1);
    // The second run checks that the record of used options starts afresh with each parse: '-b'
    // alone must not conflict with the '-a' of the line before.
    messages().clear();
    EXPECT_EQ(run({"-b"}), "1,1");
    EXPECT_TRUE(messages().empty());
}

TEST_F(OptionParseTest, ConflictListHeaderIsNamed)
{
    abList.header = "Choose a or b";
    EXPECT_EQ(run({"-b", "-a"}), "1,1");
    // Restored before the assertion below, because a failing ASSERT leaves the function at once
    // and the header would then show up in other tests that use abList.
    abList.header = nullptr;
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].text,
              "Option overrides the effect of 'b'; only one of '-a, or -b' should be specified;\nChoose a or b\n"
              "while parsing option '-a'");
}

struct StatusCase {
    const char *word;
    int kind;
    const char *text;
};

// Each word is parsed on its own with an empty message list, so the count of one also shows that a
// status is not reported in both passes.
TEST_F(OptionParseTest, SpecialOptionsReportTheirStatus)
{
    const StatusCase cases[] = {
        {"-obs", CLP_ERROR, "Option is obsolete; use -new\nwhile parsing option '-obs'"},
        {"-obs2", CLP_ERROR, "Option is obsolete\nwhile parsing option '-obs2'"},
        {"-ign2", CLP_WARNING, "Option ignored;\nno longer needed\nwhile parsing option '-ign2'"},
        {"-dep", CLP_WARNING, "Option deprecated, accepted this time; use '-new' instead\nwhile parsing option '-dep'"},
        {"-dep2", CLP_WARNING, "Option deprecated; accepted this time\nwhile parsing option '-dep2'"},
        {"-SUBST", CLP_WARNING, "Option 'SUBST' substituted with '-new'\nwhile parsing option '-SUBST'"},
        {"-warnme", CLP_WARNING, "careful with this\nwhile parsing option '-warnme'"},
        {"-mless", CLP_WARNING, "Option has no effect on this target\nwhile parsing option '-mless'"},
    };
    for (const auto &c : cases) {
        messages().clear();
        run({c.word});
        ASSERT_EQ(messages().size(), 1u) << c.word;
        EXPECT_EQ(messages()[0].kind, c.kind) << c.word;
        EXPECT_EQ(messages()[0].text, c.text) << c.word;
    }
}

// 'value' is missing from the log: it was consumed as the argument of '-ign'. Had it been left on
// the line, it would have appeared as a file.
TEST_F(OptionParseTest, IgnoredOptionReadsButDoesNotCall)
{
    EXPECT_EQ(run({"-ign", "value", "a.c"}), "1,1");
    EXPECT_EQ(calls(), (std::vector<std::string>{"file:a.c"}));
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].text, "Option ignored\nwhile parsing option '-ign'");
}

// The plain word ends both passes early yet counts as success. '-nostdinc' behind it is not
// reached, so stdinc keeps its starting value.
TEST_F(OptionParseTest, PlainWordWithoutDefaultStopsTheLine)
{
    EXPECT_EQ(parse({&noDefaultList}, {"a.c", "-nostdinc"}), "1,1");
    ASSERT_EQ(messages().size(), 2u) << "once in each pass";
    EXPECT_EQ(messages()[0].kind, CLP_WARNING);
    EXPECT_EQ(messages()[0].text, "No default handler set up for 'a.c', ignoring");
    EXPECT_EQ(stdinc, 7);
}

// Repeats the set-up by hand in order to run a single pass: the lists are added and finished
// before the words are parsed. Two plain words are counted because '-help' leaves 'b.c' alone, and
// '-help' itself runs since it is global.
TEST_F(OptionParseTest, FirstPassCountsSkippedWords)
{
    Options_Init();
    Options_AddList(&mainList);
    Options_FinishLists();
    tokenize({"a.c", "-help", "b.c", "-O"});
    EXPECT_EQ(Options_Parse(Options_GetGlobalList(), OFLAGS_FIRST_PASS), 1);
    EXPECT_EQ(skippedPlainWords, 2);
    EXPECT_EQ(calls(), (std::vector<std::string>{"help:help"}));
    EXPECT_EQ(exactO, 0) << "not global";
}

// Prefix and cased options come first, and within both groups the order of the tables is kept:
// help, then exactO. The total is 18 options of mainList plus 5 of linkerList.
TEST_F(OptionParseTest, GlobalListOrdersPrefixAndCasedFirst)
{
    Options_Init();
    Options_AddList(&mainList);
    Options_AddList(&linkerList);
    Options_FinishLists();
    Option **options = Options_GetGlobalList()->options;
    EXPECT_EQ(options[0], &prefixOOption);
    EXPECT_EQ(options[1], &defineOption);
    EXPECT_EQ(options[2], &helpOption);
    EXPECT_EQ(options[3], &exactOOption);
    int n = 0;
    while (options[n])
        ++n;
    EXPECT_EQ(n, 23);
    EXPECT_EQ(Options_ListCount(), 2);
    EXPECT_EQ(Options_GetGlobalList()->flags, OL_LINKER);
}

// Adding the same list again still takes a slot, so 32 additions fill the table and the next one
// raises the fatal error as an exception.
TEST_F(OptionParseTest, TooManyListsIsFatal)
{
    Options_Init();
    for (int i = 0; i < 32; ++i)
        Options_AddList(&noDefaultList);
    EXPECT_THROW(Options_AddList(&noDefaultList), CLPRecoveryJump);
    EXPECT_EQ(messages().back().text, "Too many option lists defined!");
}

// Words that belong to another tool are collected in their original order together with their
// arguments, and 'a,b' stays one word. '-O' and the file belong to the compiler and do not appear.
TEST_F(OptionParseTest, LinkerOptionsArePassedOnByTheCompiler)
{
    beCompiler();
    EXPECT_EQ(run({"-map", "out.map", "-keep", "a.c", "-dis", "-libs", "a,b", "-O"}), "1,1");
    EXPECT_EQ(linkerArgs(), (std::vector<std::string>{"-map", "out.map", "-keep", "-dis", "-libs", "a,b"}));
    EXPECT_STREQ(mapName, "") << "a linker-only option is not executed by the compiler";
    EXPECT_EQ(keepSyms, 1) << "an option of both tools is executed too";
    EXPECT_EQ(calls(), (std::vector<std::string>{"file:a.c"}));
    EXPECT_EQ(exactO, 1);
    EXPECT_TRUE(messages().empty());
}

TEST_F(OptionParseTest, PassedKeywordsAndTheirArgumentsReadBackInTheLinker)
{
    beCompiler();
    xref = 0;
    mapFile[0] = 0;
    EXPECT_EQ(run({"-mapopts", "xref,file=out.map", "-libs", "x"}), "1,1");
    // This copy owns its strings, so it stays valid when linkargs is freed below.
    std::vector<std::string> passed = linkerArgs();
    EXPECT_EQ(passed, (std::vector<std::string>{"-mapopts", "xref,file=out.map", "-libs", "x"}));
    EXPECT_EQ(xref, 0);
    EXPECT_STREQ(mapFile, "");

    // The linker itself parses what the compiler passed on.
    tool.plugintype = 0x4C696E6B;
    // Starts the second parse with an empty list, so the words collected while acting as the
    // compiler are gone before the linker reads them.
    ArgList_Free(&linkargs);
    ArgList_Init(&linkargs);
    EXPECT_EQ(run(passed), "1,1");
    EXPECT_EQ(xref, 1);
    EXPECT_STREQ(mapFile, "out.map");
    EXPECT_TRUE(messages().empty());
}

TEST_F(OptionParseTest, LinkerExecutesItsOwnOptions)
{
    EXPECT_EQ(run({"-map", "out.map"}), "1,1");
    EXPECT_STREQ(mapName, "out.map");
    EXPECT_TRUE(linkerArgs().empty());
}

// In this mode a slash also introduces an option and a colon its keywords, while the dash form
// goes on working. Level 3 is set first and '-O4' then replaces it. Messages repeat the character
// the user typed, here '/opt'.
TEST_F(OptionParseTest, VisualCStyleSyntax)
{
    ArgCompatMode = SYNTAX_VCSTYLE;
    EXPECT_EQ(run({"/opt:level=3", "-O4", "/DX"}), "1,1");
    EXPECT_EQ(optLevel, 4);
    EXPECT_EQ(calls(), (std::vector<std::string>{"define X"}));
    EXPECT_TRUE(messages().empty());
    run({"/opt:level=z"});
    ASSERT_FALSE(messages().empty());
    EXPECT_EQ(messages()[0].text, "Invalid decimal constant 'z'\nwhile parsing option '/opt level'");
}

// ---- names and keyword lists -------------------------------------------------

struct MatchCase {
    const char *names;
    const char *word;
    uint32_t flags;
    int matches;
    uint32_t negation;
};

// The forms differ by where the mark stands: 'no-stdinc' does not match under OF_NEG_NO, since
// removing 'no' leaves '-stdinc', which is not a name.
TEST(OptionNames, Matches)
{
    const MatchCase cases[] = {
        {"v|verbose", "verbose", 0, 1, 0},
        {"v|verbose", "VERBOSE", 0, 1, 0},
        {"v|verbose", "Verbose", OF_CASED, 0, 0},
        {"v|verbose", "verb", 0, 0, 0},
        {"stdinc", "nostdinc", OF_NEG_NO, 1, OF_NEG_NO},
        {"stdinc", "NOstdinc", OF_NEG_NO, 1, OF_NEG_NO},
        {"stdinc", "nostdinc", 0, 0, 0},
        {"stdinc", "stdinc-", OF_NEG_DASH, 1, OF_NEG_DASH},
        {"stdinc", "no-stdinc", OF_NEG_NODASH, 1, OF_NEG_NODASH},
        {"stdinc", "no-stdinc", OF_NEG_NO, 0, 0},
        {"help||-help", "-help", 0, 1, 0},
        {"help||-help", "", 0, 0, 0},
        {"", "", 0, 1, 0},
        {"", "x", 0, 0, 0},
    };
    for (const auto &c : cases) {
        // An impossible starting value proves that the function writes its output even when the
        // name does not match.
        uint32_t out = 99;
        EXPECT_EQ(OptionName_Matches(c.names, c.word, c.flags, &out), c.matches) << c.names << " " << c.word;
        EXPECT_EQ(out, c.negation) << c.names << " " << c.word;
    }
}

// An exact name beats any prefix. Among prefixes the last one in the list wins, not the longest:
// 'Foo' fits both 'Fo' and 'F' and yields 'F'. The prefix output tells how the word matched, so
// 'include' gives false although its option has OF_PREFIX.
TEST(OptionNames, FindPrefersExactThenLastPrefix)
{
    Option longPrefix = {"Fo", OF_PREFIX, nullptr, nullptr, nullptr, nullptr};
    Option shortPrefix = {"F", OF_PREFIX, nullptr, nullptr, nullptr, nullptr};
    Option exactF = {"f", 0, nullptr, nullptr, nullptr, nullptr};
    Option prefixOnly = {"I|include", OF_PREFIX | OF_CASED, nullptr, nullptr, nullptr, nullptr};
    Option *options[] = {&longPrefix, &shortPrefix, &prefixOnly, &exactF, nullptr};
    OptionList list = {nullptr, 0, options};
    uint32_t neg;
    bool prefix;
    EXPECT_EQ(Options_Find(&list, "Foo", &neg, &prefix), &shortPrefix) << "each new candidate replaces the last";
    EXPECT_TRUE(prefix);
    EXPECT_EQ(Options_Find(&list, "f", &neg, &prefix), &exactF);
    EXPECT_FALSE(prefix);
    EXPECT_EQ(Options_Find(&list, "include", &neg, &prefix), &prefixOnly);
    EXPECT_FALSE(prefix);
    EXPECT_EQ(Options_Find(&list, "iNCLUDE", &neg, &prefix), nullptr) << "cased";
    EXPECT_EQ(Options_Find(&list, "Ipath", &neg, &prefix), &prefixOnly);
    EXPECT_TRUE(prefix);
}

// A one-letter word that equals one of several alternative names does not displace a prefix option
// found earlier. It does when the letter is the option's whole name.
TEST(OptionNames, OneCharacterExactMatchYieldsToPrefixCandidate)
{
    Option prefixF = {"F", OF_PREFIX, nullptr, nullptr, nullptr, nullptr};
    Option otherName = {"x|f", 0, nullptr, nullptr, nullptr, nullptr};
    Option sameName = {"f", 0, nullptr, nullptr, nullptr, nullptr};
    uint32_t neg;
    bool prefix;
    Option *a[] = {&prefixF, &otherName, nullptr};
    OptionList la = {nullptr, 0, a};
    EXPECT_EQ(Options_Find(&la, "f", &neg, &prefix), &prefixF);
    EXPECT_TRUE(prefix);
    Option *b[] = {&prefixF, &sameName, nullptr};
    OptionList lb = {nullptr, 0, b};
    EXPECT_EQ(Options_Find(&lb, "f", &neg, &prefix), &sameName);
    EXPECT_FALSE(prefix);
}

// The global list is searched through an index of its names; every answer
// must be the one the scan of the same options in order gives.
TEST_F(ParserTest, GlobalListSearchAnswersAsTheScan)
{
    // The options are picked to collide: names differing just in case, 'f' as a sole and as a
    // second name, prefixes of one another, and names that look like a negation, such as
    // 'nostdinc' next to 'stdinc'.
    Option longPrefix = {"Fo", OF_PREFIX, nullptr, nullptr, nullptr, nullptr};
    Option shortPrefix = {"F", OF_PREFIX, nullptr, nullptr, nullptr, nullptr};
    Option exactF = {"f", 0, nullptr, nullptr, nullptr, nullptr};
    Option otherF = {"x|f", 0, nullptr, nullptr, nullptr, nullptr};
    Option include = {"I|include", OF_PREFIX | OF_CASED, nullptr, nullptr, nullptr, nullptr};
    Option define = {"D|d|define", OF_PREFIX | OF_CASED, nullptr, nullptr, nullptr, nullptr};
    Option bare = {"|any", OF_PREFIX, nullptr, nullptr, nullptr, nullptr};
    Option hidden = {"help||-help", 0, nullptr, nullptr, nullptr, nullptr};
    Option stdinc = {"stdinc", OF_NEG_NO | OF_NEG_DASH | OF_NEG_NODASH, nullptr, nullptr, nullptr, nullptr};
    Option noWord = {"nostdinc|no", 0, nullptr, nullptr, nullptr, nullptr};
    Option verbose = {"v|verbose", OF_NEG_DASH, nullptr, nullptr, nullptr, nullptr};
    Option cased = {"W", OF_CASED, nullptr, nullptr, nullptr, nullptr};
    Option fallback = {"", 0, nullptr, nullptr, nullptr, nullptr};
    Option *first[] = {&longPrefix, &exactF, &shortPrefix, &include, &define, &hidden, &stdinc, nullptr};
    // exactF is entered a second time, so the index also has to deal with the same option at two
    // positions.
    Option *second[] = {&otherF, &noWord, &bare, &verbose, &cased, &fallback, &exactF, nullptr};
    OptionList firstList = {nullptr, 0, first};
    OptionList secondList = {nullptr, 0, second};
    Options_Init();
    Options_AddList(&firstList);
    Options_AddList(&secondList);
    Options_FinishLists();
    OptionList *global = Options_GetGlobalList();
    // Shares the array of the global list, so both searches see the same order. It is taken after
    // Options_FinishLists, which puts the options in their final order.
    OptionList scanned = {nullptr, 0, global->options};  // another list: searched by the scan

    const char *words[] = {"f",          "F",       "Foo",     "Fo",     "x",        "include",    "INCLUDE",
                           "Ipath",      "iNCLUDE", "Dname=1", "d",      "define",   "DEFINE",     "dx",
                           "help",       "-help",   "HELP",    "stdinc", "nostdinc", "NOSTDINC",   "stdinc-",
                           "no-stdinc",  "no",      "nO",      "n",      "v",        "v-",         "verbose-",
                           "W",          "w",       "any",     "",       "f|g",      "nostdinc|x", "-",
                           "verbose|v-", "q"};
    for (const char *word : words) {
        uint32_t scanNeg = 77, indexNeg = 77;
        // The two start out different, so a search that failed to set its flag would show up as a
        // mismatch.
        bool scanPrefix = true, indexPrefix = false;
        Option *byScan = Options_Find(&scanned, word, &scanNeg, &scanPrefix);
        Option *byIndex = Options_Find(global, word, &indexNeg, &indexPrefix);
        EXPECT_EQ(byIndex, byScan) << "'" << word << "'";
        EXPECT_EQ(indexNeg, scanNeg) << "'" << word << "'";
        EXPECT_EQ(indexPrefix, scanPrefix) << "'" << word << "'";
    }
}

// A name that merely extends the one before it is folded into brackets: 'o|out|x' gives 'o[ut] |
// x'. Case counts here, so 'D' and 'd' stay separate while 'define' folds into 'd'.
TEST(OptionNames, Format)
{
    struct Case {
        const char *names;
        int flags;
        const char *text;
    } cases[] = {
        {"dis|disassemble", 0, "dis[assemble]"},
        {"v|verbose", OPTNAMES_OPTION_CHAR, "-v[erbose]"},
        {"D|d|define", OPTNAMES_OPTION_CHAR, "-D | -d[efine]"},
        {"I|i", OPTNAMES_OPTION_CHAR, "-I | -i"},
        {"help||-help", OPTNAMES_OPTION_CHAR, "-help"},
        {"stderr", OPTNAMES_OPTION_CHAR | OPTNAMES_NEG_NO, "-[no]stderr"},
        {"ext", OPTNAMES_OPTION_CHAR | OPTNAMES_EQUALS, "-ext=..."},
        {"a|b", OPTNAMES_PREFIX, "a+|b"},
        {"o|out|x", 0, "o[ut] | x"},
    };
    // The formatter takes the option character and the equals sign from this global, so it must be
    // set before the first call.
    argSyntax = {"-", ',', '=', '=', '@', "", " "};
    for (const auto &c : cases) {
        char buffer[64];
        char *end = FormatOptionNames(c.names, buffer, sizeof buffer, c.flags);
        EXPECT_STREQ(buffer, c.text) << c.names;
        // The result points at the terminating null, which lets a caller append further text
        // there.
        EXPECT_EQ(end, buffer + std::strlen(c.text));
    }
    // Six bytes leave room for five characters and the terminator, so the name is cut off to
    // 'disas' without running past the buffer.
    char tiny[6];
    FormatOptionNames("disassemble", tiny, sizeof tiny, 0);
    EXPECT_STREQ(tiny, "disas");
}

// Substituted, deprecated and secret options are left out by default. The help flags bring back
// 'd' and 'e', while 'c' stays hidden. OFLAGS_SUBLIST drops the option character because keywords
// are written without it, and the word 'or' needs at least two entries.
TEST_F(ParserTest, DescribeHidesSpecialOptions)
{
    Option plain = {"a", 0, nullptr, nullptr, nullptr, nullptr};
    Option keywords = {"b", OF_SUBLIST, nullptr, nullptr, nullptr, nullptr};
    Option subst = {"c", OF_SUBSTITUTED, nullptr, nullptr, nullptr, nullptr};
    Option deprecated = {"d", OF_DEPRECATED, nullptr, nullptr, nullptr, nullptr};
    Option secret = {"e", OF_SECRET, nullptr, nullptr, nullptr, nullptr};
    Option negated = {"f", OF_NEG_NO, nullptr, nullptr, nullptr, nullptr};
    Option fallback = {"", 0, nullptr, nullptr, nullptr, nullptr};
    Option *options[] = {&plain, &keywords, &subst, &deprecated, &secret, &negated, &fallback, nullptr};
    OptionList list = {nullptr, 0, options};
    char buffer[256];
    OptionList_Describe(buffer, sizeof buffer, &list, OFLAGS_SUBLIST);
    EXPECT_STREQ(buffer, "a, b ..., or [no]f");
    parseopts.helpFlags = HELP_DEPRECATED | HELP_SECRET;
    OptionList_Describe(buffer, sizeof buffer, &list, 0);
    EXPECT_STREQ(buffer, "-a, -b ..., -d, -e, or -[no]f");
    Option *one[] = {&plain, nullptr};
    OptionList single = {nullptr, 0, one};
    OptionList_Describe(buffer, sizeof buffer, &single, OFLAGS_SUBLIST);
    EXPECT_STREQ(buffer, "a");
}

// ---- the context stack ----------------------------------------------------------

TEST_F(ParserTest, OptionTextOfTheStack)
{
    argSyntax = {"-", ',', '=', '=', '@', "", " "};
    OptionList top = {nullptr, 0, nullptr}, sub = {nullptr, 0, nullptr};
    Option opt = {"opt", 0, nullptr, nullptr, nullptr, nullptr};
    Option level = {"level", 0, nullptr, nullptr, nullptr, nullptr};
    Args_Push(OSTACK_LIST, &top, nullptr);
    Args_Push(OSTACK_OPTION, &opt, "opt");
    Args_Push(OSTACK_LIST, &sub, nullptr);
    Args_Push(OSTACK_OPTION, &level, "level");
    Args_Push(OSTACK_ARGUMENT, const_cast<char *>("4"), nullptr);
    char text[64];
    Args_OptionText(text, sizeof text, 0);
    EXPECT_STREQ(text, "-opt level 4");
    Args_OptionText(text, sizeof text, OSTACK_WRITTEN);
    EXPECT_STREQ(text, "-opt\nlevel=4") << "a keyword keeps its argument";
    Args_OptionText(text, sizeof text, OSTACK_WRITTEN);
    EXPECT_STREQ(text, "") << "written entries are not written again";
    Args_OptionText(text, sizeof text, 0);
    EXPECT_STREQ(text, "-opt level 4");
    // Entries come off in the reverse order of the pushes, and each call has to name the kind it
    // expects on top.
    EXPECT_EQ(Args_Pop(OSTACK_ARGUMENT)->item, static_cast<void *>(const_cast<char *>("4")));
    EXPECT_STREQ(Args_Pop(OSTACK_OPTION)->name, "level");
    Args_Pop(OSTACK_LIST);
    Args_Pop(OSTACK_OPTION);
    Args_Pop(OSTACK_LIST);
    EXPECT_EQ(Args_Depth(), 0);
}

using OptionStackDeathTest = ParserTest;

// Each statement runs in a child process, so its pushes do not reach the parent, and every case
// starts from an empty stack.
TEST_F(OptionStackDeathTest, MisuseIsAnInternalError)
{
    OptionList list = {nullptr, 0, nullptr};
    EXPECT_DEATH(Args_Pop(OSTACK_LIST), "Src/Plugin/Option.cpp:[0-9]+: Args_Pop: Assertion `oStackPtr>0' failed");
    EXPECT_DEATH(
        {
            Args_Push(OSTACK_LIST, &list, nullptr);
            Args_Push(OSTACK_LIST, &list, nullptr);
        },
        "Args_Push: Assertion `\\(oStack\\[oStackPtr-1\\].flags & prev\\)' failed");
    // The pop names another kind than the entry on top, which breaks the pairing of pushes and
    // pops.
    EXPECT_DEATH(
        {
            Args_Push(OSTACK_LIST, &list, nullptr);
            Args_Pop(OSTACK_OPTION);
        },
        "Args_Pop: Assertion `\\(oStack\\[oStackPtr\\].flags & flags\\)' failed");
    // The kinds alternate so that the check on neighbouring entries passes. Eight entries fit, and
    // the ninth push, with i equal to 8, meets the depth limit.
    EXPECT_DEATH(
        {
            for (int i = 0; i < 9; ++i)
                Args_Push(i % 2 ? OSTACK_OPTION : OSTACK_LIST, &list, "x");
        },
        "Args_Push: Assertion `oStackPtr<8' failed");
}

}  // namespace
