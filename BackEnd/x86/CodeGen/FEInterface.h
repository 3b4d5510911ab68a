// The back end's settings and its front-end services: the x86 panels turned
// into settings-record bytes, the switches derived from the optimization
// level, and the target macros the preprocessor asks about.
//
// Only what the compiler entry calls is here so far.
#pragma once

#include <cstdint>

struct CompilerOptions;
struct CompilerRequestState;
struct MacroRecord;

// Reads the "x86 CodeGen" and "x86 Linker" panels (defaults when missing)
// into the back-end fields of the settings record.
void CodeGen_ReadPanels(CompilerRequestState* state);
// Derives the level-dependent back-end switches from `optimization_level`
// and `optimize_for_size`; every switch is written on every call.
void CodeGen_SetOptimizationFlags(CompilerRequestState* state);
// True when a predefined macro counts as undefined under the settings.
bool CodeGen_IsMacroSuppressed(CompilerRequestState* state, MacroRecord* macro);

// The back end vectorizes loops: the panel asks for it and a SIMD
// instruction set is in use.
extern bool CodeGen_VectorizeSwitch;

// Stand-in until the back end reads its panels itself: applies the panel
// bytes (null: the panel is missing) to the record.
void CodeGen_ApplyPanels(CompilerOptions* options, const std::uint8_t* codegen, const std::uint8_t* linker,
                         std::uint32_t targetOS);
