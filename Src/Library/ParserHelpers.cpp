#include "Src/Library/ParserHelpers.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Src/Plugin/Arguments.h"

char CharToLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsDigitChar(char c) { return c >= '0' && c <= '9'; }

bool IsAlnumChar(char c) { return IsDigitChar(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool IsHexDigitChar(char c) { return IsDigitChar(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool MatchOptionName(const char *name, const char *word, bool cased, bool prefix)
{
    const char *n = name;
    const char *w = word;
    while (*n && *n != '|') {
        if (!*w || *w == '|')
            return false;
        if (cased ? *n != *w : CharToLower(*n) != CharToLower(*w))
            return false;
        ++n;
        ++w;
    }
    return prefix || !*w || *w == '|';
}

char *FormatOptionNames(const char *names, char *buffer, size_t size, int flags)
{
    std::vector<std::string> visible;
    for (const char *p = names;;) {
        const char *bar = std::strchr(p, '|');
        std::string name = bar ? std::string(p, bar) : std::string(p);
        if (name.empty())
            break;
        visible.push_back(name);
        if (!bar)
            break;
        p = bar + 1;
    }

    std::string out;
    char optionChar = argSyntax.optionChars && *argSyntax.optionChars ? argSyntax.optionChars[0] : '-';
    int depth = 0;
    auto closeBrackets = [&] {
        out.append(static_cast<size_t>(depth), ']');
        depth = 0;
    };
    for (size_t i = 0; i < visible.size(); ++i) {
        const std::string &name = visible[i];
        bool folded =
            i > 0 && name.size() > visible[i - 1].size() && name.compare(0, visible[i - 1].size(), visible[i - 1]) == 0;
        if (folded) {
            out += '[';
            out += name.substr(visible[i - 1].size());
            ++depth;
        } else {
            if (i > 0) {
                closeBrackets();
                bool wide =
                    (flags & OPTNAMES_OPTION_CHAR) || (!out.empty() && out.back() == ']') || (flags & OPTNAMES_NEG_NO);
                out += wide ? " | " : "|";
            }
            if (flags & OPTNAMES_OPTION_CHAR)
                out += optionChar;
            if (flags & OPTNAMES_NEG_NO)
                out += "[no]";
            if (flags & OPTNAMES_NEG_NODASH)
                out += "[no-]";
            out += name;
        }
        if (flags & OPTNAMES_NEG_DASH)
            out += "[-]";
        if ((flags & OPTNAMES_PREFIX) && i == 0)
            out += '+';
    }
    closeBrackets();
    if (flags & OPTNAMES_EQUALS)
        out += "=...";

    size_t n = size ? std::min(out.size(), size - 1) : 0;
    if (size) {
        std::memcpy(buffer, out.data(), n);
        buffer[n] = 0;
    }
    return buffer + n;
}
