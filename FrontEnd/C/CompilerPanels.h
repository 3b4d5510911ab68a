// The compiler's preference panels: fixed-size byte records, named by text,
// that the command-line parser fills from the options and the compiler reads
// at every compile request. Little-endian fields at fixed offsets.
//
// Only the layouts and defaults that the compiler entry copies are here so
// far; the option tables that fill the panels join this module later.
#pragma once

#include <cstdint>

inline constexpr const char* kPanelCompiler = "C/C++ Compiler";
inline constexpr const char* kPanelWarnings = "C/C++ Warnings";
inline constexpr const char* kPanelPreprocessor = "C/C++ Preprocessor";
inline constexpr const char* kPanelCodeGen = "x86 CodeGen";
inline constexpr const char* kPanelGlobalOptimizer = "x86 Global Optimizer";
inline constexpr const char* kPanelLinker = "x86 Linker";

// "C/C++ Compiler": 332 bytes, version 17.
namespace CompilerPanel {
inline constexpr std::uint32_t kSize = 332;
inline constexpr std::uint16_t kVersion = 17;
enum : std::uint32_t {
    version = 0,
    cplusplus = 2,
    require_prototypes = 3,
    ARM_scoping = 4,
    trigraphs = 5,
    only_std_keywords = 6,
    enumsalwaysint = 7,
    mpwc_relax = 8,
    ANSI_strict = 41,
    mpwc_newline = 42,
    wchar_type = 43,
    exceptions = 44,
    dont_reuse_strings = 45,
    pool_strings = 46,
    dont_inline = 47,
    RTTI = 48,
    multibyteaware = 49,
    unsigned_char = 50,
    auto_inline = 51,
    bool_ = 52,
    direct_to_som = 53,
    SOMCheckEnvironment = 54,
    inline_depth = 56,          // i16
    ecplusplus = 58,
    defer_codegen = 60,
    iso_templates = 61,
    c99 = 62,
    inline_bottom_up = 63,
    prefix_file = 64,           // 256 bytes, length-prefixed
    layout_version = 320,       // 16 or less: an old layout
    gcc_extensions = 322,
    instance_manager = 323,
};
}  // namespace CompilerPanel

// "C/C++ Warnings": 34 bytes, version 6; bytes 2 to 25 are switches.
namespace WarningsPanel {
inline constexpr std::uint32_t kSize = 34;
inline constexpr std::uint16_t kVersion = 6;
enum : std::uint32_t {
    warn_illpragma = 2,
    warn_emptydecl = 3,
    warn_possunwant = 4,
    warn_unusedvar = 5,
    warn_unusedarg = 6,
    warn_extracomma = 7,
    extended_errorcheck = 8,
    warning_errors = 9,
    warn_hidevirtual = 10,
    warn_implicitconv = 11,
    warn_notinlined = 12,
    warn_structclass = 13,
    warn_missingreturn = 14,
    warn_no_side_effect = 15,
    warn_resultnotused = 16,
    warn_padding = 17,
    warn_impl_i2f_conv = 18,
    warn_impl_f2i_conv = 19,
    warn_impl_s2u_conv = 20,
    warn_illtokenpasting = 21,
    warn_filenamecaps = 22,
    warn_filenamecaps_system = 23,
    warn_undefmacro = 24,
    warn_ptr_int_conv = 25,
};
}  // namespace WarningsPanel

// "C/C++ Preprocessor": 32790 bytes, version 3.
namespace PreprocessorPanel {
inline constexpr std::uint32_t kSize = 32790;
inline constexpr std::uint16_t kVersion = 3;
enum : std::uint32_t {
    line_prepdump = 2,
    fullpath_prepdump = 3,
    keepcomments = 4,
    prefix_on_precompile = 6,
    pragma_prepdump = 7,
    space_prepdump = 8,
    break_prepdump = 9,
    encoding = 10,
    prefix_text = 22,           // 32768 bytes, NUL-terminated
};
inline constexpr std::uint32_t kPrefixTextSize = 32768;
}  // namespace PreprocessorPanel

// "x86 CodeGen": 30 bytes, version 9.
namespace CodeGenPanel {
inline constexpr std::uint32_t kSize = 30;
inline constexpr std::uint16_t kVersion = 9;
enum : std::uint32_t {
    processor = 2,
    struct_alignment = 3,
    inline_intrinsics = 4,
    optimize_asm = 5,
    force_frame = 6,
    vectorize = 7,
    relaxed_fp = 8,
    inst_extended = 10,
    inst_cmov = 11,
    inst_mmx = 12,
    inst_3dnow = 13,
    inst_sse = 14,
    inst_sse2 = 15,
    simd_calls = 16,
    profile = 19,
    runtime = 20,
    readonly_strings = 21,
    ms_mangling = 22,
    ms_exceptions = 23,
};
}  // namespace CodeGenPanel

// "x86 Global Optimizer": 12 bytes, version 1.
namespace GlobalOptimizerPanel {
inline constexpr std::uint32_t kSize = 12;
inline constexpr std::uint16_t kVersion = 1;
enum : std::uint32_t {
    optimization_level = 2,
    optimize_for_size = 3,
};
}  // namespace GlobalOptimizerPanel

// Little-endian field access.
inline std::uint16_t Panel_GetU16(const std::uint8_t* panel, std::uint32_t offset)
{
    return static_cast<std::uint16_t>(panel[offset] | (panel[offset + 1] << 8));
}
inline void Panel_SetU16(std::uint8_t* panel, std::uint32_t offset, std::uint16_t value)
{
    panel[offset] = static_cast<std::uint8_t>(value);
    panel[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

// The defaults of each panel (also what a compile uses when the panel is
// missing); each fills the whole record.
void CompilerPanels_CompilerDefaults(std::uint8_t* panel);
void CompilerPanels_WarningsDefaults(std::uint8_t* panel);
void CompilerPanels_PreprocessorDefaults(std::uint8_t* panel);
void CompilerPanels_CodeGenDefaults(std::uint8_t* panel);
