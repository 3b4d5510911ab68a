// The parameter records both command-line syntaxes share, named as in the
// native table.
#include "qzcomp/SharedOptionRecords.h"

#include "Src/Library/ParserHelpers-cc.h"
#include "Src/Library/ParserHelpers.h"
#include "Src/Plugin/ParserState.h"
#include "qzcomp/CompGlueHandlers.h"
#include "qzcomp/CompilerCodes.h"
#include "qzcomp/CompilerPanels.h"
#include "qzcomp/OptionTableMacros.h"

#define CC gCompPanels.compiler
#define CG gCompPanels.codegen
#define GO gCompPanels.optimizer
#define LK gCompPanels.linker
#define PJ gCompPanels.project
#define CF gCompPanels.coff
#define EX gCompPanels.extras
#define CL pCmdLine
#define CLC pCmdLineCompiler
#define OPTCODES(id, codes) R_CALL(id, CompGlue_OptimizerCodes, codes, nullptr)
#define WARNCODES(id, codes) R_CALL(id, CompGlue_WarningCodes, codes, nullptr)

namespace shared {

R_SET(r_build, CL.state, 2, nullptr);
R_SET(r_browse, CLC.browserEnabled, 1, nullptr);
R_CALL(r_stageCg, StageHandler, "Cg", nullptr);
R_SET(r_cwd0, CLC.includeSearch, 0, nullptr);
R_SET(r_cwd1, CLC.includeSearch, 1, nullptr);
R_SET(r_cwd2, CLC.includeSearch, 2, nullptr);
R_SET(r_cwd3, CLC.includeSearch, 3, nullptr);
VARIABLE_T r_define = {{PT_VARIABLE, PF_OPTARG | PF_VALUE, "name", nullptr}, DefineHandler, "value"};
R_CALL(r_stageDs, StageHandler, "Ds", nullptr);
R_SET(r_dis, CL.state, 2, &r_stageDs);
R_CALL(r_stagePp, StageHandler, "Pp", nullptr);
R_SET(r_E, CL.state, 2, &r_stagePp);
R_STRING(r_ext, CLC.objFileExt, 0, "extension", nullptr);
R_SET(r_iminus4, CLC.includeSearch, 2, nullptr);
R_CALLARG(r_I, AccessPathHandler, nullptr, "path", nullptr, nullptr);
R_CALLARG(r_include, IncludeHandler, nullptr, "file", nullptr, nullptr);
R_CALLARG(r_ir, AccessPathHandler, "", "path", nullptr, nullptr);
R_STRING(r_linkername, CLC.linkerName, 0, "string", nullptr);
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
R_CALL(r_panels, PanelsHandler, nullptr, nullptr);
R_SET(r_noprecompile, CLC.forcePrecompile, 2, &r_panels);
R_SET(r_nosyspath, CLC.noSysPath, 1, nullptr);
R_CALLARG(r_o, OutputHandler, nullptr, "file|dir", nullptr, nullptr);
R_CALL(r_Pstage, StageHandler, "Pp", nullptr);
R_MASK(r_Pdisk, CL.toDisk, 1, &r_Pstage);
R_SET(r_P, CL.state, 2, &r_Pdisk);
R_SET(r_precompile3, CLC.forcePrecompile, 1, &r_panels);
R_CALLARG(r_precompile2, OutputHandler, nullptr, "file|dir", nullptr, &r_precompile3);
R_SET(r_precompile, CL.state, 2, &r_precompile2);
R_CALL(r_Sstage, StageHandler, "Ds", nullptr);
R_MASK(r_Sdisk, CL.toDisk, 4, &r_Sstage);
R_SET(r_S, CL.state, 2, &r_Sdisk);
R_CALLARG(r_U, UndefineHandler, nullptr, "name", nullptr, nullptr);
R_SET(r_ansi_on3, CC.ANSI_strict, 1, nullptr);
R_SET(r_char_unsigned, CC.unsigned_char, 1, nullptr);
R_CALL(r_dialect_c2, PrefixTextHandler, "#pragma cplusplus off\n", nullptr);
R_SET(r_dialect_c, CC.cplusplus, 0, &r_dialect_c2);
R_SET(r_dialect_cpp, CC.cplusplus, 1, nullptr);
R_SET(r_dialect_ecpp2, CC.ecplusplus, 1, nullptr);
R_SET(r_dialect_ecpp, CC.cplusplus, 1, &r_dialect_ecpp2);
R_SET(r_enum_int, CC.enumsalwaysint, 1, nullptr);
R_CALL(r_msext_off, PrefixTextHandler, "#pragma cpp_extensions off\n", nullptr);
R_CALL(r_once, PrefixTextHandler, "#pragma once on\n", nullptr);
R_CALL(r_pragma2, PrefixTextHandler, "\n", nullptr);
R_CALLARG(r_pragma, PrefixTextHandler, "#pragma ", "...", nullptr, &r_pragma2);
R_SET(r_requireprotos, CC.require_prototypes, 1, nullptr);
R_CALL(r_relaxpointers, PrefixTextHandler, "#pragma mpwc_relax on\n", nullptr);
R_SET(r_str_reuse, CC.dont_reuse_strings, 0, nullptr);
R_SET(r_str_pool, CC.pool_strings, 1, nullptr);
R_SET(r_3dn4, CG.simd_calls, 1, nullptr);
R_SET(r_3dn3, CG.inst_3dnow, 1, &r_3dn4);
R_SET(r_3dn2, CG.inst_mmx, 1, &r_3dn3);
R_SET(r_abi3dnow, CG.inst_extended, 1, &r_3dn2);
R_SET(r_abi_sse3, CG.simd_calls, 1, nullptr);
R_SET(r_abi_sse2, CG.inst_sse, 1, &r_abi_sse3);
R_SET(r_abi_sse, CG.inst_extended, 1, &r_abi_sse2);
R_SET(r_align1, CG.struct_alignment, 0, nullptr);
R_SET(r_align2, CG.struct_alignment, 1, nullptr);
R_SET(r_align4, CG.struct_alignment, 2, nullptr);
R_SET(r_align8, CG.struct_alignment, 3, nullptr);
R_SET(r_align16, CG.struct_alignment, 4, nullptr);
R_CALL(r_align_array, PrefixTextHandler, "#pragma align_array_members on\n", nullptr);
R_SET(r_exc_on, CC.exceptions, 1, nullptr);
R_SET(r_exc_qz, CG.ms_exceptions, 0, nullptr);
R_SET(r_inst_ext, CG.inst_extended, 1, nullptr);
R_SET(r_inst_mmx2, CG.inst_mmx, 1, nullptr);
R_SET(r_inst_mmx, CG.inst_extended, 1, &r_inst_mmx2);
R_SET(r_inst_cmov2, CG.inst_cmov, 1, nullptr);
R_SET(r_inst_cmov, CG.inst_extended, 1, &r_inst_cmov2);
R_SET(r_inst_sse2nd, CG.inst_sse, 1, nullptr);
R_SET(r_inst_sse, CG.inst_extended, 1, &r_inst_sse2nd);
R_SET(r_inst_sse2_3, CG.inst_sse2, 1, &r_inst_sse2nd);
R_SET(r_inst_sse2, CG.inst_extended, 1, &r_inst_sse2_3);
R_CALL(r_mcl_stage, StageHandler, "CgDs", nullptr);
R_MASK(r_machinecodelist, CL.toDisk, 2 | 4, &r_mcl_stage);
R_SET(r_proc4, CG.processor, 4, nullptr);
R_SET(r_proc5, CG.processor, 5, nullptr);
R_SET(r_proc8, CG.processor, 8, nullptr);
R_SET(r_vcc_off, CG.ms_exceptions, 0, nullptr);
R_SET(r_vcc_on, CG.ms_exceptions, 1, nullptr);
OPTCODES(r_G0In, "G0-In");
OPTCODES(r_G1, "G1");
OPTCODES(r_G2, "G2");
OPTCODES(r_G3, "G3");
OPTCODES(r_Gp, "Gp");
OPTCODES(r_Gs, "Gs");
OPTCODES(r_Cs, "Cs");
OPTCODES(r_Dc, "Dc");
OPTCODES(r_Ds, "Ds");
OPTCODES(r_Lt, "Lt");
OPTCODES(r_Li, "Li");
OPTCODES(r_Pr, "Pr");
OPTCODES(r_Sr, "Sr");
OPTCODES(r_DcDs, "DcDs");
OPTCODES(r_Pe, "Pe");
OPTCODES(r_Rc, "Rc");
OPTCODES(r_In, "In");
OPTCODES(r_Sh, "Sh");
OPTCODES(r_As, "As");
OPTCODES(r_Do, "Do");
R_CALL(r_setoptlevel, CompGlue_SetOptLevel, nullptr, nullptr);
R_NUM(r_optlevel, GO.optimization_level, 0, 4, 0, "num", &r_setoptlevel);
R_CALL(r_optdisplay, CompGlue_DisplayOptimizer, nullptr, nullptr);
WARNCODES(r_w_Cw, "Cw");
WARNCODES(r_w_We, "We");
R_SET(r_g2, LK.full_paths, 1, nullptr);
R_SET(r_g, CL.debugInfo, 1, &r_g2);
R_SET(r_sym, CL.debugInfo, 1, nullptr);
R_SET(r_sym_off, CL.debugInfo, 0, nullptr);
R_SET(r_sym_full, LK.full_paths, 1, nullptr);
R_SET(r_sym_mac2, LK.sym_output, 1, nullptr);
R_SET(r_sym_mac, gCompGlue_DebugFormatChosen, 1, &r_sym_mac2);
R_PATH(r_osym4, EX.sym_file, 1, "filename", nullptr);
R_SET(r_osym3, LK.sym_output, 1, &r_osym4);
R_SET(r_osym2, gCompGlue_DebugFormatChosen, 1, &r_osym3);
R_SET(r_osym, CL.debugInfo, 1, &r_osym2);
R_CALLARG(r_L, AccessPathHandler, nullptr, "path", nullptr, nullptr);
R_CALLARG(r_l, LibraryHandler, nullptr, "file", nullptr, nullptr);
LINKER_ONLY(r_lk_stdlib);
R_SET(r_pj_app, PJ.project_type, 0, nullptr);
R_SET(r_pj_lib, PJ.project_type, 3, nullptr);
R_SET(r_pj_dll, PJ.project_type, 1, nullptr);
R_SET(r_pj_implib, PJ.project_type, 2, nullptr);
R_SET(r_pj_compact, PJ.old_import_format, 1, nullptr);
LINKER_ONLY_ARG(r_pj_implibpath, "path");
R_STRING(r_pj_name, PJ.output_name, 1, "path", nullptr);
LINKER_ONLY_ARG(r_pj_o, "file");
R_NUM(r_cf_filealign, CF.file_align, 0, 0, 0, "bytes", nullptr);
R_NUM(r_cf_sectionalign, CF.section_align, 0, 0, 0, "bytes", nullptr);
R_NUM(r_cf_opsys2, CF.os_minor, 0, 0, 0, "minor", nullptr);
R_NUM(r_cf_opsys, CF.os_major, 0, 0, 0, "major", &r_cf_opsys2);
R_NUM(r_cf_user2, CF.image_minor, 0, 0, 0, "minor", nullptr);
R_NUM(r_cf_user, CF.image_major, 0, 0, 0, "major", &r_cf_user2);
R_MASK(r_cf_trim, CF.image_flags, 0x10, nullptr);
R_MASK(r_cf_removable, CF.image_flags, 0x400, nullptr);
R_MASK(r_cf_net, CF.image_flags, 0x800, nullptr);
R_MASK(r_cf_up, CF.image_flags, 0x4000, nullptr);
R_MASK(r_cf_wdm, CF.dll_flags, 0x2000, nullptr);
R_SET(r_lx_checksum, LK.checksum, 1, nullptr);
R_STRING(r_lx_commandfile, LK.command_file, 0, "file", nullptr);
R_SET(r_lx_defaultlibs, LK.default_libs, 1, nullptr);
R_SET(r_ex_none, EX.export_mode, 0, nullptr);
R_SET(r_ex_all, EX.export_mode, 3, nullptr);
R_SET(r_ex_pragma, EX.export_mode, 1, nullptr);
R_SET(r_ex_sym2, EX.export_mode, 2, nullptr);
R_CALLARG(r_ex_sym, LinkerOption_Reached, nullptr, "name", nullptr, &r_ex_sym2);
R_CALLOPT(r_ex_default, LinkerOption_Reached, nullptr, "flags", nullptr, &r_ex_sym2);
R_SET(r_lx_f2, EX.export_mode, 2, nullptr);
R_CALLARG(r_lx_f, TypedFileHandler, ".def", "file", nullptr, &r_lx_f2);
LINKER_ONLY_ARG(r_lx_include, "symbol");
R_STRING(r_lx_main2, LK.entry_name, 0, "symbol", nullptr);
R_SET(r_lx_main, LK.entry_mode, 2, &r_lx_main2);
R_PATH(r_lx_map2, EX.map_file, 1, "filename", nullptr);
R_SET(r_lx_map, LK.map_file, 1, &r_lx_map2);
R_SET(r_lx_noentry, LK.entry_mode, 0, nullptr);

}  // namespace shared
