// What the resource parsers share: token expectations, memory flags, the
// per-resource options, raw data blocks, file-name arguments, expressions,
// and the parsers of the individual resource kinds.
#pragma once

#include <cstdint>

// Statements and shared pieces.
std::int16_t WinRC_ParseResource(std::uint8_t* header);
void WinRC_ParseMemoryFlags(std::uint8_t* header, std::uint16_t defaultFlags);
void WinRC_ParseResourceOptions(std::uint8_t* header);
std::uint32_t WinRC_ParseRawData();
std::int16_t WinRC_ParseUserResource(std::uint8_t* header);
void WinRC_ReadFileName(char* buffer, std::uint32_t size);
bool WinRC_Accept(std::int16_t token);
bool WinRC_ExpectNext(std::int16_t token);
bool WinRC_Expect(std::int16_t token);
void WinRC_ReportFileError(const char* name, bool fatal);
std::uint16_t WinRC_ParseLanguageValue();

// Expressions: the value at the current token; the result is the long flag.
bool WinRC_ParseExpression(std::uint32_t* value);
std::int16_t WinRC_ParseVersionInfo(std::uint8_t* header);

// Resources from files; `file` is the found file's text.
std::int16_t WinRC_ParseFileResource(std::uint8_t* header, std::int16_t typeToken, const char* name);
std::int16_t WinRC_ParseHTML(std::uint8_t* header, const char* name);
std::int16_t WinRC_ParseToolbar(std::uint8_t* header);
std::int16_t WinRC_WriteFontDirectory();

// Menus and dialogs.
std::int16_t WinRC_ParseDialog(std::uint8_t* header);
std::int16_t WinRC_ParseDialogEx(std::uint8_t* header);
std::int16_t WinRC_ParseMenu(std::uint8_t* header);
std::int16_t WinRC_ParseMenuEx(std::uint8_t* header);

// Forgets what the previous compile collected (the font directory).
void WinRCResources_Reset();
// Skips a resource body the compiler cannot build yet: tokens up to BEGIN,
// then to its matching END, then the token after it.
void WinRC_SkipResourceBody();
