// The linker's option lists in both command-line syntaxes. The records
// store straight into the parser's copies of the linker's panels or call
// the glue's handlers.
#include "qzlink/LinkOptionTables.h"

#include "Src/Library/ParserHandlers.h"
#include "Src/Plugin/ParserState.h"
#include "Src/Plugin/OptionTableMacros.h"
#include "qzlink/LinkGlue.h"

// The panel shorthands name the linker program's own copies.
#undef LK
#undef PJ
#undef CF
#undef DS
#undef EX
// The records below take the addresses of these panel fields when they are defined, so the
// shorthands must be redefined before the first record that uses one. Options of both syntaxes
// that name the same field therefore write to the same storage, and gLinkPanels has to stay where
// it is for the whole run. CL and CLC are not redefined and keep the meaning the included headers
// give them.
#define LK gLinkPanels.linker
#define PJ gLinkPanels.project
#define CF gLinkPanels.coff
#define DS gLinkPanels.disassembler
#define EX gLinkPanels.extras

namespace {

// ===== General Command-Line Options (both syntaxes share the records) =====

MASK_T helpMask(uint32_t set, uint32_t clear)
{
    // The arguments come in the order set bits, then clear bits. The record takes no argument and
    // has a null successor, so a help keyword built here changes parseopts.helpFlags and nothing
    // else.
    return MASK_T{{PT_MASK, PF_NOARG, nullptr, nullptr}, 4, set, clear, &parseopts.helpFlags};
}

// Each help keyword owns one or more bits of the same helpFlags word, so keywords combine.
// helpMask is not constexpr, so these records may be filled during start-up; code that runs in
// another file's static initializer must not rely on them.
MASK_T r_hUsage = helpMask(0x4000, 0);
MASK_T r_hSpaces = helpMask(0x100, 0);
// The sum is 0x6A, the union of the ignored, deprecated, meaningless and compatible bits below.
// The obsolete bit 0x4 and the secret bit 0x10 are left out, so those two have to be asked for by
// their own keywords.
MASK_T r_hAll = helpMask(0x2 | 0x8 | 0x20 | 0x40, 0);
// The clear mask 0xE is 0x2, 0x4 and 0x8 together: ignored, obsolete and deprecated. Applied to
// flags of 0x6A, it leaves 0x60, and the set bit 0x80 makes that 0xE0.
MASK_T r_hNormal = helpMask(0x80, 0xE);
MASK_T r_hObsolete = helpMask(0x4, 0);
MASK_T r_hIgnored = helpMask(0x2, 0);
MASK_T r_hDeprecated = helpMask(0x8, 0);
MASK_T r_hMeaningless = helpMask(0x20, 0);
MASK_T r_hCompatible = helpMask(0x40, 0);
MASK_T r_hSecret = helpMask(0x10, 0);
// This record, r_hSearch and r_hGroupKey all write to parseopts.helpKey. There is room for one key
// per run, so naming two of these keywords leaves a single key behind.
STRING_T r_hOptKey = {{PT_STRING, 0, "name", nullptr}, 64, 0, parseopts.helpKey};
// The mask record comes first in the chain and the string record follows it, so "opt" raises its
// flag and then takes the name of the option to show. r_hGroup below is built the same way with
// the flag 0x8000.
MASK_T r_hOpt = {{PT_MASK, PF_NOARG, nullptr, &r_hOptKey}, 4, 0x1, 0, &parseopts.helpFlags};
STRING_T r_hSearch = {{PT_STRING, 0, "keyword", nullptr}, 64, 0, parseopts.helpKey};
STRING_T r_hGroupKey = {{PT_STRING, 0, "keyword", nullptr}, 64, 0, parseopts.helpKey};
MASK_T r_hGroup = {{PT_MASK, PF_NOARG, nullptr, &r_hGroupKey}, 4, 0x8000, 0, &parseopts.helpFlags};
OPT(o_hUsage, "usage", G | ND, &r_hUsage, nullptr, "show the guide to the help notation");
OPT(o_hSpaces, "spaces", G | NO | ND, &r_hSpaces, nullptr, "put a blank line between options");
OPT(o_hAll, "all", G | ND, &r_hAll, nullptr, "show the ignored, deprecated, meaningless and compatibility options too");
OPT(o_hNormal, "normal", G | NO | ND, &r_hNormal, nullptr, "show only the ordinary options");
OPT(o_hObsolete, "obsolete", G | NO | ND, &r_hObsolete, nullptr, "show obsolete options");
OPT(o_hIgnored, "ignored", G | NO | ND, &r_hIgnored, nullptr, "show ignored options");
OPT(o_hDeprecated, "deprecated", G | NO | ND, &r_hDeprecated, nullptr, "show deprecated options");
OPT(o_hMeaningless, "meaningless", G | NO | ND, &r_hMeaningless, nullptr, "show options meaningless for the target");
OPT(o_hCompatible, "compatible", G | NO | ND, &r_hCompatible, nullptr, "show compatibility options");
OPT(o_hSecret, "secret", G | NO | ND | SEC, &r_hSecret, nullptr, "show secret options");
OPT(o_hOpt, "opt|option", G | ND, &r_hOpt, nullptr, "show the help of one option");
OPT(o_hSearch, "search", G | ND, &r_hSearch, nullptr, "show options whose name or help holds 'keyword'");
OPT(o_hGroup, "group", G | ND, &r_hGroup, nullptr, "show only the lists whose header contains 'keyword'");
// The keywords form a list of which several may be given together, in contrast to the OL_ONE_OF
// lists further down, where one choice excludes the others.
LIST(l_help, nullptr, OL_LIST_OF, &o_hUsage, &o_hSpaces, &o_hAll, &o_hNormal, &o_hObsolete, &o_hIgnored, &o_hDeprecated,
     &o_hMeaningless, &o_hCompatible, &o_hSecret, &o_hOpt, &o_hSearch, &o_hGroup);
// Chains are written back to front throughout these tables, because a record needs the address of
// its successor. Read them from the last line up: r_help sets the mask, then helpRequested, then
// hasOtherActions.
R_SET(r_helpOther, parseopts.hasOtherActions, 1, nullptr);
R_SET(r_helpRequested, parseopts.helpRequested, 1, &r_helpOther);
// The start value 0x680 is 0x400, 0x200 and 0x80. It already contains the bit that the "normal"
// keyword sets, so plain help begins with the ordinary view and the keywords of l_help change it
// from there.
MASK_T r_help = {{PT_MASK, PF_NOARG, nullptr, &r_helpRequested}, 4, 0x680, 0, &parseopts.helpFlags};

R_SET(r_versionOther, parseopts.hasOtherActions, 1, nullptr);
// After the version is shown, the chain also sets hasOtherActions, as help does. The calls to
// VersionHandler made for progress and verbose below have no such successor and leave that flag
// alone.
R_CALL(r_versionShow, VersionHandler, nullptr, &r_versionOther);
R_SET(r_timing, CL.timeWorking, 1, nullptr);
R_CALL(r_progressShow, VersionHandler, nullptr, nullptr);
// The level is stored before VersionHandler is called, so the handler already sees the new value
// of verbose. The verbose option keeps the same order but lets VerboseHandler change the level
// instead of storing a fixed 1.
SET_T r_progress = {{PT_SET, PF_NOARG, nullptr, &r_progressShow}, 2, 1, &pCmdLine.verbose};
R_CALL(r_verboseShow, VersionHandler, nullptr, nullptr);
R_CALL(r_verbose, VerboseHandler, nullptr, &r_verboseShow);
R_SET(r_search, parseopts.searchAccessPaths, 1, nullptr);
R_SET(r_lines, CL.showLines, 1, nullptr);
// The field has the opposite sense of the option: asking for wrapping stores 0 in noWrapOutput.
R_SET(r_wrap, CL.noWrapOutput, 0, nullptr);
R_NUM(r_maxerrors, CL.maxErrors, 0, 0, 0, "max", nullptr);
R_NUM(r_maxwarnings, CL.maxWarnings, 0, 0, 0, "max", nullptr);
// The numbers identify the style and do not follow the order of the option list: 0 is std, 1 gcc,
// 2 mpw, 3 IDE, 4 parseable and 5 msvs. All six records write the same field, so a new style needs
// a number of its own.
R_SET(r_styleMpw, CL.msgStyle, 2, nullptr);
R_SET(r_styleStd, CL.msgStyle, 0, nullptr);
R_SET(r_styleGcc, CL.msgStyle, 1, nullptr);
R_SET(r_styleIDE, CL.msgStyle, 3, nullptr);
R_SET(r_styleParseable, CL.msgStyle, 4, nullptr);
R_SET(r_styleMsvs, CL.msgStyle, 5, nullptr);
OPT(o_styleMpw, "mpw", G, &r_styleMpw, nullptr, "use MPW message style");
OPT(o_styleStd, "std", G, &r_styleStd, nullptr, "use standard message style");
OPT(o_styleGcc, "gcc", G, &r_styleGcc, nullptr, "use GCC message style");
OPT(o_styleIDE, "IDE", G, &r_styleIDE, nullptr, "use IDE-parseable message style");
OPT(o_styleParseable, "parseable", G, &r_styleParseable, nullptr,
    "use machine-parseable message style, one line per message");
OPT(o_styleMsvs, "msvs", G, &r_styleMsvs, nullptr, "use Visual Studio message style");
LIST(l_style, nullptr, OL_ONE_OF, &o_styleMpw, &o_styleStd, &o_styleGcc, &o_styleIDE, &o_styleParseable, &o_styleMsvs);
// The Visual C++ syntax uses the same option records but leaves out "msvs", so that keyword is not
// among its choices.
LIST(l_styleVC, nullptr, OL_ONE_OF, &o_styleMpw, &o_styleStd, &o_styleGcc, &o_styleIDE, &o_styleParseable);
R_CALL(r_stderrStore, PanelsHandler, nullptr, nullptr);
// Another field with the opposite sense: sending messages to standard error means storing 0 in
// stderr2stdout. PanelsHandler runs after the store, so it finds the new value in place.
SET_T r_stderr = {{PT_SET, PF_NOARG, nullptr, &r_stderrStore}, 1, 0, &pCmdLine.stderr2stdout};
R_CALL(r_file, FileHandler, nullptr, nullptr);

// This entry is written out in full because it has both a record and a keyword list. The list is
// optional, so help on its own is valid and gets just the r_help chain, while "help usage" also
// applies a keyword from l_help.
Option o_help = {"help||-help", G | ONCE | OF_SUBLIST | OF_SUBLIST_OPTIONAL | ND, &r_help, &l_help, nullptr,
                 "display help"};
OPT(o_version, "version||-version", G, &r_versionShow, nullptr,
    "show the version, the configuration and the build date");
OPT(o_timing, "timing", G, &r_timing, nullptr, "report how long each stage took");
OPT(o_progress, "progress", G, &r_progress, nullptr, "report each stage as it runs, and the version");
OPT(o_verbose, "v|verbose", G, &r_verbose, nullptr,
    "report more detail; each repetition adds detail; includes ~~progress");
OPT(o_search, "search", G, &r_search, nullptr,
    "look for the files named on the command line along the access paths as well");
OPT(o_lines, "lines", G | SEC, &r_lines, nullptr, "show line count");
OPT(o_wraplines, "wraplines", G | NO, &r_wrap, nullptr, "wrap long message lines at the terminal width");
// The number is stored as the limit and 0 stands for no limit, so 0 must not be read as "print
// nothing". The same holds for the warning limit below.
OPT(o_maxerrors, "maxerrors", 0, &r_maxerrors, nullptr, "print at most this many errors; 0 means no limit");
OPT(o_maxwarnings, "maxwarnings", 0, &r_maxwarnings, nullptr, "print at most this many warnings; 0 means no limit");
OPTK(o_msgstyle, "msgstyle", G, nullptr, l_style, "choose the form of error and warning messages");
// The option can also be given with a leading "no", as the help text shows. Since the plain form
// stores 0 in stderr2stdout, the negated form has to produce the opposite value for everything to
// reach standard output.
OPT(o_stderr, "stderr", G | NO, &r_stderr, nullptr,
    "print errors and warnings on standard error; with ~~nostderr everything goes to standard output");
// The entry has neither a record nor a keyword list, so matching it stores nothing through these
// tables.
OPT(o_stdopt, "stdopt", G | NO, nullptr, nullptr, "read options from the environment variable \"$QZLinkOptions\"");
OPT(o_file, "", 0, &r_file, nullptr, nullptr);
// The list is marked for the linker and the disassembler alike, as are the warning and
// disassembler lists. The other lists carry OL_LINKER alone.
LIST(l_general,
     "General Command-Line Options\n\tPlease see '~~help usage' for details about the meaning of this help.\b",
     OL_LINKER | OL_DISASSEMBLER, &o_help, &o_version, &o_timing, &o_progress, &o_verbose, &o_search, &o_lines,
     &o_wraplines, &o_maxerrors, &o_maxwarnings, &o_msgstyle, &o_stderr, &o_stdopt, &o_file);

// Visual C++ style: "?" for help, logo switches, "time", error limits.
R_SET(r_nologo, CL.verbose, 0, nullptr);
// Help uses the same record chain and keyword list as the native syntax, so a change to r_help or
// l_help shows up in both.
Option o_vcHelp = {"?|help",      G | ONCE | OF_SUBLIST | OF_SUBLIST_OPTIONAL | ND, &r_help, &l_help, nullptr,
                   "display help"};
// The logo switch reuses the chain of the version option, so besides showing the version it also
// sets hasOtherActions.
OPT(o_logo, "logo", G, &r_versionShow, nullptr, "show version and build date");
OPT(o_nologo, "nologo", G, &r_nologo, nullptr, "suppress the start-up banner");
OPT(o_time, "time", G, &r_timing, nullptr, "report how long each stage took");
// These are further spellings of maxerrors and maxwarnings. They share the number records of the
// native options and so have the same fields and the same meaning of 0.
OPT(o_Ne, "Ne", C, &r_maxerrors, nullptr, "print at most this many errors");
OPT(o_Nw, "Nw", C, &r_maxwarnings, nullptr, "print at most this many warnings");
// The argument is mandatory here, so the text after the option is consumed together with it.
// r_ignored further down makes its argument optional.
R_CALLARG(r_V, LinkGlue_IgnoredOption, nullptr, "text", nullptr, nullptr);
OPT(o_V, "V", C | IGN, &r_V, nullptr, "ignored");
OPTK(o_vcMsgstyle, "msgstyle", G, nullptr, l_styleVC, "choose the form of error and warning messages");
// The list mixes entries of its own with entries defined for the native syntax. Editing a shared
// one such as o_verbose, o_search or o_file changes both command lines.
LIST(l_vcGeneral,
     "General Command-Line Options\n\tPlease see '/help usage' for details about the meaning of this help.\b",
     OL_LINKER | OL_DISASSEMBLER, &o_vcHelp, &o_logo, &o_nologo, &o_version, &o_time, &o_progress, &o_verbose,
     &o_search, &o_lines, &o_wraplines, &o_Ne, &o_Nw, &o_V, &o_vcMsgstyle, &o_file);

// ===== Command-Line Linker Options =====

R_SET(r_dis3, gLinkGlue.systemPaths, 0, nullptr);
// This is the common tail of both disassembly options: StageHandler is called with "Ds" and then
// systemPaths is cleared, so asking for a disassembly also withdraws the system library paths. The
// stdlib options write the same field.
R_CALL(r_dis2, StageHandler, "Ds", &r_dis3);
R_SET(r_dis, CL.state, 2, &r_dis2);
R_MASK(r_S2, CL.toDisk, 4, &r_dis2);
// Writing to a file differs from r_dis by one extra step. The chain sets state to 2, adds bit 4 to
// toDisk, and then joins the common tail at r_dis2, so a change to the tail affects both options.
R_SET(r_S, CL.state, 2, &r_S2);
R_CALLARG(r_L, AccessPathHandler, nullptr, "path", nullptr, nullptr);
// This record and r_L share a handler and differ in the data pointer, which is null for a plain
// path and non-null for a recursive one. The pointer must stay non-null here, or the two options
// can no longer be told apart by it.
R_CALLARG(r_lr, AccessPathHandler, "", "path", nullptr, nullptr);
R_CALLARG(r_l, LibraryHandler, nullptr, "file", nullptr, nullptr);
R_SET(r_defaults, gLinkGlue.systemPaths, 1, nullptr);
R_SET(r_notfromenv3, gLinkGlue.systemFiles, 1, nullptr);
R_SET(r_notfromenv2, gLinkGlue.systemPaths, 1, &r_notfromenv3);
// The chain sets three flags in turn: builtInDefaults, systemPaths and systemFiles. Choosing the
// installation's defaults thus also turns on the system paths and the system libraries.
R_SET(r_notfromenv, gLinkGlue.builtInDefaults, 1, &r_notfromenv2);
R_SET(r_nofail, CLC.switchesAfterErrors, 1, nullptr);
R_SET(r_stdlib2, gLinkGlue.systemFiles, 1, nullptr);
// The search paths and the libraries themselves are separate flags. This chain sets both, while
// r_stdlibfiles sets systemFiles alone, so the libraries can be switched without touching the
// paths.
R_SET(r_stdlib, gLinkGlue.systemPaths, 1, &r_stdlib2);
R_SET(r_stdlibfiles, gLinkGlue.systemFiles, 1, nullptr);
OPT(o_dis, "dis|disassemble", G, &r_dis, nullptr, "write a disassembly of the files to standard output");
OPT(o_L, "L", G | C | PFX, &r_L, nullptr, "add library search path");
OPT(o_lr, "lr", G, &r_lr, nullptr, "add recursive library search path");
OPT(o_l, "l", C | PFX, &r_l, nullptr,
    "link the library lib<file> with a library extension, found along the access paths");
OPT(o_defaults, "defaults", G | NO, &r_defaults, nullptr, "as '-[no]stdlib'");
OPT(o_notfromenv, "notfromenv", G, &r_notfromenv, nullptr,
    "take the default library paths from the installation, not from the environment");
OPT(o_nofail, "nofail", 0, &r_nofail, nullptr, "continue importing or disassembling after errors in earlier files");
OPT(o_stdlib, "stdlib", G | NO, &r_stdlib, nullptr, "search the system library paths");
OPT(o_stdlibfiles, "stdlibfiles", G | NO, &r_stdlibfiles, nullptr, "link the default system libraries");
// The same entry also stands in l_vcCmdline, so the option has one spelling and one effect in both
// syntaxes.
OPT(o_S, "S", G | C, &r_S, nullptr, "write a disassembly to a file");
LIST(l_cmdline, "Command-Line Linker Options\n", OL_LINKER, &o_dis, &o_L, &o_lr, &o_l, &o_defaults, &o_notfromenv,
     &o_nofail, &o_stdlib, &o_stdlibfiles, &o_S);

// The argument is optional and its absence has a meaning: with a name the option excludes one
// library, without one it drops all the default libraries. The handler therefore has to deal with
// both forms.
R_CALLOPT(r_nodefaultlib, LinkGlue_NoDefaultLib, nullptr, "file", nullptr, nullptr);
// The Visual C++ names contain the "NO" themselves, so the record stores 0 directly and the
// entries need no negated form. It clears systemPaths and leaves systemFiles as it was.
R_SET(r_nostdlib, gLinkGlue.systemPaths, 0, nullptr);
OPT(o_DIS, "DIS|DISASM", G, &r_dis, nullptr, "write a disassembly of the files to standard output");
OPT(o_LIBPATH, "LIBPATH", G, &r_L, nullptr, "add library search path");
// A library named here goes through the same record as the native "l" option, so both end in
// LibraryHandler with the same null data pointer.
OPT(o_DEFAULTLIB, "DEFAULTLIB", 0, &r_l, nullptr, "add a library to the link");
OPT(o_NODEFAULTLIB, "NODEFAULTLIB", 0, &r_nodefaultlib, nullptr,
    "keep the named library out of the link; without a name, link no default libraries");
OPT(o_NODEFAULTS, "NODEFAULTS", G, &r_nostdlib, nullptr, "do not use system library access paths");
OPT(o_NOFAIL, "NOFAIL", 0, &r_nofail, nullptr, "continue importing or disassembling after errors in earlier files");
OPT(o_NOSTDLIB, "NOSTDLIB", G, &r_nostdlib, nullptr, "do not use system library access paths");
LIST(l_vcCmdline, "Command-Line Linker Options\n", OL_LINKER, &o_DIS, &o_LIBPATH, &o_DEFAULTLIB, &o_NODEFAULTLIB,
     &o_NODEFAULTS, &o_NOFAIL, &o_NOSTDLIB, &o_S);

// ===== Intel x86 Linker Options =====

R_CALLARG(r_addcommand, LinkGlue_AddCommand, "", "line", nullptr, nullptr);
R_SET(r_checksum, LK.checksum, 1, nullptr);
// The native option hands the file to a handler, whereas the Visual C++ option of the same name
// stores the file name in LK.command_file through r_vcCommandfile. The two are not
// interchangeable.
R_CALLARG(r_commandfile, LinkGlue_CommandFile, nullptr, "file", nullptr, nullptr);
R_SET(r_defaultlibs, LK.default_libs, 1, nullptr);
// The export modes used in these tables are 0 for none, 1 for marked symbols, 2 for a .def file
// and 3 for all. The value 2 is stored by r_f2 and not by a keyword of the export list.
R_SET(r_ex_none, EX.export_mode, 0, nullptr);
R_SET(r_ex_all, EX.export_mode, 3, nullptr);
R_SET(r_ex_pragma, EX.export_mode, 1, nullptr);
// Both named forms call LinkGlue_ExportSymbol, with "sym" as data here and null in r_ex_default.
// The second also accepts the longer form with an internal name, an ordinal and attributes.
R_CALLARG(r_ex_sym, LinkGlue_ExportSymbol, "sym", "name", nullptr, nullptr);
R_CALLOPT(r_ex_default, LinkGlue_ExportSymbol, nullptr, "[=internalname] [@<enumeration#>] [DATA] [PRIVATE] [NONAME]",
          nullptr, nullptr);
// The entries refer to their list and the list refers to its entries, so the list has to be
// declared before it is defined. The other extern declarations of lists in this section serve the
// same circular reference.
extern OptionList l_export;
OPTX(o_ex_none, "none", 0, &r_ex_none, nullptr, l_export, "no symbols are exported");
OPTX(o_ex_all, "all", 0, &r_ex_all, nullptr, l_export, "all global symbols are exported");
OPTX(o_ex_pragma, "pragma|dllexport", 0, &r_ex_pragma, nullptr, l_export,
     "export the symbols marked '__declspec(dllexport)' or '#pragma export'");
OPTX(o_ex_sym, "sym", 0, &r_ex_sym, nullptr, l_export, "export the named symbol");
OPTX(o_ex_default, "", 0, &r_ex_default, nullptr, l_export, "export the named symbol");
LIST(l_export, nullptr, OL_ONE_OF | OL_VARIABLE, &o_ex_none, &o_ex_all, &o_ex_pragma, &o_ex_sym, &o_ex_default);
R_CALLARG(r_exl, LinkGlue_ExcludeLibs, nullptr, "lib1.lib,lib2.lib,...", nullptr, nullptr);
extern OptionList l_excludelibs;
OPTX(o_exl_default, "", 0, &r_exl, nullptr, l_excludelibs, "libraries whose symbols are not exported");
LIST(l_excludelibs, nullptr, OL_ONE_OF | OL_VARIABLE, &o_exl_default);
R_SET(r_f2, EX.export_mode, 2, nullptr);
// The file is handed over first, typed as ".def", and then export_mode becomes 2. Because the
// export keywords write the same field, combining this option with "export all", which stores 3,
// leaves one of the two modes and not a mixture.
R_CALLARG(r_f, TypedFileHandler, ".def", "file", nullptr, &r_f2);
extern OptionList l_fold;
// The three values rise with the amount of folding: 0 keeps every copy, 1 merges template
// instances and repeated definitions, 2 folds any identical functions.
R_SET(r_fold0, LK.folding, 0, nullptr);
R_SET(r_fold1, LK.folding, 1, nullptr);
R_SET(r_fold2, LK.folding, 2, nullptr);
OPTX(o_fold_off, "off|none", 0, &r_fold0, nullptr, l_fold, "do not fold identical code");
OPTX(o_fold_templates, "templates|multidefs", 0, &r_fold1, nullptr, l_fold,
     "merge identical template instances and repeated definitions");
OPTX(o_fold_all, "all|any", 0, &r_fold2, nullptr, l_fold, "fold any identical functions");
LIST(l_fold, nullptr, OL_ONE_OF, &o_fold_off, &o_fold_templates, &o_fold_all);
// The handler is shared with addcommand and receives its data and value separately. For a symbol
// _start the data is "/include:" and the value is "_start", so the option becomes a linker command
// and not a panel setting.
R_CALLARG(r_include, LinkGlue_AddCommand, "/include:", "symbol", nullptr, nullptr);
extern OptionList l_link;
R_SET(r_link0, LK.link_speed, 0, nullptr);
R_SET(r_link1, LK.link_speed, 1, nullptr);
OPTX(o_link_normal, "normal", 0, &r_link0, nullptr, l_link, "link normally");
// The fast keyword uses the record of the normal one, so both store 0 in link_speed. The slow
// keyword is the one that stores a different value, 1.
OPTX(o_link_fast, "fast|faster", 0, &r_link0, nullptr, l_link, "link faster, using more memory");
OPTX(o_link_slow, "slow|slower", 0, &r_link1, nullptr, l_link, "link in less memory, more slowly");
LIST(l_link, nullptr, OL_ONE_OF, &o_link_normal, &o_link_fast, &o_link_slow);
R_STRING(r_main2, LK.entry_name, 0, "symbol", nullptr);
// Naming an entry point takes two stores: entry_mode becomes 2 and the symbol goes to entry_name.
// The option noentry sets the same mode to 0 and does not touch entry_name, so the name has to be
// read together with the mode.
R_SET(r_main, LK.entry_mode, 2, &r_main2);
GENERIC_T r_map3 = {{PT_CALLBACK, PF_OPTARG, "filename", nullptr}, LinkGlue_MapName, nullptr, nullptr};
// The map is switched on before its name is looked at, and the name is optional. A bare "map"
// therefore still sets map_file to 1 and leaves the choice of name to LinkGlue_MapName.
R_SET(r_map, LK.map_file, 1, &r_map3);
R_SET(r_mergesects, LK.merge_sections, 1, nullptr);
R_SET(r_msgverbose, LK.verbose_messages, 1, nullptr);
OPT(o_msg_verbose, "verbose", G | NO, &r_msgverbose, nullptr, "report in detail what the linker does");
LIST(l_msg, nullptr, OL_LIST_OF, &o_msg_verbose);
R_SET(r_noentry, LK.entry_mode, 0, nullptr);
extern OptionList l_subsystem;
// The numbers are those of the subsystem field in a Windows executable's header: 0 unknown, 1
// native, 2 GUI, 3 console, 9 Windows CE. They follow the file format and must not be renumbered
// to suit the list.
R_SET(r_ss_windows, LK.subsystem, 2, nullptr);
R_SET(r_ss_console, LK.subsystem, 3, nullptr);
R_SET(r_ss_wince, LK.subsystem, 9, nullptr);
R_SET(r_ss_native, LK.subsystem, 1, nullptr);
R_SET(r_ss_unknown, LK.subsystem, 0, nullptr);
OPTX(o_ss_windows, "windows", 0, &r_ss_windows, nullptr, l_subsystem, "Windows GUI application");
OPTX(o_ss_console, "console", 0, &r_ss_console, nullptr, l_subsystem, "console application");
OPTX(o_ss_wince, "wince", 0, &r_ss_wince, nullptr, l_subsystem, "Windows CE application");
OPTX(o_ss_native, "native", 0, &r_ss_native, nullptr, l_subsystem, "native application");
OPTX(o_ss_unknown, "unknown|auto", 0, &r_ss_unknown, nullptr, l_subsystem, "subsystem chosen by the linker");
LIST(l_subsystem, nullptr, OL_ONE_OF, &o_ss_windows, &o_ss_console, &o_ss_wince, &o_ss_native, &o_ss_unknown);
R_SET(r_zerobss, LK.zero_bss, 1, nullptr);

OPT(o_addcommand, "addcommand", 0, &r_addcommand, nullptr, "add command to the linker's command file");
OPT(o_checksum, "checksum", 0, &r_checksum, nullptr, "set the image checksum");
OPT(o_commandfile, "commandfile", 0, &r_commandfile, nullptr, "read linker commands from file");
OPT(o_defaultlibs, "defaultlibs", NO, &r_defaultlibs, nullptr, "link the default libraries");
// This keyword list is used by the Visual C++ EXPORT entry too, so a keyword added to l_export
// becomes available in both syntaxes.
OPTK(o_export, "export", 0, nullptr, l_export, "specify symbols exported from a DLL");
OPTK(o_excludelibs, "exclude-libs", 0, nullptr, l_excludelibs, "exclude the symbols of libraries from export");
OPT(o_f, "f|@export", 0, &r_f, nullptr, "specify a .def file of exported symbols");
OPTK(o_fold, "fold|folding", 0, nullptr, l_fold, "fold identical functions");
OPT(o_include, "include", 0, &r_include, nullptr, "force a symbol to be linked");
OPTK(o_link, "link", 0, nullptr, l_link, "trade memory for link speed");
OPT(o_main, "m|main", 0, &r_main, nullptr, "set main entry point");
OPT(o_map, "map", ONCE, &r_map, nullptr, "generate link map file");
OPT(o_mergesects, "mergesects", NO, &r_mergesects, nullptr, "merge sections");
OPTK(o_msg, "msg", G, nullptr, l_msg, "choose the linker's messages");
OPT(o_noentry, "noentry", 0, &r_noentry, nullptr, "no entry point");
OPTK(o_subsystem, "subsystem", 0, nullptr, l_subsystem, "specify subsystem");
OPT(o_zerobss, "zerobss", NO, &r_zerobss, nullptr, "fill uninitialized data with zeros explicitly");
LIST(l_x86linker, "Intel x86 Linker Options\n", OL_LINKER, &o_addcommand, &o_checksum, &o_commandfile, &o_defaultlibs,
     &o_export, &o_excludelibs, &o_f, &o_fold, &o_include, &o_link, &o_main, &o_map, &o_mergesects, &o_msg, &o_noentry,
     &o_subsystem, &o_zerobss);

R_STRING(r_vcCommandfile, LK.command_file, 0, "file", nullptr);
// The version is optional and is the second half of the SUBSYSTEM option, so a name alone is
// enough. The native syntax has separate options for the two, "subsystem" and "subsysver".
R_CALLOPT(r_subsystemVersion, LinkGlue_SubsystemVersion, nullptr, "major[.minor]", nullptr, nullptr);
// The name is passed as text to LinkGlue_Subsystem instead of being matched against l_subsystem.
// Names added to the native keyword list are therefore not picked up here by themselves.
R_CALLARG(r_subsystemVC, LinkGlue_Subsystem, nullptr, "name", nullptr, &r_subsystemVersion);
// The optional argument lets one record serve switches that come with a value and switches that
// come without. MACHINE, the two groups of ignored names and the DEBUG keyword list all use it.
R_CALLOPT(r_ignored, LinkGlue_IgnoredOption, nullptr, "argument", nullptr, nullptr);
OPT(o_COMMANDFILE, "COMMANDFILE", 0, &r_vcCommandfile, nullptr, "name the linker's command file");
OPT(o_DEF, "DEF", 0, &r_f, nullptr, "add a module-definition file");
OPT(o_ENTRY, "ENTRY", 0, &r_main, nullptr, "set main entry point");
OPTK(o_EXPORT, "EXPORT", 0, nullptr, l_export, "specify symbols exported from a DLL");
OPT(o_EXPORTFILE, "EXPORTFILE", 0, &r_f, nullptr, "export the symbols of a module-definition file");
OPT(o_INCLUDE, "INCLUDE", 0, &r_include, nullptr, "force a symbol to be linked");
OPT(o_MAP, "MAP", ONCE, &r_map, nullptr, "generate link map file");
OPT(o_NOENTRY, "NOENTRY", 0, &r_noentry, nullptr, "no entry point");
OPT(o_SUBSYSTEM, "SUBSYSTEM", 0, &r_subsystemVC, nullptr, "specify subsystem and its version");
OPT(o_MACHINE, "MACHINE", 0, &r_ignored, nullptr, "accepted without effect");
// The names in this string are alternatives of a single entry, so they share the flags and the
// record. The entry has no help text, unlike MACHINE, which is accepted in the same way but is
// described.
OPT(o_ignored1, "COMMENT|DELAY|DELAYLOAD|LARGEADDRESSAWARE|MAPINFO|EXETYPE|FIXED|FORCE|GPSIZE|IMPORT|INCREMENTAL", SEC,
    &r_ignored, nullptr, nullptr);
OPT(o_ignored2, "MAC|MACDATA|MACRES|MERGE|OPT|ORDER|PDB|PDBTYPE|PROFILE|SECTION|STUB|SWAPRUN|VERBOSE|VXD", SEC,
    &r_ignored, nullptr, nullptr);
LIST(l_vcX86linker, "Intel x86 Linker Options\n", OL_LINKER, &o_COMMANDFILE, &o_DEF, &o_ENTRY, &o_EXPORT, &o_EXPORTFILE,
     &o_INCLUDE, &o_MAP, &o_NOENTRY, &o_SUBSYSTEM, &o_MACHINE, &o_ignored1, &o_ignored2);

// ===== x86 Project Options =====

R_SET(r_app, PJ.project_type, 0, nullptr);
// All the output kinds share one field: 0 is an application, 1 a DLL, 2 an import library alone
// and 3 a static library. Because they exclude each other through that field, a second choice
// replaces the first.
R_SET(r_lib, PJ.project_type, 3, nullptr);
R_SET(r_dll, PJ.project_type, 1, nullptr);
R_SET(r_importlib, PJ.project_type, 2, nullptr);
// The field records the old format, so choosing the compact one stores 0. The native option can be
// negated to ask for the old format; the Visual C++ syntax has LINK50COMPAT for that, which stores
// 1 through r_oldformat.
R_SET(r_compact, PJ.old_import_format, 0, nullptr);
R_CALLARG(r_implib, LinkGlue_ImportLibName, nullptr, "path", nullptr, nullptr);
R_CALLARG(r_name, LinkGlue_DLLName, nullptr, "path", nullptr, nullptr);
R_SET(r_noimplib, PJ.no_import_library, 1, nullptr);
// The output name goes to OutputHandler from three entries: the native "o" and the Visual C++
// "OUT" and "Fe".
R_CALLARG(r_o, OutputHandler, nullptr, "file", nullptr, nullptr);
OPT(o_application, "application", G, &r_app, nullptr, "generate an application");
OPT(o_library, "library", G, &r_lib, nullptr, "generate a static library");
OPT(o_shared, "shared", G, &r_dll, nullptr, "generate a shared library (DLL)");
OPT(o_importlib, "importlib", G, &r_importlib, nullptr, "generate an import library only");
OPT(o_compact, "compact|compactimportlib", NO, &r_compact, nullptr, "generate the compact import library format");
OPT(o_implib, "implib", 0, &r_implib, nullptr, "name the import library");
OPT(o_name, "name", 0, &r_name, nullptr, "name the DLL an import library is for");
OPT(o_noimplib, "noimplib", 0, &r_noimplib, nullptr, "do not generate an import library for a DLL");
OPT(o_o, "o", ONCE, &r_o, nullptr, "name the output file");
LIST(l_project, "x86 Project Options\n", OL_LINKER, &o_application, &o_library, &o_shared, &o_importlib, &o_compact,
     &o_implib, &o_name, &o_noimplib, &o_o);

R_SET(r_oldformat, PJ.old_import_format, 1, nullptr);
GENERIC_T r_FmOpt = {{PT_CALLBACK, PF_OPTARG, "file", nullptr}, LinkGlue_MapName, nullptr, nullptr};
// As with the map option, the switch is set first and the optional file name follows, so "Fm"
// without a name still asks for a map.
R_SET(r_FmSet, LK.map_file, 1, &r_FmOpt);
OPT(o_APP, "APP", G, &r_app, nullptr, "generate an application");
OPT(o_LIB, "LIB", G, &r_lib, nullptr, "generate a static library");
OPT(o_DLL, "DLL", G, &r_dll, nullptr, "generate a shared library (DLL)");
OPT(o_IMPORTLIB, "IMPORTLIB", G, &r_importlib, nullptr, "generate an import library only");
OPT(o_IMPLIB, "IMPLIB", 0, &r_implib, nullptr, "name the import library");
OPT(o_COMPACT, "COMPACT|COMPACTIMPORTLIB", 0, &r_compact, nullptr, "generate the compact import library format");
OPT(o_NAME, "NAME", 0, &r_name, nullptr, "name the DLL an import library is for");
OPT(o_LINK50COMPAT, "LINK50COMPAT", 0, &r_oldformat, nullptr, "generate import libraries in the old format");
OPT(o_OUT, "O|OUT", ONCE, &r_o, nullptr, "name the output file");
OPT(o_Fe, "Fe", C | ONCE, &r_o, nullptr, "name the output file");
OPT(o_Fm, "Fm", C, &r_FmSet, nullptr, "generate link map file");
LIST(l_vcProject, "x86 Project Options\n", OL_LINKER, &o_APP, &o_LIB, &o_DLL, &o_IMPORTLIB, &o_IMPLIB, &o_COMPACT,
     &o_NAME, &o_LINK50COMPAT, &o_OUT, &o_Fe, &o_Fm);

// ===== Intel x86 COFF Options =====

R_NUM(r_filealign, CF.file_align, 0, 0, 0, "bytes", nullptr);
// Commit and reserve are separate fields with a record each. The native options set one value at a
// time, while the Visual C++ HEAP and STACK options fill both through the chained records further
// down.
R_NUM(r_heapcommit, CF.heap_commit, 0, 0, 0, "size", nullptr);
R_NUM(r_heapreserve, CF.heap_reserve, 0, 0, 0, "size", nullptr);
R_NUM(r_imagebase, CF.image_base, 0, 0, 0, "addr", nullptr);
// These masks are the characteristics bits of a Windows executable's header. Each record adds its
// bit to what is already there, so "trim,net" gives 0x10 plus 0x800, that is 0x810.
R_MASK(r_if_trim, CF.image_flags, 0x10, nullptr);
R_MASK(r_if_removable, CF.image_flags, 0x400, nullptr);
R_MASK(r_if_net, CF.image_flags, 0x800, nullptr);
R_MASK(r_if_system, CF.image_flags, 0x1000, nullptr);
R_MASK(r_if_up, CF.image_flags, 0x4000, nullptr);
// The WDM bit belongs to dll_flags and not to image_flags. In the image characteristics the same
// value 0x2000 marks a DLL, so storing it in the other field would change the kind of the image.
R_MASK(r_if_wdm, CF.dll_flags, 0x2000, nullptr);
OPT(o_if_trim, "trim", 0, &r_if_trim, nullptr, "aggressively trim working set");
OPT(o_if_removable, "removablerunfromswap|removable", 0, &r_if_removable, nullptr,
    "copy image to swap file when run from removable media");
OPT(o_if_net, "netrunfromswap|net", 0, &r_if_net, nullptr, "copy image to swap file when run from network");
OPT(o_if_system, "system", 0, &r_if_system, nullptr, "system file");
OPT(o_if_up, "uniprocessor|up", 0, &r_if_up, nullptr, "run only on a uniprocessor machine");
OPT(o_if_wdm, "wdmdriver|wdm", 0, &r_if_wdm, nullptr, "WDM driver");
LIST(l_imageflags, nullptr, OL_LIST_OF, &o_if_trim, &o_if_removable, &o_if_net, &o_if_system, &o_if_up, &o_if_wdm);
R_NUM(r_opsys2, CF.os_minor, 0, 0, 0, "minor", nullptr);
// The major number is read first and its record leads on to the minor one. For the numbers 4 and
// 10 os_major becomes 4 and os_minor becomes 10. The subsystem and user version chains below work
// the same way.
R_NUM(r_opsys, CF.os_major, 0, 0, 0, "major", &r_opsys2);
R_NUM(r_sectionalign, CF.section_align, 0, 0, 0, "bytes", nullptr);
R_NUM(r_stackcommit, CF.stack_commit, 0, 0, 0, "size", nullptr);
R_NUM(r_stackreserve, CF.stack_reserve, 0, 0, 0, "size", nullptr);
R_NUM(r_subsys2, CF.subsystem_minor, 0, 0, 0, "minor", nullptr);
R_NUM(r_subsys, CF.subsystem_major, 0, 0, 0, "major", &r_subsys2);
R_NUM(r_user2, CF.image_minor, 0, 0, 0, "minor", nullptr);
R_NUM(r_user, CF.image_major, 0, 0, 0, "major", &r_user2);
OPT(o_filealign, "filealign", 0, &r_filealign, nullptr, "specify file alignment");
OPT(o_heapcommit, "heapcommit", ONCE, &r_heapcommit, nullptr, "set heap commit size in kilobytes");
OPT(o_heapreserve, "heapreserve", ONCE, &r_heapreserve, nullptr, "set heap reserve size in kilobytes");
OPT(o_imagebase, "imagebase", ONCE, &r_imagebase, nullptr, "specify image base address");
OPTK(o_imageflags, "imageflags", 0, nullptr, l_imageflags, "specify image characteristics");
OPT(o_opsys, "opsys|opsysver", 0, &r_opsys, nullptr, "specify expected operating system version");
OPT(o_sectionalign, "sectionalign", 0, &r_sectionalign, nullptr, "specify section alignment");
OPT(o_stackcommit, "stackcommit", ONCE, &r_stackcommit, nullptr, "set stack commit size in kilobytes");
OPT(o_stackreserve, "stackreserve", ONCE, &r_stackreserve, nullptr, "set stack reserve size in kilobytes");
OPT(o_subsys, "subsys|subsysver", 0, &r_subsys, nullptr, "specify subsystem version");
OPT(o_user, "user|userver", 0, &r_user, nullptr, "specify user image version");
LIST(l_coff, "Intel x86 COFF Options\n", OL_LINKER, &o_filealign, &o_heapcommit, &o_heapreserve, &o_imagebase,
     &o_imageflags, &o_opsys, &o_sectionalign, &o_stackcommit, &o_stackreserve, &o_subsys, &o_user);

// BASE allows a size after the address. The size is parsed so that the syntax is accepted, but it
// goes to ignoredNumber and not to a panel field.
R_NUM(r_base2, gLinkGlue.ignoredNumber, 0, 0, 0, "size", nullptr);
R_NUM(r_base, CF.image_base, 0, 0, 0, "address", &r_base2);
R_MASK(r_driver_wdm, CF.dll_flags, 0x2000, nullptr);
R_MASK(r_driver_uponly, CF.image_flags, 0x4000, nullptr);
OPT(o_driver_wdm, "WDM", 0, &r_driver_wdm, nullptr, "WDM driver");
OPT(o_driver_uponly, "UPONLY", 0, &r_driver_uponly, nullptr, "run only on a uniprocessor machine");
LIST(l_driver, nullptr, OL_LIST_OF, &o_driver_wdm, &o_driver_uponly);
// This is the bit set by DRIVER itself, before its keywords are considered. With UPONLY added,
// image_flags gains 0x1000 plus 0x4000, that is 0x5000; with WDM, dll_flags gains 0x2000.
R_MASK(r_driver, CF.image_flags, 0x1000, nullptr);
R_NUM(r_heap2, CF.heap_commit, 0, 0, 0, "commit", nullptr);
// The order on the command line is reserve first, then commit, so the chain has to start with the
// reserve record. The numbers 1024 and 4 give a reserve of 1024 and a commit of 4 kilobytes;
// r_stack follows the same order.
R_NUM(r_heap, CF.heap_reserve, 0, 0, 0, "reserve", &r_heap2);
R_NUM(r_stack2, CF.stack_commit, 0, 0, 0, "commit", nullptr);
R_NUM(r_stack, CF.stack_reserve, 0, 0, 0, "reserve", &r_stack2);
OPT(o_swap_net, "NET", 0, &r_if_net, nullptr, "copy image to swap file when run from network");
OPT(o_swap_cd, "CD", 0, &r_if_removable, nullptr, "copy image to swap file when run from removable media");
// Both keywords may be given. NET adds 0x800 and CD adds 0x400, using the same records as the
// native image flags, which makes 0xC00 together.
LIST(l_swaprun, nullptr, OL_LIST_OF, &o_swap_net, &o_swap_cd);
OPT(o_ws_aggressive, "AGGRESSIVE", 0, &r_if_trim, nullptr, "aggressively trim working set");
LIST(l_ws, nullptr, OL_LIST_OF, &o_ws_aggressive);
OPT(o_ALIGN, "ALIGN", 0, &r_sectionalign, nullptr, "specify section alignment");
OPT(o_BASE, "BASE", 0, &r_base, nullptr, "specify image base address");
// The keyword list is optional, so DRIVER alone is valid and sets just the bit in r_driver.
Option o_DRIVER = {"DRIVER", OF_SUBLIST | OF_SUBLIST_OPTIONAL, &r_driver, &l_driver, nullptr, "generate a driver"};
OPT(o_FILEALIGN, "FILEALIGN", 0, &r_filealign, nullptr, "specify file alignment");
OPT(o_HEAP, "HEAP", 0, &r_heap, nullptr, "set heap reserve and commit sizes in kilobytes");
OPT(o_OPSYSID, "OPSYSID", 0, &r_opsys, nullptr, "specify expected operating system version");
OPT(o_STACK, "STACK", 0, &r_stack, nullptr, "set stack reserve and commit sizes in kilobytes");
OPTK(o_SWAPRUN, "SWAPRUN", 0, nullptr, l_swaprun, "copy image to swap file");
OPT(o_VERSION, "VERSION||USERID", 0, &r_user, nullptr, "specify image version");
OPTK(o_WS, "WS", 0, nullptr, l_ws, "working set options");
LIST(l_vcCoff, "Intel x86 COFF Options\n", OL_LINKER, &o_ALIGN, &o_BASE, &o_DRIVER, &o_FILEALIGN, &o_HEAP, &o_OPSYSID,
     &o_STACK, &o_SWAPRUN, &o_VERSION, &o_WS);

// ===== Debugging Control Options =====

R_SET(r_g2, LK.full_paths, 1, nullptr);
// The short option turns on debugging information and full source paths. It does not mark a format
// as chosen, so debugFormatChosen still tells whether the user named one.
R_SET(r_g, CL.debugInfo, 1, &r_g2);
// This tail is shared by the records that pick a format: CodeView, new CodeView and the SYM file.
// Switches such as "full" and "inlines" do not pick one and so do not lead here; a new format
// record should.
R_SET(r_chosen, gLinkGlue.debugFormatChosen, 1, nullptr);
R_SET(r_sym_off, CL.debugInfo, 0, nullptr);
R_SET(r_sym_full, LK.full_paths, 1, nullptr);
R_SET(r_sym_cv, LK.debug_format, 1, &r_chosen);
R_SET(r_sym_cvn, LK.debug_format, 2, &r_chosen);
// The SYM file has a field of its own, separate from debug_format. Asking for "codeview" and
// "macsym" together therefore sets debug_format to 1 and sym_output to 1, and neither cancels the
// other.
R_SET(r_sym_mac, LK.sym_output, 1, &r_chosen);
R_SET(r_sym_inlines, LK.inline_debug, 1, nullptr);
OPT(o_sym_off, "off", G, &r_sym_off, nullptr, "do not generate debugging information");
// No record is needed, because the enclosing option already sets debugInfo to 1 through r_sym. For
// "off" to work, that store has to come before the keyword's own store of 0.
OPT(o_sym_on, "on", G | ND, nullptr, nullptr, "turn on debugging information");
OPT(o_sym_full, "full|fullpath", G, &r_sym_full, nullptr, "record source files by their full paths");
OPT(o_sym_cv, "codeview", G, &r_sym_cv, nullptr, "generate CodeView-compatible debugging information");
OPT(o_sym_cvn, "codeview_new", G, &r_sym_cvn, nullptr, "generate new CodeView-compatible debugging information");
OPT(o_sym_mac, "macsym", G, &r_sym_mac, nullptr, "generate a .SYM file");
OPT(o_sym_inlines, "inlines", G, &r_sym_inlines, nullptr, "debugging of inlined functions");
// Scopes have no field of their own: the keyword uses the record of "codeview_new", so it selects
// debug_format 2 and marks the format as chosen.
OPT(o_sym_scopes, "scopes", G, &r_sym_cvn, nullptr, "emit local variable scopes");
LIST(l_sym, nullptr, OL_LIST_OF, &o_sym_off, &o_sym_on, &o_sym_full, &o_sym_cv, &o_sym_cvn, &o_sym_mac, &o_sym_inlines,
     &o_sym_scopes);
R_SET(r_sym, CL.debugInfo, 1, nullptr);
R_PATH(r_osym4, EX.sym_file, 1, "filename", nullptr);
R_SET(r_osym3, LK.sym_output, 1, &r_osym4);
R_SET(r_osym2, gLinkGlue.debugFormatChosen, 1, &r_osym3);
// Naming a SYM file implies all that it needs. The chain turns on debugInfo, marks the format as
// chosen, sets sym_output and at last stores the path in sym_file, so no further debugging option
// is required.
R_SET(r_osym, CL.debugInfo, 1, &r_osym2);
OPT(o_g, "g", G | C, &r_g, nullptr, "generate debugging information; same as '-sym on'");
OPTK(o_sym, "sym", G | ND, &r_sym, l_sym, "choose the debugging information");
OPT(o_osym, "osym", ONCE, &r_osym, nullptr, "write a SYM file named 'filename'");
LIST(l_debugging, "Debugging Control Options\n", OL_LINKER, &o_g, &o_sym, &o_osym);

// Unlike r_g, this record sets debugInfo alone and does not ask for full source paths.
R_SET(r_Qlf, CL.debugInfo, 1, nullptr);
R_SET(r_release3, LK.checksum, 1, nullptr);
R_SET(r_release2, LK.debug_format, 0, &r_release3);
// RELEASE undoes the debugging choices and prepares the image in one chain: debugInfo becomes 0,
// debug_format becomes 0 and checksum becomes 1. It leaves sym_output and debugFormatChosen
// unchanged.
R_SET(r_release, CL.debugInfo, 0, &r_release2);
OPT(o_debug_full, "FULL", 0, nullptr, nullptr, "full debugging information");
OPT(o_debug_any, "", 0, &r_ignored, nullptr, nullptr);
LIST(l_debug, nullptr, OL_ONE_OF | OL_VARIABLE, &o_debug_full, &o_debug_any);
OPT(o_dt_off, "off", G, &r_sym_off, nullptr, "do not generate debugging information");
OPT(o_dt_on, "on", G | ND, nullptr, nullptr, "turn on debugging information");
// This keyword is accepted without a record. It stores no format and leaves debugFormatChosen
// alone; debugInfo is set by the enclosing DEBUGTYPE option.
OPT(o_dt_coff, "coff", G, nullptr, nullptr, "COFF debugging information");
OPT(o_dt_cv, "codeview||cv", G, &r_sym_cv, nullptr, "generate CodeView-compatible debugging information");
OPT(o_dt_mac, "macsym||kx", G, &r_sym_mac, nullptr, "generate a .SYM file");
OPT(o_dt_full, "fullpath", G, &r_sym_full, nullptr, "record source files by their full paths");
LIST(l_debugtype, nullptr, OL_LIST_OF, &o_dt_off, &o_dt_on, &o_dt_coff, &o_dt_cv, &o_dt_mac, &o_dt_full);
OPT(o_Yd, "Yd|Zi|Zd", G | C, &r_g, nullptr, "generate debugging information");
// DEBUG without a keyword is valid and behaves like the native "g", since both use r_g. The
// keyword FULL has no record and adds nothing to that.
Option o_DEBUG = {
    "DEBUG", OF_GLOBAL | OF_SUBLIST | OF_SUBLIST_OPTIONAL, &r_g, &l_debug, nullptr, "generate debugging information"};
OPT(o_Qlf, "Qlf", C, &r_Qlf, nullptr, "generate debugging information");
OPTK(o_DEBUGTYPE, "DEBUGTYPE||SYM", G | ND, &r_sym, l_debugtype, "choose the debugging information");
OPT(o_OUTSYM, "OUTSYM", ONCE, &r_osym, nullptr, "write a SYM file named 'filename'");
OPT(o_RELEASE, "RELEASE", G, &r_release, nullptr, "no debugging information; set the checksum");
LIST(l_vcDebugging, "Debugging Control Options\n", OL_LINKER, &o_Yd, &o_DEBUG, &o_Qlf, &o_DEBUGTYPE, &o_OUTSYM,
     &o_RELEASE);

// ===== Warning Options =====

R_CALLARG(r_warn, LinkGlue_Warnings, nullptr, "level", nullptr, nullptr);
// All the keywords share one record with a null data pointer, so LinkGlue_Warnings has just the
// option name, the value and the flags to tell them apart. The spellings here must stay in step
// with what it expects.
OPT(o_w_off, "off||quiet", G, &r_warn, nullptr, "turn off all warnings");
OPT(o_w_on, "on", G, &r_warn, nullptr, "turn on warnings");
OPT(o_w_cmdline, "cmdline", G, &r_warn, nullptr, "warnings about the command line");
OPT(o_w_err, "err|error|iserr|iserror", G, &r_warn, nullptr, "treat warnings as errors");
OPT(o_w_display, "display|dump", G, &r_warn, nullptr, "display list of active warnings");
LIST(l_w, nullptr, OL_LIST_OF, &o_w_off, &o_w_on, &o_w_cmdline, &o_w_err, &o_w_display);
OPTK(o_w, "w|warn|warnings", G, nullptr, l_w, "warning options");
LIST(l_warnings, "Warning Options\n", OL_LINKER | OL_DISASSEMBLER, &o_w);
// The Visual C++ form takes a level instead of keywords, but it ends in the same handler as they
// do.
OPT(o_WARN, "WARN", G, &r_warn, nullptr, "set warning level (0-9)");
LIST(l_vcWarnings, "Warning Options\n", OL_LINKER | OL_DISASSEMBLER, &o_WARN);

// ===== Disassembler Options (the linker executes every keyword) =====

int ShowAll(const char *, void *data, const char *, int)
{
    // The panel is treated as raw bytes, which ties this function to the field order of
    // X86DisassemblerPanel. The code relies on the switches being one byte each and lying next to
    // one another.
    uint8_t *bytes = reinterpret_cast<uint8_t *>(&DS);
    // Both ends are included, so 18 bytes are written, and the records below name 18 different
    // switches. Bytes 0 and 1 are kept. If a switch is added, moved or widened in the panel, these
    // limits have to be changed too.
    for (int i = 2; i <= 19; ++i)
        bytes[i] = data ? 1 : 0;
    return 1;
}
R_CALL(r_show_none, ShowAll, nullptr, nullptr);
// ShowAll tests just whether the data pointer is null, so any non-null pointer means "set all".
// The text it points to is not read, but replacing it with null would turn "all" into "none".
R_CALL(r_show_all, ShowAll, "", nullptr);
R_SET(r_show_code, DS.show_code, 1, nullptr);
R_SET(r_show_comments, DS.show_comments, 1, nullptr);
R_SET(r_show_data, DS.show_data, 1, nullptr);
R_SET(r_show_debug, DS.show_debug, 1, nullptr);
R_SET(r_show_exceptions, DS.show_exceptions, 1, nullptr);
R_SET(r_show_headers2, DS.show_section_headers, 1, nullptr);
// Asking for headers sets both header switches, while "sheaders" sets the section one alone.
R_SET(r_show_headers, DS.show_headers, 1, &r_show_headers2);
R_SET(r_show_sheaders, DS.show_section_headers, 1, nullptr);
R_SET(r_show_hex, DS.show_hex, 1, nullptr);
R_SET(r_show_names2, DS.show_definitions, 1, nullptr);
// This pair stands for "syms" and "defs" together, each of which also has a record of its own
// below for separate use.
R_SET(r_show_names, DS.show_symbols, 1, &r_show_names2);
R_SET(r_show_syms, DS.show_symbols, 1, nullptr);
R_SET(r_show_defs, DS.show_definitions, 1, nullptr);
R_SET(r_show_raw, DS.show_raw, 1, nullptr);
R_SET(r_show_allraw2, DS.show_all_raw, 1, nullptr);
// The extended hex dump also needs the plain one, so the chain sets show_raw before show_all_raw.
// The "raw" keyword sets the first alone.
R_SET(r_show_allraw, DS.show_raw, 1, &r_show_allraw2);
R_SET(r_show_relocs2, DS.show_reloc_tables, 1, nullptr);
// Relocations work in the same way: "relocs" sets the switch for resolved references and the one
// for the tables, and "reloctabs" sets just the latter.
R_SET(r_show_relocs, DS.show_relocs, 1, &r_show_relocs2);
R_SET(r_show_reloctabs, DS.show_reloc_tables, 1, nullptr);
R_SET(r_show_source, DS.show_source, 1, nullptr);
R_SET(r_show_locals, DS.show_locals, 1, nullptr);
// This record writes the same field as r_show_exceptions, so "xtables" and "exceptions" are two
// names for one switch.
R_SET(r_show_xtables, DS.show_exceptions, 1, nullptr);
R_SET(r_show_unmangled, DS.show_unmangled, 1, nullptr);
R_SET(r_show_verbose, DS.show_verbose, 1, nullptr);
// The keyword clears every switch and is meant to come first. In "only,code,data" the two later
// keywords set their switches again, which leaves those two on and the other 16 off; in
// "code,only" the code switch would be lost.
OPT(o_show_only, "only|none", 0, &r_show_none, nullptr, "as in '~~show none' or, e.g.,\r'~~show only,code,data'");
OPT(o_show_all, "all", 0, &r_show_all, nullptr, "show everything");
OPT(o_show_code, "code|text", NO, &r_show_code, nullptr, "show disassembly of code sections");
OPT(o_show_comments, "comments", NO, &r_show_comments, nullptr,
    "show comments showing jump targets and decimal values");
OPT(o_show_data, "data", NO, &r_show_data, nullptr, "show data sections");
OPT(o_show_debug, "debug", NO, &r_show_debug, nullptr, "show debugging information");
OPT(o_show_exceptions, "exceptions", NO, &r_show_exceptions, nullptr, "show exception tables");
OPT(o_show_headers, "headers", NO, &r_show_headers, nullptr, "show object and section headers");
OPT(o_show_sheaders, "sheaders", NO, &r_show_sheaders, nullptr, "show section headers");
OPT(o_show_hex, "hex", NO, &r_show_hex, nullptr,
    "show addresses and opcodes in code disassembly; implies '~~show code'");
OPT(o_show_names, "names", NO, &r_show_names, nullptr, "same as ~~show syms,defs");
OPT(o_show_syms, "syms|symbols", NO, &r_show_syms, nullptr, "show symbol and string tables");
OPT(o_show_defs, "defs", NO, &r_show_defs, nullptr, "show symbol definition labels in code and data");
OPT(o_show_raw, "raw", NO, &r_show_raw, nullptr, "show sections as hex dumps");
OPT(o_show_allraw, "allraw", NO, &r_show_allraw, nullptr, "show displayed and undisplayed sections as hex dumps");
OPT(o_show_relocs, "relocs", NO, &r_show_relocs, nullptr,
    "show relocation tables and resolve relocatable symbol references");
OPT(o_show_reloctabs, "reloctabs", NO, &r_show_reloctabs, nullptr, "show relocation tables");
OPT(o_show_source, "source", NO, &r_show_source, nullptr,
    "show source in disassembly (for objects compiled with debugging information only); implies '~~show code'");
OPT(o_show_locals, "locals", NO, &r_show_locals, nullptr,
    "resolve local symbol references in code when debug info is available");
OPT(o_show_xtables, "xtables", NO | SEC, &r_show_xtables, nullptr, "show exception tables");
OPT(o_show_unmangled, "unmangled", NO, &r_show_unmangled, nullptr,
    "unmangle symbols as often as possible (otherwise, only at definition point)");
OPT(o_show_verbose, "verbose", NO, &r_show_verbose, nullptr, "show verbose information");
LIST(l_show, nullptr, OL_LIST_OF, &o_show_only, &o_show_all, &o_show_code, &o_show_comments, &o_show_data,
     &o_show_debug, &o_show_exceptions, &o_show_headers, &o_show_sheaders, &o_show_hex, &o_show_names, &o_show_syms,
     &o_show_defs, &o_show_raw, &o_show_allraw, &o_show_relocs, &o_show_reloctabs, &o_show_source, &o_show_locals,
     &o_show_xtables, &o_show_unmangled, &o_show_verbose);
OPTK(o_show, "show", 0, nullptr, l_show, "specify disassembly options");
// The disassembler list exists once and closes both tables below, so the show keywords are the
// same in either syntax.
LIST(l_disassembler, "Disassembler Options\n", OL_LINKER | OL_DISASSEMBLER, &o_show);

}  // namespace

// Both tables hold the same eight topics in the same order, so an index means the same group in
// either syntax. The bound is fixed by kLinkOptionListCount: an entry too many does not compile,
// but one too few leaves a null pointer at the end.
OptionList *const gLinkNativeOptionLists[kLinkOptionListCount] = {
    &l_general, &l_cmdline, &l_x86linker, &l_project, &l_coff, &l_debugging, &l_warnings, &l_disassembler,
};
// A list added to one table needs a counterpart at the same position in the other, together with a
// new value of the shared count.
OptionList *const gLinkVCOptionLists[kLinkOptionListCount] = {
    &l_vcGeneral, &l_vcCmdline, &l_vcX86linker, &l_vcProject, &l_vcCoff, &l_vcDebugging, &l_vcWarnings, &l_disassembler,
};
