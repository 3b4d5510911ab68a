#include "FrontEnd/C/CompilerPanels.h"

#include <cstring>
#include <initializer_list>

void CompilerPanels_CompilerDefaults(std::uint8_t* panel)
{
    std::memset(panel, 0, CompilerPanel::kSize);
    Panel_SetU16(panel, CompilerPanel::version, CompilerPanel::kVersion);
    for (std::uint32_t on : {CompilerPanel::wchar_type, CompilerPanel::exceptions, CompilerPanel::RTTI,
                             CompilerPanel::bool_, CompilerPanel::inline_bottom_up})
        panel[on] = 1;
    panel[CompilerPanel::layout_version] = 17;
}

void CompilerPanels_WarningsDefaults(std::uint8_t* panel)
{
    std::memset(panel, 0, WarningsPanel::kSize);
    Panel_SetU16(panel, 0, WarningsPanel::kVersion);
}

void CompilerPanels_PreprocessorDefaults(std::uint8_t* panel)
{
    std::memset(panel, 0, PreprocessorPanel::kSize);
    Panel_SetU16(panel, 0, PreprocessorPanel::kVersion);
    for (std::uint32_t on : {PreprocessorPanel::line_prepdump, PreprocessorPanel::fullpath_prepdump,
                             PreprocessorPanel::prefix_on_precompile, PreprocessorPanel::pragma_prepdump,
                             PreprocessorPanel::space_prepdump, PreprocessorPanel::break_prepdump})
        panel[on] = 1;
}

void CompilerPanels_CodeGenDefaults(std::uint8_t* panel)
{
    std::memset(panel, 0, CodeGenPanel::kSize);
    Panel_SetU16(panel, 0, CodeGenPanel::kVersion);
    panel[CodeGenPanel::struct_alignment] = 3;
    panel[CodeGenPanel::readonly_strings] = 1;
}
