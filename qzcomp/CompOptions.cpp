// The first of the compiler's native option lists, "General Command-Line
// Options"; the others are in CompilerOptionTables.
#include "Src/Library/ParserHandlers.h"
#include "Src/Library/ParserHelpOptions.h"
#include "Src/Plugin/Option.h"
#include "Src/Plugin/Parameter.h"
#include "Src/Plugin/ParserState.h"
#include "qzcomp/CompGlue.h"

namespace {

// Marks an option as meant for compiler, linker and disassembler alike; options about the form of
// messages and the progress of the run use it.
constexpr uint32_t kAllTools = OF_TOOL_COMPILER | OF_TOOL_LINKER | OF_TOOL_DISASSEMBLER;

// ---- the other general options --------------------------------------------------

SET_T versionOther = {{PT_SET, PF_NOARG, nullptr, nullptr}, 1, 1, &parseopts.hasOtherActions};
// The last member of the inner braces links a further parameter, so one option can do several
// things. This one calls VersionHandler and also sets parseopts.hasOtherActions.
GENERIC_T versionShow = {{PT_CALLBACK, PF_NOARG, nullptr, &versionOther}, VersionHandler, nullptr, nullptr};
Option optVersion = {"version||-version",
                     OF_GLOBAL | OF_TOOL_COMPILER,
                     &versionShow,
                     nullptr,
                     nullptr,
                     "show the version, the configuration and the build date"};

// The two numbers are the width of the target in bytes and the value to store, so here one byte
// becomes 1. The width has to match the field, or the store would miss part of it or reach its
// neighbour.
SET_T timingSet = {{PT_SET, PF_NOARG, nullptr, nullptr}, 1, 1, &pCmdLine.timeWorking};
Option optTiming = {"timing", OF_GLOBAL | kAllTools, &timingSet, nullptr, nullptr, "report how long each stage took"};

GENERIC_T progressShow = {{PT_CALLBACK, PF_NOARG, nullptr, nullptr}, VersionHandler, nullptr, nullptr};
// Stores exactly 1 in the two-byte level and then shows the version, unlike the verbose option,
// which leaves the new level to VerboseHandler.
SET_T progressSet = {{PT_SET, PF_NOARG, nullptr, &progressShow}, 2, 1, &pCmdLine.verbose};
Option optProgress = {
    "progress", OF_GLOBAL | kAllTools, &progressSet, nullptr, nullptr, "report each stage as it runs, and the version"};

GENERIC_T verboseShow = {{PT_CALLBACK, PF_NOARG, nullptr, nullptr}, VersionHandler, nullptr, nullptr};
// The level is raised before the version is shown, because the chain starts here and links to
// verboseShow.
GENERIC_T verboseRaise = {{PT_CALLBACK, PF_NOARG, nullptr, &verboseShow}, VerboseHandler, nullptr, nullptr};
Option optVerbose = {"v|verbose",   OF_GLOBAL | kAllTools,
                     &verboseRaise, nullptr,
                     nullptr,       "report more detail; each repetition adds detail; includes ~~progress"};

// CompGlue_MidParse turns on the same flag for the Visual C++ syntax, where this option is not
// needed for the search.
SET_T searchSet = {{PT_SET, PF_NOARG, nullptr, nullptr}, 1, 1, &parseopts.searchAccessPaths};
Option optSearchFiles = {"search",
                         OF_GLOBAL | kAllTools,
                         &searchSet,
                         nullptr,
                         nullptr,

                         "look for the files named on the command line (sources, objects and libraries) along the "
                         "access paths as well"};

SET_T linesSet = {{PT_SET, PF_NOARG, nullptr, nullptr}, 1, 1, &pCmdLine.showLines};
Option optLines = {"lines", OF_GLOBAL | OF_SECRET | kAllTools, &linesSet, nullptr, nullptr, "show line count"};

// The field says the opposite of the option's name, so asking for wrapping stores 0. OF_NEG_NO
// provides the "no" spelling for the reverse.
SET_T wrapSet = {{PT_SET, PF_NOARG, nullptr, nullptr}, 1, 0, &pCmdLine.noWrapOutput};
Option optWrapLines = {"wraplines", OF_GLOBAL | OF_NEG_NO | kAllTools,
                       &wrapSet,    nullptr,
                       nullptr,     "wrap long message lines at the terminal width"};

// Without PF_NOARG the parameter takes an argument, which the help calls "max". It goes into a
// two-byte field.
NUM_T maxErrorsNum = {{PT_NUMBER, 0, "max", nullptr}, 2, 0, 0, 0, &pCmdLine.maxErrors};
Option optMaxErrors = {"maxerrors", kAllTools, &maxErrorsNum,
                       nullptr,     nullptr,   "print at most this many errors; 0 means no limit"};

NUM_T maxWarningsNum = {{PT_NUMBER, 0, "max", nullptr}, 2, 0, 0, 0, &pCmdLine.maxWarnings};
Option optMaxWarnings = {"maxwarnings", kAllTools, &maxWarningsNum,
                         nullptr,       nullptr,   "print at most this many warnings; 0 means no limit"};

// The six styles write different values, 0 to 5, into the same two-byte field; "gcc", for example,
// stores 1. A new style needs an unused value and an entry in styleKeywords.
SET_T styleMpw = {{PT_SET, PF_NOARG, nullptr, nullptr}, 2, 2, &pCmdLine.msgStyle};
SET_T styleStd = {{PT_SET, PF_NOARG, nullptr, nullptr}, 2, 0, &pCmdLine.msgStyle};
SET_T styleGcc = {{PT_SET, PF_NOARG, nullptr, nullptr}, 2, 1, &pCmdLine.msgStyle};
SET_T styleIDE = {{PT_SET, PF_NOARG, nullptr, nullptr}, 2, 3, &pCmdLine.msgStyle};
SET_T styleParseable = {{PT_SET, PF_NOARG, nullptr, nullptr}, 2, 4, &pCmdLine.msgStyle};
SET_T styleMsvs = {{PT_SET, PF_NOARG, nullptr, nullptr}, 2, 5, &pCmdLine.msgStyle};
Option optStyleMpw = {"mpw", OF_GLOBAL, &styleMpw, nullptr, nullptr, "use MPW message style"};
Option optStyleStd = {"std", OF_GLOBAL, &styleStd, nullptr, nullptr, "use standard message style"};
Option optStyleGcc = {"gcc", OF_GLOBAL, &styleGcc, nullptr, nullptr, "use GCC message style"};
Option optStyleIDE = {"IDE", OF_GLOBAL, &styleIDE, nullptr, nullptr, "use IDE-parseable message style"};
Option optStyleParseable = {"parseable", OF_GLOBAL, &styleParseable,
                            nullptr,     nullptr,   "use machine-parseable message style, one line per message"};
Option optStyleMsvs = {"msvs", OF_GLOBAL, &styleMsvs, nullptr, nullptr, "use Visual Studio message style"};
Option *styleKeywords[] = {&optStyleMpw,       &optStyleStd,  &optStyleGcc, &optStyleIDE,
                           &optStyleParseable, &optStyleMsvs, nullptr};
OptionList styleList = {nullptr, OL_ONE_OF, styleKeywords};
// Has no parameter of its own: the word after it is looked up in styleList, whose OL_ONE_OF flag
// asks for a single choice.
Option optMsgStyle = {"msgstyle", OF_GLOBAL | OF_SUBLIST | kAllTools,
                      nullptr,    &styleList,
                      nullptr,    "choose the form of error and warning messages"};

GENERIC_T stderrStore = {{PT_CALLBACK, PF_NOARG, nullptr, nullptr}, PanelsHandler, nullptr, nullptr};
// Also named against its field: errors go to standard error when stderr2stdout is 0. The linked
// PanelsHandler call comes after the store, so that it finds the new value.
SET_T stderrSet = {{PT_SET, PF_NOARG, nullptr, &stderrStore}, 1, 0, &pCmdLine.stderr2stdout};
Option optStderr = {
    "stderr",   OF_GLOBAL | OF_NEG_NO | kAllTools,
    &stderrSet, nullptr,
    nullptr,    "print errors and warnings on standard error; with ~~nostderr everything goes to standard output"};

// Carries no parameter, so parsing it changes nothing. The effect comes from CompGlue_PreParse,
// which looks for "-nostdopt" among the raw arguments before parsing begins; the entry here lets
// the parser accept the word.
Option optStdOpt = {"stdopt", OF_GLOBAL | OF_NEG_NO | kAllTools,
                    nullptr,  nullptr,
                    nullptr,  "take extra options from the environment variable (~~nostdopt leaves it unread)"};

GENERIC_T fileParam = {{PT_CALLBACK, PF_NOARG, nullptr, nullptr}, FileHandler, nullptr, nullptr};
// The empty name stands for words that are not options, which FileHandler takes as file names. It
// has no help text.
Option optFile = {"", OF_TOOL_COMPILER, &fileParam, nullptr, nullptr, nullptr};

// "-I path" with the path as a separate argument: the prefix form "I|i" of
// the input options takes its path only glued to the name.
GENERIC_T includePath = {{PT_CALLBACK, 0, "path", nullptr}, AccessPathHandler, nullptr, nullptr};
// OF_CASED keeps this entry to the capital letter.
Option optIncludeSeparate = {"I",     OF_GLOBAL | OF_CASED | OF_SECRET | OF_TOOL_COMPILER, &includePath, nullptr,
                             nullptr, "append access path to current #include list"};

// An option defined above has no effect until it is listed here, before the null that ends the
// array.
Option *generalOptions[] = {&ParserHelp_Option, &optVersion,     &optTiming,          &optProgress,
                            &optVerbose,        &optSearchFiles, &optLines,           &optWrapLines,
                            &optMaxErrors,      &optMaxWarnings, &optMsgStyle,        &optStderr,
                            &optStdOpt,         &optFile,        &optIncludeSeparate, nullptr};

OptionList generalList = {
    "General Command-Line Options\n\tAll the options are passed to the linker unless otherwise noted.\b\tPlease "
    "see '~~help usage' for details about the meaning of this help.\b",
    OL_COMPILER | OL_LINKER | OL_DISASSEMBLER, generalOptions};

}  // namespace

// The list itself is private to this unit. This pointer is visible outside because the header
// declares it extern; a const object at this level would otherwise have internal linkage.
OptionList *const gCompGeneralList = &generalList;
