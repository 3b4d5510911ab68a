// The C/C++ prefix text: the source lines that options write and that the
// compiler reads before every source file (definitions, undefinitions,
// inclusions, pragmas), and the pragma tables that become "#pragma" lines.
//
// The line forms follow the installed tool's source language: C/C++,
// assembler and resource scripts share the C forms; Pascal and the Mac
// assembler have their own.
#pragma once

#include <cstdint>

#include "Src/MacEmul/MacTypes.h"

// The prefix text, NUL-terminated; none until the first line is added.
extern Handle gPrefixText;

// Setting bytes of a pragma table.
constexpr uint8_t PR_UNSET = 0;  // emit nothing
constexpr uint8_t PR_ON = 1;     // "on" (polarity 0) or "off" (polarity 1)
constexpr uint8_t PR_OFF = 2;    // "off" (polarity 0) or "on" (polarity 1)
constexpr uint8_t PR_AUTO = 3;
constexpr uint8_t PR_RESET = 4;

struct Pragma {
    void *value;         // the setting byte
    const char *pragma;  // null ends the table
    int polarity;        // 0 or 1
};

// Appends "#pragma name word" for every row whose setting is not PR_UNSET; 1.
int SetupPragmas(const Pragma *pragmas);

// Option handlers: (option name as written, attached data, argument or null,
// argument flags) -> 1 accepts, 0 rejects.

// Appends the attached data text, then the argument when there is one.
int PrefixTextHandler(const char *option, void *data, const char *value, int flags);
// Setter of a name[=value] record: a definition line (value "1" when none).
int DefineHandler(const char *name, const char *value);
// An undefinition line for the macro named by the argument.
int UndefineHandler(const char *option, void *data, const char *value, int flags);
// An inclusion line for the file named by the argument ("<...>" kept).
int IncludeHandler(const char *option, void *data, const char *value, int flags);
// "#pragma <text> on|off": the text is the argument or else the data; a
// leading "no-" and the negated option form each invert the sense.
int PragmaFlagHandler(const char *option, void *data, const char *value, int flags);
// "#pragma instmgr_file \"path\"".
int InstanceFileHandler(const char *option, void *data, const char *value, int flags);
