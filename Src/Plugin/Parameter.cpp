#include "Src/Plugin/Parameter.h"
#include "Src/OSLib/Assert.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <unordered_set>

#include <dirent.h>

#include "Src/Library/ParserHelpers.h"
#include "Src/MacEmul/PStrings.h"
#include "Src/OSLib/MacFileTypes.h"
#include "Src/OSLib/Posix.h"
#include "Src/Plugin/Arguments.h"
#include "Src/Plugin/Option.h"
#include "Src/Plugin/ParserErrors.h"
#include "Src/Plugin/ParserState.h"

namespace {

constexpr const char *kModule = "Src/Plugin/Parameter";
constexpr int kArgumentSize = 4096;
constexpr int kHelpSize = 1024;
constexpr uint32_t kTextType = 0x54455854;  // 'TEXT'

// Every argument read is copied here; valid until the next one is read.
char argumentText[kArgumentSize];

// Help answers; the next help call overwrites them.
char helpName[kHelpSize];
char helpDescription[kHelpSize];
char helpCurrent[kHelpSize];

[[noreturn]] void assertFailed(int line, const char *function, const char *text)
{
    OS_AssertFailed((std::string(kModule) + ".cpp").c_str(), line, function, text);
}

bool compilerTool() { return Parser_IsCompilerTool(); }

uint32_t readVar(const void *var, uint8_t size)
{
    if (size == 1)
        return *static_cast<const uint8_t *>(var);
    if (size == 2) {
        uint16_t v;
        std::memcpy(&v, var, sizeof v);
        return v;
    }
    uint32_t v;
    std::memcpy(&v, var, sizeof v);
    return v;
}

// Multi-byte variables are not necessarily aligned.
void writeVar(void *var, uint8_t size, uint32_t value)
{
    if (size == 1) {
        *static_cast<uint8_t *>(var) = static_cast<uint8_t>(value);
    } else if (size == 2) {
        uint16_t v = static_cast<uint16_t>(value);
        std::memcpy(var, &v, sizeof v);
    } else {
        std::memcpy(var, &value, sizeof value);
    }
}

// Widths for the bit records: 1, 2, else 4 bytes.
uint8_t bitWidth(uint8_t size) { return size == 1 || size == 2 ? size : 4; }

// Every optional argument is tested for naming a file, and a command line
// can hold hundreds of thousands of them: the names in the current directory
// are read once per parse, so that a word naming nothing there costs no
// system call. Words with a directory part are tested on the file system.
struct DirectoryNames {
    bool active = false;  // only within a parse
    bool read = false;
    bool usable = false;
    std::unordered_set<std::string> names;
};
DirectoryNames currentNames;

bool mayNameFile(const char *text)
{
    if (!currentNames.active || std::strpbrk(text, "/\\"))
        return true;
    if (!currentNames.read) {
        currentNames.read = true;
        if (DIR *dir = opendir(".")) {
            while (dirent *entry = readdir(dir))
                currentNames.names.insert(entry->d_name);
            currentNames.usable = closedir(dir) == 0;
        }
    }
    return !currentNames.usable || currentNames.names.count(text) != 0;
}

bool namesNonTextFile(const char *text)
{
    if (!mayNameFile(text))
        return false;
    OSSpec spec;
    uint32_t kind = 0;
    if (OS_MakeSpec(text, &spec, &kind) != 0 || !(kind & OS_KIND_FILE))
        return false;
    uint32_t type = kTextType;
    OS_GetMacFileType(&spec, &type);
    return type != kTextType;
}

void passToLinker(const char *text, int flags)
{
    if (!(flags & PARAMPARSEFLAGS_FIRST_ARG))
        Arg_ToArgv(&linkargs, (flags & PARAMPARSEFLAGS_NESTED) ? TOK_EQUALS : TOK_COMMA, nullptr);
    OptionStackEntry *top = Args_Top();
    if (top && (top->flags & OSTACK_OPTION)) {
        Args_Push(OSTACK_ARGUMENT, const_cast<char *>(text), nullptr);
        Args_AppendOptionText(&linkargs);
        Args_Pop(OSTACK_ARGUMENT);
    } else {
        Arg_ToArgv(&linkargs, TOK_TEXT, text);
    }
}

// ---- parse routines -----------------------------------------------------------

int parseNone(PARAM_T *, const char *, int) { return 1; }

int parseFileType(PARAM_T *param, const char *text, int)
{
    auto *p = static_cast<FILETYPE_T *>(param);
    if (!text)
        text = "";
    size_t len = std::strlen(text);
    if (len > 4) {
        Param_Error(8, text);
        return 0;
    }
    uint32_t code = 0;
    for (size_t i = 0; i < 4; ++i)
        code = (code << 8) | static_cast<uint8_t>(i < len ? text[i] : ' ');
    if (p->var)
        *p->var = code;
    return 1;
}

int parseFilePath(PARAM_T *param, const char *text, int)
{
    auto *p = static_cast<FILEPATH_T *>(param);
    if (!text || !*text) {
        if (p->var)
            p->var[0] = 0;
        return 1;
    }
    OSSpec spec;
    uint32_t kind;
    int err = OS_MakeSpec(text, &spec, &kind);
    if (err) {
        Param_Error(18, text, OS_GetErrText(err));
        return 0;
    }
    char path[256];
    OS_SpecToString(&spec, path, sizeof path);
    if (p->prefixed & 1) {
        if (p->var)
            c2pstrcpy(reinterpret_cast<unsigned char *>(p->var), path);
        return 1;
    }
    size_t len = std::strlen(path);
    if (static_cast<long>(len) > p->maxlen) {
        Param_Error(13, path + (len > 32 ? len - 32 : 0), static_cast<long>(p->maxlen));
        return 0;
    }
    if (p->var)
        std::memcpy(p->var, path, len + 1);
    return 1;
}

int digitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return 99;
}

int parseNumber(PARAM_T *param, const char *text, int)
{
    auto *p = static_cast<NUM_T *>(param);
    if (!text || !*text) {
        Param_Error(5, "", text ? text : "");
        return 0;
    }
    const char *digits = text;
    int base = 10;
    const char *baseName = "decimal ";
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        digits = text + 2;
        baseName = "hexadecimal ";
    } else if (text[0] == '$') {
        base = 16;
        digits = text + 1;
        baseName = "hexadecimal ";
    } else if (text[0] == '0') {
        base = 8;
        digits = text + 1;
        baseName = "octal ";
    }
    if (base == 16 && !*digits) {
        Param_Error(5, baseName, text);
        return 0;
    }
    uint64_t value = 0;
    bool overflow = false;
    for (const char *c = digits; *c; ++c) {
        int d = digitValue(*c);
        if (d >= base) {
            Param_Error(5, baseName, text);
            return 0;
        }
        if (!overflow) {
            value = value * static_cast<unsigned>(base) + static_cast<unsigned>(d);
            overflow = value > 0xFFFFFFFFu;
        }
    }
    if (overflow) {
        Param_Error(4, text);
        return 0;
    }
    uint32_t lo = p->lo, hi = p->hi;
    if (lo == hi) {
        lo = 0;
        hi = p->size == 1 ? 0xFFu : p->size == 2 ? 0xFFFFu : 0xFFFFFFFFu;
    }
    if (value < lo || value > hi) {
        if (!p->clip) {
            Param_Error(6, static_cast<unsigned long>(value), static_cast<unsigned long>(lo),
                        static_cast<unsigned long>(hi));
            return 0;
        }
        uint32_t bound = value < lo ? lo : hi;
        Param_Warning(7, static_cast<unsigned long>(value), static_cast<unsigned long>(lo),
                      static_cast<unsigned long>(hi), static_cast<unsigned long>(bound));
        value = bound;
    }
    if (p->var && (p->size == 1 || p->size == 2 || p->size == 4))
        writeVar(p->var, p->size, static_cast<uint32_t>(value));
    return 1;
}

int parseString(PARAM_T *param, const char *text, int)
{
    auto *p = static_cast<STRING_T *>(param);
    if (!text)
        text = "";
    size_t len = std::strlen(text);
    size_t max = p->size > 0 ? static_cast<size_t>(p->size - 1) : 0;
    if (p->var && p->size > 0) {
        size_t n = len < max ? len : max;
        std::memcpy(p->var, text, n);
        p->var[n] = 0;
        if (p->prefixed)
            c2pstr(p->var);
    }
    if (len > max) {
        Param_Error(9, text, text + (len > 5 ? len - 5 : 0), static_cast<long>(max));
        return 0;
    }
    if (p->which == PT_IDENT || p->which == PT_SYMBOL) {
        const char *allowed = p->which == PT_IDENT ? "$_" : "_.$@?#";
        if (IsDigitChar(text[0]))
            Param_Warning(10, text);
        for (const char *c = text; *c; ++c)
            if (!IsAlnumChar(*c) && !std::strchr(allowed, *c))
                Param_Warning(11, text, *c);
    }
    return 1;
}

int parseOnOff(PARAM_T *param, const char *text, int flags)
{
    auto *p = static_cast<ONOFF_T *>(param);
    if (!text)
        text = "";
    int value;
    if (strcasecmp(text, "on") == 0) {
        value = 1;
    } else if (strcasecmp(text, "off") == 0) {
        value = 0;
    } else {
        Param_Error(12, text);
        return 0;
    }
    if (p->which == PT_OFFON)
        value = !value;
    if (flags & PARAMPARSEFLAGS_NEGATED)
        value = !value;
    if (p->var)
        *p->var = static_cast<uint8_t>(value);
    return 1;
}

int parseMask(PARAM_T *param, const char *, int flags)
{
    auto *p = static_cast<MASK_T *>(param);
    if (!p->var)
        return 1;
    uint8_t size = bitWidth(p->size);
    uint32_t v = readVar(p->var, size);
    if (flags & PARAMPARSEFLAGS_NEGATED)
        v = (v & ~(p->setBits | p->clearBits)) | p->clearBits;
    else
        v = (v & ~p->clearBits) | p->setBits;
    writeVar(p->var, size, v);
    return 1;
}

int parseToggle(PARAM_T *param, const char *, int)
{
    auto *p = static_cast<TOGGLE_T *>(param);
    if (!p->var)
        return 1;
    uint8_t size = bitWidth(p->size);
    writeVar(p->var, size, readVar(p->var, size) ^ p->mask);
    return 1;
}

int parseSet(PARAM_T *param, const char *, int flags)
{
    auto *p = static_cast<SET_T *>(param);
    if (!p->var)
        return 1;
    uint32_t v = p->value;
    if ((flags & PARAMPARSEFLAGS_NEGATED) && v < 2)
        v = !v;
    writeVar(p->var, bitWidth(p->size), v);
    return 1;
}

int parseSetString(PARAM_T *param, const char *, int)
{
    auto *p = static_cast<SETSTRING_T *>(param);
    if (!p->var || !p->value)
        return 1;
    if (p->prefixed)
        std::memcpy(p->var, p->value, static_cast<uint8_t>(p->value[0]) + 1u);
    else
        std::strcpy(p->var, p->value);
    return 1;
}

int parseCallback(PARAM_T *param, const char *text, int flags)
{
    auto *p = static_cast<GENERIC_T *>(param);
    return p->fn ? p->fn(curopt, p->arg, text, flags) : 1;
}

int parseIfArg(PARAM_T *param, const char *text, int flags)
{
    auto *p = static_cast<IFARG_T *>(param);
    if (text) {
        if (!p->withArg)
            CLPFatalError("PARAM_T is NULL");
        return Param_Parse(p->withArg, text, flags);
    }
    return p->withoutArg ? Param_Parse(p->withoutArg, nullptr, flags) : 1;
}

int parseVariable(PARAM_T *param, const char *text, int flags)
{
    auto *p = static_cast<VARIABLE_T *>(param);
    if (!text) {
        Param_Error(40);
        return 0;
    }
    char name[257];
    std::snprintf(name, sizeof name, "%s", text);
    const char *value = nullptr;
    std::string valueText;
    ArgToken *tok = Tok_Current();
    if (tok && tok->kind == TOK_EQUALS) {
        Tok_Advance();
        const char *v = nullptr;
        if (!Param_GetArgument(param, &v, flags))
            return 0;
        valueText = v ? v : "";
        value = valueText.c_str();
    }
    return p->fn ? p->fn(name, value) : 1;
}

using ParseRoutine = int (*)(PARAM_T *, const char *, int);

const ParseRoutine parseRoutines[PT_LAST + 1] = {
    parseNone,  parseFileType, parseFilePath, parseNumber, parseString,    parseString,   parseString, parseOnOff,
    parseOnOff, parseMask,     parseToggle,   parseSet,    parseSetString, parseCallback, parseIfArg,  parseVariable,
};

// ---- help routines ------------------------------------------------------------

struct HelpTexts {
    const char *name = nullptr;
    const char *description = nullptr;
    const char *current = nullptr;
};

const char *put(char *buffer, const std::string &text)
{
    std::snprintf(buffer, kHelpSize, "%s", text.c_str());
    return buffer;
}

std::string printfText(const char *format, ...) __attribute__((format(printf, 1, 2)));
std::string printfText(const char *format, ...)
{
    char buffer[kHelpSize];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

std::string stringValue(const STRING_T *p)
{
    if (p->prefixed) {
        const auto *s = reinterpret_cast<const unsigned char *>(p->var);
        return std::string(p->var + 1, s[0]);
    }
    return std::string(p->var);
}

HelpTexts helpFor(PARAM_T *param);

HelpTexts helpIfArg(IFARG_T *p)
{
    HelpTexts with, without;
    std::string withName, withDesc, withCur, withoutName, withoutDesc;
    if (p->withArg) {
        with = helpFor(p->withArg);
        withName = with.name ? with.name : "";
        withDesc = with.description ? with.description : "";
        withCur = with.current ? with.current : "";
    }
    if (p->withoutArg) {
        without = helpFor(p->withoutArg);
        withoutName = without.name ? without.name : "";
        withoutDesc = without.description ? without.description : "";
    }

    std::string desc;
    bool haveDesc = true;
    if (p->helpWithArg && p->helpWithout) {
        desc = !withCur.empty()
                   ? printfText("%s (default is %s), else %s", p->helpWithArg, withCur.c_str(), p->helpWithout)
                   : printfText("%s, else %s", p->helpWithArg, p->helpWithout);
    } else if (p->helpWithArg) {
        desc = p->helpWithArg;
        if (!withCur.empty())
            desc += printfText("; default is %s", withCur.c_str());
    } else if (p->helpWithout) {
        desc = printfText("nothing, else %s", p->helpWithout);
    } else {
        haveDesc = false;
    }

    std::string name;
    if (p->myname) {
        name = printfText("[%s]", p->myname);
    } else {
        std::string first = withName.substr(0, withName.find_first_of("\n\r\t\b"));
        name = printfText("[%s]", first.c_str());
    }

    if (!withDesc.empty() && !withoutDesc.empty()) {
        name += "\t" + withName + "\b" + (withoutName.empty() ? std::string("(if blank)") : withoutName);
        desc += "\t" + withDesc + "\b" + withoutDesc;
        haveDesc = true;
    }

    HelpTexts out;
    out.name = put(helpName, name);
    if (haveDesc)
        out.description = put(helpDescription, desc);
    return out;
}

HelpTexts helpFor(PARAM_T *param)
{
    HelpTexts out;
    switch (param->which) {
    case PT_FILETYPE: {
        auto *p = static_cast<FILETYPE_T *>(param);
        out.name = param->myname ? param->myname : (p->isCreator ? "creator" : "type");
        if (p->var) {
            uint32_t c = *p->var;
            out.current =
                put(helpCurrent, printfText("'%c%c%c%c'", static_cast<char>(c >> 24), static_cast<char>(c >> 16),
                                            static_cast<char>(c >> 8), static_cast<char>(c)));
        }
        break;
    }
    case PT_FILEPATH: {
        auto *p = static_cast<FILEPATH_T *>(param);
        out.name = param->myname ? param->myname : "filepath";
        out.current = p->defaultText;
        break;
    }
    case PT_NUMBER: {
        auto *p = static_cast<NUM_T *>(param);
        out.name = param->myname ? param->myname : p->size == 1 ? "byte" : p->size == 2 ? "short" : "long";
        if (p->lo != p->hi)
            out.description = put(helpDescription, p->size == 4 ? printfText("range 0x%x - 0x%x", p->lo, p->hi)
                                                                : printfText("range %u - %u", p->lo, p->hi));
        if (p->var) {
            uint32_t v = readVar(p->var, p->size == 1 || p->size == 2 ? p->size : 4);
            out.current = put(helpCurrent, p->size == 4 && v > 0x10000 ? printfText("0x%x", v) : printfText("%u", v));
        }
        break;
    }
    case PT_STRING:
    case PT_IDENT:
    case PT_SYMBOL: {
        auto *p = static_cast<STRING_T *>(param);
        out.name = param->myname               ? param->myname
                   : param->which == PT_STRING ? "string"
                   : param->which == PT_IDENT  ? "identifier"
                                               : "symbol";
        if (p->var) {
            out.description = put(helpDescription, printfText("maximum length %d chars", p->size - 1));
            std::string value = stringValue(p);
            out.current = put(helpCurrent, value.empty() ? std::string("none") : "'" + value + "'");
        }
        break;
    }
    case PT_ONOFF:
    case PT_OFFON: {
        auto *p = static_cast<ONOFF_T *>(param);
        bool offon = param->which == PT_OFFON;
        out.name = param->myname ? param->myname : (offon ? "off|on" : "on|off");
        if (p->var)
            out.current = (*p->var != 0) != offon ? "on" : "off";
        break;
    }
    case PT_CALLBACK: {
        auto *p = static_cast<GENERIC_T *>(param);
        out.name = param->myname ? param->myname : (param->flags & PF_NOARG) ? nullptr : "xxx";
        out.description = p->help;
        break;
    }
    case PT_VARIABLE: {
        auto *p = static_cast<VARIABLE_T *>(param);
        std::string name = param->myname ? param->myname : "var";
        if (!(param->flags & PF_NOARG)) {
            bool optional = param->flags & PF_OPTARG;
            name +=
                printfText("%s=%s%s", optional ? "[" : "", p->valueName ? p->valueName : "...", optional ? "]" : "");
        }
        out.name = put(helpName, name);
        break;
    }
    case PT_IFARG: return helpIfArg(static_cast<IFARG_T *>(param));
    default: break;
    }
    return out;
}

}  // namespace

// ---- reading arguments --------------------------------------------------------

int Param_GetArgument(PARAM_T *param, const char **out, int flags)
{
    if (!param)
        CLPFatalError("PARAM_T is NULL");
    const bool nested = flags & PARAMPARSEFLAGS_NESTED;
    const uint16_t endA = nested ? TOK_COMMA : TOK_END_OF_ARG;
    const uint16_t endB = nested ? TOK_END_OF_ARG : TOK_END_OF_LINE;
    const uint16_t separator = nested ? TOK_EQUALS : TOK_COMMA;
    auto isEnd = [&](const ArgToken *t) { return t->kind == endA || t->kind == endB; };

    ArgToken *tok = Tok_Current();
    if (!tok)
        assertFailed(__LINE__, "Param_GetArgument", "tok");
    *out = nullptr;

    auto take = [&](ArgToken *t) {
        Tok_CopyText(t, argumentText, kArgumentSize, true);
        Tok_Advance();
        *out = argumentText;
    };

    if (param->flags & PF_NOARG) {
        if (!nested && tok->kind == TOK_EQUALS) {
            if (!(flags & PARAMPARSEFLAGS_SKIP_EQUALS)) {
                Param_Error(37);
                return 0;
            }
            Tok_Advance();
        }
    } else if (param->flags & PF_OPTARG) {
        ArgToken *candidate = nullptr;
        if (isEnd(tok)) {
            // no argument
        } else if (tok->kind == separator) {
            ArgToken *next = Tok_Advance();
            if (next && next->kind == TOK_TEXT)
                candidate = next;
        } else if (tok->kind == TOK_TEXT && tok->text && !tok->text[0]) {
            ArgToken *next = Tok_Advance();
            if (next && next->kind == separator)
                Tok_Advance();
        } else if (nested) {
            if (tok->kind == TOK_EQUALS) {
                ArgToken *next = Tok_Advance();
                if (next && next->kind == TOK_TEXT)
                    candidate = next;
                else
                    Tok_Back();
            }
        } else {
            if (tok->kind == TOK_EQUALS)
                tok = Tok_Advance();
            if (tok && tok->kind == TOK_TEXT)
                candidate = tok;
        }
        if (candidate) {
            if (candidate->text && namesNonTextFile(candidate->text)) {
                if (!(flags & PARAMPARSEFLAGS_NOT_EXECUTED))
                    Param_Warning(77, candidate->text);
            } else {
                take(candidate);
            }
        }
    } else {
        if (tok->kind == separator || tok->kind == TOK_EQUALS)
            tok = Tok_Advance();
        if (!tok || isEnd(tok) || tok->kind == separator) {
            Param_Error(34);
            return 0;
        }
        if (tok->kind != TOK_TEXT) {
            Param_Error(57, "parameter", Tok_Describe(tok));
            return 0;
        }
        take(tok);
        if (param->flags & PF_SKIP_EQUALS) {
            ArgToken *cur = Tok_Current();
            if (cur && cur->kind == TOK_EQUALS)
                Tok_Advance();
        }
    }

    if (*out && compilerTool() && (flags & PARAMPARSEFLAGS_TO_LINKER))
        passToLinker(*out, flags);
    return 1;
}

void Param_BeginFileNames()
{
    currentNames = DirectoryNames();
    currentNames.active = true;
}

void Param_EndFileNames() { currentNames = DirectoryNames(); }

int Param_Parse(PARAM_T *param, const char *text, int flags)
{
    if (!param)
        CLPFatalError("PARAM_T is NULL");
    if (param->which > PT_LAST)
        CLPFatalError("Unhandled PARAM_T (%d)", param->which);
    return parseRoutines[param->which](param, text, flags);
}

int Params_Parse(PARAM_T *chain, int flags)
{
    flags |= PARAMPARSEFLAGS_FIRST_ARG;
    for (PARAM_T *p = chain; p; p = p->next) {
        if (p->which > PT_LAST)
            CLPFatalError("Unhandled PARAM_T (%d)", p->which);
        int readFlags = flags | ((flags & PARAMPARSEFLAGS_KEYWORDS) ? PARAMPARSEFLAGS_SKIP_EQUALS : 0);
        const char *text = nullptr;
        if (!Param_GetArgument(p, &text, readFlags))
            return 0;
        bool present = text != nullptr;
        if (!(readFlags & PARAMPARSEFLAGS_NOT_EXECUTED)) {
            int parseFlags = readFlags | ((p->flags & PF_VALUE) ? PARAMPARSEFLAGS_KEYWORDS : 0);
            if (!Param_Parse(p, text, parseFlags))
                return 0;
        } else if (p->flags & PF_VALUE) {
            const char *value = nullptr;
            if (!Param_GetArgument(p, &value, readFlags | PARAMPARSEFLAGS_NESTED))
                return 0;
        }
        if (present)
            flags &= ~PARAMPARSEFLAGS_FIRST_ARG;
    }
    return 1;
}

void Param_Help(PARAM_T *param, const char **name, const char **description, const char **current)
{
    if (!param)
        CLPFatalError("PARAM_T is NULL");
    if (param->which > PT_LAST)
        CLPFatalError("Unhandled PARAM_T (%d)", param->which);
    HelpTexts help = helpFor(param);
    if (name)
        *name = help.name;
    if (description)
        *description = help.description;
    if (current)
        *current = help.current;
}

bool Param_IsDefault(PARAM_T *param)
{
    if (!param)
        CLPFatalError("PARAM_T is NULL");
    switch (param->which) {
    case PT_MASK: {
        auto *p = static_cast<MASK_T *>(param);
        if (!p->var)
            return false;
        uint32_t v = readVar(p->var, bitWidth(p->size));
        uint32_t applied = (v & ~p->clearBits) | p->setBits;
        if (bitWidth(p->size) < 4)
            applied &= (1u << (8 * bitWidth(p->size))) - 1;
        return applied == v;
    }
    case PT_TOGGLE: {
        auto *p = static_cast<TOGGLE_T *>(param);
        if (!p->var)
            return false;
        uint32_t v = readVar(p->var, bitWidth(p->size));
        return (v ^ p->mask) == v;
    }
    case PT_SET: {
        auto *p = static_cast<SET_T *>(param);
        return p->var && readVar(p->var, bitWidth(p->size)) == p->value;
    }
    case PT_SETSTRING: {
        auto *p = static_cast<SETSTRING_T *>(param);
        if (!p->var || !p->value)
            return false;
        if (p->prefixed)
            return std::memcmp(p->var, p->value, static_cast<uint8_t>(p->value[0]) + 1u) == 0;
        return std::strcmp(p->var, p->value) == 0;
    }
    default: return false;
    }
}
