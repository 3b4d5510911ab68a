/*
 * Resets a settings panel to its defaults by zeroing the whole record, then storing its version
 * constant and any nonzero defaults. A field with no assignment here therefore starts at 0. The
 * functions share no state, and each needs a valid panel, whose earlier contents are lost.
 */
#include "FrontEnd/C/CPrefPanels.h"

#include <cstring>

void PrefPanels_DefaultCompiler(CCompilerPanel *panel)
{
    // Has to run first, since clearing later would wipe the defaults set below.
    std::memset(panel, 0, sizeof *panel);
    panel->version = kCCompilerPanelVersion;
    panel->wchar_type = 1;
    panel->exceptions = 1;
    panel->RTTI = 1;
    panel->bool_support = 1;
    panel->inline_bottom_up = 1;
    // Takes the same constant as version, so both fields start equal.
    panel->layout_version = kCCompilerPanelVersion;
    panel->iso_templates = 0;
    panel->enumsalwaysint = 1;
}

void PrefPanels_DefaultWarnings(CWarningsPanel *panel)
{
    std::memset(panel, 0, sizeof *panel);
    panel->version = kCWarningsPanelVersion;
}

void PrefPanels_DefaultPreprocessor(CPreprocessorPanel *panel)
{
    std::memset(panel, 0, sizeof *panel);
    panel->version = kCPreprocessorPanelVersion;
    panel->line_prepdump = 1;
    panel->fullpath_prepdump = 1;
    panel->prefix_on_precompile = 1;
    panel->pragma_prepdump = 1;
    panel->space_prepdump = 1;
    panel->break_prepdump = 1;
}

void PrefPanels_DefaultCodeGen(X86CodeGenPanel *panel)
{
    std::memset(panel, 0, sizeof *panel);
    panel->version = kX86CodeGenPanelVersion;
    panel->struct_alignment = 3;
    panel->readonly_strings = 1;
}

void PrefPanels_DefaultGlobalOptimizer(X86GlobalOptimizerPanel *panel)
{
    std::memset(panel, 0, sizeof *panel);
    // The version is the sole value set here; the remaining fields stay zero.
    panel->version = kX86GlobalOptimizerPanelVersion;
}

void PrefPanels_DefaultCmdLineExtras(X86CmdLineExtrasPanel *panel)
{
    std::memset(panel, 0, sizeof *panel);
    panel->version = kX86CmdLineExtrasPanelVersion;
    panel->export_mode = 1;
}
