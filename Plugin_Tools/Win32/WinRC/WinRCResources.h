// What the resource parsers share: token expectations, memory flags, the
// per-resource options, raw data blocks, file-name arguments, expressions,
// and the parsers of the individual resource kinds.
#pragma once

#include <cstdint>
#include <string>

// Statements and shared pieces.
std::int16_t WinRC_ParseResource(std::uint8_t *header);
void WinRC_ParseMemoryFlags(std::uint8_t *header, std::uint16_t defaultFlags);
void WinRC_ParseResourceOptions(std::uint8_t *header);
std::uint32_t WinRC_ParseRawData();
std::int16_t WinRC_ParseUserResource(std::uint8_t *header);
void WinRC_ReadFileName(char *buffer, std::uint32_t size);
bool WinRC_Accept(std::int16_t token);
bool WinRC_ExpectNext(std::int16_t token);
bool WinRC_Expect(std::int16_t token);
void WinRC_ReportFileError(const char *name, bool fatal);
std::uint16_t WinRC_ParseLanguageValue();

// Expressions: the value at the current token; the result is the long flag.
bool WinRC_ParseExpression(std::uint32_t *value);
// One operand with its prefix operators (a parenthesised expression or a
// number); the current token moves past it.
std::uint32_t WinRC_ParseOperand();
std::int16_t WinRC_ParseVersionInfo(std::uint8_t *header);
// A StringFileInfo block (or one nested in it) at `offset`; its length in
// 16-bit units.
std::uint16_t WinRC_ParseVersionBlock(std::uint32_t offset, const std::string &name);

// Resources from files: `bytes` is the found file's content, `osError` the
// result of reading it. Each returns 0 or a negative OS result; a file that
// cannot be read or is damaged is reported and not written.
std::int16_t WinRC_ParseFileResource(std::uint8_t *header, std::int16_t typeToken, const char *name,
                                     const std::string &bytes, std::int16_t osError);
std::int16_t WinRC_ParseHTML(std::uint8_t *header, const char *name, const std::string &bytes, std::int16_t osError);
std::int16_t WinRC_ParseToolbar(std::uint8_t *header);
std::int16_t WinRC_WriteFontDirectory();

// Menus and dialogs.
std::int16_t WinRC_ParseDialog(std::uint8_t *header);
std::int16_t WinRC_ParseDialogEx(std::uint8_t *header);
std::int16_t WinRC_ParseMenu(std::uint8_t *header);
std::int16_t WinRC_ParseMenuEx(std::uint8_t *header);
// ", term | NOT term | ..." after a control; with `extendedStyle`, a
// following ", expression" too.
void WinRC_ParseStyleList(std::uint32_t *style, std::uint32_t *removed, std::uint32_t *extendedStyle);

// Forgets what the previous compile collected (the font directory).
void WinRCResources_Reset();
// Skips a resource body the compiler cannot build yet: tokens up to BEGIN,
// then to its matching END, then the token after it.
void WinRC_SkipResourceBody();
