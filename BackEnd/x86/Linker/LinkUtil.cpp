/*
 * Turns text held in memory into characters and tokens, and keeps the files of a request in hand
 * until it ends. A reader is opened on a file, a project file or borrowed text, then moved along
 * by peeking, skipping and reading tokens, with its line and token start kept for messages.
 * Descriptors opened for reading sit in one list, while outputs are staged in another and are
 * committed or discarded together at the end. Failures set the shared linkError. The string
 * helpers use two kinds of memory, the pool and the C heap, which must not be mixed.
 */
#include "BackEnd/x86/Linker/LinkUtil.h"

#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "BackEnd/x86/Linker/LinkerFace.h"
#include "BackEnd/x86/Linker/LinkerMessages.h"
#include "FrontEnd/Common/MemPool.h"
#include "FrontEnd/Common/Messages.h"
#include "Src/Library/PluginOS.h"
#include "Src/OSLib/OutputFile.h"

namespace {

constexpr uint32_t kTokenMax = kTokenSize - 1;  // a token of this many characters is too long
const char kWordCharacters[] = "_@%$?*~\\";

// Nodes stay in the list after a close and are reused, so the list grows only to the largest
// number of files open at once.
struct TrackedFile {
    TrackedFile *next;
    int descriptor;  // 0: free for reuse
};
TrackedFile *gTrackedFiles;

// The outputs of the request in progress: staged until the request ends,
// then all made the outputs, or all dropped when it failed.
struct TrackedOutput {
    std::string path;  // as the linker named it
    // The fd in here is the descriptor callers get, and IsOutput tells outputs from read files by
    // it.
    OSOutputFile out;
};
std::vector<std::unique_ptr<TrackedOutput>> gOutputs;

bool IsBlank(int c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

// The bound is tested before the byte is read, so text needs no terminator, yet a zero byte inside
// it also ends it. A null text with length 0 is at its end from the start.
bool AtEnd(const TokenReader *reader)
{
    return reader->position >= reader->text + reader->length || *reader->position == 0;
}

void Report(TokenReader *reader, int32_t kind, int32_t number, va_list *args)
{
    MsgContext *messages = gLinkerRequest.messages;
    if (!messages)
        return;
    // Text from memory has no displayName, so its messages appear only in verbose mode.
    if (!reader->displayName && !gLinkSettings.verboseMessages)
        return;
    KXMessageRef ref{};
    // Points at the last token read, or at the current position if none has been read yet.
    const char *start = reader->tokenStart ? reader->tokenStart : reader->position;
    const char *excerpt = Msg_MakeSourceRef(&ref, reader->text, reader->length, start, reader->tokenLength,
                                            reader->spec.path, reader->line);
    if (reader->displayName)
        Msg_ReportNumberedAtV(messages, kind, &ref, excerpt, number, args);
    else
        Msg_ReportNumberedWithLineV(messages, kind, number, excerpt, args);
}

}  // namespace

// The text is borrowed: it must outlive the reader, and TokenReader_Close does not release it
// because fromFramework stays 0.
int TokenReader_OpenText(TokenReader *reader, const char *name, const char *text, uint32_t length)
{
    std::memset(reader, 0, sizeof *reader);
    reader->name = LinkUtil_DuplicateString(name);
    reader->text = text;
    reader->length = text ? length : 0;
    reader->position = text;
    reader->line = 1;
    return 0;
}

int TokenReader_OpenFile(TokenReader *reader, const char *path)
{
    std::memset(reader, 0, sizeof *reader);
    const char *text = nullptr;
    uint32_t length = 0;
    char canonical[kLinkPathSize];
    if (!Linker_GetFileText(path, false, true, &reader->spec, canonical, sizeof canonical, &text, &length)) {
        linkError = 1;
        Linker_Report(2, kLinkMsgErrorOpening, PluginOS_GetFileNamePtr(path));
        return 2;
    }
    reader->name = LinkUtil_DuplicateString(PluginOS_GetFileNamePtr(canonical));
    reader->displayName = reader->name;
    reader->text = text;
    reader->length = length;
    reader->fromFramework = 1;
    reader->position = text;
    reader->line = 1;
    return 0;
}

int TokenReader_OpenProjectFile(TokenReader *reader, int32_t fileNumber)
{
    std::memset(reader, 0, sizeof *reader);
    KXFileEntryInfo info{};
    KXResult result = KXGetFileInfo(gLinkerRequest.context, fileNumber, 1, &info);
    if (result != kKXNoErr) {
        linkError = 1;
        Linker_ReportWithLine(2, kLinkMsgErrorOpeningNumber, Msg_ResultText(result), int(fileNumber));
        return int(result);
    }
    const char *text = nullptr;
    int32_t size = 0;
    uint16_t type = 0;
    result = KXGetFileText(gLinkerRequest.context, &info.fileSpec, &text, &size, &type);
    // A success result with no text must still come back as a failure, so 2 takes the place of the
    // zero code.
    if (result != kKXNoErr || !text)
        return result != kKXNoErr ? int(result) : 2;
    if (type != 1) {
        // The reader has not taken the text yet, so TokenReader_Close could not release it later.
        KXReleaseFileText(gLinkerRequest.context, text);
        linkError = 1;
        Linker_Report(2, kLinkMsgNotText, PluginOS_GetFileNamePtr(info.fileSpec.path));
        return 2;
    }
    reader->spec = info.fileSpec;
    reader->name = LinkUtil_DuplicateString(PluginOS_GetFileNamePtr(info.fileSpec.path));
    reader->displayName = reader->name;
    reader->text = text;
    reader->length = uint32_t(size);
    reader->fromFramework = 1;
    reader->position = text;
    reader->line = 1;
    return 0;
}

// Clearing the reader makes a second close harmless. It also wipes the token buffer, so a token
// needed longer must be copied first.
void TokenReader_Close(TokenReader *reader)
{
    if (reader->fromFramework && reader->text)
        Linker_ReleaseFileText(reader->text);
    std::memset(reader, 0, sizeof *reader);
}

// Gives 0 at the end and '\n' for a carriage return. The cast keeps bytes from 0x80 up positive,
// as the ctype functions require.
int TokenReader_Peek(TokenReader *reader)
{
    if (AtEnd(reader))
        return 0;
    char c = *reader->position;
    return c == '\r' ? '\n' : (unsigned char)c;
}

int TokenReader_Next(TokenReader *reader)
{
    if (AtEnd(reader))
        return 0;
    char c = *reader->position++;
    if (c == '\r') {
        // CR LF counts as one line break: "a\r\nb" gives 'a', '\n', 'b' and moves line from 1 to
        // 2.
        if (!AtEnd(reader) && *reader->position == '\n')
            reader->position++;
        reader->line++;
        return '\n';
    }
    if (c == '\n')
        reader->line++;
    return (unsigned char)c;
}

// Stops at a line end unless skip contains '\n'. With comments ";" and the text "  ; x", a newline
// and "  A", a null skip stops at the newline, while a skip of "\n" goes on to A.
void TokenReader_SkipSpace(TokenReader *reader, const char *skip, const char *comments)
{
    for (;;) {
        int c = TokenReader_Peek(reader);
        // Must come before the strchr calls, which would find the terminator of their string for a
        // 0.
        if (c == 0)
            return;
        bool lineEnd = c == '\n';
        if ((!lineEnd && std::isspace(c)) || (skip && std::strchr(skip, c))) {
            TokenReader_Next(reader);
            continue;
        }
        if (comments && std::strchr(comments, c) && !lineEnd) {
            while (TokenReader_Peek(reader) && TokenReader_Peek(reader) != '\n')
                TokenReader_Next(reader);
            if (skip && std::strchr(skip, '\n'))
                continue;
            return;
        }
        return;
    }
}

void TokenReader_SkipLine(TokenReader *reader)
{
    for (;;) {
        int c = TokenReader_Next(reader);
        if (c == 0 || c == '\n')
            return;
    }
}

// False at the end of the text, where Peek gives 0, so a loop waiting for a line end must test for
// that too.
bool TokenReader_AtLineEnd(TokenReader *reader) { return TokenReader_Peek(reader) == '\n'; }

// Each call overwrites the one token buffer. Callers tell the outcomes apart by comparing the
// result with reader->token, not by looking at the characters.
const char *TokenReader_ReadToken(TokenReader *reader, uint32_t classes, const char *extra, const char *terminators)
{
    while (!AtEnd(reader) && IsBlank(*reader->position))
        reader->position++;
    reader->token[0] = 0;
    reader->tokenLength = 0;
    reader->quoted = 0;
    reader->tokenStart = reader->position;
    char quote = 0;
    // Quotes are special only with kTokenNonBlank. tokenStart is moved past the opening quote, and
    // TokenReader_Unread relies on that.
    if ((classes & kTokenNonBlank) && !AtEnd(reader) && (*reader->position == '"' || *reader->position == '\'')) {
        quote = *reader->position++;
        reader->quoted = 1;
        reader->tokenStart = reader->position;
    }
    uint32_t n = 0;
    bool closed = false;
    while (n < kTokenMax) {
        int c = TokenReader_Peek(reader);
        // No token crosses a line end, even inside quotes, which is why the position can be
        // advanced below without counting lines.
        if (c == 0 || c == '\n')
            break;
        // Inside quotes neither classes nor terminators apply: everything up to the same quote
        // character is taken, blanks included.
        if (quote) {
            if (c == quote) {
                reader->position++;
                closed = true;
                break;
            }
        } else {
            if (terminators && std::strchr(terminators, c))
                break;
            bool take = ((classes & kTokenNonBlank) && !std::isspace(c)) ||
                        ((classes & kTokenLetters) && std::isalpha(c)) ||
                        ((classes & kTokenDigits) && std::isdigit(c)) ||
                        ((classes & kTokenWord) && std::strchr(kWordCharacters, c)) || (extra && std::strchr(extra, c));
            if (!take)
                break;
        }
        reader->token[n++] = char(c);
        reader->position++;
    }
    reader->token[n] = 0;
    reader->tokenLength = n;
    if (quote && !closed) {
        // A quote still open at the length bound is a token too long.
        return reader->tokenStart;
    }
    // The bound counts as too long even if the token ended exactly there: 4094 characters pass,
    // 4095 do not.
    if (n >= kTokenMax)
        return reader->tokenStart;
    // Finding nothing is null only at the end of the text or when digits were asked for.
    // Otherwise, as at a newline or terminator, the caller gets the buffer with an empty string. A
    // quoted "" is a real, empty token.
    if (n == 0 && !quote) {
        if (AtEnd(reader) || (classes & kTokenDigits))
            return nullptr;
    }
    return reader->token;
}

// Call it once, directly after TokenReader_ReadToken. It steps back over the opening quote by the
// quoted flag, which it then clears, and it does not restore the line number.
void TokenReader_Unread(TokenReader *reader)
{
    if (reader->tokenStart) {
        reader->position = reader->quoted ? reader->tokenStart - 1 : reader->tokenStart;
    }
    reader->token[0] = 0;
    reader->tokenLength = 0;
    reader->quoted = 0;
}

void TokenReader_Error(TokenReader *reader, int32_t number, ...)
{
    // An error in a file the link reads (a command file, a module-definition
    // file) fails the link: going on with half-read settings or exports
    // would write an image that is not what was asked for.
    if (reader->displayName)
        linkError = 1;
    va_list args;
    va_start(args, number);
    Report(reader, 2, number, &args);
    va_end(args);
}

void TokenReader_Warning(TokenReader *reader, int32_t number, ...)
{
    va_list args;
    va_start(args, number);
    Report(reader, 1, number, &args);
    va_end(args);
}

// ---- tracked files ------------------------------------------------------

void LinkUtil_InitTrackedFiles()
{
    // The nodes are forgotten, not closed, so LinkUtil_CloseAllTrackedFiles has to run before this
    // if files are still open.
    gTrackedFiles = nullptr;
    for (auto &tracked : gOutputs)
        OS_DiscardOutput(&tracked->out);
    gOutputs.clear();
}

namespace {

void Track(int descriptor)
{
    TrackedFile *node = gTrackedFiles;
    while (node && node->descriptor != 0)
        node = node->next;
    if (!node) {
        node = static_cast<TrackedFile *>(Mem_GlobalAlloc(sizeof(TrackedFile)));
        node->next = gTrackedFiles;
        gTrackedFiles = node;
    }
    node->descriptor = descriptor;
}

bool IsOutput(int descriptor)
{
    for (auto &tracked : gOutputs)
        if (tracked->out.fd == descriptor)
            return true;
    return false;
}

}  // namespace

int LinkUtil_CreateTrackedFile(const char *path, int *descriptor, uint32_t, uint32_t)
{
    auto tracked = std::make_unique<TrackedOutput>();
    tracked->path = path;
    int err = OS_OpenOutput(path, 0, &tracked->out);
    if (err) {
        *descriptor = -1;
        return err;
    }
    *descriptor = tracked->out.fd;
    // The move leaves tracked empty, so the descriptor has to be taken from it before this.
    gOutputs.push_back(std::move(tracked));
    return 0;
}

int LinkUtil_OpenTrackedFile(const char *path, int *descriptor)
{
    int err = PluginOS_OpenRead(path, descriptor);
    if (err == 0)
        Track(*descriptor);
    return err;
}

int LinkUtil_CloseTrackedFile(int descriptor)
{
    // An output stays open until the request ends.
    if (IsOutput(descriptor))
        return 0;
    for (TrackedFile *node = gTrackedFiles; node; node = node->next)
        if (node->descriptor == descriptor) {
            // Freed before the close, so that even a failed close leaves no stale number for
            // LinkUtil_CloseAllTrackedFiles to close again.
            node->descriptor = 0;
            return PluginOS_Close(descriptor);
        }
    return descriptor;
}

void LinkUtil_CloseAllTrackedFiles()
{
    for (TrackedFile *node = gTrackedFiles; node; node = node->next)
        if (node->descriptor != 0) {
            PluginOS_Close(node->descriptor);
            node->descriptor = 0;
        }
    // Drops only what is still staged: after a successful LinkUtil_FinishOutputs the list is empty
    // and nothing is lost.
    LinkUtil_FinishOutputs(false);
}

namespace {

bool Commit(OSOutputFile *out)
{
    // Copied first, so the message does not depend on what the commit leaves in out.
    std::string path = out->target;
    int err = OS_CommitOutput(out);
    if (err) {
        linkError = 1;
        Linker_ReportWithLine(2, kLinkMsgErrorWriting, Msg_ErrnoText(err), path.c_str());
    }
    return err == 0;
}

}  // namespace

// Goes in order of creation, and the first failed commit turns the rest into discards. With three
// outputs and a failure at the second, the first stays in place, the third is dropped and the
// result is false.
bool LinkUtil_FinishOutputs(bool keep)
{
    bool ok = true;
    for (auto &tracked : gOutputs) {
        if (keep && ok)
            ok = Commit(&tracked->out);
        else
            OS_DiscardOutput(&tracked->out);
    }
    gOutputs.clear();
    return ok;
}

// The path must be spelled as it was given to LinkUtil_CreateTrackedFile; one that is not staged
// counts as success.
bool LinkUtil_FinishOutput(const char *path)
{
    for (auto it = gOutputs.begin(); it != gOutputs.end(); ++it)
        if ((*it)->path == path) {
            bool ok = Commit(&(*it)->out);
            // Once removed, the output is out of reach of a later LinkUtil_FinishOutputs, so a
            // request that fails afterwards no longer takes it back.
            gOutputs.erase(it);
            return ok;
        }
    return true;
}

// ---- helpers ------------------------------------------------------------

char *LinkUtil_DuplicateString(const char *text)
{
    // The copy is pool memory and must not be passed to LinkUtil_FreeString, which uses std::free.
    size_t length = std::strlen(text);
    char *copy = static_cast<char *>(Mem_GlobalAlloc(uint32_t(length + 1)));
    std::memcpy(copy, text, length + 1);
    return copy;
}

void LinkUtil_CopyCountedString(uint8_t *destination, const uint8_t *source)
{
    // The first byte is the length: 3 'a' 'b' 'c' copies 4 bytes. The destination needs room for
    // up to 256, and no terminator is added.
    std::memcpy(destination, source, size_t(source[0]) + 1);
}

// Compares at most n characters, so "LIB" and "library" are equal for n = 3. A string that ends
// early differs there or ends the loop, so nothing past its terminator is read.
int LinkUtil_CompareNoCaseN(const char *a, const char *b, uint32_t n)
{
    for (uint32_t i = 0; i < n; i++) {
        int ca = std::tolower((unsigned char)a[i]);
        int cb = std::tolower((unsigned char)b[i]);
        if (ca != cb)
            return ca - cb;
        if (ca == 0)
            return 0;
    }
    return 0;
}

int LinkUtil_CopyFileData(int source, int destination, uint32_t *size)
{
    uint32_t total = 0;
    if (int err = PluginOS_GetSize(source, &total))
        return err;
    // Set before copying, so the caller has the size even when the copy then fails.
    if (size)
        *size = total;
    if (total == 0)
        return 0;
    uint32_t chunk = total;
    PluginOSHandle buffer = nullptr;
    // Halves the buffer until one can be had and gives up below 257 bytes. A 200-byte file whose
    // first allocation fails therefore ends with ENOMEM at once.
    while (!(buffer = PluginOS_NewHandle(int32_t(chunk)))) {
        chunk /= 2;
        if (chunk < 257)
            return ENOMEM;
    }
    PluginOS_HLock(buffer);
    int err = 0;
    for (uint32_t done = 0; done < total && !err;) {
        // The last piece is the remainder: 10 bytes with a chunk of 4 go as 4, 4 and 2.
        uint32_t n = total - done < chunk ? total - done : chunk;
        err = PluginOS_Read(source, buffer->master, n);
        if (!err)
            err = PluginOS_Write(destination, buffer->master, n);
        done += n;
    }
    PluginOS_HUnlock(buffer);
    PluginOS_DisposeHandle(buffer);
    return err;
}

// Builds a heap string, starting a new one from null. The caller must replace its pointer with the
// result, since realloc may move the block. One call adds at most 1023 characters; the rest is
// cut.
char *LinkUtil_AppendFormat(char *string, const char *format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    size_t old = string ? std::strlen(string) : 0;
    size_t add = std::strlen(text);
    char *grown = static_cast<char *>(std::realloc(string, old + add + 1));
    // realloc leaves the old block intact on failure, so the caller keeps its string without the
    // addition.
    if (!grown)
        return string;
    std::memcpy(grown + old, text, add + 1);
    return grown;
}

void LinkUtil_FreeString(char *string) { std::free(string); }

// Ends the life of a string built with LinkUtil_AppendFormat: the old pointer is dead afterwards,
// and null becomes an empty pool string.
char *LinkUtil_MoveToPool(char *string)
{
    char *copy = LinkUtil_DuplicateString(string ? string : "");
    std::free(string);
    return copy;
}
