/*
 * Turns strings of two-letter codes into optimizer and warning settings, and prints those settings
 * back as text. Both code handlers give their string to walkCodes, which works out on or off for a
 * pair and calls back to store it; a pair that nothing recognizes ends in CLPFatalError. The
 * settings live in the globals gCompPanels, gCompGlueValues and pCmdLine, and the summaries read
 * the same globals. Codes apply from left to right and a level or size code resets the optimizer
 * switches first, so it belongs before the single switches it is combined with.
 */
#include "qzcomp/CompilerCodes.h"

#include <cstdio>
#include <cstring>

#include "Src/Library/ParserHandlers.h"
#include "Src/MacEmul/Memory.h"
#include "Src/Plugin/CmdLineParser.h"
#include "Src/Plugin/Option.h"
#include "Src/Plugin/Parameter.h"
#include "Src/Plugin/ParserErrors.h"
#include "Src/Plugin/ParserState.h"
#include "qzcomp/CompGlueHandlers.h"
#include "qzcomp/CompilerPanels.h"

namespace {

constexpr int kWarnOverridesOptimizations = 62;

// Gives a switch three states: 1 for on, 2 for off, and 0 left over for a switch that was not
// given. Storing 0 for off would make the optimizer summary leave the switch out instead of
// printing "off".
uint8_t onOff(bool set) { return set ? 1 : 2; }

// Level and size codes start from a clean set of optimizer switches; the
// user is told when switches given before are lost.
void levelCodeReset()
{
    // The flag is raised by switch codes, not by level or size codes. In "G4Vc" the G4 is handled
    // before Vc raises it, so the string does not warn about its own second half.
    if (gCompGlueValues.optimizer_changed)
        CLPReportWarning(kWarnOverridesOptimizations);
    CompGlue_ResetOptimizerPragmas();
}

// Ties a code to the address of its three-state byte. It fits settings stored with onOff, not the
// plain 0 or 1 bytes of the panels.
struct ValueCode {
    const char *code;
    uint8_t *value;
};

// A switch added here can be set at once, but shows up in the display only after a line for it is
// added to the table in CompGlue_OptimizerSummary.
const ValueCode kGlobalCodes[] = {
    {"Cs", &gCompGlueValues.opt_common_subs}, {"Li", &gCompGlueValues.opt_loop_invariants},
    {"Pr", &gCompGlueValues.opt_propagation}, {"Ds", &gCompGlueValues.opt_dead_assignments},
    {"Dc", &gCompGlueValues.opt_dead_code},   {"Sr", &gCompGlueValues.opt_strength_reduction},
    {"Lt", &gCompGlueValues.opt_lifetimes},
};

// Tries the G codes, then kGlobalCodes, then the x86 codes, and returns false when none of them
// knows the code. "Cs" is found in the table, "Pe" goes on to CompGlue_ApplyX86Code, and "G7"
// falls through all three, which the caller reports as a fatal error.
bool applyOptimizerCode(const char *code, bool set)
{
    X86GlobalOptimizerPanel &opt = gCompPanels.optimizer;
    if (code[0] == 'G') {
        if (code[1] >= '0' && code[1] <= '4') {
            levelCodeReset();
            // "G3" switched on gives '3' - '0' = 3. Switched off, any of G0 to G4 gives level 0.
            opt.optimization_level = set ? uint8_t(code[1] - '0') : 0;
            return true;
        }
        if (code[1] == 's' || code[1] == 'p') {
            levelCodeReset();
            // Equality folds four cases into one: Gs on and Gp off choose size, Gs off and Gp on
            // choose speed. For Gp off, (false == false) is true, hence size.
            bool forSize = (code[1] == 's') == set;
            opt.optimize_for_size = forSize ? 1 : 0;
            return true;
        }
    }
    for (const ValueCode &v : kGlobalCodes) {
        if (std::strncmp(code, v.code, 2) == 0) {
            *v.value = onOff(set);
            // Lets a later level or size code warn that this switch is about to be lost.
            gCompGlueValues.optimizer_changed = 1;
            return true;
        }
    }
    return CompGlue_ApplyX86Code(code, set) != 0;
}

// Walks a code string: '+' and '|' restore the starting sense, '-' selects
// the opposite of the starting sense; every other pair of characters is a
// code applied with the current sense.
template <typename Apply> void walkCodes(const char *codes, bool startSet, Apply apply)
{
    // The signs are relative to the starting sense. "Nw-CwWe" started on gives Nw on, then Cw and
    // We off; started off, it gives Nw off, then Cw and We on.
    bool sense = startSet;
    // A null string is accepted and applies nothing.
    for (const char *p = codes; p && *p;) {
        if (*p == '+' || *p == '|') {
            sense = startSet;
            ++p;
        } else if (*p == '-') {
            sense = !startSet;
            ++p;
        } else {
            char code[3] = {p[0], p[1], 0};
            apply(code, sense);
            // A single character left at the end is passed on as a one-letter code. Stepping by 2
            // there would jump over the terminating zero and read past the string.
            p += p[1] ? 2 : 1;
        }
    }
}

// Shown as an untitled text document; running out of memory for the handle
// ends the program.
void show(const std::string &text)
{
    // Starts null and is filled through its address. The handle belongs to this function, which
    // disposes of it after the display call.
    Handle handle = nullptr;
    AddStringToHandle(&handle, text.c_str());
    DisplayTextHandle(nullptr, handle);
    DisposeHandle(handle);
}

// Both 0 and 2 read as "off", so callers test for 0 first to tell "not given" from "off".
const char *onOffText(uint8_t v) { return v == 1 ? "on" : "off"; }

}  // namespace

// The negated form of an option flips the starting sense of its whole code string. Codes in front
// of a bad one have already been stored when the error is raised; nothing is rolled back.
int CompGlue_OptimizerCodes(const char *, void *codes, const char *, int flags)
{
    const char *text = static_cast<const char *>(codes);
    walkCodes(text, !(flags & PARAMPARSEFLAGS_NEGATED), [&](const char *code, bool set) {
        if (!applyOptimizerCode(code, set))
            CLPFatalError("Bad optimizer settings in %s (%c%c)\n", text, code[0], code[1]);
    });
    return 1;
}

// Ignores its arguments and clears the earlier switches, with the warning if there were any. It
// stores no level itself.
int CompGlue_SetOptLevel(const char *, void *, const char *, int)
{
    levelCodeReset();
    return 1;
}

// Uses two kinds of storage: Rc, Pe and Sh are three-state bytes, the rest are 0 or 1 in the code
// generator panel. Only Rc, Pe, Sh and Vc raise optimizer_changed, so an In, As, Do, Ie or Mx
// given before a level code does not cause the warning about lost switches.
int CompGlue_ApplyX86Code(const char *code, bool set)
{
    X86CodeGenPanel &cg = gCompPanels.codegen;
    const uint8_t bit = set ? 1 : 0;
    struct {
        const char *code;
        uint8_t *value;
    } const backEnd[] = {
        {"Rc", &gCompGlueValues.register_coloring},
        {"Pe", &gCompGlueValues.peephole},
        {"Sh", &gCompGlueValues.scheduling},
    };
    for (auto &v : backEnd) {
        if (std::strncmp(code, v.code, 2) == 0) {
            *v.value = onOff(set);
            gCompGlueValues.optimizer_changed = 1;
            return 1;
        }
    }
    // Vectorization lives in the code generator's switch byte: "off" stores
    // 0 there, so it can never read as on.
    if (std::strcmp(code, "Vc") == 0) {
        cg.vectorize = bit;
        gCompGlueValues.optimizer_changed = 1;
    } else if (std::strcmp(code, "In") == 0) {
        cg.inline_intrinsics = bit;
    } else if (std::strcmp(code, "As") == 0) {
        cg.optimize_asm = bit;
    } else if (std::strcmp(code, "Do") == 0) {
        cg.force_frame = bit;
    } else if (std::strcmp(code, "Ie") == 0) {
        // The code asks for IEEE behaviour while the byte records its relaxation, so the value is
        // inverted: on stores 0.
        cg.relaxed_fp = set ? 0 : 1;
    } else if (std::strcmp(code, "Mx") == 0) {
        cg.inst_extended = bit;
        cg.inst_mmx = bit;
    } else {
        return 0;
    }
    return 1;
}

namespace {

// Holds an offset instead of an address, which is added to gCompPanels.warnings when the code is
// applied. The fields named in the table must be one byte wide, since a single byte is written.
struct WarningByte {
    const char *code;
    size_t offset;  // in "C/C++ Warnings"
};

// Codes whose setting lies outside the warnings panel, such as Cp, La, P*, Nw and Cw, are not
// here; CompGlue_WarningCodes handles them before it consults this table.
const WarningByte kWarningBytes[] = {
    {"Ip", offsetof(CWarningsPanel, warn_illpragma)},      {"Ed", offsetof(CWarningsPanel, warn_emptydecl)},
    {"Pu", offsetof(CWarningsPanel, warn_possunwant)},     {"Uv", offsetof(CWarningsPanel, warn_unusedvar)},
    {"Ua", offsetof(CWarningsPanel, warn_unusedarg)},      {"Ec", offsetof(CWarningsPanel, warn_extracomma)},
    {"Pd", offsetof(CWarningsPanel, extended_errorcheck)}, {"We", offsetof(CWarningsPanel, warning_errors)},
    {"Hv", offsetof(CWarningsPanel, warn_hidevirtual)},    {"Ic", offsetof(CWarningsPanel, warn_implicitconv)},
    {"Ni", offsetof(CWarningsPanel, warn_notinlined)},     {"Sc", offsetof(CWarningsPanel, warn_structclass)},
    {"Mr", offsetof(CWarningsPanel, warn_missingreturn)},  {"Se", offsetof(CWarningsPanel, warn_no_side_effect)},
    {"Nu", offsetof(CWarningsPanel, warn_resultnotused)},  {"Pa", offsetof(CWarningsPanel, warn_padding)},
    {"If", offsetof(CWarningsPanel, warn_impl_i2f_conv)},  {"Ii", offsetof(CWarningsPanel, warn_impl_f2i_conv)},
    {"Is", offsetof(CWarningsPanel, warn_impl_s2u_conv)},  {"Tp", offsetof(CWarningsPanel, warn_illtokenpasting)},
    {"Fc", offsetof(CWarningsPanel, warn_filenamecaps)},   {"Fs", offsetof(CWarningsPanel, warn_filenamecaps_system)},
    {"Um", offsetof(CWarningsPanel, warn_undefmacro)},     {"PI", offsetof(CWarningsPanel, warn_ptr_int_conv)},
};

}  // namespace

// Compares the whole code with case, so "Pa", "Pd", "Pu" and "PI" stay distinct. Called directly
// with "We" it changes the panel byte alone; the driver's copy in pCmdLine is set by
// CompGlue_WarningCodes.
int CompGlue_ApplyWarningCode(const char *code, bool set)
{
    for (const WarningByte &w : kWarningBytes) {
        if (std::strcmp(code, w.code) == 0) {
            reinterpret_cast<uint8_t *>(&gCompPanels.warnings)[w.offset] = set ? 1 : 0;
            return 1;
        }
    }
    return 0;
}

int CompGlue_WarningCodes(const char *, void *codes, const char *, int flags)
{
    const char *text = static_cast<const char *>(codes);
    walkCodes(text, !(flags & PARAMPARSEFLAGS_NEGATED), [&](const char *code, bool set) {
        const uint8_t bit = set ? 1 : 0;
        // Any code switched on lifts an earlier "no warnings at all". This has to run before the
        // Nw branch, which sets the flag: in the other order, Nw switched on would clear itself.
        if (set)
            pCmdLine.noWarnings = 0;
        bool known = true;
        if (std::strcmp(code, "We") == 0) {
            // The setting is kept twice, in pCmdLine and in the warnings panel, and both copies
            // must change together. The summary prints them separately.
            pCmdLine.warningsAreErrors = bit;
            known = CompGlue_ApplyWarningCode(code, set);
        } else if (std::strcmp(code, "Cp") == 0) {
            gCompPanels.compiler.require_prototypes = bit;
        } else if (std::strcmp(code, "La") == 0) {
            // This byte and the one for P* are three-state, with 2 for off, so readers must
            // compare with 1 and not just test for nonzero.
            gCompGlueValues.warn_largeargs = onOff(set);
        } else if (std::strcmp(code, "P*") == 0) {
            gCompGlueValues.warn_any_ptr_int_conv = onOff(set);
        } else if (std::strcmp(code, "Nw") == 0) {
            pCmdLine.noWarnings = bit;
        } else if (std::strcmp(code, "Cw") == 0) {
            pCmdLine.noCmdLineWarnings = set ? 0 : 1;
        } else if (std::strcmp(code, "Aw") == 0) {
            CompGlue_ApplyWarningCode(code, set);
        } else {
            known = CompGlue_ApplyWarningCode(code, set);
        }
        if (!known)
            CLPFatalError("Bad warning settings in %s (%c%c)\n", text, code[0], code[1]);
    });
    // The driver's copies follow at once, so that later messages of this
    // parse already obey the new warning settings.
    StorePanelPreferences(parseopts.context);
    return 1;
}

// Appends to the text it is given and leaves out settings that are 0. The lines share one buffer
// of 128 bytes, and snprintf cuts a longer line to 127 characters.
void CompGlue_PrintX86Settings(std::string &text)
{
    const X86CodeGenPanel &cg = gCompPanels.codegen;
    char line[128];
    auto add = [&](const char *format, const char *value) {
        std::snprintf(line, sizeof line, format, value);
        text += line;
    };
    if (gCompGlueValues.register_coloring)
        add("\t- register coloring %s\n", onOffText(gCompGlueValues.register_coloring));
    if (gCompGlueValues.peephole)
        add("\t- peephole optimization %s\n", onOffText(gCompGlueValues.peephole));
    if (cg.inline_intrinsics)
        add("\t- inline intrinsics %s\n", onOffText(cg.inline_intrinsics));
    if (cg.optimize_asm)
        add("\t- optimize inline assembly %s\n", onOffText(cg.optimize_asm));
    if (cg.force_frame)
        add("\t- force stack frame %s\n", onOffText(cg.force_frame));
    if (cg.relaxed_fp)
        add("\t- relax IEEE floating point %s\n", "on");
    // At level 2 with Sh not given, the text ends here and names no processor; at level 3 the same
    // setting goes on to the processor line.
    if (gCompGlueValues.scheduling == 0 && gCompPanels.optimizer.optimization_level < 3) {
        text += "\t- no instruction scheduling\n";
        return;
    }
    // Indexed by the processor number that the -proc keywords store, so a name must stand at its
    // number, and the bound of 8 below has to grow with the table.
    static const char *const kProcessors[] = {
        "generic x86", "Pentium", "Pentium Pro", "Pentium II", "AMD K6", "AMD K7", "Pentium III", "Pentium IV",
    };
    add("\t- schedule for %s\n", cg.processor < 8 ? kProcessors[cg.processor] : "????");
}

// Reads the settings as they stand at the time of the call, so a display keyword does not reflect
// options that are handled after it.
std::string CompGlue_OptimizerSummary()
{
    std::string text;
    char line[128];
    const X86GlobalOptimizerPanel &opt = gCompPanels.optimizer;
    std::snprintf(line, sizeof line, "\t- global optimizer level %d\n", opt.optimization_level);
    text += line;
    std::snprintf(line, sizeof line, "\t- global optimize for %s\n", opt.optimize_for_size ? "size" : "speed");
    text += line;
    // The strings are used as snprintf formats with one string argument, so a new entry needs
    // exactly one %s.
    struct {
        uint8_t value;
        const char *format;
    } const globals[] = {
        {gCompGlueValues.opt_common_subs, "\t- common subexpression elimination %s\n"},
        {gCompGlueValues.opt_loop_invariants, "\t- loop invariants %s\n"},
        {gCompGlueValues.opt_propagation, "\t- constant propagation %s\n"},
        {gCompGlueValues.opt_dead_assignments, "\t- dead store elimination %s\n"},
        {gCompGlueValues.opt_dead_code, "\t- dead code elimination %s\n"},
        {gCompGlueValues.opt_strength_reduction, "\t- strength reduction %s\n"},
        {gCompGlueValues.opt_lifetimes, "\t- variable lifetimes %s\n"},
    };
    // Stays false when no global switch was given; a line saying so then replaces the list.
    bool any = false;
    for (auto &g : globals) {
        if (!g.value)
            continue;
        std::snprintf(line, sizeof line, g.format, onOffText(g.value));
        text += line;
        any = true;
    }
    if (!any)
        text += "\t- no extra global optimizations\n";
    text += "Backend-specific optimizer options:\n";
    CompGlue_PrintX86Settings(text);
    return text;
}

void CompGlue_PrintWarningSettings(std::string &text)
{
    const CWarningsPanel &w = gCompPanels.warnings;
    text += "C language warning options:\n";
    // Panel bytes are tested for nonzero, but warn_largeargs and warn_any_ptr_int_conv for 1,
    // because their "off" is stored as 2 and would otherwise be listed as active.
    struct {
        bool on;
        const char *line;
    } const lines[] = {
        {w.warn_illpragma != 0, "\t- illegal pragmas\n"},
        {w.warn_emptydecl != 0, "\t- empty declarations\n"},
        {w.warn_possunwant != 0, "\t- possible unwanted effects\n"},
        {w.warn_unusedvar != 0, "\t- unused variables\n"},
        {w.warn_unusedarg != 0, "\t- unused arguments\n"},
        {w.warn_extracomma != 0, "\t- extra commas\n"},
        {w.extended_errorcheck != 0, "\t- pedantic\n"},
        {w.warn_hidevirtual != 0, "\t- hidden virtual functions\n"},
        {w.warn_notinlined != 0, "\t- 'inline' not performed\n"},
        {w.warn_structclass != 0, "\t- struct/class conflict\n"},
        {w.warn_missingreturn != 0, "\t- return without value in non-void-returning function\n"},
        {w.warn_undefmacro != 0, "\t- undefined macros used in #if/#elif\n"},
        {w.warn_no_side_effect != 0, "\t- use of expressions as statements without side effects\n"},
        {w.warn_padding != 0, "\t- padding added between struct members\n"},
        {w.warn_resultnotused != 0, "\t- result of non-void function call not used\n"},
        {gCompGlueValues.warn_largeargs == 1, "\t- large args passed to unprototyped functions\n"},
        {w.warn_implicitconv != 0, "\t- implicit conversions\n"},
        {w.warn_impl_i2f_conv != 0, "\t- implicit conversions of integers to floats\n"},
        {w.warn_impl_f2i_conv != 0, "\t- implicit conversions of floats to integers\n"},
        {w.warn_impl_s2u_conv != 0, "\t- implicit conversions between signed/unsigned integers\n"},
        {w.warn_ptr_int_conv != 0, "\t- lossy integer/pointer conversions\n"},
        {w.warn_illtokenpasting != 0, "\t- invalid use of token pasting operator\n"},
        {w.warn_filenamecaps != 0, "\t- incorrect capitalization of #include files\n"},
        {w.warn_filenamecaps_system != 0, "\t- incorrect capitalization of system #include files\n"},
        {gCompGlueValues.warn_any_ptr_int_conv == 1, "\t- any integer/pointer conversion\n"},
        {gCompPanels.compiler.require_prototypes != 0, "\t- checking prototypes\n"},
    };
    for (auto &l : lines)
        if (l.on)
            text += l.line;
    text += w.warning_errors ? "\t- warnings are errors\n" : "\t- warnings are not errors\n";
}

// Prints the command-line settings of pCmdLine first and the compiler's panel after them. The line
// about warnings as errors therefore appears twice, from two different fields.
std::string CompGlue_WarningSummary()
{
    std::string text = "Command-line warning options:\n";
    text += pCmdLine.noCmdLineWarnings ? "\t- no command-line warnings\n" : "\t- command-line warnings\n";
    text += pCmdLine.warningsAreErrors ? "\t- warnings are errors\n" : "\t- warnings are not errors\n";
    if (pCmdLine.noWarnings)
        text += "\t- no warnings at all\n";
    CompGlue_PrintWarningSettings(text);
    return text;
}

int CompGlue_DisplayOptimizer(const char *, void *, const char *, int)
{
    show(CompGlue_OptimizerSummary());
    return 1;
}

int CompGlue_DisplayWarnings(const char *, void *, const char *, int)
{
    show(CompGlue_WarningSummary());
    return 1;
}
