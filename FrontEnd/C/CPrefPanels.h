// The compiler's preference panels: the fixed byte records, named by text,
// in which the command-line parser hands the compiler its settings. The
// parser fills its own copies from the options; the compiler entry copies
// them into the settings record before every file; the x86 back end reads
// "x86 CodeGen"; "X86 CmdLine Extras" goes on to the linker.
//
// Interchange records: packed to 2-byte alignment, offsets fixed, host byte
// order (the host is little-endian, as the panels' readers expect).
#pragma once

#include <cstddef>
#include <cstdint>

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
    uint8_t mpwc_relax;          // old layouts only
    uint8_t reserved9[32];
    uint8_t ANSI_strict;
    uint8_t mpwc_newline;        // old layouts only
    uint8_t wchar_type;
    uint8_t exceptions;
    uint8_t dont_reuse_strings;
    uint8_t pool_strings;
    uint8_t dont_inline;
    uint8_t RTTI;
    uint8_t multibyteaware;      // old layouts only
    uint8_t unsigned_char;
    uint8_t auto_inline;
    uint8_t bool_support;        // "bool"
    uint8_t direct_to_som;
    uint8_t SOMCheckEnvironment;
    uint8_t reserved55;
    int16_t inline_depth;        // -1 with inlining off
    uint8_t ecplusplus;
    uint8_t reserved59;
    uint8_t defer_codegen;
    uint8_t iso_templates;
    uint8_t c99;
    uint8_t inline_bottom_up;
    uint8_t prefix_file[256];    // length-prefixed; old layouts only
    uint8_t layout_version;      // 16 or less: an old layout
    uint8_t reserved321;
    uint8_t gcc_extensions;
    uint8_t instance_manager;
    uint8_t reserved324[8];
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
    uint8_t encoding;   // 0 ASCII, 1 detect, 2 locale, 3 UTF-8, 4 Shift-JIS, 5 EUC-JP, 6 ISO-2022-JP
    uint8_t reserved11[11];
    char prefix_text[kPrefixTextSize];
};

// "x86 CodeGen"
struct X86CodeGenPanel {
    uint16_t version;
    uint8_t processor;          // ProcessorKind
    uint8_t struct_alignment;   // 0 one byte ... 4 sixteen bytes
    uint8_t inline_intrinsics;
    uint8_t optimize_asm;
    uint8_t force_frame;
    uint8_t vectorize;          // any nonzero value is on
    uint8_t relaxed_fp;
    uint8_t reserved9;
    uint8_t inst_extended;      // bytes 11 to 16 count only with it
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
    uint8_t optimization_level;   // 0 to 4
    uint8_t optimize_for_size;
    uint8_t reserved4[8];
};

// "X86 CmdLine Extras": compiler options that the linker run afterwards reads.
struct X86CmdLineExtrasPanel {
    uint16_t version;
    uint8_t map_file[256];   // length-prefixed; empty: "<outfile>.MAP"
    uint8_t sym_file[256];   // length-prefixed; empty: "<outfile>.SYM"
    uint8_t reserved514[256];
    uint16_t export_mode;    // 0 none, 1 marked, 2 .def file, 3 all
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
static_assert(sizeof(X86CmdLineExtrasPanel) == 772);
static_assert(offsetof(X86CmdLineExtrasPanel, export_mode) == 770);

inline constexpr const char *kCCompilerPanelName = "C/C++ Compiler";
inline constexpr const char *kCWarningsPanelName = "C/C++ Warnings";
inline constexpr const char *kCPreprocessorPanelName = "C/C++ Preprocessor";
inline constexpr const char *kX86CodeGenPanelName = "x86 CodeGen";
inline constexpr const char *kX86GlobalOptimizerPanelName = "x86 Global Optimizer";
inline constexpr const char *kX86CmdLineExtrasPanelName = "X86 CmdLine Extras";

inline constexpr uint16_t kCCompilerPanelVersion = 17;
inline constexpr uint16_t kCWarningsPanelVersion = 6;
inline constexpr uint16_t kCPreprocessorPanelVersion = 3;
inline constexpr uint16_t kX86CodeGenPanelVersion = 9;
inline constexpr uint16_t kX86GlobalOptimizerPanelVersion = 1;
inline constexpr uint16_t kX86CmdLineExtrasPanelVersion = 2;

// The values a parse starts from (the parse's pre-parse reset).
void PrefPanels_DefaultCompiler(CCompilerPanel *panel);
void PrefPanels_DefaultWarnings(CWarningsPanel *panel);
void PrefPanels_DefaultPreprocessor(CPreprocessorPanel *panel);
void PrefPanels_DefaultCodeGen(X86CodeGenPanel *panel);
// The start values of the two panels the pre-parse does not reset.
void PrefPanels_DefaultGlobalOptimizer(X86GlobalOptimizerPanel *panel);
void PrefPanels_DefaultCmdLineExtras(X86CmdLineExtrasPanel *panel);
