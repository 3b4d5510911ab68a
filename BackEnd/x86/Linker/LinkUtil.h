// What the linker's modules share: the token reader every text the linker
// parses goes through (command files, link-order lists, module-definition
// files, .drectve directives), the list of tracked open files that a failed
// link closes, and small string and file helpers.
#pragma once

#include <cstdint>

#include "Src/Library/PluginAPI.h"

inline constexpr uint32_t kTokenSize = 4096;

struct TokenReader {
    const char *name;         // the file-name part, or the name given for text in memory
    const char *displayName;  // the same for a file; none for text in memory
    IDEFileSpec spec;
    const char *text;
    uint32_t length;
    uint8_t fromFramework;  // the text is lent by the framework
    const char *position;
    uint32_t line;
    const char *tokenStart;
    uint32_t tokenLength;
    char token[kTokenSize];
    uint8_t quoted;
};

// Token classes, a bit set.
enum : uint32_t {
    kTokenLetters = 1,
    kTokenDigits = 2,
    kTokenWord = 4,      // "_@%$?*~\\"
    kTokenNonBlank = 8,  // a quoted string, or any characters but white space
};

int TokenReader_OpenFile(TokenReader *reader, const char *path);
int TokenReader_OpenProjectFile(TokenReader *reader, int32_t fileNumber);
int TokenReader_OpenText(TokenReader *reader, const char *name, const char *text, uint32_t length);
void TokenReader_Close(TokenReader *reader);
int TokenReader_Peek(TokenReader *reader);
int TokenReader_Next(TokenReader *reader);
void TokenReader_SkipSpace(TokenReader *reader, const char *skip, const char *comments);
void TokenReader_SkipLine(TokenReader *reader);
bool TokenReader_AtLineEnd(TokenReader *reader);
// The token buffer; none when no token is there; any other pointer when the
// token is too long or a quote is not closed.
const char *TokenReader_ReadToken(TokenReader *reader, uint32_t classes, const char *extra, const char *terminators);
void TokenReader_Unread(TokenReader *reader);
void TokenReader_Error(TokenReader *reader, int32_t number, ...);
void TokenReader_Warning(TokenReader *reader, int32_t number, ...);

// Outputs made with LinkUtil_CreateTrackedFile appear only when the request
// ends well (LinkUtil_FinishOutputs with `keep`); until then their paths are
// not touched, and a failed request leaves them as they were.
void LinkUtil_InitTrackedFiles();
int LinkUtil_CreateTrackedFile(const char *path, int *descriptor, uint32_t creator, uint32_t type);
int LinkUtil_OpenTrackedFile(const char *path, int *descriptor);
int LinkUtil_CloseTrackedFile(int descriptor);
void LinkUtil_CloseAllTrackedFiles();  // outputs not yet finished are dropped
// Makes the request's outputs the files (`keep`) or drops them; false after
// a reported failure.
bool LinkUtil_FinishOutputs(bool keep);
// Makes one output the file at once (one the request reads back itself);
// false after a reported failure.
bool LinkUtil_FinishOutput(const char *path);

char *LinkUtil_DuplicateString(const char *text);
void LinkUtil_CopyCountedString(uint8_t *destination, const uint8_t *source);
int LinkUtil_CompareNoCaseN(const char *a, const char *b, uint32_t n);
int LinkUtil_CopyFileData(int source, int destination, uint32_t *size);
char *LinkUtil_AppendFormat(char *string, const char *format, ...) __attribute__((format(printf, 2, 3)));
void LinkUtil_FreeString(char *string);
char *LinkUtil_MoveToPool(char *string);
