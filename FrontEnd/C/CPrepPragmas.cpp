// The #pragma table: every pragma the front end knows, the dispatcher, the
// generic on / off / reset / list forms with their per-option save stack,
// the whole-record push and pop, the handlers of the pragmas with a syntax
// of their own, and the option values that __option(NAME) reads.
#include "FrontEnd/C/CPrep.h"
#include "FrontEnd/Optimizer/IroStdFunc.h"
#include "FrontEnd/Optimizer/IroPointerAnalysis.h"

#include "BackEnd/x86/CodeGen/FEInterface.h"
#include "BackEnd/x86/CodeGen/X86Opt.h"
#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/C/CExcept.h"
#include "FrontEnd/C/CLibrary.h"
#include "FrontEnd/C/CMachine.h"
#include "FrontEnd/C/COptions.h"
#include "FrontEnd/C/CParser.h"
#include "FrontEnd/C/CParserInstMgr.h"
#include "FrontEnd/C/CPrepPosition.h"
#include "FrontEnd/C/CSOM.h"
#include "FrontEnd/C/CScope.h"
#include "FrontEnd/C/CTemplTool.h"
#include "FrontEnd/Common/CPrepLexer.h"
#include "FrontEnd/Common/CPrepScanner.h"
#include "FrontEnd/Common/CPreprocessor.h"
#include "FrontEnd/Common/DumpUtils.h"
#include "FrontEnd/Common/MemPool.h"
#include "FrontEnd/Common/Messages.h"
#include "FrontEnd/Common/NameTable.h"

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

const char *CPrep_PrecompileTarget = nullptr;
std::uint32_t CPrep_InstanceManagerDebugCount = 0;

namespace {

// Rows keep the option's byte offset in the low 16 bits of control and the kPragma flags above
// them, which is why readers mask with 0xFFFF before they compare with kNoOption. An option field
// has to lie at an offset that fits in those bits and differs from kNoOption.
constexpr std::uint32_t kNoOption = kPragmaNoOption;
#define QZ_OPT(field) static_cast<std::uint32_t>(offsetof(CompilerOptions, field))

// Handlers return nonzero once they have dealt with the line and 0 when they could not read it. On
// 0 CPrep_DoPragma gives warning 87 if warn_illpragma is on and skips the rest of the line, so a
// handler that reports its own error and wants no second message returns 1.
std::uint8_t PragmaPush(const PragmaRow *);
std::uint8_t PragmaPop(const PragmaRow *);
std::uint8_t PragmaMaxErrorCount(const PragmaRow *);
std::uint8_t PragmaInstMgrFile(const PragmaRow *);
std::uint8_t PragmaInstanceManagerDump(const PragmaRow *);
std::uint8_t PragmaInstanceManagerDebug(const PragmaRow *);
std::uint8_t PragmaPack(const PragmaRow *);
std::uint8_t PragmaOptimizerSetting(const PragmaRow *);
std::uint8_t PragmaUnused(const PragmaRow *);
std::uint8_t PragmaTemplateDepth(const PragmaRow *);
std::uint8_t PragmaInlineDepth(const PragmaRow *);
std::uint8_t PragmaInlineLimit(const PragmaRow *);
std::uint8_t PragmaOptions(const PragmaRow *);
std::uint8_t PragmaSegment(const PragmaRow *);
std::uint8_t PragmaParameter(const PragmaRow *);
std::uint8_t PragmaOverload(const PragmaRow *);
std::uint8_t PragmaPrecompileTarget(const PragmaRow *);
std::uint8_t PragmaBeginErrorCheck(const PragmaRow *);
std::uint8_t PragmaEndErrorCheck(const PragmaRow *);
std::uint8_t PragmaSTDC(const PragmaRow *);
std::uint8_t PragmaWarning(const PragmaRow *);
std::uint8_t PragmaWithoutEffect(const PragmaRow *);
std::uint8_t PragmaExceptionTerminate(const PragmaRow *)
{
    CExcept_PragmaTerminate();
    return 1;
}
std::uint8_t PragmaExceptionArrayInit(const PragmaRow *)
{
    CExcept_PragmaArrayInit();
    return 1;
}
std::uint8_t PragmaExceptionMagic(const PragmaRow *)
{
    CExcept_PragmaMagic();
    return 1;
}
std::uint8_t PragmaSOMReleaseOrder(const PragmaRow *) { return CSOM_PragmaReleaseOrder(); }
std::uint8_t PragmaSOMClassVersion(const PragmaRow *) { return CSOM_PragmaClassVersion(); }
std::uint8_t PragmaSOMMetaClass(const PragmaRow *) { return CSOM_PragmaMetaClass(); }
std::uint8_t PragmaSOMCallStyle(const PragmaRow *) { return CSOM_PragmaCallStyle(); }
std::uint8_t PragmaErrnoName(const PragmaRow *) { return IRO_PragmaErrnoName(); }
std::uint8_t PragmaPointerAnalysisMode(const PragmaRow *) { return PA_PragmaPointerAnalysisMode(); }
std::uint8_t PragmaImplementsStdHeader(const PragmaRow *) { return CLibrary_PragmaImplementsStdHeader(); }
std::uint8_t PragmaDebugStdlibFuncChecking(const PragmaRow *) { return CLibrary_PragmaDebugStdlibFuncChecking(); }
// Value readers answer __option for rows whose answer is not simply the option's byte.
// CPrep_OptionValue asks them before it looks at the byte or at the handler.
CInt64 ValueOfBool(const PragmaRow *);
CInt64 ValueOne(const PragmaRow *);
CInt64 ValueOfPrecompile(const PragmaRow *);
CInt64 ValueOfPreprocess(const PragmaRow *);
CInt64 ValueOfProcessor(const PragmaRow *);

// A row without a handler goes to Generic, which takes on, off and reset, and list where
// kPragmaListForm is set. With neither handler nor value reader, __option is answered from the
// option's byte. Rows may share a byte: k63d and 3dnow both name k63d, so off through one and
// reset through the other use the same save chain. Of two rows with one name the first is found,
// and the row with a null name ends the table for the code that counts it.
const PragmaRow kPragmaRows[] = {
    {"little_endian", kNoOption | kPragmaIgnored, nullptr, nullptr},
    {"longlong", QZ_OPT(longlong), nullptr, nullptr},
    {"optimizewithasm", QZ_OPT(optimizewithasm), nullptr, nullptr},
    {"mmx", QZ_OPT(mmx), nullptr, nullptr},
    {"k63d", QZ_OPT(k63d), nullptr, nullptr},
    {"3dnow", QZ_OPT(k63d), nullptr, nullptr},
    {"mmcalls", QZ_OPT(mmcalls), nullptr, nullptr},
    {"3dnow_calls", QZ_OPT(mmcalls), nullptr, nullptr},
    {"k63d_calls", QZ_OPT(mmcalls), nullptr, nullptr},
    {"mmx_call", QZ_OPT(mmcalls), nullptr, nullptr},
    {"register_coloring", QZ_OPT(register_coloring), nullptr, nullptr},
    {"use_frame", QZ_OPT(use_frame), nullptr, nullptr},
    {"scheduling", QZ_OPT(scheduling), nullptr, nullptr},
    {"inline_intrinsics", QZ_OPT(inline_intrinsics), nullptr, nullptr},
    {"disable_stackalloc", QZ_OPT(disable_stackalloc), nullptr, nullptr},
    {"struct_reg_return", QZ_OPT(struct_reg_return), nullptr, nullptr},
    {"use_cmov", QZ_OPT(use_cmov), nullptr, nullptr},
    {"use_fcmov", QZ_OPT(use_fcmov), nullptr, nullptr},
    {"use_fcomi", QZ_OPT(use_fcomi), nullptr, nullptr},
    {"use_extinst", QZ_OPT(use_extinst), nullptr, nullptr},
    {"sse", QZ_OPT(sse), nullptr, nullptr},
    {"sse2", QZ_OPT(sse2), nullptr, nullptr},
    {"gauntlet", QZ_OPT(gauntlet), nullptr, nullptr},
    {"longlong_expand_all", QZ_OPT(longlong_expand_all), nullptr, nullptr},
    {"fill_stack", QZ_OPT(fill_stack), nullptr, nullptr},
    {"warn_illegal_instructions", QZ_OPT(warn_illegal_instructions), nullptr, nullptr},
    {"ieeefp", QZ_OPT(ieeefp), nullptr, nullptr},
    {"oldbitfieldlayout", QZ_OPT(oldbitfieldlayout), nullptr, nullptr},
    {"use_sahf", QZ_OPT(use_sahf), nullptr, nullptr},
    {"allow_high_level_asm", QZ_OPT(allow_high_level_asm), nullptr, nullptr},
    {"line_trace", QZ_OPT(line_trace), nullptr, nullptr},
    {"global_align_stack_frame", QZ_OPT(global_align_stack_frame), nullptr, nullptr},
    {"warn_stack_alignment", QZ_OPT(warn_stack_alignment), nullptr, nullptr},
    {"auto_align_stack", QZ_OPT(auto_align_stack), nullptr, nullptr},
    {"disableopts", QZ_OPT(disableopts), nullptr, nullptr},
    {"int_movx_coalesce", QZ_OPT(int_movx_coalesce), nullptr, nullptr},
    {"sse_debug_hack", QZ_OPT(sse_debug_hack), nullptr, nullptr},
    {"new_peepholer", QZ_OPT(new_peepholer), nullptr, nullptr},
    {"prevent_partial_stalls", QZ_OPT(prevent_partial_stalls), nullptr, nullptr},
    {"func_setup_with_mov", QZ_OPT(func_setup_with_mov), nullptr, nullptr},
    {"volatile_asm", QZ_OPT(volatile_asm), nullptr, nullptr},
    {"symfullpath", QZ_OPT(symfullpath), nullptr, nullptr},
    {"overlap_locals", QZ_OPT(overlap_locals), nullptr, nullptr},
    {"ten_byte_long_double", QZ_OPT(ten_byte_long_double) | kPragmaReconfigure, nullptr, nullptr},
    {"late_argument_loading", QZ_OPT(late_argument_loading), nullptr, nullptr},
    {"disable_reg_alloc", QZ_OPT(disable_reg_alloc), nullptr, nullptr},
    {"mmx_sse_block_moves", QZ_OPT(mmx_sse_block_moves), nullptr, nullptr},
    {"fast_fp_to_int", QZ_OPT(fast_fp_to_int), nullptr, nullptr},
    {"break_dep_chains", QZ_OPT(break_dep_chains), nullptr, nullptr},
    {"use_movsx_movzx", QZ_OPT(use_movsx_movzx), nullptr, nullptr},
    {"old_mmcall_mangling", QZ_OPT(old_mmcall_mangling), nullptr, nullptr},
    {"parallelize_registers", QZ_OPT(parallelize_registers), nullptr, nullptr},
    {"preclear_with_setcc", QZ_OPT(preclear_with_setcc), nullptr, nullptr},
    {"profile", QZ_OPT(profile), nullptr, nullptr},
    {"asm_fixup_dllimports", QZ_OPT(asm_fixup_dllimports), nullptr, nullptr},
    {"intrinsics_regabi", QZ_OPT(intrinsics_regabi), nullptr, nullptr},
    {"profile_mangle", QZ_OPT(profile_mangle), nullptr, nullptr},
    {"vclass_align_ignore_vptr", QZ_OPT(vclass_align_ignore_vptr), nullptr, nullptr},
    {"ptmf_align_as_unit", QZ_OPT(ptmf_align_as_unit), nullptr, nullptr},
    {"avoid_ebp", QZ_OPT(avoid_ebp), nullptr, nullptr},
    {"mangling_orb7", QZ_OPT(mangling_orb7), nullptr, nullptr},
    {"abi_orb7", QZ_OPT(abi_orb7), nullptr, nullptr},
    {"exceptions_synchronous", QZ_OPT(exceptions_synchronous), nullptr, nullptr},
    {"syminfo", QZ_OPT(syminfo) | kPragmaReconfigure, nullptr, nullptr},
    {"codeviewinfo", QZ_OPT(codeviewinfo) | kPragmaReconfigure, nullptr, nullptr},
    {"codevieworb7compatible", QZ_OPT(codevieworb7compatible), nullptr, nullptr},
    {"emit_local_scopes", QZ_OPT(emit_local_scopes), nullptr, nullptr},
    {"decorate_local_statics", QZ_OPT(decorate_local_statics), nullptr, nullptr},
    {"codevieworb9compatible", QZ_OPT(codevieworb9compatible), nullptr, nullptr},
    {"warn_dll_override", QZ_OPT(warn_dll_override), nullptr, nullptr},
    {"sect_per_function", QZ_OPT(sect_per_function), nullptr, nullptr},
    {"sect_per_datum", QZ_OPT(sect_per_datum), nullptr, nullptr},
    {"mangling_mscompatible", QZ_OPT(mangling_mscompatible), nullptr, nullptr},
    {"coff_debug", QZ_OPT(coff_debug), nullptr, nullptr},
    {"coff_labels", QZ_OPT(coff_labels), nullptr, nullptr},
    {"link_default_libs", QZ_OPT(link_default_libs), nullptr, nullptr},
    {"keepcomments", QZ_OPT(keepcomments), nullptr, nullptr},
    {"trigraphs", QZ_OPT(trigraphs) | kPragmaReconfigure, nullptr, nullptr},
    {"multibyteaware", QZ_OPT(multibyteaware) | kPragmaReconfigure, nullptr, nullptr},
    {"dollar_identifiers", QZ_OPT(dollar_identifiers) | kPragmaReconfigure, nullptr, nullptr},
    {"srcrelincludes", QZ_OPT(srcrelincludes), nullptr, nullptr},
    {"flat_include", QZ_OPT(flat_include), nullptr, nullptr},
    {"syspath_once", QZ_OPT(syspath_once), nullptr, nullptr},
    {"always_import", QZ_OPT(always_import), nullptr, nullptr},
    {"warn_filenamecaps", QZ_OPT(warn_filenamecaps), nullptr, nullptr},
    {"warn_filenamecaps_system", QZ_OPT(warn_filenamecaps_system), nullptr, nullptr},
    {"fullpath_file", QZ_OPT(fullpath_file), nullptr, nullptr},
    {"simple_prepdump", QZ_OPT(simple_prepdump), nullptr, nullptr},
    {"line_prepdump", QZ_OPT(line_prepdump), nullptr, nullptr},
    {"fullpath_prepdump", QZ_OPT(fullpath_prepdump), nullptr, nullptr},
    {"space_prepdump", QZ_OPT(space_prepdump), nullptr, nullptr},
    {"macro_prepdump", QZ_OPT(macro_prepdump), nullptr, nullptr},
    {"longlong_prepeval", QZ_OPT(longlong_prepeval), nullptr, nullptr},
    {"asmsemicolcomment", QZ_OPT(asmsemicolcomment), nullptr, nullptr},
    {"asmpoundcomment", QZ_OPT(asmpoundcomment), nullptr, nullptr},
    {"warn_undefmacro", QZ_OPT(warn_undefmacro), nullptr, nullptr},
    {"multibyteaware_preserve_literals", QZ_OPT(multibyteaware_preserve_literals), nullptr, nullptr},
    {"msg_show_lineref", QZ_OPT(msg_show_lineref), nullptr, nullptr},
    {"msg_show_realref", QZ_OPT(msg_show_realref), nullptr, nullptr},
    {"pragma_prepdump", QZ_OPT(pragma_prepdump), nullptr, nullptr},
    {"warn_illtokenpasting", QZ_OPT(warn_illtokenpasting), nullptr, nullptr},
    {"new_textloading", QZ_OPT(new_textloading) | kPragmaNotListed, nullptr, nullptr},
    {"filestack_show_fullpath", QZ_OPT(filestack_show_fullpath), nullptr, nullptr},
    {"showmessagenumber", QZ_OPT(showmessagenumber), nullptr, nullptr},
    {"warning_errors", QZ_OPT(warning_errors), nullptr, nullptr},
    {"suppress_warnings", QZ_OPT(suppress_warnings), nullptr, nullptr},
    {"cplusplus", QZ_OPT(cplusplus), nullptr, nullptr},
    {"ecplusplus", QZ_OPT(ecplusplus), nullptr, nullptr},
    {"ARM_scoping", QZ_OPT(ARM_scoping), nullptr, nullptr},
    {"require_prototypes", QZ_OPT(require_prototypes), nullptr, nullptr},
    {"only_std_keywords", QZ_OPT(only_std_keywords), nullptr, nullptr},
    {"enumsalwaysint", QZ_OPT(enumsalwaysint), nullptr, nullptr},
    {"ANSI_strict", QZ_OPT(ANSI_strict), nullptr, nullptr},
    {"mpwc_relax", QZ_OPT(mpwc_relax), nullptr, nullptr},
    {"mpwc_newline", QZ_OPT(mpwc_newline), nullptr, nullptr},
    {"ignore_oldstyle", QZ_OPT(ignore_oldstyle), nullptr, nullptr},
    {"cpp_extensions", QZ_OPT(cpp_extensions), nullptr, nullptr},
    {"pointercast_lvalue", QZ_OPT(pointercast_lvalue) | kPragmaNotListed, nullptr, nullptr},
    {"RTTI", QZ_OPT(RTTI), nullptr, nullptr},
    {"delete_exception", QZ_OPT(delete_exception), nullptr, nullptr},
    {"oldalignment", QZ_OPT(oldalignment) | kPragmaNotListed, nullptr, nullptr},
    {"unsigned_char", QZ_OPT(unsigned_char), nullptr, nullptr},
    {"auto_inline", QZ_OPT(auto_inline), nullptr, nullptr},
    {"inline_bottom_up", QZ_OPT(inline_bottom_up), nullptr, nullptr},
    {"inline_bottom_up_once", QZ_OPT(inline_bottom_up_once), nullptr, nullptr},
    {"defer_codegen", QZ_OPT(defer_codegen), nullptr, nullptr},
    {"direct_to_som", QZ_OPT(direct_to_som), nullptr, nullptr},
    {"SOMCheckEnvironment", QZ_OPT(SOMCheckEnvironment), nullptr, nullptr},
    {"SOMCallOptimization", QZ_OPT(SOMCallOptimization), nullptr, nullptr},
    {"bool", QZ_OPT(bool_), nullptr, ValueOfBool},
    {"_Bool", QZ_OPT(bool_) | kPragmaNotListed, nullptr, ValueOfBool},
    {"longlong_enums", QZ_OPT(longlong_enums), nullptr, nullptr},
    {"simple_class_byval", QZ_OPT(simple_class_byval) | kPragmaNotListed, nullptr, nullptr},
    {"wchar_type", QZ_OPT(wchar_type), nullptr, nullptr},
    {"vbase_ctor_offset", QZ_OPT(vbase_ctor_offset) | kPragmaNotListed, nullptr, nullptr},
    {"def_inherited", QZ_OPT(def_inherited), nullptr, nullptr},
    {"template_patch", QZ_OPT(template_patch) | kPragmaNotListed, nullptr, nullptr},
    {"faster_pch_gen", QZ_OPT(faster_pch_gen), nullptr, nullptr},
    {"array_new_delete", QZ_OPT(array_new_delete), nullptr, nullptr},
    {"arg_dep_lookup", QZ_OPT(arg_dep_lookup), nullptr, nullptr},
    {"suppress_init_code", QZ_OPT(suppress_init_code), nullptr, nullptr},
    {"reverse_bitfields", QZ_OPT(reverse_bitfields), nullptr, nullptr},
    {"c9x", QZ_OPT(c9x), nullptr, nullptr},
    {"c99", QZ_OPT(c9x), nullptr, nullptr},
    {"float_constants", QZ_OPT(float_constants), nullptr, nullptr},
    {"no_static_dtors", QZ_OPT(no_static_dtors), nullptr, nullptr},
    {"const_strings", QZ_OPT(const_strings), nullptr, nullptr},
    {"dumpir", QZ_OPT(dumpir) | kPragmaNotListed, nullptr, nullptr},
    {"dumpir_postiro", QZ_OPT(dumpir_postiro) | kPragmaNotListed, nullptr, nullptr},
    {"dump_file", QZ_OPT(dump_file) | kPragmaNotListed, nullptr, nullptr},
    {"dump_files", QZ_OPT(dump_files) | kPragmaNotListed, nullptr, nullptr},
    {"dump_source", QZ_OPT(dump_source) | kPragmaNotListed, nullptr, nullptr},
    {"dump_options", QZ_OPT(dump_options) | kPragmaNotListed, nullptr, nullptr},
    {"experimental", QZ_OPT(experimental) | kPragmaNotListed, nullptr, nullptr},
    {"late_fixes", QZ_OPT(late_fixes) | kPragmaNotListed, nullptr, nullptr},
    {"gcc_extensions", QZ_OPT(gcc_extensions), nullptr, nullptr},
    {"stdc_fp_contract", QZ_OPT(stdc_fp_contract) | kPragmaNotListed, nullptr, nullptr},
    {"stdc_fenv_access", QZ_OPT(stdc_fenv_access) | kPragmaNotListed, nullptr, nullptr},
    {"stdc_cx_limitedr", QZ_OPT(stdc_cx_limitedr) | kPragmaNotListed, nullptr, nullptr},
    {"optEH", QZ_OPT(optEH) | kPragmaNotListed, nullptr, nullptr},
    {"optEH2", QZ_OPT(optEH2) | kPragmaNotListed, nullptr, nullptr},
    {"new_mangler", QZ_OPT(new_mangler), nullptr, nullptr},
    {"parse_func_templ", QZ_OPT(parse_func_templ), nullptr, nullptr},
    {"parse_mfunc_templ", QZ_OPT(parse_mfunc_templ), nullptr, nullptr},
    {"old_depfunc_lookup", QZ_OPT(old_depfunc_lookup) | kPragmaNotListed, nullptr, nullptr},
    {"show_error_filestack", QZ_OPT(show_error_filestack), nullptr, nullptr},
    {"defer_defarg_parsing", QZ_OPT(defer_defarg_parsing), nullptr, nullptr},
    {"reg_class_allocs", QZ_OPT(reg_class_allocs) | kPragmaNotListed, nullptr, nullptr},
    {"new_calldeduction", QZ_OPT(new_calldeduction) | kPragmaNotListed, nullptr, nullptr},
    {"opt_classresults", QZ_OPT(opt_classresults), nullptr, nullptr},
    {"no_conststringconv", QZ_OPT(no_conststringconv), nullptr, nullptr},
    {"store_object_files", QZ_OPT(store_object_files), nullptr, nullptr},
    {"microsoft_exceptions", QZ_OPT(microsoft_exceptions) | kPragmaReconfigure, nullptr, nullptr},
    {"microsoft_RTTI", QZ_OPT(microsoft_exceptions) | kPragmaReconfigure | kPragmaNotListed, nullptr, nullptr},
    {"access_errors", QZ_OPT(access_errors), nullptr, nullptr},
    {"extended_errorcheck", QZ_OPT(extended_errorcheck), nullptr, nullptr},
    {"check_header_flags", QZ_OPT(check_header_flags), nullptr, nullptr},
    {"warn_illpragma", QZ_OPT(warn_illpragma), nullptr, nullptr},
    {"warn_emptydecl", QZ_OPT(warn_emptydecl), nullptr, nullptr},
    {"warn_possunwant", QZ_OPT(warn_possunwant), nullptr, nullptr},
    {"warn_unusedvar", QZ_OPT(warn_unusedvar), nullptr, nullptr},
    {"warn_unusedarg", QZ_OPT(warn_unusedarg), nullptr, nullptr},
    {"warn_extracomma", QZ_OPT(warn_extracomma), nullptr, nullptr},
    {"warn_hidevirtual", QZ_OPT(warn_hidevirtual), nullptr, nullptr},
    {"warn_largeargs", QZ_OPT(warn_largeargs), nullptr, nullptr},
    {"warn_implicitconv", QZ_OPT(warn_implicitconv), nullptr, nullptr},
    {"warn_impl_i2f_conv", QZ_OPT(warn_impl_i2f_conv), nullptr, nullptr},
    {"warn_impl_f2i_conv", QZ_OPT(warn_impl_f2i_conv), nullptr, nullptr},
    {"warn_impl_s2u_conv", QZ_OPT(warn_impl_s2u_conv), nullptr, nullptr},
    {"warn_notinlined", QZ_OPT(warn_notinlined), nullptr, nullptr},
    {"warn_structclass", QZ_OPT(warn_structclass), nullptr, nullptr},
    {"warn_padding", QZ_OPT(warn_padding), nullptr, nullptr},
    {"warn_no_side_effect", QZ_OPT(warn_no_side_effect), nullptr, nullptr},
    {"warn_resultnotused", QZ_OPT(warn_resultnotused), nullptr, nullptr},
    {"warn_ptr_int_conv", QZ_OPT(warn_ptr_int_conv), nullptr, nullptr},
    {"warn_no_typename", QZ_OPT(warn_no_typename), nullptr, nullptr},
    {"warn_no_explicit_virtual", QZ_OPT(warn_no_explicit_virtual), nullptr, nullptr},
    {"warn_uninitializedvar", QZ_OPT(warn_uninitializedvar), nullptr, nullptr},
    {"warn_illunionmembers", QZ_OPT(warn_illunionmembers), nullptr, nullptr},
    {"warn_hiddenlocals", QZ_OPT(warn_hiddenlocals), nullptr, nullptr},
    {"warn_missingreturn", QZ_OPT(warn_missingreturn), nullptr, nullptr},
    {"warn_any_ptr_int_conv", QZ_OPT(warn_any_ptr_int_conv), nullptr, nullptr},
    {"warn_nonpod_vararg", QZ_OPT(warn_nonpod_vararg) | kPragmaNotListed, nullptr, nullptr},
    {"align_array_members", QZ_OPT(align_array_members), nullptr, nullptr},
    {"dont_reuse_strings", QZ_OPT(dont_reuse_strings), nullptr, nullptr},
    {"pool_strings", QZ_OPT(pool_strings), nullptr, nullptr},
    {"explicit_zero_data", QZ_OPT(explicit_zero_data), nullptr, nullptr},
    {"readonly_strings", QZ_OPT(readonly_strings), nullptr, nullptr},
    {"thread_safe_init", QZ_OPT(thread_safe_init), nullptr, nullptr},
    {"old_class_export", QZ_OPT(old_class_export), nullptr, nullptr},
    {"opt_common_subs", QZ_OPT(opt_common_subs), nullptr, nullptr},
    {"opt_loop_invariants", QZ_OPT(opt_loop_invariants), nullptr, nullptr},
    {"opt_propagation", QZ_OPT(opt_propagation), nullptr, nullptr},
    {"opt_unroll_loops", QZ_OPT(opt_unroll_loops), nullptr, nullptr},
    {"opt_lifetimes", QZ_OPT(opt_lifetimes), nullptr, nullptr},
    {"opt_strength_reduction", QZ_OPT(opt_strength_reduction), nullptr, nullptr},
    {"opt_strength_reduction_strict", QZ_OPT(opt_strength_reduction_strict), nullptr, nullptr},
    {"opt_dead_code", QZ_OPT(opt_dead_code), nullptr, nullptr},
    {"opt_dead_assignments", QZ_OPT(opt_dead_assignments), nullptr, nullptr},
    {"opt_vectorize_loops", QZ_OPT(opt_vectorize_loops), nullptr, nullptr},
    {"opt_pointer_analysis", QZ_OPT(opt_pointer_analysis) | kPragmaNotListed, nullptr, nullptr},
    {"opt_scalarize", QZ_OPT(opt_scalarize) | kPragmaNotListed, nullptr, nullptr},
    {"opt_prelinearize", QZ_OPT(opt_prelinearize) | kPragmaNotListed, nullptr, nullptr},
    {"opt_treetransformation", QZ_OPT(opt_treetransformation) | kPragmaNotListed, nullptr, nullptr},
    {"opt_arithtransformation", QZ_OPT(opt_arithtransformation) | kPragmaNotListed, nullptr, nullptr},
    {"opt_rebuildconditionals", QZ_OPT(opt_rebuildconditionals) | kPragmaNotListed, nullptr, nullptr},
    {"opt_rebuildlogicals", QZ_OPT(opt_rebuildlogicals) | kPragmaNotListed, nullptr, nullptr},
    {"opt_generateconditionalassignments", QZ_OPT(opt_generateconditionalassignments) | kPragmaNotListed, nullptr,
     nullptr},
    {"opt_removeemptyloops", QZ_OPT(opt_removeemptyloops) | kPragmaNotListed, nullptr, nullptr},
    {"opt_alwaysdumpopts", QZ_OPT(opt_alwaysdumpopts) | kPragmaNotListed, nullptr, nullptr},
    {"opt_rotateloops", QZ_OPT(opt_rotateloops) | kPragmaNotListed, nullptr, nullptr},
    {"opt_optimizenonregaccess", QZ_OPT(opt_optimizenonregaccess) | kPragmaNotListed, nullptr, nullptr},
    {"opt_movepostops", QZ_OPT(opt_movepostops) | kPragmaNotListed, nullptr, nullptr},
    {"opt_findoptimalunrollfactor", QZ_OPT(opt_findoptimalunrollfactor) | kPragmaNotListed, nullptr, nullptr},
    {"opt_findoptimalvectorunrollfactor", QZ_OPT(opt_findoptimalvectorunrollfactor) | kPragmaNotListed, nullptr,
     nullptr},
    {"opt_unrollpostloop", QZ_OPT(opt_unrollpostloop) | kPragmaNotListed, nullptr, nullptr},
    {"opt_unrollvectorpostloop", QZ_OPT(opt_unrollvectorpostloop) | kPragmaNotListed, nullptr, nullptr},
    {"opt_createvectortemps", QZ_OPT(opt_createvectortemps) | kPragmaNotListed, nullptr, nullptr},
    {"opt_unpromotetypes", QZ_OPT(opt_unpromotetypes) | kPragmaNotListed, nullptr, nullptr},
    {"opt_dumptypes", QZ_OPT(opt_dumptypes) | kPragmaNotListed, nullptr, nullptr},
    {"opt_scalarizebitfields", QZ_OPT(opt_scalarizebitfields) | kPragmaNotListed, nullptr, nullptr},
    {"opt_propagatemultiplydivideassignments", QZ_OPT(opt_propagatemultiplydivideassignments) | kPragmaNotListed,
     nullptr, nullptr},
    {"opt_moveinvariantsinaddressexpr", QZ_OPT(opt_moveinvariantsinaddressexpr) | kPragmaNotListed, nullptr, nullptr},
    {"opt_convertfpconsts", QZ_OPT(opt_convertfpconsts) | kPragmaNotListed, nullptr, nullptr},
    // The x86 code generator runs no loop counter of its own: a loop marked
    // for one would lose its induction update, so the switches stay off.
    {"opt_markcounterloops", QZ_OPT(opt_markcounterloops) | kPragmaNotListed, PragmaWithoutEffect, nullptr},
    {"opt_markvariablecounterloops", QZ_OPT(opt_markvariablecounterloops) | kPragmaNotListed, PragmaWithoutEffect,
     nullptr},
    {"opt_pulloutconstants", QZ_OPT(opt_pulloutconstants) | kPragmaNotListed, nullptr, nullptr},
    {"opt_defineargorder", QZ_OPT(opt_defineargorder) | kPragmaNotListed, nullptr, nullptr},
    {"opt_useexpressioncostswhenlinearizingassignments",
     QZ_OPT(opt_useexpressioncostswhenlinearizingassignments) | kPragmaNotListed, nullptr, nullptr},
    {"opt_intelcompareoplinearizationhack", QZ_OPT(opt_intelcompareoplinearizationhack) | kPragmaNotListed, nullptr,
     nullptr},
    {"opt_rearrangemultiplesubscripts", QZ_OPT(opt_rearrangemultiplesubscripts) | kPragmaNotListed, nullptr, nullptr},
    {"opt_returnloopdepthinstatementvalue", QZ_OPT(opt_returnloopdepthinstatementvalue) | kPragmaNotListed, nullptr,
     nullptr},
    {"opt_marknonregtemps", QZ_OPT(opt_marknonregtemps) | kPragmaNotListed, nullptr, nullptr},
    {"opt_addgotounrolledlooptest", QZ_OPT(opt_addgotounrolledlooptest) | kPragmaNotListed, nullptr, nullptr},
    {"opt_addtogetherconstantpartsoftreeexpressions",
     QZ_OPT(opt_addtogetherconstantpartsoftreeexpressions) | kPragmaNotListed, nullptr, nullptr},
    {"opt_propagateequivalentscalartypes", QZ_OPT(opt_propagateequivalentscalartypes) | kPragmaNotListed, nullptr,
     nullptr},
    {"opt_unpromoteenumtointconversions", QZ_OPT(opt_unpromoteenumtointconversions) | kPragmaNotListed, nullptr,
     nullptr},
    {"opt_unpromotemultipliestochartype", QZ_OPT(opt_unpromotemultipliestochartype) | kPragmaNotListed, nullptr,
     nullptr},
    {"opt_dospecialmultiplyunpromotion", QZ_OPT(opt_dospecialmultiplyunpromotion) | kPragmaNotListed, nullptr, nullptr},
    {"opt_docrossconversionofinductionreference", QZ_OPT(opt_docrossconversionofinductionreference) | kPragmaNotListed,
     nullptr, nullptr},
    {"opt_intrinsicfunctioncallscanhavesideeffects",
     QZ_OPT(opt_intrinsicfunctioncallscanhavesideeffects) | kPragmaNotListed, nullptr, nullptr},
    {"opt_collapselogicalselectionintobittest", QZ_OPT(opt_collapselogicalselectionintobittest) | kPragmaNotListed,
     nullptr, nullptr},
    {"opt_collapselogicalselectionintobittest_uselonglong",
     QZ_OPT(opt_collapselogicalselectionintobittest_uselonglong) | kPragmaNotListed, nullptr, nullptr},
    {"opt_reverseloops", QZ_OPT(opt_reverseloops) | kPragmaNotListed, nullptr, nullptr},
    {"opt_foldconstants", QZ_OPT(opt_foldconstants) | kPragmaNotListed, nullptr, nullptr},
    {"opt_optimizecontrolflow", QZ_OPT(opt_optimizecontrolflow) | kPragmaNotListed, nullptr, nullptr},
    {"opt_serializeassignments", QZ_OPT(opt_serializeassignments) | kPragmaNotListed, nullptr, nullptr},
    {"opt_branchlessexpensivethandiv", QZ_OPT(opt_branchlessexpensivethandiv) | kPragmaNotListed, nullptr, nullptr},
    {"opt_repositioncode", QZ_OPT(opt_repositioncode) | kPragmaNotListed, nullptr, nullptr},
    {"opt_decomposeaggregates", QZ_OPT(opt_decomposeaggregates) | kPragmaNotListed, nullptr, nullptr},
    {"opt_recomposeaggregates", QZ_OPT(opt_recomposeaggregates) | kPragmaNotListed, nullptr, nullptr},
    {"opt_scalarizeliveranges", QZ_OPT(opt_scalarizeliveranges) | kPragmaNotListed, nullptr, nullptr},
    {"opt_obeyfunceffects", QZ_OPT(opt_obeyfunceffects) | kPragmaNotListed, nullptr, nullptr},
    {"exceptions", QZ_OPT(exceptions), nullptr, nullptr},
    {"dont_inline", QZ_OPT(dont_inline), nullptr, nullptr},
    {"always_inline", QZ_OPT(always_inline), nullptr, nullptr},
    {"optimize_for_size", QZ_OPT(optimize_for_size), nullptr, nullptr},
    {"peephole", QZ_OPT(peephole), nullptr, nullptr},
    {"global_optimizer", QZ_OPT(global_optimizer), nullptr, nullptr},
    {"side_effects", QZ_OPT(side_effects), nullptr, nullptr},
    {"internal", QZ_OPT(internal) | kPragmaListForm, nullptr, nullptr},
    {"import", QZ_OPT(import_) | kPragmaListForm, nullptr, nullptr},
    {"export", QZ_OPT(export_) | kPragmaListForm, nullptr, nullptr},
    {"lib_export", QZ_OPT(lib_export) | kPragmaListForm, nullptr, nullptr},
    {"nosyminline", QZ_OPT(nosyminline), nullptr, nullptr},
    {"force_active", QZ_OPT(force_active), nullptr, nullptr},
    {"block_assign", QZ_OPT(block_assign) | kPragmaNotListed, nullptr, nullptr},
    {"inlineintrinsics", QZ_OPT(inline_intrinsics), nullptr, nullptr},
    {"strictheaderchecking", QZ_OPT(strictheaderchecking), nullptr, nullptr},
    {"sym", QZ_OPT(sym), nullptr, nullptr},
    {"symstringtypes", QZ_OPT(symstringtypes) | kPragmaNotListed, nullptr, nullptr},
    {"debuginline", QZ_OPT(debuginline), nullptr, nullptr},
    {"compilestats", QZ_OPT(compilestats) | kPragmaNotListed, nullptr, nullptr},
    {"structalignment", QZ_OPT(structalignment), nullptr, nullptr},
    {"push", kNoOption, PragmaPush, nullptr},
    {"pop", kNoOption, PragmaPop, nullptr},
    {"maxerrorcount", kNoOption, PragmaMaxErrorCount, nullptr},
    {"instmgr_file", kNoOption, PragmaInstMgrFile, nullptr},
    {"instance_manager_dump", kNoOption | kPragmaNotListed, PragmaInstanceManagerDump, nullptr},
    {"instance_manager_debug", kNoOption | kPragmaNotListed, PragmaInstanceManagerDebug, nullptr},
    {"pack", QZ_OPT(structalignment), PragmaPack, nullptr},
    {"optimization_level", QZ_OPT(optimization_level), PragmaOptimizerSetting, nullptr},
    {"unused", kNoOption | kPragmaNotWhenPreprocessing, PragmaUnused, nullptr},
    {"template_depth", kNoOption, PragmaTemplateDepth, nullptr},
    {"inline_depth", kNoOption, PragmaInlineDepth, nullptr},
    {"inline_max_size", QZ_OPT(inline_max_size), PragmaInlineLimit, nullptr},
    {"inline_max_total_size", QZ_OPT(inline_max_total_size), PragmaInlineLimit, nullptr},
    {"inline_max_auto_size", QZ_OPT(inline_max_auto_size), PragmaInlineLimit, nullptr},
    {"options", QZ_OPT(structalignment), PragmaOptions, nullptr},
    {"segment", kNoOption, PragmaSegment, nullptr},
    {"parameter", kNoOption, PragmaParameter, nullptr},
    {"overload", kNoOption | kPragmaNotListed | kPragmaNotWhenPreprocessing, PragmaOverload, nullptr},
    {"precompile_target", kNoOption, PragmaPrecompileTarget, nullptr},
    {"opt_full_unroll_limit", QZ_OPT(opt_full_unroll_limit) | kPragmaNotListed, PragmaOptimizerSetting, nullptr},
    {"opt_unroll_count", QZ_OPT(opt_unroll_count) | kPragmaNotListed, PragmaOptimizerSetting, nullptr},
    {"opt_unroll_instr_count", QZ_OPT(opt_unroll_instr_count) | kPragmaNotListed, PragmaOptimizerSetting, nullptr},
    {"BeginErrorCheck", kNoOption, PragmaBeginErrorCheck, nullptr},
    {"EndErrorCheck", kNoOption, PragmaEndErrorCheck, nullptr},
    {"STDC", kNoOption, PragmaSTDC, nullptr},
    {"warning", kNoOption, PragmaWarning, nullptr},
    {"code_seg", kNoOption, CodeGen_PragmaSegment, nullptr},
    {"data_seg", kNoOption, CodeGen_PragmaSegment, nullptr},
    {"const_seg", kNoOption, CodeGen_PragmaSegment, nullptr},
    {"bss_seg", kNoOption, CodeGen_PragmaSegment, nullptr},
    {"stack_alignment", kNoOption, CodeGen_PragmaStackAlignment, nullptr},
    {"profile_thunk_size", kNoOption, CodeGen_PragmaProfileThunkSize, nullptr},
    {"x86_stats", kNoOption, CodeGen_PragmaStats, nullptr},
    {"x86_processor", QZ_OPT(x86_processor), CodeGen_PragmaProcessor, ValueOfProcessor},
    {"orvantis", kNoOption | kPragmaNotListed, CodeGen_PragmaPlatform, nullptr},
    {"function", kNoOption, CodeGen_PragmaFunction, nullptr},
    {"comment", kNoOption, CodeGen_PragmaComment, nullptr},
    {"comment", kNoOption, CodeGen_PragmaComment, nullptr},
    {"init_seg", kNoOption, CodeGen_PragmaInitSeg, nullptr},
    {"component", kNoOption, CodeGen_PragmaComponent, nullptr},
    {"calling_convention", kNoOption, CodeGen_PragmaCallingConvention, nullptr},
    {"exception_terminate", kNoOption | kPragmaNotWhenPreprocessing, PragmaExceptionTerminate, nullptr},
    {"exception_arrayinit", kNoOption | kPragmaNotWhenPreprocessing, PragmaExceptionArrayInit, nullptr},
    {"exception_magic", kNoOption | kPragmaNotWhenPreprocessing, PragmaExceptionMagic, nullptr},
    {"SOMReleaseOrder", kNoOption | kPragmaNotWhenPreprocessing, PragmaSOMReleaseOrder, nullptr},
    {"SOMClassVersion", kNoOption | kPragmaNotWhenPreprocessing, PragmaSOMClassVersion, nullptr},
    {"SOMMetaClass", kNoOption | kPragmaNotWhenPreprocessing, PragmaSOMMetaClass, nullptr},
    {"SOMCallStyle", kNoOption | kPragmaNotWhenPreprocessing, PragmaSOMCallStyle, nullptr},
    {"errno_name", kNoOption, PragmaErrnoName, nullptr},
    {"opt_pointer_analysis_mode", kNoOption | kPragmaNotListed | kPragmaNotWhenPreprocessing, PragmaPointerAnalysisMode,
     nullptr},
    {"implements_std_header", kNoOption | kPragmaNotListed, PragmaImplementsStdHeader, nullptr},
    {"debug_stdlibfuncchecking", kNoOption | kPragmaNotListed, PragmaDebugStdlibFuncChecking, nullptr},
    {"ushort_wchar_t", kNoOption, nullptr, ValueOne},
    {"uchar_bool", kNoOption, nullptr, ValueOne},
    {"precompile", kNoOption, nullptr, ValueOfPrecompile},
    {"preprocess", kNoOption, nullptr, ValueOfPreprocess},
    {nullptr, 0, nullptr, nullptr},
};
#undef QZ_OPT

}  // namespace

// Points out of the unnamed namespace, so that CPrep_InitPragmaTable can walk the rows and enter
// them in the buckets.
const PragmaRow *CPrep_PragmaTable = kPragmaRows;

PragmaHashNode *CPrep_PragmaBuckets[kPragmaBucketCount];

namespace {

#define QZ_OPTION(field) static_cast<std::uint32_t>(offsetof(CompilerOptions, field))

// Per-option and per-warning save stacks: nodes reused once freed; each
// option (or message) has its own last-in-first-out chain.
struct SavedByte {
    // A node stays linked for the life of the stack; it is released by clearing inUse, not by
    // taking it out of the chain.
    SavedByte *next;
    // The option's offset in the options record, or the message code, depending on which of the
    // two stacks the node is in.
    std::int32_t key;
    std::uint8_t inUse;
    std::uint8_t saved;
};
// The two stacks are separate because their keys can overlap: an option offset and a message code
// may be the same number.
SavedByte *gOptionStack = nullptr;
SavedByte *gWarningStack = nullptr;

// One pack(push): the label is null until a name follows the push, and code holds the
// structalignment value in force at the push.
struct PackEntry {
    NameNode *label;
    std::int16_t code;
};
constexpr int kPackDepth = kPragmaPackDepth;
PackEntry gPackStack[kPackDepth];
// The pack stack grows downwards: kPackDepth means empty and 0 means full. The newest entry is at
// gPackIndex, and a pop raises the index without wiping the entry.
int gPackIndex = kPackDepth;

// What a precompiled header cannot take over: the first pragma whose
// effect lasts somewhere else than in the state below (null for none).
const char *gUncarried = nullptr;
bool gTemplateDepthSet = false;
// Each message code a warning pragma touched, with its state before.
struct TouchedWarning {
    std::int32_t code;
    // The suppression state from before the first touch, not from before the latest one, so that a
    // state equal to it can be recognised as the starting state.
    bool before;
};
std::vector<TouchedWarning> gTouchedWarnings;

// Treats the options record as an array of bytes. The caller passes an offset already masked to 16
// bits; with flags still in it the address would lie outside the record.
std::uint8_t *OptionByte(std::uint32_t option) { return reinterpret_cast<std::uint8_t *>(&copts) + option; }
// The value the compile started with, used where nothing was saved. Without initial options it is
// 0.
std::uint8_t InitialByte(std::uint32_t option)
{
    return initialOptions ? reinterpret_cast<const std::uint8_t *>(initialOptions)[option] : 0;
}

// Tokens remain on the pragma's line.
bool LineGoesOn() { return CPrep_PragmaTokensQueued() || !lexer_at_end_of_line(); }

bool PreprocessOnly() { return Compiler_CurrentState && Compiler_CurrentState->preprocessMode != 0; }

// Records value as the newest save of key. The walk stops at the first node that decides the
// matter: a free node is reused, while a live node of the same key forces a new one at the head.
// Reusing a free node behind that live one would put the new save behind an older one, and
// Restore, which takes the first match, would return them in the wrong order.
void Save(SavedByte **head, std::int32_t key, std::uint8_t value)
{
    SavedByte *node = nullptr;
    for (SavedByte *n = *head; n; n = n->next) {
        // In a chain of a live node for key 8 and then a free node, a save for key 8 allocates at
        // the head, while a save for key 20 passes the first node and reuses the free one.
        if (n->inUse && n->key == key)
            break;
        if (!n->inUse) {
            node = n;
            break;
        }
    }
    if (!node) {
        node = static_cast<SavedByte *>(Mem_GlobalAlloc(sizeof(SavedByte)));
        node->next = *head;
        *head = node;
    }
    node->key = key;
    node->inUse = 1;
    node->saved = value;
}

// The most recent saved value of `key`, its node freed; false without one.
bool Restore(SavedByte *head, std::int32_t key, std::uint8_t *value)
{
    for (SavedByte *n = head; n; n = n->next)
        if (n->inUse && n->key == key) {
            // The node stays linked for reuse by Save, and the next older save of this key becomes
            // the first match.
            n->inUse = 0;
            *value = n->saved;
            return true;
        }
    return false;
}

// Each set saves the old byte first, so resets undo sets one at a time: from a start of 0, the
// words on, off, reset, reset give 1, 0, 1, 0.
void SetOption(std::uint32_t option, std::uint8_t value)
{
    Save(&gOptionStack, static_cast<std::int32_t>(option), *OptionByte(option));
    *OptionByte(option) = value;
}

void ResetOption(std::uint32_t option)
{
    std::uint8_t value;
    // A reset beyond the last save falls back to the value the compile began with, so it needs no
    // matching set.
    if (!Restore(gOptionStack, static_cast<std::int32_t>(option), &value))
        value = InitialByte(option);
    *OptionByte(option) = value;
}

// Names are compared with case, and the hash and modulus must match those used by
// CPrep_InitPragmaTable, or rows would be looked for in the wrong bucket.
const PragmaRow *FindRow(const char *name)
{
    for (PragmaHashNode *n = CPrep_PragmaBuckets[NameTable_Hash(name) % kPragmaBucketCount]; n; n = n->next)
        if (!std::strcmp(n->row->name, name))
            return n->row;
    return nullptr;
}

bool IsIdentifier(std::int16_t code, const char *word)
{
    return code == CTOK_IDENT && !std::strcmp(CurTokenName->text, word);
}

// Handles the list form, such as export list a, b: the objects found under a listed name get the
// flag bits that belong to the option. Items are applied as they are read, so names before a
// faulty one keep their flags although the handler returns 0.
std::uint8_t GenericList(const PragmaRow *row)
{
    if (PreprocessOnly()) {
        CPrep_PragmaSkipLine();
        return 1;
    }
    std::uint8_t mask;
    std::uint32_t option = row->control & 0xFFFF;
    // The bits belong together: 0x60 for lib_export is 0x20 and 0x40, so it marks an object as
    // both import and export.
    if (option == QZ_OPTION(internal))
        mask = 0x10;
    else if (option == QZ_OPTION(import_))
        mask = 0x20;
    else if (option == QZ_OPTION(export_))
        mask = 0x40;
    else if (option == QZ_OPTION(lib_export))
        mask = 0x60;
    else
        CError_Internal(__FILE__, __LINE__);
    bool any = false;
    for (;;) {
        if (CPrep_PragmaLex() != CTOK_IDENT)
            return 0;
        ScopeObjectList *list =
            CScope_GlobalNamespace ? CScope_FindObjectList(CScope_GlobalNamespace, CurTokenName) : nullptr;
        // The name must already be declared at global scope; one declared later on is not found
        // and ends the list as a failure.
        if (!list)
            return 0;
        for (; list; list = list->next) {
            auto *object = static_cast<Object *>(list->object);
            if (!object || object->otype != ENTRY_KIND_OBJECT)
                continue;
            if (object->datatype != 0 && object->datatype != 3)
                return 0;
            object->flags |= mask;
        }
        any = true;
        // The list ends with the line, not with a bracket, so the end has to be tested before a
        // comma is asked for.
        if (!LineGoesOn())
            return any;
        if (CPrep_PragmaLex() != ',')
            return 0;
    }
}

// An on/off/reset pragma the target accepts and does not act on.
std::uint8_t PragmaWithoutEffect(const PragmaRow *)
{
    if (!LineGoesOn() || CPrep_PragmaLex() != CTOK_IDENT)
        return 0;
    const char *word = CurTokenName->text;
    return !std::strcmp(word, "on") || !std::strcmp(word, "off") || !std::strcmp(word, "reset");
}

// Reads one word and applies it to the row's option byte. Rows without an option, such as
// precompile, exist to be read by __option and are refused here.
std::uint8_t Generic(const PragmaRow *row)
{
    std::uint32_t option = row->control & 0xFFFF;
    if (option == kNoOption || !LineGoesOn())
        return 0;
    if (CPrep_PragmaLex() != CTOK_IDENT)
        return 0;
    const char *word = CurTokenName->text;
    if (!std::strcmp(word, "on") || !std::strcmp(word, "off")) {
        SetOption(option, word[1] == 'n');
        return 1;
    }
    if (!std::strcmp(word, "reset")) {
        ResetOption(option);
        return 1;
    }
    if (!std::strcmp(word, "list") && (row->control & kPragmaListForm))
        return GenericList(row);
    return 0;
}

// `)` after a numeric argument: its absence only warns.
std::uint8_t CloseParenthesis()
{
    if (CPrep_PragmaLex() != ')')
        CPrep_Warning(16);
    return 1;
}

std::uint8_t PragmaPush(const PragmaRow *)
{
    COptions_Push();
    return 1;
}

// An empty stack is reported at the pragma, not at the parser's token.
std::uint8_t PragmaPop(const PragmaRow *)
{
    SourceRef saved;
    // The override is in force just around the pop and is taken back at once, so later messages
    // use their own positions again.
    CError_SetPosOverride(&CPrep_LexerToken()->pos, &saved);
    COptions_Pop();
    CError_RestorePosOverride(&saved);
    return 1;
}

// Accepts a number or off in parentheses. The count changes only after the closing parenthesis has
// been read, so a malformed line leaves the old limit in force.
std::uint8_t PragmaMaxErrorCount(const PragmaRow *)
{
    std::uint8_t keep = KeepNewlineTokens;
    // The setting is shared with the other readers of tokens, so the old value is put back on the
    // single way out, also after a failure.
    KeepNewlineTokens = 1;
    std::uint8_t result = 0;
    std::int16_t code;
    if ((code = CPrep_PragmaLexChecked(false)) == '(') {
        code = CPrep_PragmaLexChecked(false);
        CInt64 value{};
        bool ok = true;
        if (code == CTOK_INTEGER)
            value = CurTokenInt;
        else if (!IsIdentifier(code, "off"))
            ok = false;
        if (ok && CPrep_PragmaLexChecked(false) == ')') {
            // The word off leaves value at 0, so 0 is what it stores. A number that fails the
            // four-byte range test is stored as 0x7FFFFFFF, the largest signed 32-bit value,
            // instead of having its upper half cut off.
            copts.maxerrorcount = CInt64_IsInRange(value, 4) ? value.lo : 0x7FFFFFFFu;
            result = 1;
        }
    }
    KeepNewlineTokens = keep;
    return result;
}

std::uint8_t PragmaTemplateDepth(const PragmaRow *)
{
    if (CPrep_PragmaLex() != '(')
        return 0;
    std::int16_t code = CPrep_PragmaLex();
    if (code == CTOK_INTEGER) {
        std::int64_t n = CInt64_GetLongLong(CurTokenInt);
        if (n < 1 || n > 30000)
            return 0;
        templateDepthLimit = static_cast<std::uint32_t>(n);
        // Marks the limit as one that a precompiled header has to record.
        gTemplateDepthSet = true;
    }
    return CloseParenthesis();
}

// Stores smart as 0 and a number as itself. A number out of range or an unknown word gives warning
// 87 and leaves the old depth, but the line still counts as read.
std::uint8_t PragmaInlineDepth(const PragmaRow *)
{
    if (CPrep_PragmaLex() != '(')
        return 0;
    std::int16_t code = CPrep_PragmaLex();
    if (code == CTOK_IDENT) {
        if (!std::strcmp(CurTokenName->text, "smart"))
            copts.inline_depth = 0;
        else
            CPrep_Warning(87);
    } else if (code == CTOK_INTEGER) {
        std::int64_t n = CInt64_GetLongLong(CurTokenInt);
        // 0 and 1024 are within range. Because 0 already stands for smart, a literal 0 is stored
        // as 0xFFFF, which is -1 in a signed 16-bit value; 5 is stored as 5.
        if (n > 1024 || n < 0)
            CPrep_Warning(87);
        else
            copts.inline_depth = static_cast<std::int16_t>(n == 0 ? 0xFFFF : n);
    } else {
        return 0;
    }
    return CloseParenthesis();
}

std::uint8_t PragmaInlineLimit(const PragmaRow *row)
{
    if (CPrep_PragmaLex() != '(' || CPrep_PragmaLex() != CTOK_INTEGER)
        return 0;
    std::uint32_t value = CurTokenInt.lo;
    // Writes four bytes at the row's offset, so the row must name a 32-bit field; on a one-byte
    // option it would overwrite the three bytes after it. The low half of the number is what is
    // stored, and the save stack is not used, so there is no reset for these limits.
    std::memcpy(OptionByte(row->control & 0xFFFF), &value, sizeof value);
    return CloseParenthesis();
}

// Sets a numeric optimizer option through the save stack, so that reset takes it back. A bad
// argument gets an error of its own and returns 1 after skipping the line, which keeps the
// dispatcher from adding warning 87.
std::uint8_t PragmaOptimizerSetting(const PragmaRow *row)
{
    std::uint32_t option = row->control & 0xFFFF;
    if (!LineGoesOn())
        return 0;
    std::int16_t code = CPrep_PragmaLex();
    // optimization_level runs from 0 to 4; the other rows that use this handler go up to 127, the
    // largest value of a signed byte.
    int limit = option == QZ_OPTION(optimization_level) ? 4 : 127;
    if (code == CTOK_INTEGER) {
        std::int64_t n = CInt64_GetLongLong(CurTokenInt);
        if (CurTokenInt.hi != 0 || n < 0 || n > limit) {
            CPrep_Error(55);
            CPrep_PragmaSkipLine();
            return 1;
        }
        SetOption(option, static_cast<std::uint8_t>(n));
    } else if (IsIdentifier(code, "reset")) {
        ResetOption(option);
    } else {
        CPrep_Error(6);
        CPrep_PragmaSkipLine();
        return 1;
    }
    // Both calls get the compile's state and not the new value, so they have to come after the
    // byte is stored.
    if (Compiler_CurrentState) {
        X86Opt_SetOptimizationLevel(Compiler_CurrentState);
        CodeGen_SetOptimizationFlags(Compiler_CurrentState);
    }
    return 1;
}

// Reads align = name, where the name picks a structalignment code. It goes through the option save
// stack, unlike pack, which keeps its own: align=reset undoes an earlier align= and not a
// pack(push).
std::uint8_t PragmaOptions(const PragmaRow *)
{
    if (!IsIdentifier(CPrep_PragmaLex(), "align") || CPrep_PragmaLex() != '=' || CPrep_PragmaLex() != CTOK_IDENT)
        return 0;
    std::uint32_t option = QZ_OPTION(structalignment);
    // The codes share the field with pack, which uses 3 to 7: native, at 6, is the same setting as
    // pack(8).
    static const struct {
        const char *name;
        std::uint8_t code;
    } kModes[] = {{"native", 6}, {"mac68k", 0}, {"mac68k4byte", 1}, {"power", 2}, {"packed", 8}};
    const char *word = CurTokenName->text;
    if (!std::strcmp(word, "reset")) {
        ResetOption(option);
        return 1;
    }
    for (const auto &mode : kModes)
        if (!std::strcmp(word, mode.name)) {
            SetOption(option, mode.code);
            return 1;
        }
    return 0;
}

// Handles its arguments from left to right, each taking effect as it is read, so an error late in
// the list does not undo the earlier ones. For example, at code 6, pack(push, a, 2) saves 6 under
// a and sets 4; pack(push, b, 1) saves 4 under b and sets 3; pack(pop, a) first restores 4, then
// finds a, restores 6 and leaves the stack as it was before both.
std::uint8_t PragmaPack(const PragmaRow *)
{
    if (CPrep_PragmaLex() != '(')
        return 0;
    std::int16_t code = CPrep_PragmaLex();
    if (code == ')') {
        // Empty parentheses restore the starting alignment and leave the pack stack alone.
        copts.structalignment = InitialByte(QZ_OPTION(structalignment));
        return 1;
    }
    // Remember whether the previous argument was push or pop, since a name has a different meaning
    // after each: a label to attach or a label to search for. A name or a number clears both.
    bool pushed = false, popped = false;
    for (;;) {
        if (IsIdentifier(code, "push")) {
            // A push on a full stack is dropped with warning 87, and the alignment itself is not
            // changed by it.
            if (gPackIndex == 0) {
                CPrep_Warning(87);
            } else {
                // The index moves first because it points at the newest entry, not at the next
                // free one.
                --gPackIndex;
                gPackStack[gPackIndex] = {nullptr, copts.structalignment};
            }
            pushed = true;
            popped = false;
        } else if (IsIdentifier(code, "pop")) {
            if (gPackIndex == kPackDepth) {
                CPrep_Warning(87);
            } else {
                copts.structalignment = static_cast<std::uint8_t>(gPackStack[gPackIndex].code);
                ++gPackIndex;
            }
            popped = true;
            pushed = false;
        } else if (code == CTOK_IDENT) {
            if (pushed && gPackIndex < kPackDepth) {
                gPackStack[gPackIndex].label = CurTokenName;
            } else if (popped) {
                int found = -1;
                // The pop before the name has already raised the index, so the search begins one
                // below it, at the entry just popped, and goes on to older ones. Without that step
                // back, a pop with the newest label would not find its own entry.
                for (int i = gPackIndex - 1; i < kPackDepth; ++i)
                    if (i >= 0 && gPackStack[i].label == CurTokenName) {
                        found = i;
                        break;
                    }
                if (found < 0) {
                    // The plain pop that came before the name stays in effect when the label is
                    // unknown.
                    CPrep_Warning(87);
                } else {
                    copts.structalignment = static_cast<std::uint8_t>(gPackStack[found].code);
                    // Drops the matched entry together with the newer ones above it.
                    gPackIndex = found + 1;
                }
            } else {
                CPrep_Warning(87);
            }
            pushed = popped = false;
        } else if (code == CTOK_INTEGER) {
            std::int64_t n = CInt64_GetLongLong(CurTokenInt);
            static const std::int64_t kSizes[] = {1, 2, 4, 8, 16};
            bool known = false;
            if (n == 0) {
                // pack(0) means the same as pack(): back to the starting alignment.
                copts.structalignment = InitialByte(QZ_OPTION(structalignment));
                known = true;
            }
            for (int i = 0; i < 5; ++i)
                if (n == kSizes[i]) {
                    // Turns the size into its code by position: 1, 2, 4, 8 and 16 become 3, 4, 5,
                    // 6 and 7.
                    copts.structalignment = static_cast<std::uint8_t>(3 + i);
                    known = true;
                }
            if (!known && copts.warn_illpragma)
                CPrep_Warning(87);
            pushed = popped = false;
        } else {
            return 0;
        }
        code = CPrep_PragmaLex();
        if (code == ')')
            return 1;
        if (code != ',')
            return 0;
        code = CPrep_PragmaLex();
    }
}

// Builds the name from the texts of the raw tokens up to the end of the line, joined without
// anything between them.
std::uint8_t PragmaSegment(const PragmaRow *)
{
    std::string name;
    while (LineGoesOn()) {
        LexToken token{};
        lexer_read_raw_token(&token);
        CPrep_SetLexerToken(&token);
        const char *text = lexer_get_token_text(&token, 0);
        // Checked before the append, so the name never grows beyond 1023 characters; the rest of
        // an overlong line is skipped with error 7.
        if (name.size() + std::strlen(text) > 1023) {
            CPrep_PragmaSkipLine();
            CPrep_Error(7);
            break;
        }
        name += text;
    }
    if (name.empty())
        return 0;
    // The options record holds a number for the name, not a pointer; the name table supplies it.
    copts.segment = static_cast<std::uint32_t>(NameNode_GetNumber(NameTable_GetNumberedName(name.c_str())));
    // Telling the object generator comes with the object generator.
    return 1;
}

std::uint8_t PragmaPrecompileTarget(const PragmaRow *)
{
    if (CPrep_PragmaLex() != CTOK_STRING)
        return 0;
    // Copied into the global pool, since the target is kept beyond this token; the extra byte is
    // for the terminator.
    char *copy = static_cast<char *>(Mem_GlobalAlloc(static_cast<std::uint32_t>(std::strlen(CurTokenText)) + 1));
    std::strcpy(copy, CurTokenText);
    CPrep_PrecompileTarget = copy;
    return 1;
}

std::uint8_t PragmaInstMgrFile(const PragmaRow *)
{
    if (CPrep_PragmaLex() != CTOK_STRING)
        return 0;
    CParser_InstMgrFileName = NameTable_GetName(CurTokenText);
    // Before anything is declared the database can still be read again.
    if (Compiler_CurrentState && Compiler_CurrentState->request == 0 && CScope_OnlyPredefinedGlobals())
        CParser_InstMgrOpen(false);
    // The name has taken effect even if more text follows on the line; the result is then 0 and
    // the line gets the usual warning.
    return !LineGoesOn();
}

// Writes the instance manager's contents to a dump stream, the whole of it with the word full and
// the local part without.
std::uint8_t PragmaInstanceManagerDump(const PragmaRow *)
{
    bool full = false;
    if (LineGoesOn()) {
        if (!IsIdentifier(CPrep_PragmaLex(), "full"))
            return 0;
        full = true;
    }
    CParser_InstMgrOpen(full);
    // The stream is disposed of even when it cannot be opened, while closing it needs a successful
    // open.
    if (DumpStream *stream = Dump_New(Compiler_CurrentState ? Compiler_CurrentState->context : nullptr)) {
        if (Dump_Open(stream, full ? "full instance manager dump" : "local instance manager dump")) {
            CParser_InstMgrDump(stream);
            Dump_Close(stream, 1);
        }
        Dump_Dispose(stream);
    }
    // Runs whether or not a dump was written, so the instance_manager option is off for what
    // follows.
    copts.instance_manager = 0;
    return 1;
}

std::uint8_t PragmaInstanceManagerDebug(const PragmaRow *)
{
    ++CPrep_InstanceManagerDebugCount;
    ++CParser_InstMgrNoteLevel;
    return 1;
}

// Recognised but not acted on. It gives warning 87 itself and returns 1, so that the dispatcher
// does not repeat it.
std::uint8_t PragmaParameter(const PragmaRow *)
{
    if (copts.warn_illpragma)
        CPrep_Warning(87);
    CPrep_PragmaSkipLine();
    return 1;
}

std::uint8_t PragmaBeginErrorCheck(const PragmaRow *)
{
    std::uint32_t expected = 0;
    if (LineGoesOn()) {
        if (CPrep_PragmaLex() != CTOK_INTEGER) {
            CPrep_Error(25);
            return 0;
        }
        expected = CurTokenInt.lo;
    }
    CError_BeginErrorCheck(expected);
    return 1;
}

std::uint8_t PragmaEndErrorCheck(const PragmaRow *)
{
    // -1 stands for no number given, which a written 0 must not be mixed up with.
    std::int32_t expected = -1;
    if (LineGoesOn()) {
        if (CPrep_PragmaLex() != CTOK_INTEGER) {
            CPrep_Error(25);
            return 0;
        }
        expected = static_cast<std::int32_t>(CurTokenInt.lo);
        // A zero or negative number is reported, yet the check is still ended below, so that the
        // begun check does not stay open.
        if (CInt64_GetLongLong(CurTokenInt) <= 0)
            CPrep_Error(25);
    }
    CError_EndErrorCheck(expected);
    return 1;
}

std::uint8_t PragmaSTDC(const PragmaRow *)
{
    if (copts.ANSI_strict && !copts.c9x)
        return 0;
    std::int16_t code = CPrep_PragmaLex();
    std::uint8_t *byte;
    std::uint8_t byDefault;
    if (IsIdentifier(code, "FP_CONTRACT")) {
        byte = &copts.stdc_fp_contract;
        byDefault = 1;
    } else if (IsIdentifier(code, "FENV_ACCESS")) {
        byte = &copts.stdc_fenv_access;
        byDefault = 1;
    } else if (IsIdentifier(code, "CX_LIMITED_RANGE")) {
        byte = &copts.stdc_cx_limitedr;
        byDefault = 0;
    } else {
        return 0;
    }
    code = CPrep_PragmaLex();
    if (IsIdentifier(code, "ON"))
        *byte = 1;
    else if (IsIdentifier(code, "OFF"))
        *byte = 0;
    else if (IsIdentifier(code, "DEFAULT"))
        *byte = byDefault;
    else
        return 0;
    return 1;
}

// One message code of a warning pragma: saved and switched, or restored.
void WarningCode(std::uint32_t code, int form)
{
    MsgContext *messages = Compiler_MessageContext;
    std::int32_t number = messages ? Msg_CodeToNumber(messages, static_cast<std::int32_t>(code)) : -1;
    if (number < 0) {
        // The back end's warning table comes with the back end's pragmas.
        if (copts.warn_illpragma)
            CPrep_Warning(377);
        return;
    }
    bool touched = false;
    for (const TouchedWarning &t : gTouchedWarnings)
        touched |= t.code == static_cast<std::int32_t>(code);
    if (!touched)
        gTouchedWarnings.push_back({static_cast<std::int32_t>(code), Msg_IsSuppressed(messages, number)});
    // form is 0 for on, 1 for off and 2 for reset. A reset without a save leaves the message
    // enabled.
    if (form == 2) {
        std::uint8_t saved;
        if (!Restore(gWarningStack, static_cast<std::int32_t>(code), &saved))
            saved = 0;
        Msg_SetSuppressed(messages, number, saved != 0);
        return;
    }
    // Saves the state before switching it: for a message enabled at the start, off, on, reset
    // gives suppressed, enabled, suppressed.
    Save(&gWarningStack, static_cast<std::int32_t>(code), Msg_IsSuppressed(messages, number) ? 1 : 0);
    Msg_SetSuppressed(messages, number, form == 1);
}

std::uint8_t WarningSpecs()
{
    // warning (spec: codes, ...): read and checked, no effect.
    std::int16_t code = CPrep_PragmaLexChecked(false);
    // Takes one specifier per round, with an optional colon and run of numbers: (disable : 4 5,
    // push) passes disable, two numbers and the comma, then push and the closing parenthesis.
    for (;;) {
        if (!(code == CTOK_IDENT &&
              (IsIdentifier(code, "enable") || IsIdentifier(code, "disable") || IsIdentifier(code, "push") ||
               IsIdentifier(code, "pop") || IsIdentifier(code, "default"))))
            return 0;
        code = CPrep_PragmaLexChecked(false);
        if (code == ':') {
            code = CPrep_PragmaLexChecked(false);
            while (code == CTOK_INTEGER)
                code = CPrep_PragmaLexChecked(false);
        }
        if (code == ')')
            return 1;
        if (code != ',')
            return 0;
        code = CPrep_PragmaLexChecked(false);
    }
}

// Tells two syntaxes apart by the first token: a parenthesis leads to the specifiers, which are
// only checked, while on, off or reset leads to a list of codes that take effect.
std::uint8_t PragmaWarning(const PragmaRow *)
{
    std::uint8_t keep = KeepNewlineTokens;
    KeepNewlineTokens = 1;
    std::uint8_t result = 0;
    std::int16_t code = CPrep_PragmaLexChecked(false);
    int form = IsIdentifier(code, "on") ? 0 : IsIdentifier(code, "off") ? 1 : IsIdentifier(code, "reset") ? 2 : -1;
    if (code == '(') {
        result = WarningSpecs();
    } else if (form >= 0 && CPrep_PragmaLexChecked(false) == '(') {
        code = CPrep_PragmaLexChecked(false);
        for (;;) {
            // Tested at the top of the loop, so empty parentheses and a comma right before the
            // closing one are accepted.
            if (code == ')') {
                result = 1;
                break;
            }
            if (code != CTOK_INTEGER)
                break;
            WarningCode(CurTokenInt.lo, form);
            code = CPrep_PragmaLexChecked(false);
            if (code == ',')
                code = CPrep_PragmaLexChecked(false);
            else if (code != ')')
                break;
        }
    }
    KeepNewlineTokens = keep;
    return result;
}

// `unused(id, ...)`: the named local variables count as referenced, so the
// unused-variable warning leaves them alone.
std::uint8_t PragmaUnused(const PragmaRow *)
{
    if (!CScope_CurrentFunction || !LineGoesOn() || CPrep_PragmaLex() != '(')
        return 0;
    for (;;) {
        if (!LineGoesOn() || CPrep_PragmaLex() != CTOK_IDENT)
            return 0;
        Object *local = nullptr;
        // Goes from the innermost scope outwards and stops at the first permanent one, so a name
        // can only match a local of the enclosing scopes; of two locals with one name the inner
        // one is marked.
        for (ScopeRecord *scope = CScope_Current; scope && !scope->permanent && !local; scope = scope->parent) {
            ScopeObjectList *list = CScope_FindObjectList(scope, CurTokenName);
            auto *first = list ? static_cast<Object *>(list->object) : nullptr;
            // The first entry of a scope's list is the one looked at: if the name is something
            // other than a local there, the search goes on outwards.
            if (first && first->otype == ENTRY_KIND_OBJECT && first->datatype == DATA_KIND_LOCAL)
                local = first;
        }
        if (!local)
            return 0;
        local->flags |= OBJECT_FLAGS_REFERENCED;
        if (!LineGoesOn())
            return 0;
        int token = CPrep_PragmaLex();
        if (token == ')')
            return 1;
        if (token != ',')
            return 0;
    }
}

// `overload` declaration: the declaration names an object declared before,
// which becomes overloadable.
std::uint8_t PragmaOverload(const PragmaRow *)
{
    // The pragma's line is read through the parser's stream while the parser
    // may be waiting for its next token: its tokens leave the stream after,
    // so that the parser reads on from where it stood.
    std::int32_t start;
    // The position is taken before the first read, to be handed to CPrep_SetTokenPosition at the
    // end.
    CPrep_GetTokenPosition(&start);
    std::int16_t current = CurTokenCode;
    CPrep_NextToken();
    std::uint16_t storageClass = 0;
    Object *object = CParser_ParseObjectReference(&storageClass);
    std::uint8_t result = 0;
    if (object) {
        // Extern is the one storage class the declaration may name; another gives an error, but
        // the object is still marked.
        if (storageClass && storageClass != SCLASS_EXTERN)
            CError_Error(78);
        object->qual |= Q_OVERLOAD;
        if (CurTokenCode != ';')
            CError_Error(24);
        result = 1;
    }
    CPrep_DropLookAheadTokens(CPrep_SetTokenPosition(start));
    // Puts the token code back as well, since reading the declaration changed it and the parser
    // goes on from that code.
    CurTokenCode = current;
    return result;
}

// In C the answer is 0 whatever the option holds, because bool_ counts for C++ alone.
CInt64 ValueOfBool(const PragmaRow *) { return CInt64_FromLongLong(copts.cplusplus ? copts.bool_ : 0); }
CInt64 ValueOne(const PragmaRow *) { return CInt64_FromLongLong(1); }
CInt64 ValueOfPrecompile(const PragmaRow *)
{
    // The answer is 1 only while precompiling is exactly 1; other nonzero values of it give 0.
    return CInt64_FromLongLong(Compiler_CurrentState && Compiler_CurrentState->precompiling == 1);
}
CInt64 ValueOfPreprocess(const PragmaRow *)
{
    return CInt64_FromLongLong(Compiler_CurrentState ? Compiler_CurrentState->preprocessMode : 0);
}
// x86_processor is asked about one processor, named in parentheses of its
// own, which the back end reads.
CInt64 ValueOfProcessor(const PragmaRow *)
{
    std::int64_t value = 0;
    CodeGen_QueryProcessor(&value);
    return CInt64_FromLongLong(value);
}

// Pragmas whose effect outlives their line in state that the options
// record and the stacks here do not hold: the back end's sections, calling
// conventions, statistics and frame alignment, the
// optimizer's and the library checks' settings, the instance manager's
// file, the exception code's magic local.
bool LastsElsewhere(const PragmaRow *row)
{
    static const char *const kNames[] = {"code_seg",
                                         "data_seg",
                                         "const_seg",
                                         "bss_seg",
                                         "init_seg",
                                         "calling_convention",
                                         "x86_stats",
                                         "stack_alignment",
                                         "errno_name",
                                         "opt_pointer_analysis_mode",
                                         "implements_std_header",
                                         "debug_stdlibfuncchecking",
                                         "instmgr_file",
                                         "instance_manager_debug",
                                         "exception_magic"};
    for (const char *name : kNames)
        if (!std::strcmp(row->name, name))
            return true;
    return false;
}

}  // namespace

std::uint8_t CPrep_DoPragma(const LexToken *nameToken)
{
    // Handlers start with newline tokens off; those that need them, such as the one for warning,
    // turn them on for themselves. The caller's setting returns at the end.
    std::uint8_t keep = KeepNewlineTokens;
    KeepNewlineTokens = 0;
    PragmaExpandMacros = 1;
    CPrep_PragmaLineBegin();
    CPrep_SetLexerToken(nameToken);
    LexToken name = *nameToken;
    // The lookup compares with strcmp, which must not get a null pointer, so a missing text is
    // replaced.
    const PragmaRow *row = FindRow(nameToken->text ? nameToken->text : "");
    if (!row || (row->control & kPragmaIgnored)) {
        if (copts.warn_illpragma)
            lexer_warning(&name, 87);
        CPrep_PragmaSkipLine();
    } else if ((row->control & kPragmaNotWhenPreprocessing) && PreprocessOnly()) {
        CPrep_PragmaSkipLine();
    } else {
        std::uint8_t result = row->handler ? row->handler(row) : Generic(row);
        if (result && !gUncarried && LastsElsewhere(row))
            gUncarried = row->name;
        if (!result) {
            if (copts.warn_illpragma)
                lexer_warning(&name, 87);
            CPrep_PragmaSkipLine();
        } else if (row->control & kPragmaReconfigure) {
            CMach_Configure();
            std::uint32_t option = row->control & 0xFFFF;
            CPreprocessor_OptionsChanged(option == kNoOption ? nullptr : OptionByte(option));
        }
    }
    // What a handler left of an expanded line is past its end, as the
    // lexer would say of tokens it had not read.
    CPrep_PragmaLineEnd();
    KeepNewlineTokens = keep;
    return 1;
}

void CPrep_PushPragmaOption(std::uint32_t option, std::uint8_t value) { SetOption(option, value); }
void CPrep_PopPragmaOption(std::uint32_t option) { ResetOption(option); }

CInt64 CPrep_OptionValue(const char *name, bool mayWarn)
{
    std::int64_t platform = 0;
    if (CodeGen_QueryPlatformOption(name, &platform))
        return CInt64_FromLongLong(platform);
    const PragmaRow *row = FindRow(name);
    if (row) {
        if (row->valueOf)
            return row->valueOf(row);
        std::uint32_t option = row->control & 0xFFFF;
        // The byte is read as signed, so a stored 0xFF is answered as -1. Rows with a handler,
        // such as optimization_level, are not answered from their byte.
        if (!row->handler && option != kNoOption)
            return CInt64_FromLongLong(static_cast<std::int8_t>(*OptionByte(option)));
        if (mayWarn && copts.warn_illpragma)
            CPrep_WarningArg(368, name);
        return CInt64{};
    }
    if (mayWarn && copts.warn_illpragma)
        CPrep_WarningArg(367, name);
    return CInt64{};
}

void CPrep_ResetPragmas()
{
    gOptionStack = nullptr;
    gWarningStack = nullptr;
    COptions_ResetPushStack();
    gPackIndex = kPackDepth;
    CPrep_PrecompileTarget = nullptr;
    gUncarried = nullptr;
    gTemplateDepthSet = false;
    gTouchedWarnings.clear();
}

namespace {

// Lists the live saves newest first. A save equal to the starting value is written as
// kPragmaStartValue, so that the compile that loads the list can put its own starting value there;
// another is written as its byte. The marker must lie outside 0 to 255, or a plain byte would be
// taken for it.
void SavesOf(const SavedByte *head, bool (*isStart)(std::int32_t key, std::uint8_t value),
             std::vector<PragmaSavedValue> *out)
{
    for (const SavedByte *n = head; n; n = n->next)
        if (n->inUse)
            out->push_back({n->key,
                            static_cast<std::uint16_t>(isStart(n->key, n->saved) ? kPragmaStartValue : n->saved),
                            nullptr});
}

// Leaves before untouched when the code is not found, so the result has to be tested first.
bool TouchedBefore(std::int32_t code, bool *before)
{
    for (const TouchedWarning &t : gTouchedWarnings)
        if (t.code == code) {
            *before = t.before;
            return true;
        }
    return false;
}

// A state taken over stands for pragmas read after the compile's own
// saves so far: its nodes go in front, newest first as they were.
void PutSaves(SavedByte **head, const std::vector<PragmaSavedValue> &saves,
              std::uint8_t (*startValue)(std::int32_t key))
{
    // Read from the back because each node goes in at the head: the oldest is put in first and the
    // newest ends up in front. Saves listed as 3, 2, 1 are entered as 1, 2, 3 and found again as
    // 3, 2, 1.
    for (auto it = saves.rbegin(); it != saves.rend(); ++it) {
        auto *node = static_cast<SavedByte *>(Mem_GlobalAlloc(sizeof(SavedByte)));
        node->next = *head;
        node->key = it->key;
        node->inUse = 1;
        node->saved = it->value == kPragmaStartValue ? startValue(it->key) : static_cast<std::uint8_t>(it->value);
        *head = node;
    }
}

std::uint8_t WarningNow(std::int32_t code)
{
    MsgContext *messages = Compiler_MessageContext;
    std::int32_t number = messages ? Msg_CodeToNumber(messages, code) : -1;
    // A code without a number, or a missing message context, reads as not suppressed.
    return number >= 0 && Msg_IsSuppressed(messages, number);
}

}  // namespace

void CPrep_GetLastingPragmas(PragmaLastingState *out)
{
    *out = PragmaLastingState{};
    SavesOf(
        gOptionStack,
        [](std::int32_t key, std::uint8_t value) { return value == InitialByte(static_cast<std::uint32_t>(key)); },
        &out->optionSaves);
    SavesOf(
        gWarningStack,
        [](std::int32_t key, std::uint8_t value) {
            // A code that was not touched has no known starting state, so its saved value is kept
            // as it is.
            bool before;
            return TouchedBefore(key, &before) && value == before;
        },
        &out->warningSaves);
    for (const TouchedWarning &t : gTouchedWarnings) {
        std::uint8_t now = WarningNow(t.code);
        if (now != t.before)
            out->warnings.push_back({t.code, now, nullptr});
    }
    std::uint8_t startAlignment = InitialByte(QZ_OPTION(structalignment));
    // Goes from the newest entry at gPackIndex to the oldest at the end, the order that
    // CPrep_SetLastingPragmas expects.
    for (int i = gPackIndex; i < kPackDepth; ++i)
        out->pack.push_back({0,
                             std::uint8_t(gPackStack[i].code) == startAlignment
                                 ? kPragmaStartValue
                                 : static_cast<std::uint16_t>(std::uint8_t(gPackStack[i].code)),
                             gPackStack[i].label});
    out->templateDepth = gTemplateDepthSet ? templateDepthLimit : 0;
}

// Lays a recorded state over the current one: saves and pack entries go on top of those already
// there. Of the options it restores the saves, not the values now in force.
void CPrep_SetLastingPragmas(const PragmaLastingState &state)
{
    PutSaves(&gOptionStack, state.optionSaves,
             [](std::int32_t key) { return InitialByte(static_cast<std::uint32_t>(key)); });
    // Has to come before the warnings are switched below: WarningNow supplies the starting value
    // for marked saves, and after the switch it would give the recorded state instead.
    PutSaves(&gWarningStack, state.warningSaves, WarningNow);
    MsgContext *messages = Compiler_MessageContext;
    for (const PragmaSavedValue &w : state.warnings) {
        std::int32_t number = messages ? Msg_CodeToNumber(messages, w.key) : -1;
        if (number < 0)
            continue;
        bool before;
        // Keeps an earlier record if there is one; otherwise the present state is noted before it
        // is overwritten.
        if (!TouchedBefore(w.key, &before))
            gTouchedWarnings.push_back({w.key, Msg_IsSuppressed(messages, number)});
        Msg_SetSuppressed(messages, number, w.value != 0);
    }
    std::uint8_t startAlignment = InitialByte(QZ_OPTION(structalignment));
    // Oldest first, so that the newest ends at the top. If the stack fills up, the entries left
    // over are the newest ones and are dropped.
    for (auto it = state.pack.rbegin(); it != state.pack.rend() && gPackIndex > 0; ++it) {
        --gPackIndex;
        gPackStack[gPackIndex] = {
            it->label,
            static_cast<std::int16_t>(it->value == kPragmaStartValue ? startAlignment : std::uint8_t(it->value))};
    }
    if (state.templateDepth) {
        templateDepthLimit = state.templateDepth;
        gTemplateDepthSet = true;
    }
}

// A non-null name means that the state cannot be carried over in full; it points into the static
// table and needs no release.
const char *CPrep_UncarriedPragma() { return gUncarried; }
