#include "FrontEnd/Common/Messages.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "FrontEnd/Common/SupportBuild.h"
#include "Src/Library/PluginOS.h"

namespace {

// Bound by Msg_Init to the program's settings; all off until then.
MsgSettings gSettings = {};
uint32_t gErrorCount;

char gTextBuffer[256];
char gExcerptBuffer[256];
char gUnknownBuffers[2][32];
int gUnknownNext;

// A text that lists itself among the messages it names would expand for
// ever; this many replacements is far beyond any real template.
constexpr int kMaxMessageRefs = 64;

bool ShowNumbers() { return gSettings.showNumbers && *gSettings.showNumbers; }
bool WarningsAreErrors() { return gSettings.warningsAreErrors && *gSettings.warningsAreErrors; }
bool WarningsOff() { return gSettings.warningsOff && *gSettings.warningsOff; }
uint32_t ErrorLimit() { return gSettings.errorLimit ? *gSettings.errorLimit : 0; }

[[noreturn]] void Jump(MsgJumpBuffer *jump, int value)
{
    jump->jump(jump, value);
    std::abort();  // a jump that returns is a broken recovery point
}

// Prints into `buffer` when the text fits, else into a heap block of the
// needed size (null when that cannot be had).
char *PrintOrAllocate(char *buffer, uint32_t size, const char *format, va_list *args)
{
    va_list copy;
    va_copy(copy, *args);
    int needed = std::vsnprintf(buffer, size, format, copy);
    va_end(copy);
    if (needed >= 0 && uint32_t(needed) < size)
        return buffer;
    // Some systems answer no size at all: keep doubling until it fits.
    uint32_t heapSize = needed >= 0 ? uint32_t(needed) + 1 : (size ? size * 2 : 256);
    for (;;) {
        char *heap = static_cast<char *>(std::malloc(heapSize));
        if (!heap)
            return nullptr;
        va_copy(copy, *args);
        int n = std::vsnprintf(heap, heapSize, format, copy);
        va_end(copy);
        if (n >= 0 && uint32_t(n) < heapSize)
            return heap;
        std::free(heap);
        heapSize *= 2;
    }
}

const char *UnknownErrorText(int code)
{
    char *buffer = gUnknownBuffers[gUnknownNext];
    gUnknownNext ^= 1;
    std::snprintf(buffer, sizeof gUnknownBuffers[0], "unknown error (%d)", code);
    return buffer;
}

}  // namespace

void Msg_BindSettings(const MsgSettings &settings) { gSettings = settings; }

uint32_t Msg_ErrorCount() { return gErrorCount; }

MsgSettingValues Msg_LinkerSettings;

void Msg_Init()
{
    gErrorCount = 0;
    const SupportSetup &setup = SupportBuild_Setup();
    if (setup.build == SupportBuild::Linker)
        Msg_LinkerSettings = {};
    gSettings = setup.settings;
}

void Msg_Term()
{
    // The settings belong to the request that bound them.
    gSettings = {};
}

MsgContext *Msg_NewContext(KXPluginPrivateContext *context, int16_t tableID, int32_t first, int32_t last, int16_t bias,
                           int32_t codeBase, uint32_t addToLimit, int32_t internalErrorNumber, int32_t limitNumber)
{
    if (!context)
        return nullptr;
    void *memory = nullptr;
    if (KXAllocateMemory(context, sizeof(MsgContext), 0, &memory) != kKXNoErr || !memory)
        return nullptr;
    MsgContext *msg = static_cast<MsgContext *>(memory);
    *msg = MsgContext{context,     nullptr, nullptr, nullptr, tableID, bias, codeBase, first, last, internalErrorNumber,
                      limitNumber, nullptr};
    if (gSettings.errorLimit)
        *gSettings.errorLimit += addToLimit;
    return msg;
}

void Msg_DisposeContext(MsgContext **context)
{
    if (!context || !*context)
        return;
    MsgContext *msg = *context;
    // The host would free the nodes with the request; freeing them here
    // keeps a context that outlives no request from leaking them.
    for (MsgSuppressed *node = msg->suppressed; node;) {
        MsgSuppressed *next = node->next;
        KXFreeMemory(msg->pluginContext, node, 0);
        node = next;
    }
    KXFreeMemory(msg->pluginContext, msg, 0);
    *context = nullptr;
}

void Msg_SetFatalJump(MsgContext *context, MsgJumpBuffer *jump)
{
    if (context)
        context->fatalJump = jump;
}

void Msg_ClearFatalJump(MsgContext *context)
{
    if (context)
        context->fatalJump = nullptr;
}

MsgJumpBuffer *Msg_SwapFatalJump(MsgContext *context, MsgJumpBuffer *jump)
{
    if (!context)
        return nullptr;
    MsgJumpBuffer *previous = context->fatalJump;
    context->fatalJump = jump;
    return previous;
}

MsgFormatHook Msg_SetFormatter(MsgContext *context, MsgFormatHook hook)
{
    if (!context)
        return nullptr;
    MsgFormatHook previous = context->formatter;
    context->formatter = hook;
    return previous;
}

MsgFilterHook Msg_SetFilter(MsgContext *context, MsgFilterHook hook)
{
    if (!context)
        return nullptr;
    MsgFilterHook previous = context->filter;
    context->filter = hook;
    return previous;
}

const char *Msg_GetMessageText(MsgContext *context, int32_t number)
{
    if (!context) {
        gTextBuffer[0] = '\0';
        return gTextBuffer;
    }
    if (number >= context->first && number < context->last)
        PluginOS_GetIndCString(gTextBuffer, context->tableID, int16_t(number + context->indexBias));
    else
        std::snprintf(gTextBuffer, sizeof gTextBuffer, "*** Internal error:  message %d out of range", number);
    return gTextBuffer;
}

int32_t Msg_NumberToCode(MsgContext *context, int32_t number)
{
    if (!context || number < context->first || number > context->last)
        return -1;
    return number + context->codeBase;
}

int32_t Msg_CodeToNumber(MsgContext *context, int32_t code)
{
    if (!context || code < context->first + context->codeBase || code > context->last + context->codeBase)
        return -1;
    return code - context->codeBase;
}

bool Msg_IsSuppressed(MsgContext *context, int32_t number)
{
    if (!context || number < context->first || number > context->last)
        return false;
    for (MsgSuppressed *node = context->suppressed; node; node = node->next)
        if (node->number == number)
            return true;
    return false;
}

bool Msg_SetSuppressed(MsgContext *context, int32_t number, bool add)
{
    if (!context || number < context->first || number > context->last)
        return false;
    for (MsgSuppressed **link = &context->suppressed; *link; link = &(*link)->next) {
        if ((*link)->number != number)
            continue;
        if (!add) {
            MsgSuppressed *node = *link;
            *link = node->next;
            KXFreeMemory(context->pluginContext, node, 0);
        }
        return true;
    }
    if (add) {
        void *memory = nullptr;
        if (KXAllocateMemory(context->pluginContext, sizeof(MsgSuppressed), 0, &memory) == kKXNoErr && memory) {
            MsgSuppressed *node = static_cast<MsgSuppressed *>(memory);
            node->number = number;
            node->next = context->suppressed;
            context->suppressed = node;
        }
    }
    return false;
}

const char *Msg_ErrnoText(int error)
{
    if (error > 0) {
        const char *text = std::strerror(error);
        if (text && std::strncmp(text, "Unknown error", 13) != 0)
            return text;
    }
    return UnknownErrorText(error);
}

const char *Msg_ResultText(KXResult result)
{
    switch (result) {
    case 0: return "no error";
    case 1: return "user break";
    case 2: return "request failed";
    case 3: return "invalid parameter";
    case 4: return "invalid callback (plugin too new for IDE?)";
    case 6: return "OS error";
    case 7: return "out of memory";
    case 8: return "file not found";
    case 9: return "file not found in project";
    case 10: return nullptr;
    case 11: return "bad flags on project entry";
    case 12: return "string buffer overflow";
    case 515: return "object file not stored";
    default: return UnknownErrorText(result);
    }
}

char *Msg_ExpandMessageRefs(MsgContext *context, char *buffer, uint32_t size, const char *format, va_list *args)
{
    if (!buffer || size == 0)
        return buffer;
    buffer[0] = '\0';
    if (!context || !format)
        return buffer;
    std::snprintf(buffer, size, "%s", format);
    for (int replaced = 0; replaced < kMaxMessageRefs; ++replaced) {
        char *at = std::strstr(buffer, "%m");
        if (!at)
            break;
        int32_t number = va_arg(*args, int32_t);
        char replacement[256];
        std::snprintf(replacement, sizeof replacement, "%s", Msg_GetMessageText(context, number));
        size_t head = size_t(at - buffer);
        size_t tail = std::strlen(at + 2);
        size_t room = size - 1 - head;  // characters left after the head
        size_t insert = std::min(std::strlen(replacement), room);
        size_t keepTail = std::min(tail, room - insert);
        std::memmove(at + insert, at + 2, keepTail);
        std::memcpy(at, replacement, insert);
        at[insert + keepTail] = '\0';
    }
    return buffer;
}

char *Msg_FormatMessage(MsgContext *context, char *buffer, uint32_t size, const char *format, va_list *args)
{
    if (!format)
        return nullptr;
    if (!context) {
        if (buffer && size)
            buffer[0] = '\0';
        return buffer;
    }
    char work[1024];
    Msg_ExpandMessageRefs(context, work, sizeof work, format, args);
    if (context->formatter)
        return context->formatter(buffer, size, work, args);
    return PrintOrAllocate(buffer, size, work, args);
}

char *Msg_FormatMessageArgs(MsgContext *context, char *buffer, uint32_t size, const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    char *text = Msg_FormatMessage(context, buffer, size, format, &ap);
    va_end(ap);
    return text;
}

void Msg_FreeFormatted(MsgContext *context, char *text)
{
    if (!context || !text)
        return;
    if (context->formatter)
        context->formatter(text, 0, nullptr, nullptr);
    else
        std::free(text);
}

bool Msg_Report(MsgContext *context, int32_t type, const KXMessageRef *ref, const char *secondLine,
                int32_t numberOrCode, const char *format, va_list *args)
{
    if (!context)
        return false;
    if (type == MSG_WARNING && WarningsOff())
        return false;
    int32_t code = args ? Msg_NumberToCode(context, numberOrCode) : numberOrCode;
    int32_t number = args ? numberOrCode : Msg_CodeToNumber(context, code);

    // A suppressed warning is dropped before it could become an error.
    if (type == MSG_WARNING) {
        if (Msg_IsSuppressed(context, Msg_CodeToNumber(context, code)))
            return false;
        if (WarningsAreErrors())
            type = MSG_ERROR;
    }
    if (context->filter && !context->filter(type, code, ref, context))
        return false;

    if (type == MSG_ERROR) {
        uint32_t limit = ErrorLimit();
        if (limit != 0 && gErrorCount == limit) {
            const char *text = Msg_GetMessageText(context, context->limitNumber);
            KXReportMessage(context->pluginContext, nullptr, text, nullptr, MSG_ERROR,
                            Msg_NumberToCode(context, context->limitNumber));
            if (context->fatalJump) {
                gErrorCount = 0;
                Jump(context->fatalJump, 1);
            }
            // No way out: the limit message stands once, later errors
            // are dropped without it.
            gErrorCount = limit + 1;
        }
        if (limit != 0 && gErrorCount >= limit)
            return false;
        ++gErrorCount;
    }

    if (!format)
        format = "";
    char numberedBuffer[256];
    char *numbered = nullptr;
    if (ShowNumbers() && code != 0) {
        // Plain printing for the prefix: the hook would read the template's
        // own directives.
        MsgFormatHook hook = context->formatter;
        context->formatter = nullptr;
        numbered = Msg_FormatMessageArgs(context, numberedBuffer, sizeof numberedBuffer, "(%5d) %s", code, format);
        context->formatter = hook;
        if (numbered)
            format = numbered;
    }

    char textBuffer[256];
    char expanded[1024];
    char *formatted = nullptr;
    const char *text = format;
    if (args) {
        Msg_ExpandMessageRefs(context, expanded, sizeof expanded, format, args);
        formatted = context->formatter ? context->formatter(textBuffer, sizeof textBuffer, expanded, args)
                                       : PrintOrAllocate(textBuffer, sizeof textBuffer, expanded, args);
        text = formatted ? formatted : "";
    }

    KXResult result = KXReportMessage(context->pluginContext, ref, text, secondLine, int16_t(type), code);

    if (numbered && numbered != numberedBuffer)
        std::free(numbered);  // printed without the hook
    if (formatted && formatted != textBuffer) {
        if (context->formatter)
            context->formatter(formatted, 0, nullptr, nullptr);
        else
            std::free(formatted);
    }

    if (result == kKXNoErr)
        return true;
    // A refused internal-error report is never escalated.
    if (number == context->internalErrorNumber)
        return false;
    if (context->fatalJump)
        Jump(context->fatalJump, -1);
    return false;
}

uint8_t Msg_ReportV(MsgContext *context, int32_t type, const KXMessageRef *ref, const char *secondLine, int32_t number,
                    const char *format, va_list *args)
{
    return Msg_Report(context, type, ref, secondLine, number, format, args);
}

uint8_t Msg_ReportTextV(MsgContext *context, int32_t type, int32_t number, const char *format, va_list *args)
{
    return Msg_Report(context, type, nullptr, nullptr, number, format, args);
}

uint8_t Msg_ReportNumberedAtV(MsgContext *context, int32_t type, const KXMessageRef *ref, const char *secondLine,
                              int32_t number, va_list *args)
{
    char text[256];
    std::snprintf(text, sizeof text, "%s", Msg_GetMessageText(context, number));
    return Msg_Report(context, type, ref, secondLine, number, text, args);
}

uint8_t Msg_ReportNumberedWithLineV(MsgContext *context, int32_t type, int32_t number, const char *secondLine,
                                    va_list *args)
{
    return Msg_ReportNumberedAtV(context, type, nullptr, secondLine, number, args);
}

uint8_t Msg_ReportText(MsgContext *context, int32_t type, int32_t number, const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    uint8_t taken = Msg_ReportTextV(context, type, number, format, &ap);
    va_end(ap);
    return taken;
}

uint8_t Msg_ReportNumberedAt(MsgContext *context, int32_t type, const KXMessageRef *ref, const char *secondLine,
                             int32_t number, ...)
{
    va_list ap;
    va_start(ap, number);
    uint8_t taken = Msg_ReportNumberedAtV(context, type, ref, secondLine, number, &ap);
    va_end(ap);
    return taken;
}

uint8_t Msg_ReportNumberedWithLine(MsgContext *context, int32_t type, int32_t number, const char *secondLine, ...)
{
    va_list ap;
    va_start(ap, secondLine);
    uint8_t taken = Msg_ReportNumberedWithLineV(context, type, number, secondLine, &ap);
    va_end(ap);
    return taken;
}

uint8_t Msg_ReportNumbered(MsgContext *context, int32_t type, int32_t number, ...)
{
    va_list ap;
    va_start(ap, number);
    uint8_t taken = Msg_ReportNumberedAtV(context, type, nullptr, nullptr, number, &ap);
    va_end(ap);
    return taken;
}

void Msg_ReportInternal(MsgContext *context, int32_t fatal, const char *format, const char *secondLine, ...)
{
    if (!context || !fatal)
        return;
    char text[4096];
    int used = std::snprintf(text, sizeof text, "%s", Msg_GetMessageText(context, context->internalErrorNumber));
    if (format && used >= 0 && size_t(used) + 1 < sizeof text) {
        text[used++] = '\n';
        va_list ap;
        va_start(ap, secondLine);
        std::vsnprintf(text + used, sizeof text - size_t(used), format, ap);
        va_end(ap);
    }
    KXReportMessage(context->pluginContext, nullptr, text, secondLine, MSG_ERROR,
                    Msg_NumberToCode(context, context->internalErrorNumber));
    if (context->fatalJump)
        Jump(context->fatalJump, -1);
}

void Msg_FatalExit(MsgContext *context)
{
    if (context && context->fatalJump)
        Jump(context->fatalJump, -1);
}

bool Msg_ShowStatus(MsgContext *context, int32_t number, ...)
{
    if (!context)
        return false;
    char format[256];
    std::snprintf(format, sizeof format, "%s", number == 0 ? "" : Msg_GetMessageText(context, number));
    char text[1024];
    va_list ap;
    va_start(ap, number);
    std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    return KXShowStatus(context->pluginContext, text, nullptr) == kKXNoErr;
}

const char *Msg_MakeSourceRef(KXMessageRef *ref, const char *text, uint32_t textLength, const char *tokenPos,
                              uint32_t tokenLength, const char *filePath, uint32_t line)
{
    std::memset(ref, 0, sizeof *ref);
    gExcerptBuffer[0] = '\0';
    if (text) {
        const char *end = text + textLength;
        const char *start;
        if (!tokenPos) {
            start = text;
            for (uint32_t n = 1; n < line && start < end; ++n) {
                while (start < end && *start != '\r' && *start != '\n')
                    ++start;
                if (start < end && *start == '\r' && start + 1 < end && start[1] == '\n')
                    ++start;
                if (start < end)
                    ++start;
            }
        } else {
            start = tokenPos;
            while (start > text && start[-1] != '\r' && start[-1] != '\n')
                --start;
        }
        const char *stop = start;
        while (stop < end && *stop != '\r' && *stop != '\n' && stop - start < 255)
            ++stop;
        size_t length = size_t(stop - start);
        std::memcpy(gExcerptBuffer, start, length);
        gExcerptBuffer[length] = '\0';
        if (tokenPos) {
            if (tokenLength > length)
                tokenLength = uint32_t(length);
            ref->tokenOffset = uint16_t(tokenPos - start);
            ref->tokenLength = uint16_t(tokenLength ? tokenLength : 1);
            ref->selectionOffset = uint32_t(tokenPos - text);
            ref->selectionLength = tokenLength;
        }
    }
    if (filePath)
        std::snprintf(ref->sourceFile.path, sizeof ref->sourceFile.path, "%s", filePath);
    ref->fileReference = line;
    return gExcerptBuffer;
}
