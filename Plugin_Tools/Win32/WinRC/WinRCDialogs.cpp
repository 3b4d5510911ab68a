// MENU, MENUEX, DIALOG and DIALOGEX resources.
#include "Plugin_Tools/Win32/WinRC/WinRC.h"
#include "Plugin_Tools/Win32/WinRC/WinRCResources.h"

// stand-in: menus and dialogs are not built yet; each reports and its body
// is skipped, so parsing goes on after it.
std::int16_t WinRC_ParseDialog(std::uint8_t*)
{
    WinRC_ReportNotImplemented("DIALOG");
    WinRC_SkipResourceBody();
    return 0;
}

std::int16_t WinRC_ParseDialogEx(std::uint8_t*)
{
    WinRC_ReportNotImplemented("DIALOGEX");
    WinRC_SkipResourceBody();
    return 0;
}

std::int16_t WinRC_ParseMenu(std::uint8_t*)
{
    WinRC_ReportNotImplemented("MENU");
    WinRC_SkipResourceBody();
    return 0;
}

std::int16_t WinRC_ParseMenuEx(std::uint8_t*)
{
    WinRC_ReportNotImplemented("MENUEX");
    WinRC_SkipResourceBody();
    return 0;
}
