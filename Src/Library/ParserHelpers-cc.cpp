#include "Src/Library/ParserHelpers-cc.h"
#include "Src/OSLib/Assert.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Src/Library/ParserHandlers.h"
#include "Src/Plugin/Parameter.h"
#include "Src/Plugin/ParserErrors.h"
#include "Src/Plugin/Targets.h"

// Starts out null, and the first append creates the handle. Nothing here empties it, so handling
// the same option twice leaves its line in the text twice.
Handle gPrefixText;

namespace {

constexpr OSType kLangC = 0x632B2B20;       // 'c++ '
constexpr OSType kLangAsm = 0x41736D20;     // 'Asm '
constexpr OSType kLangRez = 0x72657A20;     // 'rez '
constexpr OSType kLangPascal = 0x70617363;  // 'pasc'
constexpr OSType kLangMacAsm = 0x4D41736D;  // 'MAsm'

// Inclusion lines are formed in a buffer of this size.
constexpr size_t kIncludeLineSize = 300;

enum class LineForm { C, Pascal, MacAsm, None };

// Resource scripts take the C forms; the resource compiler offers undefinition
// as an option, so it gets the C form of that line too.
LineForm formFor()
{
    // With no tool installed the language is 0, which matches no case below and ends as
    // LineForm::None.
    OSType language = pTool ? pTool->language : 0;
    switch (language) {
    case kLangC:
    case kLangAsm:
    case kLangRez: return LineForm::C;
    case kLangPascal: return LineForm::Pascal;
    case kLangMacAsm: return LineForm::MacAsm;
    default: return LineForm::None;
    }
}

// Being noreturn, it lets SetupPragmas rely on `word` being set once its switch is passed. The
// reported function name is fixed, so a call from elsewhere would be reported under the wrong
// name.
[[noreturn]] void assertFailed(int line, const char *text)
{
    OS_AssertFailed("Src/Library/ParserHelpers-cc.cpp", line, "SetupPragmas", text);
}

void append(const std::string &text) { AddStringToHandle(&gPrefixText, text.c_str()); }

void notSupported(const char *option)
{
    // A null name is replaced by an empty one, because adding a null pointer to a std::string is
    // undefined.
    std::string text = std::string("Option -") + (option ? option : "") + " is not supported with this plugin";
    CLPReportError(28, text.c_str());
}

}  // namespace

// The setting bytes are read through their pointers during this call, so the options must have
// been parsed before it; later changes do not reach the text.
int SetupPragmas(const Pragma *pragmas)
{
    for (; pragmas->pragma; ++pragmas) {
        if (pragmas->polarity > 1)
            assertFailed(__LINE__, "!\"Can't handle pragma\"");
        const char *word = nullptr;
        // Only the first byte behind `value` is read, so a setting must be stored as a single
        // byte.
        switch (*static_cast<const uint8_t *>(pragmas->value)) {
        case PR_UNSET: continue;
        case PR_ON: word = pragmas->polarity ? "off" : "on"; break;
        case PR_OFF: word = pragmas->polarity ? "on" : "off"; break;
        case PR_AUTO: word = "auto"; break;
        case PR_RESET: word = "reset"; break;
        default: assertFailed(__LINE__, "*((char *)pragmas->value) == PR_UNSET");
        }
        char line[300];
        std::snprintf(line, sizeof line, "#pragma %s %s\n", pragmas->pragma, word);
        AddStringToHandle(&gPrefixText, line);
    }
    return 1;
}

// Both texts go in exactly as given, with no space or line end between or after them: data "ab"
// and argument "cd" add "abcd". Data meant to form whole lines must bring its own line ends.
int PrefixTextHandler(const char *, void *data, const char *value, int)
{
    if (data)
        AddStringToHandle(&gPrefixText, static_cast<const char *>(data));
    if (value)
        AddStringToHandle(&gPrefixText, value);
    return 1;
}

int DefineHandler(const char *name, const char *value)
{
    // Only a null value becomes "1". An empty string is kept, so the macro is then defined as
    // empty.
    if (!value)
        value = "1";
    switch (formFor()) {
    case LineForm::C: append(std::string("#define ") + name + " " + value + "\n"); return 1;
    case LineForm::Pascal: append(std::string("{$definec ") + name + " " + value + "}\n"); return 1;
    case LineForm::MacAsm: append(std::string("\tdefine ") + name + " \"" + value + "\"\n"); return 1;
    case LineForm::None: break;
    }
    CLPReportError(28, "Option '-D|d' is not supported with this plugin");
    return 0;
}

int UndefineHandler(const char *option, void *, const char *value, int)
{
    if (!value)
        value = "";
    switch (formFor()) {
    case LineForm::C: append(std::string("#undef ") + value + "\n"); return 1;
    case LineForm::Pascal: append(std::string("{$undefc ") + value + "}\n"); return 1;
    case LineForm::MacAsm: append(std::string("\tundef ") + value + "\n"); return 1;
    case LineForm::None: break;
    }
    notSupported(option);
    return 0;
}

int IncludeHandler(const char *option, void *, const char *value, int)
{
    // Comes before the language test, so an empty name is accepted without a line even where
    // inclusions are not supported.
    if (!value || !*value)
        return 1;
    std::string line;
    switch (formFor()) {
    case LineForm::C: {
        size_t length = std::strlen(value);
        // Both brackets are needed: "<a.h>" is written as it stands, while "<a.h" is put in quotes
        // like a plain name.
        bool bracketed = value[0] == '<' && length > 1 && value[length - 1] == '>';
        line = bracketed ? std::string("#include ") + value + "\n" : std::string("#include \"") + value + "\"\n";
        break;
    }
    case LineForm::Pascal: line = std::string("{$I+}\n{$I ") + value + "}\n{$I-}\n"; break;
    case LineForm::MacAsm: line = std::string("\tinclude \"") + value + "\"\n"; break;
    case LineForm::None: notSupported(option); return 0;
    }
    // An over-long line is cut, but keeps its line end so that it cannot run
    // into the next line of the prefix text.
    if (line.size() > kIncludeLineSize - 1) {
        // A line of 299 characters passes whole; one of 300 is cut to 298 and gets its line end
        // back, which makes 299 and leaves room for a NUL within 300.
        line.resize(kIncludeLineSize - 2);
        line += '\n';
    }
    append(line);
    return 1;
}

int PragmaFlagHandler(const char *, void *data, const char *value, int flags)
{
    const char *text = value ? value : static_cast<const char *>(data);
    if (!text)
        return 0;
    bool inverted = std::strncmp(text, "no-", 3) == 0;
    if (inverted)
        text += 3;
    // Converting to bool turns the flag bit into plain true or false, as the comparison with
    // `inverted` below needs.
    bool negated = flags & PARAMPARSEFLAGS_NEGATED;
    append(std::string("#pragma ") + text + (inverted == negated ? " on\n" : " off\n"));
    return 1;
}

int InstanceFileHandler(const char *, void *, const char *value, int)
{
    if (!value)
        return 0;
    // One line is built from four appends, so nothing else may add to the prefix text between
    // them.
    AddStringToHandle(&gPrefixText, "#pragma instmgr_file ");
    AddStringToHandle(&gPrefixText, "\"");
    AddStringToHandle(&gPrefixText, value);
    AddStringToHandle(&gPrefixText, "\"\n");
    return 1;
}
