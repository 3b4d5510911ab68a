// The command-line parser's copies of the compiler's and the linker's
// panels, which the option tables write into, and the glue values that the
// optimizer and warning codes set before they become "#pragma" lines.
#pragma once

#include <cstdint>

#include "BackEnd/x86/Linker/LinkerPanels.h"
#include "FrontEnd/C/CompilerPanels.h"

struct CompilerPanelCopies {
    X86CodeGenPanel codegen;
    X86LinkerPanel linker;
    X86ProjectPanel project;
    X86DisassemblerPanel disassembler;
    X86COFFPanel coff;
    X86CmdLineExtrasPanel extras;
    X86GlobalOptimizerPanel optimizer;
    CCompilerPanel compiler;
    CPreprocessorPanel preprocessor;
    CWarningsPanel warnings;
};
extern CompilerPanelCopies gCompPanels;

// Resets the four panels a parse starts from defaults ("C/C++ Compiler",
// "C/C++ Warnings", "C/C++ Preprocessor", "x86 CodeGen").
void CompPanels_ResetCompilerPanels();
// The start values of every copy (the state before the first parse).
void CompPanels_InitAll();

// Glue values: 0 not set, 1 on, 2 off.
struct CompGlueCodeValues {
    uint8_t opt_common_subs;
    uint8_t opt_loop_invariants;
    uint8_t opt_propagation;
    uint8_t opt_dead_assignments;
    uint8_t opt_dead_code;
    uint8_t opt_strength_reduction;
    uint8_t opt_lifetimes;
    uint8_t register_coloring;
    uint8_t peephole;
    uint8_t scheduling;
    uint8_t opt_vectorize_loops;
    uint8_t warn_largeargs;
    uint8_t warn_any_ptr_int_conv;
    uint8_t optimizer_changed;  // a global or back-end switch was given
};
extern CompGlueCodeValues gCompGlueValues;
