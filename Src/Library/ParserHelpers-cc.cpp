#include "Src/Library/ParserHelpers-cc.h"

#include <cstdio>
#include <cstdlib>

#include "Src/Library/ParserHandlers.h"

Handle gPrefixText;

namespace {

[[noreturn]] void AssertFailed(const char* text)
{
    std::fprintf(stderr, "Src/Library/ParserHelpers-cc.cpp: SetupPragmas: Assertion `%s' failed.\n", text);
    std::abort();
}

}  // namespace

int SetupPragmas(const Pragma* pragmas)
{
    for (; pragmas->pragma; pragmas++) {
        if (pragmas->polarity > 1)
            AssertFailed("!\"Can't handle pragma\"");
        uint8_t setting = *static_cast<const uint8_t*>(pragmas->value);
        const char* word = nullptr;
        switch (setting) {
        case PR_UNSET:
            continue;
        case PR_ON:
            word = pragmas->polarity ? "off" : "on";
            break;
        case PR_OFF:
            word = pragmas->polarity ? "on" : "off";
            break;
        case PR_AUTO:
            word = "auto";
            break;
        case PR_RESET:
            word = "reset";
            break;
        default:
            AssertFailed("*((char *)pragmas->value) == PR_UNSET");
        }
        char line[300];
        std::snprintf(line, sizeof line, "#pragma %s %s\n", pragmas->pragma, word);
        AddStringToHandle(&gPrefixText, line);
    }
    return 1;
}

int PrefixTextHandler(const char*, void* data, const char*, int)
{
    if (data)
        AddStringToHandle(&gPrefixText, static_cast<const char*>(data));
    return 1;
}

int DefineHandler(const char*, const char*)
{
    return 1;
}

int UndefineHandler(const char*, void*, const char*, int)
{
    return 1;
}

int IncludeHandler(const char*, void*, const char*, int)
{
    return 1;
}

int PragmaFlagHandler(const char*, void*, const char*, int)
{
    return 1;
}

int InstanceFileHandler(const char*, void*, const char*, int)
{
    return 1;
}
