// The native syntax's option lists 2 to 12.
#include "qzcomp/CompilerOptionTables.h"

#include "Src/Library/ParserHelpers-cc.h"
#include "Src/Library/ParserHelpers.h"
#include "Src/Plugin/ParserState.h"
#include "qzcomp/CompGlueHandlers.h"
#include "qzcomp/CompilerCodes.h"
#include "qzcomp/CompilerPanels.h"
#include "Src/Plugin/OptionTableMacros.h"
#include "qzcomp/SharedOptionRecords.h"

namespace {

// The local-scopes request: the value follows the negation.
int localScopes(const char *, void *, const char *, int flags)
{
    // Two values are needed: one says that scopes were mentioned at all, the other which way.
    // Otherwise 'noscopes', which stores 0, could not be told from a command line that says
    // nothing about scopes.
    gCompGlue_LocalScopesSet = 1;
    gCompGlue_LocalScopesValue = (flags & PARAMPARSEFLAGS_NEGATED) ? 0 : 1;
    return 1;
}

// ===== 2. Preprocessing, Precompiling, and Input File Control Options =====

R_SET(r_convertpaths, CLC.keepIncludeNames, 0, nullptr);

// Declared before its options because the references run both ways: a keyword made with OPTX names
// the list it excludes the others in, and the list holds the address of the keyword. The same
// pattern returns below for l_enc, l_ansi, l_proc and other lists, and a new list of exclusive
// keywords needs the same declaration in front of it.
extern OptionList l_cwd;
OPTX(o_cwd_proj, "proj", 0, &shared::r_cwd0, nullptr, l_cwd, "search the current directory first");
OPTX(o_cwd_source, "source", 0, &shared::r_cwd1, nullptr, l_cwd, "search the source file's directory first");
OPTX(o_cwd_explicit, "explicit", 0, &shared::r_cwd2, nullptr, l_cwd, "search only the paths given with '-I' or '-ir'");
OPTX(o_cwd_include, "include", 0, &shared::r_cwd3, nullptr, l_cwd, "search the directory of the including file first");
LIST(l_cwd, nullptr, OL_ONE_OF | OL_COMPILER, &o_cwd_proj, &o_cwd_source, &o_cwd_explicit, &o_cwd_include);

// Used by three options: -defaults and -stdinc in this list, and -defaults in the linker list
// further down. They write one variable, so the last of them on the command line decides.
R_SET(r_stdpaths, gCompGlue_StandardPaths, 1, nullptr);
R_SET(r_notfromenv2, gCompGlue_StandardPaths, 1, nullptr);
// Makes two settings: environment paths are turned off, then r_notfromenv2 turns the standard
// paths on. -notfromenv thus also brings back standard paths that an earlier -nostdinc had
// removed.
R_SET(r_notfromenv, gCompGlue_NoEnvironmentPaths, 1, &r_notfromenv2);
R_CALL(
    r_EPprefix, PrefixTextHandler,
    "#pragma simple_prepdump on\n#pragma line_prepdump off\n#pragma space_prepdump off\n#pragma pragma_prepdump off\n",
    nullptr);
R_CALL(r_EPstage, StageHandler, "Pp", &r_EPprefix);
R_SET(r_EP, CL.state, 2, &r_EPstage);

// The number at the end of a record's name is the value it stores, 0 for ASCII up to 6 for
// ISO-2022-JP. The keywords exclude one another because they write the same field.
extern OptionList l_enc;
R_SET(r_enc0, PP.encoding, 0, nullptr);
R_SET(r_enc1, PP.encoding, 1, nullptr);
R_SET(r_enc2, PP.encoding, 2, nullptr);
R_SET(r_enc3, PP.encoding, 3, nullptr);
R_SET(r_enc4, PP.encoding, 4, nullptr);
R_SET(r_enc5, PP.encoding, 5, nullptr);
R_SET(r_enc6, PP.encoding, 6, nullptr);
OPTX(o_enc_ascii, "ascii", 0, &r_enc0, nullptr, l_enc, "ASCII source text");
// A '|' in a name separates spellings of one keyword: autodetect, multibyte and mb are the same
// entry and all store 1.
OPTX(o_enc_auto, "autodetect|multibyte|mb", 0, &r_enc1, nullptr, l_enc,
     "tell UTF-8 and multibyte text apart by their bytes");
OPTX(o_enc_system, "system", 0, &r_enc2, nullptr, l_enc, "use the system locale");
OPTX(o_enc_utf8, "UTF8|UTF-8", 0, &r_enc3, nullptr, l_enc, "UTF-8 source text");
OPTX(o_enc_sjis, "SJIS|Shift-JIS|ShiftJIS", 0, &r_enc4, nullptr, l_enc, "Shift-JIS source text");
OPTX(o_enc_eucjp, "EUCJP|EUC-JP", 0, &r_enc5, nullptr, l_enc, "EUC-JP source text");
OPTX(o_enc_iso2022, "ISO2022JP|ISO-2022-JP", 0, &r_enc6, nullptr, l_enc, "ISO-2022-JP source text");
LIST(l_enc, nullptr, OL_ONE_OF | OL_COMPILER, &o_enc_ascii, &o_enc_auto, &o_enc_system, &o_enc_utf8, &o_enc_sjis,
     &o_enc_eucjp, &o_enc_iso2022);

R_SET(r_forcecompile, CLC.compileIgnored, 1, nullptr);
R_SET(r_gccinc3, CLC.includeSearch, 3, nullptr);
R_SET(r_gccinc2, parseopts.gccincGiven, 1, &r_gccinc3);
// -gccinc writes three fields in a row: systemIncludes and gccincGiven become 1 and includeSearch
// becomes 3. The middle one records that the request came from -gccinc, which systemIncludes alone
// cannot tell, since -I- sets it too.
R_SET(r_gccinc, parseopts.systemIncludes, 1, &r_gccinc2);
R_SET(r_gccdep, CLC.depsNextToOutput, 1, nullptr);
R_SET(r_iminus3, parseopts.iMinusGiven, 1, &shared::r_iminus4);
R_SET(r_iminus2, parseopts.systemIncludes, 1, &r_iminus3);
// -I- begins with a handler call and then sets systemIncludes, the field it shares with -gccinc,
// and iMinusGiven, which is its own mark. The end of the chain is a shared record.
R_CALL(r_iminus, IncludeSwapHandler, nullptr, &r_iminus2);
R_SET(r_keepobj, CLC.keepObjects, 1, nullptr);

R_SET(r_pp_break, PP.break_prepdump, 1, nullptr);
R_SET(r_pp_line, PP.line_prepdump, 1, &r_pp_break);
R_SET(r_pp_full, PP.fullpath_prepdump, 1, &r_pp_break);
R_SET(r_pp_pragma, PP.pragma_prepdump, 1, &r_pp_break);
R_SET(r_pp_comment, PP.keepcomments, 1, &r_pp_break);
R_SET(r_pp_space, PP.space_prepdump, 1, &r_pp_break);
OPT(o_pp_break, "break", NO, &r_pp_break, nullptr, "write markers where the file or the line changes");
OPT(o_pp_line, "line", NO, &r_pp_line, nullptr, "write the markers as #line directives, else as comments");
OPT(o_pp_full, "full|fullpath", NO, &r_pp_full, nullptr, "name files in the markers by their full paths");
OPT(o_pp_pragma, "pragma", NO, &r_pp_pragma, nullptr, "keep #pragma directives");
OPT(o_pp_comment, "comment", NO, &r_pp_comment, nullptr, "keep comments");
OPT(o_pp_space, "space", NO, &r_pp_space, nullptr, "copy the white space before each token from the source");
LIST(l_ppopt, nullptr, OL_COMPILER, &o_pp_break, &o_pp_line, &o_pp_full, &o_pp_pragma, &o_pp_comment, &o_pp_space);

// Not a list of keywords that a user can type: it has no header and no option takes it as its
// sublist. It serves to relate two top-level options, -precompile and -noprecompile, as
// alternatives that exclude each other.
extern OptionList l_precompile_conflicts;
OPT(o_browse, "browse", G | SEC | T_C, &shared::r_browse, nullptr, "write browse data to <output>.brs");
// Several entries are second names that share a record but have their own help: -nolink uses
// r_build like -c, -make uses r_M like -M, -preprocess uses r_E like -E, and -prefix uses
// r_include like -include. A change to such a record changes both options.
OPT(o_c, "c", G | T_C, &shared::r_build, nullptr, "compile only, do not link");
OPT(o_codegen, "codegen", G | NO | T_C, &shared::r_stageCg, nullptr, "generate object code");
OPT(o_convertpaths, "convertpaths", G | NO | T_C, &r_convertpaths, nullptr,
    "interpret #include filepaths specified for a foreign operating system");
OPTK(o_cwd, "cwd", T_C, nullptr, l_cwd, "specify #include searching semantics");
OPT(o_D, "D|d|define", C | PFX | T_C, &shared::r_define, nullptr,
    "define symbol 'name' to 'value' if specified, else '1'");
// Unlike -stdinc, which carries T_C alone, this spelling also carries T_L, the linker's bit,
// though both use r_stdpaths. That is why -defaults is passed on and -stdinc is not.
OPT(o_defaults, "defaults", G | NO | T_C | T_L, &r_stdpaths, nullptr,
    "same as '-[no]stdinc'; also passed to the linker");
OPT(o_notfromenv, "notfromenv", G | T_C | T_L, &r_notfromenv, nullptr,
    "take the default paths from the installation, not from the environment");
OPT(o_dis, "dis|disassemble", G | T_ALL, &shared::r_dis, nullptr,
    "write a disassembly of the files to standard output");
OPT(o_E, "E", G | C | T_C, &shared::r_E, nullptr, "write the preprocessed sources to standard output");
OPT(o_EP, "EP", G | C | T_C, &r_EP, nullptr, "preprocess without line markers");
OPTK(o_enc, "enc|encoding", T_C, nullptr, l_enc, "choose the encoding of source files");
OPT(o_ext, "ext", G | T_C, &shared::r_ext, nullptr, "specify extension for generated object files");
OPT(o_force_compile, "force_compile", G | NO | SEC | T_C, &r_forcecompile, nullptr,
    "compile files whose extension is not known");
OPT(o_gccinc, "gccinc|gccincludes", G | T_C, &r_gccinc, nullptr, "search for included files the way GCC does");
OPT(o_gccdep, "gccdep|gccdepends", G | NO | T_C, &r_gccdep, nullptr,
    "put the dependency file of -MD or -MMD beside the output file, named after it");
OPT(o_iminus, "i-|I-", G | T_C, &r_iminus, nullptr, "change target for '-I' access paths to the system list");
OPT(o_I, "I|i", G | C | PFX | T_C, &shared::r_I, nullptr, "append access path to current #include list");
OPT(o_include, "include", T_C, &shared::r_include, nullptr,
    "prefix text file or precompiled header onto all source files");
OPT(o_ir, "ir", G | T_C, &shared::r_ir, nullptr, "append a recursive access path to current #include list");
OPT(o_keepobj, "keepobj|keepobjects", G | NO | T_C, &r_keepobj, nullptr, "keep the object files after the link");
OPT(o_linkername, "linkername", G | SEC | T_C, &shared::r_linkername, nullptr, "run the named program as the linker");
OPT(o_M, "M", G | C | T_C, &shared::r_M, nullptr,
    "scan source files for dependencies and emit Makefile, do not generate object code");
OPT(o_MM, "MM", G | C | T_C, &shared::r_MM, nullptr, "like -M, but do not list system include files");
OPT(o_MD, "MD", G | C | T_C, &shared::r_MD, nullptr,
    "like -M, but write dependency map to a file and generate object code");
OPT(o_MMD, "MMD", G | C | T_C, &shared::r_MMD, nullptr, "like -MD, but do not list system include files");
OPT(o_make, "make", G | T_C, &shared::r_M, nullptr, "same as -M");
OPT(o_nofail, "nofail", T_C, &shared::r_nofail, nullptr, "continue working after errors in earlier files");
OPT(o_nolink, "nolink", G | T_C, &shared::r_build, nullptr, "compile only, do not link");
OPTX(o_noprecompile, "noprecompile", T_C, &shared::r_noprecompile, nullptr, l_precompile_conflicts,
     "never precompile a file because of its extension");
OPT(o_nosyspath, "nosyspath", G | T_C, &shared::r_nosyspath, nullptr,
    "treat #include <...> like #include \"...\"; always search both user and system path lists");
OPT(o_o, "o", T_C, &shared::r_o, nullptr, "specify output filename or directory for object file(s) or text output");
OPT(o_P, "P", G | C | T_C, &shared::r_P, nullptr, "write the preprocessed text to a file instead of compiling");
OPTX(o_precompile, "precompile", T_C, &shared::r_precompile, nullptr, l_precompile_conflicts,
     "make a precompiled header from the source");
OPT(o_preprocess, "preprocess", G | T_C, &shared::r_E, nullptr, "write the preprocessed sources to standard output");
OPTK(o_ppopt, "ppopt", T_C, nullptr, l_ppopt, "choose the form of preprocessed output");
OPT(o_prefix, "prefix", T_C, &shared::r_include, nullptr,
    "prefix text file or precompiled header onto all source files");
OPT(o_S, "S", G | C | T_ALL, &shared::r_S, nullptr, "write a disassembly to a file instead of linking");
OPT(o_stdinc, "stdinc", G | NO | T_C, &r_stdpaths, nullptr, "use standard system include paths");
OPT(o_U, "U|u|undefine", C | PFX | T_C, &shared::r_U, nullptr, "undefine symbol 'name'");
LIST(l_precompile_conflicts, nullptr, 0, &o_noprecompile, &o_precompile);

// The options are private to the unnamed namespace and are reached by way of this list, so a new
// one has to be added here as well as defined. o_noprecompile and o_precompile stand here too,
// because l_precompile_conflicts does not make them available.
LIST(l_preprocessing, "Preprocessing, Precompiling, and Input File Control Options\n", OL_COMPILER, &o_browse, &o_c,
     &o_codegen, &o_convertpaths, &o_cwd, &o_D, &o_defaults, &o_notfromenv, &o_dis, &o_E, &o_EP, &o_enc, &o_ext,
     &o_force_compile, &o_gccinc, &o_gccdep, &o_iminus, &o_I, &o_include, &o_ir, &o_keepobj, &o_linkername, &o_M, &o_MM,
     &o_MD, &o_MMD, &o_make, &o_nofail, &o_nolink, &o_noprecompile, &o_nosyspath, &o_o, &o_P, &o_precompile,
     &o_preprocess, &o_ppopt, &o_prefix, &o_S, &o_stdinc, &o_U);

// ===== 3. Front-End C/C++ Language Options =====

extern OptionList l_ansi;
// The -ansi keywords are chains over the same fields. 'off' stores 0 in only_std_keywords,
// enumsalwaysint and ANSI_strict; 'strict' stores 1 in all three; 'on' stores 1 and 0 in the first
// two and ends in a shared record. No keyword leaves the first two fields alone, so a later -ansi
// also replaces an earlier -stdkeywords or -enum.
R_SET(r_ansi_off3, CC.ANSI_strict, 0, nullptr);
R_SET(r_ansi_off2, CC.enumsalwaysint, 0, &r_ansi_off3);
R_SET(r_ansi_off, CC.only_std_keywords, 0, &r_ansi_off2);
R_SET(r_ansi_on2, CC.enumsalwaysint, 0, &shared::r_ansi_on3);
R_SET(r_ansi_on, CC.only_std_keywords, 1, &r_ansi_on2);
R_SET(r_ansi_strict3, CC.ANSI_strict, 1, nullptr);
R_SET(r_ansi_strict2, CC.enumsalwaysint, 1, &r_ansi_strict3);
R_SET(r_ansi_strict, CC.only_std_keywords, 1, &r_ansi_strict2);
OPTX(o_ansi_off, "off", 0, &r_ansi_off, nullptr, l_ansi, "-stdkeywords off, -enum min and -strict off together");
OPTX(o_ansi_on, "on|relaxed", 0, &r_ansi_on, nullptr, l_ansi, "-stdkeywords on, -enum min and -strict on together");
OPTX(o_ansi_strict, "strict", 0, &r_ansi_strict, nullptr, l_ansi, "-stdkeywords on, -enum int and -strict on together");
LIST(l_ansi, nullptr, OL_ONE_OF | OL_COMPILER, &o_ansi_off, &o_ansi_on, &o_ansi_strict);

R_ONOFF(r_ARM, CC.ARM_scoping, nullptr);
R_ONOFF(r_bool, CC.bool_support, nullptr);

extern OptionList l_char;
R_SET(r_char_signed, CC.unsigned_char, 0, nullptr);
OPTX(o_char_signed, "signed", 0, &r_char_signed, nullptr, l_char, "plain 'char' is signed");
OPTX(o_char_unsigned, "unsigned", 0, &shared::r_char_unsigned, nullptr, l_char, "plain 'char' is unsigned");
LIST(l_char, nullptr, OL_ONE_OF | OL_COMPILER, &o_char_signed, &o_char_unsigned);

R_ONOFF(r_cppexc, CC.exceptions, nullptr);

extern OptionList l_dialect;
R_SET(r_dialect_c99, CC.c99, 1, nullptr);
OPTX(o_dialect_c, "c", 0, &shared::r_dialect_c, nullptr, l_dialect, "compile every source as C");
OPTX(o_dialect_cpp, "c++", 0, &shared::r_dialect_cpp, nullptr, l_dialect, "compile every source as C++");
OPTX(o_dialect_ecpp, "ec++", 0, &shared::r_dialect_ecpp, nullptr, l_dialect,
     "compile as C++ and warn about what Embedded C++ leaves out");
// Has no record, so the keyword is recognized but stores nothing, and its text gives the reason.
// It still belongs to the exclusive set of dialects.
OPTX(o_dialect_objc, "objc", IGN, nullptr, nullptr, l_dialect, "Objective C no longer supported on this target");
OPTX(o_dialect_c99, "c99", 0, &r_dialect_c99, nullptr, l_dialect, "compile C by the C99 rules");
LIST(l_dialect, nullptr, OL_ONE_OF | OL_COMPILER, &o_dialect_c, &o_dialect_cpp, &o_dialect_ecpp, &o_dialect_objc,
     &o_dialect_c99);

extern OptionList l_enum;
// Writes enumsalwaysint, one of the fields behind -ansi, so order counts: '-ansi strict -enum min'
// ends with 0 and keeps the other strict settings, while '-enum min -ansi strict' ends with 1.
R_SET(r_enum_min, CC.enumsalwaysint, 0, nullptr);
OPTX(o_enum_min, "min", 0, &r_enum_min, nullptr, l_enum, "make each enumeration type as small as its values allow");
OPTX(o_enum_int, "int", 0, &shared::r_enum_int, nullptr, l_enum, "make every enumeration type the size of int");
LIST(l_enum, nullptr, OL_ONE_OF | OL_COMPILER, &o_enum_min, &o_enum_int);

R_CALLARG(r_flag, PragmaFlagHandler, nullptr, "pragma", nullptr, nullptr);
R_ONOFF(r_gccext, CC.gcc_extensions, nullptr);

// The inlining keywords work on overlapping fields. 'on', 'auto', 'all', 'always', 'deferred' and
// 'level' include a record that clears dont_inline, because without it an earlier '-inline none'
// would stay in force and the new keyword would have no effect.
R_SET(r_inl_on2, CC.inline_depth, 0, nullptr);
R_SET(r_inl_on, CC.dont_inline, 0, &r_inl_on2);
// 0xFFFF lies outside the 0 to 8 that '-inline level' takes, so the depth stored by 'none' cannot
// be confused with one given by the user.
R_SET(r_inl_none2, CC.inline_depth, 0xFFFF, nullptr);
R_SET(r_inl_none, CC.dont_inline, 1, &r_inl_none2);
R_SET(r_inl_auto2, CC.dont_inline, 0, nullptr);
R_SET(r_inl_auto, CC.auto_inline, 1, &r_inl_auto2);
// Touches auto_inline alone. It takes back an earlier 'auto' but does not lift 'none', since
// dont_inline keeps its value.
R_SET(r_inl_noauto, CC.auto_inline, 0, nullptr);
R_SET(r_inl_all3, CC.inline_depth, 0, nullptr);
R_SET(r_inl_all2, CC.auto_inline, 1, &r_inl_all3);
// Writes the fields that 'on' and 'auto' write between them: dont_inline 0, auto_inline 1 and
// inline_depth 0. If one of those two gains a setting, this chain needs it too.
R_SET(r_inl_all, CC.dont_inline, 0, &r_inl_all2);
R_SET(r_inl_always2, CC.dont_inline, 0, nullptr);
R_SET(r_inl_always, CC.always_inline, 1, &r_inl_always2);
R_SET(r_inl_deferred2, CC.dont_inline, 0, nullptr);
R_SET(r_inl_deferred, CC.defer_codegen, 1, &r_inl_deferred2);
R_SET(r_inl_level2, CC.dont_inline, 0, nullptr);
// Takes a number from 0 to 8 and then clears dont_inline through its successor. 'level=0' ends
// with the same two values as 'on', depth 0 and dont_inline 0, which is what the help text
// promises.
R_NUM(r_inl_level, CC.inline_depth, 0, 8, 1, "n", &r_inl_level2);
R_SET(r_inl_bottomup, CC.inline_bottom_up, 1, nullptr);
OPT(o_inl_on, "on|smart", 0, &r_inl_on, nullptr, "inline the functions declared 'inline'");
OPT(o_inl_none, "none|off", 0, &r_inl_none, nullptr, "inline nothing");
OPT(o_inl_auto, "auto", 0, &r_inl_auto, nullptr, "inline small functions even without 'inline'");
OPT(o_inl_noauto, "noauto", 0, &r_inl_noauto, nullptr, "inline only the functions declared 'inline'");
OPT(o_inl_all, "all", 0, &r_inl_all, nullptr, "inline as much as possible: '-inline on,auto'");
OPT(o_inl_always, "always", SEC | OF_WARN, &r_inl_always, nullptr, "always inlining functions is currently unstable");
OPT(o_inl_deferred, "deferred", 0, &r_inl_deferred, nullptr,
    "inline at the end of the file, so that a function can be inlined before its definition");
OPT(o_inl_level, "level||depth", C | OF_NO_DEFAULT, &r_inl_level, nullptr,
    "inline calls up to 'n' calls deep (0 to 8); 0 means as '-inline on'");
OPT(o_inl_bottomup, "bottomup", NO, &r_inl_bottomup, nullptr, "inline the innermost calls first");
LIST(l_inline, nullptr, OL_COMPILER, &o_inl_on, &o_inl_none, &o_inl_auto, &o_inl_noauto, &o_inl_all, &o_inl_always,
     &o_inl_deferred, &o_inl_level, &o_inl_bottomup);

R_SET(r_instmgr_on, CC.instance_manager, 1, nullptr);
R_SET(r_instmgr_off, CC.instance_manager, 0, nullptr);
R_CALLARG(r_instmgr_file, InstanceFileHandler, nullptr, "path", nullptr, nullptr);
OPT(o_instmgr_on, "on", 0, &r_instmgr_on, nullptr, "turn on C++ instance manager");
OPT(o_instmgr_off, "off", 0, &r_instmgr_off, nullptr, "turn off C++ instance manager");
OPT(o_instmgr_file, "file", 0, &r_instmgr_file, nullptr,
    "specify database used for instance manager tracking (default 'kxinst.db')");
LIST(l_instmgr, nullptr, OL_COMPILER, &o_instmgr_on, &o_instmgr_off, &o_instmgr_file);

R_ONOFF(r_isotemplates, CC.iso_templates, nullptr);
R_CALL(r_mapcr, PragmaFlagHandler, "mpwc_newline", nullptr);

extern OptionList l_msext;
// Sets the extensions through a line of prefix text, not through a panel field. The newline at its
// end keeps text that follows from becoming part of the directive.
R_CALL(r_msext_on, PrefixTextHandler, "#pragma cpp_extensions on\n", nullptr);
OPTX(o_msext_on, "on", 0, &r_msext_on, nullptr, l_msext, "allow Microsoft Visual C++ extensions");
OPTX(o_msext_off, "off", 0, &shared::r_msext_off, nullptr, l_msext, "disallow Microsoft Visual C++ extensions");
LIST(l_msext, nullptr, OL_ONE_OF | OL_COMPILER, &o_msext_on, &o_msext_off);

R_CALL(r_multibyte, PragmaFlagHandler, "multibyteaware", nullptr);
R_ONOFF(r_RTTI, CC.RTTI, nullptr);
R_ONOFF(r_stdkeywords, CC.only_std_keywords, nullptr);

R_SET(r_str_readonly, CG.readonly_strings, 1, nullptr);
OPT(o_str_reuse, "reuse", NO, &shared::r_str_reuse, nullptr, "let equal string literals share one object");
OPT(o_str_pool, "pool", NO, &shared::r_str_pool, nullptr, "put all string literals into one data object");
OPT(o_str_readonly, "readonly", NO, &r_str_readonly, nullptr, "put string literals in read-only data");
LIST(l_strings, nullptr, OL_COMPILER, &o_str_reuse, &o_str_pool, &o_str_readonly);

R_ONOFF(r_strict, CC.ANSI_strict, nullptr);
R_ONOFF(r_trigraphs, CC.trigraphs, nullptr);
R_ONOFF(r_wchar, CC.wchar_type, nullptr);

OPTK(o_ansi, "ansi", T_C, nullptr, l_ansi,
     "set the keyword, enum and strictness options together, replacing earlier settings");
// For an entry marked DEP the last text is not a description but the option to use instead. Here
// it points to -for_scoping, which uses the same record r_ARM; -multibyte, '-inst comp' and
// -machinecodelist follow the same convention.
OPT(o_ARM, "ARM", DEP | T_C, &r_ARM, nullptr, "for_scoping");
OPT(o_bool, "bool", T_C, &r_bool, nullptr, "recognize 'bool', 'true' and 'false' in C++");
OPTK(o_char, "char", T_C, nullptr, l_char, "choose whether plain 'char' is signed");
OPT(o_Cpp_exceptions, "Cpp_exceptions", T_C, &r_cppexc, nullptr, "compile C++ with or without exceptions");
OPTK(o_dialect, "dialect|lang", T_C, nullptr, l_dialect, "choose the source language");
OPTK(o_enum, "enum", T_C, nullptr, l_enum, "choose the size of enumeration types");
OPT(o_for_scoping, "for_scoping", T_C, &r_ARM, nullptr, "choose the scope of a variable declared in a for statement");
OPT(o_flag, "fl|flag", T_C, &r_flag, nullptr,
    "set an on/off #pragma: '-flag foo' means '#pragma foo on' and '-flag no-foo' means '#pragma foo off'");
OPT(o_gccext, "gccext|gcc_extensions", T_C, &r_gccext, nullptr, "accept the language extensions of GCC");
OPTK(o_inline, "inline", OF_NO_DEFAULT | T_C, nullptr, l_inline, "choose what is inlined");
OPTK(o_instmgr, "instmgr|instance_manager", T_C, nullptr, l_instmgr,
     "enable C++ template instance manager; must be enabled or disabled for all files in a target; "
     "remove the database along with a 'make clean'");
OPT(o_iso_templates, "iso_templates", T_C, &r_isotemplates, nullptr, "parse templates by the ISO C++ rules");
OPT(o_mapcr, "mapcr", NO | T_C, &r_mapcr, nullptr, "swap the codes of '\\n' and '\\r', making '\\n' 13 and '\\r' 10");
OPTK(o_msext, "msext", T_C, nullptr, l_msext, "[dis]allow Microsoft Visual C++ extensions");
OPT(o_multibyte, "multibyte|multibyteaware", NO | DEP | T_C, &r_multibyte, nullptr, "-encoding <...>");
OPT(o_once, "once", T_C, &shared::r_once, nullptr, "read each header at most once");
OPT(o_pragma, "pragma", T_C, &shared::r_pragma, nullptr, "give the compiler a #pragma line");
OPT(o_requireprotos, "r|requireprotos", T_C, &shared::r_requireprotos, nullptr,
    "require a prototype for every function called");
OPT(o_relax_pointers, "relax_pointers", T_C, &shared::r_relaxpointers, nullptr, "accept more pointer conversions in C");
OPT(o_RTTI, "RTTI", T_C, &r_RTTI, nullptr, "generate run-time type information for C++");
OPT(o_stdkeywords, "stdkeywords", T_C, &r_stdkeywords, nullptr, "recognize the standard keywords only");
OPTK(o_strings, "str|strings", T_C, nullptr, l_strings, "choose how string literals are stored");
OPT(o_strict, "strict", T_C, &r_strict, nullptr, "hold the source to the standard strictly");
OPT(o_trigraphs, "trigraphs", T_C, &r_trigraphs, nullptr, "translate trigraphs");
OPT(o_wchar_t, "wchar_t", T_C, &r_wchar, nullptr, "make wchar_t a built-in type in C++");

LIST(l_language, "Front-End C/C++ Language Options\n", OL_COMPILER, &o_ansi, &o_ARM, &o_bool, &o_char,
     &o_Cpp_exceptions, &o_dialect, &o_enum, &o_for_scoping, &o_flag, &o_gccext, &o_inline, &o_instmgr,
     &o_iso_templates, &o_mapcr, &o_msext, &o_multibyte, &o_once, &o_pragma, &o_requireprotos, &o_relax_pointers,
     &o_RTTI, &o_stdkeywords, &o_strings, &o_strict, &o_trigraphs, &o_wchar_t);

}  // namespace

namespace {

// ===== 4. Intel 80x86 Options =====

extern OptionList l_abi;
// Resets the way values are returned and nothing else. Instruction sets that an earlier '-abi
// sse2' switched on stay on.
R_SET(r_abi_std, CG.simd_calls, 0, nullptr);
R_SET(r_abi_sse2_3, CG.inst_sse2, 1, &shared::r_abi_sse2);
// '-abi sse2' also allows the instructions it depends on: it sets inst_extended and inst_sse2
// before the shared record for the ABI itself. Values could not be returned in SSE registers by
// code that may not use them.
R_SET(r_abi_sse2_1, CG.inst_extended, 1, &r_abi_sse2_3);
OPTX(o_abi_std, "std", 0, &r_abi_std, nullptr, l_abi, "standard ABI: floating point values return on the x87 stack");
OPTX(o_abi_3dnow, "3dnow", 0, &shared::r_abi3dnow, nullptr, l_abi,
     "3DNow! ABI: floating point values return in SIMD registers");
OPTX(o_abi_sse, "sse", 0, &shared::r_abi_sse, nullptr, l_abi,
     "SSE ABI: floating point values return in SIMD registers");
OPTX(o_abi_sse2, "sse2", 0, &r_abi_sse2_1, nullptr, l_abi, "SSE2 ABI: floating point values return in SIMD registers");
LIST(l_abi, nullptr, OL_ONE_OF | OL_COMPILER, &o_abi_std, &o_abi_3dnow, &o_abi_sse, &o_abi_sse2);

// Holds the sizes alone and serves as their exclusive set; l_align, defined after it, is the list
// that -align offers. The two are separate because 'array' goes together with a size.
extern OptionList l_align_sizes;
OPTX(o_align1, "1|byte|packed", 0, &shared::r_align1, nullptr, l_align_sizes, "1-byte alignment");
OPTX(o_align2, "2", 0, &shared::r_align2, nullptr, l_align_sizes, "2-byte alignment");
OPTX(o_align4, "4", 0, &shared::r_align4, nullptr, l_align_sizes, "4-byte alignment");
OPTX(o_align8, "8", 0, &shared::r_align8, nullptr, l_align_sizes, "8-byte alignment");
OPTX(o_align16, "16", 0, &shared::r_align16, nullptr, l_align_sizes, "16-byte alignment");
// Made with OPT and not OPTX, and absent from l_align_sizes, so '-align 4,array' is accepted while
// '-align 4,8' names two members of one exclusive set.
OPT(o_align_array, "array|arraymembers", 0, &shared::r_align_array, nullptr, "align members of arrays");
LIST(l_align_sizes, nullptr, 0, &o_align1, &o_align2, &o_align4, &o_align8, &o_align16);
LIST(l_align, nullptr, OL_LIST_OF | OL_COMPILER, &o_align1, &o_align2, &o_align4, &o_align8, &o_align16,
     &o_align_array);

R_SET(r_exc_ms, CG.ms_exceptions, 1, nullptr);
R_CALL(r_exc_sync, PrefixTextHandler, "#pragma exceptions_synchronous on\n", nullptr);
R_CALL(r_exc_async, PrefixTextHandler, "#pragma exceptions_synchronous off\n", nullptr);
OPT(o_exc_qz, "qz|kx", 0, &shared::r_exc_qz, nullptr, "use the compiler's own exception handling");
OPT(o_exc_ms, "ms|microsoft", 0, &r_exc_ms, nullptr, "use Microsoft Visual C++-compatible exception handling");
OPT(o_exc_sync, "sync|synchronous", 0, &r_exc_sync, nullptr, "exceptions are thrown only by calls");
OPT(o_exc_async, "async|asynchronous", 0, &r_exc_async, nullptr, "any instruction may throw an exception");
LIST(l_exceptions, nullptr, OL_COMPILER, &o_exc_qz, &o_exc_ms, &o_exc_sync, &o_exc_async);

R_ONOFF(r_fastmath, CG.relaxed_fp, nullptr);
R_ONOFF(r_frame, CG.force_frame, nullptr);

R_SET(r_inst_gen5, CG.inst_3dnow, 0, nullptr);
R_SET(r_inst_gen4, CG.inst_sse, 0, &r_inst_gen5);
R_SET(r_inst_gen3, CG.inst_mmx, 0, &r_inst_gen4);
R_SET(r_inst_gen2, CG.inst_cmov, 0, &r_inst_gen3);
R_SET(r_inst_generic, CG.inst_extended, 0, &r_inst_gen2);
R_SET(r_inst_3dnow2, CG.inst_3dnow, 1, nullptr);
// Raises the general flag inst_extended before the one for 3DNow!. The code "Mx" of the optimizer
// language pairs inst_extended with inst_mmx in the same way, so a specific set does not stand
// without the general flag.
R_SET(r_inst_3dnow, CG.inst_extended, 1, &r_inst_3dnow2);
OPT(o_inst_generic, "generic|none", 0, &r_inst_generic, nullptr, "no extended instructions");
OPT(o_inst_ext, "extended", 0, &shared::r_inst_ext, nullptr, "use extended instructions");
OPT(o_inst_mmx, "mmx", 0, &shared::r_inst_mmx, nullptr, "use MMX instructions");
OPT(o_inst_comp, "comp|comparisons", DEP, &shared::r_inst_cmov, nullptr, "-inst cmov");
OPT(o_inst_cmov, "cmov", 0, &shared::r_inst_cmov, nullptr, "use conditional move instructions");
OPT(o_inst_sse, "sse", 0, &shared::r_inst_sse, nullptr, "use SSE instructions");
OPT(o_inst_sse2, "sse2", 0, &shared::r_inst_sse2, nullptr, "use SSE2 instructions");
OPT(o_inst_3dnow, "3dnow|3d", 0, &r_inst_3dnow, nullptr, "use 3DNow! instructions");
LIST(l_inst, nullptr, OL_COMPILER, &o_inst_generic, &o_inst_ext, &o_inst_mmx, &o_inst_comp, &o_inst_cmov, &o_inst_sse,
     &o_inst_sse2, &o_inst_3dnow);

R_SET(r_mangle_qz, CG.ms_mangling, 0, nullptr);
R_SET(r_mangle_ms, CG.ms_mangling, 1, nullptr);
OPT(o_mangle_qz, "qz|kx", 0, &r_mangle_qz, nullptr, "use the compiler's own name mangling");
OPT(o_mangle_ms, "ms|microsoft", 0, &r_mangle_ms, nullptr, "use Microsoft Visual C++-compatible name mangling");
LIST(l_mangling, nullptr, OL_COMPILER, &o_mangle_qz, &o_mangle_ms);

extern OptionList l_proc;
// The number is also the index into kProcessors in CompGlue_PrintX86Settings, where 3 is Pentium
// II and 6 is Pentium III, with the AMD K6 and K7 between them. Renumbering here without changing
// that table would make the optimizer display name the wrong processor.
R_SET(r_proc0, CG.processor, 0, nullptr);
R_SET(r_proc1, CG.processor, 1, nullptr);
R_SET(r_proc2, CG.processor, 2, nullptr);
R_SET(r_proc3, CG.processor, 3, nullptr);
R_SET(r_proc6, CG.processor, 6, nullptr);
R_SET(r_proc7, CG.processor, 7, nullptr);
OPTX(o_proc_x86, "x86|generic", 0, &r_proc0, nullptr, l_proc, "generic x86");
OPTX(o_proc_586, "586|Pentium", 0, &r_proc1, nullptr, l_proc, "Pentium");
OPTX(o_proc_686, "686|PPro|PentiumPro", 0, &r_proc2, nullptr, l_proc, "Pentium Pro");
OPTX(o_proc_PII, "PII|Pentium2", 0, &r_proc3, nullptr, l_proc, "Pentium II");
OPTX(o_proc_PIII, "PIII|Pentium3", 0, &r_proc6, nullptr, l_proc, "Pentium III");
OPTX(o_proc_PIV, "PIV|Pentium4", 0, &r_proc7, nullptr, l_proc, "Pentium IV");
OPTX(o_proc_K6, "AMDK6|K6", 0, &shared::r_proc4, nullptr, l_proc, "AMD K6");
OPTX(o_proc_athlon, "Athlon", 0, &shared::r_proc5, nullptr, l_proc, "AMD Athlon");
OPTX(o_proc_athlonxp, "AthlonXP||AthlonIV", 0, &shared::r_proc8, nullptr, l_proc, "AMD Athlon XP");
LIST(l_proc, nullptr, OL_ONE_OF | OL_COMPILER, &o_proc_x86, &o_proc_586, &o_proc_686, &o_proc_PII, &o_proc_PIII,
     &o_proc_PIV, &o_proc_K6, &o_proc_athlon, &o_proc_athlonxp);

R_ONOFF(r_profile, CG.profile, nullptr);

extern OptionList l_runtime;
// 0 is the custom library. After it the values come in pairs, a library and its debug form: 1 and
// 2 static single-threaded, 3 and 4 static multi-threaded, 5 and 6 the DLL.
R_SET(r_rt0, CG.runtime, 0, nullptr);
R_SET(r_rt1, CG.runtime, 1, nullptr);
R_SET(r_rt2, CG.runtime, 2, nullptr);
R_SET(r_rt3, CG.runtime, 3, nullptr);
R_SET(r_rt4, CG.runtime, 4, nullptr);
R_SET(r_rt5, CG.runtime, 5, nullptr);
R_SET(r_rt6, CG.runtime, 6, nullptr);
OPTX(o_rt_custom, "custom", 0, &r_rt0, nullptr, l_runtime, "custom runtime library");
OPTX(o_rt_ss, "ss|staticsingle", 0, &r_rt1, nullptr, l_runtime, "static single-threaded");
OPTX(o_rt_ssd, "ssd|staticsingledebug", 0, &r_rt2, nullptr, l_runtime, "static single-threaded debug");
OPTX(o_rt_sm, "sm|staticmulti", 0, &r_rt3, nullptr, l_runtime, "static multi-threaded");
OPTX(o_rt_smd, "smd|staticmultidebug", 0, &r_rt4, nullptr, l_runtime, "static multi-threaded debug");
OPTX(o_rt_dm, "dm|dllmulti", 0, &r_rt5, nullptr, l_runtime, "DLL multi-threaded");
OPTX(o_rt_dmd, "dmd|dllmultidebug", 0, &r_rt6, nullptr, l_runtime, "DLL multi-threaded debug");
LIST(l_runtime, nullptr, OL_ONE_OF | OL_COMPILER, &o_rt_custom, &o_rt_ss, &o_rt_ssd, &o_rt_sm, &o_rt_smd, &o_rt_dm,
     &o_rt_dmd);

R_CALL(r_savetemps3, CompGlue_PassToLinker, "-dis", nullptr);
R_CALL(r_savetemps2, StageHandler, "PpCgDs", &r_savetemps3);
// Keeping all outputs takes three steps: the mask 1 | 2 | 4 raises three bits of toDisk,
// StageHandler receives the stages "PpCgDs", and the linker is handed "-dis". The mask sets its
// bits without disturbing others in the field.
R_MASK(r_savetemps, CL.toDisk, 1 | 2 | 4, &r_savetemps2);

OPT(o_vcc_off, "off", 0, &shared::r_vcc_off, nullptr, "compiler's own exception handling");
OPT(o_vcc_on, "on", 0, &shared::r_vcc_on, nullptr, "Microsoft Visual C++-compatible exception handling");
LIST(l_vcc, nullptr, OL_COMPILER, &o_vcc_off, &o_vcc_on);

// A deprecated spelling of '-abi 3dnow' that uses the same record, so both have the same effect.
// It is a plain top-level option and not a member of l_abi, so it is outside the set in which the
// -abi keywords exclude each other.
OPT(o_abi3dnow, "abi-3dnow", NO | DEP | T_C, &shared::r_abi3dnow, nullptr, "-abi 3dnow");
OPTK(o_abi, "abi", T_C, nullptr, l_abi, "choose where floating-point results are returned");
OPTK(o_align, "align", T_C, nullptr, l_align, "choose the alignment of structures and arrays");
// Has a record of its own besides the keyword list, so the option itself makes a setting and the
// keyword refines it. -vc++compatibility at the end of this section is built the same way, with
// the same record.
OPTK(o_exceptions, "exc|exceptions", OF_NO_DEFAULT | T_C, &shared::r_exc_on, l_exceptions,
     "choose how exceptions are handled");
OPT(o_fast_math, "fast_math", T_C, &r_fastmath, nullptr, "relax IEEE floating point requirements");
OPT(o_frame, "frame", T_C, &r_frame, nullptr, "force a stack frame");
OPTK(o_inst, "inst|instructionset", T_C, nullptr, l_inst, "choose the extra instruction sets to use");
OPT(o_machinecodelist, "machinecodelist", DEP | T_C, &shared::r_machinecodelist, nullptr, "-dis or -S");
OPTK(o_mangling, "mangling", T_C, nullptr, l_mangling, "choose how names are decorated");
OPTK(o_proc, "proc|processor", T_C, nullptr, l_proc, "choose the processor to generate code for");
OPT(o_profile, "profile", T_C, &r_profile, nullptr, "call an external profiling library from the generated code");
OPTK(o_runtime, "runtime", T_C, nullptr, l_runtime, "choose the runtime library");
// Accepted but without effect, as there is neither a record nor a keyword list. The text tells the
// user where scheduling is decided now.
OPT(o_sched, "sched|schedule", IGN | T_C, nullptr, nullptr,
    "scheduling is controlled implicitly through the 'opt' option");
OPT(o_savetemps, "save-temps", T_C, &r_savetemps, nullptr, "keep preprocessed, object and disassembly outputs");
OPTK(o_vcc, "vc++compatibility", DEP | T_C, &shared::r_exc_on, l_vcc, "-exceptions qz|ms");

LIST(l_x86, "Intel 80x86 Options\n", OL_COMPILER, &o_abi3dnow, &o_abi, &o_align, &o_exceptions, &o_fast_math, &o_frame,
     &o_inst, &o_machinecodelist, &o_mangling, &o_proc, &o_profile, &o_runtime, &o_sched, &o_savetemps, &o_vcc);

// ===== 5. Optimizer Options =====

OPTCODES(r_G4In, "G4In");
// Read from left to right: G4 stores level 4, Gp stores 0 in optimize_for_size, meaning speed, and
// In turns on the inlining of intrinsics.
OPTCODES(r_G4GpIn, "G4GpIn");
OPTCODES(r_G4Vc, "G4Vc");
// The option speaks of keeping IEEE rules and the panel of relaxing them. '-opt ieeefp' therefore
// ends with relaxed_fp at 0, and '-opt noieeefp' with 1.
OPTCODES(r_Ie, "Ie");

OPT(o_O0, "0", 0, &shared::r_G0In, nullptr, "same as '-opt off'");
OPT(o_O1, "1", 0, &shared::r_G1, nullptr, "same as '-opt level=1'");
OPT(o_O2, "2", 0, &shared::r_G2, nullptr, "same as '-opt level=2'");
OPT(o_O3, "3", 0, &shared::r_G3, nullptr, "same as '-opt level=3'");
OPT(o_O4, "4", 0, &r_G4In, nullptr, "same as '-opt level=4'");
OPT(o_Op, "p", 0, &shared::r_Gp, nullptr, "same as '-opt speed'");
OPT(o_Os, "s", 0, &shared::r_Gs, nullptr, "same as '-opt space'");
// The names are single characters because they are read directly behind the O of '-O4,p'. 0, 2, 3
// and the letters here lead to shared records, while 4 uses r_G4In.
LIST(l_Oglued, nullptr, OL_COMPILER, &o_O0, &o_O1, &o_O2, &o_O3, &o_O4, &o_Op, &o_Os);

OPT(o_opt_off, "off|none", 0, &shared::r_G0In, nullptr, "optimize nothing");
// The same record also serves '-O2' and a bare '-O', so these three spellings cannot drift apart;
// a change of the default optimization has to be made in that record.
OPT(o_opt_on, "on", 0, &shared::r_G2, nullptr, "same as '-opt level=2'");
OPT(o_opt_all, "all|full", 0, &r_G4GpIn, nullptr, "same as '-opt speed,level=4'");
OPT(o_opt_space, "space", NO, &shared::r_Gs, nullptr, "optimize for space");
OPT(o_opt_speed, "speed", NO, &shared::r_Gp, nullptr, "optimize for speed");
OPT(o_opt_level, "l|level", ONCE, &shared::r_optlevel, nullptr,
    "set optimization level:\rlevel 0: global register allocation only for temporary values\rlevel 1: adds dead code "
    "elimination, branch and arithmetic optimizations, expression simplication, and peephole optimization\rlevel 2: "
    "adds common subexpression elimination, copy and expression propagation, stack frame compression, stack "
    "alignment, and fast floating point to integer conversions\rlevel 3: adds dead store elimination, live range "
    "splitting, loop-invariant code motion, strength reduction, loop transformations, loop unrolling [with '~~opt "
    "speed' only], loop vectorization, lifetime-based register allocation, and instruction scheduling\rlevel 4: "
    "like level 3 with more comprehensive optimizations from levels 1 and 2\r");
OPT(o_opt_cse, "cse|commonsubs", NO, &shared::r_Cs, nullptr, "common subexpression elimination");
OPT(o_opt_deadcode, "deadcode", NO, &shared::r_Dc, nullptr, "remove code that never runs");
OPT(o_opt_deadstore, "deadstore", NO, &shared::r_Ds, nullptr, "remove stores whose values are never read");
OPT(o_opt_lifetimes, "lifetimes", NO, &shared::r_Lt, nullptr, "give variables registers by their lifetimes");
OPT(o_opt_loop, "loop|loopinvariants", NO, &shared::r_Li, nullptr, "move invariant computations out of loops");
// The option's negated form reaches the code string as a flag and flips its sense, so one record
// serves both 'prop' and 'noprop'. The same holds for the other switches of this group.
OPT(o_opt_prop, "prop|propagation", NO, &shared::r_Pr, nullptr,
    "replace variables by the constants and copies assigned to them");
OPT(o_opt_strength, "strength", NO, &shared::r_Sr, nullptr, "turn multiplications by a loop index into additions");
OPT(o_opt_dead, "dead", NO, &shared::r_DcDs, nullptr, "same as '-opt [no]deadcode' and '-opt [no]deadstore'");
OPT(o_opt_peep, "peep|peephole", NO, &shared::r_Pe, nullptr, "peephole optimization");
OPT(o_opt_color, "color|coloring", NO, &shared::r_Rc, nullptr, "register coloring");
OPT(o_opt_intrinsics, "intrinsics", NO, &shared::r_In, nullptr, "inline intrinsic functions");
OPT(o_opt_schedule, "schedule", NO, &shared::r_Sh, nullptr, "schedule instructions");
OPT(o_opt_vectorize, "vectorize|vectorizeloops", NO, &r_G4Vc, nullptr, "auto-vectorize loops");
OPT(o_opt_asm, "inlineasm|asm", NO, &shared::r_As, nullptr, "optimize inline assembly");
OPT(o_opt_debug, "debug|debugging", NO, &shared::r_Do, nullptr, "keep the code easy to debug");
OPT(o_opt_ieeefp, "ieeefp", NO, &r_Ie, nullptr, "preserve IEEE floating point semantics");
OPT(o_opt_display, "display|dump", 0, &shared::r_optdisplay, nullptr, "list the optimizations in force");
LIST(l_opt, nullptr, OL_LIST_OF | OL_COMPILER, &o_opt_off, &o_opt_on, &o_opt_all, &o_opt_space, &o_opt_speed,
     &o_opt_level, &o_opt_cse, &o_opt_deadcode, &o_opt_deadstore, &o_opt_lifetimes, &o_opt_loop, &o_opt_prop,
     &o_opt_strength, &o_opt_dead, &o_opt_peep, &o_opt_color, &o_opt_intrinsics, &o_opt_schedule, &o_opt_vectorize,
     &o_opt_asm, &o_opt_debug, &o_opt_ieeefp, &o_opt_display);

// Two entries carry the name O. This one has no sublist and stands for the bare option; the next
// one is marked as a prefix and reads what is glued to it through l_Oglued.
OPT(o_O, "O", T_C, &shared::r_G2, nullptr, "same as '-O2'");
OPTK(o_Oplus, "O", C | PFX | T_C, nullptr, l_Oglued, "set the optimization; letters combine, as in '-O4,p'");
OPTK(o_opt, "opt", T_C, nullptr, l_opt, "choose the optimizations");

LIST(l_optimizer,
     "Optimizer Options\n\tNote that all options besides '-opt off|on|all|space|speed|level=...' are for backwards "
     "compatibility; other optimization options may be superceded by use of '~~opt level=xxx'.\b",
     OL_COMPILER, &o_O, &o_Oplus, &o_opt);

// ===== 6. C/C++ Warning Options =====

WARNCODES(r_w_off, "Nw-CwWeIpEdPuUvUaEcPdHvLaIcNiScPaNuSePITpMr");
// Codes missing from a string keep their setting. Neither 'on' nor 'all' contains We, so '-w
// err,on' still treats warnings as errors. 'all' adds Ic, Ni, Sc, Pa, Nu and Cp to the codes
// listed here.
WARNCODES(r_w_on, "CwAwIpEdPuUvUaEcPdHvLaSePITpMr");
WARNCODES(r_w_all, "CwAwIpEdPuUvUaEcPdHvLaIcNiScPaNuSePITpMrCp");
WARNCODES(r_w_Ip, "Ip");
WARNCODES(r_w_Ed, "Ed");
WARNCODES(r_w_Pu, "Pu");
WARNCODES(r_w_Ua, "Ua");
WARNCODES(r_w_Uv, "Uv");
WARNCODES(r_w_Ec, "Ec");
WARNCODES(r_w_Pd, "Pd");
WARNCODES(r_w_Hv, "Hv");
// One string may hold several codes. The negated form sets the starting sense for the whole
// string, so '-w nounused' turns off both Ua and Uv.
WARNCODES(r_w_UaUv, "UaUv");
WARNCODES(r_w_implicit, "Ic+IfIs");
WARNCODES(r_w_Ii, "Ii");
WARNCODES(r_w_If, "If");
WARNCODES(r_w_Is, "Is");
WARNCODES(r_w_Ni, "Ni");
WARNCODES(r_w_La, "La");
WARNCODES(r_w_Sc, "Sc");
WARNCODES(r_w_Pa, "Pa");
WARNCODES(r_w_Nu, "Nu");
WARNCODES(r_w_Mr, "Mr");
WARNCODES(r_w_Se, "Se");
WARNCODES(r_w_PI, "PI");
// The '*' is no wildcard; it is the second character of an ordinary code that is compared
// literally. It is stored apart from PI, as a three-state value outside the warnings panel.
WARNCODES(r_w_Pstar, "P*");
WARNCODES(r_w_Um, "Um");
WARNCODES(r_w_Fc, "Fc");
WARNCODES(r_w_Tp, "Tp");
// The '+' restores the starting sense, which is already in force, so both codes get the same
// value. '-w sysfilecaps' thus includes 'filecaps', and '-w nosysfilecaps' turns both off.
WARNCODES(r_w_FsFc, "Fs+Fc");
R_CALL(r_w_display, CompGlue_DisplayWarnings, nullptr, nullptr);

constexpr uint32_t GN = G | NO;
// 'off', 'on', 'cmdline' and 'err' carry T_ALL, the other keywords do not. Their codes Nw, Cw and
// We change pCmdLine, the driver's side of the warnings, and not just the compiler's panel.
OPT(o_w_off, "off||quiet", G | T_ALL, &r_w_off, nullptr, "turn off all warnings");
OPT(o_w_on, "on", G | T_ALL, &r_w_on, nullptr, "warn about most questionable code");
OPT(o_w_cmdline, "cmdline", GN | T_ALL, &shared::r_w_Cw, nullptr, "warnings about the command line");
OPT(o_w_err, "err|error|iserr|iserror", GN | T_ALL, &shared::r_w_We, nullptr, "treat warnings as errors");
OPT(o_w_all, "all", G, &r_w_all, nullptr, "every warning, and prototypes required");
OPT(o_w_pragmas, "pragmas|illpragmas", GN, &r_w_Ip, nullptr, "illegal #pragmas");
OPT(o_w_empty, "empty|emptydecl", GN, &r_w_Ed, nullptr, "empty declarations");
OPT(o_w_possible, "possible|unwanted", GN, &r_w_Pu, nullptr, "possible unwanted effects");
OPT(o_w_unusedarg, "unusedarg", GN, &r_w_Ua, nullptr, "unused arguments");
OPT(o_w_unusedvar, "unusedvar", GN, &r_w_Uv, nullptr, "unused variables");
OPT(o_w_unused, "unused", GN, &r_w_UaUv, nullptr, "same as -w [no]unusedarg,[no]unusedvar");
OPT(o_w_extracomma, "extracomma|comma", GN, &r_w_Ec, nullptr, "extra commas");
OPT(o_w_pedantic, "pedantic|extended", GN, &r_w_Pd, nullptr, "report as errors what the standard forbids");
OPT(o_w_hidevirtual, "hidevirtual|hidden|hiddenvirtual", GN, &r_w_Hv, nullptr, "hidden virtual functions");
OPT(o_w_implicit, "implicit|implicitconv", GN, &r_w_implicit, nullptr, "implicit arithmetic conversions");
OPT(o_w_i2f, "impl_int2float", GN, &r_w_Ii, nullptr, "integers converted to floating point without a cast");
OPT(o_w_f2i, "impl_float2int", GN, &r_w_If, nullptr, "floating point converted to integers without a cast");
OPT(o_w_s2u, "impl_signedunsigned", GN, &r_w_Is, nullptr, "implicit signed/unsigned conversions");
OPT(o_w_notinlined, "notinlined", GN, &r_w_Ni, nullptr, "functions declared 'inline' that were not inlined");
OPT(o_w_largeargs, "largeargs", GN, &r_w_La, nullptr, "large arguments passed to functions without a prototype");
OPT(o_w_structclass, "structclass", GN, &r_w_Sc, nullptr, "inconsistent use of 'class' and 'struct'");
OPT(o_w_padding, "padding", GN, &r_w_Pa, nullptr, "padding added between struct members");
OPT(o_w_notused, "notused", GN, &r_w_Nu, nullptr, "function results left unused");
OPT(o_w_missingreturn, "missingreturn", GN, &r_w_Mr, nullptr, "return without value in non-void-returning function");
OPT(o_w_unusedexpr, "unusedexpr", GN, &r_w_Se, nullptr, "use of expressions as statements without side effects");
OPT(o_w_ptrintconv, "ptrintconv", GN, &r_w_PI, nullptr, "pointers converted to integers of another size and back");
OPT(o_w_anyptrintconv, "anyptrintconv", GN, &r_w_Pstar, nullptr, "every conversion between pointers and integers");
OPT(o_w_undef, "undef|undefmacro", GN, &r_w_Um, nullptr, "undefined names in #if and #elif");
OPT(o_w_filecaps, "filecaps", GN, &r_w_Fc, nullptr, "#include \"...\" names whose case differs from the file's");
OPT(o_w_sysfilecaps, "sysfilecaps", GN, &r_w_FsFc, nullptr, "#include <...> names whose case differs from the file's");
OPT(o_w_tokenpasting, "tokenpasting", GN, &r_w_Tp, nullptr, "## that does not form one token");
OPT(o_w_display, "display|dump", G, &r_w_display, nullptr, "display list of active warnings");
LIST(l_w, nullptr, OL_LIST_OF | OL_COMPILER, &o_w_off, &o_w_on, &o_w_cmdline, &o_w_err, &o_w_all, &o_w_pragmas,
     &o_w_empty, &o_w_possible, &o_w_unusedarg, &o_w_unusedvar, &o_w_unused, &o_w_extracomma, &o_w_pedantic,
     &o_w_hidevirtual, &o_w_implicit, &o_w_i2f, &o_w_f2i, &o_w_s2u, &o_w_notinlined, &o_w_largeargs, &o_w_structclass,
     &o_w_padding, &o_w_notused, &o_w_missingreturn, &o_w_unusedexpr, &o_w_ptrintconv, &o_w_anyptrintconv, &o_w_undef,
     &o_w_filecaps, &o_w_sysfilecaps, &o_w_tokenpasting, &o_w_display);
OPTK(o_w, "w|warn|warnings", G | T_C, nullptr, l_w, "warning options");
// Marked for compiler, linker and disassembler, unlike the other lists of this group, because -w
// contains keywords that concern all the tools.
LIST(l_warnings, "C/C++ Warning Options\n", OL_COMPILER | OL_LINKER | OL_DISASSEMBLER, &o_w);

// ===== 7. Debugging Control Options =====

R_CALL(r_sym_cv3, PrefixTextHandler, "#pragma codevieworb9compatible on\n", nullptr);
R_SET(r_sym_cv2, LK.debug_format, 1, &r_sym_cv3);
R_SET(r_sym_cv, gCompGlue_DebugFormatChosen, 1, &r_sym_cv2);
R_CALL(r_sym_cvn3, PrefixTextHandler, "#pragma codevieworb9compatible off\n", nullptr);
R_SET(r_sym_cvn2, LK.debug_format, 2, &r_sym_cvn3);
R_SET(r_sym_cvn, gCompGlue_DebugFormatChosen, 1, &r_sym_cvn2);
R_SET(r_sym_inlines, LK.inline_debug, 1, nullptr);
R_CALL(r_sym_scopes3, localScopes, nullptr, nullptr);
R_SET(r_sym_scopes2, LK.debug_format, 2, &r_sym_scopes3);
// Asking for scopes also selects format 2, the one of 'codeview_new', and marks it as chosen,
// before localScopes notes the request itself. '-sym codeview,scopes' therefore ends with format 2
// and not 1.
R_SET(r_sym_scopes, gCompGlue_DebugFormatChosen, 1, &r_sym_scopes2);
OPT(o_sym_off, "off", G | T_C | T_L, &shared::r_sym_off, nullptr, "do not generate debugging information");
// Stores nothing itself; turning the information on is left to r_sym, the record that belongs to
// -sym. OF_NO_DEFAULT is set on both this keyword and the option.
OPT(o_sym_on, "on", G | OF_NO_DEFAULT | T_C | T_L, nullptr, nullptr, "turn on debugging information");
OPT(o_sym_full, "full|fullpath", GN | T_C | T_L, &shared::r_sym_full, nullptr,
    "record source files by their full paths");
OPT(o_sym_cv, "codeview", GN | T_C | T_L, &r_sym_cv, nullptr, "generate CodeView-compatible debugging information");
OPT(o_sym_cvn, "codeview_new", GN | T_C | T_L, &r_sym_cvn, nullptr,
    "generate new CodeView-compatible debugging information");
OPT(o_sym_mac, "macsym", GN | T_C | T_L, &shared::r_sym_mac, nullptr, "generate a .SYM file");
OPT(o_sym_inlines, "inlines", GN | T_C | T_L, &r_sym_inlines, nullptr, "debugging of inlined functions");
OPT(o_sym_scopes, "scopes", GN | T_C | T_L, &r_sym_scopes, nullptr, "emit local variable scopes");
LIST(l_sym, nullptr, OL_LIST_OF | OL_COMPILER | OL_LINKER, &o_sym_off, &o_sym_on, &o_sym_full, &o_sym_cv, &o_sym_cvn,
     &o_sym_mac, &o_sym_inlines, &o_sym_scopes);

OPT(o_g, "g", G | C | T_C | T_L, &shared::r_g, nullptr, "generate debugging information; same as '-sym on'");
// The record and the keyword list work together: r_sym belongs to the option itself, while the
// keywords of l_sym adjust details. That is why 'on' can do without a record.
OPTK(o_symopt, "sym", G | OF_NO_DEFAULT | T_C | T_L, &shared::r_sym, l_sym, "choose the debugging information");
OPT(o_osym, "osym", ONCE | T_L, &shared::r_osym, nullptr, "write a SYM file named 'filename'");

LIST(l_debugging, "Debugging Control Options\n", OL_COMPILER | OL_LINKER, &o_g, &o_symopt, &o_osym);

}  // namespace

namespace {

// Options the compiler only passes on: the linker executes them.

// ===== 8. Command-Line Linker Options =====

R_CALLARG(r_lr, AccessPathHandler, "", "path", nullptr, nullptr);

// -dis, -defaults, -notfromenv, -nofail and -S appear in the preprocessing list as well, with the
// same records but other tool bits. Two entries are needed because the lists belong to different
// tools; a change of effect is made once, in the record.
OPT(o_lk_dis, "dis|disassemble", G | T_L | T_D, &shared::r_dis, nullptr,
    "write a disassembly of the files to standard output");
// -L, -lr and -l carry the compiler's bit T_C, unlike the rest of this list, so they are carried
// out here although they concern libraries.
OPT(o_lk_L, "L", G | C | PFX | T_C, &shared::r_L, nullptr, "add library search path");
OPT(o_lk_lr, "lr", G | T_C, &r_lr, nullptr, "add recursive library search path");
OPT(o_lk_l, "l", C | PFX | T_C, &shared::r_l, nullptr,
    "link the library lib<file> with a library extension, found along the access paths");
OPT(o_lk_defaults, "defaults", G | NO | T_L, &r_stdpaths, nullptr, "as '-[no]stdlib'");
// Leads to the same chain as the entry in the preprocessing list, so it too turns the standard
// paths back on and not just the environment off.
OPT(o_lk_notfromenv, "notfromenv", G | T_L, &r_notfromenv, nullptr,
    "take the default library paths from the installation, not from the environment");
OPT(o_lk_nofail, "nofail", T_L, &shared::r_nofail, nullptr,
    "continue importing or disassembling after errors in earlier files");
OPT(o_lk_stdlib, "stdlib", G | NO | T_L, &shared::r_lk_stdlib, nullptr, "search the system library paths");
OPT(o_lk_stdlibfiles, "stdlibfiles", G | NO | T_L, &shared::r_lk_stdlib, nullptr, "link the default system libraries");
OPT(o_lk_S, "S", G | C | T_L | T_D, &shared::r_S, nullptr, "write a disassembly to a file");
LIST(l_cmdlinelinker, "Command-Line Linker Options\n", OL_LINKER, &o_lk_dis, &o_lk_L, &o_lk_lr, &o_lk_l, &o_lk_defaults,
     &o_lk_notfromenv, &o_lk_nofail, &o_lk_stdlib, &o_lk_stdlibfiles, &o_lk_S);

// ===== 9. x86 Project Options =====

R_SET(r_pj_noimplib, PJ.no_import_library, 1, nullptr);
OPT(o_pj_app, "application", G | T_L, &shared::r_pj_app, nullptr, "generate an application");
OPT(o_pj_lib, "library", G | T_L, &shared::r_pj_lib, nullptr, "generate a static library");
OPT(o_pj_dll, "shared", G | T_L, &shared::r_pj_dll, nullptr, "generate a shared library (DLL)");
OPT(o_pj_importlib, "importlib", G | T_L, &shared::r_pj_implib, nullptr, "generate an import library only");
OPT(o_pj_compact, "compact|compactimportlib", NO | T_L, &shared::r_pj_compact, nullptr,
    "generate import library in old format");
OPT(o_pj_implibpath, "implib", T_L, &shared::r_pj_implibpath, nullptr, "name the import library");
OPT(o_pj_name, "name", T_L, &shared::r_pj_name, nullptr, "name the output file");
OPT(o_pj_noimplib, "noimplib", T_L, &r_pj_noimplib, nullptr, "do not generate an import library for a DLL");
// The name is also taken by the -o of the preprocessing list. The two are told apart by their tool
// bits, T_L here and T_C there, and use different records.
OPT(o_pj_o, "o", ONCE | T_L, &shared::r_pj_o, nullptr, "name the output file");
LIST(l_project, "x86 Project Options\n", OL_LINKER, &o_pj_app, &o_pj_lib, &o_pj_dll, &o_pj_importlib, &o_pj_compact,
     &o_pj_implibpath, &o_pj_name, &o_pj_noimplib, &o_pj_o);

// ===== 10. Intel x86 COFF Options =====

R_NUM(r_cf_heapcommit, CF.heap_commit, 0, 0, 0, "size", nullptr);
R_NUM(r_cf_heapreserve, CF.heap_reserve, 0, 0, 0, "size", nullptr);
R_NUM(r_cf_imagebase, CF.image_base, 0, 0, 0, "addr", nullptr);
R_NUM(r_cf_stackcommit, CF.stack_commit, 0, 0, 0, "size", nullptr);
R_NUM(r_cf_stackreserve, CF.stack_reserve, 0, 0, 0, "size", nullptr);
R_NUM(r_cf_subsys2, CF.subsystem_minor, 0, 0, 0, "minor", nullptr);
// One option fills two fields: the major number is read first and the chained record reads the
// minor one. The minor record is defined above because this one needs its address.
R_NUM(r_cf_subsys, CF.subsystem_major, 0, 0, 0, "major", &r_cf_subsys2);
// 0x1000 is the system file bit in the characteristics of a PE header. Being a mask, the record
// changes that bit and keeps the others, so several -imageflags keywords add up in one field.
R_MASK(r_cf_system, CF.image_flags, 0x1000, nullptr);
OPT(o_cf_trim, "trim", T_L, &shared::r_cf_trim, nullptr, "aggressively trim working set");
OPT(o_cf_removable, "removablerunfromswap|removable", T_L, &shared::r_cf_removable, nullptr,
    "copy image to swap file when run from removable media");
OPT(o_cf_net, "netrunfromswap|net", T_L, &shared::r_cf_net, nullptr, "copy image to swap file when run from network");
OPT(o_cf_system, "system", T_L, &r_cf_system, nullptr, "system file");
OPT(o_cf_up, "uniprocessor|up", T_L, &shared::r_cf_up, nullptr, "run only on a uniprocessor machine");
OPT(o_cf_wdm, "wdmdriver|wdm", T_L, &shared::r_cf_wdm, nullptr, "WDM driver");
LIST(l_imageflags, nullptr, OL_LINKER, &o_cf_trim, &o_cf_removable, &o_cf_net, &o_cf_system, &o_cf_up, &o_cf_wdm);

OPT(o_cf_filealign, "filealign", T_L, &shared::r_cf_filealign, nullptr, "specify file alignment");
// The heap and stack sizes and the image base are marked ONCE; the alignments and version numbers
// in this list are not.
OPT(o_cf_heapcommit, "heapcommit", ONCE | T_L, &r_cf_heapcommit, nullptr, "set heap commit size");
OPT(o_cf_heapreserve, "heapreserve", ONCE | T_L, &r_cf_heapreserve, nullptr, "set heap reserve size");
OPT(o_cf_imagebase, "imagebase", ONCE | T_L, &r_cf_imagebase, nullptr, "specify image base address");
OPTK(o_cf_imageflags, "imageflags", T_L, nullptr, l_imageflags, "specify image characteristics");
OPT(o_cf_opsys, "opsys|opsysver", T_L, &shared::r_cf_opsys, nullptr, "specify expected operating system version");
OPT(o_cf_sectionalign, "sectionalign", T_L, &shared::r_cf_sectionalign, nullptr, "specify section alignment");
OPT(o_cf_stackcommit, "stackcommit", ONCE | T_L, &r_cf_stackcommit, nullptr, "set stack commit size");
OPT(o_cf_stackreserve, "stackreserve", ONCE | T_L, &r_cf_stackreserve, nullptr, "set stack reserve size");
OPT(o_cf_subsys, "subsys|subsysver", T_L, &r_cf_subsys, nullptr, "specify subsystem version");
OPT(o_cf_user, "user|userver", T_L, &shared::r_cf_user, nullptr, "specify user image version");
LIST(l_coff, "Intel x86 COFF Options\n", OL_LINKER, &o_cf_filealign, &o_cf_heapcommit, &o_cf_heapreserve,
     &o_cf_imagebase, &o_cf_imageflags, &o_cf_opsys, &o_cf_sectionalign, &o_cf_stackcommit, &o_cf_stackreserve,
     &o_cf_subsys, &o_cf_user);

// ===== 11. Intel x86 Linker Options =====

LINKER_ONLY_ARG(r_lx_addcommand, "line");

extern OptionList l_export;
OPTX(o_ex_none, "none", T_L, &shared::r_ex_none, nullptr, l_export, "no symbols are exported");
OPTX(o_ex_all, "all", T_L, &shared::r_ex_all, nullptr, l_export, "all global symbols are exported");
OPTX(o_ex_pragma, "pragma|dllexport", T_L, &shared::r_ex_pragma, nullptr, l_export,
     "export the symbols marked '__declspec(dllexport)' or '#pragma export'");
OPTX(o_ex_sym, "sym", T_L, &shared::r_ex_sym, nullptr, l_export, "export the named symbol");
OPTX(o_ex_default, "", T_L, &shared::r_ex_default, nullptr, l_export, "export the named symbol");
LIST(l_export, nullptr, OL_ONE_OF | OL_VARIABLE | OL_LINKER, &o_ex_none, &o_ex_all, &o_ex_pragma, &o_ex_sym,
     &o_ex_default);

extern OptionList l_excludelibs;
// The text shows the user the form of the argument, a list of libraries separated by commas. Its
// keyword below has an empty name and is the sole member of its list, so whatever follows
// -exclude-libs is taken as library names.
LINKER_ONLY_ARG(r_exl, "lib1.lib,lib2.lib,...");
OPTX(o_exl_default, "", T_L, &r_exl, nullptr, l_excludelibs, "libraries whose symbols are not exported");
LIST(l_excludelibs, nullptr, OL_ONE_OF | OL_VARIABLE | OL_LINKER, &o_exl_default);

extern OptionList l_fold;
R_SET(r_fold0, LK.folding, 0, nullptr);
R_SET(r_fold1, LK.folding, 1, nullptr);
// The values rise with the amount of folding: 0 none, 1 templates and repeated definitions, 2 any
// identical functions. They exclude one another, so the field holds one of the three.
R_SET(r_fold2, LK.folding, 2, nullptr);
OPTX(o_fold_off, "off|none", T_L, &r_fold0, nullptr, l_fold, "do not fold identical code");
OPTX(o_fold_templates, "templates|multidefs", T_L, &r_fold1, nullptr, l_fold,
     "merge identical template instances and repeated definitions");
OPTX(o_fold_all, "all|any", T_L, &r_fold2, nullptr, l_fold, "fold any identical functions");
LIST(l_fold, nullptr, OL_ONE_OF | OL_LINKER, &o_fold_off, &o_fold_templates, &o_fold_all);

extern OptionList l_link;
R_SET(r_link0, LK.link_speed, 0, nullptr);
R_SET(r_link1, LK.link_speed, 1, nullptr);
// Another spelling of 'fast': it uses the same record and stores 0. As with deprecated entries,
// the text names the keyword that takes its place and is not a description.
OPTX(o_link_normal, "normal", OF_SUBSTITUTED | T_L, &r_link0, nullptr, l_link, "-link fast");
OPTX(o_link_fast, "fast|faster", T_L, &r_link0, nullptr, l_link, "link faster, using more memory");
OPTX(o_link_slow, "slow|slower", T_L, &r_link1, nullptr, l_link, "link in less memory, more slowly");
LIST(l_link, nullptr, OL_ONE_OF | OL_LINKER, &o_link_normal, &o_link_fast, &o_link_slow);

R_SET(r_lx_mergesects, LK.merge_sections, 1, nullptr);
R_CALL(r_lx_msgverbose, CompGlue_WarningCodes, "Ve", nullptr);
OPT(o_msg_verbose, "verbose", G | NO | T_L, &r_lx_msgverbose, nullptr, "report in detail what the linker does");
LIST(l_msg, nullptr, OL_LIST_OF | OL_LINKER, &o_msg_verbose);

extern OptionList l_subsystem;
// The numbers are those of the Subsystem field in a PE header: 1 native, 2 Windows GUI, 3 console,
// 9 Windows CE, and 0 for unknown. They are fixed by the file format and must not be renumbered to
// suit the list.
R_SET(r_ss_windows, LK.subsystem, 2, nullptr);
R_SET(r_ss_console, LK.subsystem, 3, nullptr);
// Windows CE concerns the compiler as well as the linker, so the chain stores 9 for the linker and
// raises a flag of the compiler's own.
R_SET(r_ss_wince2, gCompGlue_WinCESubsystem, 1, nullptr);
R_SET(r_ss_wince, LK.subsystem, 9, &r_ss_wince2);
R_SET(r_ss_native, LK.subsystem, 1, nullptr);
R_SET(r_ss_unknown, LK.subsystem, 0, nullptr);
OPTX(o_ss_windows, "windows", T_L, &r_ss_windows, nullptr, l_subsystem, "Windows GUI application");
OPTX(o_ss_console, "console", T_L, &r_ss_console, nullptr, l_subsystem, "console application");
// The sole keyword of this list with T_C. Without that bit on both the keyword and its option,
// gCompGlue_WinCESubsystem would stay unset in the compiler.
OPTX(o_ss_wince, "wince", T_C | T_L, &r_ss_wince, nullptr, l_subsystem, "Windows CE application");
OPTX(o_ss_native, "native", T_L, &r_ss_native, nullptr, l_subsystem, "native application");
OPTX(o_ss_unknown, "unknown|auto", T_L, &r_ss_unknown, nullptr, l_subsystem, "subsystem chosen by the linker");
LIST(l_subsystem, nullptr, OL_ONE_OF | OL_LINKER, &o_ss_windows, &o_ss_console, &o_ss_wince, &o_ss_native,
     &o_ss_unknown);
R_SET(r_lx_zerobss, LK.zero_bss, 1, nullptr);

OPT(o_lx_addcommand, "addcommand", T_L, &r_lx_addcommand, nullptr, "add command to the linker's command file");
OPT(o_lx_checksum, "checksum", T_L, &shared::r_lx_checksum, nullptr, "set the image checksum");
OPT(o_lx_commandfile, "commandfile", T_L, &shared::r_lx_commandfile, nullptr, "read linker commands from file");
// Carries T_C next to T_L, unlike its neighbours, so the compiler acts on it too and does not
// merely pass it on.
OPT(o_lx_defaultlibs, "defaultlibs", NO | T_C | T_L, &shared::r_lx_defaultlibs, nullptr, "link the default libraries");
OPTK(o_lx_export, "export", T_L, nullptr, l_export, "specify symbols exported from a DLL");
OPTK(o_lx_excludelibs, "exclude-libs", T_L, nullptr, l_excludelibs, "exclude the symbols of libraries from export");
OPT(o_lx_f, "f|@export", T_L, &shared::r_lx_f, nullptr, "specify a .def file of exported symbols");
OPTK(o_lx_fold, "fold|folding", T_L, nullptr, l_fold, "fold identical functions");
// Shares its name with the compiler's -include, which prefixes a file, while this one takes a
// symbol. The tool bits keep them apart, T_L here and T_C there, so neither entry should be given
// the other's bit.
OPT(o_lx_include, "include", T_L, &shared::r_lx_include, nullptr, "force a symbol to be linked");
OPTK(o_lx_link, "link", T_L, nullptr, l_link, "trade memory for link speed");
OPT(o_lx_main, "m|main", T_L, &shared::r_lx_main, nullptr, "set main entry point");
OPT(o_lx_map, "map", ONCE | T_L, &shared::r_lx_map, nullptr, "generate link map file");
OPT(o_lx_mergesects, "mergesects", NO | T_L, &r_lx_mergesects, nullptr, "merge sections");
OPTK(o_lx_msg, "msg", G | T_ALL, nullptr, l_msg, "choose the linker's messages");
OPT(o_lx_noentry, "noentry", T_L, &shared::r_lx_noentry, nullptr, "no entry point");
// Carries the compiler's bit so that its keyword "wince" is executed here too.
OPTK(o_lx_subsystem, "subsystem", T_C | T_L, nullptr, l_subsystem, "specify subsystem");
OPT(o_lx_zerobss, "zerobss", NO | T_L, &r_lx_zerobss, nullptr, "fill uninitialized data with zeros explicitly");
LIST(l_x86linker, "Intel x86 Linker Options\n", OL_LINKER, &o_lx_addcommand, &o_lx_checksum, &o_lx_commandfile,
     &o_lx_defaultlibs, &o_lx_export, &o_lx_excludelibs, &o_lx_f, &o_lx_fold, &o_lx_include, &o_lx_link, &o_lx_main,
     &o_lx_map, &o_lx_mergesects, &o_lx_msg, &o_lx_noentry, &o_lx_subsystem, &o_lx_zerobss);

}  // namespace

// Makes the lists of the unnamed namespace reachable from outside. The order is that of the
// numbered sections, so index 0 is list 2 and index 10 is list 12, the disassembler's, which is
// defined elsewhere. The array has a fixed size: an initializer too many does not compile, but one
// too few leaves a null pointer at the end without any message, so the count must change together
// with the entries.
OptionList *const gNativeOptionLists[kCompilerOptionListCount] = {
    &l_preprocessing,
    &l_language,
    &l_x86,
    &l_optimizer,
    &l_warnings,
    &l_debugging,
    &l_cmdlinelinker,
    &l_project,
    &l_coff,
    &l_x86linker,
    &gNativeDisassemblerList,
};
