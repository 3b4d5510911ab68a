// The compiler's preference panels: fixed-size byte records, named by text,
// in which the command-line parser hands the compiler its settings. The
// parser fills its own copies from the options; the compiler entry copies
// them into the settings record before every file (a missing panel counts as
// its defaults); the x86 back end reads "x86 CodeGen"; "x86 CmdLine Extras"
// goes on to the linker.
//
// Interchange records: packed to 2-byte alignment, offsets fixed,
// little-endian (the host's order). The records are the one definition of
// the layouts; the offset constants below are derived from them for code
// that works on the raw bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "BackEnd/x86/Linker/LinkerPanels.h"

inline constexpr const char *kPanelCompiler = "C/C++ Compiler";
inline constexpr const char *kPanelWarnings = "C/C++ Warnings";
inline constexpr const char *kPanelPreprocessor = "C/C++ Preprocessor";
inline constexpr const char *kPanelCodeGen = "x86 CodeGen";
inline constexpr const char *kPanelGlobalOptimizer = "x86 Global Optimizer";
inline constexpr const char *kPanelCmdLineExtras = kX86CmdLineExtrasPanelName;
inline constexpr const char *kPanelLinker = "x86 Linker";

#pragma pack(push, 2)

// "C/C++ Compiler"
struct CCompilerPanel {
    uint16_t version;
    uint8_t cplusplus;
    uint8_t require_prototypes;
    uint8_t ARM_scoping;
    uint8_t trigraphs;
    uint8_t only_std_keywords;
    uint8_t enumsalwaysint;
    uint8_t mpwc_relax;  // old layouts only
    uint8_t reserved9[32];
    uint8_t ANSI_strict;
    uint8_t mpwc_newline;  // old layouts only
    uint8_t wchar_type;
    uint8_t exceptions;
    uint8_t dont_reuse_strings;
    uint8_t pool_strings;
    uint8_t dont_inline;
    uint8_t RTTI;
    uint8_t multibyteaware;  // old layouts only
    uint8_t unsigned_char;
    uint8_t auto_inline;
    uint8_t bool_support;  // "bool"
    uint8_t direct_to_som;
    uint8_t SOMCheckEnvironment;
    uint8_t reserved55;
    int16_t inline_depth;  // -1 with inlining off
    uint8_t ecplusplus;
    uint8_t reserved59;
    uint8_t defer_codegen;
    uint8_t iso_templates;
    uint8_t c99;
    uint8_t inline_bottom_up;
    uint8_t prefix_file[256];  // length-prefixed; old layouts only
    uint8_t layout_version;    // 16 or less: an old layout
    uint8_t reserved321;
    uint8_t gcc_extensions;
    uint8_t instance_manager;
    uint8_t always_inline;  // every eligible call expanded, no size or pass limits
    uint8_t reserved325[7];
};

// "C/C++ Warnings": bytes 2 to 25 are switches named by two-letter codes.
struct CWarningsPanel {
    uint16_t version;
    uint8_t warn_illpragma;            // Ip
    uint8_t warn_emptydecl;            // Ed
    uint8_t warn_possunwant;           // Pu
    uint8_t warn_unusedvar;            // Uv
    uint8_t warn_unusedarg;            // Ua
    uint8_t warn_extracomma;           // Ec
    uint8_t extended_errorcheck;       // Pd
    uint8_t warning_errors;            // We
    uint8_t warn_hidevirtual;          // Hv
    uint8_t warn_implicitconv;         // Ic
    uint8_t warn_notinlined;           // Ni
    uint8_t warn_structclass;          // Sc
    uint8_t warn_missingreturn;        // Mr
    uint8_t warn_no_side_effect;       // Se
    uint8_t warn_resultnotused;        // Nu
    uint8_t warn_padding;              // Pa
    uint8_t warn_impl_i2f_conv;        // If
    uint8_t warn_impl_f2i_conv;        // Ii
    uint8_t warn_impl_s2u_conv;        // Is
    uint8_t warn_illtokenpasting;      // Tp
    uint8_t warn_filenamecaps;         // Fc
    uint8_t warn_filenamecaps_system;  // Fs
    uint8_t warn_undefmacro;           // Um
    uint8_t warn_ptr_int_conv;         // PI
    uint8_t reserved26[8];
};

constexpr size_t kPrefixTextSize = 32768;

// "C/C++ Preprocessor"
struct CPreprocessorPanel {
    uint16_t version;
    uint8_t line_prepdump;
    uint8_t fullpath_prepdump;
    uint8_t keepcomments;
    uint8_t reserved5;
    uint8_t prefix_on_precompile;
    uint8_t pragma_prepdump;
    uint8_t space_prepdump;
    uint8_t break_prepdump;
    uint8_t encoding;  // 0 ASCII, 1 detect, 2 locale, 3 UTF-8, 4 Shift-JIS, 5 EUC-JP, 6 ISO-2022-JP
    uint8_t reserved11[11];
    char prefix_text[kPrefixTextSize];
};

// "x86 CodeGen"
struct X86CodeGenPanel {
    uint16_t version;
    uint8_t processor;         // ProcessorKind
    uint8_t struct_alignment;  // 0 one byte ... 4 sixteen bytes
    uint8_t inline_intrinsics;
    uint8_t optimize_asm;
    uint8_t force_frame;
    uint8_t vectorize;  // any nonzero value is on
    uint8_t relaxed_fp;
    uint8_t reserved9;
    uint8_t inst_extended;  // bytes 11 to 16 count only with it
    uint8_t inst_cmov;
    uint8_t inst_mmx;
    uint8_t inst_3dnow;
    uint8_t inst_sse;
    uint8_t inst_sse2;
    uint8_t simd_calls;
    uint8_t reserved17[2];
    uint8_t profile;
    uint8_t runtime;
    uint8_t readonly_strings;
    uint8_t ms_mangling;
    uint8_t ms_exceptions;
    uint8_t reserved24[6];
};

// "x86 Global Optimizer"
struct X86GlobalOptimizerPanel {
    uint16_t version;
    uint8_t optimization_level;  // 0 to 4
    uint8_t optimize_for_size;
    uint8_t reserved4[8];
};

#pragma pack(pop)

static_assert(sizeof(CCompilerPanel) == 332);
static_assert(offsetof(CCompilerPanel, ANSI_strict) == 41);
static_assert(offsetof(CCompilerPanel, inline_depth) == 56);
static_assert(offsetof(CCompilerPanel, prefix_file) == 64);
static_assert(offsetof(CCompilerPanel, layout_version) == 320);
static_assert(offsetof(CCompilerPanel, instance_manager) == 323);
static_assert(sizeof(CWarningsPanel) == 34);
static_assert(offsetof(CWarningsPanel, warn_ptr_int_conv) == 25);
static_assert(sizeof(CPreprocessorPanel) == 32790);
static_assert(offsetof(CPreprocessorPanel, prefix_text) == 22);
static_assert(sizeof(X86CodeGenPanel) == 30);
static_assert(offsetof(X86CodeGenPanel, profile) == 19);
static_assert(offsetof(X86CodeGenPanel, ms_exceptions) == 23);
static_assert(sizeof(X86GlobalOptimizerPanel) == 12);

inline constexpr uint16_t kX86GlobalOptimizerPanelVersion = 1;

// "C/C++ Compiler": 332 bytes, version 17.
namespace CompilerPanel {
inline constexpr std::uint32_t kSize = sizeof(CCompilerPanel);
inline constexpr std::uint16_t kVersion = 17;
enum : std::uint32_t {
    version = offsetof(CCompilerPanel, version),
    cplusplus = offsetof(CCompilerPanel, cplusplus),
    require_prototypes = offsetof(CCompilerPanel, require_prototypes),
    ARM_scoping = offsetof(CCompilerPanel, ARM_scoping),
    trigraphs = offsetof(CCompilerPanel, trigraphs),
    only_std_keywords = offsetof(CCompilerPanel, only_std_keywords),
    enumsalwaysint = offsetof(CCompilerPanel, enumsalwaysint),
    mpwc_relax = offsetof(CCompilerPanel, mpwc_relax),
    ANSI_strict = offsetof(CCompilerPanel, ANSI_strict),
    mpwc_newline = offsetof(CCompilerPanel, mpwc_newline),
    wchar_type = offsetof(CCompilerPanel, wchar_type),
    exceptions = offsetof(CCompilerPanel, exceptions),
    dont_reuse_strings = offsetof(CCompilerPanel, dont_reuse_strings),
    pool_strings = offsetof(CCompilerPanel, pool_strings),
    dont_inline = offsetof(CCompilerPanel, dont_inline),
    RTTI = offsetof(CCompilerPanel, RTTI),
    multibyteaware = offsetof(CCompilerPanel, multibyteaware),
    unsigned_char = offsetof(CCompilerPanel, unsigned_char),
    auto_inline = offsetof(CCompilerPanel, auto_inline),
    bool_ = offsetof(CCompilerPanel, bool_support),
    direct_to_som = offsetof(CCompilerPanel, direct_to_som),
    SOMCheckEnvironment = offsetof(CCompilerPanel, SOMCheckEnvironment),
    inline_depth = offsetof(CCompilerPanel, inline_depth),  // i16
    ecplusplus = offsetof(CCompilerPanel, ecplusplus),
    defer_codegen = offsetof(CCompilerPanel, defer_codegen),
    iso_templates = offsetof(CCompilerPanel, iso_templates),
    c99 = offsetof(CCompilerPanel, c99),
    inline_bottom_up = offsetof(CCompilerPanel, inline_bottom_up),
    prefix_file = offsetof(CCompilerPanel, prefix_file),        // 256 bytes, length-prefixed
    layout_version = offsetof(CCompilerPanel, layout_version),  // 16 or less: an old layout
    gcc_extensions = offsetof(CCompilerPanel, gcc_extensions),
    instance_manager = offsetof(CCompilerPanel, instance_manager),
    always_inline = offsetof(CCompilerPanel, always_inline),
};
}  // namespace CompilerPanel

// "C/C++ Warnings": 34 bytes, version 6; bytes 2 to 25 are switches.
namespace WarningsPanel {
inline constexpr std::uint32_t kSize = sizeof(CWarningsPanel);
inline constexpr std::uint16_t kVersion = 6;
enum : std::uint32_t {
    warn_illpragma = offsetof(CWarningsPanel, warn_illpragma),
    warn_emptydecl = offsetof(CWarningsPanel, warn_emptydecl),
    warn_possunwant = offsetof(CWarningsPanel, warn_possunwant),
    warn_unusedvar = offsetof(CWarningsPanel, warn_unusedvar),
    warn_unusedarg = offsetof(CWarningsPanel, warn_unusedarg),
    warn_extracomma = offsetof(CWarningsPanel, warn_extracomma),
    extended_errorcheck = offsetof(CWarningsPanel, extended_errorcheck),
    warning_errors = offsetof(CWarningsPanel, warning_errors),
    warn_hidevirtual = offsetof(CWarningsPanel, warn_hidevirtual),
    warn_implicitconv = offsetof(CWarningsPanel, warn_implicitconv),
    warn_notinlined = offsetof(CWarningsPanel, warn_notinlined),
    warn_structclass = offsetof(CWarningsPanel, warn_structclass),
    warn_missingreturn = offsetof(CWarningsPanel, warn_missingreturn),
    warn_no_side_effect = offsetof(CWarningsPanel, warn_no_side_effect),
    warn_resultnotused = offsetof(CWarningsPanel, warn_resultnotused),
    warn_padding = offsetof(CWarningsPanel, warn_padding),
    warn_impl_i2f_conv = offsetof(CWarningsPanel, warn_impl_i2f_conv),
    warn_impl_f2i_conv = offsetof(CWarningsPanel, warn_impl_f2i_conv),
    warn_impl_s2u_conv = offsetof(CWarningsPanel, warn_impl_s2u_conv),
    warn_illtokenpasting = offsetof(CWarningsPanel, warn_illtokenpasting),
    warn_filenamecaps = offsetof(CWarningsPanel, warn_filenamecaps),
    warn_filenamecaps_system = offsetof(CWarningsPanel, warn_filenamecaps_system),
    warn_undefmacro = offsetof(CWarningsPanel, warn_undefmacro),
    warn_ptr_int_conv = offsetof(CWarningsPanel, warn_ptr_int_conv),
};
}  // namespace WarningsPanel

// "C/C++ Preprocessor": 32790 bytes, version 3.
namespace PreprocessorPanel {
inline constexpr std::uint32_t kSize = sizeof(CPreprocessorPanel);
inline constexpr std::uint16_t kVersion = 3;
enum : std::uint32_t {
    line_prepdump = offsetof(CPreprocessorPanel, line_prepdump),
    fullpath_prepdump = offsetof(CPreprocessorPanel, fullpath_prepdump),
    keepcomments = offsetof(CPreprocessorPanel, keepcomments),
    prefix_on_precompile = offsetof(CPreprocessorPanel, prefix_on_precompile),
    pragma_prepdump = offsetof(CPreprocessorPanel, pragma_prepdump),
    space_prepdump = offsetof(CPreprocessorPanel, space_prepdump),
    break_prepdump = offsetof(CPreprocessorPanel, break_prepdump),
    encoding = offsetof(CPreprocessorPanel, encoding),
    prefix_text = offsetof(CPreprocessorPanel, prefix_text),  // 32768 bytes, NUL-terminated
};
inline constexpr std::uint32_t kPrefixTextSize = 32768;
}  // namespace PreprocessorPanel

// "x86 CodeGen": 30 bytes, version 9.
namespace CodeGenPanel {
inline constexpr std::uint32_t kSize = sizeof(X86CodeGenPanel);
inline constexpr std::uint16_t kVersion = 9;
enum : std::uint32_t {
    processor = offsetof(X86CodeGenPanel, processor),
    struct_alignment = offsetof(X86CodeGenPanel, struct_alignment),
    inline_intrinsics = offsetof(X86CodeGenPanel, inline_intrinsics),
    optimize_asm = offsetof(X86CodeGenPanel, optimize_asm),
    force_frame = offsetof(X86CodeGenPanel, force_frame),
    vectorize = offsetof(X86CodeGenPanel, vectorize),
    relaxed_fp = offsetof(X86CodeGenPanel, relaxed_fp),
    inst_extended = offsetof(X86CodeGenPanel, inst_extended),
    inst_cmov = offsetof(X86CodeGenPanel, inst_cmov),
    inst_mmx = offsetof(X86CodeGenPanel, inst_mmx),
    inst_3dnow = offsetof(X86CodeGenPanel, inst_3dnow),
    inst_sse = offsetof(X86CodeGenPanel, inst_sse),
    inst_sse2 = offsetof(X86CodeGenPanel, inst_sse2),
    simd_calls = offsetof(X86CodeGenPanel, simd_calls),
    profile = offsetof(X86CodeGenPanel, profile),
    runtime = offsetof(X86CodeGenPanel, runtime),
    readonly_strings = offsetof(X86CodeGenPanel, readonly_strings),
    ms_mangling = offsetof(X86CodeGenPanel, ms_mangling),
    ms_exceptions = offsetof(X86CodeGenPanel, ms_exceptions),
};
}  // namespace CodeGenPanel

// "x86 Global Optimizer": 12 bytes, version 1.
namespace GlobalOptimizerPanel {
inline constexpr std::uint32_t kSize = sizeof(X86GlobalOptimizerPanel);
inline constexpr std::uint16_t kVersion = 1;
enum : std::uint32_t {
    optimization_level = offsetof(X86GlobalOptimizerPanel, optimization_level),
    optimize_for_size = offsetof(X86GlobalOptimizerPanel, optimize_for_size),
};
}  // namespace GlobalOptimizerPanel

// Little-endian field access.
inline std::uint16_t Panel_GetU16(const std::uint8_t *panel, std::uint32_t offset)
{
    return static_cast<std::uint16_t>(panel[offset] | (panel[offset + 1] << 8));
}
inline void Panel_SetU16(std::uint8_t *panel, std::uint32_t offset, std::uint16_t value)
{
    panel[offset] = static_cast<std::uint8_t>(value);
    panel[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

// The defaults of each panel: the values a parse starts from, and what a
// compile uses when the panel is missing. Each fills the whole record.
void CompilerPanels_CompilerDefaults(CCompilerPanel *panel);
void CompilerPanels_WarningsDefaults(CWarningsPanel *panel);
void CompilerPanels_PreprocessorDefaults(CPreprocessorPanel *panel);
void CompilerPanels_CodeGenDefaults(X86CodeGenPanel *panel);
void CompilerPanels_GlobalOptimizerDefaults(X86GlobalOptimizerPanel *panel);
void CompilerPanels_CmdLineExtrasDefaults(X86CmdLineExtrasPanel *panel);
// The same on raw panel bytes.
void CompilerPanels_CompilerDefaults(std::uint8_t *panel);
void CompilerPanels_WarningsDefaults(std::uint8_t *panel);
void CompilerPanels_PreprocessorDefaults(std::uint8_t *panel);
void CompilerPanels_CodeGenDefaults(std::uint8_t *panel);
