// The Visual C++-compatible syntax's option lists 2 to 12 (/name).
#include "Src/Library/ParserHelpers-cc.h"
#include "Src/Library/ParserHelpers.h"
#include "Src/Plugin/ParserState.h"
#include "qzcomp/CompGlueHandlers.h"
#include "qzcomp/CompilerCodes.h"
#include "qzcomp/CompilerOptionTables.h"
#include "qzcomp/CompilerPanels.h"
#include "Src/Plugin/OptionTableMacros.h"
#include "qzcomp/SharedOptionRecords.h"

namespace {

// Glued text that the option reads and drops.
int dropText(const char *, void *, const char *, int) { return 1; }

// dropText looks at none of its arguments and returns 1, so an option with this record takes its
// text off the command line and changes no panel.
R_CALLOPT(r_drop, dropText, nullptr, "text", nullptr, nullptr);

// ===== 2. Preprocessing, Precompiling, and Input File Control Options =====

extern OptionList l_cwd;
// The keywords point to l_cwd and l_cwd points back to them, so the list is declared with extern
// first and defined after them. C++ has no tentative definitions, which leaves this as the way to
// break the circle. l_export, l_T, l_Zp_sizes and l_precompile_conflicts are built the same way.
OPTX(o_cwd_proj, "proj", 0, &shared::r_cwd0, nullptr, l_cwd, "search the current directory first");
OPTX(o_cwd_source, "source", 0, &shared::r_cwd1, nullptr, l_cwd, "search the source file's directory first");
OPTX(o_cwd_explicit, "explicit", 0, &shared::r_cwd2, nullptr, l_cwd, "search only the paths given with '/I'");
OPTX(o_cwd_include, "include", 0, &shared::r_cwd3, nullptr, l_cwd, "search the directory of the including file first");
LIST(l_cwd, nullptr, OL_ONE_OF | OL_COMPILER, &o_cwd_proj, &o_cwd_source, &o_cwd_explicit, &o_cwd_include);

R_CALL(r_EPprefix, PrefixTextHandler, "#pragma simple_prepdump on\n", nullptr);
R_CALL(r_EPstage, StageHandler, "Pp", &r_EPprefix);
R_SET(r_EP, CL.state, 2, &r_EPstage);
R_SET(r_Iminus, parseopts.systemIncludes, 1, &shared::r_iminus4);
// Used by both '/X' and '/noDefaults', so the two have the same effect in the compiler.
R_SET(r_nodefaults, gCompGlue_StandardPaths, 0, nullptr);
// Second step of '/Yc': r_Yc sets CL.state to 2, this sets CLC.forcePrecompile, and the chain goes
// on to shared::r_panels.
R_SET(r_Yc3, CLC.forcePrecompile, 1, &shared::r_panels);
R_SET(r_Yc, CL.state, 2, &r_Yc3);
// The glued form '/Ycname' reads the name, drops it and joins the chain of plain '/Yc', so the
// name has no influence on the result.
R_CALLARG(r_Ycglued2, dropText, nullptr, "value", nullptr, &r_Yc);
R_CALL(r_Zs, StageHandler, "-Cg", nullptr);

// These seven records hand a fixed library name to the linker. They do not touch CG.runtime, which
// the runtime options in the x86 list set instead.
R_CALL(r_M_D, CompGlue_PassToLinker, "qzcrtl.lib", nullptr);
R_CALL(r_M_Dd, CompGlue_PassToLinker, "qzcrtld.lib", nullptr);
R_CALL(r_M_L, CompGlue_PassToLinker, "ansicx86.lib", nullptr);
R_CALL(r_M_Ld, CompGlue_PassToLinker, "ansicx86d.lib", nullptr);
R_CALL(r_M_G, CompGlue_PassToLinker, "gdi32.lib", nullptr);
R_CALL(r_M_K, CompGlue_PassToLinker, "kernel32.lib", nullptr);
R_CALL(r_M_U, CompGlue_PassToLinker, "user32.lib", nullptr);
// The keywords are cased and matched after the 'M' of o_Mlib: '/MLd' leaves "Ld", which passes
// "ansicx86d.lib" on.
OPT(o_M_D, "D", C, &r_M_D, nullptr, "link with the runtime library");
OPT(o_M_Dd, "Dd", C, &r_M_Dd, nullptr, "link with the debugging runtime library");
OPT(o_M_L, "L", C, &r_M_L, nullptr, "link with the ANSI C library");
OPT(o_M_Ld, "Ld", C, &r_M_Ld, nullptr, "link with the debugging ANSI C library");
OPT(o_M_G, "G", C, &r_M_G, nullptr, "link with gdi32.lib");
OPT(o_M_K, "K", C, &r_M_K, nullptr, "link with kernel32.lib");
OPT(o_M_U, "U", C, &r_M_U, nullptr, "link with user32.lib");
LIST(l_Mlibs, nullptr, OL_COMPILER, &o_M_D, &o_M_Dd, &o_M_L, &o_M_Ld, &o_M_G, &o_M_K, &o_M_U);

// '/LD' passes "/DLL" alone. '/LDd' starts at r_LDd, which passes "/DLL" too, and then passes
// "/DEBUG" through r_LDd2.
R_CALL(r_LD, CompGlue_PassToLinker, "/DLL", nullptr);
R_CALL(r_LDd2, CompGlue_PassToLinker, "/DEBUG", nullptr);
R_CALL(r_LDd, CompGlue_PassToLinker, "/DLL", &r_LDd2);
// Has no fixed text, unlike the records above: what goes to the linker is the rest of the command
// line.
R_CALL(r_link, CompGlue_PassToLinker, nullptr, nullptr);
// The glued file name is dropped and the chain continues with the record of plain '/Fa', which is
// why the listing is still named after the source.
R_CALLOPT(r_Faglued, dropText, nullptr, "file", nullptr, &shared::r_machinecodelist);

extern OptionList l_precompile_conflicts;
OPT(o_browse, "browse", G | T_C, &shared::r_browse, nullptr, "write browse data to <output>.brs");
OPT(o_c, "c", G | T_C, &shared::r_build, nullptr, "compile only, do not link");
// An option without a record and without a keyword list is accepted and sets nothing.
OPT(o_C, "C", C | IGN | T_C, nullptr, nullptr, "comments are always stripped");
OPT(o_codegen, "codegen", G | NO | T_C, &shared::r_stageCg, nullptr, "generate object code");
OPTK(o_CWD, "CWD", C | T_C, nullptr, l_cwd, "specify #include searching semantics");
OPT(o_D, "D", C | PFX | T_C, &shared::r_define, nullptr, "define symbol 'name' to 'value' if specified, else '1'");
OPT(o_dis, "dis|disassemble", G | T_ALL, &shared::r_dis, nullptr,
    "write a disassembly of the files to standard output");
OPT(o_E, "E", G | C | T_C, &shared::r_E, nullptr, "write the preprocessed sources to standard output");
OPT(o_EP, "EP", G | C | T_C, &r_EP, nullptr, "preprocess without line markers");
OPT(o_Ex, "Ex", G | C | PFX | T_C, &shared::r_ext, nullptr, "specify extension for generated object files");
OPT(o_FD, "FD", C | IGN | T_C, nullptr, nullptr, nullptr);
// Needs an entry of its own because o_I takes glued text: without it, '/I-' would fit '/I' with
// "-" as the path.
OPT(o_Iminus, "I-", G | T_C, &r_Iminus, nullptr, "change target for '/I' access paths to the system list");
OPT(o_I, "I", G | C | PFX | T_C, &shared::r_I, nullptr, "append access path to current #include list");
OPT(o_IR, "IR", G | T_C, &shared::r_ir, nullptr, "append a recursive access path to current #include list");
OPT(o_linker, "linker", G | T_C, &shared::r_linkername, nullptr, "run the named program as the linker");
OPT(o_M, "M", G | C | T_C, &shared::r_M, nullptr,
    "scan source files for dependencies and emit Makefile, do not generate object code");
OPT(o_MM, "MM", G | C | T_C, &shared::r_MM, nullptr, "like /M, but do not list system include files");
OPT(o_MD, "MD", G | C | T_C, &shared::r_MD, nullptr,
    "like /M, but write dependency map to a file and generate object code");
OPT(o_MMD, "MMD", G | C | T_C, &shared::r_MMD, nullptr, "like /MD, but do not list system include files");
OPT(o_noDefaults, "noDefaults", G | T_C | T_L, &r_nodefaults, nullptr,
    "don't use any default system paths; also passed to the linker");
OPT(o_noFail, "noFail", T_C, &shared::r_nofail, nullptr, "continue working after errors in earlier files");
// '/noPrecompile', both forms of '/Yc', and '/Fp' name the same conflict list, since they make
// competing choices about precompiling.
OPTX(o_noPrecompile, "noPrecompile", T_C, &shared::r_noprecompile, nullptr, l_precompile_conflicts,
     "never precompile a file because of its extension");
OPT(o_X, "X", G | C | T_C, &r_nodefaults, nullptr, "don't use default system paths");
OPT(o_noSys, "noSys", G | T_C, &shared::r_nosyspath, nullptr,
    "treat #include <...> like #include \"...\"; always search both user and system path lists");
OPT(o_Fo, "Fo", C | PFX | T_C, &shared::r_o, nullptr, "specify output filename or directory for object file(s)");
// Two entries share the spelling "Yc": this one takes glued text, the next one stands alone. Both
// end in r_Yc, so a change to what '/Yc' does belongs in that record.
OPTX(o_Ycglued, "Yc", G | C | PFX | SEC | T_C, &r_Ycglued2, nullptr, l_precompile_conflicts,
     "make a precompiled header from the source");
OPTX(o_Yc, "Yc", G | C | T_C, &r_Yc, nullptr, l_precompile_conflicts, "make a precompiled header from the source");
OPT(o_P, "P", G | C | T_C, &shared::r_P, nullptr, "write the preprocessed text to a file instead of compiling");
OPT(o_S, "S", G | C | T_ALL, &shared::r_S, nullptr, "write a disassembly to a file instead of linking");
OPT(o_U, "U", C | PFX | T_C, &shared::r_U, nullptr, "undefine symbol 'name'");
OPT(o_u, "u", C | IGN | T_C, nullptr, nullptr, "cannot remove all predefined macros");
OPTX(o_Fp, "Fp", G | C | PFX | T_C, &shared::r_precompile, nullptr, l_precompile_conflicts,
     "specify the precompiled header to generate");
OPT(o_Zs, "Zs", G | C | T_C, &r_Zs, nullptr, "syntax check only");
OPT(o_F, "F", C | IGN | T_C, &r_drop, nullptr, nullptr);
// Together with a glued keyword this overlaps whole options elsewhere: '/MD' is also o_MD above
// and o_MDrt in the x86 list, and '/MLd' is also o_MLd. Their effects differ (a library for the
// linker, a dependency map, a value in CG.runtime), so check them all before changing flags or
// order in one.
OPTK(o_Mlib, "M", C | PFX | COMPAT | T_C, nullptr, l_Mlibs, "link with a standard library");
OPT(o_LD, "LD", C | T_C, &r_LD, nullptr, "generate a DLL");
OPT(o_LDd, "LDd", C | T_C, &r_LDd, nullptr, "generate a debugging DLL");
OPT(o_link, "link", G | T_C, &r_link, nullptr, "add remainder of command line to linker's command line");
OPT(o_FA, "FA", C | PFX | IGN | T_C, &r_drop, nullptr, "there are no options for the assembly listing");
OPT(o_Faglued, "Fa", C | PFX | SEC | OF_WARN | T_C, &r_Faglued, nullptr, "filename ignored; output is <source>.asm");
OPT(o_Fa, "Fa", C | COMPAT | T_C, &shared::r_machinecodelist, nullptr, "generate an assembly listing in <source>.asm");
// A single bar separates spellings that share one entry. The pair covers both ways of writing
// these: with glued text, which r_drop swallows, and alone, where there is nothing to read.
OPT(o_Fdglued, "Fd|Fr|FR", C | PFX | IGN | T_C, &r_drop, nullptr, nullptr);
OPT(o_Fd, "Fd|Fr|FR", C | IGN | T_C, nullptr, nullptr, nullptr);
// Runs the record for a prefix file, so a precompiled header and a plain text file are given in
// the same way.
OPT(o_Yu, "Yu", C | PFX | T_C, &shared::r_include, nullptr, "use a precompiled header or prefix file");
OPT(o_YX, "YX", C | PFX | IGN | T_C, &r_drop, nullptr, "you must create and use precompiled headers in separate steps");
// This list describes a conflict and is not searched for options itself: it has no title and no
// flags, and its members are registered through l_preprocessing.
LIST(l_precompile_conflicts, nullptr, 0, &o_noPrecompile, &o_Ycglued, &o_Yc, &o_Fp);

// Defining an option is not enough: it can be reached only once its address stands in a list such
// as this one. Both entries of a pair with the same spelling must be listed.
LIST(l_preprocessing, "Preprocessing, Precompiling, and Input File Control Options\n", OL_COMPILER, &o_browse, &o_c,
     &o_C, &o_codegen, &o_CWD, &o_D, &o_dis, &o_E, &o_EP, &o_Ex, &o_FD, &o_Iminus, &o_I, &o_IR, &o_linker, &o_M, &o_MM,
     &o_MD, &o_MMD, &o_noDefaults, &o_noFail, &o_noPrecompile, &o_X, &o_noSys, &o_Fo, &o_Ycglued, &o_Yc, &o_P, &o_S,
     &o_U, &o_u, &o_Fp, &o_Zs, &o_F, &o_Mlib, &o_LD, &o_LDd, &o_link, &o_FA, &o_Faglued, &o_Fa, &o_Fdglued, &o_Fd,
     &o_Yu, &o_YX);

// ===== 3. Front-End C/C++ Language Options =====

R_SET(r_Bool, CC.bool_support, 1, nullptr);
// 'a' switches to another kind of exception handling, while 'c' is accepted and adds nothing to
// what '/EH' sets by itself.
OPT(o_EH_a, "a", 0, &shared::r_exc_qz, nullptr, "asynchronous exception handling");
OPT(o_EH_c, "c", IGN, nullptr, nullptr, nullptr);
LIST(l_EH, nullptr, OL_COMPILER, &o_EH_a, &o_EH_c);
R_CALL(r_Ge, PrefixTextHandler, "#pragma disable_stackalloc on\n", nullptr);
R_CALL(r_Gs2, PrefixTextHandler, "#pragma disable_stackalloc off\n", nullptr);
R_CALLOPT(r_Gsstack, dropText, nullptr, "num", nullptr, &r_Gs2);
R_SET(r_GR, CC.RTTI, 1, nullptr);
R_CALLARG(r_FI, IncludeHandler, nullptr, "file", nullptr, nullptr);

extern OptionList l_T;
// For '/Tcname' the name is dropped by r_Tc, then this clears CC.cplusplus.
R_SET(r_Tc2, CC.cplusplus, 0, nullptr);
R_CALLARG(r_Tc, dropText, nullptr, "value", nullptr, &r_Tc2);
R_CALLARG(r_Tp, dropText, nullptr, "value", nullptr, &shared::r_dialect_cpp);
R_CALLARG(r_Tpe, dropText, nullptr, "value", nullptr, &shared::r_dialect_ecpp);
// The upper-case keywords stand alone and run the dialect records directly; the lower-case ones
// first have to get past their glued text.
OPTX(o_TC, "C", C, &shared::r_dialect_c, nullptr, l_T, "treat source as C always");
OPTX(o_TP, "P", C, &shared::r_dialect_cpp, nullptr, l_T, "treat source as C++ always");
OPTX(o_TPe, "Pe", C, &shared::r_dialect_ecpp, nullptr, l_T, "treat source as Embedded C++ always");
// The lower-case forms take a glued file name (the last prefix that matches
// wins, so "pe" beats "p").
OPTX(o_Tc, "c", C | PFX | SUBST, &r_Tc, nullptr, l_T, "/TC");
OPTX(o_Tp, "p", C | PFX | SUBST, &r_Tp, nullptr, l_T, "/TP");
OPTX(o_Tpe, "pe", C | PFX | SUBST, &r_Tpe, nullptr, l_T, "/TPe");
// o_Tpe must stay after o_Tp. For '/Tpebar.cpp' both "p" and "pe" fit; the later entry wins and
// leaves "bar.cpp", where "p" would leave "ebar.cpp".
LIST(l_T, nullptr, OL_ONE_OF | OL_COMPILER, &o_TC, &o_TP, &o_TPe, &o_Tc, &o_Tp, &o_Tpe);

R_SET(r_trigraphs, CC.trigraphs, 1, nullptr);
R_SET(r_ZAr, CC.ARM_scoping, 1, nullptr);
R_CALL(r_Ze, PrefixTextHandler, "#pragma cpp_extensions on\n", &shared::r_relaxpointers);
// The option and the field have opposite senses: '/Zk' allows more keywords, so it stores 0 in the
// field that restricts them.
R_SET(r_Zk, CC.only_std_keywords, 0, nullptr);
R_SET(r_Zw, CC.wchar_type, 1, nullptr);

OPT(o_H, "H", C | PFX | IGN | T_C, &r_drop, nullptr, nullptr);
OPT(o_vd, "vd0|vd1", IGN | T_C, nullptr, nullptr, nullptr);
OPT(o_vm, "vm", PFX | IGN | T_C, &r_drop, nullptr, nullptr);
OPT(o_Zg, "Zg", C | IGN | T_C, nullptr, nullptr, nullptr);
OPT(o_Zm, "Zm", C | IGN | T_C, nullptr, nullptr, nullptr);
OPT(o_Bool, "Bool", NO | T_C, &r_Bool, nullptr, "recognize 'bool', 'true' and 'false' in C++");
// r_exc_on belongs to the option and not to its keywords, so exceptions are enabled whichever
// keyword is glued on; l_EH can merely refine that. The next entry covers '/EH' written alone.
OPTK(o_EHglued, "EH", C | PFX | COMPAT | T_C, &shared::r_exc_on, l_EH, "enable exception handling");
OPT(o_EH, "EH", C | SEC | T_C, &shared::r_exc_on, nullptr, "enable exception handling");
OPT(o_Ge, "Ge", C | T_C, &r_Ge, nullptr, "disable stack allocation");
// A prefix form so that a number glued to it is read (and dropped); the
// hidden alias matches the option written alone.
OPT(o_Gs, "Gs||Gs", C | PFX | T_C, &r_Gsstack, nullptr, "enable stack allocation");
OPT(o_Gf, "Gf", C | COMPAT | T_C, &shared::r_str_pool, nullptr, "put all string literals into one data object");
// With SUBST the help field holds the option that this one stands for, not a description. The
// record is the same as that of '/Gf', and the two must stay equal for the help to be true.
OPT(o_GF, "GF", C | SUBST | T_C, &shared::r_str_pool, nullptr, "/Gf");
OPT(o_GI, "GI", C | DASH | T_C, &shared::r_enum_int, nullptr, "make every enumeration type the size of int");
OPT(o_GR, "GR", C | DASH | T_C, &r_GR, nullptr, "generate run-time type information for C++");
OPT(o_GSr, "GSr", C | DASH | T_C, &shared::r_str_reuse, nullptr, "let equal string literals share one object");
OPT(o_GX, "GX", C | DASH | T_C, &shared::r_exc_on, nullptr, "enable exception handling");
// All of these are accepted without effect. "Gi-" and "Gm-" are listed as spellings of their own,
// as this entry does not carry the DASH flag.
OPT(o_Gignored, "GA|GD|Gy|Gh|Gi|Gi-|Gd|Gr|Gz|Gm|Gm-", C | IGN | T_C, nullptr, nullptr, nullptr);
OPT(o_J, "J", C | DASH | T_C, &shared::r_char_unsigned, nullptr, "plain 'char' is unsigned");
OPT(o_Jm, "Jm", C | IGN | T_C, nullptr, nullptr, "enable detection of multi-byte-encoded source text");
OPT(o_OI, "OI", C | T_C, &shared::r_once, nullptr, "read each header at most once");
OPT(o_pragma, "pragma", T_C, &shared::r_pragma, nullptr, "give the compiler a #pragma line");
// Goes to IncludeHandler through this file's own record, while '/Yu' uses the shared one.
OPT(o_FI, "FI", C | PFX | T_C, &r_FI, nullptr, "prefix text file or precompiled header onto all source files");
OPT(o_R, "R", DASH | T_C, &shared::r_requireprotos, nullptr, "require a prototype for every function called");
OPTK(o_T, "T", C | PFX | COMPAT | T_C, nullptr, l_T, "choose the source language");
OPT(o_trigraphs, "trigraphs", T_C, &r_trigraphs, nullptr, "translate trigraphs");
OPT(o_ZA, "ZA", C | DASH | T_C, &shared::r_ansi_on3, nullptr, "strict ANSI checking");
OPT(o_ZAr, "ZAr", T_C, &r_ZAr, nullptr, "variables declared in a for statement stay visible after the loop");
OPT(o_Za, "Za", C | T_C, &shared::r_msext_off, nullptr, "disallow Microsoft Visual C++ extensions");
OPT(o_Ze, "Ze", C | COMPAT | T_C, &r_Ze, nullptr, "allow Microsoft Visual C++ extensions");
OPT(o_Zk, "Zk", DASH | T_C, &r_Zk, nullptr, "allow keywords beyond the standard ones");
OPT(o_Zw, "Zw", C | DASH | T_C, &r_Zw, nullptr, "make wchar_t a built-in type in C++");

LIST(l_language, "Front-End C/C++ Language Options\n", OL_COMPILER, &o_H, &o_vd, &o_vm, &o_Zg, &o_Zm, &o_Bool,
     &o_EHglued, &o_EH, &o_Ge, &o_Gs, &o_Gf, &o_GF, &o_GI, &o_GR, &o_GSr, &o_GX, &o_Gignored, &o_J, &o_Jm, &o_OI,
     &o_pragma, &o_FI, &o_R, &o_T, &o_trigraphs, &o_ZA, &o_ZAr, &o_Za, &o_Ze, &o_Zk, &o_Zw);

}  // namespace

namespace {

// ===== 4. Intel 80x86 Options =====

R_SET(r_GG, CG.inst_extended, 0, nullptr);
// 3DNow! builds on MMX, so '/QI3D' sets three fields in a chain: inst_extended, inst_3dnow and,
// here, inst_mmx.
R_SET(r_3d3, CG.inst_mmx, 1, nullptr);
R_SET(r_3d2, CG.inst_3dnow, 1, &r_3d3);
R_SET(r_3d, CG.inst_extended, 1, &r_3d2);

// Makes two records for a processor option: one stores the number in CG.processor, the next puts
// the matching _M_IX86 line into the source prefix. For r_G6 that is processor 2 and "#define
// _M_IX86 600". The line's record comes first in the macro because the other takes its address.
#define PROC_DEFINE(id, proc, line)                                                                                    \
    R_CALL(id##_line, PrefixTextHandler, line, nullptr);                                                               \
    R_SET(id, CG.processor, proc, &id##_line)
// '/G3', '/G4' and '/GB' all store processor 0, the generic x86, and differ just in the _M_IX86
// value that the source sees.
PROC_DEFINE(r_G3, 0, "#define _M_IX86 300\n");
PROC_DEFINE(r_G4, 0, "#define _M_IX86 400\n");
PROC_DEFINE(r_GB, 0, "#define _M_IX86 500\n");
// Announces 500 like '/GB', but stores processor 1, so code is generated for the Pentium itself.
PROC_DEFINE(r_G5, 1, "#define _M_IX86 500\n");
PROC_DEFINE(r_G6, 2, "#define _M_IX86 600\n");
PROC_DEFINE(r_GP2, 3, "#define _M_IX86 700\n");
// The numbers are the values that CG.processor expects, not a count: they go from 3 to 6 here, so
// a new processor cannot simply take the next number in this block.
PROC_DEFINE(r_GP3, 6, "#define _M_IX86 800\n");
PROC_DEFINE(r_GP4, 7, "#define _M_IX86 900\n");

// The six runtimes pair up: the odd value is the release library and the next even one its debug
// version, as with 5 for '/MD' and 6 for '/MDd'. Every one of them continues with the shared
// default-library record.
R_SET(r_MDd, CG.runtime, 6, &shared::r_lx_defaultlibs);
R_SET(r_MDrt, CG.runtime, 5, &shared::r_lx_defaultlibs);
R_SET(r_MTd, CG.runtime, 4, &shared::r_lx_defaultlibs);
R_SET(r_MT, CG.runtime, 3, &shared::r_lx_defaultlibs);
R_SET(r_MLd, CG.runtime, 2, &shared::r_lx_defaultlibs);
R_SET(r_ML, CG.runtime, 1, &shared::r_lx_defaultlibs);

extern OptionList l_Zp_sizes;
// The sizes point to l_Zp_sizes, which makes them alternatives to each other.
OPTX(o_Zp1, "1|byte|packed", 0, &shared::r_align1, nullptr, l_Zp_sizes, "1-byte alignment");
OPTX(o_Zp2, "2", 0, &shared::r_align2, nullptr, l_Zp_sizes, "2-byte alignment");
OPTX(o_Zp4, "4", 0, &shared::r_align4, nullptr, l_Zp_sizes, "4-byte alignment");
OPTX(o_Zp8, "8", 0, &shared::r_align8, nullptr, l_Zp_sizes, "8-byte alignment");
OPTX(o_Zp16, "16", 0, &shared::r_align16, nullptr, l_Zp_sizes, "16-byte alignment");
// Not tied to l_Zp_sizes, as it is no size: it can be given together with one of them.
OPT(o_Zp_array, "array|arraymembers", 0, &shared::r_align_array, nullptr, "align members of arrays");
LIST(l_Zp_sizes, nullptr, 0, &o_Zp1, &o_Zp2, &o_Zp4, &o_Zp8, &o_Zp16);
// Two lists with different jobs: l_Zp_sizes holds just the competing sizes, while this one is
// searched for keywords and therefore has 'array' as well. A new size belongs in both.
LIST(l_Zp, nullptr, OL_LIST_OF | OL_COMPILER, &o_Zp1, &o_Zp2, &o_Zp4, &o_Zp8, &o_Zp16, &o_Zp_array);

OPT(o_vcc_off, "off", 0, &shared::r_vcc_off, nullptr, "compiler's own exception handling");
OPT(o_vcc_on, "on", 0, &shared::r_vcc_on, nullptr, "Microsoft Visual C++-compatible exception handling");
LIST(l_vcc, nullptr, OL_COMPILER, &o_vcc_off, &o_vcc_on);

constexpr uint32_t NODASH = OF_NEG_NODASH;
OPT(o_GG, "GG", C | DEP | T_C, &r_GG, nullptr, "/QI");
OPT(o_QI, "QI", C | NODASH | T_C, &shared::r_inst_ext, nullptr, "use extended instructions");
// DEP entries name their replacement in the help field. This one runs the record of '/QImmx', so
// old and new spelling have the same effect.
OPT(o_GM, "GM", C | DEP | T_C, &shared::r_inst_mmx, nullptr, "/QImmx");
OPT(o_QImmx, "QImmx", C | T_C, &shared::r_inst_mmx, nullptr, "use MMX instructions");
OPT(o_QIcmov, "QIcmov", C | T_C, &shared::r_inst_cmov, nullptr, "use conditional move instructions");
OPT(o_QIsse, "QIsse", C | T_C, &shared::r_inst_sse, nullptr, "use SSE instructions");
OPT(o_QIsse2, "QIsse2", C | T_C, &shared::r_inst_sse2, nullptr, "use SSE2 instructions");
// Unlike '/QIsse' this changes how functions return floating values, so callers and the functions
// they call must be compiled with the same choice.
OPT(o_QIssecall, "QIssecall", T_C, &shared::r_abi_sse, nullptr,
    "use SSE instructions and return floating values in SIMD registers");
// Starts the chain of three fields above; the 'call' form below uses a shared record, because it
// changes the calling convention too.
OPT(o_QI3D, "QI3D", C | T_C, &r_3d, nullptr, "use 3DNow! instructions");
OPT(o_QI3Dcall, "QI3Dcall", T_C, &shared::r_abi3dnow, nullptr,
    "use 3DNow! instructions and return floating values in SIMD registers");
OPT(o_G3, "G3", C | T_C, &r_G3, nullptr, "generic x86; _M_IX86 300");
OPT(o_G4, "G4", C | T_C, &r_G4, nullptr, "generic x86; _M_IX86 400");
OPT(o_GB, "GB", C | T_C, &r_GB, nullptr, "generic x86; _M_IX86 500");
OPT(o_G5, "G5", C | T_C, &r_G5, nullptr, "Pentium");
OPT(o_G6, "G6", C | T_C, &r_G6, nullptr, "Pentium Pro");
OPT(o_GP2, "GP2", C | T_C, &r_GP2, nullptr, "Pentium II");
OPT(o_GP3, "GP3", C | T_C, &r_GP3, nullptr, "Pentium III");
OPT(o_GP4, "GP4", C | T_C, &r_GP4, nullptr, "Pentium IV");
// The AMD processors use shared records, not PROC_DEFINE, so this table gives them no _M_IX86 line
// of its own.
OPT(o_GK6, "GK6", C | T_C, &shared::r_proc4, nullptr, "AMD K6");
OPT(o_Ga, "Ga|Gathlon", C | T_C, &shared::r_proc5, nullptr, "AMD Athlon");
OPT(o_Gaxp, "Gaxp|Gathlonxp", C | T_C, &shared::r_proc8, nullptr, "AMD Athlon XP");
OPT(o_GS, "GS", C | DEP | T_C, &shared::r_inst_sse, nullptr, "/QIsse");
OPT(o_Gc, "Gc|Gcomp", DEP | T_C, &shared::r_inst_ext, nullptr, "/QI");
OPT(o_G3D, "G3D", C | DEP | T_C, &r_3d, nullptr, "/QI3D");
OPT(o_G3Dc, "G3Dc|G3Dcall", DEP | T_C, &shared::r_abi3dnow, nullptr, "/QI3Dcall");
OPT(o_GT, "GT|GZ", C | IGN | T_C, nullptr, nullptr, nullptr);
OPT(o_MDd, "MDd", C | T_C, &r_MDd, nullptr, "DLL multi-threaded debug runtime");
// Sets the runtime library. The same spelling in the preprocessing list asks for a dependency map.
OPT(o_MDrt, "MD", C | T_C, &r_MDrt, nullptr, "DLL multi-threaded runtime");
OPT(o_MTd, "MTd", C | T_C, &r_MTd, nullptr, "static multi-threaded debug runtime");
OPT(o_MT, "MT", C | T_C, &r_MT, nullptr, "static multi-threaded runtime");
OPT(o_MLd, "MLd", C | T_C, &r_MLd, nullptr, "static single-threaded debug runtime");
OPT(o_ML, "ML", C | T_C, &r_ML, nullptr, "static single-threaded runtime");
OPT(o_QIfdiv, "QIfdiv|QIOf", C | DASH | IGN | T_C, nullptr, nullptr, nullptr);
// The keyword is glued on: '/Zp8' leaves "8", which selects o_Zp8 and the 8-byte alignment record.
OPTK(o_Zp, "Zp", PFX | T_C, nullptr, l_Zp, "choose the alignment of structures and arrays");
// Exceptions are turned on for both keywords: 'off' does not disable them but selects the
// compiler's own scheme.
OPTK(o_vcc, "vc++compatibility", DEP | T_C, &shared::r_exc_on, l_vcc, "/EHs or /EHa");

LIST(l_x86, "Intel 80x86 Options\n", OL_COMPILER, &o_GG, &o_QI, &o_GM, &o_QImmx, &o_QIcmov, &o_QIsse, &o_QIsse2,
     &o_QIssecall, &o_QI3D, &o_QI3Dcall, &o_G3, &o_G4, &o_GB, &o_G5, &o_G6, &o_GP2, &o_GP3, &o_GP4, &o_GK6, &o_Ga,
     &o_Gaxp, &o_GS, &o_Gc, &o_G3D, &o_G3Dc, &o_GT, &o_MDd, &o_MDrt, &o_MTd, &o_MT, &o_MLd, &o_ML, &o_QIfdiv, &o_Zp,
     &o_vcc);

// ===== 5. Optimizer Options =====

OPTCODES(r_G0, "G0");
OPTCODES(r_G4c, "G4");
// The text is a row of two-letter codes, and a minus belongs to the code after it. This one asks
// for level 4 and inlined intrinsics and takes "Do" back; the next record adds "Gp", the code for
// speed.
OPTCODES(r_G4InDo, "G4In-Do");
OPTCODES(r_G4GpInDo, "G4GpIn-Do");
OPTCODES(r_MxG4, "MxG4");

// One record serves all nine spellings from 'b0' to 'b8'. It passes no data, so the handler has to
// take the level from the option's own text.
R_CALL(r_Ob, CompGlue_SetInlineLevel, nullptr, nullptr);
R_SET(r_Oba, CC.auto_inline, 1, nullptr);
R_CALL(r_OD, PrefixTextHandler, "#pragma defer_codegen on\n", nullptr);
// '/Ox' sets CC.auto_inline and then runs the codes "G4GpIn-Do". '/OPT:all' uses that second
// record directly, so it does not turn auto-inlining on.
R_SET(r_Ox, CC.auto_inline, 1, &r_G4GpInDo);
// Cased: "d" and "D" are different keywords.
OPT(o_O0, "0|d", C, &r_G0, nullptr, "disable optimizations");
OPT(o_O1, "1", C, &shared::r_G1, nullptr, "same as '/OPT:level=1'");
// 'g' is a second name for level 2, so '/Og' and '/O2' are the same request.
OPT(o_O2, "2|g", C, &shared::r_G2, nullptr, "same as '/OPT:level=2'");
OPT(o_O3, "3", C, &shared::r_G3, nullptr, "same as '/OPT:level=3'");
OPT(o_O4, "4", C, &r_G4InDo, nullptr, "same as '/OPT:level=4'");
// "p-" is written out as a spelling of its own, so that both '/Op' and '/Op-' are accepted and
// ignored.
OPT(o_Oign, "a|y|p|p-|w", C | IGN, nullptr, nullptr, nullptr);
OPT(o_Oas, "as", C, &shared::r_As, nullptr, "optimize inline assembly");
OPT(o_Oi, "i", C, &shared::r_In, nullptr, "inline intrinsic functions");
OPT(o_Ob, "b0|b1|b2|b3|b4|b5|b6|b7|b8", C, &r_Ob, nullptr, "set inlining depth; 'b0' turns inlining off");
// "b" followed by a digit sets the depth; "ba" is a separate keyword that sets CC.auto_inline and
// leaves the depth alone.
OPT(o_Oba, "ba", C, &r_Oba, nullptr, "auto-inline small functions");
OPT(o_OD, "D", C, &r_OD, nullptr, "defer code generation to the end of the compilation unit");
OPT(o_Os, "s", C, &shared::r_Gs, nullptr, "optimize for space");
OPT(o_Ot, "t", C, &shared::r_Gp, nullptr, "optimize for speed");
OPT(o_Ox, "x", C, &r_Ox, nullptr, "full optimization: auto-inlining, level 4 for speed, intrinsics");
LIST(l_O, nullptr, OL_COMPILER, &o_O0, &o_O1, &o_O2, &o_O3, &o_O4, &o_Oign, &o_Oas, &o_Oi, &o_Ob, &o_Oba, &o_OD, &o_Os,
     &o_Ot, &o_Ox);

// Not the same record as that of '/Od', which passes "G0" alone.
OPT(o_opt_off, "off|none", 0, &shared::r_G0In, nullptr, "optimize nothing");
OPT(o_opt_on, "on", 0, &shared::r_G2, nullptr, "same as '/OPT:level=2'");
// Level 4 with speed and intrinsics, the codes that '/Ox' also runs.
OPT(o_opt_all, "all|full", 0, &r_G4GpInDo, nullptr, "same as '/OPT:speed,level=4'");
OPT(o_opt_space, "space", NO, &shared::r_Gs, nullptr, "optimize for space");
OPT(o_opt_size, "size", DEP, &shared::r_Gs, nullptr, "opt space");
OPT(o_opt_speed, "speed", NO, &shared::r_Gp, nullptr, "optimize for speed");
// The only keyword here that gets a value from the command line, as in 'level=4'. The help lists
// what the levels add, so it has to be kept in step with the optimizer.
OPT(o_opt_level, "l|level", ONCE, &shared::r_optlevel, nullptr,
    "set optimization level:\rlevel 0: global register allocation only for temporary values\rlevel 1: adds dead code "
    "elimination, branch and arithmetic optimizations, and expression simplication\rlevel 2: adds common "
    "subexpression elimination, copy and expression propagation, and peephole optimization\rlevel 3: adds dead store "
    "elimination, live range splitting, loop-invariant code motion, strength reduction, loop transformations, loop "
    "unrolling [with '~~opt speed' only], loop vectorization, lifetime-based register allocation, and instruction "
    "scheduling\rlevel 4: like level 3 with more comprehensive optimizations from levels 1 and 2\r");
// An entry with NO can also be written with "no" in front, as in '/OPT:nodeadcode'. From here on
// most keywords switch a single optimization rather than a level.
OPT(o_opt_cse, "cse|commonsubs", NO, &shared::r_Cs, nullptr, "common subexpression elimination");
OPT(o_opt_deadcode, "deadcode", NO, &shared::r_Dc, nullptr, "remove code that never runs");
OPT(o_opt_deadstore, "deadstore", NO, &shared::r_Ds, nullptr, "remove stores whose values are never read");
OPT(o_opt_lifetimes, "lifetimes", NO, &shared::r_Lt, nullptr, "give variables registers by their lifetimes");
OPT(o_opt_loop, "loop|loopinvariants", NO, &shared::r_Li, nullptr, "move invariant computations out of loops");
OPT(o_opt_prop, "prop|propagation", NO, &shared::r_Pr, nullptr,
    "replace variables by the constants and copies assigned to them");
OPT(o_opt_strength, "strength", NO, &shared::r_Sr, nullptr, "strength reduction");
// Covers dead code and dead stores with one record, so the "no" form takes both back at once.
OPT(o_opt_dead, "dead", NO, &shared::r_DcDs, nullptr, "same as '/OPT:[no]deadcode' and '/OPT:[no]deadstore'");
OPT(o_opt_allglobal, "allglobal", 0, &r_G4c, nullptr, "all global optimizations");
OPT(o_opt_peep, "peep|peephole", NO, &shared::r_Pe, nullptr, "peephole optimization");
OPT(o_opt_color, "color|coloring", NO, &shared::r_Rc, nullptr, "register coloring");
OPT(o_opt_intrinsics, "intrinsics", NO, &shared::r_In, nullptr, "inline intrinsic functions");
// 'debug' and 'frame' run the same record. They are one switch under two names, and turning either
// off turns off the other.
OPT(o_opt_debug, "debug", NO, &shared::r_Do, nullptr, "keep the code easy to debug");
OPT(o_opt_schedule, "schedule", NO, &shared::r_Sh, nullptr, "schedule instructions");
// The codes name level 4 together with "Mx", so asking for vectorized loops raises the
// optimization level as well.
OPT(o_opt_vectorize, "vectorize|vectorizeloops", NO, &r_MxG4, nullptr, "auto-vectorize loops");
OPT(o_opt_asm, "inlineasm|asm", NO, &shared::r_As, nullptr, "optimize inline assembly");
OPT(o_opt_frame, "frame|stackframe", NO, &shared::r_Do, nullptr, "force a stack frame");
OPT(o_opt_display, "display|dump", 0, &shared::r_optdisplay, nullptr, "list the optimizations in force");
// Several keywords may follow one '/OPT', separated by commas, as in '/OPT:speed,level=4'. l_O has
// no such flag: there, each '/O' carries one keyword.
LIST(l_opt, nullptr, OL_LIST_OF | OL_COMPILER, &o_opt_off, &o_opt_on, &o_opt_all, &o_opt_space, &o_opt_size,
     &o_opt_speed, &o_opt_level, &o_opt_cse, &o_opt_deadcode, &o_opt_deadstore, &o_opt_lifetimes, &o_opt_loop,
     &o_opt_prop, &o_opt_strength, &o_opt_dead, &o_opt_allglobal, &o_opt_peep, &o_opt_color, &o_opt_intrinsics,
     &o_opt_debug, &o_opt_schedule, &o_opt_vectorize, &o_opt_asm, &o_opt_frame, &o_opt_display);

// Keywords are glued to the letter: '/O2' leaves "2" for l_O to look up.
OPTK(o_O, "O", C | PFX | COMPAT | T_C, nullptr, l_O, "control optimization");
OPTK(o_OPT, "OPT", T_C, nullptr, l_opt, "choose the optimizations");
LIST(l_optimizer,
     "Optimizer Options\n\tNote that all options besides '~~opt:off|on|all|space|speed|level=...' are for backwards "
     "compatibility with earlier versions of Tidewright; other optimization options may be superceded by use of "
     "'~~opt:level=xxx'.\b",
     OL_COMPILER, &o_O, &o_OPT);

// ===== 6. C/C++ Warning Options =====

WARNCODES(r_w0, "Nw-IpEdPuUvUaEcPdHvLaIcNiScPaNuPISeWeCwAw");
// The levels are nested: each has the codes of the level below and more. Level 2 adds Ed, 3 adds
// Ec, 4 adds Hv, 5 Ni, 6 Pd, 7 La and 8 Sc. A code put into one level therefore belongs in all
// higher ones.
WARNCODES(r_W1, "UvUa");
WARNCODES(r_W2, "UvUaEd");
WARNCODES(r_W3, "EdUvUaEc");
WARNCODES(r_W4, "EdUvUaEcHv");
WARNCODES(r_W5, "EdUvUaEcHvNi");
WARNCODES(r_W6, "EdUvUaEcHvNiPd");
WARNCODES(r_W7, "EdUvUaEcHvNiPdLa");
WARNCODES(r_W8, "EdUvUaEcHvNiPdLaSc");
// Has the nine codes of level 8 and seven more: Ip, Pu, Ic, Pa, Nu, PI and Se. We and Cw are not
// among them; they have keywords of their own, 'X' and 'C'.
WARNCODES(r_W9, "IpEdPuUvUaEcPdHvLaIcNiScPaNuPISe");
OPT(o_W0, "0", G, &r_w0, nullptr, "turn off all warnings");
OPT(o_W1, "1", G, &r_W1, nullptr, "warning level 1");
OPT(o_W2, "2", G, &r_W2, nullptr, "warning level 2");
OPT(o_W3, "3", G, &r_W3, nullptr, "warning level 3");
OPT(o_W4, "4", G, &r_W4, nullptr, "warning level 4");
OPT(o_W5, "5", G, &r_W5, nullptr, "warning level 5");
OPT(o_W6, "6", G, &r_W6, nullptr, "warning level 6");
OPT(o_W7, "7", G, &r_W7, nullptr, "warning level 7");
OPT(o_W8, "8", G, &r_W8, nullptr, "warning level 8");
OPT(o_W9, "9", G, &r_W9, nullptr, "warning level 9: all warnings");
OPT(o_WC, "C", G | DASH, &shared::r_w_Cw, nullptr, "warnings about the command line");
OPT(o_WX, "X", G, &shared::r_w_We, nullptr, "treat warnings as errors");
LIST(l_W, nullptr, OL_COMPILER, &o_W0, &o_W1, &o_W2, &o_W3, &o_W4, &o_W5, &o_W6, &o_W7, &o_W8, &o_W9, &o_WC, &o_WX);
// Cased, because '/w' stands alone while '/W' needs a level. It runs the same record as '/W0', and
// T_ALL makes it known to all the tools.
OPT(o_w, "w", C | T_ALL, &r_w0, nullptr, "turn off all warnings");
OPTK(o_W, "W", G | C | PFX | T_C, nullptr, l_W, "set warning level");
// Flagged for compiler, linker and disassembler because '/w' applies to all three, though '/W'
// itself is a compiler option.
LIST(l_warnings, "C/C++ Warning Options\n", OL_COMPILER | OL_LINKER | OL_DISASSEMBLER, &o_w, &o_W);

// ===== 7. Debugging Control Options =====

constexpr uint32_t T_CL = T_C | T_L;
// Choosing CodeView writes two values: first the flag that a format was chosen, then the format
// itself. Without the flag, a 1 in LK.debug_format would not show that it came from the command
// line.
R_SET(r_dt_cv2, LK.debug_format, 1, nullptr);
R_SET(r_dt_cv, gCompGlue_DebugFormatChosen, 1, &r_dt_cv2);
OPT(o_DEBUG_FULL, "FULL", G, nullptr, nullptr, "full debugging information");
OPT(o_DEBUG_any, "", G | IGN, nullptr, nullptr, nullptr);
// Neither keyword has a record: the debugging information is turned on by '/DEBUG' itself. The
// catch-all entry stays behind the named one.
LIST(l_DEBUG, nullptr, OL_VARIABLE | OL_COMPILER | OL_LINKER, &o_DEBUG_FULL, &o_DEBUG_any);
OPT(o_dt_off, "off", G, &shared::r_sym_off, nullptr, "do not generate debugging information");
// Needs no record, since '/DEBUGTYPE' runs shared::r_sym for all its keywords.
OPT(o_dt_on, "on", G | OF_NO_DEFAULT, nullptr, nullptr, "turn on debugging information");
// Runs the CodeView record, so '/DEBUGTYPE:coff' gives the same format as '/DEBUGTYPE:cv'.
OPT(o_dt_coff, "coff", G | SUBST, &r_dt_cv, nullptr, "/DEBUGTYPE:cv");
OPT(o_dt_cv, "codeview||cv", G | DASH, &r_dt_cv, nullptr, "generate CodeView-compatible debugging information");
OPT(o_dt_mac, "macsym||kx", G | DASH, &shared::r_sym_mac, nullptr, "generate a .SYM file");
OPT(o_dt_full, "fullpath", G | DASH, &shared::r_sym_full, nullptr, "record source files by their full paths");
LIST(l_DEBUGTYPE, nullptr, OL_LIST_OF | OL_COMPILER | OL_LINKER, &o_dt_off, &o_dt_on, &o_dt_coff, &o_dt_cv, &o_dt_mac,
     &o_dt_full);
R_SET(r_release2, LK.debug_format, 0, &shared::r_lx_checksum);
R_SET(r_release, CL.debugInfo, 0, &r_release2);

// '/Z7', '/Zi', '/Zd', '/Yd' and '/DEBUG' all run shared::r_g, so the panels do not show which one
// was used.
OPT(o_Z7, "Z7", C | T_CL, &shared::r_g, nullptr, nullptr);
OPT(o_ZI, "ZI|ZlZn", C | IGN | T_CL, nullptr, nullptr, nullptr);
OPT(o_Zi, "Yd|Zi|Zd", G | C | T_CL, &shared::r_g, nullptr, "generate debugging information");
// The keyword is optional: "/DEBUG" alone is its usual form.
OPTK(o_DEBUG, "DEBUG", G | OF_SUBLIST_OPTIONAL | T_CL, &shared::r_g, l_DEBUG, "generate debugging information");
OPT(o_Qlf, "Qlf", C | SUBST | T_CL, &shared::r_sym, nullptr, "/DEBUG");
OPTK(o_DEBUGTYPE, "DEBUGTYPE||SYM", G | OF_NO_DEFAULT | T_CL, &shared::r_sym, l_DEBUGTYPE,
     "choose the debugging information");
OPT(o_OUTSYM, "OUTSYM", ONCE | T_L, &shared::r_osym, nullptr, "write a SYM file named 'filename'");
OPT(o_RELEASE, "RELEASE", T_CL, &r_release, nullptr, "do not generate debugging information; set the checksum");
LIST(l_debugging, "Debugging Control Options\n", OL_COMPILER | OL_LINKER, &o_Z7, &o_ZI, &o_Zi, &o_DEBUG, &o_Qlf,
     &o_DEBUGTYPE, &o_OUTSYM, &o_RELEASE);

}  // namespace

namespace {

// ===== 8. x86 Project Options =====

R_SET(r_pj_Fm, LK.map_file, 1, nullptr);
OPT(o_pj_app, "APP", G | T_L, &shared::r_pj_app, nullptr, "generate an application");
OPT(o_pj_lib, "LIB", G | T_L, &shared::r_pj_lib, nullptr, "generate a static library");
OPT(o_pj_dll, "DLL", G | T_L, &shared::r_pj_dll, nullptr, "generate a DLL");
OPT(o_pj_importlib, "IMPORTLIB", G | T_L, &shared::r_pj_implib, nullptr, "generate an import library only");
OPT(o_pj_implibpath, "IMPLIB", T_L, &shared::r_pj_implibpath, nullptr, "name the import library");
OPT(o_pj_compact, "COMPACT|COMPACTIMPORTLIB", T_L, &shared::r_pj_compact, nullptr,
    "generate import library in old format");
OPT(o_pj_name, "NAME", T_L, &shared::r_pj_name, nullptr, "name the output file");
OPT(o_pj_link50, "LINK50COMPAT", T_L, &shared::r_lk_stdlib, nullptr, "generate import libraries in the old format");
// A linker option here, while "O" in the optimizer list belongs to the compiler and takes a glued
// keyword. The T_L and T_C flags keep the two apart.
OPT(o_pj_out, "O|OUT", C | ONCE | T_L, &shared::r_pj_o, nullptr, "name the output file");
// The glued form of '/OUT': '/Feprog.exe' reaches the same record with "prog.exe" as its text.
OPT(o_pj_Fe, "Fe", C | PFX | SEC | ONCE | T_L, &shared::r_pj_o, nullptr, "name the output file");
OPT(o_pj_Fm, "Fm", C | SEC | ONCE | OF_NO_DEFAULT | T_L, &r_pj_Fm, nullptr, "generate link map file");
OPT(o_pj_Fmglued, "Fm", C | PFX | SEC | ONCE | OF_NO_DEFAULT | T_L, &shared::r_lx_map, nullptr,
    "generate link map file 'filename'");
LIST(l_project, "x86 Project Options\n", OL_LINKER, &o_pj_app, &o_pj_lib, &o_pj_dll, &o_pj_importlib, &o_pj_implibpath,
     &o_pj_compact, &o_pj_name, &o_pj_link50, &o_pj_out, &o_pj_Fe, &o_pj_Fm, &o_pj_Fmglued);

// ===== 9. Command-Line Linker Options =====

R_CALL(r_stageDs2, StageHandler, "Ds", nullptr);
// '/DIS' sets CL.state to 2 and selects the "Ds" stage. It leaves CL.toDisk alone, so the text
// goes to standard output.
R_SET(r_lk_dis, CL.state, 2, &r_stageDs2);
LINKER_ONLY_OPT(r_lk_nodefaultlib, "file");
LINKER_ONLY(r_lk_nodefaults);
R_SET(r_lk_nofail, CLC.switchesAfterErrors, 1, nullptr);
R_CALL(r_lk_Sstage, StageHandler, "Ds", nullptr);
// The step that makes '/S' differ from '/DIS': it marks the disassembly in CL.toDisk, so that it
// is written to a file. The state before it and the "Ds" stage after it are the same.
R_MASK(r_lk_Sdisk, CL.toDisk, 4, &r_lk_Sstage);
R_SET(r_lk_S, CL.state, 2, &r_lk_Sdisk);
OPT(o_lk_dis, "DIS|DISASM", G | T_L | T_D, &r_lk_dis, nullptr, "write a disassembly of the files to standard output");
// This option and '/DEFAULTLIB' carry T_C although they stand in a linker list: the compiler's
// side reads them, through the shared records for library paths and libraries.
OPT(o_lk_libpath, "LIBPATH", G | T_C, &shared::r_L, nullptr, "add library search path");
OPT(o_lk_defaultlib, "DEFAULTLIB", T_C, &shared::r_l, nullptr, "add a library");
OPT(o_lk_nodefaultlib, "NODEFAULTLIB", G | T_L, &r_lk_nodefaultlib, nullptr, "do not link the default libraries");
OPT(o_lk_nodefaults, "NODEFAULTS", G | T_L, &r_lk_nodefaults, nullptr, "do not use default library paths");
OPT(o_lk_nofail, "NOFAIL", T_L, &r_lk_nofail, nullptr, "continue importing or disassembling after errors");
// Shares its record with '/NODEFAULTS', so the two are one option under two names.
OPT(o_lk_nostdlib, "NOSTDLIB", G | T_L, &r_lk_nodefaults, nullptr, "do not use system library access paths");
OPT(o_lk_S, "S", G | C | T_L | T_D, &r_lk_S, nullptr, "write a disassembly to a file");
LIST(l_cmdlinelinker, "Command-Line Linker Options\n", OL_LINKER, &o_lk_dis, &o_lk_libpath, &o_lk_defaultlib,
     &o_lk_nodefaultlib, &o_lk_nodefaults, &o_lk_nofail, &o_lk_nostdlib, &o_lk_S);

// ===== 10. Intel x86 Linker Options =====

R_CALLARG(r_lx_def, TypedFileHandler, ".def", "file", nullptr, nullptr);

extern OptionList l_export;
OPTX(o_ex_none, "none", T_L, &shared::r_ex_none, nullptr, l_export, "no symbols are exported");
OPTX(o_ex_all, "all", T_L, &shared::r_ex_all, nullptr, l_export, "all global symbols are exported");
OPTX(o_ex_pragma, "pragma|dllexport", T_L, &shared::r_ex_pragma, nullptr, l_export,
     "export the symbols marked '__declspec(dllexport)' or '#pragma export'");
OPTX(o_ex_sym, "sym", T_L, &shared::r_ex_sym, nullptr, l_export, "export the named symbol");
OPTX(o_ex_default, "", T_L, &shared::r_ex_default, nullptr, l_export, "export the named symbol");
// The keywords exclude each other through OL_ONE_OF. The entry for a bare symbol name comes last,
// so that 'none', 'all' and the other keywords are tried first.
LIST(l_export, nullptr, OL_ONE_OF | OL_VARIABLE | OL_LINKER, &o_ex_none, &o_ex_all, &o_ex_pragma, &o_ex_sym,
     &o_ex_default);

LINKER_ONLY(r_lx_machine);
R_PATH(r_lx_map2, EX.map_file, 1, "filename", nullptr);
// Decides whether '/MAP' came with a name. With one, r_lx_map2 stores it in EX.map_file; without
// one, the second branch is null, nothing is stored, and the map is named after the output file.
IFARG_T r_lx_mapfile = {
    {PT_IFARG, PF_OPTARG, nullptr, nullptr}, &r_lx_map2, "name the map file", nullptr, "use '<outfile>.MAP'"};
// Requests the map before the argument is looked at, so '/MAP' and '/MAP:name' both turn it on.
R_SET(r_lx_map, LK.map_file, 1, &r_lx_mapfile);
// The version is nested in the help text: a minor number can follow only a major one, and both may
// be left out. The handler gets the text whole and splits it.
R_CALLARG(r_lx_subsystem, CompGlue_SetSubsystem, nullptr,
          "windows|console|wince|native|posix|unknown|auto [major[.minor]]", nullptr, nullptr);
// Two catch-all lists for ignored options: this one has no record and is for plain keywords, the
// other uses r_drop to swallow a value as well. The wrong choice would leave the value unread.
OPT(o_ign_any, "", IGN | T_L, nullptr, nullptr, nullptr);
LIST(l_ign_any, nullptr, OL_VARIABLE | OL_LINKER, &o_ign_any);
OPT(o_ign_anyarg, "", IGN | T_L, &r_drop, nullptr, nullptr);
LIST(l_ign_anyarg, nullptr, OL_VARIABLE | OL_LINKER, &o_ign_anyarg);
R_CALLARG(r_section, dropText, nullptr, "value", nullptr, nullptr);

OPT(o_lx_commandfile, "COMMANDFILE", ONCE | T_L, &shared::r_lx_commandfile, nullptr, "read linker commands from file");
// The IGN entries in this list change no panel; they keep command lines with these Visual C++
// linker options from being refused.
OPT(o_lx_comment, "COMMENT", IGN | T_L, nullptr, nullptr, nullptr);
OPT(o_lx_delay, "DELAY|DELAYLOAD", IGN | T_L, nullptr, nullptr, nullptr);
OPT(o_lx_def, "DEF", T_L, &r_lx_def, nullptr, "specify a .def file of exported symbols");
OPT(o_lx_entry, "ENTRY", T_L, &shared::r_lx_main, nullptr, "set main entry point");
OPTK(o_lx_export, "EXPORT", T_L, nullptr, l_export, "specify symbols exported from a DLL");
OPT(o_lx_exportfile, "EXPORTFILE", T_L, &shared::r_lx_f, nullptr, "specify a .def file of exported symbols");
OPT(o_lx_include, "INCLUDE", T_L, &shared::r_lx_include, nullptr, "force a symbol to be linked");
OPT(o_lx_largeaddress, "LARGEADDRESSAWARE", IGN | T_L, nullptr, nullptr, nullptr);
OPT(o_lx_machine, "MACHINE", T_L, &r_lx_machine, nullptr, "specify target machine (only x86)");
OPT(o_lx_map, "MAP", ONCE | T_L, &r_lx_map, nullptr, "generate link map file");
OPT(o_lx_mapinfo, "MAPINFO", IGN | T_L, nullptr, nullptr, nullptr);
OPT(o_lx_noentry, "NOENTRY", T_L, &shared::r_lx_noentry, nullptr, "no entry point");
OPT(o_lx_subsystem, "SUBSYSTEM", T_L, &r_lx_subsystem, nullptr, "specify subsystem");
OPT(o_lx_exetype, "EXETYPE", IGN | T_L, nullptr, nullptr, nullptr);
OPT(o_lx_fixed, "FIXED", IGN | T_L, &r_drop, nullptr, nullptr);
OPT(o_lx_force, "FORCE", IGN | T_L, &r_drop, nullptr, nullptr);
OPT(o_lx_gpsize, "GPSIZE", IGN | T_L, nullptr, nullptr, nullptr);
OPTK(o_lx_import, "IMPORT", IGN | T_L, nullptr, l_ign_any, nullptr);
OPT(o_lx_incremental, "INCREMENTAL", IGN | T_L, nullptr, nullptr, nullptr);
OPTK(o_lx_mac, "MAC", IGN | T_L, nullptr, l_ign_anyarg, nullptr);
OPT(o_lx_macdata, "MACDATA", IGN | T_L, nullptr, nullptr, nullptr);
OPT(o_lx_macres, "MACRES", IGN | T_L, nullptr, nullptr, nullptr);
OPTK(o_lx_merge, "MERGE", IGN | T_L, nullptr, l_ign_any, nullptr);
// The linker's '/OPT' is swallowed with its value. The compiler's option of the same name is
// o_OPT, which carries T_C.
OPTK(o_lx_opt, "OPT", IGN | T_L, nullptr, l_ign_anyarg, nullptr);
OPT(o_lx_order, "ORDER", IGN | T_L, nullptr, nullptr, nullptr);
OPT(o_lx_pdb, "PDB", IGN | T_L, nullptr, nullptr, nullptr);
OPT(o_lx_pdbtype, "PDBTYPE", IGN | T_L, nullptr, nullptr, nullptr);
OPT(o_lx_profile, "PROFILE", IGN | T_L, nullptr, nullptr, nullptr);
OPT(o_lx_section, "SECTION", IGN | T_L, &r_section, nullptr, nullptr);
OPT(o_lx_stub, "STUB", IGN | T_L, nullptr, nullptr, nullptr);
OPT(o_lx_swaprun, "SWAPRUN", IGN | T_L, nullptr, nullptr, nullptr);
OPT(o_lx_verbose, "VERBOSE", IGN | T_L, &r_drop, nullptr, nullptr);
OPT(o_lx_vxd, "VXD", IGN | T_L, nullptr, nullptr, nullptr);
// The ignored options have to be listed like the working ones, since an option missing from the
// list is unknown to the parser.
LIST(l_x86linker, "Intel x86 Linker Options\n", OL_LINKER, &o_lx_commandfile, &o_lx_comment, &o_lx_delay, &o_lx_def,
     &o_lx_entry, &o_lx_export, &o_lx_exportfile, &o_lx_include, &o_lx_largeaddress, &o_lx_machine, &o_lx_map,
     &o_lx_mapinfo, &o_lx_noentry, &o_lx_subsystem, &o_lx_exetype, &o_lx_fixed, &o_lx_force, &o_lx_gpsize, &o_lx_import,
     &o_lx_incremental, &o_lx_mac, &o_lx_macdata, &o_lx_macres, &o_lx_merge, &o_lx_opt, &o_lx_order, &o_lx_pdb,
     &o_lx_pdbtype, &o_lx_profile, &o_lx_section, &o_lx_stub, &o_lx_swaprun, &o_lx_verbose, &o_lx_vxd);

// ===== 11. Intel x86 COFF Options =====

R_NUM(r_cf_base, CF.image_base, 0, 0, 0, "address", nullptr);
OPT(o_cf_wdm, "WDM", T_L, &shared::r_cf_wdm, nullptr, "WDM driver");
OPT(o_cf_uponly, "UPONLY", T_L, &shared::r_cf_up, nullptr, "run only on a uniprocessor machine");
LIST(l_driver, nullptr, OL_LINKER, &o_cf_wdm, &o_cf_uponly);
// The commit size is optional, as PF_OPTARG says. '/HEAP' stores the first number as the reserve
// and then comes here; when no second number is given, CF.heap_commit keeps its value.
NUM_T r_cf_heap2 = {{PT_NUMBER, PF_OPTARG, "commit", nullptr}, 4, 0, 0, 0, &CF.heap_commit};
R_NUM(r_cf_heap, CF.heap_reserve, 0, 0, 0, "reserve", &r_cf_heap2);
// The stack works like the heap: reserve first, then an optional commit size in a record of its
// own.
NUM_T r_cf_stack2 = {{PT_NUMBER, PF_OPTARG, "commit", nullptr}, 4, 0, 0, 0, &CF.stack_commit};
R_NUM(r_cf_stack, CF.stack_reserve, 0, 0, 0, "reserve", &r_cf_stack2);
OPT(o_cf_net, "NET", T_L, &shared::r_cf_net, nullptr, "copy image to swap file when run from network");
OPT(o_cf_cd, "CD", T_L, &shared::r_cf_removable, nullptr, "copy image to swap file when run from removable media");
LIST(l_swaprun, nullptr, OL_LINKER, &o_cf_net, &o_cf_cd);
OPT(o_cf_aggressive, "AGGRESSIVE", T_L, &shared::r_cf_trim, nullptr, "aggressively trim working set");
LIST(l_ws, nullptr, OL_LINKER, &o_cf_aggressive);

OPT(o_cf_align, "ALIGN", T_L, &shared::r_cf_sectionalign, nullptr, "specify section alignment");
OPT(o_cf_base, "BASE", ONCE | T_L, &r_cf_base, nullptr, "specify image base address");
OPTK(o_cf_driver, "DRIVER", T_L, nullptr, l_driver, "driver characteristics");
OPT(o_cf_filealign, "FILEALIGN", T_L, &shared::r_cf_filealign, nullptr, "specify file alignment");
OPT(o_cf_heap, "HEAP", ONCE | T_L, &r_cf_heap, nullptr, "set heap reserve and commit sizes");
OPT(o_cf_opsys, "OPSYSID", T_L, &shared::r_cf_opsys, nullptr, "specify expected operating system version");
OPT(o_cf_stack, "STACK", ONCE | T_L, &r_cf_stack, nullptr, "set stack reserve and commit sizes");
OPTK(o_cf_swaprun, "SWAPRUN", T_L, nullptr, l_swaprun, "specify swap file use");
// The name after the double bar is a hidden alias, so '/USERID' works like '/VERSION'.
OPT(o_cf_version, "VERSION||USERID", T_L, &shared::r_cf_user, nullptr, "specify user image version");
// Has one possible keyword and no record, so trimming is set through l_ws.
OPTK(o_cf_ws, "WS", T_L, nullptr, l_ws, "working set options");
LIST(l_coff, "Intel x86 COFF Options\n", OL_LINKER, &o_cf_align, &o_cf_base, &o_cf_driver, &o_cf_filealign, &o_cf_heap,
     &o_cf_opsys, &o_cf_stack, &o_cf_swaprun, &o_cf_version, &o_cf_ws);

}  // namespace

// Must keep the order that the header promises, with the shared disassembler list last. A missing
// entry would still compile and leave a null pointer at the end. The array is const, which gives
// internal linkage by default; the extern declaration in the header is what makes it visible to
// other files.
OptionList *const gVCOptionLists[kCompilerOptionListCount] = {
    &l_preprocessing, &l_language,      &l_x86,       &l_optimizer, &l_warnings,          &l_debugging,
    &l_project,       &l_cmdlinelinker, &l_x86linker, &l_coff,      &gVCDisassemblerList,
};
