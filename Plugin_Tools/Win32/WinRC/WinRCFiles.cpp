// Resources whose data comes from files: bitmaps, icons, cursors, fonts,
// message tables, HTML and user data files, toolbars and the font directory.
#include "Plugin_Tools/Win32/WinRC/WinRC.h"
#include "Plugin_Tools/Win32/WinRC/WinRCResources.h"
#include "Plugin_Tools/Win32/WinRC/WinRCTokens.h"
#include "Plugin_Tools/Win32/WinRC/Sources/CPrep_Sources/CPrep.h"

// stand-in: the file parsers are not built yet; the resource is not written.
std::int16_t WinRC_ParseFileResource(std::uint8_t*, std::int16_t, const char* name)
{
    RCPrep_SetMessageName(name);
    WinRC_ReportNotImplemented("a resource read from a file");
    return 0;
}

// stand-in: a user resource read from a file is not built yet.
std::int16_t WinRC_ParseHTML(std::uint8_t*, const char* name)
{
    RCPrep_SetMessageName(name);
    WinRC_ReportNotImplemented("a resource read from a file");
    return 0;
}

// stand-in: TOOLBAR resources are not built yet.
std::int16_t WinRC_ParseToolbar(std::uint8_t*)
{
    WinRC_ReportNotImplemented("TOOLBAR");
    WinRC_SkipResourceBody();
    return 0;
}

// stand-in: FONT resources are not built yet, so no font directory is ever
// collected and nothing is written.
std::int16_t WinRC_WriteFontDirectory()
{
    return 0;
}

void WinRCResources_Reset()
{
}

void WinRC_SkipResourceBody()
{
    while (gRCToken.code != kTokBEGIN && gRCToken.code != kTokEnd)
        WinRC_NextToken();
    int depth = 0;
    while (gRCToken.code != kTokEnd) {
        if (gRCToken.code == kTokBEGIN)
            ++depth;
        else if (gRCToken.code == kTokEND && --depth == 0)
            break;
        WinRC_NextToken();
    }
    if (gRCToken.code == kTokEND)
        WinRC_NextToken();
}
