// The first of the compiler's Visual C++-compatible option lists, "General
// Command-Line Options" (/name); lists 2 to 12 are in MSOptionTables.
#include "Src/Library/ParserHandlers.h"
#include "Src/Plugin/CmdLineParser.h"
#include "Src/Plugin/ParserState.h"
#include "qzcomp/CompGlue.h"
#include "Src/Plugin/OptionTableMacros.h"

namespace {

// Glued text that the option reads and drops.
int dropText(const char *, void *, const char *, int) { return 1; }

// ---- help ------------------------------------------------------------------------

#define R_HELP(id, set, clear, next)                                                                                   \
    MASK_T id = {{PT_MASK, PF_NOARG, nullptr, next}, 4, uint32_t(set), uint32_t(clear), &parseopts.helpFlags}

R_HELP(r_hUsage, 0x4000, 0, nullptr);
R_HELP(r_hSpaces, 0x100, 0, nullptr);
// The mask joins the bits of r_hIgnored (0x2), r_hDeprecated (0x8), r_hMeaningless (0x20) and
// r_hCompatible (0x40), 0x6A in total. Obsolete (0x4) and secret (0x10) options are not part of it
// and have to be asked for by their own keywords.
R_HELP(r_hAll, 0x2 | 0x8 | 0x20 | 0x40, 0, nullptr);
// 0xE is 0x2 + 0x4 + 0x8, so 'normal' takes back an 'ignored', 'obsolete' or 'deprecated' given
// earlier and raises its own bit 0x80.
R_HELP(r_hNormal, 0x80, 0xE, nullptr);
R_HELP(r_hObsolete, 0x4, 0, nullptr);
R_HELP(r_hIgnored, 0x2, 0, nullptr);
R_HELP(r_hDeprecated, 0x8, 0, nullptr);
R_HELP(r_hMeaningless, 0x20, 0, nullptr);
R_HELP(r_hCompatible, 0x40, 0, nullptr);
R_HELP(r_hSecret, 0x10, 0, nullptr);
// The keys of 'opt', 'search' and 'group' share one field, parseopts.helpKey, so there is room for
// a single key. For 'opt' and 'group' the key record hangs behind a flag record, 0x1 or 0x8000,
// that tells the two apart.
R_STRING(r_hOptKey, parseopts.helpKey, 0, "name", nullptr);
R_HELP(r_hOpt, 0x1, 0, &r_hOptKey);
R_STRING(r_hSearch, parseopts.helpKey, 0, "keyword", nullptr);
R_STRING(r_hGroupKey, parseopts.helpKey, 0, "keyword", nullptr);
R_HELP(r_hGroup, 0x8000, 0, &r_hGroupKey);
R_HELP(r_hTool, 0x200, 0, nullptr);
R_HELP(r_hToolAll, 0xC00, 0, nullptr);
// 'this' and 'other' raise one of the bits 0x400 and 0x800 and clear the other, so the later
// keyword wins. Without the clear mask, 'this' followed by 'other' would leave both bits up, which
// is the state 'all' asks for.
R_HELP(r_hToolThis, 0x400, 0x800, nullptr);
R_HELP(r_hToolOther, 0x800, 0x400, nullptr);
// Raises the same two bits as r_hToolAll, but also clears 0x200, the grouping bit that r_hTool
// sets.
R_HELP(r_hToolBoth, 0xC00, 0x200, nullptr);

OPT(o_toolAll, "all", G, &r_hToolAll, nullptr, "show all options");
OPT(o_toolThis, "this", G, &r_hToolThis, nullptr, "show options executed by this tool");
OPT(o_toolOther, "other|skipped", G, &r_hToolOther, nullptr, "show options passed to another tool");
OPT(o_toolBoth, "both", G, &r_hToolBoth, nullptr, "show the options that every tool carries out");
LIST(l_tool, nullptr, OL_LIST_OF, &o_toolAll, &o_toolThis, &o_toolOther, &o_toolBoth);

OPT(o_hUsage, "usage", G | ND, &r_hUsage, nullptr, "show the guide to the help notation");
OPT(o_hSpaces, "spaces", G | NO | ND, &r_hSpaces, nullptr, "put a blank line between options");
OPT(o_hAll, "all", G | ND, &r_hAll, nullptr, "show the ignored, deprecated, meaningless and compatibility options too");
OPT(o_hNormal, "normal", G | NO | ND, &r_hNormal, nullptr, "show only the ordinary options");
OPT(o_hObsolete, "obsolete", G | NO | ND, &r_hObsolete, nullptr, "show obsolete options");
OPT(o_hIgnored, "ignored", G | NO | ND, &r_hIgnored, nullptr, "show ignored options");
OPT(o_hDeprecated, "deprecated", G | NO | ND, &r_hDeprecated, nullptr, "show deprecated options");
OPT(o_hMeaningless, "meaningless", G | NO | ND, &r_hMeaningless, nullptr, "show options meaningless for the target");
OPT(o_hCompatible, "compatible", G | NO | ND, &r_hCompatible, nullptr, "show compatibility options");
OPT(o_hSecret, "secret", G | NO | SEC | ND, &r_hSecret, nullptr, "show secret options");
OPT(o_hOpt, "opt|option", G | ND, &r_hOpt, nullptr, "show the help of one option");
OPT(o_hSearch, "search", G | ND, &r_hSearch, nullptr, "show options whose name or help holds 'keyword' (case matters)");
OPT(o_hGroup, "group", G | ND, &r_hGroup, nullptr,
    "show only the lists whose header contains 'keyword' (case matters)");
OPTK(o_hTool, "tool", G, &r_hTool, l_tool, "group the options by the tool that carries them out");
LIST(l_help, nullptr, OL_LIST_OF, &o_hUsage, &o_hSpaces, &o_hAll, &o_hNormal, &o_hObsolete, &o_hIgnored, &o_hDeprecated,
     &o_hMeaningless, &o_hCompatible, &o_hSecret, &o_hOpt, &o_hSearch, &o_hGroup, &o_hTool);

// Records are chained through their last argument, and a record must exist before its address is
// taken, so a chain is written tail first: r_help leads to r_helpRequested, which leads here.
R_SET(r_otherAction, parseopts.hasOtherActions, 1, nullptr);
R_SET(r_helpRequested, parseopts.helpRequested, 1, &r_otherAction);
// 0x680 is 0x80 + 0x200 + 0x400, the bits of r_hNormal, r_hTool and r_hToolThis. A plain help
// request therefore starts with ordinary options, grouped by tool, for this tool.
R_HELP(r_help, 0x680, 0, &r_helpRequested);
// The keyword list may be left out; what is shown then rests on the bits that r_help sets.
OPTK(o_help, "?|help", G | ONCE | OF_SUBLIST_OPTIONAL | T_C | ND, &r_help, l_help, "display help");

// ---- the other general options --------------------------------------------------

R_CALL(r_logo, VersionHandler, nullptr, &r_otherAction);
// Works by marking the version as already shown; there is no separate switch for the banner.
R_SET(r_nologo, gVersionShown, 1, nullptr);
R_SET(r_time, CL.timeWorking, 1, nullptr);
// Calls the same handler as r_logo but does not chain to r_otherAction, so 'progress' and
// 'verbose' print the version without counting as an action of their own, as 'logo' does.
R_CALL(r_versionShow, VersionHandler, nullptr, nullptr);
R_SET(r_progress, CL.verbose, 1, &r_versionShow);
R_CALL(r_verbose, VerboseHandler, nullptr, &r_versionShow);
R_SET(r_search, parseopts.searchAccessPaths, 1, nullptr);
R_SET(r_lines, CL.showLines, 1, nullptr);
// The field has the opposite sense of the option: wrapping on means 0 in noWrapOutput.
R_SET(r_wraplines, CL.noWrapOutput, 0, nullptr);
R_NUM(r_Ne, CL.maxErrors, 0, 0, 0, "max", nullptr);
R_NUM(r_Nw, CL.maxWarnings, 0, 0, 0, "max", nullptr);
R_CALLOPT(r_drop, dropText, nullptr, "text", nullptr, nullptr);
R_CALL(r_file, FileHandler, nullptr, nullptr);

// Declared ahead because the references are circular: the style options name this list as the set
// they exclude one another in, and the list holds their addresses.
extern OptionList l_msgstyle;
// The stored numbers do not follow the order of the list: std is 0, gcc 1, mpw 2, IDE 3 and
// parseable 4.
R_SET(r_styleMpw, CL.msgStyle, 2, nullptr);
R_SET(r_styleStd, CL.msgStyle, 0, nullptr);
R_SET(r_styleGcc, CL.msgStyle, 1, nullptr);
R_SET(r_styleIDE, CL.msgStyle, 3, nullptr);
R_SET(r_styleParseable, CL.msgStyle, 4, nullptr);
OPTX(o_styleMpw, "mpw", G, &r_styleMpw, nullptr, l_msgstyle, "use MPW message style");
OPTX(o_styleStd, "std", G, &r_styleStd, nullptr, l_msgstyle, "use standard message style");
OPTX(o_styleGcc, "gcc", G, &r_styleGcc, nullptr, l_msgstyle, "use GCC message style");
OPTX(o_styleIDE, "IDE", G, &r_styleIDE, nullptr, l_msgstyle, "use IDE-parseable message style");
OPTX(o_styleParseable, "parseable", G, &r_styleParseable, nullptr, l_msgstyle,
     "use machine-parseable message style, one line per message");
LIST(l_msgstyle, nullptr, OL_ONE_OF, &o_styleMpw, &o_styleStd, &o_styleGcc, &o_styleIDE, &o_styleParseable);

OPT(o_logo, "logo", G | T_C, &r_logo, nullptr, "show the version, the configuration and the build date");
OPT(o_nologo, "nologo", G | T_C, &r_nologo, nullptr, "suppress the version banner");
OPT(o_time, "time", G | T_ALL, &r_time, nullptr, "report how long each stage took");
OPT(o_progress, "progress", G | T_ALL, &r_progress, nullptr, "report each stage as it runs, and the version");
OPT(o_verbose, "v|verbose", G | T_ALL, &r_verbose, nullptr,
    "report more detail; each repetition adds detail; includes ~~progress");
OPT(o_search, "search", G | T_ALL, &r_search, nullptr,
    "look for the files named on the command line (sources, objects and libraries) along the access paths as well");
OPT(o_lines, "lines", G | SEC | T_ALL, &r_lines, nullptr, "show line count");
OPT(o_wraplines, "wraplines", G | NO | T_ALL, &r_wraplines, nullptr, "wrap long message lines at the terminal width");
OPT(o_Ne, "Ne", C | PFX | T_ALL, &r_Ne, nullptr, "print at most this many errors; 0 means no limit");
OPT(o_Nw, "Nw", C | PFX | T_ALL, &r_Nw, nullptr, "print at most this many warnings; 0 means no limit");
OPT(o_V, "V", C | PFX | IGN | T_ALL, &r_drop, nullptr, nullptr);
OPTK(o_msgstyle, "msgstyle", G | T_ALL, nullptr, l_msgstyle, "choose the form of error and warning messages");
// Has an empty name and no help text; its argument, a file, goes to FileHandler.
OPT(o_file, "", T_C, &r_file, nullptr, nullptr);

LIST(l_general,
     "General Command-Line Options\n\tAll the options are passed to the linker unless otherwise noted.\b\tPlease "
     "see '~~help usage' for details about the meaning of this help.\b",
     OL_COMPILER | OL_LINKER | OL_DISASSEMBLER, &o_help, &o_logo, &o_nologo, &o_time, &o_progress, &o_verbose,
     &o_search, &o_lines, &o_wraplines, &o_Ne, &o_Nw, &o_V, &o_msgstyle, &o_file);

}  // namespace

// l_general is private to the unnamed namespace, so this pointer is the way to reach it. A const
// object at namespace scope has internal linkage unless an earlier declaration says extern, so an
// included header has to keep that declaration.
OptionList *const gCompVCGeneralList = &l_general;
