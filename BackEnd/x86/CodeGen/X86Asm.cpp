/*
 * Reports the x86 back end's errors and warnings by message number. The variadic entry points
 * differ only in where the source position comes from; each passes its argument list to one
 * routine, which expands the message text and hands it to the front end's reporter. Texts come
 * from the message context when one is set, else from the built-in table. A helper puts the names
 * of operand kinds in a mask into words.
 */
#include "BackEnd/x86/CodeGen/X86Asm.h"

#include <cstring>
#include <strings.h>

#include "BackEnd/x86/CodeGen/Inst.h"
#include "BackEnd/x86/CodeGen/CodeGen.h"
#include "BackEnd/x86/CodeGen/Oper.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/Common/MessageTables.h"
#include "FrontEnd/Common/Messages.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace {

constexpr int kX86MessageCount = 97;

const char *messageText(int32_t n)
{
    if (CodeGen_MessageContext)
        return Msg_GetMessageText(CodeGen_MessageContext, n);
    // Message numbers start at 1 while the table starts at 0; a number out of range gives an empty
    // text.
    return n >= 1 && n <= kX86MessageCount ? MsgTables_X86CompilerErrors[n - 1] : "";
}

// Appends message `message` with its arguments; "%m" takes a message
// number from the arguments and stands for that message, whose own
// arguments follow.
void expand(int32_t message, va_list *walk, std::string &out)
{
    // The message layer hands out one buffer: the nested text read for "%m"
    // would overwrite the outer one while it is walked.
    const std::string raw = messageText(message);
    char text[256];
    for (const char *p = raw.c_str(); *p; ++p) {
        if (p[0] == '%' && p[1] == 'm') {
            // The list is passed by pointer so that the nested message consumes its arguments from
            // it and the outer text goes on with the next one.
            expand(va_arg(*walk, int32_t), walk, out);
            ++p;
            continue;
        }
        if (p[0] == '%' && p[1] && p[1] != '%') {
            // Only single-letter conversions are known: `s` reads a string, any other letter an
            // int. Each converted argument is cut at 255 characters.
            char spec[3] = {'%', p[1], 0};
            if (p[1] == 's')
                std::snprintf(text, sizeof text, spec, va_arg(*walk, const char *));
            else
                std::snprintf(text, sizeof text, spec, va_arg(*walk, int));
            out += text;
            ++p;
            continue;
        }
        if (p[0] == '%' && p[1] == '%')
            ++p;
        out += *p;
    }
}

void report(int32_t message, bool isWarning, const SourceRef *pos, va_list *args)
{
    // Without a usable position the error token stays as it was.
    if (pos && pos->source)
        CError_SetErrorToken(pos);
    std::string out;
    va_list walk;
    va_copy(walk, *args);
    expand(message, &walk, out);
    va_end(walk);
    // Back-end messages are numbered from 12000 up, so message 87 is reported as 12087.
    CError_Report(12000 + message, out.c_str(), 1, isWarning ? 1 : 0);
}

}  // namespace

void X86Error_Report(int32_t message, int isWarning, ...)
{
    va_list args;
    va_start(args, isWarning);
    report(message, isWarning, nullptr, &args);
    va_end(args);
}

void X86Error_ErrorAt(int32_t message, const SourceRef *pos, ...)
{
    va_list args;
    va_start(args, pos);
    report(message, false, pos, &args);
    va_end(args);
}

void X86Error_WarningAt(int32_t message, const SourceRef *pos, ...)
{
    va_list args;
    va_start(args, pos);
    report(message, true, pos, &args);
    va_end(args);
}

void X86Error_InstError(const Inst *inst, int32_t message, ...)
{
    va_list args;
    va_start(args, message);
    report(message, false, inst->srcPos, &args);
    va_end(args);
}

void X86Error_InstWarning(const Inst *inst, int32_t message, ...)
{
    va_list args;
    va_start(args, message);
    report(message, true, inst->srcPos, &args);
    va_end(args);
}

// `buffer` must hold at least 256 bytes; longer text is cut. Bits outside the table are ignored,
// and a mask with none of its bits gives an empty string.
char *X86Error_OperandKinds(uint16_t mask, char *buffer)
{
    static const struct {
        uint16_t bit;
        int32_t text;
    } kKinds[] = {{0x01, 8}, {0x02, 9}, {0x04, 10}, {0x08, 11}, {0x10, 12}, {0x40, 13}, {0x20, 14}};
    std::string out;
    bool first = true;
    for (size_t i = 0; i < sizeof kKinds / sizeof kKinds[0]; ++i) {
        if (!(mask & kKinds[i].bit))
            continue;
        if (!first) {
            // Message 7 joins the last two kinds and a comma the earlier ones: mask 0x29 gives
            // text 8, a comma, text 11, message 7, text 14.
            bool more = false;
            for (size_t j = i + 1; j < sizeof kKinds / sizeof kKinds[0]; ++j)
                more |= (mask & kKinds[j].bit) != 0;
            out += more ? ", " : messageText(7);
        }
        out += messageText(kKinds[i].text);
        first = false;
    }
    std::snprintf(buffer, 256, "%s", out.c_str());
    return buffer;
}
