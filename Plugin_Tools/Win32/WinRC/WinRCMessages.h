// Texts of "Compiler Errors" (10000; code n is item n - 99), "Compiler
// Strings" (10100) and "WinRC Panels" (128), each ended by a null.
#pragma once

extern const char *const gWinRCCompilerErrors[];
extern const char *const gWinRCCompilerStrings[];
extern const char *const gWinRCPanels[];

inline constexpr int kWinRCCompilerErrorsID = 10000;
inline constexpr int kWinRCCompilerStringsID = 10100;
inline constexpr int kWinRCPanelsID = 128;
