// The resource compiler's three option lists: the general list, its own
// preprocessing and input list, and the warning options.
#include <string>

#include "Src/Library/ParserHandlers.h"
#include "Src/MacEmul/Memory.h"
#include "Src/Library/ParserHelpers-cc.h"
#include "Src/Library/ParserHelpers.h"
#include "Src/Plugin/CmdLineParser.h"
#include "Src/Plugin/ParserErrors.h"
#include "Src/Plugin/ParserState.h"
#include "Src/Plugins/CLPlugins.h"
#include "qzcomp/OptionTableMacros.h"
#include "qzwinrc/WinRCGlue.h"

uint8_t gWinRCGlue_StdInc = 1;

namespace {

// ===== 1. General Command-Line Options =====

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

OPT(optToolAll, "all", G, &kwToolAll, nullptr, "show all options");
OPT(optToolThis, "this", G, &kwToolThis, nullptr, "show options executed by this tool");
OPT(optToolOther, "other|skipped", G, &kwToolOther, nullptr, "show options passed to another tool");
OPT(optToolBoth, "both", G, &kwToolBoth, nullptr, "show options used in all tools");
LIST(toolList, nullptr, OL_LIST_OF, &optToolAll, &optToolThis, &optToolOther, &optToolBoth);

OPT(optUsage, "usage", G | ND, &kwUsageMask, nullptr, "show usage information");
OPT(optSpaces, "spaces", G | NO | ND, &kwSpacesMask, nullptr, "insert blank lines between options in printout");
OPT(optAll, "all", G | ND, &kwAllMask, nullptr, "show all standard options");
OPT(optNormal, "normal", G | NO | ND, &kwNormalMask, nullptr, "show only standard options");
OPT(optObsolete, "obsolete", G | NO | ND, &kwObsoleteMask, nullptr, "show obsolete options");
OPT(optIgnored, "ignored", G | NO | ND, &kwIgnoredMask, nullptr, "show ignored options");
OPT(optDeprecated, "deprecated", G | NO | ND, &kwDeprecatedMask, nullptr, "show deprecated options");
OPT(optMeaningless, "meaningless", G | NO | ND, &kwMeaninglessMask, nullptr,
    "show options meaningless for this target");
OPT(optCompatible, "compatible", G | NO | ND, &kwCompatibleMask, nullptr, "show compatibility options");
OPT(optSecret, "secret", G | NO | SEC | ND, &kwSecretMask, nullptr, "show secret options");
OPT(optOpt, "opt|option", G | ND, &kwOptMask, nullptr, "show help for a given option");
OPT(optSearch, "search", G | ND, &kwSearchKey, nullptr,
    "show help for an option whose name or help contains 'keyword' (case-sensitive)");
OPT(optGroup, "group", G | ND, &kwGroupMask, nullptr,
    "show help for groups whose names contain 'keyword' (case-sensitive)");
OPTK(optTool, "tool", G, &kwToolMask, toolList, "categorize groups of options by tool; default");
LIST(helpList, nullptr, OL_LIST_OF, &optUsage, &optSpaces, &optAll, &optNormal, &optObsolete, &optIgnored,
     &optDeprecated, &optMeaningless, &optCompatible, &optSecret, &optOpt, &optSearch, &optGroup, &optTool);

SET_T helpOther = {{PT_SET, PF_NOARG, nullptr, nullptr}, 1, 1, &parseopts.hasOtherActions};
SET_T helpRequested = {{PT_SET, PF_NOARG, nullptr, &helpOther}, 1, 1, &parseopts.helpRequested};
MASK_T helpFlags = {{PT_MASK, PF_NOARG, nullptr, &helpRequested}, 4, 0x680, 0, &parseopts.helpFlags};
Option optHelp = {"help||-help", G | ONCE | OF_SUBLIST | OF_SUBLIST_OPTIONAL | T_C | ND, &helpFlags, &helpList,
                  nullptr, "display help"};

SET_T versionOther = {{PT_SET, PF_NOARG, nullptr, nullptr}, 1, 1, &parseopts.hasOtherActions};
GENERIC_T versionShow = {{PT_CALLBACK, PF_NOARG, nullptr, &versionOther}, VersionHandler, nullptr, nullptr};
OPT(optVersion, "version||-version", G | T_C, &versionShow, nullptr, "show version, configuration, and build date");

R_SET(timingSet, CL.timeWorking, 1, nullptr);
OPT(optTiming, "timing", G | T_C, &timingSet, nullptr, "collect timing statistics");

GENERIC_T progressShow = {{PT_CALLBACK, PF_NOARG, nullptr, nullptr}, VersionHandler, nullptr, nullptr};
SET_T progressSet = {{PT_SET, PF_NOARG, nullptr, &progressShow}, 2, 1, &pCmdLine.verbose};
OPT(optProgress, "progress", G | T_C, &progressSet, nullptr, "show progress and version");

GENERIC_T verboseShow = {{PT_CALLBACK, PF_NOARG, nullptr, nullptr}, VersionHandler, nullptr, nullptr};
GENERIC_T verboseRaise = {{PT_CALLBACK, PF_NOARG, nullptr, &verboseShow}, VerboseHandler, nullptr, nullptr};
OPT(optVerbose, "v|verbose", G | T_C, &verboseRaise, nullptr, "verbose information; cumulative; implies ~~progress");

R_SET(searchSet, parseopts.searchAccessPaths, 1, nullptr);
OPT(optSearchFiles, "search", G | T_C, &searchSet, nullptr,
    "search access paths for source files named on the command line; may specify object code and libraries as "
    "well; this option provides the IDE's 'access paths' functionality");

R_SET(linesSet, CL.showLines, 1, nullptr);
OPT(optLines, "lines", G | SEC | T_C, &linesSet, nullptr, "show line count");

R_SET(wrapSet, CL.noWrapOutput, 0, nullptr);
OPT(optWrapLines, "wraplines", G | NO | T_C, &wrapSet, nullptr, "word wrap messages");

NUM_T maxErrorsNum = {{PT_NUMBER, 0, "max", nullptr}, 2, 0, 0, 0, &pCmdLine.maxErrors};
OPT(optMaxErrors, "maxerrors", T_C, &maxErrorsNum, nullptr,
    "specify maximum number of errors to print, zero means no maximum");
NUM_T maxWarningsNum = {{PT_NUMBER, 0, "max", nullptr}, 2, 0, 0, 0, &pCmdLine.maxWarnings};
OPT(optMaxWarnings, "maxwarnings", T_C, &maxWarningsNum, nullptr,
    "specify maximum number of warnings to print, zero means no maximum");

SET_T styleMpw = {{PT_SET, PF_NOARG, nullptr, nullptr}, 2, 2, &pCmdLine.msgStyle};
SET_T styleStd = {{PT_SET, PF_NOARG, nullptr, nullptr}, 2, 0, &pCmdLine.msgStyle};
SET_T styleGcc = {{PT_SET, PF_NOARG, nullptr, nullptr}, 2, 1, &pCmdLine.msgStyle};
SET_T styleIDE = {{PT_SET, PF_NOARG, nullptr, nullptr}, 2, 3, &pCmdLine.msgStyle};
SET_T styleParseable = {{PT_SET, PF_NOARG, nullptr, nullptr}, 2, 4, &pCmdLine.msgStyle};
SET_T styleMsvs = {{PT_SET, PF_NOARG, nullptr, nullptr}, 2, 5, &pCmdLine.msgStyle};
OPT(optStyleMpw, "mpw", G, &styleMpw, nullptr, "use MPW message style");
OPT(optStyleStd, "std", G, &styleStd, nullptr, "use standard message style");
OPT(optStyleGcc, "gcc", G, &styleGcc, nullptr, "use GCC-like message style");
OPT(optStyleIDE, "IDE", G, &styleIDE, nullptr, "use CW IDE-like message style");
OPT(optStyleParseable, "parseable", G, &styleParseable, nullptr, "use context-free machine-parseable message style");
OPT(optStyleMsvs, "msvs", G, &styleMsvs, nullptr, "use Visual Studio-like message style");
LIST(styleList, nullptr, OL_ONE_OF, &optStyleMpw, &optStyleStd, &optStyleGcc, &optStyleIDE, &optStyleParseable,
     &optStyleMsvs);
OPTK(optMsgStyle, "msgstyle", G | T_C, nullptr, styleList, "set error/warning message style");

GENERIC_T stderrStore = {{PT_CALLBACK, PF_NOARG, nullptr, nullptr}, PanelsHandler, nullptr, nullptr};
SET_T stderrSet = {{PT_SET, PF_NOARG, nullptr, &stderrStore}, 1, 0, &pCmdLine.stderr2stdout};
OPT(optStderr, "stderr", G | NO | T_C, &stderrSet, nullptr,
    "use separate stderr and stdout streams; if using ~~nostderr, stderr goes to stdout");

GENERIC_T fileParam = {{PT_CALLBACK, PF_NOARG, nullptr, nullptr}, FileHandler, nullptr, nullptr};
Option optFile = {"", T_C, &fileParam, nullptr, nullptr, nullptr};

LIST(generalList,
     "General Command-Line Options\n\tPlease see '~~help usage' for details about the meaning of this help.\b",
     OL_COMPILER, &optHelp, &optVersion, &optTiming, &optProgress, &optVerbose, &optSearchFiles, &optLines,
     &optWrapLines, &optMaxErrors, &optMaxWarnings, &optMsgStyle, &optStderr, &optFile);

// ===== 2. Preprocessing, Precompiling, and Input File Control Options =====

R_SET(r_c, CL.state, 2, nullptr);
R_CALL(r_codegen, StageHandler, "Cg", nullptr);
R_SET(r_convertpaths, CLC.keepIncludeNames, 0, nullptr);
R_SET(r_cwd0, CLC.includeSearch, 0, nullptr);
R_SET(r_cwd1, CLC.includeSearch, 1, nullptr);
R_SET(r_cwd2, CLC.includeSearch, 2, nullptr);
R_SET(r_cwd3, CLC.includeSearch, 3, nullptr);
extern OptionList l_cwd;
OPTX(o_cwd_proj, "proj", 0, &r_cwd0, nullptr, l_cwd, "begin search in current working directory");
OPTX(o_cwd_source, "source", 0, &r_cwd1, nullptr, l_cwd, "begin search in directory of source file");
OPTX(o_cwd_explicit, "explicit", 0, &r_cwd2, nullptr, l_cwd,
     "no implicit directory; only search '~~I' or '~~ir' paths");
OPTX(o_cwd_include, "include", 0, &r_cwd3, nullptr, l_cwd, "begin search in directory of referencing file");
LIST(l_cwd, nullptr, OL_ONE_OF | OL_COMPILER, &o_cwd_proj, &o_cwd_source, &o_cwd_explicit, &o_cwd_include);
VARIABLE_T r_define = {{PT_VARIABLE, PF_OPTARG | PF_VALUE, "name", nullptr}, DefineHandler, "value"};
R_SET(r_stdinc, gWinRCGlue_StdInc, 1, nullptr);
R_STRING(r_ext, CLC.objFileExt, 0, "extension", nullptr);
R_SET(r_iminus4, CLC.includeSearch, 2, nullptr);
R_SET(r_iminus3, parseopts.iMinusGiven, 1, &r_iminus4);
R_SET(r_iminus2, parseopts.systemIncludes, 1, &r_iminus3);
R_CALL(r_iminus, IncludeSwapHandler, nullptr, &r_iminus2);
R_CALLARG(r_I, AccessPathHandler, nullptr, "path", nullptr, nullptr);
R_CALLARG(r_ir, AccessPathHandler, "", "path", nullptr, nullptr);
R_CALL(r_stageDp, StageHandler, "Dp", nullptr);
R_SET(r_M, CL.state, 2, &r_stageDp);
R_SET(r_MMdeps, CLC.depsOnlyUserFiles, 1, nullptr);
R_CALL(r_MMstage, StageHandler, "Dp", &r_MMdeps);
R_SET(r_MM, CL.state, 2, &r_MMstage);
R_CALL(r_MDstage, StageHandler, "DpCg", nullptr);
R_MASK(r_MDdisk, CL.toDisk, 8 | 2, &r_MDstage);
R_SET(r_MD, CL.state, 2, &r_MDdisk);
R_CALL(r_MMDstage, StageHandler, "DpCg", &r_MMdeps);
R_MASK(r_MMDdisk, CL.toDisk, 8 | 2, &r_MMDstage);
R_SET(r_MMD, CL.state, 2, &r_MMDdisk);
R_SET(r_nofail, CLC.switchesAfterErrors, 1, nullptr);
R_SET(r_nosyspath, CLC.noSysPath, 1, nullptr);
R_CALLARG(r_o, OutputHandler, nullptr, "file|dir", nullptr, nullptr);
R_CALLARG(r_prefix, IncludeHandler, nullptr, "file", nullptr, nullptr);
R_CALLARG(r_U, UndefineHandler, nullptr, "name", nullptr, nullptr);

OPT(o_c, "c", G | T_C, &r_c, nullptr, "compile only, do not link");
OPT(o_codegen, "codegen", G | NO | T_C, &r_codegen, nullptr, "generate object code");
OPT(o_convertpaths, "convertpaths", G | NO | T_C, &r_convertpaths, nullptr,
    "interpret #include filepaths specified for a foreign operating system; i.e., <sys\\stat.h> or "
    "<:sys:stat.h>; when enabled, '\\' and ':' will separate directories and cannot be used in filenames");
OPTK(o_cwd, "cwd", T_C, nullptr, l_cwd,
     "specify #include searching semantics:  before searching any access paths, the path specified by this "
     "option will be searched");
OPT(o_D, "D|d|define", C | PFX | T_C, &r_define, nullptr, "define symbol 'name' to 'value' if specified, else '1'");
OPT(o_defaults, "defaults", G | NO | T_C, &r_stdinc, nullptr, "same as '~~[no]stdinc'");
OPT(o_ext, "ext", G | T_C, &r_ext, nullptr,
    "specify extension for generated object files; with a leading period ('.'), appends extension; without, "
    "replaces source file's extension");
OPT(o_iminus, "i-|I-", G | T_C, &r_iminus, nullptr,
    "change target for '~~I' access paths to the system list; implies '~~cwd explicit'; while compiling, user "
    "paths then system paths are searched when using '#include \"...\"; only system paths are searched with "
    "'#include <...>'");
OPT(o_I, "I|i", G | C | PFX | T_C, &r_I, nullptr,
    "append access path to current #include list(see '~~gccincludes' and '~~I-')");
OPT(o_ir, "ir", G | T_C, &r_ir, nullptr, "append a recursive access path to current #include list");
OPT(o_M, "M", G | C | T_C, &r_M, nullptr,
    "scan source files for dependencies and emit Makefile, do not generate object code");
OPT(o_MM, "MM", G | C | T_C, &r_MM, nullptr, "like ~~M, but do not list system include files");
OPT(o_MD, "MD", G | C | T_C, &r_MD, nullptr,
    "like ~~M, but write dependency map to a file and generate object code");
OPT(o_MMD, "MMD", G | C | T_C, &r_MMD, nullptr, "like ~~MD, but do not list system include files");
OPT(o_make, "make", G | T_C, &r_M, nullptr,
    "scan source files for dependencies and emit Makefile, do not generate object code");
OPT(o_nofail, "nofail", T_C, &r_nofail, nullptr, "continue working after errors in earlier files");
OPT(o_nosyspath, "nosyspath", G | T_C, &r_nosyspath, nullptr,
    "treat #include <...> like #include \"...\"; always search both user and system path lists");
OPT(o_o, "o", T_C, &r_o, nullptr, "specify output filename or directory for object file(s) or text output");
OPT(o_prefix, "prefix", T_C, &r_prefix, nullptr, "prefix text file or precompiled header onto all source files");
OPT(o_stdinc, "stdinc", G | NO | T_C, &r_stdinc, nullptr,
    "use standard system include paths (specified by the environment variable $QZCIncludes); added after all "
    "system '~~I' paths");
OPT(o_U, "U|u|undefine", C | PFX | T_C, &r_U, nullptr, "undefine symbol 'name'");

LIST(l_preprocessing, "Preprocessing, Precompiling, and Input File Control Options\n", OL_COMPILER, &o_c,
     &o_codegen, &o_convertpaths, &o_cwd, &o_D, &o_defaults, &o_ext, &o_iminus, &o_I, &o_ir, &o_M, &o_MM, &o_MD,
     &o_MMD, &o_make, &o_nofail, &o_nosyspath, &o_o, &o_prefix, &o_stdinc, &o_U);

// ===== 3. Warning Options =====

bool Negated(int flags)
{
    return (flags & PARAMPARSEFLAGS_NEGATED) != 0;
}

int WarningsOff(const char*, void*, const char*, int)
{
    pCmdLine.noCmdLineWarnings = 1;
    pCmdLine.noWarnings = 1;
    StorePanelPreferences(parseopts.context);
    return 1;
}

int WarningsOn(const char*, void*, const char*, int)
{
    pCmdLine.noCmdLineWarnings = 0;
    pCmdLine.noWarnings = 0;
    StorePanelPreferences(parseopts.context);
    return 1;
}

int CmdLineWarnings(const char*, void*, const char*, int flags)
{
    pCmdLine.noCmdLineWarnings = Negated(flags) ? 1 : 0;
    if (!Negated(flags))
        pCmdLine.noWarnings = 0;
    StorePanelPreferences(parseopts.context);
    return 1;
}

int WarningsAreErrors(const char*, void*, const char*, int flags)
{
    pCmdLine.warningsAreErrors = Negated(flags) ? 0 : 1;
    if (!Negated(flags))
        pCmdLine.noWarnings = 0;
    StorePanelPreferences(parseopts.context);
    return 1;
}

int DisplayWarnings(const char*, void*, const char*, int)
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

R_CALL(r_w_off, WarningsOff, nullptr, nullptr);
R_CALL(r_w_on, WarningsOn, nullptr, nullptr);
R_CALL(r_w_cmdline, CmdLineWarnings, nullptr, nullptr);
R_CALL(r_w_err, WarningsAreErrors, nullptr, nullptr);
R_CALL(r_w_display, DisplayWarnings, nullptr, nullptr);
OPT(o_w_off, "off||quiet", G | T_C, &r_w_off, nullptr, "turn off all warnings");
OPT(o_w_on, "on", G | T_C, &r_w_on, nullptr, "turn on all warnings");
OPT(o_w_cmdline, "cmdline", G | NO | T_C, &r_w_cmdline, nullptr, "command-line parser warnings");
OPT(o_w_err, "err|error|iserr|iserror", G | NO | T_C, &r_w_err, nullptr, "treat warnings as errors");
OPT(o_w_display, "display|dump", G | T_C, &r_w_display, nullptr, "display list of active warnings");
LIST(l_w, nullptr, OL_LIST_OF | OL_COMPILER, &o_w_off, &o_w_on, &o_w_cmdline, &o_w_err, &o_w_display);
OPTK(o_w, "w|warn|warnings", G | T_C, nullptr, l_w, "warning options");
LIST(l_warnings, "Warning Options\n", OL_COMPILER, &o_w);

}  // namespace

OptionList* const gWinRCOptionLists[] = {&generalList, &l_preprocessing, &l_warnings};
const int gWinRCOptionListCount = 3;
