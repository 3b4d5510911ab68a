// The resource compiler's three option lists: the general list, its own
// preprocessing and input list, and the warning options.
#include <string>

#include "Src/Library/ParserHandlers.h"
#include "Src/Library/ParserHelpOptions.h"
#include "Src/MacEmul/Memory.h"
#include "Src/Library/ParserHelpers-cc.h"
#include "Src/Library/ParserHelpers.h"
#include "Src/Plugin/CmdLineParser.h"
#include "Src/Plugin/ParserErrors.h"
#include "Src/Plugin/ParserState.h"
#include "Src/Plugins/CLPlugins.h"
#include "Src/Plugin/Option.h"
#include "Src/Plugin/Parameter.h"
#include "qzwinrc/WinRCGlue.h"

uint8_t gWinRCGlue_StdInc = 1;

namespace {

// ===== 1. General Command-Line Options =====

SET_T versionOther = {{PT_SET, PF_NOARG, nullptr, nullptr}, 1, 1, &parseopts.hasOtherActions};
GENERIC_T versionShow = {{PT_CALLBACK, PF_NOARG, nullptr, &versionOther}, VersionHandler, nullptr, nullptr};
Option optVersion = {"version||-version",
                     OF_GLOBAL | OF_TOOL_COMPILER,
                     &versionShow,
                     nullptr,
                     nullptr,
                     "show the version, the configuration and the build date"};

SET_T timingSet = {{PT_SET, PF_NOARG, nullptr, nullptr},
                   uint8_t(sizeof(pCmdLine.timeWorking)),
                   uint32_t(1),
                   (void *)&(pCmdLine.timeWorking)};
Option optTiming = {"timing", OF_GLOBAL | OF_TOOL_COMPILER,     &timingSet, nullptr,
                    nullptr,  "report how long each stage took"};

GENERIC_T progressShow = {{PT_CALLBACK, PF_NOARG, nullptr, nullptr}, VersionHandler, nullptr, nullptr};
SET_T progressSet = {{PT_SET, PF_NOARG, nullptr, &progressShow}, 2, 1, &pCmdLine.verbose};
Option optProgress = {"progress",   OF_GLOBAL | OF_TOOL_COMPILER,
                      &progressSet, nullptr,
                      nullptr,      "report each stage as it runs, and the version"};

GENERIC_T verboseShow = {{PT_CALLBACK, PF_NOARG, nullptr, nullptr}, VersionHandler, nullptr, nullptr};
GENERIC_T verboseRaise = {{PT_CALLBACK, PF_NOARG, nullptr, &verboseShow}, VerboseHandler, nullptr, nullptr};
Option optVerbose = {"v|verbose",   OF_GLOBAL | OF_TOOL_COMPILER,
                     &verboseRaise, nullptr,
                     nullptr,       "report more detail; each repetition adds detail; includes ~~progress"};

SET_T searchSet = {{PT_SET, PF_NOARG, nullptr, nullptr},
                   uint8_t(sizeof(parseopts.searchAccessPaths)),
                   uint32_t(1),
                   (void *)&(parseopts.searchAccessPaths)};
Option optSearchFiles = {
    "search",
    OF_GLOBAL | OF_TOOL_COMPILER,
    &searchSet,
    nullptr,
    nullptr,
    "look for the files named on the command line (sources, objects and libraries) along the access paths as well"};

SET_T linesSet = {{PT_SET, PF_NOARG, nullptr, nullptr},
                  uint8_t(sizeof(pCmdLine.showLines)),
                  uint32_t(1),
                  (void *)&(pCmdLine.showLines)};
Option optLines = {"lines", OF_GLOBAL | OF_SECRET | OF_TOOL_COMPILER, &linesSet, nullptr, nullptr, "show line count"};

SET_T wrapSet = {{PT_SET, PF_NOARG, nullptr, nullptr},
                 uint8_t(sizeof(pCmdLine.noWrapOutput)),
                 uint32_t(0),
                 (void *)&(pCmdLine.noWrapOutput)};
Option optWrapLines = {"wraplines", OF_GLOBAL | OF_NEG_NO | OF_TOOL_COMPILER,       &wrapSet, nullptr,
                       nullptr,     "wrap long message lines at the terminal width"};

NUM_T maxErrorsNum = {{PT_NUMBER, 0, "max", nullptr}, 2, 0, 0, 0, &pCmdLine.maxErrors};
Option optMaxErrors = {"maxerrors", OF_TOOL_COMPILER, &maxErrorsNum,
                       nullptr,     nullptr,          "print at most this many errors; 0 means no limit"};
NUM_T maxWarningsNum = {{PT_NUMBER, 0, "max", nullptr}, 2, 0, 0, 0, &pCmdLine.maxWarnings};
Option optMaxWarnings = {"maxwarnings", OF_TOOL_COMPILER, &maxWarningsNum,
                         nullptr,       nullptr,          "print at most this many warnings; 0 means no limit"};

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
Option *styleList_options[] = {&optStyleMpw,       &optStyleStd,  &optStyleGcc, &optStyleIDE,
                               &optStyleParseable, &optStyleMsvs, nullptr};
OptionList styleList = {nullptr, OL_ONE_OF, styleList_options};
Option optMsgStyle = {"msgstyle", (OF_GLOBAL | OF_TOOL_COMPILER) | OF_SUBLIST,    nullptr, &(styleList),
                      nullptr,    "choose the form of error and warning messages"};

GENERIC_T stderrStore = {{PT_CALLBACK, PF_NOARG, nullptr, nullptr}, PanelsHandler, nullptr, nullptr};
SET_T stderrSet = {{PT_SET, PF_NOARG, nullptr, &stderrStore}, 1, 0, &pCmdLine.stderr2stdout};
Option optStderr = {"stderr",
                    OF_GLOBAL | OF_NEG_NO | OF_TOOL_COMPILER,
                    &stderrSet,
                    nullptr,
                    nullptr,
                    "print errors and warnings on standard error; with ~~nostderr everything goes to standard "
                    "output"};

GENERIC_T fileParam = {{PT_CALLBACK, PF_NOARG, nullptr, nullptr}, FileHandler, nullptr, nullptr};
Option optFile = {"", OF_TOOL_COMPILER, &fileParam, nullptr, nullptr, nullptr};

Option *generalList_options[] = {&ParserHelp_Option, &optVersion, &optTiming,    &optProgress,  &optVerbose,
                                 &optSearchFiles,    &optLines,   &optWrapLines, &optMaxErrors, &optMaxWarnings,
                                 &optMsgStyle,       &optStderr,  &optFile,      nullptr};
OptionList generalList = {
    "General Command-Line Options\n\tPlease see '~~help usage' for details about the meaning of this help.\b",
    OL_COMPILER, generalList_options};

// ===== 2. Preprocessing, Precompiling, and Input File Control Options =====

SET_T r_c = {
    {PT_SET, PF_NOARG, nullptr, nullptr}, uint8_t(sizeof(pCmdLine.state)), uint32_t(2), (void *)&(pCmdLine.state)};
GENERIC_T r_codegen = {{PT_CALLBACK, PF_NOARG, nullptr, nullptr}, StageHandler, (void *)("Cg"), nullptr};
SET_T r_convertpaths = {{PT_SET, PF_NOARG, nullptr, nullptr},
                        uint8_t(sizeof(pCmdLineCompiler.keepIncludeNames)),
                        uint32_t(0),
                        (void *)&(pCmdLineCompiler.keepIncludeNames)};
SET_T r_cwd0 = {{PT_SET, PF_NOARG, nullptr, nullptr},
                uint8_t(sizeof(pCmdLineCompiler.includeSearch)),
                uint32_t(0),
                (void *)&(pCmdLineCompiler.includeSearch)};
SET_T r_cwd1 = {{PT_SET, PF_NOARG, nullptr, nullptr},
                uint8_t(sizeof(pCmdLineCompiler.includeSearch)),
                uint32_t(1),
                (void *)&(pCmdLineCompiler.includeSearch)};
SET_T r_cwd2 = {{PT_SET, PF_NOARG, nullptr, nullptr},
                uint8_t(sizeof(pCmdLineCompiler.includeSearch)),
                uint32_t(2),
                (void *)&(pCmdLineCompiler.includeSearch)};
SET_T r_cwd3 = {{PT_SET, PF_NOARG, nullptr, nullptr},
                uint8_t(sizeof(pCmdLineCompiler.includeSearch)),
                uint32_t(3),
                (void *)&(pCmdLineCompiler.includeSearch)};
extern OptionList l_cwd;
Option o_cwd_proj = {"proj", (0) | OF_CONFLICTS, &r_cwd0, nullptr, &(l_cwd), "search the current directory first"};
Option o_cwd_source = {"source", (0) | OF_CONFLICTS, &r_cwd1,
                       nullptr,  &(l_cwd),           "search the source file's directory first"};
Option o_cwd_explicit = {"explicit", (0) | OF_CONFLICTS, &r_cwd2,
                         nullptr,    &(l_cwd),           "search only the paths given with '~~I' or '~~ir'"};
Option o_cwd_include = {"include", (0) | OF_CONFLICTS, &r_cwd3,
                        nullptr,   &(l_cwd),           "search the directory of the including file first"};
Option *l_cwd_options[] = {&o_cwd_proj, &o_cwd_source, &o_cwd_explicit, &o_cwd_include, nullptr};
OptionList l_cwd = {nullptr, OL_ONE_OF | OL_COMPILER, l_cwd_options};
VARIABLE_T r_define = {{PT_VARIABLE, PF_OPTARG | PF_VALUE, "name", nullptr}, DefineHandler, "value"};
SET_T r_stdinc = {{PT_SET, PF_NOARG, nullptr, nullptr},
                  uint8_t(sizeof(gWinRCGlue_StdInc)),
                  uint32_t(1),
                  (void *)&(gWinRCGlue_StdInc)};
STRING_T r_ext = {{PT_STRING, 0, "extension", nullptr},
                  int16_t(sizeof(pCmdLineCompiler.objFileExt)),
                  0,
                  (char *)(pCmdLineCompiler.objFileExt)};
SET_T r_iminus4 = {{PT_SET, PF_NOARG, nullptr, nullptr},
                   uint8_t(sizeof(pCmdLineCompiler.includeSearch)),
                   uint32_t(2),
                   (void *)&(pCmdLineCompiler.includeSearch)};
SET_T r_iminus3 = {{PT_SET, PF_NOARG, nullptr, &r_iminus4},
                   uint8_t(sizeof(parseopts.iMinusGiven)),
                   uint32_t(1),
                   (void *)&(parseopts.iMinusGiven)};
SET_T r_iminus2 = {{PT_SET, PF_NOARG, nullptr, &r_iminus3},
                   uint8_t(sizeof(parseopts.systemIncludes)),
                   uint32_t(1),
                   (void *)&(parseopts.systemIncludes)};
GENERIC_T r_iminus = {{PT_CALLBACK, PF_NOARG, nullptr, &r_iminus2}, IncludeSwapHandler, (void *)(nullptr), nullptr};
GENERIC_T r_I = {{PT_CALLBACK, 0, "path", nullptr}, AccessPathHandler, (void *)(nullptr), nullptr};
GENERIC_T r_ir = {{PT_CALLBACK, 0, "path", nullptr}, AccessPathHandler, (void *)(""), nullptr};
GENERIC_T r_stageDp = {{PT_CALLBACK, PF_NOARG, nullptr, nullptr}, StageHandler, (void *)("Dp"), nullptr};
SET_T r_M = {
    {PT_SET, PF_NOARG, nullptr, &r_stageDp}, uint8_t(sizeof(pCmdLine.state)), uint32_t(2), (void *)&(pCmdLine.state)};
SET_T r_MMdeps = {{PT_SET, PF_NOARG, nullptr, nullptr},
                  uint8_t(sizeof(pCmdLineCompiler.depsOnlyUserFiles)),
                  uint32_t(1),
                  (void *)&(pCmdLineCompiler.depsOnlyUserFiles)};
GENERIC_T r_MMstage = {{PT_CALLBACK, PF_NOARG, nullptr, &r_MMdeps}, StageHandler, (void *)("Dp"), nullptr};
SET_T r_MM = {
    {PT_SET, PF_NOARG, nullptr, &r_MMstage}, uint8_t(sizeof(pCmdLine.state)), uint32_t(2), (void *)&(pCmdLine.state)};
GENERIC_T r_MDstage = {{PT_CALLBACK, PF_NOARG, nullptr, nullptr}, StageHandler, (void *)("DpCg"), nullptr};
MASK_T r_MDdisk = {{PT_MASK, PF_NOARG, nullptr, &r_MDstage},
                   uint8_t(sizeof(pCmdLine.toDisk)),
                   uint32_t(8 | 2),
                   0,
                   (void *)&(pCmdLine.toDisk)};
SET_T r_MD = {
    {PT_SET, PF_NOARG, nullptr, &r_MDdisk}, uint8_t(sizeof(pCmdLine.state)), uint32_t(2), (void *)&(pCmdLine.state)};
GENERIC_T r_MMDstage = {{PT_CALLBACK, PF_NOARG, nullptr, &r_MMdeps}, StageHandler, (void *)("DpCg"), nullptr};
MASK_T r_MMDdisk = {{PT_MASK, PF_NOARG, nullptr, &r_MMDstage},
                    uint8_t(sizeof(pCmdLine.toDisk)),
                    uint32_t(8 | 2),
                    0,
                    (void *)&(pCmdLine.toDisk)};
SET_T r_MMD = {
    {PT_SET, PF_NOARG, nullptr, &r_MMDdisk}, uint8_t(sizeof(pCmdLine.state)), uint32_t(2), (void *)&(pCmdLine.state)};
SET_T r_nofail = {{PT_SET, PF_NOARG, nullptr, nullptr},
                  uint8_t(sizeof(pCmdLineCompiler.switchesAfterErrors)),
                  uint32_t(1),
                  (void *)&(pCmdLineCompiler.switchesAfterErrors)};
SET_T r_nosyspath = {{PT_SET, PF_NOARG, nullptr, nullptr},
                     uint8_t(sizeof(pCmdLineCompiler.noSysPath)),
                     uint32_t(1),
                     (void *)&(pCmdLineCompiler.noSysPath)};
GENERIC_T r_o = {{PT_CALLBACK, 0, "file|dir", nullptr}, OutputHandler, (void *)(nullptr), nullptr};
GENERIC_T r_prefix = {{PT_CALLBACK, 0, "file", nullptr}, IncludeHandler, (void *)(nullptr), nullptr};
GENERIC_T r_U = {{PT_CALLBACK, 0, "name", nullptr}, UndefineHandler, (void *)(nullptr), nullptr};

Option o_c = {"c", OF_GLOBAL | OF_TOOL_COMPILER, &r_c, nullptr, nullptr, "compile only, do not link"};
Option o_codegen = {
    "codegen", OF_GLOBAL | OF_NEG_NO | OF_TOOL_COMPILER, &r_codegen, nullptr, nullptr, "generate object code"};
Option o_convertpaths = {
    "convertpaths",
    OF_GLOBAL | OF_NEG_NO | OF_TOOL_COMPILER,
    &r_convertpaths,
    nullptr,
    nullptr,
    "interpret #include filepaths specified for a foreign operating system; i.e., <sys\\stat.h> or "
    "<:sys:stat.h>; when enabled, '\\' and ':' will separate directories and cannot be used in filenames"};
Option o_cwd = {"cwd",
                (OF_TOOL_COMPILER) | OF_SUBLIST,
                nullptr,
                &(l_cwd),
                nullptr,
                "specify #include searching semantics:  before searching any access paths, the path specified by this "
                "option will be searched"};
Option o_D = {"D|d|define", OF_CASED | OF_PREFIX | OF_TOOL_COMPILER,
              &r_define,    nullptr,
              nullptr,      "define symbol 'name' to 'value' if specified, else '1'"};
Option o_defaults = {
    "defaults", OF_GLOBAL | OF_NEG_NO | OF_TOOL_COMPILER, &r_stdinc, nullptr, nullptr, "same as '~~[no]stdinc'"};
Option o_ext = {
    "ext",
    OF_GLOBAL | OF_TOOL_COMPILER,
    &r_ext,
    nullptr,
    nullptr,
    "specify extension for generated object files; with a leading period ('.'), appends extension; without, "
    "replaces source file's extension"};
Option o_iminus = {
    "i-|I-",
    OF_GLOBAL | OF_TOOL_COMPILER,
    &r_iminus,
    nullptr,
    nullptr,
    "change target for '~~I' access paths to the system list; implies '~~cwd explicit'; while compiling, user "
    "paths then system paths are searched when using '#include \"...\"; only system paths are searched with "
    "'#include <...>'"};
Option o_I = {"I|i",   OF_GLOBAL | OF_CASED | OF_PREFIX | OF_TOOL_COMPILER,
              &r_I,    nullptr,
              nullptr, "append access path to current #include list(see '~~gccincludes' and '~~I-')"};
// "-I dir" with the path as its own argument, as other resource compilers
// take it: the prefix form above takes its path only glued to the name.
Option o_I_separate = {"I|i",   OF_GLOBAL | OF_CASED | OF_SECRET | OF_TOOL_COMPILER, &r_I, nullptr,
                       nullptr, "append access path to current #include list"};
Option o_ir = {"ir",    OF_GLOBAL | OF_TOOL_COMPILER,
               &r_ir,   nullptr,
               nullptr, "append a recursive access path to current #include list"};
Option o_M = {"M",     OF_GLOBAL | OF_CASED | OF_TOOL_COMPILER,
              &r_M,    nullptr,
              nullptr, "scan source files for dependencies and emit Makefile, do not generate object code"};
Option o_MM = {"MM",    OF_GLOBAL | OF_CASED | OF_TOOL_COMPILER,         &r_MM, nullptr,
               nullptr, "like ~~M, but do not list system include files"};
Option o_MD = {"MD",    OF_GLOBAL | OF_CASED | OF_TOOL_COMPILER,
               &r_MD,   nullptr,
               nullptr, "like ~~M, but write dependency map to a file and generate object code"};
Option o_MMD = {"MMD",   OF_GLOBAL | OF_CASED | OF_TOOL_COMPILER,          &r_MMD, nullptr,
                nullptr, "like ~~MD, but do not list system include files"};
Option o_make = {"make",  OF_GLOBAL | OF_TOOL_COMPILER,
                 &r_M,    nullptr,
                 nullptr, "scan source files for dependencies and emit Makefile, do not generate object code"};
Option o_nofail = {"nofail", OF_TOOL_COMPILER, &r_nofail,
                   nullptr,  nullptr,          "continue working after errors in earlier files"};
Option o_nosyspath = {
    "nosyspath",  OF_GLOBAL | OF_TOOL_COMPILER,
    &r_nosyspath, nullptr,
    nullptr,      "treat #include <...> like #include \"...\"; always search both user and system path lists"};
Option o_o = {"o",     OF_TOOL_COMPILER, &r_o,
              nullptr, nullptr,          "specify output filename or directory for object file(s) or text output"};
Option o_prefix = {"prefix", OF_TOOL_COMPILER, &r_prefix,
                   nullptr,  nullptr,          "prefix text file or precompiled header onto all source files"};
Option o_stdinc = {
    "stdinc",
    OF_GLOBAL | OF_NEG_NO | OF_TOOL_COMPILER,
    &r_stdinc,
    nullptr,
    nullptr,
    "use standard system include paths (specified by the environment variable $QZCIncludes); added after all "
    "system '~~I' paths"};
Option o_U = {"U|u|undefine",          OF_CASED | OF_PREFIX | OF_TOOL_COMPILER, &r_U, nullptr, nullptr,
              "undefine symbol 'name'"};

Option *l_preprocessing_options[] = {&o_c,      &o_codegen, &o_convertpaths, &o_cwd,       &o_D, &o_defaults, &o_ext,
                                     &o_iminus, &o_I,       &o_I_separate,   &o_ir,        &o_M, &o_MM,       &o_MD,
                                     &o_MMD,    &o_make,    &o_nofail,       &o_nosyspath, &o_o, &o_prefix,   &o_stdinc,
                                     &o_U,      nullptr};
OptionList l_preprocessing = {"Preprocessing, Precompiling, and Input File Control Options\n", OL_COMPILER,
                              l_preprocessing_options};

// ===== 3. Warning Options =====

bool Negated(int flags) { return (flags & PARAMPARSEFLAGS_NEGATED) != 0; }

int WarningsOff(const char *, void *, const char *, int)
{
    pCmdLine.noCmdLineWarnings = 1;
    pCmdLine.noWarnings = 1;
    StorePanelPreferences(parseopts.context);
    return 1;
}

int WarningsOn(const char *, void *, const char *, int)
{
    pCmdLine.noCmdLineWarnings = 0;
    pCmdLine.noWarnings = 0;
    StorePanelPreferences(parseopts.context);
    return 1;
}

int CmdLineWarnings(const char *, void *, const char *, int flags)
{
    pCmdLine.noCmdLineWarnings = Negated(flags) ? 1 : 0;
    if (!Negated(flags))
        pCmdLine.noWarnings = 0;
    StorePanelPreferences(parseopts.context);
    return 1;
}

int WarningsAreErrors(const char *, void *, const char *, int flags)
{
    pCmdLine.warningsAreErrors = Negated(flags) ? 0 : 1;
    if (!Negated(flags))
        pCmdLine.noWarnings = 0;
    StorePanelPreferences(parseopts.context);
    return 1;
}

int DisplayWarnings(const char *, void *, const char *, int)
{
    std::string text = "Command-line warning options:\n";
    text += pCmdLine.noCmdLineWarnings ? "\t- no command-line parser warnings\n" : "\t- command-line parser warnings\n";
    text += pCmdLine.warningsAreErrors ? "\t- warnings are errors\n" : "\t- warnings are not errors\n";
    if (pCmdLine.noWarnings)
        text += "\t- no warnings at all\n";
    Handle handle = nullptr;
    AddStringToHandle(&handle, text.c_str());
    DisplayTextHandle(nullptr, handle);
    DisposeHandle(handle);
    return 1;
}

GENERIC_T r_w_off = {{PT_CALLBACK, PF_NOARG, nullptr, nullptr}, WarningsOff, (void *)(nullptr), nullptr};
GENERIC_T r_w_on = {{PT_CALLBACK, PF_NOARG, nullptr, nullptr}, WarningsOn, (void *)(nullptr), nullptr};
GENERIC_T r_w_cmdline = {{PT_CALLBACK, PF_NOARG, nullptr, nullptr}, CmdLineWarnings, (void *)(nullptr), nullptr};
GENERIC_T r_w_err = {{PT_CALLBACK, PF_NOARG, nullptr, nullptr}, WarningsAreErrors, (void *)(nullptr), nullptr};
GENERIC_T r_w_display = {{PT_CALLBACK, PF_NOARG, nullptr, nullptr}, DisplayWarnings, (void *)(nullptr), nullptr};
Option o_w_off = {"off||quiet", OF_GLOBAL | OF_TOOL_COMPILER, &r_w_off, nullptr, nullptr, "turn off all warnings"};
Option o_w_on = {"on", OF_GLOBAL | OF_TOOL_COMPILER, &r_w_on, nullptr, nullptr, "turn on all warnings"};
Option o_w_cmdline = {"cmdline",    OF_GLOBAL | OF_NEG_NO | OF_TOOL_COMPILER,
                      &r_w_cmdline, nullptr,
                      nullptr,      "command-line parser warnings"};
Option o_w_err = {"err|error|iserr|iserror", OF_GLOBAL | OF_NEG_NO | OF_TOOL_COMPILER, &r_w_err, nullptr, nullptr,
                  "treat warnings as errors"};
Option o_w_display = {"display|dump", OF_GLOBAL | OF_TOOL_COMPILER,     &r_w_display, nullptr,
                      nullptr,        "display list of active warnings"};
Option *l_w_options[] = {&o_w_off, &o_w_on, &o_w_cmdline, &o_w_err, &o_w_display, nullptr};
OptionList l_w = {nullptr, OL_LIST_OF | OL_COMPILER, l_w_options};
Option o_w = {"w|warn|warnings", (OF_GLOBAL | OF_TOOL_COMPILER) | OF_SUBLIST, nullptr, &(l_w), nullptr,
              "warning options"};
Option *l_warnings_options[] = {&o_w, nullptr};
OptionList l_warnings = {"Warning Options\n", OL_COMPILER, l_warnings_options};

}  // namespace

OptionList *const gWinRCOptionLists[] = {&generalList, &l_preprocessing, &l_warnings};
const int gWinRCOptionListCount = 3;
