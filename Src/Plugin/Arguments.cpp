#include "Src/Plugin/Arguments.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "Src/Library/PluginAPI.h"
#include "Src/OSLib/MemUtils.h"
#include "Src/OSLib/Posix.h"
#include "Src/Plugin/ParserErrors.h"

uint8_t ArgCompatMode = SYNTAX_NATIVE;
ArgSyntax argSyntax = {};

namespace {

constexpr int kPieceSize = 4096;  // longest argument piece, in characters, plus one
constexpr int kGrowth = 16;

// The token list. `capacity + kGrowth` records are always allocated, so that
// `Tok_Cut` can append its two marks without moving the array. The capacity
// doubles, so a long command line costs linear time.
ArgToken *tokens = nullptr;
int tokenCount = 0;
int tokenCapacity = 0;
int cursor = 0;

bool debugMode = false;
bool tokenizeFailed = false;

// Per-command-line state of the splitter.
bool optionPending = false;
bool separatorSeen = false;

// The response file being read: its text (with a NUL appended) and the read
// position. Words are cut out of the text in place.
bool inResponse = false;
OSFileHandle responseFile;
char *responseCursor = nullptr;

const char *kindName(uint16_t kind)
{
    switch (kind) {
    case TOK_END_OF_LINE: return "end of command line";
    case TOK_END_OF_ARG: return "end of argument";
    case TOK_OPTION: return "option";
    case TOK_EQUALS: return ArgCompatMode == SYNTAX_VCSTYLE ? "colon or equals" : "equals";
    case TOK_COMMA: return "comma";
    default: return "<error>";
    }
}

void pushRaw(uint16_t kind, const char *text)
{
    if (tokenCount >= tokenCapacity) {
        tokenCapacity = tokenCapacity ? 2 * tokenCapacity : kGrowth;
        tokens =
            static_cast<ArgToken *>(xrealloc("argument list", tokens, sizeof(ArgToken) * (tokenCapacity + kGrowth)));
    }
    tokens[tokenCount].kind = kind;
    tokens[tokenCount].text = text ? xstrdup(text) : nullptr;
    ++tokenCount;
}

void dropLast()
{
    --tokenCount;
    xfree(tokens[tokenCount].text);
    tokens[tokenCount].text = nullptr;
}

void selectSyntax()
{
    switch (ArgCompatMode) {
    case SYNTAX_NATIVE: argSyntax = {"-", ',', '=', '=', '@', "", " "}; break;
    case SYNTAX_VCSTYLE: argSyntax = {"/-", ',', '=', ':', '@', "", ":"}; break;
    case SYNTAX_CUSTOM:
        if (!argSyntax.optionChars)
            argSyntax.optionChars = "-";
        if (!argSyntax.commaChar)
            argSyntax.commaChar = ',';
        if (!argSyntax.equalsChar)
            argSyntax.equalsChar = '=';
        if (!argSyntax.separatorChar)
            argSyntax.separatorChar = '=';
        if (!argSyntax.responseChar && (!argSyntax.responsePrefix || !*argSyntax.responsePrefix))
            argSyntax.responseChar = '@';
        if (!argSyntax.responsePrefix)
            argSyntax.responsePrefix = "";
        if (!argSyntax.helpSeparator)
            argSyntax.helpSeparator = " ";
        break;
    default: CLPFatalError("Unknown parser compatibility type (%d)\n", ArgCompatMode);
    }
}

// ---- response files ---------------------------------------------------------

void reportError(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    CLPReportErrorV(format, args);
    va_end(args);
}

bool isBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// Skips white space and comment lines up to the start of the next word.
void skipToWord()
{
    char *p = responseCursor;
    for (;;) {
        while (*p && isBlank(*p))
            ++p;
        if (*p != '#')
            break;
        while (*p && *p != '\n' && *p != '\r')
            ++p;
        while (*p == '\n' || *p == '\r')
            ++p;
    }
    responseCursor = p;
}

char *readResponseWord()
{
    char *p = responseCursor;
    if (p[0] == '\\' && p[1] == '#')
        ++p;  // "\#" starts a word with a literal '#'
    char *word = responseCursor;
    char *w = word;
    bool quoted = false;
    while (*p) {
        if (!quoted && isBlank(*p))
            break;
        if (*p == '"') {
            quoted = !quoted;
            ++p;
            continue;
        }
        if (*p == '\\' && (p[1] == '"' || p[1] == ' ' || p[1] == '\r' || p[1] == '\n')) {
            *w++ = p[1];
            p += 2;
            continue;
        }
        *w++ = *p++;
    }
    bool atBlank = *p != 0;
    if (atBlank)
        ++p;
    *w = 0;
    responseCursor = p;
    if (atBlank)
        skipToWord();
    return word;
}

bool openResponseFile(const char *name)
{
    OSSpec spec;
    int err = OS_MakeFileSpec(name, &spec);
    if (!err)
        err = OS_OpenFileHandle(&spec, nullptr, false, &responseFile);
    if (!err) {
        err = OS_AppendHandle(&responseFile.hand, "", 1);
        void *data = nullptr;
        uint32_t size = 0;
        if (!err)
            err = OS_LockFileHandle(&responseFile, &data, &size);
        if (!err && std::memchr(data, 0, size - 1)) {
            // Everything after the NUL would be dropped without a word.
            OS_UnlockFileHandle(&responseFile);
            OS_CloseFileHandle(&responseFile);
            reportError("Response file '%s' contains a NUL byte", name);
            return false;
        }
        if (err) {
            OS_CloseFileHandle(&responseFile);
        } else {
            responseCursor = static_cast<char *>(data);
            inResponse = true;
            skipToWord();
            return true;
        }
    }
    CLPOSAlert(74, err, "response ", name);
    return false;
}

void closeResponseFile()
{
    OS_UnlockFileHandle(&responseFile);
    OS_CloseFileHandle(&responseFile);
    inResponse = false;
    responseCursor = nullptr;
}

// ---- splitting one argument -------------------------------------------------

bool isOptionChar(char c) { return c && argSyntax.optionChars && std::strchr(argSyntax.optionChars, c) != nullptr; }

bool isSeparatorChar(char c)
{
    return c == argSyntax.commaChar || c == argSyntax.equalsChar || c == argSyntax.separatorChar;
}

void splitArgument(const char *arg)
{
    char piece[kPieceSize];
    int length = 0;
    bool tooLong = false;
    separatorSeen = false;

    auto store = [&](char c) {
        if (length < kPieceSize - 1) {
            piece[length++] = c;
            return;
        }
        if (!tooLong) {
            size_t total = std::strlen(arg);
            CLPReportError(2, arg, arg + (total > 16 ? total - 16 : 0), kPieceSize);
            tooLong = true;
        }
    };

    const char *p = arg;
    if (arg[0] && arg[1] && isOptionChar(arg[0])) {
        if (optionPending)
            Tok_Append(TOK_END_OF_ARG, nullptr);
        store(arg[1]);
        p = arg + 2;
        optionPending = true;
    } else {
        optionPending = false;
    }

    for (; *p; ++p) {
        char c = *p;
        if (c == '\\' && p[1] && isSeparatorChar(p[1])) {
            store(p[1]);
            ++p;
            continue;
        }
        if (ArgCompatMode == SYNTAX_VCSTYLE && c == ':' && p[1] == '\\') {
            store(c);
            continue;
        }
        if (isSeparatorChar(c)) {
            piece[length] = 0;
            if (optionPending)
                Tok_Append(TOK_OPTION, piece);
            Tok_Append(TOK_TEXT, piece);
            Tok_Append(c == argSyntax.commaChar ? TOK_COMMA : TOK_EQUALS, nullptr);
            length = 0;
            optionPending = false;
            separatorSeen = true;
            continue;
        }
        store(c);
    }

    piece[length] = 0;
    if (optionPending && length > 0) {
        Tok_Append(TOK_OPTION, piece);
        Tok_Append(TOK_TEXT, piece + 1);
    } else {
        Tok_Append(TOK_TEXT, piece);
        Tok_Append(TOK_END_OF_ARG, nullptr);
    }
}

}  // namespace

// ---- the token stream -------------------------------------------------------

void Tok_Tokenize(int argc, char **argv)
{
    Tok_Free();
    debugMode = false;
    tokenizeFailed = false;
    if (argc > 1 && std::strcmp(argv[1], "--parser-debug") == 0) {
        debugMode = true;
        for (int i = 1; i + 1 < argc; ++i)
            argv[i] = argv[i + 1];
        --argc;
        argv[argc] = nullptr;
    }
    selectSyntax();

    if (debugMode) {
        std::printf("Incoming arguments: \n");
        for (int i = 0; i < argc; ++i)
            std::printf("[%s] ", argv[i]);
        std::printf("\n");
    }

    int index = 1;
    inResponse = false;
    optionPending = false;
    separatorSeen = false;

    const char *prefix = argSyntax.responsePrefix ? argSyntax.responsePrefix : "";
    size_t prefixLength = std::strlen(prefix);

    for (;;) {
        if (inResponse && !*responseCursor)
            closeResponseFile();
        if (!inResponse && index >= argc)
            break;

        char *arg;
        if (inResponse) {
            arg = readResponseWord();
        } else {
            arg = argv[index++];
            if (!arg)
                arg = const_cast<char *>("");
            char rc = argSyntax.responseChar;
            if (rc && arg[0] == '\\' && arg[1] == rc) {
                ++arg;
            } else {
                const char *name = nullptr;
                if (rc && arg[0] == rc)
                    name = arg + 1;
                else if (prefixLength && std::strlen(arg) > prefixLength && strncasecmp(arg, prefix, prefixLength) == 0)
                    name = arg + prefixLength;
                if (name) {
                    if (const char *eq = std::strchr(name, '='))
                        name = eq + 1;
                    if (!openResponseFile(name)) {
                        tokenizeFailed = true;
                        break;
                    }
                    continue;
                }
            }
        }

        if (debugMode)
            std::fprintf(stderr, "Got arg = '%s'\n", arg ? arg : "<NULL>");
        splitArgument(arg);
    }
    if (inResponse)
        closeResponseFile();

    if (optionPending || separatorSeen)
        Tok_Append(TOK_END_OF_ARG, nullptr);
    Tok_Append(TOK_END_OF_LINE, nullptr);
    cursor = 0;

    if (debugMode)
        for (int i = 0; i < tokenCount; ++i)
            std::printf("TOKEN:  '%s'\n", Tok_Describe(&tokens[i]));
}

bool Tok_Failed() { return tokenizeFailed; }

void Tok_Append(uint16_t kind, const char *text)
{
    if (tokenCount >= 2 && tokens[tokenCount - 1].kind == TOK_TEXT && tokens[tokenCount - 1].text &&
        !tokens[tokenCount - 1].text[0]) {
        uint16_t before = tokens[tokenCount - 2].kind;
        if (kind == TOK_END_OF_ARG && (before == TOK_EQUALS || before == TOK_COMMA)) {
            bool optionName =
                tokenCount >= 4 && tokens[tokenCount - 4].kind == TOK_OPTION && tokens[tokenCount - 3].kind == TOK_TEXT;
            if (!optionName) {
                if (debugMode)
                    std::printf("Coalescing args with '%s'\n", kindName(before));
                dropLast();
                dropLast();
                pushRaw(before, nullptr);
                return;
            }
        } else if ((kind == TOK_EQUALS || kind == TOK_COMMA) && before == TOK_END_OF_ARG) {
            if (debugMode)
                std::printf("Coalescing args, removing '%s'\n", kindName(TOK_END_OF_ARG));
            dropLast();
            dropLast();
        }
    }
    pushRaw(kind, text);
}

void Tok_Free()
{
    // A parse left through its recovery point may still hold a response file.
    if (inResponse)
        closeResponseFile();
    for (int i = 0; i < tokenCount; ++i)
        xfree(tokens[i].text);
    xfree(tokens);
    tokens = nullptr;
    tokenCount = 0;
    tokenCapacity = 0;
    cursor = 0;
}

void Tok_Rewind() { cursor = 0; }

ArgToken *Tok_Current() { return cursor < tokenCount ? &tokens[cursor] : nullptr; }

ArgToken *Tok_Advance()
{
    if (cursor < tokenCount)
        ++cursor;
    return Tok_Current();
}

ArgToken *Tok_Take()
{
    if (cursor >= tokenCount)
        return nullptr;
    return &tokens[cursor++];
}

ArgToken *Tok_Back()
{
    if (cursor <= 0)
        return nullptr;
    --cursor;
    return Tok_Current();
}

bool Tok_AtEnd()
{
    ArgToken *tok = Tok_Current();
    return !tok || tok->kind == TOK_END_OF_LINE;
}

void Tok_Cut(ArgToken *token)
{
    int from = static_cast<int>(token - tokens);
    if (from < 0 || from > tokenCount)
        return;
    while (tokenCount > from)
        dropLast();
    // The array always has room for these two beyond its capacity.
    tokens[tokenCount++] = {TOK_END_OF_ARG, nullptr};
    tokens[tokenCount++] = {TOK_END_OF_LINE, nullptr};
    cursor = from;
}

const char *Tok_Describe(const ArgToken *token)
{
    if (token->kind == TOK_TEXT)
        return token->text ? token->text : "";
    return kindName(token->kind);
}

char *Tok_CopyText(const ArgToken *token, char *buffer, int size, bool warn)
{
    const char *source = (token->kind == TOK_TEXT || token->kind == TOK_OPTION) ? (token->text ? token->text : "")
                                                                                : kindName(token->kind);
    size_t length = std::strlen(source);
    size_t limit = static_cast<size_t>(size - 1);
    if (length >= static_cast<size_t>(size)) {
        std::memcpy(buffer, source, limit);
        buffer[limit] = 0;
        if (warn) {
            size_t tail = size < 32 ? static_cast<size_t>(size) : 32;
            CLPWarning(56, buffer, source + length - tail, size);
        }
    } else {
        std::memcpy(buffer, source, length + 1);
    }
    return buffer;
}

int Tok_Count() { return tokenCount; }

int Tok_Capacity() { return tokenCapacity; }

ArgToken *Tok_At(int index) { return index >= 0 && index < tokenCount ? &tokens[index] : nullptr; }

// ---- argument vectors -------------------------------------------------------

void ArgList_Init(ArgList *list)
{
    list->capacity = 16;
    list->argv = static_cast<char **>(xcalloc("command line", sizeof(char *) * (list->capacity + 1)));
    list->last = 1;
}

void ArgList_NewSlot(ArgList *list)
{
    if (!list->argv)
        ArgList_Init(list);
    if (list->last + 1 > list->capacity) {
        int old = list->capacity;
        list->capacity = old ? 2 * old : 16;
        list->argv = static_cast<char **>(xrealloc("command line", list->argv, sizeof(char *) * (list->capacity + 1)));
        for (int i = old + 1; i <= list->capacity; ++i)
            list->argv[i] = nullptr;
    }
    ++list->last;
    list->argv[list->last] = nullptr;
}

namespace {

void appendToSlot(ArgList *list, const char *text)
{
    char *&slot = list->argv[list->last];
    if (!slot) {
        slot = xstrdup(text);
        return;
    }
    size_t have = std::strlen(slot), add = std::strlen(text);
    slot = static_cast<char *>(xrealloc("command line", slot, have + add + 1));
    std::memcpy(slot + have, text, add + 1);
}

}  // namespace

void Arg_ToArgv(ArgList *list, uint16_t kind, const char *text)
{
    uint16_t base = kind & 0x7FFF;
    switch (base) {
    case TOK_END_OF_LINE: ArgList_NewSlot(list); break;
    case TOK_END_OF_ARG:
        if (list->argv && list->argv[list->last])
            ArgList_NewSlot(list);
        break;
    case TOK_TEXT:
        if (!list->argv)
            ArgList_Init(list);
        if (kind & ARG_INSERT_FIRST) {
            ArgList_NewSlot(list);
            for (int i = list->last; i > 1; --i)
                list->argv[i] = list->argv[i - 1];
            list->argv[1] = xstrdup(text ? text : "");
        } else {
            appendToSlot(list, text ? text : "");
        }
        break;
    case TOK_OPTION:
    case TOK_EQUALS:
    case TOK_COMMA:
        if (!list->argv)
            ArgList_Init(list);
        appendToSlot(list, base == TOK_OPTION ? "-" : base == TOK_EQUALS ? "=" : ",");
        break;
    default: CLPFatalError("Unknown token (%d)", base);
    }
}

void ArgList_Export(const ArgList *list, KXArgVector *out)
{
    int count = 1;
    if (list->argv)
        while (count <= list->capacity && list->argv[count])
            ++count;
    out->argc = count;
    out->argv = list->argv;
    out->word3 = nullptr;
}

void ArgList_Free(ArgList *list)
{
    if (list->argv) {
        for (int i = 1; i <= list->last && i <= list->capacity; ++i)
            xfree(list->argv[i]);
        xfree(list->argv);
    }
    list->argv = nullptr;
    list->last = 0;
    list->capacity = 0;
}
