#include "Src/Envir/CLIO.h"

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <stdio_ext.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "Src/CLMain.h"
#include "Src/CLMessages.h"
#include "Src/MacEmul/StringTables.h"
#include "Src/OSLib/MemUtils.h"
#include "Src/Plugins/CLPlugins.h"
#include "tests/Src/Envir/ChildRun.h"

namespace {

constexpr OSType kLangCpp = MakeOSType('c', '+', '+', ' ');
constexpr OSType kCpu = MakeOSType('8', '0', '8', '6');
constexpr OSType kOs = MakeOSType('w', 'i', 'n', 't');

// The two records differ in their second field alone, so any difference in how their plug-ins are
// labelled comes from that field.
const ObjectFlags kMakesCode{2, 0x80000000, "", "", "", "", "", "", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
const ObjectFlags kImports{2, 0x40000000, "", "", "", "", "", "", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

const OSType kTargetCpus[] = {kCpu};
const OSType kTargetOses[] = {kOs};
// The 1 before each array pointer matches the single entry of that array.
const TargetList kTargets{1, 1, kTargetCpus, 1, kTargetOses};

// Stand-in plug-ins, each registered from static tables that describe it.
template <const char *Name, const DropInFlags &Flags, const ObjectFlags *Objects> struct StandIn {
    // Does no work and reports success. The console code needs a plug-in's description, not its
    // behaviour.
    static int16_t Main(KXPluginPrivateContext *) { return 0; }
    // The template arguments are compiled into these functions, so each instantiation has its own
    // set of plain function pointers and needs no object to hold its data.
    static int16_t GetName(const char **name)
    {
        *name = Name;
        return 0;
    }
    static int16_t GetFlags(const DropInFlags **flags, int32_t *size)
    {
        *flags = &Flags;
        *size = sizeof(DropInFlags);
        return 0;
    }
    static int16_t GetTargets(const TargetList **targets)
    {
        *targets = &kTargets;
        return 0;
    }
    // A null Objects argument turns into a failure answer, which is how the assembler, parser and
    // linker below come to have no object flags.
    static int16_t GetObjectFlags(const ObjectFlags **flags)
    {
        *flags = Objects;
        return *flags ? 0 : 1;  // none: as if the slot were empty
    }
    // Pass false for a plug-in that is neither compiler nor linker, as the parser is; Plugin_New
    // then gets no compiler-linker table at all.
    static Plugin *Make(bool compilerLinker)
    {
        // Zeroed first, so slots not assigned below stay null.
        BasePluginCallbacks cb{};
        // An executable tool gets no main entry; the flag is read from the same record that
        // GetFlags hands out.
        if (!(Flags.dropinflags & kDropInIsExecutableTool))
            cb.main = Main;
        cb.GetDropInFlags = GetFlags;
        cb.GetDropInName = GetName;
        CompilerLinkerPluginCallbacks cl{};
        cl.GetTargetList = GetTargets;
        cl.GetObjectFlags = GetObjectFlags;
        return Plugin_New(&cb, compilerLinker ? &cl : nullptr, nullptr);
    }
};

// Named arrays, because a string literal can't be used as a template argument.
constexpr char kCompilerName[] = "compiler";
constexpr char kImporterName[] = "importer";
constexpr char kAssemblerName[] = "assembler";
constexpr char kParserName[] = "parser";
constexpr char kLinkerName[] = "linker";
constexpr char kResourcesName[] = "resources";
// The language in the fifth field matters to the label test: kResourcesFlags has 'rez ', and its
// plug-in is called a compiler when the program's own language is set to 'rez ' as well.
const DropInFlags kCompilerFlags{2, KXDROPINCOMPILERTYPE, 8, 0xB0C00E80, kLangCpp, 15};
const DropInFlags kImporterFlags{2, KXDROPINCOMPILERTYPE, 8, 0x80C00000, MakeOSType('?', '?', '?', '?'), 15};
const DropInFlags kAssemblerFlags{2, KXDROPINCOMPILERTYPE, 8, 0, MakeOSType('A', 's', 'm', ' '), 15};
const DropInFlags kParserFlags{2, KXDROPINPARSERTYPE, 7, 0, MakeOSType('S', 'e', 'e', 'p'), 15};
const DropInFlags kLinkerFlags{2, KXDROPINLINKERTYPE, 8, 1, KXANYTYPE, 15};
const DropInFlags kResourcesFlags{2, KXDROPINCOMPILERTYPE, 8, 0, MakeOSType('r', 'e', 'z', ' '), 15};

// Made during static initialisation, after the tables above them, so the pointers are ready before
// any test starts and are the same in every child.
Plugin *gCompiler = StandIn<kCompilerName, kCompilerFlags, &kMakesCode>::Make(true);
Plugin *gImporter = StandIn<kImporterName, kImporterFlags, &kImports>::Make(true);
Plugin *gAssembler = StandIn<kAssemblerName, kAssemblerFlags, nullptr>::Make(true);
Plugin *gParser = StandIn<kParserName, kParserFlags, nullptr>::Make(false);
Plugin *gLinker = StandIn<kLinkerName, kLinkerFlags, nullptr>::Make(true);

// The console as the driver leaves it after parsing: program qzcomp, an
// 80-column console, the chosen style, no limits.
void Console(uint16_t style)
{
    // Changes process-wide state and restores none of it, so the tests call it inside a child.
    gMain.programName = "qzcomp";
    SetStaticTarget(kCpu, kOs);
    // Makes C++ the program's own language. The label test calls this again with another language
    // after Console().
    SetPluginInfo(kLangCpp, KXDROPINCOMPILERTYPE);
    gPanels.environment.cols = 80;
    gPanels.cmdline.msgStyle = style;
    // Supplies the string table that the command-line messages are looked up in.
    StaticStrings_Add(kCommandLineStringsName, kCommandLineStringsID, CLCommandLineStrings);
}

// Resolves links so that the directory compares equal with full paths in messages. On failure the
// answer is an empty string, which TearDown takes as nothing to remove.
std::string RealTempDir()
{
    char tmpl[] = "/tmp/qzconsoleXXXXXX";
    const char *made = ::mkdtemp(tmpl);
    char real[PATH_MAX];
    return made && ::realpath(made, real) ? std::string(real) : std::string();
}

OSSpec SpecIn(const std::string &dir, const char *name)
{
    OSSpec spec{};
    std::snprintf(spec.path.s, sizeof spec.path.s, "%s/", dir.c_str());
    std::snprintf(spec.name.s, sizeof spec.name.s, "%s", name);
    return spec;
}

// Describes an error at the z of "int y = z;": counting from 0, z is at offset 8 and has length 1.
// The source argument is the file being compiled and the error argument the file that holds the
// line; when they differ, the error lies in an included file. The selection values 5 and 3 show up
// in the parseable style alone, as the last two numbers of its position.
CLMessageRef RefIn(const std::string &dir, const char *source, const char *error)
{
    CLMessageRef ref{};
    ref.sourcefile = SpecIn(dir, source);
    ref.errorfile = SpecIn(dir, error);
    ref.sourceline = "int y = z;";
    ref.linenumber = 2;
    ref.tokenoffset = 8;
    ref.tokenlength = 1;
    ref.selectionoffset = 5;
    ref.selectionlength = 3;
    return ref;
}

// Replaces every marker, since the MPW texts can contain two. The directory must not contain the
// marker itself, or the search would keep finding it.
std::string Subst(std::string text, const std::string &dir)
{
    for (size_t at; (at = text.find("$DIR")) != std::string::npos;)
        text.replace(at, 4, dir);
    return text;
}

class ConsoleTest : public ::testing::Test {
protected:
    void SetUp() override { dir_ = RealTempDir(); }
    // The guard keeps rm from being run with an empty name when no directory was made.
    void TearDown() override
    {
        if (!dir_.empty())
            std::system(("rm -rf '" + dir_ + "'").c_str());
    }
    std::string dir_;
};

// ---------------------------------------------------------------------------
// One error, warning and note in each style

struct StyleCase {
    const char *name;
    uint16_t style;
    int16_t kind;
    // When false, a null reference is passed and the message has no file, line or caret.
    bool withRef;
    bool fromCompiler;  // else from the driver itself
    // Expected texts, in which $DIR stands for the scratch directory that Subst fills in.
    const char *out;
    const char *err;
};

// Errors and warnings are expected on stderr, notes and status texts on stdout. In the std rows
// the caret lines up under the token: the prefix "#       2: " takes 11 columns and z has offset
// 8, so the caret is in column 19, counted from 0. Std, GCC, IDE and MSVS shorten the file name to
// a.c, while MPW and parseable give the full path. The MSVS driver row has a reference, yet prints
// no position. The last row has a style number outside the known ones and expects the std layout.
const StyleCase kStyleCases[] = {
    {"std error", messagestyleStd, messagetypeError, true, true, "",
     "### qzcomp Compiler:\n#    File: a.c\n# -------------\n#       2: int y = z;\n#   Error:         ^\n"
     "#   undefined identifier 'z'\n"},
    {"std warning", messagestyleStd, messagetypeWarning, true, true, "",
     "### qzcomp Compiler:\n#    File: a.c\n# -------------\n#       2: int y = z;\n# Warning:         ^\n"
     "#   undefined identifier 'z'\n"},
    {"std note", messagestyleStd, messagetypeInfo, true, true,
     "### qzcomp Compiler:\n#    File: a.c\n# -------------\n#       2: int y = z;\n#    Note:         ^\n"
     "#   undefined identifier 'z'\n",
     ""},
    {"std error without position", messagestyleStd, messagetypeError, false, false, "",
     "### qzcomp Driver Error:\n#   undefined identifier 'z'\n"},
    {"std status without position", messagestyleStd, messagetypeStatus, false, false, "#   undefined identifier 'z'\n",
     ""},

    {"gcc error", messagestyleGCC, messagetypeError, true, true, "", "a.c:2: undefined identifier 'z'\n"},
    {"gcc warning", messagestyleGCC, messagetypeWarning, true, true, "", "a.c:2: warning: undefined identifier 'z'\n"},
    {"gcc note", messagestyleGCC, messagetypeInfo, true, true, "a.c:2: note: undefined identifier 'z'\n", ""},
    {"gcc error without position", messagestyleGCC, messagetypeError, false, false, "",
     "qzcomp: undefined identifier 'z'\n"},
    {"gcc warning without position", messagestyleGCC, messagetypeWarning, false, true, "",
     "qzcomp: warning: undefined identifier 'z'\n"},
    {"gcc status without position", messagestyleGCC, messagetypeStatus, false, false, "undefined identifier 'z'\n", ""},

    {"mpw error", messagestyleMPW, messagetypeError, true, true, "",
     "### qzcomp Compiler Error:\n#\tint y = z;\n#\t        ^\n#   undefined identifier 'z'\n"
     "#----------------------------------------------------------\n    File \"$DIR/a.c\"; Line 2\n"
     "#----------------------------------------------------------\n"},
    {"mpw warning", messagestyleMPW, messagetypeWarning, true, true, "",
     "### qzcomp Compiler Warning:\n#\tint y = z;\n#\t        ^\n#   undefined identifier 'z'\n"
     "#----------------------------------------------------------\n    File \"$DIR/a.c\"; Line 2\n"
     "#----------------------------------------------------------\n"},
    {"mpw note", messagestyleMPW, messagetypeInfo, true, true,
     "### qzcomp Compiler Note:\n#\tint y = z;\n#\t        ^\n#   undefined identifier 'z'\n"
     "#----------------------------------------------------------\n    File \"$DIR/a.c\"; Line 2\n"
     "#----------------------------------------------------------\n",
     ""},
    {"mpw error without position", messagestyleMPW, messagetypeError, false, false, "",
     "### qzcomp Driver Error:\n#   undefined identifier 'z'\n"},

    {"IDE error", messagestyleIDE, messagetypeError, true, true, "",
     "   Error : undefined identifier 'z'\na.c line 2\tint y = z;\n"},
    {"IDE warning", messagestyleIDE, messagetypeWarning, true, true, "",
     " Warning : undefined identifier 'z'\na.c line 2\tint y = z;\n"},
    {"IDE note", messagestyleIDE, messagetypeInfo, true, true,
     "    Note : undefined identifier 'z'\na.c line 2\tint y = z;\n", ""},
    {"IDE error without position", messagestyleIDE, messagetypeError, false, false, "",
     "   Error : undefined identifier 'z'\n"},

    {"parseable error", messagestyleParseable, messagetypeError, true, true, "",
     "qzcomp|Compiler|Error\n($DIR/a.c|2|8|1|5|3)\n=int y = z;\n>undefined identifier 'z'\n"},
    {"parseable warning", messagestyleParseable, messagetypeWarning, true, true, "",
     "qzcomp|Compiler|Warning\n($DIR/a.c|2|8|1|5|3)\n=int y = z;\n>undefined identifier 'z'\n"},
    {"parseable note", messagestyleParseable, messagetypeInfo, true, true,
     "qzcomp|Compiler|Note\n($DIR/a.c|2|8|1|5|3)\n=int y = z;\n>undefined identifier 'z'\n", ""},
    {"parseable error without position", messagestyleParseable, messagetypeError, false, false, "",
     "qzcomp|Driver|Error\n>undefined identifier 'z'\n"},

    {"msvs error", messagestyleMSVS, messagetypeError, true, true, "", "a.c(2) : error: undefined identifier 'z'\n"},
    {"msvs warning", messagestyleMSVS, messagetypeWarning, true, true, "",
     "a.c(2) : warning: undefined identifier 'z'\n"},
    {"msvs note", messagestyleMSVS, messagetypeInfo, true, true, "a.c(2) : info: undefined identifier 'z'\n", ""},
    {"msvs error from the compiler without position", messagestyleMSVS, messagetypeError, false, true, "",
     "error: undefined identifier 'z'\n"},
    {"msvs error from the driver", messagestyleMSVS, messagetypeError, true, false, "",
     "Command line error: undefined identifier 'z'\n"},

    {"style out of range is std", 9, messagetypeError, false, false, "",
     "### qzcomp Driver Error:\n#   undefined identifier 'z'\n"},
};

// Each case gets its own child, because the std style remembers which file it last named and would
// leave out the header on a later message.
TEST_F(ConsoleTest, EachStylePrintsErrorWarningAndNote)
{
    for (const StyleCase &c : kStyleCases) {
        SCOPED_TRACE(c.name);
        ChildResult r = RunInChild([&] {
            Console(c.style);
            ::chdir(dir_.c_str());
            // With the working directory changed to dir_ just above, a.c can be shown without its
            // directory by the styles that shorten names.
            CLMessageRef ref = RefIn(dir_, "a.c", "a.c");
            // The % in the format is the place of the argument, not a printf conversion. A null
            // plug-in makes the driver itself the sender.
            CLStyledMessageDispatch(c.fromCompiler ? gCompiler : nullptr, c.withRef ? &ref : nullptr, 1, c.kind, "%\n",
                                    "undefined identifier 'z'");
        });
        EXPECT_EQ(r.ExitCode(), 0);
        EXPECT_EQ(r.out, Subst(c.out, dir_));
        EXPECT_EQ(r.err, Subst(c.err, dir_));
    }
}

TEST_F(ConsoleTest, StdPrintsFileHeadersOnlyWhenTheFileChanges)
{
    ChildResult r = RunInChild([&] {
        Console(messagestyleStd);
        ::chdir(dir_.c_str());
        // Four messages follow the remembered files. The first names a.c with "File:", the second
        // repeats it and has no header, the third moves to inc.h and prints "In:", and the fourth
        // keeps inc.h but comes from b.c, so "From:" is printed.
        CLMessageRef ref = RefIn(dir_, "a.c", "a.c");
        CLStyledMessageDispatch(gCompiler, &ref, 1, messagetypeError, "%\n", "first");
        CLStyledMessageDispatch(gCompiler, &ref, 1, messagetypeError, "%\n", "second");
        CLMessageRef inc = RefIn(dir_, "a.c", "inc.h");
        CLStyledMessageDispatch(gCompiler, &inc, 1, messagetypeError, "%\n", "third");
        CLMessageRef other = RefIn(dir_, "b.c", "inc.h");
        CLStyledMessageDispatch(gCompiler, &other, 1, messagetypeError, "%\n", "fourth");
    });
    // The rule under a header is one column longer than the header line: "#    File: a.c" has 14
    // characters and its rule 15, while "#      In: inc.h" has 16 and its rule 17.
    EXPECT_EQ(r.err,
              "### qzcomp Compiler:\n#    File: a.c\n# -------------\n#       2: int y = z;\n#   Error:         ^\n"
              "#   first\n"
              "### qzcomp Compiler:\n#       2: int y = z;\n#   Error:         ^\n#   second\n"
              "### qzcomp Compiler:\n#      In: inc.h\n# ---------------\n#       2: int y = z;\n"
              "#   Error:         ^\n#   third\n"
              "### qzcomp Compiler:\n#    From: b.c\n# -------------\n#       2: int y = z;\n"
              "#   Error:         ^\n#   fourth\n");
}

TEST_F(ConsoleTest, StdRuleIsCutToTheWidth)
{
    ChildResult r = RunInChild([&] {
        Console(messagestyleStd);
        // At a width of 10 the rule stops at 9 characters, one short of the width: "# " and seven
        // dashes. The header and the source line are longer than that and stay whole.
        gPanels.environment.cols = 10;
        ::chdir(dir_.c_str());
        CLMessageRef ref = RefIn(dir_, "a.c", "a.c");
        CLStyledMessageDispatch(gCompiler, &ref, 1, messagetypeError, "%\n", "x");
    });
    EXPECT_EQ(r.err,
              "### qzcomp Compiler:\n#    File: a.c\n# -------\n#       2: int y = z;\n#   Error:         ^\n#   x\n");
}

TEST_F(ConsoleTest, MpwNamesTheFileBeingCompiledWhenTheLineIsInAnother)
{
    ChildResult r = RunInChild([&] {
        Console(messagestyleMPW);
        ::chdir(dir_.c_str());
        // The line is in inc.h while a.c is being compiled, so the block names inc.h with the line
        // number and adds a second line for a.c.
        CLMessageRef ref = RefIn(dir_, "a.c", "inc.h");
        CLStyledMessageDispatch(gCompiler, &ref, 1, messagetypeError, "%\n", "bad");
    });
    EXPECT_EQ(r.err, Subst("### qzcomp Compiler Error:\n#\tint y = z;\n#\t        ^\n#   bad\n"
                           "#----------------------------------------------------------\n"
                           "    File \"$DIR/inc.h\"; Line 2\n#\twhile compiling \"$DIR/a.c\"\n"
                           "#----------------------------------------------------------\n",
                           dir_));
}

TEST_F(ConsoleTest, ToolLabelFollowsThePluginKind)
{
    // A compiler-kind plug-in that makes no object code is an importer
    // unless it is the program's own compiler for the target.
    static Plugin *resources = StandIn<kResourcesName, kResourcesFlags, &kImports>::Make(true);
    // The resources plug-in appears twice with the same flags, and the own language alone moves
    // its label from Importer to Compiler. The parser's messages are labelled Usage.
    struct {
        Plugin *plugin;
        OSType ownLanguage;
        const char *label;
    } cases[] = {
        {nullptr, kLangCpp, "Driver"},     {gCompiler, kLangCpp, "Compiler"},
        {gImporter, kLangCpp, "Importer"}, {gAssembler, kLangCpp, "Assembler"},
        {resources, kLangCpp, "Importer"}, {resources, MakeOSType('r', 'e', 'z', ' '), "Compiler"},
        {gParser, kLangCpp, "Usage"},      {gLinker, kLangCpp, "Linker"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.label);
        ChildResult r = RunInChild([&] {
            Console(messagestyleParseable);
            // Replaces the C++ setting that Console() made with the language of the case.
            SetPluginInfo(c.ownLanguage, KXDROPINCOMPILERTYPE);
            // The compiler-kind plug-ins are registered so that the program's own compiler for the
            // target can be looked up; the label of the resources plug-in depends on which one is
            // found.
            Plugins_Init();
            Plugins_Add(gCompiler);
            Plugins_Add(gImporter);
            Plugins_Add(resources);
            // There is no line break in the format, but the parseable style still ends its last
            // line.
            CLStyledMessageDispatch(c.plugin, nullptr, 1, messagetypeError, "%", "x");
        });
        EXPECT_EQ(r.err, std::string("qzcomp|") + c.label + "|Error\n>x\n");
    }
}

TEST_F(ConsoleTest, GccShowsTheLineOfAPreprocessorWarning)
{
    ChildResult r = RunInChild([&] {
        Console(messagestyleGCC);
        ::chdir(dir_.c_str());
        CLMessageRef ref = RefIn(dir_, "a.c", "a.c");
        // The message has two lines, and the source line goes in after the first, the one that
        // speaks of the #warning. Each of the three printed lines has the file, line and
        // "warning:" prefix of its own.
        ref.sourceline = "#warning careful";
        ref.tokenoffset = 1;
        CLStyledMessageDispatch(gCompiler, &ref, 1, messagetypeWarning, "%\n%\n", "preprocessor #warning",
                                "second line");
    });
    EXPECT_EQ(r.err, "a.c:2: warning: preprocessor #warning\na.c:2: warning: #warning careful\n"
                     "a.c:2: warning: second line\n");
}

TEST_F(ConsoleTest, SourceLineIsCutFromTheTextAndCleaned)
{
    ChildResult r = RunInChild([&] {
        Console(messagestyleParseable);
        ::chdir(dir_.c_str());
        CLMessageRef ref = RefIn(dir_, "a.c", "a.c");
        // A text of three lines separated by carriage returns. Offsets count from the start of the
        // whole text: "int x;" and its line end take 0 to 6, the second line starts at 7 and z is
        // at 16. The middle line alone is shown, with the tab and the \x85 byte each turned into a
        // blank, which gives the two blanks before z.
        ref.sourceline = "int x;\rint\ty = \x85z;\rnext";
        ref.tokenoffset = 16;
        ref.tokenlength = 1;
        CLStyledMessageDispatch(gCompiler, &ref, 1, messagetypeError, "%", "e");
        // With no source line the "=" row is still printed, empty, and the position numbers stay.
        ref.sourceline = nullptr;
        CLStyledMessageDispatch(gCompiler, &ref, 1, messagetypeError, "%", "e");
    });
    // The printed offset is still 16, the one in the whole text, not the one within the line
    // shown.
    EXPECT_EQ(r.err, Subst("qzcomp|Compiler|Error\n($DIR/a.c|2|16|1|5|3)\n=int y =  z;\n>e\n"
                           "qzcomp|Compiler|Error\n($DIR/a.c|2|16|1|5|3)\n=\n>e\n",
                           dir_));
}

TEST_F(ConsoleTest, CaretColumnWrapsAtTheTerminalWidth)
{
    ChildResult r = RunInChild([&] {
        Console(messagestyleMPW);
        // The widest console that the set-up allows, so the line must be longer still for the
        // caret to wrap.
        gPanels.environment.cols = 256;
        ::chdir(dir_.c_str());
        std::string line(310, 'x');
        CLMessageRef ref = RefIn(dir_, "a.c", "a.c");
        ref.sourceline = line.c_str();
        ref.tokenoffset = 300;
        ref.tokenlength = 3;
        CLStyledMessageDispatch(gCompiler, &ref, 1, messagetypeError, "%", "e");
    });
    // Offset 300 on a console of 256 columns leaves 300 - 256 = 44 blanks before the caret, and
    // the token length of 3 gives three carets.
    std::string caret = "#\t" + std::string(44, ' ') + "^^^\n";
    // Looks for the caret line alone, since the other lines of the message don't matter here.
    EXPECT_NE(r.err.find(caret), std::string::npos) << r.err;
}

// ---------------------------------------------------------------------------
// Message builder

TEST(MessageBuilder, LaysOutTextWithIndentAndWordWrap)
{
    // Lines are filled up to one column less than the width, indent included. At width 20 the long
    // word is cut after 15 letters, as 4 + 15 = 19. In the slash and dash case "#   see /usr/"
    // takes 13 columns and "include/" would make it 21, so the line breaks after the slash.
    struct Case {
        const char *name;
        int16_t width;
        uint8_t noWrap;
        uint8_t indentOff;
        const char *indent;
        // In the template and argument case CR LF counts as two line ends, which accounts for the
        // "> " line with nothing after it. CLPrintDispatch, tested further down, takes the same
        // pair as one.
        const char *format;
        // In the tab case the indent counts toward the column: a is in column 4, the tab leads
        // from column 5 to column 8, and b lands there, three blanks later.
        const char *arg;
        const char *expected;
    } cases[] = {
        {"trailing line break leaves no indent-only line", 80, 0, 0, "#   ", "%\n", "text",
         "#   text"
         "\n"},
        {"line breaks in template and argument", 80, 0, 0, "> ", "a\r\n%", "b\rc", "> a\n> \n> b\n> c"},
        {"no indent turns breaks into spaces", 80, 0, 0, nullptr, "a\n%", "b\nc", "a b c"},
        {"tab in an argument goes to the next multiple of 8", 80, 0, 0, "#   ", "%", "a\tb", "#   a   b"},
        {"wrap at the last blank", 20, 0, 0, "#   ", "%\n", "one two three four five six",
         "#   one two three \n#   four five six\n"},
        {"a word longer than the line is cut", 20, 0, 0, "#   ", "%", "abcdefghijklmnopqrstuvwxyz",
         "#   abcdefghijklmno\n#   pqrstuvwxyz"},
        {"slash and dash are break points", 20, 0, 0, "#   ", "%", "see /usr/include/sys-types",
         "#   see /usr/\n#   include/sys-\n#   types"},
        {"template text wraps too", 20, 0, 0, "#   ", "one two three four five six", "",
         "#   one two three \n#   four five six"},
        {"word wrap off", 20, 1, 0, "#   ", "%", "one two three four five six", "#   one two three four five six"},
        {"indent longer than half the width never wraps", 10, 0, 0, "#   .....", "%", "one two three",
         "#   .....one two three"},
        {"a console of zero columns never wraps", 0, 0, 0, "#   ", "%", "one two three", "#   one two three"},
        {"continuation indent off", 80, 0, 1, "#   ", "%\n", "first\nsecond", "first\nsecond\n"},
        {"empty text loses its indent", 80, 0, 0, "           ", "%", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        gPanels.environment.cols = c.width;
        gPanels.environment.noContinuationIndent = c.indentOff;
        gPanels.cmdline.noWrapOutput = c.noWrap;
        char buffer[256];
        // The answer is either the caller's buffer or a longer heap block, so compare the pointers
        // and free the text just when they differ.
        char *text = CLBuildMessage(buffer, sizeof buffer, c.indent, c.format, c.arg);
        EXPECT_EQ(std::string(text), c.expected);
        if (text != buffer)
            xfree(text);
    }
    // This test changes the panels in the test process itself and not in a child, so it has to put
    // the defaults back for the tests after it.
    gPanels = MainDriverPanels{};
}

TEST(MessageBuilder, GrowsBeyondTheCallersBuffer)
{
    gPanels.environment.cols = 80;
    // Wrapping is off so that the expected text contains no line break but the one from the
    // format.
    gPanels.cmdline.noWrapOutput = 1;
    std::string arg(600, 'q');
    // Far too small for the 1209 characters of the result, two indents of 4, two arguments of 600
    // and a line break, so the text must move to the heap.
    char buffer[16];
    char *text = CLBuildMessage(buffer, sizeof buffer, "#   ", "%\n%", arg.c_str(), arg.c_str());
    EXPECT_NE(text, buffer);
    EXPECT_EQ(std::string(text), "#   " + arg + "\n#   " + arg);
    xfree(text);
    gPanels = MainDriverPanels{};
}

// ---------------------------------------------------------------------------
// Filters and limits

TEST(MessageLimits, ErrorLimitStopsTheRunOrTheFile)
{
    // The two values choose what reaching the limit means: with 0 the run is to stop, with 1 just
    // the errors of the current file are held back.
    for (uint8_t keepGoing : {0, 1}) {
        SCOPED_TRACE(keepGoing);
        ChildResult r = RunInChild([&] {
            Console(messagestyleStd);
            // Errors e1 to e3 are printed. The fourth goes over the limit of 3, so it is dropped
            // and the notice comes out in its place, on stdout.
            gPanels.cmdline.maxErrors = 3;
            gPanels.compiler.switchesAfterErrors = keepGoing;
            for (const char *e : {"e1", "e2", "e3", "e4"})
                CLStyledMessageDispatch(nullptr, nullptr, 1, messagetypeError, "%\n", e);
            // Tells whether the run is to stop: 1 after the aborting notice and 0 after the
            // suppressing one.
            std::printf("break=%d\n", CLCheckUserBreak());
            // Starts the counting anew, so e5 is printed in both cases, even where the run was
            // told to stop.
            CLClearMessageCounts();
            CLStyledMessageDispatch(nullptr, nullptr, 1, messagetypeError, "%\n", "e5");
        });
        EXPECT_EQ(r.err, "### qzcomp Driver Error:\n#   e1\n### qzcomp Driver Error:\n#   e2\n"
                         "### qzcomp Driver Error:\n#   e3\n### qzcomp Driver Error:\n#   e5\n");
        if (!keepGoing)
            EXPECT_EQ(r.out, "#   Too many errors printed, aborting program\nbreak=1\n");
        else
            EXPECT_EQ(r.out, "#   Too many errors printed, suppressing errors for current file\nbreak=0\n");
    }
}

TEST(MessageLimits, WarningLimitSuppressesWarnings)
{
    ChildResult r = RunInChild([&] {
        Console(messagestyleGCC);
        // The first two warnings pass and the third brings the notice instead. Unlike the error
        // limit, this one requests no break, and the error after it is printed as usual.
        gPanels.cmdline.maxWarnings = 2;
        for (const char *w : {"w1", "w2", "w3"})
            CLStyledMessageDispatch(gCompiler, nullptr, 1, messagetypeWarning, "%\n", w);
        CLStyledMessageDispatch(gCompiler, nullptr, 1, messagetypeError, "%\n", "e1");
        std::printf("break=%d\n", CLCheckUserBreak());
    });
    EXPECT_EQ(r.err, "qzcomp: warning: w1\nqzcomp: warning: w2\nqzcomp: e1\n");
    EXPECT_EQ(r.out, "Too many warnings printed, suppressing warnings for current file\nbreak=0\n");
}

TEST(MessageLimits, WarningsAreErrorsCountTowardTheErrorLimit)
{
    ChildResult r = RunInChild([&] {
        Console(messagestyleGCC);
        // Such a warning loses its "warning:" prefix and counts as an error, so with a limit of 1
        // the first is printed and the second ends the run.
        gPanels.cmdline.warningsAreErrors = 1;
        gPanels.cmdline.maxErrors = 1;
        CLStyledMessageDispatch(gCompiler, nullptr, 1, messagetypeWarning, "%\n", "w1");
        CLStyledMessageDispatch(gCompiler, nullptr, 1, messagetypeWarning, "%\n", "w2");
    });
    EXPECT_EQ(r.err, "qzcomp: w1\n");
    EXPECT_EQ(r.out, "Too many errors printed, aborting program\n");
}

TEST(MessageLimits, WarningFilters)
{
    // Warnings from the driver, which has no plug-in, and from the parser both count as
    // command-line warnings, so the second filter removes the two and leaves the compiler's. The
    // first filter removes all three.
    struct {
        const char *name;
        uint8_t noWarnings;
        uint8_t noCmdLineWarnings;
        const char *expected;
    } cases[] = {
        {"all shown", 0, 0, "qzcomp: warning: driver\nqzcomp: warning: parser\nqzcomp: warning: compiler\n"},
        {"no command-line warnings", 0, 1, "qzcomp: warning: compiler\n"},
        {"no warnings", 1, 0, ""},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        ChildResult r = RunInChild([&] {
            Console(messagestyleGCC);
            gPanels.cmdline.noWarnings = c.noWarnings;
            gPanels.cmdline.noCmdLineWarnings = c.noCmdLineWarnings;
            CLStyledMessageDispatch(nullptr, nullptr, 1, messagetypeWarning, "%\n", "driver");
            CLStyledMessageDispatch(gParser, nullptr, 1, messagetypeWarning, "%\n", "parser");
            CLStyledMessageDispatch(gCompiler, nullptr, 1, messagetypeWarning, "%\n", "compiler");
        });
        EXPECT_EQ(r.err, c.expected);
    }
}

// ---------------------------------------------------------------------------
// Plain output

TEST(PrintDispatch, RoutesByKindAndTranslatesLineEnds)
{
    // Text goes out without indent or header; the stream and the line ends are all that is decided
    // here. When a text ends in several line ends, one of them is dropped: two print as one and
    // three as two. A single final line end is kept, and none is added to a text without one.
    struct {
        const char *name;
        int16_t kind;
        uint8_t streamMode;
        const char *text;
        const char *out;
        const char *err;
    } cases[] = {
        {"note to stdout", messagetypeInfo, 2, "n\n", "n\n", ""},
        {"status to stdout", messagetypeStatus, 2, "s\n", "s\n", ""},
        {"warning to stderr", messagetypeWarning, 2, "w\n", "", "w\n"},
        {"error to stderr", messagetypeError, 2, "e\n", "", "e\n"},
        {"alert to stderr", messagetypeAlert, 2, "a\n", "", "a\n"},
        {"stream mode 1 sends errors to stdout", messagetypeError, 1, "e\n", "e\n", ""},
        {"CR LF is one line end", messagetypeInfo, 0, "a\r\nb", "a\nb", ""},
        {"CR alone is a line end", messagetypeInfo, 0, "a\rb\r", "a\nb\n", ""},
        {"two final line ends print one", messagetypeInfo, 0, "x\n\n", "x\n", ""},
        {"three final line ends print two", messagetypeInfo, 0, "x\n\n\n", "x\n\n", ""},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        ChildResult r = RunInChild([&] {
            // Mode 1 sends errors to stdout. Under mode 2 the kinds are split between the two
            // streams.
            gPanels.cmdline.stderr2stdout = c.streamMode;
            CLPrintDispatch(c.kind, c.text);
        });
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
    }
}

TEST(PrintDispatch, KindOutsideTheTableIsAnAssertion)
{
    // Both numbers fall outside the table of kinds, one below it and one above.
    for (int16_t kind : {0, 6}) {
        ChildResult r = RunInChild([&] {
            gMain.programName = "qzcomp";
            CLPrintDispatch(kind, "x\n");
        });
        EXPECT_EQ(r.Signal(), SIGABRT);
        // Nothing may have been printed before the assertion stops the process.
        EXPECT_EQ(r.out, "");
        // Matched in parts, because the full path and the line number in an assertion text depend
        // on the build.
        EXPECT_NE(r.err.find("Src/Envir/CLIO"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("CLPrintDispatch: Assertion `0' failed."), std::string::npos) << r.err;
    }
}

TEST(PrintDispatch, FormattedPrintsTakeLongTexts)
{
    // Long enough to show that a formatted print isn't cut at a short fixed length.
    std::string longText(700, 'y');
    ChildResult r = RunInChild([&] {
        CLPrint("%s\n", longText.c_str());
        CLPrintErr("E%d\n", 7);
        // Goes by its kind, so a warning ends up on stderr beside the CLPrintErr text.
        CLPrintType(messagetypeWarning, "W%s\n", "!");
    });
    EXPECT_EQ(r.out, longText + "\n");
    EXPECT_EQ(r.err, "E7\nW!\n");
}

// ---------------------------------------------------------------------------
// Console set-up, user break and the crash hook

TEST(ConsoleSetup, PipesGiveEightyColumnsAndFullBuffering)
{
    ChildResult r = RunInChild([&] {
        Console(messagestyleStd);
        // Called before the child prints anything, since the C standard lets a stream's buffering
        // be changed only before other operations on it.
        CLSetupConsole();
        // Zero rows stand for a console that is not a terminal. The zeros after the buffer sizes
        // say that neither stream is line buffered.
        std::printf("%d %d %zu %d %zu %d\n", gPanels.environment.cols, gPanels.environment.rows, __fbufsize(stdout),
                    __flbf(stdout) != 0, __fbufsize(stderr), __flbf(stderr) != 0);
        std::string text;
        // Forty words of five characters each, 200 in all. With the indent of 4, a line of 79
        // columns has room for 15 words, so the text needs at least three lines; the header makes
        // four.
        for (int i = 0; i < 40; i++)
            text += "word ";
        CLStyledMessageDispatch(nullptr, nullptr, 1, messagetypeError, "%\n", text.c_str());
    });
    EXPECT_EQ(r.out, "80 0 8192 0 8192 0\n");
    size_t start = 0;
    int lines = 0;
    while (start < r.err.size()) {
        size_t end = r.err.find('\n', start);
        // No line may fill the last of the 80 columns.
        EXPECT_LE(end - start, 79u);
        start = end + 1;
        lines++;
    }
    EXPECT_GE(lines, 4);
}

TEST(ConsoleSetup, TerminalWidthIsCappedAt256)
{
    // A pseudo-terminal of 300 columns and 50 rows takes the place of the console. The child is
    // forked by hand here, because its stdout and stderr have to be that terminal.
    int master = -1;
    int slave = -1;
    struct winsize ws {};
    ws.ws_col = 300;
    ws.ws_row = 50;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, &ws), 0);
    // The child's answer returns through a pipe of its own, as its stdout is the terminal under
    // test.
    int result[2];
    ASSERT_EQ(::pipe(result), 0);
    // Flushed before the fork; otherwise the child would inherit a copy of any text still
    // buffered.
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(slave, STDOUT_FILENO);
        ::dup2(slave, STDERR_FILENO);
        // Runs after both streams were pointed at the terminal, so that its size is the one found.
        CLSetupConsole();
        char text[64];
        int n = std::snprintf(text, sizeof text, "%d %d %d", gPanels.environment.cols, gPanels.environment.rows,
                              __flbf(stdout) != 0);
        (void)::write(result[1], text, size_t(n));
        ::_exit(0);
    }
    ::close(result[1]);
    ::close(slave);
    // The parent has closed its own writing end by now. Were that end open, the read loop would
    // wait for ever, because the pipe would not report its end.
    std::string got;
    char buf[64];
    for (ssize_t n; (n = ::read(result[0], buf, sizeof buf)) > 0;)
        got.append(buf, size_t(n));
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::close(result[0]);
    ::close(master);
    // The width is capped at 256 while the 50 rows are taken as they are, and the last 1 says that
    // stdout is line buffered on a terminal.
    EXPECT_EQ(got, "256 50 1");
}

TEST(ConsoleSetup, TwoInterruptsCancelThenTerminate)
{
    ChildResult r = RunInChild([&] {
        CLSetupConsole();
        std::printf("before=%d\n", CLCheckUserBreak());
        ::raise(SIGINT);
        std::printf("after=%d\n", CLCheckUserBreak());
        // The second interrupt ends the process inside the handler, so the text printed so far is
        // pushed out first.
        std::fflush(stdout);
        ::raise(SIGINT);
        // Would show up in the output compared below if the second interrupt returned.
        std::printf("not reached\n");
    });
    // The process ends by itself with exit code 2 and is not killed by the signal.
    EXPECT_EQ(r.ExitCode(), 2);
    EXPECT_EQ(r.out, "before=0\nafter=1\n");
    EXPECT_EQ(r.err, "\nUser break, cancelling...\n\nUser break, terminating!\n");
}

TEST(ConsoleSetup, UserBreakNoticesFollowTheStreamMode)
{
    ChildResult r = RunInChild([&] {
        CLSetupConsole();
        // Set after CLSetupConsole, so the handler has to look at the mode when the signal arrives
        // and not when it was installed.
        gPanels.cmdline.stderr2stdout = 1;
        ::raise(SIGINT);
        ::raise(SIGINT);
    });
    EXPECT_EQ(r.ExitCode(), 2);
    EXPECT_EQ(r.out, "\nUser break, cancelling...\n\nUser break, terminating!\n");
    EXPECT_EQ(r.err, "");
}

TEST(ConsoleSetup, CrashHookTurnsAnAbortIntoAMemoryFault)
{
    // The plain abort is the control case: without the hook the child dies of SIGABRT, which shows
    // that the SIGSEGV below is the hook's doing.
    ChildResult plain = RunInChild([] { std::abort(); });
    EXPECT_EQ(plain.Signal(), SIGABRT);
    ChildResult hooked = RunInChild([] {
        CLInstallCrashHook();
        std::abort();
    });
    EXPECT_EQ(hooked.Signal(), SIGSEGV);
}

// ---------------------------------------------------------------------------
// Text output

std::string ReadFile(const std::string &path)
{
    // Reads in binary, so line ends are compared as they are on disk. A missing file gives a
    // marker text instead of an empty string, which keeps it apart from an empty file.
    std::string data;
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f)
        return "<missing>";
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;)
        data.append(buf, n);
    std::fclose(f);
    return data;
}

// The caller owns the handle and releases it with OS_FreeHandle. Empty input gives a handle of
// size 0 and skips the copy.
OSHandle HandleOf(const std::string &bytes)
{
    OSHandle h{};
    OS_NewHandle(uint32_t(bytes.size()), &h);
    if (!bytes.empty())
        std::memcpy(OS_LockHandle(&h), bytes.data(), bytes.size());
    return h;
}

constexpr OSType kText = MakeOSType('T', 'E', 'X', 'T');
constexpr OSType kCreator = MakeOSType('K', 'X', 'I', 'E');

TEST_F(ConsoleTest, TextFilesAreWrittenWithLineEndsTranslated)
{
    ChildResult r = RunInChild([&] {
        Console(messagestyleStd);
        OSSpec spec = SpecIn(dir_, "out.txt");
        // Nine characters of text and a closing NUL byte, which the writers must leave out. The
        // explicit length and the separate '\0' put the NUL into the string on purpose.
        OSHandle first = HandleOf(std::string("one\r\ntwo\r", 9) + '\0');
        OSHandle second = HandleOf("three\n");
        std::printf("%d", CLSaveTextFile(&spec, &first, kText, kCreator));
        // Saving again under the same name replaces the file, so just the second text is left in
        // it.
        std::printf("%d\n", CLSaveTextFile(&spec, &second, kText, kCreator));
        OS_FreeHandle(&first);
        OS_FreeHandle(&second);
    });
    EXPECT_EQ(r.out, "11\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(ReadFile(dir_ + "/out.txt"), "three\n");

    // A text output written in pieces becomes the file only when kept; a
    // dropped one leaves the earlier file as it was.
    for (bool keep : {true, false}) {
        ChildResult pieces = RunInChild([&] {
            OSSpec spec = SpecIn(dir_, "log.txt");
            // Put in place first, so the dropped case can show that an existing file survives.
            OSHandle old = HandleOf("old\n");
            OSHandle first = HandleOf(std::string("one\r\ntwo\r", 9) + '\0');
            OSHandle second = HandleOf("three\n");
            CLSaveTextFile(&spec, &old, kText, kCreator);
            CLTextOutput t;
            // The order is open, put for each piece, then close. The pieces are joined with line
            // ends translated and the NUL left out, and the close decides whether they become the
            // file.
            std::printf("%d", CLOpenTextOutput(&spec, &t));
            std::printf("%d", CLPutTextOutput(&t, &first));
            std::printf("%d", CLPutTextOutput(&t, &second));
            std::printf("%d\n", CLCloseTextOutput(&t, keep, kText, kCreator));
        });
        // Closing answers 1 when the text was kept and 0 when it was dropped.
        EXPECT_EQ(pieces.out, keep ? "1111\n" : "1110\n");
        EXPECT_EQ(ReadFile(dir_ + "/log.txt"), keep ? "one\ntwo\nthree\n" : "old\n") << keep;
    }
}

TEST_F(ConsoleTest, UnwritableFilesAreReported)
{
    ChildResult r = RunInChild([&] {
        Console(messagestyleGCC);
        // The directory was not created, so opening a file in it fails with ENOENT, which is 2.
        OSSpec text = SpecIn(dir_ + "/missing", "out.txt");
        OSSpec object = SpecIn(dir_ + "/missing", "out.o");
        OSHandle data = HandleOf("x");
        std::printf("%d", CLSaveTextFile(&text, &data, kText, kCreator));
        CLTextOutput pieces;
        // Fails at the open already, so there is nothing to put or close.
        std::printf("%d", CLOpenTextOutput(&text, &pieces));
        std::printf("%d\n", CLSaveBinaryFile(&object, kText, kCreator, &data));
        OS_FreeHandle(&data);
    });
    EXPECT_EQ(r.out, "000\n");
    std::string noEntry = std::strerror(ENOENT);
    // Each failure is one message of three lines, the middle one empty, and in GCC style even that
    // line has the program name in front. The text functions quote strerror's text with "error 2",
    // the binary one the text of OS_GetErrText with "OS error 2".
    EXPECT_EQ(r.err, Subst("qzcomp: Could not write file '$DIR/missing/out.txt'\nqzcomp: \nqzcomp: " + noEntry +
                               " (error 2)\n"
                               "qzcomp: Could not write file '$DIR/missing/out.txt'\nqzcomp: \nqzcomp: " +
                               noEntry +
                               " (error 2)\n"
                               "qzcomp: Could not write file '$DIR/missing/out.o'\nqzcomp: \nqzcomp: " +
                               std::string(OS_GetErrText(ENOENT)) + " (OS error 2)\n",
                           dir_));
}

TEST_F(ConsoleTest, BinaryFilesKeepEveryByte)
{
    // The length is given because the text has a NUL in the middle, where a plain C string would
    // end. The bytes include the line ends and the NUL that a text save would have changed.
    std::string bytes("a\r\n\0b", 5);
    ChildResult r = RunInChild([&] {
        OSSpec spec = SpecIn(dir_, "out.o");
        OSHandle data = HandleOf(bytes);
        std::printf("%d\n", CLSaveBinaryFile(&spec, kText, kCreator, &data));
        OS_FreeHandle(&data);
    });
    EXPECT_EQ(r.out, "1\n");
    EXPECT_EQ(ReadFile(dir_ + "/out.o"), bytes);
}

TEST_F(ConsoleTest, TextHandlesAndFilesAreShownOnStdout)
{
    // Lines end in a bare CR here and in LF in the expected text below, so the file must be
    // translated on its way to stdout.
    std::string big;
    for (int i = 0; i < 300; i++)
        big += "line " + std::to_string(i) + "\r";
    {
        FILE *f = std::fopen((dir_ + "/big.txt").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(big.data(), 1, big.size(), f);
        // Closed before the child starts, so that the whole text is on disk when it reads the
        // file.
        std::fclose(f);
    }
    std::string shown;
    for (int i = 0; i < 300; i++)
        shown += "line " + std::to_string(i) + "\n";

    ChildResult r = RunInChild([&] {
        Console(messagestyleGCC);
        OSHandle text = HandleOf(std::string("hello\r\n", 7) + '\0');
        // The second argument asks for a rule of equals signs before and after the text. The
        // bracketed answer is printed once the call returns, so its place in the output shows that
        // the text came first.
        std::printf("[%d]", CLShowTextHandle(&text, true));
        std::printf("[%d]", CLShowTextHandle(&text, false));
        OS_FreeHandle(&text);
        OSSpec file = SpecIn(dir_, "big.txt");
        std::printf("[%d]", CLShowTextFile(&file, false));
        OSSpec missing = SpecIn(dir_, "none.txt");
        // A file that can't be loaded answers 0 and prints no rules, even though they were asked
        // for; the report goes to stderr.
        std::printf("[%d]\n", CLShowTextFile(&missing, true));
    });
    EXPECT_EQ(r.out, "===============\nhello\n===============\n[1]hello\n[1]" + shown + "[1][0]\n");
    EXPECT_EQ(r.err, Subst("qzcomp: Could not load file '$DIR/none.txt'\nqzcomp: \nqzcomp: " +
                               std::string(OS_GetErrText(ENOENT)) + " (OS error 2)\n",
                           dir_));
}

TEST(TextOutput, WriteTextTranslatesLineEnds)
{
    FILE *f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    const char text[] = "a\r\nb\rc\nd";
    // The size is reduced by one to leave out the string's terminator. All three kinds of line end
    // become LF, and the last line, which has none, stays that way.
    EXPECT_EQ(CLWriteText(f, text, sizeof text - 1), 1);
    // Needed between writing and reading on one stream, and it also moves back to the start.
    std::rewind(f);
    char buf[64] = {};
    size_t n = std::fread(buf, 1, sizeof buf, f);
    std::fclose(f);
    EXPECT_EQ(std::string(buf, n), "a\nb\nc\nd");
}

TEST(TextOutput, WriteFailureIsReportedWithTheSystemText)
{
    ChildResult r = RunInChild([] {
        Console(messagestyleStd);
        // This Linux device refuses all data with the error for a full disk, number 28.
        FILE *full = std::fopen("/dev/full", "w");
        // Five bytes would fit into stdio's buffer, and the answer is taken before the close, so
        // the failure has to show within the call itself.
        int ok = CLWriteText(full, "data\n", 5);
        std::fclose(full);
        std::printf("ok=%d\n", ok);
    });
    EXPECT_EQ(r.out, "ok=0\n");
    EXPECT_EQ(r.err, std::string("### qzcomp Driver Error:\n#   Write error on output (errno=28)\n#   \n#   ") +
                         std::strerror(28) + " (error 28)\n");
}

}  // namespace
