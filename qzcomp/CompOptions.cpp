// The first of the compiler's native option lists, "General Command-Line
// Options"; the others are in CompilerOptionTables.
#include "Src/Library/ParserHandlers.h"
#include "Src/Plugin/Option.h"
#include "Src/Plugin/Parameter.h"
#include "Src/Plugin/ParserState.h"
#include "qzcomp/CompGlue.h"

namespace {

constexpr uint32_t kAllTools = OF_TOOL_COMPILER | OF_TOOL_LINKER | OF_TOOL_DISASSEMBLER;

// ---- help ------------------------------------------------------------------------

MASK_T helpMask(uint32_t set, uint32_t clear)
{
    return MASK_T{{PT_MASK, PF_NOARG, nullptr, nullptr}, 4, set, clear, &parseopts.helpFlags};
}

MASK_T kwUsageMask = helpMask(0x4000, 0);
MASK_T kwSpacesMask = helpMask(0x100, 0);
MASK_T kwAllMask = helpMask(0x2 | 0x8 | 0x20 | 0x40, 0);
MASK_T kwNormalMask = helpMask(0x80, 0xE);
MASK_T kwObsoleteMask = helpMask(0x4, 0);
MASK_T kwIgnoredMask = helpMask(0x2, 0);
MASK_T kwDeprecatedMask = helpMask(0x8, 0);
MASK_T kwMeaninglessMask = helpMask(0x20, 0);
MASK_T kwCompatibleMask = helpMask(0x40, 0);
MASK_T kwSecretMask = helpMask(0x10, 0);
STRING_T kwOptKey = {{PT_STRING, 0, "name", nullptr}, 64, 0, parseopts.helpKey};
MASK_T kwOptMask = {{PT_MASK, PF_NOARG, nullptr, &kwOptKey}, 4, 0x1, 0, &parseopts.helpFlags};
STRING_T kwSearchKey = {{PT_STRING, 0, "keyword", nullptr}, 64, 0, parseopts.helpKey};
STRING_T kwGroupKey = {{PT_STRING, 0, "keyword", nullptr}, 64, 0, parseopts.helpKey};
MASK_T kwGroupMask = {{PT_MASK, PF_NOARG, nullptr, &kwGroupKey}, 4, 0x8000, 0, &parseopts.helpFlags};
MASK_T kwToolMask = helpMask(0x200, 0);
MASK_T kwToolAll = helpMask(0xC00, 0);
MASK_T kwToolThis = helpMask(0x400, 0x800);
MASK_T kwToolOther = helpMask(0x800, 0x400);
MASK_T kwToolBoth = helpMask(0xC00, 0x200);

Option optToolAll = {"all", OF_GLOBAL, &kwToolAll, nullptr, nullptr, "show all options"};
Option optToolThis = {"this", OF_GLOBAL, &kwToolThis, nullptr, nullptr, "show options executed by this tool"};
Option optToolOther = {"other|skipped", OF_GLOBAL, &kwToolOther, nullptr, nullptr,
                       "show options passed to another tool"};
Option optToolBoth = {"both", OF_GLOBAL, &kwToolBoth, nullptr, nullptr,
                      "show options used in all tools"};
Option* toolKeywords[] = {&optToolAll, &optToolThis, &optToolOther, &optToolBoth, nullptr};
OptionList toolList = {nullptr, OL_LIST_OF, toolKeywords};

Option optUsage = {"usage", OF_GLOBAL | OF_NO_DEFAULT, &kwUsageMask, nullptr, nullptr,
                   "show usage information"};
Option optSpaces = {"spaces", OF_GLOBAL | OF_NEG_NO | OF_NO_DEFAULT, &kwSpacesMask, nullptr, nullptr,
                    "insert blank lines between options in printout"};
Option optAll = {"all", OF_GLOBAL | OF_NO_DEFAULT, &kwAllMask, nullptr, nullptr, "show all standard options"};
Option optNormal = {"normal", OF_GLOBAL | OF_NEG_NO | OF_NO_DEFAULT, &kwNormalMask, nullptr, nullptr,
                    "show only standard options"};
Option optObsolete = {"obsolete", OF_GLOBAL | OF_NEG_NO | OF_NO_DEFAULT, &kwObsoleteMask, nullptr, nullptr,
                      "show obsolete options"};
Option optIgnored = {"ignored", OF_GLOBAL | OF_NEG_NO | OF_NO_DEFAULT, &kwIgnoredMask, nullptr, nullptr,
                     "show ignored options"};
Option optDeprecated = {"deprecated", OF_GLOBAL | OF_NEG_NO | OF_NO_DEFAULT, &kwDeprecatedMask, nullptr,
                        nullptr, "show deprecated options"};
Option optMeaningless = {"meaningless", OF_GLOBAL | OF_NEG_NO | OF_NO_DEFAULT, &kwMeaninglessMask, nullptr,
                         nullptr, "show options meaningless for this target"};
Option optCompatible = {"compatible", OF_GLOBAL | OF_NEG_NO | OF_NO_DEFAULT, &kwCompatibleMask, nullptr,
                        nullptr, "show compatibility options"};
Option optSecret = {"secret", OF_GLOBAL | OF_NEG_NO | OF_SECRET | OF_NO_DEFAULT, &kwSecretMask, nullptr,
                    nullptr, "show secret options"};
Option optOpt = {"opt|option", OF_GLOBAL | OF_NO_DEFAULT, &kwOptMask, nullptr, nullptr,
                 "show help for a given option"};
Option optSearch = {"search", OF_GLOBAL | OF_NO_DEFAULT, &kwSearchKey, nullptr, nullptr,
                    "show help for an option whose name or help contains 'keyword' (case-sensitive)"};
Option optGroup = {"group", OF_GLOBAL | OF_NO_DEFAULT, &kwGroupMask, nullptr, nullptr,
                   "show help for groups whose names contain 'keyword' (case-sensitive)"};
Option optTool = {"tool", OF_GLOBAL | OF_SUBLIST, &kwToolMask, &toolList, nullptr,
                  "categorize groups of options by tool; default"};

Option* helpKeywords[] = {&optUsage,      &optSpaces,    &optAll,        &optNormal, &optObsolete,
                          &optIgnored,    &optDeprecated, &optMeaningless, &optCompatible, &optSecret,
                          &optOpt,        &optSearch,    &optGroup,      &optTool,   nullptr};
OptionList helpList = {nullptr, OL_LIST_OF, helpKeywords};

SET_T helpOther = {{PT_SET, PF_NOARG, nullptr, nullptr}, 1, 1, &parseopts.hasOtherActions};
SET_T helpRequested = {{PT_SET, PF_NOARG, nullptr, &helpOther}, 1, 1, &parseopts.helpRequested};
MASK_T helpFlags = {{PT_MASK, PF_NOARG, nullptr, &helpRequested}, 4, 0x680, 0, &parseopts.helpFlags};
Option optHelp = {"help||-help",
                  OF_GLOBAL | OF_ONCE | OF_SUBLIST | OF_SUBLIST_OPTIONAL | OF_TOOL_COMPILER | OF_NO_DEFAULT,
                  &helpFlags,
                  &helpList,
                  nullptr,
                  "display help"};

// ---- the other general options --------------------------------------------------

SET_T versionOther = {{PT_SET, PF_NOARG, nullptr, nullptr}, 1, 1, &parseopts.hasOtherActions};
GENERIC_T versionShow = {{PT_CALLBACK, PF_NOARG, nullptr, &versionOther}, VersionHandler, nullptr, nullptr};
Option optVersion = {"version||-version", OF_GLOBAL | OF_TOOL_COMPILER, &versionShow, nullptr, nullptr,
                     "show version, configuration, and build date"};

SET_T timingSet = {{PT_SET, PF_NOARG, nullptr, nullptr}, 1, 1, &pCmdLine.timeWorking};
Option optTiming = {"timing", OF_GLOBAL | kAllTools, &timingSet, nullptr, nullptr, "collect timing statistics"};

GENERIC_T progressShow = {{PT_CALLBACK, PF_NOARG, nullptr, nullptr}, VersionHandler, nullptr, nullptr};
SET_T progressSet = {{PT_SET, PF_NOARG, nullptr, &progressShow}, 2, 1, &pCmdLine.verbose};
Option optProgress = {"progress", OF_GLOBAL | kAllTools, &progressSet, nullptr, nullptr, "show progress and version"};

GENERIC_T verboseShow = {{PT_CALLBACK, PF_NOARG, nullptr, nullptr}, VersionHandler, nullptr, nullptr};
GENERIC_T verboseRaise = {{PT_CALLBACK, PF_NOARG, nullptr, &verboseShow}, VerboseHandler, nullptr, nullptr};
Option optVerbose = {"v|verbose", OF_GLOBAL | kAllTools, &verboseRaise, nullptr, nullptr,
                     "verbose information; cumulative; implies ~~progress"};

SET_T searchSet = {{PT_SET, PF_NOARG, nullptr, nullptr}, 1, 1, &parseopts.searchAccessPaths};
Option optSearchFiles = {"search", OF_GLOBAL | kAllTools, &searchSet, nullptr, nullptr,
                         "search access paths for source files named on the command line; may specify object "
                         "code and libraries as well; this option provides the IDE's 'access paths' "
                         "functionality"};

SET_T linesSet = {{PT_SET, PF_NOARG, nullptr, nullptr}, 1, 1, &pCmdLine.showLines};
Option optLines = {"lines", OF_GLOBAL | OF_SECRET | kAllTools, &linesSet, nullptr, nullptr,
                   "show line count"};

SET_T wrapSet = {{PT_SET, PF_NOARG, nullptr, nullptr}, 1, 0, &pCmdLine.noWrapOutput};
Option optWrapLines = {"wraplines", OF_GLOBAL | OF_NEG_NO | kAllTools, &wrapSet, nullptr, nullptr,
                       "word wrap messages"};

NUM_T maxErrorsNum = {{PT_NUMBER, 0, "max", nullptr}, 2, 0, 0, 0, &pCmdLine.maxErrors};
Option optMaxErrors = {"maxerrors", kAllTools, &maxErrorsNum, nullptr, nullptr,
                       "specify maximum number of errors to print, zero means no maximum"};

NUM_T maxWarningsNum = {{PT_NUMBER, 0, "max", nullptr}, 2, 0, 0, 0, &pCmdLine.maxWarnings};
Option optMaxWarnings = {"maxwarnings", kAllTools, &maxWarningsNum, nullptr, nullptr,
                         "specify maximum number of warnings to print, zero means no maximum"};

SET_T styleMpw = {{PT_SET, PF_NOARG, nullptr, nullptr}, 2, 2, &pCmdLine.msgStyle};
SET_T styleStd = {{PT_SET, PF_NOARG, nullptr, nullptr}, 2, 0, &pCmdLine.msgStyle};
SET_T styleGcc = {{PT_SET, PF_NOARG, nullptr, nullptr}, 2, 1, &pCmdLine.msgStyle};
SET_T styleIDE = {{PT_SET, PF_NOARG, nullptr, nullptr}, 2, 3, &pCmdLine.msgStyle};
SET_T styleParseable = {{PT_SET, PF_NOARG, nullptr, nullptr}, 2, 4, &pCmdLine.msgStyle};
SET_T styleMsvs = {{PT_SET, PF_NOARG, nullptr, nullptr}, 2, 5, &pCmdLine.msgStyle};
Option optStyleMpw = {"mpw", OF_GLOBAL, &styleMpw, nullptr, nullptr, "use MPW message style"};
Option optStyleStd = {"std", OF_GLOBAL, &styleStd, nullptr, nullptr, "use standard message style"};
Option optStyleGcc = {"gcc", OF_GLOBAL, &styleGcc, nullptr, nullptr, "use GCC-like message style"};
Option optStyleIDE = {"IDE", OF_GLOBAL, &styleIDE, nullptr, nullptr, "use CW IDE-like message style"};
Option optStyleParseable = {"parseable", OF_GLOBAL, &styleParseable, nullptr, nullptr,
                            "use context-free machine-parseable message style"};
Option optStyleMsvs = {"msvs", OF_GLOBAL, &styleMsvs, nullptr, nullptr, "use Visual Studio-like message style"};
Option* styleKeywords[] = {&optStyleMpw, &optStyleStd,       &optStyleGcc,
                           &optStyleIDE, &optStyleParseable, &optStyleMsvs, nullptr};
OptionList styleList = {nullptr, OL_ONE_OF, styleKeywords};
Option optMsgStyle = {"msgstyle", OF_GLOBAL | OF_SUBLIST | kAllTools, nullptr, &styleList, nullptr,
                      "set error/warning message style"};

GENERIC_T stderrStore = {{PT_CALLBACK, PF_NOARG, nullptr, nullptr}, PanelsHandler, nullptr, nullptr};
SET_T stderrSet = {{PT_SET, PF_NOARG, nullptr, &stderrStore}, 1, 0, &pCmdLine.stderr2stdout};
Option optStderr = {"stderr", OF_GLOBAL | OF_NEG_NO | kAllTools, &stderrSet, nullptr, nullptr,
                    "use separate stderr and stdout streams; if using ~~nostderr, stderr goes to stdout"};

Option optStdOpt = {"stdopt", OF_GLOBAL | OF_NEG_NO | kAllTools, nullptr, nullptr, nullptr,
                    "read options from the environment variable (~~nostdopt skips it)"};

GENERIC_T fileParam = {{PT_CALLBACK, PF_NOARG, nullptr, nullptr}, FileHandler, nullptr, nullptr};
Option optFile = {"", OF_TOOL_COMPILER, &fileParam, nullptr, nullptr, nullptr};

// "-I path" with the path as a separate argument: the prefix form "I|i" of
// the input options takes its path only glued to the name.
GENERIC_T includePath = {{PT_CALLBACK, 0, "path", nullptr}, AccessPathHandler, nullptr, nullptr};
Option optIncludeSeparate = {"I", OF_GLOBAL | OF_CASED | OF_SECRET | OF_TOOL_COMPILER, &includePath, nullptr,
                             nullptr, "append access path to current #include list"};

Option* generalOptions[] = {&optHelp,      &optVersion,   &optTiming,      &optProgress,    &optVerbose,
                            &optSearchFiles, &optLines,   &optWrapLines,   &optMaxErrors,   &optMaxWarnings,
                            &optMsgStyle,  &optStderr,    &optStdOpt,      &optFile,        &optIncludeSeparate, nullptr};

OptionList generalList = {
    "General Command-Line Options\n\tAll the options are passed to the linker unless otherwise noted.\b\tPlease "
    "see '~~help usage' for details about the meaning of this help.\b",
    OL_COMPILER | OL_LINKER | OL_DISASSEMBLER, generalOptions};

}  // namespace

OptionList* const gCompGeneralList = &generalList;
