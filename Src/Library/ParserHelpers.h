// Option-name utilities of the parser support library, shared by the option
// parser and the help printer, and its character classes.
#pragma once

#include <cstddef>
#include <cstdint>

// Format flags of FormatOptionNames.
constexpr int OPTNAMES_OPTION_CHAR = 0x1;  // the option character before each name
constexpr int OPTNAMES_EQUALS = 0x4;       // "=..." at the end
constexpr int OPTNAMES_NEG_NO = 0x8;       // "[no]" before each name
constexpr int OPTNAMES_NEG_DASH = 0x10;    // "[-]" after each name
constexpr int OPTNAMES_NEG_NODASH = 0x20;  // "[no-]" before each name
constexpr int OPTNAMES_PREFIX = 0x40;      // "+" after the first name

// Writes the visible names of a bar-separated list for help and messages
// (at most size - 1 characters and a NUL); answers the end of the text.
char *FormatOptionNames(const char *names, char *buffer, size_t size, int flags);

// Compares the name at `name` (up to '|' or the end) with `word` (likewise);
// with `prefix` the word may go on after the name.
bool MatchOptionName(const char *name, const char *word, bool cased, bool prefix);

char CharToLower(char c);
bool IsDigitChar(char c);
bool IsAlnumChar(char c);
bool IsHexDigitChar(char c);

// ---- option handlers bound by the tools' option tables ---------------------
// The standard handlers and the handler of options only the linker executes.
#include "Src/Library/ParserHandlers.h"
#include "Src/Plugin/CmdLineParser.h"
