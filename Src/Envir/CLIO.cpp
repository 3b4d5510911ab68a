#include "Src/OSLib/Assert.h"
#include "Src/Envir/CLIO.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "Src/CLMessages.h"
#include "Src/OSLib/MacFileTypes.h"
#include "Src/OSLib/MemUtils.h"
#include "Src/OSLib/OutputFile.h"
#include "Src/OSLib/StringUtils.h"
#include "Src/Plugins/CLPlugins.h"

namespace {

// Process-wide console state.
struct ConsoleState {
    uint8_t notInteractive;
    volatile sig_atomic_t userBreak;
    int16_t errorCount;
    int16_t warningCount;
    uint8_t errorsSuppressed;
    uint8_t warningsSuppressed;
    OSSpec lastSourceFile;
    OSSpec lastErrorFile;
    uint8_t lastSourceFileValid;
    uint8_t lastErrorFileValid;
    char caretLine[256];
};

ConsoleState gConsole;

constexpr int kStreamBufferSize = 8192;
char gStdoutBuffer[kStreamBufferSize];
char gStderrBuffer[kStreamBufferSize];

// Labels by message kind.
const char *const kKindLabel[] = {"", "Note", "Warning", "Error", "Alert", "Status"};
const char *const kGCCSuffix[] = {"", " note", " warning", "", " alert", " status"};
const char *const kMSVSWord[] = {"", "info", "warning", "error", "alert", "status"};

const char *KindText(const char *const *table, int16_t kind) { return kind >= 0 && kind <= 5 ? table[kind] : ""; }

[[noreturn]] void AssertionFailed(const char *expr, const char *func, unsigned line)
{
    OS_AssertFailed("Src/Envir/CLIO", line, func, expr);
}

// The user-break handler may interrupt stdio anywhere, so it only touches
// the flag and writes with write(2).
void WriteFromSignal(int fd, const char *text)
{
    size_t left = std::strlen(text);
    while (left > 0) {
        ssize_t n = ::write(fd, text, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        text += n;
        left -= size_t(n);
    }
}

void CLUserBreakHandler(int)
{
    int savedErrno = errno;
    // An error-kind text: stdout only when every kind is routed there.
    int fd = gPanels.cmdline.stderr2stdout == 1 ? STDOUT_FILENO : STDERR_FILENO;
    if (!gConsole.userBreak) {
        WriteFromSignal(fd, "\nUser break, cancelling...\n");
        gConsole.userBreak = 1;
    } else {
        WriteFromSignal(fd, "\nUser break, terminating!\n");
        ::_exit(2);
    }
    errno = savedErrno;
}

void CLCrashHandler(int)
{
    // Stop at the failing call with a memory fault; raise() is
    // async-signal-safe, unlike a deliberate null store that the compiler
    // may remove.
    ::signal(SIGSEGV, SIG_DFL);
    ::raise(SIGSEGV);
}

int TerminalWidth() { return gPanels.environment.cols; }

bool WordWrapOn() { return !gPanels.cmdline.noWrapOutput && TerminalWidth() > 0; }

bool IndentOff() { return gPanels.environment.noContinuationIndent != 0; }

// ---------------------------------------------------------------------------
// Message builder

struct MessageBuffer {
    char *data;
    int32_t length;
    int32_t capacity;
    int16_t column;
    uint8_t callerStorage;
    const char *indent;
};

void MessageBuffer_Grow(MessageBuffer *mb, int32_t capacity)
{
    if (mb->callerStorage) {
        char *block = static_cast<char *>(xmalloc("message buffer", size_t(capacity)));
        std::memcpy(block, mb->data, size_t(mb->length));
        mb->data = block;
        mb->callerStorage = 0;
    } else {
        mb->data = static_cast<char *>(xrealloc("message buffer", mb->data, size_t(capacity)));
    }
    mb->capacity = capacity;
}

void MessageBuffer_AddChar(MessageBuffer *mb, char c)
{
    if (mb->length >= mb->capacity)
        MessageBuffer_Grow(mb, mb->capacity > 0 ? mb->capacity * 2 : 256);
    mb->data[mb->length++] = c;
}

void MessageBuffer_AddIndent(MessageBuffer *mb)
{
    int32_t len = int32_t(std::strlen(mb->indent));
    if (mb->length + len >= mb->capacity)
        MessageBuffer_Grow(mb, len + 2 * (mb->capacity > 0 ? mb->capacity : 128));
    std::memcpy(mb->data + mb->length, mb->indent, size_t(len));
    mb->length += len;
    mb->column = int16_t(len);
}

void MessageBuffer_Wrap(MessageBuffer *mb)
{
    int width = TerminalWidth();
    if (!WordWrapOn() || !mb->indent)
        return;
    int indentLen = int(std::strlen(mb->indent));
    if (indentLen > width / 2)
        return;

    char held[256];
    int count = 0;
    if (!(width - 1 <= 0)) {
        while (mb->column > indentLen) {
            char c = mb->data[mb->length - 1];
            if (c == ' ' || c == '/' || c == '-')
                break;
            held[count++] = c;
            mb->length--;
            mb->column--;
            if (count == width - 1 || count == int(sizeof held))
                break;
        }
        // A word longer than the line: cut it at the width.
        if (mb->column <= indentLen && mb->column < width - 1 && count > 0) {
            while (count > 0 && mb->column < width - 1) {
                MessageBuffer_AddChar(mb, held[--count]);
                mb->column++;
            }
        }
    }
    MessageBuffer_AddChar(mb, '\n');
    mb->column = 0;
    if (!IndentOff())
        MessageBuffer_AddIndent(mb);
    while (count > 0) {
        MessageBuffer_AddChar(mb, held[--count]);
        mb->column++;
    }
}

void MessageBuffer_LineBreak(MessageBuffer *mb)
{
    if (!mb->indent) {
        MessageBuffer_AddChar(mb, ' ');
        mb->column++;
        return;
    }
    MessageBuffer_AddChar(mb, '\n');
    mb->column = 0;
    if (!IndentOff())
        MessageBuffer_AddIndent(mb);
}

// ---------------------------------------------------------------------------
// Message layout helpers

// The line of the message, cut out of the source text; control and
// non-ASCII bytes become spaces. Freed by the caller with xfree.
char *MakeSourceLine(const CLMessageRef *ref)
{
    const char *text = ref->sourceline;
    if (!text || !*text) {
        char *empty = static_cast<char *>(xmalloc("text buffer", 1));
        empty[0] = 0;
        return empty;
    }
    int32_t textLen = int32_t(std::strlen(text));
    int32_t first = ref->tokenoffset;
    if (first < 0)
        first = 0;
    if (first > textLen)
        first = textLen;
    int32_t last = ref->tokenlength < 1 ? first : first + ref->tokenlength - 1;
    if (last > textLen)
        last = textLen;

    int32_t start = first;
    while (start > 0 && text[start - 1] != '\r')
        start--;
    int32_t end = last;
    while (end < textLen && text[end] != '\r' && text[end] != '\n')
        end++;

    int32_t len = end - start;
    char *line = static_cast<char *>(xmalloc("text buffer", size_t(len) + 1));
    for (int32_t i = 0; i < len; i++) {
        unsigned char c = static_cast<unsigned char>(text[start + i]);
        line[i] = (c < 0x20 || c > 0x7F) ? ' ' : char(c);
    }
    line[len] = 0;
    return line;
}

const char *MakeCaretLine(const CLMessageRef *ref)
{
    char *out = gConsole.caretLine;
    out[0] = 0;
    int width = TerminalWidth();
    int32_t column = width > 0 ? ref->tokenoffset % width : ref->tokenoffset;
    if (column < 0 || column > 255)
        return out;
    int n = ref->tokenlength < 1 ? 1 : ref->tokenlength;
    int len = 0;
    for (int i = 0; i < column && len < 255; i++)
        out[len++] = ' ';
    for (int i = 0; i < n && len < 255; i++)
        out[len++] = '^';
    out[len] = 0;
    return out;
}

const char *CLToolLabel(Plugin *plugin)
{
    if (!plugin)
        return "Driver";
    switch (Plugin_GetPluginType(plugin)) {
    case KXDROPINLINKERTYPE: return "Linker";
    case KXDROPINPARSERTYPE: return "Usage";
    case KXDROPINDRIVERTYPE: return "Driver";
    case KXDROPINCOMPILERTYPE: {
        OSType lang = Plugin_GetDropInFlags(plugin, nullptr)->edit_language;
        if (lang == MakeOSType('c', '+', '+', ' ') || lang == MakeOSType('p', 'a', 's', 'c'))
            return "Compiler";
        if (lang == MakeOSType('A', 's', 'm', ' ') || lang == MakeOSType('M', 'A', 's', 'm'))
            return "Assembler";
        const ObjectFlags *of = plugin->cl_cb ? Plugin_CL_GetObjectFlags(plugin) : nullptr;
        uint32_t objectFlags = of ? of->flags : 0;
        if ((objectFlags & 0x80000000u) && !(objectFlags & 0x40000000u))
            return "Compiler";
        if (Plugins_MatchTarget(nullptr, gMain.cpu, gMain.os, gMain.pluginType, gMain.language) != plugin)
            return "Importer";
        return "Compiler";
    }
    default: return "Driver";
    }
}

const char *WhileVerb(Plugin *plugin)
{
    switch (plugin ? Plugin_GetPluginType(plugin) : 0) {
    case KXDROPINLINKERTYPE: return "linking";
    case KXDROPINCOMPILERTYPE: return "compiling";
    case KXDROPINPARSERTYPE: return "parsing";
    default: return "processing";
    }
}

struct PathText {
    char text[256];
};

PathText RelativePath(const OSSpec *spec)
{
    PathText p;
    OS_SpecToStringRelative(spec, nullptr, p.text, sizeof p.text);
    return p;
}

PathText FullPath(const OSSpec *spec)
{
    PathText p;
    OS_SpecToString(spec, p.text, sizeof p.text);
    return p;
}

// Which of the two files changed since the last message; records them.
struct FileChanges {
    bool same;
    bool errorChanged;
    bool sourceChanged;
};

FileChanges UpdateFileRecords(const CLMessageRef *ref)
{
    FileChanges fc;
    fc.same = OS_EqualSpec(&ref->sourcefile, &ref->errorfile);
    fc.errorChanged = !gConsole.lastErrorFileValid || !OS_EqualSpec(&gConsole.lastErrorFile, &ref->errorfile);
    fc.sourceChanged = !gConsole.lastSourceFileValid || !OS_EqualSpec(&gConsole.lastSourceFile, &ref->sourcefile);
    if (fc.errorChanged) {
        gConsole.lastErrorFile = ref->errorfile;
        gConsole.lastErrorFileValid = 1;
    }
    if (fc.sourceChanged) {
        gConsole.lastSourceFile = ref->sourcefile;
        gConsole.lastSourceFileValid = 1;
    }
    return fc;
}

// Text is built once per message from the caller's template and arguments.
char *BuildText(char *buffer, int32_t size, const char *indent, const char *format, va_list args)
{
    va_list copy;
    va_copy(copy, args);
    char *text = CLVBuildMessage(buffer, size, indent, format, copy);
    va_end(copy);
    return text;
}

void FreeText(char *text, const char *buffer)
{
    if (text != buffer)
        xfree(text);
}

// Formats into a fixed buffer, cutting what does not fit.
__attribute__((format(printf, 3, 4))) void FormatInto(char *buffer, size_t size, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, size, format, args);
    va_end(args);
}

void PrintLines(int16_t kind, const char *text)
{
    while (*text) {
        const char *nl = std::strchr(text, '\n');
        int len = nl ? int(nl - text) : int(std::strlen(text));
        CLPrintType(kind, "%.*s\n", len, text);
        text += len;
        if (nl)
            text++;
    }
}

void Style_Std(Plugin *plugin, const CLMessageRef *ref, const char *sourceLine, int16_t kind, const char *format,
               va_list args)
{
    char buffer[256];
    char *text = BuildText(buffer, sizeof buffer, "#   ", format, args);
    const char *prog = GetProgramName();
    const char *tool = CLToolLabel(plugin);

    if (!ref) {
        if (kind != messagetypeStatus)
            CLPrintType(kind, "### %s %s %s:\n", prog, tool, KindText(kKindLabel, kind));
        CLPrintDispatch(kind, text);
        FreeText(text, buffer);
        return;
    }

    CLPrintType(kind, "### %s %s:\n", prog, tool);
    FileChanges fc = UpdateFileRecords(ref);
    char header[600];
    header[0] = 0;
    auto fileLine = [&]() {
        FormatInto(header, sizeof header, "#%8s: %s\n", fc.same ? "File" : "In", RelativePath(&ref->errorfile).text);
        CLPrintDispatch(kind, header);
    };
    auto fromLine = [&]() {
        FormatInto(header, sizeof header, "# %7s: %s\n", "From", RelativePath(&ref->sourcefile).text);
        CLPrintDispatch(kind, header);
    };
    if (fc.errorChanged) {
        fileLine();
        if (fc.sourceChanged && !fc.same)
            fromLine();
    } else if (fc.sourceChanged) {
        if (fc.same)
            fileLine();
        else
            fromLine();
    }
    if (header[0]) {
        size_t len = std::strlen(header);
        for (size_t i = 2; i < len; i++)
            header[i] = '-';
        int width = TerminalWidth();
        if (width > 0 && len > size_t(width - 1))
            header[width - 1] = 0;
        CLPrintType(kind, "%s\n", header);
    }
    CLPrintType(kind, "#%8d: %s\n", int(ref->linenumber), sourceLine);
    CLPrintType(kind, "#%8s: %s\n", KindText(kKindLabel, kind), MakeCaretLine(ref));
    CLPrintDispatch(kind, text);
    FreeText(text, buffer);
}

void Style_GCC(Plugin *, const CLMessageRef *ref, const char *sourceLine, int16_t kind, const char *format,
               va_list args)
{
    char prefix[256];
    const char *suffix = KindText(kGCCSuffix, kind);
    if (ref) {
        PathText path = RelativePath(&ref->errorfile);
        if (*suffix)
            FormatInto(prefix, sizeof prefix, "%s:%d:%s: ", path.text, int(ref->linenumber), suffix);
        else
            FormatInto(prefix, sizeof prefix, "%s:%d: ", path.text, int(ref->linenumber));
    } else if (kind == messagetypeStatus) {
        prefix[0] = 0;
    } else if (*suffix) {
        FormatInto(prefix, sizeof prefix, "%s:%s: ", GetProgramName(), suffix);
    } else {
        FormatInto(prefix, sizeof prefix, "%s: ", GetProgramName());
    }

    char buffer[256];
    char *text = BuildText(buffer, sizeof buffer, prefix, format, args);
    bool showSource = ref && sourceLine && *sourceLine &&
                      (std::strstr(text, "preprocessor #warning") || std::strstr(text, " preprocessor #error"));
    const char *p = text;
    bool first = true;
    while (*p) {
        const char *nl = std::strchr(p, '\n');
        int len = nl ? int(nl - p) : int(std::strlen(p));
        CLPrintType(kind, "%.*s\n", len, p);
        p += len;
        if (nl)
            p++;
        if (first && showSource) {
            char lineBuffer[256];
            char *line = CLBuildMessage(lineBuffer, sizeof lineBuffer, prefix, "%", sourceLine);
            PrintLines(kind, line);
            FreeText(line, lineBuffer);
        }
        first = false;
    }
    FreeText(text, buffer);
}

const char kMPWRule[] = "#----------------------------------------------------------\n";

void Style_MPW(Plugin *plugin, const CLMessageRef *ref, const char *sourceLine, int16_t kind, const char *format,
               va_list args)
{
    char buffer[256];
    char *text = BuildText(buffer, sizeof buffer, "#   ", format, args);
    if (kind != messagetypeStatus)
        CLPrintType(kind, "### %s %s %s:\n", GetProgramName(), CLToolLabel(plugin), KindText(kKindLabel, kind));
    if (ref) {
        CLPrintType(kind, "#\t%s\n", sourceLine);
        CLPrintType(kind, "#\t%s\n", MakeCaretLine(ref));
    }
    CLPrintDispatch(kind, text);
    if (ref) {
        CLPrintDispatch(kind, kMPWRule);
        CLPrintType(kind, "    File \"%s\"; Line %d\n", FullPath(&ref->errorfile).text, int(ref->linenumber));
        FileChanges fc = UpdateFileRecords(ref);
        if (!fc.same)
            CLPrintType(kind, "#\twhile %s \"%s\"\n", WhileVerb(plugin), FullPath(&ref->sourcefile).text);
        CLPrintDispatch(kind, kMPWRule);
    }
    FreeText(text, buffer);
}

void Style_IDE(Plugin *, const CLMessageRef *ref, const char *sourceLine, int16_t kind, const char *format,
               va_list args)
{
    static const char kIndent[] = "           ";
    const size_t indentLen = sizeof kIndent - 1;
    char buffer[256];
    char *text = BuildText(buffer, sizeof buffer, kIndent, format, args);
    const char *body = text;
    if (std::strncmp(body, kIndent, indentLen) == 0)
        body += indentLen;
    else if (!IndentOff())
        body = "";
    CLPrintType(kind, "%8s : %s\n", KindText(kKindLabel, kind), body);
    if (ref) {
        char lineBuffer[256];
        char *line = CLBuildMessage(lineBuffer, sizeof lineBuffer, "\t", "%", sourceLine);
        CLPrintType(kind, "%s line %d%s\n", RelativePath(&ref->errorfile).text, int(ref->linenumber), line);
        FreeText(line, lineBuffer);
    }
    FreeText(text, buffer);
}

void Style_Parseable(Plugin *plugin, const CLMessageRef *ref, const char *sourceLine, int16_t kind, const char *format,
                     va_list args)
{
    CLPrintType(kind, "%s|%s|%s\n", GetProgramName(), CLToolLabel(plugin), KindText(kKindLabel, kind));
    if (ref) {
        CLPrintType(kind, "(%s|%d|%d|%d|%d|%d)\n", FullPath(&ref->errorfile).text, int(ref->linenumber),
                    int(ref->tokenoffset), int(ref->tokenlength), int(ref->selectionoffset), int(ref->selectionlength));
        CLPrintType(kind, "=%s\n", sourceLine);
    }
    char buffer[256];
    char *text = BuildText(buffer, sizeof buffer, ">", format, args);
    CLPrintType(kind, "%s\n", text);
    FreeText(text, buffer);
}

void Style_MSVS(Plugin *plugin, const CLMessageRef *ref, const char *, int16_t kind, const char *format, va_list args)
{
    char head[300];
    OSType type = plugin ? Plugin_GetPluginType(plugin) : 0;
    if (plugin && (type == KXDROPINCOMPILERTYPE || type == KXDROPINLINKERTYPE)) {
        if (ref)
            FormatInto(head, sizeof head, "%s(%d) : ", RelativePath(&ref->errorfile).text, int(ref->linenumber));
        else
            head[0] = 0;
    } else {
        FormatInto(head, sizeof head, "Command line ");
    }
    char buffer[256];
    char *text = BuildText(buffer, sizeof buffer, "", format, args);
    CLPrintType(kind, "%s%s: %s\n", head, KindText(kMSVSWord, kind), text);
    FreeText(text, buffer);
}

}  // namespace

// ---------------------------------------------------------------------------
// Console set-up

int CLSetupConsole()
{
    // A run starts with no counts, no break and no remembered file.
    gConsole = ConsoleState{};
    ::signal(SIGINT, CLUserBreakHandler);

    int cols = 80;
    int rows = 0;
    struct stat outStat;
    struct stat errStat;
    bool pipe = (::fstat(STDOUT_FILENO, &outStat) == 0 && S_ISFIFO(outStat.st_mode)) ||
                (::fstat(STDERR_FILENO, &errStat) == 0 && S_ISFIFO(errStat.st_mode));
    struct winsize ws;
    if (pipe || ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) < 0) {
        gConsole.notInteractive = 1;
    } else {
        rows = ws.ws_row;
        cols = ws.ws_col;
    }
    gPanels.environment.rows = int16_t(rows);
    gPanels.environment.cols = int16_t(cols > 256 ? 256 : cols);

    int mode = gConsole.notInteractive ? _IOFBF : _IOLBF;
    std::setvbuf(stdout, gStdoutBuffer, mode, kStreamBufferSize);
    std::setvbuf(stderr, gStderrBuffer, mode, kStreamBufferSize);
    return 1;
}

int CLShutdownConsole()
{
    std::fflush(stdout);
    std::fflush(stderr);
    gConsole = ConsoleState{};
    return 1;
}

uint8_t CLCheckUserBreak() { return gConsole.userBreak ? 1 : 0; }

void CLSpinCursor(int) {}

void CLInstallCrashHook() { ::signal(SIGABRT, CLCrashHandler); }

void CLClearMessageCounts()
{
    gConsole.errorCount = 0;
    gConsole.warningCount = 0;
    gConsole.errorsSuppressed = 0;
    gConsole.warningsSuppressed = 0;
}

// ---------------------------------------------------------------------------
// Plain output

void CLPrintDispatch(int16_t kind, const char *text)
{
    if (kind < messagetypeInfo || kind > messagetypeStatus)
        AssertionFailed("0", "CLPrintDispatch", __LINE__);
    FILE *out =
        (gPanels.cmdline.stderr2stdout == 1 || kind == messagetypeInfo || kind == messagetypeStatus) ? stdout : stderr;

    const char *p = text;
    while (*p) {
        const char *run = p;
        while (*p && *p != '\r' && *p != '\n')
            p++;
        size_t len = size_t(p - run);
        if (len && std::fwrite(run, 1, len, out) != len)
            gConsole.userBreak = 1;
        if (!*p)
            break;
        if (std::fwrite("\n", 1, 1, out) != 1)
            gConsole.userBreak = 1;
        if (*p == '\r')
            p++;
        if (*p == '\n')
            p++;
        if ((p[0] == '\r' || p[0] == '\n') && p[1] == 0)
            break;
    }
    if (out == stdout && gPanels.cmdline.verbose > 1)
        std::fflush(stdout);
}

namespace {

void VPrintType(int16_t kind, const char *format, va_list args)
{
    char buffer[256];
    char *text = mvprintf(buffer, sizeof buffer, format, args);
    CLPrintDispatch(kind, text);
    if (text != buffer)
        xfree(text);
}

}  // namespace

void CLPrint(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    VPrintType(messagetypeInfo, format, args);
    va_end(args);
}

void CLPrintErr(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    VPrintType(messagetypeError, format, args);
    va_end(args);
}

void CLPrintType(int16_t kind, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    VPrintType(kind, format, args);
    va_end(args);
}

// ---------------------------------------------------------------------------
// Message text

char *CLVBuildMessage(char *buffer, int32_t size, const char *indent, const char *format, va_list args)
{
    MessageBuffer mb{buffer, 0, size, 0, 1, indent};
    const bool wrap = WordWrapOn();
    const int width = TerminalWidth();
    const int32_t indentLen = indent ? int32_t(std::strlen(indent)) : 0;

    if (!IndentOff() && indent)
        MessageBuffer_AddIndent(&mb);

    for (const char *f = format; *f; f++) {
        char c = *f;
        if (c == '%') {
            const char *arg = va_arg(args, const char *);
            if (!arg)
                arg = "";
            for (; *arg; arg++) {
                char a = *arg;
                if (a == '\r' || a == '\n') {
                    MessageBuffer_LineBreak(&mb);
                } else if (a == '\t') {
                    do {
                        MessageBuffer_AddChar(&mb, ' ');
                        mb.column++;
                    } while (mb.column % 8 != 0);
                } else {
                    MessageBuffer_AddChar(&mb, a);
                    mb.column++;
                    if (wrap && indent && mb.column >= width - 1)
                        MessageBuffer_Wrap(&mb);
                }
            }
        } else if (c == '\r' || c == '\n') {
            MessageBuffer_LineBreak(&mb);
        } else {
            MessageBuffer_AddChar(&mb, c);
            mb.column++;
            if (wrap && mb.column >= width - 1)
                MessageBuffer_Wrap(&mb);
        }
    }

    // A last line that holds nothing but the indent goes.
    if (indent && indentLen > 0 && mb.column == indentLen && mb.length >= indentLen &&
        std::memcmp(mb.data + mb.length - indentLen, indent, size_t(indentLen)) == 0 &&
        (mb.length == indentLen || mb.data[mb.length - indentLen - 1] == '\n'))
        mb.length -= indentLen;
    MessageBuffer_AddChar(&mb, 0);
    return mb.data;
}

char *CLBuildMessage(char *buffer, int32_t size, const char *indent, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    char *text = CLVBuildMessage(buffer, size, indent, format, args);
    va_end(args);
    return text;
}

// ---------------------------------------------------------------------------
// Diagnostics

void CLStyledMessageDispatch(Plugin *plugin, const CLMessageRef *ref, int32_t, int16_t kind, const char *format, ...)
{
    const CmdLinePanel &panel = gPanels.cmdline;
    if (kind == messagetypeWarning) {
        if (panel.noWarnings)
            return;
        OSType type = plugin ? Plugin_GetPluginType(plugin) : 0;
        if ((!plugin || type == KXDROPINDRIVERTYPE || type == KXDROPINPARSERTYPE) && panel.noCmdLineWarnings)
            return;
        if (panel.warningsAreErrors)
            kind = messagetypeError;
        else if (gConsole.warningsSuppressed)
            return;
    }
    if (kind == messagetypeError && gConsole.errorsSuppressed)
        return;

    char *sourceLine = ref ? MakeSourceLine(ref) : nullptr;
    va_list args;
    va_start(args, format);
    switch (panel.msgStyle) {
    case messagestyleGCC: Style_GCC(plugin, ref, sourceLine, kind, format, args); break;
    case messagestyleMPW: Style_MPW(plugin, ref, sourceLine, kind, format, args); break;
    case messagestyleIDE: Style_IDE(plugin, ref, sourceLine, kind, format, args); break;
    case messagestyleParseable: Style_Parseable(plugin, ref, sourceLine, kind, format, args); break;
    case messagestyleMSVS: Style_MSVS(plugin, ref, sourceLine, kind, format, args); break;
    default: Style_Std(plugin, ref, sourceLine, kind, format, args); break;
    }
    va_end(args);
    if (sourceLine)
        xfree(sourceLine);

    if (kind == messagetypeError && panel.maxErrors) {
        gConsole.errorCount++;
        if (gConsole.errorCount >= panel.maxErrors) {
            gConsole.errorsSuppressed = 1;
            if (!gPanels.compiler.switchesAfterErrors) {
                CLReport(70);
                gConsole.userBreak = 1;
            } else {
                CLReport(71);
            }
        }
    } else if (kind == messagetypeWarning && panel.maxWarnings) {
        gConsole.warningCount++;
        if (gConsole.warningCount >= panel.maxWarnings) {
            gConsole.warningsSuppressed = 1;
            CLReport(72);
        }
    }
}

// ---------------------------------------------------------------------------
// Text output

int CLWriteText(FILE *f, const char *text, uint32_t length)
{
    if (f != stdout && f != stderr)
        std::setvbuf(f, nullptr, _IOFBF, kStreamBufferSize);
    const char *p = text;
    const char *end = text + length;
    while (p < end) {
        const char *run = p;
        while (p < end && *p != '\r' && *p != '\n')
            p++;
        size_t len = size_t(p - run);
        if (len && std::fwrite(run, 1, len, f) != len)
            goto failed;
        if (p < end) {
            if (std::fwrite("\n", 1, 1, f) != 1)
                goto failed;
            if (*p == '\r' && p + 1 < end && p[1] == '\n')
                p += 2;
            else
                p++;
        }
        if (gConsole.userBreak)
            break;
    }
    // Data that only fails to reach the file at the flush is lost as well.
    if (std::fflush(f) != 0)
        goto failed;
    return 1;

failed:
    int error = errno;
    CLReportCError(10, error, long(error));
    return 0;
}

int CLSaveBinaryFile(const OSSpec *spec, OSType type, OSType creator, OSHandle *data)
{
    OSFileHandle file;
    int err = OS_OpenFileHandle(spec, data, 1, &file);
    if (!err) {
        err = OS_CloseFileHandle(&file);
        if (err && OS_ValidHandle(&file.hand))
            OS_FreeHandle(&file.hand);
    }
    if (!err)
        err = OS_SetMacFileType(spec, creator, type);
    if (err) {
        CLReportOSError(8, err, FullPath(spec).text);
        return 0;
    }
    return 1;
}

int CLOpenTextOutput(const OSSpec *spec, CLTextOutput *t)
{
    t->spec = *spec;
    t->stream = nullptr;
    PathText path = FullPath(spec);
    int err = OS_OpenOutput(path.text, 0, &t->out);
    if (!err) {
        // The stream has its own descriptor, so that closing it leaves the
        // staged bytes to the output record.
        int copy = dup(t->out.fd);
        t->stream = copy >= 0 ? fdopen(copy, "wb") : nullptr;
        if (!t->stream) {
            err = errno;
            if (copy >= 0)
                close(copy);
            OS_DiscardOutput(&t->out);
        }
    }
    if (err) {
        CLReportCError(8, err, path.text);
        return 0;
    }
    return 1;
}

int CLPutTextOutput(CLTextOutput *t, OSHandle *text)
{
    uint32_t size = 0;
    OS_GetHandleSize(text, &size);
    const char *data = static_cast<const char *>(OS_LockHandle(text));
    if (size && data && data[size - 1] == 0)
        size--;
    int ok = data ? CLWriteText(t->stream, data, size) : 1;
    OS_UnlockHandle(text);
    return ok;
}

int CLCloseTextOutput(CLTextOutput *t, bool keep, OSType type, OSType creator)
{
    int ok = 1;
    if (std::fclose(t->stream) != 0 && keep) {
        int error = errno;
        CLReportCError(10, error, long(error));
        ok = 0;
    }
    t->stream = nullptr;
    if (!keep || !ok) {
        OS_DiscardOutput(&t->out);
        return 0;
    }
    if (int err = OS_CommitOutput(&t->out)) {
        CLReportCError(8, err, FullPath(&t->spec).text);
        return 0;
    }
    OS_SetMacFileType(&t->spec, creator, type);
    return 1;
}

int CLSaveTextFile(const OSSpec *spec, OSHandle *text, OSType type, OSType creator)
{
    CLTextOutput t;
    if (!CLOpenTextOutput(spec, &t))
        return 0;
    int ok = CLPutTextOutput(&t, text);
    return CLCloseTextOutput(&t, ok != 0, type, creator) && ok;
}

int CLShowTextHandle(OSHandle *text, bool separators)
{
    uint32_t size = 0;
    const char *data = static_cast<const char *>(OS_LockHandle(text));
    if (!data || OS_GetHandleSize(text, &size) != 0)
        return 0;
    if (size && data[size - 1] == 0)
        size--;
    if (separators)
        CLPrint("===============\n");
    int ok = CLWriteText(stdout, data, size);
    OS_UnlockHandle(text);
    if (separators)
        CLPrint("===============\n");
    std::fflush(stdout);
    return ok;
}

int CLShowTextFile(const OSSpec *spec, bool separators)
{
    int fd = -1;
    int err = OS_Open(spec, 0, &fd);
    if (err) {
        CLReportOSError(93, err, FullPath(spec).text);
        return 0;
    }
    if (separators)
        CLPrint("===============\n");
    int ok = 1;
    char piece[1024];
    for (;;) {
        uint32_t count = sizeof piece;
        err = OS_Read(fd, piece, &count);
        if (err) {
            // A file that stops being readable half-way is not shown whole.
            CLReportOSError(93, err, FullPath(spec).text);
            ok = 0;
            break;
        }
        if (count == 0)
            break;
        if (!CLWriteText(stdout, piece, count)) {
            ok = 0;
            break;
        }
    }
    OS_Close(fd);
    if (separators)
        CLPrint("===============\n");
    std::fflush(stdout);
    return ok;
}
