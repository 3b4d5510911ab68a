// Linker command files: keyword commands ("/KEYWORD value") that override
// the panel settings before any object is loaded, and the value readers
// they share with the .drectve directives of objects.
#pragma once

#include <cstdint>

struct TokenReader;

// A keyword's handler, called with the reader after the keyword and its ':'.
using LinkCmdHandler = void (*)(TokenReader *reader, int32_t index);

struct LinkCmdKeywords {
    const char *const *names;
    int32_t count;
};

extern const LinkCmdKeywords LinkCmd_CommandKeywords;

// Options of the linker's message reporting that command files set.
struct LinkCmdMessageOptions {
    uint32_t errorLimit;  // 0: the default
    uint8_t showNumbers;
};
extern LinkCmdMessageOptions gLinkCmdMessageOptions;

void LinkCmd_ResetMessageOptions();
void LinkCmd_Init();
void LinkCmd_ReadCommandFile(const char *path);
void LinkCmd_ParseCommands(TokenReader *reader, const LinkCmdKeywords &keywords, LinkCmdHandler handler,
                           bool directive);
void standard_handle_key(TokenReader *reader, int32_t index);

void LinkCmd_ParseExport(TokenReader *reader, bool directive);
void LinkCmd_ParseIncludes(TokenReader *reader);
void LinkCmd_ParseDefaultLibs(TokenReader *reader);
void LinkCmd_ParseNoDefaultLib(TokenReader *reader);
void LinkCmd_ParseMerge(TokenReader *reader);
void LinkCmd_ParseLinkOrder(TokenReader *reader, bool nested);
