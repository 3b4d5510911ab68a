/*
 * Fills preference panels with their default settings. Typed fillers clear the whole record, then
 * store its version and further defaults; the byte-buffer overloads run a typed filler on a local
 * record and copy it out.
 */
#include "FrontEnd/C/CompilerPanels.h"

#include <cstring>

void CompilerPanels_CompilerDefaults(CCompilerPanel *panel)
{
    // Must come first: it would wipe later stores, and it leaves unlisted fields and reserved
    // bytes zero.
    std::memset(panel, 0, sizeof *panel);
    panel->version = CompilerPanel::kVersion;
    panel->wchar_type = 1;
    panel->exceptions = 1;
    panel->RTTI = 1;
    panel->bool_support = 1;
    panel->inline_bottom_up = 1;
    // Above 16, so the record isn't taken for an old layout.
    panel->layout_version = 17;
    panel->iso_templates = 0;
    panel->enumsalwaysint = 1;
}

void CompilerPanels_WarningsDefaults(CWarningsPanel *panel)
{
    std::memset(panel, 0, sizeof *panel);
    panel->version = WarningsPanel::kVersion;
}

void CompilerPanels_PreprocessorDefaults(CPreprocessorPanel *panel)
{
    // Also leaves prefix_text an empty string and encoding 0, ASCII.
    std::memset(panel, 0, sizeof *panel);
    panel->version = PreprocessorPanel::kVersion;
    panel->line_prepdump = 1;
    panel->fullpath_prepdump = 1;
    panel->prefix_on_precompile = 1;
    panel->pragma_prepdump = 1;
    panel->space_prepdump = 1;
    panel->break_prepdump = 1;
}

void CompilerPanels_CodeGenDefaults(X86CodeGenPanel *panel)
{
    std::memset(panel, 0, sizeof *panel);
    panel->version = CodeGenPanel::kVersion;
    // Exponent of the byte count: 1 << 3 gives eight-byte alignment.
    panel->struct_alignment = 3;
    panel->readonly_strings = 1;
}

void CompilerPanels_GlobalOptimizerDefaults(X86GlobalOptimizerPanel *panel)
{
    std::memset(panel, 0, sizeof *panel);
    panel->version = GlobalOptimizerPanel::kVersion;
}

void CompilerPanels_CmdLineExtrasDefaults(X86CmdLineExtrasPanel *panel)
{
    std::memset(panel, 0, sizeof *panel);
    panel->version = kX86CmdLineExtrasPanelVersion;
    panel->export_mode = 1;
}

// The byte forms fill a record and copy it out: the caller's buffer need not
// be aligned for the record's 16-bit fields.
namespace {

// The buffer needs room for sizeof(Panel) bytes, all overwritten.
template <typename Panel> void fillBytes(std::uint8_t *bytes, void (*fill)(Panel *))
{
    Panel panel;
    fill(&panel);
    std::memcpy(bytes, &panel, sizeof panel);
}

}  // namespace

void CompilerPanels_CompilerDefaults(std::uint8_t *panel)
{
    // The explicit template argument selects the typed overload, so this function doesn't pass
    // itself.
    fillBytes<CCompilerPanel>(panel, CompilerPanels_CompilerDefaults);
}
void CompilerPanels_WarningsDefaults(std::uint8_t *panel)
{
    fillBytes<CWarningsPanel>(panel, CompilerPanels_WarningsDefaults);
}
void CompilerPanels_PreprocessorDefaults(std::uint8_t *panel)
{
    // Needs 32790 bytes in the buffer and as much stack for the local record.
    fillBytes<CPreprocessorPanel>(panel, CompilerPanels_PreprocessorDefaults);
}
void CompilerPanels_CodeGenDefaults(std::uint8_t *panel)
{
    fillBytes<X86CodeGenPanel>(panel, CompilerPanels_CodeGenDefaults);
}
