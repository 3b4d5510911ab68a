#include "BackEnd/x86/CodeGen/FEInterface.h"

#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CompilerPanels.h"
#include "Src/Library/PluginAPI.h"

#include <cstring>

bool CodeGen_VectorizeSwitch = false;

namespace {

constexpr std::uint32_t kLinkerPanelSize = 158;
constexpr std::uint32_t kOSWin32 = 0x77696E74;   // 'wint'

enum : unsigned {
    kGeneric = 0,
    kPentium = 1,
    kPentiumPro = 2,
    kPentiumII = 3,
    kK6 = 4,
    kAthlon = 5,
    kPentiumIII = 6,
    kPentiumIV = 7,
    kAthlonXP = 8,
};

// Copies a panel's bytes into `out` (zero-filled past the panel's end);
// false when it cannot be had.
bool FetchPanel(KXPluginPrivateContext* context, const char* name, std::uint8_t* out, std::uint32_t size)
{
    KXMemHandle handle = nullptr;
    if (KXGetNamedPreferences(context, name, &handle) != kKXNoErr || !handle)
        return false;
    void* data = nullptr;
    std::uint32_t have = 0;
    bool ok = KXGetMemHandleSize(context, handle, &have) == kKXNoErr &&
              KXLockMemHandle(context, handle, 0, &data) == kKXNoErr && data;
    if (ok) {
        std::memset(out, 0, size);
        std::memcpy(out, data, have < size ? have : size);
        KXUnlockMemHandle(context, handle);
    }
    KXFreeMemHandle(context, handle);
    return ok;
}

}  // namespace

void CodeGen_ApplyPanels(CompilerOptions* options, const std::uint8_t* codegen, const std::uint8_t* linker,
                         std::uint32_t targetOS)
{
    CompilerOptions& o = *options;
    std::uint8_t panel[CodeGenPanel::kSize];
    if (codegen && Panel_GetU16(codegen, 0) == CodeGenPanel::kVersion)
        std::memcpy(panel, codegen, sizeof panel);
    else
        CompilerPanels_CodeGenDefaults(panel);
    namespace P = CodeGenPanel;
    unsigned processor = panel[P::processor];
    bool gate = panel[P::inst_extended] != 0;
    o.x86_processor = static_cast<std::uint16_t>(processor);
    o.structalignment = static_cast<std::uint8_t>(panel[P::struct_alignment] + 3);
    o.inline_intrinsics = panel[P::inline_intrinsics];
    o.volatile_asm = panel[P::optimize_asm] == 0;
    o.disableopts = panel[P::force_frame];
    o.ieeefp = panel[P::relaxed_fp] == 0;
    o.profile = panel[P::profile];
    o.runtime_library = panel[P::runtime];
    o.readonly_strings = panel[P::readonly_strings];
    o.mangling_mscompatible = panel[P::ms_mangling] == 1;
    o.microsoft_exceptions = panel[P::ms_exceptions] == 1;

    o.use_extinst = gate;
    o.mmx = gate && panel[P::inst_mmx] && processor != kGeneric;
    o.k63d = gate && panel[P::inst_3dnow] && (processor == kK6 || processor == kAthlon || processor == kAthlonXP);
    o.sse = gate && panel[P::inst_sse] &&
            (processor == kPentiumIII || processor == kPentiumIV || processor == kAthlonXP);
    o.sse2 = gate && panel[P::inst_sse2] && processor == kPentiumIV;
    o.mmcalls = gate && panel[P::simd_calls] && (o.k63d || o.sse);
    bool cmovProcessor = processor > kPentium && processor != kK6;
    o.use_cmov = gate && panel[P::inst_cmov] && cmovProcessor;
    o.use_fcmov = o.use_cmov;
    o.use_fcomi = gate && cmovProcessor;
    CodeGen_VectorizeSwitch = panel[P::vectorize] != 0 && (o.mmx || o.k63d || o.sse || o.sse2);
    o.dollar_identifiers = 1;
    o.use_sahf = 0;
    o.coff_labels = 0;
    o.new_peepholer = 0;
    o.profile_thunk_size = 4;

    // "x86 Linker": 143 .SYM output, 144 debug format, 145 full source paths,
    // 148 default libraries, 156 debugging of inlined functions.
    std::uint8_t link[kLinkerPanelSize] = {};
    if (linker)
        std::memcpy(link, linker, sizeof link);
    else
        link[148] = 1;
    o.syminfo = o.sym && link[143];
    o.codeviewinfo = o.sym && link[144];
    o.coff_debug = o.sym || link[144];
    o.symfullpath = link[145];
    o.link_default_libs = link[148];
    o.debuginline = link[156];

    o.disable_stackalloc = targetOS != 0 && targetOS != kOSWin32;
    o.warn_dll_override = o.warn_possunwant;
    o.struct_reg_return = 1;
    o.cpp_extensions = 1;
    o.ten_byte_long_double = 0;
    o.optimizewithasm = 1;
    o.longlong_expand_all = 0;
    o.sect_per_function = 1;
    o.sect_per_datum = 1;
    o.global_align_stack_frame = 0;
    o.stack_alignment = 4;
    o.oldbitfieldlayout = 1;
    o.emit_local_scopes = 1;
    o.codevieworb9compatible = 1;
    o.prevent_partial_stalls =
        !(processor == kPentium || processor == kK6 || processor == kAthlon || processor == kAthlonXP);
    o.func_setup_with_mov = !o.optimize_for_size &&
                            (processor == kPentiumPro || processor == kPentiumII || processor == kAthlon ||
                             processor == kPentiumIII || processor == kPentiumIV || processor == kAthlonXP);
    o.use_movsx_movzx = processor != kPentium;
    o.preclear_with_setcc = 1;
    o.parallelize_registers = !o.optimize_for_size;
    o.old_mmcall_mangling = 0;
    o.asmsemicolcomment = 1;
}

void CodeGen_ReadPanels(CompilerRequestState* state)
{
    std::uint8_t codegen[CodeGenPanel::kSize];
    std::uint8_t linker[kLinkerPanelSize];
    bool haveCodeGen = FetchPanel(state->context, kPanelCodeGen, codegen, sizeof codegen);
    bool haveLinker = FetchPanel(state->context, kPanelLinker, linker, sizeof linker);
    CodeGen_ApplyPanels(state->options, haveCodeGen ? codegen : nullptr, haveLinker ? linker : nullptr,
                        state->targetOS);
}

void CodeGen_SetOptimizationFlags(CompilerRequestState* state)
{
    CompilerOptions& o = *state->options;
    int level = o.optimization_level;
    bool size = o.optimize_for_size != 0;
    o.fill_stack = level == 0;
    o.use_frame = level == 0 || o.disableopts;
    o.peephole = level > 0;
    o.opt_repositioncode = level > 0 && !size;
    o.register_coloring = level > 1;
    o.overlap_locals = level > 1 && !o.disableopts;
    o.auto_align_stack = level > 1 && !o.disableopts;
    o.fast_fp_to_int = level > 1 && !size;
    o.scheduling = level > 2;
}

bool CodeGen_IsMacroSuppressed(CompilerRequestState*, MacroRecord*)
{
    return false;
}
